#include "Kernel/common/src/Basic/ClassRegistry.h"

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/FloatArrArr.h"
#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/Basic/Phase.h"
#include "Kernel/common/src/Basic/Job.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ObjectStack.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/StringArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/StdStream.h"

// Parents named by later rows (the collections) are linked all the same:
// registration looks parents up in the whole table.
ebs_ClassId ebs_classIdArrG[48] = {
    ebs_ClassId(0, "ebs_NoClass", "ebs_NoClass"),
    ebs_ClassId(1, "ebs_AbsPhaseArr", "ebs_Object"),
    ebs_ClassId(2, "ebs_BoolArr", "ebs_Object"),
    ebs_ClassId(3, "ebs_ByteArr", "ebs_Object"),
    ebs_ClassId(4, "ebs_Command", "ebs_NoClass"),
    ebs_ClassId(5, "ebs_ComplexArr", "ebs_Object"),
    ebs_ClassId(6, "ebs_DoubleArr", "ebs_Object"),
    ebs_ClassId(7, "ebs_FloatArr", "ebs_Object"),
    ebs_ClassId(8, "ebs_FloatArrArr", "ebs_Object"),
    ebs_ClassId(9, "ebs_FloatArrArrArr", "ebs_Object"),
    ebs_ClassId(10, "ebs_IntArr", "ebs_Object"),
    ebs_ClassId(11, "ebs_Object", "ebs_NoClass"),
    ebs_ClassId(12, "ebs_RGBByteArr", "ebs_NoClass"),
    ebs_ClassId(13, "ebs_ShortArr", "ebs_Object"),
    ebs_ClassId(14, "ebs_String", "ebs_NoClass"),
    ebs_ClassId(15, "ebs_Time", "ebs_NoClass"),
    ebs_ClassId(16, "ebs_IntAssoc", "ebs_Object"),
    ebs_ClassId(17, "ebs_DataCarrier", "ebs_Object"),
    ebs_ClassId(18, "ebs_WString", "ebs_NoClass"),
    ebs_ClassId(19, "removed", "ebs_NoClass"),
    ebs_ClassId(20, "ebs_Reserved20", "ebs_NoClass"),
    ebs_ClassId(21, "ebs_ObjectList", "ebs_ObjectCollection"),
    ebs_ClassId(22, "ebs_ObjectArr", "ebs_ObjectCollection"),
    ebs_ClassId(23, "ebs_ObjectRef", "ebs_NoClass"),
    ebs_ClassId(24, "ebs_ObjectFRef", "ebs_NoClass"),
    ebs_ClassId(25, "ebs_FloatObj", "ebs_Object"),
    ebs_ClassId(26, "ebs_IntObj", "ebs_Object"),
    ebs_ClassId(27, "ebs_StringObj", "ebs_Object"),
    ebs_ClassId(28, "ebs_StringListObj", "ebs_Object"),
    ebs_ClassId(29, "ebs_BoolObj", "ebs_Object"),
    ebs_ClassId(30, "ebs_ObjectFList", "ebs_ObjectCollection"),
    ebs_ClassId(31, "ebs_DoubleObj", "ebs_Object"),
    ebs_ClassId(32, "ebs_ObjectSet", "ebs_ObjectCollection"),
    ebs_ClassId(33, "ebs_ObjectCollection", "ebs_Object"),
    ebs_ClassId(34, "ebs_CodeVersion", "ebs_Object"),
    ebs_ClassId(35, "ebs_Int64Arr", "ebs_Object"),
    ebs_ClassId(36, "ebs_StringArr", "ebs_Object"),
    ebs_ClassId(37, "ebs_Int64Obj", "ebs_Object"),
    ebs_ClassId(38, "ebs_Test", "ebs_Object"),
    ebs_ClassId(39, "ebs_ObjectSSet", "ebs_ObjectArr"),
    ebs_ClassId(40, "ebs_ObjectSSetTest", "ebs_Test"),
    ebs_ClassId(41, "ebs_ObjectISet", "ebs_ObjectArr"),
    ebs_ClassId(42, "ebs_ObjectISetTest", "ebs_Test"),
    ebs_ClassId(43, "ebs_Job", "ebs_Object"),
    ebs_ClassId(44, "ebs_JobResult", "ebs_Object"),
    ebs_ClassId(45, "ebs_Processor", "ebs_Object"),
    ebs_ClassId(46, "ebs_CallbackProcessor", "ebs_Processor"),
    ebs_ClassId(47, "ebs_ObjectStack", "ebs_Object"),
};

namespace {

const int32 kBaseClasses = 48;

ebs_ClassId vbs_classIdArrG[1] = {
    ebs_ClassId(0x400000, "vbs_NoClass", "vbs_NoClass"),
};

bool classRegistryDoneG = false;
bool initDoneG = false;
bool vbsClassRegistryDoneG = false;
bool vbsInitDoneG = false;

}  // namespace

