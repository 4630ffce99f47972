/*
 * Searches a grey image over a range of scales for windows to which a chain of features answers
 * with a positive activity. init hands the settings to the scanner and pairs each feature with its
 * bit parameters. At each scale the first stage fills hitsE and hitActsE with window indices and
 * activities, the later stages thin them out in place, and report turns the survivors into image
 * positions. The const methods share the scanner and these lists as work state, so calls on one
 * detector must not overlap. Changes of range, stages or settings made through the methods here
 * clear initialisedE, and the next process call runs init again.
 */
#include "Kernel/common/src/bit_image_detectors/ScanDetector.h"

#include <cfloat>
#include <string>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Cascade.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/Sequence.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

// Message signatures name the detector's own class.
std::string signature(const char* resultA, const ebs_Object& detectorA,
                      const char* restA) {
  return std::string(resultA) + " " + detectorA.pid().nameE + "::" + restA;
}

// A null object gives null, so an empty reference can be passed in unchecked.
const ebs_ObjectCollection* asCollection(const ebs_Object* objectA) {
  return dynamic_cast<const ebs_ObjectCollection*>(objectA);
}

const vbf_Feature* asFeature(const ebs_Object* objectA) {
  return objectA != nullptr && objectA->is(vbf_FEATURE_ID)
             ? dynamic_cast<const vbf_Feature*>(objectA)
             : nullptr;
}

// The feature itself or the first of a collection; null otherwise.
const vbf_Feature* leadingFeature(const ebs_ObjectRef& refA) {
  if (const vbf_Feature* feature = asFeature(refA.get())) return feature;
  const ebs_ObjectCollection* stages = asCollection(refA.get());
  if (stages == nullptr || stages->size() == 0) return nullptr;
  return asFeature(stages->objectPtr(0).ptr());
}

// Shortens the first stage for the coarse pass and restores it after,
// whatever happens in between.
class ShortenedStage {
 public:
  // Resizes the stage in place, although the scan is const, so anyone else using the same stage
  // object sees the short version meanwhile. If the stage is of neither type, the throw comes
  // before any resize and there is nothing to restore.
  ShortenedStage(const ebs_Object& stageA, int32 levelA,
                 const ebs_Object& detectorA) {
    cascadeE = dynamic_cast<vbf_Cascade*>(const_cast<ebs_Object*>(&stageA));
    sequenceE = dynamic_cast<vbf_Sequence*>(const_cast<ebs_Object*>(&stageA));
    if (cascadeE == nullptr && sequenceE == nullptr) {
      throw ert_Error("%s:\nthe coarse pass needs a vbf_Cascade or a "
                      "vbf_Sequence as first stage, not '%s'",
                      signature("int32", detectorA,
                                "process( const eim_ByteImage& imageA, "
                                "ets_Float3DVecArr& ulsArrA, ebs_FloatArr& "
                                "actArrA ) const")
                          .c_str(),
                      stageA.pid().nameE);
    }
    fullE = cascadeE != nullptr ? cascadeE->size() : sequenceE->size();
    // Clamps the level to the stage's size: with 6 elements, -1 becomes 0, 4 stays 4 and 10
    // becomes 6.
    const int32 n = levelA < 0 ? 0 : (levelA < fullE ? levelA : fullE);
    resize(n);
  }
  ~ShortenedStage() { resize(fullE); }
  // A copy would resize the stage a second time when destroyed, so copying is ruled out.
  ShortenedStage(const ShortenedStage&) = delete;
  ShortenedStage& operator=(const ShortenedStage&) = delete;

 private:
  void resize(int32 nA) {
    if (cascadeE != nullptr) cascadeE->size(nA);
    if (sequenceE != nullptr) sequenceE->size(nA);
  }
  vbf_Cascade* cascadeE;
  vbf_Sequence* sequenceE;
  int32 fullE;
};

}  // namespace

