/*
 * Projects a reference shape with a known rotation, scale and shift, feeds the points back into
 * the fit and expects the matching box, matrix or angles. Since the image is made from the very
 * shape being fitted, the result is exact up to rounding and the tolerances can stay small. Other
 * cases add a foreign landmark, supply too few or put them on one line, and check that outputs
 * stay as they were after a failure.
 */
#include "face/util/face_geometry.h"

#include <cmath>
#include <map>
#include <string>

#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_util {
namespace {

using ::testing::ElementsAre;

constexpr int kLeftEye = 0;
constexpr int kRightEye = 1;
constexpr int kNoseTip = 9;
constexpr int kLeftEyePupil = 304;
constexpr int kRightEyePupil = 305;

// Orthographic image of every entry of `shape` after rotating it by `rot`,
// scaling by `s` and shifting by (dx, dy).
std::map<int, Vector3> ProjectShape(const FaceShape& shape,
                                    const Matrix3x3& rot, float s, float dx,
                                    float dy) {
  std::map<int, Vector3> landmarks;
  for (int i = 0; i < shape.num_entries; ++i) {
    const auto& e = shape.entries[i];
    // Depth reaches the image only through the rotation; p.z itself is dropped, so there is no
    // perspective.
    const Vector3 p = rot * Vector3(e.x, e.y, e.z);
    landmarks[e.type] = Vector3(s * p.x + dx, s * p.y + dy, 0.0f);
  }
  return landmarks;
}

const Matrix3x3 kIdentity(1, 0, 0, 0, 1, 0, 0, 0, 1);

TEST(MatrixTest, DeterminantAndAdjugate) {
  const Matrix3x3 m(2, 0, 1, 1, 3, 0, 0, 1, 4);
  // 2 * 3 * 4 plus 1 * 1 * 1 is 25, and the other four products hold a zero.
  EXPECT_FLOAT_EQ(m.Det(), 25.0f);
  const Matrix3x3 product = m * m.ComatrixTransposed();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_FLOAT_EQ(product(r, c), r == c ? 25.0f : 0.0f) << r << "," << c;
    }
  }
  EXPECT_FLOAT_EQ(Vector3(3, 4, 0).Norm(), 5.0f);
  const Vector3 v(3, 4, 0);
  const Vector3 unit = v.Normalize();
  EXPECT_FLOAT_EQ(unit.x, 0.6f);
  EXPECT_FLOAT_EQ(v.x, 3.0f);  // unchanged
  EXPECT_EQ(Vector3().Normalize().Norm2(), 0.0f);
}

TEST(FaceGeometryTest, FrontalFaceGivesScaledIdentityAndZeroPose) {
  const float s = 20.0f;
  const auto landmarks = ProjectShape(kRefFaceShape, kIdentity, s, 300, 200);

  Matrix3x3 rot;
  ASSERT_TRUE(ComputeFaceRotationMatrix(landmarks, &rot));
  // Rows 0 and 1 have length s = 20 and are multiplied by it once more, giving 400, while row 2 is
  // their cross product times s, giving 8000. The tolerance is a thousandth of the largest value,
  // 8.
  const float expected[3][3] = {{s * s, 0, 0}, {0, s * s, 0}, {0, 0, s * s * s}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(rot(r, c), expected[r][c], 1e-3 * s * s * s) << r << c;
    }
  }

  // Start values other than zero show that the angles were really written.
  double pan = 1, tilt = 1, roll = 1;
  ASSERT_TRUE(ComputeFacePose(landmarks, &pan, &tilt, &roll));
  EXPECT_NEAR(pan, 0.0, 1e-5);
  EXPECT_NEAR(tilt, 0.0, 1e-5);
  EXPECT_NEAR(roll, 0.0, 1e-5);

  // The reference distance (the eyes, 2 units) is 2s long in the image; the
  // box reaches 2.20 of it above the head centre and 1.66 to the other sides.
  R2BoundingBox box;
  ASSERT_TRUE(ComputeFaceBoundingBox(landmarks, 2.20, 1.66, 1.66, 1.66, &box));
  // With 2s = 40 pixels the box is 132.8 wide and 154.4 high, and its top lies 88 above 200, at y
  // = 112.
  EXPECT_NEAR(box.x_max - box.x_min, 3.32 * 2 * s, 1e-3);
  EXPECT_NEAR(box.y_max - box.y_min, 3.86 * 2 * s, 1e-3);
  EXPECT_NEAR((box.x_min + box.x_max) / 2, 300.0, 1e-3);
  EXPECT_NEAR(box.y_min, 200.0 - 2.20 * 2 * s, 1e-3);
}

