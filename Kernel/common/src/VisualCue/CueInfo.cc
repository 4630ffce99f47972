/*
 * Copies, writes and reads the record that goes with one cue. Both directions handle the same five
 * values in the same order, which the binary form depends on because it carries no keys. The cue
 * pointer is copied between records but never stored, so reading leaves it as it was.
 */
#include "Kernel/common/src/VisualCue/CueInfo.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

evc_CueInfo& evc_CueInfo::operator=(const evc_CueInfo& infoA) {
  cuePtrE = infoA.cuePtrE;
  inClusterIdE = infoA.inClusterIdE;
  inRepelIdE = infoA.inRepelIdE;
  inAttractIdE = infoA.inAttractIdE;
  outClusterIdE = infoA.outClusterIdE;
  outConfidenceE = infoA.outConfidenceE;
  return *this;
}

esm_OutStream& evc_CueInfo::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "in cluster id =     ", inClusterIdE);
  esm_writeAligned(outA, "in repel id =       ", inRepelIdE);
  esm_writeAligned(outA, "in attract id =     ", inAttractIdE);
  esm_writeAligned(outA, "out cluster id =    ", outClusterIdE);
  esm_writeAligned(outA, "out confidence =    ", outConfidenceE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& evc_CueInfo::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Starting from the current values lets a key missing from the text keep its old value. The
  // fields are set only after the whole block has been read, so a failed read changes none of
  // them.
  int64 inCluster = inClusterIdE;
  int64 inRepel = inRepelIdE;
  int64 inAttract = inAttractIdE;
  int64 outCluster = outClusterIdE;
  float outConfidence = outConfidenceE;
  esm_readKeyedBlock(inA, {esm_key("in cluster id", inCluster),
                           esm_key("in repel id", inRepel),
                           esm_key("in attract id", inAttract),
                           esm_key("out cluster id", outCluster),
                           esm_key("out confidence", outConfidence)});
  inClusterIdE = inCluster;
  inRepelIdE = inRepel;
  inAttractIdE = inAttract;
  outClusterIdE = outCluster;
  outConfidenceE = outConfidence;
  return inA;
}
