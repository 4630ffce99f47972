/*
 * Finds the slant angle of an image window by scoring a list of features on it and taking the
 * angle stored at the index of the highest score. That angle is then adjusted to the mirror code.
 * The two activity methods defined here throw, so the detector gives its answer through
 * slantAngle. Copying, writing and reading carry the parallel arrays together with the inherited
 * scan fields.
 */
#include "Kernel/common/src/RectFeature/SlantDetector.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const double kPi = 3.141592653589793;
const double kHalfPi = 1.5707963267948966;
const double kTwoPi = 6.283185307179586;

// vA rounded to the nearest integer, in 64 bits (NaN gives a value no
// patch fits).
int64 rounded(double vA) {
  if (!(vA > -9.0e18 && vA < 9.0e18)) return INT64_MAX;
  return static_cast<int64>(std::nearbyint(vA));
}

}  // namespace

erf_SlantDetector& erf_SlantDetector::operator=(
    const erf_SlantDetector& detectorA) {
  if (this == &detectorA) return *this;
  assignScanFields(detectorA);
  featureArrE = detectorA.featureArrE;
  thrArrE = detectorA.thrArrE;
  angleArrE = detectorA.angleArrE;
  tagArrE = detectorA.tagArrE;
  return *this;
}

float erf_SlantDetector::activity(const eim_IntImage&, int32, int32,
                                  float) const {
  throw ert_Error(
      "%s:\nFunction is not supported",
      "float erf_SlantDetector::activity( const eim_IntImage& imageA, int32 "
      "xA, int32 yA, float scaleA ) const");
}

// Throws as well, through the overload it calls.
float erf_SlantDetector::activity(const eim_IntImage& imageA,
                                  float scaleA) const {
  return activity(imageA, 0, 0, scaleA);
}

// Returns radians for the window with top-left corner (xA, yA). With no features, or a window
// outside the image, angle and confidence start as 0, but the mirror steps still run: code 2 then
// returns pi.
float erf_SlantDetector::slantAngle(const eim_IntImage& imageA, int32 xA,
                                    int32 yA, float scaleA, uint32 mirrorA,
                                    float* confidenceA) const {
  int32 n = featureArrE.size();
  // The index of the best score is used in angleArrE, so each feature needs an angle; surplus
  // angles are ignored.
  if (angleArrE.size() < n) {
    throw ert_Error(
        "float erf_SlantDetector::slantAngle( const eim_IntImage& imageA, "
        "int32 xA, int32 yA, float scaleA, uint32 mirrorA, float* "
        "confidenceA ) const:\n%i features but %i angles",
        n, angleArrE.size());
  }
  float angle = 0.0f, confidence = 0.0f;
  int64 w = rounded(double(float(patchWidthE) * scaleA));
  int64 h = rounded(double(float(patchHeightE) * scaleA));
  // The comparison is strict: a window of 10 at x = 80 in an image 90 wide is not evaluated.
  if (n > 0 && xA >= 0 && yA >= 0 && xA + w < imageA.width() &&
      yA + h < imageA.height()) {
    ebs_FloatArr scores;
    scores.size(n, false);
    for (int32 j = 0; j < n; ++j) {
      // The cast gives null for an empty entry as well as for an object of another class, so both
      // end in the error.
      auto* feature = dynamic_cast<const erf_Feature*>(featureArrE[j].get());
      if (feature == nullptr) {
        throw ert_Error(
            "float erf_SlantDetector::slantAngle( ... ) const:\nfeature %i is "
            "no erf_Feature",
            j);
      }
      scores[j] = feature->activity(imageA, xA, yA, scaleA, mirrorA);
    }
    angle = angleArrE[scores.maxIndex()];
    // The lead of the best score over the mean: scores 1, 2 and 6 give 6 - 3 = 3, and a single
    // feature gives 0.
    confidence = scores.max() - float(scores.mean());
  }
  if (confidenceA != nullptr) *confidenceA = confidence;
  // The bits apply in the order 1, 2, 4, each to the previous result: code 3 turns 0.5 into -0.5
  // and then into -2.64.
  if (mirrorA & 1) angle = -angle;
  if (mirrorA & 2) {
    // Splitting by sign keeps the result within -pi to pi: 0.5 becomes 2.64 and -0.5 becomes
    // -2.64.
    angle = static_cast<float>(angle >= 0.0f ? kPi - double(angle)
                                             : -kPi - double(angle));
  }
  if (mirrorA & 4) {
    // Below -pi/2 the difference would exceed pi, so a full turn is taken off: -2 gives 3.57 and
    // then -2.71.
    angle = static_cast<float>(double(angle) >= -kHalfPi
                                   ? kHalfPi - double(angle)
                                   : kHalfPi - double(angle) - kTwoPi);
  }
  return angle;
}

esm_OutStream& erf_SlantDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeAligned(outA, "feature arr =          ", featureArrE);
  esm_writeAligned(outA, "thr arr =              ", thrArrE);
  esm_writeAligned(outA, "angle arr =            ", angleArrE);
  // The tags are written as a block, so the label is written separately and only in text form;
  // readData checks for it under the same condition.
  if (outA.text()) outA.write("tag arr = ");
  tagArrE.writeBlock(outA);
  if (outA.text()) esm_endl(outA);
  esm_writeAligned(outA, "ref cluster =          ", refClusterE);
  esm_writeAligned(outA, "ref id arr =           ", refIdArrE);
  esm_writeAligned(outA, "patch width =          ", patchWidthE);
  esm_writeAligned(outA, "patch height =         ", patchHeightE);
  return esm_writeAligned(outA, "preferred scan param = ",
                          preferredScanParamE);
}

esm_InStream& erf_SlantDetector::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  erf_SlantDetector fresh;
  esm_readField(inA, "feature arr", fresh.featureArrE);
  esm_readField(inA, "thr arr", fresh.thrArrE);
  esm_readField(inA, "angle arr", fresh.angleArrE);
  if (inA.text()) inA.check("tag arr =");
  fresh.tagArrE.readBlock(inA);
  esm_readField(inA, "ref cluster", fresh.refClusterE);
  esm_readField(inA, "ref id arr", fresh.refIdArrE);
  esm_readField(inA, "patch width", fresh.patchWidthE);
  esm_readField(inA, "patch height", fresh.patchHeightE);
  esm_readField(inA, "preferred scan param", fresh.preferredScanParamE);
  // Each entry is checked before the assignment to this object, and an empty one is reported as
  // "(none)".
  for (int32 j = 0; j < fresh.featureArrE.size(); ++j) {
    const ebs_Object* object = fresh.featureArrE[j].get();
    if (dynamic_cast<const erf_Feature*>(object) == nullptr) {
      inA.parseError("erf_SlantDetector::read: feature %i of class '%s' is no "
                     "erf_Feature",
                     j, object == nullptr ? "(none)" : object->pid().nameE);
    }
  }
  *this = fresh;
  return inA;
}
