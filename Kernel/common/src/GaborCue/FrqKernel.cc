/*
 * Filters images in the frequency domain with Gabor kernels that are stored only in a small window
 * of the centred spectrum. egc_FrqKernel::create() computes that window for one wave vector, and
 * egc_FrqTrafo holds one such kernel per wave vector of its parameters. After create(),
 * createFrqImage() transforms an image once, and rawTransform() then weights one window of that
 * spectrum and transforms it back at the window's own, often smaller, width. The const methods
 * still change shared buffers, so one egc_FrqTrafo serves one caller at a time.
 */
#include "Kernel/common/src/GaborCue/FrqKernel.h"

#include <cmath>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

egc_FrqKernel& egc_FrqKernel::operator=(const egc_FrqKernel& kernelA) {
  if (&kernelA == this) return *this;
  kE = kernelA.kE;
  sigmaE = kernelA.sigmaE;
  precisionE = kernelA.precisionE;
  imageWidthE = kernelA.imageWidthE;
  kernelE = kernelA.kernelE;
  kOffsetE = kernelA.kOffsetE;
  widthExpE = kernelA.widthExpE;
  sectionE = kernelA.sectionE;
  return *this;
}

void egc_FrqKernel::free() {
  kernelE.free();
  sigmaE = precisionE = 0.0f;
  widthExpE = imageWidthE = 0;
}

