/*
 * Fits a reference graph to one image by scanning a cascade of features around each predicted
 * node, and reads and writes the detector's settings. process drives the work in a fixed order:
 * init and checkNodes prepare and verify the features, two fits predict the node positions, scan
 * measures them, and a third fit bends the graph onto the measurements. These steps hand their
 * results on through mutable work members, so a const detector still changes while it runs, and
 * one instance must not serve two process calls at once. Assignment, init and readData are tied
 * together by initialisedE, which decides whether the feature references are built again.
 */
#include "Kernel/common/src/LocalFeature/LocalDetector.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/SpatialMap.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/LocalFeature/Feature.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/Opinion.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/LocalFeature/Specs.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

const char kLdProcess[] =
    "float vlf_LocalDetector::process( const eim_ByteImage& imageA, const "
    "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const";
const ebs_BitField kLdAll(0xFFFFFFFFu);

// A rejected position counts with its confidence times base^(stages it
// missed); one past every active stage keeps it whole.
float positionWeight(const vlf_Opinion& opinionA, int32 activeA,
                     float stageBaseA) {
  // With an activeA of 5, a stageE of 3 and a base of 0.5, a rejected position misses two stages
  // and counts with a quarter of its confidence. The clamp at 0 stops a base below 1 from raising
  // the weight when stageE lies beyond the active count.
  if (opinionA.statusE != -1) return opinionA.confidenceE;
  const int32 missed = std::max(0, activeA - int32(opinionA.stageE));
  return float(double(opinionA.confidenceE) *
               std::pow(double(stageBaseA), double(missed)));
}

// scan reuses one opinion for all positions, so each evaluation has to start from the same state.
// That state is a rejected one, as statusE is -1.
void resetOpinion(vlf_Opinion& opinionA) {
  opinionA.activityE = 0;
  opinionA.stageE = 0;
  opinionA.stagesE = 0;
  opinionA.statusE = -1;
  opinionA.confidenceE = 0;
}

// Gives null both for a missing object and for one of another class, so callers need a single
// test. checkNodes and feature() turn that null into an error, while specs() falls through to its
// own throw.
const vlf_Feature* asFeature(const ebs_Object* objectA) {
  return objectA != nullptr && objectA->is(vlf_FEATURE_ID)
             ? dynamic_cast<const vlf_Feature*>(objectA)
             : nullptr;
}

}  // namespace

// Copies the settings and leaves the work members alone. readData builds its copy and stores its
// result through this operator, so a new stored field that is missing here would be lost on
// reading.
vlf_LocalDetector& vlf_LocalDetector::operator=(
    const vlf_LocalDetector& detectorA) {
  if (this == &detectorA) return *this;
  patchSizeE = detectorA.patchSizeE;
  scanWidthE = detectorA.scanWidthE;
  scanHeightE = detectorA.scanHeightE;
  strideE = detectorA.strideE;
  denseConfThrE = detectorA.denseConfThrE;
  interpolatedWarpingE = detectorA.interpolatedWarpingE;
  warpScaleThresholdE = detectorA.warpScaleThresholdE;
  refGraphE = detectorA.refGraphE;
  scanNodesE = detectorA.scanNodesE;
  featureArrE = detectorA.featureArrE;
  stageBaseE = detectorA.stageBaseE;
  outlierDistanceE = detectorA.outlierDistanceE;
  nodeTagsE = detectorA.nodeTagsE;
  resetUndetectedPositionsE = detectorA.resetUndetectedPositionsE;
  keepInputNodesE = detectorA.keepInputNodesE;
  specsE = detectorA.specsE;
  shapeMapE = detectorA.shapeMapE;
  // featureArrE may now hold other objects, so the references in nodeFeaturesE have to be fetched
  // again by the next init.
  initialisedE = false;
  return *this;
}

// Runs its body once until an assignment clears the flag. A featureArrE that is set directly after
// that is not picked up by process, though feature() and specs() look at featureArrE itself. The
// flag is set last, so a wrong object throws again on the next call.
void vlf_LocalDetector::init() const {
  if (initialisedE) return;
  const ebs_Object* object = featureArrE.get();
  if (object == nullptr) {
    // No features is no error here. checkNodes then reports the mismatch if there are scan nodes
    // or tags.
    nodeFeaturesE.free();
  } else {
    const auto* collection = dynamic_cast<const ebs_ObjectCollection*>(object);
    if (collection == nullptr) {
      throw ert_Error("%s:\nfeatureArrE contains wrong object (%s)",
                      "void vlf_LocalDetector::init() const",
                      object->pid().nameE);
    }
    nodeFeaturesE.reference(*collection);
  }
  initialisedE = true;
}

