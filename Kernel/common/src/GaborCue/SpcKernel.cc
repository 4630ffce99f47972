/*
 * Builds a Gabor filter as small 16-bit taps for one pyramid level, with two phase tables that
 * restore the position lost at that level. Creation picks the level, fixes an odd size, samples
 * the complex wave under its envelope in floating point, removes the mean and quantises both parts
 * with one common scale. Members are written after the last argument check, so a rejected call
 * leaves the previous kernel usable.
 */
#include "Kernel/common/src/GaborCue/SpcKernel.h"

#include <cmath>
#include <vector>

#include "Kernel/common/src/Runtime/Error.h"

egc_SpcKernel& egc_SpcKernel::operator=(const egc_SpcKernel& kernelA) {
  if (&kernelA == this) return *this;
  kE = kernelA.kE;
  sigmaE = kernelA.sigmaE;
  precisionE = kernelA.precisionE;
  imageWidthE = kernelA.imageWidthE;
  levelE = kernelA.levelE;
  maxLevelE = kernelA.maxLevelE;
  scaleE = kernelA.scaleE;
  realE = kernelA.realE;
  imagE = kernelA.imagE;
  xPhaseE = kernelA.xPhaseE;
  yPhaseE = kernelA.yPhaseE;
  return *this;
}

bool egc_SpcKernel::operator==(const ebs_Object& objectA) const {
  const egc_SpcKernel* other = as<egc_SpcKernel>(objectA, egc_SPC_KERNEL_ID);
  // Taps and phase tables are not compared: create derives them from these values.
  return other != nullptr && kE == other->kE && sigmaE == other->sigmaE &&
         precisionE == other->precisionE &&
         imageWidthE == other->imageWidthE && levelE == other->levelE &&
         maxLevelE == other->maxLevelE && scaleE == other->scaleE;
}

void egc_SpcKernel::free() {
  realE.free();
  imagE.free();
  xPhaseE.deletePtrs();
  yPhaseE.deletePtrs();
  sigmaE = precisionE = scaleE = 0.0f;
  // Width 0 disables create's shortcut. k is not cleared, so without this a freed kernel could
  // pass for one already built.
  imageWidthE = levelE = maxLevelE = 0;
}

namespace {

// v / scale truncated toward zero, in float. Taps beyond the 16-bit range
// saturate: a wrapped tap would flip the sign of the kernel's strongest
// samples (a kernel of |k| = pi/2, sigma 2 pi, precision 2 has side taps of
// about 1.011 D).
int16 quantise(float vA, float maxA) {
  // The divisor is 2 max, so with max = 32767 scale this is v / scale. A single tap is cancelled
  // by its own mean; max is then 0 and q is 0 / 0, which the next line turns into 0 before the
  // cast.
  const float q = vA * 65534.0f / (maxA - -maxA);
  if (!(q == q)) return 0;
  if (q >= 32767.0f) return 32767;
  if (q <= -32767.0f) return -32767;
  return static_cast<int16>(q);
}

}  // namespace

