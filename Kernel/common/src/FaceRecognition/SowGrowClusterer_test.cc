/*
 * Checks the sow-and-grow clusterers and the deprecated relators against small similarity tables
 * set by hand. A test fills a vfr_TableRelator, runs an operation on an id array and compares the
 * resulting ids, which carry both the grouping and the numbering. The table's callsE counter also
 * shows how many pairs were compared, which exposes the block division and the early returns.
 * Other tests cover agreement between the implementations, the stored form and the error texts.
 */
#include "Kernel/common/src/FaceRecognition/SowGrowClusterer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Kernel/common/src/FaceRecognition/AdvancedSowGrowRelator.h"
#include "Kernel/common/src/FaceRecognition/SowGrowClusterRelator.h"
#include "Kernel/common/src/FaceRecognition/SowGrowStampClusterer.h"
#include "Kernel/common/src/FaceRecognition/testing/TableRelator.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// SetUp runs before each test, so both init calls are repeated within one process.
class SowGrowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vfr_init();
    evc_init();
  }
};

// Builds an id array from a list: a negative entry is a free template, any other a cluster number.
ebs_IntArr ids(const std::vector<int32>& valuesA) {
  ebs_IntArr arr;
  for (int32 v : valuesA) arr.add(v);
  return arr;
}

// Copies into a vector so that gtest can compare whole arrays and print them on failure.
std::vector<int32> values(const ebs_IntArr& arrA) {
  return std::vector<int32>(arrA.arrPtrE, arrA.arrPtrE + arrA.size());
}

