/*
 * Checks the geometry, creation and streaming of ets_Triangle3D against values small enough to
 * work out by hand. A fixture supplies one right triangle in the x/y plane, and a helper builds
 * the others corner by corner. The geometry tests compare exact floats, so their inputs are chosen
 * to give exactly representable results where equality is expected. The creation and stream tests
 * also feed bad input and then compare with an earlier copy, which pins down that a failed call
 * leaves the triangle as it was.
 */
#include "Kernel/common/src/Tensor/Triangle.h"

#include <string>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Sets the corners directly instead of calling create(), so expected triangles do not depend on
// the index lookup being tested.
ets_Triangle3D triangle(const ets_Float3DVec& aA, const ets_Float3DVec& bA,
                        const ets_Float3DVec& cA) {
  ets_Triangle3D t;
  t.p1E = aA;
  t.p2E = bA;
  t.p3E = cA;
  return t;
}

class TriangleTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, and the member below is constructed before this call
  // runs.
  void SetUp() override { ets_init(); }

  const ets_Triangle3D right = triangle(ets_Float3DVec(0, 0, 0), ets_Float3DVec(1, 0, 0),
                                        ets_Float3DVec(0, 1, 0));
};

TEST_F(TriangleTest, Geometry) {
  // (1, 0, 0) x (-1, 1, 0) = (0, 0, 1): length 1 is twice the area of 0.5, and +z follows from the
  // counter-clockwise corners.
  EXPECT_TRUE(right.surfaceVec() == ets_Float3DVec(0, 0, 1));
  EXPECT_TRUE(right.boundingBoxXY() == ets_FloatRect(0, 0, 1, 1));
  EXPECT_FALSE(right.boundingBoxXY().contains(1, 0));
  EXPECT_EQ(right.baseIndex(), 0);
  // The right angle moves to the second and then the third corner, and the index has to follow it.
  EXPECT_EQ(triangle(ets_Float3DVec(1, 0, 0), ets_Float3DVec(0, 0, 0),
                     ets_Float3DVec(0, 1, 0))
                .baseIndex(),
            1);
  EXPECT_EQ(triangle(ets_Float3DVec(1, 0, 0), ets_Float3DVec(0, 1, 0),
                     ets_Float3DVec(0, 0, 0))
                .baseIndex(),
            2);

  ets_Float3DVec three(3, 3, 3);
  ets_Float3DVec centre = triangle(three, three, three).center();
  // The corner sum 9 times 0.333333f falls just short of 3, so an exact division by three would
  // fail here.
  EXPECT_EQ(centre.xE, 9 * 0.333333f);
  EXPECT_NE(centre.xE, 3);

  struct Case {
    float x, y;
    // One point inside, one on the edge p1-p2, one beyond the slanted edge and one on a corner.
    bool inside;
  } cases[] = {{0.2f, 0.2f, true}, {0.5f, 0, false}, {1, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(right.insideXY(ets_Float2DVec(c.x, c.y)), c.inside) << c.x << ", " << c.y;
  }
  // The same corners with the last two swapped: the edge point (0.5, 0) now counts as inside,
  // while interior and outside points keep their answer.
  ets_Triangle3D clockwise = triangle(ets_Float3DVec(0, 0, 0), ets_Float3DVec(0, 1, 0),
                                      ets_Float3DVec(1, 0, 0));
  EXPECT_TRUE(clockwise.insideXY(ets_Float2DVec(0.5f, 0)));
  EXPECT_TRUE(clockwise.insideXY(ets_Float2DVec(0.2f, 0.2f)));
  EXPECT_FALSE(clockwise.insideXY(ets_Float2DVec(2, 2)));
}

TEST_F(TriangleTest, ProjectionMaps) {
  ets_Triangle3D target = triangle(ets_Float3DVec(10, 10, 5), ets_Float3DVec(12, 10, -1),
                                   ets_Float3DVec(10, 13, 0));
  ets_Float2DAlt map = right.prjAlt(target);
  // The unit edges (1, 0) and (0, 1) become (2, 0) and (0, 3), and p1 gives the offset (10, 10).
  // The target's differing z values play no part.
  EXPECT_TRUE(map.matE == ets_Float2DMat(2, 0, 0, 3));
  EXPECT_TRUE(map.vecE == ets_Float2DVec(10, 10));
  // Corner to corner for a general pair.
  ets_Triangle3D from = triangle(ets_Float3DVec(1, 2, 0), ets_Float3DVec(4, 3, 0),
                                 ets_Float3DVec(2, 6, 0));
  // The source edges are (3, 1) and (1, 4) with determinant 11, so the map needs a real matrix
  // inverse, not just a scaling.
  ets_Float2DAlt general = from.prjAlt(target);
  EXPECT_TRUE(general * from.p2E.xy() == target.p2E.xy());
  EXPECT_TRUE(general * from.p3E.xy() == target.p3E.xy());
  // A degenerate source sends everything to the target's first corner.
  ets_Triangle3D flat = triangle(ets_Float3DVec(0, 0, 0), ets_Float3DVec(1, 1, 0),
                                 ets_Float3DVec(2, 2, 0));
  // The edges (1, 1) and (2, 2) are parallel, so their determinant is 0 and no inverse exists.
  EXPECT_TRUE(flat.prjAlt(target) * ets_Float2DVec(7, -3) == ets_Float2DVec(10, 10));
}

TEST_F(TriangleTest, CreationFromMeshIndices) {
  ets_Float3DVecArr points;
  points.size(3, false);
  points[0] = ets_Float3DVec(1, 2, 3);
  points[1] = ets_Float3DVec(4, 5, 6);
  points[2] = ets_Float3DVec(7, 8, 9);
  ets_Triangle3D t(ets_Int3DVec(2, 0, 1), points);
  EXPECT_TRUE(t == triangle(points[2], points[0], points[1]));
  ets_Float2DVecArr flat;
  flat.size(2, false);
  flat[0] = ets_Float2DVec(1, 2);
  flat[1] = ets_Float2DVec(3, 4);
  // A repeated index is legal and gives two equal corners.
  t.create(ets_Int3DVec(1, 1, 0), flat);
  EXPECT_TRUE(t == triangle(ets_Float3DVec(3, 4, 0), ets_Float3DVec(3, 4, 0),
                            ets_Float3DVec(1, 2, 0)));

  const ets_Triangle3D before = t;
  EXPECT_EQ(errorText([&] { t.create(ets_Int3DVec(0, 3, 1), points); }),
            "ert_RangeError ets_Triangle3D& ets_Triangle3D::create( const ets_Int3DVec& "
            "indexA, const ets_Float3DVecArr& vecArrA ): index 3 is outside [0, 2]");
  EXPECT_THROW(t.create(ets_Int3DVec(0, 1, -1), flat), ert_RangeError);
  // With an empty array even index 0 is out of range.
  EXPECT_THROW(t.create(ets_Int3DVec(0, 0, 0), ets_Float2DVecArr()), ert_RangeError);
  EXPECT_TRUE(t == before);

  EXPECT_TRUE(t.rawInit() == ets_Triangle3D());
  EXPECT_FALSE(t == ets_FloatRect());
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(t) = ets_FloatRect(); }),
            "ert_Error ebs_Object& ets_Triangle3D::operator=( const ebs_Object& objectA ) "
            ": cannot convert class 'ets_FloatRect&' into 'ets_Triangle3D&'");
  // The cast selects the ebs_Object constructor, and with it the run-time checked assignment,
  // instead of the copy constructor.
  ets_Triangle3D copied(static_cast<const ebs_Object&>(right));
  EXPECT_TRUE(copied == right);
}

