/*
 * Supplies the non-inline half of the typed arrays: conversions through ebs_Object, index and
 * range fills, rounding imports, the error texts for queries, shuffling, and plain functions for
 * sorting and searching. Methods work directly on the inherited arrPtrE and sizeE, so size() has
 * to run before elements are written. Index lists tie several parts together: shuffling sorts
 * random keys into an order, the inversion and complement methods build new lists, and searches
 * can run through one. Helpers in unnamed namespaces hold code shared by the int32 and int64
 * arrays, while the sort and search functions forward to templates.
 */
#include "Kernel/common/src/Basic/Arrays.h"

#include <cmath>

#include "Kernel/common/src/Basic/Phase.h"
#include "Kernel/common/src/Basic/Random.h"
#include "Kernel/common/src/Runtime/Error.h"

// Conversions and converting assignments of the typed arrays. A conversion
// sizes the target like the source and converts element by element; a
// converting assignment takes the first accepted class the other object is
// (or derives from), and otherwise throws before touching the target.

// ---- ebs_IntArr

ebs_IntArr::ebs_IntArr(const ebs_Object& objectA) { operator=(objectA); }

// Each as<>() yields null when the object is not of the class asked for, so control falls to the
// next test. Short and bool arrays are not in the list and end in cannotConvert(), although a
// typed assignment may still take them.
ebs_Object& ebs_IntArr::operator=(const ebs_Object& objectA) {
  if (const ebs_IntArr* pIntArr = as<ebs_IntArr>(objectA, ebs_INT_ARR_ID)) {
    return operator=(*pIntArr);
  }
  // The 64-bit source goes to convert() directly instead of to a typed operator=. Values outside
  // the int32 range lose their high bits: 4294967297, which is 2^32 + 1, becomes 1.
  if (const ebs_Int64Arr* pInt64Arr = as<ebs_Int64Arr>(objectA, ebs_INT64_ARR_ID)) {
    convert(*pInt64Arr);
    return *this;
  }
  if (const ebs_FloatArr* pFloatArr = as<ebs_FloatArr>(objectA, ebs_FLOAT_ARR_ID)) {
    return operator=(*pFloatArr);
  }
  if (const ebs_ByteArr* pByteArr = as<ebs_ByteArr>(objectA, ebs_BYTE_ARR_ID)) {
    return operator=(*pByteArr);
  }
  if (const ebs_DoubleArr* pDoubleArr = as<ebs_DoubleArr>(objectA, ebs_DOUBLE_ARR_ID)) {
    return operator=(*pDoubleArr);
  }
  if (const ebs_ComplexArr* pComplex =
          as<ebs_ComplexArr>(objectA, ebs_COMPLEX_ARR_ID)) {
    return operator=(*pComplex);
  }
  if (const ebs_AbsPhaseArr* pAbsPhase =
          as<ebs_AbsPhaseArr>(objectA, ebs_ABS_PHASE_ARR_ID)) {
    return operator=(*pAbsPhase);
  }
  // cannotConvert() has to throw, since no value is returned after it.
  cannotConvert(objectA);
}

// ---- ebs_FloatArr

ebs_FloatArr::ebs_FloatArr(const ebs_Object& objectA) { operator=(objectA); }

// ---- ebs_DoubleArr

ebs_DoubleArr::ebs_DoubleArr(const ebs_Object& objectA) { operator=(objectA); }

