/*
 * Projects points from camera coordinates to pixels and stores the camera through ebs streams.
 * computeProjectionMatrix packs width, height and viewing angle into one matrix. The resolution,
 * centre and angle getters undo that packing, so they hold only for a matrix in its layout.
 * writeData and readData must agree on version, field order and text labels. eim_camera builds the
 * presets on top of a default camera.
 */
#include "Kernel/common/src/Image/Camera.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// In radians; at a width of 320 it gives a focal length of about 623.16 pixels.
const double kDefaultAngle = 0.5026548245743669;  // 28.8 degrees

// Purely relative: two zeros match, but zero never matches a nonzero value, however small, because
// the difference then equals the larger magnitude.
bool closeTo(double aA, double bA) {
  return std::fabs(aA - bA) <= 1e-4 * std::max(std::fabs(aA), std::fabs(bA));
}

}  // namespace

eim_Camera::eim_Camera() : baseWidthE(0.08), vergenceAngleE(0.0) {
  computeProjectionMatrix(320.0, 240.0, kDefaultAngle);
}

// The reference counter is default-constructed, so a copy doesn't take over the source's count.
eim_Camera::eim_Camera(const eim_Camera& cameraA)
    : ert_RefCounter(),
      ebs_Stored(cameraA),
      projectionMatE(cameraA.projectionMatE),
      baseWidthE(cameraA.baseWidthE),
      vergenceAngleE(cameraA.vergenceAngleE) {}

eim_Camera& eim_Camera::operator=(const eim_Camera& cameraA) {
  projectionMatE = cameraA.projectionMatE;
  baseWidthE = cameraA.baseWidthE;
  vergenceAngleE = cameraA.vergenceAngleE;
  return *this;
}

bool eim_Camera::operator==(const eim_Camera& cameraA) const {
  return projectionMatE == cameraA.projectionMatE &&
         closeTo(baseWidthE, cameraA.baseWidthE) &&
         closeTo(vergenceAngleE, cameraA.vergenceAngleE);
}

void eim_Camera::computeProjectionMatrix(double xResolutionA,
                                         double yResolutionA,
                                         double xVisualAngleA) {
  // Checked before the matrix is touched, since tan(0) would make the division below one by zero.
  if (xVisualAngleA == 0.0) {
    throw ert_RangeError(
        "void eim_Camera::computeProjectionMatrix( double, double, double ): "
        "horizontal visual angle is zero");
  }
  // Half the width over the tangent of half the angle: 320 and 0.7854 give 160 / 0.41421 = 386.27.
  // Both axes share f, so the height moves only the centre.
  const double f = xResolutionA / (2.0 * std::tan(xVisualAngleA / 2.0));
  // The last row makes w = -z, positive for points in front of the camera. (1, 1, -10) with f =
  // 623.16 gives x = (623.16 + 1600) / 10 = 222.3 and y = (-623.16 + 1200) / 10 = 57.7.
  projectionMatE = ets_Double3DMat(f, 0.0, -xResolutionA / 2.0, 0.0, -f,
                                   -yResolutionA / 2.0, 0.0, 0.0, -1.0);
}

double eim_Camera::xResolution() const { return -2.0 * projectionMatE.m02E; }

double eim_Camera::yResolution() const { return -2.0 * projectionMatE.m12E; }

ets_Double2DVec eim_Camera::imageCenter() const {
  return ets_Double2DVec(-projectionMatE.m02E, -projectionMatE.m12E);
}

// Inverts the focal length formula: 2 * atan(320 / 1246.32) = 0.5027.
double eim_Camera::xVisualAngle() const {
  return 2.0 * std::atan((-2.0 * projectionMatE.m02E) /
                         (2.0 * projectionMatE.m00E));
}

ets_Double2DVec eim_Camera::imageCoord(
    const ets_Double3DVec& camCoordVecA) const {
  const ets_Double3DVec p = projectionMatE * camCoordVecA;
  if (p.zE == 0.0) {
    ert_warning(
        "ets_Double2DVec eim_Camera::imageCoord( const ets_Double3DVec& "
        "camCoordVecA ) const: W is 0 after matrix multiplication; cannot "
        "scale to image coordinates");
  }
  return ets_Double2DVec(p.xE / p.zE, p.yE / p.zE);
}

ets_Double3DVec eim_Camera::cameraCoord(const ets_Double2DVec&, double) const {
  throw ert_NotImplementedError(
      "ets_Double3DVec eim_Camera::cameraCoord( const ets_Double2DVec& , "
      "double ) const: not implemented yet");
}

esm_OutStream& eim_Camera::writeData(esm_OutStream& outA) const {
  ebs_Version(100).write(outA);
  if (outA.text()) {
    outA.write("projection matrix:\n");
    projectionMatE.write(outA);
    outA.write("\nbase width = ");
    outA.write(baseWidthE);
    outA.write("\nvergence angle = ");
    outA.write(vergenceAngleE);
    outA.write("\n");
  } else {
    projectionMatE.write(outA);
    outA.write(baseWidthE);
    outA.write(vergenceAngleE);
  }
  return outA;
}

esm_InStream& eim_Camera::readData(esm_InStream& inA) {
  // Consumes the version that writeData puts ahead of the fields, so it has to come first.
  ebs_Version(inA, ebs_Version(100), pid());
  ets_Double3DMat matrix;
  double baseWidth = 0.0, vergenceAngle = 0.0;
  if (inA.text()) inA.check("projection matrix:");
  matrix.read(inA);
  if (inA.text()) inA.check("base width =");
  inA.read(baseWidth);
  if (inA.text()) inA.check("vergence angle =");
  inA.read(vergenceAngle);
  // Members change only after all reads are done, so an exception on the way leaves the camera as
  // it was.
  projectionMatE = matrix;
  baseWidthE = baseWidth;
  vergenceAngleE = vergenceAngle;
  return inA;
}

eim_Camera eim_camera(eim_CameraType cameraTypeA) {
  eim_Camera camera;
  switch (cameraTypeA) {
    case eim_SINGLE_ROBOTICS:
      camera.computeProjectionMatrix(320.0, 240.0, 0.7853981633974483);
      camera.baseWidthE = 0.0;
      break;
    case eim_SINGLE_SONY_SETUP1:
      camera.computeProjectionMatrix(320.0, 240.0, kDefaultAngle);
      camera.baseWidthE = 0.0;
      break;
    case eim_STEREO_SONY_SETUP1:
      camera.computeProjectionMatrix(320.0, 240.0, kDefaultAngle);
      camera.baseWidthE = 0.08;
      break;
    // eim_CAMERA_DETECT ends here. The test compares this message letter for letter, spelling
    // included.
    default:
      throw ert_Error(
          "eim_Camera eim_camera( eim_CameraType cameraTypeA ): unhandeled "
          "camera type '%s'",
          eim_string(cameraTypeA).cStr());
  }
  camera.vergenceAngleE = 0.0;
  return camera;
}
