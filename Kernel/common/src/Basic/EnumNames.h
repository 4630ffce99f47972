#ifndef KERNEL_COMMON_SRC_BASIC_ENUMNAMES_H_
#define KERNEL_COMMON_SRC_BASIC_ENUMNAMES_H_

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

#endif  // KERNEL_COMMON_SRC_BASIC_ENUMNAMES_H_
