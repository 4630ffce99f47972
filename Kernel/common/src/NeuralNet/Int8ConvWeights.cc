/*
 * Chooses a layout for 8-bit convolution weights, packs them as int16 at a common exponent, and
 * sums them against a patch with SSE2. prepare() records the shape and exponent range that
 * allows() tests and use() packs by, so it has to run first. The sums trust the current layout
 * without checking it: sum() belongs to mode 1 and sum4() to mode 2.
 */
#include "Kernel/common/src/NeuralNet/Int8ConvWeights.h"

#include <emmintrin.h>

#include <algorithm>

void vin_Int8ConvWeights::prepare(const vin_Int8ImageArr& weightsA, int32 channelsA,
                                  int32 nodeAreaA, bool denseA) {
  channelsE = channelsA;
  nodeAreaE = nodeAreaA;
  denseE = denseA;
  minExpE = maxExpE = 0;
  for (int32 k = 0; k < channelsA; ++k) {
    const int32 e = weightsA[k].expE;
    minExpE = k == 0 ? e : std::min(minExpE, e);
    maxExpE = k == 0 ? e : std::max(maxExpE, e);
  }
  use(weightsA, allows(2) ? 2 : allows(1) ? 1 : 0);
}

bool vin_Int8ConvWeights::allows(int32 modeA) const {
  // A spread of 8 is the limit because the largest factor is then 256, and -128 * 256 = -32768
  // just fits int16. The difference is taken in int64 so that extreme exponents cannot overflow.
  const bool packable = denseE && int64(maxExpE) - minExpE <= 8;
  return modeA == 0 || (modeA == 1 && packable && nodeAreaE % 16 == 0) ||
         (modeA == 2 && packable && nodeAreaE % 8 == 0 && channelsE % 4 == 0);
}

void vin_Int8ConvWeights::use(const vin_Int8ImageArr& weightsA, int32 modeA) {
  modeE = modeA;
  if (modeA == 0) {
    packedE.size(0, false);
    return;
  }
  packedE.size(channelsE * nodeAreaE, false);
  int16* packed = packedE.arrPtrE;
  for (int32 k = 0; k < channelsE; ++k) {
    const vin_Int8Image& w = weightsA[k];
    const int32 factor = 1 << (w.expE - minExpE);
    for (int32 j = 0; j < nodeAreaE; ++j) {
      const int16 v = static_cast<int16>(w.arrPtrE[j] * factor);
      if (modeA == 1) {
        packed[k * nodeAreaE + j] = v;
      } else {
        // Example with a node area of 8, channel 5 and node 3: 32 for the group, 8 for the node
        // pair, 2 for the channel within the group and 1 for the odd node, thus index 43.
        packed[(k / 4) * 4 * nodeAreaE + (j / 2) * 8 + (k % 4) * 2 + j % 2] = v;
      }
    }
  }
}

int32 vin_Int8ConvWeights::sum(const int16* patchA, int32 kA) const {
  // Blocks of 16: 16-by-16-bit multiplies, adjacent pairs into four lanes.
  const int16* w = packedE.arrPtrE + int64(kA) * nodeAreaE;
  __m128i acc = _mm_setzero_si128();
  // The node area is a multiple of 16 in mode 1, so no remainder loop is needed and the loads stay
  // within the channel's weights.
  for (int32 j = 0; j < nodeAreaE; j += 16) {
    const __m128i* a = reinterpret_cast<const __m128i*>(patchA + j);
    const __m128i* b = reinterpret_cast<const __m128i*>(w + j);
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(a), _mm_loadu_si128(b)));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(a + 1), _mm_loadu_si128(b + 1)));
  }
  int32 lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

void vin_Int8ConvWeights::sum4(const int16* patchA, int32 kA, int32* sumsA) const {
  // Each pair of patch values broadcast against four channels' weights.
  const int16* w = packedE.arrPtrE + int64(kA) * nodeAreaE;
  __m128i acc = _mm_setzero_si128();
  for (int32 j = 0; j < nodeAreaE; j += 2) {
    // The uint16 casts stop a negative first value from sign-extending over the second one in the
    // upper half.
    const int32 pair = int32(uint16(patchA[j])) | (int32(uint16(patchA[j + 1])) << 16);
    // Eight weights belong to each node pair, hence w + j * 4 for even j; lane i gathers channel
    // kA + i.
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_set1_epi32(pair),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                w + j * 4))));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sumsA), acc);
}
