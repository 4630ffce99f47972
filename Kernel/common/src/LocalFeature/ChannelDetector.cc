/*
 * Slides boosted cascades over an image at a series of scales and turns the accepted windows into
 * detections. Assignment and changed settings only mark the channels stale; process lets init
 * rebuild them, then drives scanE from scale to scale and sends windows through preEvaluate and
 * mainEvaluate, which collect into statesE and hitsE. After the last scale the hits go to
 * vlf_mergeHits, which calls back into weightedAverage and refine. The const methods work on
 * shared mutable members, so one object can run one scan at a time. The stream methods store and
 * reload the configuration, not the channels built from it.
 */
#include "Kernel/common/src/LocalFeature/ChannelDetector.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/LocalFeature/AngleMap.h"
#include "Kernel/common/src/LocalFeature/DetectorCore.h"
#include "Kernel/common/src/LocalFeature/Feature.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/LocalFeature/Specs.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

// These signatures head the error messages, so a failure names the method it came from; kRead also
// serves the two table readers, which are free functions.
const char kInit[] = "void vlf_ChannelDetector::init() const";
const char kProcess[] =
    "int32 vlf_ChannelDetector::process( const eim_ByteImage& imageA, const "
    "ets_IntRect& regionA, vde_DetInfoArr& infoArrA ) const";
const char kSetRange[] =
    "void vlf_ChannelDetector::setRange( float minDistA, float maxDistA )";
const char kAverage[] = "vdt_DetInfo vlf_ChannelDetector::weightedAverage( .... ) const";
const char kRead[] = "esm_InStream& vlf_ChannelDetector::read( esm_InStream& inA )";
// Lets "reference ;" match "reference;" in init, and hands vlf_configure a command free of blanks.
// A null text gives an empty string.
std::string withoutBlanks(const ebs_String& textA) {
  std::string out;
  for (const char* c = textA.cStr(); c != nullptr && *c != 0; ++c) {
    if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') out += *c;
  }
  return out;
}

}  // namespace

// Channels, states and hits are not copied. Clearing initialisedE makes the next init build them
// from the copied lists; without that, this detector would go on scanning with channels of its
// former feature list. Self-assignment returns early and keeps the built channels.
vlf_ChannelDetector& vlf_ChannelDetector::operator=(const vlf_ChannelDetector& detectorA) {
  if (this == &detectorA) return *this;
  vde_Detector::operator=(static_cast<const vde_Detector&>(detectorA));
  patchSizeE = detectorA.patchSizeE;
  minDefaultScaleE = detectorA.minDefaultScaleE;
  maxDefaultScaleE = detectorA.maxDefaultScaleE;
  defaultHitLimitE = detectorA.defaultHitLimitE;
  defaultClippedStagesE = detectorA.defaultClippedStagesE;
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
  featureListE = detectorA.featureListE;
  channelInstructionsE = detectorA.channelInstructionsE;
  panMapE = detectorA.panMapE;
  tiltMapE = detectorA.tiltMapE;
  minScaleE = detectorA.minScaleE;
  maxScaleE = detectorA.maxScaleE;
  hitLimitE = detectorA.hitLimitE;
  clippedStagesE = detectorA.clippedStagesE;
  initialisedE = false;
  return *this;
}

// Checks the class on each call because the reference can hold any object, and the static_cast
// below relies on that check. setRange and createGraph both come through here.
const egp_SpatialGraph& vlf_ChannelDetector::refGraph() const {
  const ebs_Object* graph = refGraphE.get();
  if (graph == nullptr || !graph->is(egp_SPATIAL_GRAPH_ID)) {
    throw ert_Error("%s:\nref graph (%s) is no egp_SpatialGraph",
                    "const egp_SpatialGraph& vlf_ChannelDetector::refGraph() const",
                    graph == nullptr ? "NULL" : graph->pid().nameE);
  }
  return static_cast<const egp_SpatialGraph&>(*graph);
}