// Accepts its own class, float, byte, int, complex and absolute phase arrays. Int64, short and
// bool arrays are refused here.
ebs_Object& ebs_DoubleArr::operator=(const ebs_Object& objectA) {
  if (const ebs_DoubleArr* pDoubleArr = as<ebs_DoubleArr>(objectA, ebs_DOUBLE_ARR_ID)) {
    return operator=(*pDoubleArr);
  }
  if (const ebs_FloatArr* pFloatArr = as<ebs_FloatArr>(objectA, ebs_FLOAT_ARR_ID)) {
    return operator=(*pFloatArr);
  }
  if (const ebs_ByteArr* pByteArr = as<ebs_ByteArr>(objectA, ebs_BYTE_ARR_ID)) {
    return operator=(*pByteArr);
  }
  if (const ebs_IntArr* pIntArr = as<ebs_IntArr>(objectA, ebs_INT_ARR_ID)) {
    return operator=(*pIntArr);
  }
  if (const ebs_ComplexArr* pComplex =
          as<ebs_ComplexArr>(objectA, ebs_COMPLEX_ARR_ID)) {
    return operator=(*pComplex);
  }
  if (const ebs_AbsPhaseArr* pAbsPhase =
          as<ebs_AbsPhaseArr>(objectA, ebs_ABS_PHASE_ARR_ID)) {
    return operator=(*pAbsPhase);
  }
  cannotConvert(objectA);
}

// ---- ebs_ShortArr

ebs_ShortArr::ebs_ShortArr(const ebs_Object& objectA) { operator=(objectA); }

// ---- ebs_ByteArr

ebs_ByteArr::ebs_ByteArr(const ebs_Object& objectA) { operator=(objectA); }

// ---- ebs_BoolArr

ebs_BoolArr::ebs_BoolArr(const ebs_Object& objectA) { operator=(objectA); }

// ---- ebs_Int64Arr

ebs_Int64Arr::ebs_Int64Arr(const ebs_Object& objectA) { operator=(objectA); }

// Only the two integer arrays are accepted. Widening from int32 keeps the value and the sign, so
// -5 stays -5.
ebs_Object& ebs_Int64Arr::operator=(const ebs_Object& objectA) {
  if (const ebs_Int64Arr* pInt64Arr = as<ebs_Int64Arr>(objectA, ebs_INT64_ARR_ID)) {
    return operator=(*pInt64Arr);
  }
  if (const ebs_IntArr* pIntArr = as<ebs_IntArr>(objectA, ebs_INT_ARR_ID)) {
    convert(*pIntArr);
    return *this;
  }
  cannotConvert(objectA);
}

// ---- members of single classes

bool ebs_IntArr::operator==(const ebs_Object& objectA) const {
  // An object of another class compares unequal instead of raising an error, even if its elements
  // have the same values.
  const ebs_IntArr* other = as<ebs_IntArr>(objectA, ebs_INT_ARR_ID);
  return other != nullptr && equals(*other);
}

bool ebs_Int64Arr::operator==(const ebs_Object& objectA) const {
  const ebs_Int64Arr* other = as<ebs_Int64Arr>(objectA, ebs_INT64_ARR_ID);
  return other != nullptr && equals(*other);
}

namespace {

// Fills the elements with their own positions: size 4 gives 0, 1, 2, 3 ascending and 3, 2, 1, 0
// descending. A direction that is neither leaves the elements as they were, and size 0 writes
// nothing.
template <class T>
void initIndices(T* dataA, int32 sizeA, ebs_SortDir dirA) {
  if (dirA == ebs_ASCEND) {
    for (int32 i = 0; i < sizeA; ++i) dataA[i] = i;
  } else if (dirA == ebs_DESCEND) {
    for (int32 i = 0; i < sizeA; ++i) dataA[i] = sizeA - 1 - i;
  }
}

// Turns one float or double into an int32 by the chosen rule. With -1.7, rounding gives
// floor(-1.2) = -2, floor gives -2 and ceil gives -1.
template <class F>
int32 convertByType(F valueA, ebs_FloatConvType typeA) {
  switch (typeA) {
    case ebs_ROUND:
      // Halves round upward, not away from zero: 2.5 gives 3 and -2.5 gives -2. Widening to double
      // before adding 0.5 matters for floats just below one half, whose sum could otherwise round
      // up to 1.0 and give 1 instead of 0.
      return ebs_truncToInt32(std::floor(static_cast<double>(valueA) + 0.5));
    case ebs_FLOOR:
      return ebs_truncToInt32(std::floor(valueA));
    // Both import() methods reject types outside ebs_ROUND to ebs_CEIL beforehand, so the default
    // branch can stand for ebs_CEIL. A new conversion type needs its own case here as well as a
    // wider check there.
    default:
      return ebs_truncToInt32(std::ceil(valueA));
  }
}

}  // namespace

