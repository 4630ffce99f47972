#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_TESTING_DFTORACLE_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_TESTING_DFTORACLE_H_

#include <complex>
#include <vector>

// OpenCV's discrete Fourier transform as the tests' reference, behind plain
// types (OpenCV's integer typedefs clash with the kernel's, so no kernel
// header meets an OpenCV one). False when the build has no OpenCV.
namespace vop_testing {

// The 2D forward DFT of a rows x cols real image (row-major), unscaled.
bool dft2(const std::vector<double>& imageA, int rowsA, int colsA,
          std::vector<std::complex<double>>& spectrumA);
// The 1D forward DFT of complex values, unscaled.
bool dft1(const std::vector<std::complex<double>>& inA,
          std::vector<std::complex<double>>& outA);

// A peer of the fixed-point Fourier image map in floating point: the
// 32 x 32 byte patch times the window (weights in [0, 1]) plus the mean
// times its complement, OpenCV's single-precision DFT, and at every
// selected spectrum index (row-major, already mirrored into the computed
// half) the weight times the magnitude, scaled to unit length.
bool fourierRing32(const unsigned char* patchA, const std::vector<float>& windowA,
                   const std::vector<int>& indexA, const std::vector<float>& weightA,
                   std::vector<float>& outA);

}  // namespace vop_testing

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_TESTING_DFTORACLE_H_