// process calls this before the scan starts, so a map of the wrong class fails before any window
// is evaluated. A null result is passed on to the merge step as "no map".
const vlf_AngleMap* vlf_ChannelDetector::angleMap(const ebs_ObjectRef& refA) const {
  const ebs_Object* map = refA.get();
  if (map == nullptr) return nullptr;
  if (!map->is(vlf_ANGLE_MAP_ID)) {
    throw ert_Error("%s:\nangle map (%s) is no vlf_AngleMap", kProcess, map->pid().nameE);
  }
  return static_cast<const vlf_AngleMap*>(map);
}

// The unchecked cast holds because init puts nothing but objects that passed its vlf_FEATURE_ID
// test, or clones of them, into the channel lists. The index is the caller's duty.
const vlf_Feature& vlf_ChannelDetector::channel(const ebs_ObjectArr& channelsA,
                                                int32 iA) const {
  return static_cast<const vlf_Feature&>(channelsA.object(iA));
}

// Builds the channel lists from groups and instructions for the current roll range and
// sensitivity. The new lists are gathered in locals and handed over at the end, and initialisedE
// is set last, so an error on the way leaves the detector marked as not initialised.
void vlf_ChannelDetector::init() const {
  if (initialisedE) return;
  // Negative means "not set". The defaults are written into the current values, so they count as
  // set from then on. With the initial maxDefaultScaleE of -1 the maximum scale stays negative and
  // is passed on to the scan like that.
  if (minScaleE < 0) minScaleE = minDefaultScaleE;
  if (maxScaleE < 0) maxScaleE = maxDefaultScaleE;
  if (hitLimitE < 0) hitLimitE = defaultHitLimitE;
  if (clippedStagesE < 0) clippedStagesE = defaultClippedStagesE;
  const int32 pw = patchWidth(), ph = patchHeight();
  // Turns window sums into means in preEvaluate; a 20 x 20 patch gives 1/400. It depends on the
  // patch size, so it must be set before a window is tested.
  invAreaE = float(1.0 / (double(pw) * double(ph)));
  // The groups: a name (ebs_StringObj), then cascades.
  std::vector<std::pair<std::string, const ebs_ObjectList*>> groups;
  for (int32 g = 0; g < featureListE.size(); ++g) {
    // Stored lists may hold empty references, refused like any other misfit.
    const auto* group = dynamic_cast<const ebs_ObjectList*>(featureListE.objectPtr(g).ptr());
    // The dynamic_cast yields null both for an empty reference and for an object that is no list,
    // so one test covers both. The name is cast without a further check below.
    if (group == nullptr || group->size() < 1 || group->objectPtr(0).isNull() ||
        !group->object(0).is(ebs_STRING_OBJ_ID)) {
      throw ert_Error("%s:\nfeature group %i is no list headed by its name", kInit, g);
    }
    groups.emplace_back(
        static_cast<const ebs_StringObj&>(group->object(0)).valueE.cStr(), group);
  }
  ebs_ObjectArr pre, main;
  for (int32 k = 0; k < channelInstructionsE.size(); ++k) {
    const ebs_Object* entry = channelInstructionsE.objectPtr(k).ptr();
    if (entry == nullptr || !entry->is(ebs_STRING_LIST_OBJ_ID) ||
        static_cast<const ebs_StringListObj*>(entry)->valueE.size() < 1) {
      throw ert_Error("%s:\nchannel instruction %i is no string list with a group name",
                      kInit, k);
    }
    const ebs_StringList& instruction = static_cast<const ebs_StringListObj*>(entry)->valueE;
    const std::string name = instruction[0].cStr();
    const ebs_ObjectList* group = nullptr;
    // With two groups of the same name the first in the list wins.
    for (const auto& g : groups) {
      if (g.first == name) {
        group = g.second;
        break;
      }
    }
    if (group == nullptr) {
      throw ert_Error("%s:\ncould not find feature of name '%s'", kInit, name.c_str());
    }
    // Element 0 is the name, so cascades start at 1. In a group of name, A, B, cascade A goes to
    // the pre-scan and B to the main stage; in a group of name, A, cascade A is the main one and
    // there is no pre-scan.
    for (int32 c = 1; c < group->size(); ++c) {
      const ebs_ObjectPtr cascadePtr = group->objectPtr(c);
      if (cascadePtr.isNull() || !cascadePtr->is(vlf_FEATURE_ID)) {
        throw ert_Error("%s:\nelement %i of feature '%s' is no vlf_Feature", kInit, c,
                        name.c_str());
      }
      vlf_Feature& stored = const_cast<vlf_Feature&>(static_cast<const vlf_Feature&>(*cascadePtr));
      // A cascade larger than the window would read past the integral
      // images at the last windows.
      if (stored.patchWidth() > pw || stored.patchHeight() > ph) {
        throw ert_Error("%s:\nfeature '%s' (%i x %i) does not fit the %i x %i patch", kInit,
                        name.c_str(), stored.patchWidth(), stored.patchHeight(), pw, ph);
      }
      // A "reference;" channel is the stored cascade itself, so stage clipping at the end of an
      // earlier init may still be in force on it. Without the reset, repeated inits would clip
      // further each time, and clones would start from the shortened cascade.
      stored.resetActiveStages();
      // One channel per command, each command building on the one before;
      // "reference;" stands for the cascade as it is.
      ebs_ObjectPtr p = cascadePtr;
      // Element 0 is the group name, so an instruction without commands makes no channel.
      // "reference;", then X, then Y gives three channels: the cascade, the cascade with X, and
      // that one with Y on top.
      for (int32 m = 1; m < instruction.size(); ++m) {
        const std::string command = withoutBlanks(instruction[m]);
        if (command != "reference;") {
          // Configuring a clone keeps the previous channel as it was; changing p in place would
          // alter a channel already in the list, or the stored cascade.
          ebs_ObjectPtr copy = p->clone();
          vlf_configure(static_cast<vlf_Feature&>(*copy), ebs_String(command.c_str()));
          p = copy;
        }
        const vlf_Feature& made = static_cast<const vlf_Feature&>(*p);
        // The small negative limit keeps channels whose interval just touches the range, which
        // also matters for a range of width 0: an overlap of 0 passes, one of -0.5 does not. A
        // channel dropped here is still the base for the next command.
        if (made.specs().rollOverlap(rollStartE, rollRangeE) > -0.01f) {
          ebs_ObjectArr& list = c == group->size() - 1 ? main : pre;
          list.add().ptr(p);
        }
      }
    }
  }
  // Pre-scan channel j switches main channel j on or off through statesE[j], so the two lists must
  // pair up one to one. Two pre-scan cascades per group with one main cascade would give 2n
  // against n and end here.
  if (pre.size() > 0 && pre.size() != main.size()) {
    throw ert_Error("%s:\nnumbers of prescan features and main features differ", kInit);
  }
  // Fewer active stages make the main channels reject less. Pre-scan channels keep their full
  // length.
  if (clippedStagesE > 0) {
    for (int32 i = 0; i < main.size(); ++i) {
      vlf_Feature& f = static_cast<vlf_Feature&>(main.object(i));
      f.activeStages(f.activeStages() - clippedStagesE);
    }
  }
  // Shared, not cloned: the channels are the cascades made above.
  preChannelsE.reference(pre);
  mainChannelsE.reference(main);
  // One state per main channel. They start at -1, which mainEvaluate skips, until process or
  // preEvaluate fills them.
  statesE.size(main.size(), false);
  statesE.init(-1);
  initialisedE = true;
}

