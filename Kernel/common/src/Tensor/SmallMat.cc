/*
 * Implements 2x2 and 3x3 float and double matrices: arithmetic, inversion, rotations, angle
 * extraction and storage. The element work sits in templates shared by both precisions, which the
 * concrete classes wrap with their own stored forms; float matrices write a class header before
 * the elements, double matrices write the elements alone. The precisions also differ on singular
 * input and in how strictly text brackets are matched. The free functions at the end describe a
 * 3x3 matrix by the tilt of its z axis, the turn left once that tilt is undone, and its column
 * lengths; their two-matrix forms apply the same measures to the relative matrix.
 */
#include "Kernel/common/src/Tensor/SmallMat.h"

#include <cmath>
#include <type_traits>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

namespace {

// Passed as strictA to readBody. The double matrices use it to have neighbouring brackets matched
// as one spaced token, while the float matrices pass its negation and match them one by one.
const bool kSpaced = true;

template <class T>
constexpr bool isFloat() {
  // Selects float-only behaviour inside the shared templates: a singular float matrix inverts to
  // zeros, whereas a double one keeps its values.
  return std::is_same<T, float>::value;
}

template <class T>
bool closeTo(T aA, T bA) {
  // The tolerance scales with the larger magnitude, so 10000 and 10000.5 are equal (0.5 against
  // about 1). Against an exact 0 it offers no slack: 1e-8 and 0 differ, because the allowance is
  // then only 1e-12. NaN equals nothing, itself included.
  return std::fabs(aA - bA) <= T(1e-4) * std::max(std::fabs(aA), std::fabs(bA));
}

// The scale that brings |det| of a 3x3 matrix to 1; float takes the
// logarithm in single precision and rounds the factor to float.
inline float cubeRootScale(float detA) {
  // Scaling a 3x3 matrix by f multiplies its determinant by f cubed, so f is |det| to the power
  // -1/3. For det 8 the logarithm is about 2.079 and the factor 0.5. The caller must exclude 0,
  // whose logarithm is minus infinity.
  float l = std::log(std::fabs(detA));
  return static_cast<float>(std::exp(-0.333333333333333 * static_cast<double>(l)));
}
inline double cubeRootScale(double detA) {
  return std::exp(-0.333333333333333 * std::log(std::fabs(detA)));
}

}  // namespace

// ---- 2x2

template <class T, class Self, class V>
Self& ets_Mat2Core<T, Self, V>::invert() {
  T d = det();
  // Only an exact zero counts as singular; a tiny determinant goes on to produce very large
  // elements. No error is raised, so a caller who needs to know must test the determinant first.
  if (d == 0) {
    if (isFloat<T>()) m00E = m01E = m10E = m11E = 0;
    return self();
  }
  T f = T(1) / d;
  // m00E is overwritten on the next line but is still needed for m11E. For rows (1, 2) and (3, 4)
  // the determinant is -2 and the inverse has rows (-2, 1) and (1.5, -0.5).
  T m00 = m00E;
  m00E = f * m11E;
  m01E = -f * m01E;
  m10E = -f * m10E;
  m11E = f * m00;
  return self();
}

template <class T, class Self, class V>
Self& ets_Mat2Core<T, Self, V>::normalize() {
  T d = det();
  if (d == 0) return self();
  // A factor f changes a 2x2 determinant by f squared, hence the square root. The factor is
  // positive, so the sign survives: det -4 is scaled by 0.5 and becomes -1. A singular matrix was
  // returned unchanged above.
  return *this *= T(1) / std::sqrt(std::fabs(d));
}

template <class T, class Self, class V>
void ets_Mat2Core<T, Self, V>::writeBody(esm_OutStream& outA) const {
  // Binary data is the bare elements row by row. Text has the form "( ( a, b ), ( c, d ) )", and
  // readBody expects the same order and punctuation.
  if (!outA.text()) {
    outA.write(m00E).write(m01E).write(m10E).write(m11E);
    return;
  }
  outA.write("( ( ");
  outA.write(m00E);
  outA.write(", ");
  outA.write(m01E);
  outA.write(" ), ( ");
  outA.write(m10E);
  outA.write(", ");
  outA.write(m11E);
  outA.write(" ) )");
}

