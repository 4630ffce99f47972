/*
 * Checks float and int32 polygons: what is measured from an outline, which points it contains, how
 * it is transformed and simplified, and how it is converted, written and read. Small helpers build
 * polygons from vertex lists and compare results exactly, so the inputs are mostly numbers that
 * float arithmetic keeps without rounding. The tests share a constant unit square and often carry
 * one local polygon through several steps, so an expected value may rest on the step before it.
 * Several error cases compare the whole message, so rewording one breaks its test.
 */
#include "Kernel/common/src/Tensor/Polygon.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// The size has to be set before the loop, because the indexed writes fill existing elements and do
// not append.
ets_FloatPolygon fpoly(std::initializer_list<ets_Float2DVec> vA) {
  ets_FloatPolygon p;
  p.size(static_cast<int32>(vA.size()), false);
  int32 i = 0;
  for (const ets_Float2DVec& v : vA) p[i++] = v;
  return p;
}

ets_IntPolygon ipoly(std::initializer_list<ets_Int2DVec> vA) {
  ets_IntPolygon p;
  p.size(static_cast<int32>(vA.size()), false);
  int32 i = 0;
  for (const ets_Int2DVec& v : vA) p[i++] = v;
  return p;
}

// ASSERT_EQ returns from this helper when the sizes differ, which keeps the loop from indexing
// past the end of pA. It does not end the calling test, which goes on with its next statement.
// Coordinates are compared without tolerance.
template <class P, class V>
void expectVertices(const P& pA, std::initializer_list<V> vA) {
  ASSERT_EQ(pA.size(), static_cast<int32>(vA.size()));
  int32 i = 0;
  for (const V& v : vA) {
    EXPECT_EQ(pA[i].xE, v.xE) << "vertex " << i;
    EXPECT_EQ(pA[i].yE, v.yE) << "vertex " << i;
    ++i;
  }
}

class PolygonTest : public ::testing::Test {
 protected:
  void SetUp() override { ets_init(); }

  // Built anew with the fixture for each test, before SetUp() calls ets_init(). The
  // counter-clockwise order matters: it makes the area positive and decides which horizontal sides
  // count as inside.
  const ets_FloatPolygon square = fpoly({ets_Float2DVec(0, 0), ets_Float2DVec(1, 0),
                                         ets_Float2DVec(1, 1), ets_Float2DVec(0, 1)});
};

TEST_F(PolygonTest, Measures) {
  EXPECT_EQ(square.area(), 1);
  // The same square listed clockwise: only the sign of the area changes.
  EXPECT_EQ(fpoly({ets_Float2DVec(0, 0), ets_Float2DVec(0, 1), ets_Float2DVec(1, 1),
                   ets_Float2DVec(1, 0)})
                .area(),
            -1);
  EXPECT_EQ(square.circumference(), 4);
  EXPECT_TRUE(square.center() == ets_Float2DVec(0.5f, 0.5f));
  ets_FloatRect box = square.boundingBox();
  EXPECT_TRUE(box == ets_FloatRect(0, 0, 1, 1));
  EXPECT_FALSE(box.contains(1, 0.5f));  // the maximum-side vertices lie outside

  // Two vertices make an outline that runs there and back, so the enclosed areas cancel to 0 while
  // the length counts the 3-4-5 edge twice, 5 + 5 = 10.
  ets_FloatPolygon two = fpoly({ets_Float2DVec(0, 0), ets_Float2DVec(3, 4)});
  EXPECT_EQ(two.area(), 0);
  EXPECT_FALSE(two.contains(1, 1));
  EXPECT_EQ(two.circumference(), 10);
  ets_FloatPolygon none;
  EXPECT_TRUE(none.center() == ets_Float2DVec(0, 0));
  // Without vertices the box is inverted, with the largest float as its minimum and the lowest as
  // its maximum, so code that uses the box has to expect a minimum above the maximum.
  EXPECT_EQ(none.boundingBox().vecMinE.xE, 3.4028235e38f);
  EXPECT_EQ(none.boundingBox().vecMaxE.yE, -3.4028235e38f);

  struct Case {
    float s, x, y;
  } positions[] = {{0, 0, 0}, {4, 0, 0},    {1.5f, 1, 0.5f},
                   {2, 1, 1}, {5, 1, 0},    {-0.5f, -0.5f, 0}};
  // The outline is 4 long, so 4 and 5 wrap round to the positions of 0 and 1. At 1.5 the first
  // edge is used up and half of the right one is walked. The negative distance does not wrap: it
  // extends the first edge backwards to (-0.5, 0).
  for (const Case& c : positions) {
    ets_Float2DVec p = square.position(c.s);
    EXPECT_EQ(p.xE, c.x) << c.s;
    EXPECT_EQ(p.yE, c.y) << c.s;
  }
  // A single vertex has no length to walk: it is every position.
  EXPECT_TRUE(fpoly({ets_Float2DVec(2, 3)}).position(1.5f) == ets_Float2DVec(2, 3));
  EXPECT_EQ(errorText([&] { none.position(1); }),
            "ert_RangeError ets_Float2DVec ets_FloatPolygon::position( float posA ) "
            "const: polygon has no vertices");
}

