#ifndef KERNEL_COMMON_SRC_BASIC_TYPEDARR_H_
#define KERNEL_COMMON_SRC_BASIC_TYPEDARR_H_

#include <cmath>
#include <cstring>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// Sort direction: 0 ascending, 1 descending; other values leave data as is.
enum ebs_SortDir { ebs_ASCEND = 0, ebs_DESCEND = 1 };
// Float-to-int conversion: round to nearest (floor(x + 0.5)), floor,
// ceiling.
enum ebs_FloatConvType { ebs_ROUND = 1, ebs_FLOOR = 2, ebs_CEIL = 3 };

// Truncation toward zero; NaN and values outside int32 give the processor's
// value for them (INT_MIN) without undefined behaviour.
inline int32 ebs_truncToInt32(double valueA) {
  if (!(valueA > -2147483649.0 && valueA < 2147483648.0)) {
    return static_cast<int32>(0x80000000u);
  }
  return static_cast<int32>(valueA);
}
inline int64 ebs_truncToInt64(double valueA) {
  if (!(valueA >= -9223372036854775808.0 && valueA < 9223372036854775808.0)) {
    return static_cast<int64>(0x8000000000000000ull);
  }
  return static_cast<int64>(valueA);
}

namespace ebs_arr_internal {

// How one element is written and read in text, and compared.
template <class T>
struct Element {
  static void write(esm_OutStream& outA, T valueA) { outA.write(valueA); }
  static void read(esm_InStream& inA, T& valueA) { inA.read(valueA); }
  static bool equal(T aA, T bA) { return aA == bA; }
};
template <>
struct Element<uint8> {
  static void write(esm_OutStream& outA, uint8 valueA) {
    outA.write(static_cast<int16>(valueA));
  }
  static void read(esm_InStream& inA, uint8& valueA) {
    int16 value = 0;
    inA.read(value);
    valueA = static_cast<uint8>(value);
  }
  static bool equal(uint8 aA, uint8 bA) { return aA == bA; }
};
template <class F>
struct FloatElement {
  static void write(esm_OutStream& outA, F valueA) { outA.write(valueA); }
  static void read(esm_InStream& inA, F& valueA) { inA.read(valueA); }
  // Relative tolerance in the element's own precision; NaN equals nothing.
  static bool equal(F aA, F bA) {
    F a = std::fabs(aA), b = std::fabs(bA);
    return std::fabs(aA - bA) <= F(1e-4) * (a > b ? a : b);
  }
};
template <>
struct Element<float> : FloatElement<float> {};
template <>
struct Element<double> : FloatElement<double> {};

// Elements read or allocated in one step while a stored count is being
// filled: a stored count is never trusted with one allocation.
const int32 kChunk = 65536;

}  // namespace ebs_arr_internal

// The frame of the typed arrays: a kernel object that is an ert_TmplArr of
// its element type. Self is the concrete class, RowA its class-table row,
// BareA whether its text reader also takes the bare list "( 1, 2 3 )".
//
// Stored form after the class header: text "size = n ( e0, e1 )" (an empty
// array "size = 0 (  )"), binary an int32 count and the raw elements.
template <class T, class Self, uint32 RowA, bool BareA>
class ebs_TypedArr : public ert_TmplArr<T>, public ebs_Object {
 public:
  typedef ert_TmplArr<T> Arr;
  typedef T Element;
  using Arr::arrPtrE;
  using Arr::sizeE;
  using Arr::size;
  using ebs_Object::operator==;
  using ebs_Object::write;
  using ebs_Object::read;

  ebs_TypedArr() {}
  ebs_TypedArr(const ebs_TypedArr& arrA)
      : ert_RefCounter(), Arr(), ebs_Object() {
    assignRaw(arrA);
  }
  ~ebs_TypedArr() override {}

