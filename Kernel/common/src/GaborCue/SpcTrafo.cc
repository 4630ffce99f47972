/*
 * Evaluates Gabor kernels at single image positions. A lookup validates its range, wraps the
 * position into the image, correlates the kernels with windows of their pyramid levels and turns
 * the raw responses to the exact position; the sub-pixel forms then shift the phases, and the
 * whole-jet form also normalises. Create has to come before any lookup. The const lookups still
 * write shared members (result jet, section image, cache slots), so one object cannot serve two
 * threads at once, and a returned reference shows the latest lookup.
 */
#include "Kernel/common/src/GaborCue/SpcTrafo.h"

#include <cmath>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"

egc_SpcTrafo& egc_SpcTrafo::operator=(const egc_SpcTrafo& trafoA) {
  if (&trafoA == this) return *this;
  imageWidthE = trafoA.imageWidthE;
  kernelsE = trafoA.kernelsE;
  // Only the jet's parameters and size are taken, not its coefficients. The target keeps its own
  // number of cache slots, which are emptied because they hold responses of the old kernels.
  jetE.gaborParamE = trafoA.jetE.gaborParamE;
  jetE.size(trafoA.jetE.size());
  resetCache();
  return *this;
}

bool egc_SpcTrafo::operator==(const ebs_Object& objectA) const {
  const egc_SpcTrafo* other = as<egc_SpcTrafo>(objectA, egc_SPC_TRAFO_ID);
  return other != nullptr && other->imageWidthE == imageWidthE;
}

void egc_SpcTrafo::free() {
  kernelsE.deletePtrs();
  imageWidthE = 0;
  numberOfCachedCues(0);
}

void egc_SpcTrafo::create(const egc_GaborParam& gaborParamA,
                          int32 imageWidthA, int32 maxLevelA) {
  const int32 n = gaborParamA.size();
  if (gaborParamA.sigmaArrE.size() < n || gaborParamA.precisionArrE.size() < n) {
    throw ert_RangeError(
        "void egc_SpcTrafo::create( const egc_GaborParam& gaborParamA, int32 "
        "imageWidthA, int32 maxLevelA ): %i wave vectors, %i sigmas, %i "
        "precisions",
        n, gaborParamA.sigmaArrE.size(), gaborParamA.precisionArrE.size());
  }
  imageWidthE = imageWidthA;
  if (kernelsE.allocatedSize() < n) kernelsE.deletePtrs();
  kernelsE.size(n, true);
  for (int32 j = 0; j < n; ++j) {
    kernelsE[j].create(gaborParamA.kArrE[j], gaborParamA.sigmaArrE[j],
                       gaborParamA.precisionArrE[j], imageWidthA, maxLevelA);
  }
  jetE.gaborParamE = gaborParamA;
  jetE.size(n);
  // Cached responses belong to the previous kernels, and window origins alone would not reveal the
  // change.
  resetCache();
}

void egc_SpcTrafo::numberOfCachedCues(int32 nA) {
  // An unchanged count keeps the cached responses. New slots get their per-kernel arrays at first
  // use, in evaluateCache.
  if (nA == cachePosE.size()) return;
  cachePosE.deletePtrs();
  cacheResE.deletePtrs();
  cachePosE.size(nA, false);
  cacheResE.size(nA, false);
  resetCache();
}

void egc_SpcTrafo::resetCache() {
  for (int32 s = 0; s < cachePosE.size(); ++s) resetCache(s);
}

void egc_SpcTrafo::resetCache(int32 slotA) const {
  if (slotA < 0 || slotA >= cachePosE.size()) {
    throw ert_RangeError(
        "void egc_SpcTrafo::resetCache( int32 slotA ) const: slot %i outside "
        "[0, %i)",
        slotA, cachePosE.size());
  }
  ets_Int2DVecArr& pos = cachePosE[slotA];
  // Lookups wrap window origins into the image, so (-1, -1) matches none of them. The old
  // responses stay in memory but are recomputed before they are read.
  for (int32 j = 0; j < pos.size(); ++j) pos[j] = ets_Int2DVec(-1, -1);
}