// Converts distances into scales relative to the reference graph. With a reference distance of 60,
// a range of 30 to 240 gives scales 0.5 to 4. The channels are marked stale only if a scale really
// changes.
bool vlf_ChannelDetector::setRange(float minDistA, float maxDistA) {
  const float d = vde_refDistance(refGraph(), refId1E, refId2E);
  if (d < 0) {
    throw ert_Error("%s:\nCould not determine reference distance in reference graph",
                    kSetRange);
  }
  if (!(d > 0)) {
    throw ert_Error("%s:\nthe reference distance in the reference graph is 0", kSetRange);
  }
  // Taking the smaller quotient puts the low end below the high end even if the arguments are
  // swapped. The floor of 0.2 applies to the low end alone: a minimum of 6 at reference 60 gives
  // 0.1 and is raised to 0.2. A negative maxDistA leaves high negative, which init replaces by the
  // default maximum.
  float low = std::min(minDistA / d, maxDistA / d);
  if (low < 0.2f) low = 0.2f;
  const float high = maxDistA / d;
  if (low != minScaleE || high != maxScaleE) {
    minScaleE = low;
    maxScaleE = high;
    initialisedE = false;
  }
  return true;
}

// The roll range decides which channels init keeps, so a change forces a rebuild. Setting the same
// values again costs nothing.
bool vlf_ChannelDetector::setRollRange(float startA, float rangeA) const {
  if (startA != rollStartE || rangeA != rollRangeE) {
    rollStartE = startA;
    rollRangeE = rangeA;
    initialisedE = false;
  }
  return true;
}