// Copies the settings but not the work state. The stage lists still refer to the old features
// afterwards, so initialisedE is cleared to have init rebuild them.
vbf_ScanDetector& vbf_ScanDetector::operator=(const vbf_ScanDetector& detectorA) {
  if (this == &detectorA) return *this;
  patchWidthE = detectorA.patchWidthE;
  patchHeightE = detectorA.patchHeightE;
  minDefScaleE = detectorA.minDefScaleE;
  maxDefScaleE = detectorA.maxDefScaleE;
  scaleStepE = detectorA.scaleStepE;
  overlapThrE = detectorA.overlapThrE;
  borderWidthE = detectorA.borderWidthE;
  borderHeightE = detectorA.borderHeightE;
  bitParamE = detectorA.bitParamE;
  featureE = detectorA.featureE;
  refGraphE = detectorA.refGraphE;
  refId1E = detectorA.refId1E;
  refId2E = detectorA.refId2E;
  preScanStrideE = detectorA.preScanStrideE;
  preScanLevelE = detectorA.preScanLevelE;
  preFilterE = detectorA.preFilterE;
  minScaleInUseE = detectorA.minScaleInUseE;
  maxScaleInUseE = detectorA.maxScaleInUseE;
  initialisedE = false;
  return *this;
}

// A stored -1 means that the width is taken from the first feature. Without a feature the result
// is 0, which init rejects as a window size.
int32 vbf_ScanDetector::patchWidth() const {
  if (patchWidthE != -1) return patchWidthE;
  const vbf_Feature* feature = leadingFeature(featureE);
  return feature != nullptr ? feature->patchWidth() : 0;
}

int32 vbf_ScanDetector::patchHeight() const {
  if (patchHeightE != -1) return patchHeightE;
  const vbf_Feature* feature = leadingFeature(featureE);
  return feature != nullptr ? feature->patchHeight() : 0;
}

const egp_SpatialGraph& vbf_ScanDetector::refGraph() const {
  const ebs_Object* graph = refGraphE.get();
  if (graph == nullptr || !graph->is(egp_SPATIAL_GRAPH_ID)) {
    throw ert_Error("%s:\nthe reference graph is missing",
                    "const egp_SpatialGraph& vbf_ScanDetector::refGraph() const");
  }
  return dynamic_cast<const egp_SpatialGraph&>(*graph);
}

// Converts distances in the image to scales through the distance between the two reference points.
// With a reference distance of 40, the range 30 to 120 gives a maximum scale of 3 and a minimum of
// 0.75, which is raised to 1.
bool vbf_ScanDetector::setRange(float minDistA, float maxDistA) {
  const std::string sig =
      signature("void", *this, "setRange( float minDistA, float maxDistA )");
  const ebs_Object* graph = refGraphE.get();
  const float d =
      graph != nullptr && graph->is(egp_SPATIAL_GRAPH_ID)
          ? vbf_refDistance(dynamic_cast<const egp_SpatialGraph&>(*graph),
                            refId1E, refId2E)
          : -1.0f;
  // A zero distance gives no scale either.
  if (!(d > 0)) {
    throw ert_Error("%s:\nCould not determine reference distance in reference "
                    "graph",
                    sig.c_str());
  }
  maxScaleInUseE = maxDistA / d;
  // If minDistA exceeds maxDistA, the smaller quotient is used, so the minimum does not start out
  // above the maximum.
  const float lower = minDistA / d < maxDistA / d ? minDistA / d : maxDistA / d;
  minScaleInUseE = lower > 1 ? lower : 1;
  initialisedE = false;
  return true;
}

