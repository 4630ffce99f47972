#include "util/geometry2d/transformer.h"

#include "gtest/gtest.h"

namespace {

using M = util::math::Matrix2x2<double>;
using P = util::math::Vector2<double>;

TEST(R2TransformerTest, Boxes) {
  struct Case {
    M m;
    P t;
    R2BoundingBox in;
    R2BoundingBox out;
    bool scale_only;
  } cases[] = {
      {M(0, -1, 1, 0), P(0, 0), R2BoundingBox(P(0, 0), P(2, 1)),
       R2BoundingBox(P(-1, 0), P(0, 2)), false},
      {M(2, 0, 0, 3), P(1, 1), R2BoundingBox(P(0, 0), P(1, 1)),
       R2BoundingBox(P(1, 1), P(3, 4)), true},
      {M(-1, 0, 0, 1), P(0, 0), R2BoundingBox(P(1, 2), P(3, 4)),
       R2BoundingBox(P(-3, 2), P(-1, 4)), false},
  };
  for (const Case& c : cases) {
    const R2Transformer t(c.m, c.t);
    EXPECT_EQ(t.IsScaleOnly(), c.scale_only);
    const R2BoundingBox out = t.TransformBoundingBox(c.in);
    EXPECT_EQ(out.min_point, c.out.min_point) << c.in;
    EXPECT_EQ(out.max_point, c.out.max_point) << c.in;
  }
  EXPECT_EQ(R2Transformer(M(1, 2, 3, 4), P(5, 6)).TransformPoint(P(1, 1)), P(8, 13));
}

TEST(R2TransformerTest, PolylinesAndPolygons) {
  const R2Transformer shift(M(1, 0, 0, 1), P(1, 0));
  R2Polyline path;
  path.AddPoint(P(0, 0));
  path.AddPoint(P(0, 0));
  path.AddPoint(P(1, 1));
  R2Polyline out;
  out.AddPoint(P(9, 9));
  shift.TransformPolyline(path, &out);
  EXPECT_EQ(out.points(), (std::vector<P>{P(1, 0), P(1, 0), P(2, 1)}));
  shift.TransformPolyline(&path);
  EXPECT_TRUE(path.Equals(out));

  // Collapsing y makes the outer loop's last point equal its first: dropped.
  R2Polyline loop;
  for (const P& p : {P(0, 0), P(1, 0), P(1, 1), P(0, 1)}) loop.AddPoint(p);
  R2Polygon polygon(loop);
  R2Polyline hole;
  for (const P& p : {P(0.2, 0.2), P(0.4, 0.2), P(0.4, 0.4)}) hole.AddPoint(p);
  polygon.AddHole(hole);
  const R2Transformer collapse(M(1, 0, 0, 0), P(0, 0));
  R2Polygon collapsed;
  collapse.TransformPolygon(polygon, &collapsed);
  EXPECT_EQ(collapsed.outer().points(), (std::vector<P>{P(0, 0), P(1, 0), P(1, 0)}));
  ASSERT_EQ(collapsed.num_holes(), 1);
  EXPECT_EQ(collapsed.hole(0)[1], P(0.4, 0));
  R2Polygon empty_out(polygon);
  collapse.TransformPolygon(R2Polygon(), &empty_out);
  EXPECT_EQ(empty_out.num_loops(), 0);
  R2Polygon in_place(polygon);
  shift.TransformPolygon(&in_place);
  EXPECT_EQ(in_place.outer()[0], P(1, 0));
}

}  // namespace
