/*
 * Compares binarisation settings through a generic object reference and moves them to and from a
 * stream, where the stored version decides which fields are read.
 */
#include "Kernel/common/src/bit_image_detectors/BitParam.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

bool vbf_BitParam::operator==(const ebs_Object& objectA) const {
  const vbf_BitParam* other = as<vbf_BitParam>(objectA, vbf_BIT_PARAM_ID);
  return other != nullptr && operator==(*other);
}

esm_OutStream& vbf_BitParam::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeField(outA, "outer radius", outerRadiusE);
  esm_writeField(outA, "inner radius", innerRadiusE);
  return outA;
}

esm_InStream& vbf_BitParam::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Both values go through locals and reach the members after the last read, so a read that throws
  // halfway leaves the old pair intact.
  int32 outer = 0;
  int32 inner = innerRadiusE;
  if (version < 101) {
    esm_readField(inA, "radius", outer);
  } else {
    esm_readField(inA, "outer radius", outer);
    esm_readField(inA, "inner radius", inner);
  }
  outerRadiusE = outer;
  innerRadiusE = inner;
  return inA;
}
