#ifndef KERNEL_COMMON_SRC_CLUSTERING_CUEINFOBASE_H_
#define KERNEL_COMMON_SRC_CLUSTERING_CUEINFOBASE_H_

#include "Kernel/common/src/Basic/Int64Arr.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Clustering/CueInfo.h"
#include "Kernel/common/src/Runtime/TmplArr.h"

class evc_CueInfoArr;

// The working table of a clustering call: one record per included template
// of the caller's cue-info array, with dense indices for the caller's ids.
// After create: a record's id is the position of its in-cluster id among
// the keys of the id-frequency set (-1 for id 0); records of one repel
// group are contiguous, the groups ascend, the records without a group come
// last, and each block keeps the caller's order. The relator is held by a
// pointer, neither owned nor stored. Any table equals any other.
//
// Stored form (vcr_CueInfoBase version = 1.00): text "{", "src id frq =" and
// the set (optional on reading), "size =" and the count, the records, "}";
// binary the set, the int32 count and the records. Records are gathered
// before the table changes.
class vcr_CueInfoBase : public ebs_Stored<vcr_CueInfoBase, vcr_CUE_INFO_BASE_ID>,
                        public ert_TmplArr<vcr_CueInfo> {
 public:
  typedef ert_TmplArr<vcr_CueInfo> Arr;
  static const int32 kVersion = 100;
  using Arr::arrPtrE;
  using Arr::size;
  using Arr::sizeE;

  // Per distinct non-zero in-cluster id of the caller's whole array: the
  // number of templates carrying it (ebs_IntObj values), keys ascending.
  ebs_ObjectISet srcIdFrqE;
  const evc_Relator* relatorPtrE = nullptr;

  vcr_CueInfoBase() {}
  vcr_CueInfoBase(const vcr_CueInfoBase& baseA) : ert_RefCounter(), ebs_Stored(), Arr() {
    operator=(baseA);
  }
  explicit vcr_CueInfoBase(const ebs_Object& objectA) { operator=(objectA); }
  ~vcr_CueInfoBase() override {}

  virtual vcr_CueInfoBase& operator=(const vcr_CueInfoBase& baseA);
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcr_CUE_INFO_BASE_ID);
  }
  void free() override { Arr::deletePtrs(); }

  // Builds the table from the caller's array (set the relator first); ends
  // with checkConsistency().
  void create(const evc_CueInfoArr& cueInfoArrA, vcr_IdInclusionMode modeA);
  // Throws on a missing relator or template, or repel indices out of order.
  void checkConsistency() const;
  // Writes a line to eout for every cluster holding two or more members of
  // one repel group.
  void checkRepelConsistency() const;
  // Whether cluster clusterA already holds a member that repels record
  // indexA (searching record indexA's repel group only).
  bool clusterRepelsIndexedInfo(int32 clusterA, int32 indexA) const;
  // The contiguous repel group of record indexA; false without one.
  bool repelRange(int32 indexA, int32& firstA, int32& sizeA) const;
  bool repelling() const;
  // The largest cluster index, -1 for none.
  int32 maxId() const;
  // The number of distinct cluster indices of 0 or more.
  int32 clusters() const;
  // The first offset (at least 1) at which gA + 2 consecutive ids are free
  // of the caller's in-cluster ids.
  int64 newIdOffset(int64 gA) const;
  // Position i: the caller's in-cluster id of cluster index i.
  void getIdMap(ebs_Int64Arr& idMapA) const;
  // Throws for a cluster index outside the map or mapped to 0.
  void testIdMap(const ebs_Int64Arr& idMapA) const;
  uint32 hash() const;
  // The relator in a form that can be stored: empty without one, an SDK
  // relator for an external relator, else a copy.
  ebs_ObjectRef streamableRelator() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_CUEINFOBASE_H_
