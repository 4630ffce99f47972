/*
 * Refines a face graph and its pose by scanning an image that has first been warped to a standard
 * view. initFeatures() has to run before process(), since it fills the working features keyed by
 * landmark id that the scan uses; assigning or reading a layer empties them again. process() moves
 * the detection record into the normalised frame, lets updateDetection() add evidence, fits the
 * topology there and carries record and graph back to image coordinates. The normalised graph,
 * image and sum tables are mutable scratch members, so calls on one layer must not overlap even
 * though the methods are const.
 */
#include "Kernel/common/src/LocalFeature/LocalTopologyLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceTopology/ClassRegistry.h"
#include "Kernel/common/src/FaceTopology/Detection.h"
#include "Kernel/common/src/FaceTopology/Topology.h"
#include "Kernel/common/src/FaceTopology/TopologyFit.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/LocalFeature/Feature.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/Opinion.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/LocalFeature/Specs.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

// Heads the error messages of process(), which name the method they come from.
const char kLayerProcess[] =
    "float vlf_LocalTopologyLayer::process( const eim_ByteImage& imageA, const "
    "vtp_Topology& topologyA, egp_SpatialGraph& graphA, vtp_Detection& "
    "detectionA ) const";
// All 32 bits set; it is handed to every graph transform and move here.
const ebs_BitField kLayerAll(0xFFFFFFFFu);

const vlf_Feature& featureAt(const ebs_ObjectArr& arrA, int32 iA) {
  // The cast is unchecked. It relies on initFeatures(), which puts nothing but vlf_Feature objects
  // into the working arrays.
  return static_cast<const vlf_Feature&>(*arrA.objectPtr(iA).ptr());
}

// The working array of an id (an existing one reused).
ebs_ObjectArr& workingArr(ebs_ObjectISet& setA, int64 idA) {
  // Reuse matters because a landmark can collect its own cascades and mirrored copies from another
  // landmark in the same array.
  return static_cast<ebs_ObjectArr&>(
      setA.set(idA, ebs_classOf<ebs_OBJECT_ARR_ID>()));
}

// How far a row cOffsetA from the window centre is shortened at each end:
// floor(c^2 sw / sh^2), exact in integers while the product fits, never
// negative (a negative scan width must not widen the window) and never past
// sw.
int32 parabolaCut(int32 cOffsetA, int32 swA, int32 shA) {
  // With half sizes sw = sh = 6, row offset 3 gives 9 x 6 / 36 = 1.5, so 1 column is cut at each
  // end; offset 6 gives 6, which leaves just the middle column.
  if (swA <= 0) return 0;
  const int64 c = cOffsetA, sh = shA;
  // Within these limits c^2 sw is at most 2^42 x 2^20 = 2^62, which fits an int64.
  if (std::llabs(c) <= (int64(1) << 21) && swA <= (1 << 20)) {
    return int32(std::min<int64>(c * c * swA / (sh * sh), swA));
  }
  const double q = std::floor(double(c) * double(c) * swA / (double(sh) * double(sh)));
  // Comparing before the conversion keeps a quotient too large for int32 from being converted.
  return q >= swA ? swA : int32(q);
}

}  // namespace

vlf_LocalTopologyLayer& vlf_LocalTopologyLayer::operator=(
    const vlf_LocalTopologyLayer& layerA) {
  // Without this check a self-assignment would throw away the working features.
  if (this == &layerA) return *this;
  // The working features were built from the old feature set and would no longer match the fields
  // copied below. initFeatures() has to be called again before the next process().
  workingE.free();
  topologyFitE = layerA.topologyFitE;
  refDistanceE = layerA.refDistanceE;
  scanWidthE = layerA.scanWidthE;
  scanHeightE = layerA.scanHeightE;
  featureSetE = layerA.featureSetE;
  stageBaseE = layerA.stageBaseE;
  maxPanDevE = layerA.maxPanDevE;
  maxTiltDevE = layerA.maxTiltDevE;
  inputStdDevE = layerA.inputStdDevE;
  inputActivityE = layerA.inputActivityE;
  precisionE = layerA.precisionE;
  resetDetectionE = layerA.resetDetectionE;
  replaceDetectionsE = layerA.replaceDetectionsE;
  return *this;
}

