/*
 * Finds faces with an attached vde_Detector and delivers them through the carrier one per call,
 * with graph, pose and, if asked, a list of graphs. inProcess offers the roll range to the
 * detector; if the detector declines it, selfRotate turns the image step by step instead. Either
 * way the detections end in one list with a sorted index, which outProcess walks from the best
 * down. Both share mutable members, so inProcess must come first and the detector must stay
 * attached until the last face is out. execute adjusts the settings or the detector between runs.
 */
#include "Kernel/common/src/FaceRecognition/VdeFaceFinder.h"

#include <cmath>
#include <cstdint>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FaceFinding.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/detector_interfaces/ModuleOutput.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"

namespace {

const char kFinderInProcess[] = "void vfr_VdeFaceFinder::inProcess() const";
const char kFinderOutProcess[] = "void vfr_VdeFaceFinder::outProcess() const";
const char kFinderExecute[] =
    "const void* vfr_VdeFaceFinder::execute( const ebs_String& commandA, "
    "const void* argPtrA )";
const double kPi = 3.14159265358979323846;

// The module's fields with their labels as written (the version each came
// with, and the order of the stored form).
template <class M, class F>
void finderFields(M& finderA, F fieldA) {
  // The calls follow the order of the stored form, not of the versions: 104 stands before 102 and
  // 103. A 1.02 stream, for instance, has the graph list flag but neither the color flag nor the
  // scan region.
  vfr_finderHeadFields(finderA, fieldA);
  fieldA("allow color =           ", finderA.allowColorE, 104);
  fieldA("place graph list into dcr = ", finderA.placeGraphListIntoDcrE, 102);
  fieldA("scan region = ", finderA.scanRegionE, 103);
}

}  // namespace

// Takes over the settings only; detections, order and output position remain those of the target
// until its next inProcess.
vfr_VdeFaceFinder& vfr_VdeFaceFinder::operator=(
    const vfr_VdeFaceFinder& finderA) {
  if (this == &finderA) return *this;
  epi_Module::operator=(finderA);
  detectorE = finderA.detectorE;
  slantStartAngleDegE = finderA.slantStartAngleDegE;
  slantStepAngleDegE = finderA.slantStepAngleDegE;
  slantStepsE = finderA.slantStepsE;
  allowColorE = finderA.allowColorE;
  placeGraphListIntoDcrE = finderA.placeGraphListIntoDcrE;
  scanRegionE = finderA.scanRegionE;
  return *this;
}

void vfr_VdeFaceFinder::collectivate() {
  if (!detectorE.empty()) detectorE.get()->collectivate();
}

// With the order gone, outProcess returns at once until the next inProcess. The settings and the
// saved input set are kept.
void vfr_VdeFaceFinder::freeTempData() {
  workImageE.free();
  detectionsE.size(0, false);
  orderE.free();
  stepDetectionsE.free();
}

// Throws if nothing is attached or if the object is not a vde_Detector by both class id and cast;
// the message carries the caller's signature.
vde_Detector& vfr_VdeFaceFinder::detector(const char* signatureA) const {
  if (detectorE.empty()) throw ert_Error("%s:\ndetector is missing", signatureA);
  ebs_Object* object = detectorE.get();
  auto* found = object->is(vde_DETECTOR_ID) ? dynamic_cast<vde_Detector*>(object)
                                            : nullptr;
  if (found == nullptr) {
    throw ert_Error("%s:\nincorrect detector attached (%s); must be vde_Detector",
                    signatureA, object->pid().nameE);
  }
  return *found;
}

bool vfr_VdeFaceFinder::executes(const ebs_String& commandA) const {
  if (commandA == "set range" || commandA == "set roll" ||
      commandA == "set roll step range" || commandA == "set region" ||
      commandA == "set sensitivity") {
    return true;
  }
  // The answer depends on the attached detector, compared by exact class name, so it can change
  // when the detector is exchanged. execute does not repeat this test.
  if (commandA == "set max objects") {
    return !detectorE.empty() &&
           ebs_String(detectorE.get()->pid().nameE) == "vcf_PrecisionDetector";
  }
  return false;
}

