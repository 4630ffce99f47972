#ifndef KERNEL_COMMON_SRC_BASIC_TYPEDARR_H_
#define KERNEL_COMMON_SRC_BASIC_TYPEDARR_H_

#include <cmath>
#include <cstring>
#include <type_traits>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/ArrDecl.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Sort.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// Sort direction: 0 ascending, 1 descending; other values leave data as is
// (the fixed underlying type makes every int32 a valid value).
enum ebs_SortDir : int32 { ebs_ASCEND = 0, ebs_DESCEND = 1 };
// Float-to-int conversion: round to nearest (floor(x + 0.5)), floor,
// ceiling.
enum ebs_FloatConvType : int32 { ebs_ROUND = 1, ebs_FLOOR = 2, ebs_CEIL = 3 };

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
  // Stored in binary as the raw element block.
  static const bool raw = true;
  static void write(esm_OutStream& outA, T valueA) { outA.write(valueA); }
  static void read(esm_InStream& inA, T& valueA) { inA.read(valueA); }
  static bool equal(T aA, T bA) { return aA == bA; }
};
template <>
struct Element<uint8> {
  static const bool raw = true;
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
  static const bool raw = true;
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

// The number an element stands for when arrays convert into each other:
// the element itself (complex and magnitude-phase values: their magnitude).
template <class E>
struct Scalar {
  static E of(E valueA) { return valueA; }
};

// Element conversion between typed arrays: floating values become integers
// by truncation toward zero through int32, narrower integers keep the low
// bits, everything else converts as C++ does.
template <class To, class From>
To convertElement(From valueA) {
  if constexpr (std::is_integral<To>::value &&
                std::is_floating_point<From>::value) {
    return convertElement<To>(ebs_truncToInt32(valueA));
  } else if constexpr (std::is_integral<To>::value &&
                       std::is_integral<From>::value &&
                       (sizeof(To) < sizeof(From))) {
    typedef typename std::make_unsigned<From>::type UFrom;
    typedef typename std::make_unsigned<To>::type UTo;
    return static_cast<To>(static_cast<UTo>(static_cast<UFrom>(valueA)));
  } else {
    return static_cast<To>(valueA);
  }
}

// The typed arrays a class converts from element by element.
template <class... L>
struct Sources {};
template <class S, class... L>
constexpr bool listed(Sources<L...>*) {
  return (std::is_same<S, L>::value || ...);
}

// Elements read or allocated in one step while a stored count is being
// filled: a stored count is never trusted with one allocation.
const int32 kChunk = 65536;

}  // namespace ebs_arr_internal

// Messages of the queries of one array class; a null text means the query
// stays silent on an empty array. Defined with the classes.
struct ebs_ArrTexts {
  const char* min;
  const char* max;
  const char* minIndex;
  const char* maxIndex;
  const char* sum;
  const char* sqrSum;
  const char* mean;
  const char* variance;
  const char* percentileSize;
  const char* percentileRange;
  const char* subArr;
};
// Of one array class: the index array of its queries (ebs_IntArr unless the
// class says otherwise), the typed arrays it converts from element by
// element (its explicit constructors and assignments from them) and, for a
// class that has the queries, their texts.
template <class Self>
struct ebs_ArrInfo {
  typedef ebs_IntArr IndexArr;
  typedef ebs_arr_internal::Sources<> From;
};
#define EBS_ARR_INFO(ClassA, IndexA, ...)                  \
  template <>                                              \
  struct ebs_ArrInfo<ClassA> {                             \
    typedef IndexA IndexArr;                               \
    typedef ebs_arr_internal::Sources<__VA_ARGS__> From;   \
    static const ebs_ArrTexts texts;                       \
  }
EBS_ARR_INFO(ebs_IntArr, ebs_IntArr, ebs_FloatArr, ebs_DoubleArr,
             ebs_ShortArr, ebs_ByteArr, ebs_ComplexArr, ebs_AbsPhaseArr);
