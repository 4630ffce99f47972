/*
 * Holds the vector code that is kept out of the header: reading and writing by file name, angles,
 * mirroring, rotation and the conversions between component types. Template members defined here
 * reach other files only through the explicit instantiations, so a new component type needs its
 * own lines there. The int32 vectors share the angle helpers with the float and double ones but
 * work in double, and they return to integers through ebs_truncToInt32. Mirror, rotate and import
 * change the vector in place and return it for chaining.
 */
#include "Kernel/common/src/Tensor/SmallVec.h"

#include <cmath>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

// Only opens and closes the file; the layout comes from the virtual stream overload, so a class
// that overrides that one also changes its files.
template <class T, class Self, uint32 IdA>
void ets_Vec2Base<T, Self, IdA>::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

// The stream finds out by itself whether the file is text or binary, so no kind is passed, and the
// stream overload then branches on text().
template <class T, class Self, uint32 IdA>
void ets_Vec2Base<T, Self, IdA>::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

template <class T, class Self, uint32 IdA>
void ets_Vec3Base<T, Self, IdA>::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

template <class T, class Self, uint32 IdA>
void ets_Vec3Base<T, Self, IdA>::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

// An explicit instantiation covers only the members already defined at this point, so these lines
// must stay below the definitions above.
template class ets_Vec2Base<float, ets_Float2DVec, ets_FLOAT2D_VEC_ID>;
template class ets_Vec2Base<int32, ets_Int2DVec, ets_INT2D_VEC_ID>;
template class ets_Vec2Base<double, ets_Double2DVec, ets_DOUBLE2D_VEC_ID>;
template class ets_Vec3Base<float, ets_Float3DVec, ets_FLOAT3D_VEC_ID>;
template class ets_Vec3Base<int32, ets_Int3DVec, ets_INT3D_VEC_ID>;
template class ets_Vec3Base<double, ets_Double3DVec, ets_DOUBLE3D_VEC_ID>;

namespace {

// Direction and signed angles shared by the 2D forms; the caller picks the
// precision of the lengths.
template <class V, class R>
R directionAngle(const V& vA, R lengthA) {
  // The zero vector has no direction, and the division below would be 0/0.
  if (lengthA == 0) return 0;
  // The arc cosine covers only 0 to pi, so the sign of y selects the half plane: (0, -2) gives
  // acos(0/2) = pi/2 and then -pi/2. On the negative x axis y is not below zero, so the result is
  // +pi.
  R a = static_cast<R>(ebs_acos(static_cast<R>(vA.xE) / lengthA));
  return vA.yE < 0 ? -a : a;
}

// lengthA is the product of both lengths, so it is zero when either vector is. The dot product
// gives the size of the angle and the cross product its sign: from (1, 0) to (0, 1) the cross
// product is 1 and the angle +pi/2, and swapping the vectors gives -pi/2. Opposite vectors have
// cross product 0 and yield +pi.
template <class V, class R>
R signedAngle(const V& aA, const V& bA, R dotA, R lengthA) {
  if (lengthA == 0) return 0;
  R a = static_cast<R>(ebs_acos(dotA / lengthA));
  // The components are converted before multiplying, so for integer vectors this is done in double
  // and does not wrap.
  R cross = static_cast<R>(aA.xE) * static_cast<R>(bA.yE) -
            static_cast<R>(aA.yE) * static_cast<R>(bA.xE);
  return cross < 0 ? -a : a;
}

}  // namespace

// ---- ets_Float2DVec

ets_Float2DVec::ets_Float2DVec(const ets_Int2DVec& vA)
    : ets_Real2DVec(static_cast<float>(vA.xE), static_cast<float>(vA.yE)) {}
// Drops z without any projection or scaling.
ets_Float2DVec::ets_Float2DVec(const ets_Float3DVec& vA)
    : ets_Real2DVec(vA.xE, vA.yE) {}
ets_Float2DVec::ets_Float2DVec(const ets_Double2DVec& vA)
    : ets_Real2DVec(static_cast<float>(vA.xE), static_cast<float>(vA.yE)) {}

// ---- ets_Int2DVec

ets_Int2DVec::ets_Int2DVec(const ets_Float2DVec& vA)
    : ets_Vec2Base(ebs_truncToInt32(vA.xE), ebs_truncToInt32(vA.yE)) {}
// The fraction is cut off toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
ets_Int2DVec::ets_Int2DVec(const ets_Double2DVec& vA)
    : ets_Vec2Base(ebs_truncToInt32(vA.xE), ebs_truncToInt32(vA.yE)) {}

double ets_Int2DVec::angle() const {
  return directionAngle<ets_Int2DVec, double>(*this, norm());
}

double ets_Int2DVec::angle(const ets_Int2DVec& vA) const {
  // One square root of the product of the squared lengths replaces two separate roots.
  double n = std::sqrt(norm2() * vA.norm2());
  return signedAngle<ets_Int2DVec, double>(*this, vA, *this * vA, n);
}

