/*
 * Checks the vector maps by hand-computed numbers. Each map is built through its public fields,
 * applied to a short vector and compared within a tolerance; most are also written and read back,
 * as text or binary, to show that the stored form carries the same behaviour. The refusal tests
 * break one rule at a time and expect an ert_Error both from reading and from mapping, since the
 * fields can be set to states that reading would reject. The fixture runs vfs_init before each
 * test, and the small builders return fresh maps, so no test depends on another's changes.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/SimilarityMaps/IdentityMap.h"
#include "Kernel/common/src/SimilarityMaps/KernelMap.h"
#include "Kernel/common/src/SimilarityMaps/LdpMap.h"
#include "Kernel/common/src/SimilarityMaps/LocalMapArr.h"
#include "Kernel/common/src/SimilarityMaps/PolarMap.h"
#include "Kernel/common/src/SimilarityMaps/TransVecMap.h"
#include "Kernel/common/src/Statistics/Kernels.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/CompactVec.h"
#include "Kernel/common/src/Tensor/VecArr.h"
#include "Kernel/common/src/SimilarityMaps/testing/Maps.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using kernel_testing::values;
using vfs_testing::vec;
using vfs_testing::expectNear;

class LocalMapsTest : public ::testing::Test {
 protected:
  void SetUp() override { vfs_init(); }
};

// Two identity terms whose scalar-product kernels give 3 and 1 on (1, 2).
vfs_KernelMap mixture(float w0A = 3, float w1A = 1) {
  vfs_KernelMap map;
  map.vecArrE.size(2, false);
  map.vecArrE[0] = vec({w0A, 0});
  map.vecArrE[1] = vec({w1A, 0});
  map.kernelArrE.add(est_IdentityKernel());  // one kernel serves both terms
  map.mapArrE.add(vfs_IdentityMap());
  map.mapArrE.add(vfs_IdentityMap());
  return map;
}

TEST_F(LocalMapsTest, KernelMap) {
  const ets_FloatVec x = vec({1, 2});
  // The weighted terms are divided by the sum of the weights: (3 x + 1 x) / 4 is x again.
  expectNear(mixture().map(x), {1, 2});
  vfs_KernelMap side = mixture();
  side.additiveE = false;
  // Without adding, the terms stand one after the other, each scaled by its share: 3/4 of (1, 2),
  // then 1/4 of it.
  expectNear(side.map(x), {0.75f, 1.5f, 0.25f, 0.5f});
  vfs_KernelMap zero = mixture(0, 0);
  // Weights that sum to 0 must give the zero vector, not a division by zero. The spherical case
  // below has no length to divide by either and must also stay at zero.
  expectNear(zero.map(x), {0, 0});
  zero.sphericE = true;
  expectNear(zero.map(x), {0, 0});
  vfs_KernelMap bypass = mixture(0, 0);
  bypass.bypassWeightE = 1;
  // The bypass weight lets the input itself take part, so with both kernels at 0 it alone decides
  // the result.
  expectNear(bypass.map(x), {1, 2});
  // A fixed term adding 10 with weight 4: (3 x + 1 x + 4 (x + 10)) / 8.
  vfs_KernelMap fixed = mixture();
  fixed.fixedMapE = [] {
    vfs_TransVecMap t;
    t.vecE = vec({10, 10});
    return t;
  }();
  fixed.fixedWeightE = 4;
  // First element: (3 * 1 + 1 * 1 + 4 * 11) / 8 = 6; second: (3 * 2 + 1 * 2 + 4 * 12) / 8 = 7.
  expectNear(fixed.map(x), {6, 7});
  vfs_KernelMap spheric = mixture();
  spheric.sphericE = true;
  // The plain result (1, 2) has length sqrt(5), and the spherical form scales it to length 1.
  const float n = 1 / std::sqrt(5.0f);
  expectNear(spheric.map(x), {n, 2 * n});
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // If the fixed map or its weight were lost in storage, the result would fall back to {1, 2}.
    expectNear(roundTrip(fixed, kind).map(x), {6, 7});
  }
  EXPECT_NE(text(fixed).find("\nfixed map =      ebs_ObjectRef to vfs_TransVecMap"),
            std::string::npos);
}

// Each map breaks exactly one rule, so the message shows which check fired. Writing does not
// check: the broken maps are stored first, and the refusal is expected on reading that text.
TEST_F(LocalMapsTest, KernelMapRefusals) {
  vfs_KernelMap noKernel = mixture();
  noKernel.kernelArrE.free();
  vfs_KernelMap fewVectors = mixture();
  fewVectors.vecArrE.size(1, true);
  vfs_KernelMap wrongKernel = mixture();
  wrongKernel.kernelArrE[0] = vfs_IdentityMap();
  vfs_KernelMap wrongPre = mixture();
  wrongPre.mainPreMapE = est_IdentityKernel();
  const struct {
    const vfs_KernelMap* map;
    std::string read;
    std::string mapping;
  } cases[] = {
      {&noKernel, "terms without a kernel", "terms without a kernel"},
      {&fewVectors, "fewer prototype vectors than term maps",
       "fewer prototype vectors than term maps"},
      {&wrongKernel, "element 0 of 'kernel arr' holds a 'vfs_IdentityMap', not a 'ets_ScalarRelation'",
       "element 0 holds vfs_IdentityMap, not a 'ets_ScalarRelation'"},
      {&wrongPre, "'main pre map' holds a 'est_IdentityKernel', not a 'ets_VectorMap'",
       "the main pre map is a 'est_IdentityKernel', not a vector map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    // Starts as a valid map so that the test can tell whether a failed read left it as it was; it
    // must still map (1, 2) to itself afterwards.
    vfs_KernelMap kept = mixture();
    const std::string stored = text(*c.map);
    const std::string error = errorText([&] {
      kernel_testing::ByteInStream in(stored, esm_IO_ASCII);
      kept.read(in);
    });
    EXPECT_NE(error.find(c.read), std::string::npos) << error;
    expectNear(kept.map(vec({1, 2})), {1, 2});
    // The mapping error is compared in full, signature included, while the reading error only has
    // to contain the expected phrase.
    EXPECT_EQ(errorText([&] { c.map->map(vec({1, 2})); }),
              "ert_Error const ets_VectorMap& vfs_KernelMap::map( const "
              "ets_FloatVec& inVecA, ets_FloatVec& outVecA ) const:\n" + c.mapping);
  }
}

vfs_LdpMap ldp() {
  vfs_LdpMap map;
  map.vecArrE.add(vec({1, 0, 0}));
  map.diagArrE.add(2);
  return map;
}

TEST_F(LocalMapsTest, LdpMap) {
  const ets_FloatVec x = vec({3, 4, 5});
  vfs_LdpMap map = ldp();
  // The coefficient along (1, 0, 0) is 3 and its factor 2, which gives 6; the elements outside the
  // basis vanish.
  expectNear(map.map(x), {6, 0, 0});
  map.complementaryE = true;
  // The complement is the input less the scaled projection: 3 - 6 = -3, with 4 and 5 untouched.
  expectNear(map.map(x), {-3, 4, 5});
  map.complementaryE = false;
  map.bijectiveE = true;
  // The bijective form scales the part inside the span and keeps the rest: (6, 0, 0) + (0, 4, 5).
  expectNear(map.map(x), {6, 4, 5});
  map.vecE = vec({1, 1, 1});
  // The translation is added after the scaling; added before it, the first element would be 2 * 4
  // = 8 instead of 7.
  expectNear(map.map(x), {7, 5, 6});
  // Compact basis vectors are expanded; other classes are skipped.
  vfs_LdpMap compact;
  compact.vecArrE.add(ets_CompactVec(vec({0, 1, 0}), 16));
  compact.vecArrE.add(ebs_IntObj(3));
  // No factors are set here, so the basis vector counts with factor 1. The tolerance is wider to
  // allow for the compact form's rounding.
  expectNear(compact.map(x), {0, 4, 0}, 1e-3f);
  EXPECT_EQ(errorText([&] { map.map(vec({1, 2, 3, 4})); }),
            "ert_Error const ets_VectorMap& vfs_LdpMap::map( const ets_FloatVec& "
            "inVecA, ets_FloatVec& outVecA ) const:\ninVecA.size() (4) != inDimL (3)");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    expectNear(roundTrip(map, kind).map(x), {7, 5, 6});
    expectNear(roundTrip(compact, kind).map(x), {0, 4, 0}, 1e-3f);
  }
  // 1.01: a float vector array, no bijective flag (it keeps its value).
  vfs_LdpMap old;
  old.bijectiveE = true;
  ets_FloatVecArr basis;
  basis.size(1, false);
  basis[0] = vec({1, 0, 0});
  kernel_testing::ByteInStream in("vfs_LdpMap 1.01 vec arr = " + text(basis) +
                                      "diag arr = " + text(map.diagArrE) +
                                      "complementary = false vec = " + text(vec({0, 0, 1})),
                                  esm_IO_ASCII);
  old.read(in);
  ASSERT_EQ(old.vecArrE.size(), 1);
  EXPECT_TRUE(old.vecArrE[0].get()->is(ets_FLOAT_VEC_ID));
  // The factor gives 6, the preset bijective flag keeps 4 and 5, and the stored translation adds 1
  // to the last element.
  expectNear(old.map(x), {6, 4, 6});
}

TEST_F(LocalMapsTest, LdpMapRefusals) {
  vfs_LdpMap fewFactors = ldp();
  // An empty factor array is accepted, as the compact case above shows, but one factor for two
  // basis vectors is not.
  fewFactors.vecArrE.add(vec({0, 1, 0}));
  vfs_LdpMap hollow = ldp();
  hollow.vecArrE.add();
  // The second factor keeps the counts equal, so that the empty basis vector is what gets refused.
  hollow.diagArrE.add(1);
  const struct {
    vfs_LdpMap map;
    const char* read;
    const char* mapping;
  } cases[] = {
      {vfs_LdpMap(), "the basis is empty", "inVecA.size() (3) != inDimL (0)"},
      {fewFactors, "fewer factors than basis vectors", "1 factors for 2 basis vectors"},
      {hollow, "a basis vector is empty", "basis vector 1 is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
      vfs_LdpMap kept = ldp();
      const std::string stored = text(c.map, kind);
      const std::string error = errorText([&] {
        kernel_testing::ByteInStream in(stored, kind);
        kept.read(in);
      });
      EXPECT_NE(error.find(c.read), std::string::npos) << error;
      // The stored maps hold 0 or 2 basis vectors, so a size of 1 shows that the failed read did
      // not replace the array.
      EXPECT_EQ(kept.vecArrE.size(), 1);
    }
    EXPECT_NE(errorText([&] { c.map.map(vec({3, 4, 5})); }).find(c.mapping), std::string::npos);
  }
  // A basis vector longer than the input is refused by the scalar product.
  vfs_LdpMap longer = ldp();
  // The first basis vector has 3 elements and agrees with the input, so the size check passes and
  // only the second one fails.
  longer.vecArrE.add(vec({1, 1, 1, 1}));
  longer.diagArrE.add(1);
  EXPECT_NE(errorText([&] { longer.map(vec({3, 4, 5})); }), "no error");
}

TEST_F(LocalMapsTest, PolarMap) {
  const vfs_PolarMap forward, inverse(false);
  const float kPi = 3.14159265f;
  const struct {
    std::vector<float> cartesian;
    std::vector<float> polar;
  } cases[] = {
      {{0, 3, 4}, {0, 0.6435011f, 5}},
      {{3, -4}, {2.4980915f, 5}},
      {{1, 0, 0}, {kPi / 2, 0, 1}},
      {{-2}, {2}},
  };
  for (const auto& c : cases) {
    ets_FloatVec x;
    for (float v : c.cartesian) x.add(v);
    const ets_FloatVec p = forward.map(x);
    expectNear(p, c.polar);
    // A single element is left out because its polar form is just the length: -2 becomes 2 and the
    // sign cannot be recovered.
    if (c.cartesian.size() > 1) expectNear(inverse.map(p), c.cartesian);
    ets_FloatVec inPlace = x;
    forward.map(inPlace, inPlace);
    expectNear(inPlace, c.polar);
  }
  expectNear(forward.map(vec({0, 0})), {0, 0});
  EXPECT_EQ(forward.map(vec({})).size(), 0);
  EXPECT_EQ(inverse.map(vec({})).size(), 0);
  EXPECT_FALSE(roundTrip(inverse, esm_IO_BINARY).toPolarE);
  EXPECT_EQ(text(inverse), "vfs_PolarMap 1.00\nto polar = false\n");
}

TEST_F(LocalMapsTest, LocalMapArr) {
  vfs_LocalMapArr map;
  map.sizeArrE.add(2);
  map.sizeArrE.add(3);
  map.mapArrE.add(vfs_IdentityMap());
  map.mapArrE.add();
  // The first segment passes through and the second has no map, so its three elements are missing
  // from the output.
  expectNear(map.map(vec({1, 2, 3, 4, 5})), {1, 2});
  EXPECT_EQ(errorText([&] { map.map(vec({1, 2, 3, 4})); }),
            "ert_Error const ets_VectorMap& vfs_LocalMapArr::map( const "
            "ets_FloatVec& inVecA, ets_FloatVec& outVecA ) const:\n input vector "
            "size (4) differs from local size sum (5)");
  vfs_TransVecMap plus;
  plus.vecE = vec({10, 10, 10});
  map.mapArrE[1] = plus;
  ets_FloatVec out;
  map.map(vec({1, 2, 3, 4, 5}), out);
  // The second segment now has a map and starts at the third element: 3, 4, 5 become 13, 14, 15.
  expectNear(out, {1, 2, 13, 14, 15});
  ets_FloatVec inPlace = vec({1, 2, 3, 4, 5});
  map.map(inPlace, inPlace);
  expectNear(inPlace, {1, 2, 13, 14, 15});
  expectNear(roundTrip(map, esm_IO_ASCII).map(vec({0, 0, 0, 0, 0})), {0, 0, 10, 10, 10});

  vfs_LocalMapArr negative = map;
  // The lengths -1 and 6 still add up to 5, so the sum check alone would let them through.
  negative.sizeArrE[0] = -1;
  negative.sizeArrE[1] = 6;
  vfs_LocalMapArr short_ = map;
  // Leaves one map for two lengths. That differs from an empty element, which is allowed and drops
  // its segment.
  short_.mapArrE.size(1);
  for (const auto* bad : {&negative, &short_}) {
    const std::string error = errorText([&] { roundTrip(*bad, esm_IO_BINARY); });
    EXPECT_TRUE(error.find("a negative segment length") != std::string::npos ||
                error.find("fewer maps than segment lengths") != std::string::npos)
        << error;
    EXPECT_NE(errorText([&] { bad->map(vec({1, 2, 3, 4, 5})); }), "no error");
  }
}

}  // namespace