ebs_IntArr& ebs_IntArr::init(ebs_SortDir dirA) {
  initIndices(arrPtrE, sizeE, dirA);
  return *this;
}

ebs_Int64Arr& ebs_Int64Arr::init(ebs_SortDir dirA) {
  initIndices(arrPtrE, sizeE, dirA);
  return *this;
}

// Fills the array with the run from aA to bA, both ends included, counting down when bA is
// smaller: 5 and 2 give 5, 4, 3, 2, and equal bounds give one element.
ebs_IntArr& ebs_IntArr::create(int32 aA, int32 bA) {
  // The distance is taken in 64 bits because it can exceed int32: from INT32_MIN to INT32_MAX
  // there are 4294967296 elements.
  int64 count = (bA >= aA ? static_cast<int64>(bA) - aA
                          : static_cast<int64>(aA) - bA) + 1;
  // Checked before size() so that a refused range leaves the old contents in place.
  if (count > 0x7fffffff) {
    throw ert_RangeError(
        "ebs_IntArr& ebs_IntArr::create( int32 aA, int32 bA ): %lld elements "
        "from %i to %i exceed the array size limit",
        static_cast<long long>(count), aA, bA);
  }
  size(static_cast<int32>(count), false);
  int32 step = bA >= aA ? 1 : -1;
  for (int32 i = 0; i < sizeE; ++i) {
    // The sum stays between aA and bA, so the cast back to int32 loses nothing.
    arrPtrE[i] = static_cast<int32>(aA + static_cast<int64>(step) * i);
  }
  return *this;
}

// Replaces the contents with the converted floats, applying convertByType() to each element. Plain
// assignment truncates toward zero instead, so -1.7 becomes -1 there but -2 here with ebs_ROUND.
ebs_IntArr& ebs_IntArr::import(const ebs_FloatArr& arrA,
                               ebs_FloatConvType typeA) {
  // The type is tested before convertFrom() touches the target, so after this error the array
  // still holds its old elements.
  if (typeA < ebs_ROUND || typeA > ebs_CEIL) {
    throw ert_Error(
        "ebs_IntArr& ebs_IntArr::import( const ebs_FloatArr& floatArrA, "
        "ebs_FloatConvType convTypeA ): unhandled conversion type");
  }
  convertFrom(arrA, [typeA](float v) { return convertByType(v, typeA); });
  return *this;
}

// Same rules as the float import, including the check ahead of any change; only the source's
// element type differs.
ebs_IntArr& ebs_IntArr::import(const ebs_DoubleArr& arrA,
                               ebs_FloatConvType typeA) {
  if (typeA < ebs_ROUND || typeA > ebs_CEIL) {
    throw ert_Error(
        "ebs_IntArr& ebs_IntArr::import( const ebs_DoubleArr& doubleArrA, "
        "ebs_FloatConvType convTypeA ): unhandled conversion type");
  }
  convertFrom(arrA, [typeA](double v) { return convertByType(v, typeA); });
  return *this;
}

int32 ebs_BoolArr::count(bool valueA) const {
  int32 n = 0;
  for (int32 i = 0; i < sizeE; ++i) n += arrPtrE[i] == valueA ? 1 : 0;
  return n;
}

// ---- queries

int32 ebs_dotProduct_stdc(const int16* aA, const int16* bA, int32 nA) {
  // The sum is kept unsigned so that overflow wraps modulo 2^32 instead of being undefined. A
  // single product always fits in int32, the largest being (-32768) * (-32768) = 1073741824.
  uint32 s = 0;
  for (int32 i = 0; i < nA; ++i) {
    s += static_cast<uint32>(static_cast<int32>(aA[i]) * bA[i]);
  }
  return static_cast<int32>(s);
}

// The sum of squares is the dot product of the array with itself, so it wraps in the same way for
// large sums.
int32 ebs_arr_internal::Stat<int16>::sqrSum(const int16* aA, int32 nA) {
  return ebs_dotProduct_stdc(aA, aA, nA);
}

