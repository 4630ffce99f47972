#ifndef KERNEL_COMMON_SRC_GRAPHS_SPATIALMAP_H_
#define KERNEL_COMMON_SRC_GRAPHS_SPATIALMAP_H_

#include "Kernel/common/src/Graphs/GraphInterface.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"

// Maps a graph onto a new spatial graph. An implementation overrides the
// spatial-graph form (the default throws ert_Error); the egp_Graph form
// hands spatial graphs to it and refuses other graphs unless overridden.
class egp_SpatialMap
    : public egp_InterfaceT<egp_SpatialMap, egp_SPATIAL_MAP_ID, true> {
 public:
  egp_SpatialMap() {}
  egp_SpatialMap(const egp_SpatialMap&) : ert_RefCounter(), egp_InterfaceT() {}
  // Copies nothing.
  virtual egp_SpatialMap& operator=(const egp_SpatialMap&) { return *this; }
  using egp_InterfaceT::operator=;
  virtual void map(const egp_SpatialGraph& inA, egp_SpatialGraph& outA) const;
  virtual void map(const egp_Graph& inA, egp_SpatialGraph& outA) const;
  // A default spatial graph filled by map.
  egp_SpatialGraph operator()(const egp_SpatialGraph& graphA) const {
    egp_SpatialGraph result;
    map(graphA, result);
    return result;
  }
};

#endif  // KERNEL_COMMON_SRC_GRAPHS_SPATIALMAP_H_
