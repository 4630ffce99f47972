/*
 * Cuts a normalised patch out of an image by fitting a reference graph to the graph found in it.
 * process centres and scales the reference, places it in the output, and warps the image either
 * with one similarity or, for a full warp, with an elastic map through the nodes; a strongly
 * reduced full warp goes through an intermediate image. flipGraph and the two transform3D
 * overloads carry the graph through the same steps as the pixels. The work image and scratch
 * buffer are members rewritten during the const process, so one object serves one caller at a
 * time. writeData and readData must agree on field order and versions.
 */
#include "Kernel/common/src/LocalFeature/PatchImageTrafo.h"

#include <cmath>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

// The reducing elastic warp doubles both sides, so its work image can reach 65534 pixels a side.
const int32 kMaxOutputSide = 32767;
const char kProcess[] =
    "void vlf_PatchImageTrafo::process( const eim_Image& inImageA, const "
    "egp_SpatialGraph& inGraphA, eim_Image& outImageA, egp_SpatialGraph* "
    "outGraphPtrA ) const";

// Passed to each move, scale and transform so that they act on the whole graph, whatever group a
// node belongs to.
const ebs_BitField kAll(egp_RawNode::kAllGroups);

// The 2 x 2 matrix's scale: sqrt of a non-negative determinant, else 0.
float scaleOf(const ets_Float2DMat& mA) {
  // A similarity's determinant is its squared scale: the rows (3, -4) and (4, 3) give 25, hence
  // scale 5. A mirroring matrix has a negative determinant and yields 0, which callers must be
  // ready for.
  const float d = mA.det();
  return d > 0 ? std::sqrt(d) : 0.0f;
}

}  // namespace

vlf_PatchImageTrafo::vlf_PatchImageTrafo(const ebs_ObjectRef& refGraphA, bool fullWarpA,
                                         int32 widthA, int32 heightA,
                                         const vde_RefDistance& refDistanceA,
                                         const ets_Float2DVec& offsetA)
    : refGraphE(refGraphA), fullWarpE(fullWarpA), widthE(widthA), heightE(heightA),
      refDistanceE(refDistanceA), offsetE(offsetA) {}

// Copies the settings but not the work image, scratch buffer or equalizer. readData ends with this
// assignment, so a new stored field has to be copied here too or it is lost on reading.
vlf_PatchImageTrafo& vlf_PatchImageTrafo::operator=(const vlf_PatchImageTrafo& trafoA) {
  if (this == &trafoA) return *this;
  refGraphE = trafoA.refGraphE;
  poseVecE = trafoA.poseVecE;
  nodeIdMapE = trafoA.nodeIdMapE;
  enforcePositivePanE = trafoA.enforcePositivePanE;
  depthFitE = trafoA.depthFitE;
  fullWarpE = trafoA.fullWarpE;
  widthE = trafoA.widthE;
  heightE = trafoA.heightE;
  refDistanceE = trafoA.refDistanceE;
  offsetE = trafoA.offsetE;
  histEqualizationE = trafoA.histEqualizationE;
  filterWarpCoordAdjustE = trafoA.filterWarpCoordAdjustE;
  return *this;
}

// Answers for byte images alone, although process also takes a pair of UV images when fullWarpE is
// false.
bool vlf_PatchImageTrafo::supports(const ebs_ClassId& inA, const ebs_ClassId& outA,
                                   bool) const {
  return inA.is(eim_BYTE_IMAGE_ID) && outA.is(eim_BYTE_IMAGE_ID);
}

// Exchanges left and right in the labelling: node ids are swapped with their partners and the pan
// of the pose is mirrored, while node positions stay as they are. The map has to be an ebs_IntArr
// with partners side by side.
void vlf_PatchImageTrafo::flipGraph(egp_SpatialGraph& graphA) const {
  const char* sig = "void vlf_PatchImageTrafo::flipGraph( egp_SpatialGraph& graphA ) const";
  const ebs_Object* map = nodeIdMapE.get();
  if (map == nullptr) throw ert_Error("%s:\nnodeIdMapE not set", sig);
  const auto* ids = map->is(ebs_INT_ARR_ID) ? dynamic_cast<const ebs_IntArr*>(map) : nullptr;
  if (ids == nullptr) throw ert_Error("%s:\ninvalid node id map", sig);
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    // k ^ 1 pairs index 0 with 1, 2 with 3 and so on. With the map (5, 6, 9), id 5 becomes 6 and 6
    // becomes 5, while 9 at index 2 has no index 3 and stays. Ids that are not in the map also
    // stay.
    const int32 k = ids->firstIndexEqual(graphA.id(i));
    // The last entry of an odd map has no partner.
    if (k >= 0 && k < ids->size() && (k ^ 1) < ids->size()) graphA.id(i, (*ids)[k ^ 1]);
  }
  vde_mirrorPanAngle(graphA.principalMatE, vde_EULER_CONVENTION_0);
}