TEST(FaceGeometryTest, RecoversEachAngle) {
  const double a = 0.3;
  const float c = std::cos(a), sn = std::sin(a);
  struct Case {
    const char* name;
    Matrix3x3 rot;
    // The expected signs follow from the angle formulas: the pan matrix has -sin 0.3 and cos 0.3
    // at (2, 0) and (2, 2), so pan is -0.3, while roll takes the negated element (0, 1), which is
    // sin 0.3, and comes out positive.
    double pan, tilt, roll;
  } cases[] = {
      // An in-plane turn is roll.
      {"roll", Matrix3x3(c, -sn, 0, sn, c, 0, 0, 0, 1), 0, 0, a},
      // Turning about the vertical axis is pan, about the horizontal one tilt.
      {"pan", Matrix3x3(c, 0, sn, 0, 1, 0, -sn, 0, c), -a, 0, 0},
      {"tilt", Matrix3x3(1, 0, 0, 0, c, -sn, 0, sn, c), 0, -a, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const auto landmarks = ProjectShape(kRefFaceShape, tc.rot, 15, 50, 60);
    double pan, tilt, roll;
    ASSERT_TRUE(ComputeFacePose(kRefFaceShape, landmarks, &pan, &tilt, &roll));
    EXPECT_NEAR(pan, tc.pan, 1e-4);
    EXPECT_NEAR(tilt, tc.tilt, 1e-4);
    EXPECT_NEAR(roll, tc.roll, 1e-4);
  }
}

TEST(FaceGeometryTest, FitUsesOnlyLandmarksTheShapeNames) {
  auto landmarks = ProjectShape(kRefFaceShape, kIdentity, 10, 0, 0);
  R2BoundingBox with_all;
  ASSERT_TRUE(ComputeFaceBoundingBox(landmarks, 1, 1, 1, 1, &with_all));
  landmarks[9999] = Vector3(1e6f, -1e6f, 0);  // no shape entry names it
  R2BoundingBox with_extra;
  ASSERT_TRUE(ComputeFaceBoundingBox(landmarks, 1, 1, 1, 1, &with_extra));
  // Exact equality holds because the extra landmark never enters a sum, so both runs do the same
  // arithmetic.
  EXPECT_EQ(with_all.x_min, with_extra.x_min);
  EXPECT_EQ(with_all.y_max, with_extra.y_max);

  // Three points in general position are enough.
  const std::map<int, Vector3> three = {{kLeftEye, {-10, -9.7f, 0}},
                                        {kRightEye, {10, -9.7f, 0}},
                                        {kNoseTip, {0, 1.8f, 0}}};
  double pan, tilt, roll;
  EXPECT_TRUE(ComputeFacePose(three, &pan, &tilt, &roll));
}

TEST(FaceGeometryTest, FailuresLogAndLeaveOutputsAlone) {
  struct Case {
    const char* name;
    std::map<int, Vector3> landmarks;
    const char* log;
  } cases[] = {
      {"two eyes",
       {{kLeftEye, {-10, 0, 0}}, {kRightEye, {10, 0, 0}}},
       " Not enough nodes to estimate face scale."},
      // Eyes and pupils share two shape points on one line.
      {"collinear shape points",
       {{kLeftEye, {-10, 0, 0}},
        {kRightEye, {10, 0, 0}},
        {kLeftEyePupil, {-10, 0, 0}},
        {kRightEyePupil, {10, 0, 0}}},
       "Can't inverse. Determinant = 0."},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    base::testing::ScopedLogCapture capture;
    // Distinct marker values reveal a write to the output on a failing path.
    R2BoundingBox box{1, 2, 3, 4};
    EXPECT_FALSE(ComputeFaceBoundingBox(tc.landmarks, 1, 1, 1, 1, &box));
    EXPECT_EQ(box.x_min, 1);
    EXPECT_EQ(box.y_max, 4);
    Matrix3x3 rot(9, 9, 9, 9, 9, 9, 9, 9, 9);
    EXPECT_FALSE(ComputeFaceRotationMatrix(tc.landmarks, &rot));
    EXPECT_EQ(rot(1, 1), 9);
    double pan = 5, tilt = 6, roll = 7;
    EXPECT_FALSE(ComputeFacePose(tc.landmarks, &pan, &tilt, &roll));
    EXPECT_EQ(pan, 5);
    EXPECT_EQ(tilt, 6);
    EXPECT_EQ(roll, 7);
    // Each of the three calls logs once, since the pose gets its fit through the rotation and
    // makes none of its own. The text must match exactly, including the leading blank of the first
    // message.
    EXPECT_THAT(capture.Messages(0),
                ElementsAre(tc.log, tc.log, tc.log));
  }
}

TEST(FaceGeometryTest, AnimalShapesCentreOnTheirOrigin) {
  // A frontal cat face: the box centre is the image of the shape origin.
  const auto landmarks = ProjectShape(kRefCatFaceShape, kIdentity, 8, 40, 30);
  R2BoundingBox box;
  ASSERT_TRUE(ComputeFaceBoundingBox(kRefCatFaceShape, landmarks, 1, 1, 1, 1,
                                     &box));
  EXPECT_NEAR((box.x_min + box.x_max) / 2, 40.0, 1e-3);
  EXPECT_NEAR((box.y_min + box.y_max) / 2, 30.0, 1e-3);
  // Factors of 1 reach 2 * 8 = 16 pixels to either side, so the box is 32 wide.
  EXPECT_NEAR(box.x_max - box.x_min, 2 * 2 * 8, 1e-3);
  EXPECT_EQ(kRefDogFaceShape.num_entries, 7);
  EXPECT_EQ(kRefFaceShape.num_entries, 17);
  EXPECT_EQ(kRefFaceShapeProfileCenter.center.z, 2.2f);
  // The ears are not mirror images.
  EXPECT_EQ(kRefFaceShape.entries[13].x, -2.2349f);
  // Entries 13 and 14 are the ears only while the human table keeps its order.
  EXPECT_EQ(kRefFaceShape.entries[14].x, 2.2336f);
}

}  // namespace
}  // namespace brambeth_vision_face_util
