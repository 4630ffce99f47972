// Reference 3D face shapes and the fit of such a shape to the 2D landmarks of
// one face: a face box scaled by the fit, a scaled rotation matrix and the
// head pose derived from it. Nothing here keeps state.

#ifndef FACE_UTIL_FACE_GEOMETRY_H_
#define FACE_UTIL_FACE_GEOMETRY_H_

#include <cstdint>
#include <map>

namespace brambeth_vision_face_util {

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_in, float y_in, float z_in)
      : x(x_in), y(y_in), z(z_in) {}

  // Sum of the squared components.
  float Norm2() const { return x * x + y * y + z * z; }
  float Norm() const;
  float DotProd(const Vector3& other) const {
    return x * other.x + y * other.y + z * other.z;
  }
  Vector3 CrossProd(const Vector3& other) const {
    return Vector3(y * other.z - z * other.y, z * other.x - x * other.z,
                   x * other.y - y * other.x);
  }
  // A copy scaled to unit length; a zero vector stays zero.
  Vector3 Normalize() const;

  Vector3 operator+(const Vector3& o) const {
    return Vector3(x + o.x, y + o.y, z + o.z);
  }
  Vector3 operator-(const Vector3& o) const {
    return Vector3(x - o.x, y - o.y, z - o.z);
  }
  Vector3& operator+=(const Vector3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
  Vector3 operator/(float s) const { return Vector3(x / s, y / s, z / s); }
};

inline Vector3 operator*(float s, const Vector3& v) { return v * s; }

// Row-major 3x3 float matrix.
class Matrix3x3 {
 public:
  Matrix3x3();  // zero
  Matrix3x3(float m00, float m01, float m02, float m10, float m11, float m12,
            float m20, float m21, float m22);

  float operator()(int row, int col) const { return m_[row][col]; }
  float& operator()(int row, int col) { return m_[row][col]; }
  Vector3 Row(int row) const { return Vector3(m_[row][0], m_[row][1], m_[row][2]); }
  void SetRow(int row, const Vector3& v);

  // Determinant by the rule of Sarrus.
  float Det() const;
  // The adjugate: the transposed matrix of cofactors.
  Matrix3x3 ComatrixTransposed() const;

  Matrix3x3 operator*(const Matrix3x3& other) const;
  Vector3 operator*(const Vector3& v) const;
  Matrix3x3 operator*(float s) const;
  Matrix3x3& operator*=(float s);

 private:
  float m_[3][3];
};

inline Matrix3x3 operator*(float s, const Matrix3x3& m) { return m * s; }

struct R2BoundingBox {
  double x_min = 0.0;
  double y_min = 0.0;
  double x_max = 0.0;
  double y_max = 0.0;
};

// A reference face in units where the eye centres lie at x = -1 and x = +1.
struct FaceShape {
  static constexpr int kMaxEntries = 20;
  struct Entry {
    int32_t type;  // a face landmark type
    float x;
    float y;
    float z;
  };
  Entry entries[kMaxEntries];
  int32_t num_entries;
  // The shape distance that box extent factors are measured in.
  float reference_scale;
  int32_t unused;
  // The point of the head that boxes are centred on.
  Vector3 center;
};

extern const FaceShape kRefFaceShape;
extern const FaceShape kRefFaceShapeProfileCenter;
extern const FaceShape kRefCatFaceShape;
extern const FaceShape kRefDogFaceShape;

// Landmark type (or data-carrier node id) to its position in image pixels;
// z is 0 for 2D landmarks.
using LandmarkMap = std::map<int, Vector3>;

// The three fitting functions return false, log at INFO and leave their
// outputs untouched when fewer than three landmarks match the shape or the
// matched shape points are degenerate.

// A box around the fitted head centre whose sides lie the given factors of
// the fitted reference distance away from it.
bool ComputeFaceBoundingBox(const FaceShape& shape,
                            const std::map<int, Vector3>& landmarks,
                            float top_factor, float bottom_factor,
                            float left_factor, float right_factor,
                            R2BoundingBox* box);
bool ComputeFaceBoundingBox(const std::map<int, Vector3>& landmarks,
                            float top_factor, float bottom_factor,
                            float left_factor, float right_factor,
                            R2BoundingBox* box);

// The fitted rotation, scaled by the fitted size.
bool ComputeFaceRotationMatrix(const FaceShape& shape,
                               const std::map<int, Vector3>& landmarks,
                               Matrix3x3* matrix);
bool ComputeFaceRotationMatrix(const std::map<int, Vector3>& landmarks,
                               Matrix3x3* matrix);

// Head pan, tilt and roll in radians.
bool ComputeFacePose(const FaceShape& shape,
                     const std::map<int, Vector3>& landmarks, double* pan,
                     double* tilt, double* roll);
bool ComputeFacePose(const std::map<int, Vector3>& landmarks, double* pan,
                     double* tilt, double* roll);

}  // namespace brambeth_vision_face_util

#endif  // FACE_UTIL_FACE_GEOMETRY_H_
