/*
 * Implements the scripted flow, revisor and detector, which answer from preset fields instead of
 * looking at the image. Their process calls add a word to one shared log, so a test can read the
 * order in which a tracker ran its parts. The detector numbers its detections by position in the
 * script, and createGraph uses that number to find the matching graph again.
 */
#include "Kernel/common/src/Tracker/testing/FakeParts.h"

#include "Kernel/common/src/Tracker/ClassRegistry.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"

EBS_DEFINE_CLASS_MODULE(e16, E16_CLASS_LIST);

void e16_init() {
  static bool done = false;
  if (done) return;
  // Set before the calls below, so a nested call returns at once. vtr_init comes first because the
  // scripted classes name its classes as their bases.
  done = true;
  vtr_init();
  e16_classRegistryInit();
}

std::vector<std::string>& e16_log() {
  static std::vector<std::string> log;
  return log;
}

void e16_ScriptFlow::init(const eim_Image&, const egp_SpatialGraph&) const {
  e16_log().push_back("flow.init");
}

float e16_ScriptFlow::process(const eim_Image&, egp_SpatialGraph&) const {
  e16_log().push_back("flow");
  return confE;
}

float e16_ScriptRevisor::process(const eim_Image&, const egp_SpatialGraph& inGraphA,
                                 egp_SpatialGraph& outGraphA) const {
  e16_log().push_back("revisor");
  outGraphA = inGraphA;
  return confE;
}

e16_ScriptDetector& e16_ScriptDetector::with(float actA, const egp_SpatialGraph& graphA) {
  // Both arrays grow together, since process and createGraph use one index for both.
  actsE.push_back(actA);
  graphsE.push_back(graphA);
  return *this;
}

int32 e16_ScriptDetector::process(const eim_Image&, const ets_IntRect&,
                                  vde_DetInfoArr& infoArrA) const {
  ++processCountE;
  e16_log().push_back("detect");
  infoArrA.size(0, false);
  for (size_t i = 0; i < actsE.size(); ++i) {
    vde_DetInfo info;
    info.actE = actsE[i];
    info.gdxE = int32(i);
    // A graph without nodes has no corner to report, so the detection keeps its default one.
    if (graphsE[i].numberOfNodes() > 0) {
      info.ulsE.xE = graphsE[i].position(0).xE;
      info.ulsE.yE = graphsE[i].position(0).yE;
    }
    infoArrA.add(info);
  }
  return infoArrA.size();
}

int32 e16_ScriptDetector::process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                                  vde_DetInfoArr& infoArrA) const {
  // The cast selects the eim_Image overload; without it this function would call itself without
  // end. The call is also counted and logged just once that way.
  return process(static_cast<const eim_Image&>(imageA), regionA, infoArrA);
}

bool e16_ScriptDetector::setScaleRange(float minA, float) {
  scaleMinsE.push_back(minA);
  return true;
}

bool e16_ScriptDetector::setSensitivity(float sensitivityA) const {
  sensitivitiesE.push_back(sensitivityA);
  return true;
}

bool e16_ScriptDetector::addBlindRegion(const ets_IntRect&) const {
  // Counts each request, whatever the answer.
  ++blindRegionsE;
  return blindE;
}

bool e16_ScriptDetector::createGraph(const vde_DetInfo& infoA, const eim_Image&,
                                     egp_SpatialGraph& graphA, float* confidenceA) const {
  // An unknown index fails before graphA or the confidence is touched.
  if (infoA.gdxE < 0 || size_t(infoA.gdxE) >= graphsE.size()) return false;
  graphA = graphsE[size_t(infoA.gdxE)];
  const egp_SpatialGraph& source = graphsE[size_t(infoA.gdxE)];
  if (source.numberOfNodes() > 0) {
    // Moves the graph by the difference between the detection's corner and node 0. With node 0 at
    // (10, 20) and a corner changed to (13, 18), the shift is (3, -2).
    ets_Float3DVec shift;
    shift.xE = infoA.ulsE.xE - source.position(0).xE;
    shift.yE = infoA.ulsE.yE - source.position(0).yE;
    graphA.move(shift, ebs_BitField(0xFFFFFFFFu));
  }
  if (confidenceA != nullptr) {
    *confidenceA = size_t(infoA.gdxE) < confsE.size() ? confsE[size_t(infoA.gdxE)] : infoA.actE;
  }
  return true;
}
