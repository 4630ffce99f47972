/*
 * Stores, loads, indexes and converts arrays of two- and three-component vectors, written once as
 * a template and instantiated for four array classes. Each way of reading ends in readElements,
 * which parses the whole list before it changes the array. The int arrays are read more strictly
 * than the float arrays but also accept two older forms, which read probes for before it expects a
 * class header. Typed conversions go through convertFrom, and assignment from a general object
 * picks the typed conversion by class.
 */
#include "Kernel/common/src/Tensor/SmallVecArr.h"

#include <cstring>
#include <vector>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"
#include "Kernel/common/src/Tensor/VecList.h"

// The brackets are written even when there are no elements, so an empty array reads "size = 0 (
// )" with two blanks. The binary form has no separators, only the count and then the elements.
template <class V, class Self, uint32 IdA, bool IntA>
esm_OutStream& ets_SmallVecArr<V, Self, IdA, IntA>::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  if (!outA.text()) {
    outA.write(sizeE);
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].write(outA);
    return outA;
  }
  outA.write("size = ");
  outA.write(sizeE);
  outA.write(" ( ");
  for (int32 i = 0; i < sizeE; ++i) {
    if (i > 0) outA.write(", ");
    arrPtrE[i].write(outA);
  }
  outA.write(" )");
  if (IdA == ets_FLOAT3D_VEC_ARR_ID) outA.write('\n');
  return outA;
}

template <class V, class Self, uint32 IdA, bool IntA>
void ets_SmallVecArr<V, Self, IdA, IntA>::readElements(esm_InStream& inA,
                                                       const char* separatorA) {
  int32 count = 0;
  inA.read(count);
  if (count < 0) {
    inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): negative "
                   "element count %i",
                   pid().nameE, count);
  }
  // The list is parsed into a local vector, so a parse error in the middle is thrown before the
  // size or any element of this array has changed. Int arrays ask for a blank after the opening
  // bracket, float arrays do not.
  const std::vector<V> values =
      ets_readVecList<V>(inA, pid(), count, IntA ? "( " : "(", separatorA, "element");
  Arr::size(count, false);
  for (int32 i = 0; i < count; ++i) arrPtrE[i] = values[i];
}

template <class V, class Self, uint32 IdA, bool IntA>
esm_InStream& ets_SmallVecArr<V, Self, IdA, IntA>::read(esm_InStream& inA) {
  // For the float arrays this value has no effect, because IntA guards its only use.
  const char* older = IdA == ets_INT2D_VEC_ARR_ID ? "Int2DVec" : "Int3DVec";
  // The word tested here is also the start of the text that check expects next, so match must
  // leave it in the stream.
  if (IntA && inA.text() && inA.match(older)) {
    inA.check(IdA == ets_INT2D_VEC_ARR_ID ? "Int2DVec array size = "
                                          : "Int3DVec array size = ");
    readElements(inA, ", ");
    return inA;
  }
  if (IntA && !inA.text()) {
    // The marker starts at -1 so that a stream with fewer than four bytes left is not mistaken for
    // the older form, which begins with 0. The bytes are only peeked at: if they belong to a class
    // header, readChecked still finds them.
    int32 marker = -1;
    uint8 bytes[4];
    if (inA._peek(bytes, 4) == 4) std::memcpy(&marker, bytes, 4);
    if (marker == 0) {
      inA.read(marker);
      readElements(inA, ", ");
      return inA;
    }
  }
  this->readChecked(inA);
  if (inA.text()) {
    inA.check(IdA == ets_FLOAT3D_VEC_ARR_ID ? "size =" : "size = ");
  }
  readElements(inA, IntA ? ", " : ",");
  return inA;
}

