/*
 * Finds landmarks by searching an area around each node's expected place in a warped crop of the
 * image, then bends the reference graph to the places found. A detection runs from process through
 * init, the framing and warp in fitE, scan, and back to fitE for outliers, confidence and
 * deformation. The stored features sit in featureArrE, while scoring reads nodeFeaturesE, which
 * init derives from it. Code that changes features or nodes must therefore clear initialisedE.
 * Merging, creating and reading build on the same pairing of entry i with node i. The scratch
 * members are mutable, so each detection overwrites the results of the one before.
 */
#include "Kernel/common/src/integral_image_detectors/LocalDetector.h"

#include <cfloat>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Graphs/SpatialMap.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/integral_image_detectors/CompactRectFeature.h"
#include "Kernel/common/src/integral_image_detectors/EigenShapeMap.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"
#include "Kernel/common/src/integral_image_detectors/RectFeature.h"

namespace {

// These signatures head the error messages. Helpers report under the operation they serve:
// checkMergeable uses kMerge even when create calls it, and prInit uses kRead.
const char kInit[] = "void vpf_LocalDetector::init() const";
const char kProcess[] =
    "float vpf_LocalDetector::process( const eim_ByteImage& imageA, const "
    "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const";
const char kScan[] =
    "void vpf_LocalDetector::scan( const eim_ByteImage& imageA, const "
    "ebs_ObjectArr& featureArrA, const ege_Cluster2D& inClusterA, "
    "ege_Cluster2D& outClusterA, ebs_FloatArr& actArrA ) const";
const char kCreate[] =
    "void vpf_LocalDetector::create( const ebs_ObjectCollection& "
    "detectorArrE ) const";
const char kMerge[] =
    "void vpf_LocalDetector::merge( const vde_LocalDetector& detectorA )";
const char kRead[] = "esm_InStream& vpf_LocalDetector::read( esm_InStream& inA )";

const ebs_BitField kAllNodes(egp_RawNode::kAllGroups);

// Merging appends features to nodes by position: a collection that is not
// one entry per scan node would pair features with the wrong nodes.
void checkMergeable(const vpf_LocalDetector& detectorA, const char* whoA) {
  const ebs_ObjectCollection* features = vbf_collectionOf(detectorA.featureArrE);
  if (features == nullptr) {
    throw ert_Error("%s:\n%s detector holds no feature collection", kMerge, whoA);
  }
  if (features->size() != detectorA.nodesE.size()) {
    throw ert_Error("%s:\n%s detector holds %i features for %i scan nodes",
                    kMerge, whoA, features->size(), detectorA.nodesE.size());
  }
}

// A null source entry still takes up a slot, left empty, so that later entries keep their distance
// from the start and stay with their nodes.
void addClones(ebs_ObjectArr& arrA, const ebs_ObjectCollection& fromA) {
  for (int32 i = 0; i < fromA.size(); ++i) {
    const ebs_ObjectPtr ptr = fromA.objectPtr(i);
    ebs_ObjectRef& ref = arrA.add();
    if (!ptr.isNull()) ref = *ptr;
  }
}

}  // namespace

// Dispatches on the dynamic type: a detector goes to the field-wise overload below, a collection
// to create. An element of a collection that reaches this operator may thus be a collection
// itself.
ebs_Object& vpf_LocalDetector::operator=(const ebs_Object& objectA) {
  if (const auto* other = as<vpf_LocalDetector>(objectA, vpf_LOCAL_DETECTOR_ID)) {
    return *this = *other;
  }
  if (const auto* list = dynamic_cast<const ebs_ObjectCollection*>(&objectA)) {
    create(*list);
    return *this;
  }
  cannotConvert(objectA);
}

