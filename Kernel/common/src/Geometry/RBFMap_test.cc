/*
 * Tests the radial-basis-function maps in 2D and 3D: agreement with reference values, hitting the
 * destinations, automatic widths, the computed cache, failure texts and the stored forms. The
 * fixture supplies two seven-point clusters and small builders that the tests combine with a type
 * and a transform kind. The 2D map is configured through setters and computes itself at the first
 * map() or alt(), so many tests watch initialized(). The 3D map has its fields assigned directly
 * and needs initialize() before map(), unless a cluster's map() or a stream delivers it ready for
 * use.
 */
#include "Kernel/common/src/Geometry/RBFMap.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Geometry/ClassRegistry.h"
#include "Kernel/common/src/Geometry/testing/RbfGolden.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class RBFMapTest : public ::testing::Test {
 protected:
  // Registers the module before the fixture's clusters are made.
  struct Init {
    Init() { ege_init(); }
  } init_;

  // Takes literal points, for tests whose expected numbers depend on exact coordinates.
  static ege_Cluster2D cluster(std::vector<ets_Float2DVec> pointsA) {
    ege_Cluster2D c;
    for (const ets_Float2DVec& p : pointsA) c.add(p);
    return c;
  }
  static ege_Cluster2D golden(const float (*pointsA)[2], int nA) {
    ege_Cluster2D c;
    for (int i = 0; i < nA; ++i) c.add(ets_Float2DVec(pointsA[i][0], pointsA[i][1]));
    return c;
  }
  // Gives point i the height zStepA * (i % 3) minus a tenth of its x: with zStepA 2, a point of
  // index 4 at x = 10 gets 2 - 1 = 1. The i % 3 term keeps z from being a mere linear function of
  // x.
  static ege_Cluster3D lifted(const ege_Cluster2D& cA, float zStepA) {
    ege_Cluster3D c(cA);
    for (int32 i = 0; i < c.size(); ++i) c[i].zE = zStepA * (i % 3) - cA[i].xE * 0.1f;
    return c;
  }
  // Passes checkA true for both clusters and calls no init(), so a test receives a map with an
  // empty cache and decides itself when the computation happens.
  static ege_RBFMap2D rbf2D(const ege_Cluster2D& srcA, const ege_Cluster2D& dstA,
                            ege_RBFType typeA, ets_AltType altA = ets_LINEAR) {
    ege_RBFMap2D m;
    m.type(typeA).altType(altA).srcCluster(srcA, true).dstCluster(dstA, true);
    return m;
  }
  // Must stay declared after init_: members are constructed in declaration order, and ege_init()
  // has to run before the first cluster exists.
  const ege_Cluster2D src = golden(rbf_golden::kSrc, 7);
  const ege_Cluster2D dst = golden(rbf_golden::kDst, 7);
};

TEST_F(RBFMapTest, RadialPartMatchesScipyOffTheNodes) {
  for (const rbf_golden::Expected& e : rbf_golden::kExpected) {
    SCOPED_TRACE(e.type);
    // The identity transform kind keeps an affine fit out of the result, so the comparison
    // concerns the radial sum alone.
    ege_RBFMap2D m = rbf2D(src, dst, ege_rbfType(e.type), ets_IDENTITY);
    m.sigma(rbf_golden::kSigma);
    for (int q = 0; q < 5; ++q) {
      const ets_Float2DVec p =
          m.map(ets_Float2DVec(rbf_golden::kQuery[q][0], rbf_golden::kQuery[q][1]));
      EXPECT_NEAR(p.xE, e.point[q][0], 2e-3) << q;
      EXPECT_NEAR(p.yE, e.point[q][1], 2e-3) << q;
    }
  }
}