// Sizes the window from the Gaussian's width, places it around kA, slides it inside the spectrum
// if needed and then fills it. Kernel, offset, exponent and section are written only after the
// last check, so a refused call keeps the old window.
void egc_FrqKernel::create(const ets_Float2DVec& kA, float sigmaA,
                           float precisionA, int32 imageWidthA) {
  kE = kA;
  sigmaE = sigmaA;
  precisionE = precisionA;
  imageWidthE = imageWidthA;
  const double kx = kA.xE, ky = kA.yE;
  const double k2 = kx * kx + ky * ky;
  // Written as a negated >= so that NaN, for which each comparison is false, is refused too.
  if (!(std::fabs(k2) >= 1e-20)) {
    throw ert_RangeError(
        "void egc_FrqKernel::create( const ets_Float2DVec& kA, float sigmaA, "
        "float precisionA, int32 imageWidthA ): k^2 = 0 (approx)");
  }
  const double s2 = static_cast<float>(sigmaA * sigmaA);
  if (!(std::fabs(s2) >= 1e-20)) {
    throw ert_RangeError(
        "void egc_FrqKernel::create( const ets_Float2DVec& kA, float sigmaA, "
        "float precisionA, int32 imageWidthA ): sigma^2 = 0 (approx)");
  }
  if (imageWidthA <= 0) {
    throw ert_RangeError(
        "void egc_FrqKernel::create( const ets_Float2DVec& kA, float sigmaA, "
        "float precisionA, int32 imageWidthA ): %d",
        imageWidthA);
  }
  const int32 n = imageWidthA;
  const int32 c = n >> 1;
  const double dw = 2.0 * 3.14159265358979323846 / n;
  // The Gaussian falls to 1/e at a distance of sqrt(2 * k2 / s2), which dw turns into samples;
  // precisionA scales that to the full window width. For k = pi / 2, sigma = 2 pi, precision 2 and
  // n = 64 this is about 3.6 * 2 = 7.2, so r becomes 8.
  const double extent = std::sqrt(2.0 * k2 / (dw * dw * s2)) * precisionA;
  // The window never exceeds the spectrum, so a huge or undefined extent
  // only asks for all of it.
  const int32 r = extent < n ? static_cast<int32>(extent) + 1 : n;
  // Takes the smallest power of two that reaches both r and n / 8, because the window is
  // transformed back by a radix-2 FFT. Doubling may pass an n that is no power of two, so kw is
  // cut back to n below.
  int32 kw = 1;
  while (kw < (n / 8 > r ? n / 8 : r) && kw < n) kw *= 2;
  int32 widthExp = 0;
  if (kw >= n) {
    kw = n;
    widthExp = ebs_safeLog2(n);
  } else {
    while ((int32(1) << widthExp) < kw) ++widthExp;
  }
  const int32 h = kw / 2;
  const double kcx = std::trunc(kx / dw), kcy = std::trunc(ky / dw);
  // Checked before the casts to int64, which are undefined for infinite or too large values.
  if (!(std::fabs(kcx) < 1e9 && std::fabs(kcy) < 1e9)) {
    throw ert_RangeError(
        "void egc_FrqKernel::create( const ets_Float2DVec& kA, float sigmaA, "
        "float precisionA, int32 imageWidthA ): k = (%g, %g) is no frequency",
        kx, ky);
  }
  double offX = kcx * dw, offY = kcy * dw;
  // Columns grow with kx, but rows shrink as ky grows: a positive ky puts the window above the
  // centre row c. This is why the y terms have the opposite sign here and in the shifts below.
  int64 minX = c + static_cast<int64>(kcx) - h, maxX = c + static_cast<int64>(kcx) + h;
  int64 minY = c - static_cast<int64>(kcy) - h, maxY = c - static_cast<int64>(kcy) + h;
  // Moves the window without resizing it and moves the offset by the same number of samples, so
  // the offset stays the frequency of the sample at (h, h). With n = 64, h = 8 and kcx = 30,
  // columns 54 to 70 become 48 to 64 and offX drops from 30 to 24 steps.
  if (minX < 0) {
    maxX -= minX;
    offX -= minX * dw;
    minX = 0;
  } else if (maxX > n) {
    minX -= maxX - n;
    offX -= (maxX - n) * dw;
    maxX = n;
  }
  if (minY < 0) {
    maxY -= minY;
    offY += minY * dw;
    minY = 0;
  } else if (maxY > n) {
    minY -= maxY - n;
    offY += (maxY - n) * dw;
    maxY = n;
  }
  // A wave vector beyond the spectrum slides the window past both ends.
  if (minX < 0 || maxX > n || minY < 0 || maxY > n) {
    throw ert_RangeError(
        "void egc_FrqKernel::create( const ets_Float2DVec& kA, float sigmaA, "
        "float precisionA, int32 imageWidthA ): k = (%g, %g) lies outside the "
        "spectrum of width %d",
        kx, ky, n);
  }
  kernelE.size(kw, kw);
  const double a = -s2 / (2.0 * k2);
  // Rounded to float before sampling, so the stored kOffsetE is the very value the samples are
  // computed from.
  const float koX = static_cast<float>(offX), koY = static_cast<float>(offY);
  // The top row has the highest vertical frequency, so wy falls from row to row while wx rises
  // from column to column.
  double wy = koY + h * dw;
  for (int32 j = 0; j < kw; ++j, wy -= dw) {
    double wx = koX - h * dw;
    for (int32 i = 0; i < kw; ++i, wx += dw) {
      // The Gaussian is centred on the true k, not on the offset, so its peak may lie between
      // samples or off the window's middle. At frequency zero both exponentials equal exp(a * k2)
      // and cancel, so uniform brightness gives almost no response.
      const double v = 2.0 * 3.14159265358979323846 *
                       (std::exp(a * ((wx - kx) * (wx - kx) + (wy - ky) * (wy - ky))) -
                        std::exp(a * (wx * wx + wy * wy + k2)));
      kernelE.arrPtrE[j * kw + i] = static_cast<float>(v);
    }
  }
  kOffsetE = ets_Float2DVec(koX, koY);
  widthExpE = widthExp;
  sectionE.init(static_cast<int32>(minX), static_cast<int32>(minY),
                static_cast<int32>(maxX), static_cast<int32>(maxY));
}