void vlf_PatchImageTrafo::transform3D(const egp_SpatialGraph& inA,
                                      const ets_Float2DAlt& altA,
                                      egp_SpatialGraph& outA) const {
  outA = inA;
  const ets_Float2DMat& m = altA.matE;
  const float s = scaleOf(m);
  // Dividing by the scale leaves a pure turn, so the pose matrix does not pick up the zoom: the
  // rows (0, -2) and (2, 0) have scale 2 and become (0, -1) and (1, 0). At scale 0 the matrix is
  // used undivided, which avoids a division by zero.
  const float k = s > 0 ? 1.0f / s : 1.0f;
  const ets_Float3DMat turn(k * m.m00E, k * m.m01E, 0, k * m.m10E, k * m.m11E, 0, 0, 0, 1);
  outA.principalMatE = turn * outA.principalMatE;
  for (int32 i = 0; i < outA.numberOfNodes(); ++i) {
    // Read from outA, which already holds the copy, so inA and outA may be the same graph.
    const ets_Float3DVec p = outA.position(i);
    const ets_Float2DVec q = altA * ets_Float2DVec(p.xE, p.yE);
    outA.position(i, ets_Float3DVec(q.xE, q.yE, p.zE * k));
  }
}

void vlf_PatchImageTrafo::transform3D(const egp_SpatialGraph& inA,
                                      const ege_RBFMap2D& mapA,
                                      egp_SpatialGraph& outA) const {
  const egp_SpatialGraph in(inA);  // outA may be inA
  // The affine part of the map supplies the pose and the depths; the loop then replaces x and y
  // with the full elastic mapping of the original positions.
  transform3D(in, mapA.alt(), outA);
  for (int32 i = 0; i < outA.numberOfNodes(); ++i) {
    const ets_Float3DVec p = in.position(i);
    const ets_Float2DVec q = mapA.map(ets_Float2DVec(p.xE, p.yE));
    outA.position(i, ets_Float3DVec(q.xE, q.yE, outA.position(i).zE));
  }
}