template <class T, class Self, class V>
void ets_Mat2Core<T, Self, V>::readBody(esm_InStream& inA, bool strictA) {
  // Elements go straight into the matrix as they are read, so a read that fails partway has
  // already replaced the earlier ones.
  if (!inA.text()) {
    inA.read(m00E).read(m01E).read(m10E).read(m11E);
    return;
  }
  if (strictA) {
    inA.check("( (");
  } else {
    inA.check("(");
    inA.check("(");
  }
  inA.read(m00E);
  inA.check(",");
  inA.read(m01E);
  if (strictA) {
    inA.check("), (");
  } else {
    inA.check("),");
    inA.check("(");
  }
  inA.read(m10E);
  inA.check(",");
  inA.read(m11E);
  if (strictA) {
    inA.check(") )");
  } else {
    inA.check(")");
    inA.check(")");
  }
}

// ---- 3x3

template <class T, class Self, class V>
Self ets_Mat3Core<T, Self, V>::operator+(const Self& mA) const {
  return Self(m00E + mA.m00E, m01E + mA.m01E, m02E + mA.m02E, m10E + mA.m10E,
              m11E + mA.m11E, m12E + mA.m12E, m20E + mA.m20E, m21E + mA.m21E,
              m22E + mA.m22E);
}

template <class T, class Self, class V>
Self ets_Mat3Core<T, Self, V>::operator-(const Self& mA) const {
  return Self(m00E - mA.m00E, m01E - mA.m01E, m02E - mA.m02E, m10E - mA.m10E,
              m11E - mA.m11E, m12E - mA.m12E, m20E - mA.m20E, m21E - mA.m21E,
              m22E - mA.m22E);
}

template <class T, class Self, class V>
Self& ets_Mat3Core<T, Self, V>::operator*=(T sA) {
  set(m00E * sA, m01E * sA, m02E * sA, m10E * sA, m11E * sA, m12E * sA, m20E * sA,
      m21E * sA, m22E * sA);
  return self();
}

template <class T, class Self, class V>
Self ets_Mat3Core<T, Self, V>::operator*(const Self& b) const {
  // Rows of this matrix times columns of b, built into a new object. Either operand may therefore
  // be the same matrix, as in k * k in setRotation.
  return Self(m00E * b.m00E + m01E * b.m10E + m02E * b.m20E,
              m00E * b.m01E + m01E * b.m11E + m02E * b.m21E,
              m00E * b.m02E + m01E * b.m12E + m02E * b.m22E,
              m10E * b.m00E + m11E * b.m10E + m12E * b.m20E,
              m10E * b.m01E + m11E * b.m11E + m12E * b.m21E,
              m10E * b.m02E + m11E * b.m12E + m12E * b.m22E,
              m20E * b.m00E + m21E * b.m10E + m22E * b.m20E,
              m20E * b.m01E + m21E * b.m11E + m22E * b.m21E,
              m20E * b.m02E + m21E * b.m12E + m22E * b.m22E);
}

template <class T, class Self, class V>
bool ets_Mat3Core<T, Self, V>::operator==(const Self& b) const {
  return closeTo(m00E, b.m00E) && closeTo(m01E, b.m01E) && closeTo(m02E, b.m02E) &&
         closeTo(m10E, b.m10E) && closeTo(m11E, b.m11E) && closeTo(m12E, b.m12E) &&
         closeTo(m20E, b.m20E) && closeTo(m21E, b.m21E) && closeTo(m22E, b.m22E);
}

template <class T, class Self, class V>
void ets_Mat3Core<T, Self, V>::set(T m00A, T m01A, T m02A, T m10A, T m11A,
                                   T m12A, T m20A, T m21A, T m22A) {
  // The arguments arrive by value and are all computed before the first store. Callers such as
  // invert and operator*= rely on this when they pass expressions over the very elements being
  // replaced.
  m00E = m00A;
  m01E = m01A;
  m02E = m02A;
  m10E = m10A;
  m11E = m11A;
  m12E = m12A;
  m20E = m20A;
  m21E = m21A;
  m22E = m22A;
}

template <class T, class Self, class V>
Self& ets_Mat3Core<T, Self, V>::assign(const Self& mA) {
  set(mA.m00E, mA.m01E, mA.m02E, mA.m10E, mA.m11E, mA.m12E, mA.m20E, mA.m21E,
      mA.m22E);
  return self();
}