void vlf_LocalTopologyLayer::initFeatures(bool mirrorA,
                                          const ebs_IntAssoc& idAssocA) {
  const char* const signature =
      "void vlf_LocalTopologyLayer::initFeatures( bool mirrorA, const "
      "ebs_IntAssoc& idAssocA )";
  // Starting from empty keeps a repeated call from adding each cascade twice.
  workingE.free();
  for (int32 k = 0; k < featureSetE.size(); ++k) {
    const int64 id = featureSetE.key(k);
    const ebs_ObjectPtr entry = featureSetE.objectPtr(k);
    std::vector<ebs_ObjectPtr> list;
    // An entry may be one feature or a collection of them; both become a list. An empty entry
    // fails the cast, goes in as a single null element and is refused below as "none", while an
    // empty collection adds nothing.
    if (const auto* collection =
            dynamic_cast<const ebs_ObjectCollection*>(entry.ptr())) {
      for (int32 i = 0; i < collection->size(); ++i) {
        list.push_back(collection->objectPtr(i));
      }
    } else {
      list.push_back(entry);
    }
    for (const ebs_ObjectPtr& element : list) {
      const ebs_Object* object = element.ptr();
      const auto* feature = object != nullptr && object->is(vlf_FEATURE_ID)
                                ? dynamic_cast<const vlf_Feature*>(object)
                                : nullptr;
      if (feature == nullptr) {
        throw ert_Error("%s:\nunhandled feature (%s)", signature,
                        object == nullptr ? "none" : object->pid().nameE);
      }
      // The original is attached by pointer, without a copy, as it is used unchanged.
      workingArr(workingE, id).add().ptr(element);
      // A cascade with pan 0 gets no mirrored copy. One for a turned view is copied to the mirror
      // landmark, so it can serve the view turned the other way.
      if (mirrorA && feature->specs().panE != 0) {
        const int32 mirrorId = vlf_mirrorId(idAssocA, int32(id));
        // This has to be a copy: mirroring the shared object would also change the feature held in
        // featureSetE.
        auto& copy = static_cast<vlf_Feature&>(
            workingArr(workingE, mirrorId).add(*feature));
        copy.mirror(0);
      }
    }
  }
}

void vlf_LocalTopologyLayer::setPatchPos(vlf_Patch& patchA, int32 xA, int32 yA,
                                         const eim_ByteImage& imageA,
                                         const eim_IntImage& satA,
                                         const eim_IntImage& sqSatA) {
  vlf_setPatchPos(patchA, xA, yA, imageA, satA, sqSatA);
}

