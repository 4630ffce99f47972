#ifndef UTIL_MATH_MATRIX2X2_H_
#define UTIL_MATH_MATRIX2X2_H_

#include "util/math/vector.h"

namespace util {
namespace math {

// A 2x2 matrix, rows first: (m00 m01; m10 m11).
template <typename T>
class Matrix2x2 {
 public:
  Matrix2x2() : m_{{T(1), T(0)}, {T(0), T(1)}} {}
  Matrix2x2(const T& m00, const T& m01, const T& m10, const T& m11)
      : m_{{m00, m01}, {m10, m11}} {}

  const T& operator()(int row, int col) const { return m_[row][col]; }
  T& operator()(int row, int col) { return m_[row][col]; }

  Vector2<T> operator*(const Vector2<T>& v) const {
    return Vector2<T>(m_[0][0] * v.x() + m_[0][1] * v.y(),
                      m_[1][0] * v.x() + m_[1][1] * v.y());
  }

 private:
  T m_[2][2];
};

}  // namespace math
}  // namespace util

#endif  // UTIL_MATH_MATRIX2X2_H_
