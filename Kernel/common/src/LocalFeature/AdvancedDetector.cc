/*
 * Scans a byte image at several scales for windows that cascades accept and merges them into
 * detections. process first runs init, which turns the settings into scales, a cluster size and
 * active channels, then walks the grid of each scale. The channel arrays hand answers back through
 * feed, which fills hitsE and bestE, and vlf_mergeHits clusters them with weightedAverage and
 * refine as callbacks. Const methods write this mutable state, so one detector serves one scan at
 * a time. createGraph places the reference graph on a detection, and writeData and readData store
 * the settings.
 */
#include "Kernel/common/src/LocalFeature/AdvancedDetector.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/LocalFeature/AngleMap.h"
#include "Kernel/common/src/LocalFeature/Feature.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/LocalFeature/Specs.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"

namespace {

const char kAdvInit[] = "void vlf_AdvancedDetector::init() const";
const char kAdvProcess[] =
    "int32 vlf_AdvancedDetector::process( const eim_ByteImage& imageA, const "
    "ets_IntRect& regionA, vde_DetInfoArr& infoArrA ) const";
const char kAdvAverage[] = "vdt_DetInfo vlf_AdvancedDetector::weightedAverage( .... ) const";

// The angle map a reference holds; null for none, another class throws.
const vlf_AngleMap* angleMapOf(const ebs_ObjectRef& refA) {
  const ebs_Object* map = refA.get();
  if (map == nullptr) return nullptr;
  if (!map->is(vlf_ANGLE_MAP_ID)) {
    throw ert_Error("%s:\nangle map (%s) is no vlf_AngleMap", kAdvProcess, map->pid().nameE);
  }
  return static_cast<const vlf_AngleMap*>(map);
}

}  // namespace

// Copies settings only: the target keeps its own hits and blind regions. A new setting must be
// added here too, or copies and readData would lose it.
vlf_AdvancedDetector& vlf_AdvancedDetector::operator=(const vlf_AdvancedDetector& detectorA) {
  if (this == &detectorA) return *this;
  // The qualified name calls the base version; unqualified, the call would go to this class's own
  // override.
  vde_Detector::operator=(static_cast<const vde_Detector&>(detectorA));
  patchSizeE = detectorA.patchSizeE;
  minDistanceE = detectorA.minDistanceE;
  maxDistanceE = detectorA.maxDistanceE;
  minRollE = detectorA.minRollE;
  maxRollE = detectorA.maxRollE;
  internalSensitivityE = detectorA.internalSensitivityE;
  externalSensitivityE = detectorA.externalSensitivityE;
  minVarianceE = detectorA.minVarianceE;
  scaleStepE = detectorA.scaleStepE;
  borderWidthE = detectorA.borderWidthE;
  borderHeightE = detectorA.borderHeightE;
  borderSofteningE = detectorA.borderSofteningE;
  useBorderInEffMaxScaleE = detectorA.useBorderInEffMaxScaleE;
  sectionHeightE = detectorA.sectionHeightE;
  overlapThrE = detectorA.overlapThrE;
  outlierRollDevE = detectorA.outlierRollDevE;
  outlierLogScaleDevE = detectorA.outlierLogScaleDevE;
  outlierCenterDevE = detectorA.outlierCenterDevE;
  rollRefinementE = detectorA.rollRefinementE;
  refGraphE = detectorA.refGraphE;
  refId1E = detectorA.refId1E;
  refId2E = detectorA.refId2E;
  preChannelsE = detectorA.preChannelsE;
  mainChannelsE = detectorA.mainChannelsE;
  panMapE = detectorA.panMapE;
  tiltMapE = detectorA.tiltMapE;
  localDetectorE = detectorA.localDetectorE;
  // The derived scales and channels still belong to the old settings, so the next init must work
  // them out again.
  initialisedE = false;
  return *this;
}

const egp_SpatialGraph& vlf_AdvancedDetector::refGraph() const {
  const ebs_Object* graph = refGraphE.get();
  if (graph == nullptr || !graph->is(egp_SPATIAL_GRAPH_ID)) {
    throw ert_Error("%s:\nref graph (%s) is no egp_SpatialGraph",
                    "const egp_SpatialGraph& vlf_AdvancedDetector::refGraph() const",
                    graph == nullptr ? "NULL" : graph->pid().nameE);
  }
  return static_cast<const egp_SpatialGraph&>(*graph);
}

