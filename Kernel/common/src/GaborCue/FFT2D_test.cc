/*
 * Compares egc_FFT2D with a double-precision reference and then exercises egc_FrqKernel and
 * egc_FrqTrafo, which build on it. Random and patterned images go through both the float transform
 * and reference(), and the samples are compared within a tolerance. Small cases with a known
 * answer pin down the centring, the sign of the rotation and the scale. Refused input is
 * recognised by its error text, so rewording a message in the code means changing it here too.
 */
#include "Kernel/common/src/GaborCue/FFT2D.h"

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include <unsupported/Eigen/FFT>

#include "Kernel/common/src/GaborCue/FrqKernel.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using cd = std::complex<double>;

const double kPi = 3.14159265358979323846;

class FrequencyDomain : public ::testing::Test {
 protected:
  // Google Test calls this before each test, so egc_init() has to stand repeated calls in one
  // process.
  void SetUp() override { egc_init(); }
};

// The centred 2D spectrum scaled by 1/N^2 (or the unscaled inverse of a
// centred one) through Eigen's FFT in double precision.
std::vector<cd> reference(const std::vector<cd>& inA, int nA, bool reverseA) {
  Eigen::FFT<double> fft;
  std::vector<cd> a = inA, row(nA), out(nA);
  const int h = nA / 2;
  if (reverseA) {  // undo the centring first
    // With nA = 8 the zero frequency moves from row 4, column 4 to row 0, column 0, where Eigen
    // expects it.
    std::vector<cd> shifted(a.size());
    for (int r = 0; r < nA; ++r)
      for (int c = 0; c < nA; ++c) shifted[((r + h) % nA) * nA + (c + h) % nA] = a[r * nA + c];
    a = shifted;
  }
  // Pass 0 replaces each row by its transform and pass 1 each column of that result, which
  // together make the 2D transform.
  for (int pass = 0; pass < 2; ++pass) {
    for (int r = 0; r < nA; ++r) {
      for (int c = 0; c < nA; ++c) row[c] = pass == 0 ? a[r * nA + c] : a[c * nA + r];
      if (reverseA) {
        fft.inv(out, row);
        // Eigen divides its inverse by the length by default; multiplying by nA in both passes
        // restores the unscaled sum that egc_FFT2D returns.
        for (auto& v : out) v *= nA;
      } else {
        fft.fwd(out, row);
      }
      for (int c = 0; c < nA; ++c) (pass == 0 ? a[r * nA + c] : a[c * nA + r]) = out[c];
    }
  }
  if (reverseA) return a;
  // The forward result is moved the other way, from index 0 to the middle. Dividing by nA * nA
  // makes the middle sample the mean of the input.
  std::vector<cd> centred(a.size());
  for (int r = 0; r < nA; ++r)
    for (int c = 0; c < nA; ++c)
      centred[r * nA + c] = a[((r + h) % nA) * nA + (c + h) % nA] / double(nA * nA);
  return centred;
}

TEST_F(FrequencyDomain, BothDirectionsMatchTheReference) {
  // A fixed seed repeats the same inputs on each run, so a failure can be reproduced.
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> u(-100.0f, 100.0f);
  for (int n : {8, 16, 32, 64, 128, 256}) {
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << (reverse ? " backward" : " forward"));
      eim_ComplexImage in;
      in.size(n, n);
      std::vector<cd> values(n * n);
      for (int i = 0; i < n * n; ++i) {
        in.arrPtrE[i] = ebs_Complex(u(gen), u(gen));
        // Read back from the image, not drawn again: the reference then sees the same float
        // values, whichever of the two constructor arguments was evaluated first.
        values[i] = cd(in.arrPtrE[i].reE, in.arrPtrE[i].imE);
      }
      egc_FFT2D fft;
      eim_ComplexImage out;
      fft.imageTrafo(in, out, reverse);
      const std::vector<cd> ref = reference(values, n, reverse);
      double peak = 0, err = 0;
      for (int i = 0; i < n * n; ++i) {
        peak = std::max(peak, std::abs(ref[i]));
        err = std::max(err, std::abs(cd(out.arrPtrE[i].reE, out.arrPtrE[i].imE) - ref[i]));
      }
      // The bound is relative to the largest reference value, because float rounding errors grow
      // with the size of the samples, and backward results are not divided by n * n.
      EXPECT_LT(err, 2e-5 * peak);
    }
  }
}

