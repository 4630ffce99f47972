/*
 * Folds a word, a 64-bit value or a string into a running 32-bit digest. The longer inputs go
 * through the single-word overload, so folding order changes the result.
 */
#include "Kernel/common/src/Clustering/Functions.h"

uint32 vcr_hashDigest(uint32 digestA, uint32 wordA) {
  return digestA * 1664525u + wordA + 1013904223u;
}

uint32 vcr_hashDigest(uint32 digestA, uint64 valueA) {
  return vcr_hashDigest(vcr_hashDigest(digestA, uint32(valueA)), uint32(valueA >> 32));
}

uint32 vcr_hashDigest(uint32 digestA, const ebs_String& textA) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(textA.cStr());
  for (int32 i = 0; i < textA.length(); ++i) {
    digestA = vcr_hashDigest(digestA, uint32(bytes[i]));
  }
  return digestA;
}
