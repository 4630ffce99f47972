/*
 * Finds the nodes of a graph in an image by scoring bit features on windows around the places
 * where a reference graph expects them. process() drives a run: init() sorts parameters and
 * features into levels, the fit state supplies expected positions and a warped work image, one of
 * two scans fills found positions and activities, and the fit state turns these into the output
 * graph. The scanner, fit state, level lists and records are members that const methods change, so
 * calls on one detector must not overlap.
 */
#include "Kernel/common/src/bit_image_detectors/AdvancedLocalScanDetector.h"

#include <cfloat>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"

namespace {

const char kAdvancedProcess[] =
    "float vbf_AdvancedLocalScanDetector::process( const eim_ByteImage& "
    "imageA, const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) "
    "const";
const char kAdvancedInit[] = "void vbf_AdvancedLocalScanDetector::init() const";
const char kAdvancedRead[] =
    "esm_InStream& vbf_AdvancedLocalScanDetector::read( esm_InStream& inA )";

}  // namespace

// Copies the settings only. The scanner, fit state, records and level lists stay as they are; the
// level lists hold pointers into the detector's own parameters and features, and init() rebuilds
// them on each run. A new setting must be added here, since create() and readData() hand over
// their result through this operator.
vbf_AdvancedLocalScanDetector& vbf_AdvancedLocalScanDetector::operator=(
    const vbf_AdvancedLocalScanDetector& detectorA) {
  if (this == &detectorA) return *this;
  patchWidthE = detectorA.patchWidthE;
  patchHeightE = detectorA.patchHeightE;
  scanWidthE = detectorA.scanWidthE;
  scanHeightE = detectorA.scanHeightE;
  scaleExpE = detectorA.scaleExpE;
  interpolatedWarpingE = detectorA.interpolatedWarpingE;
  warpScaleThresholdE = detectorA.warpScaleThresholdE;
  refGraphE = detectorA.refGraphE;
  featureArrE = detectorA.featureArrE;
  bitParamE = detectorA.bitParamE;
  outlierDistanceE = detectorA.outlierDistanceE;
  sequentialFilterE = detectorA.sequentialFilterE;
  pcaMapE = detectorA.pcaMapE;
  dimPcaSubSpaceE = detectorA.dimPcaSubSpaceE;
  nodesE = detectorA.nodesE;
  weightedPositionE = detectorA.weightedPositionE;
  resetUndetectedPositionsE = detectorA.resetUndetectedPositionsE;
  keepInputNodesE = detectorA.keepInputNodesE;
  return *this;
}

// Fills levelParamsE and levelFeaturesE so that entry j of both describes level j. One
// vbf_BitParam with a flat collection of features makes one level; three parameters need three
// collections, each with one feature per node. The lists borrow their objects, so bitParamE and
// featureArrE must stay unchanged while a scan uses them. After a throw the lists may be half
// filled, which the clearing at the next call makes up for.
void vbf_AdvancedLocalScanDetector::init() const {
  levelParamsE.clear();
  levelFeaturesE.clear();
  if (!bitParamE.empty() && bitParamE.get()->is(vbf_BIT_PARAM_ID)) {
    levelParamsE.push_back(&vbf_bitParamOf(bitParamE, kAdvancedInit));
  } else if (const ebs_ObjectCollection* params = vbf_collectionOf(bitParamE)) {
    for (int32 j = 0; j < params->size(); ++j) {
      const ebs_ObjectPtr ptr = params->objectPtr(j);
      if (ptr.isNull() || !ptr->is(vbf_BIT_PARAM_ID)) {
        throw ert_Error("%s:\nIncorrect bit parameter attached", kAdvancedInit);
      }
      levelParamsE.push_back(dynamic_cast<const vbf_BitParam*>(ptr.ptr()));
    }
  } else {
    throw ert_Error("%s:\nIncorrect bit parameter attached", kAdvancedInit);
  }
  const ebs_ObjectCollection* features = vbf_collectionOf(featureArrE);
  if (features == nullptr) {
    throw ert_Error("%s:\nthe feature arr holds no object collection", kAdvancedInit);
  }
  std::vector<const ebs_ObjectCollection*> levels;
  // The first element alone decides between nested and flat. An empty collection counts as one
  // flat level without features and so fits only a detector without nodes.
  if (features->size() > 0 && vbf_collectionOf(features->objectPtr(0)) != nullptr) {
    for (int32 j = 0; j < features->size(); ++j) {
      const ebs_ObjectCollection* level = vbf_collectionOf(features->objectPtr(j));
      if (level == nullptr) {
        throw ert_Error("%s:\nfeature level %i is no object collection",
                        kAdvancedInit, j);
      }
      levels.push_back(level);
    }
  } else {
    levels.push_back(features);
  }
  // Levels that disagree would read features past a level's end or past
  // the window.
  if (levels.size() != levelParamsE.size()) {
    throw ert_Error("%s:\n%i feature levels for %i bit-parameter levels",
                    kAdvancedInit, int32(levels.size()), int32(levelParamsE.size()));
  }
  if (patchWidthE < 1 || patchHeightE < 1 || patchHeightE > 32) {
    throw ert_Error("%s:\nthe patch %i x %i is no bit window", kAdvancedInit,
                    patchWidthE, patchHeightE);
  }
  const int32 n = nodesE.size();
  for (const ebs_ObjectCollection* level : levels) {
    // Features are matched to nodes by position, so each level needs exactly one per node.
    if (level->size() != n) {
      throw ert_Error("%s:\na level holds %i features for %i nodes", kAdvancedInit,
                      level->size(), n);
    }
    levelFeaturesE.emplace_back();
    for (int32 i = 0; i < n; ++i) {
      levelFeaturesE.back().push_back(&vbf_windowFeature(
          *level, i, patchWidthE, patchHeightE, kAdvancedInit));
    }
  }
}

