#ifndef KERNEL_COMMON_SRC_BASIC_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_BASIC_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/Registry.h"

// Rows of the base library's class table (branch 0, library 0): a class id
// of this library equals its row.
enum ebs_ClassRow : uint32 {
  ebs_NO_CLASS_ID = 0,
  ebs_ABS_PHASE_ARR_ID = 1,
  ebs_BOOL_ARR_ID = 2,
  ebs_BYTE_ARR_ID = 3,
  ebs_COMMAND_ID = 4,
  ebs_COMPLEX_ARR_ID = 5,
  ebs_DOUBLE_ARR_ID = 6,
  ebs_FLOAT_ARR_ID = 7,
  ebs_FLOAT_ARR_ARR_ID = 8,
  ebs_FLOAT_ARR_ARR_ARR_ID = 9,
  ebs_INT_ARR_ID = 10,
  ebs_OBJECT_ID = 11,
  ebs_RGB_BYTE_ARR_ID = 12,
  ebs_SHORT_ARR_ID = 13,
  ebs_STRING_ID = 14,
  ebs_TIME_ID = 15,
  ebs_INT_ASSOC_ID = 16,
  ebs_DATA_CARRIER_ID = 17,
  ebs_WSTRING_ID = 18,
  ebs_REMOVED_ID = 19,
  ebs_RESERVED_ID = 20,
  ebs_OBJECT_LIST_ID = 21,
  ebs_OBJECT_ARR_ID = 22,
  ebs_OBJECT_REF_ID = 23,
  ebs_OBJECT_FREF_ID = 24,
  ebs_FLOAT_OBJ_ID = 25,
  ebs_INT_OBJ_ID = 26,
  ebs_STRING_OBJ_ID = 27,
  ebs_STRING_LIST_OBJ_ID = 28,
  ebs_BOOL_OBJ_ID = 29,
  ebs_OBJECT_FLIST_ID = 30,
  ebs_DOUBLE_OBJ_ID = 31,
  ebs_OBJECT_SET_ID = 32,
  ebs_OBJECT_COLLECTION_ID = 33,
  ebs_CODE_VERSION_ID = 34,
  ebs_INT64_ARR_ID = 35,
  ebs_STRING_ARR_ID = 36,
  ebs_INT64_OBJ_ID = 37,
  ebs_TEST_ID = 38,
  ebs_OBJECT_SSET_ID = 39,
  ebs_OBJECT_SSET_TEST_ID = 40,
  ebs_OBJECT_ISET_ID = 41,
  ebs_OBJECT_ISET_TEST_ID = 42,
  ebs_JOB_ID = 43,
  ebs_JOB_RESULT_ID = 44,
  ebs_PROCESSOR_ID = 45,
  ebs_CALLBACK_PROCESSOR_ID = 46,
  ebs_OBJECT_STACK_ID = 47,
};

// The base library's class table (48 rows).
extern ebs_ClassId ebs_classIdArrG[48];

int32 ebs_numberOfClasses();
// The base library's creator: a new default instance of a creatable class;
// ert_Error for every other id.
ebs_Object* ebs_create(uint32 classIdA);
// Once only: registers the base library.
void ebs_classRegistryInit();
// Once only: the stream module, the base library's registration and the
// phase tables. Every kernel start-up begins here.
void ebs_init();

// The vision branch's base module: a table with its placeholder only.
int32 vbs_numberOfClasses();
ebs_Object* vbs_create(uint32 classIdA);
void vbs_classRegistryInit();
void vbs_init();

#endif  // KERNEL_COMMON_SRC_BASIC_CLASSREGISTRY_H_
