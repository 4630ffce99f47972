#include "Kernel/common/src/Basic/Arrays.h"

#include <cmath>

#include "Kernel/common/src/Runtime/Error.h"

// Conversions and converting assignments of the typed arrays. A conversion
// sizes the target like the source and converts element by element; a
// converting assignment takes the first accepted class the other object is
// (or derives from), and otherwise throws before touching the target.

namespace {

// The other object as a C++ object of class T when it is registered as T or
// a class derived from it.
template <class T>
const T* as(const ebs_Object& objectA, uint32 rowA) {
  if (!objectA.is(rowA)) return nullptr;
  return dynamic_cast<const T*>(&objectA);
}

}  // namespace

// ---- ebs_IntArr

ebs_IntArr& ebs_IntArr::operator=(const ebs_IntArr& arrA) {
  assignRaw(arrA);
  return *this;
}

ebs_IntArr::ebs_IntArr(const ebs_FloatArr& arrA) { operator=(arrA); }

ebs_IntArr& ebs_IntArr::operator=(const ebs_FloatArr& arrA) {
  convertFrom(arrA, [](float v) { return ebs_truncToInt32(v); });
  return *this;
}

ebs_IntArr::ebs_IntArr(const ebs_DoubleArr& arrA) { operator=(arrA); }

ebs_IntArr& ebs_IntArr::operator=(const ebs_DoubleArr& arrA) {
  convertFrom(arrA, [](double v) { return ebs_truncToInt32(v); });
  return *this;
}

ebs_IntArr::ebs_IntArr(const ebs_ShortArr& arrA) { operator=(arrA); }

ebs_IntArr& ebs_IntArr::operator=(const ebs_ShortArr& arrA) {
  convertFrom(arrA, [](int16 v) { return static_cast<int32>(v); });
  return *this;
}

ebs_IntArr::ebs_IntArr(const ebs_ByteArr& arrA) { operator=(arrA); }

ebs_IntArr& ebs_IntArr::operator=(const ebs_ByteArr& arrA) {
  convertFrom(arrA, [](uint8 v) { return static_cast<int32>(v); });
  return *this;
}

ebs_IntArr::ebs_IntArr(const ebs_Object& objectA) { operator=(objectA); }