const void* vfr_VdeFaceFinder::execute(const ebs_String& commandA,
                                       const void* argPtrA) {
  vfr_SlantSearch slant{slantStartAngleDegE, slantStepAngleDegE, slantStepsE};
  // The roll and region helpers get the command first; what neither takes falls through to the
  // detector commands and finally to the base class.
  if (slant.execute(commandA, argPtrA, kFinderExecute) ||
      vfr_regionCommand(commandA, argPtrA, kFinderExecute, scanRegionE)) {
    return nullptr;
  }
  if (commandA == "set range") {
    const float* v =
        vfr_commandArguments<float>(argPtrA, commandA, kFinderExecute);
    // The upper limit never drops below the lower: 60 and 30 become 60 to 60.
    detector(kFinderExecute).setRange(v[0], std::max(v[0], v[1]));
  } else if (commandA == "set sensitivity") {
    detector(kFinderExecute)
        .setSensitivity(
            *vfr_commandArguments<float>(argPtrA, commandA, kFinderExecute));
  } else if (commandA == "set max objects") {
    detector(kFinderExecute)
        .setMaxObjects(
            *vfr_commandArguments<float>(argPtrA, commandA, kFinderExecute));
  } else {
    return epi_Module::execute(commandA, argPtrA);
  }
  return nullptr;
}

void vfr_VdeFaceFinder::inProcess() const {
  vde_Detector& found = detector(kFinderInProcess);
  savedInputE.reference(dcrE.entries());
  // Works on the saved set, so it has to follow the line that fills it.
  epi_CommonDCR::detectionReset(savedInputE);
  // Declared in this scope so that whatever vde_moduleImage puts into it lives as long as the
  // input reference is used.
  ebs_ObjectPtr holder;
  const eim_Image& input =
      vde_moduleImage(dcrE.entries(), allowColorE, holder, kFinderInProcess);
  // The second argument is the span, not the end: start -20 with 5 steps of 10 passes -20 and 40.
  // Without slant steps the range is set to 0, which clears one left by an earlier run. The result
  // tells whether the detector handles the rolls itself.
  const bool detectorRolls =
      slantStepsE > 0
          ? found.setRollRange(slantStartAngleDegE,
                               float(slantStepsE - 1) * slantStepAngleDegE)
          : found.setRollRange(0, 0);
  if (slantStepsE <= 0 || detectorRolls) {
    found.process(input, scanRegionE, detectionsE);
  } else {
    selfRotate(found);
  }
  orderE = detectionsE.indexArrSorted(ebs_DESCEND);
  orderE.shrink(false);
  // A negative best activity leaves a single candidate in the order, so a run with any detections
  // still delivers one face. If the best is not negative, weaker negative ones stay in the order
  // too.
  if (orderE.size() > 0 && detectionsE[orderE[0]].actE < 0) {
    orderE.size(1, true);
  }
  nextOutputE = 0;
}

// Searches the rolls by turning the grey main image once per step and merging the detections.
// Color and scan regions are refused before any work is done.
void vfr_VdeFaceFinder::selfRotate(const vde_Detector& detectorA) const {
  if (allowColorE) {
    throw ert_Error(
        "%s:\nDetectors with external roll handling do not support color. Set "
        "allowColorE = false",
        kFinderInProcess);
  }
  // Tests the area, so a region with zero width or height counts as unset, while 100 by 50 gives
  // 5000 and throws. The cast makes the multiplication 64 bits wide.
  if (int64(scanRegionE.vecMaxE.xE - scanRegionE.vecMinE.xE) *
          (scanRegionE.vecMaxE.yE - scanRegionE.vecMinE.yE) !=
      0) {
    throw ert_Error(
        "%s:\nDetectors with external roll handling do not support "
        "scan-sub-regions. Set region to (0,0,0,0)",
        kFinderInProcess);
  }
  const eim_ByteImage& main = vfr_mainByteImage(dcrE, kFinderInProcess);
  // The step lists are created anew only if the number of steps has changed.
  if (stepDetectionsE.size() != slantStepsE) {
    stepDetectionsE.size(slantStepsE);
    stepDetectionsE.init(ebs_classOf<vde_DET_INFO_ARR_ID>());
  }
  const int32 w = detectorA.patchWidth(), h = detectorA.patchHeight();
  const float a0 = float(double(slantStartAngleDegE) * kPi / 180);
  const float d = float(double(slantStepAngleDegE) * kPi / 180);
  detectionsE.size(0, false);
  for (int32 i = 0; i < slantStepsE; ++i) {
    const float ai = float(i) * d + a0;
    // Must run before process, which searches workImageE; the mapping it returns belongs to this
    // step's angle only.
    const ets_Float2DAlt toWork = vfr_turnStep(main, workImageE, ai);
    auto& list = static_cast<vde_DetInfoArr&>(stepDetectionsE.object(i));
    detectorA.process(workImageE, scanRegionE, list);
    // Detections carry the roll in degrees with the opposite sign of the turn: an image turned by
    // 10 degrees (0.175) gives -10.
    const float roll = float(double(ai) * -180.0 / kPi);
    for (int32 k = 0; k < list.size(); ++k) {
      vde_DetInfo& info = list[k];
      // info refers into the step's list, so the window there is converted as well; the roll is
      // set only in the copy that joins the merged list.
      info.ulsE = vfr_unturnedWindow(info.ulsE, toWork, w, h);
      vde_DetInfo copy = info;
      copy.rollE = roll;
      detectionsE.add(copy);
    }
  }
  // Removes repeated finds of one face at different steps. inProcess sorts afterwards, so its
  // indices refer to the thinned list.
  detectionsE.removeOverlaps(0.25f, w, h);
}