// The scratch members (fitE, warpBufferE, scannerE) are not taken over, so actArr does not deliver
// the source's last activities after a copy.
vpf_LocalDetector& vpf_LocalDetector::operator=(const vpf_LocalDetector& detectorA) {
  if (this == &detectorA) return *this;
  patchWidthE = detectorA.patchWidthE;
  patchHeightE = detectorA.patchHeightE;
  scanWidthE = detectorA.scanWidthE;
  scanHeightE = detectorA.scanHeightE;
  interpolatedWarpingE = detectorA.interpolatedWarpingE;
  warpScaleThresholdE = detectorA.warpScaleThresholdE;
  refGraphE = detectorA.refGraphE;
  featureArrE = detectorA.featureArrE;
  outlierDistanceE = detectorA.outlierDistanceE;
  shapeMapE = detectorA.shapeMapE;
  nodesE = detectorA.nodesE;
  weightedPositionE = detectorA.weightedPositionE;
  resetUndetectedPositionsE = detectorA.resetUndetectedPositionsE;
  keepInputNodesE = detectorA.keepInputNodesE;
  compactFeaturesE = detectorA.compactFeaturesE;
  minContrastE = detectorA.minContrastE;
  refPoseE = detectorA.refPoseE;
  // nodeFeaturesE still refers to the entries of the former featureArrE; clearing the flag and
  // freeing the array makes the next init derive it from the new one.
  initialisedE = false;
  nodeFeaturesE.free();
  return *this;
}

// Const because process calls it, so it writes mutable members only. The flag is set at the very
// end: if a check throws, the next call runs all checks again. An empty featureArrE passes and
// leaves nodeFeaturesE empty; process then fails in nodeFeature for node 0.
void vpf_LocalDetector::init() const {
  if (initialisedE) return;
  nodeFeaturesE.free();
  if (!featureArrE.empty()) {
    const ebs_ObjectCollection* features = vbf_collectionOf(featureArrE);
    if (features == nullptr) {
      throw ert_Error("%s:\nfeatureArrE contains wrong object (%s)", kInit,
                      featureArrE.get()->pid().nameE);
    }
    if (compactFeaturesE) {
      if (minContrastE < 1.0f) {
        throw ert_Error(
            "%s:\nUse of compact features but minContrastE < 1.0When using "
            "compact features keep the contrast limit at or above 1.0 to "
            "avoid overflow",
            kInit);
      }
      ebs_ObjectArr compact;
      for (int32 i = 0; i < features->size(); ++i) {
        const ebs_ObjectPtr ptr = features->objectPtr(i);
        // The slot is added before the null test, so a null entry leaves a gap instead of shifting
        // the features after it to the wrong nodes.
        ebs_ObjectRef& ref = compact.add();
        if (ptr.isNull()) continue;
        if (ptr->is(vpf_RECT_FEATURE_ID)) {
          vpf_CompactRectFeature packed;
          packed = static_cast<const vpf_RectFeature&>(*ptr);
          ref = packed;
        } else {
          // Features that are not rectangle features have no compact form here and go in as they
          // are, so a mixed collection is allowed.
          ref = *ptr;
        }
      }
      featureArrE = compact;
      // The old pointer belongs to the collection just replaced, so it has to be fetched again
      // before nodeFeaturesE refers to it.
      features = vbf_collectionOf(featureArrE);
    }
    nodeFeaturesE.reference(*features);
  }
  initialisedE = true;
}

// Features and nodes are thinned with the same index list. With nodes 0 to 3 and node 1 inactive,
// keep is 0, 2, 3, and old feature 2 becomes feature 1 just as old node 2 becomes node 1. When
// every node is active it returns early and leaves initialisedE as it was.
void vpf_LocalDetector::prInit() {
  const int32 n = nodesE.size();
  const ebs_IntArr keep = nodesE.active();
  if (keep.size() == n) return;
  if (const ebs_ObjectCollection* features = vbf_collectionOf(featureArrE)) {
    // Must come before nodesE.keep, and takes the old node count n, because the indices in keep
    // refer to the numbering before the removal.
    featureArrE = vbf_keptFeatures(*features, keep, n, kRead);
  }
  nodesE.keep(keep);
  initialisedE = false;
}

const vpf_Feature& vpf_LocalDetector::nodeFeature(const ebs_ObjectArr& featuresA,
                                                  int32 iA,
                                                  const char* signatureA) const {
  // Surplus features pass this test, since only the entry for the asked node matters here; merging
  // is stricter and wants equal counts.
  if (iA >= featuresA.size()) {
    throw ert_Error("%s:\nthere is no feature for scan node %i (%i features)",
                    signatureA, iA, featuresA.size());
  }
  const ebs_ObjectPtr ptr = featuresA.objectPtr(iA);
  const vpf_Feature* feature =
      !ptr.isNull() && ptr->is(vpf_FEATURE_ID)
          ? dynamic_cast<const vpf_Feature*>(ptr.ptr())
          : nullptr;
  if (feature == nullptr) {
    throw ert_Error("%s:\nfeature %i is no vpf_Feature (%s)", signatureA, iA,
                    ptr.isNull() ? "NULL" : ptr->pid().nameE);
  }
  // Windows have the size of the patch, so a larger feature would read pixels outside the window
  // being scored. A smaller one is accepted.
  if (feature->patchWidth() > patchWidthE ||
      feature->patchHeight() > patchHeightE) {
    throw ert_Error("%s:\nfeature %i (%i x %i) is larger than the patch %i x %i",
                    signatureA, iA, feature->patchWidth(),
                    feature->patchHeight(), patchWidthE, patchHeightE);
  }
  return *feature;
}

