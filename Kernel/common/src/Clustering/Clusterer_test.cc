/*
 * Checks creating, assigning and merging clusters, mostly on small galleries whose similarities
 * are set pair by pair, so that the expected ids and confidences can be worked out by hand. A test
 * fills a Gallery, runs an operation on it and reads the outgoing ids and confidences back from
 * the same gallery. Random galleries compare runs with a full cache against runs that compute rows
 * when needed. Other tests cover the thresholds, the settings, the error texts and the stored
 * form. An outgoing id of 0 means no cluster, and the output of one run becomes the input of
 * another only where a test passes it to inIds.
 */
#include "Kernel/common/src/Clustering/Clusterer.h"

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Kernel/common/src/Clustering/ClusterSteps.h"
#include "Kernel/common/src/Clustering/CueInfoBase.h"
#include "Kernel/common/src/Clustering/SimCache.h"
#include "Kernel/common/src/Clustering/testing/Gallery.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using vcr_testing::Gallery;
using vcr_testing::Pair;
using vcr_testing::run;
using vcr_testing::Op;
using vcr_testing::kCreate;
using vcr_testing::kAssign;
using vcr_testing::kMerge;

// One operation with its input and the output it should give. resultE is the number of new
// clusters for kCreate and of newly assigned templates for kAssign. An empty repelE or attractE
// leaves those ids as the gallery was constructed.
struct WorkedCase {
  const char* nameE;
  int32 nE;
  std::vector<Pair> simsE;
  std::vector<int64> inIdsE, repelE, attractE;
  Op opE;
  int32 resultE;
  std::vector<int64> outIdsE;
  std::vector<float> confidencesE;
};

TEST(ClustererTest, WorkedCases) {
  // The cases run at threshold 0.7, which a pair has to exceed: 0.7 itself forms no cluster. In a
  // new cluster the seed has confidence 1 and a member its similarity to the seed, so a pair at
  // 0.8 gives 1 and 0.8. A shared repel id keeps apart even a pair at 0.9, and a shared attract id
  // joins a pair at 0.2. Templates that come in with a cluster have confidence 1.
  const std::vector<WorkedCase> cases = {
      {"two similar templates", 2, {{0, 1, 0.8f}}, {0, 0}, {}, {}, kCreate, 1,
       {1, 1}, {1.0f, 0.8f}},
      {"one template", 1, {}, {0}, {}, {}, kCreate, 0, {0}, {0.0f}},
      {"none above the threshold", 3, {{0, 1, 0.7f}, {1, 2, 0.5f}}, {0, 0, 0}, {}, {},
       kCreate, 0, {0, 0, 0}, {0, 0, 0}},
      {"a shared repel id", 2, {{0, 1, 0.9f}}, {0, 0}, {4, 4}, {}, kCreate, 0, {0, 0},
       {0, 0}},
      {"a shared attract id", 2, {{0, 1, 0.2f}}, {0, 0}, {}, {3, 3}, kCreate, 1, {1, 1},
       {1, 1}},
      // Ids 3 and 4 would leave too little room below 5.
      {"new ids above the existing", 7, {{3, 4, 0.9f}, {5, 6, 0.85f}},
       {1, 2, 5, 0, 0, 0, 0}, {}, {}, kCreate, 2, {1, 2, 5, 6, 6, 7, 7},
       {1, 1, 1, 1, 0.9f, 1, 0.85f}},
      {"all templates clustered", 2, {{0, 1, 0.9f}}, {4, 4}, {}, {}, kCreate, 0, {4, 4},
       {1, 1}},
      {"merging two similar clusters", 4,
       {{0, 1, 0.9f}, {2, 3, 0.9f}, {0, 2, 0.9f}, {1, 3, 0.9f}}, {8, 8, 3, 3}, {}, {},
       kMerge, 1, {3, 3, 3, 3}, {1, 1, 1, 1}},
      {"merging dissimilar clusters", 4, {{0, 1, 0.9f}, {2, 3, 0.9f}}, {8, 8, 3, 3}, {},
       {}, kMerge, 0, {8, 8, 3, 3}, {1, 1, 1, 1}},
      {"merging without clusters", 2, {{0, 1, 0.9f}}, {0, 0}, {}, {}, kMerge, 0, {0, 0},
       {0, 0}},
      // Template 2 joins cluster 6 through its member 0; 3 stays alone.
      {"assigning", 4, {{0, 1, 0.9f}, {0, 2, 0.8f}, {1, 3, 0.5f}}, {6, 6, 0, 0}, {}, {},
       kAssign, 1, {6, 6, 6, 0}, {1, 1, 0.8f, 0}},
      {"assigning without clusters", 2, {{0, 1, 0.9f}}, {0, 0}, {}, {}, kAssign, 0,
       {0, 0}, {0, 0}},
  };
  // One const object serves all the cases, so the result of a case must not depend on those before
  // it.
  const vcr_Clusterer clusterer;
  for (const WorkedCase& c : cases) {
    SCOPED_TRACE(c.nameE);
    Gallery gallery(c.nE);
    for (const Pair& p : c.simsE) gallery.sim(p.i, p.j, p.s);
    gallery.inIds(c.inIdsE);
    for (size_t i = 0; i < c.repelE.size(); ++i) gallery.arr[int32(i)].inRepelIdE = c.repelE[i];
    for (size_t i = 0; i < c.attractE.size(); ++i) {
      gallery.arr[int32(i)].inAttractIdE = c.attractE[i];
    }
    EXPECT_EQ(run(clusterer, c.opE, gallery, 0.7f), c.resultE);
    EXPECT_EQ(gallery.outIds(), c.outIdsE);
    // Compared exactly: a similarity that becomes a confidence has to come through as the same
    // float.
    EXPECT_EQ(gallery.confidences(), c.confidencesE);
  }
}