// Reads nodeFeaturesE and therefore has to follow init. Node, tag and feature belong together by
// index alone, which is why the three counts must agree.
void vlf_LocalDetector::checkNodes(const char* signatureA) const {
  const int32 n = scanNodesE.size();
  if (nodeTagsE.size() != n || nodeFeaturesE.size() != n) {
    throw ert_Error("%s:\n%i scan nodes, %i tags and %i features do not match",
                    signatureA, n, nodeTagsE.size(), nodeFeaturesE.size());
  }
  for (int32 i = 0; i < n; ++i) {
    const vlf_Feature* feature = asFeature(nodeFeaturesE.objectPtr(i).ptr());
    if (feature == nullptr) {
      throw ert_Error("%s:\nscan node %i has no vlf_Feature", signatureA, i);
    }
    // The scan keeps the detector's patch inside the image; a larger
    // cascade would read past it.
    if (feature->patchWidth() > patchSizeE.widthE ||
        feature->patchHeight() > patchSizeE.heightE) {
      throw ert_Error("%s:\nthe %i x %i cascade of scan node %i exceeds the %i x %i patch",
                      signatureA, feature->patchWidth(), feature->patchHeight(), i,
                      patchSizeE.widthE, patchSizeE.heightE);
    }
  }
  // scan advances both loops by strideE, so a stride of 0 would never end them.
  if (strideE < 1) throw ert_Error("%s:\nstride %i is below 1", signatureA, strideE);
}

void vlf_LocalDetector::initPatch(vlf_Patch& patchA, const vlf_PatchSize& sizeA,
                                  const eim_ByteImage& imageA,
                                  const eim_IntImage& satA) {
  vlf_initPatch(patchA, sizeA, imageA, satA);
}

void vlf_LocalDetector::setPatchPos(vlf_Patch& patchA, int32 xA, int32 yA,
                                    const eim_ByteImage& imageA,
                                    const eim_IntImage& satA,
                                    const eim_IntImage& sqSatA) {
  vlf_setPatchPos(patchA, xA, yA, imageA, satA, sqSatA);
}