// One number steers two controls. Negative values ask for more hits per cluster, positive ones
// drop stages from the main channels: -2 gives limit 3 and 0 clipped, 0 gives 1 and 0, 2 gives 1
// and 2. Both results are non-negative, so init does not put the defaults back.
bool vlf_ChannelDetector::setSensitivity(float sensitivityA) const {
  const int32 n = int32(std::nearbyint(sensitivityA));
  const int32 limit = 1 - std::min(n, 0);
  const int32 clipped = std::max(n, 0);
  if (limit != hitLimitE || clipped != clippedStagesE) {
    hitLimitE = limit;
    clippedStagesE = clipped;
    initialisedE = false;
  }
  return true;
}

// Returns the best pre-scan result, or -1 if the variance test or every channel rejects the
// window. With statesA given, entry j receives the result of channel j, which later gates main
// channel j. After a failed variance test statesA is left untouched, so it must not be used then.
int32 vlf_ChannelDetector::preEvaluate(const vlf_Patch& patchA, ebs_IntArr* statesA) const {
  uint32 sum = 0, sqSum = 0;
  scanE.windowSums(patchA.xE, patchA.yE, sum, sqSum);
  const float mean = float(sum) * invAreaE;
  // Mean of the squares minus square of the mean. A window half 0 and half 20 has mean 10 and mean
  // square 200, hence variance 100 and a norm of 0.1.
  const float variance = float(sqSum) * invAreaE - mean * mean;
  // Equality rejects too, so with a limit of 0 a flat window stops here and the division by the
  // root below does not meet a zero.
  if (minVarianceE >= variance) return -1;
  const float norm = 1.0f / std::sqrt(variance);
  int32 best = -1;
  for (int32 j = 0; j < preChannelsE.size(); ++j) {
    const int32 e = channel(preChannelsE, j).evaluate(patchA, norm);
    if (statesA != nullptr) (*statesA)[j] = e;
    best = std::max(best, e);
  }
  return best;
}

// The position is looked up in scanE, so the patch must belong to the scale scanE holds at the
// moment; convert a hit before moving on to the next scale.
vde_DetInfo vlf_ChannelDetector::detInfo(const vlf_Patch& patchA, const vlf_Opinion& opinionA,
                                         const vlf_Specs& specsA, int32 channelA) const {
  return vde_DetInfo(scanE.pos(patchA.xE, patchA.yE), opinionA.confidenceE, specsA.tiltE,
                     specsA.panE, specsA.rollE, channelA, opinionA.hitE);
}

