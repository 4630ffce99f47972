#include "util/geometry2d/r2.h"

#include <cmath>
#include <random>
#include <sstream>

#include "gtest/gtest.h"
#include "util/math/exactfloat/exactfloat_testing.h"

namespace {

using exactfloat_testing::Rational;
using P = util::math::Vector2<double>;

TEST(R2Test, SignOfTurns) {
  EXPECT_EQ(R2::Sign(P(0, 0), P(1, 0), P(0, 1)), 1);
  EXPECT_EQ(R2::Sign(P(0, 0), P(0, 1), P(1, 0)), -1);
  EXPECT_EQ(R2::Sign(P(0, 0), P(1, 1), P(2, 2)), 0);
}

TEST(R2Test, ExactSignWhereTheFastOneRoundsToZero) {
  const P a(0.5, 0.5), b(12, 12), c(24, 24 + std::ldexp(1.0, -48));
  EXPECT_EQ(R2::Sign(a, b, c), 0);
  EXPECT_EQ(R2::ExactSign(a, b, c), 1);
  EXPECT_EQ(R2::ExactSign(a, c, b), -1);
  EXPECT_EQ(R2::ExactSign(a, a, c), 0);
  EXPECT_EQ(R2::ExactSign(a, b, b), 0);
}

// The sign of (c - a) × (c - b) in rationals.
int RationalSign(const P& a, const P& b, const P& c) {
  const Rational cx(c.x()), cy(c.y());
  const Rational det = (cx - Rational(a.x())) * (cy - Rational(b.y())) -
                       (cy - Rational(a.y())) * (cx - Rational(b.x()));
  return det.sign();
}

TEST(R2Test, ExactSignAgreesWithRationals) {
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> coord(-10, 10);
  std::uniform_int_distribution<int> tiny(-3, 3);
  for (int i = 0; i < 500; ++i) {
    // Nearly collinear triples: the third point is the second moved along
    // a-b and nudged by a few units in the last place.
    const P a(coord(gen), coord(gen)), b(coord(gen), coord(gen));
    const double s = coord(gen);
    P c = a + s * (b - a);
    c = P(std::nextafter(c.x(), c.x() + tiny(gen)),
          std::nextafter(c.y(), c.y() + tiny(gen)));
    EXPECT_EQ(R2::ExactSign(a, b, c), RationalSign(a, b, c))
        << a << " " << b << " " << c;
  }
}

TEST(R2Test, SegmentsCrossAndIntersect) {
  struct Case {
    P a, b, c, d;
    bool cross, intersect;
    P where;
  } cases[] = {
      // A proper crossing.
      {P(0, 0), P(2, 2), P(0, 2), P(2, 0), true, true, P(1, 1)},
      // Touching at an endpoint only.
      {P(0, 0), P(1, 0), P(1, 0), P(1, 1), false, true, P(1, 0)},
      // Collinear overlapping segments: the start of the second.
      {P(0, 0), P(2, 0), P(1, 0), P(3, 0), false, true, P(1, 0)},
      // Collinear, disjoint.
      {P(0, 0), P(1, 0), P(2, 0), P(3, 0), false, false, P(9, 9)},
      // Parallel.
      {P(0, 0), P(1, 0), P(0, 1), P(1, 1), false, false, P(9, 9)},
      // A degenerate first segment lying on the second.
      {P(1, 0), P(1, 0), P(0, 0), P(2, 0), false, true, P(1, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(R2::SegmentsCross(c.a, c.b, c.c, c.d), c.cross) << c.a << c.b << c.c << c.d;
    P where(9, 9);
    EXPECT_EQ(R2::SegmentsIntersect(c.a, c.b, c.c, c.d, &where), c.intersect)
        << c.a << c.b << c.c << c.d;
    EXPECT_EQ(where, c.where) << c.a << c.b << c.c << c.d;
    EXPECT_EQ(R2::SegmentsIntersect(c.a, c.b, c.c, c.d, nullptr), c.intersect);
  }
}

TEST(R2Test, ContainmentDistanceAndCrossingAbove) {
  EXPECT_TRUE(R2::SegmentContains(P(0, 0), P(2, 2), P(1, 1)));
  EXPECT_TRUE(R2::SegmentContains(P(0, 0), P(2, 2), P(2, 2)));
  EXPECT_FALSE(R2::SegmentContains(P(0, 0), P(2, 2), P(3, 3)));
  EXPECT_FALSE(R2::SegmentContains(P(0, 0), P(2, 2), P(1, 1.5)));

  EXPECT_DOUBLE_EQ(R2::SegmentPointDistance(P(0, 0), P(2, 0), P(1, 3)), 3);
  EXPECT_DOUBLE_EQ(R2::SegmentPointDistance(P(0, 0), P(2, 0), P(-3, 4)), 5);
  EXPECT_DOUBLE_EQ(R2::SegmentPointDistance(P(0, 0), P(2, 0), P(5, 4)), 5);
  EXPECT_DOUBLE_EQ(R2::SegmentPointDistance(P(1, 1), P(1, 1), P(4, 5)), 5);

  EXPECT_TRUE(R2::CrossesAbove(P(0, 2), P(2, 2), P(1, 0)));
  EXPECT_FALSE(R2::CrossesAbove(P(0, 2), P(2, 2), P(1, 3)));
  EXPECT_FALSE(R2::CrossesAbove(P(1, 2), P(2, 2), P(1, 0)));  // endpoint on the line
  EXPECT_FALSE(R2::CrossesAbove(P(0, -2), P(2, -2), P(1, 0)));
}

TEST(R2BoundingBoxTest, ClosedBoxes) {
  R2BoundingBox box(P(0, 0), P(1, 1));
  EXPECT_TRUE(box.Contains(P(1, 0.5)));
  EXPECT_FALSE(box.Contains(P(1.5, 0.5)));
  EXPECT_TRUE(box.Intersects(R2BoundingBox(P(1, 0), P(2, 1))));  // a shared edge
  EXPECT_FALSE(box.Intersects(R2BoundingBox(P(1.1, 0), P(2, 1))));
  EXPECT_TRUE(box.Contains(R2BoundingBox(P(0, 0), P(1, 0.5))));
  box.Union(P(-1, 3));
  EXPECT_EQ(box.min_point, P(-1, 0));
  EXPECT_EQ(box.max_point, P(1, 3));
  std::ostringstream out;
  out << box;
  EXPECT_EQ(out.str(), "[[-1, 0], [1, 3]]");
}

}  // namespace
