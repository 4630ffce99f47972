/*
 * Checks the 2x2 and 3x3 matrix classes against values worked out by hand and against Eigen as an
 * independent reference. Results are compared in three ways: with the matrices' own ==, with the
 * exact text they write, or through Eigen's isApprox after conversion. The stream helpers write a
 * matrix into memory and parse it back, so the stored forms are tested without files. Each test
 * runs on a fixture that initialises the library first.
 */
#include "Kernel/common/src/Tensor/SmallMat.h"

#include <Eigen/Geometry>
#include <cmath>
#include <functional>
#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;

using kernel_testing::errorText;

template <class M>
std::string text(const M& mA) {
  ByteOutStream out;
  mA.write(out);
  return out.bytes();
}

// An error raised by read() passes straight through to the caller, which the errorText() cases on
// malformed input depend on.
template <class M>
M readBack(const std::string& bytesA, esm_IOType kindA = esm_IO_ASCII) {
  ByteInStream in(bytesA, kindA);
  M m;
  m.read(in);
  return m;
}

// Eigen's comma initialiser fills row by row whatever its storage order, so the elements must be
// listed in row order here.
Eigen::Matrix3f eigenOf(const ets_Float3DMat& mA) {
  Eigen::Matrix3f m;
  m << mA.m00E, mA.m01E, mA.m02E, mA.m10E, mA.m11E, mA.m12E, mA.m20E, mA.m21E,
      mA.m22E;
  return m;
}

class SmallMatTest : public ::testing::Test {
 protected:
  // gtest calls this before each test of the fixture, so ets_init() has to tolerate repeated calls
  // in one process.
  void SetUp() override { ets_init(); }
};

TEST_F(SmallMatTest, SingularInversionAndNormalisation) {
  // Singular, as 1*4 - 2*2 = 0. The float classes answer with the zero matrix, while the double
  // classes below hand the input back unchanged.
  ets_Float2DMat f2(1, 2, 2, 4);
  EXPECT_TRUE(f2.inverted() == ets_Float2DMat());
  EXPECT_TRUE(invert(f2) == ets_Float2DMat());
  ets_Double2DMat d2(1, 2, 2, 4);
  EXPECT_TRUE(invert(d2) == d2);
  EXPECT_TRUE(d2.invert() == ets_Double2DMat(1, 2, 2, 4));
  // The second row is twice the first, so the determinant is 0.
  ets_Float3DMat f3(1, 2, 3, 2, 4, 6, 0, 0, 1);
  f3.invert();
  EXPECT_EQ(text(f3), "ets_Float3DMat ( ( 0, 0, 0 ), ( 0, 0, 0 ), ( 0, 0, 0 ) )");
  ets_Double3DMat d3(1, 2, 3, 2, 4, 6, 0, 0, 1);
  EXPECT_TRUE(ets_invert(d3) == d3);
  // An element still at 6 shows that the in-place form left the singular matrix as it was.
  EXPECT_EQ(d3.invert().m12E, 6);

  // Regular inverses agree with the library oracle.
  ets_Float3DMat r(2, 1, 0, 0, 3, 1, 1, 0, 4);
  // The determinant of r is 2*12 - 1*(0 - 1) = 25, so a true inverse exists.
  Eigen::Matrix3f inverse = eigenOf(r).inverse();
  EXPECT_TRUE(eigenOf(ets_invert(r)).isApprox(inverse, 1e-5f));
  // The off-diagonal elements must cancel almost perfectly, since == does not accept even 1e-30f
  // as equal to 0 (see EqualityAndProducts).
  EXPECT_TRUE(r * r.inverted() == ets_Float3DMat().setIdentity());
  EXPECT_TRUE(ets_Float2DMat(2, 0, 0, 4).inverted() == ets_Float2DMat(0.5f, 0, 0, 0.25f));

  // Normalising scales the determinant to 1: here it is 4, so each element is divided by sqrt(4) =
  // 2. In three dimensions the divisor is the cube root, 2 for a determinant of 8.
  EXPECT_TRUE(normalize(ets_Float2DMat(4, 0, 0, 1)) == ets_Float2DMat(2, 0, 0, 0.5f));
  EXPECT_TRUE(normalize(ets_Double2DMat(4, 0, 0, 1)) == ets_Double2DMat(2, 0, 0, 0.5));
  // A zero determinant offers no usable scale, so the matrix comes back unchanged.
  EXPECT_TRUE(normalize(f2) == ets_Float2DMat(1, 2, 2, 4));
  ets_Float3DMat eight(2, 0, 0, 0, 2, 0, 0, 0, 2);
  EXPECT_TRUE(ets_normalize(eight) == ets_Float3DMat().setIdentity());
  EXPECT_NEAR(ets_normalize(ets_Double3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2)).m11E, 1, 1e-12);
  // The columns are (3, 4, 0), (0, 2, 0) and zero. The first has length 5 and becomes (0.6, 0.8,
  // 0), and the zero column must stay zero instead of turning into NaN.
  ets_Float3DMat cols = ets_Float3DMat(3, 0, 0, 4, 2, 0, 0, 0, 0).normalizedCols();
  EXPECT_TRUE(cols == ets_Float3DMat(0.6f, 0, 0, 0.8f, 1, 0, 0, 0, 0));
}

