/*
 * Checks the two-component vector and the 2x2 matrix against small results worked out by hand,
 * chosen so that doubles can be compared with exact equality.
 */
#include "util/math/vector.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "gtest/gtest.h"
#include "util/math/matrix2x2.h"

namespace {

using util::math::Matrix2x2;
using util::math::Vector2;

TEST(Vector2Test, Arithmetic) {
  const Vector2<double> a(1, 2), b(3, -4);
  EXPECT_EQ(a + b, Vector2<double>(4, -2));
  EXPECT_EQ(a - b, Vector2<double>(-2, 6));
  EXPECT_EQ(2.0 * a, Vector2<double>(2, 4));
  EXPECT_EQ(a * 2.0, Vector2<double>(2, 4));
  EXPECT_EQ(b / 2.0, Vector2<double>(1.5, -2));
  EXPECT_EQ(-a, Vector2<double>(-1, -2));
  EXPECT_EQ(a.DotProd(b), -5);
  EXPECT_EQ(a.CrossProd(b), -10);
  EXPECT_EQ(b.Norm(), 5);
  // The length is sqrt(9 + 16) = 5, and 3/5 and -4/5 round to the same doubles as the literals, so
  // exact comparison holds.
  EXPECT_EQ(b.Normalize(), Vector2<double>(0.6, -0.8));
  EXPECT_EQ(Vector2<double>().Normalize(), Vector2<double>(0, 0));
  const Vector2<int> integers(Vector2<double>(3, 4));
  EXPECT_EQ(integers.x() * integers.y(), 12);
}

TEST(Vector2Test, NaNComponents) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Vector2<double> v(1, nan);
  EXPECT_TRUE(v.IsNaN());
  EXPECT_FALSE(v == v);
  EXPECT_TRUE(v != v);
  EXPECT_FALSE(Vector2<double>(1, 2).IsNaN());
}

TEST(Vector2Test, StreamFollowsTheStreamFormatting) {
  std::ostringstream out;
  // The precision changes only after the first vector has been written, so 1.5 prints with the
  // default and 1/3 as 0.333.
  out << Vector2<double>(1.5, -2) << " " << std::setprecision(3)
      << Vector2<double>(1.0 / 3, 2);
  EXPECT_EQ(out.str(), "[1.5, -2] [0.333, 2]");
}

TEST(Matrix2x2Test, TimesVector) {
  const Matrix2x2<double> m(1, 2, 3, 4);
  // 1*5 + 2*6 = 17 and 3*5 + 4*6 = 39.
  EXPECT_EQ(m * Vector2<double>(5, 6), Vector2<double>(17, 39));
  EXPECT_EQ(m(1, 0), 3);
  EXPECT_EQ(Matrix2x2<double>() * Vector2<double>(5, 6), Vector2<double>(5, 6));
}

}  // namespace
