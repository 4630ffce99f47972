/*
 * Slides the channel features over an image at a series of scales and turns the activities into
 * detection records. The settings are plain fields; init() converts them on first use into a
 * prepared scanner and a checked channel list, and code that changes settings clears initialisedE
 * to have this repeated. scanChannels() does the work behind process() and pyramidProcess(), while
 * trainingData() samples positions of a single feature. Scanner, channel list and hit buffers are
 * written even by const methods, so calls on one detector must not overlap between threads.
 */
#include "Kernel/common/src/integral_image_detectors/SatDetector.h"

#include <cfloat>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"
#include "Kernel/common/src/integral_image_detectors/PoseFeature.h"
#include "Kernel/common/src/integral_image_detectors/SatFeature.h"

namespace {

const char kNoDistance[] =
    "%s:\nCould not determine reference distance in reference graph";
const char kCompactContrast[] =
    "%s:\nUse of compact features but minContrastE < 1.0When using compact "
    "features keep the contrast limit at or above 1.0 to avoid overflow";

// Null stands for a missing object as well as for one of another class, so callers need a single
// test.
const vpf_Feature* asChannelFeature(const ebs_Object* objectA) {
  return objectA != nullptr && objectA->is(vpf_FEATURE_ID)
             ? dynamic_cast<const vpf_Feature*>(objectA)
             : nullptr;
}

// The feature itself, or element 0 of a collection; null otherwise.
const vpf_Feature* leadingFeature(const ebs_ObjectRef& refA) {
  const ebs_Object* object = refA.get();
  if (const auto* c = dynamic_cast<const ebs_ObjectCollection*>(object)) {
    object = c->size() > 0 ? c->objectPtr(0).ptr() : nullptr;
  }
  return asChannelFeature(object);
}

// The clamped region; empty (area 0) when the region's own area is 0.
ets_IntRect clampedRegion(const ets_IntRect& regionA, const eim_ByteImage& imageA,
                          bool& outsideA) {
  // The product is taken in 64 bits. In a 100 x 80 image the region (-10, -10)-(50, 200) becomes
  // (0, 0)-(50, 80). The region (120, 0)-(150, 40) collapses to (100, 0)-(100, 40) and sets
  // outsideA, whereas a region that has no area to begin with stands for the whole image.
  const int64 area = int64(regionA.vecMaxE.xE - regionA.vecMinE.xE) *
                     (regionA.vecMaxE.yE - regionA.vecMinE.yE);
  outsideA = false;
  if (area == 0) return ets_IntRect(0, 0, 0, 0);
  // The upper limit is the width or height itself, not one less, because the maximum corner is
  // exclusive.
  auto clamp = [](int32 vA, int32 hiA) { return vA < 0 ? 0 : (vA > hiA ? hiA : vA); };
  const int32 w = imageA.widthE, h = imageA.heightE;
  const ets_IntRect r(clamp(regionA.vecMinE.xE, w), clamp(regionA.vecMinE.yE, h),
                      clamp(regionA.vecMaxE.xE, w), clamp(regionA.vecMaxE.yE, h));
  // Nothing of the image inside: the scanner would take an empty region for
  // the whole image.
  outsideA = r.vecMaxE.xE <= r.vecMinE.xE || r.vecMaxE.yE <= r.vecMinE.yE;
  return r;
}

}  // namespace

// With "void" and "init() const" in a class named vpf_SatDetector this gives "void
// vpf_SatDetector::init() const", the prefix of the error messages.
std::string vpf_SatDetectorCore::sig(const char* resultA, const char* restA) const {
  return std::string(resultA) + " " + classNameE + "::" + restA;
}

