/*
 * Checks, scores and stores a cascade of quad atoms, leaving the stage loop and the staged fields
 * to the shared base templates. Atoms are scored on a patch's integral tables, so they must lie
 * inside the patch size; reading enforces this before the cascade is replaced.
 */
#include "Kernel/common/src/LocalFeature/CompactQuadFeature.h"

void vlf_CompactQuadData::checkIntegrity(int32 patchWidthA,
                                         int32 patchHeightA) const {
  if (!fits(patchWidthA, patchHeightA)) {
    throw ert_Error(
        "void vlf_CompactQuadData::checkIntegrity( int32 patchWidthA, int32 "
        "patchHeightA ) const:\nIntegrity test failed");
  }
}

void vlf_CompactQuadFeature::checkIntegrity() const {
  for (const vlf_CompactQuadData& atom : atomArrE) {
    atom.checkIntegrity(patchWidthE, patchHeightE);
  }
  // Equality passes: a cascade of 10 stages may run all 10, but not 11.
  if (activeStagesE > stages()) {
    throw ert_Error("%s:\nactiveStagesE > stageSizeArrE.size()",
                    "void vlf_CompactQuadFeature::checkIntegrity() const");
  }
}

void vlf_CompactQuadFeature::transformAtom(vlf_CompactQuadData& atomA,
                                           Turn turnA) const {
  turnAtom(atomA, turnA);
}

float vlf_CompactQuadFeature::atomActivity(const vlf_CompactQuadData& atomA,
                                           const vlf_Patch& patchA) const {
  // The row width of the integral tables serves as the stride; the atom then maps its response to
  // an activity.
  return atomA.activity(atomA.response(patchA.sumE, patchA.sqSumE,
                                       static_cast<uint32>(patchA.intWidthE),
                                       minVarianceE));
}

int32 vlf_CompactQuadFeature::evaluate(const vlf_Patch& patchA,
                                       vlf_Opinion& opinionA) const {
  return evaluateFloat(patchA, opinionA, nullptr);
}

float vlf_CompactQuadFeature::activity(const vlf_Patch& patchA) const {
  return activityFloat(patchA);
}

esm_OutStream& vlf_CompactQuadFeature::writeData(esm_OutStream& outA) const {
  // Labels and order have to match readData, which names the same fields without the padding.
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =    ", patchWidthE);
  esm_writeAligned(outA, "patch height =   ", patchHeightE);
  esm_writeAligned(outA, "min variance =   ", minVarianceE);
  writeStaged(outA,
              {"stage size arr = ", nullptr, "rej thr arr =    ",
               "fpr arr =        ", "specs =          ", "active stages = "},
              nullptr);
  return outA;
}

esm_InStream& vlf_CompactQuadFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Everything is read into a local object, so an exception while reading or checking leaves this
  // cascade as it was.
  vlf_CompactQuadFeature read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "min variance", read.minVarianceE);
  readStaged(inA, read, nullptr);
  // Table lookups in vlf_CompactQuadData::at have no bounds check, so an atom that leaves the
  // patch must be refused here.
  read.checkIntegrity();
  *this = read;
  return inA;
}
