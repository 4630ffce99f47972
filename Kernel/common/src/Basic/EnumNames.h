#ifndef KERNEL_COMMON_SRC_BASIC_ENUMNAMES_H_
#define KERNEL_COMMON_SRC_BASIC_ENUMNAMES_H_

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/Types.h"

// Name tables of enumerations that the kernel stores by name. Each module
// keeps one table per enumeration and builds its text forms on these lookups.
struct ebs_EnumName {
  int32 value;
  const char* name;
};

// The name of valueA in the table, or null when it has none.
template <int N>
const char* ebs_enumName(const ebs_EnumName (&tableA)[N], int32 valueA) {
  for (const ebs_EnumName& entry : tableA) {
    if (entry.value == valueA) return entry.name;
  }
  return nullptr;
}

// The value whose name equals nameA exactly (case-sensitive); false when
// there is none.
bool ebs_enumValue(const ebs_EnumName* tableA, int32 countA,
                   const char* nameA, int32& valueA);
template <int N>
bool ebs_enumValue(const ebs_EnumName (&tableA)[N], const char* nameA,
                   int32& valueA) {
  return ebs_enumValue(tableA, N, nameA, valueA);
}

// The text operators built on the tables: stringA becomes the name of valueA,
// or messageA (the whole text) is thrown as ert_Error for a value without
// one; valueA becomes the value named stringA exactly, or "<signatureA>:
// could not parse '<text>'" is thrown. S is the kernel string.
template <class S, int N>
S& ebs_enumNameInto(S& stringA, const ebs_EnumName (&tableA)[N], int32 valueA,
                    const char* messageA) {
  const char* name = ebs_enumName(tableA, valueA);
  if (name == nullptr) throw ert_Error("%s", messageA);
  stringA = name;
  return stringA;
}
template <class E, class S, int N>
void ebs_enumParseInto(const S& stringA, const ebs_EnumName (&tableA)[N],
                       E& valueA, const char* signatureA) {
  int32 value = 0;
  if (!ebs_enumValue(tableA, stringA.cStr(), value)) {
    throw ert_Error("%s: could not parse '%s'", signatureA, stringA.cStr());
  }
  valueA = static_cast<E>(value);
}

#endif  // KERNEL_COMMON_SRC_BASIC_ENUMNAMES_H_