// Copies the settings and the scale range in use, but not the scanner, the channel list or the
// buffers. The caller has to clear initialisedE afterwards so that these are rebuilt from the new
// settings.
void vpf_SatDetectorCore::copySettings(const vpf_SatDetectorCore& otherA) {
  patchWidthE = otherA.patchWidthE;
  patchHeightE = otherA.patchHeightE;
  minDefScaleE = otherA.minDefScaleE;
  maxDefScaleE = otherA.maxDefScaleE;
  scaleStepE = otherA.scaleStepE;
  overlapThrE = otherA.overlapThrE;
  borderWidthE = otherA.borderWidthE;
  borderHeightE = otherA.borderHeightE;
  refGraphE = otherA.refGraphE;
  refId1E = otherA.refId1E;
  refId2E = otherA.refId2E;
  hitLimitE = otherA.hitLimitE;
  featureE = otherA.featureE;
  compactFeaturesE = otherA.compactFeaturesE;
  minContrastE = otherA.minContrastE;
  minScaleInUseE = otherA.minScaleInUseE;
  maxScaleInUseE = otherA.maxScaleInUseE;
}

int32 vpf_SatDetectorCore::settingsPatchWidth() const {
  // -1 means unset: the size then comes from the feature, or from element 0 of a collection.
  // Without such a feature the result is 0, which prepareScanner() refuses.
  if (patchWidthE != -1) return patchWidthE;
  const vpf_Feature* feature = leadingFeature(featureE);
  return feature != nullptr ? feature->patchWidth() : 0;
}

int32 vpf_SatDetectorCore::settingsPatchHeight() const {
  if (patchHeightE != -1) return patchHeightE;
  const vpf_Feature* feature = leadingFeature(featureE);
  return feature != nullptr ? feature->patchHeight() : 0;
}

void vpf_SatDetectorCore::prepareScanner() const {
  const std::string s = sig("void", "init() const");
  // -1 marks a scale range nobody has set, and the default range fills it. A range set from
  // distances therefore survives a later initialisation.
  if (minScaleInUseE == -1.0f) minScaleInUseE = minDefScaleE;
  if (maxScaleInUseE == -1.0f) maxScaleInUseE = maxDefScaleE;
  scannerE.minScaleE = minScaleInUseE;
  scannerE.maxScaleE = maxScaleInUseE;
  scannerE.scaleStepE = scaleStepE;
  scannerE.borderWidthE = borderWidthE;
  scannerE.borderHeightE = borderHeightE;
  const int32 w = settingsPatchWidth(), h = settingsPatchHeight();
  // Without a feature an unset size stays unknown.
  if (w == -1 || (patchWidthE == -1 && featureE.empty())) {
    throw ert_Error("%s:\npatch width not specified", s.c_str());
  }
  if (h == -1 || (patchHeightE == -1 && featureE.empty())) {
    throw ert_Error("%s:\npatch height not specified", s.c_str());
  }
  // Catches what passes the two tests above, such as a featureE holding an object that is no
  // feature, for which the size is 0. The scanner gets the size after this test.
  if (w < 1 || h < 1) {
    throw ert_Error("%s:\na %i x %i window scores nothing", s.c_str(), w, h);
  }
  scannerE.patchWidthE = w;
  scannerE.patchHeightE = h;
}

void vpf_SatDetectorCore::compactChannels(ebs_ObjectArr& channelsA,
                                          const char* signatureA) const {
  if (!compactFeaturesE) return;
  // Tested before the loop, so no channel has been compacted when this throws. It applies even if
  // none of the channels can be compacted.
  if (minContrastE < 1.0f) throw ert_Error(kCompactContrast, signatureA);
  for (int32 i = 0; i < channelsA.size(); ++i) {
    // An empty entry is left to checkChannels, which refuses it.
    if (channelsA.objectPtr(i).isNull()) continue;
    ebs_Object& channel = channelsA.object(i);
    // Channels of other classes have no compact form here and stay as they are.
    if (auto* sat = dynamic_cast<vpf_SatFeature*>(&channel)) {
      sat->compactFeatures();
    } else if (auto* pose = dynamic_cast<vpf_PoseFeature*>(&channel)) {
      pose->compactFeatures();
    }
  }
}