float vlf_LocalTopologyLayer::process(const eim_ByteImage& imageA,
                                      const vtp_Topology& topologyA,
                                      egp_SpatialGraph& graphA,
                                      vtp_Detection& detectionA) const {
  if (workingE.size() == 0) {
    throw ert_Error(
        "%s:\nno working features available (was initFeatures() executed?)",
        kLayerProcess);
  }
  // A height of 1 would halve to 0.5 and round to 0, and parabolaCut() divides by the square of
  // that half height.
  if (scanHeightE <= 1) {
    throw ert_Error("%s:\nscan height %i is too small", kLayerProcess,
                    scanHeightE);
  }
  const ebs_Object* fitObject = topologyFitE.get();
  if (fitObject == nullptr || !fitObject->is(vtp_TOPOLOGY_FIT_ID)) {
    throw ert_Error("%s:\nmissing or incorrect topology fit", kLayerProcess);
  }
  // A local copy takes the scaled topology, so the attached fit object stays as it is in this
  // const method.
  vtp_TopologyFit fit(*fitObject);
  vtp_Topology scaled(topologyA);
  scaled.scale(refDistanceE);
  fit.topologyE = scaled;

  // The record is rebuilt only when its ids differ. Otherwise the evidence of earlier layers stays
  // in and joins this layer's fit, unless resetDetectionE clears it.
  if (!(detectionA.idArrE == scaled.idArrE)) detectionA.create(scaled.idArrE);
  if (resetDetectionE) detectionA.reset();

  // The first working array supplies the patch size for the image extent. It has at least one
  // feature, because initFeatures() creates an array only when it is about to add one.
  const ebs_ObjectArr& first =
      static_cast<const ebs_ObjectArr&>(*workingE.objectPtr(0).ptr());
  const int32 pw = featureAt(first, 0).patchWidth();
  const int32 ph = featureAt(first, 0).patchHeight();

  normGraphE = scaled.graph();
  ets_Float3DVec pose = vde_poseVec(graphA.principalMatE, vde_EULER_CONVENTION_1);
  // Drops the in-plane rotation. The normalised view keeps only the components later compared with
  // tilt and pan, and the 2D alignment below takes up the rest.
  pose.zE = 0;
  normGraphE.transform(vde_poseMat(pose, vde_EULER_CONVENTION_1),
                       ets_Float3DVec(0, 0, 0), kLayerAll);
  bool any = false;
  ets_FloatRect box(0, 0, 0, 0);
  for (int32 i = 0; i < normGraphE.numberOfNodes(); ++i) {
    // Landmarks without cascades are not scanned, so they must not enlarge the normalised image.
    if (!workingE.contains(normGraphE.id(i))) continue;
    const ets_Float3DVec& p = normGraphE.position(i);
    if (!any) {
      box = ets_FloatRect(p.xE, p.yE, p.xE, p.yE);
      any = true;
    }
    box.vecMinE.xE = std::min(box.vecMinE.xE, p.xE);
    box.vecMinE.yE = std::min(box.vecMinE.yE, p.yE);
    box.vecMaxE.xE = std::max(box.vecMaxE.xE, p.xE);
    box.vecMaxE.yE = std::max(box.vecMaxE.yE, p.yE);
  }
  // Leaves room for half a patch, half a scan window and one pixel on each side. Nodes spanning 60
  // pixels with a 24 pixel patch and a 12 pixel scan width give 60 + 24 + 12 + 2 = 98.
  const float fw = box.vecMaxE.xE - box.vecMinE.xE + float(pw) + float(scanWidthE) + 2.0f;
  const float fh = box.vecMaxE.yE - box.vecMinE.yE + float(ph) + float(scanHeightE) + 2.0f;
  // A normalised face that is no number or beyond 2^15 pixels a side (a
  // topology or patch far out of scale) is refused before any image is
  // made.
  if (!(fw >= 0 && fw <= 32768 && fh >= 0 && fh <= 32768)) {
    throw ert_Error("%s:\nthe normalised face of %g x %g pixels is out of range",
                    kLayerProcess, double(fw), double(fh));
  }
  const int32 w = int32(fw);
  const int32 h = int32(fh);
  // Puts the middle of the landmark box at the image centre. For a width of 98 and nodes from 10
  // to 70 the shift is 49 - 40 = 9, so they lie at 19 to 79 with 19 pixels free on either side.
  normGraphE.moveXY(
      ets_Float2DVec(float(w) / 2 - (box.vecMinE.xE + box.vecMaxE.xE) / 2,
                     float(h) / 2 - (box.vecMinE.yE + box.vecMaxE.yE) / 2),
      kLayerAll);
  // One alignment from the input graph to the normalised one serves both the image warp and the
  // detection record, so old and new evidence share a frame.
  const ets_Float2DAlt a = egp_float2DAlt(graphA, normGraphE, ets_RIGID_MIRROR);
  eim_filterWarp(normImageE, imageA, a, w, h, warpBufferE, 3.0f, true, false);
  detectionA.transform(a);

  const float confidence = updateDetection(normImageE, scaled, normGraphE, detectionA);

  ets_Float3DMat fitted;
  // The fit works on a copy, so graphA can stay untouched if it fails.
  egp_SpatialGraph fittedGraph(graphA);
  const float v = fit.fit(detectionA, fitted, fittedGraph);
  const ets_Float2DAlt back = a.inverted();
  // Done whether or not the fit succeeds: the caller's record has to return to image coordinates.
  // It must follow the fit, which expects the normalised frame.
  detectionA.transform(back);
  // A failed fit leaves the graph as it came.
  if (double(v) < 1e30) {
    graphA = fittedGraph;
    graphA.principalMatE = fitted;
    ets_Float3DAlt back3;
    back3.matE.setIdentity();
    back3.matE.m00E = back.matE.m00E;
    back3.matE.m01E = back.matE.m01E;
    back3.matE.m10E = back.matE.m10E;
    back3.matE.m11E = back.matE.m11E;
    // Depth gets the scale of the 2D map, the length of its first row, so the face keeps its
    // proportions. A row of (1.2, 1.6) gives sqrt(1.44 + 2.56) = 2.
    back3.matE.m22E = std::sqrt(back.matE.m00E * back.matE.m00E +
                                back.matE.m01E * back.matE.m01E);
    back3.vecE = ets_Float3DVec(back.vecE.xE, back.vecE.yE, 0);
    graphA.transform(back3, kLayerAll);
  }
  return confidence;
}