// Runs the main channels whose state is not -1 and returns the highest result, or -1 if none
// accepts. hitsA and bestA may each be null.
int32 vlf_ChannelDetector::mainEvaluate(const vlf_Patch& patchA, const ebs_IntArr& statesA,
                                        vde_DetInfoArr* hitsA, vde_DetInfo* bestA) const {
  int32 best = -1;
  for (int32 i = 0; i < mainChannelsE.size(); ++i) {
    if (statesA[i] == -1) continue;
    // opinionE is one member reused for all channels, so it is reset here to keep values of the
    // previous channel out of this one's result.
    opinionE.activityE = 0;
    opinionE.stageE = 0;
    opinionE.stagesE = 0;
    opinionE.confidenceE = 0;
    opinionE.statusE = -1;
    const vlf_Feature& c = channel(mainChannelsE, i);
    const int32 e = c.evaluate(patchA, opinionE);
    if (e != -1 && hitsA != nullptr) hitsA->add(detInfo(patchA, opinionE, c.specs(), i));
    // Rejected windows count here as well, unlike for hitsA, so a scan without hits still has a
    // best window to report. On equal confidence the earlier one stays.
    if (bestA != nullptr && opinionE.confidenceE > bestA->actE) {
      *bestA = detInfo(patchA, opinionE, c.specs(), i);
    }
    best = std::max(best, e);
  }
  return best;
}

// Called back by vlf_mergeHits for one cluster: the sizeA entries of orderA from offsetA on, which
// index into hitsA. The outlier limits travel along with the patch size.
vde_DetInfo vlf_ChannelDetector::weightedAverage(const vde_DetInfoArr& hitsA,
                                                 const ebs_IntArr& orderA, int32 offsetA,
                                                 int32 sizeA) const {
  vlf_MergeLimits limits;
  limits.patchWidthE = patchWidth();
  limits.patchHeightE = patchHeight();
  limits.rollDevE = outlierRollDevE;
  limits.logScaleDevE = outlierLogScaleDevE;
  limits.centerDevE = outlierCenterDevE;
  return vlf_weightedAverage(hitsA, orderA, offsetA, sizeA, limits, kAverage);
}

vlf_Opinion vlf_ChannelDetector::opinion(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                                         const ets_Float3DVec& ulsA, float rollA) const {
  return refinerE.opinion(imageA, featureA, ulsA, rollA, patchWidth(), patchHeight());
}

// Works from the image itself rather than from scanE, so it can run after the scan has passed its
// last scale.
vde_DetInfo vlf_ChannelDetector::refine(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                                        const vde_DetInfo& infoA) const {
  return refinerE.refine(imageA, featureA, infoA, patchWidth(), patchHeight());
}

