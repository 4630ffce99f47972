#ifndef KERNEL_COMMON_SRC_STREAM_SHORTPAIR_H_
#define KERNEL_COMMON_SRC_STREAM_SHORTPAIR_H_

#include "Kernel/common/src/Stream/Field.h"

// The text short form of a value pair that some classes take in place of
// their whole stored form (no class header, no labels): "<openA> first ,
// second <closeA>". When a text stream's next token is openA the pair is
// read whole and both values change only then (true); otherwise, and in
// binary streams, nothing is read (false).
template <class T>
bool esm_readShortPair(esm_InStream& inA, const char* openA,
                       const char* closeA, T& firstA, T& secondA) {
  if (!inA.text() || !inA.take(openA)) return false;
  T first{};
  T second{};
  esm_readValue(inA, first);
  inA.check(",");
  esm_readValue(inA, second);
  inA.check(closeA);
  firstA = first;
  secondA = second;
  return true;
}

#endif  // KERNEL_COMMON_SRC_STREAM_SHORTPAIR_H_
