#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_LOCALSCANINFO_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_LOCALSCANINFO_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"

class vbf_LocalScanner;

// One node's record of a level-by-level filtering: level 0 keeps every
// window of the region with a positive activity as a candidate; each later
// level re-scores the survivors and drops those at 0 or below. The best is
// the highest activity among the candidates scored at the deepest level
// reached (so the first candidate scored at a new level always becomes the
// best, whatever its activity).
//
// Stored form (version 1.00): "idx arr =", "act arr =" (the arrays' own
// forms), "best idx =", "best act =", "best lvl =", "levels =", "best pos
// =", "weighted best position =".
class vbf_LocalScanInfo
    : public ebs_Stored<vbf_LocalScanInfo, vbf_LOCAL_SCAN_INFO_ID> {
 public:
  static const int32 kVersion = 100;

  // The scan indices of the candidates alive, and their level-0 activities.
  ebs_IntArr idxArrE;
  ebs_FloatArr actArrE;
  int32 bestIdxE = 0;
  float bestActE = -1.0f;
  int32 bestLvlE = 0;
  int32 levelsE = 0;
  // A window centre in the coordinates of the scanner's assigned image.
  ets_Float2DVec bestPosE;
  // The position is the activity-weighted mean of the candidates.
  bool weightedBestPositionE = false;

  vbf_LocalScanInfo() {}
  vbf_LocalScanInfo(const vbf_LocalScanInfo& infoA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(infoA);
  }
  explicit vbf_LocalScanInfo(const ebs_Object& objectA) { operator=(objectA); }
  ~vbf_LocalScanInfo() override {}

  virtual vbf_LocalScanInfo& operator=(const vbf_LocalScanInfo& infoA);
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vbf_LOCAL_SCAN_INFO_ID);
  }
  void free() override {}

  // A new node: no candidates, best act the lowest float, levels 1.
  void reset();
  // A level-0 window.
  void update(int32 indexA, float actA);
  // Candidate jA's activity at a later level; an index outside the
  // candidates throws ert_RangeError.
  void update(int32 levelA, int32 jA, float actA);
  // Ends a level: drops the candidates that failed, sets best pos.
  void closeLevel(int32 levelA, const vbf_LocalScanner& scannerA);
  // Best act when positive; otherwise (best act + best lvl + 1) / levels - 1,
  // higher the further the candidates got.
  float act() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_LOCALSCANINFO_H_
