/*
 * Runs landmark detection as a chain of stages over one data carrier, and copies, writes and reads
 * the module that holds those stages. Processing picks an image, lets the detector refine the
 * carrier's graph in place, and hands that same graph to each optional stage, so every stage sees
 * what the earlier ones changed. Pose angles, toolkit graph, box and confidence are then derived
 * from it and stored as further entries. A stage whose reference is empty is skipped, except the
 * detector, which is required. Reading fills a separate module and takes its members over only
 * once all values have been read.
 */
#include "Kernel/common/src/detector_interfaces/LandmarkerModule.h"

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/GraphOperator.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"
#include "Kernel/common/src/processing_modules/Types.h"

namespace {

const char kLandmarkerInProcess[] = "void vde_LandmarkerModule::inProcess() const";

// The object a reference holds, checked to be of class T (registered as
// idA); null for an empty reference.
template <class T>
const T* landmarkerStage(const ebs_ObjectRef& refA, uint32 idA) {
  // Callers take null as "stage not configured" and skip it. A wrong class cannot look like that,
  // since a dynamic_cast to a reference throws instead of giving null.
  if (refA.empty()) return nullptr;
  return &dynamic_cast<const T&>(refA.object(ebs_classId(idA)));
}

// A carrier entry checked to be of class T.
template <class T>
const T& landmarkerEntry(const epi_CommonDCR& dcrA, uint32 slotA, uint32 idA,
               const char* whatA) {
  const ebs_Object& object = dcrA.object(slotA);
  // The registered class id is asked first and the C++ type second; failing either leads to the
  // same error, which names the entry, the class held and the class wanted.
  const T* typed = object.is(idA) ? dynamic_cast<const T*>(&object) : nullptr;
  if (typed == nullptr) {
    throw ert_Error("%s:\n%s holds '%s', which is no %s", kLandmarkerInProcess, whatA,
                    object.pid().nameE, ebs_classId(idA).nameE);
  }
  return *typed;
}

}  // namespace

// readData() starts from a copy made here, so a member added to the class has to be added here
// too, or values a stream leaves out would fall back to their defaults. The same member needs its
// place in writeData() and in both branches and the final takeover of readData().
vde_LandmarkerModule& vde_LandmarkerModule::operator=(
    const vde_LandmarkerModule& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(moduleA);
  allowColorE = moduleA.allowColorE;
  localDetectorE = moduleA.localDetectorE;
  graphOperatorE = moduleA.graphOperatorE;
  poseEstimatorE = moduleA.poseEstimatorE;
  lightEstimatorE = moduleA.lightEstimatorE;
  surfaceEstimatorE = moduleA.surfaceEstimatorE;
  confMapE = moduleA.confMapE;
  sdkGraphE = moduleA.sdkGraphE;
  boxParamE = moduleA.boxParamE;
  return *this;
}

