/*
 * Tests ball clusters and the arrays of 2D and 3D clusters. The ball cluster tests build their
 * input from x, y, radius triples and read the radii back through a helper that also checks that
 * radii and points agree in number. They cover adding, sizing, grids, assignment, geometry,
 * painting and the stored form. The array tests run the same body for both dimensions, then check
 * that the two do not convert into each other. Each test calls ege_init() first, so that the
 * classes are registered before objects are made or read by class.
 */
#include "Kernel/common/src/Geometry/BallCluster.h"

#include <cmath>
#include <type_traits>
#include <string>
#include <vector>

#include "Kernel/common/src/Geometry/ClassRegistry.h"
#include "Kernel/common/src/Geometry/ClusterArr.h"
#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class BallClusterTest : public ::testing::Test {
 protected:
  // Runs before each test; after the first call in the process ege_init() returns at once.
  void SetUp() override { ege_init(); }

  // Each look at the radii also checks the rule that there is one per point. The result is a copy,
  // so it stays valid when the cluster changes.
  static std::vector<float> radii(const ege_BallCluster2D& bA) {
    EXPECT_EQ(bA.radiusArrE.size(), bA.size());
    return std::vector<float>(bA.radiusArrE.arrPtrE,
                              bA.radiusArrE.arrPtrE + bA.radiusArrE.size());
  }
  // Each inner vector is x, y, radius. The points go in one by one through add(), so even the
  // set-up depends on growth keeping the radii.
  static ege_BallCluster2D balls(std::vector<std::vector<float>> xyrA) {
    ege_BallCluster2D b;
    for (const auto& p : xyrA) b.add(ets_Float2DVec(p[0], p[1]), p[2]);
    return b;
  }
};

TEST_F(BallClusterTest, AddingKeepsOneRadiusPerPoint) {
  ege_BallCluster2D b;
  b.add(ets_Float2DVec(1, 1), 2);
  b.add(ets_Float2DVec(3, 1));
  EXPECT_EQ(radii(b), (std::vector<float>{2, 0}));
  ets_FloatRect box = b.boundingBox(0);
  // Centre (1, 1) minus and plus radius 2 on both axes.
  EXPECT_EQ(box.vecMinE, ets_Float2DVec(-1, -1));
  EXPECT_EQ(box.vecMaxE, ets_Float2DVec(3, 3));
  EXPECT_EQ(errorText([&] { b.boundingBox(2); }),
            "ert_RangeError ets_FloatRect ege_BallCluster2D::boundingBox( "
            "int32 indexA ) const: index 2 is outside [0, 1]");

  // Growing the storage point by point keeps every radius.
  for (int i = 0; i < 9; ++i) b.add(ets_Float2DVec(i, i), 10.0f + i);
  // Two radii from above and nine new ones make 11, so the new ones start at index 2.
  std::vector<float> r = radii(b);
  ASSERT_EQ(r.size(), 11u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r[2 + i], 10.0f + i);

  // A ball cluster appends its radii, a plain one zeros; itself once more.
  ege_BallCluster2D c = balls({{0, 0, 5}, {1, 0, 6}});
  ege_Cluster2D plain;
  plain.add(ets_Float2DVec(7, 7));
  c.add(plain);
  // The cast hides the ball cluster behind its base type; its radius 4 arrives only if add() looks
  // at the class of the object.
  c.add(static_cast<const ege_Cluster2D&>(balls({{2, 2, 4}})));
  EXPECT_EQ(radii(c), (std::vector<float>{5, 6, 0, 4}));
  // Source and target are the same, so the radii must be saved before the array grows.
  c.add(static_cast<const ege_Cluster2D&>(c));
  EXPECT_EQ(radii(c), (std::vector<float>{5, 6, 0, 4, 5, 6, 0, 4}));

  c.copyElement(2, balls({{9, 9, 1.5f}}), 0);
  c.copyElement(3, plain, 0);
  EXPECT_EQ(radii(c)[2], 1.5f);
  EXPECT_EQ(radii(c)[3], 4.0f);  // a plain cluster leaves the radius

  // size(): shrinking keeps the first radii, growing within the storage
  // zeros the new ones.
  c.size(2);
  // Index 2 held 1.5 before the shrink, so a 0 there shows that growing within the storage clears
  // the slot.
  c.size(3);
  EXPECT_EQ(radii(c), (std::vector<float>{5, 6, 0}));
  c.free();
  EXPECT_EQ(c.size(), 0);
  EXPECT_EQ(c.radiusArrE.size(), 0);
}