int32 vlf_ChannelDetector::process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                                   vde_DetInfoArr& infoArrA) const {
  // A failed init is tried again next time.
  try {
    init();
  } catch (...) {
    initialisedE = false;
    throw;
  }
  const ets_IntRect region = vlf_scanRegion(regionA, imageA.widthE, imageA.heightE);
  const vlf_AngleMap* panMap = angleMap(panMapE);
  const vlf_AngleMap* tiltMap = angleMap(tiltMapE);
  hitsE.size(0, false);
  vde_DetInfo best;
  // Starting at the lowest float lets the first evaluated opinion replace it, however negative its
  // confidence.
  best.actE = vlf_kLowestFloat;
  // Happens when the roll range drops all channels or there are no instructions. The stride lookup
  // below reads channel 0 and needs this test first.
  if (mainChannelsE.size() == 0) throw ert_Error("%s:\nno active channels", kProcess);
  const int32 pw = patchWidth(), ph = patchHeight();
  vlf_ScanSettings settings;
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
  // init has made sure that pre-scan channels, if there are any, match the main ones in number.
  const bool twoStage = preChannelsE.size() > 0;
  // The first channel of the stage that runs on the coarse grid sets the step for the whole scan;
  // strides of the other channels are not consulted.
  const int32 step = vlf_scanStep(twoStage ? channel(preChannelsE, 0).stride()
                                           : channel(mainChannelsE, 0).stride());
  // Reach of the fine search around a grid position. Step 3 gives half 1 and neighbourhoods of 3 x
  // 3 that tile the grid; step 4 gives half 2 and 5 x 5, so neighbours share a row or column.
  const int32 half = step >> 1;
  // (step & ~1) equals 2 * half, so the section covers the windows of rows y - half to y + half:
  // for step 4 and a patch height of 24 that is 28 rows.
  const int32 sectionRows = (step & ~1) + ph;
  // Unlike the advanced detector's scan, every main channel keeps its own
  // state from the pre-stage (statesE), and there are no blind regions.
  do {
    // In a do-while loop continue jumps to the condition, so nextScale still runs and a scale
    // without positions is skipped rather than repeated.
    if (scanE.positions() <= 0) continue;
    // Leaves room for the fine search: with work width 100, patch width 24 and half 1, x ends at
    // 75 and xx at 76, where the window ends exactly at 100.
    const int32 xEnd = scanE.workWidthE - pw - half;
    const int32 yEnd = scanE.workHeightE - ph - half;
    // Any value but -1 enables a channel. Without this the -1 left by init would switch off every
    // main channel in a one-stage scan.
    if (!twoStage) statesE.init(0);
    for (int32 y = half; y <= yEnd; y += step) {
      // Has to come before the windows of this row are evaluated, as they read the section
      // prepared here.
      scanE.updateIntImageSection(y - half, sectionRows);
      for (int32 x = half; x <= xEnd; x += step) {
        if (!twoStage) {
          mainEvaluate(scanE.patch(x, y), statesE, &hitsE, &best);
          continue;
        }
        // Writes the states that the fine search below uses for the whole neighbourhood; they are
        // not computed again for the shifted windows.
        if (preEvaluate(scanE.patch(x, y), &statesE) == -1) continue;
        for (int32 yy = y - half; yy <= y + half; ++yy) {
          for (int32 xx = x - half; xx <= x + half; ++xx) {
            mainEvaluate(scanE.patch(xx, yy), statesE, &hitsE, &best);
          }
        }
      }
    }
  } while (scanE.nextScale());

  // The initialiser is positional, so its order must follow the member order of vlf_MergeStep.
  const vlf_MergeStep merge = {overlapThrE, hitLimitE, pw, ph, region, panMap, tiltMap};
  return vlf_mergeHits(
      hitsE, merge,
      [&](const ebs_IntArr& orderA, int32 offsetA, int32 sizeA) {
        return weightedAverage(hitsE, orderA, offsetA, sizeA);
      },
      [&](const vde_DetInfo& infoA) {
        // gdxE is used as an index into mainChannelsE to find the cascade to refine with. An info
        // whose index lies outside the list is returned unrefined.
        const bool refines = rollRefinementE && infoA.gdxE >= 0 && infoA.gdxE < mainChannelsE.size();
        return refines ? refine(imageA, channel(mainChannelsE, infoA.gdxE), infoA) : infoA;
      },
      best, infoArrA);
}

// Places the reference graph at the detection; it reports failure by an exception from refGraph,
// not by its result.
bool vlf_ChannelDetector::createGraph(const vde_DetInfo& infoA,
                                      egp_SpatialGraph& graphA) const {
  vlf_placeGraph(refGraph(), infoA, patchWidth(), patchHeight(), graphA);
  return true;
}

