/*
 * Checks, evaluates and stores a boosted cascade of wave atoms. Evaluation goes to the shared
 * staged cascade code together with the acceptance thresholds, and atomActivity gives one atom's
 * value by passing the patch's sum and squared-sum tables through response() and then activity().
 * Writing and reading follow the same field order, and a feature that has been read must pass
 * checkIntegrity before it replaces the current one.
 */
#include "Kernel/common/src/LocalFeature/CompactWaveFeature.h"

const std::array<float, 256>& vlf_sin256TblG = vde_staged::vde_sin256TblG;
const std::array<float, 257>& vlf_gauss257TblG = vde_staged::vde_gauss257TblG;

void vlf_CompactWaveData::checkIntegrity(int32 patchWidthA, int32 patchHeightA,
                                         int32 colsA) const {
  if (!fits(patchWidthA, patchHeightA, colsA)) {
    throw ert_Error(
        "void vlf_CompactWaveData::checkIntegrity( int32 patchWidthA, int32 "
        "patchHeightA ) const:\nIntegrity test failed");
  }
}

void vlf_CompactWaveFeature::checkIntegrity() const {
  static const char kSignature[] =
      "void vlf_CompactWaveFeature::checkIntegrity() const";
  // Atoms on a grid without cells have no mean cell sum to compare with.
  if (!atomArrE.empty() && colsE < 1) {
    throw ert_Error("%s:\ncols (%i) < 1 with %i atoms", kSignature, colsE,
                    static_cast<int32>(atomArrE.size()));
  }
  for (const vlf_CompactWaveData& atom : atomArrE) {
    atom.checkIntegrity(patchWidthE, patchHeightE, colsE);
  }
  // Fewer active stages than stored ones are allowed: with 5 stages a count of 5 passes and 6
  // throws.
  if (activeStagesE > stages()) {
    throw ert_Error("%s:\nactiveStagesE > stageSizeArrE.size()", kSignature);
  }
}

void vlf_CompactWaveFeature::transformAtom(vlf_CompactWaveData& atomA,
                                           Turn turnA) const {
  turnAtom(atomA, turnA, colsE);
}

float vlf_CompactWaveFeature::atomActivity(const vlf_CompactWaveData& atomA,
                                           const vlf_Patch& patchA) const {
  // The product is formed in double, so a large cols cannot overflow int32; cols 4 gives 1/16 =
  // 0.0625. Zero cols would give infinity, which checkIntegrity rules out once there are atoms.
  const float invCells =
      static_cast<float>(1.0 / (static_cast<double>(colsE) * colsE));
  return atomA.activity(atomA.response(patchA.sumE, patchA.sqSumE,
                                       static_cast<uint32>(patchA.intWidthE),
                                       colsE, minVarianceE, invCells));
}

int32 vlf_CompactWaveFeature::evaluate(const vlf_Patch& patchA,
                                       vlf_Opinion& opinionA) const {
  return evaluateAccepting(patchA, opinionA, accThrArrE);
}

float vlf_CompactWaveFeature::activity(const vlf_Patch& patchA) const {
  return activityFloat(patchA);
}

esm_OutStream& vlf_CompactWaveFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =    ", patchWidthE);
  esm_writeAligned(outA, "patch height =   ", patchHeightE);
  esm_writeAligned(outA, "min variance =   ", minVarianceE);
  esm_writeAligned(outA, "cols =           ", colsE);
  writeStaged(outA,
              {"stage size arr = ", "acc thr arr =    ", "rej thr arr =    ",
               "fpr arr = ", "specs =   ", "active stages = "},
              &accThrArrE);
  return outA;
}

esm_InStream& vlf_CompactWaveFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Fields go into a fresh object, so an exception while reading or checking leaves this feature
  // unchanged.
  vlf_CompactWaveFeature read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "min variance", read.minVarianceE);
  esm_readField(inA, "cols", read.colsE);
  readStaged(inA, read, &read.accThrArrE);
  // Takes the rejection thresholds as well, so it must follow readStaged, which reads both arrays.
  fillAcceptance(read.accThrArrE, read.rejThrArrE);
  read.checkIntegrity();
  *this = read;
  return inA;
}
