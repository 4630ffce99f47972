/*
 * Moves the landmarks of the carrier's main graph onto the image with one local detector or a
 * chain of them, and can fit a second graph to the result. inProcess does this work and finishes
 * by setting the confidence and the ready flag. Separately, init chooses the detector that actArr
 * asks for activities, so init must run before actArr and again after detectorE changes. Graph and
 * image come from the carrier; the detectors and the optional sdk graph are the stored settings.
 */
#include "Kernel/common/src/FaceRecognition/VbfLandmarker.h"

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FaceFinding.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/bit_image_detectors/AdvancedLocalScanDetector.h"
#include "Kernel/common/src/bit_image_detectors/LocalDetector.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"

namespace {

const char kVbfMarkerInProcess[] = "void vfr_VbfLandmarker::inProcess() const";

// Gives null for a null pointer, a foreign class id or a failed cast, so callers need a single
// test.
const vbf_LocalDetector* asBitLocalDetector(const ebs_Object* objectA) {
  return objectA != nullptr && objectA->is(vbf_LOCAL_DETECTOR_ID)
             ? dynamic_cast<const vbf_LocalDetector*>(objectA)
             : nullptr;
}

// Writing and reading share this one list, which keeps labels and order identical in both
// directions. M is const when writing.
template <class M, class F>
void vbfMarkerFields(M& markerA, F fieldA) {
  fieldA("detector =  ", markerA.detectorE);
  fieldA("sdk graph = ", markerA.sdkGraphE);
}

}  // namespace

// activityDetectorE is not copied: a fresh copy needs its own init() before actArr(), and an
// assigned landmarker keeps the activity detector it had.
vfr_VbfLandmarker& vfr_VbfLandmarker::operator=(
    const vfr_VbfLandmarker& landmarkerA) {
  if (this == &landmarkerA) return *this;
  epi_Module::operator=(landmarkerA);
  detectorE = landmarkerA.detectorE;
  sdkGraphE = landmarkerA.sdkGraphE;
  return *this;
}

void vfr_VbfLandmarker::inProcess() const {
  const eim_ByteImage& image = vfr_mainByteImage(dcrE, kVbfMarkerInProcess);
  // A reference into the carrier, passed below as both input and output graph, so the refinement
  // happens in place.
  egp_SpatialGraph& g = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  const ebs_Object* object = detectorE.get();
  const auto* chain = dynamic_cast<const ebs_ObjectCollection*>(object);
  float c = 0;
  if (const vbf_LocalDetector* single = asBitLocalDetector(object)) {
    c = single->process(image, g, g);
  } else if (chain != nullptr && chain->size() > 0) {
    // Every element is checked before the graph changes.
    for (int32 i = 0; i < chain->size(); ++i) {
      const ebs_Object* element = chain->objectPtr(i).ptr();
      if (asBitLocalDetector(element) == nullptr) {
        throw ert_Error("%s:\nIncorrect detector attached '%s'", kVbfMarkerInProcess,
                        element == nullptr ? "none" : element->pid().nameE);
      }
    }
    float sum = 0;
    for (int32 i = 0; i < chain->size(); ++i) {
      // Each detector starts from the graph its predecessor left, so the order of the chain
      // matters.
      sum += asBitLocalDetector(&chain->object(i))->process(image, g, g);
    }
    // The plain mean: confidences 0.6 and 0.9 give 0.75. The size test above rules out a division
    // by zero.
    c = sum / float(chain->size());
  } else {
    // Also reached by an empty chain, which is reported under its own class name; with nothing
    // attached the text says 'none'.
    throw ert_Error("%s:\nIncorrect detector attached '%s'", kVbfMarkerInProcess,
                    object == nullptr ? "none" : object->pid().nameE);
  }
  if (const ebs_Object* sdk = sdkGraphE.get()) {
    const auto* model = sdk->is(egp_SPATIAL_GRAPH_ID)
                            ? dynamic_cast<const egp_SpatialGraph*>(sdk)
                            : nullptr;
    if (model == nullptr) {
      throw ert_Error("%s:\nthe sdk graph is a '%s', not an egp_SpatialGraph",
                      kVbfMarkerInProcess, sdk->pid().nameE);
    }
    // Fitted only now because the map must lead from the sdk graph to the refined landmarks. The
    // toolkit graph starts as the sdk graph and is then carried along by this map.
    egp_rbfMap2D(*model, g, mapE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    auto& s = static_cast<egp_SpatialGraph&>(dcrE.set(epi_TOOLKIT_GRAPH, *model));
    s.transformXY(mapE, ebs_BitField(0xFFFFFFFFu));
  }
  // Set last, so an exception above leaves confidence and ready flag as they were before.
  dcrE.confidence(c);
  dcrE.ready(true);
}

// A single detector is used directly, so its activities are those of the last inProcess. For a
// chain a separate scan detector is built from the elements. Any other attachment leaves the
// earlier activity detector in place.
void vfr_VbfLandmarker::init() {
  ebs_Object* object = detectorE.get();
  if (asBitLocalDetector(object) != nullptr) {
    activityDetectorE = detectorE.ptr();
  } else if (const auto* chain = dynamic_cast<const ebs_ObjectCollection*>(object)) {
    auto* scan = new vbf_AdvancedLocalScanDetector();
    ebs_ObjectPtr made;
    // Handed to the pointer before create runs, so the new object has an owner if create throws;
    // the member changes only after create succeeds.
    made.adopt(scan);
    scan->create(*chain);
    activityDetectorE = made;
  }
}

ebs_FloatArr vfr_VbfLandmarker::actArr() const {
  const vbf_LocalDetector* detector = asBitLocalDetector(activityDetectorE.ptr());
  if (detector == nullptr) {
    throw ert_Error("%s:\nno activity detector; run init() first",
                    "ebs_FloatArr vfr_VbfLandmarker::actArr() const");
  }
  return detector->actArr();
}

esm_OutStream& vfr_VbfLandmarker::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, true);
  vbfMarkerFields(*this, [&](const char* labelA, const auto& valueA) {
    epi_cnv::put(outA, labelA, valueA);
  });
  return outA;
}

// Fills a copy first, so a failed read leaves this landmarker as it was. Both fields are read
// whatever the version, so its number is not kept.
esm_InStream& vfr_VbfLandmarker::readData(esm_InStream& inA) {
  vfr_VbfLandmarker read(*this);
  read.readModuleHeader(inA);
  ebs_version(inA, pid(), kVersion, true);
  vbfMarkerFields(read, [&](const char* labelA, auto& valueA) {
    epi_cnv::get(inA, labelA, valueA);
  });
  *this = read;
  return inA;
}