// Entries are positional and must follow the member order of ebs_ArrTexts: min, max, minIndex,
// maxIndex, sum, sqrSum, mean, variance, the two percentile errors and subArr. A null entry means
// the class has no text for that query, here sum and sqrSum. The later strings are formats, so
// their placeholders must match the arguments passed when throwing, such as the int32 size for
// variance.
const ebs_ArrTexts ebs_ArrInfo<ebs_IntArr>::texts = {
    "int32 ebs_IntArr::min() const: array is empty",
    "int32 ebs_IntArr::max() const: array is empty",
    "int32 ebs_IntArr::minIndex() const: array is empty",
    "int32 ebs_IntArr::maxIndex() const: array is empty",
    nullptr,
    nullptr,
    "float ebs_IntArr::mean() const: array is empty",
    "float ebs_IntArr::variance() const: cannot compute variance from %d "
    "value(s) in array",
    "int32 ebs_IntArr::percentile( float percentA ) const: size %d is too "
    "small",
    "int32 ebs_IntArr::percentile( float percentA ) const: percentA ( %f ) is "
    "out of range [0, 1]",
    "ebs_IntArr& ebs_IntArr::subArr( const ebs_IntArr& intArrA, int32 "
    "positionA, int32 lengthA ): positionA = %i or lengthA = %i is smaller 0",
};
const ebs_ArrTexts ebs_ArrInfo<ebs_FloatArr>::texts = {
    "float ebs_FloatArr::min() const: array is empty",
    "float ebs_FloatArr::max() const: array is empty",
    "int32 ebs_FloatArr::minIndex() const: array is empty",
    "int32 ebs_FloatArr::maxIndex() const: array is empty",
    nullptr,
    nullptr,
    "float ebs_FloatArr::mean() const: array is empty",
    "float ebs_FloatArr::variance() const: cannot compute variance from %d "
    "value(s) in array",
    "float ebs_FloatArr::percentile( float fractionA ) const: size %d is too "
    "small",
    "float ebs_FloatArr::percentile( float fractionA ) const: fractionA ( %f ) "
    "is out of range [0, 1]",
    "ebs_FloatArr& ebs_FloatArr::subArr( const ebs_FloatArr& floatArrA, int32 "
    "positionA, int32 lengthA ): positionA = %i or lengthA = %i is smaller 0",
};
// The floating-point sums have their own texts here, so this table has no null entries, unlike the
// one for ebs_FloatArr.
const ebs_ArrTexts ebs_ArrInfo<ebs_DoubleArr>::texts = {
    "double ebs_DoubleArr::min() const: array is empty",
    "double ebs_DoubleArr::max() const: array is empty",
    "int32 ebs_DoubleArr::minIndex() const: array is empty",
    "int32 ebs_DoubleArr::maxIndex() const: array is empty",
    "float ebs_DoubleArr::sum() const: array is empty",
    "float ebs_DoubleArr::sqrSum() const: array is empty",
    "float ebs_DoubleArr::mean() const: array is empty",
    "float ebs_DoubleArr::variance() const: cannot compute variance from %d "
    "value(s) in array",
    "double ebs_DoubleArr::percentile( float percentA ) const: size %d is too "
    "small",
    "double ebs_DoubleArr::percentile( float percentA ) const: percentA ( %f ) "
    "is out of range [0, 1]",
    "ebs_DoubleArr& ebs_DoubleArr::subArr( const ebs_DoubleArr& arrA, int32 "
    "positionA, int32 lengthA ): positionA = %i or lengthA = %i is smaller 0",
};
// The null pair sits at minIndex and maxIndex here, while sum and sqrSum have texts; the int32 and
// int64 tables are the other way round.
const ebs_ArrTexts ebs_ArrInfo<ebs_ShortArr>::texts = {
    "int16 ebs_ShortArr::min() const: array is empty",
    "int16 ebs_ShortArr::max() const: array is empty",
    nullptr,
    nullptr,
    "int32 ebs_ShortArr::sum() const: array is empty",
    "int32 ebs_ShortArr::sqrSum() const: array is empty",
    "float ebs_ShortArr::mean() const: array is empty",
    "float ebs_ShortArr::variance() const: cannot compute variance from %d "
    "value(s) in array",
    "int16 ebs_ShortArr::percentile( float percentA ) const: size %d is too "
    "small",
    "int16 ebs_ShortArr::percentile( float percentA ) const: percentA ( %f ) "
    "is out of range [0, 1]",
    "ebs_ShortArr& ebs_ShortArr::subArr( const ebs_ShortArr& arrA, int32 "
    "positionA, int32 lengthA ): positionA = %i or lengthA = %i is smaller 0",
};
const ebs_ArrTexts ebs_ArrInfo<ebs_ByteArr>::texts = {
    "uint8 ebs_ByteArr::min() const: array is empty",
    "uint8 ebs_ByteArr::max() const: array is empty",
    nullptr,
    nullptr,
    "int32 ebs_ByteArr::sum() const: array is empty",
    "int32 ebs_ByteArr::sqrSum() const: array is empty",
    "float ebs_ByteArr::mean() const: array is empty",
    "float ebs_ByteArr::variance() const: cannot compute variance from %d "
    "value(s) in array",
    "uint8 ebs_ByteArr::percentile( float percentA ) const: size %d is too "
    "small",
    "uint8 ebs_ByteArr::percentile( float percentA ) const: percentA ( %f ) "
    "is out of range [0, 1]",
    "ebs_ByteArr& ebs_ByteArr::subArr( const ebs_ByteArr& arrA, int32 "
    "positionA, int32 lengthA ): positionA = %i or lengthA = %i is smaller 0",
};
// Bool arrays have no queries beyond count().
const ebs_ArrTexts ebs_ArrInfo<ebs_BoolArr>::texts = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, "", "", "", "",
};
const ebs_ArrTexts ebs_ArrInfo<ebs_Int64Arr>::texts = {
    "int32 ebs_Int64Arr::min() const: array is empty",
    "int32 ebs_Int64Arr::max() const: array is empty",
    "int32 ebs_Int64Arr::minIndex() const: array is empty",
    "int32 ebs_Int64Arr::maxIndex() const: array is empty",
    nullptr,
    nullptr,
    "float ebs_Int64Arr::mean() const: array is empty",
    "float ebs_Int64Arr::variance() const: cannot compute variance from %d "
    "value(s) in array",
    "int64 ebs_Int64Arr::percentile( float percentA ) const: size %d is too "
    "small",
    "int64 ebs_Int64Arr::percentile( float percentA ) const: percentA ( %f ) "
    "is out of range [0, 1]",
    "ebs_Int64Arr& ebs_Int64Arr::subArr( const ebs_Int64Arr& int64ArrA, int32 "
    "positionA, int32 lengthA ): positionA = %i or lengthA = %i is smaller 0",
};

