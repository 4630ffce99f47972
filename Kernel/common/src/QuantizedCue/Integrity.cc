/*
 * Computes two integrity words for an array of 32-bit words: a check word that completes the sum,
 * and a parity word that locates a single flipped bit. Test and correct both run diagnose, which
 * picks a sound parity copy, recomputes the parity from the data and reads the difference as an
 * answer; only correct then writes. When the check word is one of the covered words it has to be
 * set before the parity, because changing it later makes the stored parity stale.
 */
#include "Kernel/common/src/QuantizedCue/Integrity.h"

#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Longest array the parity's index bits can address (bits 7..31).
const int32 kMaxHammingBits = 25;

// The syndrome of the stored parity against the words (test and correct
// share it): the answer, the word and the bit to flip on 1, and the sound
// parity copy.
struct Diagnosis {
  int32 resultE = 0;
  int32 wordE = 0;
  int32 bitE = 0;
  uint32 parityE = 0;
};

Diagnosis diagnose(const uint32* dataA, int32 sizeA, int32 posIdxA,
                   int32 negIdxA) {
  Diagnosis d;
  if (posIdxA < 0 || posIdxA >= sizeA || negIdxA < 0 || negIdxA >= sizeA) {
    d.resultE = 3;
    return d;
  }
  const uint32 a = dataA[posIdxA];
  const uint32 b = 0u - dataA[negIdxA];
  // P has even parity, so of two differing copies the even one is taken as sound. If both are even
  // or both odd, nothing tells them apart.
  if (a != b && vqc_parity(a) == vqc_parity(b)) {
    d.resultE = 2;
    return d;
  }
  const uint32 stored = vqc_parity(a) == 0 ? a : b;
  if (vqc_parity(stored) != 0) {
    d.resultE = 2;
    return d;
  }
  d.parityE = stored;
  const uint32 s = stored ^ vqc_hammingParity(dataA, sizeA, posIdxA, negIdxA);
  // Both operands have even parity, so s cannot be 1 and this test means s is 0.
  if (s < 2) return d;
  // A single flip toggles bit 1. A difference without it comes from an even number of flips, which
  // cannot be located.
  if ((s & 2u) == 0) {
    d.resultE = 2;
    return d;
  }
  // A flip of bit 3 in word 9 gives s = 1167: 1167 >> 7 is 9, and (1167 >> 2) & 31 is 3.
  const uint32 w = s >> 7;
  if (w >= static_cast<uint32>(sizeA)) {
    d.resultE = 3;
    return d;
  }
  d.resultE = 1;
  d.wordE = static_cast<int32>(w);
  d.bitE = static_cast<int32>((s >> 2) & 31u);
  return d;
}

}  // namespace

uint32 vqc_parity(uint32 xA) {
  return static_cast<uint32>(__builtin_parity(xA));
}

uint32 vqc_checksum(const uint32* dataA, int32 sizeA) {
  uint32 sum = 0;
  for (int32 i = 0; i < sizeA; ++i) sum += dataA[i];
  return sum;
}

void vqc_checksumSetup(uint32* dataA, int32 sizeA, int32 idxA) {
  if (idxA < 0 || idxA >= sizeA) {
    throw ert_Error(
        "void vqc_checksumSetup( uint32* dataA, int32 sizeA, int32 idxA ):\n"
        "idxA (%i) out of range [0, %i].\n",
        idxA, sizeA - 1);
  }
  // With old sum S the new sum is S + ~S, all ones. On a second run ~S is 0 and nothing changes.
  dataA[idxA] += ~vqc_checksum(dataA, sizeA);
}

uint32 vqc_hammingParity(const uint32* dataA, int32 sizeA, int32 posIdxA,
                         int32 negIdxA) {
  // k is the bit length of sizeA, so the indices below sizeA fit in k bits and stay inside r. A
  // negative size counts as 32 bits and is refused.
  int32 k = 0;
  while (k < 32 && (static_cast<uint32>(sizeA) >> k) != 0) ++k;
  if (k > kMaxHammingBits) {
    throw ert_Error(
        "uint32 vqc_hammingParity( const uint32* dataA, int32 sizeA, int32 "
        "posIdxA, int32 negIdxA ):\nArray size (%i) too large for encoding",
        sizeA);
  }
  uint32 x = 0;
  uint32 r[kMaxHammingBits] = {};
  for (int32 i = 0; i < sizeA; ++i) {
    if (i == posIdxA || i == negIdxA) continue;
    const uint32 word = dataA[i];
    x ^= word;
    // Clearing the lowest set bit each round visits just the set bits of the index: word 6 goes
    // into r[1] and r[2].
    for (uint32 bits = static_cast<uint32>(i); bits != 0; bits &= bits - 1) {
      r[__builtin_ctz(bits)] ^= word;
    }
  }
  uint32 g = 0;
  for (int32 j = 0; j < k; ++j) g |= vqc_parity(r[j]) << (5 + j);
  g |= vqc_parity(x & 0xFFFF0000u) << 4;
  g |= vqc_parity(x & 0xFF00FF00u) << 3;
  g |= vqc_parity(x & 0xF0F0F0F0u) << 2;
  g |= vqc_parity(x & 0xCCCCCCCCu) << 1;
  g |= vqc_parity(x & 0xAAAAAAAAu);
  const uint32 h = g << 1 | vqc_parity(x);
  return h << 1 | vqc_parity(h);
}

void vqc_hammingSetup(uint32* dataA, int32 sizeA, int32 posIdxA,
                      int32 negIdxA) {
  static const char kSignature[] =
      "void vqc_hammingSetup( uint32* dataA, int32 sizeA, int32 posIdxA, "
      "int32 negIdxA )";
  if (posIdxA < 0 || posIdxA >= sizeA) {
    throw ert_Error("%s:\nposIdxA (%i) out of range [0, %i].\n", kSignature,
                    posIdxA, sizeA - 1);
  }
  if (negIdxA < 0 || negIdxA >= sizeA) {
    throw ert_Error("%s:\nnegIdxA (%i) out of range [0, %i].\n", kSignature,
                    negIdxA, sizeA - 1);
  }
  const uint32 p = vqc_hammingParity(dataA, sizeA, posIdxA, negIdxA);
  dataA[posIdxA] = p;
  dataA[negIdxA] = 0u - p;
}

int32 vqc_hammingTest(const uint32* dataA, int32 sizeA, int32 posIdxA,
                      int32 negIdxA) {
  return diagnose(dataA, sizeA, posIdxA, negIdxA).resultE;
}

int32 vqc_hammingCorrect(uint32* dataA, int32 sizeA, int32 posIdxA,
                         int32 negIdxA) {
  const Diagnosis d = diagnose(dataA, sizeA, posIdxA, negIdxA);
  if (d.resultE != 1) return d.resultE;
  // The flip comes first: should the word found be a parity slot, the two lines below still leave
  // P and -P there.
  dataA[d.wordE] ^= 1u << d.bitE;
  if (dataA[posIdxA] != d.parityE) dataA[posIdxA] = d.parityE;
  if (dataA[negIdxA] != 0u - d.parityE) dataA[negIdxA] = 0u - d.parityE;
  return 1;
}