TEST_F(PolygonTest, EvenOddContainment) {
  struct Case {
    float x, y;
    bool inside;
  } cases[] = {{0.5f, 0.5f, true}, {1, 0.5f, true},   {0.5f, 0, true}, {0, 0, true},
               {0, 0.5f, false},   {0.5f, 1, false},  {1, 1, false},   {2, 0.5f, false}};
  // The ray from (1, 0.5) meets just the right edge, one crossing, so the point is inside. From
  // (0, 0.5) it meets the left and the right edge, two crossings, so that point is outside. At y =
  // 0 the right edge starts and is counted; at y = 1 it ends and is not.
  for (const Case& c : cases) {
    EXPECT_EQ(square.contains(c.x, c.y), c.inside) << c.x << ", " << c.y;
  }
  ets_FloatPolygon clockwise = fpoly({ets_Float2DVec(0, 0), ets_Float2DVec(0, 1),
                                      ets_Float2DVec(1, 1), ets_Float2DVec(1, 0)});
  // Reversing the order makes the right edge start at (1, 1) instead of (1, 0), so the top side
  // now counts as inside and the bottom side no longer does.
  EXPECT_TRUE(clockwise.contains(0.5f, 1));
  EXPECT_FALSE(clockwise.contains(0.5f, 0));

  ets_IntPolygon intSquare(square);
  EXPECT_TRUE(intSquare.contains(0, 0));
  EXPECT_TRUE(intSquare.contains(1, 0));
  EXPECT_TRUE(intSquare.contains(0, 1));
  EXPECT_FALSE(intSquare.contains(1, 1));
  // A concave outline: the notch is outside.
  ets_IntPolygon u = ipoly({ets_Int2DVec(0, 0), ets_Int2DVec(9, 0), ets_Int2DVec(9, 9),
                            ets_Int2DVec(6, 9), ets_Int2DVec(6, 3), ets_Int2DVec(3, 3),
                            ets_Int2DVec(3, 9), ets_Int2DVec(0, 9)});
  // From the notch the ray crosses the edges at x = 6 and x = 9, an even count. From (1, 6) it
  // also crosses x = 3, and from (7, 6) only x = 9, both odd.
  EXPECT_FALSE(u.contains(4, 6));
  EXPECT_TRUE(u.contains(1, 6));
  EXPECT_TRUE(u.contains(7, 6));
}