void vpf_SatDetectorCore::checkChannels(ebs_ObjectArr& channelsA,
                                        const char* signatureA) const {
  // The scanner would read past its tables for a larger channel.
  for (int32 i = 0; i < channelsA.size(); ++i) {
    // Later code casts the channels to vpf_Feature with static_cast and no further test, so it
    // depends on this check. Empty entries fail here too.
    const vpf_Feature* feature = asChannelFeature(channelsA.objectPtr(i).ptr());
    if (feature == nullptr) {
      throw ert_Error("%s:\nchannel %i is no vpf_Feature", signatureA, i);
    }
    // A channel may be smaller than the window but not larger: a 24 x 24 window takes a 20 x 24
    // channel and refuses a 25 x 24 one.
    if (feature->patchWidth() > scannerE.patchWidthE ||
        feature->patchHeight() > scannerE.patchHeightE ||
        feature->patchWidth() < 1 || feature->patchHeight() < 1) {
      throw ert_Error("%s:\nchannel %i does not fit the %i x %i window",
                      signatureA, i, scannerE.patchWidthE, scannerE.patchHeightE);
    }
  }
}

const egp_SpatialGraph& vpf_SatDetectorCore::storedGraph() const {
  const ebs_Object* graph = refGraphE.get();
  // The class test is what makes the static_cast below valid; a missing graph and an object of
  // another class give the same error.
  if (graph == nullptr || !graph->is(egp_SPATIAL_GRAPH_ID)) {
    throw ert_Error("%s:\nno reference graph is set",
                    sig("egp_SpatialGraph&", "refGraph() const").c_str());
  }
  return static_cast<const egp_SpatialGraph&>(*graph);
}

const egp_SpatialGraph& vpf_SatDetectorCore::channelGraph(int32 indexA) const {
  const std::string s = sig("egp_SpatialGraph&", "refGraph( int32 indexA ) const");
  // Fills channelsE, against whose size the index is tested next.
  init();
  if (indexA < 0 || indexA >= channelsE.size()) {
    throw ert_Error("%s:\nindexA is out of range", s.c_str());
  }
  const vpf_Feature& channel = static_cast<const vpf_Feature&>(channelsE.object(indexA));
  // The channel's own graph comes first. The detector's reference graph stands in for channel 0
  // alone; a later channel without a graph is an error.
  if (channel.hasGraph()) return channel.graph();
  if (indexA == 0) return storedGraph();
  throw ert_Error("%s:\nindexed feature has no graph", s.c_str());
}

bool vpf_SatDetectorCore::storeRollRange(float startA, float rangeA) const {
  // Cleared whether or not the range is accepted, so the next use goes through init() again.
  initialisedE = false;
  const vpf_Feature* feature = leadingFeature(featureE);
  // The leading feature decides for all channels. If it does not support roll, the request is
  // dropped, both values return to 0 and the caller learns it from the false result.
  if (feature != nullptr && feature->supportsRoll()) {
    rollStartE = startA;
    rollRangeE = rangeA;
    return true;
  }
  rollStartE = 0.0f;
  rollRangeE = 0.0f;
  return false;
}

void vpf_SatDetectorCore::rangeFromDistances(float minDistA, float maxDistA) {
  const std::string s = sig("void", "setRange( float minDistA, float maxDistA )");
  const ebs_Object* graph = refGraphE.get();
  // -1 stands for a missing graph or one of another class, so the test below covers these cases
  // together with a distance that could not be determined.
  const float d = graph != nullptr && graph->is(egp_SPATIAL_GRAPH_ID)
                      ? vde_refDistance(static_cast<const egp_SpatialGraph&>(*graph),
                                        refId1E, refId2E)
                      : -1.0f;
  // Coinciding nodes give no scale either.
  if (!(d > 0)) throw ert_Error(kNoDistance, s.c_str());
  // A scale is the wanted distance over the reference distance. With d = 40 the distances 60 and
  // 200 give the scales 1.5 to 5; 20 and 200 give 0.5 to 5, and the lower end is raised to 1. If
  // the arguments are swapped, as 200 and 60, both ends become 1.5.
  const float a = minDistA / d, b = maxDistA / d;
  maxScaleInUseE = b;
  const float lower = a < b ? a : b;
  minScaleInUseE = lower > 1.0f ? lower : 1.0f;
  initialisedE = false;
}