void vde_LandmarkerModule::inProcess() const {
  epi_CommonDCR& d = dcrE;
  // 1. The image: luminance with chroma when allowed and present.
  ebs_ObjectPtr combined;
  // Points either into the carrier or at the combined image. That is why the pointer owning the
  // combined image is declared outside the branch: the pose and light estimators still use the
  // image further down.
  const eim_Image* image = nullptr;
  if (allowColorE && d.contains(epi_MAIN_UV_IMAGE)) {
    combined.create(ebs_classOf<eim_SEGM_LC_BYTE_IMAGE_ID>());
    auto& lc = static_cast<eim_SegmLCByteImage&>(*combined);
    lc.imagePtr(d.entries().objectPtr(epi_MAIN_BYTE_IMAGE),
                d.entries().objectPtr(epi_MAIN_UV_IMAGE));
    image = &lc;
  } else {
    image = &landmarkerEntry<eim_Image>(d, epi_MAIN_BYTE_IMAGE, eim_IMAGE_ID,
                              "epi_MAIN_BYTE_IMAGE");
  }
  // 2.-3. The detector refines the face graph in place.
  if (localDetectorE.empty()) {
    // Thrown before anything in the carrier has changed.
    throw ert_Error("%s:\ndetector is missing", kLandmarkerInProcess);
  }
  // The reference is known to be filled at this point, so the result cannot be null.
  const vde_LocalDetector& detector =
      *landmarkerStage<vde_LocalDetector>(localDetectorE, vde_LOCAL_DETECTOR_ID);
  // The entry is only handed out as const, but refinement is meant to happen in the carrier's own
  // object, so whoever shares that entry sees the new positions too.
  egp_SpatialGraph& g = const_cast<egp_SpatialGraph&>(
      landmarkerEntry<egp_SpatialGraph>(d, epi_MAIN_SPATIAL_GRAPH, egp_SPATIAL_GRAPH_ID,
                              "epi_MAIN_SPATIAL_GRAPH"));
  // The same graph is start and result. The raw confidence is kept until the conf map is applied
  // near the end.
  const float c = detector.process(*image, g, g);
  // 4.-7. The optional stages.
  if (const auto* op =
          landmarkerStage<egp_GraphOperator>(graphOperatorE, egp_GRAPH_OPERATOR_ID)) {
    // Changes positions before pose, light and surface are estimated, so those work on the
    // corrected graph.
    op->modify(g);
  }
  if (const auto* pose =
          landmarkerStage<vde_PoseEstimator>(poseEstimatorE, vde_POSE_ESTIMATOR_ID)) {
    // Without an estimator the axes stay as the detector left them. The step has to come before
    // the pose angles, which are computed from this matrix.
    g.principalMatE = pose->poseMat(*image, g);
  }
  if (const auto* light =
          landmarkerStage<vde_LightEstimator>(lightEstimatorE, vde_LIGHT_ESTIMATOR_ID)) {
    d.set(epi_LIGHT_INFO, light->lightVec(*image, g));
  }
  if (const auto* surface = landmarkerStage<vde_SurfaceEstimator>(
          surfaceEstimatorE, vde_SURFACE_ESTIMATOR_ID)) {
    d.set(epi_SURFACE_GRAPH, (*surface)(g));
  }
  // 8. The pose angles of the graph's axes.
  d.set(epi_POSE_INFO,
        vde_floatVec(vde_poseVec(g.principalMatE, vde_EULER_CONVENTION_1)));
  // 9. The toolkit graph: the reference warped onto the landmarks, or the
  // refined graph.
  if (const auto* sdk =
          landmarkerStage<egp_SpatialGraph>(sdkGraphE, egp_SPATIAL_GRAPH_ID)) {
    // The reference graph is put into the carrier first and then warped there; the module's own
    // graph is reached only through a const pointer.
    d.set(epi_TOOLKIT_GRAPH, *sdk);
    egp_SpatialGraph& projected = d.spatialGraph(epi_TOOLKIT_GRAPH);
    // The map is fitted from reference positions to landmarks and then applied to the whole
    // reference graph, so nodes without a landmark of their own move along.
    egp_rbfMap3D(projected, g, warpMapE, ets_RIGID, ege_RBF_LINEAR);
    projected.transform(static_cast<const ets_VectorMap3D&>(warpMapE),
                        ebs_BitField(0xffffffffu));
    // Set after the transform, so the toolkit graph ends up with exactly the axes of the refined
    // graph whatever the warp did to its own.
    projected.principalMatE = g.principalMatE;
  } else {
    d.set(epi_TOOLKIT_GRAPH, g);
  }
  // 10. The box of the toolkit graph.
  if (const auto* param = landmarkerStage<vde_BoxParam>(boxParamE, vde_BOX_PARAM_ID)) {
    // Reads the toolkit entry back rather than using g, so it has to follow both branches above;
    // the box then fits the warped graph when there is one.
    d.set(epi_TOOLKIT_BOUNDING_BOX,
          param->box(d.spatialGraph(epi_TOOLKIT_GRAPH)));
  }
  // 11.-14. Confidence, attributes, module id, ready.
  const auto* map =
      landmarkerStage<ets_ScalarOperator>(confMapE, ets_SCALAR_OPERATOR_ID);
  // Without a map the detector's value passes unchanged.
  d.confidence(map != nullptr ? map->map(c) : c);
  auto& attributes = static_cast<ebs_ObjectSSet&>(
      d.set(epi_ATTRIBUTES, ebs_classOf<ebs_OBJECT_SSET_ID>()));
  // Reads the confidence back from the carrier, so the attribute holds the mapped value. With a
  // raw 0.25 and a doubling map both are 0.5.
  attributes.setFloat("lm-conf", d.confidence());
  d.set(epi_LM_ID, ebs_IntObj(moduleIdE));
  // Comes last, so it is reached only when no stage has thrown.
  d.ready(true);
}