TEST_F(PolygonTest, TransformsAndGrids) {
  ets_FloatPolygon p;
  // The rotation goes through sine and cosine of a rounded angle, so this result is compared with
  // a tolerance.
  p.rotate(static_cast<float>(M_PI / 2), ets_Float2DVec(0, 0), square);
  EXPECT_NEAR(p[1].xE, 0, 1e-7);
  EXPECT_NEAR(p[1].yE, 1, 1e-7);
  // Scaling keeps the fixed point in place: x becomes 1 + 2 * (0 - 1) = -1 here, and the next
  // step, which reads and writes the same polygon, gives y = 1 + 3 * (5 - 1) = 13.
  p.scaleX(2, ets_Float2DVec(1, 0), fpoly({ets_Float2DVec(0, 5)}));
  expectVertices(p, {ets_Float2DVec(-1, 5)});
  p.scaleY(3, ets_Float2DVec(0, 1), p);
  expectVertices(p, {ets_Float2DVec(-1, 13)});
  p.scale(0.5f, ets_Float2DVec(1, 1), square);
  expectVertices(p, {ets_Float2DVec(0.5f, 0.5f), ets_Float2DVec(1, 0.5f),
                     ets_Float2DVec(1, 1), ets_Float2DVec(0.5f, 1)});
  p.move(ets_Float2DVec(2, -1), p);
  EXPECT_TRUE(p[0] == ets_Float2DVec(2.5f, -0.5f));
  ets_Float2DAlt twice;
  twice.setScale(2, ets_Float2DVec(0, 0));
  p = square;
  p.transform(twice);
  EXPECT_TRUE(p[2] == ets_Float2DVec(2, 2));

  ets_FloatRect frame(0, 0, 10, 20);
  ets_FloatPolygon grid;
  grid.rescale(fpoly({ets_Float2DVec(10, 20), ets_Float2DVec(2, 4)}), frame, 5, 5);
  expectVertices(grid, {ets_Float2DVec(5, 5), ets_Float2DVec(1, 1)});
  grid.invRescale(grid, frame, 5, 5);
  expectVertices(grid, {ets_Float2DVec(10, 20), ets_Float2DVec(2, 4)});
  ets_IntPolygon ig;
  // The exact results are 5 * 3 / 10 = 1.5 and 5 * 3 / 20 = 0.75, cut to 1 and 0.
  ig.rescale(ipoly({ets_Int2DVec(3, 3)}), ets_IntRect(0, 0, 10, 20), 5, 5);
  expectVertices(ig, {ets_Int2DVec(1, 0)});
  ig.invRescale(ipoly({ets_Int2DVec(3, 3)}), ets_IntRect(1, 2, 11, 22), 4, 4);
  expectVertices(ig, {ets_Int2DVec(8, 17)});  // 7.5 + 1 and 15 + 2, truncated
  ig += ets_Int2DVec(-8, 3);
  expectVertices(ig, {ets_Int2DVec(0, 20)});

  // Degenerate frames and grids: IEEE results in float, refused in int.
  grid.rescale(fpoly({ets_Float2DVec(1, 1)}), ets_FloatRect(0, 0, 0, 5), 5, 5);
  EXPECT_TRUE(std::isinf(grid[0].xE));
  ets_IntPolygon keep = ipoly({ets_Int2DVec(4, 4)});
  EXPECT_EQ(errorText([&] { keep.rescale(keep, ets_IntRect(0, 3, 5, 3), 2, 2); }),
            "ert_RangeError ets_IntPolygon& ets_IntPolygon::rescale( const "
            "ets_IntPolygon& srcA, const ets_IntRect& rectA, int32 wA, int32 hA ): frame "
            "has zero width or height");
  EXPECT_THROW(keep.invRescale(keep, ets_IntRect(0, 0, 5, 5), 0, 2), ert_RangeError);
  // Source and target were the same polygon in both refused calls, so this shows that the checks
  // come before the first write.
  expectVertices(keep, {ets_Int2DVec(4, 4)});
}

