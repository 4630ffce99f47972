#ifndef KERNEL_COMMON_SRC_STREAM_KEYEDBLOCK_H_
#define KERNEL_COMMON_SRC_STREAM_KEYEDBLOCK_H_

#include <functional>
#include <initializer_list>
#include <string>

#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// Keyed blocks: the kernel's form for records whose text keys may come in
// any order. Text streams hold "{" on a line, one line per key one level
// deeper (labels padded by the writer to align the values), and "}" back at
// the outer level; binary streams hold the values alone, in the writer's
// order.
//
//   esm_beginKeyedBlock(outA);
//   esm_writeAligned(outA, "in cluster id =     ", inClusterIdE);
//   esm_endKeyedBlock(outA);
//
//   esm_readKeyedBlock(inA, {esm_key("in cluster id", inClusterIdE), ...});
//
// Reading text takes the keys in any order and any number of times until
// "}": the last value of a key wins and missing keys keep their values. A
// pass over the keys that takes none of them is the parse error "'}'
// expected" (an unknown key, or a block without its end). Binary streams
// read the values in the order the keys are given. The values are read
// straight into their targets, so a reader that must not change a record on
// failure reads into copies.

struct esm_Key {
  const char* labelE;  // without " ="
  std::function<void(esm_InStream&)> readE;
};

template <class T>
esm_Key esm_key(const char* labelA, T& valueA) {
  return esm_Key{labelA, [&valueA](esm_InStream& inA) { esm_readValue(inA, valueA); }};
}

inline esm_OutStream& esm_beginKeyedBlock(esm_OutStream& outA) {
  if (outA.text()) {
    outA.write("{");
    esm_endl(outA);
    esm_ind(outA);
  }
  return outA;
}

inline esm_OutStream& esm_endKeyedBlock(esm_OutStream& outA) {
  if (outA.text()) {
    esm_uind(outA);
    outA.write("}");
    esm_endl(outA);
  }
  return outA;
}

inline esm_InStream& esm_readKeyedBlock(esm_InStream& inA,
                                        std::initializer_list<esm_Key> keysA) {
  if (!inA.text()) {
    for (const esm_Key& key : keysA) key.readE(inA);
    return inA;
  }
  inA.check("{");
  while (!inA.take("}")) {
    bool took = false;
    for (const esm_Key& key : keysA) {
      if (inA.take((std::string(key.labelE) + " =").c_str())) {
        key.readE(inA);
        took = true;
      }
    }
    if (!took) inA.parseError("'}' expected");
  }
  return inA;
}

#endif  // KERNEL_COMMON_SRC_STREAM_KEYEDBLOCK_H_