void vbf_ScanDetector::add(const vbf_BitParam& paramA,
                           const vbf_Feature& featureA) {
  const std::string sig = signature(
      "void", *this,
      "add( const vbf_BitParam& bitParamA, const vbf_Feature& featureA )");
  // Makes the slot hold a list: an empty slot gets a new one, a single object becomes the first
  // entry of a new one, and an existing list is used as it is. Anything else throws.
  auto listOf = [&](ebs_ObjectRef& refA, uint32 singleIdA,
                    const char* messageA) -> ebs_ObjectList& {
    if (refA.empty()) {
      refA = ebs_ObjectList();
    } else if (refA.get()->is(singleIdA)) {
      ebs_ObjectList list;
      list.add(*refA.get());
      refA = list;
    }
    auto* list = dynamic_cast<ebs_ObjectList*>(refA.get());
    if (list == nullptr) throw ert_Error(messageA, sig.c_str());
    return *list;
  };
  ebs_ObjectList& params =
      listOf(bitParamE, vbf_BIT_PARAM_ID, "%s\n:invalid bit parameters");
  // Both lists are fetched before either grows, so an invalid slot throws before one list has an
  // entry more than the other.
  ebs_ObjectList& features =
      listOf(featureE, vbf_FEATURE_ID, "%s\n:invalid feature data");
  params.add(paramA);
  features.add(featureA);
  initialisedE = false;
}

// Needed before a scan whenever initialisedE is false. A throw on the way leaves the flag false,
// so the next process call tries again.
void vbf_ScanDetector::init() const {
  const std::string sig = signature("void", *this, "init() const");
  const char* const kInit = sig.c_str();
  // -1 stands for a range not set yet. Once filled in, the values stay, so new default scales take
  // effect only after the range is back at -1, as readSettings leaves it.
  if (minScaleInUseE == -1) minScaleInUseE = minDefScaleE;
  if (maxScaleInUseE == -1) maxScaleInUseE = maxDefScaleE;
  scannerE->minScaleE = minScaleInUseE;
  scannerE->maxScaleE = maxScaleInUseE;
  scannerE->scaleStepE = scaleStepE;
  scannerE->borderWidthE = borderWidthE;
  scannerE->borderHeightE = borderHeightE;
  scannerE->preFilterE = preFilterE;
  scannerE->minWidthE = -1;
  scannerE->minHeightE = -1;
  if (featureE.empty()) throw ert_Error("%s:\nno feature", kInit);
  const int32 w = patchWidth(), h = patchHeight();
  if (w == -1) throw ert_Error("%s:\npatch width not specified", kInit);
  if (h == -1) throw ert_Error("%s:\npatch height not specified", kInit);
  // A patch column is one 32-bit word with a bit per row, hence the height limit of 32.
  if (w < 1 || h < 1 || h > 32) {
    throw ert_Error("%s:\na %i x %i window is no bit patch", kInit, w, h);
  }
  // The window size must be in the scanner before buildStages, which compares the stages with it.
  scannerE->patchWidthE = w;
  scannerE->patchHeightE = h;
  buildStages(kInit);
  checkInit();
  initialisedE = true;
}

