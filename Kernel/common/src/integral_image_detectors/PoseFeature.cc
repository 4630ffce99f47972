/*
 * Runs a list of pyramid features as one detector channel over a roll interval. init turns the
 * stored list into the active features for that interval; scan hands each of them the same
 * scanner, then merges the overlapping hits and refines their rolls. The list, the interval and
 * the initializedE flag tie the methods together: assignment, mirrorX and a changed interval clear
 * the flag, and scan calls init itself. An active feature may be the very object held in the list,
 * so a roll set on one is seen through the other.
 */
#include "Kernel/common/src/integral_image_detectors/PoseFeature.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/integral_image_detectors/PyramidSatFeature.h"
#include "Kernel/common/src/integral_image_detectors/RollEstimator.h"

namespace {

const char kPoseInit[] = "void vpf_PoseFeature::init() const";
const char kEmpty[] = "%s\n:empty pyramidFeatureList\n";
const char kOnlyPyramid[] = "%s\n:only vpf_PyramidSatFeature is supported\n";

// Entry i of the list as a pyramid feature; null for an empty entry (a
// stored list may hold one) or another class.
vpf_PyramidSatFeature* pyramidOf(const ebs_ObjectList& listA, int32 iA) {
  // The class id is asked before the cast. Callers decide what null means: init and setGraphId
  // throw, compactFeatures skips the entry.
  ebs_Object* object = listA[iA].get();
  return object != nullptr && object->is(vpf_PYRAMID_SAT_FEATURE_ID)
             ? dynamic_cast<vpf_PyramidSatFeature*>(object)
             : nullptr;
}

}  // namespace

vpf_PoseFeature& vpf_PoseFeature::operator=(const vpf_PoseFeature& featureA) {
  if (this == &featureA) return *this;
  pyramidFeatureListE = featureA.pyramidFeatureListE;
  rollEstimatorRefE = featureA.rollEstimatorRefE;
  refId1E = featureA.refId1E;
  refId2E = featureA.refId2E;
  refGraphE = featureA.refGraphE;
  hitLimitE = featureA.hitLimitE;
  mirrorXFlagE = featureA.mirrorXFlagE;
  refDistanceScaleFactorE = featureA.refDistanceScaleFactorE;
  rollStartE = featureA.rollStartE;
  rollRangeE = featureA.rollRangeE;
  // activeE is not copied. The cleared flag makes the next init drop the old entries and build new
  // ones from the list just taken over.
  initializedE = false;
  return *this;
}

namespace {

// The first pyramid feature's window, which every entry shares.
const vpf_Feature& firstEntry(const ebs_ObjectList& listA, const char* sigA) {
  if (listA.size() == 0) throw ert_Error(kEmpty, sigA);
  // The cast of an empty entry gives null, so an empty first entry throws like an object of
  // another class. Any vpf_Feature passes here; init makes the stricter test for pyramid features.
  const auto* feature = dynamic_cast<const vpf_Feature*>(listA[0].get());
  if (feature == nullptr) throw ert_Error(kOnlyPyramid, sigA);
  return *feature;
}

}  // namespace

int32 vpf_PoseFeature::patchWidth() const {
  return firstEntry(pyramidFeatureListE,
                    "int32 vpf_PoseFeature::patchWidth() const")
      .patchWidth();
}

int32 vpf_PoseFeature::patchHeight() const {
  return firstEntry(pyramidFeatureListE,
                    "int32 vpf_PoseFeature::patchHeight() const")
      .patchHeight();
}

float vpf_PoseFeature::activity(const uint8*, int32, float, float) const {
  throw ert_Error("%s:\nfunction is not implemented",
                  "float vpf_PoseFeature::activity( const uint8* patchA, "
                  "int32 imageWidthA, float avgA, float invDevA ) const");
}

void vpf_PoseFeature::init() const {
  if (initializedE) return;
  const int32 n = pyramidFeatureListE.size();
  if (n < 1) throw ert_Error(kEmpty, kPoseInit);
  // init is const for its callers but writes a roll into the stored entries, hence the cast.
  ebs_ObjectList& list = const_cast<ebs_ObjectList&>(pyramidFeatureListE);
  // The whole list is checked before activeE is emptied: a bad entry throws with the previous
  // active features still in place, and the callback below can dereference pyramidOf without a
  // test.
  for (int32 i = 0; i < n; ++i) {
    if (pyramidOf(list, i) == nullptr) throw ert_Error(kOnlyPyramid, kPoseInit);
  }
  activeE.size(0);
  vpf_forRolls(n, rollStartE, rollRangeE,
               [&](int32, int32 indexA, int32 turnsA, float rollA) {
                 vpf_PyramidSatFeature& trained = *pyramidOf(list, indexA);
                 if (turnsA == 0) {
                   // Shared: only its roll changes.
                   activeE.add().ptr(list.objectPtr(indexA));
                   trained.rotate(0, rollA);
                   return;
                 }
                 auto& copy = static_cast<vpf_PyramidSatFeature&>(
                     activeE.add(trained));
                 // init must come before rotate. It fills the copy's arrays, which are what rotate
                 // turns, and marks the copy ready. Without it the first scan would run init and
                 // refill the arrays from the refs after the turn.
                 copy.init();
                 copy.rotate(turnsA, rollA);
               });
  // Set last, so that an exception above leaves the flag clear and the next call builds again.
  initializedE = true;
}