float vlf_LocalTopologyLayer::updateDetection(const eim_ByteImage& normImageA,
                                              const vtp_Topology& topologyA,
                                              const egp_SpatialGraph& normGraphA,
                                              vtp_Detection& detectionA) const {
  vlf_createSatImages(normImageA, satE, sqSatE);
  const ets_Float3DVec pose =
      vde_poseVec(normGraphA.principalMatE, vde_EULER_CONVENTION_1);
  const float t0 = pose.xE, p0 = pose.yE;
  // The number of missed stages at which the weight has sunk to 0.00001. For a base of 0.3 this is
  // about 9.56, so n is 9. The cap below bounds the table when the base comes close to 1.
  const float k = std::log(0.00001f) / std::log(stageBaseE);
  // A stage base outside (0, 1) gives no usable table: only whole cascades
  // then count.
  const int32 n = std::isfinite(k) && k > 0 ? std::min(int32(k), 1 << 16) : 0;
  std::vector<double> table(size_t(n) + 1);
  table[0] = 1;
  for (int32 i = 1; i <= n; ++i) table[i] = table[i - 1] * stageBaseE;

  const int32 iw = normImageA.width(), ih = normImageA.height();
  // Half sizes, so a scan width of 12 reaches 6 columns either way. A negative width makes the
  // first column exceed the last, and every row is then skipped.
  const int32 sw = int32(std::nearbyint(float(scanWidthE) / 2));
  const int32 sh = int32(std::nearbyint(float(scanHeightE) / 2));
  // The prior's share of the squared offsets, added to both axes below. The defaults give 1 x 100
  // x 100 / 2 = 5000.
  const double q = double(inputActivityE) * inputStdDevE * inputStdDevE / 2;
  float confidence = 0;
  for (int32 i = 0; i < topologyA.size(); ++i) {
    const int32 id = topologyA.idArrE[i];
    const int32 at = workingE.index(id);
    if (at < 0 || workingE.objectPtr(at).isNull()) continue;
    const auto& arr = static_cast<const ebs_ObjectArr&>(*workingE.objectPtr(at).ptr());
    if (arr.size() == 0) continue;
    // Comes after the checks above, so a landmark for which this layer has no cascades keeps its
    // earlier detections.
    if (replaceDetectionsE) detectionA.resetId(id);
    const int32 node = normGraphA.index(id);
    if (node < 0) continue;
    const float px = normGraphA.position(node).xE, py = normGraphA.position(node).yE;
    for (int32 fi = 0; fi < arr.size(); ++fi) {
      const vlf_Feature& f = featureAt(arr, fi);
      // A cascade outside the pose limits is left out altogether: it adds neither a detection nor
      // its prior.
      if (std::fabs(f.specs().panE - p0) > maxPanDevE ||
          std::fabs(f.specs().tiltE - t0) > maxTiltDevE) {
        continue;
      }
      // The window is placed and clipped with each cascade's own patch
      // size: a landmark's cascades (a mirrored copy among them) may differ
      // in size, and a larger one must not read past the image.
      const int32 pw = f.patchWidth(), ph = f.patchHeight();
      const float hw = float(pw) / 2, hh = float(ph) / 2;
      // Converts the predicted centre to the patch's left column: centre 25.5 with a 9 pixel patch
      // gives 25.5 - 4.5 = 21.
      const int32 x0 = int32(std::nearbyint(px - hw));
      const int32 y0 = int32(std::nearbyint(py - hh));
      const int32 colFirst = std::max(x0 - sw, 0), colLast = std::min(x0 + sw, iw - pw);
      const int32 rowFirst = std::max(y0 - sh, 0), rowLast = std::min(y0 + sh, ih - ph);
      const int32 active = f.activeStages();
      double sw0 = 0, sx = 0, sxx = 0, sxy = 0, sy = 0, syy = 0;
      vlf_Patch patch(f.patchWidth(), f.patchHeight(), iw, ih, iw + 1);
      vlf_Opinion opinion;
      for (int32 row = rowFirst; row <= rowLast; ++row) {
        const int32 c = row - y0;
        const int32 cut = parabolaCut(c, sw, sh);
        const int32 first = colFirst + cut, last = colLast - cut;
        if (first > last) continue;
        setPatchPos(patch, first, row, normImageA, satE, sqSatE);
        const float dy = float(row) + hh - py;
        double rowW = 0;
        for (int32 x = first; x <= last; ++x) {
          // The patch is placed once per row and then moved step by step. Moving at the head of
          // the loop keeps it in line with x even when the previous window was skipped by the
          // continue below.
          if (x > first) patch.moveRight();
          // The opinion object is reused, so it is cleared for each window; a value left from the
          // last one could otherwise be counted again.
          opinion.activityE = 0;
          opinion.stageE = 0;
          opinion.stagesE = 0;
          opinion.statusE = -1;
          opinion.confidenceE = 0;
          f.evaluate(patch, opinion);
          // statusE is not consulted: a rejected window still counts, with less weight the earlier
          // it dropped out.
          const int64 missed = int64(active) - int64(opinion.stageE);
          // Missed stages index the weight table: a count past it (or
          // below 0) does not count.
          if (missed < 0 || missed >= n) continue;
          const float weight = float(double(opinion.confidenceE) * table[size_t(missed)]);
          // Offsets are taken from the predicted position, so the prior, centred there, adds
          // nothing to the first moments.
          const float dx = float(x) + hw - px;
          sw0 += weight;
          sx += weight * dx;
          sxx += weight * dx * dx;
          sxy += weight * dx * dy;
          rowW += weight;
        }
        // dy is the same for the whole row, so its moments need just the row's summed weight.
        sy += float(rowW) * dy;
        syy += float(rowW) * dy * dy;
      }
      const double total = sw0 + inputActivityE;
      // The total can be 0 when there is no prior and no response; the factor 1 then avoids a
      // division by zero.
      const double inv = total > 0 ? 1.0 / total : 1.0;
      const double mx = sx * inv, my = sy * inv;
      // Second moment less squared mean, divided by the precision. Without responses the defaults
      // give 5000 / 200 = 25. One response of weight 1 at dx = 2 doubles the total, moves the mean
      // to 1 and gives (5004 / 2 - 1) / 200 = 12.505.
      const double cxx = ((sxx + q) * inv - mx * mx) / precisionE;
      const double cyy = ((syy + q) * inv - my * my) / precisionE;
      const double cxy = (sxy * inv - mx * my) / precisionE;
      // Each cascade adds its own detection, addressed by the landmark's index i and not by its id
      // as in resetId().
      detectionA.addCov(i, float(px + mx), float(py + my), float(cxx),
                        float(cxy), float(cyy));
      // The total includes the prior, so a cascade that was scanned without any response still
      // adds inputActivityE.
      confidence += float(total);
    }
  }
  return confidence;
}

