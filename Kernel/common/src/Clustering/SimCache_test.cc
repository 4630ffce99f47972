/*
 * Checks which similarities the cache keeps, how a byte budget cuts the filling short and how the
 * skip flags leave pairs out. Each test but the last fills a cache from the same four templates,
 * whose relator counts its calls, so both the cached values and the comparisons spent are checked.
 * Looking up a pair gives its similarity when it is cached, 0 when a filled row leaves it out, and
 * -1 when no filled row covers it.
 */
#include "Kernel/common/src/Clustering/SimCache.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Clustering/CueInfoBase.h"
#include "Kernel/common/src/Clustering/ThreadPool.h"
#include "Kernel/common/src/Clustering/testing/MatrixRelator.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Four templates (id cues 0 to 3) under a matrix relator:
// (0,1) 0.9, (0,2) 0.5, (0,3) 0.2, (1,2) 0.7, (1,3) 0.5, (2,3) 0.8.
struct Four {
  // The array points into cues and the base at relator, so an object of this type must stay where
  // it was built.
  evc_IdCue cues[4];
  e24_MatrixRelator relator;
  evc_CueInfoArr arr;
  vcr_CueInfoBase base;

  explicit Four(std::vector<int64> clusterIdsA = {0, 0, 0, 0}) {
    e24_init();
    relator.size(4);
    const float sims[][3] = {{0, 1, 0.9f}, {0, 2, 0.5f}, {0, 3, 0.2f},
                             {1, 2, 0.7f}, {1, 3, 0.5f}, {2, 3, 0.8f}};
    // The indices travel as floats beside the similarity; values this small convert back to int32
    // exactly.
    for (const auto& s : sims) relator.set(int32(s[0]), int32(s[1]), s[2]);
    arr.size(4, false);
    for (int32 i = 0; i < 4; ++i) {
      cues[i].idE = i;
      arr[i].cuePtrE = &cues[i];
      arr[i].inClusterIdE = clusterIdsA[size_t(i)];
    }
    base.relatorPtrE = &relator;
    base.create(arr, vcr_ALL_IDS);
  }
};

std::vector<int32> row(const vcr_SimCache& cacheA, int32 rA) {
  return kernel_testing::values(cacheA.rowIndices(rA));
}

TEST(SimCacheTest, RowsMirrorAndThreshold) {
  Four four;
  vcr_SimCache cache;
  EXPECT_EQ(cache.sim(1, 1), 1.0f);
  EXPECT_EQ(cache.sim(0, 1), -1.0f);  // nothing cached yet
  cache.createCache(0.5f, four.base);
  EXPECT_EQ(cache.cachedRows(), 4);
  // Six entries of 8 bytes, 48 in all: each of the three pairs above 0.5 is held in both of its
  // rows.
  EXPECT_EQ(cache.cacheBytes(), 8 * (1 + 2 + 2 + 1));
  EXPECT_EQ(row(cache, 0), (std::vector<int32>{1}));
  EXPECT_EQ(row(cache, 1), (std::vector<int32>{0, 2}));
  EXPECT_EQ(row(cache, 2), (std::vector<int32>{1, 3}));
  EXPECT_EQ(row(cache, 3), (std::vector<int32>{2}));
  EXPECT_EQ(cache.sim(1, 0), 0.9f);
  EXPECT_EQ(cache.sim(2, 1), 0.7f);
  EXPECT_EQ(cache.sim(3, 2), 0.8f);
  EXPECT_EQ(cache.sim(1, 3), 0.0f);  // equal to the threshold: not cached
  EXPECT_EQ(cache.sim(0, 3), 0.0f);
  // Four templates form 4 * 3 / 2 = 6 pairs, so mirroring an entry costs no second comparison.
  EXPECT_EQ(four.relator.callsE, 6);

  // The pool form gives the same; a copy and a reset cache are empty.
  vcr_ThreadPool pool;
  vcr_SimCache pooled;
  pooled.createCache(pool, 8, 0.5f, four.base);
  EXPECT_EQ(row(pooled, 2), (std::vector<int32>{1, 3}));
  const vcr_SimCache copy(cache);
  EXPECT_EQ(copy.cachedRows(), 0);
  cache.resetCache();
  EXPECT_EQ(cache.sim(1, 0), -1.0f);
  EXPECT_EQ(cache.cacheBytes(), 0);
}

