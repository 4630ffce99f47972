/*
 * Turns an image and its landmark graph into a drawing of the same face at a configured pose, size
 * and position. The reference mesh is warped onto the landmarks and the texture taken through it,
 * the geometry may then be swapped for the target mesh, and one affine map places the model before
 * the renderer draws it. The texture has to be taken while the mesh still lies on the image, and
 * the scale is measured on the geometry that is drawn.
 */
#include "Kernel/common/src/FaceTopology/RenderImageTrafo.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceTopology/Model.h"
#include "Kernel/common/src/FaceTopology/Renderer.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

// The copy constructor and readData both go through this operator, so a field left out here would
// be lost in copies and after reading.
vtp_RenderImageTrafo& vtp_RenderImageTrafo::operator=(
    const vtp_RenderImageTrafo& trafoA) {
  if (this == &trafoA) return *this;
  vde_ImageTrafo::operator=(trafoA);
  refMeshE = trafoA.refMeshE;
  targetMeshE = trafoA.targetMeshE;
  warpTargetMeshE = trafoA.warpTargetMeshE;
  targetDistanceE = trafoA.targetDistanceE;
  targetPoseE = trafoA.targetPoseE;
  targetOffsetE = trafoA.targetOffsetE;
  widthE = trafoA.widthE;
  heightE = trafoA.heightE;
  rendererE = trafoA.rendererE;
  mirrorLightLimitE = trafoA.mirrorLightLimitE;
  mirrorPanLimitE = trafoA.mirrorPanLimitE;
  return *this;
}

// Example: landmarks 240 apart in the image and a target distance of 40 give 0.5 / (40 / 240) = 3,
// so they lie 80 apart in the texture, twice the 40 of the output. A graph distance that is not
// positive counts as 1.
int32 vtp_RenderImageTrafo::textureDownscale(const eim_Image& imageA,
                                             const egp_SpatialGraph& graphA) const {
  const float d = targetDistanceE.distance3D(graphA);
  const double v = d > 0 ? d : 1.0;
  const double value = targetDistanceE.valueE;
  if (!(value > 0)) return 1;
  const double factor = std::nearbyint(0.5 / (value / v));
  // A tiny value would ask for a factor beyond the image (and beyond int32):
  // the image's larger side already leaves a one-pixel texture.
  const double most = std::max(1, std::max(imageA.width(), imageA.height()));
  return int32(std::max(1.0, std::min(factor, most)));
}

void vtp_RenderImageTrafo::process(const eim_Image& imageA,
                                   const egp_SpatialGraph& graphA,
                                   eim_Image& outA) const {
  egp_SpatialGraph graph;
  process(imageA, graphA, outA, graph);
}