TEST_F(FrequencyDomain, EveryImageTypeGoesInAndComesOut) {
  const int n = 16;
  eim_ByteImage bytes;
  bytes.size(n, n);
  // 37 and 251 share no factor, so the pixels take all values from 0 to 250 before repeating, and
  // each fits a byte.
  for (int i = 0; i < n * n; ++i) bytes.arrPtrE[i] = static_cast<uint8>((i * 37) % 251);
  eim_FloatImage floats;
  floats.size(n, n);
  eim_ComplexImage complex;
  complex.size(n, n);
  eim_AbsPhaseImage absPhase;
  absPhase.size(n, n);
  std::vector<cd> values(n * n);
  // The same pixels are stored in all four types, with zero imaginary parts, so a single reference
  // serves every input.
  for (int i = 0; i < n * n; ++i) {
    floats.arrPtrE[i] = bytes.arrPtrE[i];
    complex.arrPtrE[i] = ebs_Complex(bytes.arrPtrE[i], 0.0f);
    absPhase.arrPtrE[i] = ebs_AbsPhase(complex.arrPtrE[i]);
    values[i] = cd(bytes.arrPtrE[i], 0.0);
  }
  const std::vector<cd> ref = reference(values, n, false);
  // One object handles every combination, so anything left in its buffers by one transform would
  // show up in the next.
  egc_FFT2D fft;
  for (const eim_Image* in : std::vector<const eim_Image*>{&bytes, &floats, &complex, &absPhase}) {
    SCOPED_TRACE(in->pid().nameE);
    // Magnitude-and-phase input carries 16-bit phases.
    const double tol = in == &absPhase ? 0.1 : 2e-3;
    eim_ByteImage outBytes;
    eim_FloatImage outFloats;
    eim_ComplexImage outComplex;
    eim_AbsPhaseImage outAbsPhase;
    fft.transformFwd(*in, outBytes);
    fft.transformFwd(*in, outFloats);
    fft.transformFwd(*in, outComplex);
    fft.transformFwd(*in, outAbsPhase);
    for (int i = 0; i < n * n; ++i) {
      const double m = std::abs(ref[i]);
      // Byte output is the magnitude rounded to nearest, for example 12.6 to 13. The 1/N^2 scale
      // keeps magnitudes at or below the mean pixel, hence within a byte.
      EXPECT_EQ(outBytes.arrPtrE[i], static_cast<uint8>(static_cast<int>(outFloats.arrPtrE[i] + 0.5f)));
      EXPECT_NEAR(outFloats.arrPtrE[i], m, tol);
      EXPECT_NEAR(outComplex.arrPtrE[i].reE, ref[i].real(), tol);
      EXPECT_NEAR(outAbsPhase.arrPtrE[i].absE, m, tol);
    }
  }
  // Forward then backward gives the pixels back.
  eim_ComplexImage spectrum, back;
  // The forward 1/N^2 cancels against the unscaled backward sum, so no factor is needed in the
  // comparison.
  fft.transformFwd(bytes, spectrum);
  fft.transformBwd(spectrum, back);
  for (int i = 0; i < n * n; ++i) EXPECT_NEAR(back.arrPtrE[i].reE, bytes.arrPtrE[i], 1e-3);
}

TEST_F(FrequencyDomain, CentringAndSigns) {
  eim_ByteImage flat;
  flat.size(8, 8);
  for (int i = 0; i < 64; ++i) flat.arrPtrE[i] = 100;
  egc_FFT2D fft;
  eim_ComplexImage out;
  fft.transformFwd(flat, out);
  for (int i = 0; i < 64; ++i) {
    // A flat image holds only frequency zero, which sits at row 4, column 4 for width 8. Its value
    // is the mean, 6400 / 64 = 100.
    EXPECT_NEAR(out.arrPtrE[i].reE, i == 4 * 8 + 4 ? 100.0f : 0.0f, 1e-4);
    EXPECT_NEAR(out.arrPtrE[i].imE, 0.0f, 1e-4);
  }
  eim_ByteImage bytesOut;
  fft.transformFwd(flat, bytesOut);
  EXPECT_EQ(bytesOut.arrPtrE[4 * 8 + 4], 100);

  eim_ComplexImage single;
  single.size(8, 8);
  // Column 5 is horizontal frequency 5 - 4 = 1 and row 4 is vertical frequency 0. The result is
  // one period of exp(+i 2 pi x / 8) along x, the same in each row; at x = 2 it is i. The other
  // samples must be zero for this to hold.
  single.arrPtrE[4 * 8 + 5] = ebs_Complex(1.0f, 0.0f);
  eim_ComplexImage wave;
  fft.transformBwd(single, wave);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_NEAR(wave.arrPtrE[y * 8 + x].reE, std::cos(2 * kPi * x / 8), 1e-5);
      EXPECT_NEAR(wave.arrPtrE[y * 8 + x].imE, std::sin(2 * kPi * x / 8), 1e-5);
    }
  }
}

