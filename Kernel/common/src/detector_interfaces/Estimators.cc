/*
 * Turns a landmark graph into a head pose matrix, a posed face surface or a face box, and stores
 * the settings these results depend on. In the two estimator families the image overloads and the
 * value-returning forms funnel into a virtual graph-only process, which throws in the base class
 * and does the work in the derived one. The derived estimators hold their reference graph behind a
 * generic object reference, so it is checked when process runs. The readers fill a local value and
 * install it at the end, so an exception while parsing leaves the object as it was.
 */
#include "Kernel/common/src/detector_interfaces/Estimators.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/Alt.h"

namespace {

const int32 kLinearPoseVersionG = 100;
const int32 kStdSurfaceVersionG = 100;
// One step above the others because the pose offset was added to the stored form; the binary
// branch of readData compares against 100 to know whether that field follows.
const int32 kBoxParamVersionG = 101;

}  // namespace

// ---- vde_PoseEstimator

void vde_PoseEstimator::process(const egp_SpatialGraph&,
                                ets_Float3DMat&) const {
  // The message carries the class name from pid(), so it names the class of the object at hand and
  // not just this base.
  throw ert_Error(
      "%s:\nfunction is not implemented in %s",
      "void vde_PoseEstimator::process( const egp_SpatialGraph& graphA, "
      "ets_Float3DMat& outPoseMatA ) const",
      pid().nameE);
}

void vde_PoseEstimator::process(const eim_ByteImage&,
                                const egp_SpatialGraph& graphA,
                                ets_Float3DMat& outPoseMatA) const {
  // A virtual call, so a derived class that overrides the graph-only form is reached from here as
  // well.
  process(graphA, outPoseMatA);
}

void vde_PoseEstimator::process(const eim_Image& imageA,
                                const egp_SpatialGraph& graphA,
                                ets_Float3DMat& outPoseMatA) const {
  if (imageA.is(eim_BYTE_IMAGE_ID)) {
    // Both the class id and the cast must agree before the byte form is taken. If the cast yields
    // null, control drops to the graph-only call below instead of dereferencing it.
    if (const eim_ByteImage* bytes = dynamic_cast<const eim_ByteImage*>(&imageA)) {
      process(*bytes, graphA, outPoseMatA);
      return;
    }
  }
  process(graphA, outPoseMatA);
}

ets_Float3DMat vde_PoseEstimator::poseMat(const egp_SpatialGraph& graphA) const {
  ets_Float3DMat m;
  process(graphA, m);
  return m;
}

ets_Float3DMat vde_PoseEstimator::poseMat(const eim_Image& imageA,
                                          const egp_SpatialGraph& graphA) const {
  ets_Float3DMat m;
  process(imageA, graphA, m);
  return m;
}

// ---- vde_LinearPoseEstimator

void vde_LinearPoseEstimator::process(const egp_SpatialGraph& graphA,
                                      ets_Float3DMat& outPoseMatA) const {
  static const char kSignature[] =
      "void vde_LinearPoseEstimator::process( const egp_SpatialGraph& graphA, "
      "ets_Float3DMat& outPoseMatA ) const";
  // Checked first because the type test below dereferences the reference. Both throws come before
  // outPoseMatA is written.
  if (refGraphE.empty()) throw ert_Error("%s:\nref graph missing", kSignature);
  const egp_SpatialGraph* ref =
      refGraphE.get()->is(egp_SPATIAL_GRAPH_ID)
          ? dynamic_cast<const egp_SpatialGraph*>(refGraphE.get())
          : nullptr;
  if (ref == nullptr) {
    throw ert_Error("%s:\nref graph is %s (must be egp_SpatialGraph)",
                    kSignature, refGraphE.get()->pid().nameE);
  }
  // The fit maps the reference onto the landmarks, so its matrix part is a rotation times a scale;
  // the shift is dropped here.
  ets_Float3DMat m = egp_rigidAlt2DFit(*ref, graphA).matE;
  const ets_Float3DVec x = m.xRow();
  // In a scaled rotation each row is as long as the scale, so one row is enough to measure it. A
  // first row of (0, 2, 0) gives s = 2, and the matrix is halved.
  const float s = std::sqrt(x.xE * x.xE + x.yE * x.yE + x.zE * x.zE);
  // A degenerate fit with a zero first row is passed on undivided, which avoids a division by
  // zero.
  if (s > 0) m = m * (1.0f / s);
  outPoseMatA = m;
}

esm_OutStream& vde_LinearPoseEstimator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kLinearPoseVersionG, true);
  if (outA.text()) outA.write("ref graph = ");
  refGraphE.write(outA);
  if (outA.text()) esm_endl(outA);
  return outA;
}

esm_InStream& vde_LinearPoseEstimator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kLinearPoseVersionG, true);
  if (inA.text()) inA.check("ref graph =");
  // Read into a local first: if read throws, refGraphE still holds the earlier reference. The type
  // of the object is not tested here but in process.
  ebs_ObjectRef ref;
  ref.read(inA);
  refGraphE.swap(ref);
  return inA;
}

// ---- vde_SurfaceEstimator

egp_SpatialGraph vde_SurfaceEstimator::operator()(
    const egp_SpatialGraph& graphA) const {
  egp_SpatialGraph surface;
  process(graphA, surface);
  return surface;
}

egp_SpatialGraph vde_SurfaceEstimator::operator()(
    const eim_Image& imageA, const egp_SpatialGraph& graphA) const {
  egp_SpatialGraph surface;
  process(imageA, graphA, surface);
  return surface;
}