void egc_SpcKernel::create(const ets_Float2DVec& kA, float sigmaA,
                           float precisionA, int32 imageWidthA,
                           int32 maxLevelA) {
  if (imageWidthE > 0 && imageWidthA == imageWidthE && kA == kE &&
      sigmaA == sigmaE && precisionA == precisionE && maxLevelA == maxLevelE) {
    return;
  }
  float klx = kA.xE, kly = kA.yE;
  int32 level = 0;
  // The wave vector doubles with each halving of the resolution. The bound lies just above
  // (pi/2)^2 = 2.4674, leaving room for rounding at pi/2. |k| = 0.5 passes as 1.0 and fails as
  // 2.0, so it ends on level 1. The limit of 30 keeps 1 << level inside int32.
  while (level < maxLevelA && level < 30) {
    const double x2 = 2.0 * klx, y2 = 2.0 * kly;
    if (!(x2 * x2 + y2 * y2 <= 2.4676478403823667)) break;
    klx *= 2.0f;
    kly *= 2.0f;
    ++level;
  }
  const int32 w = imageWidthA >> level;
  const double k2 = static_cast<double>(klx) * klx + static_cast<double>(kly) * kly;
  const double sigma2 = static_cast<float>(sigmaA * sigmaA);
  const int32 n = int32(1) << level;
  // The negated comparison also rejects not-a-number.
  if (!(std::fabs(sigma2) >= 1e-20)) {
    throw ert_RangeError(
        "void egc_SpcKernel::create( const ets_Float2DVec&, float sigmaA, "
        "float, int32, int32 ): sigma^2 = 0 (approx)");
  }
  if (!(std::fabs(k2) >= 1e-20)) {
    throw ert_RangeError(
        "void egc_SpcKernel::create( const ets_Float2DVec&, float, float, "
        "int32, int32 ): k^2 = 0 (approx)");
  }
  if (imageWidthA <= 0) {
    throw ert_RangeError(
        "void egc_SpcKernel::create( const ets_Float2DVec&, float, float, "
        "int32 imageWidthA, int32 ): improper value of imageWidthA: %d",
        imageWidthA);
  }

  // Size: odd, below the level's width where it can be; at least one tap
  // (a not-a-number or negative extent would otherwise give none; a
  // negative precision gives a negative extent, which no int holds).
  const double extent = std::sqrt(2.0 * sigma2 / k2) * precisionA * 0.77;
  int32 s = extent < static_cast<double>(w)
                ? (extent > 0.0 ? static_cast<int32>(extent) + 1 : 1)
                : w;
  // The odd step comes last and may undo the - 1: width 64 allows 63 taps, but width 3 gives 2 and
  // then 3.
  if (s >= w) s = w - 1;
  if (s < 1) s = 1;
  if (s % 2 == 0) ++s;
  const int32 h = (s - 1) / 2;

  std::vector<float> re(static_cast<size_t>(s) * s), im(re.size());
  float sumRe = 0.0f, sumIm = 0.0f;
  for (int32 r = 0; r < s; ++r) {
    const int32 y = r - h;
    for (int32 c = 0; c < s; ++c) {
      const int32 x = h - c;
      // The envelope's standard deviation is sigma / |k| level pixels: 4 for sigma = 2 pi and |k|
      // = pi/2.
      const double g =
          (k2 / sigma2) * std::exp(-static_cast<double>(x * x + y * y) * k2 / (2.0 * sigma2));
      const float arg = klx * static_cast<float>(x) + kly * static_cast<float>(y);
      const size_t i = static_cast<size_t>(r) * s + c;
      re[i] = static_cast<float>(g * std::cos(arg));
      im[i] = static_cast<float>(g * std::sin(arg));
      sumRe += re[i];
      sumIm += im[i];
    }
  }
  // Without its mean the kernel hardly responds to uniform brightness.
  const float count = static_cast<float>(s * s);
  const float meanRe = sumRe / count, meanIm = sumIm / count;
  for (size_t i = 0; i < re.size(); ++i) {
    re[i] -= meanRe;
    im[i] -= meanIm;
  }
  // d is the target for the centre tap. With taps of at most d and 8-bit pixels the s * s products
  // sum to at most 8388608 * 255 = 2139095040, below 2^31. For s = 17, d is 8388608 / 289 = 29026.
  const int32 d = 8388608 / (s * s) < 32767 ? 8388608 / (s * s) : 32767;
  const float scale = re[static_cast<size_t>(h) * s + h] / static_cast<float>(d);
  const float max = 32767.0f * scale;

  kE = kA;
  sigmaE = sigmaA;
  precisionE = precisionA;
  imageWidthE = imageWidthA;
  levelE = level;
  maxLevelE = maxLevelA;
  scaleE = scale;
  realE.size(s, s);
  imagE.size(s, s);
  for (size_t i = 0; i < re.size(); ++i) {
    realE.arrPtrE[i] = quantise(re[i], max);
    imagE.arrPtrE[i] = quantise(im[i], max);
  }

  xPhaseE.size(n, false);
  yPhaseE.size(n, false);
  // c0 is the middle of the 2^level positions sharing a coarse pixel; level 2 has offsets -1.5,
  // -0.5, 0.5 and 1.5. The tables use the full-resolution k, not the doubled one.
  const float c0 = static_cast<float>(n - 1) / 2.0f;
  float sx, cx, sy, cy;
  sincosf(kA.xE * c0, &sx, &cx);
  sincosf(kA.yE * c0, &sy, &cy);
  xPhaseE.arrPtrE[0] = ebs_Complex(cx, -sx);
  yPhaseE.arrPtrE[0] = ebs_Complex(cy, sy);
  const ebs_Complex xStep(std::cos(kA.xE), std::sin(kA.xE));
  const ebs_Complex yStep(std::cos(kA.yE), -std::sin(kA.yE));
  for (int32 i = 1; i < n; ++i) {
    xPhaseE.arrPtrE[i] = xPhaseE.arrPtrE[i - 1] * xStep;
    yPhaseE.arrPtrE[i] = yPhaseE.arrPtrE[i - 1] * yStep;
  }
}

esm_OutStream& egc_SpcKernel::writeData(esm_OutStream&) const {
  throw ert_NotImplementedError(
      "esm_OutStream& egc_SpcKernel::write( esm_OutStream& ) const: function "
      "is not available");
}

esm_InStream& egc_SpcKernel::readData(esm_InStream&) {
  throw ert_NotImplementedError(
      "esm_InStream& egc_SpcKernel::read( esm_InStream& ): function is not "
      "available");
}