template <class T, class Self, class V>
Self& ets_Mat3Core<T, Self, V>::invert() {
  T d = det();
  if (d == 0) {
    if (isFloat<T>()) set(0, 0, 0, 0, 0, 0, 0, 0, 0);
    return self();
  }
  // The inverse is the transposed cofactor matrix divided by the determinant; f carries the
  // division into each of the nine terms.
  T f = T(1) / d;
  set(f * (m11E * m22E - m12E * m21E), f * (m02E * m21E - m01E * m22E),
      f * (m01E * m12E - m02E * m11E), f * (m12E * m20E - m10E * m22E),
      f * (m00E * m22E - m02E * m20E), f * (m02E * m10E - m00E * m12E),
      f * (m10E * m21E - m11E * m20E), f * (m01E * m20E - m00E * m21E),
      f * (m00E * m11E - m01E * m10E));
  return self();
}

template <class T, class Self, class V>
Self& ets_Mat3Core<T, Self, V>::normalize() {
  T d = det();
  // Keeps zero away from cubeRootScale, which would return an infinite factor.
  if (d == 0) return self();
  return *this *= cubeRootScale(d);
}

template <class T, class Self, class V>
Self& ets_Mat3Core<T, Self, V>::normalizeCols() {
  // The columns are copied, brought to unit length one at a time and put back. This removes a
  // separate scale on each axis but does not make the columns perpendicular.
  V x = xCol(), y = yCol(), z = zCol();
  x.normalize();
  y.normalize();
  z.normalize();
  set(x.xE, y.xE, z.xE, x.yE, y.yE, z.yE, x.zE, y.zE, z.zE);
  return self();
}

template <class T, class Self, class V>
Self& ets_Mat3Core<T, Self, V>::setRotationX(T angleA) {
  // Angles are in radians. A positive quarter turn takes the y axis to the z axis.
  T c = std::cos(angleA), s = std::sin(angleA);
  set(1, 0, 0, 0, c, -s, 0, s, c);
  return self();
}

template <class T, class Self, class V>
Self& ets_Mat3Core<T, Self, V>::setRotationY(T angleA) {
  // The sign of s is mirrored compared with the x and z rotations, so that a positive quarter turn
  // takes z to x.
  T c = std::cos(angleA), s = std::sin(angleA);
  set(c, 0, s, 0, 1, 0, -s, 0, c);
  return self();
}

template <class T, class Self, class V>
Self& ets_Mat3Core<T, Self, V>::setRotationZ(T angleA) {
  // A positive quarter turn takes the x axis to the y axis.
  T c = std::cos(angleA), s = std::sin(angleA);
  set(c, -s, 0, s, c, 0, 0, 0, 1);
  return self();
}

template <class T, class Self, class V>
Self& ets_Mat3Core<T, Self, V>::setRotationXY(T aA, T bA) {
  // Equals a z rotation by aA, a y rotation by bA and a z rotation by -aA multiplied together. It
  // tilts the z axis by bA towards azimuth aA, as the last column (c1 * s2, s1 * s2, c2) shows,
  // and adds no spin about z. With aA = 0 it is the plain y rotation.
  T c1 = std::cos(aA), s1 = std::sin(aA);
  T c2 = std::cos(bA), s2 = std::sin(bA);
  T off = (c2 - 1) * s1 * c1;
  set(c1 * c1 * c2 + s1 * s1, off, c1 * s2, off, s1 * s1 * c2 + c1 * c1, s1 * s2,
      -c1 * s2, -s1 * s2, c2);
  return self();
}

template <class T, class Self, class V>
Self& ets_Mat3Core<T, Self, V>::setRotationFromEuler(const V& vA) {
  // The product Rz * Ry * Rx, so x is applied first. getEulerFromRotation and ets_eulerAngles take
  // the angles apart in this same order and must change together with it.
  T cx = std::cos(vA.xE), sx = std::sin(vA.xE);
  T cy = std::cos(vA.yE), sy = std::sin(vA.yE);
  T cz = std::cos(vA.zE), sz = std::sin(vA.zE);
  set(cy * cz, sy * sx * cz - cx * sz, sy * cx * cz + sx * sz, cy * sz,
      sx * sy * sz + cx * cz, cx * sy * sz - sx * cz, -sy, sx * cy, cx * cy);
  return self();
}