int32 ebs_numberOfClasses() { return kBaseClasses; }

ebs_Object* ebs_create(uint32 classIdA) {
  switch (classIdA) {
    case ebs_ABS_PHASE_ARR_ID:
      return new ebs_AbsPhaseArr();
    case ebs_COMPLEX_ARR_ID:
      return new ebs_ComplexArr();
    case ebs_FLOAT_ARR_ARR_ID:
      return new ebs_FloatArrArr();
    case ebs_FLOAT_ARR_ARR_ARR_ID:
      return new ebs_FloatArrArrArr();
    case ebs_BOOL_ARR_ID:
      return new ebs_BoolArr();
    case ebs_BYTE_ARR_ID:
      return new ebs_ByteArr();
    case ebs_DOUBLE_ARR_ID:
      return new ebs_DoubleArr();
    case ebs_FLOAT_ARR_ID:
      return new ebs_FloatArr();
    case ebs_INT_ARR_ID:
      return new ebs_IntArr();
    case ebs_SHORT_ARR_ID:
      return new ebs_ShortArr();
    case ebs_FLOAT_OBJ_ID:
      return new ebs_FloatObj();
    case ebs_INT_OBJ_ID:
      return new ebs_IntObj();
    case ebs_STRING_OBJ_ID:
      return new ebs_StringObj();
    case ebs_STRING_LIST_OBJ_ID:
      return new ebs_StringListObj();
    case ebs_STRING_ARR_ID:
      return new ebs_StringArr();
    case ebs_INT_ASSOC_ID:
      return new ebs_IntAssoc();
    case ebs_OBJECT_LIST_ID:
      return new ebs_ObjectList();
    case ebs_OBJECT_ARR_ID:
      return new ebs_ObjectArr();
    case ebs_OBJECT_FLIST_ID:
      return new ebs_ObjectFList();
    case ebs_OBJECT_SET_ID:
      return new ebs_ObjectSet();
    case ebs_OBJECT_SSET_ID:
      return new ebs_ObjectSSet();
    case ebs_OBJECT_ISET_ID:
      return new ebs_ObjectISet();
    case ebs_OBJECT_STACK_ID:
      return new ebs_ObjectStack();
    case ebs_PROCESSOR_ID:
      return new ebs_Processor();
    case ebs_CALLBACK_PROCESSOR_ID:
      return new ebs_CallbackProcessor();
    case ebs_BOOL_OBJ_ID:
      return new ebs_BoolObj();
    case ebs_DOUBLE_OBJ_ID:
      return new ebs_DoubleObj();
    case ebs_CODE_VERSION_ID:
      return new ebs_CodeVersion();
    case ebs_INT64_ARR_ID:
      return new ebs_Int64Arr();
    case ebs_INT64_OBJ_ID:
      return new ebs_Int64Obj();
    default:
      break;
  }
  if ((classIdA & 0xfff) < static_cast<uint32>(kBaseClasses)) {
    throw ert_Error(
        "ebs_Object* ebs_create( uint32 classIdA ): creation of class '%s' is "
        "disabled or not implemented",
        ebs_classIdArrG[classIdA & 0xfff].nameE);
  }
  throw ert_Error(
      "ebs_Object* ebs_create( uint32 classIdA ): cannot create class of type "
      "number '%i' class is not registred",
      static_cast<int32>(classIdA));
}

void ebs_classRegistryInit() {
  if (classRegistryDoneG) return;
  classRegistryDoneG = true;
  ebs_registerLib(0, ebs_classIdArrG, kBaseClasses, ebs_create);
}

void ebs_init() {
  if (initDoneG) return;
  initDoneG = true;
  esm_init();
  ebs_classRegistryInit();
  ebs_Phase::initLookups();
}

int32 vbs_numberOfClasses() { return 1; }

ebs_Object* vbs_create(uint32 classIdA) {
  if ((classIdA & 0xfff) == 0) {
    throw ert_Error(
        "ebs_Object* vbs_create( uint32 classIdA ): creation of class '%s' is "
        "disabled or not implemented",
        "vbs_NoClass");
  }
  throw ert_Error(
      "ebs_Object* vbs_create( uint32 classIdA ): cannot create class of type "
      "number '%u' class is not registred",
      classIdA);
}

void vbs_classRegistryInit() {
  if (vbsClassRegistryDoneG) return;
  vbsClassRegistryDoneG = true;
  vbs_registerLib(1024, vbs_classIdArrG, 1, vbs_create);
}

void vbs_init() {
  if (vbsInitDoneG) return;
  vbsInitDoneG = true;
  ebs_init();
  vbs_classRegistryInit();
}
