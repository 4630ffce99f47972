/*
 * Copies, stores and reads a cascade result and condenses it into one number. A read fills a fresh
 * opinion and assigns it at the end, so a read that throws part way leaves the old values in
 * place.
 */
#include "Kernel/common/src/LocalFeature/Opinion.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/Stream/Field.h"

vlf_Opinion& vlf_Opinion::operator=(const vlf_Opinion& opinionA) {
  activityE = opinionA.activityE;
  stageE = opinionA.stageE;
  stagesE = opinionA.stagesE;
  statusE = opinionA.statusE;
  confidenceE = opinionA.confidenceE;
  hitE = opinionA.hitE;
  return *this;
}

double vlf_Opinion::globalConfidence() const {
  // Early acceptance counts as if the remaining stages had been passed: with 3 of 10 stages done,
  // status 1 takes 10, while status 0 or -1 takes 3.
  const uint32 n = statusE > 0 ? stagesE : stageE;
  const float x = confidenceE * 0.001f;
  return static_cast<double>(n) + 0.5 + 0.5 * vlf_logit(x);
}

esm_OutStream& vlf_Opinion::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "activity =   ", activityE);
  esm_writeAligned(outA, "stage =      ", stageE);
  esm_writeAligned(outA, "stages =     ", stagesE);
  esm_writeAligned(outA, "status =     ", statusE);
  esm_writeAligned(outA, "confidence = ", confidenceE);
  esm_writeAligned(outA, "hit = ", hitE);
  return outA;
}

esm_InStream& vlf_Opinion::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vlf_Opinion read;
  esm_readField(inA, "activity", read.activityE);
  esm_readField(inA, "stage", read.stageE);
  esm_readField(inA, "stages", read.stagesE);
  esm_readField(inA, "status", read.statusE);
  esm_readField(inA, "confidence", read.confidenceE);
  esm_readField(inA, "hit", read.hitE);
  *this = read;
  return inA;
}
