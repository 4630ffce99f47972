/*
 * Places one upright window on a face and turns the activity of a single feature there into a
 * score. The rigid fit of the reference graph gives scale, roll and position; the roll is turned
 * back about the window centre, and the scanner is then sent to the resulting corner at the fitted
 * scale. With the subimage option the scanner works on an equalised crop, and the corner is
 * shifted into crop coordinates. No state is kept between calls: scanner and crop are locals.
 */
#include "Kernel/common/src/GenderClassifier/RectGenderFeature.h"

#include <cmath>

#include "Kernel/common/src/GenderClassifier/GaborGenderFeature.h"
#include "Kernel/common/src/GenderClassifier/StoredFields.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Image/HistEqualization.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"
#include "Kernel/common/src/integral_image_detectors/SatScanner.h"

namespace {

const char kRectScore[] =
    "float vgc_RectGenderFeature::calculateGenderScore( const eim_ByteImage& imageA, const "
    "egp_SpatialGraph& graphA ) const";

// The fields and the version they are stored from.
template <class F, class V>
void rectFields(F& featureA, V fieldA) {
  // The last argument is the version a field first appeared in, 100 standing for 1.00. Writing
  // ignores it and stores every field.
  fieldA("feature arr = ", featureA.featureArrE, 100);
  fieldA("patch width = ", featureA.patchWidthE, 100);
  fieldA("patch height = ", featureA.patchHeightE, 100);
  fieldA("scale step = ", featureA.scaleStepE, 100);
  fieldA("border width = ", featureA.borderWidthE, 100);
  fieldA("border height = ", featureA.borderHeightE, 100);
  fieldA("ref graph = ", featureA.refGraphE, 100);
  // For a 1.00 stream this is skipped, and the field keeps the value the object had before the
  // read.
  fieldA("use subimage = ", featureA.useSubimageE, 101);
}

// atan2(yA, xA) as the two one-argument arc tangents give it.
float fittedAngle(float m00A, float m01A) {
  const double pi = 3.14159265358979323846;
  // Dividing by the larger component keeps the quotient within 1 in size. For (-1, 0.5),
  // atan(-0.5) = -0.464 lies in the wrong half plane, and adding pi gives 2.678.
  if (std::fabs(m00A) > std::fabs(m01A)) {
    double theta = std::atan(m01A / m00A);
    if (m00A <= 0.0f) theta += m01A > 0.0f ? pi : -pi;
    return static_cast<float>(theta);
  }
  // (1, 1) gives pi/2 - pi/4 = pi/4. Two zeros give NaN, but the scale is then 0 and the caller
  // returns before using the angle.
  return static_cast<float>((m01A > 0.0f ? pi / 2 : -pi / 2) - std::atan(m00A / m01A));
}

}  // namespace

// Reading assigns its finished copy through here, so a new field must be added both here and in
// rectFields().
vgc_RectGenderFeature& vgc_RectGenderFeature::operator=(const vgc_RectGenderFeature& featureA) {
  if (this == &featureA) return *this;
  featureArrE = featureA.featureArrE;
  patchWidthE = featureA.patchWidthE;
  patchHeightE = featureA.patchHeightE;
  scaleStepE = featureA.scaleStepE;
  borderWidthE = featureA.borderWidthE;
  borderHeightE = featureA.borderHeightE;
  refGraphE = featureA.refGraphE;
  useSubimageE = featureA.useSubimageE;
  return *this;
}

