#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_FUNCTIONS_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/SmallMat.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/Tensor/Vec.h"

class egp_SpatialGraph;
class ebs_ObjectList;

// Pose vectors are (tilt, pan, roll) in degrees: tilt turns about x, pan
// about y, roll about z. Convention 0 builds Rz(roll)·Ry(-pan)·Rx(-tilt),
// convention 1 Rz(roll)·Rx(-tilt)·Ry(-pan); any other value throws
// "<signature>:\nunhandled convention '<value>'".
enum vde_EulerConvention : int32 {
  vde_EULER_CONVENTION_0 = 0,
  vde_EULER_CONVENTION_1 = 1,
};

// The rotation of a pose vector. Angles within 0.0001 of a singular cosine
// are nudged off it first (a tilt whose cosine is below 0.0001, so every
// tilt beyond ±90°, shrinks by 0.01 %; a pan at ±90° moves outwards or
// inwards by 0.01 %), which keeps the matrices out of gimbal lock.
ets_Float3DMat vde_poseMat(const ets_Float3DVec& poseVecA,
                           vde_EulerConvention conventionA);
// The angles of a rotation: within ±90° for the tilt (convention 0) or the
// pan (convention 1) they are the ones poseMat was given. In gimbal lock
// only a sum or difference of two angles is fixed: the roll is then 0.
// Whatever the matrix, poseMat of the result gives it back.
ets_Float3DVec vde_poseVec(const ets_Float3DMat& poseMatA,
                           vde_EulerConvention conventionA);
// (tilt, pan, roll, scale): the scale times the pose rotation. Fewer than
// four values throw "<signature>:\nrigidVecA.size() < 4".
ets_Float3DMat vde_rigidMat(const ets_FloatVec& rigidVecA,
                            vde_EulerConvention conventionA);
// The angles of a scaled rotation and the cube root of its determinant as
// the scale (not a number for a mirroring matrix).
ets_FloatVec vde_rigidVec(const ets_Float3DMat& rigidMatA,
                          vde_EulerConvention conventionA);
// Negates the pan of a pose matrix in place.
void vde_mirrorPanAngle(ets_Float3DMat& matA, vde_EulerConvention conventionA);
// The pose of the face mirrored left to right: S·M·S with S = diag(-1, 1, 1).
void vde_mirrorPoseMat(ets_Float3DMat& matA);

// Box vectors: (x, y, s) is a box's upper-left corner and the scale of a
// widthA x heightA pattern; the centre form holds the centre instead. The
// halves are integer halves.
ets_Float3DVec vde_convertRdsVec(const ets_Float3DVec& vecA, int32 widthA,
                                 int32 heightA);
ets_Float3DVec vde_convertUlsVec(const ets_Float3DVec& vecA, int32 widthA,
                                 int32 heightA);
// The box vector seen through a 2D affine transform: the scale divided by
// the square root of the transform's determinant (when positive), the
// corner moved back by the translation at that scale.
ets_Float3DVec vde_convertUlsVec(const ets_Float3DVec& vecA,
                                 const ets_Float2DAlt& altA);

// Overlap removal on parallel arrays (boxes, activities and optional
// companions): the strongest entry stays, every weaker entry whose box
// overlaps it by more than fracA of the smaller area goes; the kept entries
// come out strongest first. fracA >= 1 keeps everything as it is. Returns
// the new count. All arrays must be as long as the box array (a shorter one
// throws and nothing changes).
int32 vde_removeOverlaps(float fracA, int32 widthA, int32 heightA,
                         ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA);
int32 vde_removeOverlaps(float fracA, int32 widthA, int32 heightA,
                         ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                         ebs_FloatArr& floatArrA);
int32 vde_removeOverlaps(float fracA, int32 widthA, int32 heightA,
                         ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                         ebs_FloatArr& floatArrA, ebs_IntArr& intArrA);
// Clusters of boxes overlapping their strongest member: indexArrA the
// entries cluster by cluster, sizeArrA the member counts; returns the
// number of clusters. fracA >= 1 gives one cluster per entry.
int32 vde_cluster(float fracA, int32 widthA, int32 heightA,
                  const ets_Float3DVecArr& ulsArrA, const ebs_FloatArr& actArrA,
                  ebs_IntArr& indexArrA, ebs_IntArr& sizeArrA);

// The x-y distance of the nodes id1A and id2A; -1 when either is missing
// (equal ids never find a second node).
float vde_refDistance(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A);
// Replaces the last nA objects of the list by fresh copies of themselves.
void vde_defragment(ebs_ObjectList& listA, int32 nA);
// The weighted mean of the graphs whose weight lies within thresholdA of
// the largest (graphs without a node of an id do not count for it); returns
// the mean weight of the graphs taken (0 when none). Graph j is element j
// of graphsA, which must be a spatial graph for every weight.
float vde_mergeGraphs(ebs_ObjectCollection& graphsA, ebs_FloatArr weightsA,
                      float thresholdA, egp_SpatialGraph& outGraphA);

// Appends one element: a full (or borrowed) block is first replaced by one
// of twice the count (1 for an empty array), keeping the elements, whatever
// the exact-size flag says; the value may be an element of the array.
template <class T>
void vde_appendGrowing(ert_TmplArr<T>& arrA, const T& valueA) {
  const T value = valueA;
  const int32 n = arrA.sizeE;
  if (n >= arrA.allocatedSizeE) {
    const bool shrink = arrA.shrinkE;
    arrA.shrinkE = false;
    arrA.size(n > 0 ? 2 * n : 1, true);
    arrA.shrinkE = shrink;
  }
  arrA.sizeE = n + 1;
  arrA.arrPtrE[n] = value;
}

// Appends one vector, doubling a full allocation.
void vde_add(ets_Float3DVecArr& arrA, const ets_Float3DVec& vecA);
void vde_add(ets_Float2DVecArr& arrA, const ets_Float2DVec& vecA);
void vde_add(ets_Int2DVecArr& arrA, const ets_Int2DVec& vecA);

// The first three values (missing ones 0).
ets_Float3DVec vde_float3DVec(const ets_FloatVec& vecA);
ets_FloatVec vde_floatVec(const ets_Float3DVec& vecA);

// The overlap test of the detection lists: the intersection of the two
// boxes is larger than fracA times the smaller box area.
bool vde_overlap(const ets_Float3DVec& aA, const ets_Float3DVec& bA,
                 float fracA, float widthA, float heightA);

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_FUNCTIONS_H_
