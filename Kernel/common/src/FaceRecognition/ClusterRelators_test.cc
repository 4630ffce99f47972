/*
 * Tests the relators that reduce the similarities between two clusters of cues to one number. A
 * table relator supplies known pair similarities and counts its calls, so the tests can check both
 * the result and the number of comparisons behind it. The standard relator applies a norm over the
 * pairs, the map relator wraps another cluster relator and shifts its result by cluster size, and
 * the advanced relator compares cues by their own similarity. Stored forms are checked along with
 * the settings that reading refuses.
 */
#include <cmath>
#include <string>

#include "Kernel/common/src/FaceRecognition/AdvancedSowGrowRelator.h"
#include "Kernel/common/src/FaceRecognition/SimMapClusterRelator.h"
#include "Kernel/common/src/FaceRecognition/StdClusterRelator.h"
#include "Kernel/common/src/FaceRecognition/testing/TableRelator.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using ::testing::HasSubstr;

class ClusterRelatorsTest : public ::testing::Test {
 protected:
  // Both class tables must be set up before the tests create, copy or read objects of these
  // classes.
  void SetUp() override {
    vfr_init();
    e28_init();
  }
};

// Ids firstA .. firstA + nA - 1.
ebs_ObjectArr idRange(int32 firstA, int32 nA) {
  ebs_ObjectArr cues;
  for (int32 i = 0; i < nA; ++i) {
    evc_IdCue cue;
    cue.idE = firstA + i;
    cues.add(cue);
  }
  return cues;
}

// Covers the pair cap, the empty cluster and the norms of the standard relator. With the default
// cap of 10000, 99 x 100 = 9900 pairs lie below it and are all compared, while 100 x 100 pairs
// reach it and are sampled.
TEST_F(ClusterRelatorsTest, StdFoldsEveryPairOrARepeatableSample) {
  // The table has to span ids 0 to 199, since the two clusters of 100 take 0 to 99 and 100 to 199.
  vfr_TableRelator relator(200);
  relator.randomize(3);
  vfr_StdClusterRelator std;
  const ebs_ObjectArr a99 = idRange(0, 99), a100 = idRange(0, 100),
                      b100 = idRange(100, 100);
  EXPECT_GT(std.compareClusters(relator, a99, b100), 0);
  EXPECT_EQ(relator.callsE, 99 * 100);

  relator.callsE = 0;
  const float sampled = std.compareClusters(relator, a100, b100);
  EXPECT_EQ(relator.callsE, 10000);
  // Exact equality on purpose: the same input has to draw the same sample on each call, or cluster
  // results would change from run to run.
  EXPECT_EQ(std.compareClusters(relator, a100, b100), sampled);
  // -1 lifts the cap. The full run also makes 10000 calls, so only the value, not the call count,
  // can differ from the sampled run.
  std.compareClustersPairsCapE = -1;
  relator.callsE = 0;
  const float full = std.compareClusters(relator, a100, b100);
  EXPECT_EQ(relator.callsE, 10000);
  EXPECT_NEAR(sampled, full, 0.02);  // the sample tells the same story

  relator.callsE = 0;
  // An empty cluster on either side gives 0 without asking the relator, as the call count below
  // confirms.
  EXPECT_EQ(std.compareClusters(relator, ebs_ObjectArr(), b100), 0);
  EXPECT_EQ(std.compareToCluster(relator, evc_IdCue(), ebs_ObjectArr()), 0);
  EXPECT_EQ(relator.callsE, 0);

  // Norms on (0.2, 0.4) and, for the largest, negative similarities.
  vfr_TableRelator small(4);
  small.set(0, 2, 0.2f);
  small.set(0, 3, 0.4f);
  small.set(1, 2, -0.5f);
  small.set(1, 3, -0.25f);
  const ebs_ObjectArr first = idRange(0, 1), second = idRange(2, 2);
  struct Case {
    vfr_SimNorm norm;
    float expected;
  };
  // For 0.2 and 0.4 the largest is 0.4, the average 0.3 and the root mean square sqrt((0.04 +
  // 0.16) / 2) = sqrt(0.1).
  for (const Case& c : {Case{vfr_SIM_NORM_MAX, 0.4f},
                        Case{vfr_SIM_NORM_AVG, 0.3f},
                        Case{vfr_SIM_NORM_RMS, std::sqrt(0.1f)}}) {
    std.compareClustersNormE = c.norm;
    std.compareToClusterNormE = c.norm;
    EXPECT_FLOAT_EQ(std.compareClusters(small, first, second), c.expected);
    EXPECT_FLOAT_EQ(std.compareToCluster(small, static_cast<const evc_Cue&>(
                                                    first.object(0)),
                                         second),
                    c.expected);
  }
  std.compareClustersNormE = vfr_SIM_NORM_MAX;
  // Id 1 has only the similarities -0.5 and -0.25, yet the largest comes out as 0 and not -0.25:
  // the maximum does not go below zero.
  EXPECT_EQ(std.compareClusters(small, idRange(1, 1), second), 0);
  // A norm outside the three known values gives 0 when comparing; it is reading, tested below,
  // that refuses it.
  std.compareClustersNormE = static_cast<vfr_SimNorm>(3);
  EXPECT_EQ(std.compareClusters(small, first, second), 0);
}

