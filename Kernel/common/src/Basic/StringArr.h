#ifndef KERNEL_COMMON_SRC_BASIC_STRINGARR_H_
#define KERNEL_COMMON_SRC_BASIC_STRINGARR_H_

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/TmplArr.h"

class ebs_StringList;

// Array of strings (class 36). Stored with a short version header (1.00),
// then text "size = n" and one quoted string a line (or a braced list of
// quoted strings), binary the count and the strings with their NULs.
class ebs_StringArr : public ebs_Stored<ebs_StringArr, ebs_STRING_ARR_ID>,
                      public ert_TmplArr<ebs_String> {
 public:
  typedef ert_TmplArr<ebs_String> Arr;
  using Arr::size;
  using ebs_Stored::operator=;

  ebs_StringArr() {}
  explicit ebs_StringArr(const ebs_StringList& listA);
  explicit ebs_StringArr(const ebs_Object& objectA);
  ~ebs_StringArr() override {}

  static ebs_Version version();

  bool operator==(const ebs_Object& objectA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void free() override { Arr::deletePtrs(); }
  ebs_StringArr& operator=(const ebs_StringList& listA);

  ebs_StringArr& init(const ebs_String& stringA);
  // Appends by doubling, even when the shrink flag was set.
  ebs_StringArr& add(const ebs_String& stringA);
  ebs_StringArr& add(const ebs_StringArr& arrA);
  ebs_StringArr subArr(const ebs_IntArr& indicesA) const;
  ebs_StringArr& subArr(const ebs_StringArr& sourceA, int32 firstA,
                        int32 countA);
  int32 countEqual(const ebs_String& stringA) const;
  int32 countNotEqual(const ebs_String& stringA) const;
  ebs_IntArr indexArrEqual(const ebs_String& stringA) const;
  ebs_IntArr indexArrNotEqual(const ebs_String& stringA) const;
  int32 firstIndexEqual(const ebs_String& stringA) const;
  ebs_StringArr& sort(ebs_SortDir dirA);
  ebs_StringArr& sort(const ebs_StringArr& sourceA, ebs_SortDir dirA);
  ebs_IntArr sortIndex(ebs_SortDir dirA);
  ebs_IntArr sortIndex(const ebs_StringArr& sourceA, ebs_SortDir dirA);
  ebs_IntArr indexArrSorted(ebs_SortDir dirA) const;
};

void ebs_sortAscend(ebs_StringArr& arrA);
void ebs_sortDescend(ebs_StringArr& arrA);

#endif  // KERNEL_COMMON_SRC_BASIC_STRINGARR_H_
