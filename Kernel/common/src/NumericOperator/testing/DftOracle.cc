/*
 * Computes reference Fourier transforms with OpenCV and returns them in standard containers. Each
 * function has a second body for builds without OpenCV, which returns false and leaves the output
 * untouched, so callers must check the result before using the data.
 */
#include "Kernel/common/src/NumericOperator/testing/DftOracle.h"

#include <cmath>

#ifdef NUMERICOPERATOR_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace vop_testing {

bool dft2(const std::vector<double>& imageA, int rowsA, int colsA,
          std::vector<std::complex<double>>& spectrumA) {
#ifdef NUMERICOPERATOR_HAVE_OPENCV
  // The matrix header wraps the caller's memory without copying, so imageA must hold rowsA * colsA
  // values. The const_cast only satisfies the constructor; the transform writes to out.
  cv::Mat image(rowsA, colsA, CV_64F, const_cast<double*>(imageA.data()));
  cv::Mat out;
  // Without this flag a real input would give OpenCV's packed one-channel spectrum, and the
  // two-channel reads below would not fit.
  cv::dft(image, out, cv::DFT_COMPLEX_OUTPUT);
  spectrumA.resize(size_t(rowsA) * colsA);
  for (int r = 0; r < rowsA; ++r) {
    for (int c = 0; c < colsA; ++c) {
      const cv::Vec2d v = out.at<cv::Vec2d>(r, c);
      spectrumA[size_t(r) * colsA + c] = {v[0], v[1]};
    }
  }
  return true;
#else
  (void)imageA, (void)rowsA, (void)colsA, (void)spectrumA;
  return false;
#endif
}

bool dft1(const std::vector<std::complex<double>>& inA,
          std::vector<std::complex<double>>& outA) {
#ifdef NUMERICOPERATOR_HAVE_OPENCV
  // A std::complex<double> is laid out as two doubles, real part first, which matches a CV_64FC2
  // element.
  cv::Mat in(1, int(inA.size()), CV_64FC2, const_cast<std::complex<double>*>(inA.data()));
  cv::Mat out;
  cv::dft(in, out, cv::DFT_COMPLEX_OUTPUT);
  outA.resize(inA.size());
  for (int i = 0; i < int(inA.size()); ++i) {
    const cv::Vec2d v = out.at<cv::Vec2d>(0, i);
    outA[size_t(i)] = {v[0], v[1]};
  }
  return true;
#else
  (void)inA, (void)outA;
  return false;
#endif
}

bool fourierRing32(const unsigned char* patchA, const std::vector<float>& windowA,
                   const std::vector<int>& indexA, const std::vector<float>& weightA,
                   std::vector<float>& outA) {
#ifdef NUMERICOPERATOR_HAVE_OPENCV
  // Both matrices persist between calls and are overwritten by each, so calls must not overlap.
  static cv::Mat image(32, 32, CV_32F), spectrum;
  float mean = 0;
  for (int i = 0; i < 1024; ++i) mean += patchA[i];
  mean /= 1024;
  float* p = image.ptr<float>();
  for (int i = 0; i < 1024; ++i) {
    // Fades towards the mean where the window is small: weight 0.25, byte 200 and mean 100 give 50
    // + 75 = 125.
    p[i] = windowA[size_t(i)] * patchA[i] + (1 - windowA[size_t(i)]) * mean;
  }
  cv::dft(image, spectrum, cv::DFT_COMPLEX_OUTPUT);
  const cv::Vec2f* f = spectrum.ptr<cv::Vec2f>();
  outA.resize(indexA.size());
  float sum = 0;
  for (size_t k = 0; k < indexA.size(); ++k) {
    // Indices address the full 32 x 32 spectrum as row * 32 + column, so they must lie in 0..1023;
    // weightA needs an entry for each.
    const cv::Vec2f v = f[indexA[k]];
    outA[k] = weightA[k] * std::sqrt(v[0] * v[0] + v[1] * v[1]);
    sum += outA[k] * outA[k];
  }
  // An all-zero result keeps scale 1 instead of dividing by zero.
  const float scale = sum > 0 ? 1 / std::sqrt(sum) : 1;
  for (float& v : outA) v *= scale;
  return true;
#else
  (void)patchA, (void)windowA, (void)indexA, (void)weightA, (void)outA;
  return false;
#endif
}

}  // namespace vop_testing
