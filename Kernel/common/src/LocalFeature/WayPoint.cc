/*
 * Copies, resets and streams the values of a way point, while its object stack serves only as a
 * guard. Both resets ask that guard first and touch a field only afterwards, so a refused reset
 * leaves the way point as it was. Writing and reading use the same version header and the same
 * nine names, so their two lists have to change together.
 */
#include "Kernel/common/src/LocalFeature/WayPoint.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

void refuseWhileStacked(const ebs_ObjectStack& stackA, const char* signatureA) {
  if (stackA.size() > 0) {
    throw ert_Error("%s:\nattempting to reset while objects are on stack", signatureA);
  }
}

}  // namespace

// stackE is not assigned: the target keeps whatever lies on its own stack. The copy constructor
// runs through here too, so a new value field needs a line here to survive any copy.
vlf_WayPoint& vlf_WayPoint::operator=(const vlf_WayPoint& pointA) {
  if (this == &pointA) return *this;
  posE = pointA.posE;
  activityE = pointA.activityE;
  stageE = pointA.stageE;
  statusE = pointA.statusE;
  confidenceE = pointA.confidenceE;
  lScaleE = pointA.lScaleE;
  rollE = pointA.rollE;
  tiltE = pointA.tiltE;
  panE = pointA.panE;
  return *this;
}

void vlf_WayPoint::reset() {
  refuseWhileStacked(stackE, "void vlf_WayPoint::reset()");
  posE = ets_Float2DVec();
  activityE = 0.0f;
  stageE = 0;
  statusE = 0;
  confidenceE = 0.0f;
}

void vlf_WayPoint::reset(const ets_Float2DVec& posA) {
  refuseWhileStacked(stackE, "void vlf_WayPoint::reset( const ets_Float2DVec& posA )");
  posE = posA;
  activityE = 0.0f;
  stageE = 0;
  statusE = 0;
  confidenceE = 0.0f;
}

esm_OutStream& vlf_WayPoint::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "pos =        ", posE);
  esm_writeAligned(outA, "activity =   ", activityE);
  esm_writeAligned(outA, "stage =      ", stageE);
  esm_writeAligned(outA, "status =     ", statusE);
  esm_writeAligned(outA, "confidence = ", confidenceE);
  esm_writeAligned(outA, "l scale =    ", lScaleE);
  esm_writeAligned(outA, "roll =       ", rollE);
  esm_writeAligned(outA, "tilt =       ", tiltE);
  esm_writeAligned(outA, "pan =        ", panE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vlf_WayPoint::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Each key is a label of writeData without its padding and equals sign.
  return esm_readKeyedBlock(
      inA, {esm_key("pos", posE), esm_key("activity", activityE), esm_key("stage", stageE),
            esm_key("status", statusE), esm_key("confidence", confidenceE),
            esm_key("l scale", lScaleE), esm_key("roll", rollE), esm_key("tilt", tiltE),
            esm_key("pan", panE)});
}
