/*
 * Runs an optional byte-patch feature as a last stage behind the bit stages of the base detector.
 * checkInit tests the configured feature's class and size and publishes it in patchStageE;
 * finalStage later casts that pointer without a test, so it depends on checkInit having run first.
 * Both rely on the scanner being a vpf_Scanner, which each constructor installs before it copies
 * settings. The surviving windows stay in the shared arrays hitsE and hitActsE, which finalStage
 * compacts in place.
 */
#include "Kernel/common/src/integral_image_detectors/ScanDetector.h"

#include <cfloat>
#include <memory>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"

namespace {

const char kDetectorInit[] = "void vpf_ScanDetector::init() const";

// Returns null both for a null object and for one of another class, so the caller needs a single
// test.
const vpf_Feature* asPatchFeature(const ebs_Object* objectA) {
  return objectA != nullptr && objectA->is(vpf_FEATURE_ID)
             ? dynamic_cast<const vpf_Feature*>(objectA)
             : nullptr;
}

}  // namespace

vpf_ScanDetector::vpf_ScanDetector() {
  // patchScanner() casts the base's scanner to vpf_Scanner without a test, so one must be in place
  // from construction on.
  useScanner(std::unique_ptr<vbf_Scanner>(new vpf_Scanner()));
}

vpf_ScanDetector::vpf_ScanDetector(const vpf_ScanDetector& detectorA)
    : ert_RefCounter(), ebs_Stored() {
  useScanner(std::unique_ptr<vbf_Scanner>(new vpf_Scanner()));
  operator=(detectorA);
}

vpf_ScanDetector::vpf_ScanDetector(const ebs_Object& objectA) {
  useScanner(std::unique_ptr<vbf_Scanner>(new vpf_Scanner()));
  operator=(objectA);
}

vpf_ScanDetector& vpf_ScanDetector::operator=(const vpf_ScanDetector& detectorA) {
  if (this == &detectorA) return *this;
  vbf_ScanDetector::operator=(detectorA);
  // patchStageE is not copied here; checkInit derives it from patchFeatureE.
  patchFeatureE = detectorA.patchFeatureE;
  return *this;
}

vpf_ScanDetector& vpf_ScanDetector::operator=(const vbf_ScanDetector& detectorA) {
  if (this == &detectorA) return *this;
  vbf_ScanDetector::operator=(detectorA);
  // Stores the source's effective size, which may come from its stage feature: a 10 x 12 stage
  // gives 10 and 12 here.
  patchWidthE = detectorA.patchWidth();
  patchHeightE = detectorA.patchHeight();
  // The source's ref graph when it has one.
  const ebs_Object* graph = refGraphE.get();
  if (graph != nullptr && !graph->is(egp_SPATIAL_GRAPH_ID)) refGraphE.free();
  minScaleInUseE = -1;
  maxScaleInUseE = -1;
  patchFeatureE.free();
  return *this;
}

ebs_Object& vpf_ScanDetector::operator=(const ebs_Object& objectA) {
  // The own class is tried first, since the bit-image branch would drop the patch feature.
  if (const auto* same = as<vpf_ScanDetector>(objectA, vpf_SCAN_DETECTOR_ID)) {
    return operator=(*same);
  }
  if (const auto* bits = as<vbf_ScanDetector>(objectA, vbf_SCAN_DETECTOR_ID)) {
    return operator=(*bits);
  }
  // Throws, so no return follows.
  cannotConvert(objectA);
}

void vpf_ScanDetector::checkInit() const {
  // Cleared first, so an empty feature or a failed check leaves no earlier stage behind for
  // finalStage.
  patchStageE = ebs_ObjectPtr();
  if (patchFeatureE.empty()) return;
  const vpf_Feature* feature = asPatchFeature(patchFeatureE.get());
  if (feature == nullptr) {
    throw ert_Error("%s:\nthe patch feature '%s' is no vpf_Feature", kDetectorInit,
                    patchFeatureE.get()->pid().nameE);
  }
  // A larger (or empty or negative) patch feature would read outside the
  // work image.
  const int32 w = feature->patchWidth(), h = feature->patchHeight();
  if (w < 1 || w > scanner().patchWidthE) {
    throw ert_Error("%s:\npatch width inconsistent", kDetectorInit);
  }
  if (h < 1 || h > scanner().patchHeightE) {
    throw ert_Error("%s:\npatch height inconsistent", kDetectorInit);
  }
  // Set only after the class and size checks have passed.
  patchStageE = patchFeatureE.ptr();
}

void vpf_ScanDetector::finalStage(Candidate& bestA) const {
  // Without hits bestA keeps the candidate of the bit stages.
  if (patchStageE.isNull() || hitsE.size() == 0) return;
  const vpf_Feature& feature = static_cast<const vpf_Feature&>(*patchStageE);
  // The windows are read in place: a hit's full-image index is its byte
  // window's first pixel, rows a work-image width apart.
  const vpf_Scanner& scanner = patchScanner();
  const uint8* work = scanner.workImage().arrPtrE;
  const int32 rowStep = scanner.bitWidth();
  // Restarts the search, so that bit-stage activities do not compete with logits.
  bestA.roundBestE = -FLT_MAX;
  int32 kept = 0;
  for (int32 i = 0; i < hitsE.size(); ++i) {
    const int32 index = hitsE[i];
    const float l = float(vpf_logit(feature.activity(work + index, rowStep)));
    // A logit of exactly 0 fails. Activity 0.3 with logit 0.5 becomes 0.4. As kept never exceeds
    // i, the writes cannot overwrite a hit still to be read.
    if (l > 0) {
      hitActsE[kept] = (hitActsE[i] + l) * 0.5f;
      hitsE[kept] = index;
      ++kept;
    }
    // Survivors take part too; on equal logits the earlier window stays.
    if (l > bestA.roundBestE) {
      bestA.roundBestE = l;
      bestA.roundIndexE = index;
    }
  }
  hitsE.size(kept, true);
  hitActsE.size(kept, true);
}

esm_OutStream& vpf_ScanDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  writeSettings(outA, "bit feature =   ");
  esm_writeAligned(outA, "patch feature = ", patchFeatureE);
  return outA;
}

esm_InStream& vpf_ScanDetector::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Reading goes into a copy, so an exception on the way leaves this detector unchanged.
  vpf_ScanDetector read(*this);
  // The one layout holds every field the bit-image detector's newest has.
  read.readSettings(inA, vbf_ScanDetector::kVersion, "bit feature");
  esm_readField(inA, "patch feature", read.patchFeatureE);
  *this = read;
  return inA;
}