// Points the shared scanner at the region around the expected position of node iA and tells
// whether it holds a window. The half patch is added so that the patch centre, not its edge, can
// move by half the scan size: with a scan width of 15 and a half patch of 6.5, sx is 14, and an
// expected x of 50 gives 36 to 64. The region stays set in the scanner, and the loops of both
// scans rely on that.
bool vbf_AdvancedLocalScanDetector::nodeRegion(int32 iA) const {
  const ets_Float2DVec e = fitE.expectedE[iA];
  const ets_Float2DVec half = scannerE.halfPatch();
  const float sx = float(scanWidthE) * 0.5f + half.xE;
  const float sy = float(scanHeightE) * 0.5f + half.yE;
  scannerE.origScanRegion(ets_IntRect(vbf_round16(e.xE - sx), vbf_round16(e.yE - sy),
                                      vbf_round16(e.xE + sx), vbf_round16(e.yE + sy)));
  return scannerE.positions() > 0;
}

// Scores every level on all windows of every node, over all offsets of the scanner, and keeps the
// best. The levels compete on equal terms: a node's result may come from any of them. The
// sequential scan instead uses later levels to re-score what earlier ones kept.
void vbf_AdvancedLocalScanDetector::parallelScan() const {
  const int32 n = nodesE.size();
  scannerE.assign(fitE.workImageE, *levelParamsE[0]);
  // This is the floor a window must beat, and what remains for a node whose region holds no window
  // at any offset.
  fitE.actArrE.init(-1.0f);
  // A node that never scores above -1 stays where it is expected.
  fitE.foundE = fitE.expectedE;
  const ets_Float2DVec half = scannerE.halfPatch();
  do {
    for (size_t level = 0; level < levelParamsE.size(); ++level) {
      scannerE.bitParam(*levelParamsE[level]);
      for (int32 i = 0; i < n; ++i) {
        if (!nodeRegion(i)) continue;
        int32 index = 0;
        const float best =
            vbf_bestWindow(scannerE, *levelFeaturesE[level][i],
                           [this] { return scannerE.next(); }, index);
        // Only a strictly better score replaces the old one, so on a tie the earlier offset and
        // level win. The position must be fetched now, because the next node's region changes what
        // the index means; adding the half patch turns it into the patch centre.
        if (best > fitE.actArrE[i]) {
          fitE.foundE[i] = scannerE.pos(index) + half;
          fitE.actArrE[i] = best;
        }
      }
    }
  } while (scannerE.nextOffset());
}