// Accepts a single feature with a single parameter object, or two collections of equal size paired
// by position. The scan methods cast the entries with static_cast and rely on the type checks made
// here.
void vbf_ScanDetector::buildStages(const char* kInit) const {
  stageFeaturesE.clear();
  stageParamsE.clear();
  const ebs_Object* feature = featureE.get();
  const ebs_Object* param = bitParamE.get();
  if (feature == nullptr) throw ert_Error("%s:\nno feature", kInit);
  const ebs_ObjectCollection* features = asCollection(feature);
  const ebs_ObjectCollection* params = asCollection(param);
  if (features == nullptr) {
    stageFeaturesE.push_back(featureE.ptr());
    stageParamsE.push_back(bitParamE.ptr());
  } else if (params != nullptr && params->size() == features->size()) {
    for (int32 k = 0; k < features->size(); ++k) {
      stageFeaturesE.push_back(features->objectPtr(k));
      stageParamsE.push_back(params->objectPtr(k));
    }
  } else {
    // The collections do not match. One empty parameter without a feature makes the loop below run
    // once and throw the pairing error.
    stageParamsE.push_back(ebs_ObjectPtr());
  }
  // Reached with an empty list when both collections have size 0.
  if (stageParamsE.empty()) throw ert_Error("%s:\nno feature", kInit);
  // Runs to the longer of the two lists, so a surplus entry in either one fails the pairing test.
  for (size_t k = 0; k < stageFeaturesE.size() || k < stageParamsE.size(); ++k) {
    const bool paired = k < stageFeaturesE.size() && k < stageParamsE.size() &&
                        !stageParamsE[k].isNull() &&
                        stageParamsE[k]->is(vbf_BIT_PARAM_ID) &&
                        dynamic_cast<const vbf_BitParam*>(stageParamsE[k].ptr());
    if (!paired) {
      throw ert_Error("%s:\nthe bit parameters do not pair with the stages",
                      kInit);
    }
    const vbf_Feature* stage = asFeature(stageFeaturesE[k].ptr());
    if (stage == nullptr) {
      throw ert_Error("%s:\nstage %i is no vbf_Feature", kInit, int32(k));
    }
    // A stage may be smaller than the window but not larger, since activity gets a bare pointer
    // and cannot tell where the patch ends.
    if (stage->patchWidth() > scannerE->patchWidthE) {
      throw ert_Error("%s:\npatch width inconsistent", kInit);
    }
    if (stage->patchHeight() > scannerE->patchHeightE) {
      throw ert_Error("%s:\npatch height inconsistent", kInit);
    }
  }
}

// Row-major index of the current window: x = 5, y = 2 in a bit image 100 wide gives 205. The hit
// lists store windows in this form.
int32 vbf_ScanDetector::fullIndex() const {
  return scannerE->x() + scannerE->y() * scannerE->bitWidth();
}

// Scores before it advances, so the scanner must already stand on a valid window; process makes
// sure that there is at least one. The best value is tracked even when it is not positive, which
// gives report a candidate for a scale without hits. On a tie the earlier window stays.
void vbf_ScanDetector::scoreWindows(const vbf_Feature& stageA, uint32 stepA,
                                    Candidate& bestA) const {
  do {
    const float a = stageA.activity(scannerE->patch());
    if (a > 0) {
      vbf_add(hitsE, fullIndex());
      vbf_add(hitActsE, a);
    }
    if (a > bestA.roundBestE) {
      bestA.roundBestE = a;
      bestA.roundIndexE = fullIndex();
    }
  } while (scannerE->next(stepA));
}

void vbf_ScanDetector::firstStage(Candidate& bestA) const {
  scoreWindows(static_cast<const vbf_Feature&>(*stageFeaturesE[0]), 1, bestA);
}

// Scans with a shortened first stage in steps of the stride, then searches around each hit with
// the full stage at step 1.
void vbf_ScanDetector::coarseFirstStage(Candidate& bestA) const {
  const vbf_Feature& stage = static_cast<const vbf_Feature&>(*stageFeaturesE[0]);
  const uint32 stride = uint32(preScanStrideE);
  {
    ShortenedStage shortened(stage, preScanLevelE, *this);
    scoreWindows(stage, stride, bestA);
  }
  // Setting the lowest bit makes the side odd and no smaller than the stride: 4 becomes 5, 3 stays
  // 3.
  const int32 side = int32(stride | 1);
  vbf_Scanner& scanner = *scannerE;
  for (int32 i = 0; i < hitsE.size(); ++i) {
    scanner.scanRegion(hitsE[i], side, side);
    float best = -FLT_MAX;
    int32 index = hitsE[i];
    do {
      const float a = stage.activity(scannerE->patch());
      if (a > best) {
        best = a;
        index = fullIndex();
      }
    } while (scannerE->next(1));
    // The hit moves to the best window of its neighbourhood and stays in the list whatever the
    // value there. Two coarse hits may end on the same window; report merges them if the overlap
    // threshold is below 1.
    hitsE[i] = index;
    hitActsE[i] = best;
  }
  // Without this the scanner would stay confined to the neighbourhood of the last hit.
  scanner.scanRegion(ets_IntRect(0, 0, scannerE->bitWidth(), scannerE->bitHeight()));
}

