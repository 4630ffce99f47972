/*
 * Defines the toy module's class registry, its one-time initialisation, and how a toy point is
 * compared and stored.
 */
#include "Kernel/common/src/Basic/testing/ToyModule.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Stream/Field.h"

EBS_DEFINE_CLASS_MODULE(e30, E30_CLASS_LIST);

void e30_init() {
  static bool done = false;
  if (done) return;
  // Set before the calls below, so a nested call returns at once.
  done = true;
  ebs_init();
  e30_classRegistryInit();
}

bool e30_ToyPoint::operator==(const ebs_Object& objectA) const {
  // Gives null for an unrelated class, which then compares unequal.
  const e30_ToyPoint* other = as<e30_ToyPoint>(objectA, e30_TOY_POINT_ID);
  return other != nullptr && other->xE == xE && other->yE == yE;
}

esm_OutStream& e30_ToyPoint::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "x", xE);
  esm_writeField(outA, "y", yE);
  return outA;
}

esm_InStream& e30_ToyPoint::readData(esm_InStream& inA) {
  esm_readField(inA, "x", xE);
  esm_readField(inA, "y", yE);
  return inA;
}