EBS_ARR_INFO(ebs_FloatArr, ebs_IntArr, ebs_IntArr, ebs_DoubleArr,
             ebs_ShortArr, ebs_ByteArr, ebs_ComplexArr, ebs_AbsPhaseArr);
EBS_ARR_INFO(ebs_DoubleArr, ebs_IntArr, ebs_IntArr, ebs_FloatArr,
             ebs_ByteArr, ebs_ComplexArr, ebs_AbsPhaseArr);
EBS_ARR_INFO(ebs_ShortArr, ebs_IntArr, ebs_IntArr, ebs_FloatArr,
             ebs_DoubleArr, ebs_ByteArr, ebs_ComplexArr, ebs_AbsPhaseArr);
EBS_ARR_INFO(ebs_ByteArr, ebs_IntArr, ebs_IntArr, ebs_FloatArr,
             ebs_DoubleArr, ebs_ShortArr, ebs_ComplexArr, ebs_AbsPhaseArr);
EBS_ARR_INFO(ebs_BoolArr, ebs_IntArr);
EBS_ARR_INFO(ebs_Int64Arr, ebs_Int64Arr);
EBS_ARR_INFO(ebs_ComplexArr, ebs_IntArr);
EBS_ARR_INFO(ebs_AbsPhaseArr, ebs_IntArr);
#undef EBS_ARR_INFO

namespace ebs_arr_internal {

// Accumulation rules of the sums: integers wrap in the result's width,
// floats add in double. Value classes have their own sums.
template <class T>
struct Stat {
  typedef T Sum;
  typedef float Mean;
};
template <>
struct Stat<int32> {
  typedef int32 Sum;
  typedef float Mean;
  static Sum sum(const int32* aA, int32 nA) {
    uint32 s = 0;
    for (int32 i = 0; i < nA; ++i) s += static_cast<uint32>(aA[i]);
    return static_cast<int32>(s);
  }
  static Sum sqrSum(const int32* aA, int32 nA) {
    uint32 s = 0;
    for (int32 i = 0; i < nA; ++i) {
      s += static_cast<uint32>(aA[i]) * static_cast<uint32>(aA[i]);
    }
    return static_cast<int32>(s);
  }
};
template <>
struct Stat<float> {
  typedef float Sum;
  typedef float Mean;
  static Sum sum(const float* aA, int32 nA) {
    double s = 0;
    for (int32 i = 0; i < nA; ++i) s += aA[i];
    return static_cast<float>(s);
  }
  static Sum sqrSum(const float* aA, int32 nA) {
    double s = 0;
    for (int32 i = 0; i < nA; ++i) s += aA[i] * aA[i];
    return static_cast<float>(s);
  }
};
template <>
struct Stat<double> {
  typedef double Sum;
  typedef double Mean;
  static Sum sum(const double* aA, int32 nA) {
    double s = 0;
    for (int32 i = 0; i < nA; ++i) s += aA[i];
    return s;
  }
  static Sum sqrSum(const double* aA, int32 nA) {
    double s = 0;
    for (int32 i = 0; i < nA; ++i) s += aA[i] * aA[i];
    return s;
  }
};
template <>
struct Stat<int16> {
  typedef int32 Sum;
  typedef float Mean;
  static Sum sum(const int16* aA, int32 nA) {
    uint32 s = 0;
    for (int32 i = 0; i < nA; ++i) s += static_cast<uint32>(aA[i]);
    return static_cast<int32>(s);
  }
  static Sum sqrSum(const int16* aA, int32 nA);  // the int16 dot product
};
template <>
struct Stat<uint8> {
  typedef int32 Sum;
  typedef float Mean;
  static Sum sum(const uint8* aA, int32 nA) {
    uint32 s = 0;
    for (int32 i = 0; i < nA; ++i) s += aA[i];
    return static_cast<int32>(s);
  }
  static Sum sqrSum(const uint8* aA, int32 nA) {
    uint32 s = 0;
    for (int32 i = 0; i < nA; ++i) s += static_cast<uint32>(aA[i]) * aA[i];
    return static_cast<int32>(s);
  }
};
template <>
struct Stat<int64> {
  typedef int64 Sum;
  typedef float Mean;
  static Sum sum(const int64* aA, int32 nA) {
    uint64 s = 0;
    for (int32 i = 0; i < nA; ++i) s += static_cast<uint64>(aA[i]);
    return static_cast<int64>(s);
  }
};
template <>
struct Stat<bool> {
  typedef int32 Sum;
  typedef float Mean;
};

}  // namespace ebs_arr_internal