TEST_F(RBFMapTest, InterpolatingTypesHitEveryDestination) {
  for (ege_RBFType type : {ege_RBF_LINEAR, ege_RBF_GAUSSIAN, ege_RBF_GAUSSIAN_AUTO,
                           ege_RBF_HAIRY, ege_RBF_HAIRY_AUTO, ege_RBF_THIN_PLATE_SPLINE}) {
    SCOPED_TRACE(ege_string(type).cStr());
    ege_RBFMap2D m = rbf2D(src, dst, type);
    // Matters for the plain Gaussian and hairy types; the AUTO types replace it with their own
    // width in init().
    m.sigma(5);
    ege_Cluster2D out;
    m.map(src, out);
    for (int32 i = 0; i < src.size(); ++i) {
      EXPECT_LT((out[i] - dst[i]).norm(), 1e-3) << i;
    }
    // The 3D twin, through the cluster's own builder.
    const ege_Cluster3D src3 = lifted(src, 2), dst3 = lifted(dst, -1);
    ege_RBFMap3D m3 = src3.map(dst3, ets_LINEAR, type);
    ege_Cluster3D out3(src3);
    m3.map(out3, out3);  // in place
    for (int32 i = 0; i < src3.size(); ++i) {
      EXPECT_LT((out3[i] - dst3[i]).norm(), 1e-3) << i;
    }
  }
  // Copies of a 2D map start uncomputed, so initialized() also shows that the result has not been
  // copied since its init().
  const ege_RBFMap2D built = src.map(dst, ets_RIGID, ege_RBF_GAUSSIAN_AUTO);
  EXPECT_TRUE(built.initialized());
  EXPECT_LT((built.map(src[3]) - dst[3]).norm(), 1e-3);
}

TEST_F(RBFMapTest, CompactTypesAddNothingBeyondSigma) {
  for (ege_RBFType type : {ege_RBF_TRANS_FUNC, ege_RBF_ONE_SIDE_CUBIC_SPLINE}) {
    ege_RBFMap2D m = rbf2D(src, dst, type);
    m.sigma(3);
    const ets_Float2DVec far(30, -20), near(0.5f, 0.5f);
    // Compared exactly, not within a tolerance: past sigma the radial terms have to be zero rather
    // than merely small. The point near the sources then shows that the radial part is active at
    // all.
    EXPECT_EQ(m.map(far).xE, (m.alt() * far).xE);
    EXPECT_EQ(m.map(far).yE, (m.alt() * far).yE);
    EXPECT_NE(m.map(near).xE, (m.alt() * near).xE);
  }
}

TEST_F(RBFMapTest, AutomaticWidths) {
  const ege_Cluster2D line = cluster({{0, 0}, {10, 0}, {1, 0}});
  ege_RBFMap2D local = rbf2D(line, line, ege_RBF_GAUSSIAN_AUTO_LOCAL);
  local.init();
  EXPECT_EQ(kernel_testing::values(local.localSigma2Arr()),
            (std::vector<float>{1, 100, 1}));
  ege_RBFMap2D global = rbf2D(src, dst, ege_RBF_HAIRY_AUTO);
  // A deliberately wrong width, which init() has to overwrite for an AUTO type.
  global.sigma(77);
  global.init();
  EXPECT_FLOAT_EQ(global.sigma(), std::sqrt(29.0f));  // nearest pairs: squared 29
}

TEST_F(RBFMapTest, CacheFollowsTheSetters) {
  // sigma drops the cache only for the types whose matrix uses it.
  for (int32 t = 1; t <= 11; ++t) {
    ege_RBFMap2D m = rbf2D(src, dst, ege_RBFType(t));
    m.init();
    // Differs from the default width of 1, so the setter sees a real change for the types that
    // keep the width they are given.
    m.sigma(2);
    const bool usesSigma = t == 4 || t == 7 || t == 8 || t == 9;
    EXPECT_EQ(m.initialized(), !usesSigma) << t;
  }
  ege_RBFMap2D m = rbf2D(src, dst, ege_RBF_LINEAR);
  m.init();
  // An equal cluster with checkA false keeps the cache, whereas the same cluster with checkA true
  // drops it further down.
  m.srcCluster(ege_Cluster2D(src), false);
  m.type(ege_RBF_LINEAR).altType(ets_LINEAR);
  EXPECT_TRUE(m.initialized());
  m.srcCluster(src, true);
  EXPECT_FALSE(m.initialized());
  m.alt();
  EXPECT_TRUE(m.initialized());
  m.dstCluster(src, false);
  EXPECT_FALSE(m.initialized());
  // Copies and assignments start uncomputed and compare equal.
  m.init();
  ege_RBFMap2D copy(m);
  EXPECT_FALSE(copy.initialized());
  // Equal although one map is computed and the other is not: comparison looks at the defining
  // fields, so a changed sigma is enough to break it.
  EXPECT_TRUE(copy == m);
  copy.sigma(3);
  EXPECT_FALSE(copy == m);
}

