/*
 * Supplies the base class behaviour of features. Scoring a raw patch or a sample is reduced to the
 * overload that takes the mean and inverse deviation, which the concrete class provides. The
 * remaining operations throw an error naming the object's actual class, so a subclass overrides
 * only what it supports.
 */
#include "Kernel/common/src/integral_image_detectors/Feature.h"

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"
#include "Kernel/common/src/integral_image_detectors/Sample.h"

const egp_SpatialGraph& vpf_Feature::graph() const {
  throw ert_Error("%s:\nfunction is not implemented in %s",
                  "const egp_SpatialGraph& vpf_Feature::graph() const",
                  pid().nameE);
}

float vpf_Feature::activity(const uint32*, int32, float) const {
  throw ert_Error(
      "%s:\nfunction is not implemented in '%s'",
      "float vpf_Feature::activity( const uint32* iPatchA, int32 iWidthA, "
      "float invDevA ) const",
      pid().nameE);
}

// Computes the window's statistics from the pixels first. If the subclass refuses the
// four-argument overload, its error passes through to the caller.
float vpf_Feature::activity(const uint8* patchA, int32 imageWidthA) const {
  float avg = 0.0f;
  float invDev = 0.0f;
  vpf_windowStats(patchA, imageWidthA, patchWidth(), patchHeight(), avg,
                  invDev);
  return activity(patchA, imageWidthA, avg, invDev);
}

float vpf_Feature::activity(const vpf_Sample& sampleA) const {
  // The product is formed in 64 bits, as 65536 x 65536 would overflow 32.
  const int64 wanted = int64(patchWidth()) * patchHeight();
  // The signs are checked separately because two negative sides, such as -8 x -6, would give a
  // plausible 48.
  if (patchWidth() < 0 || patchHeight() < 0 || sampleA.dataE.size() != wanted) {
    throw ert_Error(
        "%s:\nsample of %i bytes for a %i x %i patch",
        "float vpf_Feature::activity( const vpf_Sample& sampleA ) const",
        sampleA.dataE.size(), patchWidth(), patchHeight());
  }
  // Sample rows lie without gaps, so the patch width is also the stride. The statistics stored
  // with the sample are used as they are, not recomputed.
  return activity(sampleA.dataE.arrPtrE, patchWidth(), sampleA.avgE,
                  sampleA.invDevE);
}

namespace {

// Shared by the four turning methods; signatureA names the method in the message.
[[noreturn]] void notImplemented(const char* signatureA,
                                 const ebs_Object& objectA) {
  throw ert_Error("%s:\nFunction is not implemented in %s", signatureA,
                  objectA.pid().nameE);
}

}  // namespace

void vpf_Feature::rotateRight90() {
  notImplemented("void vpf_Feature::rotateRight90()", *this);
}
void vpf_Feature::rotateLeft90() {
  notImplemented("void vpf_Feature::rotateLeft90()", *this);
}
void vpf_Feature::mirrorX() {
  notImplemented("void vpf_Feature::mirrorX()", *this);
}
void vpf_Feature::mirrorY() {
  notImplemented("void vpf_Feature::mirrorY()", *this);
}
