#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_EIGENSHAPEMAP_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_EIGENSHAPEMAP_H_

#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/SpatialMap.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"

// Replaces a landmark graph by the nearest plausible face shape: the graph
// is aligned (rigid with mirroring) to the reference graph, the reference
// nodes are placed on it by a linear radial-basis map, their coordinates
// (x0, y0, x1, y1, ...) are projected onto the leading rows of the shape
// basis about the mean shape and back, and the points return to the input's
// frame. The output is the reference graph (its ids, z values and edges)
// at those points, whatever nodes the input has.
//
// The radial-basis map of the last call is kept (not stored, not copied),
// so one map serves one caller at a time.
//
// Stored form: bare version 1.00, "ref graph = ", "avg =       ", "eigen mat
// = ", "sub dim =   ".
class vpf_EigenShapeMap
    : public ebs_Stored<vpf_EigenShapeMap, vpf_EIGEN_SHAPE_MAP_ID,
                        egp_SpatialMap> {
 public:
  static const int32 kVersion = 100;

  egp_SpatialGraph refGraphE;
  // 2m values for the m reference nodes.
  ets_FloatVec avgE;
  // One component per row, 2m columns.
  ets_FloatMat eigenMatE;
  // The leading components kept; 0 or less keeps every one.
  int32 subDimE = -1;

  vpf_EigenShapeMap() {}
  vpf_EigenShapeMap(const vpf_EigenShapeMap& mapA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(mapA);
  }
  explicit vpf_EigenShapeMap(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_EigenShapeMap() override {}

  using ebs_Stored::operator=;
  egp_SpatialMap& operator=(const egp_SpatialMap& mapA) override {
    operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  // The four stored fields.
  virtual vpf_EigenShapeMap& operator=(const vpf_EigenShapeMap& mapA);
  void free() override {}

  using egp_SpatialMap::map;
  // inputA and outputA may be the same graph. Shape vectors that do not fit
  // the reference graph throw ert_Error.
  void map(const egp_SpatialGraph& inputA,
           egp_SpatialGraph& outputA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable ege_RBFMap2D rbfMapE;
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_EIGENSHAPEMAP_H_
