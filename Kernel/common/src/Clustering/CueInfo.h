#ifndef KERNEL_COMMON_SRC_CLUSTERING_CUEINFO_H_
#define KERNEL_COMMON_SRC_CLUSTERING_CUEINFO_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Clustering/ClassRegistry.h"

class evc_Cue;
class evc_Relator;

// Which templates of a caller's cue-info array enter a working table.
enum vcr_IdInclusionMode : int32 {
  vcr_ALL_IDS = 0,
  vcr_EMPTY_IDS = 1,  // in-cluster id 0: not yet clustered
  vcr_VALID_IDS = 2   // in-cluster id not 0
};

// The working record of one template in a clustering table: dense cluster,
// repel and attract indices (-1 for none) in place of the caller's 64-bit
// ids, the position in the caller's array, and the working values of the
// clustering algorithms. The template is held by a pointer, neither owned
// nor stored. Any record equals any other.
//
// Stored form (vcr_CueInfo version = 1.00): a keyed block of "id",
// "density", "pool to cluster sim", "best sim", "best idx", "repel id",
// "attract id", "source index", "confidence" (any order, the last wins);
// binary the nine values in that order.
class vcr_CueInfo : public ebs_Stored<vcr_CueInfo, vcr_CUE_INFO_ID> {
 public:
  static const int32 kVersion = 100;

  int32 idE = -1;
  float densityE = 0;
  // -1.0 marks a template that is already a cluster member.
  float poolToClusterSimE = 0;
  float bestSimE = 0;
  int32 bestIdxE = -1;
  int32 repelIdE = -1;
  int32 attractIdE = -1;
  int32 sourceIndexE = -1;
  float confidenceE = 0;
  const evc_Cue* cuePtrE = nullptr;

  vcr_CueInfo() {}
  vcr_CueInfo(const vcr_CueInfo& infoA) : ert_RefCounter(), ebs_Stored() {
    operator=(infoA);
  }
  explicit vcr_CueInfo(const ebs_Object& objectA) { operator=(objectA); }
  ~vcr_CueInfo() override {}

  // All ten fields, the template pointer shallowly.
  virtual vcr_CueInfo& operator=(const vcr_CueInfo& infoA);
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcr_CUE_INFO_ID);
  }
  void free() override {}

  // Clears the working values (density, pool-to-cluster and best
  // similarity, best index); the rest stays.
  void reset();
  // A shared attract group: the relator's similarity + 1.0; else a shared
  // repel group: 0.0 without asking the relator; else the relator's
  // similarity (this record's template first).
  float sim(const evc_Relator& relatorA, const vcr_CueInfo& otherA) const;
  // Not within a shared attract group, and in the same repel group.
  bool repels(const vcr_CueInfo& otherA) const;
  // Digests of the indices, of the template's words, and of both.
  uint32 infoHash() const;
  uint32 tmplHash() const;
  uint32 hash() const;
  // The template in a form that can be stored: empty without one, an SDK
  // cue for a template in caller memory, else a copy.
  ebs_ObjectRef streamableCue() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_CUEINFO_H_