// Projects the vector onto the axis, truncates that foot point to integers and reflects through
// it. With (3, 1) and axis (1, 1), l = 4/2 = 2, the foot is (2, 2) and the result (1, 3). The axis
// need not have unit length but must not be zero, as its squared length is the divisor.
ets_Int2DVec& ets_Int2DVec::mirror(const ets_Int2DVec& axisA) {
  float l = static_cast<float>(static_cast<float>(axisA * *this) /
                               static_cast<double>(axisA * axisA));
  int32 qx = ebs_truncToInt32(axisA.xE * l);
  int32 qy = ebs_truncToInt32(axisA.yE * l);
  xE = ebs_truncToInt32(2.0f * qx - xE);
  yE = ebs_truncToInt32(2.0f * qy - yE);
  return *this;
}

ets_Int2DVec& ets_Int2DVec::rotate(double angleA) {
  double s = std::sin(angleA), c = std::cos(angleA);
  // The new x waits in a local because the line for yE still needs the old xE.
  int32 x = ebs_truncToInt32(c * xE - s * yE);
  // Truncation happens on every call, so small steps do not add up to one large turn: (1, 0)
  // rotated by 0.1 already becomes (0, 0).
  yE = ebs_truncToInt32(c * yE + s * xE);
  xE = x;
  return *this;
}

namespace {

// Nearest means halves go up, not away from zero: 2.5 gives 3, but -2.5 gives floor(-2.0) = -2.
int32 roundByType(double valueA, ebs_FloatConvType typeA) {
  switch (typeA) {
    case ebs_ROUND:
      return ebs_truncToInt32(std::floor(valueA + 0.5));
    case ebs_FLOOR:
      return ebs_truncToInt32(std::floor(valueA));
    // Only ebs_CEIL gets here, because both import() overloads reject values outside the enum's
    // range first.
    default:
      return ebs_truncToInt32(std::ceil(valueA));
  }
}

}  // namespace

ets_Int2DVec& ets_Int2DVec::import(const ets_Float2DVec& vA,
                                   ebs_FloatConvType typeA) {
  // The test relies on ebs_ROUND being the lowest and ebs_CEIL the highest value. It comes before
  // the first assignment, so a throw leaves both components alone.
  if (typeA < ebs_ROUND || typeA > ebs_CEIL) {
    throw ert_Error(
        "ets_Int2DVec& ets_Int2DVec::import( const ets_Float2DVec& "
        "float2DVecA, ebs_FloatConvType convTypeA ): unhandled conversion "
        "type");
  }
  xE = roundByType(vA.xE, typeA);
  yE = roundByType(vA.yE, typeA);
  return *this;
}

ets_Int2DVec& ets_Int2DVec::import(const ets_Double2DVec& vA,
                                   ebs_FloatConvType typeA) {
  if (typeA < ebs_ROUND || typeA > ebs_CEIL) {
    throw ert_Error(
        "ets_Int2DVec& ets_Int2DVec::import( const ets_Double2DVec& "
        "double2DVecA, ebs_FloatConvType convTypeA ): unhandled conversion "
        "type");
  }
  xE = roundByType(vA.xE, typeA);
  yE = roundByType(vA.yE, typeA);
  return *this;
}

// ---- float and double 2D vectors

template <class T, class Self, uint32 IdA>
T ets_Real2DVec<T, Self, IdA>::angle() const {
  // The squared length is narrowed to T before the root, so a float vector gets its length in
  // float here, whereas norm() stays in double.
  return directionAngle<Self, T>(this->self(),
                                 std::sqrt(static_cast<T>(this->norm2())));
}

template <class T, class Self, uint32 IdA>
T ets_Real2DVec<T, Self, IdA>::angle(const Self& vA) const {
  T n = std::sqrt(static_cast<T>(this->norm2()) * static_cast<T>(vA.norm2()));
  return signedAngle<Self, T>(this->self(), vA, this->self() * vA, n);
}

// Doubles the projection onto the axis and subtracts the vector. For (3, 1) and axis (2, 0), l =
// 6/4 = 1.5, which gives (3, -1), so the length of the axis cancels out. A zero axis is not
// allowed.
template <class T, class Self, uint32 IdA>
Self& ets_Real2DVec<T, Self, IdA>::mirror(const Self& axisA) {
  T l = (axisA * this->self()) / (axisA * axisA);
  this->xE = 2 * l * axisA.xE - this->xE;
  this->yE = 2 * l * axisA.yE - this->yE;
  return this->self();
}

template <class T, class Self, uint32 IdA>
Self& ets_Real2DVec<T, Self, IdA>::rotate(T angleA) {
  T s = std::sin(angleA), c = std::cos(angleA);
  // Kept aside until yE has been computed from the old xE.
  T x = c * this->xE - s * this->yE;
  this->yE = c * this->yE + s * this->xE;
  this->xE = x;
  return this->self();
}

