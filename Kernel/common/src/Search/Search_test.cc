/*
 * Checks the search classes by exact results and exact error texts: the class table, the list
 * insertion, the exhaustive and the clustered search, and the stored forms. The SearchTest fixture
 * takes its similarities from a matrix, so an expected ranking can be read off the numbers given
 * to gallery. ClusteredSearcher writes the protected cluster data directly, which lets the
 * clustered search run although assign refuses. Registration lasts for the whole process, so its
 * first call is tested in a fresh one.
 */
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Clustering/testing/MatrixRelator.h"
#include "Kernel/common/src/Search/ClassRegistry.h"
#include "Kernel/common/src/Search/Exhaustive.h"
#include "Kernel/common/src/Search/RandomFlatCluster.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(Search, vcs_classModuleG);

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using kernel_testing::values;

// Equals the value the clustered search presets for its similarities; an entry must exceed it to
// be listed.
const float kLowest = std::numeric_limits<float>::lowest();

// The table has three rows, counting row 0, whose class cannot be created. Id 0x426003 is 4349955
// in decimal, the number in the message, and lies one past the last row.
TEST(SearchTableTest, RowsAndRefusals) {
  vcs_init();
  EXPECT_EQ(vcs_numberOfClasses(), 3);
  EXPECT_STREQ(vcs_classIdArrG[2].nameE, "vcs_RandomFlatCluster");
  EXPECT_STREQ(vcs_classIdArrG[1].parentNameE, "evc_Searcher");
  std::unique_ptr<ebs_Object> searcher(vcs_create(0x426001));
  EXPECT_TRUE(searcher->is(evc_SEARCHER_ID));
  const std::string creator = "ert_Error ebs_Object* vcs_create( uint32 classIdA ): ";
  // The delete frees the object should the creation succeed against expectation.
  EXPECT_EQ(errorText([] { delete vcs_create(0x426000); }),
            creator + "creation of class 'vcs_NoClass' is disabled or not implemented");
  EXPECT_EQ(errorText([] { delete vcs_create(0x426003); }),
            creator + "cannot create class of type number '4349955' class is not registred");
}

// Must run before anything else has called vcs_init, because it first expects an unregistered row.
// Neither a second vcs_init nor a direct call of the registration may replace the library pointer.
void InitTwiceRegistersOnce() {
  const ebs_ClassId& row = vcs_classIdArrG[1];
  EXPECT_EQ(row.libE, nullptr);
  vcs_init();
  const ebs_LibId* lib = row.libE;
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(evc_classIdArrG[1].libE, nullptr);  // the cue module first
  vcs_init();
  vcs_classRegistryInit();
  EXPECT_EQ(row.libE, lib);
}

// Other tests in this program initialise the module too, so in a shared process the null check
// would depend on the test order.
TEST(SearchTableTest, InitTwiceRegistersOnce) {
  base::testing::ExpectInFreshProcess(InitTwiceRegistersOnce);
}

// A new entry goes behind those of equal or greater similarity, and the last one falls off. With
// 0.5 it lands behind index 11 and pushes out index 12.
TEST(SearchLogTest, InsertsBehindTiesAndDropsTheLast) {
  struct Case {
    float sim;
    std::vector<int32> idx;
    std::vector<float> sims;
  };
  // Start: (10, 0.9), (11, 0.5), (12, 0.3).
  const std::vector<Case> cases = {
      {0.95f, {7, 10, 11}, {0.95f, 0.9f, 0.5f}},
      {0.5f, {10, 11, 7}, {0.9f, 0.5f, 0.5f}},  // behind its equal
      {0.4f, {10, 11, 7}, {0.9f, 0.5f, 0.4f}},
      {0.3f, {10, 11, 12}, {0.9f, 0.5f, 0.3f}},  // a tie with the last stays out
      {0.1f, {10, 11, 12}, {0.9f, 0.5f, 0.3f}},
  };
  for (const Case& c : cases) {
    // The insertion edits the lists in place, so each case starts from new ones.
    std::vector<int32> idx = {10, 11, 12};
    std::vector<float> sims = {0.9f, 0.5f, 0.3f};
    vcs_RandomFlatCluster::log(7, c.sim, idx.data(), sims.data(), 3);
    EXPECT_EQ(idx, c.idx) << c.sim;
    EXPECT_EQ(sims, c.sims) << c.sim;
  }
  // With length 0 even a similarity above the stored one must leave the index as it is.
  int32 idx = 5;
  float sim = 0.0f;
  vcs_RandomFlatCluster::log(7, 1.0f, &idx, &sim, 0);  // an empty list
  EXPECT_EQ(idx, 5);
}