void vde_SurfaceEstimator::process(const egp_SpatialGraph&,
                                   egp_SpatialGraph&) const {
  throw ert_Error(
      "%s:\nFunction is not implemented in %s",
      "void vde_SurfaceEstimator::process( const egp_SpatialGraph& graphA, "
      "egp_SpatialGraph& surfaceA ) const",
      pid().nameE);
}

void vde_SurfaceEstimator::process(const eim_Image&,
                                   const egp_SpatialGraph& graphA,
                                   egp_SpatialGraph& surfaceA) const {
  process(graphA, surfaceA);
}

// ---- vde_StdSurfaceEstimator

void vde_StdSurfaceEstimator::process(const egp_SpatialGraph& graphA,
                                      egp_SpatialGraph& surfaceA) const {
  // Tested before surfaceA is touched, so a missing graph leaves the caller's surface unchanged.
  if (graphE.empty()) {
    throw ert_Error(
        "%s:\ngraphE not defined",
        "void vde_StdSurfaceEstimator::process( const egp_SpatialGraph& "
        "graphA, egp_SpatialGraph& surfaceA ) const");
  }
  // The landmark graph may be the surface itself: its axes are taken first.
  const ets_Float3DMat m = graphA.principalMatE;
  // The reference yields a plain ebs_Object, so the assignment goes through the base class
  // operator.
  static_cast<ebs_Object&>(surfaceA) = *graphE.get();
  surfaceA.transform(m, ets_Float3DVec(), ebs_BitField(0xffffffffu));
  // Set after the assignment and the transform, so the surface ends with the landmark graph's axes
  // whatever those two steps left in this field.
  surfaceA.principalMatE = m;
}

esm_OutStream& vde_StdSurfaceEstimator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kStdSurfaceVersionG, true);
  esm_beginKeyedBlock(outA);
  if (outA.text()) outA.write("graph = ");
  graphE.write(outA);
  if (outA.text()) esm_endl(outA);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vde_StdSurfaceEstimator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kStdSurfaceVersionG, true);
  // Starts as the current graph, so if the "graph" callback never runs, the swap puts the same
  // graph back.
  ebs_ObjectRef graph = graphE;
  esm_readKeyedBlock(inA, {esm_Key{"graph", [&graph](esm_InStream& in) {
                                     graph.read(in);
                                   }}});
  graphE.swap(graph);
  return inA;
}

// ---- vde_BoxParam

ets_FloatRect vde_BoxParam::box(const egp_SpatialGraph& graphA) const {
  // Written as a negated comparison so that a NaN ratio is refused too. The ratio is used as a
  // divisor at the end.
  if (!(aspectRatioE > 0)) {
    throw ert_Error(
        "ets_FloatRect vde_BoxParam::box( const egp_SpatialGraph& graphA ) "
        "const:\naspect ratio %g is not positive",
        static_cast<double>(aspectRatioE));
  }
  const int32 n = graphA.numberOfNodes();
  // Returns early because the mean below divides by n.
  if (n == 0) return ets_FloatRect(0, 0, 0, 0);
  const ebs_BitField all(0xffffffffu);
  ets_Float3DVec c = graphA.center(all);
  float q = 0;
  for (int32 i = 0; i < n; ++i) {
    const ets_Float3DVec d = graphA.position(i) - c;
    // Depth counts towards the spread as well. With two nodes 10 apart and the centre midway, q is
    // 25 + 25 = 50 and the root of 50 / 2 is 5; a scale of 2 then makes l = 10.
    q += d.xE * d.xE + d.yE * d.yE + d.zE * d.zE;
  }
  const float l = std::sqrt(q / static_cast<float>(n)) * scaleE;
  // Offsets are in units of l, so the shift grows with the face: 0.1 moves the centre by 1 when l
  // is 10.
  c += ets_Float3DVec(offsetE.xE * l, offsetE.yE * l, 0);
  // The offset is turned in 3D first and only then reduced to x and y, so a pure depth offset can
  // still move the box once the head is turned.
  const ets_Float3DVec p = graphA.principalMatE * poseOffsetE;
  c += ets_Float3DVec(p.xE * l, p.yE * l, 0);
  return ets_FloatRect(c.xy(), l * aspectRatioE, l / aspectRatioE);
}

esm_OutStream& vde_BoxParam::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kBoxParamVersionG, true);
  // The order of the fields is part of the format: the binary reader has no labels and takes the
  // values in this sequence.
  esm_writeAligned(outA, "aspect ratio = ", aspectRatioE);
  esm_writeAligned(outA, "scale =        ", scaleE);
  esm_writeAligned(outA, "offset =       ", offsetE);
  return esm_writeAligned(outA, "pose offset =  ", poseOffsetE);
}

esm_InStream& vde_BoxParam::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kBoxParamVersionG, true);
  // Working on a copy keeps the object intact if a field fails to parse. It also means that input
  // without a pose offset keeps the object's present one rather than resetting it.
  vde_BoxParam read = *this;
  if (inA.text()) {
    const bool block = inA.take("{");
    esm_readField(inA, "aspect ratio", read.aspectRatioE);
    esm_readField(inA, "scale", read.scaleE);
    esm_readField(inA, "offset", read.offsetE);
    // Text input is judged by the label itself and not by the version, so the field is optional in
    // either version.
    if (inA.take("pose offset =")) esm_readValue(inA, read.poseOffsetE);
    // The closing brace is demanded only if an opening one was taken.
    if (block) inA.check("}");
  } else {
    esm_readValue(inA, read.aspectRatioE);
    esm_readValue(inA, read.scaleE);
    esm_readValue(inA, read.offsetE);
    if (version > 100) esm_readValue(inA, read.poseOffsetE);
  }
  *this = read;
  return inA;
}
