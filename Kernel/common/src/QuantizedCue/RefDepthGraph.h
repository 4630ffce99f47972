#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_REFDEPTHGRAPH_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_REFDEPTHGRAPH_H_

#include "Kernel/common/src/Graphs/SpatialGraph.h"

// The module's reference depth graph: 68 nodes (ids 0 to 8025), no edges,
// parsed anew from its stored text form on every call.
egp_SpatialGraph vqc_refDepthGraph();

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_REFDEPTHGRAPH_H_
