/*
 * Checks the camera through its public interface: projection and read-back, presets and refused
 * calls, tolerant comparison, and storing in binary and ASCII form. The fixture sets up the image
 * module before each test. Error and warning texts are compared with literals, so rewording a
 * message in the camera code means changing it here too.
 */
#include "Kernel/common/src/Image/Camera.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class CameraTest : public ::testing::Test {
 protected:
  // Runs before every test; eim_init returns at once after its first call, so the repetition costs
  // nothing.
  void SetUp() override { eim_init(); }
};

TEST_F(CameraTest, DefaultProjectsThroughTheImageCentre) {
  eim_Camera camera;
  EXPECT_DOUBLE_EQ(camera.xResolution(), 320.0);
  EXPECT_DOUBLE_EQ(camera.yResolution(), 240.0);
  EXPECT_DOUBLE_EQ(camera.imageCenter().xE, 160.0);
  EXPECT_DOUBLE_EQ(camera.imageCenter().yE, 120.0);
  EXPECT_NEAR(camera.xVisualAngle(), 0.5026548245743669, 1e-15);
  EXPECT_NEAR(camera.projectionMatE.m00E, 623.1588567887775, 1e-9);
  // A point on the optical axis lands on the image centre whatever the focal length is.
  ets_Double2DVec centre = camera.imageCoord(ets_Double3DVec(0, 0, -1));
  EXPECT_DOUBLE_EQ(centre.xE, 160.0);
  EXPECT_DOUBLE_EQ(centre.yE, 120.0);
  // At depth 10 an offset of 1 moves the pixel by f / 10 = 62.3. Y is subtracted because camera Y
  // points up and pixel y points down.
  ets_Double2DVec p = camera.imageCoord(ets_Double3DVec(1, 1, -10));
  EXPECT_NEAR(p.xE, 160 + 62.31588567887775, 1e-9);
  EXPECT_NEAR(p.yE, 120 - 62.31588567887775, 1e-9);

  kernel_testing::WarningCollector warnings;
  // z = 0 makes w zero: one warning is expected, and the division still runs, giving a non-finite
  // x.
  ets_Double2DVec far = camera.imageCoord(ets_Double3DVec(1, 0, 0));
  EXPECT_FALSE(std::isfinite(far.xE));
  ASSERT_EQ(warnings.texts.size(), 1u);
  EXPECT_NE(warnings.texts[0].find("W is 0 after matrix multiplication"),
            std::string::npos);
}

TEST_F(CameraTest, PresetsAndRefusals) {
  eim_Camera robotics = eim_camera(eim_SINGLE_ROBOTICS);
  EXPECT_NEAR(robotics.projectionMatE.m00E, 386.2741699796952, 1e-9);
  EXPECT_EQ(robotics.baseWidthE, 0.0);
  EXPECT_EQ(eim_camera(eim_STEREO_SONY_SETUP1).baseWidthE, 0.08);
  EXPECT_EQ(eim_camera(eim_SINGLE_SONY_SETUP1).baseWidthE, 0.0);
  EXPECT_EQ(errorText([] { eim_camera(eim_CAMERA_DETECT); }),
            "ert_Error eim_Camera eim_camera( eim_CameraType cameraTypeA ): "
            "unhandeled camera type 'CameraDetect'");
  eim_Camera camera;
  const eim_Camera before(camera);
  EXPECT_EQ(errorText([&] { camera.computeProjectionMatrix(640, 480, 0.0); }),
            "ert_RangeError void eim_Camera::computeProjectionMatrix( double, "
            "double, double ): horizontal visual angle is zero");
  // The refused call asked for 640 x 480, so equality shows that the matrix was not partly
  // rewritten.
  EXPECT_TRUE(camera == before);
  EXPECT_EQ(errorText([&] { camera.cameraCoord(ets_Double2DVec(1, 1), 2); }),
            "ert_NotImplementedError ets_Double3DVec eim_Camera::cameraCoord( "
            "const ets_Double2DVec& , double ) const: not implemented yet");
  // Assignment through the ebs_Object base compiles for any stored class; a mismatch shows up only
  // at run time, as this error.
  EXPECT_EQ(errorText([&] {
              camera = static_cast<const ebs_Object&>(eim_ByteImage());
            }),
            "ert_Error ebs_Object& eim_Camera::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'eim_ByteImage&' into "
            "'eim_Camera&'");
}

TEST_F(CameraTest, ComparesWithinRelativeTolerance) {
  eim_Camera a, b;
  // The tolerance is 1e-4 relative: a deviation of 5e-5 passes, 5e-4 does not.
  b.baseWidthE = 0.08 * (1 + 5e-5);
  EXPECT_TRUE(a == b);
  b.baseWidthE = 0.08 * (1 + 5e-4);
  EXPECT_FALSE(a == b);
  b = a;
  // Doubling the width at the same angle doubles the focal length too, so the matrices differ well
  // beyond the tolerance.
  b.computeProjectionMatrix(640, 480, 0.5026548245743669);
  EXPECT_TRUE(a != b);
}

TEST_F(CameraTest, StoredFormsKeepTheMatrixAsStored) {
  eim_Camera camera;
  // Fractional sizes and an uneven base width would reveal any rounding or recomputation on the
  // way through the stream.
  camera.computeProjectionMatrix(641.5, 479.25, 0.61);
  camera.baseWidthE = 0.123456789012345;
  camera.vergenceAngleE = -0.01;
  eim_Camera back = roundTrip(camera, esm_IO_BINARY);
  EXPECT_EQ(text(back, esm_IO_BINARY), text(camera, esm_IO_BINARY));
  EXPECT_EQ(back.baseWidthE, camera.baseWidthE);
  EXPECT_EQ(back.projectionMatE.m11E, camera.projectionMatE.m11E);
  EXPECT_EQ(text(eim_Camera()),
            "eim_Camera 1.00 projection matrix:\n( ( 623.159, 0, -160 ), ( 0, "
            "-623.159, -120 ), ( 0, 0, -1 ) )\nbase width = 0.08\nvergence "
            "angle = 0\n");
  // ASCII output shortens numbers, as 623.159 above shows, so this uses the tolerant comparison
  // where the binary form is checked exactly.
  EXPECT_TRUE(roundTrip(camera, esm_IO_ASCII) == camera);
}

}  // namespace
