/*
 * Runs both clippers on small shapes around one fixed box and compares points, flagged edges and
 * start positions with values worked out by hand. The polygon and polyline tests of R2Clipper
 * reuse one clipper across their cases, so state left over from an earlier call would show.
 * Results are raw pointers owned by the test, hence the unique_ptr wrappers and explicit deletes.
 */
#include "util/geometry2d/clipper.h"

#include <memory>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::ElementsAre;
using P = util::math::Vector2<double>;

R2Polyline Path(std::initializer_list<P> points) {
  R2Polyline path;
  for (const P& p : points) path.AddPoint(p);
  return path;
}

// With edges at 1 and 3, many cuts fall on simple fractions, so most expected points can be
// compared exactly.
const R2BoundingBox kBox(P(1, 1), P(3, 3));

TEST(R2ClipperTest, PolygonsWithClippedEdges) {
  // The order of the points shows how stages delay their first point: both results start at (1,1),
  // although that is no input vertex. In the second case only the edges leaving points 0 and 3 lie
  // on the box, along y = 1 and x = 1; the other two are parts of the input square.
  struct Case {
    R2Polyline loop;
    std::vector<P> points;
    std::vector<int> clipped;
  } cases[] = {
      {Path({P(0, 0), P(4, 0), P(4, 4), P(0, 4)}),
       {P(1, 1), P(3, 1), P(3, 3), P(1, 3)},
       {0, 1, 2, 3}},
      {Path({P(0, 0), P(2, 0), P(2, 2), P(0, 2)}),
       {P(1, 1), P(2, 1), P(2, 2), P(1, 2)},
       {0, 3}},
  };
  R2Clipper clipper;
  for (const Case& c : cases) {
    // The leftover 99 must be gone afterwards, which shows that the output vector is cleared.
    std::vector<int> clipped = {99};
    std::unique_ptr<R2Polygon> out(
        clipper.ClipPolygonAndGetClippedEdges(R2Polygon(c.loop), kBox, &clipped));
    ASSERT_NE(out, nullptr) << c.loop;
    EXPECT_EQ(out->outer().points(), c.points) << c.loop;
    EXPECT_EQ(clipped, c.clipped) << c.loop;
  }
}

TEST(R2ClipperTest, InsideDisjointAndDegeneratePolygons) {
  R2Clipper clipper;
  const R2Polygon inside(R2BoundingBox(P(1.5, 1.5), P(2, 2)));
  std::unique_ptr<R2Polygon> copy(clipper.ClipPolygon(inside, kBox));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->Equals(inside));
  EXPECT_EQ(clipper.ClipPolygon(R2Polygon(R2BoundingBox(P(5, 5), P(6, 6))), kBox),
            nullptr);
  R2Polygon with_bad_hole(R2BoundingBox(P(0, 0), P(4, 4)));
  // The outer square could be clipped, but a hole with two points makes the whole call return
  // null.
  with_bad_hole.AddHole(Path({P(2, 2), P(2.5, 2.5)}));
  EXPECT_EQ(clipper.ClipPolygon(with_bad_hole, kBox), nullptr);
}

