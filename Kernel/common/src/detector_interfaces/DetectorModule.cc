/*
 * Runs an attached detector over a carrier's image and turns its detections into a series of
 * output carriers. inProcess() fills a working set, the detection list and an index list sorted by
 * activity; outProcess() then takes one index per call through a cursor, so it depends on the last
 * inProcess(). This working state is mutable and is neither copied nor stored. execute() forwards
 * settings to the detector, with executes() as its matching query. Assignment and readData() both
 * end in update(), which gives the newly held detector its shared data.
 */
#include "Kernel/common/src/detector_interfaces/DetectorModule.h"

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/ModuleOutput.h"
#include "Kernel/common/src/processing_modules/Types.h"

namespace {

// These signatures form the first line of the error texts, and the tests compare them literally,
// so a changed character here changes visible messages.
const char kInProcess[] = "void vde_DetectorModule::inProcess() const";
const char kOutProcess[] = "void vde_DetectorModule::outProcess() const";
const char kExecute[] =
    "const void* vde_DetectorModule::execute( const ebs_String& commandA, "
    "const void* argPtrA )";

}  // namespace

vde_DetectorModule& vde_DetectorModule::operator=(
    const vde_DetectorModule& moduleA) {
  // Self-assignment has nothing to copy and returns before any member is touched.
  if (this == &moduleA) return *this;
  epi_Module::operator=(moduleA);
  detectorE = moduleA.detectorE;
  sharedDataE = moduleA.sharedDataE;
  scanRegionE = moduleA.scanRegionE;
  passColorImageE = moduleA.passColorImageE;
  allowRollChangeE = moduleA.allowRollChangeE;
  allowPanChangeE = moduleA.allowPanChangeE;
  allowTiltChangeE = moduleA.allowTiltChangeE;
  allowSensitivityChangeE = moduleA.allowSensitivityChangeE;
  allowMaxObjectsChangeE = moduleA.allowMaxObjectsChangeE;
  // Has to come after both detectorE and sharedDataE are assigned, since it registers the one with
  // the other.
  update();
  return *this;
}

void vde_DetectorModule::update() {
  // A missing part is no error here. A missing or wrong detector is reported by detector() once a
  // command or a processing step needs it.
  if (sharedDataE.empty() || detectorE.empty()) return;
  if (!detectorE.get()->is(vde_DETECTOR_ID)) return;
  if (auto* detector = dynamic_cast<vde_Detector*>(detectorE.get())) {
    detector->registerShared(*sharedDataE.get());
  }
}

// Gives the attached detector with its type checked, or throws with signatureA as the first line
// of the message. The class id is tested before the cast, and either one failing ends in the same
// error, which names the class that was found.
vde_Detector& vde_DetectorModule::detector(const char* signatureA) const {
  if (detectorE.empty()) throw ert_Error("%s:\ndetector is missing", signatureA);
  ebs_Object* object = detectorE.get();
  vde_Detector* detector = object->is(vde_DETECTOR_ID)
                               ? dynamic_cast<vde_Detector*>(object)
                               : nullptr;
  if (detector == nullptr) {
    throw ert_Error("%s:\nincorrect detector attached (%s); must be vde_Detector",
                    signatureA, object->pid().nameE);
  }
  return *detector;
}

const eim_Image& vde_DetectorModule::image(ebs_ObjectPtr& holderA) const {
  return vde_moduleImage(workingSetE, passColorImageE, holderA, kInProcess);
}

void vde_DetectorModule::inProcess() const {
  // Fetched first, so a missing or wrong detector throws before the working set, the detections or
  // the cursor change.
  vde_Detector& found = detector(kInProcess);
  workingSetE.reference(dcrE.entries());
  // Drops entries left by an earlier detection from the working set, so they can't reach the
  // outputs; the carrier passed in keeps them.
  epi_CommonDCR::detectionReset(workingSetE);
  // Must live until process() returns, because a combined luminance and chroma image is kept alive
  // by this holder alone.
  ebs_ObjectPtr holder;
  found.process(image(holder), scanRegionE, detectionsE);
  // The detections stay in place and only their indices are sorted: activities 0.4, 0.9, 0.1 give
  // the order 1, 0, 2.
  orderE = detectionsE.indexArrSorted(ebs_DESCEND);
  orderE.shrink(false);
  // The first index has the highest activity, so a negative value there means that all are
  // negative. Activities -0.3 and -0.7 leave just the first, while 0.5 and 0.0 both stay.
  if (orderE.size() > 0 && detectionsE[orderE[0]].actE < 0) {
    orderE.size(1, true);
  }
  cursorE = 0;
}