// Derives the scan values once, until a setter or an assignment clears initialisedE. Writing a
// public field directly does not clear it.
void vlf_AdvancedDetector::init() const {
  if (initialisedE) return;
  const egp_SpatialGraph* ref =
      refGraphE.get() != nullptr && refGraphE.get()->is(egp_SPATIAL_GRAPH_ID)
          ? static_cast<const egp_SpatialGraph*>(refGraphE.get())
          : nullptr;
  const float d = ref != nullptr ? vde_refDistance(*ref, refId1E, refId2E) : -1.0f;
  // A distance of 0 would make the scales unbounded.
  if (!(d > 0)) {
    throw ert_Error("%s:\nCould not determine reference distance in reference graph",
                    kAdvInit);
  }
  // The negated comparison refuses NaN too. The default step is 0, so the field must be set before
  // the first scan.
  if (!(scaleStepE > 1.0f)) {
    throw ert_Error("%s:\nscale step %g is not greater than 1", kAdvInit, double(scaleStepE));
  }
  // With a reference distance of 10, distances 10 and 12 give scales 1.0 and 1.2, while a minimum
  // of 1 gives 0.1 and is raised to 0.2. Limits in reverse order are swapped.
  float lo = minDistanceE / d, hi = maxDistanceE / d;
  if (hi < lo) std::swap(lo, hi);
  minScaleE = lo < 0.2f ? 0.2f : lo;
  maxScaleE = hi < 0.2f ? 0.2f : hi;
  // Stored sensitivities may be any int32: their sum is taken in 64 bits and
  // held within +-2^30, past which it clips every stage or asks for
  // clusters no scan fills either way.
  const int32 s = int32(std::clamp<int64>(
      int64(internalSensitivityE) + externalSensitivityE, -(int64(1) << 30), int64(1) << 30));
  // One sum drives two controls: -1 gives cluster size 2 and clips nothing, 0 gives 1 and 0, and 3
  // gives 1 and clips 3 stages. The bound above also keeps 1 - s within int32.
  minClusterSizeE = s >= 1 ? 1 : 1 - s;
  clippedStagesE = s > 0 ? s : 0;
  const float rollStart = minRollE;
  const float span = maxRollE - minRollE < 0 ? 0.0f : maxRollE - minRollE;
  const int32 pw = patchWidth(), ph = patchHeight();
  preChannelsE.init(rollStart, span, pw, ph);
  mainChannelsE.init(rollStart, span, pw, ph);
  mainChannelsE.clippedStages(clippedStagesE);
  for (const vlf_ChannelArr* arr : {&preChannelsE, &mainChannelsE}) {
    // An array without channels is not compared, which lets a detector run without pre channels.
    if (arr->channels() > 0 && (arr->patchWidth() != pw || arr->patchHeight() != ph)) {
      throw ert_Error("%s:\npatch size mismatch", kAdvInit);
    }
  }
  // Set last, so a throw above leaves the flag false and the next call starts over.
  initialisedE = true;
}

// Changes of up to 0.1 are ignored: 10.05 against 10 keeps 10. New limits reach minScaleE and
// maxScaleE only at the next init.
bool vlf_AdvancedDetector::setRange(float minDistA, float maxDistA) {
  if (std::fabs(minDistA - minDistanceE) > 0.1f || std::fabs(maxDistA - maxDistanceE) > 0.1f) {
    minDistanceE = minDistA;
    maxDistanceE = maxDistA;
    initialisedE = false;
  }
  return true;
}

// Takes a start and a span but stores both ends, so -45 with 90 matches the defaults -45 and 45
// and changes nothing.
bool vlf_AdvancedDetector::setRollRange(float startA, float spanA) const {
  if (std::fabs(startA - minRollE) > 0.1f || std::fabs(spanA - (maxRollE - minRollE)) > 0.1f) {
    minRollE = startA;
    maxRollE = startA + spanA;
    initialisedE = false;
  }
  return true;
}

bool vlf_AdvancedDetector::setSensitivity(float sensitivityA) const {
  // In the default rounding mode ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  const int32 n = int32(std::nearbyint(sensitivityA));
  if (n != externalSensitivityE) {
    externalSensitivityE = n;
    initialisedE = false;
  }
  return true;
}