// int16 dot product: int32 accumulation of the products in index order
// (wrapping).
int32 ebs_dotProduct_stdc(const int16* aA, const int16* bA, int32 nA);

// The frame of the typed arrays: a kernel object that is an ert_TmplArr of
// its element type. Self is the concrete class, IdA its class id (of any
// module), BareA whether its text reader also takes the bare list
// "( 1, 2 3 )".
//
// Stored form after the class header: text "size = n ( e0, e1 )" (an empty
// array "size = 0 (  )"), binary an int32 count and the raw elements.
template <class T, class Self, uint32 IdA, bool BareA>
class ebs_TypedArr : public ert_TmplArr<T>, public ebs_Stored<Self, IdA> {
 public:
  typedef ert_TmplArr<T> Arr;
  typedef ebs_Stored<Self, IdA> Stored;
  typedef T Element;
  using Arr::arrPtrE;
  using Arr::sizeE;
  using Arr::size;
  using ebs_Object::operator==;
  using Stored::pid;

 private:
  template <class S>
  static constexpr bool converts() {
    return ebs_arr_internal::listed<S>(
        static_cast<typename ebs_ArrInfo<Self>::From*>(nullptr));
  }

 public:
  ebs_TypedArr() {}
  ebs_TypedArr(const ebs_TypedArr& arrA)
      : ert_RefCounter(), Arr(), Stored(arrA) {
    assignRaw(arrA);
  }
  ebs_TypedArr& operator=(const ebs_TypedArr& arrA) {
    assignRaw(arrA);
    return *this;
  }
  using Stored::operator=;
  // Element-wise conversion from the typed arrays listed in the class's
  // ebs_ArrInfo: sized like the source.
  template <class U, class S, uint32 I, bool B,
            class = typename std::enable_if<converts<S>()>::type>
  explicit ebs_TypedArr(const ebs_TypedArr<U, S, I, B>& arrA) {
    convert(arrA);
  }
  template <class U, class S, uint32 I, bool B,
            class = typename std::enable_if<converts<S>()>::type>
  Self& operator=(const ebs_TypedArr<U, S, I, B>& arrA) {
    convert(arrA);
    return self();
  }
  ~ebs_TypedArr() override {}

  void free() override { Arr::deletePtrs(); }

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
    if (!E::raw) {
      for (int32 i = 0; i < sizeE; ++i) E::write(outA, arrPtrE[i]);
      return outA;
    }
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
    if (!E::raw) {
      for (int32 i = 0; i < count; ++i) {
        if (inA._eof()) {
          inA.parseError(
              "esm_InStream& %s::readData( esm_InStream& inA ): stored data "
              "ends before element %i of %i",
              pid().nameE, i + 1, count);
        }
        T value = T();
        E::read(inA, value);
        append(value);
      }
      return inA;
    }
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

  // ---- Queries (the classes expose those their kind has).
  typedef typename ebs_ArrInfo<Self>::IndexArr IndexArr;
  typedef typename ebs_arr_internal::Stat<T>::Sum Sum;
  typedef typename ebs_arr_internal::Stat<T>::Mean Mean;