// Works in the coordinates of imageA, for predictedA as well as foundA. featuresA needs an entry
// for every place in predictedA; nodeFeature checks this again here because scan can be called
// without process.
void vpf_LocalDetector::scan(const eim_ByteImage& imageA,
                             const ebs_ObjectArr& featuresA,
                             const ege_Cluster2D& predictedA,
                             ege_Cluster2D& foundA, ebs_FloatArr& actsA) const {
  const int32 pw = patchWidthE, ph = patchHeightE;
  scannerE.patchWidthE = pw;
  scannerE.patchHeightE = ph;
  scannerE.assign(imageA);
  const int32 n = predictedA.size();
  actsA.size(n, false);
  foundA.size(n);
  // The contrast limit grows with the patch area and is handed to the scanner squared. A 24 x 24
  // patch with minContrastE 1 gives 576, hence a floor of 331776.
  const float contrast = float(pw) * float(ph) * minContrastE;
  const float floor = contrast * contrast;
  // In float: stored sizes may be anything.
  const float ox = (float(pw) + float(scanWidthE)) * 0.5f;
  const float oy = (float(ph) + float(scanHeightE)) * 0.5f;
  const ets_Float2DVec half(float(pw) * 0.5f, float(ph) * 0.5f);
  for (int32 i = 0; i < n; ++i) {
    const vpf_Feature& feature = nodeFeature(featuresA, i, kScan);
    const ets_Float2DVec p = predictedA[i];
    // The region reaches half of patch plus scan size to either side. With patch 24 and scan 12,
    // ox is 18, so a node expected at x = 100 is searched from 82 to 118.
    scannerE.scanRegion(ets_IntRect(vbf_round16(p.xE - ox), vbf_round16(p.yE - oy),
                                    vbf_round16(p.xE + ox), vbf_round16(p.yE + oy)));
    if (!scannerE.windowInside()) {
      foundA[i] = p;
      // The lowest float is negative, so process counts the node as undetected without a separate
      // flag.
      actsA[i] = -FLT_MAX;
      continue;
    }
    float sum = 0, best = -FLT_MAX;
    ets_Float2DVec weighted, bestPos;
    do {
      const float a = scannerE.activity(feature, floor);
      // An activity of 50 becomes 0.5, whose logit is 0. Only windows above 50 therefore add to
      // the sum and to the weighted place; lower ones can still become the best window.
      const float l = float(vpf_logit(a * 0.01f));
      const ets_Float2DVec pos = scannerE.pos();
      if (l > 0) {
        sum += l;
        if (weightedPositionE) weighted += pos * l;
      }
      // The strict comparison keeps the first of several equally good windows, so the result
      // depends on the order in which the scanner visits them.
      if (l > best) {
        best = l;
        bestPos = pos;
      }
    } while (scannerE.next(1));
    // Positions are window corners, and half moves them to the centre. Corners at x = 10 with
    // score 1 and x = 14 with score 3 average to (10 + 42) / 4 = 13, which with a 24-pixel patch
    // gives 25. Without a positive score there is no weight to divide by, so the best window is
    // used.
    foundA[i] = sum > 0 && weightedPositionE ? weighted * (1.0f / sum) + half
                                             : bestPos + half;
    actsA[i] = sum > 0 ? sum : best;
  }
}

