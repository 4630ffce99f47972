/*
 * Linear, case-sensitive search through a name table; valueA is written only on a match, and a
 * null name matches nothing.
 */
#include "Kernel/common/src/Basic/EnumNames.h"

#include <cstring>

bool ebs_enumValue(const ebs_EnumName* tableA, int32 countA,
                   const char* nameA, int32& valueA) {
  if (nameA == nullptr) return false;
  for (int32 i = 0; i < countA; ++i) {
    if (std::strcmp(tableA[i].name, nameA) == 0) {
      valueA = tableA[i].value;
      return true;
    }
  }
  return false;
}