vpf_PoseFeature* vpf_SatDetectorCore::poseChannel(int32 channelA,
                                                  const char* signatureA) const {
  // A bad index throws, but a channel of another class gives null, on which channelRange() and
  // channelGraphIds() return without doing anything.
  if (channelA < 0 || channelA >= channelsE.size()) {
    throw ert_Error("%s:\nindexA is out of range", signatureA);
  }
  ebs_Object& channel = channelsE.object(channelA);
  return channel.is(vpf_POSE_FEATURE_ID) ? dynamic_cast<vpf_PoseFeature*>(&channel)
                                         : nullptr;
}

void vpf_SatDetectorCore::channelRange(int32 channelA, float minDistA,
                                       float maxDistA, bool factorA,
                                       const char* signatureA) {
  // The channel list must exist before the channel can be looked up. It also means that
  // initialisedE is true from here on.
  init();
  const vpf_PoseFeature* pose = poseChannel(channelA, signatureA);
  if (pose == nullptr) return;
  const float d = vde_refDistance(pose->refGraphE, pose->refId1E, pose->refId2E);
  if (!(d > 0)) throw ert_Error(kNoDistance, signatureA);
  const float factor = factorA ? pose->refDistanceScaleFactorE : 1.0f;
  // With d = 50 and a factor of 1, the distances 75 and 200 give the scales 1.5 to 4. With 75 and
  // 60 the upper end 1.2 lies below 1.5, so the lower end drops to 1.2 too. A maximum distance of
  // 0 or less means no upper limit: hi is -1 and the default maximum scale is used.
  float lo = factor * minDistA / d;
  const float hi = maxDistA > 0 ? maxDistA / d : -1.0f;
  if (maxDistA > 0 && hi <= lo) lo = hi;
  minScaleInUseE = lo > 1.0f ? lo : 1.0f;
  maxScaleInUseE = hi == -1.0f ? maxDefScaleE : hi;
  // initialisedE stays true, so prepareScanner() will not run again by itself; the scanner has to
  // be given the new values directly.
  scannerE.minScaleE = minScaleInUseE;
  scannerE.maxScaleE = maxScaleInUseE;
  scannerE.scaleStepE = scaleStepE;
  scannerE.borderWidthE = borderWidthE;
  scannerE.borderHeightE = borderHeightE;
  // The channel's hit limit replaces the detector's own and stays in force for later scans, also
  // those over all channels.
  hitLimitE = pose->hitLimitE;
}

void vpf_SatDetectorCore::channelGraphIds(int32 channelA,
                                          ebs_ObjectList& graphListA) {
  init();
  vpf_PoseFeature* pose = poseChannel(
      channelA,
      sig("void", "setGraphId( int32 channelA, ebs_ObjectList& graphListA )")
          .c_str());
  // A channel that is no pose feature is passed over without an error.
  if (pose != nullptr) pose->setGraphId(graphListA);
}

