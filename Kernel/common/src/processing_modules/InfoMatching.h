#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_INFOMATCHING_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_INFOMATCHING_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"

// Pairing lists of info records: ebs_ObjectSets whose key 1 holds an
// object's box (an ets_FloatRect) and key 2 its landmark graph. Records are
// compared by graph similarity (egp_sim or a caller's metric) or by whether
// a graph's centre lies in a box, and paired greedily, best pair first; a
// record without the key it needs is never paired. The list functions
// refill both lists with the paired records (shared, in pairing order) and
// require every element to be an info record; an empty side empties both.
// A minimum below 0 acts as 0.

// The index of the record whose graph is most similar to graphA, at least
// minimumA (the later of equals), or -1; elements that are no info record
// are skipped.
int32 epi_bestInfoIndex(const egp_SpatialGraph& graphA,
                        const ebs_ObjectCollection& recordsA, float minimumA);
void epi_matchInfoLists(ebs_ObjectList& listAA, ebs_ObjectList& listBA,
                        float minimumA);
// The metric's value of a's graph against b's in place of egp_sim.
void epi_matchInfoLists(ebs_ObjectList& listAA, ebs_ObjectList& listBA,
                        const egp_GraphMetric& metricA, float minimumA);
// Pairs whose graph centre lies in the box (max edges outside), closer box
// centres first.
void epi_boxMatchInfoLists(ebs_ObjectList& graphsA, ebs_ObjectList& boxesA);
// The pairs by egp_sim as indices (i0, j0, i1, j1, ...); the lists stay.
ebs_IntArr epi_matchedIndexArr(const ebs_ObjectList& listAA,
                               const ebs_ObjectList& listBA, float minimumA);

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_INFOMATCHING_H_
