#ifndef UTIL_MATH_VECTOR_H_
#define UTIL_MATH_VECTOR_H_

// Small fixed-size vectors: one template family (BasicVector) with the
// shared arithmetic, instantiated as Vector2<T> for any number type T
// (double, ExactFloat, ...).

#include <cmath>
#include <cstddef>
#include <ostream>

namespace util {
namespace math {
namespace internal_vector {

// The arithmetic shared by the vectors of N components of type T; D is the
// concrete vector type VecTemplate<T>.
template <template <typename> class VecTemplate, typename T, std::size_t N>
class BasicVector {
  using D = VecTemplate<T>;

 public:
  static constexpr std::size_t kSize = N;

  T& operator[](std::size_t i) { return c_[i]; }
  const T& operator[](std::size_t i) const { return c_[i]; }

  D& operator+=(const D& b) {
    for (std::size_t i = 0; i < N; ++i) c_[i] += b.c_[i];
    return AsD();
  }
  D& operator-=(const D& b) {
    for (std::size_t i = 0; i < N; ++i) c_[i] -= b.c_[i];
    return AsD();
  }
  D& operator*=(const T& k) {
    for (std::size_t i = 0; i < N; ++i) c_[i] *= k;
    return AsD();
  }
  D& operator/=(const T& k) {
    for (std::size_t i = 0; i < N; ++i) c_[i] /= k;
    return AsD();
  }
  D operator-() const {
    D r;
    for (std::size_t i = 0; i < N; ++i) r.c_[i] = -c_[i];
    return r;
  }

  friend D operator+(D a, const D& b) { return a += b; }
  friend D operator-(D a, const D& b) { return a -= b; }
  friend D operator*(D a, const T& k) { return a *= k; }
  friend D operator*(const T& k, D a) { return a *= k; }
  friend D operator/(D a, const T& k) { return a /= k; }

  // Exact component-wise comparison (a NaN component makes == false).
  friend bool operator==(const D& a, const D& b) {
    for (std::size_t i = 0; i < N; ++i) {
      if (!(a.c_[i] == b.c_[i])) return false;
    }
    return true;
  }
  friend bool operator!=(const D& a, const D& b) { return !(a == b); }

  T DotProd(const D& b) const {
    T r = c_[0] * b.c_[0];
    for (std::size_t i = 1; i < N; ++i) r += c_[i] * b.c_[i];
    return r;
  }
  T Norm2() const { return DotProd(AsD()); }
  T Norm() const {
    using std::sqrt;
    return sqrt(Norm2());
  }
  // The vector divided by its length; the zero vector stays zero.
  D Normalize() const {
    const T n = Norm();
    return n != T(0) ? AsD() / n : AsD();
  }
  bool IsNaN() const {
    for (std::size_t i = 0; i < N; ++i) {
      if (c_[i] != c_[i]) return true;
    }
    return false;
  }

  // "[" x ", " y "]" with the stream's number formatting.
  friend std::ostream& operator<<(std::ostream& out, const D& v) {
    out << "[";
    for (std::size_t i = 0; i < N; ++i) out << (i > 0 ? ", " : "") << v.c_[i];
    return out << "]";
  }

 protected:
  BasicVector() : c_() {}

  T c_[N];

 private:
  D& AsD() { return static_cast<D&>(*this); }
  const D& AsD() const { return static_cast<const D&>(*this); }
};

}  // namespace internal_vector

template <typename T>
class Vector2 : public internal_vector::BasicVector<Vector2, T, 2> {
  using Base = internal_vector::BasicVector<Vector2, T, 2>;

 public:
  using Base::c_;

  Vector2() = default;
  Vector2(const T& x, const T& y) {
    c_[0] = x;
    c_[1] = y;
  }
  // Component by component from another number type (exact when T can
  // hold every value of U, as ExactFloat holds every double).
  template <typename U>
  explicit Vector2(const Vector2<U>& v) : Vector2(T(v.x()), T(v.y())) {}

  const T& x() const { return c_[0]; }
  const T& y() const { return c_[1]; }
  void set_x(const T& x) { c_[0] = x; }
  void set_y(const T& y) { c_[1] = y; }

  // x1·y2 - y1·x2.
  T CrossProd(const Vector2& b) const { return c_[0] * b.c_[1] - c_[1] * b.c_[0]; }
};

}  // namespace math
}  // namespace util

#endif  // UTIL_MATH_VECTOR_H_