esm_OutStream& egc_FrqKernel::writeData(esm_OutStream& outA) const {
  // readData() takes the fields in this same order, so the two have to change together.
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "kernel =      ", kernelE);
  esm_writeAligned(outA, "k =           ", kE);
  esm_writeAligned(outA, "sigma =       ", sigmaE);
  esm_writeAligned(outA, "precision =   ", precisionE);
  esm_writeAligned(outA, "k offset =    ", kOffsetE);
  esm_writeAligned(outA, "width exp =   ", widthExpE);
  esm_writeAligned(outA, "section =     ", sectionE);
  esm_writeAligned(outA, "image width = ", imageWidthE);
  return outA;
}

esm_InStream& egc_FrqKernel::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Fields go into a local kernel first, so a read that throws leaves this object as it was.
  egc_FrqKernel k;
  esm_readField(inA, "kernel", k.kernelE);
  esm_readField(inA, "k", k.kE);
  esm_readField(inA, "sigma", k.sigmaE);
  esm_readField(inA, "precision", k.precisionE);
  esm_readField(inA, "k offset", k.kOffsetE);
  esm_readField(inA, "width exp", k.widthExpE);
  esm_readField(inA, "section", k.sectionE);
  esm_readField(inA, "image width", k.imageWidthE);
  // The samples must fill the window, and the window lie in the spectrum.
  const int32 kw = k.kernelE.width();
  const ets_IntRect& s = k.sectionE;
  // A kernel without samples is accepted separately, since no exponent gives a width of 0 in the
  // check below.
  const bool empty = kw == 0 && k.kernelE.height() == 0 &&
                     s.vecMaxE.xE == s.vecMinE.xE && s.vecMaxE.yE == s.vecMinE.yE;
  if (empty) {
    *this = k;
    return inA;
  }
  // The exponent's range is tested first because the shift is defined only within it.
  // rawTransform() indexes the spectrum by sectionE and picks its FFT by widthExpE, so it depends
  // on these relations.
  if (k.widthExpE < 0 || k.widthExpE > 30 || (int32(1) << k.widthExpE) != kw ||
      k.kernelE.height() != kw || s.vecMaxE.xE - s.vecMinE.xE != kw ||
      s.vecMaxE.yE - s.vecMinE.yE != kw || s.vecMinE.xE < 0 || s.vecMinE.yE < 0 ||
      s.vecMaxE.xE > k.imageWidthE || s.vecMaxE.yE > k.imageWidthE) {
    inA.parseError(
        "esm_InStream& egc_FrqKernel::read( esm_InStream& inA ): a %i x %i "
        "kernel, width exp %i, in a window of the spectrum of width %i",
        kw, k.kernelE.height(), k.widthExpE, k.imageWidthE);
  }
  *this = k;
  return inA;
}

egc_FrqTrafo& egc_FrqTrafo::operator=(const egc_FrqTrafo& trafoA) {
  if (&trafoA == this) return *this;
  imageWidthE = trafoA.imageWidthE;
  kernelsE = trafoA.kernelsE;
  // egc_FFT2D cannot be copied, so the copy gets its own objects. workE is not copied either, as
  // rawTransform() sizes it on each call.
  freshFfts();
  return *this;
}

void egc_FrqTrafo::free() {
  kernelsE.deletePtrs();
  fftE.deletePtrs();
  workE.free();
}

void egc_FrqTrafo::freshFfts() {
  fftE.deletePtrs();
  // The index is the log2 of a width, so each slot keeps the tables of a single width. For image
  // width 64 there are 7 slots: slot 6 serves the whole image and slot 3 a window of 8.
  if (imageWidthE > 0) fftE.size(ebs_safeLog2(imageWidthE) + 1, false);
}

void egc_FrqTrafo::create(const egc_GaborParam& gaborParamA, int32 imageWidthA) {
  const int32 n = gaborParamA.size();
  if (gaborParamA.sigmaArrE.size() < n || gaborParamA.precisionArrE.size() < n) {
    throw ert_RangeError(
        "void egc_FrqTrafo::create( const egc_GaborParam& gaborParamA, int32 "
        "imageWidthA ): %i wave vectors, %i sigmas, %i precisions",
        n, gaborParamA.sigmaArrE.size(), gaborParamA.precisionArrE.size());
  }
  imageWidthE = imageWidthA;
  kernelsE.size(n, false);
  for (int32 j = 0; j < n; ++j) {
    kernelsE[j].create(gaborParamA.kArrE[j], gaborParamA.sigmaArrE[j],
                       gaborParamA.precisionArrE[j], imageWidthA);
  }
  // Comes after imageWidthE is set, because the number of slots is derived from it.
  freshFfts();
}

