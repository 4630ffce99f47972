/*
 * Checks the normers in three ways: what they compute on small arrays, what they write to and read
 * from a stream, and how assignment, copying and defaults behave. The first test runs a table of
 * cases, each through the normer and then through its clone. Since any two normers compare equal,
 * the tests judge normalised values and single fields instead of comparing normers.
 */
#include "Kernel/common/src/SimilarityMaps/SimNormer.h"

#include <memory>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using kernel_testing::values;

ebs_FloatArr sims(std::initializer_list<float> valuesA) {
  return kernel_testing::make<ebs_FloatArr>(valuesA);
}

class SimNormerTest : public ::testing::Test {
 protected:
  void SetUp() override { vfs_init(); }
};

vfs_WindowSimNormer window(float minA, float maxA) {
  vfs_WindowSimNormer normer;
  normer.minSimE = minA;
  normer.maxSimE = maxA;
  normer.simNormerE = vfs_AvgSimNormer();
  return normer;
}

TEST_F(SimNormerTest, Normers) {
  vfs_L1SimNormer l1;
  vfs_L2SimNormer l2;
  vfs_StdDevSimNormer stdDev;
  vfs_SimNormerArr chain;
  // The order matters: averaging first would turn (1, 3) into (0, 1), and L1 would then give (0,
  // 0.5).
  chain.arrE.add(vfs_L1SimNormer());
  chain.arrE.add(vfs_AvgSimNormer());
  // In "maxq" the top quarter is 4 / 4 = 1 value, 0.9, so 0.3 becomes (0.1 + 0.3) / 2 = 0.2. In
  // "std dev" the variance is taken over n: 1 and 3 both lie 1 from their mean, so the scale is
  // 0.1 / 1. In "window" 0.6 and 0.8 map to 0.2 and 0.6, are centred to 0.4 and 0.6 and map back
  // to 0.7 and 0.8, while 1.0 lies outside the half-open range.
  const struct {
    const char* what;
    std::shared_ptr<vfs_SimNormer> normer;
    ebs_FloatArr in;
    std::vector<float> out;
  } cases[] = {
      {"avg", std::make_shared<vfs_AvgSimNormer>(), sims({0.2f, 0.4f, 0.6f}), {0.4f, 0.5f, 0.6f}},
      {"avg of equals", std::make_shared<vfs_AvgSimNormer>(), sims({0.9f, 0.9f}), {0.5f, 0.5f}},
      {"maxq", std::make_shared<vfs_MaxQSimNormer>(), sims({0.1f, 0.9f, 0.3f, 0.5f}),
       {0.1f, 0.5f, 0.2f, 0.3f}},
      {"maxq of three", std::make_shared<vfs_MaxQSimNormer>(), sims({0.1f, 0.9f, 0.3f}),
       {0.1f, 0.9f, 0.3f}},
      {"l1", std::make_shared<vfs_L1SimNormer>(l1), sims({1, -3}), {0.125f, -0.375f}},
      {"l1 of zeros", std::make_shared<vfs_L1SimNormer>(l1), sims({0, 0}), {0, 0}},
      {"l2", std::make_shared<vfs_L2SimNormer>(l2), sims({3, 4}),
       {0.21213203f, 0.28284271f}},
      {"std dev", std::make_shared<vfs_StdDevSimNormer>(stdDev), sims({1, 3}), {0.1f, 0.3f}},
      {"std dev without spread", std::make_shared<vfs_StdDevSimNormer>(stdDev),
       sims({2, 2, 2}), {2, 2, 2}},
      {"dummy", std::make_shared<vfs_DummySimNormer>(), sims({0.3f, 7}), {0.3f, 7}},
      // L1 to mean |s| 0.25 gives (0.125, 0.375), then centred on 0.25.
      {"chain", std::make_shared<vfs_SimNormerArr>(chain), sims({1, 3}), {0.4375f, 0.5625f}},
      {"empty chain", std::make_shared<vfs_SimNormerArr>(), sims({1, 3}), {1, 3}},
      {"window", std::make_shared<vfs_WindowSimNormer>(window(0.5f, 1)),
       sims({0.2f, 0.6f, 0.8f, 1.0f}), {0.2f, 0.7f, 0.8f, 1.0f}},
      {"empty window", std::make_shared<vfs_WindowSimNormer>(), sims({0.2f, 0.6f}), {0.2f, 0.6f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // normalize works in place, so it gets a copy and c.in stays intact for the clone's run.
    ebs_FloatArr s = c.in;
    c.normer->normalize(s);
    // Fatal on a mismatch, since the loop below indexes c.out by the size of s.
    ASSERT_EQ(s.size(), static_cast<int32>(c.out.size()));
    for (int32 i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i], c.out[i], 1e-6f) << i;
    // A copy normalises alike; any two normers compare equal.
    const ebs_ObjectPtr copy = c.normer->clone();
    ebs_FloatArr t = c.in;
    dynamic_cast<const vfs_SimNormer&>(*copy).normalize(t);
    // Exact, without the tolerance used above, because both runs do the same arithmetic on the
    // same input.
    EXPECT_EQ(values(t), values(s));
    EXPECT_TRUE(*c.normer == vfs_DummySimNormer());
  }
}

TEST_F(SimNormerTest, StoredForms) {
  EXPECT_EQ(text(vfs_L2SimNormer()), "vfs_L2SimNormer 1.00\nfactor = 0.25\n");
  // Both bounds are exact in binary, so the text form and the exact comparison of maxSimE below
  // hold.
  vfs_WindowSimNormer w = window(0.25f, 0.75f);
  const std::string stored = text(w);
  EXPECT_NE(stored.find("\nmin sim = 0.25\nmax sim = 0.75\nsim normer = ebs_ObjectRef to vfs_AvgSimNormer"),
            std::string::npos)
      << stored;
  vfs_SimNormerArr chain;
  chain.arrE.add(vfs_StdDevSimNormer());
  chain.arrE.add(w);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    SCOPED_TRACE(kind);
    const vfs_SimNormerArr back = roundTrip(chain, kind);
    ebs_FloatArr a = sims({0.3f, 0.6f, 0.9f}), b = a;
    chain.normalize(a);
    back.normalize(b);
    EXPECT_EQ(values(a), values(b));
    EXPECT_EQ(roundTrip(w, kind).maxSimE, 0.75f);
  }
  const vfs_StdDevSimNormer bare = readText<vfs_StdDevSimNormer>("vfs_StdDevSimNormer 1.00\n  factor = 2");
  EXPECT_EQ(bare.factorE, 2.0f);
  // 1.01 is read as 101, which is above the 100 that 1.00 stands for.
  EXPECT_NE(errorText([] { readText<vfs_AvgSimNormer>("vfs_AvgSimNormer 1.01"); })
                .find("version number '101' of stream data is newer"),
            std::string::npos);
  // Elements and inner objects must be normers.
  vfs_SimNormerArr bad;
  // Both elements are wrong, but the check made on reading stops at the first, so element 0 has to
  // be replaced before element 1 is reported.
  bad.arrE.add(ebs_IntObj(1));
  bad.arrE.add();
  EXPECT_NE(errorText([&] { roundTrip(bad, esm_IO_ASCII); })
                .find("element 0 of 'arr' holds a 'ebs_IntObj', not a 'vfs_SimNormer'"),
            std::string::npos);
  bad.arrE[0] = vfs_AvgSimNormer();
  EXPECT_NE(errorText([&] { roundTrip(bad, esm_IO_BINARY); })
                .find("element 1 of 'arr' holds nothing, not a 'vfs_SimNormer'"),
            std::string::npos);
  ebs_FloatArr s = sims({1});
  EXPECT_EQ(errorText([&] { bad.normalize(s); }),
            "ert_Error void vfs_SimNormerArr::normalize( ebs_FloatArr& simArrA ) "
            "const:\nelement 1 holds nothing, not a 'vfs_SimNormer'");
  vfs_WindowSimNormer wrongInner;
  wrongInner.simNormerE = ebs_IntObj(2);
  EXPECT_NE(errorText([&] { roundTrip(wrongInner, esm_IO_ASCII); })
                .find("'sim normer' holds a 'ebs_IntObj', not a 'vfs_SimNormer'"),
            std::string::npos);
}