void vtp_RenderImageTrafo::process(const eim_Image& imageA,
                                   const egp_SpatialGraph& graphA,
                                   eim_Image& outA,
                                   egp_SpatialGraph& outGraphA) const {
  if (refMeshE.empty()) throw ert_Error("refMeshE not defined");
  const int32 downscale = textureDownscale(imageA, graphA);
  // Undoes the pose of the input graph; as the right factor of m below it acts before the target
  // pose.
  ets_Float3DMat r0 = graphA.principalMatE.inverted().normalized();

  vtp_Model model;
  vtp_Mesh reference;
  static_cast<ebs_Object&>(reference) = *refMeshE.get();
  if (!targetMeshE.empty()) {
    vtp_Mesh target;
    static_cast<ebs_Object&>(target) = *targetMeshE.get();
    // The model keeps one texture point per reference node; a target with
    // other nodes would have its triangles address points that are not there.
    if (target.size() != reference.size()) {
      throw ert_Error("target mesh has %i nodes, reference mesh %i",
                      target.size(), reference.size());
    }
    // Applying the map returned by the warp to the target carries it into the image's frame as
    // well, which is the frame r0 turns back from.
    const ege_RBFMap3D map = reference.warpTo(graphA);
    if (warpTargetMeshE) {
      target.transform(map);
    } else {
      // The target mesh stays in its own frame.
      r0.setIdentity();
    }
    model.create(reference, imageA, true, downscale);
    model = static_cast<const vtp_Mesh&>(target);
  } else {
    reference.warpTo(graphA);
    model.create(reference, imageA, true, downscale);
  }

  const float value = targetDistanceE.valueE;
  // Measured after any swap to the target mesh, so the scale fits the drawn geometry: landmarks 80
  // apart and a value of 40 give s = 0.5.
  float e = model.distance(targetDistanceE.id1E, targetDistanceE.id2E);
  if (!(e > 0)) e = 1.0f;
  const float s = value / e;
  ets_Float3DMat m = vde_poseMat(targetPoseE, vde_EULER_CONVENTION_1) * r0;
  m *= s;
  const ets_Float3DVec o(widthE * 0.5f + targetOffsetE.xE,
                         heightE * 0.5f + targetOffsetE.yE, 0);
  ets_Float3DAlt place;
  place.matE = m;
  // Sends the model's centre c to m * c + o - m * c = o, the middle of the output plus the offset.
  place.vecE = o - m * model.center();
  model.transform(place);

  const ebs_Object* renderer = rendererE.get();
  if (renderer == nullptr || !renderer->is(vtp_RENDERER_ID)) {
    throw ert_Error("missing or invalid rendererE");
  }
  // Both tests can only set the flag, so a face that meets both is still flipped once. The pan is
  // read from the input graph because the model has already been turned to the target pose.
  bool mirror = false;
  if (mirrorLightLimitE > 0 && model.light(true)[0] < -mirrorLightLimitE) {
    mirror = true;
  }
  if (mirrorPanLimitE > 0 &&
      vde_poseVec(graphA.principalMatE, vde_EULER_CONVENTION_1).yE < -mirrorPanLimitE) {
    mirror = true;
  }
  const auto& configured = static_cast<const vtp_Renderer&>(*renderer);
  if (mirror) {
    // The flag is toggled on a copy, so the configured renderer stays as it is for later calls,
    // and one already set to mirror goes back to the face's own side.
    vtp_Renderer flipped(configured);
    flipped.mirrorTextureE = !flipped.mirrorTextureE;
    flipped.render(model, outA, widthE, heightE);
  } else {
    configured.render(model, outA, widthE, heightE);
  }
  outGraphA = model.spatialGraph(false);
  outGraphA.principalMatE.normalize();
}

esm_OutStream& vtp_RenderImageTrafo::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "ref mesh =           ", refMeshE);
  esm_writeAligned(outA, "target mesh =        ", targetMeshE);
  esm_writeAligned(outA, "warp target mesh =   ", warpTargetMeshE);
  esm_writeAligned(outA, "target distance =    ", targetDistanceE);
  esm_writeAligned(outA, "target pose =        ", targetPoseE);
  esm_writeAligned(outA, "target offset =      ", targetOffsetE);
  esm_writeAligned(outA, "width =              ", widthE);
  esm_writeAligned(outA, "height =             ", heightE);
  esm_writeAligned(outA, "renderer =           ", rendererE);
  esm_writeAligned(outA, "mirror light limit = ", mirrorLightLimitE);
  esm_writeAligned(outA, "mirror pan limit =   ", mirrorPanLimitE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vtp_RenderImageTrafo::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Fields are read into a copy and assigned at the end, so an exception while reading leaves this
  // object unchanged.
  vtp_RenderImageTrafo read(*this);
  esm_readKeyedBlock(inA, {esm_key("ref mesh", read.refMeshE),
                           esm_key("target mesh", read.targetMeshE),
                           esm_key("warp target mesh", read.warpTargetMeshE),
                           esm_key("target distance", read.targetDistanceE),
                           esm_key("target pose", read.targetPoseE),
                           esm_key("target offset", read.targetOffsetE),
                           esm_key("width", read.widthE),
                           esm_key("height", read.heightE),
                           esm_key("renderer", read.rendererE),
                           esm_key("mirror light limit", read.mirrorLightLimitE),
                           esm_key("mirror pan limit", read.mirrorPanLimitE)});
  *this = read;
  return inA;
}
