/*
 * Drives a face tracker from the module's in() and out() calls. inProcess() runs the tracker once
 * and fills tracksE, cursorE and workingSetE; each outProcess() then turns the record at cursorE
 * into an output and moves on, so the three belong together until the next in(). Commands go
 * through tracker(), which checks the attached object on each use. Copying and reading both end in
 * update(), because a newly attached tracker has not yet been given the shared data.
 */
#include "Kernel/common/src/detector_interfaces/TrackerModule.h"

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/detector_interfaces/ModuleOutput.h"
#include "Kernel/common/src/processing_modules/Types.h"

namespace {

// These signatures open the error texts, so a failure names the entry point that was called, not
// the helper that found it.
const char kTrackerInProcess[] = "void vde_TrackerModule::inProcess() const";
const char kTrackerExecute[] =
    "const void* vde_TrackerModule::execute( const ebs_String& commandA, "
    "const void* argPtrA )";

}  // namespace

vde_TrackerModule& vde_TrackerModule::operator=(
    const vde_TrackerModule& moduleA) {
  if (this == &moduleA) return *this;
  // The base part comes first; tracksE, cursorE and workingSetE are left out because they belong
  // to this module's own last in().
  epi_Module::operator=(moduleA);
  trackerE = moduleA.trackerE;
  sharedDataE = moduleA.sharedDataE;
  passColorImageE = moduleA.passColorImageE;
  allowRegionChangeE = moduleA.allowRegionChangeE;
  allowRollChangeE = moduleA.allowRollChangeE;
  allowPanChangeE = moduleA.allowPanChangeE;
  allowTiltChangeE = moduleA.allowTiltChangeE;
  allowSensitivityChangeE = moduleA.allowSensitivityChangeE;
  allowSmoothnessChangeE = moduleA.allowSmoothnessChangeE;
  allowQualityChangeE = moduleA.allowQualityChangeE;
  boxParamE = moduleA.boxParamE;
  // The copied tracker must be given this module's shared data, so this runs after both references
  // are set.
  update();
  return *this;
}

void vde_TrackerModule::collectivate() {
  // Without a tracker there is nothing to forward and no error is raised, unlike in tracker().
  if (!trackerE.empty()) trackerE.get()->collectivate();
}

void vde_TrackerModule::freeTempData() {
  if (!trackerE.empty()) trackerE.get()->freeTempData();
}

void vde_TrackerModule::update() {
  if (sharedDataE.empty() || trackerE.empty()) return;
  // An object of another class is passed over quietly here; tracker() reports it once the module
  // is used.
  if (!trackerE.get()->is(vde_TRACKER_ID)) return;
  if (auto* t = dynamic_cast<vde_Tracker*>(trackerE.get())) {
    t->registerShared(*sharedDataE.get());
  }
}

vde_Tracker& vde_TrackerModule::tracker(const char* signatureA) const {
  if (trackerE.empty()) throw ert_Error("%s:\ndetector is missing", signatureA);
  ebs_Object* object = trackerE.get();
  // The class id is tested first, then the cast supplies the typed pointer. Failing either one
  // ends in the same error below, which names the class of the attached object.
  vde_Tracker* t = object->is(vde_TRACKER_ID) ? dynamic_cast<vde_Tracker*>(object)
                                              : nullptr;
  if (t == nullptr) {
    throw ert_Error("%s:\nincorrect tracker attached (%s); must be vde_Tracker",
                    signatureA, object->pid().nameE);
  }
  return *t;
}

void vde_TrackerModule::inProcess() const {
  // Fetched first, so a missing or wrong tracker fails before the working set is touched.
  vde_Tracker& t = tracker(kTrackerInProcess);
  workingSetE.reference(dcrE.entries());
  // Detection results are reset in the working set, from which outProcess() later builds each
  // output.
  epi_CommonDCR::detectionReset(workingSetE);
  // Declared out here so that it outlives the use of image in process().
  ebs_ObjectPtr holder;
  const eim_Image& image =
      vde_moduleImage(workingSetE, passColorImageE, holder, kTrackerInProcess);
  const double time =
      dcrE.contains(epi_ACQUISITION_TIME) ? dcrE.acquisitionTime() : -1.0;
  t.process(image, time, tracksE);
  // Rewinds to the first new record. It follows process(), so a throw there leaves the cursor
  // where it was.
  cursorE = 0;
}