// The steps of creation on two templates at 0.8: both densities 0.1, the
// first the seed, the other a member.
TEST(ClustererTest, CreationSteps) {
  Gallery gallery(2);
  gallery.sim(0, 1, 0.8f);
  // The steps share this table, and each reads what the one before left in its records, so their
  // order is fixed. The relator has to be set before the cache compares anything.
  vcr_CueInfoBase table;
  table.relatorPtrE = &gallery.relator;
  table.create(gallery.arr, vcr_EMPTY_IDS);
  vcr_SimCache cache;
  cache.createCache(0.7f, table);
  const vcr_SimCacheRows rows(cache);
  vcr_ClusterSteps steps(table, rows, 0.7f, 0.98f);
  steps.densities();
  // The density is the excess over the threshold, 0.8 - 0.7, which float arithmetic gives only
  // approximately.
  EXPECT_NEAR(table[0].densityE, 0.1f, 1e-6f);
  EXPECT_NEAR(table[1].densityE, 0.1f, 1e-6f);
  EXPECT_EQ(table[0].bestIdxE, 1);
  ebs_IntArr candidates = steps.densityCandidates();
  EXPECT_EQ(steps.seed(candidates), 1);
  EXPECT_EQ(table[1].idE, 0);  // tentatively attached
  // The similarity to the seed is kept while the attachment is tentative; growing the clusters
  // sets it to -1.
  EXPECT_EQ(table[1].poolToClusterSimE, 0.8f);
  const vcr_Clusterer clusterer;
  EXPECT_EQ(clusterer.growClusters(1, cache, 0.7f, table, candidates), 2);
  EXPECT_EQ(table[1].poolToClusterSimE, -1.0f);
  EXPECT_EQ(steps.renumber(), 1);

  // Merging needs a representative for every cluster index up to the
  // largest.
  table[1].idE = 2;
  // Indices 0 and 2 are now in use and no template has 1, so the lookup fails. The argument
  // becomes the head of the message.
  EXPECT_EQ(errorText([&] { steps.representatives("merge"); }),
            "ert_Error merge:\nindexing failure");
}