  int32 countEqual(T xA) const { return countIf([=](T v) { return v == xA; }); }
  int32 countNotEqual(T xA) const { return sizeE - countEqual(xA); }
  int32 countLarger(T xA) const { return countIf([=](T v) { return v > xA; }); }
  int32 countNotLarger(T xA) const { return sizeE - countLarger(xA); }
  int32 countSmaller(T xA) const { return countIf([=](T v) { return v < xA; }); }
  int32 countNotSmaller(T xA) const { return sizeE - countSmaller(xA); }
  int32 countRange(T aA, T bA) const {
    return countIf([=](T v) { return aA <= v && v <= bA; });
  }
  int32 countNotRange(T aA, T bA) const { return sizeE - countRange(aA, bA); }
  IndexArr indexArrEqual(T xA) const {
    return indexIf([=](T v) { return v == xA; });
  }
  IndexArr indexArrNotEqual(T xA) const {
    return indexIf([=](T v) { return v != xA; });
  }
  IndexArr indexArrLarger(T xA) const {
    return indexIf([=](T v) { return v > xA; });
  }
  IndexArr indexArrNotLarger(T xA) const {
    return indexIf([=](T v) { return v <= xA; });
  }
  IndexArr indexArrSmaller(T xA) const {
    return indexIf([=](T v) { return v < xA; });
  }
  IndexArr indexArrNotSmaller(T xA) const {
    return indexIf([=](T v) { return v >= xA; });
  }
  IndexArr indexArrRange(T aA, T bA) const {
    return indexIf([=](T v) { return aA <= v && v <= bA; });
  }
  IndexArr indexArrNotRange(T aA, T bA) const {
    return indexIf([=](T v) { return v < aA || v > bA; });
  }
  int32 firstIndexEqual(T xA) const {
    for (int32 i = 0; i < sizeE; ++i) {
      if (arrPtrE[i] == xA) return i;
    }
    return sizeE;
  }
  bool contains(T xA) const { return firstIndexEqual(xA) < sizeE; }
  Self& replace(T xA, T yA) {
    for (int32 i = 0; i < sizeE; ++i) {
      if (arrPtrE[i] == xA) arrPtrE[i] = yA;
    }
    return self();
  }

  T min() const {
    if (emptyWarns(texts().min)) return T();
    T m = arrPtrE[0];
    for (int32 i = 1; i < sizeE; ++i) {
      if (arrPtrE[i] < m) m = arrPtrE[i];
    }
    return m;
  }
  T max() const {
    if (emptyWarns(texts().max)) return T();
    T m = arrPtrE[0];
    for (int32 i = 1; i < sizeE; ++i) {
      if (arrPtrE[i] > m) m = arrPtrE[i];
    }
    return m;
  }
  int32 minIndex() const {
    if (emptyWarns(texts().minIndex)) return 0;
    int32 m = 0;
    for (int32 i = 1; i < sizeE; ++i) {
      if (arrPtrE[i] < arrPtrE[m]) m = i;
    }
    return m;
  }
  int32 maxIndex() const {
    if (emptyWarns(texts().maxIndex)) return 0;
    int32 m = 0;
    for (int32 i = 1; i < sizeE; ++i) {
      if (arrPtrE[i] > arrPtrE[m]) m = i;
    }
    return m;
  }
  Sum sum() const {
    if (emptyWarns(texts().sum)) return Sum();
    return ebs_arr_internal::Stat<T>::sum(arrPtrE, sizeE);
  }
  Sum sqrSum() const {
    if (emptyWarns(texts().sqrSum)) return Sum();
    return ebs_arr_internal::Stat<T>::sqrSum(arrPtrE, sizeE);
  }
  Mean mean() const {
    if (emptyWarns(texts().mean)) return Mean();
    return static_cast<Mean>(sum()) / static_cast<Mean>(sizeE);
  }
  // The sample variance (divisor n - 1); fewer than two elements throw.
  Mean variance() const {
    if (sizeE < 2) throw ert_Error(texts().variance, sizeE);
    Mean m = mean();
    Mean s = 0;
    for (int32 i = 0; i < sizeE; ++i) {
      Mean d = static_cast<Mean>(arrPtrE[i]) - m;
      s += d * d;
    }
    return s / static_cast<Mean>(sizeE - 1);
  }
  // The element at ceil((n - 1) * f) of a sorted copy; f outside [0, 1]
  // throws ert_RangeError. The index, computed in float, is kept below n.
  T percentile(float fA) const {
    if (sizeE == 0) throw ert_Error(texts().percentileSize, sizeE);
    if (!(fA >= 0.0f && fA <= 1.0f)) {
      throw ert_RangeError(texts().percentileRange, static_cast<double>(fA));
    }
    Self copy(self());
    ebs_heapSortAscend(copy, 0, copy.sizeE - 1);
    float position = std::ceil(static_cast<float>(sizeE - 1) * fA);
    int32 index = position >= static_cast<float>(sizeE - 1)
                      ? sizeE - 1
                      : static_cast<int32>(position);
    return copy.arrPtrE[index];
  }

