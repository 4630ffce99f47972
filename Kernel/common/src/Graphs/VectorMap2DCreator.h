#ifndef KERNEL_COMMON_SRC_GRAPHS_VECTORMAP2DCREATOR_H_
#define KERNEL_COMMON_SRC_GRAPHS_VECTORMAP2DCREATOR_H_

#include "Kernel/common/src/Graphs/GraphInterface.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/Map.h"

// Builds a 2D vector map (a warp of the plane) from a pair of spatial
// graphs. An implementation overrides mapPtr and invMapPtr (the defaults
// throw ert_Error); map and invMap check what they return and keep it as
// the current map, which the returned reference designates until the next
// call. Two creators are equal when their classes are.
class egp_VectorMap2DCreator
    : public egp_InterfaceT<egp_VectorMap2DCreator,
                            egp_VECTOR_MAP2D_CREATOR_ID, false> {
 public:
  egp_VectorMap2DCreator() {}
  egp_VectorMap2DCreator(const egp_VectorMap2DCreator&)
      : ert_RefCounter(), egp_InterfaceT() {}
  // Copies nothing; the current map stays.
  virtual egp_VectorMap2DCreator& operator=(const egp_VectorMap2DCreator&) {
    return *this;
  }
  using egp_InterfaceT::operator=;
  // A new map from the plane of srcA onto that of dstA, and back.
  virtual ebs_ObjectPtr mapPtr(const egp_SpatialGraph& srcA,
                               const egp_SpatialGraph& dstA) const;
  virtual ebs_ObjectPtr invMapPtr(const egp_SpatialGraph& srcA,
                                  const egp_SpatialGraph& dstA) const;

  // The map mapPtr (invMapPtr) gives, which must be an ets_VectorMap2D (or
  // derived): none or another class throws ert_Error, the object staying
  // the current map.
  const ets_VectorMap2D& map(const egp_SpatialGraph& srcA,
                             const egp_SpatialGraph& dstA) const;
  const ets_VectorMap2D& invMap(const egp_SpatialGraph& srcA,
                                const egp_SpatialGraph& dstA) const;
  const ebs_ObjectPtr& currentMap() const { return currentE; }

 private:
  const ets_VectorMap2D& checked(const char* signatureA) const;

  mutable ebs_ObjectPtr currentE;
};

#endif  // KERNEL_COMMON_SRC_GRAPHS_VECTORMAP2DCREATOR_H_
