#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_FUNCTIONS_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

class eim_ByteImage;
class eim_IntImage;
class vde_DetInfo;

// The sum and squared-sum tables of a widthA x heightA byte image whose
// rows lie rowStepA bytes apart: (widthA + 1) x (heightA + 1) uint32 entries
// each (row stride widthA + 1), entry (x, y) the sum over [0, x) x [0, y),
// row 0 and column 0 zero. Entries wrap modulo 2^32; the four-corner sum
// of a rectangle stays exact while the rectangle's own sum fits.
void vlf_createIntegralPatch(const uint8* pixelsA, int32 rowStepA,
                             int32 widthA, int32 heightA, uint32* sumA,
                             uint32* sqSumA);
// The same tables of a whole (packed) byte image in two integer images,
// resized to (width + 1) x (height + 1).
void vlf_createSatImages(const eim_ByteImage& imageA, eim_IntImage& satA,
                         eim_IntImage& sqSatA);

// Atom coordinates of the compact cascades under mirroring and quarter
// turns, in 8-bit arithmetic: x (or y) becomes sizeA - extentA - x;
// rotateRight (x, y) -> (sizeA - extentA - y, x), extentA the box's height
// and sizeA the patch's; rotateLeft (x, y) -> (y, sizeA - extentA - x),
// extentA the width.
void vlf_mirrorX(uint8* xA, uint8 extentA, int32 sizeA);
void vlf_mirrorY(uint8* yA, uint8 extentA, int32 sizeA);
void vlf_rotateRight(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA);
void vlf_rotateLeft(uint8* xA, uint8* yA, uint8 extentA, int32 sizeA);

// The mirror-image node pairs of a node registry, flattened as (left id,
// right id, ...): names holding "Left" paired with the same name holding
// "Right", in the registry's order. A "Left" name holding "####" or an id
// paired twice with different partners throws ert_Error.
ebs_IntArr vlf_leftRightIdMap(const ebs_IntAssoc& assocA);
// The id of the mirror-image node of idA, or idA itself (an unknown id, a
// name without "Left" or "Right", or no partner). A "Left"/"Right" name
// holding "####" throws ert_Error.
int32 vlf_mirrorId(const ebs_IntAssoc& assocA, int32 idA);

// tanh(x / 2), finite for any x.
double vlf_logit(double xA);
// The centre of a widthA x heightA patch placed at a detection.
ets_Float2DVec vlf_center(const vde_DetInfo& detA, int32 widthA,
                          int32 heightA);

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_FUNCTIONS_H_
