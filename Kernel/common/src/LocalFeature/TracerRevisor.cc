/*
 * Re-evaluates a tracked face on an upright patch and carries the result back into the image. One
 * 2D transform links the two frames: process fits it from image to patch, warps with it, and
 * applies its inverse to the graph found. Both tracers share one way point, so the second starts
 * from what the first wrote. The tracers are held by reference and checked for their class at each
 * use, not when they are set or read.
 */
#include "Kernel/common/src/LocalFeature/TracerRevisor.h"

#include <cmath>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/LocalFeature/Tracer.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

namespace {

const char kTrvSig[] =
    "float vtr_Revisor::process( const eim_Image& imageA, const egp_SpatialGraph& "
    "inGraphA, egp_SpatialGraph& outGraphA ) const";

// The tracer a reference holds; empty or another class throws, naming the
// field.
vlf_Tracer& heldTracer(const ebs_ObjectRef& refA, const char* fieldA) {
  ebs_Object* held = refA.get();
  auto* tracer = held != nullptr && held->is(vlf_TRACER_ID) ? dynamic_cast<vlf_Tracer*>(held)
                                                            : nullptr;
  if (tracer == nullptr) {
    throw ert_Error("%s:\nthe %s is %s, not a vlf_Tracer", kTrvSig, fieldA,
                    held == nullptr ? "empty" : held->pid().nameE);
  }
  return *tracer;
}

// Every node of graphA carried through p -> M p + t.
void transformNodes(egp_SpatialGraph& graphA, const ets_Float3DMat& mA,
                    const ets_Float3DVec& tA) {
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    graphA.position(i, mA * graphA.position(i) + tA);
  }
}

}  // namespace

vlf_TracerRevisor& vlf_TracerRevisor::operator=(const vlf_TracerRevisor& revisorA) {
  if (this == &revisorA) return *this;
  mainTracerE = revisorA.mainTracerE;
  postTracerE = revisorA.postTracerE;
  minStageE = revisorA.minStageE;
  return *this;
}

float vlf_TracerRevisor::process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                                 egp_SpatialGraph& outGraphA) const {
  const auto* image = imageA.is(eim_BYTE_IMAGE_ID) ? dynamic_cast<const eim_ByteImage*>(&imageA)
                                                   : nullptr;
  if (image == nullptr) {
    throw ert_Error("%s:imageA (%s) must be eim_ByteImage\n", kTrvSig, imageA.pid().nameE);
  }
  const vlf_Tracer& main = heldTracer(mainTracerE, "main tracer ref");
  // The reference graph takes the tracked tilt and pan but zero roll, so the in-plane rotation is
  // left to the 2D fit and the warped face comes out upright.
  const ets_Float3DVec pose = vde_poseVec(inGraphA.principalMatE, vde_EULER_CONVENTION_1);
  const ets_Float3DMat r0 =
      vde_poseMat(ets_Float3DVec(pose.xE, pose.yE, 0.0f), vde_EULER_CONVENTION_1);
  egp_SpatialGraph reference = main.refGraph();
  transformNodes(reference, r0, ets_Float3DVec());
  ets_Float2DAlt a = egp_float2DAlt(inGraphA, reference, ets_RIGID);
  const vlf_PatchSize size = main.sampleSize();
  const float cx = static_cast<float>(size.widthE) * 0.5f;
  const float cy = static_cast<float>(size.heightE) * 0.5f;
  // The reference graph has its origin at the evaluated position; this shift puts it at the patch
  // centre, where the way point starts. A 64 x 80 patch shifts by (32, 40).
  a.vecE = a.vecE + ets_Float2DVec(cx, cy);
  eim_ByteImage patch;
  ebs_ByteArr buffer;
  eim_filterWarp(patch, *image, a, size.widthE, size.heightE, buffer, 2.0f, true, false);
  vlf_WayPoint point;
  point.reset(ets_Float2DVec(cx, cy));
  main.evaluate(patch, point);
  // Status 0 confirms the face; otherwise reaching minStageE is enough, unless it is -1, which
  // turns that test off. With minStageE 5, stage 7 passes whatever the status.
  if (!((minStageE != -1 && point.stageE >= minStageE) || point.statusE == 0)) return -1.0f;
  // Taken before the post tracer runs, since that may overwrite confidence and stage in the same
  // way point. Confidence 12.5 at stage 12 gives c = 0.5 and a result of 0.5 / 1.5 = 0.33.
  const double c = static_cast<double>(point.confidenceE) - point.stageE;
  // The returned status is ignored: the post tracer can change position, scale and pose but not
  // reject the face.
  if (!postTracerE.empty()) heldTracer(postTracerE, "post tracer ref").evaluate(patch, point);
  const ets_Float3DMat p = vde_poseMat(
      ets_Float3DVec(point.tiltE, point.panE, point.rollE), vde_EULER_CONVENTION_1);
  // A fresh copy is needed because reference was already turned by r0.
  egp_SpatialGraph out = main.refGraph();
  ets_Float3DMat scaled = p;
  // lScaleE is a base 10 logarithm: 0 keeps the size and 0.3 about doubles it. p itself stays
  // unscaled, as it becomes the principal matrix.
  scaled *= std::pow(10.0f, point.lScaleE);
  transformNodes(out, scaled, ets_Float3DVec(point.posE.xE, point.posE.yE, 0.0f));
  const ets_Float2DAlt inverse = a.inverted();
  const ets_Float2DMat& m = inverse.matE;
  // Extends the 2D inverse to 3D. For a rotation with uniform scale s the determinant is s * s, so
  // its root scales depth like x and y; s = 2 gives 4 and then 2.
  const ets_Float3DMat lifted(m.m00E, m.m01E, 0.0f, m.m10E, m.m11E, 0.0f, 0.0f, 0.0f,
                              std::sqrt(m.m00E * m.m11E - m.m01E * m.m10E));
  transformNodes(out, lifted, ets_Float3DVec(inverse.vecE.xE, inverse.vecE.yE, 0.0f));
  out.principalMatE = p;
  // Assigned last, so a throw on the way leaves the caller's graph alone and outGraphA may be the
  // same object as inGraphA.
  outGraphA = out;
  // As the detectors convert confidences: c / (1 + c) only for c > 0 (a
  // rejected face at c <= -1 would give infinity or more than 1).
  return static_cast<float>(c > 0.0 ? c / (1.0 + c) : c);
}

// Empty references are skipped here, although process requires a main tracer.
void vlf_TracerRevisor::registerShared(const ebs_Object& objectA) {
  if (!mainTracerE.empty()) heldTracer(mainTracerE, "main tracer ref").registerShared(objectA);
  if (!postTracerE.empty()) heldTracer(postTracerE, "post tracer ref").registerShared(objectA);
}

void vlf_TracerRevisor::clearShared(const ebs_Object& objectA) {
  if (!mainTracerE.empty()) heldTracer(mainTracerE, "main tracer ref").clearShared(objectA);
  if (!postTracerE.empty()) heldTracer(postTracerE, "post tracer ref").clearShared(objectA);
}

// The text before each equals sign is the key readData looks for, so both lists must change
// together.
esm_OutStream& vlf_TracerRevisor::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "main tracer ref = ", mainTracerE);
  esm_writeAligned(outA, "post tracer ref = ", postTracerE);
  esm_writeAligned(outA, "min stage =       ", minStageE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vlf_TracerRevisor::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  return esm_readKeyedBlock(inA, {esm_key("main tracer ref", mainTracerE),
                                  esm_key("post tracer ref", postTracerE),
                                  esm_key("min stage", minStageE)});
}