// Regions pile up and stay across scans until clearBlindRegions. init does not read them, so
// initialisedE can stay set.
bool vlf_AdvancedDetector::addBlindRegion(const ets_IntRect& rectA) const {
  scanE.blindListE.push_back(rectA);
  return true;
}

bool vlf_AdvancedDetector::clearBlindRegions() const {
  scanE.blindListE.clear();
  return true;
}

// A status other than -1 puts the window into hitsE. An answer with status -1 matters only if its
// confidence beats bestE, the fallback for a scan without hits.
void vlf_AdvancedDetector::feed(const vlf_Patch& patchA, const vlf_Opinion& opinionA,
                                const vlf_Specs& specsA, int32 channelA) const {
  if (opinionA.statusE == -1 && !(opinionA.confidenceE > bestE.actE)) return;
  const float s = scanE.scaleE;
  // Window positions include the border of the scaled image, so it comes off before scaling: x =
  // 30 with border 10 at scale 2 gives (30 - 10) * 2 = 40. The scale travels as the third
  // component.
  const vde_DetInfo d(ets_Float3DVec(float(patchA.xE - borderWidthE) * s,
                                     float(patchA.yE - borderHeightE) * s, s),
                      opinionA.confidenceE, specsA.tiltE, specsA.panE, specsA.rollE, channelA,
                      opinionA.hitE);
  if (opinionA.statusE != -1) hitsE.add(d);
  if (opinionA.confidenceE > bestE.actE) bestE = d;
}

// Averages the hits named by sizeA entries of orderA, starting at offsetA; a range past the end of
// the order throws.
vde_DetInfo vlf_AdvancedDetector::weightedAverage(const vde_DetInfoArr& hitsA,
                                                  const ebs_IntArr& orderA, int32 offsetA,
                                                  int32 sizeA) const {
  vlf_MergeLimits limits;
  limits.patchWidthE = patchWidth();
  limits.patchHeightE = patchHeight();
  limits.rollDevE = outlierRollDevE;
  limits.logScaleDevE = outlierLogScaleDevE;
  limits.centerDevE = outlierCenterDevE;
  return vlf_weightedAverage(hitsA, orderA, offsetA, sizeA, limits, kAdvAverage);
}

vlf_Opinion vlf_AdvancedDetector::opinion(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                                          const ets_Float3DVec& ulsA, float rollA) const {
  return refinerE.opinion(imageA, featureA, ulsA, rollA, patchWidth(), patchHeight());
}

vde_DetInfo vlf_AdvancedDetector::refine(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                                         const vde_DetInfo& infoA) const {
  return refinerE.refine(imageA, featureA, infoA, patchWidth(), patchHeight());
}