TEST(R2ClipperTest, HolesAreClippedAndCountedInTheEdges) {
  R2Polygon polygon(R2BoundingBox(P(0, 0), P(4, 4)));
  polygon.AddHole(Path({P(1.5, 1.5), P(2.5, 1.5), P(2.5, 2.5), P(1.5, 2.5)}));
  polygon.AddHole(Path({P(2.5, 0.5), P(3.5, 0.5), P(3.5, 1.5), P(2.5, 1.5)}));
  R2Clipper clipper;
  std::vector<int> clipped;
  std::unique_ptr<R2Polygon> out(
      clipper.ClipPolygonAndGetClippedEdges(polygon, kBox, &clipped));
  // The box leaves an outer square of area 4. The first hole takes away 1, and the second is cut
  // to 0.5 by 0.5, which takes away 0.25.
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->num_holes(), 2);
  EXPECT_EQ(out->hole(0).size(), 4);  // inside: unchanged
  // The second hole is cut to the box's corner region.
  EXPECT_DOUBLE_EQ(out->SignedArea(), 4 - 1 - 0.25);
  // Positions run over all loops: 0 to 3 for the outer loop, 4 to 7 for the untouched hole and 8
  // to 11 for the cut one. The untouched hole has no edge on the box, so nothing from 4 to 7 may
  // appear.
  for (int edge : clipped) EXPECT_TRUE(edge < 4 || edge >= 8) << edge;
  EXPECT_THAT(std::vector<int>(clipped.begin(), clipped.begin() + 4),
              ElementsAre(0, 1, 2, 3));
  // Four edges come from the outer loop and two from the cut hole, along the right and bottom of
  // the box.
  EXPECT_EQ(clipped.size(), 6u);

  // When the outer loop vanishes, the first surviving hole takes its place.
  R2Polygon far(R2BoundingBox(P(10, 10), P(20, 20)));
  far.AddHole(Path({P(1.5, 1.5), P(2.5, 1.5), P(2.5, 2.5)}));
  std::unique_ptr<R2Polygon> promoted(
      clipper.ClipPolygon(far, R2BoundingBox(P(0, 0), P(12, 12))));
  ASSERT_NE(promoted, nullptr);
  EXPECT_EQ(promoted->num_holes(), 1);
}

TEST(R2ClipperTest, PolylinePiecesAndStarts) {
  // A start is a point index plus the fraction of the segment already passed. In the fourth case
  // the path comes back in between points 3 and 4, falling from y = 5 to y = 2; it meets y = 3
  // after 2/3 of the way, hence 3 + 2/3.
  struct Case {
    R2Polyline path;
    std::vector<std::vector<P>> pieces;
    std::vector<double> starts;
  } cases[] = {
      {Path({P(0, 2), P(4, 2)}), {{P(1, 2), P(3, 2)}}, {0.25}},
      {Path({P(0, 0), P(2, 2), P(4, 0)}), {{P(1, 1), P(2, 2), P(3, 1)}}, {0.5}},
      {Path({P(1.5, 1.5), P(2.5, 2.5)}), {{P(1.5, 1.5), P(2.5, 2.5)}}, {0}},
      {Path({P(0, 2), P(2, 2), P(2, 5), P(2.5, 5), P(2.5, 2)}),
       {{P(1, 2), P(2, 2), P(2, 3)}, {P(2.5, 3), P(2.5, 2)}},
       {0.5, 3 + 2.0 / 3}},
      {Path({P(5, 5), P(6, 6)}), {}, {}},
  };
  R2Clipper clipper;
  for (const Case& c : cases) {
    std::vector<R2Polyline*> pieces;
    // The 42 has to disappear even in the last case, where the path misses the box and no start is
    // written.
    std::vector<double> starts = {42};
    clipper.ClipPolylineAndGetStartCoordinates(c.path, kBox, &pieces, &starts);
    ASSERT_EQ(pieces.size(), c.pieces.size()) << c.path;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i]->points(), c.pieces[i]) << c.path;
      delete pieces[i];
    }
    ASSERT_EQ(starts.size(), c.starts.size()) << c.path;
    for (size_t i = 0; i < starts.size(); ++i) {
      EXPECT_DOUBLE_EQ(starts[i], c.starts[i]) << c.path;
    }
  }
  std::vector<R2Polyline*> pieces;
  clipper.ClipPolyline(Path({P(0, 2), P(4, 2)}), kBox, &pieces);
  ASSERT_EQ(pieces.size(), 1u);
  delete pieces[0];
}