TEST_F(BallClusterTest, GridsAndAssignments) {
  ege_BallCluster2D b;
  b.create(0, 0, 2, 2, 1, 1, 0.5f);
  EXPECT_EQ(radii(b), (std::vector<float>(4, 0.5f)));
  // Three points fit where four with radius 0.5 were; zeros show that the plain grid clears what
  // sizing would keep.
  b.create(0, 0, 3, 1, 1, 1);
  EXPECT_EQ(radii(b), (std::vector<float>(3, 0.0f)));
  b.create(2, 2, ets_FloatRect(0, 0, 1, 1), 3.0f);
  EXPECT_EQ(radii(b), (std::vector<float>(4, 3.0f)));

  // Assigned to a cluster of four points, so the count falls to one and no radius 3.0 may remain
  // behind it.
  ege_BallCluster2D other = balls({{1, 2, 3}});
  b = other;
  EXPECT_EQ(radii(b), (std::vector<float>{3}));
  ege_Cluster2D plain;
  plain.add(ets_Float2DVec(1, 1));
  plain.add(ets_Float2DVec(2, 2));
  // A plain cluster's points come without radii: no radius of the former
  // points stays behind.
  static_cast<ebs_Object&>(b) = plain;
  EXPECT_EQ(radii(b), (std::vector<float>{0, 0}));
  // Through the base reference the radii must still come along, since the object assigned is a
  // ball cluster.
  static_cast<ebs_Object&>(b) = other;
  EXPECT_EQ(radii(b), (std::vector<float>{3}));
  ege_Cluster3D space;
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(b) = space; }),
            "ert_Error ebs_Object& ege_BallCluster2D::operator=( const "
            "ebs_Object& objectA ): cannot convert class 'ege_Cluster3D&' "
            "into 'ege_BallCluster2D&'");
  // The refused assignment has changed nothing.
  EXPECT_EQ(radii(b), (std::vector<float>{3}));

  // Radii are not compared.
  EXPECT_TRUE(balls({{1, 2, 3}}) == balls({{1, 2, 9}}));
  // Same radius, but y differs: 2 against 2.5.
  EXPECT_FALSE(balls({{1, 2, 3}}) == balls({{1, 2.5f, 3}}));
}