template <class T, class Self, class V>
void ets_Mat3Core<T, Self, V>::getEulerFromRotation(V& outA) const {
  // The last row holds -sin y, sin x * cos y and cos x * cos y, so the ratio of its last two
  // elements gives x without knowing y.
  T x = std::atan2(m21E, m22E);
  // Near x = 0 and near a half turn sin x carries no information, so k comes
  // from the cosine there.
  T k;
  if (std::fabs(x) < T(1e-20) || std::fabs(x) > T(3 * M_PI / 4)) {
    k = m22E / std::cos(x);
  } else {
    k = m21E / std::sin(x);
  }
  outA.xE = x;
  // k is the length of the pair (m21E, m22E) and so never negative for finite elements, which
  // keeps y between minus and plus a quarter turn.
  outA.yE = std::atan2(-m20E, k);
  outA.zE = std::atan2(m10E, m00E);
}

template <class T, class Self, class V>
void ets_Mat3Core<T, Self, V>::getAxisAngleFromRotation(V& axisA, T& angleA) const {
  // The diagonal of a rotation sums to 1 + 2 cos(angle). A cosine slightly above 1 is taken as
  // rounding and clamped before acos; beyond 1.00001 the matrix is rejected, with both outputs
  // still untouched.
  T c = (m00E + m11E + m22E - 1) * T(0.5);
  if (c > T(1.00001f)) {
    throw ert_Error(isFloat<T>()
                        ? "ets_Float3DMat:: attempt to decompose non-rotation matrix"
                        : "ets_Double3DMat:: attempt to decompose non-rotation "
                          "matrix");
  }
  T angle = std::acos(c > 1 ? T(1) : c);
  // The differences across the diagonal equal 2 sin(angle) times the axis. A quarter turn about z
  // gives (0, 0, 2) with sine 1, and the factor 0.5 makes it (0, 0, 1).
  V axis(m21E - m12E, m02E - m20E, m10E - m01E);
  T s = std::sin(angle);
  // Without a turn these differences vanish and hold no direction, so z is returned as a
  // conventional axis instead of dividing by zero.
  if (std::fabs(s) < T(1e-20)) {
    angle = 0;
    axis = V(0, 0, 1);
  } else {
    T f = T(0.5) / s;
    axis = V(axis.xE * f, axis.yE * f, axis.zE * f);
  }
  axisA = axis;
  angleA = angle;
}

template <class T, class Self, class V>
void ets_Mat3Core<T, Self, V>::writeBody(esm_OutStream& outA) const {
  if (!outA.text()) {
    outA.write(m00E).write(m01E).write(m02E);
    outA.write(m10E).write(m11E).write(m12E);
    outA.write(m20E).write(m21E).write(m22E);
    return;
  }
  // The elements are separately named members; the pointer table lets the loop address them by row
  // and column.
  const T* rows[3][3] = {{&m00E, &m01E, &m02E}, {&m10E, &m11E, &m12E},
                         {&m20E, &m21E, &m22E}};
  outA.write("( ");
  for (int r = 0; r < 3; ++r) {
    // The first row only opens its bracket, later rows also close the one before, and the final
    // write closes the last row and the whole matrix.
    outA.write(r == 0 ? "( " : " ), ( ");
    outA.write(*rows[r][0]);
    outA.write(", ");
    outA.write(*rows[r][1]);
    outA.write(", ");
    outA.write(*rows[r][2]);
  }
  outA.write(" ) )");
}

template <class T, class Self, class V>
void ets_Mat3Core<T, Self, V>::readBody(esm_InStream& inA, bool strictA) {
  // The table points into this matrix, so each value is stored the moment it is read, in text as
  // in binary.
  T* rows[3][3] = {{&m00E, &m01E, &m02E}, {&m10E, &m11E, &m12E},
                   {&m20E, &m21E, &m22E}};
  if (!inA.text()) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) inA.read(*rows[r][c]);
    }
    return;
  }
  for (int r = 0; r < 3; ++r) {
    if (r == 0) {
      if (strictA) {
        inA.check("( (");
      } else {
        inA.check("(");
        inA.check("(");
      }
    } else if (strictA) {
      inA.check("), (");
    } else {
      inA.check("),");
      inA.check("(");
    }
    inA.read(*rows[r][0]);
    inA.check(",");
    inA.read(*rows[r][1]);
    inA.check(",");
    inA.read(*rows[r][2]);
  }
  if (strictA) {
    inA.check(") )");
  } else {
    inA.check(")");
    inA.check(")");
  }
}

