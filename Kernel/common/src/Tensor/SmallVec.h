/*
 * Two class templates, one for two and one for three components, supply storage, stream format,
 * arithmetic and comparison to all the concrete vectors. Each concrete class passes itself as
 * Self, so the shared operators return the concrete type without virtual calls, while pid(),
 * read() and write() on streams are virtual. What differs between float, double and int32 sits in
 * Kind and in the overloaded add, sub and mul helpers. Angles and rotations are added by the
 * derived classes, and one-argument constructors convert between the types implicitly.
 */
#ifndef KERNEL_COMMON_SRC_TENSOR_SMALLVEC_H_
#define KERNEL_COMMON_SRC_TENSOR_SMALLVEC_H_

#include <cmath>

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

// The 2D and 3D vectors of float, int32 and double: plain values with a
// class id but no object base, stored without a header as "( x, y )" in
// text and as the raw components in binary.

namespace ets_vec_internal {

// Left without a definition on purpose of the language rule: a component type with no
// specialisation below fails to compile instead of getting default behaviour.
template <class T>
struct Kind;
template <>
struct Kind<float> {
  typedef float Dot;
  typedef float Scale;
  typedef float Angle;
  static float scaled(float valueA, float factorA) { return valueA * factorA; }
  // Uses the comparison of the typed array elements, so a change to that rule also changes == on
  // vectors.
  static bool equal(float aA, float bA) {
    return ebs_arr_internal::FloatElement<float>::equal(aA, bA);
  }
};
template <>
struct Kind<double> {
  typedef double Dot;
  typedef double Scale;
  typedef double Angle;
  static double scaled(double valueA, double factorA) { return valueA * factorA; }
  static bool equal(double aA, double bA) {
    return ebs_arr_internal::FloatElement<double>::equal(aA, bA);
  }
};
// Dot products stay in int32, but scale factors are double so that fractions can be used.
template <>
struct Kind<int32> {
  typedef int32 Dot;
  typedef double Scale;
  typedef double Angle;
  // Scales in double and truncates: 7 by 0.5 is 3.5 and gives 3, and -7 gives -3.
  static int32 scaled(int32 valueA, double factorA) {
    return ebs_truncToInt32(valueA * factorA);
  }
  static bool equal(int32 aA, int32 bA) { return aA == bA; }
};

// Products and sums of the int forms wrap in 32 bits.
inline int32 mul(int32 aA, int32 bA) {
  // Goes through uint32 because signed overflow is undefined in C++, while unsigned arithmetic
  // wraps: 65536 * 65536 is 2^32 and yields 0.
  return static_cast<int32>(static_cast<uint32>(aA) * static_cast<uint32>(bA));
}
inline int32 add(int32 aA, int32 bA) {
  // The same detour as in mul(): 2147483647 + 1 becomes -2147483648.
  return static_cast<int32>(static_cast<uint32>(aA) + static_cast<uint32>(bA));
}
inline int32 sub(int32 aA, int32 bA) {
  return static_cast<int32>(static_cast<uint32>(aA) - static_cast<uint32>(bA));
}
// These overloads let the vector templates use the same helper names for every component type; for
// float and double they are the plain operators.
inline float mul(float aA, float bA) { return aA * bA; }
inline float add(float aA, float bA) { return aA + bA; }
inline float sub(float aA, float bA) { return aA - bA; }
inline double mul(double aA, double bA) { return aA * bA; }
inline double add(double aA, double bA) { return aA + bA; }
inline double sub(double aA, double bA) { return aA - bA; }

}  // namespace ets_vec_internal

// Self must be the concrete class that finally derives from this one, as self() casts to it, and
// it needs a constructor taking two components. IdA is the class id that pid() looks up.
template <class T, class Self, uint32 IdA>
class ets_Vec2Base {
 public:
  typedef ets_vec_internal::Kind<T> K;
  T xE, yE;