TEST_F(PolygonTest, Simplify) {
  ert_TmplList<ets_Int2DVec> outline;
  for (ets_Int2DVec v : {ets_Int2DVec(0, 0), ets_Int2DVec(5, 0), ets_Int2DVec(10, 0),
                         ets_Int2DVec(10, 10), ets_Int2DVec(0, 10)}) {
    outline.add(v);
  }
  ets_IntPolygon p;
  // Vertex 0 joins edges of length 10 and 5, whose angles to the chord from (0, 10) to (5, 0) are
  // 0.46365 and 1.10715: 10 * 0.46365 + 5 * 1.10715 = 10.1722. Vertex 1 lies on a straight run and
  // costs 0. The last two join edges of length 10 at 45 degrees: 20 * 0.7854 = 15.708.
  const float expected[] = {10.1722f, 0, 10.1722f, 15.708f, 15.708f};
  for (int32 i = 0; i < 5; ++i) {
    EXPECT_NEAR(p.omissionArcError(outline, i), expected[i], 1e-3) << i;
  }
  EXPECT_EQ(p.omissionArcError(outline, 1), 0);

  const ets_IntPolygon five = ipoly({ets_Int2DVec(0, 0), ets_Int2DVec(5, 0),
                                     ets_Int2DVec(10, 0), ets_Int2DVec(10, 10),
                                     ets_Int2DVec(0, 10)});
  // Once (5, 0) is gone a square remains whose corners cost 15.708 each, so even 15.7 removes
  // nothing more. This also shows that the neighbours' costs are renewed: the old 10.1722 would
  // have let them go.
  for (float tolerance : {0.0f, 15.7f}) {
    p = five;
    p.simplify(tolerance);
    expectVertices(p, {ets_Int2DVec(0, 0), ets_Int2DVec(10, 0), ets_Int2DVec(10, 10),
                       ets_Int2DVec(0, 10)});
  }
  p = five;
  // Just above 15.708, one corner goes and then the one opposite it. The other two became dearer
  // with the first removal, about 26.8, which leaves them as the diagonal.
  p.simplify(15.71f);
  expectVertices(p, {ets_Int2DVec(10, 0), ets_Int2DVec(0, 10)});

  // Of two equal vertices in a row one is removed even at tolerance 0, since the edge between them
  // has no length and the other edge coincides with the chord.
  p = ipoly({ets_Int2DVec(0, 0), ets_Int2DVec(0, 0), ets_Int2DVec(10, 0),
             ets_Int2DVec(0, 10)});
  p.simplify(0);
  expectVertices(p, {ets_Int2DVec(0, 0), ets_Int2DVec(10, 0), ets_Int2DVec(0, 10)});
  // The flat tip (5, 1) has two edges of length 5.1 at 0.197 radians to the chord, a cost of about
  // 2.01, which is below 3.
  p = ipoly({ets_Int2DVec(0, 0), ets_Int2DVec(10, 0), ets_Int2DVec(5, 1)});
  p.simplify(3);
  expectVertices(p, {ets_Int2DVec(0, 0), ets_Int2DVec(10, 0)});
  // Two vertices are the floor, however large the tolerance.
  p.simplify(1e30f);
  EXPECT_EQ(p.size(), 2);
  // A vertex on a slanted straight run costs 0 too: rounding puts the
  // cosines just above 1 here, which must not turn the cost into NaN.
  ert_TmplList<ets_Int2DVec> slanted;
  for (ets_Int2DVec v : {ets_Int2DVec(0, 0), ets_Int2DVec(1, 6), ets_Int2DVec(4, 24)}) {
    slanted.add(v);
  }
  EXPECT_EQ(p.omissionArcError(slanted, 1), 0);
  p = ipoly({ets_Int2DVec(0, 0), ets_Int2DVec(1, 6), ets_Int2DVec(4, 24),
             ets_Int2DVec(-20, 24)});
  p.simplify(0.01f);
  expectVertices(p, {ets_Int2DVec(0, 0), ets_Int2DVec(4, 24), ets_Int2DVec(-20, 24)});
  // A spike's tip costs a full turn.
  ert_TmplList<ets_Int2DVec> spike;
  // The neighbours of the tip coincide, so the chord has no length and no direction to measure an
  // angle against.
  for (ets_Int2DVec v : {ets_Int2DVec(0, 0), ets_Int2DVec(4, 0), ets_Int2DVec(0, 0)}) {
    spike.add(v);
  }
  EXPECT_EQ(p.omissionArcError(spike, 1), 6.2831855f);

  ert_TmplList<float> costs;
  for (float c : {3.0f, 1.0f, 1.0f, 2.0f}) costs.add(c);
  // Among equal values the first index wins, which is what makes simplify() prefer the lowest
  // vertex on a tie.
  EXPECT_EQ(p.indexSmallest(costs), 1);
  EXPECT_EQ(errorText([&] { p.indexSmallest(ert_TmplList<float>()); }),
            "ert_RangeError int32 ets_IntPolygon::indexSmallest( const "
            "ert_TmplList<float>& floatListA ) const: float list is empty");
}

