#ifndef KERNEL_COMMON_SRC_FACETOPOLOGY_DETECTION_H_
#define KERNEL_COMMON_SRC_FACETOPOLOGY_DETECTION_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceTopology/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// 2D landmark detections for a fixed list of node ids: per node index any
// number of detections, five floats each (x, y and the precision p11, p12,
// p22, the inverse of the position's covariance). A detection's weight in
// every isotropic quantity is (p11 + p22) / 2. Node indices given to the
// operations are checked (ert_RangeError). Any two records compare equal.
//
// Stored form 1.00: "id arr =     ", "det arr =    ", "detections = ",
// "positions =  " in a keyed block. A stored record whose lists do not
// match its ids (one list per id, five floats a detection) is refused and
// the record keeps what it had.
class vtp_Detection : public ebs_Stored<vtp_Detection, vtp_DETECTION_ID> {
 public:
  ebs_IntArr idArrE;
  ets_FloatVecArr detArrE;
  int32 detectionsE = 0;
  int32 positionsE = 0;

  vtp_Detection() {}
  explicit vtp_Detection(const ebs_IntArr& idArrA) { create(idArrA); }
  vtp_Detection(const ebs_IntArr& idArrA, const egp_SpatialGraph& graphA,
                float stdDevA) {
    create(idArrA, graphA, stdDevA);
  }
  vtp_Detection(const vtp_Detection& detectionA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(detectionA);
  }
  explicit vtp_Detection(const ebs_Object& objectA) { operator=(objectA); }
  ~vtp_Detection() override {}

  vtp_Detection& operator=(const vtp_Detection& detectionA);
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vtp_DETECTION_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  int32 size() const { return idArrE.size(); }

  // One empty list per id.
  void create(const ebs_IntArr& idArrA);
  // Every list emptied, both counts 0.
  void reset();
  // Empties the list of the first node with the id (none: nothing).
  void resetId(int32 idA);
  void addPrec(int32 indexA, float xA, float yA, float p11A, float p12A,
               float p22A);
  // The precision is the inverse of the covariance; a singular covariance
  // adds nothing.
  void addCov(int32 indexA, float xA, float yA, float c11A, float c12A,
              float c22A);
  // Appends the other record's lists to the lists of the same ids.
  void add(const vtp_Detection& detectionA);
  // One detection per graph node whose id is listed, with the isotropic
  // precision 1 / stdDev^2 (0 for a non-positive stdDev).
  void create(const ebs_IntArr& idArrA, const egp_SpatialGraph& graphA,
              float stdDevA);
  void add(const egp_SpatialGraph& graphA, float stdDevA);
  void mapNodeIds(const ebs_ObjectISet& mapA);

  // The weighted mean position (the weighted sum when the weights do not
  // add up to a positive value).
  ets_Float2DVec pos(int32 indexA) const;
  // The sums of p11, p12 and p22.
  ets_Float3DVec prec(int32 indexA) const;

  // x -> A x + t; precisions P -> A^-T P A^-1.
  void transform(const ets_Float2DAlt& altA);
  // x -> width - x, p12 -> -p12.
  void mirrorX(int32 widthA);

  // The detections' terms of the topology fit's systems (node index i of
  // the record is node index i of the topology); z entries stay untouched.
  void addToTensionMat(ets_FloatMat& matA) const;
  void addToTensionVec(ets_FloatVec& vecA) const;
  void addToIsotropicMat(ets_FloatMat& matA) const;
  void addToIsotropicVec(ets_FloatVec& vecA) const;
  void createIsotropicVec(ets_FloatVec& xA, ets_FloatVec& yA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void checkIndex(int32 indexA, const char* signatureA) const;
};

#endif  // KERNEL_COMMON_SRC_FACETOPOLOGY_DETECTION_H_