TEST(R2ClipperTest, StagesAndIntersections) {
  // Each stage looks at one coordinate only, so (9,3) passes the top stage although it is far to
  // the right of the box.
  EXPECT_TRUE(R2Clipper::IsInside(R2Clipper::kTop, kBox, P(9, 3)));
  EXPECT_FALSE(R2Clipper::IsInside(R2Clipper::kTop, kBox, P(2, 3.5)));
  EXPECT_TRUE(R2Clipper::IsInside(R2Clipper::kLeft, kBox, P(1, -9)));
  EXPECT_FALSE(R2Clipper::IsInside(R2Clipper::kBottom, kBox, P(2, 0.5)));
  EXPECT_FALSE(R2Clipper::IsInside(R2Clipper::kRight, kBox, P(3.5, 2)));
  EXPECT_FALSE(R2Clipper::IsInside(R2Clipper::kOutput, kBox, P(2, 2)));
  double t = 0;
  EXPECT_EQ(R2Clipper::FindIntersection(R2Clipper::kTop, kBox, P(0, 0), P(4, 4), &t),
            P(3, 3));
  // The line climbs from 0 to 4 and meets y = 3 after 3/4 of the way.
  EXPECT_EQ(t, 0.75);
  EXPECT_EQ(R2Clipper::FindIntersection(R2Clipper::kLeft, kBox, P(0, 0), P(4, 2), &t),
            P(1, 0.5));
  EXPECT_EQ(t, 0.25);
  EXPECT_EQ(R2Clipper::FindIntersection(R2Clipper::kOutput, kBox, P(0, 0), P(4, 2), &t),
            P(0, 0));
}

// Copies the points out and frees each piece, so the tests can compare plain values.
std::vector<std::vector<P>> ClipWith(R2PolylineClipper::ClippingType type,
                                     const R2Polyline& path) {
  std::vector<R2Polyline*> pieces;
  R2PolylineClipper(type).ClipPolyline(path, kBox, &pieces);
  std::vector<std::vector<P>> out;
  for (R2Polyline* piece : pieces) {
    out.push_back(piece->points());
    delete piece;
  }
  return out;
}

TEST(R2PolylineClipperTest, KeepInsideOrOutside) {
  using Pieces = std::vector<std::vector<P>>;
  const R2Polyline across = Path({P(0, 2), P(4, 2)});
  // The middle part runs between two border points and is dropped, which leaves a gap and
  // therefore two pieces.
  EXPECT_EQ(ClipWith(R2PolylineClipper::kKeepOutside, across),
            (Pieces{{P(0, 2), P(1, 2)}, {P(3, 2), P(4, 2)}}));
  EXPECT_EQ(ClipWith(R2PolylineClipper::kKeepInside, across),
            (Pieces{{P(1, 2), P(3, 2)}}));
  // Along the border: all of it inside, none of it outside.
  const R2Polyline border = Path({P(1, 1), P(3, 1), P(3, 3)});
  EXPECT_EQ(ClipWith(R2PolylineClipper::kKeepInside, border),
            (Pieces{{P(1, 1), P(3, 1), P(3, 3)}}));
  EXPECT_EQ(ClipWith(R2PolylineClipper::kKeepOutside, border), Pieces{});
  // A path that leaves and re-enters through the corner regions.
  const R2Polyline zigzag = Path({P(2, 2), P(2, 5), P(5, 5), P(5, 2), P(2.5, 2)});
  EXPECT_EQ(ClipWith(R2PolylineClipper::kKeepInside, zigzag),
            (Pieces{{P(2, 2), P(2, 3)}, {P(3, 2), P(2.5, 2)}}));
  EXPECT_EQ(ClipWith(R2PolylineClipper::kKeepOutside, zigzag),
            (Pieces{{P(2, 3), P(2, 5), P(5, 5), P(5, 2), P(3, 2)}}));
  // Disjoint paths are all outside.
  const R2Polyline far = Path({P(5, 5), P(6, 7)});
  EXPECT_EQ(ClipWith(R2PolylineClipper::kKeepOutside, far),
            (Pieces{{P(5, 5), P(6, 7)}}));
  EXPECT_EQ(ClipWith(R2PolylineClipper::kKeepInside, far), Pieces{});
}

}  // namespace