TEST_F(FrequencyDomain, RefusalsNameTheirCause) {
  egc_FFT2D fft;
  eim_ComplexImage out;
  eim_ByteImage img;
  // Each image fails a different check: 12 is no power of two, 4 is one but too small, and 16 x 8
  // has a usable width but is not square.
  img.size(12, 12);
  EXPECT_EQ(errorText([&] { fft.transformFwd(img, out); }),
            "ert_RangeError width : width is not a power of 2 : 12");
  img.size(4, 4);
  EXPECT_EQ(errorText([&] { fft.transformFwd(img, out); }),
            "ert_NotImplementedError transformXXX : image width < 8: not implemented");
  img.size(16, 8);
  EXPECT_EQ(errorText([&] { fft.transformFwd(img, out); }),
            "ert_RangeError void egc_FFT2D::imageTrafo( const eim_Image& inImageA, "
            "eim_Image& outImageA, bool reverseA ) const: ( inImageA.width() = 16 ) "
            "!= ( inImageA.height() = 8 )");
  fft.width(8);
  std::vector<ebs_Complex> a(64);
  // The 1D transform refuses equal arrays, while trafo2d below accepts them, since it has a buffer
  // between its two passes.
  EXPECT_EQ(errorText([&] { fft.trafo1d(a.data(), a.data(), 1, 1.0f); }),
            "ert_Error trafo1d : this version does not support in-place transforms");
  EXPECT_EQ(errorText([&] { fft.trafo2d(a.data(), a.data()); }), "no error");
  // Copy construction reports the text of the assignment operator.
  EXPECT_EQ(errorText([&] { egc_FFT2D copy(fft); }),
            "ert_NotImplementedError egc_FFT2D& egc_FFT2D::operator=( const "
            "egc_FFT2D& ) : not implemented");
  EXPECT_EQ(errorText([&] { fft.width(0); }), "ert_RangeError width : widthA < 1");
  // Width 1 is accepted here although an image that small would be refused: the power-of-two rule
  // starts at 8.
  fft.width(1);
  EXPECT_EQ(fft.width(), 1);
}