bool egc_SpcTrafo::evaluateCache(int32 kernelA, const ets_Int2DVec& originA,
                                 int32 slotA) const {
  if (slotA < 0 || slotA >= cachePosE.size() || kernelA < 0 ||
      kernelA >= kernels()) {
    throw ert_RangeError(
        "bool egc_SpcTrafo::evaluateCache( int32 kernelA, const ets_Int2DVec& "
        "originA, int32 slotA ) const: kernel %i or slot %i outside the %i "
        "kernels and %i slots",
        kernelA, slotA, kernels(), cachePosE.size());
  }
  ets_Int2DVecArr& pos = cachePosE[slotA];
  // True at a slot's first use and after the number of kernels has changed.
  if (pos.size() != kernels() || cacheResE[slotA].size() != kernels()) {
    pos.size(kernels(), false);
    cacheResE[slotA].size(kernels(), false);
    resetCache(slotA);
  }
  if (pos[kernelA] == originA) return false;
  // The origin is recorded before the response exists, so a caller that gets true must store the
  // response in cacheResE, as respond does.
  pos[kernelA] = originA;
  return true;
}

void egc_SpcTrafo::copyImageSection(const eim_Image& srcA, int32 xA, int32 yA,
                                    int32 wA, int32 hA) const {
  // A window no larger than the image crosses the bottom and right edges at most once, which is
  // why a single subtraction for y and a single reset of x per row are enough below.
  if (wA > srcA.width() || hA > srcA.height()) {
    throw ert_Error(
        "egc_SpcTrafo::copyImageSection(): dstImage must not be larger than "
        "srcImage");
  }
  const eim_ByteImage* src = dynamic_cast<const eim_ByteImage*>(&srcA);
  if (src == nullptr || xA < 0 || yA < 0 || xA >= srcA.width() ||
      yA >= srcA.height() || wA < 0 || hA < 0) {
    throw ert_Error(
        "egc_SpcTrafo::copyImageSection(): a %i x %i window at (%i, %i) of a "
        "%s of %i x %i",
        wA, hA, xA, yA, srcA.pid().nameE, srcA.width(), srcA.height());
  }
  sectionE.size(wA, hA);
  const int32 sw = src->width(), sh = src->height();
  int16* out = sectionE.arrPtrE;
  for (int32 r = 0; r < hA; ++r) {
    int32 y = yA + r;
    if (y >= sh) y -= sh;
    const uint8* row = src->arrPtrE + static_cast<int64>(y) * sw;
    int32 x = xA;
    for (int32 c = 0; c < wA; ++c) {
      *out++ = row[x];
      if (++x == sw) x = 0;
    }
  }
}

void egc_SpcTrafo::checkLookup(const eim_PyramidalImage& pyramidA,
                               int32 firstA, int32 countA, int32 cacheSlotA,
                               const char* signatureA) const {
  if (kernels() == 0 || jetE.size() != kernels()) {
    throw ert_Error("%s: the transform has no kernels (create it first)",
                    signatureA);
  }
  // The sum is taken in 64 bits because in int32 it could overflow and pass the test. A count of 0
  // is accepted.
  if (firstA < 0 || countA < 0 || static_cast<int64>(firstA) + countA > kernels()) {
    throw ert_RangeError("%s: kernels %i to %i outside [0, %i)", signatureA,
                         firstA, firstA + countA - 1, kernels());
  }
  if (cacheSlotA >= numberOfCachedCues()) {
    throw ert_RangeError("%s: cache slot %i outside [0, %i)", signatureA,
                         cacheSlotA, numberOfCachedCues());
  }
  for (int32 j = firstA; j < firstA + countA; ++j) {
    if (kernelsE[j].levelE >= pyramidA.depth()) {
      throw ert_Error("%s: kernel %i runs on level %i of a pyramid of %i",
                      signatureA, j, kernelsE[j].levelE, pyramidA.depth());
    }
  }
}

