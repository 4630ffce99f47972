/*
 * Refines a face graph by working in the coordinates of a crop cut or warped from the image. The
 * topology, scaled to the crop distance, is fitted to the input graph to find the crop's place and
 * size; the graph is then moved into the crop, where the sequence runs. Detectors collect into one
 * detection shared by later fits, with a second one for the mirrored crop, and the final graph is
 * mapped back with the inverse transform. Reading turns stored shorthand into the form the run
 * expects.
 */
#include "Kernel/common/src/FaceTopology/LocalTopologyDetector.h"

#include <cmath>
#include <cstring>

#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceTopology/Detector.h"
#include "Kernel/common/src/FaceTopology/Functions.h"
#include "Kernel/common/src/FaceTopology/TopologyFit.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Image/Geometry.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

namespace {

// Stands for form 1.01; readData compares the stored number with it to tell whether the last flag
// is present.
const int32 kLocalTopologyVersionG = 101;

const char* const kProcessSignatureG =
    "float vtp_LocalTopologyDetector::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const";

template <uint32 IdA>
const ebs_ClassId& cid() {
  return ebs_classOf<IdA>();
}

// Every node through the affine map; the principal matrix stays.
void transformNodes(egp_SpatialGraph& graphA, const ets_Float3DAlt& altA) {
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    graphA.position(i) = altA * graphA.position(i);
  }
}

// The mean of the node positions. An empty graph skips the division and yields the start value.
ets_Float3DVec centreOf(const egp_SpatialGraph& graphA) {
  ets_Float3DVec c;
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) c += graphA.position(i);
  if (graphA.numberOfNodes() > 0) c = c * (1.0f / graphA.numberOfNodes());
  return c;
}

// For a rotation times a uniform scale, the length of any row is that scale, so dividing by it
// leaves the pure rotation.
float firstRowLength(const ets_Float3DMat& mA) {
  return std::sqrt(mA.m00E * mA.m00E + mA.m01E * mA.m01E + mA.m02E * mA.m02E);
}

}  // namespace

vtp_LocalTopologyDetector::vtp_LocalTopologyDetector() {
  // The default refers to node ids 0 and 1; a topology without them makes process throw until
  // another distance is set.
  cropDistanceE = vde_RefDistance(0, 1, 40.0f);
}

vtp_LocalTopologyDetector& vtp_LocalTopologyDetector::operator=(
    const vtp_LocalTopologyDetector& dA) {
  if (this == &dA) return *this;
  // The fields of the base class are copied by its own operator. Copy construction and readData
  // rely on this function, so a field left out here would be lost in both.
  vde_LocalDetector::operator=(static_cast<const vde_LocalDetector&>(dA));
  topologyE = dA.topologyE;
  poseEstimatorE = dA.poseEstimatorE;
  cropDistanceE = dA.cropDistanceE;
  cropOffsetE = dA.cropOffsetE;
  cropWidthE = dA.cropWidthE;
  cropHeightE = dA.cropHeightE;
  symmetryMapE = dA.symmetryMapE;
  sequenceE = dA.sequenceE;
  detectorOverridesE = dA.detectorOverridesE;
  filterWarpCoordAdjustE = dA.filterWarpCoordAdjustE;
  return *this;
}