TEST_F(PolygonTest, ConstructionAndForms) {
  // Corners come out in the order minimum, (max x, min y), maximum, (min x, max y), each
  // coordinate truncated.
  expectVertices(ets_IntPolygon(ets_FloatRect(0.5f, 0.5f, 2.7f, 3.9f)),
                 {ets_Int2DVec(0, 0), ets_Int2DVec(2, 0), ets_Int2DVec(2, 3),
                  ets_Int2DVec(0, 3)});
  expectVertices(ets_FloatPolygon(ets_IntRect(1, 2, 3, 4)),
                 {ets_Float2DVec(1, 2), ets_Float2DVec(3, 2), ets_Float2DVec(3, 4),
                  ets_Float2DVec(1, 4)});
  ets_IntPolygon truncated(fpoly({ets_Float2DVec(-1.5f, 2.5f)}));
  expectVertices(truncated, {ets_Int2DVec(-1, 2)});
  ets_FloatPolygon widened(truncated);
  expectVertices(widened, {ets_Float2DVec(-1, 2)});

  // Converting assignment: the base arrays' rules under the polygon's name.
  ets_FloatPolygon f;
  // The cast to ebs_Object& selects the assignment from a general object, which looks at the
  // source's class at run time, instead of the typed overloads of the polygon.
  static_cast<ebs_Object&>(f) = truncated;
  EXPECT_TRUE(f == widened);
  ets_Float3DVecArr space;
  space.size(1, false);
  space[0] = ets_Float3DVec(1, 2, 3);
  // A three-component source is accepted too, and its third component is dropped.
  static_cast<ebs_Object&>(f) = space;
  expectVertices(f, {ets_Float2DVec(1, 2)});
  ets_IntPolygon i;
  // Float to int is refused on this path, although the typed constructor and assignment accept it
  // and truncate.
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(i) = square; }),
            "ert_Error ebs_Object& ets_Int2DVecArr::operator=( const ebs_Object& "
            "objectA ): cannot convert class 'ets_FloatPolygon&' into "
            "'ets_IntPolygon&'");
  EXPECT_TRUE(f != square);

  const ets_FloatPolygon triangle =
      fpoly({ets_Float2DVec(0, 0), ets_Float2DVec(4, 0), ets_Float2DVec(0, 3)});
  EXPECT_EQ(text(triangle), "ets_FloatPolygon size = 3 ( ( 0, 0 ), ( 4, 0 ), ( 0, 3 ) )");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(triangle, kind) == triangle);
    EXPECT_TRUE(roundTrip(truncated, kind) == truncated);
  }
  // The explicit length 4 is needed because the expected bytes contain zeros, at which a plain C
  // string would end.
  EXPECT_EQ(text(truncated, esm_IO_BINARY).substr(2, 4), std::string("\x19\x10\0\0", 4));
  // Text headed by the base array's name instead of the polygon's class name is readable as a
  // polygon as well.
  EXPECT_TRUE(readText<ets_IntPolygon>("Int2DVec array size = 1 ( ( 7, 8 ) )") ==
              ipoly({ets_Int2DVec(7, 8)}));

  ets_FloatPolygonPtr ptr;
  ByteInStream in(text(triangle));
  ptr.load(in);
  EXPECT_TRUE(*ptr == triangle);
  EXPECT_EQ(ptr->pid().idE, 4114u);
  kernel_testing::TempDir dir;
  truncated.write(dir.file("polygon").c_str(), esm_IO_BINARY);
  ets_IntPolygonPtr fromFile;
  // No stream kind is given for reading, so the binary form has to be recognised from the file
  // itself.
  fromFile.load(dir.file("polygon").c_str());
  EXPECT_TRUE(*fromFile == truncated);
  ets_IntPolygon direct;
  direct.read(dir.file("polygon").c_str());
  EXPECT_TRUE(direct == truncated);

  // Both pointers now share one polygon, so reading in place through iptr would also change what
  // fromFile sees.
  ets_IntPolygonPtr iptr = fromFile;
  ByteInStream bad("ets_FloatRect vecMin = ( 0, 0 ) vecMax = ( 1, 1 )");
  EXPECT_NE(errorText([&] { iptr.load(bad); }).find("parse error"), std::string::npos);
  EXPECT_EQ(iptr.ptr(), fromFile.ptr());  // still the polygon held before
  // This text breaks off after two of three vertices, so the failure comes after some elements
  // have been read, unlike the wrong header above.
  ByteInStream cut("ets_IntPolygon size = 3 ( ( 1, 2 ), ( 3, 4 )");
  EXPECT_THROW(iptr.load(cut), ert_Error);
  EXPECT_TRUE(*iptr == truncated);
}

}  // namespace