// Covers numbering after existing ids, the strict threshold, the return of lone templates to free
// and the splitting of large clusters, in that order.
TEST_F(SowGrowTest, CreateClustersSowsGrowsCleansAndSplits) {
  const vfr_SowGrowClusterer clusterer;
  vfr_TableRelator relator(8);
  const ebs_ObjectArr cues = vfr_idCues(8);

  ebs_IntArr none;
  EXPECT_EQ(clusterer.createClusters(ebs_ObjectArr(), relator, none), 0);
  // With no free template left there is nothing to cluster: the ids stay as they are and callsE
  // remains 0 after both calls.
  ebs_IntArr taken = ids({0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(clusterer.createClusters(cues, relator, taken), 0);
  EXPECT_EQ(values(taken), values(ids({0, 1, 2, 3, 4, 5, 6, 7})));
  EXPECT_EQ(relator.callsE, 0);

  // Three templates at 0.9 and t 0.7: one cluster after the largest number
  // present (4); a pair exactly at t is no link; a lone template stays free;
  // an entry of -5 counts as free.
  relator.group({0, 1, 2}, 0.9f);
  relator.set(3, 5, 0.7f);
  ebs_IntArr idArr = ids({-1, -5, -1, -1, 4, -1, -1, -1});
  EXPECT_EQ(clusterer.createClusters(cues, relator, idArr), 1);
  EXPECT_EQ(values(idArr), values(ids({5, 5, 5, -1, 4, -1, -1, -1})));
  // Every pair of free templates compared once.
  EXPECT_EQ(relator.callsE, 7 * 6 / 2);
  // A threshold of 0.5 takes the 0.7 pair.
  idArr = ids({-1, -1, -1, -1, 4, -1, -1, -1});
  EXPECT_EQ(clusterer.createClusters(cues, relator, idArr, 0.5f), 2);
  // The group of three gets 5, the first number after the existing 4, and the pair 3, 5 gets 6.
  EXPECT_EQ(values(idArr), values(ids({5, 5, 5, 6, 4, 6, -1, -1})));

  // Five at 0.9 and two at 0.9, maximum size 2: the five are dealt into
  // c, c + 1, c + 2, c, c + 1 and the pair moves up by 2.
  vfr_TableRelator split(7);
  split.group({0, 1, 2, 3, 4}, 0.9f);
  split.group({5, 6}, 0.9f);
  idArr = ids({-1, -1, -1, -1, -1, -1, -1});
  // Five members with a maximum of 2 need three parts, and the pair makes the fourth cluster.
  // Template 2 ends up alone in cluster 2, so splitting may leave a single template that still
  // counts as a cluster.
  EXPECT_EQ(clusterer.createClusters(vfr_idCues(7), split, idArr, -1, 2), 4);
  EXPECT_EQ(values(idArr), values(ids({0, 1, 2, 0, 1, 3, 3})));

  // An id array shorter than the collection must be refused, with both lengths in the message.
  ebs_IntArr shorter = ids({-1, -1});
  EXPECT_THAT(errorText([&] {
                clusterer.createClusters(cues, relator, shorter);
              }),
              HasSubstr("idArrA has 2 entries for 8 templates"));
}

// A cap of 100 pairs allows blocks of about sqrt(100) = 10 templates, so 25 templates are handled
// as blocks of 8, 8 and 9.
TEST_F(SowGrowTest, BlocksFollowThePairsCap) {
  vfr_SowGrowClusterer clusterer;
  clusterer.settingsE.createClustersPairsCapE = 100;
  vfr_TableRelator relator(25);
  std::vector<int32> a, b, c;
  for (int32 i = 0; i < 25; ++i) (i < 8 ? a : i < 16 ? b : c).push_back(i);
  // Links across blocks would join everything if they were compared.
  for (int32 i = 0; i < 25; ++i) {
    for (int32 j = i + 1; j < 25; ++j) relator.set(i, j, 0.8f);
  }
  // Must come after the 0.8 fill, since these calls raise the pairs inside each block to 0.9.
  relator.group(a, 0.9f);
  relator.group(b, 0.9f);
  relator.group(c, 0.9f);
  ebs_IntArr idArr;
  idArr.size(25, false);
  idArr.init(-1);
  EXPECT_EQ(clusterer.createClusters(vfr_idCues(25), relator, idArr), 3);
  // 28 + 28 + 36 = 92 comparisons, against 300 for all pairs of 25 templates.
  EXPECT_EQ(relator.callsE, 8 * 7 / 2 + 8 * 7 / 2 + 9 * 8 / 2);
  EXPECT_EQ(idArr[0], 2);
  EXPECT_EQ(idArr[8], 1);
  EXPECT_EQ(idArr[24], 0);  // the last block of 9 is numbered first

  // Both ways of getting a bad cap are tried: set in code, where the clustering call refuses it,
  // and stored as text, where reading does.
  for (int32 cap : {0, -2}) {
    vfr_SowGrowClusterer bad;
    bad.settingsE.createClustersPairsCapE = cap;
    EXPECT_THAT(errorText([&] {
                  bad.createClusters(vfr_idCues(25), relator, idArr);
                }),
                HasSubstr("must be -1 or positive"));
    std::string stored = text(clusterer);
    // The first "100" in the text is the create cap, because the version is written as 1.00 with a
    // point.
    stored.replace(stored.find("100"), 3, std::to_string(cap));
    EXPECT_THAT(errorText([&] { readText<vfr_SowGrowClusterer>(stored); }),
                HasSubstr("pairs cap " + std::to_string(cap) +
                          " must be -1 or positive"));
  }
}

TEST_F(SowGrowTest, AssignClustersGrowsTheExistingClustersOnly) {
  const vfr_SowGrowClusterer clusterer;
  vfr_TableRelator relator(5);
  relator.set(0, 1, 0.9f);
  relator.set(1, 2, 0.8f);
  relator.set(2, 3, 0.85f);  // 3 reaches the cluster only through 2
  relator.set(3, 4, 0.6f);
  const ebs_ObjectArr cues = vfr_idCues(5);
  // Without an existing cluster there is nothing to grow, and no pair is compared.
  ebs_IntArr free = ids({-1, -1, -1, -1, -1});
  EXPECT_EQ(clusterer.assignClusters(cues, relator, free, -1), 0);
  EXPECT_EQ(relator.callsE, 0);
  ebs_IntArr idArr = ids({3, 3, -1, -1, -1});
  // Template 2 joins through 1 at 0.8, then 3 through 2 at 0.85. Template 4 reaches 3 only at 0.6,
  // below the default 0.7, and stays free.
  EXPECT_EQ(clusterer.assignClusters(cues, relator, idArr, -1), 2);
  EXPECT_EQ(values(idArr), values(ids({3, 3, 3, 3, -1})));
  idArr = ids({3, 3, -1, -1, -1});
  // At 0.5 the 0.6 link from 3 to 4 is enough as well, so three templates join.
  EXPECT_EQ(clusterer.assignClusters(cues, relator, idArr, 0.5f), 3);
}

TEST_F(SowGrowTest, StampsKeepTemplatesOfOneImageApart) {
  const vfr_SowGrowStampClusterer clusterer;
  // Equal stamps: linked only as near-duplicates (above 0.98).
  for (float s : {0.9f, 0.99f}) {
    vfr_TableRelator relator(2);
    relator.stampsE = {7, 7};
    relator.set(0, 1, s);
    ebs_IntArr idArr = ids({-1, -1});
    // 0.9 is above the similarity threshold of 0.7 but still gives no cluster, because the two
    // share stamp 7; only 0.99 passes the near-duplicate limit.
    EXPECT_EQ(clusterer.createClusters(vfr_idCues(2), relator, idArr),
              s > 0.98f ? 1 : 0);
  }

  // x, y of one image; z seeds a cluster, x joins it first, y may not and
  // takes its link into w's cluster when there is one.
  enum { x, y, z, w, v };
  for (bool second : {true, false}) {
    vfr_TableRelator relator(5);
    // x and y share stamp 1, the others differ. y's stronger link, 0.85 to z, is blocked once x is
    // in that cluster; its 0.75 link to w is still above 0.7 and decides the first case. In the
    // second case no such link is set and y must stay free.
    relator.stampsE = {1, 1, 2, 3, 4};
    relator.set(z, x, 0.9f);
    relator.set(z, y, 0.85f);
    if (second) {
      relator.set(w, v, 0.95f);
      relator.set(y, w, 0.75f);
    }
    ebs_IntArr idArr = ids({-1, -1, -1, -1, -1});
    clusterer.createClusters(vfr_idCues(5), relator, idArr);
    EXPECT_EQ(idArr[x], idArr[z]);
    EXPECT_GE(idArr[z], 0);
    EXPECT_EQ(idArr[y], second ? idArr[w] : -1) << second;
  }
}

// The table carries no stamps, so the stamp clusterer must give the same ids as the plain one, and
// the advanced relator must match both.
TEST_F(SowGrowTest, WithoutStampsBothClusterersAndTheAdvancedRelatorAgree) {
  for (uint32 seed = 1; seed <= 6; ++seed) {
    vfr_TableRelator relator(40);
    relator.randomize(seed);
    vfr_SowGrowSettings settings;
    settings.simThrE = 0.75f;
    settings.maxSimThrE = 0.97f;
    // The six seeds vary the settings: even ones fuse at 0.3 without a maximum size, odd ones keep
    // 1.0 with a maximum of 3. Seeds 3 and 6 also cap the pairs at 400, so the 40 templates are
    // split into blocks.
    settings.fuseThrE = seed % 2 == 0 ? 0.3f : 1.0f;
    settings.createClustersPairsCapE = seed % 3 == 0 ? 400 : -1;
    vfr_SowGrowClusterer plain;
    plain.settingsE = settings;
    vfr_SowGrowStampClusterer stamped;
    stamped.settingsE = settings;
    vfr_AdvancedSowGrowRelator advanced;
    advanced.settingsE = settings;
    const int32 maxSize = seed % 2 == 1 ? 3 : -1;
    const ebs_ObjectArr cues = vfr_idCues(40);
    ebs_IntArr a, b, c;
    for (ebs_IntArr* arr : {&a, &b, &c}) {
      arr->size(40, false);
      arr->init(-1);
    }
    const int32 count = plain.createClusters(cues, relator, a, -1, maxSize);
    // Guards against the three results agreeing merely because none of them found a cluster.
    EXPECT_GT(count, 0) << seed;
    EXPECT_EQ(stamped.createClusters(cues, relator, b, -1, maxSize), count);
    EXPECT_EQ(advanced.createClusters(cues, relator, c, -1, maxSize), count);
    EXPECT_EQ(values(a), values(b)) << seed;
    EXPECT_EQ(values(a), values(c)) << seed;
    // Without a maximum size every cluster has two templates at least.
    if (maxSize < 0) {
      const std::vector<int32> numbers = values(a);
      // All ids started at -1, so the new clusters are numbered from 0 to count - 1.
      for (int32 k = 0; k < count; ++k) {
        EXPECT_GE(std::count(numbers.begin(), numbers.end(), k), 2);
      }
    }
  }
}

// The summed squares are 1.46, 1.34, 1.22 and 0.14 for templates 0 to 3, so 0 is chosen first.
TEST_F(SowGrowTest, SubSetStartsAtTheMostConnectedAndSpreads) {
  const vfr_SowGrowClusterer clusterer;
  vfr_TableRelator relator(4);
  relator.set(0, 1, 0.9f);
  relator.set(0, 2, 0.8f);
  relator.set(0, 3, 0.1f);
  relator.set(1, 2, 0.7f);
  relator.set(1, 3, 0.2f);
  relator.set(2, 3, 0.3f);
  const ebs_ObjectArr cues = vfr_idCues(4);
  ebs_IntArr index;
  EXPECT_EQ(clusterer.createClusterSubSet(cues, relator, 0, index), 0);
  EXPECT_EQ(index.size(), 0);
  // Asking for more than the 4 templates gives all of them, in index order rather than in order of
  // choice.
  EXPECT_EQ(clusterer.createClusterSubSet(cues, relator, 9, index), 4);
  EXPECT_EQ(values(index), values(ids({0, 1, 2, 3})));
  // The array still holds four entries from the call before; the result replaces them.
  EXPECT_EQ(clusterer.createClusterSubSet(cues, relator, 1, index), 1);
  EXPECT_EQ(values(index), values(ids({0})));
  EXPECT_EQ(clusterer.createClusterSubSet(cues, relator, 3, index), 3);
  // After 0, the similarities to it are 0.9, 0.8 and 0.1 for 1, 2 and 3. The 0.8 lies nearest
  // their mean, so 2 comes before the more similar 1.
  EXPECT_EQ(values(index), values(ids({0, 2, 1})));
}

TEST_F(SowGrowTest, StoredFormAndTheBaseClusterersRefusals) {
  vfr_SowGrowStampClusterer clusterer;
  clusterer.settingsE.fuseThrE = 0.5f;
  clusterer.settingsE.assignClustersPairsCapE = -1;
  const std::string written = text(clusterer);
  EXPECT_EQ(written,
            "vfr_SowGrowStampClusterer 1.00\n"
            "sim thr =                   0.7\n"
            "max sim thr =               0.98\n"
            "fuse thr =                  0.5\n"
            "create clusters pairs cap = 25000000\n"
            "assign clusters pairs cap = -1\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Compares the object read back with the original by their written form, in the same format
    // each time.
    EXPECT_EQ(text(roundTrip(clusterer, kind), kind), text(clusterer, kind));
  }
  // Operations that the sow-and-grow classes do not override must fail with the base clusterer's
  // messages.
  EXPECT_THAT(errorText([&] { clusterer.setThreads(2); }),
              HasSubstr("only supports one thread"));
  evc_CueInfoArr infos;
  EXPECT_THAT(errorText([&] {
                clusterer.mergeClusters(vfr_TableRelator(1), 0.5f, infos);
              }),
              HasSubstr("not supported by the current clusterer module"));
  // The two clusterers share one frame but are separate classes, so assigning one to the other as
  // ebs_Object has to fail.
  EXPECT_THAT(errorText([&] {
                vfr_SowGrowClusterer other;
                other = static_cast<const ebs_Object&>(clusterer);
              }),
              HasSubstr("cannot convert class 'vfr_SowGrowStampClusterer&' "
                        "into 'vfr_SowGrowClusterer&'"));
}

TEST_F(SowGrowTest, DeprecatedRelatorsWriteClusterAndRefuseToBeRead) {
  const vfr_SowGrowClusterRelator relator;
  const std::string written = text(relator);
  EXPECT_EQ(written,
            "vfr_SowGrowClusterRelator 1.00\n"
            "min sow sim thr = 0.7\n"
            "max sow sim thr = 0.98\n"
            "grow sim thr =    0.7\n");
  kernel_testing::ByteInStream in(written, esm_IO_ASCII);
  vfr_SowGrowClusterRelator read;
  EXPECT_EQ(errorText([&] { read.read(in); }),
            "ert_Error esm_InStream& vfr_SowGrowClusterRelator::read( "
            "esm_InStream& inA ):\nvfr_SowGrowClusterRelator is deprecated "
            "and can no longer be used.\n\nIf this error occurs while loading "
            "relator module RELstd_100, please switch\nto RELstd_102.");
  // The refusal comes before any byte is consumed, even though the text is well formed.
  EXPECT_EQ(in.tellg(), 0);
  EXPECT_THAT(errorText([] {
                readText<vfr_AdvancedSowGrowRelator>(
                    text(vfr_AdvancedSowGrowRelator()));
              }),
              HasSubstr("loading relator module RELstd_101, please switch"));

  // Three at 0.9: one cluster; growth needs more than the threshold, the
  // assignment joins at it.
  vfr_TableRelator table(5);
  table.group({0, 1, 2}, 0.9f);
  // Exactly at the threshold: template 3 is left free by createClusters, which needs more than
  // 0.7, and then joins in assignClusters, which accepts 0.7. Template 4 stays free in both, its
  // best link being 0.6.
  table.set(3, 0, 0.7f);
  table.set(4, 3, 0.6f);
  const ebs_ObjectArr cues = vfr_idCues(5);
  ebs_IntArr idArr = ids({-1, -1, -1, -1, -1});
  EXPECT_EQ(relator.createClusters(cues, table, idArr, -1, -1), 1);
  EXPECT_EQ(values(idArr), values(ids({0, 0, 0, -1, -1})));
  EXPECT_EQ(relator.assignClusters(cues, table, idArr, -1), 1);
  EXPECT_EQ(values(idArr), values(ids({0, 0, 0, 0, -1})));
  vfr_TableRelator low(2);
  low.set(0, 1, 0.6f);
  ebs_IntArr pair = ids({-1, -1});
  // 0.6 is under the sowing threshold, so no seed is found and the ids are left untouched.
  EXPECT_EQ(relator.createClusters(vfr_idCues(2), low, pair, -1, -1), 0);
  EXPECT_EQ(values(pair), values(ids({-1, -1})));

  // Split and compaction: five at 0.9, maximum 2, after an existing 6.
  vfr_TableRelator five(6);
  five.group({0, 1, 2, 3, 4}, 0.9f);
  idArr = ids({-1, -1, -1, -1, -1, 6});
  // Three parts numbered 7, 8 and 9 follow the existing 6, holding 2, 2 and 1 templates. The
  // counts are checked rather than the exact members, which depend on the order of growth.
  EXPECT_EQ(relator.createClusters(vfr_idCues(6), five, idArr, -1, 2), 3);
  const std::vector<int32> numbers = values(idArr);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 7), 2);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 9), 1);

  const vfr_AdvancedSowGrowRelator advanced;
  EXPECT_TRUE(advanced.supportsCreateClusters());
  EXPECT_TRUE(advanced.supportsAssignClusters());
  // Picking a subset is the one operation of these five that the advanced relator reports as
  // unsupported.
  EXPECT_FALSE(advanced.supportsCreateClusterSubSet());
  EXPECT_TRUE(advanced.supportsCompareClusters());
  EXPECT_TRUE(advanced.supportsCompareToCluster());
}

}  // namespace