TEST_F(BallClusterTest, GeometryScalesTheRadii) {
  const ets_Float2DVec c(0, 0);
  ege_BallCluster2D b = balls({{1, 0, 2}, {0, 1, 4}});
  // About the origin (1, 0) moves to (2, 0), while both radii double.
  b.scale(2, c);
  EXPECT_EQ(radii(b), (std::vector<float>{4, 8}));
  EXPECT_EQ(b.arrPtrE[0], ets_Float2DVec(2, 0));
  b.scale(0.5f);  // about the centre
  EXPECT_EQ(radii(b), (std::vector<float>{2, 4}));

  // The determinants are 9, -1 and 4, whose absolute roots are the factors 3, 1 and 2. The squeeze
  // stretches x by 4 and y by 1, and the disc takes the value between them.
  struct Case {
    const char* name;
    ets_Float2DMat mat;
    float factor;
  } cases[] = {
      {"3 x rotation", ets_Float2DMat(0, -3, 3, 0), 3},
      {"mirror", ets_Float2DMat(-1, 0, 0, 1), 1},
      {"squeeze", ets_Float2DMat(4, 0, 0, 1), 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ege_BallCluster2D t = balls({{1, 0, 2}});
    // The shift (5, 5) must not show in the radius.
    t.transform(ets_Float2DAlt(ets_Float2DVec(5, 5), k.mat));
    EXPECT_FLOAT_EQ(radii(t)[0], 2 * k.factor);
    // The bare matrix is a different map class and takes its own branch in transform(), with the
    // same result expected.
    ege_BallCluster2D m = balls({{1, 0, 2}});
    m.transform(k.mat);
    EXPECT_FLOAT_EQ(radii(m)[0], 2 * k.factor);
  }

  ege_BallCluster2D r = balls({{10, 10, 1}});
  // Both axes double, 100 to 200 and 50 to 100, so the radius goes from 1 to 2. The cluster serves
  // as its own source here and in the way back.
  r.rescale(r, ets_FloatRect(0, 0, 100, 50), 200, 100);
  EXPECT_FLOAT_EQ(radii(r)[0], 2);
  EXPECT_EQ(r.arrPtrE[0], ets_Float2DVec(20, 20));
  r.invRescale(r, ets_FloatRect(0, 0, 100, 50), 200, 100);
  EXPECT_FLOAT_EQ(radii(r)[0], 1);
  EXPECT_EQ(r.arrPtrE[0], ets_Float2DVec(10, 10));
}

TEST_F(BallClusterTest, PaintsGreenCirclesAboutRoundedCentres) {
  kernel_testing::RecordingGraphics g;
  // The second ball shows the rounding of a half: -0.5 becomes 0, so its corner is 0 + 10 - 1 = 9
  // and 0 + 20 - 1 = 19, with size 2.
  balls({{1.5f, 2.4f, 3.9f}, {-0.5f, 0, 1}}).paint(g, 10, 20);
  EXPECT_EQ(g.calls, (std::vector<std::string>{
                         "color 0 255 0", "oval 9 19 6 6", "oval 9 19 2 2"}));
}

TEST_F(BallClusterTest, StoredForm) {
  ege_BallCluster2D b = balls({{1, 2, 3}, {4, 5, 0.5f}});
  const std::string form = text(b);
  EXPECT_NE(form.find("ege_BallCluster2D version = 1.00 \nradius arr = "
                      "ets_FloatVec "),
            std::string::npos)
      << form;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ege_BallCluster2D back = roundTrip(b, kind);
    EXPECT_TRUE(back == b);
    // Compared apart, because == on ball clusters leaves the radii out.
    EXPECT_EQ(radii(back), radii(b));
  }

  // Stored radii that do not match the points are cut or padded, with a
  // warning.
  struct Case {
    // The radii of this cluster are stored with a count of points taken from the next field; the
    // last field is what reading should give.
    std::vector<std::vector<float>> stored;
    int32 points;
    std::vector<float> radii;
  } cases[] = {
      {{{1, 2, 3}, {4, 5, 6}}, 1, {3}},
      {{{1, 2, 3}}, 3, {3, 0, 0}},
  };
  for (const Case& k : cases) {
    ege_BallCluster2D stored = balls(k.stored);
    ege_Cluster2D points;
    for (int32 i = 0; i < k.points; ++i) points.add(ets_Float2DVec(i, i));
    // The cluster part of one, the radii of the other.
    std::string clusterPart = text(points);
    // Only the leading class name is exchanged, so that the form is read as a ball cluster while
    // the points keep the plain cluster's text.
    clusterPart.replace(0, std::string("ege_Cluster2D").size(),
                        "ege_BallCluster2D");
    const std::string radiiForm = text(stored);
    // Searching for the name together with "version" skips the class name at the start and finds
    // the radius part.
    const std::string bytes =
        clusterPart + radiiForm.substr(radiiForm.find("ege_BallCluster2D version"));
    // Must exist before the read, which is where the warning is raised.
    kernel_testing::WarningCollector warnings;
    ege_BallCluster2D back = readText<ege_BallCluster2D>(bytes);
    EXPECT_EQ(back.size(), k.points);
    EXPECT_EQ(radii(back), k.radii);
    ASSERT_EQ(warnings.texts.size(), 1u);
    EXPECT_NE(warnings.texts[0].find("radii stored for"), std::string::npos);
  }

  // A failed read leaves the cluster as it was.
  ege_BallCluster2D keep = b;
  // The points are complete and the radii are missing, so the read fails after the points were
  // parsed, when a cluster filled early would already have changed.
  std::string cut = form.substr(0, form.find("radius arr"));
  EXPECT_NE(errorText([&] { kernel_testing::ByteInStream in(cut); keep.read(in); }),
            "no error");
  EXPECT_EQ(radii(keep), radii(b));

  ege_BallCluster2DPtr ptr;
  // A plain cluster is the base of a ball cluster, not one itself, so the typed pointer must
  // refuse it.
  EXPECT_EQ(errorText([&] {
              ebs_ObjectPtr any;
              any.create(ebs_classOf<ege_CLUSTER2D_ID>());
              ptr = any;
            }),
            "ert_Error ege_BallCluster2DPtr& ege_BallCluster2DPtr::operator=( "
            "const ebs_ObjectPtr& objectPtrA ): cannot convert class "
            "'ege_Cluster2D*' to 'ege_BallCluster2D*'");
  EXPECT_EQ(errorText([&] { ptr.load("/nonexistent/balls.txt"); }),
            "ert_Error ege_BallCluster2DPtr::load: could not open "
            "/nonexistent/balls.txt");
}

template <class A>
class ClusterArrTest : public ::testing::Test {
 protected:
  void SetUp() override { ege_init(); }
};