void vde_DetectorModule::outProcess() const {
  // The cursor stays at the end, so further calls keep giving a carrier that is not ready until
  // inProcess() resets it.
  if (cursorE >= orderE.size()) {
    dcrE.ready(false);
    return;
  }
  vde_Detector& found = detector(kOutProcess);
  const int32 index = orderE[cursorE];
  // orderE is rebuilt only after process() has returned, so a run that throws midway can leave
  // older indices beside a changed detection list.
  if (index < 0 || index >= detectionsE.size()) {
    throw ert_Error("%s:\ndetection %i is gone", kOutProcess, index);
  }
  const vde_DetInfo detection = detectionsE[index];
  const float w = float(found.patchWidth());
  const float h = float(found.patchHeight());
  // ulsE holds the upper left corner and the scale of the pattern. A 20 x 10 pattern at (10, 20)
  // with scale 1 gives the box (10, 20) to (30, 30).
  const ets_FloatRect box(detection.ulsE.xE, detection.ulsE.yE,
                          detection.ulsE.xE + w * detection.ulsE.zE,
                          detection.ulsE.yE + h * detection.ulsE.zE);
  ebs_ObjectPtr holder;
  const eim_Image& searched = image(holder);
  // The detector chooses the graph's class, so the object is made from its class id and then
  // checked to be a spatial graph.
  ebs_ObjectRef graphRef(found.createGraphPreferredCid());
  auto* graph = graphRef.get()->is(egp_SPATIAL_GRAPH_ID)
                    ? dynamic_cast<egp_SpatialGraph*>(graphRef.get())
                    : nullptr;
  if (graph == nullptr) {
    throw ert_Error("%s:\ndetector prefers graphs of class '%s', not an "
                    "egp_SpatialGraph",
                    kOutProcess, graphRef.get()->pid().nameE);
  }
  float confidence = 0;
  // Runs before the output carrier is touched. On failure no new box is set and the cursor stays,
  // so the next call tries the same detection again.
  if (!found.createGraph(detection, searched, *graph, &confidence)) {
    throw ert_Error("%s:\ndetector could not create graph", kOutProcess);
  }

  // Must precede every setter below: it gives dcrE its own entries, without which the writes would
  // reach earlier outputs.
  vde_freshOutput(dcrE, workingSetE);
  // Maps -1..1 linearly to 0..1 without clamping: 0.9 becomes 0.95 and -0.3 becomes 0.35.
  dcrE.confidence(float((double(confidence) + 1.0) * 0.5));
  dcrE.set(epi_TOOLKIT_BOUNDING_BOX, box);
  // An activity of exactly 0 is handed out with confidence 0.5 but not ready.
  dcrE.ready(detection.actE > 0);
  ebs_FloatArr pose;
  pose.size(3, false);
  pose[0] = detection.tiltE;
  pose[1] = detection.panE;
  pose[2] = detection.rollE;
  dcrE.set(epi_POSE_INFO, pose);
  dcrE.set(epi_MAIN_SPATIAL_GRAPH, *graph);
  dcrE.set(epi_TOOLKIT_GRAPH, *graph);
  ++cursorE;
}

const void* vde_DetectorModule::execute(const ebs_String& commandA,
                                        const void* argPtrA) {
  if (commandA == "set range" || commandA == "set scale range") {
    const float* v = vde_commandArguments<float>(argPtrA, commandA, kExecute);
    // Scale takes minimum and maximum, unlike the angle setters below. A reversed pair collapses
    // to its first value: 80, 40 becomes 80, 80.
    detector(kExecute).setScaleRange(v[0], vde_larger(v[0], v[1]));
    return nullptr;
  }
  if (allowRollChangeE && commandA == "set roll") {
    const float r = *vde_commandArguments<float>(argPtrA, commandA, kExecute);
    // The angle setters take a start and a width. For r = 30 this passes -30 and 60; for r = -30
    // it passes 30 and 30 - 30 = 0, so the width is not negative.
    detector(kExecute).setRollRange(-r, vde_larger(-r, r) + r);
    return nullptr;
  }
  if (allowRollChangeE && commandA == "set roll range") {
    const float* v = vde_commandArguments<float>(argPtrA, commandA, kExecute);
    // Turns two bounds into start and width: -10, 20 becomes -10, 30, and a reversed pair such as
    // 20, -20 becomes 20, 0.
    detector(kExecute).setRollRange(v[0], vde_larger(v[0], v[1]) - v[0]);
    return nullptr;
  }
  if (allowPanChangeE && commandA == "set pan range") {
    const float* v = vde_commandArguments<float>(argPtrA, commandA, kExecute);
    detector(kExecute).setPanRange(v[0], vde_larger(v[0], v[1]) - v[0]);
    return nullptr;
  }
  if (allowTiltChangeE && commandA == "set tilt range") {
    const float* v = vde_commandArguments<float>(argPtrA, commandA, kExecute);
    detector(kExecute).setTiltRange(v[0], vde_larger(v[0], v[1]) - v[0]);
    return nullptr;
  }
  if (commandA == "set region") {
    const int32* v = vde_commandArguments<int32>(argPtrA, commandA, kExecute);
    // Equal bounds pass, so a single point is a valid region. The check comes before the
    // assignment, so a rejected region leaves the old one in place.
    if (v[0] > v[2] || v[1] > v[3]) {
      throw ert_Error(
          "%s:\nInvalid scan region: xMin = %i, yMin = %i, xMax = %i, yMax = %i",
          kExecute, v[0], v[1], v[2], v[3]);
    }
    scanRegionE = ets_IntRect(v[0], v[1], v[2], v[3]);
    return nullptr;
  }
  if (allowSensitivityChangeE && commandA == "set sensitivity") {
    detector(kExecute).setSensitivity(*vde_commandArguments<float>(argPtrA, commandA, kExecute));
    return nullptr;
  }
  if (allowMaxObjectsChangeE && commandA == "set max objects") {
    detector(kExecute).setMaxObjects(*vde_commandArguments<float>(argPtrA, commandA, kExecute));
    return nullptr;
  }
  // Commands whose permission flag is off also end up here, and the base reports them as unknown.
  return epi_Module::execute(commandA, argPtrA);
}