TEST_F(ClusterRelatorsTest, StdStoredFormRefusesUnknownNormsAndCaps) {
  vfr_StdClusterRelator std;
  std.compareToClusterNormE = vfr_SIM_NORM_AVG;
  EXPECT_EQ(text(std),
            "vfr_StdClusterRelator 1.00\n"
            "compare clusters pairs cap = 10000\n"
            "compare clusters norm =      vfr_SIM_NORM_RMS\n"
            "compare to cluster norm =    vfr_SIM_NORM_AVG\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(std, kind), kind), text(std, kind));
  }
  std::string binary = text(std, esm_IO_BINARY);
  const int32 three = 3;
  // The last four bytes of the binary form are the last stored field, the compare-to-cluster norm.
  // Overwriting them with 3 gives a stream of the right length with an unknown norm.
  binary.replace(binary.size() - 4, 4, reinterpret_cast<const char*>(&three), 4);
  EXPECT_NE(errorText([&] {
              readText<vfr_StdClusterRelator>(binary, esm_IO_BINARY);
            }),
            "no error");
  std::string zeroCap = text(std);
  zeroCap.replace(zeroCap.find("10000"), 5, "0");
  EXPECT_THAT(errorText([&] { readText<vfr_StdClusterRelator>(zeroCap); }),
              HasSubstr("pairs cap 0 must be -1 or positive"));
}