float vtp_LocalTopologyDetector::process(const eim_Image& imageA,
                                         const egp_SpatialGraph& inGraphA,
                                         egp_SpatialGraph& outGraphA) const {
  if (!imageA.is(eim_BYTE_IMAGE_ID)) {
    throw ert_Error("%s:\nimageA (%s) must be eim_ByteImage",
                    kProcessSignatureG, imageA.pid().nameE);
  }
  const eim_ByteImage& image = dynamic_cast<const eim_ByteImage&>(imageA);
  const vtp_Topology& topology = dynamic_cast<const vtp_Topology&>(
      topologyE.object(cid<vtp_TOPOLOGY_ID>()));

  // inGraphA is not read after this copy and outGraphA is written only at the end, so both may be
  // the same graph.
  egp_SpatialGraph g(inGraphA);
  if (!poseEstimatorE.empty()) {
    const vde_PoseEstimator& estimator = dynamic_cast<const vde_PoseEstimator&>(
        poseEstimatorE.object(cid<vde_POSE_ESTIMATOR_ID>()));
    // The estimated pose replaces the matrix that came with the input graph.
    g.principalMatE = estimator.poseMat(g);
  }
  // A null map switches off all mirrored work below.
  const ebs_ObjectISet* map =
      symmetryMapE.empty()
          ? nullptr
          : &dynamic_cast<const ebs_ObjectISet&>(
                symmetryMapE.object(cid<ebs_OBJECT_ISET_ID>()));
  const ebs_ObjectCollection& sequence =
      dynamic_cast<const ebs_ObjectCollection&>(
          sequenceE.object(cid<ebs_OBJECT_COLLECTION_ID>()));

  // The crop: the model scaled to the normalised crop's reference distance,
  // fitted onto the face.
  egp_SpatialGraph t = topology.graph();
  const vde_RefDistance r(cropDistanceE.object(cid<vde_REF_DISTANCE_ID>()));
  const float measured = r.distance3D(t);
  // A missing node (-1) or coinciding nodes (0) give no usable scale.
  if (!(measured > 0)) {
    throw ert_Error(
        "%s:\ncrop distance between nodes (%i,%i) cannot be measured in the "
        "topology",
        kProcessSignatureG, r.id1E, r.id2E);
  }
  // If the model's nodes lie 80 apart and the crop asks for 40, the factor is 0.5. Scaling about
  // the centre keeps the model's place.
  const float factor = r.valueE / measured;
  const ets_Float3DVec tCentre = centreOf(t);
  for (int32 i = 0; i < t.numberOfNodes(); ++i) {
    t.position(i) = tCentre + (t.position(i) - tCentre) * factor;
  }
  // The offset is added after scaling, so it is measured in pixels of the normalised crop and
  // grows or shrinks with the face.
  const ets_Float3DVec centre = centreOf(t) + cropOffsetE;
  // Maps normalised crop units to the image; its scale s is the face's size relative to the
  // normalised crop. With s = 2 the face is twice as large in the image.
  const ets_Float3DAlt fitAlt = egp_rigidAlt2DFit(t, g);
  const ets_Float3DMat& fm = fitAlt.matE;
  const double s = std::sqrt(double(fm.m00E) * fm.m00E +
                             double(fm.m01E) * fm.m01E +
                             double(fm.m02E) * fm.m02E);
  const ets_Float3DVec c = fitAlt * centre;
  // A stored offset or topology can make the crop undefined (NaN or inf);
  // no crop can be cut around it.
  if (!std::isfinite(s) || !std::isfinite(c.xE) || !std::isfinite(c.yE)) {
    throw ert_Error("%s:\ncrop geometry is not finite", kProcessSignatureG);
  }

  // From here w is the working graph in crop coordinates, and a is the map from image to crop.
  egp_SpatialGraph w(g);
  eim_ByteImage crop;
  ets_Float3DAlt a;
  // A small face is cut at its own resolution instead of being enlarged: with s = 0.5 and a width
  // of 200, hw is 50 and the cut is 100 pixels wide. At s = 1 or above the crop has exactly the
  // configured size.
  if (float(s) < 1) {
    const float hw = float(s) * cropWidthE * 0.5f;
    const float hh = float(s) * cropHeightE * 0.5f;
    const int32 iw = image.width(), ih = image.height();
    // Limits are compared while the value is still a float, because converting one outside the
    // int32 range is undefined. The upper limit itself is allowed, since x1 and y1 are exclusive
    // edges.
    auto clampTo = [](float vA, int32 hiA) {
      const float v = std::nearbyint(vA);
      return v < 0 ? 0 : v > hiA ? hiA : int32(v);
    };
    const int32 x0 = clampTo(c.xE - hw, iw), y0 = clampTo(c.yE - hh, ih);
    // The right edge never falls left of the first, so the size cannot be negative. A face wholly
    // outside the image gives an empty crop.
    const int32 x1 = std::max(x0, clampTo(c.xE + hw, iw));
    const int32 y1 = std::max(y0, clampTo(c.yE + hh, ih));
    crop.size(x1 - x0, y1 - y0);
    for (int32 y = y0; y < y1; ++y) {
      if (x1 > x0) {
        std::memcpy(crop.pixels() + int64(y - y0) * (x1 - x0),
                    image.pixels() + int64(y) * iw + x0, size_t(x1 - x0));
      }
    }
    // The shift uses the rounded and clamped corner, not c - hw, so that graph positions match the
    // copied pixels exactly.
    a.init(ets_Float3DVec(-float(x0), -float(y0), 0),
           ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1));
  } else {
    // Shrinks by 1 / s and puts c in the middle of the crop. With s = 2, c.xE = 320 and width 200,
    // the shift is 100 - 160 = -60, and 320 maps to 160 - 60 = 100.
    const float inv = float(1.0 / s);
    const ets_Float3DMat m(inv, 0, 0, 0, inv, 0, 0, 0, inv);
    a.init(ets_Float3DVec(cropWidthE * 0.5f, cropHeightE * 0.5f, 0) -
               m * ets_Float3DVec(c.xE, c.yE, 0),
           m);
    eim_filterWarp(crop, image, ets_Float2DAlt(a), cropWidthE, cropHeightE,
                   3.0f, true, filterWarpCoordAdjustE);
  }
  transformNodes(w, a);

  const ebs_IntArr& ids = topology.idArrE;
  vtp_Detection d(ids);
  vtp_Detection md;
  eim_ByteImage mirrored;
  egp_SpatialGraph mw;
  // The mirrored crop's width maps positions both ways (a cut crop can be
  // narrower than the configured width).
  const int32 mirrorWidth = crop.width();
  // Detectors see the flipped crop with a flipped graph whose left and right ids are exchanged, so
  // the node that looks like a left eye there also carries the left eye's id.
  if (map != nullptr) {
    mirrored = crop;
    eim_geometry::mirrorX(mirrored.pixels(), mirrored.width(),
                          mirrored.height());
    mw = w;
    vtp_mirrorX(mw, mirrorWidth, *map);
    md.create(ids);
  }

  float sum = 0;
  for (int32 i = 0; i < sequence.size(); ++i) {
    // A stored sequence may hold empty elements.
    const ebs_ObjectPtr held = sequence.objectPtr(i);
    if (held.isNull()) {
      throw ert_Error("%s:\ninvalid object in sequence '%s'",
                      kProcessSignatureG, "NULL");
    }
    const ebs_Object& step = *held;
    if (step.is(vtp_DETECTOR_ID)) {
      const vtp_Detector& detector = dynamic_cast<const vtp_Detector&>(step);
      // Detections pile up in d across detectors and fits until a reset, so each fit uses
      // everything found so far.
      sum += detector.process(crop, w, d);
      if (map != nullptr && detector.allowMirroring()) {
        sum += detector.process(mirrored, mw, md);
      }
    } else if (step.is(vtp_TOPOLOGY_FIT_ID)) {
      // The fit is set up for this topology and graph, so a copy is used and the stored step stays
      // unchanged.
      vtp_TopologyFit fit(dynamic_cast<const vtp_TopologyFit&>(step));
      fit.init(topology, w);
      if (map != nullptr) {
        // Mirrored detections are flipped back and given their original ids before joining d.
        // Recreating md empty afterwards keeps the next fit from adding them a second time.
        md.mirrorX(mirrorWidth);
        md.mapNodeIds(*map);
        d.add(md);
        md.create(ids);
      }
      ets_Float3DMat rigid;
      // A result of 1e30 or more, or NaN, counts as no fit; the pose and the mirrored graph then
      // keep their values.
      if (fit.fit(d, rigid, w) < 1e30f) {
        const float len = firstRowLength(rigid);
        if (len > 0) rigid *= 1.0f / len;
        w.principalMatE = rigid;
        if (map != nullptr) {
          // The mirrored graph must follow the new fit, or later detectors would start from
          // outdated positions on the mirrored crop.
          mw = w;
          vtp_mirrorX(mw, mirrorWidth, *map);
        }
      }
    } else if (step.is(ebs_STRING_OBJ_ID)) {
      const ebs_String& command =
          dynamic_cast<const ebs_StringObj&>(step).valueE;
      if (!(command == "reset detection")) {
        throw ert_Error("%s:\ninvalid command '%s'", kProcessSignatureG,
                        command.cStr());
      }
      // Both must be cleared: md may hold finds since the last fit, which would otherwise return
      // at the next one. The score sum is kept.
      d.reset();
      md.reset();
    } else {
      throw ert_Error("%s:\ninvalid object in sequence '%s'",
                      kProcessSignatureG, step.pid().nameE);
    }
  }

  const ets_Float3DAlt back = a.inverted();
  // The way back also carries the crop's scale, for example 2 for a face with s = 2; dividing by
  // the row length removes it, so the pose stays a rotation.
  ets_Float3DMat p = back.matE * w.principalMatE;
  const float len = firstRowLength(p);
  if (len > 0) p *= 1.0f / len;
  transformNodes(w, back);
  w.principalMatE = p;
  // Placed after the last throw, so a refused run leaves the caller's graph as it was.
  outGraphA = w;
  return sum;
}