// The template bodies are visible only in this source file, so other code can link against just
// these four combinations. A new element type needs its own line here.
template class ets_Mat2Core<float, ets_Float2DMat, ets_Float2DVec>;
template class ets_Mat2Core<double, ets_Double2DMat, ets_Double2DVec>;
template class ets_Mat3Core<float, ets_Float3DMat, ets_Float3DVec>;
template class ets_Mat3Core<double, ets_Double3DMat, ets_Double3DVec>;

// ---- ets_Float2DMat

ebs_Object& ets_Float2DMat::operator=(const ebs_Object& objectA) {
  // Both the class id and the C++ type must match. The check comes before the assignment, so a
  // foreign object leaves the matrix as it was.
  const ets_Float2DMat* other = objectA.is(ets_FLOAT2D_MAT_ID)
                                    ? dynamic_cast<const ets_Float2DMat*>(&objectA)
                                    : nullptr;
  if (other == nullptr) {
    throwCannotConvert(
        "ebs_Object& ets_Float2DMat::operator=( const ebs_Object& objectA ) : "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  assign(*other);
  return *this;
}

const ebs_ClassId& ets_Float2DMat::pid() const {
  return ebs_classOf<ets_FLOAT2D_MAT_ID>();
}

esm_OutStream& ets_Float2DMat::write(esm_OutStream& outA) const {
  // The class header comes first, because read checks it before it touches any element.
  ebs_Object::write(outA);
  writeBody(outA);
  return outA;
}

esm_InStream& ets_Float2DMat::read(esm_InStream& inA) {
  readChecked(inA);
  readBody(inA, !kSpaced);
  return inA;
}

ets_Float2DMat& ets_Float2DMat::setRotation(float angleA) {
  // Counter-clockwise with x to the right and y up: a positive quarter turn takes (1, 0) to (0,
  // 1).
  float c = std::cos(angleA), s = std::sin(angleA);
  m00E = c;
  m01E = -s;
  m10E = s;
  m11E = c;
  return *this;
}

float ets_Float2DMat::angle() const {
  double a;
  // Uses the first column only and divides the smaller element by the larger, so the quotient
  // stays within -1 to 1. For (-0.8, 0.6) the arctangent is -0.6435, and adding pi for the left
  // half plane gives 2.498. With m10E exactly 0 and m00E negative the result is -pi.
  if (std::fabs(m00E) > std::fabs(m10E)) {
    a = std::atan(m10E / m00E);
    if (m00E <= 0) a += m10E > 0 ? 3.141592654 : -3.141592654;
  } else {
    a = (m10E > 0 ? 1.570796327 : -1.570796327) - std::atan(m00E / m10E);
  }
  return static_cast<float>(a);
}

ets_Float2DVec ets_Float2DMat::eigenValues() const {
  // p and q are chosen so that the two results add up to p and multiply to the determinant. These
  // are the singular values, larger first, the second carrying the determinant's sign. A diagonal
  // of 3 and 1 gives p = 4, q = 2 and the results 3 and 1; a rotation gives 1 and 1.
  float sum = m00E + m11E;
  float dif = m01E - m10E;
  float d = m00E * m11E - m01E * m10E;
  double p = std::sqrt(static_cast<double>(sum) * sum + static_cast<double>(dif) * dif);
  // Rounding can leave p^2 - 4d a hair below 0 for a rotation; that is a
  // double root, not a missing one.
  double q2 = p * p - 4.0 * d;
  double q = q2 < 0 && q2 > -1e-6 * p * p ? 0.0 : std::sqrt(q2);
  return ets_Float2DVec(static_cast<float>((p + q) * 0.5),
                        static_cast<float>((p - q) * 0.5));
}

// ---- ets_Double2DMat

const ebs_ClassId& ets_Double2DMat::pid() const {
  return ebs_classOf<ets_DOUBLE2D_MAT_ID>();
}

esm_OutStream& ets_Double2DMat::write(esm_OutStream& outA) const {
  // No class header is written, so read starts directly with the elements as well.
  writeBody(outA);
  return outA;
}

esm_InStream& ets_Double2DMat::read(esm_InStream& inA) {
  readBody(inA, kSpaced);
  return inA;
}

void ets_Double2DMat::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ets_Double2DMat::read(const char* fileA) {
  // The reader is not told the kind that was chosen for writing; the stream is opened to detect
  // it.
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

// ---- ets_Float3DMat

ebs_Object& ets_Float3DMat::operator=(const ebs_Object& objectA) {
  const ets_Float3DMat* other = objectA.is(ets_FLOAT3D_MAT_ID)
                                    ? dynamic_cast<const ets_Float3DMat*>(&objectA)
                                    : nullptr;
  if (other == nullptr) {
    throwCannotConvert(
        "ebs_Object& ets_Float3DMat::operator=( const ebs_Object& objectA ) : "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  assign(*other);
  return *this;
}

const ebs_ClassId& ets_Float3DMat::pid() const {
  return ebs_classOf<ets_FLOAT3D_MAT_ID>();
}

esm_OutStream& ets_Float3DMat::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  writeBody(outA);
  return outA;
}

esm_InStream& ets_Float3DMat::read(esm_InStream& inA) {
  ebs_ClassId ahead;
  ahead.peek(inA);
  // When the peek reports no class name, the data is taken as a bare matrix and the header check
  // is skipped. This reads matrices stored without a header as well as those from write.
  if (!(ahead == "ebs_NoClass")) readChecked(inA);
  readBody(inA, !kSpaced);
  return inA;
}

ets_Float3DMat& ets_Float3DMat::setRotation(const ets_Float3DVec& vA) {
  // The identity serves twice: as the answer for a vanishing vector, and as the first term of the
  // sum below. It therefore has to be set before the early return.
  setIdentity();
  float theta = static_cast<float>(vA.norm());
  if (std::fabs(theta) < 1e-20f) return *this;
  // The direction of vA is the axis and its length the angle. k is the cross-product matrix of the
  // unnormalised vector, so a and b include the division by theta and its square. For (0, 0,
  // pi/2), k holds about 1.571 and a is about 0.637, which yields the sine of 1.
  ets_Float3DMat k(0, -vA.zE, vA.yE, vA.zE, 0, -vA.xE, -vA.yE, vA.xE, 0);
  ets_Float3DMat k2 = k * k;
  float a = std::sin(theta) / theta;
  float b = (1 - std::cos(theta)) / (theta * theta);
  ets_Float3DMat result = *this + k * a + k2 * b;
  return *this = result;
}

// ---- ets_Double3DMat

const ebs_ClassId& ets_Double3DMat::pid() const {
  return ebs_classOf<ets_DOUBLE3D_MAT_ID>();
}

esm_OutStream& ets_Double3DMat::write(esm_OutStream& outA) const {
  writeBody(outA);
  return outA;
}

esm_InStream& ets_Double3DMat::read(esm_InStream& inA) {
  readBody(inA, kSpaced);
  return inA;
}

void ets_Double3DMat::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ets_Double3DMat::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

// ---- ets_Float3DMatArr

ebs_Object& ets_Float3DMatArr::operator=(const ebs_Object& objectA) {
  const ets_Float3DMatArr* other =
      objectA.is(ets_FLOAT3D_MAT_ARR_ID)
          ? dynamic_cast<const ets_Float3DMatArr*>(&objectA)
          : nullptr;
  if (other == nullptr) {
    throwCannotConvert(
        "ebs_Object& ets_Float3DMatArr::operator=( const ebs_Object& objectA ): "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  if (other != this) Arr::operator=(*other);
  return *this;
}

bool ets_Float3DMatArr::operator==(const ets_Float3DMatArr& arrA) const {
  if (sizeE != arrA.sizeE) return false;
  // Elements are compared with the matrices' relative tolerance, so equal arrays need not be
  // identical bit for bit.
  for (int32 i = 0; i < sizeE; ++i) {
    if (!(arrPtrE[i] == arrA.arrPtrE[i])) return false;
  }
  return true;
}

const ebs_ClassId& ets_Float3DMatArr::pid() const {
  return ebs_classOf<ets_FLOAT3D_MAT_ARR_ID>();
}

esm_OutStream& ets_Float3DMatArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  if (outA.text()) {
    outA.write("size = ");
    outA.write(sizeE);
    outA.write('\n');
  } else {
    outA.write(sizeE);
  }
  for (int32 i = 0; i < sizeE; ++i) {
    // Each matrix is written as a complete object with its own class header, after the count.
    arrPtrE[i].write(outA);
    if (outA.text()) outA.write('\n');
  }
  return outA;
}

esm_InStream& ets_Float3DMatArr::read(esm_InStream& inA) {
  readChecked(inA);
  if (inA.text()) inA.check("size =");
  int32 count = 0;
  inA.read(count);
  if (count < 0) {
    inA.parseError("esm_InStream& ets_Float3DMatArr::read( esm_InStream& inA ): "
                   "negative matrix count %i",
                   count);
  }
  // The old contents go only once the header and the count have been accepted. A failure further
  // on leaves the matrices read up to that point.
  Arr::size(0, false);
  for (int32 i = 0; i < count; ++i) {
    // Checked before each matrix, so that a count larger than the data ends in an error naming the
    // missing matrix, counted from 1.
    if (inA._eof()) {
      inA.parseError("esm_InStream& ets_Float3DMatArr::read( esm_InStream& inA ): "
                     "stored data ends before matrix %i of %i",
                     i + 1, count);
    }
    ets_Float3DMat m;
    m.read(inA);
    // Grown as matrices arrive: a stored count is never trusted with one
    // allocation.
    int32 n = sizeE;
    // n is a copy because sizeE changes with each call. When the array is full it is sized to 2n,
    // or 1 if empty, and back to n, so that sizeE still counts only the matrices already read.
    if (n == allocatedSizeE) {
      Arr::size(n == 0 ? 1 : 2 * n, true);
      Arr::size(n, true);
    }
    Arr::size(n + 1, true);
    arrPtrE[n] = m;
  }
  return inA;
}

// ---- free functions

ets_Float2DMat operator*(const ets_Float2DMat& mA, float fA) {
  ets_Float2DMat m(mA);
  return m *= fA;
}
ets_Float3DMat operator*(const ets_Float3DMat& mA, float fA) {
  ets_Float3DMat m(mA);
  return m *= fA;
}
ets_Float3DMat operator*(float fA, const ets_Float3DMat& mA) { return mA * fA; }

ets_Float2DMat normalize(const ets_Float2DMat& mA) {
  ets_Float2DMat m(mA);
  return m.normalize();
}
ets_Double2DMat normalize(const ets_Double2DMat& mA) {
  ets_Double2DMat m(mA);
  return m.normalize();
}
ets_Float3DMat ets_normalize(const ets_Float3DMat& mA) { return mA.normalized(); }
ets_Double3DMat ets_normalize(const ets_Double3DMat& mA) {
  ets_Double3DMat m(mA);
  return m.normalize();
}
ets_Float2DMat invert(const ets_Float2DMat& mA) { return mA.inverted(); }
// Works on a copy, so the argument stays as it is. A singular double matrix comes back with its
// values unchanged.
ets_Double2DMat invert(const ets_Double2DMat& mA) {
  ets_Double2DMat m(mA);
  return m.invert();
}
ets_Float3DMat ets_invert(const ets_Float3DMat& mA) { return mA.inverted(); }
ets_Double3DMat ets_invert(const ets_Double3DMat& mA) {
  ets_Double3DMat m(mA);
  return m.invert();
}

float ets_zTheta(const ets_Float3DMat& rA) {
  // The tilt is the angle between the z axis and the matrix's third column; normalising the column
  // first removes any scale.
  return static_cast<float>(ebs_acos(rA.zCol().normalized().zE));
}

float ets_zPhi(const ets_Float3DMat& rA) {
  // With almost no tilt the x and y parts of the third column are too small to give a direction,
  // so the azimuth is defined as 0.
  if (ets_zTheta(rA) < 0.001f) return 0;
  ets_Float2DVec u(rA.m02E, rA.m12E);
  u.normalize();
  float phi = static_cast<float>(ebs_acos(u.xE));
  // The arccosine covers only 0 to pi, so the sign comes from y. A third column of (0, -1, 0)
  // gives -pi/2.
  return u.yE < 0 ? -phi : phi;
}

// Reads the cosine directly from the matrix, so the third column must already have unit length,
// unlike in the float version.
double ets_zTheta(const ets_Double3DMat& rA) { return ebs_acos(rA.m22E); }

double ets_zPhi(const ets_Double3DMat& rA) {
  if (ets_zTheta(rA) < 0.0001) return 0;
  ets_Double2DVec u(rA.m02E, rA.m12E);
  u.normalize();
  double phi = ebs_acos(u.xE);
  return u.yE < 0 ? -phi : phi;
}

namespace {

// The matrix with its z tilt undone: a rotation about z for a rotation.
template <class M>
M deTilted(const M& rA) {
  M s;
  // Tilting by -theta in the direction phi brings the third column back onto the z axis. The
  // correction is multiplied from the left because it acts on the already transformed axes.
  s.setRotationXY(ets_zPhi(rA), -ets_zTheta(rA));
  return s * rA;
}

}  // namespace

float ets_zAngle(const ets_Float3DMat& rA) {
  ets_Float3DMat m = deTilted(rA);
  // For a pure turn, the sum of the x and y columns is (1, 1) turned by the same angle, so both
  // columns contribute. A quarter turn gives (0, 1) + (-1, 0) = (-1, 1), which is 90 degrees from
  // (1, 1).
  ets_Float3DVec w = m.xCol() + m.yCol();
  return ets_Float2DVec(1, 1).angle(w.xy());
}

double ets_zAngle(const ets_Double3DMat& rA) {
  ets_Double3DMat m = deTilted(rA);
  // The double version measures the x column alone and takes the sign from its y part.
  ets_Double3DVec u = m.xCol();
  u.normalize();
  double a = ebs_acos(u.xE);
  return u.yE < 0 ? -a : a;
}

float ets_scaleX(const ets_Float3DMat& rA) {
  // Undoing the tilt is a rotation and keeps lengths, so apart from rounding this is the length of
  // the matrix's own x column, not of its projection.
  return static_cast<float>(deTilted(rA).xCol().norm());
}
float ets_scaleY(const ets_Float3DMat& rA) {
  return static_cast<float>(deTilted(rA).yCol().norm());
}

float ets_zTheta(const ets_Float3DMat& aA, const ets_Float3DMat& bA) {
  // aA times the inverse of bA is the matrix that leads from bA to aA. A real inverse is used, so
  // bA may contain scale but must not be singular.
  return ets_zTheta(aA * bA.inverted());
}
float ets_zPhi(const ets_Float3DMat& aA, const ets_Float3DMat& bA) {
  return ets_zPhi(aA * bA.inverted());
}
float ets_zAngle(const ets_Float3DMat& aA, const ets_Float3DMat& bA) {
  return ets_zAngle(aA * bA.inverted());
}
float ets_scaleX(const ets_Float3DMat& aA, const ets_Float3DMat& bA) {
  return ets_scaleX(aA * bA.inverted());
}
float ets_scaleY(const ets_Float3DMat& aA, const ets_Float3DMat& bA) {
  return ets_scaleY(aA * bA.inverted());
}
double ets_zTheta(const ets_Double3DMat& aA, const ets_Double3DMat& bA) {
  // The transpose stands in for the inverse, which holds only when bA is a pure rotation.
  return ets_zTheta(aA * bA.transposed());
}
double ets_zPhi(const ets_Double3DMat& aA, const ets_Double3DMat& bA) {
  return ets_zPhi(aA * bA.transposed());
}
double ets_zAngle(const ets_Double3DMat& aA, const ets_Double3DMat& bA) {
  return ets_zAngle(aA * bA.transposed());
}

ets_Float3DVec ets_eulerAngles(ets_Float3DMat mA) {
  // Peels the rotations off from the left, z first. Each step multiplies mA, a by-value copy, by
  // the opposite rotation, and the next angle is read from that updated matrix, so the order
  // cannot be changed. The result lists x, y, z as setRotationFromEuler takes them.
  float z = static_cast<float>(ebs_angle(mA.m00E, mA.m10E));
  float cz = std::cos(z), sz = std::sin(z);
  mA = ets_Float3DMat(cz, sz, 0, -sz, cz, 0, 0, 0, 1) * mA;
  float y = static_cast<float>(ebs_angle(mA.m00E, -mA.m20E));
  float cy = std::cos(y), sy = std::sin(y);
  mA = ets_Float3DMat(cy, 0, -sy, 0, 1, 0, sy, 0, cy) * mA;
  float x = static_cast<float>(ebs_angle(mA.m22E, mA.m21E));
  return ets_Float3DVec(x, y, z);
}