TEST_F(SmallMatTest, EqualityAndProducts) {
  // The tolerance is relative: 5e-5 apart at 1 counts as equal and 1e-3 does not, yet 1e-30f
  // differs from 0 because nothing is close to zero in relative terms.
  struct Case {
    float a, b;
    bool equal;
  } cases[] = {{1, 1.00005f, true}, {1, 1.001f, false}, {0, 1e-30f, false}, {0, 0, true}};
  for (const Case& c : cases) {
    ets_Float3DMat a, b;
    a.init(c.a);
    b.init(c.b);
    EXPECT_EQ(a == b, c.equal) << c.a << " " << c.b;
    EXPECT_EQ(ets_Double3DMat(c.a, 0, 0, 0, 0, 0, 0, 0, 0) ==
                  ets_Double3DMat(c.b, 0, 0, 0, 0, 0, 0, 0, 0),
              c.equal);
  }
  // The 2x2 float comparison is stricter than the 3x3 one, which accepts this very pair of values.
  EXPECT_FALSE(ets_Float2DMat(1, 0, 0, 1) == ets_Float2DMat(1.00005f, 0, 0, 1));

  ets_Float2DMat a(1, 2, 3, 4), b(0, 1, 1, 0);
  // Multiplying by the swap matrix from the right exchanges the columns of a; from the left it
  // would exchange the rows, so this pins the operand order.
  EXPECT_TRUE(a * b == ets_Float2DMat(2, 1, 4, 3));
  EXPECT_TRUE(a * ets_Float2DVec(1, 1) == ets_Float2DVec(3, 7));
  const ets_VectorMap2D& map = a;
  // Called through the base class, map() must still apply the matrix; (1, 0) picks out its first
  // column.
  EXPECT_TRUE(map.map(ets_Float2DVec(1, 0)) == ets_Float2DVec(1, 3));
  EXPECT_TRUE(a - b + b == a);
  EXPECT_TRUE(a * 2.0f == ets_Float2DMat(2, 4, 6, 8));
  EXPECT_EQ(a.det(), -2);
  ets_Float3DMat m(1, 2, 3, 4, 5, 6, 7, 8, 10);
  // 1*(50 - 48) - 2*(40 - 42) + 3*(32 - 35) = 2 + 4 - 9 = -3.
  EXPECT_EQ(m.det(), -3);
  EXPECT_TRUE(eigenOf(m * m.transposed()).isApprox(eigenOf(m) * eigenOf(m).transpose()));
  EXPECT_TRUE(m.xRow() == ets_Float3DVec(1, 2, 3));
  EXPECT_TRUE(m.zCol() == ets_Float3DVec(3, 6, 10));
  EXPECT_TRUE(2.0f * m == m + m);

  ets_Float3DMat copy;
  // Assigning through the base reference is checked at run time. A mismatched class must throw and
  // leave the target at its default zero value.
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(copy) = a; }),
            "ert_Error ebs_Object& ets_Float3DMat::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ets_Float2DMat&' into "
            "'ets_Float3DMat&'");
  EXPECT_TRUE(copy == ets_Float3DMat());
  static_cast<ebs_Object&>(copy) = m;
  EXPECT_TRUE(copy == m);
  // The caller owns the created object, hence the delete below.
  ebs_Object* made = ets_create(ets_FLOAT3D_MAT_ARR_ID);
  EXPECT_STREQ(made->pid().nameE, "ets_Float3DMatArr");
  delete made;
}