void vpf_PoseFeature::scan(vpf_SatScanner& scannerA, float rollStartA,
                           float rollRangeA, float overlapThrA,
                           float varianceFloorA, vde_DetInfoArr& hitsA,
                           vde_DetInfo& bestA) const {
  // Compared so that a NaN on either side counts as a change.
  if (!(rollStartA == rollStartE)) {
    rollStartE = rollStartA;
    initializedE = false;
  }
  if (!(rollRangeA == rollRangeE)) {
    rollRangeE = rollRangeA;
    initializedE = false;
  }
  init();
  hitsA.free();
  // hitsA starts empty but bestA is not reset: the activity the caller passes in is the bar to
  // beat, across all active features. It can change even when no hit is found and the method
  // returns early below.
  for (int32 i = 0; i < activeE.size(); ++i) {
    static_cast<const vpf_PyramidSatFeature&>(activeE.object(i))
        .scan(scannerA, varianceFloorA, hitsA, bestA);
  }
  if (hitsA.size() == 0) return;
  hitsA.removeOverlapsOfSamePanTilt(overlapThrA, patchWidth(), patchHeight());
  const ebs_Object* estimator = rollEstimatorRefE.get();
  const int32 n = pyramidFeatureListE.size();
  if (n < 1 || estimator == nullptr || !estimator->is(vpf_ROLL_ESTIMATOR_ID)) {
    return;
  }
  // The roll spacing of the trained features in degrees. The double 90.0 keeps the fraction: 4
  // features give 22.5, where an integer division would give 22.
  const float step = float(90.0 / n);
  float scratch = 0;
  for (int32 i = 0; i < hitsA.size(); ++i) {
    vde_DetInfo& record = hitsA[i];
    int32 x = 0, y = 0;
    // The estimator works at scan coordinates, so the record's position is converted first. The
    // record's present roll goes in as the starting value and is replaced; bestA keeps its
    // unrefined roll.
    scannerA.getScanPos(ets_Float2DVec(record.ulsE.xE, record.ulsE.yE), x, y);
    record.rollE = scannerA.rollDeg(
        static_cast<const vpf_RollEstimator&>(*estimator), x, y, record.rollE,
        step, &scratch);
  }
}

void vpf_PoseFeature::compactFeatures() {
  if (pyramidFeatureListE.size() == 0) {
    throw ert_Error(kEmpty, "int32 vpf_PoseFeature::compactFeatures() const");
  }
  for (int32 i = 0; i < pyramidFeatureListE.size(); ++i) {
    if (vpf_PyramidSatFeature* f = pyramidOf(pyramidFeatureListE, i)) {
      f->convertToCompactRectFeature();
    }
  }
}

void vpf_PoseFeature::setGraphId(ebs_ObjectList& graphListA) {
  const char* sig =
      "void vpf_PoseFeature::setGraphId( ebs_ObjectList &graphListA ) const";
  if (pyramidFeatureListE.size() == 0) throw ert_Error(kEmpty, sig);
  for (int32 i = 0; i < pyramidFeatureListE.size(); ++i) {
    vpf_PyramidSatFeature* f = pyramidOf(pyramidFeatureListE, i);
    if (f == nullptr) throw ert_Error(kOnlyPyramid, sig);
    // The ids are kept in the stored entries; turned copies take them over when init copies those
    // entries.
    f->setGraphId(graphListA);
  }
}

void vpf_PoseFeature::mirrorX() {
  // Cleared before the entries change, because the active features were built from the unmirrored
  // ones.
  initializedE = false;
  for (int32 i = 0; i < pyramidFeatureListE.size(); ++i) {
    auto* f = dynamic_cast<vpf_Feature*>(pyramidFeatureListE[i].get());
    if (f != nullptr) f->mirrorX();
  }
  // With ref id 2 at 45, ref id 1 goes from 0 to 1 or from 1 to 0; other pairs stay as they are.
  if (refId2E == 45 && (refId1E == 0 || refId1E == 1)) refId1E = 1 - refId1E;
  // patchWidth throws on an empty list, so an empty feature cannot be mirrored.
  vpf_mirrorGraph(refGraphE, float(patchWidth()));
  // A mirrored copy must not ask for a mirrored copy of its own.
  mirrorXFlagE = false;
  init();
}

esm_OutStream& vpf_PoseFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "pyramid feature list = ", pyramidFeatureListE);
  esm_writeAligned(outA, "roll estimator ref = ", rollEstimatorRefE);
  esm_writeAligned(outA, "ref id 1 = ", refId1E);
  esm_writeAligned(outA, "ref id 2 = ", refId2E);
  esm_writeAligned(outA, "ref graph = ", refGraphE);
  esm_writeAligned(outA, "hit limit = ", hitLimitE);
  esm_writeAligned(outA, "mirror X flag = ", mirrorXFlagE);
  esm_writeAligned(outA, "ref distance scale factor = ", refDistanceScaleFactorE);
  return outA;
}

esm_InStream& vpf_PoseFeature::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Read into a copy: fields that an older version lacks keep this object's values, and an
  // exception halfway leaves this object unchanged. The closing assignment also clears
  // initializedE, so the new list gets new active features.
  vpf_PoseFeature read(*this);
  esm_readField(inA, "pyramid feature list", read.pyramidFeatureListE);
  esm_readField(inA, "roll estimator ref", read.rollEstimatorRefE);
  esm_readField(inA, "ref id 1", read.refId1E);
  esm_readField(inA, "ref id 2", read.refId2E);
  esm_readField(inA, "ref graph", read.refGraphE);
  esm_readField(inA, "hit limit", read.hitLimitE);
  if (version >= 102) {
    esm_readField(inA, "mirror X flag", read.mirrorXFlagE);
    esm_readField(inA, "ref distance scale factor", read.refDistanceScaleFactorE);
  }
  *this = read;
  return inA;
}
