#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_FUNCTIONS_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"

class egp_SpatialGraph;
class ege_Cluster2D;

// Nearest integer (halves to even), kept to its low 16 bits as a signed
// value; values that are no number give 0. Scan-region corners and scan
// positions are rounded this way.
int32 vbf_round16(float valueA);

// The number of set bits of each byte value.
extern const uint8 vbf_bit8TblG[256];

// The number of set bits of a word: four table look-ups.
inline int32 vbf_bitSum32(uint32 wordA) {
  return vbf_bit8TblG[wordA & 0xFF] + vbf_bit8TblG[(wordA >> 8) & 0xFF] +
         vbf_bit8TblG[(wordA >> 16) & 0xFF] + vbf_bit8TblG[wordA >> 24];
}

// Appending to kernel arrays: a full block is replaced by one of twice the
// count (1 for an empty array), keeping the elements. The object form
// stores a clone.
void vbf_add(ebs_FloatArr& arrA, float valueA);
void vbf_add(ebs_IntArr& arrA, int32 valueA);
void vbf_add(ebs_ShortArr& arrA, int16 valueA);
void vbf_add(ebs_ByteArr& arrA, uint8 valueA);
void vbf_add(ets_Float3DVecArr& arrA, const ets_Float3DVec& vecA);
void vbf_add(ets_Float2DVecArr& arrA, const ets_Float2DVec& vecA);
void vbf_add(ets_Int2DVecArr& arrA, const ets_Int2DVec& vecA);
void vbf_add(ebs_ObjectArr& arrA, const ebs_Object& objectA);
// Every element of the second array, in order.
void vbf_add(ebs_FloatArr& arrA, const ebs_FloatArr& moreA);
void vbf_add(ebs_IntArr& arrA, const ebs_IntArr& moreA);
void vbf_add(ebs_ObjectArr& arrA, const ebs_ObjectArr& moreA);
// The value countA times.
void vbf_add(ebs_IntArr& arrA, int32 valueA, int32 countA);

// Scales the array to an L1 norm of 1 and returns the factor (0 for an
// empty or all-zero array, which stays as it is).
float vbf_normalize(ebs_FloatArr& arrA);

// The x-y distance of the nodes idA and idB (in double), -1 when either is
// missing; equal ids never find the second node.
float vbf_refDistance(const egp_SpatialGraph& graphA, int32 idA, int32 idB);

// The indices of the points that do not fit a common rigid (or mirrored)
// transform of the two clusters: points farther than maxDistA from their
// mapped partner are dropped pass by pass, refitting on the rest, until a
// pass drops none. Each pass reports its points in descending work-list
// order.
ebs_IntArr vbf_outlierArr(const ege_Cluster2D& srcA, const ege_Cluster2D& dstA,
                          float maxDistA);

// The 5-tap filter (-1, 2, 6, 2, -1) / 8 along linesA lines of countA
// samples each stepA bytes apart, lines lineStrideA bytes apart, clamped to
// 0 .. 255; the two first and two last outputs repeat their inner
// neighbour. Lines shorter than 5 samples are copied unchanged.
void vbf_imageFilter5X(const uint8* srcA, int32 countA, int32 linesA,
                       int32 lineStrideA, int32 stepA, uint8* dstA);
// Rows, then columns; dstA has the row stride of srcA.
void vbf_imageFilter5(const uint8* srcA, int32 widthA, int32 heightA,
                      int32 rowStrideA, uint8* dstA);

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_FUNCTIONS_H_
