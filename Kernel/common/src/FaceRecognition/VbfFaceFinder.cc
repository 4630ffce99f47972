/*
 * Finds faces in the carrier's main byte image with an attached bit-image detector and hands them
 * out one at a time. inProcess runs the detector once, or once per slant step on a turned copy of
 * the image, and gathers windows, activities and rolls in three parallel lists with a sorted index
 * over them. Each outProcess call then delivers the next face of that index, so it depends on a
 * preceding inProcess and on the detector still being attached. The results are mutable members
 * shared by these two const methods; execute and the stream methods deal with the settings.
 */
#include "Kernel/common/src/FaceRecognition/VbfFaceFinder.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FaceFinding.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"
#include "Kernel/common/src/bit_image_detectors/Detector.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"

namespace {

const char kVbfInProcess[] = "void vfr_VbfFaceFinder::inProcess() const";
const char kVbfOutProcess[] = "void vfr_VbfFaceFinder::outProcess() const";
const char kVbfExecute[] =
    "const void* vfr_VbfFaceFinder::execute( const ebs_String& commandA, "
    "const void* argPtrA )";
const double kVbfPi = 3.14159265358979323846;

}  // namespace

// Copies the settings only. Result lists, order, output position and work buffers stay those of
// the target, so an assigned finder needs its own inProcess before its results match the new
// settings.
vfr_VbfFaceFinder& vfr_VbfFaceFinder::operator=(
    const vfr_VbfFaceFinder& finderA) {
  if (this == &finderA) return *this;
  epi_Module::operator=(finderA);
  detectorE = finderA.detectorE;
  slantStartAngleDegE = finderA.slantStartAngleDegE;
  slantStepAngleDegE = finderA.slantStepAngleDegE;
  slantStepsE = finderA.slantStepsE;
  return *this;
}

// Fetches the attached object as a vbf_Detector or throws. Both the class id and the dynamic_cast
// must agree; signatureA names the calling method in the message.
vbf_Detector& vfr_VbfFaceFinder::detector(const char* signatureA) const {
  if (detectorE.empty()) throw ert_Error("%s:\ndetector is missing", signatureA);
  ebs_Object* object = detectorE.get();
  auto* found = object->is(vbf_DETECTOR_ID) ? dynamic_cast<vbf_Detector*>(object)
                                            : nullptr;
  if (found == nullptr) {
    throw ert_Error(
        "%s:\nincorrect detector attached (%s); must inherit vbf_Detector\nYou "
        "might want to use vfr_VdeFaceFinder instead of this class\n",
        signatureA, object->pid().nameE);
  }
  return *found;
}

bool vfr_VbfFaceFinder::executes(const ebs_String& commandA) const {
  return commandA == "set range" || commandA == "set roll" ||
         commandA == "set roll step range";
}

const void* vfr_VbfFaceFinder::execute(const ebs_String& commandA,
                                       const void* argPtrA) {
  vfr_SlantSearch slant{slantStartAngleDegE, slantStepAngleDegE, slantStepsE};
  if (slant.execute(commandA, argPtrA, kVbfExecute)) return nullptr;
  if (!(commandA == "set range")) return epi_Module::execute(commandA, argPtrA);
  const float* v = vfr_commandArguments<float>(argPtrA, commandA, kVbfExecute);
  // An upper limit below the lower one is raised to it: arguments 40 and 20 set the range 40 to
  // 40.
  detector(kVbfExecute).setRange(v[0], std::max(v[0], v[1]));
  return nullptr;
}

