/*
 * Normalises float bundles row by row and builds the 8-bit twin by copying the shared fields. In
 * fwdMap() the windows are checked once, and two pointers then advance one bundle at a time.
 */
#include "Kernel/common/src/NeuralNet/BundledNormLayer.h"

#include <cmath>

#include "Kernel/common/src/NeuralNet/BundledNormInt8Layer.h"
#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"

void vin_BundledNormLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                  const vin_Image& inA, vin_Image& outA) const {
  static const char kSignature[] =
      "void vin_BundledNormLayer::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
      "rOffA, const vin_Image& fImgA, vin_Image& rImgA ) const";
  // An empty layer returns before the window checks, so it accepts images and offsets of any size.
  if (fBundleE <= 0 || xBundlesE <= 0 || rAreaE.hE <= 0) return;
  const vin_ImageSize rows = window();
  inA.checkContains(kSignature, fOffA, rows);
  outA.checkContains(kSignature, rOffA, rows);
  for (int32 k = 0; k < rAreaE.hE; ++k) {
    const float* from = inA.arr(vin_Offset(fOffA.xE, fOffA.yE + k), rows);
    float* to = outA.arr(vin_Offset(rOffA.xE, rOffA.yE + k), rows);
    for (int32 b = 0; b < xBundlesE; ++b, from += fBundleE, to += fBundleE) {
      float s = 0;
      for (int32 c = 0; c < fBundleE; ++c) s += from[c] * from[c];
      // With ground 0, {3, 4} gives s = 25 and f = 0.2, so the bundle becomes about {0.6, 0.8}.
      const float f = 1.0f / std::sqrt(s + groundE);
      for (int32 c = 0; c < fBundleE; ++c) to[c] = from[c] * f;
    }
  }
}

ebs_ObjectRef vin_BundledNormLayer::convertToInt8() const {
  return vin_makeTwin<vin_BundledNormInt8Layer>(
      vin_BUNDLED_NORM_INT8_LAYER_ID, [this](vin_BundledNormInt8Layer& twinA) {
        static_cast<vin_NormFields&>(twinA) = *this;
      });
}