  const ebs_ClassId& pid() const override { return ebs_classIdArrG[RowA]; }
  void free() override { Arr::deletePtrs(); }

  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    return writeData(outA);
  }
  esm_InStream& read(esm_InStream& inA) override {
    readChecked(inA);
    return readData(inA);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    typedef ebs_arr_internal::Element<T> E;
    if (outA.text()) {
      outA.write("size = ");
      outA.write(sizeE);
      outA.write(" ( ");
      for (int32 i = 0; i < sizeE; ++i) {
        if (i > 0) outA.write(", ");
        E::write(outA, arrPtrE[i]);
      }
      outA.write(" )");
      return outA;
    }
    outA.write(sizeE);
    int64 bytes = static_cast<int64>(sizeE) * static_cast<int64>(sizeof(T));
    if (bytes > 0 && outA._write(arrPtrE, bytes) != bytes) {
      throw ert_Error(
          "esm_OutStream& %s::writeData( esm_OutStream& outA ) const: could "
          "not write binary block",
          pid().nameE);
    }
    return outA;
  }

  esm_InStream& readData(esm_InStream& inA) {
    typedef ebs_arr_internal::Element<T> E;
    if (inA.text()) {
      if (!inA.take("size =")) {
        if (!BareA) inA.check("size =");
        readBareList(inA);
        return inA;
      }
      int32 count = readCount(inA);
      inA.check("(");
      Arr::size(0, false);
      for (int32 i = 0; i < count; ++i) {
        if (i > 0) inA.check(",");
        T value = T();
        E::read(inA, value);
        append(value);
      }
      inA.check(")");
      return inA;
    }
    int32 count = readCount(inA);
    Arr::size(0, false);
    int32 done = 0;
    while (done < count) {
      int32 chunk = count - done < ebs_arr_internal::kChunk
                        ? count - done
                        : ebs_arr_internal::kChunk;
      Arr::size(done + chunk, true);
      int64 bytes = static_cast<int64>(chunk) * static_cast<int64>(sizeof(T));
      if (inA.read(arrPtrE + done, 1, bytes) != bytes) {
        inA.parseError(
            "esm_InStream& %s::readData( esm_InStream& inA ): stored data "
            "ends before element %i of %i",
            pid().nameE, done + chunk, count);
      }
      normalise(done, chunk);
      done += chunk;
    }
    return inA;
  }

  // Appends by the kernel append rule.
  Self& add(T valueA) {
    Arr::addElement(valueA);
    return self();
  }
  // Appends every element of arrA; an array added to itself ends up holding
  // its content twice.
  Self& add(const ebs_TypedArr& arrA) {
    if (&arrA == this) {
      Self copy(self());
      return add(copy);
    }
    for (int32 i = 0; i < arrA.sizeE; ++i) add(arrA.arrPtrE[i]);
    return self();
  }
  Self& init(T valueA) {
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = valueA;
    return self();
  }

  // Same size and every pair equal (float kinds within 1e-4 relative).
  bool equals(const ebs_TypedArr& arrA) const {
    if (sizeE != arrA.sizeE) return false;
    for (int32 i = 0; i < sizeE; ++i) {
      if (!ebs_arr_internal::Element<T>::equal(arrPtrE[i], arrA.arrPtrE[i])) {
        return false;
      }
    }
    return true;
  }
  bool operator==(const Self& arrA) const { return equals(arrA); }
  bool operator!=(const Self& arrA) const { return !equals(arrA); }

 protected:
  Self& self() { return static_cast<Self&>(*this); }

  void assignRaw(const Arr& arrA) {
    if (&arrA == static_cast<const Arr*>(this)) return;
    Arr::size(arrA.sizeE, false);
    if (sizeE > 0) std::memcpy(arrPtrE, arrA.arrPtrE, sizeE * sizeof(T));
  }
  // Element i becomes convertA(sourceA[i]).
  template <class U, class F>
  void convertFrom(const ert_TmplArr<U>& sourceA, F convertA) {
    Arr::size(sourceA.sizeE, false);
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = convertA(sourceA.arrPtrE[i]);
  }

 private:
  int32 readCount(esm_InStream& inA) {
    int32 count = 0;
    inA.read(count);
    if (count < 0) {
      inA.parseError("esm_InStream& %s::readData( esm_InStream& inA ): "
                     "negative element count %i",
                     pid().nameE, count);
    }
    return count;
  }
  // Grows the block in steps while a stored count is filled.
  void append(T valueA) {
    int32 n = sizeE;
    if (Arr::allocatedSizeE == n) {
      int32 grown = n < ebs_arr_internal::kChunk ? ebs_arr_internal::kChunk
                                                 : (n > 0x3fffffff ? 0x7fffffff : 2 * n);
      Arr::size(grown, true);
    }
    Arr::size(n + 1, true);
    arrPtrE[n] = valueA;
  }
  void readBareList(esm_InStream& inA) {
    typedef ebs_arr_internal::Element<T> E;
    Arr::size(0, false);
    inA.check("(");
    while (!inA.take(")")) {
      int64 before = inA.tellg();
      if (inA._eof()) {
        inA.parseError("esm_InStream& %s::readData( esm_InStream& inA ): "
                       "list ends without ')'",
                       pid().nameE);
      }
      T value = T();
      E::read(inA, value);
      if (inA.tellg() == before) {
        char rest[64];
        inA.read(rest, sizeof(rest), "\r\n");
        inA.parseError("reading  '%s'\nexpected '%s'", rest, ")");
      }
      add(value);
      inA.take(",");
    }
  }
  // Stored bools other than 0 and 1 are taken as true.
  void normalise(int32 fromA, int32 countA) {
    if (sizeof(T) == 1 && static_cast<T>(2) == static_cast<T>(1)) {
      uint8* bytes = reinterpret_cast<uint8*>(arrPtrE + fromA);
      for (int32 i = 0; i < countA; ++i) bytes[i] = bytes[i] != 0 ? 1 : 0;
    }
  }
};

#endif  // KERNEL_COMMON_SRC_BASIC_TYPEDARR_H_
