/*
 * Checks the head pose by going the other way round: the reference head is turned by a known
 * angle, projected to keypoints, and the computed angles must match. The fixed head here has to
 * agree with the reference points the pose code fits, in value and in order, or the expected
 * angles no longer hold. Further tests cover frame size and wrong keypoint counts.
 */
#include "faceauth/compute/face_pose.h"

#include <cmath>
#include <string>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace faceauth {
namespace {

using ::testing::ElementsAre;

// The reference head in keypoint order.
constexpr float kHead[6][3] = {
    {-1.0f, -0.9704f, -0.1984f}, {1.0f, -0.9704f, -0.1984f},
    {0.0f, 0.1801f, -1.2607f},   {0.0f, 1.2112f, -0.5823f},
    {-2.2349f, 0.0892f, 2.2298f}, {2.2336f, 0.0892f, 2.2298f},
};

// Row-major: row r times a point gives coordinate r of the turned point.
struct Rotation {
  double m[3][3];
};

// The sine signs for 'y' are the reverse of the usual right-handed matrix, so that a positive
// angle here matches a positive yaw. Any axis other than 'x' and 'y' is taken as 'z'.
Rotation AboutAxis(char axis, double degrees) {
  const double a = degrees * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  switch (axis) {
    case 'x':
      return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    case 'y':
      return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
    default:
      return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
  }
}

// Relative keypoints of the reference head turned by `rotation`, projected
// orthographically at `scale` pixels a unit around (cx, cy) of a frame of
// `width` x `height` pixels.
ostrevin::LocationData Keypoints(const Rotation& rotation, double scale,
                                 double cx, double cy, int width, int height) {
  ostrevin::LocationData location;
  location.set_format(ostrevin::LocationData::RELATIVE_BOUNDING_BOX);
  for (const auto& p : kHead) {
    double image[2];
    // Two rows are enough, because an orthographic projection drops the depth.
    for (int row = 0; row < 2; ++row) {
      image[row] = rotation.m[row][0] * p[0] + rotation.m[row][1] * p[1] +
                   rotation.m[row][2] * p[2];
    }
    auto* keypoint = location.add_relative_keypoints();
    // The unturned left eye at scale 40 around (300, 200) in a 640 x 480 frame gets x = (300 - 40)
    // / 640 = 0.40625.
    keypoint->set_x(static_cast<float>((cx + scale * image[0]) / width));
    keypoint->set_y(static_cast<float>((cy + scale * image[1]) / height));
  }
  return location;
}

TEST(FacePoseTest, RecoversTheAnglesOfATurnedHead) {
  struct Case {
    char axis;
    double degrees;
    float yaw, pitch, roll;
  };
  // Each case turns about one axis, so the other two angles must stay near 0. Pitch runs against
  // the 'x' rotation: -15 degrees is expected as +15.
  const Case cases[] = {
      {'z', 0.0, 0.0f, 0.0f, 0.0f},     // frontal
      {'y', 25.0, 25.0f, 0.0f, 0.0f},   // turned sideways
      {'x', -15.0, 0.0f, 15.0f, 0.0f},  // nodding
      {'z', 30.0, 0.0f, 0.0f, 30.0f},   // head tilted to a shoulder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.axis) + " " + std::to_string(c.degrees));
    const FacePose pose = ComputeFacePoseFromKeypoints(
        Keypoints(AboutAxis(c.axis, c.degrees), 40.0, 300.0, 200.0, 640, 480),
        640, 480);
    // An unset angle also reads as 0, so without this check an empty pose would pass the frontal
    // case.
    ASSERT_TRUE(pose.has_yaw() && pose.has_pitch() && pose.has_roll());
    EXPECT_NEAR(pose.yaw(), c.yaw, 0.01f);
    EXPECT_NEAR(pose.pitch(), c.pitch, 0.01f);
    EXPECT_NEAR(pose.roll(), c.roll, 0.01f);
  }
}

// Doubling both sides keeps the aspect ratio, so the points in pixels are the same figure at twice
// the size.
TEST(FacePoseTest, SameRelativeKeypointsAtTwiceTheSizeGiveTheSameAngles) {
  const ostrevin::LocationData keypoints =
      Keypoints(AboutAxis('y', 20.0), 30.0, 320.0, 240.0, 640, 480);
  const FacePose small = ComputeFacePoseFromKeypoints(keypoints, 640, 480);
  const FacePose large = ComputeFacePoseFromKeypoints(keypoints, 1280, 960);
  EXPECT_FLOAT_EQ(small.yaw(), large.yaw());
  EXPECT_FLOAT_EQ(small.pitch(), large.pitch());
  EXPECT_FLOAT_EQ(small.roll(), large.roll());
  EXPECT_NEAR(small.yaw(), 20.0f, 0.01f);
}

TEST(FacePoseTest, OtherKeypointCountsGiveAnEmptyPoseAndAWarning) {
  for (int count : {0, 5, 7}) {
    // Starts from six valid keypoints and then trims or pads to the wanted count, so the count is
    // what makes the call give up.
    ostrevin::LocationData location =
        Keypoints(AboutAxis('z', 0.0), 40.0, 300.0, 200.0, 640, 480);
    while (location.relative_keypoints_size() > count) {
      location.mutable_relative_keypoints()->RemoveLast();
    }
    while (location.relative_keypoints_size() < count) {
      *location.add_relative_keypoints() = location.relative_keypoints(0);
    }
    base::testing::ScopedLogCapture capture;
    const FacePose pose = ComputeFacePoseFromKeypoints(location, 640, 480);
    // Zero bytes means that no field is set, not even an angle of 0.
    EXPECT_EQ(pose.ByteSizeLong(), 0u) << count;
    // The matcher lists one element, so a second warning would fail the test as well.
    EXPECT_THAT(capture.Messages(google::WARNING),
                ElementsAre("Location data does not have the expected set of "
                            "keypoints"));
  }
}

}  // namespace
}  // namespace faceauth