// A scan that finds nothing still returns one record, with activity -1, so callers must look at
// the activity and not just the count.
int32 vlf_AdvancedDetector::process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                                    vde_DetInfoArr& infoArrA) const {
  init();
  // Resolved before the scan, so a map of another class throws before any window is evaluated. An
  // empty reference is passed on as null.
  const vlf_AngleMap* panMap = angleMapOf(panMapE);
  const vlf_AngleMap* tiltMap = angleMapOf(tiltMapE);
  const ets_IntRect region = vlf_scanRegion(regionA, imageA.widthE, imageA.heightE);
  hitsE.size(0, false);
  // A confidence left from the previous image could outrank the answers of this one.
  bestE.actE = vlf_kLowestFloat;
  if (mainChannelsE.channels() == 0) throw ert_Error("%s:\nno active channels", kAdvProcess);
  const int32 pw = patchWidth(), ph = patchHeight();
  vlf_ScanSettings settings;
  settings.ownerE = "vlf_AdvancedDetector";
  settings.patchWidthE = pw;
  settings.patchHeightE = ph;
  settings.minScaleE = minScaleE;
  settings.maxScaleE = maxScaleE;
  settings.scaleStepE = scaleStepE;
  settings.borderWidthE = borderWidthE;
  settings.borderHeightE = borderHeightE;
  settings.borderSofteningE = borderSofteningE;
  settings.useBorderInEffMaxScaleE = useBorderInEffMaxScaleE;
  settings.sectionHeightE = sectionHeightE;
  scanE.assign(imageA, region, settings);
  const bool twoStage = preChannelsE.channels() > 0;
  // The stage that runs first sets the grid spacing.
  const int32 step = vlf_scanStep(twoStage ? preChannelsE.channel(0).stride()
                                           : mainChannelsE.channel(0).stride());
  // Grid points start half a step in: with step 5, point 2 stands for columns 0 to 4 and point 7
  // for 5 to 9.
  const int32 half = step >> 1;
  // Rows covered by windows starting from y - half to y + half, which is 2 * half + ph: step 5 and
  // height 24 need 4 + 24 = 28.
  const int32 band = (step & ~1) + ph;
  // Unlike the channel detector's scan, the main channels here take their
  // states from the pre-stage as a whole (associate), and a two-stage scan
  // skips the blind regions.
  do {
    // In a do-while, continue jumps to the condition, so nextScale still runs and only this scale
    // is skipped.
    if (scanE.positions() <= 0) continue;
    // Leaves room for the fine windows: with width 100, patch 24 and half 2, x stops by 74 and xx
    // by 76, whose window ends at 100.
    const int32 xEnd = scanE.workWidthE - pw - half;
    const int32 yEnd = scanE.workHeightE - ph - half;
    for (int32 y = half; y <= yEnd; y += step) {
      scanE.updateIntImageSection(y - half, band);
      if (!twoStage) {
        for (int32 x = half; x <= xEnd; x += step) mainChannelsE.evaluate(scanE.patch(x, y), *this);
        continue;
      }
      // blindPosition is asked only after the row test succeeds. Just the grid point is tested,
      // not the fine windows around it.
      const bool blind = scanE.createBlindRow(y);
      for (int32 x = half; x <= xEnd; x += step) {
        if (blind && scanE.blindPosition(x)) continue;
        if (preChannelsE.quickEvaluate(scanE.patch(x, y), minVarianceE) <= 0) continue;
        // Uses the states quickEvaluate has just left in the pre channels, so it must follow that
        // call and precede the fine windows of this point.
        mainChannelsE.associate(preChannelsE);
        for (int32 yy = y - half; yy <= y + half; ++yy) {
          for (int32 xx = x - half; xx <= x + half; ++xx) {
            mainChannelsE.assocEvaluate(scanE.patch(xx, yy), *this);
          }
        }
      }
    }
  } while (scanE.nextScale());

  const vlf_MergeStep merge = {overlapThrE, minClusterSizeE, pw, ph, region, panMap, tiltMap};
  return vlf_mergeHits(
      hitsE, merge,
      [&](const ebs_IntArr& orderA, int32 offsetA, int32 sizeA) {
        return weightedAverage(hitsE, orderA, offsetA, sizeA);
      },
      [&](const vde_DetInfo& infoA) {
        // gdxE is the main channel index stored by feed. The range test keeps a record without a
        // valid index from reaching channel(); it is returned unrefined.
        const bool refines = rollRefinementE && infoA.gdxE >= 0 && infoA.gdxE < mainChannelsE.channels();
        return refines ? refine(imageA, mainChannelsE.channel(infoA.gdxE), infoA) : infoA;
      },
      bestE, infoArrA);
}

bool vlf_AdvancedDetector::createGraph(const vde_DetInfo& infoA,
                                       egp_SpatialGraph& graphA) const {
  vlf_placeGraph(refGraph(), infoA, patchWidth(), patchHeight(), graphA);
  return true;
}

// Places the graph first, since the local detector takes graphA as both start and output. Without
// a local detector the confidence is the detection's activity. confidenceA may be null.
bool vlf_AdvancedDetector::createGraph(const vde_DetInfo& infoA, const eim_Image& imageA,
                                       egp_SpatialGraph& graphA, float* confidenceA) const {
  createGraph(infoA, graphA);
  float value = infoA.actE;
  if (const ebs_Object* local = localDetectorE.get()) {
    if (!local->is(vde_LOCAL_DETECTOR_ID)) {
      throw ert_Error("%s:\nlocal detector (%s) is no vde_LocalDetector",
                      "bool vlf_AdvancedDetector::createGraph( const vde_DetInfo& infoA, "
                      "const eim_Image& imageA, egp_SpatialGraph& graphA, float* "
                      "confidenceA ) const",
                      local->pid().nameE);
    }
    value = static_cast<const vde_LocalDetector&>(*local).process(imageA, graphA, graphA);
  }
  if (confidenceA != nullptr) *confidenceA = value;
  return true;
}

