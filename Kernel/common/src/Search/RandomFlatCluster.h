#ifndef KERNEL_COMMON_SRC_SEARCH_RANDOMFLATCLUSTER_H_
#define KERNEL_COMMON_SRC_SEARCH_RANDOMFLATCLUSTER_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Search/ClassRegistry.h"
#include "Kernel/common/src/Search/Exhaustive.h"
#include "Kernel/common/src/VisualCue/Searcher.h"

// Compares the probe with cluster centres and then with the members of the
// best clusters. Building or moving cluster data needs threads, which this
// build has not: assign, clusterStep and both cluster-data transfers refuse,
// so only the stored parameters and the search over present cluster data
// remain. Stored form: version 1.00, then "random seed", "clusters" and
// "search density".
class vcs_RandomFlatCluster
    : public vcs_SearcherFrame<vcs_RandomFlatCluster,
                               vcs_RANDOM_FLAT_CLUSTER_ID> {
 public:
  uint32 randomSeedE = 0;
  int32 clustersE = 0;
  float searchDensityE = 0.0f;

  vcs_RandomFlatCluster() {}
  vcs_RandomFlatCluster(const vcs_RandomFlatCluster& searcherA)
      : ert_RefCounter(), vcs_SearcherFrame() {
    operator=(searcherA);
  }
  explicit vcs_RandomFlatCluster(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vcs_RandomFlatCluster() override {}

  // The stored parameters only; no relator, gallery or cluster data.
  vcs_RandomFlatCluster& operator=(const vcs_RandomFlatCluster& searcherA) {
    evc_Searcher::operator=(static_cast<const evc_Searcher&>(searcherA));
    randomSeedE = searcherA.randomSeedE;
    clustersE = searcherA.clustersE;
    searchDensityE = searcherA.searchDensityE;
    return *this;
  }
  using vcs_SearcherFrame::operator=;

  void assign(const ebs_ObjectCollection& galleryA,
              const evc_Relator& relatorA) override;
  int32 clusterStep(float* progressA) override;
  using evc_Searcher::saveClusterData;
  using evc_Searcher::loadClusterData;
  void saveClusterData(esm_OutStream& outA) const override;
  void loadClusterData(esm_InStream& inA) override;
  // At most sizeA results, best first; a negative sizeA asks for none.
  int32 search(const evc_Cue& probeA, int32 sizeA, ebs_IntArr& idxArrA,
               ebs_FloatArr& simArrA) const override;

  // The list insertion the searches use (vcs_log).
  static void log(int32 indexA, float simA, int32* indicesA, float* simsA,
                  int32 lengthA) {
    vcs_log(indexA, simA, indicesA, simsA, lengthA);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  // Cluster data: centresE clusters whose centres are the first entries of
  // orderE; the members of cluster c are orderE[rangeE[c] .. rangeE[c+1]-1].
  // A threaded build fills them; here they stay empty.
  vcs_Gallery galleryE;
  int32 centresE = 0;
  ebs_IntArr orderE;
  ebs_IntArr rangeE;
  ebs_IntArr auxE;
  int32 aux1E = 0;
  int32 aux2E = 0;
  bool readyE = true;
};

#endif  // KERNEL_COMMON_SRC_SEARCH_RANDOMFLATCLUSTER_H_
