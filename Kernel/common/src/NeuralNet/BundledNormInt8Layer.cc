/*
 * Normalises each bundle of bytes with one fixed-point factor. The length is worked out in
 * floating point, then the values are scaled in 64-bit integers, rounded and saturated.
 */
#include "Kernel/common/src/NeuralNet/BundledNormInt8Layer.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"

void vin_BundledNormInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                      const vin_Int8Image& inA, vin_Int8Image& outA,
                                      ebs_ObjectStack&) const {
  static const char kSignature[] =
      "void vin_BundledNormInt8Layer::fwdMap( const vin_Offset& fOffA, const "
      "vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, "
      "ebs_ObjectStack& stackA ) const";
  const vin_ImageSize rows = window();
  inA.checkContains(kSignature, fOffA, rows);
  outA.checkContains(kSignature, rOffA, rows);
  // Beyond +-4096 both powers are 0 or infinite already; the bound keeps
  // 2e and 23 + e inside int32 for any stored exponent.
  const int32 e = std::max(-4096, std::min(4096, inA.expE));
  outA.expE = -7;
  // c1 turns the byte sum into a real squared length; c2 holds 16 fraction bits plus 7 for the
  // output exponent. For {64, 64} at -7: q2 = 8192, t = 0.51, factor about 91770, and each byte
  // becomes 90.
  const float c1 = static_cast<float>(std::ldexp(1.0, 2 * e));
  const double c2 = static_cast<float>(std::ldexp(1.0, 23 + e));
  for (int32 i = 0; i < rAreaE.hE; ++i) {
    const signed char* from = inA.arr(vin_Offset(fOffA.xE, fOffA.yE + i), rAreaE);
    signed char* to = outA.arr(vin_Offset(rOffA.xE, rOffA.yE + i), rAreaE);
    for (int32 b = 0; b < xBundlesE; ++b, from += fBundleE, to += fBundleE) {
      const int32 q2 = ebs_dotProduct(from, from, fBundleE);
      const float t = static_cast<float>(q2) * c1 + groundE;
      // Mend: no scale for a zero (or negative) softened length: zeros.
      double scale = t > 0 ? c2 / std::sqrt(double(t)) : 0.0;
      // Written as a negated test so that NaN (infinity over infinity at huge exponents) is capped
      // too; converting NaN to int64 would be undefined.
      if (!(scale < 2147483647.0)) scale = 2147483647.0;
      const int64 factor = static_cast<int64>(std::nearbyint(scale));
      for (int32 c = 0; c < fBundleE; ++c) {
        const int64 v = (from[c] * factor + 32768) >> 16;
        to[c] = static_cast<signed char>(v > 127 ? 127 : v < -128 ? -128 : v);
      }
    }
  }
}
