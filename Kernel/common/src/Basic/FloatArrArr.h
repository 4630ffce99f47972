/*
 * Implements arrays whose elements are stored objects themselves, as one template with two
 * concrete classes on top. The template does the copying, the comparison and the stored form,
 * while a concrete class adds its conversion message and constructors that go through assignment.
 * Writing and reading pass the stream on to each element, so the three-level form arises by
 * recursion down to the float arrays.
 */
#ifndef KERNEL_COMMON_SRC_BASIC_FLOATARRARR_H_
#define KERNEL_COMMON_SRC_BASIC_FLOATARRARR_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"

// Arrays of arrays whose stored form nests each element's complete stored
// form: text "size = n (" elements ")" (the two-level form puts each element
// on a line of its own), binary the count and the elements.
template <class E, class Self, uint32 IdA, bool LinesA>
class ebs_NestedArr : public ert_TmplArr<E>, public ebs_Object {
 public:
  typedef ert_TmplArr<E> Arr;
  using Arr::arrPtrE;
  using Arr::sizeE;
  using Arr::size;
  using ebs_Object::operator==;
  using ebs_Object::write;
  using ebs_Object::read;

  ebs_NestedArr() {}
  ~ebs_NestedArr() override {}

  const ebs_ClassId& pid() const override { return ebs_classOf<IdA>(); }
  void free() override { Arr::deletePtrs(); }

  Self& operator=(const Self& arrA) {
    if (&arrA == this) return self();
    Arr::size(arrA.sizeE, false);
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = arrA.arrPtrE[i];
    return self();
  }
  // Either a failed class test or a failed cast leaves other null. The message is looked up in
  // Self, so a class built on this template has to define kCannotConvert.
  ebs_Object& operator=(const ebs_Object& objectA) override {
    const Self* other =
        objectA.is(IdA) ? dynamic_cast<const Self*>(&objectA) : nullptr;
    if (other == nullptr) {
      throwCannotConvert(Self::kCannotConvert, objectA);
    }
    return operator=(*other);
  }
  bool operator==(const Self& arrA) const {
    if (sizeE != arrA.sizeE) return false;
    for (int32 i = 0; i < sizeE; ++i) {
      if (arrPtrE[i] != arrA.arrPtrE[i]) return false;
    }
    return true;
  }
  bool operator!=(const Self& arrA) const { return !operator==(arrA); }

  // With LinesA, two elements give "size = 2 (", a line end, the first element, a comma, a blank
  // and a line end, the second element and " )".
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    if (!outA.text()) {
      outA.write(sizeE);
      for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].write(outA);
      return outA;
    }
    outA.write("size = ");
    outA.write(sizeE);
    outA.write(LinesA ? " (\n" : " ( ");
    for (int32 i = 0; i < sizeE; ++i) {
      if (i > 0) outA.write(LinesA ? ", \n" : ", ");
      arrPtrE[i].write(outA);
    }
    return outA.write(" )");
  }
  esm_InStream& read(esm_InStream& inA) override {
    readChecked(inA);
    if (inA.text()) inA.check("size =");
    int32 count = 0;
    inA.read(count);
    if (count < 0) {
      inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): negative "
                     "element count %i",
                     pid().nameE, count);
    }
    if (inA.text()) inA.check("(");
    // The old elements stay until the header and the count have been read.
    Arr::size(0, false);
    for (int32 i = 0; i < count; ++i) {
      if (inA.text() && i > 0) inA.check(",");
      // Binary data has no punctuation that would reveal a short stream, so its end is tested
      // before each element.
      if (!inA.text() && inA._eof()) {
        inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): stored "
                       "data ends before element %i of %i",
                       pid().nameE, i + 1, count);
      }
      // Grown one element at a time: a stored count is never trusted with
      // one allocation.
      Arr::size(i + 1, true);
      arrPtrE[i].read(inA);
    }
    if (inA.text()) inA.check(")");
    return inA;
  }

 protected:
  Self& self() { return static_cast<Self&>(*this); }
};

// Float arrays of independent lengths (class 8).
class ebs_FloatArrArr
    : public ebs_NestedArr<ebs_FloatArr, ebs_FloatArrArr, ebs_FLOAT_ARR_ARR_ID,
                           true> {
 public:
  static const char kCannotConvert[];
  ebs_FloatArrArr() {}
  // ert_RefCounter is a virtual base, so this class initialises it itself; default construction
  // keeps the source's reference count out of the copy.
  ebs_FloatArrArr(const ebs_FloatArrArr& arrA)
      : ert_RefCounter(), ebs_NestedArr() {
    operator=(arrA);
  }
  explicit ebs_FloatArrArr(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_NestedArr::operator=;
  // A generated copy assignment would use the template's own generated one and not its
  // operator=(const Self&), so the forwarding is written out.
  ebs_FloatArrArr& operator=(const ebs_FloatArrArr& arrA) {
    return ebs_NestedArr::operator=(arrA);
  }
};

// Arrays of ebs_FloatArrArr (class 9).
class ebs_FloatArrArrArr
    : public ebs_NestedArr<ebs_FloatArrArr, ebs_FloatArrArrArr,
                           ebs_FLOAT_ARR_ARR_ARR_ID, false> {
 public:
  static const char kCannotConvert[];
  ebs_FloatArrArrArr() {}
  ebs_FloatArrArrArr(const ebs_FloatArrArrArr& arrA)
      : ert_RefCounter(), ebs_NestedArr() {
    operator=(arrA);
  }
  explicit ebs_FloatArrArrArr(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_NestedArr::operator=;
  ebs_FloatArrArrArr& operator=(const ebs_FloatArrArrArr& arrA) {
    return ebs_NestedArr::operator=(arrA);
  }
};

// Both loaders return the pointer itself, and the file form ends in the stream form, so the two
// read alike.
class ebs_FloatArrArrArrPtr : public ert_TmplPtr<ebs_FloatArrArrArr> {
 public:
  ebs_FloatArrArrArrPtr& load(esm_InStream& inA);
  ebs_FloatArrArrArrPtr& load(const char* fileA);
};

#endif  // KERNEL_COMMON_SRC_BASIC_FLOATARRARR_H_
