/*
 * Detectors that answer from prepared lists instead of looking at pixels, so that a finder's
 * results can be compared with known detections. A test fills the script first; each process call
 * then picks its answer by call count or by channel, and mutable members record what the caller
 * did. Those records are neither copied nor stored, so a clone starts with fresh ones.
 */
#include "Kernel/common/src/FaceRecognition/testing/FinderStubs.h"

#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"

EBS_DEFINE_CLASS_MODULE(e05, E05_CLASS_LIST);

void e05_init() {
  static bool done = false;
  if (done) return;
  // Set before the calls below, so a nested e05_init returns at once.
  done = true;
  vfr_init();
  e05_classRegistryInit();
}

vde_DetInfoArr& e05_ScriptedBitDetector::script() {
  return static_cast<vde_DetInfoArr&>(
      scriptE.add(ebs_classOf<vde_DET_INFO_ARR_ID>()));
}

int32 e05_ScriptedBitDetector::process(const eim_ByteImage& imageA,
                                       ets_Float3DVecArr& ulsArrA,
                                       ebs_FloatArr& actArrA) const {
  imagesE.push_back(ets_IntRect(0, 0, imageA.width(), imageA.height()));
  ulsArrA.size(0, false);
  actArrA.size(0, false);
  const int32 n = scriptE.size();
  if (n > 0) {
    // callsE is raised only after the choice: with two lists, calls 0, 1, 2 and 3 get lists 0, 1,
    // 1 and 1. An empty script yields no detections, yet the call is still counted and its image
    // size recorded.
    const auto& list = static_cast<const vde_DetInfoArr&>(
        *scriptE[callsE < n ? callsE : n - 1].get());
    for (int32 i = 0; i < list.size(); ++i) {
      vbf_add(ulsArrA, list[i].ulsE);
      vbf_add(actArrA, list[i].actE);
    }
  }
  ++callsE;
  return actArrA.size();
}

esm_OutStream& e05_ScriptedBitDetector::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "script", scriptE);
  esm_writeField(outA, "ref graph", refGraphE);
  return outA;
}

esm_InStream& e05_ScriptedBitDetector::readData(esm_InStream& inA) {
  e05_ScriptedBitDetector read;
  esm_readField(inA, "script", read.scriptE);
  esm_readField(inA, "ref graph", read.refGraphE);
  *this = read;
  return inA;
}

float e05_ScriptedBitLocalDetector::process(const eim_ByteImage&,
                                            const egp_SpatialGraph& inGraphA,
                                            egp_SpatialGraph& outGraphA) const {
  ++callsE;
  // The move is made on a separate graph, so the input stays untouched unless the caller passes
  // the same graph for both.
  egp_SpatialGraph moved(inGraphA);
  moved.move(stepE, ebs_BitField(0xFFFFFFFFu));
  outGraphA = moved;
  return confE;
}

esm_OutStream& e05_ScriptedBitLocalDetector::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "conf", confE);
  esm_writeField(outA, "step", stepE);
  esm_writeField(outA, "acts", actsE);
  return outA;
}

esm_InStream& e05_ScriptedBitLocalDetector::readData(esm_InStream& inA) {
  e05_ScriptedBitLocalDetector read;
  esm_readField(inA, "conf", read.confE);
  esm_readField(inA, "step", read.stepE);
  esm_readField(inA, "acts", read.actsE);
  *this = read;
  return inA;
}

// setUpE, graphIdsE and the other records are left alone, so a newly constructed copy reports no
// channels until its own setupFeature call and needs its own setGraphId calls.
e05_ScriptedPyramidDetector& e05_ScriptedPyramidDetector::operator=(
    const e05_ScriptedPyramidDetector& detectorA) {
  if (this == &detectorA) return *this;
  vpf_PyramidSatDetector::operator=(detectorA);
  channelListsE = detectorA.channelListsE;
  channelGraphsE = detectorA.channelGraphsE;
  rollsE = detectorA.rollsE;
  return *this;
}

vde_DetInfoArr& e05_ScriptedPyramidDetector::channel(
    const egp_SpatialGraph& graphA) {
  // Graph and list are appended together, which keeps index c of both lists on the same channel.
  channelGraphsE.add(graphA);
  return static_cast<vde_DetInfoArr&>(
      channelListsE.add(ebs_classOf<vde_DET_INFO_ARR_ID>()));
}

void e05_ScriptedPyramidDetector::setGraphId(int32 channelA,
                                             ebs_ObjectList& graphListA) {
  if (graphIdsE.size() <= size_t(channelA)) graphIdsE.resize(size_t(channelA) + 1);
  // The size before the add is the index the graph is about to get: with three graphs already
  // listed, this channel's id is 3.
  graphIdsE[size_t(channelA)] = graphListA.size();
  graphListA.add(*channelGraphsE[channelA].get());
}

int32 e05_ScriptedPyramidDetector::pyramidProcess(
    int32 channelA, const eim_ByteImage&, const ets_IntRect&,
    vde_DetInfoArr& infoArrA) const {
  infoArrA = static_cast<const vde_DetInfoArr&>(*channelListsE[channelA].get());
  for (int32 i = 0; i < infoArrA.size(); ++i) {
    // Overwrites any index the scripted record carries; a channel beyond the ids assigned so far
    // reports -1.
    infoArrA[i].gdxE = size_t(channelA) < graphIdsE.size()
                           ? graphIdsE[size_t(channelA)]
                           : -1;
  }
  return infoArrA.size();
}

esm_OutStream& e05_ScriptedPyramidDetector::writeData(esm_OutStream& outA) const {
  esm_writeField(outA, "channel lists", channelListsE);
  esm_writeField(outA, "channel graphs", channelGraphsE);
  esm_writeField(outA, "rolls", rollsE);
  esm_writeField(outA, "feature", featureE);
  return outA;
}

esm_InStream& e05_ScriptedPyramidDetector::readData(esm_InStream& inA) {
  e05_ScriptedPyramidDetector read;
  esm_readField(inA, "channel lists", read.channelListsE);
  esm_readField(inA, "channel graphs", read.channelGraphsE);
  esm_readField(inA, "rolls", read.rollsE);
  esm_readField(inA, "feature", read.featureE);
  *this = read;
  return inA;
}
