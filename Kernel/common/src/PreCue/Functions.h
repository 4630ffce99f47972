#ifndef KERNEL_COMMON_SRC_PRECUE_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_PRECUE_FUNCTIONS_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"

// The compact coding of a landmark graph without edges: n in the biased
// 4-byte coding, then S = 5n + 9 columns of biased 32-bit values spread
// over four byte planes (byte p of column j at 4 + p S + j): the principal
// matrix times 65536 (rounded), x, y and z of every node times 256
// (truncated; values beyond int32 stored as INT32_MIN), the ids and the
// group bits without bit 31; the whole array run-length coded. Positions
// keep 1/256 of a unit.
ebs_ByteArr vpt_graphEncode(const egp_SpatialGraph& graphA);
// The graph of such data; a node count below 0 or an array that is not
// exactly 20 n + 40 bytes is refused ("size mismatch").
egp_SpatialGraph vpt_graphDecode(const ebs_ByteArr& dataA);

// The 3D distance of the first nodes with ids 0 and 1; -1 when either is
// missing.
float vpt_refDistance3D(const egp_SpatialGraph& graphA);

// As vpi_floatEncode and vpi_floatDecode.
void vpt_floatEncode(float valueA, uint8* pA, int32 strideA);
float vpt_floatDecode(const uint8* pA, int32 strideA);

#endif  // KERNEL_COMMON_SRC_PRECUE_FUNCTIONS_H_