float vpf_LocalDetector::process(const eim_ByteImage& imageA,
                                 const egp_SpatialGraph& inGraphA,
                                 egp_SpatialGraph& outGraphA) const {
  // Has to come first, as it fills nodeFeaturesE, which the checks and the scan below read.
  init();
  const int32 n = nodesE.size();
  if (n == 0) throw ert_Error("%s:\nthe detector has no scan nodes", kProcess);
  const egp_SpatialGraph* ref =
      !refGraphE.empty() && refGraphE.get()->is(egp_SPATIAL_GRAPH_ID)
          ? dynamic_cast<const egp_SpatialGraph*>(refGraphE.get())
          : nullptr;
  if (ref == nullptr) {
    throw ert_Error("%s:\nthe reference graph is missing", kProcess);
  }
  if (patchWidthE < 1 || patchHeightE < 1) {
    throw ert_Error("%s:\nthe patch %i x %i holds no window", kProcess,
                    patchWidthE, patchHeightE);
  }
  // Checks every feature before any image work, so an unsuitable one is reported before outGraphA
  // is touched.
  for (int32 i = 0; i < n; ++i) nodeFeature(nodeFeaturesE, i, kProcess);

  // Half the search area plus one pixel of margin: patch 24 and scan 12 give 19, against the 18
  // that scan reaches from a node.
  const float mx = (float(scanWidthE) + float(patchWidthE)) * 0.5f + 1.0f;
  const float my = (float(scanHeightE) + float(patchHeightE)) * 0.5f + 1.0f;
  int32 width = 0, height = 0;
  // Supplies the crop size and the mapping altE that the warp needs, so it must precede
  // eim_filterWarp.
  fitE.frame(inGraphA, *ref, nodesE.nodesE, mx, my, width, height, kProcess);
  eim_filterWarp(fitE.workImageE, imageA, fitE.altE, width, height, warpBufferE,
                 warpScaleThresholdE, interpolatedWarpingE, false);
  scan(fitE.workImageE, nodeFeaturesE, fitE.expectedE, fitE.foundE, fitE.actArrE);

  // Comes before the activities are tested for their sign, so that stray nodes are treated like
  // those that were not found.
  fitE.rejectOutliers(outlierDistanceE);
  if (resetUndetectedPositionsE) {
    for (int32 i = 0; i < n; ++i) {
      // An activity of exactly 0 counts as detected; only negative ones fall back to the expected
      // place.
      if (fitE.actArrE[i] < 0) fitE.foundE[i] = fitE.expectedE[i];
    }
  } else {
    fitE.selectNodes();
  }
  const float confidence = fitE.confidence(nullptr, n, n);
  if (!fitE.deform()) {
    if (&outGraphA != &inGraphA) outGraphA = inGraphA;
    return 0;
  }
  // inGraphA is still read here, and outGraphA is written only at the end from workGraphE. This
  // order is what lets both be the same graph. Added nodes also pass through the shape map, which
  // runs afterwards.
  if (keepInputNodesE) fitE.addMissingNodes(inGraphA);
  if (!shapeMapE.empty()) {
    const egp_SpatialMap* map =
        shapeMapE.get()->is(egp_SPATIAL_MAP_ID)
            ? dynamic_cast<const egp_SpatialMap*>(shapeMapE.get())
            : nullptr;
    if (map == nullptr) {
      throw ert_Error("%s:\nwrong shape map attached (%s)", kProcess,
                      shapeMapE.get()->pid().nameE);
    }
    fitE.workGraphE = (*map)(fitE.workGraphE);
  }
  outGraphA = fitE.workGraphE;
  outGraphA.principalMatE = vde_poseMat(refPoseE, vde_EULER_CONVENTION_0);
  return confidence;
}

// All comparisons come before the first change, so a mismatch leaves this detector as it was.
// Settings that are not compared, such as the reference graph, shape map and outlier distance,
// stay those of this detector.
void vpf_LocalDetector::merge(const vde_LocalDetector& detectorA) {
  const vpf_LocalDetector* other =
      detectorA.is(vpf_LOCAL_DETECTOR_ID)
          ? dynamic_cast<const vpf_LocalDetector*>(&detectorA)
          : nullptr;
  if (other == nullptr) {
    throw ert_Error("%s:\nIncorrect detector (%s)", kMerge, detectorA.pid().nameE);
  }
  const auto differs = [](const char* whatA) {
    throw ert_Error("%s:\n%s differs", kMerge, whatA);
  };
  if (other->patchWidthE != patchWidthE) differs("patchWidthE");
  if (other->patchHeightE != patchHeightE) differs("patchHeightE");
  if (other->scanWidthE != scanWidthE) differs("scanWidthE");
  if (other->scanHeightE != scanHeightE) differs("scanHeightE");
  if (other->interpolatedWarpingE != interpolatedWarpingE) {
    differs("interpolatedWarpingE");
  }
  if (other->warpScaleThresholdE != warpScaleThresholdE) {
    differs("warpScaleThresholdE");
  }
  checkMergeable(*this, "this");
  checkMergeable(*other, "the other");
  ebs_ObjectArr features;
  addClones(features, *vbf_collectionOf(featureArrE));
  addClones(features, *vbf_collectionOf(other->featureArrE));
  // The other's nodes follow in the same order as its features: merged into a detector of 12
  // nodes, its node 0 and feature 0 both become number 12.
  nodesE.append(other->nodesE);
  featureArrE = features;
  initialisedE = false;
  init();
}