void egc_SpcTrafo::respond(int32 jA, int32 xA, int32 yA,
                           const eim_PyramidalImage& pyramidA, int32 cacheSlotA,
                           int32* lastA, ebs_Complex& outA) const {
  const egc_SpcKernel& k = kernelsE[jA];
  const int32 level = k.levelE;
  const int32 s = k.size();
  const eim_Image& image = pyramidA.image(level);
  // s is odd, so s >> 1 is the index of the centre tap. For x = 10, level 2 and s = 9 the origin
  // is 2 - 4 = -2, which wraps to 30 in a level 32 pixels wide.
  const int32 cx = ebs_wrapAround((xA >> level) - (s >> 1), image.width());
  const int32 cy = ebs_wrapAround((yA >> level) - (s >> 1), image.height());
  // The cache key is the coarse origin, so on level 2 the positions x = 8 to 11 share one entry.
  // The stored response must therefore be the one before the phase tables are applied.
  if (cacheSlotA < 0 || evaluateCache(jA, ets_Int2DVec(cx, cy), cacheSlotA)) {
    // lastA describes what sectionE holds, so successive kernels of equal level and size reuse the
    // window. It changes only with a copy; cache hits leave both alone.
    if (lastA[0] != level || lastA[1] != s || lastA[2] != cx || lastA[3] != cy) {
      copyImageSection(image, cx, cy, s, s);
      lastA[0] = level;
      lastA[1] = s;
      lastA[2] = cx;
      lastA[3] = cy;
    }
    outA.reE = k.scaleE * static_cast<float>(ebs_dotProduct_uSSE2(
                              sectionE.arrPtrE, k.realE.arrPtrE, s * s));
    outA.imE = k.scaleE * static_cast<float>(ebs_dotProduct_uSSE2(
                              sectionE.arrPtrE, k.imagE.arrPtrE, s * s));
    if (cacheSlotA >= 0) cacheResE[cacheSlotA][jA] = outA;
  } else {
    outA = cacheResE[cacheSlotA][jA];
  }
}

const egc_APhCue& egc_SpcTrafo::cue(int32 xA, int32 yA,
                                    const eim_PyramidalImage& pyramidA,
                                    int32 firstA, int32 countA,
                                    int32 cacheSlotA) const {
  checkLookup(pyramidA, firstA, countA, cacheSlotA,
              "const egc_APhCue& egc_SpcTrafo::cue( int32 xA, int32 yA, const "
              "eim_PyramidalImage& pyramidA, int32 firstA, int32 countA, int32 "
              "cacheSlotA ) const");
  const int32 x = ebs_wrapAround(xA, pyramidA.width());
  const int32 y = ebs_wrapAround(yA, pyramidA.height());
  ebs_AbsPhase* out = jetE.ptrE;
  const int32 n = kernels();
  for (int32 j = 0; j < firstA; ++j) out[j] = ebs_AbsPhase();
  // No level or origin is -1, so the first kernel that needs a window copies it. Starting afresh
  // in each lookup matters because sectionE may hold pixels of another pyramid.
  int32 last[4] = {-1, -1, -1, -1};
  for (int32 j = firstA; j < firstA + countA; ++j) {
    ebs_Complex r;
    respond(j, x, y, pyramidA, cacheSlotA, last, r);
    const egc_SpcKernel& k = kernelsE[j];
    // The low bits of x and y give the place within the 2^level block: x = 10 on level 2 uses
    // entry 10 & 3 = 2, half a pixel past the middle at 1.5. Neighbouring positions can thus share
    // dot products and still differ in phase.
    const int32 mask = (int32(1) << k.levelE) - 1;
    r = r * k.xPhaseE[x & mask] * k.yPhaseE[y & mask];
    out[j] = ebs_AbsPhase(r);
  }
  for (int32 j = firstA + countA; j < n; ++j) out[j] = ebs_AbsPhase();
  return jetE;
}