esm_OutStream& vlf_LocalTopologyLayer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  // The labels have to match the keys in readData(), or a written layer could not be read back.
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "topology fit =       ", topologyFitE);
  esm_writeAligned(outA, "ref distance =       ", refDistanceE);
  esm_writeAligned(outA, "scan width =         ", scanWidthE);
  esm_writeAligned(outA, "scan height =        ", scanHeightE);
  esm_writeAligned(outA, "feature set =        ", featureSetE);
  esm_writeAligned(outA, "stage base =         ", stageBaseE);
  esm_writeAligned(outA, "max pan dev =        ", maxPanDevE);
  esm_writeAligned(outA, "max tilt dev =       ", maxTiltDevE);
  esm_writeAligned(outA, "input std dev =      ", inputStdDevE);
  esm_writeAligned(outA, "input activity =     ", inputActivityE);
  esm_writeAligned(outA, "precision =          ", precisionE);
  esm_writeAligned(outA, "reset detection =    ", resetDetectionE);
  esm_writeAligned(outA, "replace detections = ", replaceDetectionsE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vlf_LocalTopologyLayer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Reads into a copy, so if reading throws, this layer keeps its fields and its working features.
  vlf_LocalTopologyLayer read(*this);
  esm_readKeyedBlock(
      inA, {esm_key("topology fit", read.topologyFitE),
            esm_key("ref distance", read.refDistanceE),
            esm_key("scan width", read.scanWidthE),
            esm_key("scan height", read.scanHeightE),
            esm_key("feature set", read.featureSetE),
            esm_key("stage base", read.stageBaseE),
            esm_key("max pan dev", read.maxPanDevE),
            esm_key("max tilt dev", read.maxTiltDevE),
            esm_key("input std dev", read.inputStdDevE),
            esm_key("input activity", read.inputActivityE),
            esm_key("precision", read.precisionE),
            esm_key("reset detection", read.resetDetectionE),
            esm_key("replace detections", read.replaceDetectionsE)});
  *this = read;
  return inA;
}