// Each test below runs once for the 2D and once for the 3D array.
typedef ::testing::Types<ege_Cluster2DArr, ege_Cluster3DArr> ClusterArrTypes;
TYPED_TEST_SUITE(ClusterArrTest, ClusterArrTypes);

TYPED_TEST(ClusterArrTest, AssignCompareAndStore) {
  // The cluster type is taken from the array's element pointer and the point type from the
  // cluster. The expression stands inside decltype, so no array is made.
  typedef typename std::decay_t<decltype(*TypeParam().arrPtrE)>::Element Point;
  TypeParam a(2);
  for (int32 k = 0; k < 3; ++k) {
    Point p;
    p.xE = static_cast<float>(k) + 0.5f;
    p.yE = -2;
    // The first point goes to cluster 0 and the other two to cluster 1, so the clusters differ in
    // length.
    a.arrPtrE[k == 0 ? 0 : 1].add(p);
  }
  const std::string name = a.pid().nameE;

  TypeParam b;
  b = a;
  EXPECT_TRUE(b == a);
  // Changing the copy must make it differ from a; if both shared their points, they would still be
  // equal.
  b.arrPtrE[1].arrPtrE[1].xE = 100;
  EXPECT_FALSE(b == a);
  EXPECT_FALSE(TypeParam(1) == a);
  EXPECT_TRUE(TypeParam() == TypeParam());

  const std::string form = text(a);
  // rfind with position 0 matches only at the start, so this checks a prefix.
  EXPECT_EQ(form.rfind(name + " " + name + " version = 1.00 \nsize = 2 ( ", 0),
            0u)
      << form;
  EXPECT_EQ(form.substr(form.size() - 2), " )");
  EXPECT_NE(form.find(" )\n, "), std::string::npos) << form;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(a, kind) == a);
    EXPECT_TRUE(roundTrip(TypeParam(), kind) == TypeParam());
  }
  EXPECT_EQ(text(TypeParam()),
            name + " " + name + " version = 1.00 \nsize = 0 (  )");

  // Stored data is read whole or not at all.
  TypeParam kept(a);
  // In turn: the closing bracket cut off, a negative count, and a version above 1.00.
  for (const std::string& bad :
       {form.substr(0, form.size() - 2),
        name + " " + name + " version = 1.00 \nsize = -1 ( )",
        name + " " + name + " version = 1.01 \nsize = 0 ( )"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(errorText([&] {
                kernel_testing::ByteInStream in(bad);
                kept.read(in);
              }),
              "no error");
    EXPECT_TRUE(kept == a);
  }
  // A count the binary stream cannot hold fails before anything is made.
  std::string huge = text(TypeParam(), esm_IO_BINARY);
  const int32 big = 0x7fffffff;
  // The binary form of an empty array ends with its count, so overwriting the last four bytes
  // changes 0 into the largest int32.
  huge.replace(huge.size() - 4, 4, reinterpret_cast<const char*>(&big), 4);
  EXPECT_NE(errorText([&] {
              kernel_testing::ByteInStream in(huge, esm_IO_BINARY);
              kept.read(in);
            }),
            "no error");
  EXPECT_TRUE(kept == a);
}

TEST(ClusterArrConversionTest, ThreeDimensionsIntoTwoFail) {
  ege_init();
  ege_Cluster2DArr flat(1);
  ege_Cluster3DArr space(2);
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(flat) = space; }),
            "ert_Error ebs_Object& ege_Cluster2DArr::operator=( const "
            "ebs_Object& objectA ): cannot convert class 'ege_Cluster3DArr&' "
            "into 'ege_Cluster2DArr&'");
  // The array keeps its one cluster after the refused assignment from two.
  EXPECT_EQ(flat.size(), 1);
  ege_Cluster2DArrPtr ptr;
  // The class asked for is that of an element, not of an array, and is refused by name.
  EXPECT_EQ(errorText([&] { ptr.create(ebs_classOf<ege_CLUSTER2D_ID>()); }),
            "ert_Error ege_Cluster2DArrPtr::create( const ebs_ClassId& "
            "classIdA ): request to create a class 'ege_Cluster2D' that is not "
            "derived from ege_Cluster2DArr");
  // The typed pointer makes its own array from the stream, here one of two empty clusters.
  kernel_testing::ByteInStream in(text(space));
  ege_Cluster3DArrPtr loaded;
  loaded.load(in);
  EXPECT_TRUE(*loaded == space);
}

}  // namespace