void vde_TrackerModule::outProcess() const {
  // The cursor stays at the end, so further calls keep answering not ready until the next in(). A
  // frame without tracks lands here at once.
  if (cursorE >= tracksE.size()) {
    dcrE.ready(false);
    dcrE.confidence(0);
    return;
  }
  const vde_TrackInfo track = tracksE[cursorE];
  const ets_FloatRect box = boxParamE.box(track.graphE);
  // Gives the carrier its own entry set before the first entry is changed, which keeps earlier
  // outputs intact.
  vde_freshOutput(dcrE, workingSetE);
  // The input may already carry a track id from elsewhere; it is removed before this track's id is
  // set.
  dcrE.remove(epi_TRACK_ID);
  // Maps -1..1 to 0..1: 0.6 becomes 0.8 and -0.2 becomes 0.4. Readiness below tests the unmapped
  // value, so that second track is not ready despite its 0.4.
  dcrE.confidence(float((double(track.confE) + 1.0) * 0.5));
  dcrE.set(epi_TOOLKIT_BOUNDING_BOX, box);
  dcrE.ready(track.confE > 0);
  dcrE.set(epi_MAIN_SPATIAL_GRAPH, track.graphE);
  dcrE.set(epi_TOOLKIT_GRAPH, track.graphE);
  dcrE.set(epi_TRACK_ID, ebs_IntObj(track.idE));
  const ets_Float3DVec angles =
      vde_poseVec(track.graphE.principalMatE, vde_EULER_CONVENTION_1);
  ebs_FloatArr pose;
  pose.size(3, false);
  pose[0] = angles.xE;
  pose[1] = angles.yE;
  pose[2] = angles.zE;
  dcrE.set(epi_POSE_INFO, pose);
  // Advanced last: if a step above throws, the next call tries the same track again.
  ++cursorE;
}

// Tries the module's own commands in turn. A command whose flag is off fails its condition, falls
// through to the end and is treated like an unknown one. The setters' true or false answers are
// not passed on.
const void* vde_TrackerModule::execute(const ebs_String& commandA,
                                       const void* argPtrA) {
  const char* sig = kTrackerExecute;
  if (commandA == "set range" || commandA == "set scale range") {
    const float* v = vde_commandArguments<float>(argPtrA, commandA, sig);
    // The scale setter gets two end points, and an upper end below the lower one is raised to it:
    // {80, 40} is set as 80 to 80.
    tracker(sig).setScaleRange(v[0], vde_larger(v[0], v[1]));
    return nullptr;
  }
  if (allowRollChangeE && commandA == "set roll") {
    const float r = *vde_commandArguments<float>(argPtrA, commandA, sig);
    // One angle stands for a symmetric range, passed as start and width: 30 gives start -30 and
    // width 30 + 30 = 60. For a negative angle the width becomes 0.
    tracker(sig).setRollRange(-r, vde_larger(-r, r) + r);
    return nullptr;
  }
  if (allowRollChangeE && commandA == "set roll range") {
    const float* v = vde_commandArguments<float>(argPtrA, commandA, sig);
    // Takes two end points but passes start and width: {-20, 40} gives -20 and 60, while the
    // reversed {40, -20} gives 40 and 0. Pan and tilt below work the same way.
    tracker(sig).setRollRange(v[0], vde_larger(v[0], v[1]) - v[0]);
    return nullptr;
  }
  if (allowPanChangeE && commandA == "set pan range") {
    const float* v = vde_commandArguments<float>(argPtrA, commandA, sig);
    tracker(sig).setPanRange(v[0], vde_larger(v[0], v[1]) - v[0]);
    return nullptr;
  }
  if (allowTiltChangeE && commandA == "set tilt range") {
    const float* v = vde_commandArguments<float>(argPtrA, commandA, sig);
    tracker(sig).setTiltRange(v[0], vde_larger(v[0], v[1]) - v[0]);
    return nullptr;
  }
  if (allowRegionChangeE && commandA == "set region") {
    const int32* v = vde_commandArguments<int32>(argPtrA, commandA, sig);
    // The four values are xMin, yMin, xMax, yMax. Equal edges pass; a reversed pair is rejected
    // before the tracker is looked up.
    if (v[0] > v[2] || v[1] > v[3]) {
      throw ert_Error(
          "%s:\nInvalid scan region: xMin = %i, yMin = %i, xMax = %i, yMax = %i",
          sig, v[0], v[1], v[2], v[3]);
    }
    tracker(sig).setRegion(ets_IntRect(v[0], v[1], v[2], v[3]));
    return nullptr;
  }
  if (allowSensitivityChangeE && commandA == "set sensitivity") {
    tracker(sig).setSensitivity(*vde_commandArguments<float>(argPtrA, commandA, sig));
    return nullptr;
  }
  if (allowSmoothnessChangeE && commandA == "set smoothness") {
    tracker(sig).setSmoothness(*vde_commandArguments<float>(argPtrA, commandA, sig));
    return nullptr;
  }
  if (allowQualityChangeE && commandA == "set quality") {
    tracker(sig).setQuality(*vde_commandArguments<float>(argPtrA, commandA, sig));
    return nullptr;
  }
  if (commandA == "set max objects") {
    tracker(sig).setMaxTracks(*vde_commandArguments<float>(argPtrA, commandA, sig));
    return nullptr;
  }
  // The base class gets what was not handled above, including commands switched off by their flag.
  return epi_Module::execute(commandA, argPtrA);
}

