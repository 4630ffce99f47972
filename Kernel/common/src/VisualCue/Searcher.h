#ifndef KERNEL_COMMON_SRC_VISUALCUE_SEARCHER_H_
#define KERNEL_COMMON_SRC_VISUALCUE_SEARCHER_H_

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// Prepares a gallery for fast search (assign, then clusterStep until done,
// or loadClusterData) and returns the best gallery entries for a probe.
// The base has nothing to build and refuses to assign and search; its
// cluster data is empty. Stored as its class header; equal to any searcher.
class evc_Searcher : public ebs_Stored<evc_Searcher, evc_SEARCHER_ID> {
 public:
  evc_Searcher() {}
  evc_Searcher(const evc_Searcher& searcherA)
      : ert_RefCounter(), ebs_Stored(searcherA) {}
  ~evc_Searcher() override {}
  using ebs_Stored::operator=;

  virtual evc_Searcher& operator=(const evc_Searcher&) { return *this; }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(evc_SEARCHER_ID);
  }
  virtual void assign(const ebs_ObjectCollection& galleryA,
                      const evc_Relator& relatorA);
  // Reports 1 through progressA when given; returns 0.
  virtual int32 clusterStep(float* progressA);
  virtual void saveClusterData(esm_OutStream& outA) const;
  virtual void loadClusterData(esm_InStream& inA);
  // At most sizeA best matches, best first, into idxArrA and simArrA; the
  // number found.
  virtual int32 search(const evc_Cue& probeA, int32 sizeA, ebs_IntArr& idxArrA,
                       ebs_FloatArr& simArrA) const;

  // The cluster data in a file of the given kind (created or emptied), and
  // back from a file of either kind.
  void saveClusterData(const char* fileA, esm_IOType typeA) const;
  void loadClusterData(const char* fileA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_SEARCHER_H_