void vfr_VbfFaceFinder::inProcess() const {
  const vbf_Detector& found = detector(kVbfInProcess);
  // Kept for outProcess, which passes this set to vfr_deliverFace with each face.
  savedInputE.reference(dcrE.entries());
  const eim_ByteImage& image = vfr_mainByteImage(dcrE, kVbfInProcess);
  if (slantStepsE <= 0) {
    found.process(image, positionsE, activitiesE);
    // Without slant steps each roll is 0, but the list still needs one entry per activity because
    // outProcess indexes all three lists alike.
    rollsE.size(activitiesE.size(), false);
    rollsE.init(0.0f);
  } else {
    // The per-step result sets are rebuilt only when the step count changes; otherwise the
    // containers of the last run are used again.
    if (stepResultsE.size() != slantStepsE) {
      stepResultsE.size(slantStepsE);
      stepResultsE.init(ebs_classOf<ebs_OBJECT_SET_ID>());
    }
    const int32 w = found.patchWidth(), h = found.patchHeight();
    // Degrees become radians here: start -20 and step 10 give a0 = -0.349 and d = 0.175, so step i
    // = 2 works at about 0.
    const float a0 = float(double(slantStartAngleDegE) * kVbfPi / 180);
    const float d = float(double(slantStepAngleDegE) * kVbfPi / 180);
    // The loop below appends, so the results of the last run have to go first.
    positionsE.size(0, false);
    activitiesE.size(0, false);
    rollsE.size(0, false);
    for (int32 i = 0; i < slantStepsE; ++i) {
      const float ai = float(i) * d + a0;
      auto& step = static_cast<ebs_ObjectSet&>(stepResultsE.object(i));
      auto& stepPositions = static_cast<ets_Float3DVecArr&>(
          step.set(0, ebs_classOf<ets_FLOAT3D_VEC_ARR_ID>()));
      auto& stepActivities =
          static_cast<ebs_FloatArr&>(step.set(1, ebs_classOf<ebs_FLOAT_ARR_ID>()));
      // Fills workImageE with the image turned by ai, so it must precede process. The returned
      // mapping is needed below to bring each window back into the main image.
      const ets_Float2DAlt toWork = vfr_turnStep(image, workImageE, ai);
      found.process(workImageE, stepPositions, stepActivities);
      for (int32 k = 0; k < stepPositions.size(); ++k) {
        vbf_add(positionsE, vfr_unturnedWindow(stepPositions[k], toWork, w, h));
        // A window without an activity counts as 0, which keeps the three lists equally long.
        activitiesE.add(k < stepActivities.size() ? stepActivities[k] : 0.0f);
        rollsE.add(ai);
      }
    }
    // One face may respond at several neighbouring steps. Thinning must come before the sort,
    // because it changes the lists that orderE points into.
    vde_removeOverlaps(0.25f, w, h, positionsE, activitiesE, rollsE);
  }
  orderE = activitiesE.indexArrSorted(ebs_DESCEND);
  orderE.shrink(false);
  // If even the best activity is negative, only that detection is kept: -0.5 and -0.2 leave just
  // -0.2. With a best of 0 or more nothing is cut, so 0.8 and -0.1 both stay.
  if (orderE.size() > 0 && activitiesE[orderE[0]] < 0) orderE.size(1, true);
  nextOutputE = 0;
}

// Delivers one face per call, best first; once the order is used up it returns without touching
// the carrier.
void vfr_VbfFaceFinder::outProcess() const {
  if (nextOutputE >= orderE.size()) return;
  const vbf_Detector& found = detector(kVbfOutProcess);
  // The position advances before delivery, so a detection whose delivery throws is not tried again
  // by the next call.
  const int32 k = orderE[nextOutputE++];
  if (k < 0 || k >= positionsE.size() || k >= activitiesE.size() ||
      k >= rollsE.size()) {
    throw ert_Error("%s:\ndetection %i is gone", kVbfOutProcess, k);
  }
  const ets_Float3DVec uls = positionsE[k];
  egp_SpatialGraph graph(found.refGraph());
  // rollsE holds the angle the image was turned by; the negated angle turns the graph back. Only
  // the local copy of the reference graph is moved.
  vfr_placeGraph(graph, uls, -rollsE[k], found.patchWidth(),
                 found.patchHeight());
  vfr_deliverFace(dcrE, savedInputE, activitiesE[k], uls, found.patchWidth(),
                  found.patchHeight(), graph);
}

esm_OutStream& vfr_VbfFaceFinder::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), kVersion, true);
  vfr_finderHeadFields(*this, [&](const char* labelA, const auto& valueA, int32) {
    epi_cnv::put(outA, labelA, valueA);
  });
  return outA;
}

// Reads into a copy and assigns at the end, so an exception on the way leaves this finder
// unchanged. Fields newer than the stored version are not read and keep the values this finder had
// before.
esm_InStream& vfr_VbfFaceFinder::readData(esm_InStream& inA) {
  vfr_VbfFaceFinder read(*this);
  read.readModuleHeader(inA);
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  vfr_finderHeadFields(read, [&](const char* labelA, auto& valueA, int32 sinceA) {
    if (version >= sinceA) epi_cnv::get(inA, labelA, valueA);
  });
  *this = read;
  return inA;
}