// The sequence of fields must match readData. The default clipped stages stand after the hit limit
// in text but after the channel instructions in binary form, so both methods branch on the same
// flag.
esm_OutStream& vlf_ChannelDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  const bool text = outA.text();
  esm_writeAligned(outA, "patch size =             ", patchSizeE);
  esm_writeAligned(outA, "min default scale =      ", minDefaultScaleE);
  esm_writeAligned(outA, "max default scale =      ", maxDefaultScaleE);
  esm_writeAligned(outA, "default hit limit =      ", defaultHitLimitE);
  if (text) esm_writeAligned(outA, "default clipped stages = ", defaultClippedStagesE);
  esm_writeAligned(outA, "min variance =           ", minVarianceE);
  esm_writeAligned(outA, "scale step =             ", scaleStepE);
  esm_writeAligned(outA, "border width =           ", borderWidthE);
  esm_writeAligned(outA, "border height =          ", borderHeightE);
  esm_writeAligned(outA, "border softening =       ", borderSofteningE);
  esm_writeAligned(outA, "use border in eff max scale = ", useBorderInEffMaxScaleE);
  esm_writeAligned(outA, "section height =         ", sectionHeightE);
  esm_writeAligned(outA, "overlap thr =            ", overlapThrE);
  esm_writeAligned(outA, "outlier roll dev =       ", outlierRollDevE);
  esm_writeAligned(outA, "outlier log scale dev =  ", outlierLogScaleDevE);
  esm_writeAligned(outA, "outlier center dev =     ", outlierCenterDevE);
  esm_writeAligned(outA, "roll refinement =        ", rollRefinementE);
  esm_writeAligned(outA, "ref graph =              ", refGraphE);
  esm_writeAligned(outA, "ref id 1 =               ", refId1E);
  esm_writeAligned(outA, "ref id 2 =               ", refId2E);
  esm_writeAligned(outA, "feature list =           ", featureListE);
  esm_writeAligned(outA, "channel instructions =   ", channelInstructionsE);
  if (!text) esm_writeAligned(outA, "default clipped stages = ", defaultClippedStagesE);
  esm_writeAligned(outA, "pan map =  ", panMapE);
  esm_writeAligned(outA, "tilt map = ", tiltMapE);
  return outA;
}

namespace {

// "feature table:" entries up to "end_of_table": a name, "=", "(", then
// cascades (each optionally "change:" and a command string), ")".
void readFeatureTable(esm_InStream& inA, ebs_ObjectList& listA) {
  while (!inA.take("end_of_table")) {
    esm_cws(inA);
    // Stops a truncated table with a parse error instead of going round the loop at the end of the
    // stream. Blanks are skipped first so that trailing ones do not hide the end.
    if (inA._eof()) inA.parseError("%s:\n\"end_of_table\" is missing", kRead);
    ebs_String name;
    name.readBlock(inA);
    inA.check("=");
    inA.check("(");
    ebs_ObjectList group;
    group.add(ebs_StringObj(name));
    while (!inA.take(")")) {
      esm_cws(inA);
      if (inA._eof()) inA.parseError("%s:\n\")\" is missing", kRead);
      ebs_ObjectRef cascade;
      cascade.read(inA);
      if (cascade.empty() || !cascade.get()->is(vlf_FEATURE_ID)) {
        throw ert_Error("%s:\ninvalid feature (%s)", kRead,
                        cascade.empty() ? "NULL" : cascade.get()->pid().nameE);
      }
      if (inA.take("change:")) {
        ebs_String command;
        command.readBlock(inA);
        // The change is applied while reading, so the list holds the altered cascade and writeData
        // stores that, not the command. The text goes to vlf_configure with its blanks, unlike the
        // commands in init.
        vlf_configure(static_cast<vlf_Feature&>(*cascade.get()), command);
      }
      // The comma is optional, both between cascades and after the last one.
      inA.take(",");
      group.add(*cascade.get());
    }
    listA.add(group);
  }
}

// "channel table:" entries up to "end_of_table": a name, ":", "(", then
// command strings, ")".
void readChannelTable(esm_InStream& inA, ebs_ObjectList& listA) {
  while (!inA.take("end_of_table")) {
    esm_cws(inA);
    if (inA._eof()) inA.parseError("%s:\n\"end_of_table\" is missing", kRead);
    ebs_StringListObj instruction;
    ebs_String name;
    name.readBlock(inA);
    // The name goes in first because init takes element 0 as the group name and the rest as
    // commands. Whether such a group exists is not checked until init.
    instruction.valueE.add(name);
    inA.check(":");
    inA.check("(");
    while (!inA.take(")")) {
      esm_cws(inA);
      if (inA._eof()) inA.parseError("%s:\n\")\" is missing", kRead);
      ebs_String command;
      command.readBlock(inA);
      instruction.valueE.add(command);
      inA.take(",");
    }
    listA.add(instruction);
  }
}

}  // namespace