// Between lo and hi the value is s - lo. Above hi this is multiplied by 1 - s, but by no less than
// 0.01: 0.985 gives 0.285 * 0.015, while 0.995 gives 0.295 * 0.01 = 0.00295 and not 0.295 * 0.005.
// At lo and below the result is 0, and a similarity of 1.2 gives 1.
TEST(ClustererTest, Proximity) {
  const struct {
    float s, lo, hi, expected;
  } cases[] = {
      {0.995f, 0.7f, 0.98f, float((double(0.995f) - double(0.7f)) * 0.01)},
      {0.985f, 0.7f, 0.98f, float((double(0.985f) - double(0.7f)) * (1.0 - double(0.985f)))},
      {0.995f, 0.7f, 0.999f, float(double(0.995f) - double(0.7f))},
      {0.8f, 0.7f, 0.98f, float(double(0.8f) - double(0.7f))},
      {0.7f, 0.7f, 0.98f, 0.0f},
      {0.2f, 0.7f, 0.98f, 0.0f},
      {1.2f, 0.7f, 0.98f, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vcr_Clusterer::proximity(c.s, c.lo, c.hi), c.expected) << c.s;
  }
  EXPECT_NEAR(vcr_Clusterer::proximity(0.995f, 0.7f, 0.98f), 0.00295f, 1e-7f);
}

TEST(ClustererTest, ThresholdDefaultAndClamp) {
  // 0 and 1 share an attract id (0.2 + 1.0); 2 and 3 are at 0.99.
  Gallery gallery(4);
  gallery.sim(0, 1, 0.2f);
  gallery.sim(2, 3, 0.99f);
  gallery.arr[0].inAttractIdE = gallery.arr[1].inAttractIdE = 5;
  vcr_Clusterer clusterer;
  // Only the attract pair, at 1.2, gets over 1.0; the pair at 0.99 does not.
  EXPECT_EQ(run(clusterer, kCreate, gallery, 1.5f), 1);  // used as 1.0
  EXPECT_EQ(gallery.outIds(), (std::vector<int64>{1, 1, 0, 0}));
  // A negative threshold selects minSimThrE, and both pairs lie above its default.
  EXPECT_EQ(run(clusterer, kCreate, gallery, -1.0f), 2);  // min sim thr 0.7
  clusterer.minSimThrE = 0.995f;
  // With the default raised to 0.995 the pair at 0.99 drops out; the explicit 0.9 in the next run
  // takes precedence and brings it back.
  EXPECT_EQ(run(clusterer, kCreate, gallery, -1.0f), 1);
  EXPECT_EQ(run(clusterer, kCreate, gallery, 0.9f), 2);
  // 0.99 at 0.98 adds (0.99 - 0.98) * 0.01 to each density: no seed.
  EXPECT_EQ(run(clusterer, kCreate, gallery, 0.98f), 1);
}

// No two templates of one repel group share a cluster unless they also
// share an attract id.
void expectRepelsApart(const Gallery& galleryA) {
  const evc_CueInfoArr& arr = galleryA.arr;
  for (int32 i = 0; i < arr.size(); ++i) {
    for (int32 j = i + 1; j < arr.size(); ++j) {
      // Repel id 0 means no group; without this test all templates lacking one would count as
      // repel partners.
      if (arr[i].inRepelIdE == 0 || arr[i].inRepelIdE != arr[j].inRepelIdE) continue;
      if (arr[i].inAttractIdE != 0 && arr[i].inAttractIdE == arr[j].inAttractIdE) continue;
      // Two unclustered partners both have id 0, which is not a shared cluster.
      if (arr[i].outClusterIdE == 0) continue;
      EXPECT_NE(arr[i].outClusterIdE, arr[j].outClusterIdE) << i << " and " << j;
    }
  }
}