template <class V, class Self, uint32 IdA, bool IntA>
void ets_SmallVecArr<V, Self, IdA, IntA>::write(const char* fileA,
                                                esm_IOType kindA) const {
  // The stream is closed only after write has returned; if write throws, cleaning up is left to
  // the stream's destructor.
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

template <class V, class Self, uint32 IdA, bool IntA>
void ets_SmallVecArr<V, Self, IdA, IntA>::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

// The result has one element per index, and an index may occur more than once. arrA may be this
// array itself.
template <class V, class Self, uint32 IdA, bool IntA>
Self& ets_SmallVecArr<V, Self, IdA, IntA>::subArr(const Self& arrA,
                                                  const ebs_IntArr& indexArrA) {
  ets_takeIndexed(self(), arrA, indexArrA);
  return self();
}

template <class V, class Self, uint32 IdA, bool IntA>
Self& ets_SmallVecArr<V, Self, IdA, IntA>::vec(int32 iA, const V& vA) {
  if (iA < 0 || iA >= sizeE) {
    // In an empty array each index fails, and the message then gives the range as [0, -1].
    throw ert_RangeError("%s& %s::vec( int32 indexA, ... ): index %i is outside "
                         "[0, %i]",
                         pid().nameE, pid().nameE, iA, sizeE - 1);
  }
  arrPtrE[iA] = vA;
  return self();
}

// The member bodies are defined in this source file, so a further array class needs its own line
// here or its uses will not link.
template class ets_SmallVecArr<ets_Float2DVec, ets_Float2DVecArr,
                               ets_FLOAT2D_VEC_ARR_ID, false>;
template class ets_SmallVecArr<ets_Float3DVec, ets_Float3DVecArr,
                               ets_FLOAT3D_VEC_ARR_ID, false>;
template class ets_SmallVecArr<ets_Int2DVec, ets_Int2DVecArr, ets_INT2D_VEC_ARR_ID,
                               true>;
template class ets_SmallVecArr<ets_Int3DVec, ets_Int3DVecArr, ets_INT3D_VEC_ARR_ID,
                               true>;

namespace {

// Gives null if either the id or the C++ type does not match, so a caller can try one class after
// another.
template <class T>
const T* asArrKind(const ebs_Object& objectA, uint32 idA) {
  return objectA.is(idA) ? dynamic_cast<const T*>(&objectA) : nullptr;
}

}  // namespace

ets_Float2DVecArr& ets_Float2DVecArr::operator=(const ets_Int2DVecArr& arrA) {
  convertFrom(arrA, [](const ets_Int2DVec& v) { return ets_Float2DVec(v); });
  return *this;
}

ets_Float2DVecArr& ets_Float2DVecArr::operator=(const ets_Float3DVecArr& arrA) {
  convertFrom(arrA, [](const ets_Float3DVec& v) { return v.xy(); });
  return *this;
}

// The cast decides which overload runs. Passing objectA on without it would call this same
// function again without end.
ebs_Object& ets_Float2DVecArr::operator=(const ebs_Object& objectA) {
  if (auto* a = asArrKind<ets_Float2DVecArr>(objectA, ets_FLOAT2D_VEC_ARR_ID)) {
    return operator=(*a);
  }
  if (auto* a = asArrKind<ets_Int2DVecArr>(objectA, ets_INT2D_VEC_ARR_ID)) {
    return operator=(*a);
  }
  if (auto* a = asArrKind<ets_Float3DVecArr>(objectA, ets_FLOAT3D_VEC_ARR_ID)) {
    return operator=(*a);
  }
  // No return follows, so cannotConvert has to leave by an exception.
  cannotConvert(objectA, true);
}

// Fractions are cut toward zero: (2.9, -2.9) becomes (2, -2).
ets_Int2DVecArr& ets_Int2DVecArr::operator=(const ets_Float2DVecArr& arrA) {
  convertFrom(arrA, [](const ets_Float2DVec& v) { return ets_Int2DVec(v); });
  return *this;
}

// Chosen only when the static type of the source is ets_Float3DVecArr; assignment through
// ebs_Object goes to assignSame instead.
ets_Int3DVecArr& ets_Int3DVecArr::operator=(const ets_Float3DVecArr& arrA) {
  convertFrom(arrA, [](const ets_Float3DVec& v) { return ets_Int3DVec(v); });
  return *this;
}
