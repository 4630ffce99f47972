/*
 * Turns grey patches into 8-bit network input and makes sure the feature holds an 8-bit network.
 * createImage() first writes centred bytes while summing them, then, if variance is normalized,
 * rescales those bytes in place with a factor and exponent from vin_exponentSearch().
 */
#include "Kernel/common/src/NeuralNet/Int8Feature.h"

#include <cmath>

#include "Kernel/common/src/NeuralNet/Net.h"

// Example: 0.1 doubles to 0.8 with t = -3, then halves once to 0.4 with t = -2, and 0.4 / 4 = 0.1.
// The negated test also sends NaN to the zero result.
float vin_exponentSearch(float scaleA, int32& tA) {
  tA = 0;
  // Doubling 0 never reaches 0.5 and halving infinity never falls to it.
  if (!(scaleA > 0.0f) || std::isinf(scaleA)) return 0.0f;
  float u = scaleA;
  while (u < 0.5f) {
    u *= 2.0f;
    --tA;
  }
  while (u > 0.5f) {
    u *= 0.5f;
    ++tA;
  }
  return u;
}

void vin_Int8Feature::createImage(const vlf_Patch& patchA, vin_Int8Image& imageA) const {
  checkPatch(
      "void vin_Int8Feature::createImage( const vlf_Patch& patchA, vin_Int8Image& imageA ) "
      "const",
      patchA);
  const int32 w = patchA.widthE;
  const int32 h = patchA.heightE;
  imageA.size(w, h);
  imageA.expE = -7;
  signed char* to = imageA.arrPtrE;
  int64 t1 = 0, t2 = 0;
  for (int32 r = 0; r < h; ++r) {
    const uint8* row = patchA.pixelsE + int64(r) * patchA.imgWidthE;
    for (int32 c = 0; c < w; ++c) {
      const int32 q = int32(row[c]) - 128;
      *to++ = static_cast<signed char>(q);
      t1 += q;
      t2 += q * q;
    }
  }
  // An empty patch must leave here, since n = 0 would divide by zero below.
  if (!normalizeVarianceE || w == 0 || h == 0) return;
  const float n = static_cast<float>(int64(w) * h);
  const float mean = static_cast<float>(t1) / n;
  // Bytes 10 and 30 without ground variance give mean 20 and 500 - 400 = 100, so the scale is 0.1,
  // and 10 becomes -4 at exponent -2.
  const float var = static_cast<float>(t2) / n + groundVarianceE - mean * mean;
  int32 t = 0;
  const float u = vin_exponentSearch(var > 0.0f ? 1.0f / std::sqrt(var) : 0.0f, t);
  imageA.expE = t;
  for (int32 i = 0; i < imageA.sizeE; ++i) {
    const float v = (static_cast<float>(imageA.arrPtrE[i]) - mean) * u;
    // Saturating before the cast keeps it within the range of a signed char.
    imageA.arrPtrE[i] = static_cast<signed char>(
        v < -128.0f ? -128 : v > 127.0f ? 127 : static_cast<int32>(std::nearbyint(v)));
  }
}

void vin_Int8Feature::adoptNet() {
  const ebs_Object* held = netE.get();
  if (held == nullptr || held->is(vin_INT8_NET_ID)) return;
  const auto* net = held->is(vin_NET_ID) ? dynamic_cast<const vin_Net*>(held) : nullptr;
  if (net == nullptr) {
    throw ert_Error("%s:\ninvalid network (%s)",
                    "esm_InStream& vin_Int8Feature::read( esm_InStream& inA )", held->pid().nameE);
  }
  // The twin is complete before the swap, so a conversion that throws leaves the float network in
  // place.
  ebs_ObjectRef twin = net->convertToInt8();
  netE.swap(twin);
}
