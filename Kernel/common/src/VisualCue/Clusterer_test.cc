/*
 * Checks the base clusterer's refusals, the older collection form's path through cue infos, and
 * the base searcher's empty behaviour. Two small clusterers serve as probes: one counts how often
 * the info form is reached and then lets the base refuse, the other hands out ids by a fixed rule,
 * so that the shift between the two id forms shows in the result. The fixture calls e28_init() and
 * gives each test three cues and a relator. Many error texts are compared in full, so a changed
 * message has to be changed here too.
 */
#include <fstream>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"
#include "Kernel/common/src/VisualCue/Searcher.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::values;

// The base clusterer, made concrete; it counts the cue-info calls.
class BaseClusterer : public evc_Clusterer {
 public:
  // Mutable because the const createClusters has to count.
  mutable int calls = 0;
  // Pure virtual in the base, so it needs a body for the class to be instantiated; the tests here
  // do not call it.
  int32 createClusterSubSet(const ebs_ObjectCollection&, const evc_Relator&,
                            int32, ebs_IntArr&) const override {
    return 0;
  }
  using evc_Clusterer::createClusters;
  // Overriding one createClusters overload hides the other, hence the using declaration above;
  // without it the tests could not call the collection form on this type.
  int32 createClusters(const evc_Relator& relatorA, float thrA,
                       evc_CueInfoArr& infosA) const override {
    // Counted before the base throws, so a test can tell whether a call got as far as the info
    // form.
    ++calls;
    return evc_Clusterer::createClusters(relatorA, thrA, infosA);
  }
};

// Puts every cue without a cluster into cluster 9, the others keep theirs.
class NineClusterer : public BaseClusterer {
 public:
  using evc_Clusterer::createClusters;
  int32 createClusters(const evc_Relator&, float, evc_CueInfoArr& infosA) const override {
    for (int32 i = 0; i < infosA.size(); ++i) {
      // In cluster id 0 is "none" here. Ids {-1, 0, 4} arrive as {0, 1, 5} and leave as {9, 1, 5}.
      infosA[i].outClusterIdE = infosA[i].inClusterIdE == 0 ? 9 : infosA[i].inClusterIdE;
    }
    return infosA.size();
  }
};

class ClustererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e28_init();
    for (int32 v : {1, 2, 3}) cues.add(e28_FixedCue(11, v));
  }
  ebs_ObjectArr cues;
  evc_Relator relator;
};

TEST_F(ClustererTest, BaseHasNoSettingsAndRefusesToCluster) {
  BaseClusterer clusterer;
  EXPECT_FALSE(clusterer.supportsCueInfoInterface());
  EXPECT_EQ(clusterer.getThreads(), 1);
  EXPECT_EQ(clusterer.getMemoryLimit(), -1);
  EXPECT_EQ(clusterer.getEfficiency(), -1.0f);
  for (int32 threads : {1, 0, -5}) clusterer.setThreads(threads);
  clusterer.setMemoryLimit(-1);
  EXPECT_EQ(errorText([&] { clusterer.setThreads(2); }),
            "ert_Error void evc_Clusterer::setThreads( int32 threadsA ):\n"
            "Clusterer evc_Clusterer only supports one thread.\n");
  EXPECT_EQ(errorText([&] { clusterer.setMemoryLimit(0); }),
            "ert_Error void evc_Clusterer::setMemoryLimit( int64 bytesA ):\n"
            "Specifying a memory limit is not supported in evc_Clusterer.\n");
  EXPECT_EQ(errorText([&] { clusterer.setMinEfficiency(0.5f); }),
            "ert_Error void evc_Clusterer::setMinEfficiency( float efficiencyA "
            "):\nFunction is not supported in evc_Clusterer\n");
  // The null pointer does not matter: the base throws whatever the argument is.
  EXPECT_NE(errorText([&] { clusterer.setProcessor(nullptr); })
                .find("does not support external processing"),
            std::string::npos);

  ebs_IntArr ids = make<ebs_IntArr>({-1, 0, 4});
  // 0 is the smallest refused cluster size. The call count of 0 below shows that the refusal came
  // before the info form was tried.
  EXPECT_EQ(errorText([&] { clusterer.createClusters(cues, relator, ids, 0.5f, 0); }),
            "ert_Error int32 evc_Clusterer::createClusters( const "
            "ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA, "
            "ebs_IntArr& idArrA, float thrA = -1, int32 maxClusterSizeA = -1 ) "
            "const: maxClusterSizeA >= 0 is not supported in evc_Clusterer\n");
  EXPECT_EQ(clusterer.calls, 0);
  // The defaults pass the size check, so this refusal comes from the info form and carries that
  // overload's signature.
  EXPECT_EQ(errorText([&] { clusterer.createClusters(cues, relator, ids); }),
            "ert_Error int32 evc_Clusterer::createClusters( const evc_Relator& "
            "relatorA, float thrA, evc_CueInfoArr& cueInfoArrA ) const:\nThis "
            "function is not supported by the current clusterer module "
            "(evc_Clusterer).\nYou might want to check for a newer module "
            "version.\n");
  EXPECT_EQ(clusterer.calls, 1);
  // The exception skipped the copy back, so the ids are those that went in.
  EXPECT_EQ(values(ids), (std::vector<int32>{-1, 0, 4}));
  evc_CueInfoArr infos;
  EXPECT_NE(errorText([&] { clusterer.mergeClusters(relator, 0.5f, infos); })
                .find("evc_Clusterer::mergeClusters"),
            std::string::npos);
  EXPECT_NE(errorText([&] { clusterer.assignClusters(cues, relator, ids, 0.5f); })
                .find("evc_Clusterer::assignClusters"),
            std::string::npos);
}

