#ifndef KERNEL_COMMON_SRC_BASIC_STRINGLIST_H_
#define KERNEL_COMMON_SRC_BASIC_STRINGLIST_H_

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/ListSort.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/TmplList.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"

class ebs_StringArr;

// A linked list of strings, stored inside other objects as a string list
// block (text: the quoted strings one a line and "end_of_list"; binary: the
// int32 0, the count and the strings with their NULs).
class ebs_StringList : public ert_TmplList<ebs_String> {
 public:
  ebs_StringList() {}
  ebs_StringList(const ebs_StringList& listA) : ert_TmplList<ebs_String>(listA) {}
  explicit ebs_StringList(const ebs_StringArr& arrA);
  explicit ebs_StringList(const char* fileA);

  ebs_StringList& operator=(const ebs_StringList& listA) {
    ert_TmplList<ebs_String>::operator=(listA);
    return *this;
  }
  ebs_StringList& operator=(const ebs_StringArr& arrA);
  bool operator==(const ebs_StringList& listA) const;
  bool operator!=(const ebs_StringList& listA) const { return !operator==(listA); }

  using ert_TmplList<ebs_String>::add;
  using ert_TmplList<ebs_String>::remove;
  ebs_StringList& add(const char* textA);
  ebs_StringList& add(const ebs_StringList& listA);
  // Removes every element equal to stringA.
  ebs_StringList& remove(const ebs_String& stringA);
  ebs_StringList& operator-=(const ebs_StringList& listA);
  int32 firstIndexEqual(const ebs_String& stringA) const;
  ebs_IntArr indexArrSorted(ebs_SortDir dirA) const;
  // Stable bubble sort by relinking.
  ebs_StringList& sort(ebs_SortDir dirA);
  ebs_StringList& reorder(const ebs_StringList& sourceA, const ebs_IntArr& orderA);
  ebs_StringList& subList(const ebs_StringList& sourceA, const ebs_IntArr& orderA) {
    return reorder(sourceA, orderA);
  }
  ebs_StringList& subList(const ebs_StringList& sourceA, int32 firstA, int32 endA);
  // The non-empty pieces of textA between separators.
  ebs_StringList& create(const ebs_String& textA, char separatorA);

  esm_OutStream& writeBlock(esm_OutStream& outA) const;
  esm_InStream& readBlock(esm_InStream& inA);
  // One line per string.
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

void ebs_sortAscend(ebs_StringList& listA);
void ebs_sortDescend(ebs_StringList& listA);

// Shared pointer to a string that is never null: default construction and
// free() give it a new empty string of its own.
class ebs_StringPtr : public ert_TmplPtr<ebs_String> {
 public:
  ebs_StringPtr() { adopt(new ebs_String()); }
  ebs_StringPtr(ebs_String* stringA) : ert_TmplPtr<ebs_String>(stringA) {}
  ebs_StringPtr(const ebs_StringPtr& ptrA) : ert_TmplPtr<ebs_String>(ptrA) {}
  ebs_StringPtr& operator=(const ebs_StringPtr& ptrA) {
    ert_TmplPtr<ebs_String>::operator=(ptrA);
    return *this;
  }
  ~ebs_StringPtr() override {}
  void free() {
    ert_TmplPtr<ebs_String>::free();
    adopt(new ebs_String());
  }
};

class ebs_StringPtrArr : public ert_TmplArr<ebs_StringPtr> {
 public:
  ebs_StringPtrArr() {}
  ebs_StringPtrArr(const ebs_StringPtrArr& arrA) : ert_TmplArr<ebs_StringPtr>(arrA) {}
  ~ebs_StringPtrArr() override {}
};

// Position of stringA among the strings of an array sorted either way (the
// last equal one, else the insertion position).
int32 ebs_binPtrSearch(const ebs_String& stringA, const ebs_StringPtrArr& arrA);

// Index sorts that move pointers, never strings.
void ebs_heapPtrSortAscend(ert_TmplArr<const ebs_String*>& ptrArrA,
                           ert_TmplArr<int32>& indexArrA, int32 index1A,
                           int32 index2A);
void ebs_heapPtrSortDescend(ert_TmplArr<const ebs_String*>& ptrArrA,
                            ert_TmplArr<int32>& indexArrA, int32 index1A,
                            int32 index2A);

// The string order of the sorts: b comes before a when a > b.
inline bool operator<(const ebs_String& aA, const ebs_String& bA) {
  return bA > aA;
}

#endif  // KERNEL_COMMON_SRC_BASIC_STRINGLIST_H_
