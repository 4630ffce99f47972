/*
 * Stores and compares the learning parameters. Each class writes a version line of its own, the
 * base part before the derived one, and reading follows the same order, so a field added or moved
 * on one side must change on the other.
 */
#include "Kernel/common/src/Net/LearnParam.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const int32 kLearnParamVersion = 100;

}  // namespace

esm_OutStream& enn_LearnParam::writeData(esm_OutStream& outA) const {
  esm_writeAligned(outA, "enn_LearnParam version = ",
                   ebs_Version(kLearnParamVersion));
  return outA;
}

esm_InStream& enn_LearnParam::readData(esm_InStream& inA) {
  if (inA.text()) inA.check("enn_LearnParam version =");
  ebs_Version(inA, ebs_Version(kLearnParamVersion), pid());
  return inA;
}

// The base comparison runs first because the cast is unchecked and relies on it to turn away other
// classes. The factors must match exactly, without tolerance.
bool enn_MlpLearnParam::operator==(const ebs_Object& objectA) const {
  if (!ebs_Object::operator==(objectA)) return false;
  const auto& other = static_cast<const enn_MlpLearnParam&>(objectA);
  return learnFactorE == other.learnFactorE &&
         decayFactorE == other.decayFactorE &&
         momentumFactorE == other.momentumFactorE;
}

esm_OutStream& enn_MlpLearnParam::writeData(esm_OutStream& outA) const {
  enn_LearnParam::writeData(outA);
  esm_writeAligned(outA, "enn_MlpLearnParam version = ",
                   ebs_Version(kLearnParamVersion));
  esm_writeAligned(outA, "learn factor =     ", learnFactorE);
  esm_writeAligned(outA, "decay factor =    ", decayFactorE);
  esm_writeAligned(outA, "momentum factor = ", momentumFactorE);
  return outA;
}

esm_InStream& enn_MlpLearnParam::readData(esm_InStream& inA) {
  enn_LearnParam::readData(inA);
  if (inA.text()) inA.check("enn_MlpLearnParam version =");
  ebs_Version(inA, ebs_Version(kLearnParamVersion), pid());
  // Collected in locals, so init receives all three factors together after the last one has been
  // read.
  float learn = 0, decay = 0, momentum = 0;
  esm_readField(inA, "learn factor", learn);
  esm_readField(inA, "decay factor", decay);
  esm_readField(inA, "momentum factor", momentum);
  init(learn, decay, momentum);
  return inA;
}