// Starts at stage firstA and stops early once no hit is left. Survivors are moved to the front of
// the same arrays, which is sound because kept does not run ahead of i.
void vbf_ScanDetector::laterStages(int32 firstA, Candidate& bestA) const {
  const int32 stages = int32(stageFeaturesE.size());
  for (int32 k = firstA; k < stages && hitsE.size() > 0; ++k) {
    scannerE->bitParam(static_cast<const vbf_BitParam&>(*stageParamsE[k]));
    const vbf_Feature& stage = static_cast<const vbf_Feature&>(*stageFeaturesE[k]);
    // Reset for each stage, so the best value comes from the last stage that ran, even if an
    // earlier one scored higher.
    bestA.roundBestE = -FLT_MAX;
    int32 kept = 0;
    for (int32 i = 0; i < hitsE.size(); ++i) {
      const int32 index = hitsE[i];
      // A window the scanner cannot go to counts as rejected, with activity -1.
      const float a =
          scannerE->goTo(index) ? stage.activity(scannerE->patch()) : -1.0f;
      if (a > 0) {
        // Averages the old value with the new one, so later stages weigh more: 0.8, 0.4 and 0.2
        // give 0.6 after the second stage and 0.4 after the third. Stage 0 has no earlier value
        // and overwrites.
        hitActsE[kept] = k == 0 ? a : (hitActsE[i] + a) * 0.5f;
        hitsE[kept] = index;
        ++kept;
      }
      if (a > bestA.roundBestE) {
        bestA.roundBestE = a;
        bestA.roundIndexE = index;
        bestA.roundStageE = k;
      }
    }
    hitsE.size(kept, true);
    hitActsE.size(kept, true);
  }
}

void vbf_ScanDetector::report(Candidate& bestA, ets_Float3DVecArr& ulsArrA,
                              ebs_FloatArr& actArrA, bool rawA) const {
  const float stages = float(stageFeaturesE.size());
  if (hitsE.size() == 0) {
    // Ranks a failed scale by how far its best window came. With three stages and a best value of
    // -0.2, rejection at stage 0 gives (-0.2 + 0 + 1 - 3) / 3 = -0.73, at stage 1 -0.4 and at
    // stage 2 -0.07.
    const float v =
        rawA ? bestA.roundBestE
             : (bestA.roundBestE + float(bestA.roundStageE) + 1 - stages) /
                   stages;
    if (v > bestA.confidenceE) {
      bestA.confidenceE = v;
      bestA.ulsE = scannerE->pos(bestA.roundIndexE);
    }
    return;
  }
  // A threshold of 1 or more switches off both merging steps. The first works on the hits of this
  // scale, the second on the whole output so far, so detections from different scales compete too.
  const bool merge = overlapThrE < 1;
  if (merge) scannerE->removeOverlaps(overlapThrE, hitsE, hitActsE);
  for (int32 i = 0; i < hitsE.size(); ++i) {
    vbf_add(ulsArrA, scannerE->pos(hitsE[i]));
    vbf_add(actArrA, hitActsE[i]);
  }
  if (merge) {
    vde_removeOverlaps(overlapThrE, scannerE->patchWidthE, scannerE->patchHeightE,
                       ulsArrA, actArrA);
  }
}