// Expects what checkNodes has verified: a vlf_Feature for each position, which is used here
// without a null test, and a stride of at least 1. Positions are pixels of imageA. A node whose
// window has no room in the image keeps its input position, with weight 0 and a false flag.
void vlf_LocalDetector::scan(const eim_ByteImage& imageA,
                             const ebs_ObjectArr& featuresA,
                             const ege_Cluster2D& inPositionsA,
                             ege_Cluster2D& outPositionsA,
                             ebs_FloatArr& weightsA, ebs_BoolArr& flagsA) const {
  const int32 n = inPositionsA.size();
  outPositionsA = inPositionsA;
  weightsA.size(n, false);
  flagsA.size(n, false);
  // Both images are built once per scan, before the patches that take them, and serve every node
  // and position.
  vlf_createSatImages(imageA, satE, sqSatE);
  vlf_Patch patch, dense;
  initPatch(patch, patchSizeE, imageA, satE);
  initPatch(dense, patchSizeE, imageA, satE);
  vlf_Opinion opinion;
  const int32 pw = patchSizeE.widthE, ph = patchSizeE.heightE;
  const int32 w = scanWidthE + pw, h = scanHeightE + ph;
  // The dense pass reaches this far to each side of a strided position. The loop bounds below keep
  // the same margin, so the shifted patches stay inside the image too. A stride of 1 gives 0.
  const int32 half = strideE / 2;
  const int32 iw = imageA.width(), ih = imageA.height();
  for (int32 i = 0; i < n; ++i) {
    const vlf_Feature& f = *asFeature(featuresA.objectPtr(i).ptr());
    const int32 active = f.activeStages();
    const ets_Float2DVec p = inPositionsA[i];
    // xA and yA are the patch's top left corner, not its centre. With a patch 20 wide, a scan
    // width of 10 and a node at x = 50, w is 30 and x0 is 35; at stride 1 the corners run from 35
    // to 45 and the patch centres from 45 to 55.
    const int32 x0 = int32(std::nearbyint(p.xE - float(w) * 0.5f));
    const int32 y0 = int32(std::nearbyint(p.yE - float(h) * 0.5f));
    double sumW = 0, sumX = 0, sumY = 0;
    bool detected = false;
    // Evaluates one position and adds it to the node's sums. Rejected positions are added as well,
    // with their reduced weight, so they still pull on the mean; a single accepted one sets the
    // flag.
    auto visit = [&](vlf_Patch& patchA, int32 xA, int32 yA) {
      setPatchPos(patchA, xA, yA, imageA, satE, sqSatE);
      resetOpinion(opinion);
      f.evaluate(patchA, opinion);
      if (opinion.statusE != -1) detected = true;
      const float weight = positionWeight(opinion, active, stageBaseE);
      sumW += weight;
      sumX += double(weight) * xA;
      sumY += double(weight) * yA;
      return opinion.globalConfidence();
    };
    // The window's end is inclusive and is cut so that a patch shifted by half still ends within
    // the image.
    const int32 xEnd = std::min(x0 + scanWidthE, iw - pw - half);
    const int32 yEnd = std::min(y0 + scanHeightE, ih - ph - half);
    for (int32 y = std::max(y0 + half, half); y <= yEnd; y += strideE) {
      for (int32 x = std::max(x0 + half, half); x <= xEnd; x += strideE) {
        const double global = visit(patch, x, y);
        // At stride 1 the strided pass has already visited each position. The negated test also
        // skips the dense pass when the confidence is not a number.
        if (strideE < 2 || !(global > denseConfThrE)) continue;
        for (int32 dy = -half; dy <= half; ++dy) {
          for (int32 dx = -half; dx <= half; ++dx) {
            // The centre was counted by the strided visit and would otherwise enter the mean
            // twice.
            if (dx != 0 || dy != 0) visit(dense, x + dx, y + dy);
          }
        }
      }
    }
    // Guards the division when nothing was visited or the weights all but vanish; the node then
    // stays at its input position. Half the patch size turns the mean corner into a mean centre.
    if (sumW > 1e-10) {
      outPositionsA[i] = ets_Float2DVec(float(sumX / sumW) + float(pw) * 0.5f,
                                        float(sumY / sumW) + float(ph) * 0.5f);
    }
    // This is the sum over the visited positions, not their average, so it also depends on how
    // many positions were scanned.
    weightsA[i] = float(sumW);
    flagsA[i] = detected;
  }
}