  // This array becomes sourceA[indexListA[i]] for every i.
  template <class Index>
  Self& subArr(const Self& sourceA, const Index& indexListA) {
    if (&sourceA == this) {
      Self copy(sourceA);
      return subArr(copy, indexListA);
    }
    Arr::size(indexListA.sizeE, false);
    for (int32 i = 0; i < sizeE; ++i) {
      arrPtrE[i] = sourceA.arrPtrE[indexListA.arrPtrE[i]];
    }
    return self();
  }
  // The run of at most lengthA elements of sourceA from positionA.
  Self& subArr(const Self& sourceA, int32 positionA, int32 lengthA) {
    if (positionA < 0 || lengthA < 0) {
      throw ert_Error(texts().subArr, positionA, lengthA);
    }
    int32 available = sourceA.sizeE - positionA;
    if (available <= 0) {
      Arr::size(0, false);
      return self();
    }
    int32 count = available < lengthA ? available : lengthA;
    if (&sourceA == this) {
      if (Arr::shrinkE) {
        Self copy(sourceA);
        return subArr(copy, positionA, lengthA);
      }
      for (int32 i = 0; i < count; ++i) arrPtrE[i] = arrPtrE[positionA + i];
      Arr::size(count, false);
      return self();
    }
    Arr::size(count, false);
    for (int32 i = 0; i < count; ++i) arrPtrE[i] = sourceA.arrPtrE[positionA + i];
    return self();
  }
  template <class Index>
  Self subArr(const Index& indexListA) const {
    Self result;
    result.subArr(self(), indexListA);
    return result;
  }
  Self subArr(int32 positionA, int32 lengthA) const {
    Self result;
    result.subArr(self(), positionA, lengthA);
    return result;
  }
  // Element i becomes sourceA[indexListA[i]] below the list's size and
  // sourceA[i] beyond it.
  template <class Index>
  Self& reorder(const Self& sourceA, const Index& indexListA) {
    if (&sourceA == this) {
      Self copy(sourceA);
      return reorder(copy, indexListA);
    }
    Arr::size(sourceA.sizeE, false);
    for (int32 i = 0; i < sizeE; ++i) {
      arrPtrE[i] = i < indexListA.sizeE ? sourceA.arrPtrE[indexListA.arrPtrE[i]]
                                        : sourceA.arrPtrE[i];
    }
    return self();
  }
  template <class Index>
  Self& reorder(const Index& indexListA) {
    return reorder(self(), indexListA);
  }

  // Elements of this array that occur (do not occur) in otherA, in order.
  Self intersection(const Self& otherA) const { return select(otherA, true); }
  Self separation(const Self& otherA) const { return select(otherA, false); }

