#ifndef KERNEL_COMMON_SRC_IMAGE_CAMERA_H_
#define KERNEL_COMMON_SRC_IMAGE_CAMERA_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Image/Types.h"
#include "Kernel/common/src/Tensor/SmallMat.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// A pinhole camera: the projection matrix ((f, 0, -W/2), (0, -f, -H/2),
// (0, 0, -1)) from camera coordinates (looking along -Z, Y up) to pixels
// (y down, principal point at the image centre), plus the stereo base width
// and vergence angle. Width, height and field of view are read back from the
// matrix; the stored matrix is taken as it is.
class eim_Camera : public ebs_Stored<eim_Camera, eim_CAMERA_ID> {
 public:
  ets_Double3DMat projectionMatE;
  double baseWidthE;
  double vergenceAngleE;

  // 320 x 240, 28.8 degrees, base width 0.08, no vergence.
  eim_Camera();
  eim_Camera(const eim_Camera& cameraA);
  eim_Camera& operator=(const eim_Camera& cameraA);
  using ebs_Stored::operator=;
  ~eim_Camera() override {}

  // Matrices and both stereo values each within 1e-4 relative.
  bool operator==(const eim_Camera& cameraA) const;
  bool operator!=(const eim_Camera& cameraA) const {
    return !operator==(cameraA);
  }
  using ebs_Object::operator==;
  void free() override {}

  // xVisualAngleA: the full horizontal field of view in radians; zero
  // throws ert_RangeError and keeps the matrix.
  void computeProjectionMatrix(double xResolutionA, double yResolutionA,
                               double xVisualAngleA);
  double xResolution() const;
  double yResolution() const;
  ets_Double2DVec imageCenter() const;
  double xVisualAngle() const;
  // The pixel position of a point; a point in the camera's plane (w = 0)
  // warns and divides anyway.
  ets_Double2DVec imageCoord(const ets_Double3DVec& camCoordVecA) const;
  ets_Double3DVec cameraCoord(const ets_Double2DVec&, double) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The preset cameras; CameraDetect and unknown types throw ert_Error.
eim_Camera eim_camera(eim_CameraType cameraTypeA);

#endif  // KERNEL_COMMON_SRC_IMAGE_CAMERA_H_
