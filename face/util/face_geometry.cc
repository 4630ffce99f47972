/*
 * Fits a 3D reference face to the 2D landmarks of one image and reads a box, a scaled rotation or
 * the head angles from the fit. Landmarks are matched to shape points by type, and a least-squares
 * affine map is solved from the pairs. The box uses that map directly, while the rotation first
 * makes its two rows orthogonal and the pose takes its angles from that rotation.
 */
#include "face/util/face_geometry.h"

#include <algorithm>
#include <cmath>

#include "base/logging.h"

namespace brambeth_vision_face_util {

// ---------------------------------------------------------------------------
// Vectors and matrices.

float Vector3::Norm() const { return std::sqrt(Norm2()); }

Vector3 Vector3::Normalize() const {
  const float norm = Norm();
  if (norm == 0.0f) return *this;
  return *this / norm;
}

Matrix3x3::Matrix3x3() {
  // The fit relies on this zero start: it adds into fresh matrices, and the row it never fills has
  // to stay zero.
  for (auto& row : m_) std::fill(row, row + 3, 0.0f);
}

Matrix3x3::Matrix3x3(float m00, float m01, float m02, float m10, float m11,
                     float m12, float m20, float m21, float m22)
    : m_{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

void Matrix3x3::SetRow(int row, const Vector3& v) {
  m_[row][0] = v.x;
  m_[row][1] = v.y;
  m_[row][2] = v.z;
}

float Matrix3x3::Det() const {
  return m_[0][0] * m_[1][1] * m_[2][2] + m_[0][1] * m_[1][2] * m_[2][0] +
         m_[0][2] * m_[1][0] * m_[2][1] - m_[0][2] * m_[1][1] * m_[2][0] -
         m_[0][0] * m_[1][2] * m_[2][1] - m_[0][1] * m_[1][0] * m_[2][2];
}

// This matrix times the result is Det() times the identity, so dividing the result by Det() gives
// the inverse. For a diagonal of 1, 2, 3 the result has 6, 3, 2 on its diagonal and Det() is 6.
Matrix3x3 Matrix3x3::ComatrixTransposed() const {
  const auto& m = m_;
  return Matrix3x3(m[1][1] * m[2][2] - m[1][2] * m[2][1],
                   m[0][2] * m[2][1] - m[0][1] * m[2][2],
                   m[0][1] * m[1][2] - m[0][2] * m[1][1],
                   m[1][2] * m[2][0] - m[1][0] * m[2][2],
                   m[0][0] * m[2][2] - m[0][2] * m[2][0],
                   m[0][2] * m[1][0] - m[0][0] * m[1][2],
                   m[1][0] * m[2][1] - m[1][1] * m[2][0],
                   m[0][1] * m[2][0] - m[0][0] * m[2][1],
                   m[0][0] * m[1][1] - m[0][1] * m[1][0]);
}

Matrix3x3 Matrix3x3::operator*(const Matrix3x3& other) const {
  Matrix3x3 result;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      result.m_[i][j] = m_[i][0] * other.m_[0][j] + m_[i][1] * other.m_[1][j] +
                        m_[i][2] * other.m_[2][j];
    }
  }
  return result;
}

Vector3 Matrix3x3::operator*(const Vector3& v) const {
  return Vector3(Row(0).DotProd(v), Row(1).DotProd(v), Row(2).DotProd(v));
}

Matrix3x3 Matrix3x3::operator*(float s) const {
  Matrix3x3 result = *this;
  result *= s;
  return result;
}

Matrix3x3& Matrix3x3::operator*=(float s) {
  for (auto& row : m_) {
    for (float& value : row) value *= s;
  }
  return *this;
}

// ---------------------------------------------------------------------------
// Reference shapes.