// Checks the size-dependent shift, the delegation to the wrapped relator and the consistency
// rules. The expected values follow sim + aE * ramp - bE * log10(size), with the size capped at
// clusterSizeCapE.
TEST_F(ClusterRelatorsTest, SimMapShiftsBySizeAndChecksItsSettings) {
  vfr_SimMapClusterRelator map;
  map.aE = 0.1f;
  map.bE = 0.05f;
  map.clusterSizeCapE = 1000;
  map.tMinE = 0.2f;
  map.tMaxE = 0.8f;
  struct Case {
    double sim, size;
    float expected;
  };
  // In order: 0.5 + 0.1 = 0.6; size 100 takes off 0.05 * 2; size 5000 counts as 1000 and takes off
  // 0.05 * 3. Below tMinE the shift aE is scaled by 0.1 / 0.2, above tMaxE by (1 - 0.9) / (1 -
  // 0.8), so both ends get half of it.
  for (const Case& c : {Case{0.5, 1, 0.6f}, Case{0.5, 100, 0.5f},
                        Case{0.5, 5000, 0.45f}, Case{0.1, 1, 0.15f},
                        Case{0.9, 1, 0.95f}}) {
    EXPECT_FLOAT_EQ(map.map(c.sim, c.size), c.expected) << c.sim << " " << c.size;
  }
  // No ramp where it would divide by zero.
  map.tMinE = 0;
  map.tMaxE = 1;
  // Similarities outside 0 to 1 get the full shift of 0.1 and are not clamped.
  EXPECT_FLOAT_EQ(map.map(-0.5, 1), -0.4f);
  EXPECT_FLOAT_EQ(map.map(1.5, 1), 1.6f);

  vfr_TableRelator relator(4);
  relator.set(0, 2, 0.5f);
  relator.set(0, 3, 0.5f);
  const ebs_ObjectArr one = idRange(0, 1), two = idRange(2, 2);
  // The wrapped relator is still unset, which is reported when comparing and not only when
  // reading.
  EXPECT_THAT(errorText([&] { map.compareClusters(relator, one, two); }),
              HasSubstr("missing or incorrect clusterRelatorE"));
  vfr_StdClusterRelator inner;
  inner.compareClustersNormE = vfr_SIM_NORM_AVG;
  map.clusterRelatorE = inner;
  // Both apply flags are still off, so the inner average of 0.5 and 0.5 passes through unshifted.
  EXPECT_FLOAT_EQ(map.compareClusters(relator, one, two), 0.5f);
  map.applyToCompareClustersE = true;
  map.applyToCompareToClusterE = true;
  EXPECT_FLOAT_EQ(map.compareClusters(relator, one, two),
                  map.map(0.5, 2));  // sizes multiplied
  EXPECT_FLOAT_EQ(map.compareToCluster(relator, static_cast<const evc_Cue&>(
                                                    one.object(0)),
                                       two),
                  map.map(0.5, 2));

  // The rules in order, each broken on settings that pass the earlier ones.
  vfr_SimMapClusterRelator good = map;
  // These settings meet the rules with room to spare: 0.8 + 0.1 = 0.9 stays below 1, and 0.2 + 0.1
  // - 0.01 * 3 = 0.27 stays above 0.
  good.aE = 0.1f;
  good.bE = 0.01f;
  good.tMinE = 0.2f;
  good.tMaxE = 0.8f;
  EXPECT_NO_THROW(good.checkConsistency());
  struct Rule {
    void (*edit)(vfr_SimMapClusterRelator&);
    const char* error;
  };
  // The order matters because only the first broken rule is reported. The last two edits give 0.8
  // + 0.3 = 1.1 and 0.2 + 0.1 - 0.2 * 3 = -0.3.
  const Rule rules[] = {
      {[](vfr_SimMapClusterRelator& m) { m.clusterRelatorE = evc_Relator(); },
       "missing or incorrect clusterRelatorE"},
      {[](vfr_SimMapClusterRelator& m) { m.clusterSizeCapE = 0; },
       "clusterSizeCapE < 1"},
      {[](vfr_SimMapClusterRelator& m) { m.bE = -0.1f; }, "bE < 0"},
      {[](vfr_SimMapClusterRelator& m) { m.aE = 0.3f; },
       "tMaxE + aE > 1.0"},
      {[](vfr_SimMapClusterRelator& m) { m.bE = 0.2f; },
       "tMinE + aE - bE * log10( double( clusterSizeCapE ) ) < 0.0"},
  };
  for (const Rule& r : rules) {
    vfr_SimMapClusterRelator broken = good;
    r.edit(broken);
    EXPECT_EQ(errorText([&] { broken.checkConsistency(); }),
              std::string("ert_Error void vfr_SimMapClusterRelator::"
                          "checkConsistency() const:\n") +
                  r.error);
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(good, kind), kind), text(good, kind));
  }
  vfr_SimMapClusterRelator wide = good;
  // With bE at 0 the lower bound holds, so the upper bound, 0.8 + 0.3 = 1.1, is the only rule
  // broken.
  wide.bE = 0;
  wide.aE = 0.3f;
  EXPECT_THAT(errorText([&] { readText<vfr_SimMapClusterRelator>(text(wide)); }),
              HasSubstr("tMaxE + aE > 1.0"));
}

TEST_F(ClusterRelatorsTest, AdvancedRelatorComparesWithTheCuesOwnSimilarity) {
  // Fixed cues: 1 / (1 + |difference|), so values 0, 1 and 3 give 0.5 and
  // 0.25 against 0.
  ebs_ObjectArr first, second;
  first.add(e28_FixedCue(11, 0));
  second.add(e28_FixedCue(11, 1));
  second.add(e28_FixedCue(11, 3));
  // No relator is passed in: the cues bring their own similarity. The default norms are root mean
  // square between clusters and maximum for a cue against a cluster, hence the two different
  // results below.
  vfr_AdvancedSowGrowRelator relator;
  EXPECT_FLOAT_EQ(relator.compareClusters(first, second),
                  std::sqrt((0.25f + 0.0625f) / 2));
  EXPECT_FLOAT_EQ(relator.compareToCluster(
                      static_cast<const evc_Cue&>(first.object(0)), second),
                  0.5f);
  EXPECT_EQ(relator.compareClusters(first, ebs_ObjectArr()), 0);
  EXPECT_EQ(text(relator),
            "vfr_AdvancedSowGrowRelator 1.00\n"
            "sim thr =                    0.7\n"
            "max sim thr =                0.98\n"
            "fuse thr =                   1\n"
            "create clusters pairs cap =  25000000\n"
            "assign clusters pairs cap =  25000000\n"
            "compare clusters pairs cap = 10000\n"
            "compare clusters norm =      vfr_SIM_NORM_RMS\n"
            "compare to cluster norm =    vfr_SIM_NORM_MAX\n");
}

}  // namespace