// A default clusterer with its full cache gives the reference, and each combination of memory
// limit and thread count has to reproduce its result, ids and confidences exactly. The order of
// the operations matters: assignment starts from the ids of the creation, and merging from those
// the assignment left.
TEST(ClustererTest, CachedAndComputedPathsAgree) {
  const int32 n = 72;
  for (uint32 seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    Gallery gallery = vcr_testing::randomGallery(n, seed, true);
    const vcr_Clusterer reference;
    for (Op op : {kCreate, kAssign, kMerge}) {
      SCOPED_TRACE(op);
      if (op == kAssign) {
        // Half of the templates keep the clusters of the creation.
        std::vector<int64> ids = gallery.outIds();
        // The even templates become free again, while the odd ones keep the clusters in place for
        // them to join.
        for (int32 i = 0; i < n; i += 2) ids[size_t(i)] = 0;
        gallery.inIds(ids);
      }
      if (op == kMerge) {
        // Clusters of the creation cut in two.
        std::vector<int64> ids = gallery.outIds();
        // Id 3 becomes 6 for even and 7 for odd templates, so a cluster with members of both kinds
        // comes in as two. Id 0 stays 0 for even templates but becomes 1 for odd ones, which puts
        // the unclustered odd ones into a common cluster 1.
        for (int32 i = 0; i < n; ++i) ids[size_t(i)] = ids[size_t(i)] * 2 + i % 2;
        gallery.inIds(ids);
      }
      const int32 result = run(reference, op, gallery, 0.75f);
      const std::vector<int64> ids = gallery.outIds();
      const std::vector<float> confidences = gallery.confidences();
      // Merging leaves the efficiency of an earlier run in place, so the figure says nothing about
      // a merge.
      if (op != kMerge) {
        EXPECT_EQ(reference.getEfficiency(), 1.0f);
      }
      // Makes sure the gallery yields enough clusters for the comparison to mean something.
      EXPECT_GT(result, 4);
      // Merging is left out because its input may already hold repel partners in one cluster, such
      // as the common cluster 1.
      if (op != kMerge) expectRepelsApart(gallery);
      // Limits in bytes: 0 still caches the first row with entries, 8 * 60 has room for 60 entries
      // of 8 bytes, and -1 means no limit.
      for (int64 limit : {int64(0), int64(8 * 60), int64(-1)}) {
        for (int32 threads : {0, 4}) {
          SCOPED_TRACE(testing::Message() << "limit " << limit << ", threads " << threads);
          // A new clusterer for each combination, so that no cache or figure carries over from the
          // last one.
          vcr_Clusterer clusterer;
          clusterer.setMemoryLimit(limit);
          clusterer.setThreads(threads);
          EXPECT_EQ(run(clusterer, op, gallery, 0.75f), result);
          EXPECT_EQ(gallery.outIds(), ids);
          EXPECT_EQ(gallery.confidences(), confidences);
          // Shows that most rows were not cached; otherwise the agreement would prove nothing
          // about the computed path.
          if (limit >= 0 && op != kMerge) {
            EXPECT_LT(clusterer.getEfficiency(), 0.2f);
          }
        }
      }
      // Leave the gallery as the reference left it for the next operation.
      run(reference, op, gallery, 0.75f);
    }
  }
}

// Seed S has no cache row: its absorbed partner a gives back what it added
// to the density of o, so that q, not o, seeds the second cluster, and o
// joins S's cluster through a. Row 0 alone is cached under memory limit 0.
TEST(ClustererTest, SeedingWithoutRowsTakesBackAbsorbedDensity) {
  Gallery gallery(8);  // P, Q, S, a, b, o, q, q2
  const Pair sims[] = {{0, 1, 0.75f}, {2, 3, 0.95f}, {2, 4, 0.94f},
                       {3, 5, 0.9f},  {5, 6, 0.8f},  {6, 7, 0.85f}};
  for (const Pair& p : sims) gallery.sim(p.i, p.j, p.s);
  for (int64 limit : {int64(-1), int64(0)}) {
    SCOPED_TRACE(limit);
    vcr_Clusterer clusterer;
    clusterer.setMemoryLimit(limit);
    // At 0.7 the densities are 0.49 for S, 0.45 for a, 0.3 for o and 0.25 for q, so S is the first
    // seed. When it absorbs a, the 0.2 that a gave to o is taken back and o falls to 0.1, below q.
    // So q seeds cluster 2 with q2, and P and Q, at 0.05 each, come last as cluster 3.
    EXPECT_EQ(run(clusterer, kCreate, gallery, 0.7f), 3);
    EXPECT_EQ(gallery.outIds(), (std::vector<int64>{3, 3, 1, 1, 1, 1, 2, 2}));
    // Since o is reached through a, its confidence is the product of the two similarities on the
    // way, 0.9 * 0.95 = 0.855.
    EXPECT_EQ(gallery.confidences(), (std::vector<float>{1, 0.75f, 1, 0.95f, 0.94f,
                                                         0.9f * 0.95f, 1, 0.85f}));
    // One cached row for 8 templates gives 0.125.
    EXPECT_EQ(clusterer.getEfficiency(), limit < 0 ? 1.0f : 0.125f);
  }
}