namespace {

// These numbers are the keys looked up in the caller's landmark map, so a point whose number is
// changed no longer finds its landmark.
constexpr int kLeftEye = 0;
constexpr int kRightEye = 1;
constexpr int kLeftOfLeftEyebrow = 2;
constexpr int kRightOfLeftEyebrow = 3;
constexpr int kLeftOfRightEyebrow = 4;
constexpr int kRightOfRightEyebrow = 5;
constexpr int kMidpointBetweenEyes = 6;
constexpr int kNoseTip = 9;
constexpr int kUpperLip = 10;
constexpr int kLowerLip = 11;
constexpr int kMouthLeft = 12;
constexpr int kMouthRight = 13;
constexpr int kMouthCenter = 45;
constexpr int kLeftEarTragion = 240;
constexpr int kRightEarTragion = 241;
constexpr int kLeftEyePupil = 304;
constexpr int kRightEyePupil = 305;

// The ears are measured, not mirrored: the right one sits a little closer.
constexpr FaceShape HumanShape(float center_z) {
  // y grows downwards, from the eyes to the lower lip, and z grows from the nose tip back to the
  // ears. The count of 17 must match the rows listed: the three slots left over are zero-filled,
  // and type 0 is kLeftEye, so a larger count would also pair the left eye's landmark with the
  // origin.
  return FaceShape{
      {
          {kLeftEye, -1.0f, -0.9704f, -0.1984f},
          {kRightEye, 1.0f, -0.9704f, -0.1984f},
          {kLeftOfLeftEyebrow, -1.6557f, -1.4325f, -0.0306f},
          {kRightOfLeftEyebrow, -0.5152f, -1.4235f, -0.6225f},
          {kLeftOfRightEyebrow, 0.5152f, -1.4235f, -0.6225f},
          {kRightOfRightEyebrow, 1.6557f, -1.4325f, -0.0306f},
          {kMidpointBetweenEyes, 0.0f, -1.0404f, -0.6474f},
          {kNoseTip, 0.0f, 0.1801f, -1.2607f},
          {kUpperLip, 0.0f, 0.9730f, -0.7560f},
          {kLowerLip, 0.0f, 1.5332f, -0.6056f},
          {kMouthLeft, -0.7750f, 1.2143f, -0.2015f},
          {kMouthRight, 0.7750f, 1.2143f, -0.2015f},
          {kMouthCenter, 0.0f, 1.2112f, -0.5823f},
          {kLeftEarTragion, -2.2349f, 0.0892f, 2.2298f},
          {kRightEarTragion, 2.2336f, 0.0892f, 2.2298f},
          {kLeftEyePupil, -1.0f, -0.9704f, -0.1984f},
          {kRightEyePupil, 1.0f, -0.9704f, -0.1984f},
      },
      17,
      2.0f,
      -1,
      Vector3(0.0f, 0.0f, center_z)};
}

}  // namespace

// The two human shapes differ only in the depth of the box centre, which rotation and pose never
// read. It matters once the head turns: at 20 pixels per unit and a pan of 0.3 radians the centres
// lie 0.6 * 20 * sin 0.3, about 3.5 pixels, apart.
const FaceShape kRefFaceShape = HumanShape(1.6f);
const FaceShape kRefFaceShapeProfileCenter = HumanShape(2.2f);

const FaceShape kRefCatFaceShape = {
    {
        {kLeftEye, -1.0f, -1.0f, -0.2f},
        {kRightEye, 1.0f, -1.0f, -0.2f},
        {kNoseTip, 0.0f, 0.2f, -1.2f},
        {kUpperLip, 0.0f, 1.1f, -1.0f},
        {kLowerLip, 0.0f, 1.2f, -0.9f},
        {kLeftEarTragion, -1.1f, -2.4f, 1.0f},
        {kRightEarTragion, 1.1f, -2.4f, 1.0f},
    },
    7,
    2.0f,
    -1,
    Vector3(0.0f, 0.0f, 0.0f)};

const FaceShape kRefDogFaceShape = {
    {
        {kLeftEye, -1.0f, -1.0f, -0.2f},
        {kRightEye, 1.0f, -1.0f, -0.2f},
        {kNoseTip, 0.0f, 0.2f, -2.7f},
        {kUpperLip, 0.0f, 1.1f, -2.3f},
        {kLowerLip, 0.0f, 2.0f, -1.8f},
        {kLeftEarTragion, -1.2f, -2.2f, 2.0f},
        {kRightEarTragion, 1.2f, -2.2f, 2.0f},
    },
    7,
    2.0f,
    -1,
    Vector3(0.0f, 0.0f, 0.0f)};

