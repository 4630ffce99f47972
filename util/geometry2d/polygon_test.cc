/*
 * Tests R2Polygon on small shapes whose results can be worked out by hand: a unit square, a ring,
 * a diamond and a notched square. The cases run from measures and copies through point and shape
 * queries to transforms. Many coordinates are sums of powers of two, which lets several results be
 * compared exactly.
 */
#include "util/geometry2d/polygon.h"

#include <sstream>

#include "gtest/gtest.h"
#include "util/geometry2d/transformer.h"

namespace {

using P = util::math::Vector2<double>;

// Keeps the points as given, repeated ones included, so that dropping the closing point is left to
// the polygon.
R2Polyline Path(std::initializer_list<P> points) {
  R2Polyline path;
  for (const P& p : points) path.AddPoint(p);
  return path;
}

// Counter-clockwise and without a closing point, hence the area of +1 below and -1 once reversed.
const R2Polyline kUnitSquare = Path({P(0, 0), P(1, 0), P(1, 1), P(0, 1)});

TEST(R2PolygonTest, AreaAndCentroid) {
  const R2Polygon square(kUnitSquare);
  EXPECT_EQ(square.SignedArea(), 1);
  EXPECT_EQ(square.GetCentroid(), P(0.5, 0.5));
  R2Polyline clockwise = kUnitSquare;
  clockwise.Reverse();
  EXPECT_EQ(R2Polygon(clockwise).SignedArea(), -1);
  EXPECT_EQ(R2Polygon().SignedArea(), 0);
  EXPECT_EQ(R2Polygon().GetCentroid(), P(0, 0));
  // A repeated closing point is dropped.
  const R2Polygon closed(Path({P(0, 0), P(1, 0), P(1, 1), P(0, 1), P(0, 0)}));
  EXPECT_EQ(closed.outer().size(), 4);
  EXPECT_TRUE(closed.Equals(square));
  EXPECT_EQ(closed.bounding_box().max_point, P(1, 1));
}

TEST(R2PolygonTest, HoleReducesAreaAndContainment) {
  R2Polygon polygon(kUnitSquare);
  // The fifth point repeats the first, so the hole ends up with four.
  polygon.AddHole(
      Path({P(0.25, 0.25), P(0.75, 0.25), P(0.75, 0.75), P(0.25, 0.75), P(0.25, 0.25)}));
  EXPECT_EQ(polygon.num_loops(), 2);
  EXPECT_EQ(polygon.hole(0).size(), 4);
  EXPECT_DOUBLE_EQ(polygon.SignedArea(), 0.75);
  // The upward ray crosses the hole's top at y = 0.75 and the outer top at y = 1: two crossings,
  // so outside. From (0.1, 0.1) it meets only the outer top.
  EXPECT_FALSE(polygon.Contains(P(0.5, 0.5)));
  EXPECT_TRUE(polygon.Contains(P(0.1, 0.1)));
  EXPECT_FALSE(polygon.Contains(P(1.5, 0.5)));
  // The centroid of a symmetric ring is its centre.
  EXPECT_NEAR(polygon.GetCentroid().x(), 0.5, 1e-15);
  EXPECT_NEAR(polygon.GetCentroid().y(), 0.5, 1e-15);
  std::ostringstream text;
  text << polygon;
  EXPECT_EQ(text.str(),
            "[{[0, 0], [1, 0], [1, 1], [0, 1]}, "
            "{[0.25, 0.25], [0.75, 0.25], [0.75, 0.75], [0.25, 0.75]}]");
  R2Polygon copy(polygon);
  EXPECT_TRUE(copy.Equals(polygon));
  copy.ClearLoops();
  EXPECT_EQ(copy.num_loops(), 0);
  EXPECT_EQ(polygon.num_loops(), 2);  // copies are deep
}

TEST(R2PolygonTest, VerticesOnTheRay) {
  // Each vertex at x = 1 lies on the ray of the points tested there. From (1, -1) both (1, 0) and
  // (1, 2) count, giving two and outside; from (1, 1.5) only (1, 2) is above.
  const R2Polygon diamond(Path({P(0, 1), P(1, 0), P(2, 1), P(1, 2)}));
  struct Case {
    P p;
    bool inside;
  } cases[] = {
      {P(1, -1), false}, {P(1, 0.5), true}, {P(1, 1.5), true},
      {P(0.5, 1), true}, {P(3, 1), false},  {P(1, 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(diamond.Contains(c.p), c.inside) << c.p;
  // A vertical run above the point is decided at its first vertex.
  const R2Polygon notch(
      Path({P(0, 0), P(4, 0), P(4, 4), P(2, 4), P(2, 3), P(1, 3), P(1, 4), P(0, 4)}));
  // The run (2, 4), (2, 3) is entered from x = 4 and left towards x = 1, so it counts once and the
  // point is inside.
  EXPECT_TRUE(notch.Contains(P(2, 1)));
  EXPECT_TRUE(notch.Contains(P(1, 1)));
  // This point is in the cut-out: the edge at y = 3 is below it and nothing lies above.
  EXPECT_FALSE(notch.Contains(P(1.5, 3.5)));
  EXPECT_TRUE(notch.Contains(P(3, 3.5)));
}

TEST(R2PolygonTest, ShapeContainment) {
  const R2Polygon square(kUnitSquare);
  // The box has the square's own outline, so the shared boundary rules out containment in both
  // forms.
  const R2Polygon own_box(square.bounding_box());
  EXPECT_FALSE(square.Contains(own_box));
  EXPECT_FALSE(square.Contains(square.bounding_box()));
  const R2Polygon big(R2BoundingBox(P(-1, -1), P(2, 2)));
  EXPECT_TRUE(big.Contains(square));
  EXPECT_FALSE(square.Contains(big));
  EXPECT_TRUE(big.Contains(R2Polygon()));
  EXPECT_FALSE(R2Polygon().Contains(square));

  R2Polygon ring(R2BoundingBox(P(0, 0), P(10, 10)));
  ring.AddHole(Path({P(4, 4), P(6, 4), P(6, 6), P(4, 6)}));
  EXPECT_TRUE(ring.Contains(R2Polygon(R2BoundingBox(P(1, 1), P(2, 2)))));
  EXPECT_FALSE(ring.Contains(R2Polygon(R2BoundingBox(P(4.5, 4.5), P(5, 5)))));
  // Corner (3, 3) is in the ring and no boundaries meet; the result is false because the hole's
  // corner (4, 4) lies inside the tested square.
  EXPECT_FALSE(ring.Contains(R2Polygon(R2BoundingBox(P(3, 3), P(7, 7)))));
  EXPECT_FALSE(ring.Contains(R2Polygon(R2BoundingBox(P(3, 3), P(5, 5)))));
  EXPECT_TRUE(ring.Contains(Path({P(1, 1), P(3, 1), P(3, 3)})));
  EXPECT_FALSE(ring.Contains(Path({P(1, 1), P(5, 5)})));
  EXPECT_FALSE(ring.Contains(Path({P(5, 5), P(5.5, 5.5)})));
  EXPECT_TRUE(ring.Contains(R2Polyline()));

  EXPECT_TRUE(ring.Intersects(R2Polygon(R2BoundingBox(P(9, 9), P(12, 12)))));
  EXPECT_FALSE(ring.Intersects(R2Polygon(R2BoundingBox(P(4.5, 4.5), P(5, 5)))));
  // Here the argument surrounds the receiver without touching it, which is found by testing the
  // receiver's vertex in the argument.
  EXPECT_TRUE(R2Polygon(R2BoundingBox(P(4.5, 4.5), P(5, 5))).Intersects(
                  R2Polygon(R2BoundingBox(P(-1, -1), P(11, 11)))));
  EXPECT_FALSE(ring.Intersects(R2Polygon()));
  // The path starts outside, so the crossing of the side x = 0 decides. The last path below stays
  // within the hole and touches nothing.
  EXPECT_TRUE(ring.Intersects(Path({P(-1, 5), P(1, 5)})));
  EXPECT_FALSE(ring.Intersects(Path({P(-1, 5), P(-1, 7)})));
  EXPECT_FALSE(ring.Intersects(Path({P(4.5, 5), P(5.5, 5)})));
}

TEST(R2PolygonDeathTest, InitWithHolesIsFatal) {
  R2Polygon polygon(kUnitSquare);
  // Any hole will do, even one equal to the outer loop, because Init checks only that the list is
  // empty.
  polygon.AddHole(kUnitSquare);
  EXPECT_DEATH(polygon.Init(), "holes_.empty()");
}

TEST(R2PolygonTest, TransformKeepsOrRecomputesTheBox) {
  R2Polygon polygon(R2BoundingBox(P(0, 0), P(2, 1)));
  polygon.AddHole(Path({P(0.5, 0.25), P(1, 0.25), P(1, 0.5)}));
  // A quarter turn maps (x, y) to (-y, x): the box from (0, 0) to (2, 1) becomes (-1, 0) to (0,
  // 2), and the area stays 1.9375.
  const R2Transformer rotation(util::math::Matrix2x2<double>(0, -1, 1, 0), P(0, 0));
  R2Polygon rotated(polygon);
  rotated.Transform(rotation);
  EXPECT_EQ(rotated.bounding_box().min_point, P(-1, 0));
  EXPECT_EQ(rotated.bounding_box().max_point, P(0, 2));
  EXPECT_EQ(rotated.hole(0)[0], P(-0.25, 0.5));
  EXPECT_DOUBLE_EQ(rotated.SignedArea(), polygon.SignedArea());
  // Maps (x, y) to (2x + 1, 3y + 1), so the corner (2, 1) goes to (5, 4).
  const R2Transformer scale(util::math::Matrix2x2<double>(2, 0, 0, 3), P(1, 1));
  R2Polygon scaled(polygon);
  scaled.Transform(scale);
  EXPECT_EQ(scaled.bounding_box().min_point, P(1, 1));
  EXPECT_EQ(scaled.bounding_box().max_point, P(5, 4));
  R2Polygon empty;
  empty.Transform(scale);
  EXPECT_EQ(empty.num_loops(), 0);
}

}  // namespace