TEST_F(SmallMatTest, RotationsAgainstOracle) {
  // Roll, pitch and yaw. Every pitch lies strictly between -pi/2 and pi/2, where the decomposition
  // is unique, so the same three angles must come back.
  const float angles[][3] = {{0.3f, -0.4f, 1.2f}, {-2.5f, 1.2f, -3.0f},
                             {3.0f, 0.1f, 0.5f}, {0, 0, 0}};
  for (const auto& v : angles) {
    ets_Float3DVec euler(v[0], v[1], v[2]);
    ets_Float3DMat r;
    r.setRotationFromEuler(euler);
    // The product is Z * Y * X, so the x rotation acts first on a column vector.
    Eigen::Matrix3f expected = (Eigen::AngleAxisf(v[2], Eigen::Vector3f::UnitZ()) *
                                Eigen::AngleAxisf(v[1], Eigen::Vector3f::UnitY()) *
                                Eigen::AngleAxisf(v[0], Eigen::Vector3f::UnitX()))
                                   .toRotationMatrix();
    EXPECT_TRUE(eigenOf(r).isApprox(expected, 1e-5f));
    ets_Float3DVec back;
    r.getEulerFromRotation(back);
    ets_Float3DVec other = ets_eulerAngles(r);
    for (const ets_Float3DVec& out : {back, other}) {
      EXPECT_NEAR(out.xE, v[0], 1e-4);
      EXPECT_NEAR(out.yE, v[1], 1e-4);
      EXPECT_NEAR(out.zE, v[2], 1e-4);
    }
    ets_Double3DMat d;
    d.setRotationFromEuler(ets_Double3DVec(v[0], v[1], v[2]));
    ets_Double3DVec backD;
    d.getEulerFromRotation(backD);
    EXPECT_NEAR(backD.yE, v[1], 1e-9);
  }
  // A half-turn roll keeps the pitch.
  ets_Float3DMat ry, rx;
  ry.setRotationY(0.5f);
  rx.setRotationX(static_cast<float>(M_PI));
  ets_Float3DVec flipped;
  (ry * rx).getEulerFromRotation(flipped);
  EXPECT_NEAR(flipped.yE, 0.5, 1e-5);
  // Rolls of pi and -pi are the same rotation, so only the magnitude is compared.
  EXPECT_NEAR(std::fabs(flipped.xE), M_PI, 1e-5);

  // Axis and angle.
  ets_Float3DVec axisV(0.2f, -0.6f, 0.3f);
  ets_Float3DMat byVector;
  byVector.setRotation(axisV);
  // The vector carries both parts of the rotation: its direction is the axis and its length the
  // angle, here sqrt(0.04 + 0.36 + 0.09) = 0.7.
  float theta = static_cast<float>(axisV.norm());
  Eigen::Matrix3f aa =
      Eigen::AngleAxisf(theta, Eigen::Vector3f(0.2f, -0.6f, 0.3f).normalized())
          .toRotationMatrix();
  EXPECT_TRUE(eigenOf(byVector).isApprox(aa, 1e-5f));
  ets_Float3DVec axis;
  float angle = 0;
  byVector.getAxisAngleFromRotation(axis, angle);
  EXPECT_NEAR(angle, theta, 1e-4);
  EXPECT_TRUE(axis == axisV * (1 / theta));
  ets_Float3DMat z;
  z.setRotationZ(0.5f).getAxisAngleFromRotation(axis, angle);
  EXPECT_NEAR(angle, 0.5, 1e-6);
  EXPECT_TRUE(axis == ets_Float3DVec(0, 0, 1));
  // With no rotation every axis is equally valid; the z axis is the agreed answer.
  ets_Float3DMat().setIdentity().getAxisAngleFromRotation(axis, angle);
  EXPECT_EQ(angle, 0);
  EXPECT_TRUE(axis == ets_Float3DVec(0, 0, 1));
  ets_Float3DMat twice = ets_Float3DMat().setIdentity() * 2.0f;
  // Marker values, so that the check after the throw can tell that the output was not touched.
  axis = ets_Float3DVec(7, 7, 7);
  EXPECT_EQ(errorText([&] { twice.getAxisAngleFromRotation(axis, angle); }),
            "ert_Error ets_Float3DMat:: attempt to decompose non-rotation matrix");
  EXPECT_TRUE(axis == ets_Float3DVec(7, 7, 7));
  // A zero vector has no direction; the result must be the identity and not the outcome of a
  // division by zero length.
  EXPECT_TRUE(ets_Float3DMat().setIdentity().setRotation(ets_Float3DVec()) ==
              ets_Float3DMat().setIdentity());
}