// ---------------------------------------------------------------------------
// The fit.

namespace {

constexpr double kPi = 3.14159265358979323846;

// Least-squares affine fit of the shape's points to the matching image
// points. `a` maps shape offsets (from `mean_shape`) to image offsets (from
// `mean_image`); its third row is zero.
struct Fit {
  // Rows 0 and 1 give image x and y, so their lengths are pixels per shape unit; the fit does not
  // force them to be orthogonal or equally long.
  Matrix3x3 a;
  Vector3 mean_shape;
  Vector3 mean_image;  // z unused
};

bool FitShape(const FaceShape& shape, const std::map<int, Vector3>& landmarks,
              Fit* fit) {
  Vector3 shape_points[FaceShape::kMaxEntries];
  Vector3 image_points[FaceShape::kMaxEntries];
  int n = 0;
  // The clamp keeps the reads inside the entry table and the writes inside the two local arrays,
  // whatever count a shape carries.
  const int num_entries =
      std::min(std::max(shape.num_entries, 0), FaceShape::kMaxEntries);
  for (int i = 0; i < num_entries; ++i) {
    const FaceShape::Entry& entry = shape.entries[i];
    auto it = landmarks.find(entry.type);
    // A shape point without a landmark is left out of both arrays, so the same n always indexes a
    // matching pair.
    if (it == landmarks.end()) continue;
    shape_points[n] = Vector3(entry.x, entry.y, entry.z);
    image_points[n] = it->second;
    ++n;
  }
  if (n < 3) {
    LOG(INFO) << " Not enough nodes to estimate face scale.";
    return false;
  }

  // Taking the means out first removes the image shift from the problem, leaving only the linear
  // part to solve.
  Vector3 sum_shape;
  float sum_image_x = 0.0f;
  float sum_image_y = 0.0f;
  for (int i = 0; i < n; ++i) {
    sum_shape += shape_points[i];
    sum_image_x += image_points[i].x;
    sum_image_y += image_points[i].y;
  }
  const float count = static_cast<float>(n);
  const Vector3 mean_shape = sum_shape / count;
  const Vector3 mean_image(sum_image_x / count, sum_image_y / count, 0.0f);

  Matrix3x3 m;  // scatter of the shape points
  Matrix3x3 k;  // cross-covariance of image x and y with the shape points
  // The least-squares map a satisfies a * m = k. It is solved below with the inverse of m, which
  // is the adjugate over the determinant.
  for (int i = 0; i < n; ++i) {
    const Vector3 p = shape_points[i] - mean_shape;
    const float p_values[3] = {p.x, p.y, p.z};
    const float qx = image_points[i].x - mean_image.x;
    const float qy = image_points[i].y - mean_image.y;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m(r, c) += p_values[r] * p_values[c];
      k(0, r) += qx * p_values[r];
      k(1, r) += qy * p_values[r];
    }
  }

  const float det = m.Det();
  // The scatter has no inverse here, as when the only points found are the eyes and the pupils,
  // which lie on one line.
  if (det == 0.0f) {
    LOG(INFO) << "Can't inverse. Determinant = 0.";
    return false;
  }
  fit->a = k * ((1.0f / det) * m.ComatrixTransposed());
  fit->mean_shape = mean_shape;
  fit->mean_image = mean_image;
  return true;
}

}  // namespace

bool ComputeFaceBoundingBox(const FaceShape& shape,
                            const std::map<int, Vector3>& landmarks,
                            float top_factor, float bottom_factor,
                            float left_factor, float right_factor,
                            R2BoundingBox* box) {
  Fit fit;
  if (!FitShape(shape, landmarks, &fit)) return false;
  const Vector3 t = fit.a * (shape.center - fit.mean_shape);
  const float center_x = fit.mean_image.x + t.x;
  const float center_y = fit.mean_image.y + t.y;
  // The mean of the two row lengths is the pixels per shape unit. Rows of length 20 and a
  // reference scale of 2 give s = 40, so a factor of 1.66 reaches 66.4 pixels from the centre.
  const float s = shape.reference_scale * 0.5f *
                  (fit.a.Row(0).Norm() + fit.a.Row(1).Norm());
  box->x_min = center_x - left_factor * s;
  box->y_min = center_y - top_factor * s;
  box->x_max = center_x + right_factor * s;
  box->y_max = center_y + bottom_factor * s;
  return true;
}