// Scans the full image at one scale after another, appending the detections of each scale to the
// output.
int32 vbf_ScanDetector::process(const eim_ByteImage& imageA,
                                ets_Float3DVecArr& ulsArrA,
                                ebs_FloatArr& actArrA) const {
  if (!initialisedE) init();
  ulsArrA.shrink(false);
  actArrA.shrink(false);
  ulsArrA.size(0, false);
  actArrA.size(0, false);
  hitsE.shrink(false);
  hitActsE.shrink(false);
  Candidate best;
  const vbf_BitParam& first = static_cast<const vbf_BitParam&>(*stageParamsE[0]);
  scannerE->assign(imageA, first);
  do {
    if (scannerE->positions() < 1) break;
    // The later stages of the previous scale left their own parameters in the scanner, so the
    // first stage's must be set again.
    scannerE->bitParam(first);
    hitsE.size(0, false);
    hitActsE.size(0, false);
    // Just the fields for the round start afresh. The confidence and position of the best
    // candidate carry over from scale to scale.
    best.roundBestE = -FLT_MAX;
    best.roundIndexE = 0;
    best.roundStageE = 0;
    if (preScanStrideE < 2) {
      firstStage(best);
    } else {
      coarseFirstStage(best);
    }
    laterStages(1, best);
    finalStage(best);
    report(best, ulsArrA, actArrA, rawCandidate());
  } while (scannerE->nextScale());
  // With no detection the best failed candidate is returned instead, so the count is at least 1
  // and callers must judge by the activity.
  if (actArrA.size() == 0) {
    vbf_add(ulsArrA, best.ulsE);
    vbf_add(actArrA, best.confidenceE);
  }
  return actArrA.size();
}

// Checks given windows instead of scanning: zE holds the scale, and the input must be sorted by it
// in ascending order. The stages run from stage 0 at full length, without the coarse pass.
int32 vbf_ScanDetector::process(const eim_ByteImage& imageA,
                                const ets_Float3DVecArr& inUlsArrA,
                                ets_Float3DVecArr& outUlsArrA,
                                ebs_FloatArr& outActArrA) const {
  if (!initialisedE) init();
  outUlsArrA.shrink(false);
  outActArrA.shrink(false);
  outUlsArrA.size(0, false);
  outActArrA.size(0, false);
  const int32 n = inUlsArrA.size();
  // Empty input gives an empty result, unlike input whose windows all fail, which yields one
  // candidate.
  if (n == 0) return 0;
  // The scanner starts at the first candidate's scale; the next full scan
  // initialises anew and starts at the min scale again.
  initialisedE = false;
  scannerE->minScaleE = inUlsArrA[0].zE;
  hitsE.shrink(false);
  hitActsE.shrink(false);
  Candidate best;
  scannerE->assign(imageA, static_cast<const vbf_BitParam&>(*stageParamsE[0]));
  for (int32 i = 0; i < n;) {
    const float scale = inUlsArrA[i].zE;
    // The scanner moves on to larger scales as the loop proceeds, so a smaller one can no longer
    // be served.
    if (scale < scannerE->scale()) {
      throw ert_Error(
          "%s:\nScales in inUlsArrA are not sorted in ascending order",
          signature("int32", *this,
                    "process( const eim_ByteImage& imageA, const "
                    "ets_Float3DVecArr& inUlsArrA, ets_Float3DVecArr& "
                    "outUlsArrA, ebs_FloatArr& actArrA ) const")
              .c_str());
    }
    // A candidate whose scale the scanner cannot reach is skipped without an entry in the output.
    if (!scannerE->goToScale(scale)) {
      ++i;
      continue;
    }
    hitsE.size(0, false);
    hitActsE.size(0, false);
    // Gathers the run of candidates with exactly the current scale into one round. The index
    // advances here, which is why the outer loop has no step of its own.
    for (; i < n && inUlsArrA[i].zE == scannerE->scale(); ++i) {
      vbf_add(hitsE, scannerE->scanIndex(
                         ets_Float2DVec(inUlsArrA[i].xE, inUlsArrA[i].yE)));
      // The 0 keeps the two lists equally long; stage 0 overwrites it and does not average it in.
      vbf_add(hitActsE, 0.0f);
    }
    best.roundBestE = -FLT_MAX;
    best.roundIndexE = 0;
    best.roundStageE = 0;
    laterStages(0, best);
    report(best, outUlsArrA, outActArrA, false);
  }
  if (outActArrA.size() == 0) {
    vbf_add(outUlsArrA, best.ulsE);
    vbf_add(outActArrA, best.confidenceE);
  }
  return outActArrA.size();
}

