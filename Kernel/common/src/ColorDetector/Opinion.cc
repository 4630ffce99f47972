/*
 * Resets, rates and stores the outcome of evaluating one patch.
 */
#include "Kernel/common/src/ColorDetector/Opinion.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/ColorDetector/Functions.h"
#include "Kernel/common/src/Stream/Field.h"

void vcf_Opinion::reset() {
  activityE = 0;
  stageE = 0;
  stagesE = 0;
  // Differs from the 0 of a newly constructed opinion, which would mean that every evaluated stage
  // was passed.
  statusE = -1;
  confidenceE = 0;
}

float vcf_Opinion::globalConfidence() const {
  // With confidence 0 the logit term vanishes, so 3 passed stages give 3.5.
  const double n = statusE > 0 ? stagesE : stageE;
  return static_cast<float>(0.5 * vcf_logit(0.001 * confidenceE) + n + 0.5);
}

esm_OutStream& vcf_Opinion::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "activity =   ", activityE);
  esm_writeAligned(outA, "stage =      ", stageE);
  esm_writeAligned(outA, "stages =     ", stagesE);
  esm_writeAligned(outA, "status =     ", statusE);
  esm_writeAligned(outA, "confidence = ", confidenceE);
  return outA;
}

esm_InStream& vcf_Opinion::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Read into a local first, so a field that fails to read leaves this opinion unchanged.
  vcf_Opinion read;
  esm_readField(inA, "activity", read.activityE);
  esm_readField(inA, "stage", read.stageE);
  esm_readField(inA, "stages", read.stagesE);
  esm_readField(inA, "status", read.statusE);
  esm_readField(inA, "confidence", read.confidenceE);
  *this = read;
  return inA;
}
