/*
 * Pools 8-bit images channel by channel. fwdMap() checks both windows, copies the exponent, then
 * hands each window to a maximum routine chosen once by pool size.
 */
#include "Kernel/common/src/NeuralNet/BundledMaxPoolInt8Layer.h"

#include <algorithm>

#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"

void vin_BundledMaxPoolInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                         const vin_Int8Image& inA, vin_Int8Image& outA,
                                         ebs_ObjectStack&) const {
  static const char kSignature[] =
      "void vin_BundledMaxPoolInt8Layer::fwdMap( const vin_Offset& fOffA, const "
      "vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, "
      "ebs_ObjectStack& stackA ) const";
  const int32 n = fBundleE;
  // With a step count of 0, readWindow() would multiply by -1 and describe no real region, so the
  // check is skipped. The exponent is still set and the loops write nothing.
  if (stepsE.wE > 0 && stepsE.hE > 0) {
    inA.checkContains(kSignature, fOffA, readWindow());
    outA.checkContains(kSignature, rOffA, outWindow());
  }
  outA.expE = inA.expE;
  const bool square2 = poolAreaE.wE == 2 && poolAreaE.hE == 2;
  const bool square3 = poolAreaE.wE == 3 && poolAreaE.hE == 3;
  for (int32 y = 0; y < stepsE.hE; ++y) {
    for (int32 x = 0; x < stepsE.wE; ++x) {
      const vin_Offset from(fOffA.xE + x * stepE.xE * n, fOffA.yE + y * stepE.yE);
      signed char* to = outA.arr(vin_Offset(rOffA.xE + x * n, rOffA.yE + y), rAreaE);
      if (square2) {
        inA.maxBundle2x2(from, n, to);
      } else if (square3) {
        inA.maxBundle3x3(from, n, to);
      } else {
        inA.maxBundle(from, n, poolAreaE, to);
      }
    }
  }
}