// Works in three frames: the image, the reference frame reached through a, and a crop of that
// frame starting at corner. outGraphA is first written after the last read of inGraphA, so both
// may be the same graph.
float vlf_LocalDetector::process(const eim_ByteImage& imageA,
                                 const egp_SpatialGraph& inGraphA,
                                 egp_SpatialGraph& outGraphA) const {
  init();
  const ebs_Object* refObject = refGraphE.get();
  if (refObject == nullptr || !refObject->is(egp_SPATIAL_GRAPH_ID)) {
    throw ert_Error("%s:\nthe detector has no reference graph", kLdProcess);
  }
  const auto& ref = static_cast<const egp_SpatialGraph&>(*refObject);
  checkNodes(kLdProcess);
  const int32 n = scanNodesE.size();

  ets_Float2DAlt a = egp_float2DAlt(inGraphA, ref, ets_RIGID_MIRROR);
  // The input graph is brought into the reference frame first, so mapE holds just the remaining
  // bend from the reference nodes to the input nodes. The scan nodes and the reference graph then
  // go through that same map and stay consistent with each other.
  workGraphE = inGraphA;
  workGraphE.transformXY(a, kLdAll);
  egp_rbfMap2D(ref, workGraphE, mapE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  predictedE = scanNodesE;
  predictedE.transform(mapE);
  workGraphE = ref;
  workGraphE.transformXY(mapE, kLdAll);

  float confidence = 0;
  if (n > 0) {
    const int32 pw = patchSizeE.widthE, ph = patchSizeE.heightE;
    // The margin is half the scan window plus half the patch, and one more pixel as room for
    // rounding. A scan width of 10 with a patch 20 wide gives 16, while the leftmost patch starts
    // 15 left of its node.
    ets_FloatRect box = predictedE.boundingBox();
    // In 64 bits: stored sizes near the int32 limit must reach the range
    // check below, not overflow on the way.
    const float mx = float(int64(scanWidthE) + pw) * 0.5f + 1;
    const float my = float(int64(scanHeightE) + ph) * 0.5f + 1;
    box.vecMinE.xE -= mx;
    box.vecMinE.yE -= my;
    box.vecMaxE.xE += mx;
    box.vecMaxE.yE += my;
    const float bw = box.vecMaxE.xE - box.vecMinE.xE;
    const float bh = box.vecMaxE.yE - box.vecMinE.yE;
    // A prediction that is no number or spans more than 2^15 pixels (a
    // reference frame far out of scale) is refused before any image is made.
    if (!(bw >= 0 && bw <= 32768 && bh >= 0 && bh <= 32768 &&
          std::fabs(box.vecMinE.xE) <= 1e7f && std::fabs(box.vecMinE.yE) <= 1e7f)) {
      throw ert_Error("%s:\nthe scan region of %g x %g pixels is out of range", kLdProcess,
                      double(bw), double(bh));
    }
    const ets_Float2DVec corner = box.vecMinE;
    // The predictions, the graph and the map a all have to shift by the same corner. The warp then
    // fills an image starting at 0, and inverting a at the end undoes the shift as well.
    predictedE.move(-corner);
    workGraphE.moveXY(-corner, kLdAll);
    a.vecE = a.vecE - corner;
    eim_filterWarp(normalisedE, imageA, a,
                   int32(bw), int32(bh), warpBufferE,
                   warpScaleThresholdE, interpolatedWarpingE, false);
    scan(normalisedE, nodeFeaturesE, predictedE, detectedE, weightsE, flagsE);

    if (outlierDistanceE > 0) {
      // Fits the predictions to the detections as a whole, so a shift common to all nodes does not
      // count as an outlier. The test compares squares: a distance of 3 gives a limit of 9, and a
      // residual of (2, 3) with 13 loses its flag.
      const ets_Float2DAlt b = predictedE.alt(detectedE, ets_RIGID_MIRROR);
      const float limit = outlierDistanceE * outlierDistanceE;
      for (int32 i = 0; i < n; ++i) {
        const ets_Float2DVec d = detectedE[i] - b * predictedE[i];
        if (float(d * d) > limit) flagsE[i] = false;
      }
    }
    double sum = 0;
    for (int32 i = 0; i < n; ++i) {
      if (flagsE[i]) sum += weightsE[i];
    }
    // The sum is divided by all n nodes, so each node without a flag lowers the confidence.
    confidence = float(vlf_logit(0.002 * sum / n));

    if (resetUndetectedPositionsE) {
      for (int32 i = 0; i < n; ++i) {
        // The node stays in the fit and maps onto its own prediction, which holds the graph in
        // place there.
        if (!flagsE[i]) detectedE[i] = predictedE[i];
      }
    } else {
      // Ranks the nodes by weight. The first n / 2 stay whatever their flag, and the following
      // ones stay up to the first without a flag. With 7 nodes, ranks 0 to 2 stay; if ranks 3 and
      // 4 have the flag and rank 5 has not, k ends at 5 and rank 6 is dropped too.
      orderE = weightsE.indexArrSorted(ebs_DESCEND);
      int32 k = n / 2;
      while (k < n && flagsE[orderE[k]]) ++k;
      ege_Cluster2D predicted, detected;
      for (int32 p = 0; p < k; ++p) {
        predicted.add(predictedE[orderE[p]]);
        detected.add(detectedE[orderE[p]]);
      }
      // Both clusters are filled in the same rank order, since the map pairs source and target by
      // index. weightsE keeps the scan order, so actArr() still matches the scan nodes.
      predictedE = predicted;
      detectedE = detected;
    }
    // mapE held the bend from the reference to the input graph and is now set up anew, from
    // predictions to detections. init comes after the types and both clusters are in place.
    mapE.type(ege_RBF_LINEAR);
    mapE.altType(ets_RIGID_MIRROR);
    mapE.srcCluster(predictedE, true);
    mapE.dstCluster(detectedE, true);
    mapE.init();
    workGraphE.transformXY(mapE, kLdAll);
  } else {
    // Without this actArr() would still return the weights of an earlier image.
    weightsE.size(0, false);
    flagsE.size(0, false);
  }
  workGraphE.transformXY(a.inverted(), kLdAll);

  // Adds the input nodes whose id the result lacks. This has to follow the transform back, because
  // the input nodes are already in image coordinates.
  if (keepInputNodesE) {
    for (int32 i = 0; i < inGraphA.numberOfNodes(); ++i) {
      const int32 id = inGraphA.id(i);
      if (workGraphE.index(id) >= 0) continue;
      workGraphE.addNode();
      workGraphE.spatialNode(workGraphE.numberOfNodes() - 1) =
          inGraphA.spatialNode(i);
    }
  }
  if (const ebs_Object* map = shapeMapE.get()) {
    const auto* spatialMap = dynamic_cast<const egp_SpatialMap*>(map);
    if (spatialMap == nullptr) {
      throw ert_Error("%s:\nwrong shape map attached (%s)", kLdProcess,
                      map->pid().nameE);
    }
    workGraphE = (*spatialMap)(workGraphE);
  }
  outGraphA = workGraphE;
  const vlf_Specs& s = specs();
  // The pose comes from the specs and not from the detected positions.
  outGraphA.principalMatE =
      vde_poseMat(ets_Float3DVec(s.tiltE, s.panE, 0), vde_EULER_CONVENTION_0);
  return confidence;
}

// Searches featureArrE directly and so works before init. If a tag occurs twice, the first one
// counts. The reference is to an object held by the feature collection, so it must not outlive
// that object.
const vlf_Feature& vlf_LocalDetector::feature(const ebs_String& tagA) const {
  const char* const signature =
      "const vlf_Feature& vlf_LocalDetector::feature( const ebs_String& tagA ) "
      "const";
  const int32 index = nodeTagsE.firstIndexEqual(tagA);
  if (index < 0 || index >= nodeTagsE.size()) {
    throw ert_Error("%s:\ncould not find tag '%s'", signature, tagA.cStr());
  }
  const auto* collection =
      dynamic_cast<const ebs_ObjectCollection*>(featureArrE.get());
  if (collection == nullptr) {
    throw ert_Error("%s:\nno features specified", signature);
  }
  const vlf_Feature* found =
      index < collection->size() ? asFeature(collection->objectPtr(index).ptr())
                                 : nullptr;
  if (found == nullptr) {
    throw ert_Error("%s:\nno feature for tag '%s' available", signature,
                    tagA.cStr());
  }
  return *found;
}

// The detector's own specs win over those of the first feature. An object of another class in
// specsE is passed over without an error. process calls this at its end, so one of the two sources
// must exist even when there are no scan nodes.
const vlf_Specs& vlf_LocalDetector::specs() const {
  if (const ebs_Object* own = specsE.get()) {
    if (const auto* s = dynamic_cast<const vlf_Specs*>(own)) return *s;
  }
  const auto* collection =
      dynamic_cast<const ebs_ObjectCollection*>(featureArrE.get());
  if (collection != nullptr && collection->size() > 0) {
    if (const vlf_Feature* first = asFeature(collection->objectPtr(0).ptr())) {
      return first->specs();
    }
  }
  throw ert_Error("%s:\ndetector has no features",
                  "const vlf_Specs& vlf_LocalDetector::specs() const");
}

ets_Float2DVec vlf_LocalDetector::refDepthPose() const {
  const vlf_Specs& s = specs();
  return ets_Float2DVec(s.tiltE, s.panE);
}

// The order of the writes is the format, and readData has to follow it step by step.
esm_OutStream& vlf_LocalDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch size =           ", patchSizeE);
  esm_writeAligned(outA, "scan width =           ", scanWidthE);
  esm_writeAligned(outA, "scan height =          ", scanHeightE);
  esm_writeAligned(outA, "stride =               ", strideE);
  esm_writeAligned(outA, "dense conf thr =       ", denseConfThrE);
  esm_writeAligned(outA, "interpolated warping = ", interpolatedWarpingE);
  esm_writeAligned(outA, "warp scale threshold = ", warpScaleThresholdE);
  esm_writeAligned(outA, "ref graph =         ", refGraphE);
  // Text puts each tag beside its position, which needs a tag for every scan node. Binary writes
  // the positions here and the tags as one block after the outlier distance.
  if (outA.text()) {
    outA.write("scan nodes:\n");
    for (int32 i = 0; i < scanNodesE.size(); ++i) {
      nodeTagsE[i].writeBlock(outA);
      outA.write(" ");
      scanNodesE[i].write(outA);
      esm_endl(outA);
    }
    outA.write("end_of_nodes\n");
  } else {
    scanNodesE.write(outA);
  }
  esm_writeAligned(outA, "feature arr =       ", featureArrE);
  esm_writeAligned(outA, "stage base = ", stageBaseE);
  esm_writeAligned(outA, "outlier distance =  ", outlierDistanceE);
  if (!outA.text()) nodeTagsE.writeBlock(outA);
  esm_writeAligned(outA, "reset undetected positions = ",
                   resetUndetectedPositionsE);
  esm_writeAligned(outA, "keep input nodes =           ", keepInputNodesE);
  esm_writeAligned(outA, "specs =     ", specsE);
  esm_writeAligned(outA, "shape map = ", shapeMapE);
  return outA;
}