// A gallery of id cues 1..n compared with the probe (id 0) by a matrix.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override { e24_init(); }

  // The matrix has n + 1 rows because the probe takes id 0. Gallery entry i gets id i + 1 and
  // similarity simsA[i], so the indices a search returns are positions in simsA, not cue ids.
  // Emptying the gallery first allows a second call within one test.
  void gallery(const std::vector<float>& simsA) {
    const int32 n = int32(simsA.size());
    relatorE.size(n + 1);
    for (int32 i = 0; i < n; ++i) relatorE.set(0, i + 1, simsA[size_t(i)]);
    galleryE.size(0);
    for (int32 i = 0; i < n; ++i) {
      evc_IdCue cue;
      cue.idE = i + 1;
      galleryE.add(cue);
    }
  }

  evc_IdCue probeE;
  e24_MatrixRelator relatorE;
  ebs_ObjectArr galleryE;
  // Successive searches in a test share these two arrays, so a search must replace what the
  // previous one left.
  ebs_IntArr idxE;
  ebs_FloatArr simE;
};

// Entries 0 and 2 tie at 0.5. The earlier one ranks first, and with room for two results the later
// one is left out.
TEST_F(SearchTest, ExhaustiveKeepsTheBestInGalleryOrder) {
  gallery({0.5f, 0.9f, 0.5f, 0.2f});
  vcs_Exhaustive searcher;
  searcher.assign(galleryE, relatorE);
  struct Case {
    int32 size;
    std::vector<int32> idx;
    std::vector<float> sims;
  };
  const std::vector<Case> cases = {
      {2, {1, 0}, {0.9f, 0.5f}},  // gallery 2 equals the 2nd best: not taken
      {3, {1, 0, 2}, {0.9f, 0.5f, 0.5f}},
      {10, {1, 0, 2, 3}, {0.9f, 0.5f, 0.5f, 0.2f}},
      {0, {}, {}},
      {-3, {}, {}},  // a negative size searches for nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(searcher.search(probeE, c.size, idxE, simE), int32(c.idx.size()));
    EXPECT_EQ(values(idxE), c.idx) << c.size;
    EXPECT_EQ(values(simE), c.sims) << c.size;
  }

  // Nothing above the lowest float: the results keep their presets.
  gallery({kLowest, kLowest});
  searcher.assign(galleryE, relatorE);
  // The count is 2 although nothing was inserted, and the zeros are presets, not matches. The
  // clustered search differs: it presets -1 and cuts unfilled slots off.
  EXPECT_EQ(searcher.search(probeE, 2, idxE, simE), 2);
  EXPECT_EQ(values(idxE), std::vector<int32>({0, 0}));
  EXPECT_EQ(values(simE), std::vector<float>({kLowest, kLowest}));
}

TEST_F(SearchTest, ExhaustiveRefusals) {
  gallery({0.5f});
  vcs_Exhaustive searcher;
  EXPECT_EQ(errorText([&] { searcher.search(probeE, 1, idxE, simE); }),
            "ert_Error int32 vcs_Exhaustive::search( .... ):\n"
            "Relator missing. Call function 'assign' first.");
  searcher.assign(galleryE, relatorE);
  // Copies take neither the gallery nor the relator.
  vcs_Exhaustive copy(searcher);
  EXPECT_NE(errorText([&] { copy.search(probeE, 1, idxE, simE); }), "");
  // Equality holds although just one of the two has a gallery, so it does not cover the assigned
  // state.
  EXPECT_TRUE(copy == searcher);

  // A gallery entry that is no cue is refused and the old gallery stays.
  galleryE.add(ebs_IntArr());
  EXPECT_EQ(errorText([&] { searcher.assign(galleryE, relatorE); }),
            "ert_Error void vcs_Exhaustive::assign( const ebs_ObjectCollection& "
            "cueArrA, const evc_Relator& relatorA ):\ngallery entry 1 is no cue");
  // Five results are asked for and one comes back: the gallery in use is still the one with a
  // single cue, not the two entries just refused.
  EXPECT_EQ(searcher.search(probeE, 5, idxE, simE), 1);

  // Through the base reference the assignment compiles for a different searcher class, so the
  // mismatch can show only at run time.
  evc_Searcher& base = searcher;
  EXPECT_EQ(errorText([&] { base = vcs_RandomFlatCluster(); }),
            "ert_Error ebs_Object& vcs_Exhaustive::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vcs_RandomFlatCluster&' into "
            "'vcs_Exhaustive&'");
}