float vgc_RectGenderFeature::calculateGenderScore(const eim_ByteImage& imageA,
                                                  const egp_SpatialGraph& graphA) const {
  const ets_Float2DAlt a = egp_float2DAlt(refGraphE, graphA, ets_RIGID);
  const ets_Float2DMat& m = a.matE;
  const float theta = fittedAngle(m.m00E, m.m01E);
  // For a rotation with uniform scale the determinant is the scale squared, so the root recovers
  // it whatever the roll.
  const float s = std::sqrt(std::fabs(m.m00E * m.m11E - m.m01E * m.m10E));
  // Comes before the feature lookup, so a face that is too small yields 0 even when the array is
  // empty.
  if (s < 1.0f) return 0.0f;
  const vpf_Feature& feature = vgc_feature0(kRectScore, featureArrE);
  if (feature.patchWidth() > patchWidthE || feature.patchHeight() > patchHeightE) {
    throw ert_Error("%s:\nfeature of %i x %i exceeds the window of %i x %i", kRectScore,
                    feature.patchWidth(), feature.patchHeight(), patchWidthE, patchHeightE);
  }

  vpf_SatScanner scanner;
  scanner.patchWidthE = patchWidthE;
  scanner.patchHeightE = patchHeightE;
  scanner.minScaleE = 1.0f;
  scanner.maxScaleE = -1.0f;
  scanner.scaleStepE = scaleStepE;
  scanner.borderWidthE = borderWidthE;
  scanner.borderHeightE = borderHeightE;

  // The window centre, (14, 14) for the default size, mapped into the image. Turning about this
  // point leaves the face centred in the window.
  const ets_Float2DVec p = a * ets_Float2DVec(static_cast<float>(patchWidthE * 0.5),
                                              static_cast<float>(patchHeightE * 0.5));
  ets_Float2DAlt turn;
  turn.setRotation(theta, p);
  // The fit's offset is the image of window corner (0, 0); turned about the centre it becomes the
  // corner of the upright window. At scale 2 with the centre on (100, 80) that is (72, 52).
  const ets_Float2DVec q = turn * a.vecE;

  const ets_IntRect whole(0, 0, 0, 0);
  ets_Float3DVec at(q.xE, q.yE, s);
  // Declared outside the branch so that it lives past the last use of the scanner.
  eim_ByteImage sub;
  if (useSubimageE) {
    // Sizes are taken in double: a fit onto a tiny reference graph gives a
    // scale whose window is beyond int32, which must be refused, not wrapped.
    const double bx = std::trunc(double(static_cast<float>(borderWidthE) * s));
    const double by = std::trunc(double(static_cast<float>(borderHeightE) * s));
    // At scale 2.5 the default border of 2 becomes 5 and the window 70, so the crop is 80 wide.
    const double w = std::trunc(double(static_cast<float>(patchWidthE) * s)) + 2 * bx;
    const double h = std::trunc(double(static_cast<float>(patchHeightE) * s)) + 2 * by;
    // A window beyond any image size (or placed beyond any image) is refused
    // before it is allocated.
    if (!(w >= 1 && h >= 1 && w <= 16384 && h <= 16384 && std::fabs(bx) <= 16384 &&
          std::fabs(by) <= 16384 && std::fabs(q.xE) < 1e9f && std::fabs(q.yE) < 1e9f)) {
      throw ert_Error("%s:\nsub-image of %.0f x %.0f refused", kRectScore, w, h);
    }
    // The casts drop the fraction, and subtracting x0 from the corner later restores it: 72.4 with
    // border 5 gives x0 = 67 and a corner at 5.4 in the crop. The limits checked above keep these
    // sums within int32.
    const int32 x0 = static_cast<int32>(q.xE) - static_cast<int32>(bx);
    const int32 y0 = static_cast<int32>(q.yE) - static_cast<int32>(by);
    sub.size(static_cast<int32>(w), static_cast<int32>(h));
    sub.copy(0, 0, imageA, ets_IntRect(x0, y0, x0 + int32(w), y0 + int32(h)));
    eim_HistEqualization().equalize(sub);
    scanner.assign(sub, whole);
    at = ets_Float3DVec(q.xE - x0, q.yE - y0, s);
  } else {
    scanner.assign(imageA, whole);
  }
  // A window the scanner refuses (off the image) is not evaluated.
  float activity = 0.0f;
  const bool placed = scanner.goTo(at);
  if (placed) {
    // Points at the window's first pixel in the scanner's work image; the width is passed as row
    // stride. The row offset is computed in 64 bits so that a large image cannot overflow it.
    activity = feature.activity(
        scanner.workImage() + int64(scanner.y()) * scanner.workWidth() + scanner.x(),
        scanner.workWidth());
  }
  // Must follow the activity call, which reads the work image.
  scanner.freeTempData();
  return placed ? vgc_activityScore(activity) : 0.0f;
}

esm_OutStream& vgc_RectGenderFeature::writeData(esm_OutStream& outA) const {
  return vgc_writeFields(outA, *this, [](const auto& fA, auto visitA) { rectFields(fA, visitA); });
}

// Sizes are not checked on reading; whether the feature fits the window is tested at each score.
esm_InStream& vgc_RectGenderFeature::readData(esm_InStream& inA) {
  vgc_readFields(inA, *this, [](auto& fA, auto visitA) { rectFields(fA, visitA); });
  return inA;
}
