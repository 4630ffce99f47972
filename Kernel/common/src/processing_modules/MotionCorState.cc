/*
 * Keeps what motion prediction carries from one frame to the next: the frame count, three times,
 * the incoming graph, and the momenta and positions of its nodes. The stored form leaves out the
 * positions, which are rebuilt from the graph on reading. Writing and reading use the same labels
 * in the same order, and the two must change together.
 */
#include "Kernel/common/src/processing_modules/MotionCorState.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"

namespace {

const char kStateSeq[] = "seq count =        ";
const char kStateTime[] = "time =             ";
const char kStateTimeQ[] = "time Q =           ";
const char kStateTimeR[] = "time R =           ";
const char kStateGraph[] = "in spatial graph = ";
const char kStateMomenta[] = "momentum arr =     ";

}  // namespace

epi_MotionCorState& epi_MotionCorState::operator=(const epi_MotionCorState& stateA) {
  if (this == &stateA) return *this;
  seqCountE = stateA.seqCountE;
  timeE = stateA.timeE;
  timeQE = stateA.timeQE;
  timeRE = stateA.timeRE;
  inSpatialGraphE = stateA.inSpatialGraphE;
  momentumArrE = stateA.momentumArrE;
  prevPosArrE = stateA.prevPosArrE;
  return *this;
}

// The arrays and graph stay allocated. A count of 0 is what keeps their old contents from being
// used.
void epi_MotionCorState::reset() {
  seqCountE = 0;
  timeE = timeQE = timeRE = 0;
}

// Leaves the count as it is, so a caller that goes on using the state must call reset too.
void epi_MotionCorState::free() {
  inSpatialGraphE.free();
  momentumArrE.free();
  prevPosArrE.free();
}

esm_OutStream& epi_MotionCorState::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  epi_cnv::put(outA, kStateSeq, seqCountE);
  epi_cnv::put(outA, kStateTime, timeE);
  epi_cnv::put(outA, kStateTimeQ, timeQE);
  epi_cnv::put(outA, kStateTimeR, timeRE);
  epi_cnv::put(outA, kStateGraph, inSpatialGraphE);
  epi_cnv::put(outA, kStateMomenta, momentumArrE);
  return outA;
}

esm_InStream& epi_MotionCorState::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  epi_cnv::get(inA, kStateSeq, seqCountE);
  epi_cnv::get(inA, kStateTime, timeE);
  epi_cnv::get(inA, kStateTimeQ, timeQE);
  epi_cnv::get(inA, kStateTimeR, timeRE);
  epi_cnv::get(inA, kStateGraph, inSpatialGraphE);
  epi_cnv::get(inA, kStateMomenta, momentumArrE);
  // updateMomenta fills prevPosArrE with this graph's positions, so they can be recovered here,
  // once the graph has been read.
  const int32 n = inSpatialGraphE.numberOfNodes();
  prevPosArrE.size(n, false);
  for (int32 i = 0; i < n; ++i) prevPosArrE[i] = inSpatialGraphE.position(i);
  return inA;
}