// Scans every scale, with all channels or a single one, then removes overlaps and records below
// the hit limit, and last converts activities and positions for the caller. The result holds at
// least one record: if no hit remains, it is the best position seen, so a return value of 1 does
// not by itself mean a detection.
int32 vpf_SatDetectorCore::scanChannels(const eim_ByteImage& imageA,
                                        const ets_IntRect& regionA,
                                        vde_DetInfoArr& outA, int32 channelA,
                                        bool samePoseA,
                                        const char* signatureA) const {
  init();
  bool outside = false;
  const ets_IntRect r = clampedRegion(regionA, imageA, outside);
  outA.free();
  vde_DetInfo best;
  // The lowest float, so that the first position evaluated replaces it, however poor its activity.
  best.actE = -FLT_MAX;
  const int32 pw = settingsPatchWidth(), ph = settingsPatchHeight();
  // With the region wholly beside the image nothing is scanned, and the tests for a missing
  // feature and a bad index are skipped as well. The caller gets the initial record.
  if (!outside) {
    scannerE.assign(imageA, r);
    if (channelsE.size() == 0) throw ert_Error("%s:\nfeature missing", signatureA);
    const bool all = channelA == kAllChannels;
    if (!all && (channelA < 0 || channelA >= channelsE.size())) {
      throw ert_Error("%s:\nindexA is out of range", signatureA);
    }
    // The floor grows with the square of window area and contrast: a 24 x 24 window with
    // minContrastE 2 gives 576 * 2 = 1152, squared 1327104. It is formed in float because such
    // values soon exceed an int32.
    const float side = float(pw) * float(ph) * minContrastE;
    const float floor = side * side;
    const int32 first = all ? 0 : channelA;
    const int32 last = all ? channelsE.size() - 1 : channelA;
    // Ends when a scale has no positions left or when there is no further scale. Each round runs
    // the chosen channels at the current scale.
    while (scannerE.positions() > 0) {
      for (int32 i = first; i <= last; ++i) {
        hitsE.free();
        const ebs_Object& channel = channelsE.object(i);
        // A single channel has to be a pose feature. Its hits are added as the channel made them,
        // without the index that the branch for all channels writes into gdxE.
        if (!all) {
          const auto* pose = channel.is(vpf_POSE_FEATURE_ID)
                                 ? dynamic_cast<const vpf_PoseFeature*>(&channel)
                                 : nullptr;
          if (pose == nullptr) {
            const std::string text = std::string(signatureA) +
                                     " only support vpf_PoseFeature\n";
            // The text goes in as an argument and not as the format, so a percent sign in it is
            // not interpreted.
            throw ert_Error("%s", text.c_str());
          }
          pose->scan(scannerE, rollStartE, rollRangeE, overlapThrE, floor, hitsE,
                     best);
          outA.add(hitsE);
          continue;
        }
        // A vpf_SatFeature runs its own scan. Other features are evaluated below at one position
        // after another.
        if (const auto* sat = dynamic_cast<const vpf_SatFeature*>(&channel)) {
          sat->scan(scannerE, rollStartE, rollRangeE, overlapThrE, floor, hitsE,
                    best);
        } else {
          const vpf_Feature& feature = static_cast<const vpf_Feature&>(channel);
          scannerE.resetScan();
          do {
            const float v = scannerE.activity(feature, floor);
            const vde_DetInfo record(scannerE.pos(), v, 0, 0, 0, 0, 1);
            // An activity of 0 or more is a hit. The best record is tracked regardless of sign,
            // since it is what gets reported when there are no hits.
            if (v >= 0) hitsE.add(record);
            if (v > best.actE) best = record;
          } while (scannerE.next(1));
        }
        for (int32 k = 0; k < hitsE.size(); ++k) {
          vde_DetInfo record = hitsE[k];
          // Tells the caller which channel of the collection made the hit.
          record.gdxE = i;
          outA.add(record);
        }
      }
      if (!scannerE.nextScale()) break;
    }
  }
  // A threshold of 1 or more switches overlap removal off. The pan and tilt variant is used if the
  // caller asks for samePoseA.
  if (overlapThrE < 1.0f) {
    if (samePoseA) {
      outA.removeOverlapsOfSamePanTilt(overlapThrE, pw, ph);
    } else {
      outA.removeOverlaps(overlapThrE, pw, ph);
    }
  }
  // Comes after the overlap removal, so the limit is applied to the records which that step
  // leaves.
  outA.removeBelowHitLimit(hitLimitE);
  if (outA.size() == 0) {
    // The best position can have been a hit that was removed above. It is then lowered to -1 to
    // mark it as no detection: 12 becomes -1, while -30 stays -30.
    if (best.actE >= 0) best.actE = -1.0f;
    outA.add(best);
  }
  for (int32 k = 0; k < outA.size(); ++k) {
    vde_DetInfo& record = outA[k];
    // The steps above compare raw activities, for which 0 is the boundary, so this conversion has
    // to come last.
    record.actE = float(vpf_logit(0.01f * record.actE));
    // The scanner was given the clamped region and counts from its corner: a hit at (5, 7) in a
    // region starting at (100, 40) is reported at (105, 47).
    record.ulsE.xE += float(r.vecMinE.xE);
    record.ulsE.yE += float(r.vecMinE.yE);
  }
  return outA.size();
}

