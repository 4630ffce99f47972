/*
 * Implements arrays whose elements are float or double vectors: checked assignment, text and
 * binary streaming, sub-arrays, sums and checked pointers. One template holds the code common to
 * both element types and is instantiated here for each. Reading mirrors writing, with object
 * header, version, count and then the vectors, so a change to one side needs the same change on
 * the other. Sums follow different size and precision rules for the two element types.
 */
#include "Kernel/common/src/Tensor/VecArr.h"

#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Tensor/VecList.h"

template <class V, class Self, class Base, uint32 IdA>
ebs_Object& ets_VecArrBase<V, Self, Base, IdA>::operator=(
    const ebs_Object& objectA) {
  const Self* other =
      objectA.is(IdA) ? dynamic_cast<const Self*>(&objectA) : nullptr;
  if (other == nullptr) {
    throw ert_Error(
        "ebs_Object& %s::operator=( const ebs_Object& objectA ): cannot "
        "convert class '%s&' into '%s&'",
        pid().nameE, objectA.pid().nameE, pid().nameE);
  }
  // Self-assignment is skipped, so the array is not copied onto itself.
  if (other != this) Arr::operator=(*other);
  return *this;
}

template <class V, class Self, class Base, uint32 IdA>
bool ets_VecArrBase<V, Self, Base, IdA>::operator==(
    const ebs_Object& objectA) const {
  const Self* other =
      objectA.is(IdA) ? dynamic_cast<const Self*>(&objectA) : nullptr;
  // An object of another class is simply unequal, whereas assigning from it throws.
  return other != nullptr && operator==(*other);
}

template <class V, class Self, class Base, uint32 IdA>
esm_OutStream& ets_VecArrBase<V, Self, Base, IdA>::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  if (!outA.text()) {
    // Binary form: version 100 and the count as integers, then each vector written by its own
    // write().
    outA.write(int32(100));
    outA.write(sizeE);
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].write(outA);
    return outA;
  }
  // The label names the array class, also for the matrices built on it.
  outA.write(ebs_classOf<IdA>().nameE);
  outA.write(" version = ");
  ebs_Version(100).write(outA);
  outA.write('\n');
  outA.write("size = ");
  outA.write(sizeE);
  outA.write(" (\n");
  for (int32 i = 0; i < sizeE; ++i) {
    // The separator goes before each vector but the first, so none trails the last one; read()
    // expects the same comma.
    if (i > 0) outA.write(", \n");
    arrPtrE[i].write(outA);
  }
  return outA.write(" )");
}

template <class V, class Self, class Base, uint32 IdA>
esm_InStream& ets_VecArrBase<V, Self, Base, IdA>::read(esm_InStream& inA) {
  this->readChecked(inA);
  ebs_Version stored;
  if (inA.text()) {
    inA.check((ebs_String(ebs_classOf<IdA>().nameE) + " version =").cStr());
    stored.read(inA);
  } else {
    int32 version = 0;
    inA.read(version);
    stored = ebs_Version(version);
  }
  // The version is checked before the count is read, since a newer form might lay out the rest
  // differently.
  ebs_Version(100).checkNewer(stored, pid());
  if (inA.text()) inA.check("size =");
  int32 count = 0;
  inA.read(count);
  // Rejected before the count is used for reading or sizing.
  if (count < 0) {
    inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): negative "
                   "vector count %i",
                   pid().nameE, count);
  }
  // The vectors are collected in a local list first. If one of them fails to parse, the array
  // still has its old size and elements.
  const std::vector<V> values =
      ets_readVecList<V>(inA, pid(), count, "(", ",", "vector");
  Arr::size(count, false);
  for (int32 i = 0; i < count; ++i) arrPtrE[i] = values[i];
  return inA;
}

template <class V, class Self, class Base, uint32 IdA>
Self& ets_VecArrBase<V, Self, Base, IdA>::subArr(const Self& arrA,
                                                 const ebs_IntArr& indexArrA) {
  ets_takeIndexed(self(), arrA, indexArrA);
  return self();
}

template <class V, class Self, class Base, uint32 IdA>
Self& ets_VecArrBase<V, Self, Base, IdA>::subArr(const Self& arrA,
                                                 int32 positionA,
                                                 int32 lengthA) {
  // Negative arguments are errors, but a position at or past the end is not and gives an empty
  // array.
  if (positionA < 0 || lengthA < 0) {
    throw ert_Error(
        "%s& %s::subArr( const %s& arrA, int32 positionA, int32 lengthA ): "
        "positionA = %i or lengthA = %i is smaller 0",
        pid().nameE, pid().nameE, pid().nameE, positionA, lengthA);
  }
  // With five vectors, position 3 and length 4, two are available, so elements 3 and 4 are taken.
  // Position 5 leaves none.
  int32 avail = arrA.sizeE - positionA;
  if (avail <= 0) {
    Arr::size(0, false);
    return self();
  }
  int32 m = lengthA < avail ? lengthA : avail;
  Self source(arrA);  // arrA may be this array
  Arr::size(m, false);
  for (int32 i = 0; i < m; ++i) arrPtrE[i] = source.arrPtrE[positionA + i];
  return self();
}