// Brings freshly read fields into the form process expects. Pairs must be resolved before the
// overrides are applied, so that overrides reach those detectors too and win over their paired
// settings.
void vtp_LocalTopologyDetector::normalise() {
  if (!symmetryMapE.empty() && symmetryMapE.get()->is(ebs_INT_ASSOC_ID)) {
    // The id map is built completely from the registry before it takes the registry's place in the
    // field.
    symmetryMapE = vtp_symmetryMap(
        dynamic_cast<const ebs_IntAssoc&>(*symmetryMapE.get()));
  }
  if (sequenceE.empty()) return;
  ebs_ObjectArr& sequence = dynamic_cast<ebs_ObjectArr&>(
      sequenceE.object(cid<ebs_OBJECT_ARR_ID>()));
  // Stored collections may hold empty elements; they are left for process
  // to refuse.
  for (int32 i = 0; i < sequence.size(); ++i) {
    const ebs_ObjectPtr element = sequence.objectPtr(i);
    if (element.isNull() || !element->is(ebs_OBJECT_COLLECTION_ID)) continue;
    const auto& pair = dynamic_cast<const ebs_ObjectCollection&>(*element);
    // Only a collection of exactly a detector and a settings set is converted; others stay and are
    // refused when run.
    if (pair.size() != 2) continue;
    const ebs_ObjectPtr first = pair.objectPtr(0), second = pair.objectPtr(1);
    if (first.isNull() || second.isNull() || !first->is(vtp_DETECTOR_ID) ||
        !second->is(ebs_OBJECT_SSET_ID)) {
      continue;
    }
    // The pair's members are const here, so the settings go onto a clone, which then replaces the
    // pair in the sequence.
    ebs_ObjectPtr detector = first->clone();
    *detector = *second;
    sequence.object(i, *detector);
  }
  if (detectorOverridesE.empty()) return;
  for (int32 i = 0; i < sequence.size(); ++i) {
    const ebs_ObjectPtr element = sequence.objectPtr(i);
    if (!element.isNull() && element->is(vtp_DETECTOR_ID)) {
      *element = *detectorOverridesE.get();
    }
  }
  // Dropped once applied, so writing and reading again does not apply them a second time.
  detectorOverridesE.free();
}