TEST_F(SmallMatTest, TiltAndPlaneAngles) {
  const float cases[][3] = {{0.7f, 0.4f, -1.1f}, {-2.0f, 0.9f, 0.3f}, {3.0f, 0.2f, 2.5f}};
  for (const auto& c : cases) {
    ets_Float3DMat tilt, spin;
    tilt.setRotationXY(c[0], c[1]);
    spin.setRotationZ(c[2]);
    // The spin acts first and the tilt second; ets_zAngle() has to recover the spin from the
    // combined matrix.
    ets_Float3DMat r = tilt * spin;
    EXPECT_NEAR(ets_zTheta(tilt), c[1], 1e-4);
    EXPECT_NEAR(ets_zPhi(tilt), c[0], 1e-4);
    EXPECT_NEAR(ets_zAngle(r), c[2], 1e-4);
    EXPECT_NEAR(ets_scaleX(r * 3.0f), 3, 1e-4);
    ets_Float3DMat base;
    base.setRotationZ(0.4f);
    // The extra turn of 0.4 is in both arguments and must cancel, leaving only the spin.
    EXPECT_NEAR(ets_zAngle(r * base, base), c[2], 1e-4);
    ets_Double3DMat dt, ds;
    dt.setRotationXY(c[0], c[1]);
    ds.setRotationZ(c[2]);
    EXPECT_NEAR(ets_zAngle(dt * ds), c[2], 1e-6);
    EXPECT_NEAR(ets_zPhi(dt), c[0], 1e-6);
    // Its third column tilts towards the azimuth.
    EXPECT_TRUE(tilt.zCol() == ets_Float3DVec(std::cos(c[0]) * std::sin(c[1]),
                                              std::sin(c[0]) * std::sin(c[1]),
                                              std::cos(c[1])));
  }
  ets_Float3DMat small;
  small.setRotationXY(1.0f, 0.0005f);
  // At a tilt of 0.0005 the azimuth counts as undetermined, so exactly 0 is expected although 1.0
  // went in.
  EXPECT_EQ(ets_zPhi(small), 0);

  for (float a : {0.0f, 1.0f, -2.0f, 3.1f}) {
    EXPECT_NEAR(ets_Float2DMat().setRotation(a).angle(), a, 1e-6);
  }
  // A half turn with a zero sine is reported as -pi, not +pi.
  EXPECT_EQ(ets_Float2DMat(-1, 0, 0, 0).angle(), static_cast<float>(-3.141592654));
  EXPECT_TRUE(std::isnan(ets_Float2DMat().angle()));
  // Rotations by 0.8 and 2.0 have complex characteristic roots of magnitude 1, and 1 is the value
  // expected for both components.
  for (float a : {0.0f, 0.8f, 2.0f}) {
    // Never not-a-number, though the root of a near-zero difference keeps
    // only about half the digits.
    ets_Float2DVec values = ets_Float2DMat().setRotation(a).eigenValues();
    EXPECT_NEAR(values.xE, 1, 1e-3) << a;
    EXPECT_NEAR(values.yE, 1, 1e-3) << a;
  }
  EXPECT_TRUE(ets_Float2DMat(1, 0, 0, -1).eigenValues() == ets_Float2DVec(1, -1));
  EXPECT_TRUE(ets_Float2DMat(3, 0, 0, 2).eigenValues() == ets_Float2DVec(3, 2));
}