TEST_F(SearchTest, StoredForms) {
  // The exhaustive searcher has no parameters to store, so its text ends after the version.
  EXPECT_EQ(text(vcs_Exhaustive()), "vcs_Exhaustive vcs_Exhaustive version = 1.00\n");
  vcs_RandomFlatCluster searcher;
  searcher.randomSeedE = 7;
  searcher.clustersE = 12;
  // A quarter is exact in binary, so the value read back can be compared with plain equality, even
  // after the trip through text.
  searcher.searchDensityE = 0.25f;
  EXPECT_EQ(text(searcher),
            "vcs_RandomFlatCluster vcs_RandomFlatCluster version = 1.00\n"
            "random seed =    7\nclusters =       12\nsearch density = 0.25\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vcs_RandomFlatCluster back = roundTrip(searcher, kind);
    EXPECT_EQ(back.randomSeedE, 7u);
    EXPECT_EQ(back.clustersE, 12);
    EXPECT_EQ(back.searchDensityE, 0.25f);
  }
  // The right fields in the wrong order are refused: reading follows the order of writing and does
  // not look fields up by name.
  EXPECT_NE(errorText([] {
              kernel_testing::readText<vcs_RandomFlatCluster>(
                  "vcs_RandomFlatCluster vcs_RandomFlatCluster version = 1.00\n"
                  "clusters = 12\nrandom seed = 7\nsearch density = 0.25\n");
            }),
            "");
  // Version 1.01 differs from the 1.00 that is written, and that alone must stop the reading.
  EXPECT_NE(errorText([] {
              kernel_testing::readText<vcs_Exhaustive>(
                  "vcs_Exhaustive vcs_Exhaustive version = 1.01\n");
            }),
            "");
}

TEST_F(SearchTest, RandomFlatClusterNeedsThreads) {
  gallery({0.5f});
  vcs_RandomFlatCluster searcher;
  searcher.clustersE = 12;
  const std::string needs =
      ":\nThis function uses the Threads library.\nPlease make sure "
      "qvm_SDK_DISABLE_THREADS is not defined";
  EXPECT_EQ(errorText([&] { searcher.assign(galleryE, relatorE); }),
            "ert_Error void vcs_RandomFlatCluster::assign( const "
            "ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA )" + needs);
  // Checked again after the refusal to show that clusterStep throws before it touches the progress
  // value.
  float progress = 0.0f;
  EXPECT_EQ(errorText([&] { searcher.clusterStep(&progress); }),
            "ert_Error int32 vcs_RandomFlatCluster::clusterStep()" + needs);
  EXPECT_EQ(progress, 0.0f);
  kernel_testing::ByteOutStream out(esm_IO_ASCII);
  EXPECT_EQ(errorText([&] { searcher.saveClusterData(out); }),
            "ert_Error void vcs_RandomFlatCluster::saveClusterData( esm_OutStream& "
            "outA ) const" + needs);
  // No byte may be written before the refusal, or the stream would hold a broken fragment.
  EXPECT_EQ(out.bytes(), "");
  kernel_testing::ByteInStream in("", esm_IO_ASCII);
  EXPECT_EQ(errorText([&] { searcher.loadClusterData(in); }),
            "ert_Error void vcs_RandomFlatCluster::loadClusterData( esm_InStream& "
            "inA )" + needs);
  // The search itself has no thread refusal. It stops at the missing relator, because the refused
  // assign stored none.
  EXPECT_EQ(errorText([&] { searcher.search(probeE, 3, idxE, simE); }),
            "ert_Error int32 vcs_RandomFlatCluster::search( const evc_Cue& probeA, "
            "int32 sizeA, ebs_IntArr& idxArrA, ebs_FloatArr& simArrA ) const:\n"
            "relator missing ('assign' was not called)");
  // The refused calls must not disturb the parameters.
  EXPECT_EQ(searcher.clustersE, 12);
}

// Cluster data as a threaded build would leave it.
class ClusteredSearcher : public vcs_RandomFlatCluster {
 public:
  // Assigns the gallery member directly, since the searcher's own assign throws. Nothing is
  // checked here, so broken arrays reach the search as given. clustersE is not set: the caller
  // must do it, because the number of visited clusters derives from it.
  void data(const ebs_ObjectCollection& galleryA, const evc_Relator& relatorA,
            int32 centresA, std::initializer_list<int32> orderA,
            std::initializer_list<int32> rangeA) {
    galleryE.assign(galleryA, relatorA);
    centresE = centresA;
    orderE = kernel_testing::make<ebs_IntArr>(orderA);
    rangeE = kernel_testing::make<ebs_IntArr>(rangeA);
  }
  void ready(bool readyA) { readyE = readyA; }
};