esm_InStream& vlf_LocalDetector::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Reading goes into a copy that is assigned at the end, so a read that throws leaves this
  // detector unchanged. Fields the stream does not have keep their current value.
  vlf_LocalDetector read(*this);
  esm_readField(inA, "patch size", read.patchSizeE);
  esm_readField(inA, "scan width", read.scanWidthE);
  esm_readField(inA, "scan height", read.scanHeightE);
  if (inA.text()) {
    if (version >= 101) {
      esm_readField(inA, "stride", read.strideE);
      esm_readField(inA, "dense conf thr", read.denseConfThrE);
    }
  } else {
    // The binary form holds both values in version 1.00 too. They have to be consumed to reach the
    // next field, but are used from 1.01 on.
    int32 stride = 0;
    float dense = 0;
    inA.read(stride);
    inA.read(dense);
    if (version >= 101) {
      read.strideE = stride;
      read.denseConfThrE = dense;
    }
  }
  esm_readField(inA, "interpolated warping", read.interpolatedWarpingE);
  esm_readField(inA, "warp scale threshold", read.warpScaleThresholdE);
  esm_readField(inA, "ref graph", read.refGraphE);
  if (!inA.text()) {
    read.scanNodesE.read(inA);
    esm_readField(inA, "feature arr", read.featureArrE);
  } else if (inA.take("scan nodes:")) {
    // The copy starts with this detector's nodes and tags, and the loop would append to them.
    read.scanNodesE.size(0, false);
    read.nodeTagsE.free();
    while (!inA.take("end_of_nodes")) {
      ebs_String tag;
      tag.readBlock(inA);
      ets_Float2DVec position;
      position.read(inA);
      read.nodeTagsE.add(tag);
      read.scanNodesE.add(position);
    }
    esm_readField(inA, "feature arr", read.featureArrE);
  } else if (inA.take("scan data:")) {
    read.scanNodesE.size(0, false);
    read.nodeTagsE.free();
    ebs_ObjectList features;
    while (!inA.take("end_of_data")) {
      ebs_String tag;
      tag.readBlock(inA);
      ets_Float2DVec position;
      position.read(inA);
      read.nodeTagsE.add(tag);
      read.scanNodesE.add(position);
      // The entry is added even if no feature follows, so that features, tags and positions keep
      // the same index. checkNodes later refuses a node whose entry stayed empty.
      ebs_ObjectRef& entry = features.add();
      if (inA.take("feature =")) {
        ebs_ObjectRef given;
        given.read(inA);
        // A nested detector supplies the feature it has for this tag, and its feature() throws if
        // it has none. Any other object is taken as it is.
        if (const auto* nested = dynamic_cast<const vlf_LocalDetector*>(given.get())) {
          entry = nested->feature(tag);
        } else {
          entry = given;
        }
      }
    }
    // This block brings its features along, so no "feature arr" field is read in this branch.
    read.featureArrE = features;
  }
  esm_readField(inA, "stage base", read.stageBaseE);
  esm_readField(inA, "outlier distance", read.outlierDistanceE);
  if (!inA.text()) read.nodeTagsE.readBlock(inA);
  esm_readField(inA, "reset undetected positions",
                read.resetUndetectedPositionsE);
  esm_readField(inA, "keep input nodes", read.keepInputNodesE);
  esm_readField(inA, "specs", read.specsE);
  esm_readField(inA, "shape map", read.shapeMapE);
  *this = read;
  return inA;
}