void egc_FrqTrafo::createFrqImage(const eim_Image& inImageA,
                                  eim_ComplexImage& frqImageA) const {
  // The second test catches a transform without FFT slots, whose width could still match the
  // image's.
  if (inImageA.width() != imageWidthE || fftE.size() == 0) {
    throw ert_Error(
        "void egc_FrqTrafo::createFrqImage( const eim_Image& inImageA, "
        "eim_ComplexImage& frqImageA ) const: inImageA.width() %i differs from "
        "initilaized width %i",
        inImageA.width(), imageWidthE);
  }
  fftE[ebs_safeLog2(inImageA.width())].transformFwd(inImageA, frqImageA);
}

void egc_FrqTrafo::rawTransform(int32 kernelIndexA, eim_ComplexImage& frqImageA,
                                eim_Image& outImageA) const {
  if (kernelIndexA < 0 || kernelIndexA >= kernelsE.size()) {
    throw ert_RangeError(
        "void egc_FrqTrafo::rawTransform( int32 kernelIndexA, "
        "eim_ComplexImage& frqImageA, eim_Image& outImageA ) const: kernel %i "
        "outside [0, %i)",
        kernelIndexA, kernelsE.size());
  }
  // From here the kernel is applied as a real weight on both parts of each spectrum sample.
  const egc_FrqKernel& k = kernelsE[kernelIndexA];
  const ets_IntRect& s = k.sectionE;
  const int32 kw = k.kernelE.width();
  if (frqImageA.width() != imageWidthE || frqImageA.height() != imageWidthE ||
      k.widthExpE >= fftE.size()) {
    throw ert_Error(
        "void egc_FrqTrafo::rawTransform( int32 kernelIndexA, "
        "eim_ComplexImage& frqImageA, eim_Image& outImageA ) const: a "
        "spectrum of %i x %i for a transform of width %i",
        frqImageA.width(), frqImageA.height(), imageWidthE);
  }
  // One buffer is reused by all kernels, so its contents last only until the next call.
  workE.size(kw, kw);
  const int32 n = frqImageA.width();
  for (int32 y = 0; y < kw; ++y) {
    // Widened before multiplying, since y * n can exceed 32 bits for very large spectra.
    const ebs_Complex* row = frqImageA.arrPtrE +
                             static_cast<int64>(s.vecMinE.yE + y) * n + s.vecMinE.xE;
    const float* kr = k.kernelE.arrPtrE + static_cast<int64>(y) * kw;
    ebs_Complex* out = workE.arrPtrE + static_cast<int64>(y) * kw;
    for (int32 x = 0; x < kw; ++x) {
      out[x] = ebs_Complex(row[x].reE * kr[x], row[x].imE * kr[x]);
    }
  }
  // The window's middle sample is taken as frequency zero, so the filtered signal comes out
  // shifted down by kOffsetE. It has kw x kw values: a window of 8 for a 64-wide image gives one
  // value per 8 pixels in each direction.
  fftE[k.widthExpE].transformBwd(workE, outImageA);
}

// Writing and reading both throw, so a transform has to be rebuilt with create() from its
// parameters.
esm_OutStream& egc_FrqTrafo::writeData(esm_OutStream&) const {
  throw ert_NotImplementedError(
      "esm_OutStream& egc_FrqTrafo::write( esm_OutStream& outA ) const: "
      "function is not available");
}

esm_InStream& egc_FrqTrafo::readData(esm_InStream&) {
  throw ert_NotImplementedError(
      "esm_InStream& egc_FrqTrafo::read( esm_InStream& inA ): function is not "
      "available");
}