// The member bodies are visible only in this source, so each array class needs its instantiation
// here to link. The third argument is the base class: the float array is also an ets_VectorMap.
template class ets_VecArrBase<ets_FloatVec, ets_FloatVecArr, ets_VectorMap,
                              ets_FLOAT_VEC_ARR_ID>;
template class ets_VecArrBase<ets_DoubleVec, ets_DoubleVecArr, ebs_Object,
                              ets_DOUBLE_VEC_ARR_ID>;

// ---- ets_FloatVecArr

void ets_FloatVecArr::map(const ets_FloatVec&, ets_FloatVec&) const {
  // The float array inherits the mapping interface but offers no mapping itself, so each call ends
  // here.
  throw ert_Error(
      "const ets_VectorMap& ets_FloatVecArr::map( const ets_FloatVec& inVecA, "
      "ets_FloatVec& outVecA ) const:\nFunction is not available in %s",
      pid().nameE);
}

// Adds up in double and rounds to float once at the end, so errors do not build up over many
// vectors. The first vector sets the size, and one of another size throws, even an empty one.
ets_FloatVec ets_FloatVecArr::sum() const {
  ets_FloatVec result;
  if (sizeE == 0) return result;
  int32 d = arrPtrE[0].size();
  ets_DoubleVec accumulator;
  accumulator.size(d, false);
  accumulator.init(0.0);
  for (int32 i = 0; i < sizeE; ++i) {
    if (arrPtrE[i].size() != d) {
      throw ert_Error("%s\n:vectors differ in size",
                      "ets_FloatVec ets_FloatVecArr::sum() const");
    }
    for (int32 j = 0; j < d; ++j) accumulator[j] += arrPtrE[i][j];
  }
  // Uses the run-time checked assignment, whose ets_DoubleVec branch narrows the elements.
  static_cast<ebs_Object&>(result) = accumulator;
  return result;
}

ets_FloatVec ets_FloatVecArr::avg() const {
  // An empty array returns an empty vector and never reaches the division by sizeE.
  if (sizeE < 1) return ets_FloatVec();
  float f = static_cast<float>(1.0 / sizeE);
  return sum() * f;
}

ets_FloatVec ets_FloatVecArr::sumDif(const ets_FloatVec& vA) const {
  if (sizeE == 0) return ets_FloatVec();
  // Uses sum(x - v) = sum(x) - n * v, which needs one subtraction per component. For 1, 2, 6 and v
  // = 2 that is 9 - 6 = 3, the same as -1 + 0 + 4.
  return sum() - vA * static_cast<float>(sizeE);
}

// Replaces the vectors one after another. If mapA throws midway, the earlier ones are already
// mapped and the rest are not.
ets_FloatVecArr& ets_FloatVecArr::map(const ets_VectorMap& mapA) {
  for (int32 i = 0; i < sizeE; ++i) {
    ets_FloatVec mapped = mapA.map(arrPtrE[i]);
    arrPtrE[i] = mapped;
  }
  return *this;
}

// ---- ets_DoubleVecArr

ets_DoubleVec ets_DoubleVecArr::sum() const {
  if (sizeE == 0) return ets_DoubleVec();
  ets_DoubleVec result(arrPtrE[0]);
  // Here the size rule of += applies: empty vectors are skipped, where the float sum would throw.
  // Other size differences throw in both.
  for (int32 i = 1; i < sizeE; ++i) result += arrPtrE[i];
  return result;
}

ets_DoubleVec ets_DoubleVecArr::sumDif(const ets_DoubleVec& vA) const {
  if (sizeE == 0) return ets_DoubleVec();
  ets_DoubleVec result = arrPtrE[0] - vA;
  // Subtracts vA from each vector before adding, unlike the float version. An empty element counts
  // as zeros and contributes -vA.
  for (int32 i = 1; i < sizeE; ++i) result += arrPtrE[i] - vA;
  return result;
}

// ---- pointers

template <class A, uint32 IdA>
ets_VecArrPtrT<A, IdA>& ets_VecArrPtrT<A, IdA>::operator=(const ebs_ObjectPtr& ptrA) {
  // Handled first, because the class check below dereferences the pointer.
  if (ptrA.isNull()) {
    this->free();
    return *this;
  }
  // The type is settled before this pointer is touched, so a refused object leaves the old target
  // in place.
  A* object = ptrA->is(IdA) ? dynamic_cast<A*>(ptrA.ptr()) : nullptr;
  if (object == nullptr) {
    const char* name = ebs_classOf<IdA>().nameE;
    throw ert_Error(
        "%sPtr& %sPtr::operator=( const ebs_ObjectPtr& objectPtrA ): cannot "
        "convert class '%s*' to '%s*'",
        name, name, ptrA->pid().nameE, name);
  }
  this->ptr(object);
  return *this;
}

template <class A, uint32 IdA>
ets_VecArrPtrT<A, IdA>& ets_VecArrPtrT<A, IdA>::load(const char* fileA) {
  // The stream is local, so loading has to finish before this function returns; the overload
  // taking a stream does the work.
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  return load(in);
}

template class ets_VecArrPtrT<ets_FloatVecArr, ets_FLOAT_VEC_ARR_ID>;
template class ets_VecArrPtrT<ets_DoubleVecArr, ets_DOUBLE_VEC_ARR_ID>;
