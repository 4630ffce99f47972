/*
 * Fixes which classes the base library and the vision base module know, and under which ids. Each
 * list macro is the single source for a module: the declaring macro here turns it into the row
 * enum and the table's size, and the defining macro in the .cc turns the same list into rows,
 * creator and descriptor, so these cannot drift apart. The rows become usable for lookups by name
 * and for parent tests only after ebs_init or vbs_init has registered them; vbs_init runs ebs_init
 * first, so calling it covers both.
 */
#ifndef KERNEL_COMMON_SRC_BASIC_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_BASIC_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/Registry.h"

// The base library's classes (branch 0, library 0): a class id of this
// library equals its row. CLASS rows are created by ebs_create, ROW rows are
// refused. Parents named by later rows (the collections) are linked all the
// same: registration looks parents up in the whole table.
#define EBS_CLASS_LIST(CLASS, ROW) \
  CLASS(ebs_ABS_PHASE_ARR_ID, ebs_AbsPhaseArr, ebs_Object)               \
  CLASS(ebs_BOOL_ARR_ID, ebs_BoolArr, ebs_Object)                        \
  CLASS(ebs_BYTE_ARR_ID, ebs_ByteArr, ebs_Object)                        \
  ROW(ebs_COMMAND_ID, ebs_Command, ebs_NoClass)                          \
  CLASS(ebs_COMPLEX_ARR_ID, ebs_ComplexArr, ebs_Object)                  \
  CLASS(ebs_DOUBLE_ARR_ID, ebs_DoubleArr, ebs_Object)                    \
  CLASS(ebs_FLOAT_ARR_ID, ebs_FloatArr, ebs_Object)                      \
  CLASS(ebs_FLOAT_ARR_ARR_ID, ebs_FloatArrArr, ebs_Object)               \
  CLASS(ebs_FLOAT_ARR_ARR_ARR_ID, ebs_FloatArrArrArr, ebs_Object)        \
  CLASS(ebs_INT_ARR_ID, ebs_IntArr, ebs_Object)                          \
  ROW(ebs_OBJECT_ID, ebs_Object, ebs_NoClass)                            \
  ROW(ebs_RGB_BYTE_ARR_ID, ebs_RGBByteArr, ebs_NoClass)                  \
  CLASS(ebs_SHORT_ARR_ID, ebs_ShortArr, ebs_Object)                      \
  ROW(ebs_STRING_ID, ebs_String, ebs_NoClass)                            \
  ROW(ebs_TIME_ID, ebs_Time, ebs_NoClass)                                \
  CLASS(ebs_INT_ASSOC_ID, ebs_IntAssoc, ebs_Object)                      \
  ROW(ebs_DATA_CARRIER_ID, ebs_DataCarrier, ebs_Object)                  \
  ROW(ebs_WSTRING_ID, ebs_WString, ebs_NoClass)                          \
  ROW(ebs_REMOVED_ID, removed, ebs_NoClass)                              \
  ROW(ebs_RESERVED_ID, ebs_Reserved20, ebs_NoClass)                      \
  CLASS(ebs_OBJECT_LIST_ID, ebs_ObjectList, ebs_ObjectCollection)        \
  CLASS(ebs_OBJECT_ARR_ID, ebs_ObjectArr, ebs_ObjectCollection)          \
  ROW(ebs_OBJECT_REF_ID, ebs_ObjectRef, ebs_NoClass)                     \
  ROW(ebs_OBJECT_FREF_ID, ebs_ObjectFRef, ebs_NoClass)                   \
  CLASS(ebs_FLOAT_OBJ_ID, ebs_FloatObj, ebs_Object)                      \
  CLASS(ebs_INT_OBJ_ID, ebs_IntObj, ebs_Object)                          \
  CLASS(ebs_STRING_OBJ_ID, ebs_StringObj, ebs_Object)                    \
  CLASS(ebs_STRING_LIST_OBJ_ID, ebs_StringListObj, ebs_Object)           \
  CLASS(ebs_BOOL_OBJ_ID, ebs_BoolObj, ebs_Object)                        \
  CLASS(ebs_OBJECT_FLIST_ID, ebs_ObjectFList, ebs_ObjectCollection)      \
  CLASS(ebs_DOUBLE_OBJ_ID, ebs_DoubleObj, ebs_Object)                    \
  CLASS(ebs_OBJECT_SET_ID, ebs_ObjectSet, ebs_ObjectCollection)          \
  ROW(ebs_OBJECT_COLLECTION_ID, ebs_ObjectCollection, ebs_Object)        \
  CLASS(ebs_CODE_VERSION_ID, ebs_CodeVersion, ebs_Object)                \
  CLASS(ebs_INT64_ARR_ID, ebs_Int64Arr, ebs_Object)                      \
  CLASS(ebs_STRING_ARR_ID, ebs_StringArr, ebs_Object)                    \
  CLASS(ebs_INT64_OBJ_ID, ebs_Int64Obj, ebs_Object)                      \
  ROW(ebs_TEST_ID, ebs_Test, ebs_Object)                                 \
  CLASS(ebs_OBJECT_SSET_ID, ebs_ObjectSSet, ebs_ObjectArr)               \
  ROW(ebs_OBJECT_SSET_TEST_ID, ebs_ObjectSSetTest, ebs_Test)             \
  CLASS(ebs_OBJECT_ISET_ID, ebs_ObjectISet, ebs_ObjectArr)               \
  ROW(ebs_OBJECT_ISET_TEST_ID, ebs_ObjectISetTest, ebs_Test)             \
  ROW(ebs_JOB_ID, ebs_Job, ebs_Object)                                   \
  ROW(ebs_JOB_RESULT_ID, ebs_JobResult, ebs_Object)                      \
  CLASS(ebs_PROCESSOR_ID, ebs_Processor, ebs_Object)                     \
  CLASS(ebs_CALLBACK_PROCESSOR_ID, ebs_CallbackProcessor, ebs_Processor) \
  CLASS(ebs_OBJECT_STACK_ID, ebs_ObjectStack, ebs_Object)

// Only the placeholder gets an explicit value, 0; the enum numbers the other rows by position, so
// ebs_ObjectArr on the 22nd line is id 22. Binary streams carry these numbers, so inserting,
// removing or reordering lines would make stored data name other classes. New classes go at the
// end, and a retired one keeps its line as a ROW, as row 19 does. The array size is 1 plus one per
// line, here 48. The library's key is 0 >> 12, so ebs_classOf<22>() reaches row 22 through
// ebs_ClassTable<0>.
EBS_DECLARE_CLASS_MODULE(ebs, 0, EBS_CLASS_LIST);

// Once only: the stream module, the base library's registration and the
// phase tables. Every kernel start-up begins here.
void ebs_init();

// The vision branch's base module: a table with its placeholder only.
#define VBS_CLASS_LIST(CLASS, ROW)
// 0x400000 is 1 << 22: branch 1, library 0, index 0. With an empty list the table has one row and
// vbs_create has no case to match, so it refuses whatever id it gets. A first class added to the
// list would become 0x400001.
EBS_DECLARE_CLASS_MODULE(vbs, 0x400000, VBS_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_BASIC_CLASSREGISTRY_H_