  // Sorting.
  Self& sort(ebs_SortDir dirA) {
    if (dirA == ebs_ASCEND) ebs_heapSortAscend(*this, 0, sizeE - 1);
    if (dirA == ebs_DESCEND) ebs_heapSortDescend(*this, 0, sizeE - 1);
    return self();
  }
  Self& sort(const Self& sourceA, ebs_SortDir dirA) {
    assignRaw(sourceA);
    return sort(dirA);
  }
  // Sorts this array and returns the permutation: element i is the former
  // position of the element now at i.
  IndexArr sortIndex(ebs_SortDir dirA) {
    IndexArr order;
    order.size(sizeE, false);
    order.init(ebs_ASCEND);
    if (dirA == ebs_ASCEND) ebs_heapSortAscend(*this, order, 0, sizeE - 1);
    if (dirA == ebs_DESCEND) ebs_heapSortDescend(*this, order, 0, sizeE - 1);
    return order;
  }
  IndexArr sortIndex(const Self& sourceA, ebs_SortDir dirA) {
    assignRaw(sourceA);
    return sortIndex(dirA);
  }
  IndexArr indexArrSorted(ebs_SortDir dirA) const {
    Self copy(self());
    return copy.sortIndex(dirA);
  }

 protected:
  using Stored::self;

  void assignRaw(const Arr& arrA) {
    if (&arrA == static_cast<const Arr*>(this)) return;
    Arr::size(arrA.sizeE, false);
    if (sizeE > 0) std::memcpy(arrPtrE, arrA.arrPtrE, sizeE * sizeof(T));
  }
  template <class U, class S, uint32 I, bool B>
  void convert(const ebs_TypedArr<U, S, I, B>& arrA) {
    convertFrom(arrA, [](const U& valueA) {
      return ebs_arr_internal::convertElement<T>(
          ebs_arr_internal::Scalar<U>::of(valueA));
    });
  }
  // Element i becomes convertA(sourceA[i]).
  template <class U, class F>
  void convertFrom(const ert_TmplArr<U>& sourceA, F convertA) {
    Arr::size(sourceA.sizeE, false);
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = convertA(sourceA.arrPtrE[i]);
  }

 private:
  static const ebs_ArrTexts& texts() { return ebs_ArrInfo<Self>::texts; }
  // Warns with textA (when set) on an empty array; true when empty.
  bool emptyWarns(const char* textA) const {
    if (sizeE > 0) return false;
    if (textA != nullptr) ert_warning("%s", textA);
    return true;
  }
  template <class P>
  int32 countIf(P predicateA) const {
    int32 n = 0;
    for (int32 i = 0; i < sizeE; ++i) n += predicateA(arrPtrE[i]) ? 1 : 0;
    return n;
  }
  template <class P>
  IndexArr indexIf(P predicateA) const {
    IndexArr result;
    result.size(countIf(predicateA), false);
    int32 k = 0;
    for (int32 i = 0; i < sizeE; ++i) {
      if (predicateA(arrPtrE[i])) {
        result.arrPtrE[k++] = static_cast<typename IndexArr::Element>(i);
      }
    }
    return result;
  }
  Self select(const Self& otherA, bool presentA) const {
    Self result;
    result.shrinkE = false;
    result.size(sizeE, false);
    Self sorted(otherA);
    ebs_heapSortAscend(sorted, 0, sorted.sizeE - 1);
    int32 n = 0;
    for (int32 i = 0; i < sizeE; ++i) {
      T v = arrPtrE[i];
      int32 k = ebs_binSearch(v, static_cast<const Arr&>(sorted));
      bool found = k < sorted.sizeE && sorted.arrPtrE[k] == v;
      if (found == presentA) result.arrPtrE[n++] = v;
    }
    result.size(n, false);
    return result;
  }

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
    if (std::is_same<T, bool>::value) {
      uint8* bytes = reinterpret_cast<uint8*>(arrPtrE + fromA);
      for (int32 i = 0; i < countA; ++i) bytes[i] = bytes[i] != 0 ? 1 : 0;
    }
  }
};

#endif  // KERNEL_COMMON_SRC_BASIC_TYPEDARR_H_