// Computes the sample variance from the sum of squares and the mean, dividing by size - 1. For 1,
// 2, 3 the sum of squares is 14 and the mean 2, so (14 - 3 * 4) / 2 = 1.
float ebs_ShortArr::variance() const {
  // One element would make the divisor 0, so at least two are required.
  if (sizeE < 2) {
    throw ert_Error(ebs_ArrInfo<ebs_ShortArr>::texts.variance, sizeE);
  }
  float m = mean();
  return (static_cast<float>(sqrSum()) - static_cast<float>(sizeE) * m * m) /
         static_cast<float>(sizeE - 1);
}

// Fills the existing elements with a chain of random numbers. The array keeps its size, and an
// empty one stays empty.
ebs_IntArr& ebs_IntArr::randomInit(int32 seedA) {
  for (int32 i = 0; i < sizeE; ++i) {
    // Each number is drawn from the one stored before it, so the stored values double as generator
    // state; the seed itself is not stored.
    arrPtrE[i] = ebs_random(i == 0 ? seedA : arrPtrE[i - 1]);
  }
  return *this;
}

// Lists, in ascending order, the indices from 0 to nA - 1 that do not occur in this array. With
// elements 1, 3 and nA = 5 the result is 0, 2, 4. Elements outside that range are ignored and
// duplicates have no further effect.
ebs_IntArr ebs_IntArr::complementedIndexArr(int32 nA) const {
  if (nA < 0) {
    throw ert_RangeError(
        "ebs_IntArr ebs_IntArr::complementedIndexArr( int32 nA ) const: "
        "negative count %i",
        nA);
  }
  ebs_IntArr result;
  result.size(nA, false);
  // The result array first serves as a table of flags, one for each index, so it has to start at
  // 0. The literal picks the int32 overload that fills with a value, not the one taking a sort
  // direction.
  result.init(0);
  for (int32 i = 0; i < sizeE; ++i) {
    if (arrPtrE[i] >= 0 && arrPtrE[i] < nA) result.arrPtrE[arrPtrE[i]] = 1;
  }
  // The flags are replaced by the list in the same memory. This works because n never exceeds i,
  // so a write lands only on a flag already read. With flags 0, 1, 0, 1, 0 the writes are 0 at 0,
  // 2 at 1 and 4 at 2.
  int32 n = 0;
  for (int32 i = 0; i < nA; ++i) {
    if (result.arrPtrE[i] == 0) result.arrPtrE[n++] = i;
  }
  // Cuts off the leftover flags; the list depends on this call keeping the first n elements.
  result.size(n, false);
  return result;
}