// Prefers the graph the detector makes itself. Otherwise the reference graph chosen by gdxE is
// placed in the window, and only then does poseA matter.
void vfr_VdeFaceFinder::placeGraph(const vde_Detector& detectorA,
                                   const vde_DetInfo& infoA, bool poseA,
                                   egp_SpatialGraph& graphA) const {
  if (detectorA.createGraph(infoA, graphA)) return;
  graphA = detectorA.refGraph(infoA.gdxE);
  // rollE already has the sign that turns the graph back, so only the unit changes: -10 degrees
  // become -0.175. The pose matrix below gets the angles as stored.
  vfr_placeGraph(graphA, infoA.ulsE, float(double(infoA.rollE) * kPi / 180),
                 detectorA.patchWidth(), detectorA.patchHeight());
  if (poseA) {
    graphA.principalMatE = vde_poseMat(
        ets_Float3DVec(infoA.tiltE, infoA.panE, infoA.rollE),
        vde_EULER_CONVENTION_0);
  }
}

// Puts the next detection into the carrier, or leaves the carrier alone when none remain.
void vfr_VdeFaceFinder::outProcess() const {
  if (nextOutputE >= orderE.size()) return;
  const vde_Detector& found = detector(kFinderOutProcess);
  const vde_DetInfo info = detectionsE[orderE[nextOutputE]];
  egp_SpatialGraph graph;
  placeGraph(found, info, true, graph);
  vfr_deliverFace(dcrE, savedInputE, info.actE, info.ulsE, found.patchWidth(),
                  found.patchHeight(), graph);
  // Readers of the pose entry depend on this order: tilt, pan, roll, then a constant 1.
  ebs_FloatArr pose;
  pose.add(info.tiltE);
  pose.add(info.panE);
  pose.add(info.rollE);
  pose.add(1.0f);
  dcrE.set(epi_POSE_INFO, pose);
  if (placeGraphListIntoDcrE) {
    auto& list = static_cast<ebs_ObjectList&>(
        dcrE.set(epi_GRAPH_LIST, ebs_classOf<ebs_OBJECT_LIST_ID>()));
    // Emptied first because the loop appends, and the full list is built again with each delivered
    // face.
    list.free();
    for (int32 k = 0; k < orderE.size(); ++k) {
      const vde_DetInfo& positive = detectionsE[orderE[k]];
      // Only activities above 0 enter the list, though others may be delivered: 0.8, 0.3 and -0.1
      // make three deliveries but two graphs. The negated comparison skips NaN as well.
      if (!(positive.actE > 0)) continue;
      auto& added = static_cast<egp_SpatialGraph&>(
          list.add(ebs_classOf<egp_SPATIAL_GRAPH_ID>()));
      placeGraph(found, positive, false, added);
    }
  }
  // Advanced only after everything is in place, so a call that throws leaves the same detection
  // for the next one.
  ++nextOutputE;
}

esm_OutStream& vfr_VdeFaceFinder::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, true);
  finderFields(*this, [&](const char* labelA, const auto& valueA, int32) {
    epi_cnv::put(outA, labelA, valueA);
  });
  return outA;
}

// Works on a copy that replaces this finder only after a complete read. An older stream lacks the
// later fields, which then keep their current values rather than defaults.
esm_InStream& vfr_VdeFaceFinder::readData(esm_InStream& inA) {
  vfr_VdeFaceFinder read(*this);
  read.readModuleHeader(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  finderFields(read, [&](const char* labelA, auto& valueA, int32 sinceA) {
    if (version >= sinceA) epi_cnv::get(inA, labelA, valueA);
  });
  *this = read;
  return inA;
}
