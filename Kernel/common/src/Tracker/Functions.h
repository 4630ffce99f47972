#ifndef KERNEL_COMMON_SRC_TRACKER_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_TRACKER_FUNCTIONS_H_

#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"

#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/InStream.h"

// Every node of a graph.
extern const ebs_BitField vtr_allNodesG;

// How well two graphs of the same nodes agree in shape and position, in
// [0, 1]: with r the smaller x-y spread (root mean square distance from the
// centre) and e the root mean square distance of nodes paired by index,
// r / (r + e); 0 for graphs without nodes or spread. Graphs of different
// node counts throw ert_Error.
float vtr_plainSim(const egp_SpatialGraph& g1A, const egp_SpatialGraph& g2A);

// refA's graph copied into outA and moved so that the centre of its nodes
// lies at the origin. An empty reference throws "<signatureA>:\nreference
// graph missing" and outA stays as it was.
void vtr_centredRefGraph(const ebs_ObjectRef& refA, egp_SpatialGraph& outA,
                         const char* signatureA);

// Checks, after a reference was read, that it is empty or holds an object
// of class classA (or derived); otherwise a parse error naming the field.
void vtr_checkRef(esm_InStream& inA, const ebs_ObjectRef& refA,
                  const ebs_ClassId& classA, const char* ownerA,
                  const char* fieldA);

// The greedy matching of candidate graphs with track graphs by egp_sim: the
// most similar unmatched pair first (rows in order, the first largest of a
// row, a later row only when strictly larger; the best starts at 0), until
// the best falls below thrA or a side runs out. detToTrackA and trackToDetA
// receive the partner's index or -1.
void vtr_matchGraphs(const std::vector<const egp_SpatialGraph*>& candidatesA,
                     const std::vector<const egp_SpatialGraph*>& tracksA, float thrA,
                     ebs_IntArr& detToTrackA, ebs_IntArr& trackToDetA);

#endif  // KERNEL_COMMON_SRC_TRACKER_FUNCTIONS_H_