  ets_Vec2Base() : xE(0), yE(0) {}
  ets_Vec2Base(T xA, T yA) : xE(xA), yE(yA) {}
  // The virtual members give every object a hidden pointer besides its components, so a vector
  // must not be treated as a bare pair of T in memory.
  virtual ~ets_Vec2Base() {}
  virtual const ebs_ClassId& pid() const { return ebs_classOf<IdA>(); }
  // The order and the separators must match read() below. The binary form has no marker or name,
  // so a reader has to know the type beforehand.
  virtual esm_OutStream& write(esm_OutStream& outA) const {
    if (outA.text()) {
      outA.write("( ");
      outA.write(xE);
      outA.write(", ");
      outA.write(yE);
      return outA.write(" )");
    }
    outA.write(xE);
    return outA.write(yE);
  }
  // Components are read straight into the members. If a later step throws, those already read keep
  // their new values.
  virtual esm_InStream& read(esm_InStream& inA) {
    if (!inA.text()) return inA.read(xE).read(yE);
    inA.check("(");
    inA.read(xE);
    inA.check(",");
    inA.read(yE);
    inA.check(")");
    return inA;
  }
  // These two share their names with the stream overloads; a derived class that redeclares read or
  // write hides all of them.
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);

  // The using directive is needed because float, double and int32 have no namespace of their own
  // through which add() could be found.
  Self operator+(const Self& vA) const {
    using namespace ets_vec_internal;
    return Self(add(xE, vA.xE), add(yE, vA.yE));
  }
  Self operator-(const Self& vA) const {
    using namespace ets_vec_internal;
    return Self(sub(xE, vA.xE), sub(yE, vA.yE));
  }
  // The sum is complete in a temporary before it is assigned, so v += v is fine.
  Self& operator+=(const Self& vA) { return self() = self() + vA; }
  Self& operator-=(const Self& vA) { return self() = self() - vA; }
  // The factor has the type K::Scale, so an int32 vector takes a double and truncates each
  // component.
  Self& operator*=(typename K::Scale factorA) {
    xE = K::scaled(xE, factorA);
    yE = K::scaled(yE, factorA);
    return self();
  }
  // The dot product, (1, 2) * (3, 4) = 11, and not a product by component; scaling uses the
  // overloads that take a number.
  typename K::Dot operator*(const Self& vA) const {
    using namespace ets_vec_internal;
    return add(mul(xE, vA.xE), mul(yE, vA.yE));
  }
  // The sum is formed in K::Dot and widened afterwards, so it has the precision, and for int32 the
  // wrapping, of the component type. (3, 4) gives 25.
  double norm2() const { return static_cast<double>(self() * self()); }
  double norm() const { return std::sqrt(norm2()); }
  Self& normalize() {
    double n = norm();
    // Without this check the zero vector would be multiplied by an infinite factor and become NaN.
    if (n == 0) return self();
    // Computed once in double, also for float vectors; scaleBy() converts each product back.
    double inverse = 1.0 / n;
    xE = scaleBy(xE, inverse);
    yE = scaleBy(yE, inverse);
    return self();
  }
  bool operator==(const Self& vA) const {
    return K::equal(xE, vA.xE) && K::equal(yE, vA.yE);
  }
  bool operator!=(const Self& vA) const { return !operator==(vA); }
  // A quarter turn counter-clockwise without sine or cosine, so nothing is rounded: (3, 1) becomes
  // (-1, 3). The old x is saved because xE is overwritten first.
  Self& rotQuartLeft() {
    T x = xE;
    xE = ets_vec_internal::sub(T(0), yE);
    yE = x;
    return self();
  }
  // The reverse of rotQuartLeft(): (3, 1) becomes (1, -3).
  Self& rotQuartRight() {
    T x = xE;
    xE = yE;
    yE = ets_vec_internal::sub(T(0), x);
    return self();
  }

 protected:
  // An unchecked cast, valid only because each concrete class names itself as Self; ets_Real2DVec
  // just passes its own Self on.
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
  // The type of the component selects among the three overloads, which differ only in how the
  // double product gets back to T.
  static T scaleBy(float valueA, double inverseA) {
    return static_cast<T>(static_cast<float>(valueA * inverseA));
  }
  static T scaleBy(double valueA, double inverseA) { return valueA * inverseA; }
  // Truncates like the other integer conversions, so 3 * 0.2 becomes 0.
  static T scaleBy(int32 valueA, double inverseA) {
    return ebs_truncToInt32(valueA * inverseA);
  }
};