void vlf_PatchImageTrafo::process(const eim_Image& inA, const egp_SpatialGraph& graphA,
                                  eim_Image& outA, egp_SpatialGraph* outGraphA) const {
  // A stored size of -1 means the output image's current size, so the caller must size outA
  // beforehand in that case.
  const int32 w = widthE == -1 ? outA.width() : widthE;
  const int32 h = heightE == -1 ? outA.height() : heightE;
  // The double-size work image of the elastic warp must stay addressable.
  if (w < 0 || h < 0 || w > kMaxOutputSide || h > kMaxOutputSide) {
    throw ert_Error("%s:\noutput size %i x %i is outside 0 .. %i", kProcess, w, h, kMaxOutputSide);
  }
  egp_SpatialGraph flipped;
  const egp_SpatialGraph* g = &graphA;
  // The flip is made on a copy, leaving the caller's graph untouched. The copy is declared outside
  // this block because g points to it until the end of the method.
  if (enforcePositivePanE &&
      vde_poseVec(graphA.principalMatE, vde_EULER_CONVENTION_1).yE < 0) {
    flipped = graphA;
    flipGraph(flipped);
    g = &flipped;
  }
  // Without a reference (or with no distance between its two nodes) there
  // is no scale to place it at.
  if (refGraphE.empty()) throw ert_Error("%s:\nrefGraphE not set", kProcess);
  egp_SpatialGraph r;
  // refGraphE yields a plain object, so the assignment goes through the ebs_Object base.
  static_cast<ebs_Object&>(r) = *refGraphE.get();
  // With the centre at the origin, the scaling and turns below leave it there, and a later move by
  // c puts it exactly at c.
  r.move(r.center(kAll) * -1.0f, kAll);
  const float d = refDistanceE.distance3D(r);
  // Written as a negated comparison so that a NaN distance is refused along with zero.
  if (!(d > 0)) {
    throw ert_Error("%s:\nno distance between the reference nodes %i and %i",
                    kProcess, refDistanceE.id1E, refDistanceE.id2E);
  }
  // Brings the two reference nodes to the wanted distance in output pixels: stored 50 apart with a
  // value of 20, the graph shrinks by 0.4.
  r.scale(refDistanceE.valueE / d, ets_Float3DVec(0, 0, 0), kAll);
  // A zero pose vector stands for no extra turn.
  if (poseVecE.xE * poseVecE.xE + poseVecE.yE * poseVecE.yE + poseVecE.zE * poseVecE.zE > 0) {
    r.transform(vde_poseMat(poseVecE, vde_EULER_CONVENTION_1), ets_Float3DVec(0, 0, 0), kAll);
  }
  // The output's middle plus the offset: (4, 4) for an 8 x 8 output without offset.
  const ets_Float3DVec c(float(w * 0.5) + offsetE.xE, float(h * 0.5) + offsetE.yE, 0);
  // s becomes the size of the face relative to the placed reference, that is, input pixels per
  // output pixel. It matters for the choice between the two elastic branches.
  float s = 0;
  ets_Float3DMat m;
  m.setIdentity();
  if (depthFitE) {
    const ets_Float3DAlt f = egp_rigidAlt2DFit(r, *g);
    // The length of the first row is the scale of a scaled rotation: the row (3, 0, 4) gives 5.
    // Dividing by it leaves the rotation from which the angles are taken.
    s = std::sqrt(f.matE.m00E * f.matE.m00E + f.matE.m01E * f.matE.m01E +
                  f.matE.m02E * f.matE.m02E);
    const float k = s > 0 ? 1.0f / s : 1.0f;
    ets_Float3DMat scaled = f.matE;
    scaled *= k;
    ets_Float3DVec pose = vde_poseVec(scaled, vde_EULER_CONVENTION_1);
    // Clears the third angle, so m turns the reference by the other two; the 2D fits that follow
    // handle rotation within the image plane.
    pose.zE = 0;
    m = vde_poseMat(pose, vde_EULER_CONVENTION_1);
  } else {
    // A mirrored fit gives 0 here, which sends a full warp down the direct branch.
    s = scaleOf(egp_float2DAlt(r, *g, ets_RIGID_MIRROR).matE);
  }
  const bool bytes = inA.is(eim_BYTE_IMAGE_ID) && outA.is(eim_BYTE_IMAGE_ID);
  const bool chroma = inA.is(eim_UV_BYTE_IMAGE_ID) && outA.is(eim_UV_BYTE_IMAGE_ID);
  if (!bytes && !chroma) {
    throw ert_Error("%s:\ncombination in-image (%s) and out-image (%s) is not yet "
                    "supported",
                    kProcess, inA.pid().nameE, outA.pid().nameE);
  }
  // The elastic branches work on byte images, so UV images are limited to the similarity warp.
  if (chroma && fullWarpE) {
    throw ert_Error("%s:\nfullWarpE = true on combination in-image (%s) and "
                    "out-image (%s) is not yet supported",
                    kProcess, inA.pid().nameE, outA.pid().nameE);
  }
  if (!fullWarpE) {
    egp_SpatialGraph placed(r);
    placed.transform(m, ets_Float3DVec(0, 0, 0), kAll);
    placed.move(c, kAll);
    // Fitted from face to placed reference, so alt maps input to output coordinates and can be
    // applied to the output graph unchanged.
    const ets_Float2DAlt alt = egp_float2DAlt(*g, placed, ets_RIGID_MIRROR);
    if (bytes) {
      eim_filterWarp(static_cast<eim_ByteImage&>(outA), static_cast<const eim_ByteImage&>(inA),
                     alt, w, h, scratchE, 3.0f, true, filterWarpCoordAdjustE);
    } else {
      eim_filterWarp(static_cast<eim_UVByteImage&>(outA),
                     static_cast<const eim_UVByteImage&>(inA), alt, w, h, scratchE, 3.0f,
                     true, filterWarpCoordAdjustE);
    }
    if (outGraphA != nullptr) transform3D(*g, alt, *outGraphA);
  } else if (s > 2.0f) {
    // Reduced first, with the anti-aliasing warp, into twice the output.
    egp_SpatialGraph g2(r);
    g2.transform(m, ets_Float3DVec(0, 0, 0), kAll);
    // The work image is 2w x 2h, so the reference is doubled about the origin and then moved to
    // 2c: for an 8 x 8 output, to (8, 8) in a 16 x 16 image.
    g2.scale(2.0f, ets_Float3DVec(0, 0, 0), kAll);
    g2.move(c * 2.0f, kAll);
    const ets_Float2DAlt alt = egp_float2DAlt(*g, g2, ets_RIGID_MIRROR);
    // The buffer is kept between calls and replaced if it is empty or of another type; the
    // static_cast below relies on this.
    if (workImageE.empty() || !workImageE.get()->is(eim_BYTE_IMAGE_ID)) {
      workImageE = eim_ByteImage();
    }
    auto& work = static_cast<eim_ByteImage&>(*workImageE.get());
    eim_filterWarp(work, static_cast<const eim_ByteImage&>(inA), alt, 2 * w, 2 * h,
                   scratchE, 3.0f, true, filterWarpCoordAdjustE);
    if (outGraphA != nullptr) transform3D(*g, alt, *outGraphA);
    egp_SpatialGraph g3(*g);
    // Takes the face nodes into work image coordinates, where the elastic map has to look up its
    // pixels.
    g3.transformXY(alt, kAll);
    egp_SpatialGraph placed(r);
    placed.move(c, kAll);
    // Runs from output to work image, because warpInverse needs a source position for each output
    // pixel. The graph travels the other way and so needs the separate map back.
    const ege_RBFMap2D rbf = egp_rbfMap2D(placed, g3, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    static_cast<eim_ByteImage&>(outA).warpInverse(work, rbf, w, h);
    if (outGraphA != nullptr) {
      const ege_RBFMap2D back = egp_rbfMap2D(g3, placed, ets_RIGID_MIRROR, ege_RBF_LINEAR);
      // Second step for the graph, which already lies in work image coordinates. Input and output
      // are the same object here, which this overload allows by copying first.
      transform3D(*outGraphA, back, *outGraphA);
    }
  } else {
    egp_SpatialGraph placed(r);
    placed.move(c, kAll);
    // At a scale of 2 or less the input is sampled directly. The reference is used without the
    // turn m, so the elastic map alone accounts for the pose.
    const ege_RBFMap2D rbf = egp_rbfMap2D(placed, *g, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    static_cast<eim_ByteImage&>(outA).warpInverse(inA, rbf, w, h);
    if (outGraphA != nullptr) {
      const ege_RBFMap2D back = egp_rbfMap2D(*g, placed, ets_RIGID_MIRROR, ege_RBF_LINEAR);
      transform3D(*g, back, *outGraphA);
    }
  }
  // Done in place after every kind of warp; the output graph is unaffected.
  if (histEqualizationE) equalizerE.equalize(outA, outA);
}

// Writes all fields at the current version. Binary data is read back by position, so the order
// here must match readData.
esm_OutStream& vlf_PatchImageTrafo::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "ref graph =            ", refGraphE);
  esm_writeAligned(outA, "pose vec =             ", poseVecE);
  esm_writeAligned(outA, "node id map =          ", nodeIdMapE);
  esm_writeAligned(outA, "enforce positive pan = ", enforcePositivePanE);
  esm_writeAligned(outA, "depth fit =            ", depthFitE);
  esm_writeAligned(outA, "full warp =            ", fullWarpE);
  esm_writeAligned(outA, "width =                ", widthE);
  esm_writeAligned(outA, "height =               ", heightE);
  esm_writeAligned(outA, "ref distance =         ", refDistanceE);
  esm_writeAligned(outA, "offset =               ", offsetE);
  esm_writeAligned(outA, "hist equalization =    ", histEqualizationE);
  return esm_writeAligned(outA, "filter warp coord adjust = ", filterWarpCoordAdjustE);
}