// Inverts a permutation: if element i holds k, the result holds i at position k. The elements 2,
// 0, 1 give 1, 2, 0.
ebs_IntArr ebs_IntArr::invertedIndexArr() const {
  int32 lo = min(), hi = max();
  if (lo < 0 || hi >= sizeE) {
    throw ert_Error(
        "ebs_IntArr ebs_IntArr::invertedIndexArr() const: min(%i) or max(%i) "
        "out of range[ 0, %i ]: cannot invert",
        lo, hi, sizeE - 1);
  }
  // Sorting brings equal indices next to each other. It is done on a copy because the last loop
  // needs the original order.
  ebs_IntArr sorted(*this);
  sorted.sort(ebs_ASCEND);
  for (int32 i = 1; i < sizeE; ++i) {
    if (sorted.arrPtrE[i] == sorted.arrPtrE[i - 1]) {
      throw ert_Error(
          "ebs_IntArr ebs_IntArr::invertedIndexArr() const: index array is "
          "not bijective (index %i occurs twice): cannot invert",
          sorted.arrPtrE[i]);
    }
  }
  ebs_IntArr result;
  result.size(sizeE, false);
  // All values lie in 0 to sizeE - 1 and none repeats, so each position of the result is written
  // exactly once. Without both checks above, some elements would stay unset or writes would leave
  // the array.
  for (int32 i = 0; i < sizeE; ++i) result.arrPtrE[arrPtrE[i]] = i;
  return result;
}

namespace {

// Shuffles by giving each element a random key and arranging the elements by ascending key. Keys
// 0.7, 0.2, 0.5 give the order 1, 2, 0, so a, b, c becomes b, c, a. The last random number is
// returned so that a caller can seed the next shuffle with it; for an empty array that is seedA
// itself.
template <class A>
double shuffleArray(A& arrA, double seedA) {
  double r = seedA;
  ebs_FloatArr keys;
  keys.size(arrA.sizeE, false);
  for (int32 i = 0; i < arrA.sizeE; ++i) {
    r = ebs_random32(r);
    // Only the key is narrowed to float; the chain goes on from the full double.
    keys.arrPtrE[i] = static_cast<float>(r);
  }
  ebs_IntArr order = keys.indexArrSorted(ebs_ASCEND);
  // Elements are read from a copy because the loop overwrites positions that later steps still
  // have to read.
  A copy(arrA);
  for (int32 i = 0; i < arrA.sizeE; ++i) {
    arrA.arrPtrE[i] = copy.arrPtrE[order.arrPtrE[i]];
  }
  return r;
}

}  // namespace