namespace {

// The labels, padded to 30 columns when written.
template <class T>
void put(esm_OutStream& outA, const char* labelA, const T& valueA) {
  std::string label = std::string(labelA) + " =";
  // This would also cut a label of over 28 characters. The longest one here has 27, or 29 with the
  // equals sign.
  label.resize(30, ' ');
  esm_writeAligned(outA, label.c_str(), valueA);
}

}  // namespace

// Order and labels form the stored format and must match readData. Derived values, hits and blind
// regions are not written.
esm_OutStream& vlf_AdvancedDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  put(outA, "patch size", patchSizeE);
  put(outA, "min distance", minDistanceE);
  put(outA, "max distance", maxDistanceE);
  put(outA, "min roll", minRollE);
  put(outA, "max roll", maxRollE);
  put(outA, "internal sensitivity", internalSensitivityE);
  put(outA, "external sensitivity", externalSensitivityE);
  put(outA, "min variance", minVarianceE);
  put(outA, "scale step", scaleStepE);
  put(outA, "border width", borderWidthE);
  put(outA, "border height", borderHeightE);
  put(outA, "border softening", borderSofteningE);
  put(outA, "use border in eff max scale", useBorderInEffMaxScaleE);
  put(outA, "section height", sectionHeightE);
  put(outA, "overlap thr", overlapThrE);
  put(outA, "outlier roll dev", outlierRollDevE);
  put(outA, "outlier log scale dev", outlierLogScaleDevE);
  put(outA, "outlier center dev", outlierCenterDevE);
  put(outA, "roll refinement", rollRefinementE);
  put(outA, "ref graph", refGraphE);
  put(outA, "ref id 1", refId1E);
  put(outA, "ref id 2", refId2E);
  put(outA, "pre channels", preChannelsE);
  put(outA, "main channels", mainChannelsE);
  put(outA, "pan map", panMapE);
  put(outA, "tilt map", tiltMapE);
  put(outA, "local detector", localDetectorE);
  return outA;
}

// Fills a copy and assigns it at the end, so a throw halfway leaves this detector's settings
// unchanged. The copy starts from the current settings, so fields an older form lacks keep their
// present values.
esm_InStream& vlf_AdvancedDetector::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  vlf_AdvancedDetector read(*this);
  esm_readField(inA, "patch size", read.patchSizeE);
  esm_readField(inA, "min distance", read.minDistanceE);
  esm_readField(inA, "max distance", read.maxDistanceE);
  esm_readField(inA, "min roll", read.minRollE);
  esm_readField(inA, "max roll", read.maxRollE);
  if (version >= 102) {
    esm_readField(inA, "internal sensitivity", read.internalSensitivityE);
    esm_readField(inA, "external sensitivity", read.externalSensitivityE);
  } else {
    // The internal part is not touched here: a detector holding 4 still holds 4 after reading such
    // a form.
    esm_readField(inA, "sensitivity", read.externalSensitivityE);
  }
  esm_readField(inA, "min variance", read.minVarianceE);
  esm_readField(inA, "scale step", read.scaleStepE);
  esm_readField(inA, "border width", read.borderWidthE);
  esm_readField(inA, "border height", read.borderHeightE);
  esm_readField(inA, "border softening", read.borderSofteningE);
  esm_readField(inA, "use border in eff max scale", read.useBorderInEffMaxScaleE);
  esm_readField(inA, "section height", read.sectionHeightE);
  esm_readField(inA, "overlap thr", read.overlapThrE);
  esm_readField(inA, "outlier roll dev", read.outlierRollDevE);
  esm_readField(inA, "outlier log scale dev", read.outlierLogScaleDevE);
  esm_readField(inA, "outlier center dev", read.outlierCenterDevE);
  esm_readField(inA, "roll refinement", read.rollRefinementE);
  esm_readField(inA, "ref graph", read.refGraphE);
  esm_readField(inA, "ref id 1", read.refId1E);
  esm_readField(inA, "ref id 2", read.refId2E);
  esm_readField(inA, "pre channels", read.preChannelsE);
  esm_readField(inA, "main channels", read.mainChannelsE);
  esm_readField(inA, "pan map", read.panMapE);
  esm_readField(inA, "tilt map", read.tiltMapE);
  if (version >= 101) esm_readField(inA, "local detector", read.localDetectorE);
  *this = read;
  return inA;
}
