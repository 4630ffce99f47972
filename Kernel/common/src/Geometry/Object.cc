/*
 * Supplies the bases of 2D and 3D objects with a family check on assignment, a paint() that
 * throws, and the 3D version record. Derived 3D classes store that record ahead of their own data,
 * so writeData and readData must stay in step.
 */
#include "Kernel/common/src/Geometry/Object.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// In hundredths: 100 is written as 1.00.
const int32 kObject3DVersionG = 100;

}  // namespace

ebs_Object& ege_Object2D::operator=(const ebs_Object& objectA) {
  if (as<ege_Object2D>(objectA, ege_OBJECT2D_ID) != nullptr) return *this;
  // Does not return, so no value follows.
  cannotConvert(objectA, true);
}

void ege_Object2D::paint(const egr_Graphics&, int32, int32) const {
  throw ert_NotImplementedError(
      "ege_Object2D::paint( egr_Graphics&, int32, int32 ): not implemented");
}

ebs_Object& ege_Object3D::operator=(const ebs_Object& objectA) {
  if (as<ege_Object3D>(objectA, ege_OBJECT3D_ID) != nullptr) return *this;
  cannotConvert(objectA, true);
}

void ege_Object3D::paint(const egr_Graphics&, int32, int32) const {
  throw ert_NotImplementedError(
      "ege_Object3D::paint( egr_Graphics&, int32, int32 ): not implemented");
}

esm_OutStream& ege_Object3D::writeData(esm_OutStream& outA) const {
  return esm_writeField(outA, "ege_Object3D version",
                        ebs_Version(kObject3DVersionG));
}

esm_InStream& ege_Object3D::readData(esm_InStream& inA) {
  ebs_Version stored;
  esm_readField(inA, "ege_Object3D version", stored);
  // A stored 1.01 is refused under this base's name, not the derived class's.
  ebs_Version(kObject3DVersionG)
      .checkNewer(stored, ebs_classOf<ege_OBJECT3D_ID>());
  return inA;
}
