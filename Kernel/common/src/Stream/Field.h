#ifndef KERNEL_COMMON_SRC_STREAM_FIELD_H_
#define KERNEL_COMMON_SRC_STREAM_FIELD_H_

#include <string>
#include <type_traits>
#include <utility>

#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// Labelled fields: the one place where the kernel's stored field form lives.
//
// Text streams hold a field as a line "<label> = <value>" (indented by the
// stream); binary streams hold the value alone. Reading checks the label
// "<label> =" (white space and '#' comments before it are skipped, a missing
// label is a parse error naming file and line) and then reads the value.
//
//   esm_writeField(outA, "width", widthE);     // "width = 640\n"
//   esm_readField(inA, "width", widthE);
//
// Values are written with esm_writeValue and read with esm_readValue: numbers
// and bool through the stream's typed operations, classes through their own
// write(esm_OutStream&) const and read(esm_InStream&). A module overloads
// esm_writeValue / esm_readValue for a type whose field form differs from its
// write/read (the kernel string, for example, is a quoted block in a field).

namespace esm_field_internal {

template <class T>
auto writeValue(esm_OutStream& outA, const T& valueA, int)
    -> decltype(valueA.write(outA), void()) {
  valueA.write(outA);
}
template <class T>
auto writeValue(esm_OutStream& outA, const T& valueA, long)
    -> decltype(outA.write(valueA), void()) {
  outA.write(valueA);
}
template <class T>
auto readValue(esm_InStream& inA, T& valueA, int)
    -> decltype(valueA.read(inA), void()) {
  valueA.read(inA);
}
template <class T>
auto readValue(esm_InStream& inA, T& valueA, long)
    -> decltype(inA.read(valueA), void()) {
  inA.read(valueA);
}

}  // namespace esm_field_internal

template <class T>
void esm_writeValue(esm_OutStream& outA, const T& valueA) {
  esm_field_internal::writeValue(outA, valueA, 0);
}

template <class T>
void esm_readValue(esm_InStream& inA, T& valueA) {
  esm_field_internal::readValue(inA, valueA, 0);
}

template <class T>
esm_OutStream& esm_writeField(esm_OutStream& outA, const char* labelA,
                              const T& valueA) {
  if (outA.text()) {
    outA.write(labelA);
    outA.write(" = ");
    esm_writeValue(outA, valueA);
    esm_endl(outA);
  } else {
    esm_writeValue(outA, valueA);
  }
  return outA;
}

// A field whose label carries its own alignment ("floor =  "): text
// streams hold the label as given, the value and a line break; binary
// streams the value alone. Read it back with esm_readField and the bare
// label.
template <class T>
esm_OutStream& esm_writeAligned(esm_OutStream& outA, const char* labelA,
                                const T& valueA) {
  if (outA.text()) outA.write(labelA);
  esm_writeValue(outA, valueA);
  if (outA.text()) esm_endl(outA);
  return outA;
}

template <class T>
esm_InStream& esm_readField(esm_InStream& inA, const char* labelA,
                            T& valueA) {
  if (inA.text()) inA.check((std::string(labelA) + " =").c_str());
  esm_readValue(inA, valueA);
  return inA;
}

#endif  // KERNEL_COMMON_SRC_STREAM_FIELD_H_