int32 vpf_SatDetectorCore::trainingData(const eim_ByteImage& imageA,
                                        ets_Float3DVecArr& ulsArrA,
                                        ebs_FloatArr& actArrA,
                                        int32 negStepA) const {
  const std::string s = sig("int32",
                            "process( const eim_ByteImage& imageA, "
                            "ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA, "
                            "int32 negStepA ) const");
  // A step of 0 or less would not move the sampling loop forward.
  if (negStepA < 1) throw ert_Error("%s:\nnegStepA < 1", s.c_str());
  init();
  ulsArrA.size(0, false);
  actArrA.size(0, false);
  // The empty region selects the whole image.
  scannerE.assign(imageA, ets_IntRect(0, 0, 0, 0));
  if (channelsE.size() == 0) throw ert_Error("%s:\nfeature missing", s.c_str());
  if (channelsE.size() > 1) {
    throw ert_Error("%s:\nmultiple features attached - not allowed for training "
                    "data generation",
                    s.c_str());
  }
  const vpf_Feature& feature = static_cast<const vpf_Feature&>(channelsE.object(0));
  const int32 pw = settingsPatchWidth();
  // Sampling begins half a step in: a step of 10 starts at position 5, a step of 1 at position 0.
  int64 k = negStepA >> 1;
  auto record = [&] {
    // The floor is 0, so minContrastE plays no part in the training data.
    const float v = scannerE.activity(feature, 0.0f);
    if (v >= 0) {
      // Just the index is stored during the scan; it is turned into a position after the loop.
      trainIndexE.add(scannerE.scanIndex());
      trainActE.add(v);
    }
  };
  while (scannerE.positions() > 0) {
    trainIndexE.size(0, false);
    trainActE.size(0, false);
    if (negStepA == 1) {
      scannerE.resetScan();
      do record();
      while (scannerE.next(1));
    } else {
      const ets_IntRect& region = scannerE.scanRegion();
      // Positions are numbered row after row, w to a row. A region 100 wide with a patch of 24 has
      // w = 76, so k = 200 is x = 48, y = 2.
      const int64 w = int64(region.vecMaxE.xE - region.vecMinE.xE) - pw;
      // The stride runs on across scales.
      while (scannerE.goTo(int32(k % w), int32(k / w))) {
        record();
        k += negStepA;
      }
      // Carries the remainder over: with 4256 positions at this scale and k stopped at 4265, the
      // next scale starts at 9 instead of at half a step again.
      k -= scannerE.positions();
    }
    for (int32 i = 0; i < trainIndexE.size(); ++i) {
      // Must run before nextScale(), because the stored indices refer to the current scale.
      vde_add(ulsArrA, scannerE.pos(trainIndexE[i]));
      actArrA.add(trainActE[i]);
    }
    if (!scannerE.nextScale()) break;
  }
  return actArrA.size();
}

void vpf_SatDetectorCore::releaseTempData() const {
  // The scanner's tables are released below, so the next call has to pass through init() again.
  // The settings and the scale range in use are kept.
  initialisedE = false;
  scannerE.freeTempData();
  hitsE.free();
  trainIndexE.size(0, false);
  trainActE.size(0, false);
}

