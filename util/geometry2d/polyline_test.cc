#include "util/geometry2d/polyline.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/geometry2d/polygon.h"

namespace {

using ::testing::ElementsAre;
using P = util::math::Vector2<double>;

R2Polyline Path(std::initializer_list<P> points) {
  R2Polyline path;
  for (const P& p : points) path.AddPoint(p);
  return path;
}

TEST(R2PolylineTest, LengthAndPoints) {
  const R2Polyline path = Path({P(0, 0), P(10, 0), P(10, 10)});
  EXPECT_EQ(path.GetLength(), 20);
  struct Case {
    double d;
    P point;
  } cases[] = {{15, P(10, 5)}, {25, P(10, 10)}, {-1, P(-1, 0)},
               {0, P(0, 0)},   {10, P(10, 0)},  {20, P(10, 10)}};
  for (const Case& c : cases) EXPECT_EQ(path.GetPoint(c.d), c.point) << c.d;
  EXPECT_EQ(Path({P(3, 4)}).GetPoint(7), P(3, 4));
  EXPECT_DOUBLE_EQ(path.GetRotationAngle(0, 15), std::atan2(5, 10));
}

TEST(R2PolylineTest, RepeatedPointsAreNeverDividedBy) {
  const R2Polyline path = Path({P(0, 0), P(0, 0), P(1, 0)});
  EXPECT_EQ(path.GetPoint(0), P(0, 0));
  EXPECT_EQ(path.GetPoint(0.5), P(0.5, 0));
  std::unique_ptr<R2Polyline> sub(path.GetSubline(0, 0.5));
  EXPECT_THAT(sub->points(), ElementsAre(P(0, 0), P(0.5, 0)));
  std::unique_ptr<R2Polyline> negative(path.GetSubline(-1, 0.5));
  EXPECT_FALSE((*negative)[0].IsNaN());
  std::vector<P> out;
  path.ResamplePoints(0.5, &out);
  EXPECT_THAT(out, ElementsAre(P(0, 0), P(0.5, 0), P(1, 0)));
  out.clear();
  path.ResamplePointsPreserveOriginals(0.4, &out);
  for (const P& p : out) EXPECT_FALSE(p.IsNaN());
  EXPECT_EQ(Path({P(2, 2), P(2, 2)}).Project(P(5, 5)), P(2, 2));
}

TEST(R2PolylineTest, Sublines) {
  const R2Polyline path = Path({P(0, 0), P(10, 0), P(10, 10)});
  struct Case {
    double start, length;
    std::vector<P> points;
  } cases[] = {
      {12, 5, {P(10, 2), P(10, 7)}},
      {2, 3, {P(2, 0), P(5, 0)}},
      {30, 1, {P(10, 10)}},
      {5, 10, {P(5, 0), P(10, 0), P(10, 5)}},
      {5, 100, {P(5, 0), P(10, 0), P(10, 10)}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<R2Polyline> sub(path.GetSubline(c.start, c.length));
    EXPECT_EQ(sub->points(), c.points) << c.start << " " << c.length;
  }
}

TEST(R2PolylineTest, Resampling) {
  const R2Polyline line = Path({P(0, 0), P(10, 0)});
  std::vector<P> out;
  line.ResamplePoints(4, &out);
  EXPECT_THAT(out, ElementsAre(P(0, 0), P(4, 0), P(8, 0)));
  out.clear();
  line.ResamplePointsPreserveOriginals(4, &out);
  EXPECT_THAT(out, ElementsAre(P(0, 0), P(4, 0), P(8, 0), P(10, 0)));
  // Spacing runs on over a vertex, or restarts there.
  const R2Polyline bent = Path({P(0, 0), P(3, 0), P(3, 3)});
  out.clear();
  bent.ResamplePoints(2, &out);
  EXPECT_THAT(out, ElementsAre(P(0, 0), P(2, 0), P(3, 1), P(3, 3)));
  out.clear();
  bent.ResamplePointsPreserveOriginals(2, &out);
  EXPECT_THAT(out, ElementsAre(P(0, 0), P(2, 0), P(3, 0), P(3, 2), P(3, 3)));
  out.clear();
  line.ResamplePoints(0, &out);
  EXPECT_TRUE(out.empty());
}

TEST(R2PolylineTest, Editing) {
  R2Polyline path = Path({P(0, 0), P(1, 0)});
  EXPECT_FALSE(path.AddPointDropDuplicates(P(1, 0)));
  EXPECT_EQ(path.size(), 2);
  EXPECT_TRUE(path.AddPointDropDuplicates(P(2, 0)));
  EXPECT_FALSE(path.InsertPointDropDuplicates(1, P(0, 0)));
  EXPECT_FALSE(path.InsertPointDropDuplicates(1, P(1, 0)));
  EXPECT_TRUE(path.InsertPointDropDuplicates(1, P(0.5, 0)));
  EXPECT_THAT(path.points(), ElementsAre(P(0, 0), P(0.5, 0), P(1, 0), P(2, 0)));
  path.RemovePoint(1);
  path.Reverse();
  EXPECT_THAT(path.points(), ElementsAre(P(2, 0), P(1, 0), P(0, 0)));
  std::vector<P> taken = {P(5, 5)};
  path.DestructiveReset(&taken);
  EXPECT_TRUE(taken.empty());
  EXPECT_THAT(path.points(), ElementsAre(P(5, 5)));
  std::unique_ptr<R2Polyline> copy(R2Polyline::Copy(path));
  EXPECT_TRUE(copy->Equals(path));
  std::ostringstream text;
  text << Path({P(1, 2), P(3, 4.5)});
  EXPECT_EQ(text.str(), "{[1, 2], [3, 4.5]}");
  EXPECT_EQ(R2Polyline().GetBoundingBox().max_point, P(0, 0));
  const R2BoundingBox box = Path({P(1, 5), P(-2, 3)}).GetBoundingBox();
  EXPECT_EQ(box.min_point, P(-2, 3));
  EXPECT_EQ(box.max_point, P(1, 5));
}

TEST(R2PolylineTest, ExtendedShiftedAndExtruded) {
  const R2Polyline path = Path({P(0, 0), P(10, 0), P(10, 10)});
  std::unique_ptr<std::vector<P>> extended(path.GetExtended(1, 2));
  EXPECT_THAT(*extended, ElementsAre(P(-1, 0), P(10, 0), P(10, 12)));
  EXPECT_EQ(Path({P(1, 1)}).GetExtended(1, 1), nullptr);

  // Left of a left turn is the inner side: one mitre point.
  R2Polyline left;
  path.OrthogonalShift(1, &left);
  ASSERT_EQ(left.size(), 3);
  EXPECT_EQ(left[0], P(0, 1));
  EXPECT_NEAR(left[1].x(), 9, 1e-12);
  EXPECT_NEAR(left[1].y(), 1, 1e-12);
  EXPECT_EQ(left[2], P(9, 10));
  // A path that turns straight back gets no point at the turn.
  R2Polyline back;
  Path({P(0, 0), P(5, 0), P(0, 0)}).OrthogonalShift(1, &back);
  EXPECT_THAT(back.points(), ElementsAre(P(0, 1), P(0, -1)));
  // The right side is the outer side: a bevel of three points.
  R2Polyline right;
  path.OrthogonalShift(-1, &right);
  ASSERT_EQ(right.size(), 5);
  EXPECT_EQ(right[0], P(0, -1));
  EXPECT_EQ(right[1], P(10, -1));
  EXPECT_NEAR(right[2].x(), 10 + std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(right[2].y(), -std::sqrt(0.5), 1e-12);
  EXPECT_EQ(right[3], P(11, 0));
  EXPECT_EQ(right[4], P(11, 10));

  std::unique_ptr<R2Polygon> band(Path({P(0, 0), P(10, 0)}).ExtendAndExtrude(1, 2));
  EXPECT_THAT(band->outer().points(),
              ElementsAre(P(-1, -2), P(11, -2), P(11, 2), P(-1, 2)));
  EXPECT_DOUBLE_EQ(band->SignedArea(), 48);
  R2Polygon untouched(R2BoundingBox(P(0, 0), P(1, 1)));
  path.Extrude(0, &untouched);
  EXPECT_EQ(untouched.outer().size(), 4);
  std::unique_ptr<R2Polygon> bent(path.Extrude(1));
  EXPECT_EQ(bent->outer().size(), 6);
  EXPECT_TRUE(bent->Contains(P(10, 5)));
}

TEST(R2PolylineTest, ProjectionAndIntersection) {
  const R2Polyline path = Path({P(0, 0), P(10, 0), P(10, 10)});
  EXPECT_EQ(path.Project(P(5, 3)), P(5, 0));
  EXPECT_EQ(path.Project(P(12, 5)), P(10, 5));
  EXPECT_EQ(path.Project(P(-3, -3)), P(0, 0));
  EXPECT_EQ(Path({P(2, 2)}).Project(P(0, 0)), P(2, 2));

  const R2Polyline l1 = Path({P(0, 0), P(1, 0), P(1, 1)});
  const R2Polyline l2 = Path({P(1, 1), P(2, 1), P(2, 2)});
  EXPECT_TRUE(l1.Intersects(l2, false));  // touching at an endpoint
  const R2Polyline square = Path({P(0, 0), P(4, 0), P(4, 4), P(0, 4)});
  const R2Polyline inside = Path({P(1, 1), P(2, 2), P(3, 1)});
  EXPECT_FALSE(square.Intersects(inside, true, false));
  // Only the closing edge of the square meets this path.
  const R2Polyline across = Path({P(-1, 2), P(1, 2)});
  EXPECT_TRUE(square.Intersects(across, true, false));
  EXPECT_FALSE(square.Intersects(across, false, false));
}

TEST(R2PolylineTest, SubRanges) {
  const P p1(1, 0), p2(2, 0), p3(3, 0), p4(4, 0);
  const R2Polyline loop = Path({p1, p2, p3, p4});
  EXPECT_TRUE(loop.HasSubRange(Path({p2, p3})));
  EXPECT_FALSE(loop.HasSubRange(Path({p3, p2})));
  EXPECT_TRUE(loop.HasSubRange(R2Polyline()));
  EXPECT_FALSE(loop.HasSubRange(Path({p3, p4, p1})));
  EXPECT_TRUE(loop.HasLoopedSubRange(Path({p3, p4, p1})));
  EXPECT_TRUE(loop.HasLoopedSubRange(Path({p4, p1, p2})));
  EXPECT_FALSE(loop.HasLoopedSubRange(Path({p4, p2})));
}

}  // namespace