// Reads into a copy that is assigned at the end, so an error thrown on the way leaves the object
// unchanged, and fields missing from the stream keep their present values.
esm_InStream& vlf_PatchImageTrafo::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  vlf_PatchImageTrafo read(*this);
  const bool text = inA.text();
  // Text: optional lines may be absent; binary: fields by version.
  auto optional = [&](const char* labelA, int32 sinceA, auto& valueA) {
    // In text the label decides, in binary the version: binary 1.03 data has the node id map and
    // depth fit but neither the pose vector (1.04) nor the coordinate adjustment (1.05).
    if (text ? inA.take((std::string(labelA) + " =").c_str()) : version >= sinceA) {
      esm_readValue(inA, valueA);
    }
  };
  esm_readField(inA, "ref graph", read.refGraphE);
  optional("pose vec", 104, read.poseVecE);
  optional("node id map", 103, read.nodeIdMapE);
  optional("enforce positive pan", 103, read.enforcePositivePanE);
  optional("depth fit", 102, read.depthFitE);
  esm_readField(inA, "full warp", read.fullWarpE);
  // Since-version 0 means that binary data of any version has the field, while text may still omit
  // it.
  optional("width", 0, read.widthE);
  optional("height", 0, read.heightE);
  if (text) inA.check("ref distance =");
  // Before 1.01 the distance was a bare number between nodes 0 and 1, so a stored 20 becomes
  // vde_RefDistance(0, 1, 20). The label is checked separately above because both forms share it.
  if (version < 101) {
    float value = 0;
    inA.read(value);
    read.refDistanceE = vde_RefDistance(0, 1, value);
  } else {
    esm_readValue(inA, read.refDistanceE);
  }
  esm_readField(inA, "offset", read.offsetE);
  optional("hist equalization", 0, read.histEqualizationE);
  optional("filter warp coord adjust", 105, read.filterWarpCoordAdjustE);
  // An association is turned into the paired id array, the one form flipGraph accepts. An empty
  // reference gives a null pointer and passes through.
  if (const auto* assoc = dynamic_cast<const ebs_IntAssoc*>(read.nodeIdMapE.get())) {
    read.nodeIdMapE = vlf_leftRightIdMap(*assoc);
  }
  *this = read;
  return inA;
}