// The order of the values is part of the binary form, because readData() takes them there by
// position. The padding in the labels only lines up the text form; the keys on the reading side go
// without it.
esm_OutStream& vde_LandmarkerModule::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, false);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "allow color =       ", allowColorE);
  esm_writeAligned(outA, "local detector =    ", localDetectorE);
  esm_writeAligned(outA, "graph operator =    ", graphOperatorE);
  esm_writeAligned(outA, "pose estimator =    ", poseEstimatorE);
  esm_writeAligned(outA, "light estimator =   ", lightEstimatorE);
  esm_writeAligned(outA, "surface estimator = ", surfaceEstimatorE);
  esm_writeAligned(outA, "conf map =          ", confMapE);
  esm_writeAligned(outA, "sdk graph =         ", sdkGraphE);
  esm_writeAligned(outA, "box param =         ", boxParamE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vde_LandmarkerModule::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  // The version found in the stream decides below which references the binary form contains.
  const int32 version = ebs_version(inA, pid(), kVersion, false);
  // Read aside and taken over at the end: a failed read keeps the module.
  vde_LandmarkerModule read(*this);
  if (inA.text()) {
    // Entries are found by label, so one that is left out keeps the value copied from this module.
    esm_readKeyedBlock(inA, {esm_key("allow color", read.allowColorE),
                             esm_key("local detector", read.localDetectorE),
                             esm_key("graph operator", read.graphOperatorE),
                             esm_key("pose estimator", read.poseEstimatorE),
                             esm_key("light estimator", read.lightEstimatorE),
                             esm_key("surface estimator",
                                     read.surfaceEstimatorE),
                             esm_key("conf map", read.confMapE),
                             esm_key("sdk graph", read.sdkGraphE),
                             esm_key("box param", read.boxParamE)});
  } else {
    esm_readValue(inA, read.allowColorE);
    esm_readValue(inA, read.localDetectorE);
    // Version 1.01, for example, gives the flag, detector, pose, light, conf map, sdk graph and
    // box param. The two references it lacks keep what the module held before.
    if (version >= 103) esm_readValue(inA, read.graphOperatorE);
    esm_readValue(inA, read.poseEstimatorE);
    if (version >= 101) esm_readValue(inA, read.lightEstimatorE);
    if (version >= 102) esm_readValue(inA, read.surfaceEstimatorE);
    esm_readValue(inA, read.confMapE);
    esm_readValue(inA, read.sdkGraphE);
    esm_readValue(inA, read.boxParamE);
  }
  allowColorE = read.allowColorE;
  // Swapping hands the new objects over without cloning them again; the previous ones go into the
  // local module and are released with it.
  localDetectorE.swap(read.localDetectorE);
  graphOperatorE.swap(read.graphOperatorE);
  poseEstimatorE.swap(read.poseEstimatorE);
  lightEstimatorE.swap(read.lightEstimatorE);
  surfaceEstimatorE.swap(read.surfaceEstimatorE);
  confMapE.swap(read.confMapE);
  sdkGraphE.swap(read.sdkGraphE);
  boxParamE.swap(read.boxParamE);
  return inA;
}