// Runs the levels as a cascade. The first level scores every window of a node's region and its
// record keeps candidates; each later level scores only those candidates again. This saves work
// compared with the parallel scan, but a window that is dropped early cannot come back.
void vbf_AdvancedLocalScanDetector::sequentialScan() const {
  // There is no loop over scanner offsets here, so only a scale exponent of 0 is accepted.
  if (scannerE.scaleExp() != 0) {
    throw ert_Error(
        "%s:\nscannerE.scaleExp() != 0",
        "void vbf_AdvancedLocalScanDetector::sequentialScan( const "
        "eim_ByteImage& imageA, const ebs_ObjectArr& bitParamArrA, const "
        "ebs_ObjectArr& featureArrArrA, const ege_Cluster2D& inClusterA, "
        "ege_Cluster2D& outClusterA, ebs_FloatArr& actArrA ) const");
  }
  const int32 n = nodesE.size();
  scannerE.assign(fitE.workImageE, *levelParamsE[0]);
  // The records are reused between runs and built anew only when the number of nodes changes; old
  // contents are cleared by the reset at level 0.
  if (int32(recordsE.size()) != n) recordsE.assign(size_t(n), vbf_LocalScanInfo());
  for (size_t level = 0; level < levelParamsE.size(); ++level) {
    scannerE.bitParam(*levelParamsE[level]);
    const int32 l = int32(level);
    for (int32 i = 0; i < n; ++i) {
      vbf_LocalScanInfo& record = recordsE[i];
      // The scanner is shared by all nodes, so the region has to be set again at each level before
      // goTo() can find a stored scan index.
      const bool windows = nodeRegion(i);
      record.weightedBestPositionE = weightedPositionE;
      const vbf_Feature& feature = *levelFeaturesE[level][i];
      if (l == 0) {
        record.reset();
        if (windows) {
          // The region starts on its first window, so that one is scored before next() is called.
          // Testing next() first would skip it.
          do {
            record.update(scannerE.scanIndex(), feature.activity(scannerE.patch()));
          } while (scannerE.next());
        }
      } else {
        for (int32 j = 0; j < record.idxArrE.size(); ++j) {
          scannerE.goTo(record.idxArrE[j]);
          record.update(l, j, feature.activity(scannerE.patch()));
        }
      }
      // The record is given the scanner, so the level must be closed before the next node moves
      // the region.
      record.closeLevel(l, scannerE);
    }
  }
  for (int32 i = 0; i < n; ++i) {
    fitE.actArrE[i] = recordsE[i].act();
    // A node that never scored above -1 (a region without a window among
    // them) stays where it is expected.
    fitE.foundE[i] =
        fitE.actArrE[i] > -1.0f ? recordsE[i].bestPosE : fitE.expectedE[i];
  }
}

// Returns the confidence of the fit and writes the fitted graph to outGraphA, or returns 0 with
// the input graph when no deformation can be made. Both arguments may be the same graph, because
// the output is assigned last.
float vbf_AdvancedLocalScanDetector::process(const eim_ByteImage& imageA,
                                             const egp_SpatialGraph& inGraphA,
                                             egp_SpatialGraph& outGraphA) const {
  init();
  const egp_SpatialGraph* ref =
      refGraphE.empty() ? nullptr : dynamic_cast<const egp_SpatialGraph*>(refGraphE.get());
  // A reference of another class also ends up here, since the cast then yields null.
  if (ref == nullptr) {
    throw ert_Error("%s:\nthe reference graph is missing", kAdvancedProcess);
  }
  // The scanner must know the patch size and scale before halfPatch() is asked, as the margins
  // below depend on it.
  scannerE.patchWidthE = patchWidthE;
  scannerE.patchHeightE = patchHeightE;
  scannerE.scaleExpE = scaleExpE;
  if (scaleExpE < 0 || scaleExpE > vbf_LocalScanner::kMaxScaleExp) {
    throw ert_Error("%s:\nscale exp %i is out of range", kAdvancedProcess, scaleExpE);
  }
  const int32 n = nodesE.size();
  const ets_Float2DVec half = scannerE.halfPatch();
  // The margin is one more than nodeRegion() reaches from the expected position, which leaves room
  // for rounding its corners. With a scan width of 15 and a half patch of 6.5 it is 15 against 14.
  const float mx = float(scanWidthE) * 0.5f + half.xE + 1;
  const float my = float(scanHeightE) * 0.5f + half.yE + 1;
  int32 width = 0, height = 0;
  fitE.frame(inGraphA, *ref, nodesE.nodesE, mx, my, width, height, kAdvancedProcess);
  // The scans run on this warped image, so expected and found positions are in its coordinates
  // until deform() has run.
  eim_filterWarp(fitE.workImageE, imageA, fitE.altE, width, height, warpBufferE,
                 warpScaleThresholdE, interpolatedWarpingE, false);
  // Both arrays need one element per node before the scans, which write to them by index.
  fitE.actArrE.size(n, false);
  fitE.foundE.size(n);
  if (sequentialFilterE) {
    sequentialScan();
  } else {
    parallelScan();
  }
  fitE.rejectOutliers(outlierDistanceE);
  // With the reset, every node stays in the fit and one of negative activity goes back to where it
  // was expected: at -0.2 the window found is discarded, at 0 it is kept. Otherwise the choice of
  // nodes is left to selectNodes().
  if (resetUndetectedPositionsE) {
    for (int32 i = 0; i < n; ++i) {
      if (fitE.actArrE[i] < 0) fitE.foundE[i] = fitE.expectedE[i];
    }
  } else {
    fitE.selectNodes();
  }
  const float confidence = fitE.confidence(nullptr, n, n);
  if (!fitE.deform()) {
    // The test avoids assigning the graph to itself when the caller works in place.
    if (&outGraphA != &inGraphA) outGraphA = inGraphA;
    return 0;
  }
  // The input nodes join before the PCA map is applied, so the map sees the completed graph.
  // inGraphA is still intact here even if it is also the output.
  if (keepInputNodesE) fitE.addMissingNodes(inGraphA);
  if (!pcaMapE.empty()) pcaMap(fitE.workGraphE, fitE.workGraphE);
  outGraphA = fitE.workGraphE;
  return confidence;
}

