#ifndef KERNEL_COMMON_SRC_FACETOPOLOGY_LIGHTESTIMATOR_H_
#define KERNEL_COMMON_SRC_FACETOPOLOGY_LIGHTESTIMATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/FaceTopology/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/Estimators.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

// The light on a face: its stored mesh warped onto the face graph, textured
// from the image at the resolution the reference distance asks for, and
// the textured model's light estimate. (0, 0, 0, 1) when the face's size
// allows none (a reference node missing, a face over ten image widths, a
// reference value of 0 or below, or one so small that the sampling step
// passes the image's larger side). Stored form 1.00: "mesh =     ",
// "relative = ", "ref distance = " in a keyed block.
class vtp_LightEstimator
    : public ebs_Stored<vtp_LightEstimator, vtp_LIGHT_ESTIMATOR_ID,
                        vde_LightEstimator> {
 public:
  ebs_ObjectRef meshE;
  bool relativeE = false;
  vde_RefDistance refDistanceE;

  vtp_LightEstimator() {}
  vtp_LightEstimator(const vtp_LightEstimator& estimatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(estimatorA);
  }
  explicit vtp_LightEstimator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vtp_LightEstimator() override {}

  vtp_LightEstimator& operator=(const vtp_LightEstimator& estimatorA);
  vde_LightEstimator& operator=(const vde_LightEstimator& estimatorA) override {
    operator=(static_cast<const ebs_Object&>(estimatorA));
    return *this;
  }
  using ebs_Stored::operator=;
  void free() override {}

  ets_FloatVec lightVec(const eim_Image& imageA,
                        const egp_SpatialGraph& graphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_FACETOPOLOGY_LIGHTESTIMATOR_H_