// Names and order must stay in step with readSettings(). The scale range in use and the roll range
// are not stored.
void vpf_SatDetectorCore::writeSettings(esm_OutStream& outA) const {
  esm_writeAligned(outA, "patch width =   ", patchWidthE);
  esm_writeAligned(outA, "patch height =  ", patchHeightE);
  esm_writeAligned(outA, "min def scale = ", minDefScaleE);
  esm_writeAligned(outA, "max def scale = ", maxDefScaleE);
  esm_writeAligned(outA, "scale step =    ", scaleStepE);
  esm_writeAligned(outA, "overlap thr =   ", overlapThrE);
  esm_writeAligned(outA, "border width =  ", borderWidthE);
  esm_writeAligned(outA, "border height = ", borderHeightE);
  esm_writeAligned(outA, "ref graph = ", refGraphE);
  esm_writeAligned(outA, "ref id 1 =  ", refId1E);
  esm_writeAligned(outA, "ref id 2 =  ", refId2E);
  esm_writeAligned(outA, "hit limit = ", hitLimitE);
  esm_writeAligned(outA, "feature = ", featureE);
  esm_writeAligned(outA, "compact features = ", compactFeaturesE);
  esm_writeAligned(outA, "min contrast = ", minContrastE);
}

// Reads the fields in stored order, with branches for older versions. Fields that have since been
// dropped must still be consumed where a version has them, or the following fields would be read
// from the wrong place.
void vpf_SatDetectorCore::readSettings(esm_InStream& inA, int32 versionA) {
  const std::string s = sig("esm_InStream&", "read( esm_InStream& inA )");
  esm_readField(inA, "patch width", patchWidthE);
  esm_readField(inA, "patch height", patchHeightE);
  esm_readField(inA, "min def scale", minDefScaleE);
  esm_readField(inA, "max def scale", maxDefScaleE);
  esm_readField(inA, "scale step", scaleStepE);
  esm_readField(inA, "overlap thr", overlapThrE);
  esm_readField(inA, "border width", borderWidthE);
  esm_readField(inA, "border height", borderHeightE);
  esm_readField(inA, "ref graph", refGraphE);
  esm_readField(inA, "ref id 1", refId1E);
  esm_readField(inA, "ref id 2", refId2E);
  if (versionA < 106) {
    bool preFilter = false;
    esm_readField(inA, "pre filter", preFilter);
    // A stored false is harmless and ignored; true asks for something this class no longer does,
    // so it is refused instead of being dropped silently.
    if (preFilter) {
      throw ert_Error("%s:\npre filter: deprecated functionality", s.c_str());
    }
  }
  // Both values are read to get past them and then discarded.
  if (versionA <= 101) {
    int32 stride = 0;
    float activity = 0;
    esm_readField(inA, "pre scan stride", stride);
    esm_readField(inA, "pre scan activity", activity);
  }
  // Version 101 has both the old pre-scan fields and the hit limit. For version 100 hitLimitE
  // keeps the value it had before.
  if (versionA >= 101) esm_readField(inA, "hit limit", hitLimitE);
  if (versionA <= 101) {
    ebs_ObjectRef preFeature;
    esm_readField(inA, "pre feature", preFeature);
    // An empty reference is accepted, so old files that did not use a pre-feature still load.
    if (!preFeature.empty()) {
      throw ert_Error("%s:\npre-feature definition was moved to class "
                      "vpf_SatFeature",
                      s.c_str());
    }
  }
  esm_readField(inA, "feature", featureE);
  // Version 103 alone has this extra feature; it is read and thrown away.
  if (versionA == 103) {
    ebs_ObjectRef discarded;
    esm_readField(inA, "feature r45", discarded);
  }
  // Older versions leave these two fields at their previous values.
  if (versionA >= 105) {
    esm_readField(inA, "compact features", compactFeaturesE);
    esm_readField(inA, "min contrast", minContrastE);
  }
  const ebs_Object* graph = refGraphE.get();
  // No graph at all is accepted here; methods that need one raise their own error.
  if (graph != nullptr && !graph->is(egp_SPATIAL_GRAPH_ID)) {
    inA.parseError("%s:\nthe reference graph is a '%s'", s.c_str(),
                   graph->pid().nameE);
  }
  // Back to unset, so that prepareScanner() takes the default scales just read and not a range set
  // for the previous settings.
  minScaleInUseE = -1.0f;
  maxScaleInUseE = -1.0f;
}

