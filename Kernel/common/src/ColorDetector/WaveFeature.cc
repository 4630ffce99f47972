/*
 * Connects the wave atoms to the shared staged cascade: it supplies the calls that turn, check and
 * evaluate one atom, and the stored form of the whole cascade. Evaluation takes the atom's
 * response from the patch's integral tables and turns it into an activity, and acceptance
 * thresholds can end the run early. colsE is held by the cascade and passed to the atoms when they
 * need it.
 */
#include "Kernel/common/src/ColorDetector/WaveFeature.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "Kernel/common/src/ColorDetector/Functions.h"
#include "Kernel/common/src/ColorDetector/Patch.h"

const std::array<float, 256>& vcf_sin256TblG = vde_staged::vde_sin256TblG;
const std::array<float, 257>& vcf_gauss257TblG = vde_staged::vde_gauss257TblG;

void vcf_WaveData::checkIntegrity(int32 patchWidthA, int32 patchHeightA,
                                  int32 colsA) const {
  if (!inside(patchWidthA, patchHeightA, colsA)) {
    throw ert_Error(
        "void vcf_WaveData::checkIntegrity( int32 patchWidthA, int32 "
        "patchHeightA, int32 colsA ) const:\nIntegrity test failed");
  }
}

void vcf_WaveFeature::transformAtom(vcf_WaveData& atomA, Turn turnA) const {
  turnAtom(atomA, turnA, colsE);
}

float vcf_WaveFeature::atomActivity(const vcf_WaveData& atomA,
                                    const vcf_Patch& patchA) const {
  // Weight of one cell in the mean over colsE x colsE cells, 1/9 for three columns.
  const float meanWeight =
      static_cast<float>(1.0 / (static_cast<double>(colsE) * colsE));
  return atomA.activity(atomA.response(patchA.linE, patchA.sqrE,
                                       static_cast<uint32>(patchA.intWidthE),
                                       colsE, minVarianceE, meanWeight));
}

int32 vcf_WaveFeature::evaluate(const vcf_Patch& patchA,
                                vcf_Opinion& opinionA) const {
  // Reaching a stage's acceptance threshold ends the run with result 1.
  return evaluateAccepting(patchA, opinionA, accThrArrE);
}

float vcf_WaveFeature::activity(const vcf_Patch& patchA) const {
  return activityFloat(patchA);
}

esm_OutStream& vcf_WaveFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =    ", patchWidthE);
  esm_writeAligned(outA, "patch height =   ", patchHeightE);
  esm_writeAligned(outA, "min variance =   ", minVarianceE);
  esm_writeAligned(outA, "cols =           ", colsE);
  writeStaged(outA,
              {"stage size arr = ", "acc thr arr =    ", "rej thr arr =    ",
               "fpr arr =        ", "specs =          ", "active stages =  "},
              &accThrArrE);
  return outA;
}

esm_InStream& vcf_WaveFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Fields are gathered in a local cascade, so a stream error midway leaves this one unchanged.
  vcf_WaveFeature read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "min variance", read.minVarianceE);
  esm_readField(inA, "cols", read.colsE);
  readStaged(inA, read, &read.accThrArrE);
  // Data stored without acceptance thresholds gets the largest float for each rejection threshold,
  // which lets such a cascade run to its end.
  fillAcceptance(read.accThrArrE, read.rejThrArrE);
  *this = read;
  // Tests the members of this object, so it has to follow the assignment.
  checkIntegrity();
  return inA;
}