// There is no int32 line, as ets_Int2DVec has its own versions of these members.
template class ets_Real2DVec<float, ets_Float2DVec, ets_FLOAT2D_VEC_ID>;
template class ets_Real2DVec<double, ets_Double2DVec, ets_DOUBLE2D_VEC_ID>;

// ---- 3D vectors

ets_Float3DVec::ets_Float3DVec(const ets_Double3DVec& vA)
    : ets_Vec3Base(static_cast<float>(vA.xE), static_cast<float>(vA.yE),
                   static_cast<float>(vA.zE)) {}
ets_Float3DVec::ets_Float3DVec(const ets_Int3DVec& vA)
    : ets_Vec3Base(static_cast<float>(vA.xE), static_cast<float>(vA.yE),
                   static_cast<float>(vA.zE)) {}

ets_Int3DVec::ets_Int3DVec(const ets_Double3DVec& vA)
    : ets_Vec3Base(ebs_truncToInt32(vA.xE), ebs_truncToInt32(vA.yE),
                   ebs_truncToInt32(vA.zE)) {}

// Turns y toward z: (0, 1, 0) by pi/2 becomes (0, 0, 1).
ets_Float3DVec& ets_Float3DVec::rotateX(float angleA) {
  float s = std::sin(angleA), c = std::cos(angleA);
  float y = c * yE - s * zE;
  zE = c * zE + s * yE;
  yE = y;
  return *this;
}

// Turns z toward x, which is why the signs of the sine terms are the reverse of those in rotateX
// and rotateZ.
ets_Float3DVec& ets_Float3DVec::rotateY(float angleA) {
  float s = std::sin(angleA), c = std::cos(angleA);
  float x = c * xE + s * zE;
  zE = c * zE - s * xE;
  xE = x;
  return *this;
}

ets_Float3DVec& ets_Float3DVec::rotateZ(float angleA) {
  float s = std::sin(angleA), c = std::cos(angleA);
  float x = c * xE - s * yE;
  yE = c * yE + s * xE;
  xE = x;
  return *this;
}

// The expanded product of turning by -phi about z, by theta about y, and back by phi about z. The
// vector (0, 0, 1) ends at (cos phi sin theta, sin phi sin theta, cos theta), and with phi = 0 it
// reduces to rotateY.
ets_Float3DVec& ets_Float3DVec::rotateXY(float phiA, float thetaA) {
  float s1 = std::sin(phiA), c1 = std::cos(phiA);
  float s2 = std::sin(thetaA), c2 = std::cos(thetaA);
  // The matrix is symmetric in its x-y block, so this one term serves both rows.
  float b = (c2 - 1) * s1 * c1;
  float x = (c1 * c1 * c2 + s1 * s1) * xE + b * yE + c1 * s2 * zE;
  float y = b * xE + (s1 * s1 * c2 + c1 * c1) * yE + s1 * s2 * zE;
  float z = -c1 * s2 * xE - s1 * s2 * yE + c2 * zE;
  // Stored only now, since all three sums read the old components.
  xE = x;
  yE = y;
  zE = z;
  return *this;
}

// ---- free operators

ets_Float2DVec operator-(const ets_Float2DVec& vA) {
  return ets_Float2DVec(-vA.xE, -vA.yE);
}
ets_Float3DVec operator-(const ets_Float3DVec& vA) {
  return ets_Float3DVec(-vA.xE, -vA.yE, -vA.zE);
}
// Subtracting through the wrapping helper keeps the smallest int32 defined: it maps to itself,
// where a plain minus would overflow.
ets_Int2DVec operator-(const ets_Int2DVec& vA) {
  return ets_Int2DVec(ets_vec_internal::sub(0, vA.xE),
                      ets_vec_internal::sub(0, vA.yE));
}
ets_Float2DVec operator*(const ets_Float2DVec& vA, float fA) {
  return ets_Float2DVec(vA.xE * fA, vA.yE * fA);
}
ets_Float2DVec operator*(float fA, const ets_Float2DVec& vA) { return vA * fA; }
ets_Float3DVec operator*(const ets_Float3DVec& vA, float fA) {
  return ets_Float3DVec(vA.xE * fA, vA.yE * fA, vA.zE * fA);
}
ets_Float3DVec operator*(float fA, const ets_Float3DVec& vA) { return vA * fA; }
// Converting to float is exact only up to 2^24, so 16777217 * 1.0f gives 16777216, while
// operator*= scales in double and keeps 16777217.
ets_Int2DVec operator*(const ets_Int2DVec& vA, float fA) {
  return ets_Int2DVec(ebs_truncToInt32(vA.xE * fA), ebs_truncToInt32(vA.yE * fA));
}
ets_Double2DVec operator*(const ets_Double2DVec& vA, double fA) {
  return ets_Double2DVec(vA.xE * fA, vA.yE * fA);
}
