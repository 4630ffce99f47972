/*
 * Builds the list of channels a pose detector scans and passes scan requests on to the shared
 * core. init prepares the scanner and then calls setupFeature, which makes one channel per feature
 * and appends the mirrored copies. Two pieces of state guard this work, initialisedE and a
 * non-empty channelsE, and both assignments reset the two together. process and pyramidProcess
 * differ only in the arguments they give to scanChannels.
 */
#include "Kernel/common/src/integral_image_detectors/PyramidSatDetector.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/integral_image_detectors/PoseFeature.h"

ebs_Object& vpf_PyramidSatDetector::operator=(const ebs_Object& objectA) {
  // The class is found at run time and the matching overload called, since the two sources are
  // copied differently. cannotConvert ends the path for other classes by throwing.
  if (const auto* same =
          as<vpf_PyramidSatDetector>(objectA, vpf_PYRAMID_SAT_DETECTOR_ID)) {
    return operator=(*same);
  }
  if (const auto* sat = as<vpf_SatDetector>(objectA, vpf_SAT_DETECTOR_ID)) {
    return operator=(*sat);
  }
  cannotConvert(objectA);
}

vpf_PyramidSatDetector& vpf_PyramidSatDetector::operator=(
    const vpf_PyramidSatDetector& detectorA) {
  if (this == &detectorA) return *this;
  copySettings(detectorA);
  // Channels of other features must not outlive them.
  channelsE.size(0);
  initialisedE = false;
  return *this;
}

vpf_PyramidSatDetector& vpf_PyramidSatDetector::operator=(
    const vpf_SatDetector& detectorA) {
  // The scales in use stay those of this detector: they are saved before copySettings and put back
  // after it.
  const float minInUse = minScaleInUseE, maxInUse = maxScaleInUseE;
  copySettings(detectorA);
  minScaleInUseE = minInUse;
  maxScaleInUseE = maxInUse;
  patchWidthE = detectorA.patchWidth();
  patchHeightE = detectorA.patchHeight();
  const ebs_Object* graph = refGraphE.get();
  if (graph != nullptr && !graph->is(egp_SPATIAL_GRAPH_ID)) refGraphE.free();
  channelsE.size(0);
  initialisedE = false;
  return *this;
}

void vpf_PyramidSatDetector::init() const {
  if (initialisedE) return;
  prepareScanner();
  setupFeature();
  // Set last, so a failed set-up is tried again at the next call.
  initialisedE = true;
}

void vpf_PyramidSatDetector::setupFeature() const {
  // Existing channels are kept, so clearing initialisedE alone would not rebuild them; channelsE
  // has to be emptied as well.
  if (channelsE.size() > 0 || featureE.empty()) return;
  const std::string s = sig("void", "setupFeature() const");
  ebs_ObjectArr channels;
  const auto* collection = dynamic_cast<const ebs_ObjectCollection*>(featureE.get());
  if (collection != nullptr) {
    for (int32 i = 0; i < collection->size(); ++i) {
      channels.add().ptr(collection->objectPtr(i));
    }
  } else {
    channels.add().ptr(featureE.ptr());
  }
  // The count is taken before copies are appended, so the loop visits the original channels only
  // and their indices stay put. With 5 channels of which 1 and 3 ask for mirroring, the copies
  // become channels 5 and 6.
  const int32 m = channels.size();
  for (int32 k = 0; k < m; ++k) {
    const ebs_Object* channel = channels.objectPtr(k).ptr();
    const auto* pose = channel != nullptr && channel->is(vpf_POSE_FEATURE_ID)
                           ? dynamic_cast<const vpf_PoseFeature*>(channel)
                           : nullptr;
    if (pose == nullptr || !pose->mirrorXFlagE) continue;
    auto& copy = static_cast<vpf_PoseFeature&>(channels.add(*pose));
    // Compaction comes first because compactFeatures does not build the active features; mirrorX
    // ends in init, which then builds them from the compacted list.
    if (compactFeaturesE && minContrastE >= 1.0f) copy.compactFeatures();
    copy.mirrorX();
  }
  compactChannels(channels, s.c_str());
  checkChannels(channels, s.c_str());
  // Kept only when complete, so a failure is met again at the next init.
  channelsE = channels;
}

int32 vpf_PyramidSatDetector::process(const eim_ByteImage& imageA,
                                      const ets_IntRect& regionA,
                                      vde_DetInfoArr& infoArrA) const {
  return scanChannels(imageA, regionA, infoArrA, kAllChannels, false,
                      "int32 vpf_PyramidSatDetector::process( const "
                      "eim_ByteImage& imageA, vde_DetInfoArr& infoArrA ) const");
}

int32 vpf_PyramidSatDetector::pyramidProcess(int32 channelA,
                                             const eim_ByteImage& imageA,
                                             const ets_IntRect& regionA,
                                             vde_DetInfoArr& infoArrA) const {
  return scanChannels(imageA, regionA, infoArrA, channelA, true,
                      "int32 vpf_PyramidSatDetector::pyramidProcess( const "
                      "eim_ByteImage& imageA, vde_DetInfoArr& infoArrA ) const");
}

void vpf_PyramidSatDetector::setChannelParameter(int32 channelA, float minDistA,
                                                 float maxDistA) {
  channelRange(channelA, minDistA, maxDistA, true,
               "void vpf_PyramidSatDetector::setChannelParameter( int32 "
               "channelA, float minDistA, float maxDistA )");
}