// ---- vpf_SatDetector

vpf_SatDetector& vpf_SatDetector::operator=(const vpf_SatDetector& detectorA) {
  if (this == &detectorA) return *this;
  vde_Detector::operator=(detectorA);
  copySettings(detectorA);
  // The scanner and the channel list still reflect the old settings; the next init() rebuilds
  // them.
  initialisedE = false;
  return *this;
}

void vpf_SatDetector::init() const {
  // Makes repeated calls cheap, so that the public methods can call this each time.
  if (initialisedE) return;
  const std::string s = sig("void", "init() const");
  // Has to come first: checkChannels() compares the channels with the window size which this puts
  // into the scanner.
  prepareScanner();
  // The stored sizes are what patchWidth() gives here; a derived class
  // overriding it may disagree.
  if (patchWidthE != -1 && patchWidthE != patchWidth()) {
    throw ert_Error("%s:\npatch width inconsistent", s.c_str());
  }
  if (patchHeightE != -1 && patchHeightE != patchHeight()) {
    throw ert_Error("%s:\npatch height inconsistent", s.c_str());
  }
  ebs_ObjectArr channels;
  if (const auto* c = dynamic_cast<const ebs_ObjectCollection*>(featureE.get())) {
    // A collection is spread into one channel per element, in order, so channel indices equal
    // element indices. A single feature becomes channel 0, and no feature gives an empty list,
    // which is refused when scanning.
    for (int32 i = 0; i < c->size(); ++i) channels.add().ptr(c->objectPtr(i));
  } else if (!featureE.empty()) {
    channels.add().ptr(featureE.ptr());
  }
  compactChannels(channels, s.c_str());
  checkChannels(channels, s.c_str());
  // The new list is taken over after the checks have passed, and the flag is set last. If
  // something throws before that, the flag stays false and the next call tries again.
  channelsE = channels;
  initialisedE = true;
}

int32 vpf_SatDetector::process(const eim_ByteImage& imageA,
                               const ets_IntRect& regionA,
                               vde_DetInfoArr& infoArrA) const {
  // All channels take part, and overlaps are removed without regard to pan and tilt.
  return scanChannels(imageA, regionA, infoArrA, kAllChannels, false,
                      "int32 vpf_SatDetector::process( const eim_ByteImage& "
                      "imageA, vde_DetInfoArr& infoArrA ) const");
}

int32 vpf_SatDetector::pyramidProcess(int32 channelA,
                                      const eim_ByteImage& imageA,
                                      const ets_IntRect& regionA,
                                      vde_DetInfoArr& infoArrA) const {
  // Restricted to channelA, which has to be a pose feature; otherwise the scan throws.
  return scanChannels(imageA, regionA, infoArrA, channelA, false,
                      "int32 vpf_SatDetector::pyramidProcess( const "
                      "eim_ByteImage& imageA, vde_DetInfoArr& infoArrA ) const");
}

bool vpf_SatDetector::setRange(float minDistA, float maxDistA) {
  // Failure is reported by an exception, so true is the one value this returns.
  rangeFromDistances(minDistA, maxDistA);
  return true;
}

void vpf_SatDetector::setChannelParameter(int32 channelA, float minDistA,
                                          float maxDistA) {
  // The false leaves the channel's refDistanceScaleFactorE out, so minDistA is taken as given. A
  // channel of another class is ignored.
  channelRange(channelA, minDistA, maxDistA, false,
               "void vpf_SatDetector::setRange( float minDistA, float maxDistA, "
               "int32 refId1A, int32 refId2A, const egp_SpatialGraph &refGraphA "
               ")");
}