// The three-component counterpart of ets_Vec2Base, with the same demands on Self. The two share no
// base, so a change to common behaviour has to be made in both.
template <class T, class Self, uint32 IdA>
class ets_Vec3Base {
 public:
  typedef ets_vec_internal::Kind<T> K;
  T xE, yE, zE;

  ets_Vec3Base() : xE(0), yE(0), zE(0) {}
  ets_Vec3Base(T xA, T yA, T zA) : xE(xA), yE(yA), zE(zA) {}
  virtual ~ets_Vec3Base() {}
  virtual const ebs_ClassId& pid() const { return ebs_classOf<IdA>(); }
  virtual esm_OutStream& write(esm_OutStream& outA) const {
    if (outA.text()) {
      outA.write("( ");
      outA.write(xE);
      outA.write(", ");
      outA.write(yE);
      outA.write(", ");
      outA.write(zE);
      return outA.write(" )");
    }
    return outA.write(xE).write(yE).write(zE);
  }
  // Expects exactly the separators that write() produces and assigns each component as soon as it
  // is read.
  virtual esm_InStream& read(esm_InStream& inA) {
    if (!inA.text()) return inA.read(xE).read(yE).read(zE);
    inA.check("(");
    inA.read(xE);
    inA.check(",");
    inA.read(yE);
    inA.check(",");
    inA.read(zE);
    inA.check(")");
    return inA;
  }
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);

  Self operator+(const Self& vA) const {
    using namespace ets_vec_internal;
    return Self(add(xE, vA.xE), add(yE, vA.yE), add(zE, vA.zE));
  }
  Self operator-(const Self& vA) const {
    using namespace ets_vec_internal;
    return Self(sub(xE, vA.xE), sub(yE, vA.yE), sub(zE, vA.zE));
  }
  Self& operator+=(const Self& vA) { return self() = self() + vA; }
  Self& operator-=(const Self& vA) { return self() = self() - vA; }
  Self& operator*=(typename K::Scale factorA) {
    xE = K::scaled(xE, factorA);
    yE = K::scaled(yE, factorA);
    zE = K::scaled(zE, factorA);
    return self();
  }
  typename K::Dot operator*(const Self& vA) const {
    using namespace ets_vec_internal;
    return add(add(mul(xE, vA.xE), mul(yE, vA.yE)), mul(zE, vA.zE));
  }
  // Cross product.
  Self operator%(const Self& vA) const {
    using namespace ets_vec_internal;
    // Right-handed: (1, 0, 0) % (0, 1, 0) gives (0, 0, 1), and swapping the operands flips the
    // sign. In C++ % binds as tightly as *, so a * (b % c) needs its parentheses.
    return Self(sub(mul(yE, vA.zE), mul(zE, vA.yE)),
                sub(mul(zE, vA.xE), mul(xE, vA.zE)),
                sub(mul(xE, vA.yE), mul(yE, vA.xE)));
  }
  double norm2() const { return static_cast<double>(self() * self()); }
  double norm() const { return std::sqrt(norm2()); }
  // Works as in two dimensions: the length is taken in double, the zero vector is left alone and
  // each product is converted back by scaleBy().
  Self& normalize() {
    double n = norm();
    if (n == 0) return self();
    double inverse = 1.0 / n;
    xE = scaleBy(xE, inverse);
    yE = scaleBy(yE, inverse);
    zE = scaleBy(zE, inverse);
    return self();
  }
  bool operator==(const Self& vA) const {
    return K::equal(xE, vA.xE) && K::equal(yE, vA.yE) && K::equal(zE, vA.zE);
  }
  bool operator!=(const Self& vA) const { return !operator==(vA); }

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
  static T scaleBy(float valueA, double inverseA) {
    return static_cast<T>(static_cast<float>(valueA * inverseA));
  }
  static T scaleBy(double valueA, double inverseA) { return valueA * inverseA; }
  static T scaleBy(int32 valueA, double inverseA) {
    return ebs_truncToInt32(valueA * inverseA);
  }
};