// Everything is assembled in a local detector and assigned last, so an error in any element leaves
// this one unchanged.
void vpf_LocalDetector::create(const ebs_ObjectCollection& detectorArrA) {
  if (detectorArrA.size() == 0) throw ert_Error("%s:\narray is empty", kCreate);
  vpf_LocalDetector result;
  const ebs_ObjectPtr first = detectorArrA.objectPtr(0);
  if (first.isNull()) {
    throw ert_Error("%s:\ninvalid detector in array (NULL)", kCreate);
  }
  result = *first;
  // With a single element merge never runs, so its check of the feature count is made here; prInit
  // relies on features and nodes matching.
  if (detectorArrA.size() == 1) checkMergeable(result, "the");
  for (int32 i = 1; i < detectorArrA.size(); ++i) {
    const ebs_ObjectPtr ptr = detectorArrA.objectPtr(i);
    const vpf_LocalDetector* detector =
        !ptr.isNull() && ptr->is(vpf_LOCAL_DETECTOR_ID)
            ? dynamic_cast<const vpf_LocalDetector*>(ptr.ptr())
            : nullptr;
    if (detector == nullptr) {
      throw ert_Error("%s:\ninvalid detector in array (%s)", kCreate,
                      ptr.isNull() ? "NULL" : ptr->pid().nameE);
    }
    result.merge(*detector);
  }
  // Inactive nodes are dropped only after all parts are joined, once for the whole.
  result.initialisedE = false;
  result.prInit();
  *this = result;
}

void vpf_LocalDetector::insertFeature(int32 nodeA, const ebs_Object& featureA,
                                      const ebs_String& nameA) {
  vbf_insertFeature(featureArrE, nodesE, nodeA, featureA, nameA,
                    "void vpf_LocalDetector::insertFeature( int32 nodeA, const "
                    "ebs_Object& featureA, const ebs_String& nameA )");
  // nodeFeaturesE does not know the new feature yet; the next init picks it up and, where asked
  // for, turns it into compact form.
  initialisedE = false;
}

// Trained features are tied to fixed pixel sizes, hence the refusal below. A factor of 1.5 turns a
// scan width of 12 into 18 and an outlier distance of 4 into 6; a negative distance stays negative
// under a positive factor, so the outlier test remains off.
void vpf_LocalDetector::scale(float factorA) {
  if (factorA == 1.0f) return;
  if (!featureArrE.empty()) {
    throw ert_Error("%s:\ncannot scale a detector that contains trained features",
                    "void vpf_LocalDetector::scale( float factorA )");
  }
  if (!refGraphE.empty() && refGraphE.get()->is(egp_SPATIAL_GRAPH_ID)) {
    static_cast<egp_SpatialGraph&>(*refGraphE.get())
        .scale(factorA, ets_Float3DVec(0, 0, 0), kAllNodes);
  }
  nodesE.nodesE.scale(factorA, ets_Float2DVec(0, 0));
  scanWidthE = vbf_round16(float(scanWidthE) * factorA);
  scanHeightE = vbf_round16(float(scanHeightE) * factorA);
  outlierDistanceE *= factorA;
  initialisedE = false;
}

// Fields are read in the order writeData emits them. For version 100 the last two are not read and
// keep the values the detector already has.
void vpf_LocalDetector::readSettings(esm_InStream& inA, int32 versionA) {
  esm_readField(inA, "weighted position", weightedPositionE);
  esm_readField(inA, "reset undetected positions", resetUndetectedPositionsE);
  esm_readField(inA, "keep input nodes", keepInputNodesE);
  if (versionA >= 101) {
    esm_readField(inA, "compact features", compactFeaturesE);
    esm_readField(inA, "min contrast", minContrastE);
  }
}