// Template 2 (r) joins cluster X of seed 0 (A), which drives its repel
// partners 3 and 4 (c1, c2) out of X; the best-neighbour pass then moves r
// to cluster Z of its best neighbour 6 (z) and lets the repel partners
// follow A into X, but only the first of them.
TEST(ClustererTest, RepelGroupStaysApartWhenNeighboursMove) {
  Gallery gallery(8);  // A, B, r, c1, c2, w, z, v
  const Pair sims[] = {{0, 1, 0.93f}, {0, 2, 0.9f},  {0, 3, 0.8f},  {0, 4, 0.79f},
                       {2, 6, 0.95f}, {5, 6, 0.85f}, {5, 7, 0.89f}};
  for (const Pair& p : sims) gallery.sim(p.i, p.j, p.s);
  for (int32 i : {2, 3, 4}) gallery.arr[i].inRepelIdE = 10;
  // B and z may not share a cluster, so z cannot follow r into X, where B is.
  for (int32 i : {1, 6}) gallery.arr[i].inRepelIdE = 20;
  const vcr_Clusterer clusterer;
  EXPECT_EQ(run(clusterer, kCreate, gallery, 0.7f), 2);
  // X is {A, B, c1} with id 1 and Z is {r, w, z, v} with id 2. c2 stays without a cluster, because
  // c1 has taken the one place X has for repel id 10.
  EXPECT_EQ(gallery.outIds(), (std::vector<int64>{1, 1, 2, 1, 0, 2, 2, 2}));
  expectRepelsApart(gallery);
}

// With every pair similar, row 0 is the one row cached under limit 0, so the efficiency is 1 over
// the number of templates taking part. A run that stays below the minimum returns -1 and puts out
// the incoming ids.
TEST(ClustererTest, MinCacheCoverage) {
  // Every template similar to every other; template 0 in cluster 9.
  Gallery gallery(4);
  for (int32 i = 0; i < 4; ++i) {
    for (int32 j = i + 1; j < 4; ++j) gallery.sim(i, j, 0.9f);
  }
  vcr_Clusterer clusterer;
  clusterer.setMinEfficiency(0.5f);
  clusterer.setMemoryLimit(0);  // the first row holding entries
  EXPECT_EQ(clusterer.getMinEfficiency(), 0.5f);
  gallery.inIds({9, 0, 0, 0});
  for (Op op : {kCreate, kAssign}) {
    EXPECT_EQ(run(clusterer, op, gallery, 0.7f), -1);
    EXPECT_EQ(gallery.outIds(), (std::vector<int64>{9, 0, 0, 0}));
    EXPECT_EQ(gallery.confidences(), (std::vector<float>{1, 0, 0, 0}));
  }
  // This figure comes from the assignment, the second of the two runs, which covers all 4
  // templates.
  EXPECT_EQ(clusterer.getEfficiency(), 0.25f);
  EXPECT_EQ(clusterer.getMemoryUsed(), 8 * 3);  // row 0: templates 1 to 3
  clusterer.setMinEfficiency(0.25f);
  // An efficiency equal to the minimum is enough. Templates 1 to 3 join cluster 9, hence the
  // result 3.
  EXPECT_EQ(run(clusterer, kAssign, gallery, 0.7f), 3);
  EXPECT_EQ(gallery.outIds(), (std::vector<int64>{9, 9, 9, 9}));
  clusterer.setMinEfficiency(0.0f);
  EXPECT_EQ(run(clusterer, kCreate, gallery, 0.7f), 1);
  // Creation works on the 3 templates without a cluster, so the one cached row counts for a third
  // here.
  EXPECT_EQ(clusterer.getEfficiency(), 1.0f / 3.0f);
  // Merging fails the same way and leaves the efficiency of the last
  // creation or assignment.
  gallery.inIds({9, 9, 4, 4});
  clusterer.setMinEfficiency(0.9f);
  EXPECT_EQ(run(clusterer, kMerge, gallery, 0.7f), -1);
  EXPECT_EQ(gallery.outIds(), (std::vector<int64>{9, 9, 4, 4}));
  EXPECT_EQ(clusterer.getEfficiency(), 1.0f / 3.0f);
}