// Reads into a copy and assigns it at the end, so an error halfway leaves this detector unchanged.
// Fields that an older version lacks keep the values this object had before. The final assignment
// also marks the channels stale.
esm_InStream& vlf_ChannelDetector::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  const bool text = inA.text();
  vlf_ChannelDetector read(*this);
  esm_readField(inA, "patch size", read.patchSizeE);
  esm_readField(inA, "min default scale", read.minDefaultScaleE);
  esm_readField(inA, "max default scale", read.maxDefaultScaleE);
  esm_readField(inA, "default hit limit", read.defaultHitLimitE);
  if (text) esm_readField(inA, "default clipped stages", read.defaultClippedStagesE);
  esm_readField(inA, "min variance", read.minVarianceE);
  esm_readField(inA, "scale step", read.scaleStepE);
  esm_readField(inA, "border width", read.borderWidthE);
  esm_readField(inA, "border height", read.borderHeightE);
  if (version >= 101) {
    esm_readField(inA, "border softening", read.borderSofteningE);
    esm_readField(inA, "use border in eff max scale", read.useBorderInEffMaxScaleE);
  }
  if (version >= 103) esm_readField(inA, "section height", read.sectionHeightE);
  esm_readField(inA, "overlap thr", read.overlapThrE);
  esm_readField(inA, "outlier roll dev", read.outlierRollDevE);
  esm_readField(inA, "outlier log scale dev", read.outlierLogScaleDevE);
  esm_readField(inA, "outlier center dev", read.outlierCenterDevE);
  // A center dev of 0.4 read from version 1.01 becomes 0.2, while from 1.02 it stays 0.4. Writing
  // uses the current version, so the halving is not repeated on the next read.
  if (version <= 101) read.outlierCenterDevE *= 0.5f;
  if (version >= 102) esm_readField(inA, "roll refinement", read.rollRefinementE);
  esm_readField(inA, "ref graph", read.refGraphE);
  esm_readField(inA, "ref id 1", read.refId1E);
  esm_readField(inA, "ref id 2", read.refId2E);
  if (text && inA.take("feature table:")) {
    // The list starts as a copy of this object's own. Without emptying it the old groups would
    // stay in front, and init, taking the first match, would pick them over new ones of the same
    // name.
    read.featureListE.free();
    readFeatureTable(inA, read.featureListE);
  } else {
    esm_readField(inA, "feature list", read.featureListE);
  }
  if (text && inA.take("channel table:")) {
    // Emptied for the same reason: old instructions left in the list would add their channels to
    // the new ones.
    read.channelInstructionsE.free();
    readChannelTable(inA, read.channelInstructionsE);
  } else {
    esm_readField(inA, "channel instructions", read.channelInstructionsE);
  }
  if (!text) esm_readField(inA, "default clipped stages", read.defaultClippedStagesE);
  // In text the two maps may be missing, so the stream is tested for the label first; a missing
  // map keeps its present value. Binary streams have no such test and must contain both.
  if (!text || inA.match("pan map =")) esm_readField(inA, "pan map", read.panMapE);
  if (!text || inA.match("tilt map =")) esm_readField(inA, "tilt map", read.tiltMapE);
  *this = read;
  return inA;
}