esm_OutStream& vpf_LocalDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =          ", patchWidthE);
  esm_writeAligned(outA, "patch height =         ", patchHeightE);
  esm_writeAligned(outA, "scan width =           ", scanWidthE);
  esm_writeAligned(outA, "scan height =          ", scanHeightE);
  esm_writeAligned(outA, "interpolated warping = ", interpolatedWarpingE);
  esm_writeAligned(outA, "warp scale threshold = ", warpScaleThresholdE);
  esm_writeAligned(outA, "ref graph =         ", refGraphE);
  // The binary form stores the node places here, ahead of the features; in text they are left to
  // writeTail. readData makes the same distinction, so both must change together.
  if (!outA.text()) nodesE.nodesE.write(outA);
  // Once init has run with compact features, featureArrE holds the compact copy, and that is what
  // gets written.
  esm_writeAligned(outA, "feature arr =       ", featureArrE);
  esm_writeAligned(outA, "outlier distance =  ", outlierDistanceE);
  esm_writeAligned(outA, "shape map =         ", shapeMapE);
  nodesE.writeTail(outA);
  esm_writeAligned(outA, "weighted position =          ", weightedPositionE);
  esm_writeAligned(outA, "reset undetected positions = ", resetUndetectedPositionsE);
  esm_writeAligned(outA, "keep input nodes =           ", keepInputNodesE);
  esm_writeAligned(outA, "compact features =           ", compactFeaturesE);
  esm_writeAligned(outA, "min contrast =               ", minContrastE);
  esm_writeAligned(outA, "ref pose =                   ", refPoseE);
  return outA;
}

esm_InStream& vpf_LocalDetector::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Starts as a copy of this detector: fields that an older stream lacks keep their present
  // values, and a failed read leaves this detector unchanged.
  vpf_LocalDetector read(*this);
  if (inA.text() && inA.match("ebs_ObjectList")) {
    // A list of partial detectors and the settings of the whole.
    ebs_ObjectList list;
    list.read(inA);
    // create replaces all fields with those of the merged parts, so the settings of the whole have
    // to be read after it. They are read as for kVersion, whatever version the stream gave.
    read.create(list);
    read.readSettings(inA, kVersion);
    esm_readField(inA, "shape map", read.shapeMapE);
    esm_readField(inA, "ref pose", read.refPoseE);
  } else {
    esm_readField(inA, "patch width", read.patchWidthE);
    esm_readField(inA, "patch height", read.patchHeightE);
    esm_readField(inA, "scan width", read.scanWidthE);
    esm_readField(inA, "scan height", read.scanHeightE);
    esm_readField(inA, "interpolated warping", read.interpolatedWarpingE);
    esm_readField(inA, "warp scale threshold", read.warpScaleThresholdE);
    esm_readField(inA, "ref graph", read.refGraphE);
    if (!inA.text()) read.nodesE.nodesE.read(inA);
    esm_readField(inA, "feature arr", read.featureArrE);
    esm_readField(inA, "outlier distance", read.outlierDistanceE);
    if (version <= 101) {
      // The older principal-component model becomes an eigen shape map.
      ebs_ObjectRef pcaMap;
      int32 dim = 0;
      esm_readField(inA, "pca map", pcaMap);
      esm_readField(inA, "dim pca sub space", dim);
      // The copy may have brought along a shape map; without this it would survive when the
      // stream's model is empty.
      read.shapeMapE.free();
      if (!pcaMap.empty()) {
        const vbf_PcaModel model = vbf_pcaModel(pcaMap);
        vpf_EigenShapeMap map;
        map.eigenMatE = *model.componentsE;
        map.avgE = *model.meanVecE;
        map.refGraphE = *model.meanGraphE;
        map.subDimE = dim;
        read.shapeMapE = map;
      }
    } else {
      esm_readField(inA, "shape map", read.shapeMapE);
    }
    read.nodesE.readTail(inA);
    // Comes before prInit, which indexes nodes and features by position. The list branch needs no
    // prInit of its own, as create has already called it.
    read.nodesE.check(inA, kRead);
    read.readSettings(inA, version);
    if (version >= 103) esm_readField(inA, "ref pose", read.refPoseE);
    read.prInit();
  }
  read.initialisedE = false;
  // Run now so that an unusable feature collection is reported while reading, not at the first
  // detection. The assignment that follows clears the flag, so init runs once more before use.
  read.init();
  *this = read;
  return inA;
}