// Mirrors the conditions in execute(); a command or flag changed there must be changed here too.
// It doesn't look at the tracker, so true does not promise that execute() will succeed.
bool vde_TrackerModule::executes(const ebs_String& commandA) const {
  if (commandA == "set range" || commandA == "set scale range" ||
      commandA == "set max objects") {
    return true;
  }
  if (commandA == "set roll" || commandA == "set roll range") {
    return allowRollChangeE;
  }
  if (commandA == "set pan range") return allowPanChangeE;
  if (commandA == "set tilt range") return allowTiltChangeE;
  if (commandA == "set region") return allowRegionChangeE;
  if (commandA == "set sensitivity") return allowSensitivityChangeE;
  if (commandA == "set smoothness") return allowSmoothnessChangeE;
  if (commandA == "set quality") return allowQualityChangeE;
  return false;
}

esm_OutStream& vde_TrackerModule::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, false);
  esm_writeAligned(outA, "tracker =                  ", trackerE);
  esm_writeAligned(outA, "shared data =              ", sharedDataE);
  esm_writeAligned(outA, "pass color image =         ", passColorImageE);
  esm_writeAligned(outA, "allow region change =      ", allowRegionChangeE);
  esm_writeAligned(outA, "allow roll change =        ", allowRollChangeE);
  esm_writeAligned(outA, "allow pan change =         ", allowPanChangeE);
  esm_writeAligned(outA, "allow tilt change =        ", allowTiltChangeE);
  esm_writeAligned(outA, "allow sensitivity change = ", allowSensitivityChangeE);
  esm_writeAligned(outA, "allow smoothness change =  ", allowSmoothnessChangeE);
  esm_writeAligned(outA, "allow quality change =     ", allowQualityChangeE);
  return esm_writeAligned(outA, "box param =                ", boxParamE);
}

esm_InStream& vde_TrackerModule::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, false);
  // Read aside and taken over at the end: a failed read keeps the module.
  ebs_ObjectRef trackerRef;
  // Starts from the current shared data, which is kept when the stream has none.
  ebs_ObjectRef shared(sharedDataE);
  bool flags[8] = {};
  vde_BoxParam box;
  esm_readField(inA, "tracker", trackerRef);
  // Text shows by its label whether the entry is there; binary has no label, so the version
  // decides.
  if (inA.text() ? inA.take("shared data =") : version >= 102) {
    shared.read(inA);
  }
  // Position k links a label, its flag and the assignment below, and follows the order in
  // writeData(). Moving one entry means moving all of them.
  const char* labels[8] = {"pass color image",        "allow region change",
                           "allow roll change",       "allow pan change",
                           "allow tilt change",       "allow sensitivity change",
                           "allow smoothness change", "allow quality change"};
  for (int k = 0; k < 8; ++k) esm_readField(inA, labels[k], flags[k]);
  esm_readField(inA, "box param", box);
  // From here on the stream is no longer read, so a read error can't leave the module half
  // changed.
  trackerE.swap(trackerRef);
  sharedDataE.swap(shared);
  passColorImageE = flags[0];
  allowRegionChangeE = flags[1];
  allowRollChangeE = flags[2];
  allowPanChangeE = flags[3];
  allowTiltChangeE = flags[4];
  allowSensitivityChangeE = flags[5];
  allowSmoothnessChangeE = flags[6];
  allowQualityChangeE = flags[7];
  boxParamE = box;
  // The tracker just read has not seen the shared data yet.
  update();
  return inA;
}