TEST_F(RBFMapTest, FewPointsAndIdentityAreAffineOnly) {
  ege_RBFMap2D m = rbf2D(src, dst, ege_RBF_LINEAR);
  m.init();
  ASSERT_EQ(m.xCoeffs().size(), 7);
  const ege_Cluster2D two = cluster({{0, 0}, {1, 0}});
  const ege_Cluster2D moved = cluster({{1, 1}, {3, 1}});
  m.srcCluster(two, true).dstCluster(moved, true);
  const ets_Float2DVec p(0.25f, 4);
  EXPECT_EQ(m.map(p).xE, (m.alt() * p).xE);
  // The weights of the earlier seven-point computation survive, so map() has to decide by the
  // number of source points and not by whether weights are present.
  EXPECT_EQ(m.xCoeffs().size(), 7);  // left as they were
  ege_RBFMap2D identity = rbf2D(src, dst, ege_RBF_IDENTITY);
  EXPECT_EQ(identity.map(p).yE, (identity.alt() * p).yE);
  // 3D: up to three points.
  ege_RBFMap3D m3;
  m3.srcClusterE = lifted(src, 1);
  m3.srcClusterE.size(3);
  m3.dstClusterE = m3.srcClusterE;
  m3.dstClusterE.move(ets_Float3DVec(1, 2, 3));
  m3.initialize();
  EXPECT_EQ(m3.zCoeffs().size(), 0);
  // Three points do not determine a full 3D affine map, yet the pure shift by (1, 2, 3) must also
  // hold for a point that was not part of the fit.
  EXPECT_LT((m3.map(ets_Float3DVec(9, 9, 9)) - ets_Float3DVec(10, 11, 12)).norm(), 1e-4);
}

TEST_F(RBFMapTest, FailedSolveWarnsAndDropsThatRadialPart) {
  // Equal source points: every distance is 0, the linear matrix all zero.
  const ege_Cluster2D twin = cluster({{2, 2}, {2, 2}, {2, 2}, {2, 2}});
  const ege_Cluster2D target = cluster({{0, 1}, {1, 0}, {5, 0}, {0, 5}});
  ege_RBFMap2D m = rbf2D(twin, target, ege_RBF_LINEAR);
  // Has to exist before init(), which issues the warnings. Each coordinate is solved separately,
  // hence one warning per axis.
  kernel_testing::WarningCollector warnings;
  m.init();
  EXPECT_EQ(warnings.texts,
            (std::vector<std::string>{"init: matrix inversion failed for xCoeffs.\n",
                                      "init: matrix inversion failed for yCoeffs.\n"}));
  EXPECT_TRUE(m.initialized());
  // A failed solve leaves one zero weight per source point, not an empty array.
  EXPECT_EQ(kernel_testing::values(m.xCoeffs()), std::vector<float>(4, 0.0f));
  const ets_Float2DVec p(2, 3);
  EXPECT_EQ(m.map(p).xE, (m.alt() * p).xE);
  EXPECT_EQ(warnings.texts.size(), 2u);  // computed once
}

TEST_F(RBFMapTest, Failures) {
  ege_RBFMap2D m = rbf2D(src, cluster({{0, 0}}), ege_RBF_LINEAR);
  const std::string sizeText =
      "ert_Error void ege_RBFMap2D::init() const: source and destination "
      "clusters have incompatible size '7' '1'";
  EXPECT_EQ(errorText([&] { m.init(); }), sizeText);
  // map() computes on demand, and the failed init() left the map uncomputed, so the same text
  // appears again.
  EXPECT_EQ(errorText([&] { m.map(ets_Float2DVec()); }), sizeText);
  // The enum has int32 as its fixed underlying type, so casting a number without an enumerator is
  // well defined.
  ege_RBFMap2D bad = rbf2D(src, dst, ege_RBFType(12));
  EXPECT_EQ(errorText([&] { bad.init(); }),
            "ert_Error estimateRBFTransform: undefined radial basis function type '12'");
  EXPECT_FALSE(bad.initialized());
  ege_RBFMap3D bad3;
  bad3.typeE = ege_RBFType(0);
  bad3.srcClusterE = lifted(src, 1);
  bad3.dstClusterE = lifted(dst, 1);
  // No weights exist here either, so this text also shows that the type is checked before the
  // number of weights.
  EXPECT_EQ(errorText([&] { bad3.map(ets_Float3DVec()); }),
            "ert_Error ege_RBFMap3D::map: undefined radial basis function type 0");
  // Fields assigned without initialize(): refused, not read past the weights.
  ege_RBFMap3D stale;
  stale.srcClusterE = lifted(src, 1);
  stale.dstClusterE = lifted(dst, 1);
  // rfind with position 0 is a prefix test: the error class is pinned, the rest of the message is
  // not.
  EXPECT_EQ(errorText([&] { stale.map(ets_Float3DVec()); }).rfind("ert_RangeError", 0), 0u);
  EXPECT_EQ(errorText([&] { m = ege_Cluster2D(); }),
            "ert_Error ebs_Object& ege_RBFMap2D::operator=( const ebs_Object& "
            "objectA ): cannot convert class 'ege_Cluster2D&' into 'ege_RBFMap2D&'");
}