TEST(SimCacheTest, Budget) {
  Four four;
  vcr_SimCache cache;
  // A budget the second row crosses: that row stays, nothing after it.
  cache.maxCacheBytesE = 10;
  cache.createCache(0.5f, four.base);
  // Row 0 takes 8 bytes, within 10; row 1 adds two entries and brings the total to 24, which ends
  // the filling.
  EXPECT_EQ(cache.cachedRows(), 2);
  EXPECT_EQ(cache.sim(1, 2), 0.7f);
  // Neither row 2 nor row 3 was filled, so this pair is unknown rather than 0.
  EXPECT_EQ(cache.sim(2, 3), -1.0f);
  EXPECT_EQ(row(cache, 2), std::vector<int32>());

  // Budget 0 stops after the first row holding entries; -2 after row 0.
  four.relator.set(0, 1, 0.1f);
  cache.maxCacheBytesE = 0;
  cache.createCache(0.5f, four.base);
  // With (0,1) lowered to 0.1, row 0 is empty and its 0 bytes do not exceed 0; row 1 holds (1,2)
  // and does.
  EXPECT_EQ(cache.cachedRows(), 2);
  // Even 0 bytes exceed -2, so the empty row 0 ends the filling; -1 further down means no limit.
  cache.maxCacheBytesE = -2;
  cache.createCache(0.5f, four.base);
  EXPECT_EQ(cache.cachedRows(), 1);
  cache.maxCacheBytesE = -1;
  cache.createCache(0.5f, four.base);
  EXPECT_EQ(cache.cachedRows(), 4);
}

TEST(SimCacheTest, SkipRules) {
  // Templates 0 and 1 in clusters (ids 3 and 5), 2 and 3 in none.
  Four four({3, 5, 0, 0});
  vcr_SimCache cache;
  cache.skipBothClusteredE = true;
  cache.createCache(0.5f, four.base);
  EXPECT_EQ(four.relator.callsE, 5);  // the pair of two clustered is skipped
  EXPECT_EQ(cache.sim(0, 1), 0.0f);
  EXPECT_EQ(cache.sim(1, 2), 0.7f);

  cache.skipBothClusteredE = false;
  cache.skipUnequalClusterIdE = true;
  four.relator.callsE = 0;
  // Threshold 0 lets every similarity of the matrix through, so a 0 looked up below can only come
  // from a skipped pair.
  cache.createCache(0.0f, four.base);
  EXPECT_EQ(four.relator.callsE, 1);  // only 2 and 3 share a cluster index (-1)
  EXPECT_EQ(cache.sim(2, 3), 0.8f);
  cache.skipUnequalClusterIdE = false;
  cache.skipEqualClusterIdE = true;
  cache.createCache(0.0f, four.base);
  EXPECT_EQ(cache.sim(2, 3), 0.0f);
  EXPECT_EQ(cache.sim(0, 3), 0.2f);
}

TEST(SimCacheTest, StoredForm) {
  e24_init();
  vcr_SimCache cache;
  // 2^40 does not fit 32 bits, so a budget narrowed on its way through either stream form would
  // show.
  cache.maxCacheBytesE = 1LL << 40;
  cache.skipEqualClusterIdE = true;
  EXPECT_EQ(kernel_testing::text(cache),
            "vcr_SimCache vcr_SimCache version = 1.00\n{\n"
            "\tmax cache bytes =       1099511627776\n"
            "\tskip both clustered =   false\n"
            "\tskip equal cluster id = true\n"
            "\tskip unequal cluster id = false\n}\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcr_SimCache back = kernel_testing::roundTrip(cache, kind);
    EXPECT_EQ(back.maxCacheBytesE, 1LL << 40);
    EXPECT_TRUE(back.skipEqualClusterIdE);
    EXPECT_FALSE(back.skipUnequalClusterIdE);
  }
  // An unknown key ends the run of keys, so the reader asks for the closing brace.
  EXPECT_NE(errorText([] {
              kernel_testing::readText<vcr_SimCache>(
                  "vcr_SimCache vcr_SimCache version = 1.00\n{ budget = 3 }\n");
            }).find("'}' expected"),
            std::string::npos);
  // The test relator is stored with its matrix.
  e24_MatrixRelator relator;
  relator.size(2);
  relator.set(0, 1, 0.25f);
  const e24_MatrixRelator back = kernel_testing::roundTrip(relator, esm_IO_BINARY);
  EXPECT_EQ(kernel_testing::values(back.simsE), (std::vector<float>{0, 0.25f, 0.25f, 0}));
}

}  // namespace