ebs_Object& ebs_IntArr::operator=(const ebs_Object& objectA) {
  if (const ebs_IntArr* pIntArr = as<ebs_IntArr>(objectA, ebs_INT_ARR_ID)) {
    return operator=(*pIntArr);
  }
  if (const ebs_Int64Arr* pInt64Arr = as<ebs_Int64Arr>(objectA, ebs_INT64_ARR_ID)) {
    convertFrom(*pInt64Arr, [](int64 v) { return static_cast<int32>(static_cast<uint32>(static_cast<uint64>(v))); });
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
  throwCannotConvert(
      "ebs_Object& ebs_IntArr::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

// ---- ebs_FloatArr

ebs_FloatArr& ebs_FloatArr::operator=(const ebs_FloatArr& arrA) {
  assignRaw(arrA);
  return *this;
}

ebs_FloatArr::ebs_FloatArr(const ebs_IntArr& arrA) { operator=(arrA); }

ebs_FloatArr& ebs_FloatArr::operator=(const ebs_IntArr& arrA) {
  convertFrom(arrA, [](int32 v) { return static_cast<float>(v); });
  return *this;
}

ebs_FloatArr::ebs_FloatArr(const ebs_DoubleArr& arrA) { operator=(arrA); }

ebs_FloatArr& ebs_FloatArr::operator=(const ebs_DoubleArr& arrA) {
  convertFrom(arrA, [](double v) { return static_cast<float>(v); });
  return *this;
}

ebs_FloatArr::ebs_FloatArr(const ebs_ShortArr& arrA) { operator=(arrA); }

ebs_FloatArr& ebs_FloatArr::operator=(const ebs_ShortArr& arrA) {
  convertFrom(arrA, [](int16 v) { return static_cast<float>(v); });
  return *this;
}

ebs_FloatArr::ebs_FloatArr(const ebs_ByteArr& arrA) { operator=(arrA); }

ebs_FloatArr& ebs_FloatArr::operator=(const ebs_ByteArr& arrA) {
  convertFrom(arrA, [](uint8 v) { return static_cast<float>(v); });
  return *this;
}

ebs_FloatArr::ebs_FloatArr(const ebs_Object& objectA) { operator=(objectA); }

ebs_Object& ebs_FloatArr::operator=(const ebs_Object& objectA) {
  if (const ebs_FloatArr* pFloatArr = as<ebs_FloatArr>(objectA, ebs_FLOAT_ARR_ID)) {
    return operator=(*pFloatArr);
  }
  throwCannotConvert(
      "ebs_Object& ebs_FloatArr::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

// ---- ebs_DoubleArr

ebs_DoubleArr& ebs_DoubleArr::operator=(const ebs_DoubleArr& arrA) {
  assignRaw(arrA);
  return *this;
}

ebs_DoubleArr::ebs_DoubleArr(const ebs_IntArr& arrA) { operator=(arrA); }

ebs_DoubleArr& ebs_DoubleArr::operator=(const ebs_IntArr& arrA) {
  convertFrom(arrA, [](int32 v) { return static_cast<double>(v); });
  return *this;
}

ebs_DoubleArr::ebs_DoubleArr(const ebs_FloatArr& arrA) { operator=(arrA); }

ebs_DoubleArr& ebs_DoubleArr::operator=(const ebs_FloatArr& arrA) {
  convertFrom(arrA, [](float v) { return static_cast<double>(v); });
  return *this;
}

ebs_DoubleArr::ebs_DoubleArr(const ebs_ByteArr& arrA) { operator=(arrA); }

ebs_DoubleArr& ebs_DoubleArr::operator=(const ebs_ByteArr& arrA) {
  convertFrom(arrA, [](uint8 v) { return static_cast<double>(v); });
  return *this;
}

ebs_DoubleArr::ebs_DoubleArr(const ebs_Object& objectA) { operator=(objectA); }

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
  throwCannotConvert(
      "ebs_Object& ebs_DoubleArr::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

// ---- ebs_ShortArr

ebs_ShortArr& ebs_ShortArr::operator=(const ebs_ShortArr& arrA) {
  assignRaw(arrA);
  return *this;
}

ebs_ShortArr::ebs_ShortArr(const ebs_IntArr& arrA) { operator=(arrA); }

ebs_ShortArr& ebs_ShortArr::operator=(const ebs_IntArr& arrA) {
  convertFrom(arrA, [](int32 v) { return static_cast<int16>(static_cast<uint16>(v)); });
  return *this;
}

ebs_ShortArr::ebs_ShortArr(const ebs_FloatArr& arrA) { operator=(arrA); }

ebs_ShortArr& ebs_ShortArr::operator=(const ebs_FloatArr& arrA) {
  convertFrom(arrA, [](float v) { return static_cast<int16>(static_cast<uint16>(ebs_truncToInt32(v))); });
  return *this;
}

ebs_ShortArr::ebs_ShortArr(const ebs_DoubleArr& arrA) { operator=(arrA); }

ebs_ShortArr& ebs_ShortArr::operator=(const ebs_DoubleArr& arrA) {
  convertFrom(arrA, [](double v) { return static_cast<int16>(static_cast<uint16>(ebs_truncToInt32(v))); });
  return *this;
}

ebs_ShortArr::ebs_ShortArr(const ebs_ByteArr& arrA) { operator=(arrA); }

ebs_ShortArr& ebs_ShortArr::operator=(const ebs_ByteArr& arrA) {
  convertFrom(arrA, [](uint8 v) { return static_cast<int16>(v); });
  return *this;
}

ebs_ShortArr::ebs_ShortArr(const ebs_Object& objectA) { operator=(objectA); }

ebs_Object& ebs_ShortArr::operator=(const ebs_Object& objectA) {
  if (const ebs_ShortArr* pShortArr = as<ebs_ShortArr>(objectA, ebs_SHORT_ARR_ID)) {
    return operator=(*pShortArr);
  }
  throwCannotConvert(
      "ebs_Object& ebs_ShortArr::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

// ---- ebs_ByteArr

ebs_ByteArr& ebs_ByteArr::operator=(const ebs_ByteArr& arrA) {
  assignRaw(arrA);
  return *this;
}

ebs_ByteArr::ebs_ByteArr(const ebs_IntArr& arrA) { operator=(arrA); }

ebs_ByteArr& ebs_ByteArr::operator=(const ebs_IntArr& arrA) {
  convertFrom(arrA, [](int32 v) { return static_cast<uint8>(v); });
  return *this;
}

ebs_ByteArr::ebs_ByteArr(const ebs_FloatArr& arrA) { operator=(arrA); }

ebs_ByteArr& ebs_ByteArr::operator=(const ebs_FloatArr& arrA) {
  convertFrom(arrA, [](float v) { return static_cast<uint8>(ebs_truncToInt32(v)); });
  return *this;
}

ebs_ByteArr::ebs_ByteArr(const ebs_DoubleArr& arrA) { operator=(arrA); }

ebs_ByteArr& ebs_ByteArr::operator=(const ebs_DoubleArr& arrA) {
  convertFrom(arrA, [](double v) { return static_cast<uint8>(ebs_truncToInt32(v)); });
  return *this;
}

ebs_ByteArr::ebs_ByteArr(const ebs_ShortArr& arrA) { operator=(arrA); }

ebs_ByteArr& ebs_ByteArr::operator=(const ebs_ShortArr& arrA) {
  convertFrom(arrA, [](int16 v) { return static_cast<uint8>(v); });
  return *this;
}

ebs_ByteArr::ebs_ByteArr(const ebs_Object& objectA) { operator=(objectA); }

ebs_Object& ebs_ByteArr::operator=(const ebs_Object& objectA) {
  if (const ebs_ByteArr* pByteArr = as<ebs_ByteArr>(objectA, ebs_BYTE_ARR_ID)) {
    return operator=(*pByteArr);
  }
  throwCannotConvert(
      "ebs_Object& ebs_ByteArr::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

// ---- ebs_BoolArr

ebs_BoolArr& ebs_BoolArr::operator=(const ebs_BoolArr& arrA) {
  assignRaw(arrA);
  return *this;
}

ebs_BoolArr::ebs_BoolArr(const ebs_Object& objectA) { operator=(objectA); }

ebs_Object& ebs_BoolArr::operator=(const ebs_Object& objectA) {
  if (const ebs_BoolArr* pBoolArr = as<ebs_BoolArr>(objectA, ebs_BOOL_ARR_ID)) {
    return operator=(*pBoolArr);
  }
  throwCannotConvert(
      "ebs_Object& ebs_BoolArr::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

// ---- ebs_Int64Arr

ebs_Int64Arr& ebs_Int64Arr::operator=(const ebs_Int64Arr& arrA) {
  assignRaw(arrA);
  return *this;
}

ebs_Int64Arr::ebs_Int64Arr(const ebs_Object& objectA) { operator=(objectA); }

ebs_Object& ebs_Int64Arr::operator=(const ebs_Object& objectA) {
  if (const ebs_Int64Arr* pInt64Arr = as<ebs_Int64Arr>(objectA, ebs_INT64_ARR_ID)) {
    return operator=(*pInt64Arr);
  }
  if (const ebs_IntArr* pIntArr = as<ebs_IntArr>(objectA, ebs_INT_ARR_ID)) {
    convertFrom(*pIntArr, [](int32 v) { return static_cast<int64>(v); });
    return *this;
  }
  throwCannotConvert(
      "ebs_Object& ebs_Int64Arr::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

// ---- members of single classes

bool ebs_IntArr::operator==(const ebs_Object& objectA) const {
  const ebs_IntArr* other = as<ebs_IntArr>(objectA, ebs_INT_ARR_ID);
  return other != nullptr && equals(*other);
}

bool ebs_Int64Arr::operator==(const ebs_Object& objectA) const {
  const ebs_Int64Arr* other = as<ebs_Int64Arr>(objectA, ebs_INT64_ARR_ID);
  return other != nullptr && equals(*other);
}

namespace {

template <class T>
void initIndices(T* dataA, int32 sizeA, ebs_SortDir dirA) {
  if (dirA == ebs_ASCEND) {
    for (int32 i = 0; i < sizeA; ++i) dataA[i] = i;
  } else if (dirA == ebs_DESCEND) {
    for (int32 i = 0; i < sizeA; ++i) dataA[i] = sizeA - 1 - i;
  }
}

template <class F>
int32 convertByType(F valueA, ebs_FloatConvType typeA) {
  switch (typeA) {
    case ebs_ROUND:
      return ebs_truncToInt32(std::floor(static_cast<double>(valueA) + 0.5));
    case ebs_FLOOR:
      return ebs_truncToInt32(std::floor(valueA));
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

ebs_IntArr& ebs_IntArr::create(int32 aA, int32 bA) {
  int64 count = (bA >= aA ? static_cast<int64>(bA) - aA
                          : static_cast<int64>(aA) - bA) + 1;
  if (count > 0x7fffffff) {
    throw ert_RangeError(
        "ebs_IntArr& ebs_IntArr::create( int32 aA, int32 bA ): %lld elements "
        "from %i to %i exceed the array size limit",
        static_cast<long long>(count), aA, bA);
  }
  size(static_cast<int32>(count), false);
  int32 step = bA >= aA ? 1 : -1;
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i] = static_cast<int32>(aA + static_cast<int64>(step) * i);
  }
  return *this;
}

ebs_IntArr& ebs_IntArr::import(const ebs_FloatArr& arrA,
                               ebs_FloatConvType typeA) {
  if (typeA < ebs_ROUND || typeA > ebs_CEIL) {
    throw ert_Error(
        "ebs_IntArr& ebs_IntArr::import( const ebs_FloatArr& floatArrA, "
        "ebs_FloatConvType convTypeA ): unhandled conversion type");
  }
  convertFrom(arrA, [typeA](float v) { return convertByType(v, typeA); });
  return *this;
}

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