// The conversion constructors refer to each other in a circle. Those that take a class still
// incomplete at that point are only declared here and defined in the source file; the others can
// be inline.
class ets_Int2DVec;
class ets_Float3DVec;
class ets_Double2DVec;
class ets_Int3DVec;
class ets_Double3DVec;

// The angles, mirror and rotation of the float and double 2D vectors, in
// the vector's own precision.
template <class T, class Self, uint32 IdA>
class ets_Real2DVec : public ets_Vec2Base<T, Self, IdA> {
 public:
  using ets_Vec2Base<T, Self, IdA>::ets_Vec2Base;
  // Direction angle in radians, -pi to pi; 0 for the zero vector.
  T angle() const;
  // Signed angle from this vector to vA (positive counter-clockwise).
  T angle(const Self& vA) const;
  // Reflection at the line through the origin along axisA.
  Self& mirror(const Self& axisA);
  // Radians, positive counter-clockwise: (1, 0) turned by pi/2 becomes (0, 1) up to rounding.
  Self& rotate(T angleA);
};

class ets_Float2DVec
    : public ets_Real2DVec<float, ets_Float2DVec, ets_FLOAT2D_VEC_ID> {
 public:
  ets_Float2DVec() {}
  ets_Float2DVec(float xA, float yA) : ets_Real2DVec(xA, yA) {}
  // None of these constructors is explicit, so other vectors convert silently wherever an
  // ets_Float2DVec is expected, even when that drops z or precision.
  ets_Float2DVec(const ets_Int2DVec& vA);
  ets_Float2DVec(const ets_Float3DVec& vA);
  ets_Float2DVec(const ets_Double2DVec& vA);
};

// Derives from ets_Vec2Base directly, as its angles are computed in double while mirror() and
// rotate() truncate back to integers.
class ets_Int2DVec : public ets_Vec2Base<int32, ets_Int2DVec, ets_INT2D_VEC_ID> {
 public:
  ets_Int2DVec() {}
  ets_Int2DVec(int32 xA, int32 yA) : ets_Vec2Base(xA, yA) {}
  ets_Int2DVec(const ets_Float2DVec& vA);
  ets_Int2DVec(const ets_Double2DVec& vA);
  double angle() const;
  double angle(const ets_Int2DVec& vA) const;
  ets_Int2DVec& mirror(const ets_Int2DVec& axisA);
  ets_Int2DVec& rotate(double angleA);
  // Rounding by type (1 nearest, 2 floor, 3 ceiling); others throw and
  // change nothing.
  ets_Int2DVec& import(const ets_Float2DVec& vA, ebs_FloatConvType typeA);
  ets_Int2DVec& import(const ets_Double2DVec& vA, ebs_FloatConvType typeA);
};

class ets_Double2DVec
    : public ets_Real2DVec<double, ets_Double2DVec, ets_DOUBLE2D_VEC_ID> {
 public:
  ets_Double2DVec() {}
  ets_Double2DVec(double xA, double yA) : ets_Real2DVec(xA, yA) {}
  // Both conversions into double are exact, since every int32 and every float has a double equal
  // to it.
  ets_Double2DVec(const ets_Int2DVec& vA) : ets_Real2DVec(vA.xE, vA.yE) {}
  ets_Double2DVec(const ets_Float2DVec& vA) : ets_Real2DVec(vA.xE, vA.yE) {}
};

