#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_DETINFO_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_DETINFO_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Tensor/SmallMat.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

// One detection: the box (upper-left corner x, y and the scale s of the
// detector's w x h pattern, so the box spans x .. x + s·w and y .. y + s·h),
// the head angles in degrees, the activity (larger is stronger; only
// activities above 0 are detections), the index of the detector's reference
// graph and the number of raw hits merged into it.
//
// Stored form (version 1.00): text "uls =  ", "tilt = ", "pan =  ", "roll = ",
// "act =  ", "gdx =  ", "hit =  " lines; binary the vector, four floats and
// two int32. As kernel objects all records compare equal.
class vde_DetInfo : public ebs_Stored<vde_DetInfo, vde_DET_INFO_ID> {
 public:
  static const int32 kVersion = 100;

  ets_Float3DVec ulsE;
  float tiltE = 0;
  float panE = 0;
  float rollE = 0;
  float actE = 0;
  int32 gdxE = 0;
  int32 hitE = 1;

  vde_DetInfo() : ulsE(0, 0, 0) {}
  // Activity second, before the angles: detectors report a raw hit as
  // (position, activity, 0, 0, 0, 0, 1).
  vde_DetInfo(const ets_Float3DVec& ulsA, float actA, float tiltA, float panA,
              float rollA, int32 gdxA, int32 hitA)
      : ulsE(ulsA), tiltE(tiltA), panE(panA), rollE(rollA), actE(actA),
        gdxE(gdxA), hitE(hitA) {}
  explicit vde_DetInfo(const ebs_Object& objectA) { operator=(objectA); }
  ~vde_DetInfo() override {}

  vde_DetInfo& operator=(const vde_DetInfo& infoA) = default;
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_DET_INFO_ID);
  }
  void free() override {}

  // The rotation of (tilt, pan, roll).
  ets_Float3DMat poseMat(vde_EulerConvention conventionA) const {
    return vde_poseMat(ets_Float3DVec(tiltE, panE, rollE), conventionA);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The list every detector fills. The geometric operations take the
// detector's pattern width and height; two boxes overlap when their
// intersection is larger than fracA times the smaller area.
//
// Stored form (version 1.00): text "size = n" and each record's whole form
// on a line; binary the count and the records. A list is read all or
// nothing.
class vde_DetInfoArr : public ert_TmplArr<vde_DetInfo>,
                       public ebs_Stored<vde_DetInfoArr, vde_DET_INFO_ARR_ID> {
 public:
  static const int32 kVersion = 100;
  typedef ert_TmplArr<vde_DetInfo> Arr;
  using ebs_Stored::pid;
  using ebs_Object::write;
  using ebs_Object::read;

  vde_DetInfoArr() {}
  vde_DetInfoArr(const vde_DetInfoArr& arrA)
      : ert_RefCounter(), Arr(arrA), ebs_Stored() {}
  explicit vde_DetInfoArr(const ebs_Object& objectA) { operator=(objectA); }
  ~vde_DetInfoArr() override {}

  vde_DetInfoArr& operator=(const vde_DetInfoArr& arrA) {
    Arr::operator=(arrA);
    return *this;
  }
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_DET_INFO_ARR_ID);
  }
  void free() override { Arr::deletePtrs(); }

  vde_DetInfoArr& add(const vde_DetInfo& infoA) {
    addElement(infoA);
    return *this;
  }
  // A list added to itself appears twice.
  vde_DetInfoArr& add(const vde_DetInfoArr& arrA);

  // Indices by activity: ascending for 0, descending for 1 (the heap sort's
  // order on ties), unsorted for anything else.
  ebs_IntArr indexArrSorted(ebs_SortDir dirA) const;
  // Keeps the strongest of overlapping records (the earlier one on ties),
  // sorted strongest first; a removed record gives its hits to the keeper
  // when both have the same graph index and roll. fracA >= 1 leaves the list
  // as it is. Returns the new count.
  int32 removeOverlaps(float fracA, int32 widthA, int32 heightA);
  // The same, removing only records whose pan and tilt equal the keeper's.
  int32 removeOverlapsOfSamePanTilt(float fracA, int32 widthA, int32 heightA);
  // Clusters of records overlapping their strongest member: indexArrA the
  // records cluster by cluster, sizeArrA the member counts; returns the
  // number of clusters.
  int32 createClusters(float fracA, int32 widthA, int32 heightA,
                       ebs_IntArr& indexArrA, ebs_IntArr& sizeArrA) const;
  // Keeps, in order, the records with at least limitA hits.
  int32 removeBelowHitLimit(int32 limitA);

  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  int32 removeOverlapsIf(float fracA, int32 widthA, int32 heightA,
                         bool samePanTiltA);
};

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_DETINFO_H_