// Merges single-level detectors into one with a level for each, in the order of the collection.
// All settings but the parameters and features come from the first. All elements are checked
// before anything is changed, so a wrong one leaves this detector as it was.
void vbf_AdvancedLocalScanDetector::create(const ebs_ObjectCollection& detectorsA) {
  const char* const signature =
      "void vbf_AdvancedLocalScanDetector::create( const ebs_ObjectCollection& "
      "detectorsA )";
  std::vector<const vbf_AdvancedLocalScanDetector*> detectors;
  for (int32 i = 0; i < detectorsA.size(); ++i) {
    const ebs_ObjectPtr ptr = detectorsA.objectPtr(i);
    const auto* detector =
        !ptr.isNull() && ptr->is(vbf_ADVANCED_LOCAL_SCAN_DETECTOR_ID)
            ? dynamic_cast<const vbf_AdvancedLocalScanDetector*>(ptr.ptr())
            : nullptr;
    if (detector == nullptr) {
      throw ert_Error("%s:\nelement %i is no vbf_AdvancedLocalScanDetector",
                      signature, i);
    }
    detectors.push_back(detector);
  }
  if (detectors.empty()) throw ert_Error("%s:\nthe collection is empty", signature);
  // Parameters and features are gathered before the assignment below, which would overwrite this
  // detector's own if it is in the collection. Three detectors with one parameter and a flat
  // feature collection each give three levels; init() later refuses them if their feature counts
  // differ from the first one's node count.
  ebs_ObjectArr params, features;
  for (const auto* detector : detectors) {
    params.add() = detector->bitParamE;
    features.add() = detector->featureArrE;
  }
  *this = *detectors[0];
  bitParamE = params;
  featureArrE = features;
}

void vbf_AdvancedLocalScanDetector::insertFeature(int32 nodeA,
                                                  const ebs_Object& featureA,
                                                  const ebs_String& nameA) {
  vbf_insertFeature(
      featureArrE, nodesE, nodeA, featureA, nameA,
      "void vbf_AdvancedLocalScanDetector::insertFeature( int32 nodeA, const "
      "ebs_Object& featureA, const ebs_String& nameA )");
}

// Treats a single parameter as a list of one, so only index 0 is valid for it, and builds the
// result from its two radii alone. In a collection the index is the level.
vbf_BitParam vbf_AdvancedLocalScanDetector::getBitParam(int32 indexA) const {
  const char* const signature =
      "vbf_BitParam vbf_AdvancedLocalScanDetector::getBitParam( int32 indexA ) "
      "const";
  if (!bitParamE.empty() && bitParamE.get()->is(vbf_BIT_PARAM_ID)) {
    if (indexA != 0) throw ert_Error("%s:\nindexA (%i) is out of range", signature, indexA);
    const vbf_BitParam& param = vbf_bitParamOf(bitParamE, signature);
    return vbf_BitParam(param.outerRadiusE, param.innerRadiusE);
  }
  if (const ebs_ObjectCollection* params = vbf_collectionOf(bitParamE)) {
    if (indexA < 0 || indexA >= params->size()) {
      throw ert_Error("%s:\nindexA (%i) is out of range", signature, indexA);
    }
    return vbf_BitParam(params->object(indexA));
  }
  throw ert_Error("%s:\nInvalid bit param attached", signature);
}

