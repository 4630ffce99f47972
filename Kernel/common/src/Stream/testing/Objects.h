#ifndef KERNEL_COMMON_SRC_STREAM_TESTING_OBJECTS_H_
#define KERNEL_COMMON_SRC_STREAM_TESTING_OBJECTS_H_

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"

// Small helpers shared by the tests of the kernel classes: the text of the
// error a call throws, and objects written to, read from and passed through
// in-memory streams.
namespace kernel_testing {

// The text of the ert_Error that callA throws, or "no error".
inline std::string errorText(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const ert_Error& e) {
    return e.text();
  }
  return "no error";
}

// What objectA writes to a stream of the given kind.
template <class T>
std::string text(const T& objectA, esm_IOType kindA = esm_IO_ASCII) {
  ByteOutStream out(kindA);
  objectA.write(out);
  return out.bytes();
}

// A fresh T read from bytesA.
template <class T>
T readText(const std::string& bytesA, esm_IOType kindA = esm_IO_ASCII) {
  ByteInStream in(bytesA, kindA);
  T value;
  value.read(in);
  return value;
}

// objectA written to a stream of the given kind and read back into a fresh T.
template <class T>
T roundTrip(const T& objectA, esm_IOType kindA) {
  return readText<T>(text(objectA, kindA), kindA);
}

// An older stored form made from a newer one: the first fromA (its version
// text) becomes toA and each of linesA (whole lines, line break included)
// is cut out.
inline std::string olderForm(std::string textA, const std::string& fromA,
                             const std::string& toA,
                             std::initializer_list<std::string> linesA) {
  textA.replace(textA.find(fromA), fromA.size(), toA);
  for (const std::string& line : linesA) textA.erase(textA.find(line), line.size());
  return textA;
}

// An array of class A holding valuesA, added one by one.
template <class A>
A make(std::initializer_list<typename A::Element> valuesA) {
  A arr;
  for (auto v : valuesA) arr.add(v);
  return arr;
}

// The elements of an array of class A.
template <class A>
std::vector<typename A::Element> values(const A& arrA) {
  return std::vector<typename A::Element>(arrA.arrPtrE,
                                          arrA.arrPtrE + arrA.size());
}

}  // namespace kernel_testing

#endif  // KERNEL_COMMON_SRC_STREAM_TESTING_OBJECTS_H_