class ets_Float3DVec : public ets_Vec3Base<float, ets_Float3DVec, ets_FLOAT3D_VEC_ID> {
 public:
  ets_Float3DVec() {}
  ets_Float3DVec(float xA, float yA, float zA) : ets_Vec3Base(xA, yA, zA) {}
  // z becomes 0, so xy() gives back the original vector.
  ets_Float3DVec(const ets_Float2DVec& vA) : ets_Vec3Base(vA.xE, vA.yE, 0) {}
  ets_Float3DVec(const ets_Double3DVec& vA);
  ets_Float3DVec(const ets_Int3DVec& vA);
  ets_Float3DVec normalized() const {
    ets_Float3DVec copy(*this);
    // normalize() returns a reference to the local, but the return type is a value, so the result
    // is copied out before the local ends.
    return copy.normalize();
  }
  ets_Float2DVec xy() const { return ets_Float2DVec(xE, yE); }
  ets_Float3DVec& rotateX(float angleA);
  ets_Float3DVec& rotateY(float angleA);
  ets_Float3DVec& rotateZ(float angleA);
  // Rotation by thetaA about the unit axis (-sin phi, cos phi, 0).
  ets_Float3DVec& rotateXY(float phiA, float thetaA);
};

class ets_Int3DVec : public ets_Vec3Base<int32, ets_Int3DVec, ets_INT3D_VEC_ID> {
 public:
  ets_Int3DVec() {}
  ets_Int3DVec(int32 xA, int32 yA, int32 zA) : ets_Vec3Base(xA, yA, zA) {}
  // Can be inline because ets_Float3DVec is complete by now; the double version has to wait for
  // its class.
  ets_Int3DVec(const ets_Float3DVec& vA)
      : ets_Vec3Base(ebs_truncToInt32(vA.xE), ebs_truncToInt32(vA.yE),
                     ebs_truncToInt32(vA.zE)) {}
  ets_Int3DVec(const ets_Double3DVec& vA);
};

class ets_Double3DVec
    : public ets_Vec3Base<double, ets_Double3DVec, ets_DOUBLE3D_VEC_ID> {
 public:
  ets_Double3DVec() {}
  ets_Double3DVec(double xA, double yA, double zA) : ets_Vec3Base(xA, yA, zA) {}
  ets_Double3DVec(const ets_Float3DVec& vA) : ets_Vec3Base(vA.xE, vA.yE, vA.zE) {}
  ets_Double3DVec(const ets_Int3DVec& vA) : ets_Vec3Base(vA.xE, vA.yE, vA.zE) {}
  ets_Double2DVec xy() const { return ets_Double2DVec(xE, yE); }
};

// Unit-length copies; a zero vector comes back unchanged.
template <class V>
V normalize(const V& vA) {
  // Requires only a copy constructor and a member normalize() from V.
  V copy(vA);
  copy.normalize();
  return copy;
}

ets_Float2DVec operator-(const ets_Float2DVec& vA);
ets_Float3DVec operator-(const ets_Float3DVec& vA);
ets_Int2DVec operator-(const ets_Int2DVec& vA);
// Kept outside the classes so that the number may also stand on the left.
ets_Float2DVec operator*(const ets_Float2DVec& vA, float fA);
ets_Float2DVec operator*(float fA, const ets_Float2DVec& vA);
ets_Float3DVec operator*(const ets_Float3DVec& vA, float fA);
ets_Float3DVec operator*(float fA, const ets_Float3DVec& vA);
// Each product in float, truncated toward zero.
ets_Int2DVec operator*(const ets_Int2DVec& vA, float fA);
ets_Double2DVec operator*(const ets_Double2DVec& vA, double fA);

#endif  // KERNEL_COMMON_SRC_TENSOR_SMALLVEC_H_