esm_OutStream& vtp_LocalTopologyDetector::writeData(
    esm_OutStream& outA) const {
  ebs_version(outA, pid(), kLocalTopologyVersionG, true);
  esm_beginKeyedBlock(outA);
  // The order of the fields is part of the binary form of 1.00, which is read by position;
  // readData lists its keys in the same order.
  esm_writeAligned(outA, "topology =       ", topologyE);
  esm_writeAligned(outA, "pose estimator = ", poseEstimatorE);
  esm_writeAligned(outA, "crop distance =  ", cropDistanceE);
  esm_writeAligned(outA, "crop offset =    ", cropOffsetE);
  esm_writeAligned(outA, "crop width =     ", cropWidthE);
  esm_writeAligned(outA, "crop height =    ", cropHeightE);
  esm_writeAligned(outA, "symmetry map =   ", symmetryMapE);
  esm_writeAligned(outA, "sequence =       ", sequenceE);
  esm_writeAligned(outA, "detector overrides = ", detectorOverridesE);
  esm_writeAligned(outA, "filter warp coord adjust = ",
                   filterWarpCoordAdjustE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vtp_LocalTopologyDetector::readData(esm_InStream& inA) {
  const int32 version =
      ebs_version(inA, pid(), kLocalTopologyVersionG, true);
  // Everything is read and normalised in a copy, so an exception on the way leaves this object
  // unchanged.
  vtp_LocalTopologyDetector read(*this);
  std::initializer_list<esm_Key> keys = {
      esm_key("topology", read.topologyE),
      esm_key("pose estimator", read.poseEstimatorE),
      esm_key("crop distance", read.cropDistanceE),
      esm_key("crop offset", read.cropOffsetE),
      esm_key("crop width", read.cropWidthE),
      esm_key("crop height", read.cropHeightE),
      esm_key("symmetry map", read.symmetryMapE),
      esm_key("sequence", read.sequenceE),
      esm_key("detector overrides", read.detectorOverridesE),
      esm_key("filter warp coord adjust", read.filterWarpCoordAdjustE)};
  if (inA.text() || version >= 101) {
    esm_readKeyedBlock(inA, keys);
  } else {
    // 1.00 ends before the flag.
    for (const esm_Key& key : keys) {
      // The fields of 1.00 are read in list order up to this label, so a newer field must be
      // listed after it.
      if (std::strcmp(key.labelE, "filter warp coord adjust") == 0) break;
      key.readE(inA);
    }
    // The copy may have brought along a true flag from this object, so it is cleared explicitly.
    read.filterWarpCoordAdjustE = false;
  }
  // Must precede the assignment, as it can throw on a stored object of the wrong class.
  read.normalise();
  *this = read;
  return inA;
}