TEST_F(SimNormerTest, AssignmentAndDefaults) {
  vfs_L1SimNormer l1;
  l1.factorE = 3;
  vfs_L1SimNormer copy;
  // Goes through the virtual assignment of the base, which vfs_SimNormerT routes to the converting
  // one, so the factor is copied too.
  static_cast<vfs_SimNormer&>(copy) = l1;
  EXPECT_EQ(copy.factorE, 3.0f);
  copy.rawInit();
  EXPECT_EQ(copy.factorE, 0.25f);
  EXPECT_EQ(vfs_StdDevSimNormer().factorE, 0.1f);
  // L2 has the same single field, but conversion goes by class, not by layout.
  EXPECT_EQ(errorText([&] { copy = vfs_L2SimNormer(); }),
            "ert_Error ebs_Object& vfs_L1SimNormer::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vfs_L2SimNormer&' into "
            "'vfs_L1SimNormer&'");
  vfs_WindowSimNormer w = window(0.1f, 0.2f);
  vfs_WindowSimNormer wCopy(w);
  // The copy holds its own clone of the inner normer, not a second reference to the same object.
  EXPECT_NE(wCopy.simNormerE.get(), w.simNormerE.get());
  wCopy.rawInit();
  EXPECT_EQ(wCopy.minSimE, 0.0f);
  EXPECT_EQ(wCopy.maxSimE, 1.0f);
}

}  // namespace
