#ifndef KERNEL_COMMON_SRC_BASIC_CLASSMODULE_H_
#define KERNEL_COMMON_SRC_BASIC_CLASSMODULE_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Runtime/Types.h"

// A kernel module's classes are written once, as a list macro in its
// ClassRegistry.h: one line a row, in row order, from row 1 (row 0 is the
// module's placeholder <prefix>_NoClass, its own parent), each line but the
// last ending in a backslash:
//
//   #define ETS_CLASS_LIST(CLASS, ROW)
//     CLASS(ets_ABS_PHASE_VEC_ID, ets_AbsPhaseVec, ebs_AbsPhaseArr)
//     ROW(ets_REMOVED_ID, removed, ets_NoClass)
//
// CLASS rows are created by the module's creator (`new Name()`), ROW rows are
// registered but refused. Each line gives the row's id name, its class name
// and its parent's name. EBS_DECLARE_CLASS_MODULE (header) and
// EBS_DEFINE_CLASS_MODULE (the module's ClassRegistry.cc) make from it the
// row enum, the table, <prefix>_numberOfClasses, <prefix>_create,
// <prefix>_classRegistryInit and the module's descriptor; the module writes
// <prefix>_init itself.

// The class table of the library whose ids begin with KeyA << 12 (branch <<
// 10 | library): declared by EBS_DECLARE_CLASS_MODULE.
template <uint32 KeyA>
struct ebs_ClassTable;

// The table row of class id IdA, reachable before registration.
template <uint32 IdA>
inline const ebs_ClassId& ebs_classOf() {
  return ebs_ClassTable<(IdA >> 12)>::rows()[IdA & 0xfff];
}

// What the registry and the all-rows test know of a module.
struct ebs_ClassModule {
  const char* prefixE;  // "ets"
  uint32 firstIdE;      // the id of row 0
  ebs_ClassId* rowsE;
  int32 sizeE;
  const bool* creatableE;  // per row: made by the creator
  ebs_CreateFPtr createE;
  void (*initE)();
};

// The creator's refusal of idA: "creation of class '<row name>' is disabled
// or not implemented" for an index inside the table, "cannot create class of
// type number ... class is not registred" beyond it.
[[noreturn]] void ebs_refuseCreate(const ebs_ClassModule& moduleA, uint32 idA);
// Registers the module's table in its branch (ebs_registerLib or
// vbs_registerLib).
void ebs_registerClassModule(const ebs_ClassModule& moduleA);

#define EBS_CLASS_ROW_ID_(IdA, NameA, ParentA) IdA,
#define EBS_CLASS_ROW_ONE_(IdA, NameA, ParentA) +1
#define EBS_CLASS_ROW_ENTRY_(IdA, NameA, ParentA) \
  ebs_ClassId(IdA, #NameA, #ParentA),
#define EBS_CLASS_ROW_CASE_(IdA, NameA, ParentA) \
  case IdA:                                      \
    return new NameA();
#define EBS_CLASS_ROW_NO_CASE_(IdA, NameA, ParentA)
#define EBS_CLASS_ROW_TRUE_(IdA, NameA, ParentA) true,
#define EBS_CLASS_ROW_FALSE_(IdA, NameA, ParentA) false,

#define EBS_DECLARE_CLASS_MODULE(PrefixA, FirstIdA, ListA)                 \
  enum PrefixA##_ClassRow : uint32 {                                       \
    PrefixA##_NO_CLASS_ID = FirstIdA,                                      \
    ListA(EBS_CLASS_ROW_ID_, EBS_CLASS_ROW_ID_)                            \
  };                                                                       \
  extern ebs_ClassId                                                       \
      PrefixA##_classIdArrG[1 ListA(EBS_CLASS_ROW_ONE_, EBS_CLASS_ROW_ONE_)]; \
  template <>                                                              \
  struct ebs_ClassTable<((FirstIdA) >> 12)> {                              \
    static ebs_ClassId* rows() { return PrefixA##_classIdArrG; }           \
  };                                                                       \
  int32 PrefixA##_numberOfClasses();                                       \
  ebs_Object* PrefixA##_create(uint32 classIdA);                           \
  void PrefixA##_classRegistryInit();                                      \
  void PrefixA##_init();                                                   \
  extern const ebs_ClassModule PrefixA##_classModuleG

#define EBS_DEFINE_CLASS_MODULE(PrefixA, ListA)                            \
  ebs_ClassId PrefixA##_classIdArrG[] = {                                  \
      ebs_ClassId(PrefixA##_NO_CLASS_ID, #PrefixA "_NoClass",              \
                  #PrefixA "_NoClass"),                                    \
      ListA(EBS_CLASS_ROW_ENTRY_, EBS_CLASS_ROW_ENTRY_)};                  \
  static const bool PrefixA##_creatableG[] = {                            \
      false, ListA(EBS_CLASS_ROW_TRUE_, EBS_CLASS_ROW_FALSE_)};            \
  static bool PrefixA##_classRegistryDoneG = false;                        \
  int32 PrefixA##_numberOfClasses() { return PrefixA##_classModuleG.sizeE; } \
  ebs_Object* PrefixA##_create(uint32 classIdA) {                          \
    switch (classIdA) {                                                    \
      ListA(EBS_CLASS_ROW_CASE_, EBS_CLASS_ROW_NO_CASE_) default : break;  \
    }                                                                      \
    ebs_refuseCreate(PrefixA##_classModuleG, classIdA);                    \
  }                                                                        \
  void PrefixA##_classRegistryInit() {                                     \
    if (PrefixA##_classRegistryDoneG) return;                              \
    PrefixA##_classRegistryDoneG = true;                                   \
    ebs_registerClassModule(PrefixA##_classModuleG);                       \
  }                                                                        \
  const ebs_ClassModule PrefixA##_classModuleG = {                         \
      #PrefixA,               PrefixA##_NO_CLASS_ID,                       \
      PrefixA##_classIdArrG,                                               \
      static_cast<int32>(sizeof(PrefixA##_classIdArrG) /                   \
                         sizeof(PrefixA##_classIdArrG[0])),                \
      PrefixA##_creatableG,   PrefixA##_create,                            \
      PrefixA##_init}

#endif  // KERNEL_COMMON_SRC_BASIC_CLASSMODULE_H_