TEST_F(RBFMapTest, TypeNames) {
  EXPECT_EQ(ege_rbfType("ege_RBF_LINEAR"), ege_RBF_LINEAR);
  EXPECT_EQ(ege_rbfType("ege_RBF_HAIRY_AUTO_LOCAL"), ege_RBF_HAIRY_AUTO_LOCAL);
  for (const char* text : {"EGE_RBF_LINEAR", "RBF_LINEAR", ""}) {
    EXPECT_EQ(errorText([&] { ege_rbfType(text); }),
              std::string("ert_Error ege_RBFType( ebs_String stringA ): invalid string '") +
                  text + "'");
  }
  // The neighbours of the valid range 1 to 11.
  for (int32 v : {0, 12}) {
    EXPECT_EQ(errorText([&] { ege_string(ege_RBFType(v)); }),
              "ert_Error ets_string( ege_RBFType ): invalid type number '" +
                  std::to_string(v) + "'");
  }
  EXPECT_STREQ(ets_string(ege_RBF_GAUSSIAN).cStr(), "ege_RBF_GAUSSIAN");
}

TEST_F(RBFMapTest, StoredFormsRoundTrip) {
  // One point per cluster keeps the expected text short; writing needs no computed map, and sigma
  // 0.5 prints exactly.
  ege_RBFMap2D m = rbf2D(cluster({{1, 2}}), cluster({{3, 4}}), ege_RBF_HAIRY, ets_RIGID);
  m.sigma(0.5f);
  EXPECT_EQ(kernel_testing::text(m),
            "ege_RBFMap2D ege_RBFMap2D version = 1.01 \n"
            "src cluster = ege_Cluster2D 1.00 size = 1\n( 1, 2 )\n\n"
            "dst cluster = ege_Cluster2D 1.00 size = 1\n( 3, 4 )\n\n"
            "type = ege_RBF_HAIRY\nalt type = ets_RIGID\nsigma = 0.5\n");
  m = rbf2D(src, dst, ege_RBF_GAUSSIAN_AUTO, ets_RIGID_L2);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Binary keeps the sigma that init() set exactly; text prints it in %g.
    if (kind == esm_IO_BINARY) m.init();
    ege_RBFMap2D back = kernel_testing::roundTrip(m, kind);
    EXPECT_TRUE(back == m) << kind;
    EXPECT_FALSE(back.initialized());
    EXPECT_LT((back.map(src[2]) - dst[2]).norm(), 1e-3);
    ege_RBFMap3D m3 = lifted(src, 1).map(lifted(dst, 2), ets_RIGID, ege_RBF_LINEAR);
    ege_RBFMap3D back3 = kernel_testing::roundTrip(m3, kind);
    EXPECT_TRUE(back3 == m3);
    EXPECT_EQ(back3.xCoeffs().size(), 7);  // computed while reading
  }
  // A newer version is refused.
  std::string newer = kernel_testing::text(m);
  // The map's own version precedes the clusters in the text, so the first "1.01" found is the one
  // to raise.
  newer.replace(newer.find("1.01"), 4, "1.02");
  EXPECT_NE(errorText([&] { kernel_testing::readText<ege_RBFMap2D>(newer); }), "no error");
}

}  // namespace