esm_OutStream& vbf_ScanDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  writeSettings(outA, "feature =       ");
  return outA;
}

// The order of the fields must match readSettings, and the label passed in must match the feature
// name given there. The scale range in use is not written.
void vbf_ScanDetector::writeSettings(esm_OutStream& outA,
                                     const char* featureLabelA) const {
  esm_writeAligned(outA, "patch width =   ", patchWidthE);
  esm_writeAligned(outA, "patch height =  ", patchHeightE);
  esm_writeAligned(outA, "min def scale = ", minDefScaleE);
  esm_writeAligned(outA, "max def scale = ", maxDefScaleE);
  esm_writeAligned(outA, "scale step =    ", scaleStepE);
  esm_writeAligned(outA, "overlap thr =   ", overlapThrE);
  esm_writeAligned(outA, "border width =  ", borderWidthE);
  esm_writeAligned(outA, "border height = ", borderHeightE);
  esm_writeAligned(outA, "bit param =     ", bitParamE);
  esm_writeAligned(outA, featureLabelA, featureE);
  esm_writeAligned(outA, "ref graph = ", refGraphE);
  esm_writeAligned(outA, "ref id 1 =  ", refId1E);
  esm_writeAligned(outA, "ref id 2 =  ", refId2E);
  esm_writeAligned(outA, "pre scan stride = ", preScanStrideE);
  esm_writeAligned(outA, "pre scan level =  ", preScanLevelE);
  esm_writeAligned(outA, "pre filter = ", preFilterE);
}

esm_InStream& vbf_ScanDetector::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Reading into a copy leaves this detector unchanged if a field throws. Fields that an older
  // stream lacks keep the values they have here.
  vbf_ScanDetector read(*this);
  read.readSettings(inA, version, "feature");
  *this = read;
  return inA;
}

// Later versions add fields, so each group is read from its own version on: a stream of version
// 102 has the border sizes and reference ids but neither the pre-scan fields nor the pre-filter.
void vbf_ScanDetector::readSettings(esm_InStream& inA, int32 versionA,
                                    const char* featureNameA) {
  esm_readField(inA, "patch width", patchWidthE);
  esm_readField(inA, "patch height", patchHeightE);
  esm_readField(inA, "min def scale", minDefScaleE);
  esm_readField(inA, "max def scale", maxDefScaleE);
  esm_readField(inA, "scale step", scaleStepE);
  esm_readField(inA, "overlap thr", overlapThrE);
  if (versionA >= 101) {
    esm_readField(inA, "border width", borderWidthE);
    esm_readField(inA, "border height", borderHeightE);
  }
  esm_readField(inA, "bit param", bitParamE);
  esm_readField(inA, featureNameA, featureE);
  esm_readField(inA, "ref graph", refGraphE);
  if (versionA >= 102) {
    esm_readField(inA, "ref id 1", refId1E);
    esm_readField(inA, "ref id 2", refId2E);
  }
  if (versionA >= 103) {
    esm_readField(inA, "pre scan stride", preScanStrideE);
    esm_readField(inA, "pre scan level", preScanLevelE);
  }
  if (versionA >= 104) esm_readField(inA, "pre filter", preFilterE);
  // The range is not part of the stream. With -1, init takes the default scales just read, and a
  // range set earlier by setRange is dropped.
  minScaleInUseE = -1;
  maxScaleInUseE = -1;
}