// Repeats the names and flags tested in execute(), so a command added or regated there has to be
// changed here too.
bool vde_DetectorModule::executes(const ebs_String& commandA) const {
  if (commandA == "set range" || commandA == "set scale range" ||
      commandA == "set region") {
    return true;
  }
  if (commandA == "set roll" || commandA == "set roll range") {
    return allowRollChangeE;
  }
  if (commandA == "set pan range") return allowPanChangeE;
  if (commandA == "set tilt range") return allowTiltChangeE;
  if (commandA == "set sensitivity") return allowSensitivityChangeE;
  if (commandA == "set max objects") return allowMaxObjectsChangeE;
  return false;
}

// The order of the fields is the format: binary data has no labels to find them by, so readData()
// must read in the same order.
esm_OutStream& vde_DetectorModule::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, false);
  esm_writeAligned(outA, "detector =                 ", detectorE);
  esm_writeAligned(outA, "shared data =              ", sharedDataE);
  esm_writeAligned(outA, "scan region =              ", scanRegionE);
  esm_writeAligned(outA, "pass color image =         ", passColorImageE);
  esm_writeAligned(outA, "allow roll change =        ", allowRollChangeE);
  esm_writeAligned(outA, "allow pan change =         ", allowPanChangeE);
  esm_writeAligned(outA, "allow tilt change =        ", allowTiltChangeE);
  esm_writeAligned(outA, "allow sensitivity change = ", allowSensitivityChangeE);
  esm_writeAligned(outA, "allow max objects change = ", allowMaxObjectsChangeE);
  return outA;
}

esm_InStream& vde_DetectorModule::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, false);
  // Read aside and taken over at the end: a failed read keeps the module.
  ebs_ObjectRef detector;
  // Starts with the present value, as do the region and flags, so that a field absent from the
  // stream is written back unchanged at the end.
  ebs_ObjectRef shared(sharedDataE);
  ets_IntRect region(scanRegionE);
  bool flags[6] = {passColorImageE,         allowRollChangeE,
                   allowPanChangeE,         allowTiltChangeE,
                   allowSensitivityChangeE, allowMaxObjectsChangeE};
  esm_readField(inA, "detector", detector);
  // Text is decided by whether the label is there, whatever the version; binary has no label, so
  // the version decides, and 100 or 101 skips the field.
  if (inA.text() ? inA.take("shared data =") : version >= 102) {
    shared.read(inA);
  }
  if (!inA.text() || inA.take("scan region =")) region.read(inA);
  esm_readField(inA, "pass color image", flags[0]);
  esm_readField(inA, "allow roll change", flags[1]);
  esm_readField(inA, "allow pan change", flags[2]);
  esm_readField(inA, "allow tilt change", flags[3]);
  esm_readField(inA, "allow sensitivity change", flags[4]);
  if (version >= 101) esm_readField(inA, "allow max objects change", flags[5]);
  // Nothing before this point changes a member. The swap leaves the previous detector in the
  // local, which releases it on return.
  detectorE.swap(detector);
  sharedDataE.swap(shared);
  scanRegionE = region;
  passColorImageE = flags[0];
  allowRollChangeE = flags[1];
  allowPanChangeE = flags[2];
  allowTiltChangeE = flags[3];
  allowSensitivityChangeE = flags[4];
  allowMaxObjectsChangeE = flags[5];
  // The detector just read needs registering even when the shared data is the module's own, kept
  // from before.
  update();
  return inA;
}
