#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_INTEGRITY_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_INTEGRITY_H_

#include "Kernel/common/src/Runtime/Types.h"

// Integrity words of exported templates, over arrays of sizeA host-order
// 32-bit words.
//
// Check word: one word that makes all words sum to 0xFFFFFFFF (mod 2^32).
//
// Parity word P, a single-error-correcting, double-error-detecting code over
// every word except two reserved positions (posIdxA, negIdxA), which hold P
// and -P so that the pair adds nothing to the sum. With x the XOR of the
// covered words, P holds from bit 0: the bit that makes P's own parity even;
// parity(x); parity(x & 0xAAAAAAAA), (x & 0xCCCCCCCC), (x & 0xF0F0F0F0),
// (x & 0xFF00FF00), (x & 0xFFFF0000) (bits 2..6: a flipped bit's position in
// its word); from bit 7, for each bit j of the array length's k bits, the
// parity of the XOR of the words whose index has bit j set (the flipped
// word's index). Arrays of 2^25 words or more are refused.

// 1 when xA has an odd number of 1 bits, else 0.
uint32 vqc_parity(uint32 xA);
// The sum of the words, modulo 2^32.
uint32 vqc_checksum(const uint32* dataA, int32 sizeA);
// Makes the words sum to 0xFFFFFFFF by adding to word idxA (whatever it
// held). An index outside the array throws ert_Error.
void vqc_checksumSetup(uint32* dataA, int32 sizeA, int32 idxA);
// The parity word over all words but posIdxA and negIdxA.
uint32 vqc_hammingParity(const uint32* dataA, int32 sizeA, int32 posIdxA,
                         int32 negIdxA);
// Stores P at posIdxA and -P at negIdxA (indices outside the array throw).
void vqc_hammingSetup(uint32* dataA, int32 sizeA, int32 posIdxA,
                      int32 negIdxA);
// 0 intact, 1 one correctable bit error, 2 uncorrectable, 3 bad index;
// changes nothing.
int32 vqc_hammingTest(const uint32* dataA, int32 sizeA, int32 posIdxA,
                      int32 negIdxA);
// As vqc_hammingTest; on 1 the flipped bit is repaired and both parity
// copies rewritten.
int32 vqc_hammingCorrect(uint32* dataA, int32 sizeA, int32 posIdxA,
                         int32 negIdxA);

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_INTEGRITY_H_