TEST_F(SmallMatTest, StoredForms) {
  ets_Float2DMat f2(1, 2.5f, -3, 4);
  EXPECT_EQ(text(f2), "ets_Float2DMat ( ( 1, 2.5 ), ( -3, 4 ) )");
  EXPECT_TRUE(readBack<ets_Float2DMat>("ets_Float2DMat ((1,2.5),(-3,4))") == f2);
  EXPECT_EQ(text(ets_Double2DMat(1, 2.5, -3, 4)), "( ( 1, 2.5 ), ( -3, 4 ) )");
  EXPECT_TRUE(readBack<ets_Double2DMat>("( ( 1, 2.5 ), ( -3, 4 ) )") ==
              ets_Double2DMat(1, 2.5, -3, 4));
  // The float reader above accepts brackets without spaces between them; the double reader rejects
  // them.
  EXPECT_NE(errorText([] { readBack<ets_Double2DMat>("((1, 2.5), (-3, 4) )"); })
                .find("parse error"),
            std::string::npos);

  ets_Float3DMat f3(1, 2, 3, 4, 5, 6, 7, 8, 9.5f);
  const std::string body = "( ( 1, 2, 3 ), ( 4, 5, 6 ), ( 7, 8, 9.5 ) )";
  EXPECT_EQ(text(f3), "ets_Float3DMat " + body);
  // The class name in front is optional when a float matrix is read.
  EXPECT_TRUE(readBack<ets_Float3DMat>(body) == f3);
  EXPECT_TRUE(readBack<ets_Float3DMat>("ets_Float3DMat " + body) == f3);
  EXPECT_EQ(text(ets_Double3DMat(1, 2, 3, 4, 5, 6, 7, 8, 9.5)), body);
  EXPECT_TRUE(readBack<ets_Double3DMat>(body) ==
              ets_Double3DMat(1, 2, 3, 4, 5, 6, 7, 8, 9.5));

  ets_Float3DMatArr arr;
  arr.size(2, false);
  arr[0] = f3;
  arr[1].setRotationX(0.25f);
  // The 44 characters are the 26 of the header, the newline and the 17 that open the first matrix.
  EXPECT_EQ(text(arr).substr(0, 44),
            "ets_Float3DMatArr size = 2\nets_Float3DMat ( ");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    arr.write(out);
    EXPECT_TRUE(readBack<ets_Float3DMatArr>(out.bytes(), kind) == arr);
    ByteOutStream single(kind);
    f3.write(single);
    EXPECT_TRUE(readBack<ets_Float3DMat>(single.bytes(), kind) == f3);
    ByteOutStream pair(kind);
    f2.write(pair);
    EXPECT_TRUE(readBack<ets_Float2DMat>(pair.bytes(), kind) == f2);
  }
  EXPECT_NE(errorText([] {
              readBack<ets_Float3DMatArr>("ets_Float3DMatArr size = -1\n");
            }).find("negative matrix count"),
            std::string::npos);
  // The count fits into an int32 and is not negative, but nine floats for each matrix would take
  // 72 GB. The expected outcome is a parse error about the input, not a failed allocation.
  EXPECT_NE(errorText([] {
              readBack<ets_Float3DMatArr>("ets_Float3DMatArr size = 2000000000\n");
            }).find("parse error"),
            std::string::npos);
}

}  // namespace