// Shows the price of a partial search: entry 1 is the best match at 0.9, but its centre scores
// just 0.3 against 0.6 for the other, so a low density misses it.
TEST_F(SearchTest, ClusteredSearchVisitsTheBestClusters) {
  // Centres 0 and 3; cluster 0 holds 1 and 2, cluster 1 holds 4 and 5.
  gallery({0.3f, 0.9f, 0.1f, 0.6f, 0.7f, 0.2f});
  ClusteredSearcher searcher;
  searcher.clustersE = 2;
  // The first two order entries are the centres 0 and 3. The ranges 2 to 4 and 4 to 6, ends
  // excluded, then give the members 1, 2 and 4, 5.
  searcher.data(galleryE, relatorE, 2, {0, 3, 1, 2, 4, 5}, {2, 4, 6});
  struct Case {
    float density;
    int32 size;
    std::vector<int32> idx;
    std::vector<float> sims;
  };
  // Density 0.5 times 2 clusters visits one cluster, that of centre 3. Its members score 0.7 and
  // 0.2 and join the centres at 0.6 and 0.3, which makes four candidates in all. Density 9 would
  // ask for 18 clusters and is capped at 2.
  const std::vector<Case> cases = {
      {0.5f, 3, {4, 3, 0}, {0.7f, 0.6f, 0.3f}},  // the best centre's cluster
      {0.0f, 3, {4, 3, 0}, {0.7f, 0.6f, 0.3f}},  // at least one cluster
      {1.0f, 3, {1, 4, 3}, {0.9f, 0.7f, 0.6f}},
      {9.0f, 3, {1, 4, 3}, {0.9f, 0.7f, 0.6f}},  // at most every cluster
      {0.5f, 6, {4, 3, 0, 5}, {0.7f, 0.6f, 0.3f, 0.2f}},  // fewer found
      {0.5f, 0, {}, {}},
  };
  for (const Case& c : cases) {
    // The density is read at each search, so it can change without new cluster data.
    searcher.searchDensityE = c.density;
    EXPECT_EQ(searcher.search(probeE, c.size, idxE, simE), int32(c.idx.size()));
    EXPECT_EQ(values(idxE), c.idx) << c.density << " " << c.size;
    EXPECT_EQ(values(simE), c.sims) << c.density << " " << c.size;
  }
}

// Each broken set violates one condition of the consistency check, and the search must refuse it
// before following an index.
TEST_F(SearchTest, ClusteredSearchRefusesBrokenClusterData) {
  gallery({0.3f, 0.9f, 0.1f});
  // The comparison is exact, spelling included, so a change to the message in search needs the
  // same change here.
  const std::string mismatch =
      "ert_Error int32 vcs_RandomFlatCluster::search( const evc_Cue& probeA, "
      "int32 sizeA, ebs_IntArr& idxArrA, ebs_FloatArr& simArrA ) const:\n"
      "Index array mismatch (possibly incorrct cluster data loaded)";
  ClusteredSearcher searcher;
  searcher.searchDensityE = 1.0f;
  searcher.clustersE = 1;
  // The order array lists two entries while the gallery has three.
  searcher.data(galleryE, relatorE, 1, {0, 1}, {1, 2});  // order too short
  EXPECT_EQ(errorText([&] { searcher.search(probeE, 2, idxE, simE); }), mismatch);
  // The range ends at 4, but the order array has 3 entries.
  searcher.data(galleryE, relatorE, 1, {0, 1, 2}, {1, 4});  // range past order
  EXPECT_EQ(errorText([&] { searcher.search(probeE, 2, idxE, simE); }), mismatch);
  // Index 3 is one past the last gallery entry, 2.
  searcher.data(galleryE, relatorE, 1, {0, 1, 3}, {1, 3});  // no such template
  EXPECT_EQ(errorText([&] { searcher.search(probeE, 2, idxE, simE); }), mismatch);
  // Two clusters need three range values, the last one closing the second cluster.
  searcher.data(galleryE, relatorE, 2, {0, 1, 2}, {2, 3});  // a range missing
  EXPECT_EQ(errorText([&] { searcher.search(probeE, 2, idxE, simE); }), mismatch);
  // Intact data makes the same searcher work again, so the refusals above left nothing behind.
  searcher.data(galleryE, relatorE, 1, {0, 1, 2}, {1, 3});
  EXPECT_EQ(searcher.search(probeE, 2, idxE, simE), 2);
  // The cluster data is still intact, so the flag alone causes this refusal.
  searcher.ready(false);
  EXPECT_EQ(errorText([&] { searcher.search(probeE, 2, idxE, simE); }),
            "ert_Error int32 vcs_RandomFlatCluster::search( const evc_Cue& probeA, "
            "int32 sizeA, ebs_IntArr& idxArrA, ebs_FloatArr& simArrA ) const:\n"
            "Search engine is not ready for search; assignment and/or clustering "
            "missing");
}

}  // namespace
