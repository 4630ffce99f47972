/*
 * Turns a patch of grey values into the float image a network reads, either by a fixed linear map
 * or by the patch's own mean and variance, which needs a second pass once the sums are known.
 */
#include "Kernel/common/src/NeuralNet/Feature.h"

#include <cmath>

void vin_Feature::createImage(const vlf_Patch& patchA, vin_Image& imageA) const {
  checkPatch("void vin_Feature::createImage( const vlf_Patch& patchA, vin_Image& imageA ) const",
             patchA);
  const int32 w = patchA.widthE;
  const int32 h = patchA.heightE;
  imageA.size(w, h);
  if (w == 0 || h == 0) return;
  float* to = imageA.arrPtrE;
  if (!normalizeVarianceE) {
    for (int32 r = 0; r < h; ++r) {
      const uint8* row = patchA.pixelsE + int64(r) * patchA.imgWidthE;
      for (int32 c = 0; c < w; ++c) *to++ = (static_cast<float>(row[c]) - 128.0f) * 0.0078f;
    }
    return;
  }
  // Sums in float, in row order, as the trained models saw them.
  float s1 = 0.0f, s2 = 0.0f;
  for (int32 r = 0; r < h; ++r) {
    const uint8* row = patchA.pixelsE + int64(r) * patchA.imgWidthE;
    for (int32 c = 0; c < w; ++c) {
      const float p = row[c];
      *to++ = p;
      s1 += p;
      s2 += p * p;
    }
  }
  // Multiplied in double, so w * h cannot overflow int32.
  const float inv = static_cast<float>(1.0 / (double(w) * h));
  const float mean = s1 * inv;
  float var = s2 * inv + groundVarianceE - mean * mean;
  // Rounding can put a flat patch's variance just below zero; the floor and the test for a
  // positive value keep the root and the division defined.
  var = std::max(minVarianceE, var);
  const float scale = var > 0.0f ? 1.0f / std::sqrt(var) : 0.0f;
  for (int32 i = 0; i < imageA.sizeE; ++i) {
    imageA.arrPtrE[i] = (imageA.arrPtrE[i] - mean) * scale;
  }
}