TEST_F(FrequencyDomain, KernelWindowsSitOnTheirWaveVector) {
  egc_FrqKernel k;
  // The frequency step is 2 pi / 64, so k lies 16 steps right of the centre; the float is slightly
  // above pi / 2, so truncation gives 16, not 15. The extent is about 7.2 samples, which leads to
  // a window of 8, covering columns 48 - 4 to 48 + 4.
  k.create(ets_Float2DVec(1.5707964f, 0.0f), 6.2831855f, 2.0f, 64);
  EXPECT_EQ(k.kernelE.width(), 8);
  EXPECT_EQ(k.widthExpE, 3);
  EXPECT_NEAR(k.kOffsetE.xE, 16 * 2 * kPi / 64, 1e-6);
  EXPECT_EQ(k.sectionE.vecMinE.xE, 44);
  EXPECT_EQ(k.sectionE.vecMaxE.xE, 52);
  EXPECT_EQ(k.sectionE.vecMinE.yE, 28);
  EXPECT_EQ(k.sectionE.vecMaxE.yE, 36);
  // At the window's centre the frequency equals k, so the first exponential is 1 and the second is
  // exp(-sigma^2).
  EXPECT_NEAR(k.kernelE.arrPtrE[4 * 8 + 4], 2 * kPi * (1 - std::exp(-6.2831855 * 6.2831855)), 1e-5);

  egc_FrqKernel edge;  // pushed inside the spectrum
  // k is 30 whole steps and the window 16 wide, so it would cover columns 54 to 70. It slides 6
  // left to 48 to 64, and its centre becomes step 24.
  edge.create(ets_Float2DVec(3.0f, 0.0f), 6.2831855f, 2.0f, 64);
  EXPECT_EQ(edge.sectionE.vecMaxE.xE, 64);
  // The offset stays the frequency of the window's centre sample.
  const int h = edge.kernelE.width() / 2;
  EXPECT_NEAR(edge.kOffsetE.xE, (edge.sectionE.vecMinE.xE + h - 32) * 2 * kPi / 64, 1e-5);
  EXPECT_LT(edge.kOffsetE.xE, 3.0f);

  // The copy records the window, to show that the refused calls below leave kernel and section
  // alone.
  const egc_FrqKernel kept = k;
  const std::string sig =
      "ert_RangeError void egc_FrqKernel::create( const ets_Float2DVec& kA, "
      "float sigmaA, float precisionA, int32 imageWidthA ): ";
  EXPECT_EQ(errorText([&] { k.create(ets_Float2DVec(0, 0), 6.0f, 2.0f, 64); }),
            sig + "k^2 = 0 (approx)");
  EXPECT_EQ(errorText([&] { k.create(ets_Float2DVec(1, 0), 0.0f, 2.0f, 64); }),
            sig + "sigma^2 = 0 (approx)");
  EXPECT_EQ(errorText([&] { k.create(ets_Float2DVec(1, 0), 6.0f, 2.0f, 0); }), sig + "0");
  EXPECT_EQ(k.kernelE.width(), 8);
  EXPECT_TRUE(k.sectionE == kept.sectionE);

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const egc_FrqKernel back = kernel_testing::roundTrip(kept, kind);
    EXPECT_TRUE(back.sectionE == kept.sectionE);
    EXPECT_EQ(back.widthExpE, 3);
    EXPECT_NEAR(back.kernelE.arrPtrE[4 * 8 + 4], kept.kernelE.arrPtrE[4 * 8 + 4], 1e-4);
  }
  std::string t = kernel_testing::text(kept);
  // Exponent 4 claims a width of 16 while the stored kernel is 8 wide, so reading must refuse it.
  t.replace(t.find("width exp =   3"), 15, "width exp =   4");
  EXPECT_NE(errorText([&] { kernel_testing::readText<egc_FrqKernel>(t); }).find("width exp 4"),
            std::string::npos);
}

TEST_F(FrequencyDomain, RawTransformIsTheInverseOfTheWindowedSpectrum) {
  egc_GaborParam p;
  p.create(3, 4, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  egc_FrqTrafo made;
  made.create(p, 64);
  const egc_FrqTrafo trafo = made;  // a copy runs at once
  eim_ByteImage img;
  img.size(64, 64);
  for (int i = 0; i < 64 * 64; ++i) img.arrPtrE[i] = static_cast<uint8>((i * 7 + (i / 64) * 3) % 256);
  eim_ComplexImage frq;
  trafo.createFrqImage(img, frq);
  for (int j = 0; j < p.size(); ++j) {
    SCOPED_TRACE(j);
    const egc_FrqKernel& k = trafo.kernelsE[j];
    const int kw = k.kernelE.width();
    std::vector<cd> window(kw * kw);
    for (int y = 0; y < kw; ++y) {
      for (int x = 0; x < kw; ++x) {
        // The window is cut out by the kernel's own section and weighted sample by sample, as
        // rawTransform does it.
        const ebs_Complex& f = frq.arrPtrE[(k.sectionE.vecMinE.yE + y) * 64 + k.sectionE.vecMinE.xE + x];
        window[y * kw + x] = cd(f.reE, f.imE) * double(k.kernelE.arrPtrE[y * kw + x]);
      }
    }
    // The reference takes the window's middle sample as frequency zero, so kOffsetE does not
    // appear in the result.
    const std::vector<cd> ref = reference(window, kw, true);
    eim_ComplexImage out;
    trafo.rawTransform(j, frq, out);
    // The output has the window's width, not the 64 of the image.
    ASSERT_EQ(out.width(), kw);
    double peak = 0, err = 0;
    for (int i = 0; i < kw * kw; ++i) {
      peak = std::max(peak, std::abs(ref[i]));
      err = std::max(err, std::abs(cd(out.arrPtrE[i].reE, out.arrPtrE[i].imE) - ref[i]));
    }
    EXPECT_LT(err, 1e-4 * peak);
  }
  img.size(32, 32);
  EXPECT_EQ(errorText([&] { trafo.createFrqImage(img, frq); }),
            "ert_Error void egc_FrqTrafo::createFrqImage( const eim_Image& "
            "inImageA, eim_ComplexImage& frqImageA ) const: inImageA.width() 32 "
            "differs from initilaized width 64");
}

}  // namespace