bool ComputeFaceBoundingBox(const std::map<int, Vector3>& landmarks,
                            float top_factor, float bottom_factor,
                            float left_factor, float right_factor,
                            R2BoundingBox* box) {
  return ComputeFaceBoundingBox(kRefFaceShape, landmarks, top_factor,
                                bottom_factor, left_factor, right_factor, box);
}

bool ComputeFaceRotationMatrix(const FaceShape& shape,
                               const std::map<int, Vector3>& landmarks,
                               Matrix3x3* matrix) {
  Fit fit;
  if (!FitShape(shape, landmarks, &fit)) return false;
  Vector3 r1 = fit.a.Row(0);
  Vector3 r2 = fit.a.Row(1);
  // Make the two rows orthogonal by moving both along their sum by the same
  // amount, so that neither is favoured.
  const Vector3 u = r1 + r2;
  const float q = u.Norm2();
  const float p = r1.DotProd(r2);
  // The moved rows have the dot product p + k * q + k * k * q, and this is its root nearer zero,
  // so orthogonal rows get k = 0. Rows (3, 1, 0) and (1, 3, 0) give p = 6, q = 32 and k = -0.25,
  // and become (2, 0, 0) and (0, 2, 0). The max absorbs rounding, as q - 4p is the squared length
  // of r1 - r2; with q = 0, u is zero and k has no effect.
  const float k =
      std::sqrt(std::max(0.0f, q > 0.0f ? 0.25f - p / q : 0.25f)) - 0.5f;
  r1 = r1 + k * u;
  r2 = r2 + k * u;
  const float scale = std::sqrt((r1.Norm2() + r2.Norm2()) * 0.5f);
  Matrix3x3 result;
  result.SetRow(0, r1);
  result.SetRow(1, r2);
  result.SetRow(2, r1.CrossProd(r2));
  // With two rows of length s the cross product has length s * s, so after this factor the rows
  // are s * s, s * s and s * s * s long: 400, 400 and 8000 for s = 20. Row 2 is therefore not
  // comparable with the others.
  result *= scale;
  *matrix = result;
  return true;
}

bool ComputeFaceRotationMatrix(const std::map<int, Vector3>& landmarks,
                               Matrix3x3* matrix) {
  return ComputeFaceRotationMatrix(kRefFaceShape, landmarks, matrix);
}

bool ComputeFacePose(const FaceShape& shape,
                     const std::map<int, Vector3>& landmarks, double* pan,
                     double* tilt, double* roll) {
  Matrix3x3 r;
  if (!ComputeFaceRotationMatrix(shape, landmarks, &r)) return false;
  // The ratios taken below never mix row 2 with rows 0 and 1, whose scale differs from it by a
  // factor, so no normalising is needed.
  const double r01 = r(0, 1), r02 = r(0, 2), r11 = r(1, 1), r12 = r(1, 2);
  const double r20 = r(2, 0), r21 = r(2, 1), r22 = r(2, 2);
  const double horizontal2 = r20 * r20 + r22 * r22;
  if (std::fabs(r22) > 1e-10) {
    *pan = std::atan2(r20, r22);
    *tilt = std::atan2(-r21, std::sqrt(horizontal2));
    *roll = std::atan2(-r01, r11);
  } else if (horizontal2 > 1e-10) {
    *pan = r20 > 0 ? kPi : -kPi;
    *tilt = std::atan2(-r21, std::sqrt(horizontal2));
    *roll = std::atan2(-r01, r11);
  } else {
    *pan = 0.0;
    *roll = std::atan2(-r12, -r02);
    *tilt = r21 < 0 ? kPi : -kPi;
  }
  return true;
}

bool ComputeFacePose(const std::map<int, Vector3>& landmarks, double* pan,
                     double* tilt, double* roll) {
  return ComputeFacePose(kRefFaceShape, landmarks, pan, tilt, roll);
}

}  // namespace brambeth_vision_face_util
