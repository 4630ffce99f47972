#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_REFDISTANCE_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_REFDISTANCE_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"

// Two node ids and a reference distance between them; the distance of the
// two nodes in a graph (in 3D or in the image plane) is -1 when it cannot
// be measured (a node missing, or the same id twice). Any two compare
// equal. Stored form 1.00: "id1 =  ", "id2 =  ", "value = ".
class vde_RefDistance : public ebs_Stored<vde_RefDistance, vde_REF_DISTANCE_ID> {
 public:
  int32 id1E = 0;
  int32 id2E = 1;
  float valueE = 0;

  vde_RefDistance() {}
  vde_RefDistance(int32 id1A, int32 id2A, float valueA) {
    init(id1A, id2A, valueA);
  }
  explicit vde_RefDistance(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  void rawInit() {}
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_REF_DISTANCE_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  void init(int32 id1A, int32 id2A, float valueA) {
    id1E = id1A;
    id2E = id2A;
    valueE = valueA;
  }
  float distance3D(const egp_SpatialGraph& graphA) const;
  float distanceXY(const egp_SpatialGraph& graphA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The positions of the two nodes; false when either is missing.
  bool find(const egp_SpatialGraph& graphA, ets_Float3DVec& p1A,
            ets_Float3DVec& p2A) const;
};

// Reads a field "<labelA> =" holding a reference distance: the record, or
// (recordA false, as older stored forms have it) a bare distance between
// nodes 0 and 1.
void vde_readRefDistanceField(esm_InStream& inA, const char* labelA,
                              bool recordA, vde_RefDistance& distanceA);

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_REFDISTANCE_H_