// Drops the inactive nodes together with their features. If nodes 1 and 3 of five are inactive,
// the indices kept are 0, 2 and 4, and each level shrinks to three features. When all nodes are
// active nothing changes, and a flat collection stays flat.
void vbf_AdvancedLocalScanDetector::prInit() {
  const int32 n = nodesE.size();
  const ebs_IntArr keep = nodesE.active();
  if (keep.size() == n) return;
  if (const ebs_ObjectCollection* features = vbf_collectionOf(featureArrE)) {
    // The kept indices and n refer to the old numbering, so the features must be filtered before
    // the node list shrinks.
    const ebs_ObjectArr kept = vbf_keptFeatures(*features, keep, n, kAdvancedRead);
    // A flat collection becomes the single level.
    if (features->size() > 0 && vbf_collectionOf(features->objectPtr(0)) != nullptr) {
      featureArrE = kept;
    } else {
      ebs_ObjectArr levels;
      levels.add(kept);
      featureArrE = levels;
    }
  }
  nodesE.keep(keep);
}

// The order of the fields is the format: the binary form is read back by position, so any change
// here needs the same change in readData() and a version test there.
esm_OutStream& vbf_AdvancedLocalScanDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =          ", patchWidthE);
  esm_writeAligned(outA, "patch height =         ", patchHeightE);
  esm_writeAligned(outA, "scan width =           ", scanWidthE);
  esm_writeAligned(outA, "scan height =          ", scanHeightE);
  esm_writeAligned(outA, "scale exp =            ", scaleExpE);
  esm_writeAligned(outA, "interpolated warping = ", interpolatedWarpingE);
  esm_writeAligned(outA, "warp scale threshold = ", warpScaleThresholdE);
  esm_writeAligned(outA, "ref graph =         ", refGraphE);
  // readData() reads the nodes at this point under the same condition; without it the binary
  // fields after them would be out of step.
  if (!outA.text()) nodesE.nodesE.write(outA);
  esm_writeAligned(outA, "feature arr =       ", featureArrE);
  esm_writeAligned(outA, "bit param =         ", bitParamE);
  esm_writeAligned(outA, "outlier distance =  ", outlierDistanceE);
  esm_writeAligned(outA, "sequential filter = ", sequentialFilterE);
  esm_writeAligned(outA, "pca map =           ", pcaMapE);
  esm_writeAligned(outA, "dim pca sub space = ", dimPcaSubSpaceE);
  nodesE.writeTail(outA);
  esm_writeAligned(outA, "weighted position =          ", weightedPositionE);
  esm_writeAligned(outA, "reset undetected positions = ", resetUndetectedPositionsE);
  esm_writeAligned(outA, "keep input nodes =           ", keepInputNodesE);
  return outA;
}

// Reads into a copy and assigns it only at the end, so a failed read leaves this detector
// unchanged. Fields that an older version lacks keep the value the detector had before: version
// 102 brings the outlier distance and sequential filter but not the two warping settings.
esm_InStream& vbf_AdvancedLocalScanDetector::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  vbf_AdvancedLocalScanDetector read(*this);
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "scan width", read.scanWidthE);
  esm_readField(inA, "scan height", read.scanHeightE);
  esm_readField(inA, "scale exp", read.scaleExpE);
  if (version >= 103) {
    esm_readField(inA, "interpolated warping", read.interpolatedWarpingE);
    esm_readField(inA, "warp scale threshold", read.warpScaleThresholdE);
  }
  esm_readField(inA, "ref graph", read.refGraphE);
  if (!inA.text()) read.nodesE.nodesE.read(inA);
  esm_readField(inA, "feature arr", read.featureArrE);
  esm_readField(inA, "bit param", read.bitParamE);
  if (version >= 101) esm_readField(inA, "outlier distance", read.outlierDistanceE);
  if (version >= 102) esm_readField(inA, "sequential filter", read.sequentialFilterE);
  esm_readField(inA, "pca map", read.pcaMapE);
  esm_readField(inA, "dim pca sub space", read.dimPcaSubSpaceE);
  read.nodesE.readTail(inA);
  read.nodesE.check(inA, kAdvancedRead);
  // The tests follow the order in the stream, not that of the versions: version 104 has the two
  // fields below but not this one, which comes before them.
  if (version >= 105) esm_readField(inA, "weighted position", read.weightedPositionE);
  if (version >= 104) {
    esm_readField(inA, "reset undetected positions", read.resetUndetectedPositionsE);
    esm_readField(inA, "keep input nodes", read.keepInputNodesE);
  }
  // Nodes and features must both be complete and checked at this point, as inactive nodes are
  // removed from the two together.
  read.prInit();
  *this = read;
  return inA;
}
