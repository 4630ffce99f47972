/*
 * Gives canned answers to code that drives detectors, trackers and pose estimators, and records
 * how it was called. A test fills the public fields or calls with() and script(), runs the code
 * under test, then reads back the counters and last arguments, which are mutable because process
 * is const. writeData and readData carry the configured answers but not these records.
 */
#include "Kernel/common/src/detector_interfaces/testing/FakeDetectors.h"

#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

EBS_DEFINE_CLASS_MODULE(e26, E26_CLASS_LIST);

void e26_init() {
  static bool done = false;
  if (done) return;
  // Set before vde_init() so that a nested call returns at once instead of registering twice.
  done = true;
  // The class list names vde_ classes as bases, so their module starts before this table is
  // registered.
  vde_init();
  e26_classRegistryInit();
}

e26_FakeDetector& e26_FakeDetector::with(float xA, float yA, float actA) {
  detectionsE.add(vde_DetInfo(ets_Float3DVec(xA, yA, 1), actA, 0, 0, 0, 0, 1));
  return *this;
}

// The pixels are not looked at: only the image's class name is kept. The scripted list replaces
// whatever infoArrA held.
int32 e26_FakeDetector::process(const eim_Image& imageA,
                                const ets_IntRect& regionA,
                                vde_DetInfoArr& infoArrA) const {
  ++processCountE;
  lastRegionE = regionA;
  lastImageE = imageA.pid().nameE;
  infoArrA = detectionsE;
  return infoArrA.size();
}

bool e26_FakeDetector::createGraph(const vde_DetInfo& infoA,
                                   egp_SpatialGraph& graphA) const {
  // Leaves before graphA is touched, so a scripted failure keeps the caller's graph as it was.
  if (failGraphE) return false;
  // Emptied first so that the added node has index 0, which the next two calls address.
  graphA.free();
  graphA.addNode();
  graphA.id(0, 7);
  graphA.position(0, ets_Float3DVec(infoA.ulsE.xE, infoA.ulsE.yE, 0));
  return true;
}

esm_OutStream& e26_FakeDetector::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "detections", detectionsE);
  esm_writeField(outA, "fail graph", failGraphE);
  return outA;
}

esm_InStream& e26_FakeDetector::readData(esm_InStream& inA) {
  esm_readField(inA, "detections", detectionsE);
  esm_readField(inA, "fail graph", failGraphE);
  return inA;
}

int32 e26_ByteDetector::process(const eim_ByteImage&, const ets_IntRect& regionA,
                                vde_DetInfoArr& infoArrA) const {
  ++processCountE;
  lastRegionE = regionA;
  infoArrA.size(0, false);
  return 0;
}

float e26_FakeLocalDetector::process(const eim_Image&,
                                     const egp_SpatialGraph& inGraphA,
                                     egp_SpatialGraph& outGraphA) const {
  ++callsE;
  // Copied before outGraphA is written, so the record holds the input even when one graph is
  // passed as both.
  lastInE = inGraphA;
  if (resultE.numberOfNodes() > 0) {
    outGraphA = resultE;
  } else {
    egp_SpatialGraph moved(inGraphA);
    moved.move(stepE, ebs_BitField(0xffffffffu));
    outGraphA = moved;
  }
  return confE;
}

esm_OutStream& e26_FakeLocalDetector::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "conf", confE);
  esm_writeField(outA, "step", stepE);
  esm_writeField(outA, "ref pose", refPoseE);
  return esm_writeField(outA, "result", resultE);
}

esm_InStream& e26_FakeLocalDetector::readData(esm_InStream& inA) {
  esm_readField(inA, "conf", confE);
  esm_readField(inA, "step", stepE);
  esm_readField(inA, "ref pose", refPoseE);
  return esm_readField(inA, "result", resultE);
}

// Each record gets two nodes, 2 apart in x: xA = 5 places them at (5, 0, 0) and (7, 0, 0). Returns
// the tracker so that calls can be chained.
e26_FakeTracker& e26_FakeTracker::with(int32 idA, float confA, float xA) {
  vde_TrackInfo record;
  record.idE = idA;
  record.confE = confA;
  record.graphE.addNode();
  record.graphE.position(0, ets_Float3DVec(xA, 0, 0));
  record.graphE.addNode();
  record.graphE.position(1, ets_Float3DVec(xA + 2, 0, 0));
  recordsE.add(record);
  return *this;
}

// The reference is to the entry held by scriptE, so the caller fills the list in place.
vde_DetInfoArr& e26_PlacingDetector::script() {
  return static_cast<vde_DetInfoArr&>(
      scriptE.add(ebs_classOf<vde_DET_INFO_ARR_ID>()));
}

int32 e26_PlacingDetector::process(const eim_Image& imageA,
                                   const ets_IntRect&,
                                   vde_DetInfoArr& infoArrA) const {
  imagesE.push_back(ets_IntRect(0, 0, imageA.width(), imageA.height()));
  const int32 n = scriptE.size();
  infoArrA.size(0, false);
  if (n > 0) {
    // With two lists, calls 0, 1, 2 and 3 use lists 0, 1, 1 and 1. An empty script reports no
    // detections, but the call still counts.
    infoArrA = static_cast<const vde_DetInfoArr&>(
        *scriptE[callsE < n ? callsE : n - 1].get());
  }
  ++callsE;
  return infoArrA.size();
}

// refGraph() without an index asks for graph 0, so it throws too while refGraphsE is empty.
const egp_SpatialGraph& e26_PlacingDetector::refGraph(int32 indexA) const {
  if (indexA < 0 || indexA >= refGraphsE.size()) {
    throw ert_Error("e26_PlacingDetector: no reference graph %i", indexA);
  }
  return static_cast<const egp_SpatialGraph&>(*refGraphsE[indexA].get());
}

esm_OutStream& e26_PlacingDetector::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "script", scriptE);
  esm_writeField(outA, "ref graphs", refGraphsE);
  esm_writeField(outA, "handles roll", handlesRollE);
  return outA;
}

esm_InStream& e26_PlacingDetector::readData(esm_InStream& inA) {
  // Read into a local object, so *this changes only after the checks below. The final assignment
  // copies the three stored fields and leaves callsE and the other records alone.
  e26_PlacingDetector read;
  esm_readField(inA, "script", read.scriptE);
  esm_readField(inA, "ref graphs", read.refGraphsE);
  esm_readField(inA, "handles roll", read.handlesRollE);
  // process() and refGraph() cast the entries without a check, so null or an entry of another
  // class has to be refused here.
  for (int32 i = 0; i < read.scriptE.size(); ++i) {
    const ebs_Object* list = read.scriptE[i].get();
    if (list == nullptr || !list->is(vde_DET_INFO_ARR_ID)) {
      inA.parseError("e26_PlacingDetector: script entry %i is no vde_DetInfoArr", i);
    }
  }
  for (int32 i = 0; i < read.refGraphsE.size(); ++i) {
    const ebs_Object* graph = read.refGraphsE[i].get();
    if (graph == nullptr || !graph->is(egp_SPATIAL_GRAPH_ID)) {
      inA.parseError("e26_PlacingDetector: graph %i is no egp_SpatialGraph", i);
    }
  }
  *this = read;
  return inA;
}

void e26_FixedPoseEstimator::process(const egp_SpatialGraph&,
                                     ets_Float3DMat& outPoseMatA) const {
  outPoseMatA = vde_poseMat(anglesE, vde_EULER_CONVENTION_0);
}
