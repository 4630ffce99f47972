/*
 * Pools float images channel by channel and builds the 8-bit twin by copying the shared fields.
 * fwdMap() does its checks before the first write, so a refused call leaves the output as it was.
 */
#include "Kernel/common/src/NeuralNet/BundledMaxPoolLayer.h"

#include <algorithm>

#include "Kernel/common/src/NeuralNet/BundledMaxPoolInt8Layer.h"
#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"

void vin_BundledMaxPoolLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                     const vin_Image& inA, vin_Image& outA) const {
  static const char kSignature[] =
      "void vin_BundledMaxPoolLayer::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
      "rOffA, const vin_Image& fImgA, vin_Image& rImgA ) const";
  const int32 n = fBundleE, nw = stepsE.wE, nh = stepsE.hE;
  const int32 pw = poolAreaE.wE, ph = poolAreaE.hE;
  if (n <= 0 || nw <= 0 || nh <= 0) return;
  // readWindow() reaches right and down from the first window, so with a negative step its check
  // would miss windows lying before fOffA.
  if (stepE.xE < 0 || stepE.yE < 0) {
    throw ert_Error("%s:\nnegative step (%i,%i)", kSignature, stepE.xE, stepE.yE);
  }
  // Windows that read nothing (an empty pool) need no input.
  if (pw > 0 && ph > 0) inA.checkContains(kSignature, fOffA, readWindow());
  outA.checkContains(kSignature, rOffA, outWindow());
  // One pixel across is n values, which keeps each maximum within its channel: with n = 3, channel
  // 1 of a 2-wide pool reads values 1 and 4.
  const ets_Int2DVec bundleStep(n, 1);
  for (int32 j = 0; j < nh; ++j) {
    for (int32 i = 0; i < nw; ++i) {
      float* to = outA.arr(vin_Offset(rOffA.xE + i * n, rOffA.yE + j), rAreaE);
      if (pw <= 0 || ph <= 0) {
        std::fill(to, to + n, vin_Image::lowest());
        continue;
      }
      const int32 x0 = fOffA.xE + i * stepE.xE * n, y0 = fOffA.yE + j * stepE.yE;
      for (int32 c = 0; c < n; ++c) to[c] = inA.max(vin_Offset(x0 + c, y0), bundleStep, poolAreaE);
    }
  }
}

ebs_ObjectRef vin_BundledMaxPoolLayer::convertToInt8() const {
  return vin_makeTwin<vin_BundledMaxPoolInt8Layer>(
      vin_BUNDLED_MAX_POOL_INT8_LAYER_ID, [this](vin_BundledMaxPoolInt8Layer& twinA) {
        static_cast<vin_MaxPoolFields&>(twinA) = *this;
      });
}
