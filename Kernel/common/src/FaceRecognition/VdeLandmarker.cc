/*
 * Runs one landmark pass over the carrier and stores the module's configuration. inProcess is a
 * chain over one shared graph: the detector refines it, the pose estimator reads the refined nodes
 * and leaves its matrix there, and the model graph is turned and fitted with both, so the steps
 * cannot be swapped. Writing and reading walk the same field table, which keeps labels, order and
 * versions in agreement.
 */
#include "Kernel/common/src/FaceRecognition/VdeLandmarker.h"

#include <cmath>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/detector_interfaces/LocalDetector.h"
#include "Kernel/common/src/detector_interfaces/ModuleOutput.h"
#include "Kernel/common/src/integral_image_detectors/LocalDetector.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"

namespace {

const char kLandmarkerInProcess[] = "void vfr_VdeLandmarker::inProcess() const";

// Fields with the version each came with, in stored order.
template <class M, class F>
void landmarkerFields(M& markerA, F fieldA) {
  // Position and version are independent: from a 1.03 stream the reader takes detector, sdk graph,
  // conf exp and allow color and steps over pose estimator (104) and depth sdk graph (105). A new
  // field needs its own version here and a line in operator=.
  fieldA("detector", markerA.detectorE, 100);
  fieldA("pose estimator", markerA.poseEstimatorE, 104);
  fieldA("sdk graph", markerA.sdkGraphE, 100);
  fieldA("depth sdk graph", markerA.depthSdkGraphE, 105);
  fieldA("conf exp", markerA.confExpE, 101);
  fieldA("allow color", markerA.allowColorE, 103);
}

// An old list of detectors as one sequence.
ebs_ObjectRef sequenceOf(const ebs_ObjectCollection& listA) {
  vde_LocalDetectorSequence sequence;
  for (int32 i = 0; i < listA.size(); ++i) {
    // A stored list may hold empty references: named NULL below.
    const ebs_Object* element = listA.objectPtr(i).ptr();
    // Tested before the detector case: a nested collection becomes one local detector built from
    // its parts, while a ready detector is added as it is.
    if (const auto* parts = dynamic_cast<const ebs_ObjectCollection*>(element)) {
      sequence.sequenceE.add(vpf_LocalDetector(*parts));
    } else if (element != nullptr && element->is(vde_LOCAL_DETECTOR_ID) &&
               dynamic_cast<const vde_LocalDetector*>(element) != nullptr) {
      sequence.sequenceE.add(*element);
    } else {
      throw ert_Error("%s:\nInvalid detector object (%s)",
                      "esm_InStream& vfr_VdeLandmarker::read( esm_InStream& inA )",
                      element == nullptr ? "NULL" : element->pid().nameE);
    }
  }
  return ebs_ObjectRef(sequence);
}

}  // namespace

// mapE stays out because inProcess fits it again before use. readData ends in this assignment, so
// a stored field left out here would be lost on reading.
vfr_VdeLandmarker& vfr_VdeLandmarker::operator=(
    const vfr_VdeLandmarker& landmarkerA) {
  if (this == &landmarkerA) return *this;
  epi_Module::operator=(landmarkerA);
  detectorE = landmarkerA.detectorE;
  poseEstimatorE = landmarkerA.poseEstimatorE;
  sdkGraphE = landmarkerA.sdkGraphE;
  depthSdkGraphE = landmarkerA.depthSdkGraphE;
  confExpE = landmarkerA.confExpE;
  allowColorE = landmarkerA.allowColorE;
  return *this;
}

