#ifndef KERNEL_COMMON_SRC_FEATUREVECTOR_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_FEATUREVECTOR_FUNCTIONS_H_

#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"

// The 3D distance of the eye nodes (ids 0 and 1), -1 without both. The walk
// stops at the node that completes the pair; before that a repeated id
// replaces the earlier position.
float vfv_eyeDistance3D(const egp_SpatialGraph& graphA);

// After a face graph was mirrored left to right: swaps the ids of the node
// pairs whose registry names differ only by "Left" and "Right" (a name
// without its partner is ignored), and mirrors the pan angle of the graph's
// principal matrix. A name with "####" and two pairs that disagree about an
// id throw ert_Error. Positions stay.
void vfv_mirrorNodeIds(egp_SpatialGraph& graphA, const ebs_IntAssoc& registryA);

#endif  // KERNEL_COMMON_SRC_FEATUREVECTOR_FUNCTIONS_H_