double ebs_IntArr::shuffle(double seedA) { return shuffleArray(*this, seedA); }
double ebs_Int64Arr::shuffle(double seedA) { return shuffleArray(*this, seedA); }

// Arrays.h uses the same macro name for the declarations and undefines it, which leaves it free
// for the definitions here; the two lists of classes must agree. Bounds are inclusive, so the
// whole-array forms pass sizeE - 1 as the last index, which is -1 for an empty array.
#define EBS_SORT_WRAPPERS(ClassA)                                      \
  void ebs_sortAscend(ClassA& arrA) {                                  \
    ebs_heapSortAscend(arrA, 0, arrA.sizeE - 1);                       \
  }                                                                    \
  void ebs_sortDescend(ClassA& arrA) {                                 \
    ebs_heapSortDescend(arrA, 0, arrA.sizeE - 1);                      \
  }                                                                    \
  void ebs_sortAscend(ClassA& arrA, int32 firstA, int32 lastA) {       \
    ebs_heapSortAscend(arrA, firstA, lastA);                           \
  }                                                                    \
  void ebs_sortDescend(ClassA& arrA, int32 firstA, int32 lastA) {      \
    ebs_heapSortDescend(arrA, firstA, lastA);                          \
  }
EBS_SORT_WRAPPERS(ebs_IntArr)
EBS_SORT_WRAPPERS(ebs_FloatArr)
EBS_SORT_WRAPPERS(ebs_DoubleArr)
EBS_SORT_WRAPPERS(ebs_ShortArr)
EBS_SORT_WRAPPERS(ebs_ByteArr)
EBS_SORT_WRAPPERS(ebs_Int64Arr)
#undef EBS_SORT_WRAPPERS

void ebs_sortAscend(ebs_FloatArr& arrA, ebs_IntArr& indexArrA, int32 firstA,
                    int32 lastA) {
  ebs_heapSortAscend(arrA, indexArrA, firstA, lastA);
}

void ebs_sortAscend(ebs_ShortArr& arrA, ebs_IntArr& indexArrA, int32 firstA,
                    int32 lastA) {
  ebs_heapSortAscend(arrA, indexArrA, firstA, lastA);
}

int32 ebs_binSearch(int32 valueA, const ebs_IntArr& arrA) {
  // The explicit template argument selects the template. Without it, overload resolution would
  // prefer this very function, an exact match, and the call would recurse without end. The other
  // ebs_binSearch wrappers need theirs for the same reason.
  return ebs_binSearch<int32>(valueA, arrA);
}

int32 ebs_binSearch(int32 valueA, const ebs_IntArr& arrA,
                    const ebs_IntArr& indexArrA) {
  return ebs_binSearch<int32>(valueA, arrA, indexArrA);
}

int32 ebs_binSearch(int64 valueA, const ebs_Int64Arr& arrA) {
  return ebs_binSearch<int64>(valueA, arrA);
}

int32 ebs_binSearch(int64 valueA, const ebs_Int64Arr& arrA,
                    const ebs_Int64Arr& indexArrA) {
  // The template is given an int32 index list, so the 64-bit one is narrowed first. Each call
  // copies the whole list, which costs more than the search itself for long lists.
  ebs_IntArr narrow;
  // The cast selects the assignment from ebs_Object, whose list of accepted classes includes
  // ebs_Int64Arr.
  static_cast<ebs_Object&>(narrow) = indexArrA;
  return ebs_binSearch<int64>(valueA, arrA, narrow);
}

// The values are compared in the order the index list gives, so that order must be sorted, not
// arrA itself.
int32 ebs_search(float valueA, const ebs_FloatArr& arrA,
                 const ebs_IntArr& indexArrA) {
  return ebs_binSearch<float>(valueA, arrA, indexArrA);
}

int32 ebs_search(int16 valueA, const ebs_ShortArr& arrA,
                 const ebs_IntArr& indexArrA) {
  return ebs_binSearch<int16>(valueA, arrA, indexArrA);
}