void egc_SpcTrafo::shiftPhases(float dxA, float dyA, int32 firstA,
                               int32 countA) const {
  if (dxA == 0.0f && dyA == 0.0f) return;
  const ets_Float2DVec* k = jetE.gaborParamE.kArrE.arrPtrE;
  for (int32 j = firstA; j < firstA + countA; ++j) {
    // The phase rises by kx dxA and falls by ky dyA, the same signs as in the phase tables.
    // Magnitudes stay those of the rounded position.
    const int16 shift = egc_phaseSteps(static_cast<double>(k[j].xE * dxA - k[j].yE * dyA));
    int16& phase = jetE.ptrE[j].phaseE.phaseE;
    // Unsigned addition lets the phase wrap, the 16-bit range being one full turn: 32000 + 1000 =
    // 33000 is stored as -32536.
    phase = static_cast<int16>(static_cast<uint16>(static_cast<uint16>(phase) +
                                                    static_cast<uint16>(shift)));
  }
}

const egc_APhCue& egc_SpcTrafo::cue(float xA, float yA,
                                    const eim_PyramidalImage& pyramidA,
                                    int32 cacheSlotA) const {
  const int32 xi = egc_roundPosition(xA), yi = egc_roundPosition(yA);
  // Integer positions select the raw overload. The fraction below is taken from the unwrapped
  // rounded position, so wrapping inside the lookup does not affect it.
  cue(xi, yi, pyramidA, 0, kernels(), cacheSlotA);
  shiftPhases(xA - static_cast<float>(xi), yA - static_cast<float>(yi), 0, kernels());
  float sum = 0.0f;
  for (int32 j = 0; j < kernels(); ++j) sum += jetE.ptrE[j].absE * jetE.ptrE[j].absE;
  // A jet of zeros stays zero instead of being divided by 0.
  if (sum > 0.0f) {
    const float f = static_cast<float>(1.0 / std::sqrt(sum));
    for (int32 j = 0; j < kernels(); ++j) jetE.ptrE[j].absE *= f;
  }
  return jetE;
}

const egc_APhCue& egc_SpcTrafo::cue(float xA, float yA,
                                    const eim_PyramidalImage& pyramidA,
                                    int32 firstA, int32 countA,
                                    int32 cacheSlotA) const {
  const int32 xi = egc_roundPosition(xA), yi = egc_roundPosition(yA);
  cue(xi, yi, pyramidA, firstA, countA, cacheSlotA);
  shiftPhases(xA - static_cast<float>(xi), yA - static_cast<float>(yi), firstA, countA);
  return jetE;
}

void egc_SpcTrafo::getAbsValues(float* outA, const eim_PyramidalImage& pyramidA,
                                float xA, float yA, int32 firstA,
                                int32 countA) const {
  checkLookup(pyramidA, firstA, countA, -1,
              "void egc_SpcTrafo::getAbsValues( float* outA, const "
              "eim_PyramidalImage& pyramidA, float xA, float yA, int32 firstA, "
              "int32 countA ) const");
  const int32 x = ebs_wrapAround(egc_roundPosition(xA), pyramidA.width());
  const int32 y = ebs_wrapAround(egc_roundPosition(yA), pyramidA.height());
  int32 last[4] = {-1, -1, -1, -1};
  for (int32 j = firstA; j < firstA + countA; ++j) {
    ebs_Complex r;
    // The phase tables only rotate the response, so leaving them out does not change its length.
    // The jet and cache stay as they are, but sectionE is overwritten.
    respond(j, x, y, pyramidA, -1, last, r);
    // scale x |dot products|: the response's length carries the scale's sign.
    const float length = std::sqrt(r.reE * r.reE + r.imE * r.imE);
    outA[j - firstA] = kernelsE[j].scaleE < 0.0f ? -length : length;
  }
}

esm_OutStream& egc_SpcTrafo::writeData(esm_OutStream&) const {
  throw ert_NotImplementedError(
      "esm_OutStream& egc_SpcTrafo::write( esm_OutStream& ) const: function "
      "is not available");
}

esm_InStream& egc_SpcTrafo::readData(esm_InStream&) {
  throw ert_NotImplementedError(
      "esm_InStream& egc_SpcTrafo::read( esm_InStream& ): function is not "
      "available");
}