TEST_F(TriangleTest, KeyedTextForm) {
  ets_Triangle3D t = triangle(ets_Float3DVec(1, 2, 3), ets_Float3DVec(-4, 5.5f, 6),
                              ets_Float3DVec(7, 8, 9));
  EXPECT_EQ(text(t),
            "ets_Triangle3D 1.00\n{\n\tp1 = ( 1, 2, 3 )\n\tp2 = ( -4, 5.5, 6 )\n"
            "\tp3 = ( 7, 8, 9 )\n}\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(t, kind) == t);
  }
  // The last term is nine floats of four bytes each.
  EXPECT_EQ(text(t, esm_IO_BINARY).size(), 6u + 4u + 36u);

  // Keys in any order, missing ones keep their corner, the last repeat wins.
  ets_Triangle3D partial(t);
  ByteInStream keys("ets_Triangle3D 1.00 { p3 = ( 0, 0, 1 ) p1 = ( 0, 1, 0 ) "
                    "p3 = ( 2, 2, 2 ) }");
  partial.read(keys);
  EXPECT_TRUE(partial == triangle(ets_Float3DVec(0, 1, 0), t.p2E, ets_Float3DVec(2, 2, 2)));

  ets_Triangle3D keep(t);
  // p1 is read successfully before the unknown key p4 stops the parse, yet the new p1 must not
  // show up in the object.
  ByteInStream unknown("ets_Triangle3D 1.00\n{\n p1 = ( 0, 0, 0 )\n p4 = ( 1, 1, 1 )\n}\n");
  std::string error = errorText([&] { keep.read(unknown); });
  EXPECT_NE(error.find("parse error"), std::string::npos) << error;
  EXPECT_NE(error.find("'}' expected"), std::string::npos) << error;
  EXPECT_TRUE(keep == t);
  ByteInStream unfinished("ets_Triangle3D 1.00 { p1 = ( 0, 0, 0 )");
  EXPECT_NE(errorText([&] { keep.read(unfinished); }).find("'}' expected"),
            std::string::npos);
  EXPECT_NE(errorText([] { readText<ets_Triangle3D>("ets_Triangle3D 1.01 { }"); })
                .find("newer than version number '100'"),
            std::string::npos);
}

}  // namespace