TEST(ClustererTest, SettingsAndCopies) {
  e24_init();
  vcr_Clusterer clusterer;
  EXPECT_TRUE(clusterer.supportsCueInfoInterface());
  EXPECT_FALSE(clusterer.supportsProcessor());
  EXPECT_EQ(clusterer.getThreads(), 0);
  EXPECT_EQ(clusterer.getMemoryLimit(), -1);
  EXPECT_EQ(clusterer.getMemoryUsed(), 0);
  EXPECT_EQ(clusterer.getEfficiency(), 0.0f);
  clusterer.setThreads(6);
  clusterer.setMemoryLimit(1 << 20);
  vcr_SimCache settings;
  // Both templates of the gallery are unclustered, which counts as having the same cluster index,
  // so this flag drops their pair.
  settings.skipEqualClusterIdE = true;
  clusterer.cacheE = settings;
  clusterer.fallbackClustererE = vcr_Clusterer();
  Gallery gallery(2);
  gallery.sim(0, 1, 0.9f);
  EXPECT_EQ(run(clusterer, kCreate, gallery, 0.7f), 0);  // the configured cache skips the pair
  // The efficiency measures the rows covered and not the pairs found, so it is 1 although the only
  // pair was skipped.
  EXPECT_EQ(clusterer.getEfficiency(), 1.0f);

  const vcr_Clusterer copy(clusterer);
  EXPECT_EQ(copy.getThreads(), 6);
  EXPECT_EQ(copy.getMemoryLimit(), 1 << 20);
  EXPECT_EQ(copy.getEfficiency(), 0.0f);  // working figures are not copied
  ASSERT_FALSE(copy.cacheE.empty());
  // Different pointers show that the copy has a cache object of its own; the next check shows that
  // the settings in it came along.
  EXPECT_NE(copy.cacheE.get(), clusterer.cacheE.get());
  EXPECT_TRUE(dynamic_cast<const vcr_SimCache&>(*copy.cacheE.get()).skipEqualClusterIdE);
  // Equality disregards the working figures: the efficiencies of the two differ, 0 against 1.
  EXPECT_TRUE(copy == clusterer);
  EXPECT_FALSE(clusterer == settings);
  evc_Clusterer& base = clusterer;
  // Assignment through a base class compiles for any object, and the class is checked at run time:
  // a clusterer is accepted and a cache throws.
  EXPECT_EQ(errorText([&] { base = static_cast<const evc_Clusterer&>(copy); }), "no error");
  EXPECT_EQ(errorText([&] { clusterer = static_cast<const ebs_Object&>(settings); }),
            "ert_Error ebs_Object& vcr_Clusterer::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vcr_SimCache&' into 'vcr_Clusterer&'");
}

TEST(ClustererTest, Refusals) {
  Gallery gallery(3);
  gallery.sim(0, 1, 0.9f);
  vcr_Clusterer clusterer;
  // cacheE takes an object of any class, so a wrong one shows only when an operation comes to use
  // it.
  clusterer.cacheE = vcr_ThreadPool();
  // Indexed by Op below, so the order has to follow the values of kCreate, kAssign and kMerge.
  const char* signatures[] = {
      "int32 vcr_Clusterer::createClusters( float thrA, vcr_CueInfoBase& cueInfoBaseA ) const",
      "int32 vcr_Clusterer::assignClusters( float thrA, vcr_CueInfoBase& cueInfoBaseA ) const",
      "int32 vcr_Clusterer::mergeClusters( float thrA, vcr_CueInfoBase& cueInfoBaseA ) const"};
  // One cluster and two free templates, so that creation has something to group and the other two
  // operations find a cluster.
  gallery.inIds({2, 0, 0});
  for (Op op : {kCreate, kAssign, kMerge}) {
    EXPECT_EQ(errorText([&] { run(clusterer, op, gallery, 0.7f); }),
              std::string("ert_Error ") + signatures[op] +
                  ":\ninvalid cache object (vcr_ThreadPool)");
  }

  const std::string subSet =
      "ert_Error int32 vcr_Clusterer::createClusterSubSet( .... ) const:\n";
  // Left empty, because the errors expected below concern the fallback and not the data.
  ebs_ObjectArr cues;
  ebs_IntArr index;
  EXPECT_EQ(errorText([&] { clusterer.createClusterSubSet(cues, gallery.relator, 2, index); }),
            subSet + "No fallback clusterer was defined. Function is not available with "
                     "this clusterer module.");
  clusterer.fallbackClustererE = vcr_ThreadPool();
  EXPECT_EQ(errorText([&] { clusterer.createClusterSubSet(cues, gallery.relator, 2, index); }),
            subSet + "Invalid fallback clusterer (vcr_ThreadPool)");
  // The call reaches the fallback, which here refuses for its own fallback.
  vcr_Clusterer fallback;
  fallback.fallbackClustererE = vcr_SimCache();
  clusterer.fallbackClustererE = fallback;
  // The message names vcr_SimCache, which is the inner clusterer's fallback; a refusal by the
  // outer one would name vcr_Clusterer.
  EXPECT_EQ(errorText([&] { clusterer.createClusterSubSet(cues, gallery.relator, 2, index); }),
            subSet + "Invalid fallback clusterer (vcr_SimCache)");
}

