/*
 * Resolves a class number or a class name to its ebs_ClassId by way of a branch row and a library
 * row. Both row types start empty, with size 0 and null tables, and init() takes the table of the
 * level below; the register functions take the same kind of table with its size. A branch row
 * points down to its libraries, and a library row points back up to its branch.
 */
#ifndef KERNEL_COMMON_SRC_BASIC_REGISTRY_H_
#define KERNEL_COMMON_SRC_BASIC_REGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Runtime/Types.h"

// The two registry levels above the class tables: 15 branches, each with
// its library table. Ids resolve by indexing; names by their prefix (letter
// 1 the branch tag, letters 2 and 3 the library tag).
typedef uint32 ebs_BranchType;
// The three number types are all plain uint32, so the compiler does not tell an ebs library number
// from a vbs one; the caller must pick the matching register function.
typedef uint32 ebs_LibType;
typedef uint32 vbs_LibType;

class ebs_LibId {
 public:
  // Branch 2, row 3 gives 2 << 10 | 3 = 2051; a row must stay below 1024 or it would run into the
  // branch bits.
  uint32 numberE;  // branch << 10 | row
  const char* nameE;
  const char* tagE;
  int32 sizeE;
  // Held by pointer and not freed by the empty destructor; a copied row shares the table, which
  // must outlive both.
  const ebs_ClassId* classIdArrE;
  ebs_CreateFPtr createE;
  const ebs_BranchId* branchE;

  // Keeps the pointers to name and tag without copying the text, so both strings must outlive the
  // row.
  ebs_LibId(uint32 numberA, const char* nameA, const char* tagA)
      : numberE(numberA),
        nameE(nameA),
        tagE(tagA),
        sizeE(0),
        classIdArrE(nullptr),
        createE(nullptr),
        branchE(nullptr) {}
  ebs_LibId(const ebs_LibId&) = default;
  ebs_LibId& operator=(const ebs_LibId&) = default;
  virtual ~ebs_LibId() {}

  ebs_LibId& init(int32 sizeA, const ebs_ClassId* classIdArrA,
                  ebs_CreateFPtr createFPtrA, const ebs_BranchId* branchA);
  const ebs_ClassId& classId(const char* nameA) const;
};

class ebs_BranchId {
 public:
  uint32 numberE;
  const char* nameE;
  const char* tagE;
  int32 sizeE;
  const ebs_LibId* libIdArrE;

  ebs_BranchId(uint32 numberA, const char* nameA, const char* tagA)
      : numberE(numberA), nameE(nameA), tagE(tagA), sizeE(0), libIdArrE(nullptr) {}
  ebs_BranchId(const ebs_BranchId&) = default;
  ebs_BranchId& operator=(const ebs_BranchId&) = default;
  virtual ~ebs_BranchId() {}

  ebs_BranchId& init(int32 sizeA, const ebs_LibId* libIdArrA);
  const ebs_LibId& libId(const char* tagA) const;
  const ebs_ClassId& classId(const char* nameA) const;
};

int32 ebs_numberOfBranches();
int32 ebs_numberOfLibs();
int32 vbs_numberOfLibs();

void ebs_branchRegistryInit();
void ebs_registerBranch(ebs_BranchType branchA, const ebs_LibId* libIdArrA,
                        int32 sizeA);
void ebs_libRegistryInit();
void vbs_libRegistryInit();
void ebs_registerLib(ebs_LibType typeA, const ebs_ClassId* classIdArrA,
                     int32 sizeA, ebs_CreateFPtr createFPtrA);
void vbs_registerLib(vbs_LibType typeA, const ebs_ClassId* classIdArrA,
                     int32 sizeA, ebs_CreateFPtr createFPtrA);

// Lookups by number: no checks, callers pass valid numbers.
const ebs_BranchId& ebs_branchId(uint32 branchA);
const ebs_LibId& ebs_libId(uint32 branchA, uint32 libA);
const ebs_ClassId& ebs_classId(uint32 branchA, uint32 libA, uint32 classA);
const ebs_ClassId& ebs_classId(uint32 idA);
const char* ebs_name(ebs_BranchType branchA);

// Lookups by name; failures throw ert_Error.
const ebs_ClassId& ebs_classId(const char* nameA);
ebs_BranchType ebs_branchType(const char* branchNameA);

// Never throw.
bool ebs_validClassId(uint32 idA);
bool ebs_existing(uint32 idA);
bool ebs_existing(const char* nameA, uint32* idA);
int32 ebs_totalNumberOfLibraries();
int32 ebs_totalNumberOfClasses();

#endif  // KERNEL_COMMON_SRC_BASIC_REGISTRY_H_
