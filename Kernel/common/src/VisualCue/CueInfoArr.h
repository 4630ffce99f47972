#ifndef KERNEL_COMMON_SRC_VISUALCUE_CUEINFOARR_H_
#define KERNEL_COMMON_SRC_VISUALCUE_CUEINFOARR_H_

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/VisualCue/CueInfo.h"

// The cue infos of a gallery, record i for cue i, with the conversions to
// and from the older interface's id arrays (0-based, -1 meaning none).
// Equal to any cue-info array.
//
// Stored form, short version header 1.00: text "{", "size = n", the n
// records' stored forms each followed by an empty line, "}"; binary the
// int32 count and the records. A read array is complete or unchanged.
class evc_CueInfoArr : public ebs_Stored<evc_CueInfoArr, evc_CUE_INFO_ARR_ID>,
                       public ert_TmplArr<evc_CueInfo> {
 public:
  typedef ert_TmplArr<evc_CueInfo> Arr;
  using Arr::size;

  evc_CueInfoArr() {}
  evc_CueInfoArr(const evc_CueInfoArr& arrA) : ert_RefCounter(), ebs_Stored(), Arr() {
    operator=(arrA);
  }
  explicit evc_CueInfoArr(const ebs_Object& objectA) { operator=(objectA); }
  evc_CueInfoArr(const ebs_ObjectCollection& cuesA, const ebs_IntArr& idsA) {
    init(cuesA, idsA);
  }
  ~evc_CueInfoArr() override {}
  using ebs_Stored::operator=;

  virtual evc_CueInfoArr& operator=(const evc_CueInfoArr& arrA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(evc_CUE_INFO_ARR_ID);
  }
  // Removes all records.
  void free() override { deletePtrs(); }

  // cuesA.size() records with the cues of cuesA and in cluster ids idsA + 1.
  void init(const ebs_ObjectCollection& cuesA, const ebs_IntArr& idsA);
  // Record i's cue = object i (a cue, else none); a different size throws
  // ert_Error and changes nothing.
  void convertCuePtrFrom(const ebs_ObjectCollection& cuesA);
  // Record i's in cluster id = idsA[i] + 1; a different size throws.
  void convertInClusterIdFrom(const ebs_IntArr& idsA);
  // idsA[i] = (low 32 bits of record i's out cluster id) - 1; idsA is not
  // resized, and one shorter than the records throws ert_RangeError before
  // anything changes.
  void convertOutClusterIdTo(ebs_IntArr& idsA) const;
  // Records that had no cluster and received one.
  int32 assignedCues() const;
  // The indices of the records with (without) an in cluster id.
  void createIndexArrForValidInClusterId(ebs_IntArr& indexA) const;
  void createIndexArrForEmptyInClusterId(ebs_IntArr& indexA) const;
  // Each distinct id value (0 included) with the number of records that
  // have it, as ebs_IntObj counts keyed by the id.
  ebs_ObjectISet inClusterIdFrq() const;
  ebs_ObjectISet inAttractIdFrq() const;
  ebs_ObjectISet inRepelIdFrq() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_CUEINFOARR_H_