void vfr_VdeLandmarker::inProcess() const {
  ebs_ObjectPtr holder;
  const eim_Image& image =
      vde_moduleImage(dcrE.entries(), allowColorE, holder, kLandmarkerInProcess);
  if (detectorE.empty()) throw ert_Error("%s:\ndetector is missing", kLandmarkerInProcess);
  const ebs_Object& detectorObject = *detectorE.get();
  const auto* detector = detectorObject.is(vde_LOCAL_DETECTOR_ID)
                             ? dynamic_cast<const vde_LocalDetector*>(&detectorObject)
                             : nullptr;
  if (detector == nullptr) {
    throw ert_Error("%s:\nIncorrect detector attached '%s'", kLandmarkerInProcess,
                    detectorObject.pid().nameE);
  }
  egp_SpatialGraph& g = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  // The same graph is input and output, so a detector must cope with both being one object.
  const float c = detector->process(image, g, g);

  if (const ebs_Object* estimatorObject = poseEstimatorE.get()) {
    const auto* estimator =
        estimatorObject->is(vde_POSE_ESTIMATOR_ID)
            ? dynamic_cast<const vde_PoseEstimator*>(estimatorObject)
            : nullptr;
    if (estimator == nullptr) {
      throw ert_Error("%s:\nIncorrect pose estimator attached '%s'", kLandmarkerInProcess,
                      estimatorObject->pid().nameE);
    }
    // Estimated from the refined nodes. Without an estimator g keeps the matrix it already has,
    // and the model graph below takes that one.
    const ets_Float3DMat m = estimator->poseMat(image, g);
    g.principalMatE = m;
    dcrE.set(epi_POSE_INFO,
             vde_floatVec(vde_poseVec(m, vde_EULER_CONVENTION_1)));
  }

  if (const ebs_Object* sdk = sdkGraphE.get()) {
    if (!sdk->is(egp_SPATIAL_GRAPH_ID) ||
        dynamic_cast<const egp_SpatialGraph*>(sdk) == nullptr) {
      throw ert_Error("%s:\nthe sdk graph is a '%s', not an egp_SpatialGraph",
                      kLandmarkerInProcess, sdk->pid().nameE);
    }
    // The result is the carrier's entry, which the steps below change in place; the static cast
    // relies on the type check above.
    auto& s = static_cast<egp_SpatialGraph&>(dcrE.set(epi_TOOLKIT_GRAPH, *sdk));
    if (depthSdkGraphE) {
      // The fit below moves x and y only, so a model with depth must be turned about its center
      // before it.
      s.transform(g.principalMatE, s.center(ebs_BitField(0xFFFFFFFFu)), ebs_BitField(0xFFFFFFFFu));
    }
    egp_rbfMap2D(s, g, mapE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    s.transformXY(mapE, ebs_BitField(0xFFFFFFFFu));
    s.principalMatE = g.principalMatE;
  }

  // With conf exp 0.5 a detector result of 0.81 becomes 0.9; the default of 1 leaves it unchanged.
  dcrE.confidence(powf(c, confExpE));
  auto& attributes = static_cast<ebs_ObjectSSet&>(
      dcrE.set(epi_ATTRIBUTES, ebs_classOf<ebs_OBJECT_SSET_ID>()));
  attributes.setFloat("lm-conf", dcrE.confidence());
  dcrE.ready(true);
}

esm_OutStream& vfr_VdeLandmarker::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, true);
  landmarkerFields(*this, [&](const char* nameA, const auto& valueA, int32) {
    epi_cnv::put(outA, vfr_label(nameA, 18).c_str(), valueA);
  });
  return outA;
}

esm_InStream& vfr_VdeLandmarker::readData(esm_InStream& inA) {
  // Fields are read into a copy, so an exception leaves this object as it was, and fields newer
  // than the stream keep the values they had here.
  vfr_VdeLandmarker read(*this);
  read.readModuleHeader(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  landmarkerFields(read, [&](const char* nameA, auto& valueA, int32 sinceA) {
    if (version >= sinceA) epi_cnv::get(inA, vfr_label(nameA, 18).c_str(), valueA);
  });
  if (version <= 101) {
    if (const auto* list =
            dynamic_cast<const ebs_ObjectCollection*>(read.detectorE.get())) {
      read.detectorE = sequenceOf(*list);
    }
  }
  *this = read;
  return inA;
}