TEST(ClustererTest, StoredForm) {
  e24_init();
  vcr_Clusterer clusterer;
  // Fixes the default settings as well as the layout, so a changed default fails here too.
  EXPECT_EQ(kernel_testing::text(clusterer),
            "vcr_Clusterer vcr_Clusterer version = 1.00\n{\n"
            "\tmin sim thr =        0.7\n"
            "\tmax sim thr =        0.98\n"
            "\tthreads =            0\n"
            "\tmemory limit =       -1\n"
            "\tmin cache coverage = 0\n"
            "\tcache =              ebs_ObjectRef to NULL \n"
            "\tfallback clusterer = ebs_ObjectRef to NULL \n}\n");
  clusterer.minSimThrE = 0.6f;
  clusterer.maxSimThrE = 0.95f;
  clusterer.threadsE = 3;
  // Needs more than 32 bits, so a limit cut short on the way would show.
  clusterer.memoryLimitE = 1LL << 33;
  clusterer.minCacheCoverageE = 0.25f;
  vcr_SimCache settings;
  settings.maxCacheBytesE = 99;
  clusterer.cacheE = settings;
  clusterer.fallbackClustererE = vcr_Clusterer();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcr_Clusterer back = kernel_testing::roundTrip(clusterer, kind);
    EXPECT_EQ(back.minSimThrE, 0.6f);
    EXPECT_EQ(back.maxSimThrE, 0.95f);
    EXPECT_EQ(back.threadsE, 3);
    EXPECT_EQ(back.memoryLimitE, 1LL << 33);
    EXPECT_EQ(back.minCacheCoverageE, 0.25f);
    ASSERT_FALSE(back.cacheE.empty());
    EXPECT_EQ(dynamic_cast<const vcr_SimCache&>(*back.cacheE.get()).maxCacheBytesE, 99);
    ASSERT_FALSE(back.fallbackClustererE.empty());
    EXPECT_TRUE(back.fallbackClustererE.get()->is(vcr_CLUSTERER_ID));
    // Writing the copy again has to give the same output, which also covers what is not compared
    // field by field.
    EXPECT_EQ(kernel_testing::text(back, kind), kernel_testing::text(clusterer, kind));
  }
  // Keys in any order, the last of a repeated key winning, the rest kept.
  const vcr_Clusterer read = kernel_testing::readText<vcr_Clusterer>(
      "vcr_Clusterer vcr_Clusterer version = 1.00\n{\n"
      "threads = 2 memory limit = 800 threads = 5 min sim thr = 0.5\n}\n");
  EXPECT_EQ(read.threadsE, 5);
  EXPECT_EQ(read.memoryLimitE, 800);
  EXPECT_EQ(read.minSimThrE, 0.5f);
  // This key is absent from the text, so the default stays.
  EXPECT_EQ(read.maxSimThrE, 0.98f);
  // An unknown key ends the list of keys, so the reader complains of the missing closing brace and
  // not of the key itself.
  EXPECT_NE(errorText([] {
              kernel_testing::readText<vcr_Clusterer>(
                  "vcr_Clusterer vcr_Clusterer version = 1.00\n{ budget = 3 }\n");
            }).find("'}' expected"),
            std::string::npos);
  // The version number alone is enough for a refusal: the block is empty, and every key may be
  // left out.
  EXPECT_NE(errorText([] {
              kernel_testing::readText<vcr_Clusterer>(
                  "vcr_Clusterer vcr_Clusterer version = 1.01\n{\n}\n");
            }).find("vcr_Clusterer"),
            std::string::npos);
}

}  // namespace