TEST_F(ClustererTest, OlderFormRunsThroughCueInfos) {
  NineClusterer clusterer;
  ebs_IntArr ids = make<ebs_IntArr>({-1, 0, 4});
  EXPECT_EQ(clusterer.createClusters(cues, relator, ids), 3);
  // {9, 1, 5} less one: the cue without a cluster lands in 8 and the others get their own ids
  // back.
  EXPECT_EQ(values(ids), (std::vector<int32>{8, 0, 4}));
  // One id for three cues: both must agree in number.
  ebs_IntArr wrong = make<ebs_IntArr>({-1});
  EXPECT_NE(errorText([&] { clusterer.createClusters(cues, relator, wrong); }).find("size mismatch"),
            std::string::npos);
  // Equality asks only whether the other object is a clusterer, so two different classes compare
  // equal.
  EXPECT_TRUE(clusterer == BaseClusterer());
  evc_ClusterRelator* none = nullptr;
  EXPECT_EQ(relator.clusterRelatorPtr(), none);
}

TEST_F(ClustererTest, BaseSearcherBuildsNothingAndStoresNothing) {
  evc_Searcher searcher;
  // The progress pointer may be null; the second call shows that a given one is set to 1.
  EXPECT_EQ(searcher.clusterStep(nullptr), 0);
  float progress = 0.0f;
  EXPECT_EQ(searcher.clusterStep(&progress), 0);
  EXPECT_EQ(progress, 1.0f);
  ebs_IntArr idx;
  ebs_FloatArr sims;
  EXPECT_EQ(errorText([&] { searcher.search(e28_FixedCue(), 3, idx, sims); }),
            "ert_Error int32 evc_Searcher::search( const evc_Cue& probeA, int32 "
            "sizeA,\tebs_IntArr& idxArrA, ebs_FloatArr& simArrA ) const:\n"
            "function is not implemented in evc_Searcher");
  EXPECT_EQ(errorText([&] { searcher.assign(cues, relator); }),
            "ert_Error void evc_Searcher::assign( const ebs_ObjectCollection& "
            "cueArrA, const evc_Relator& relatorA ):\nfunction is not "
            "implemented in evc_Searcher");
  kernel_testing::TempDir dir;
  const std::string file = dir.file("clusters.bin");
  // Saving creates the file even though there is nothing to put in it, and loading that empty file
  // must not throw.
  searcher.saveClusterData(file.c_str(), esm_IO_BINARY);
  // Opened at its end, so tellg() gives the file size.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  ASSERT_TRUE(in.good());
  EXPECT_EQ(in.tellg(), 0);
  searcher.loadClusterData(file.c_str());
}

}  // namespace
