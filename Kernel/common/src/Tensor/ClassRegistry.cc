#include "Kernel/common/src/Tensor/ClassRegistry.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/Creatable.h"

// Parents named by later rows are linked all the same: registration looks
// parents up in the whole table.
ebs_ClassId ets_classIdArrG[52] = {
    ebs_ClassId(0x1000, "ets_NoClass", "ets_NoClass"),
    ebs_ClassId(0x1001, "ets_AbsPhaseVec", "ebs_AbsPhaseArr"),
    ebs_ClassId(0x1002, "removed", "ets_NoClass"),
    ebs_ClassId(0x1003, "ets_ComplexMat", "ets_NoClass"),
    ebs_ClassId(0x1004, "ets_ComplexVec", "ebs_ComplexArr"),
    ebs_ClassId(0x1005, "ets_Double2DMat", "ets_NoClass"),
    ebs_ClassId(0x1006, "ets_Double2DVec", "ets_NoClass"),
    ebs_ClassId(0x1007, "ets_Double3DMat", "ets_NoClass"),
    ebs_ClassId(0x1008, "ets_Double3DVec", "ets_NoClass"),
    ebs_ClassId(0x1009, "ets_DoubleVec", "ebs_DoubleArr"),
    ebs_ClassId(0x100A, "ets_Float2DMat", "ets_VectorMap2D"),
    ebs_ClassId(0x100B, "ets_Float2DVec", "ets_NoClass"),
    ebs_ClassId(0x100C, "ets_Float2DVecArr", "ebs_Object"),
    ebs_ClassId(0x100D, "ets_Float3DMat", "ets_VectorMap3D"),
    ebs_ClassId(0x100E, "ets_Float3DMatArr", "ebs_Object"),
    ebs_ClassId(0x100F, "ets_Float3DVec", "ets_NoClass"),
    ebs_ClassId(0x1010, "ets_Float3DVecArr", "ebs_Object"),
    ebs_ClassId(0x1011, "ets_FloatMat", "ets_FloatVecArr"),
    ebs_ClassId(0x1012, "ets_FloatPolygon", "ets_Float2DVecArr"),
    ebs_ClassId(0x1013, "ets_FloatRect", "ebs_Object"),
    ebs_ClassId(0x1014, "ets_FloatVec", "ebs_FloatArr"),
    ebs_ClassId(0x1015, "ets_Int2DVec", "ets_NoClass"),
    ebs_ClassId(0x1016, "ets_Int2DVecArr", "ebs_Object"),
    ebs_ClassId(0x1017, "ets_Int3DVec", "ets_NoClass"),
    ebs_ClassId(0x1018, "ets_Int3DVecArr", "ebs_Object"),
    ebs_ClassId(0x1019, "ets_IntPolygon", "ets_Int2DVecArr"),
    ebs_ClassId(0x101A, "ets_IntRect", "ebs_Object"),
    ebs_ClassId(0x101B, "ets_FloatAlt", "ets_VectorMap"),
    ebs_ClassId(0x101C, "ets_Line", "ets_NoClass"),
    ebs_ClassId(0x101D, "ets_FloatVecArr", "ets_VectorMap"),
    ebs_ClassId(0x101E, "ets_FloatRectObj", "ebs_Object"),
    ebs_ClassId(0x101F, "ets_Float2DAlt", "ets_VectorMap2D"),
    ebs_ClassId(0x1020, "ets_Float3DAlt", "ets_VectorMap3D"),
    ebs_ClassId(0x1021, "ets_VectorMap2D", "ebs_Object"),
    ebs_ClassId(0x1022, "ets_VectorMap3D", "ebs_Object"),
    ebs_ClassId(0x1023, "ets_VectorMap", "ebs_Object"),
    ebs_ClassId(0x1024, "ets_SparseMat", "ets_VectorMap"),
    ebs_ClassId(0x1025, "ets_SparseAlt", "ets_VectorMap"),
    ebs_ClassId(0x1026, "ets_CompactVec", "ebs_Object"),
    ebs_ClassId(0x1027, "ets_CompactMat", "ets_VectorMap"),
    ebs_ClassId(0x1028, "ets_CompactAlt", "ets_VectorMap"),
    ebs_ClassId(0x1029, "ets_ScalarRelation", "ebs_Object"),
    ebs_ClassId(0x102A, "ets_Normalizer", "ets_VectorMap"),
    ebs_ClassId(0x102B, "ets_VectorMapArr", "ets_VectorMap"),
    ebs_ClassId(0x102C, "ets_VectorMap2DArr", "ets_VectorMap2D"),
    ebs_ClassId(0x102D, "ets_ScalarMap", "ebs_Object"),
    ebs_ClassId(0x102E, "ets_VectorRelation", "ebs_Object"),
    ebs_ClassId(0x102F, "ets_DoubleVecArr", "ebs_Object"),
    ebs_ClassId(0x1030, "ets_DoubleMat", "ets_DoubleVecArr"),
    ebs_ClassId(0x1031, "ets_ScalarOperator", "ebs_Object"),
    ebs_ClassId(0x1032, "ets_FlagOperator", "ebs_Object"),
    ebs_ClassId(0x1033, "ets_Triangle3D", "ebs_Object"),};

namespace {

const int32 kClasses = 52;
bool classRegistryDoneG = false;
bool initDoneG = false;

}  // namespace

int32 ets_numberOfClasses() { return kClasses; }

ebs_Object* ets_create(uint32 classIdA) {
  if (ebs_Object* made = ets_createBuilt(classIdA)) return made;
  uint32 index = classIdA & 0xfff;
  if (index < static_cast<uint32>(kClasses)) {
    throw ert_Error(
        "ebs_Object* ets_create( uint32 classIdA ): creation of class '%s' is "
        "disabled or not implemented",
        ets_classIdArrG[index].nameE);
  }
  throw ert_Error(
      "ebs_Object* ets_create( uint32 classIdA ): cannot create class of type "
      "number '%u' class is not registred",
      classIdA);
}

void ets_classRegistryInit() {
  if (classRegistryDoneG) return;
  classRegistryDoneG = true;
  ebs_registerLib(1, ets_classIdArrG, kClasses, ets_create);
}

void ets_init() {
  if (initDoneG) return;
  initDoneG = true;
  ebs_init();
  ets_classRegistryInit();
}
