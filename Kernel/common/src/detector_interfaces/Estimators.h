#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_ESTIMATORS_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_ESTIMATORS_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/SmallMat.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"

class eim_Image;
class eim_ByteImage;

// The abstract head-pose estimator: from a landmark graph (and the image)
// the head's pose as a 3x3 matrix. An estimator implements the graph-only
// form; the image forms end in it. Any two estimators compare equal.
class vde_PoseEstimator
    : public ebs_Stored<vde_PoseEstimator, vde_POSE_ESTIMATOR_ID> {
 public:
  vde_PoseEstimator() {}
  vde_PoseEstimator(const vde_PoseEstimator&) : ert_RefCounter(), ebs_Stored() {}
  ~vde_PoseEstimator() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_POSE_ESTIMATOR_ID);
  }
  using ebs_Object::operator!=;

  // Copies nothing.
  virtual vde_PoseEstimator& operator=(const vde_PoseEstimator&) {
    return *this;
  }
  // Throws "function is not implemented".
  virtual void process(const egp_SpatialGraph& graphA,
                       ets_Float3DMat& outPoseMatA) const;
  // The graph-only form; the image is not used.
  virtual void process(const eim_ByteImage& imageA,
                       const egp_SpatialGraph& graphA,
                       ets_Float3DMat& outPoseMatA) const;
  // Byte images to the byte-image form, others to the graph-only form.
  virtual void process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                       ets_Float3DMat& outPoseMatA) const;

  // process into a zero matrix.
  ets_Float3DMat poseMat(const egp_SpatialGraph& graphA) const;
  ets_Float3DMat poseMat(const eim_Image& imageA,
                         const egp_SpatialGraph& graphA) const;
};

// Fits a 3D reference graph of a frontal head onto the landmarks (scaled
// rotation and shift, nodes paired by id) and reports the rotation with its
// first row of unit length. Stored form 1.00: "ref graph = " and the
// reference. A reference that is no spatial graph is refused when used.
class vde_LinearPoseEstimator
    : public ebs_Stored<vde_LinearPoseEstimator, vde_LINEAR_POSE_ESTIMATOR_ID,
                        vde_PoseEstimator> {
 public:
  ebs_ObjectRef refGraphE;

  vde_LinearPoseEstimator() {}
  vde_LinearPoseEstimator(const vde_LinearPoseEstimator& estimatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(estimatorA);
  }
  explicit vde_LinearPoseEstimator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vde_LinearPoseEstimator() override {}

  vde_LinearPoseEstimator& operator=(const vde_LinearPoseEstimator& eA) {
    if (this != &eA) refGraphE = eA.refGraphE;
    return *this;
  }
  vde_PoseEstimator& operator=(const vde_PoseEstimator& estimatorA) override {
    operator=(static_cast<const ebs_Object&>(estimatorA));
    return *this;
  }
  using ebs_Stored::operator=;
  void free() override {}

  using vde_PoseEstimator::process;
  void process(const egp_SpatialGraph& graphA,
               ets_Float3DMat& outPoseMatA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The abstract lighting estimator: the lighting of a face as a float
// vector. Any two compare equal.
class vde_LightEstimator
    : public ebs_Stored<vde_LightEstimator, vde_LIGHT_ESTIMATOR_ID> {
 public:
  vde_LightEstimator() {}
  vde_LightEstimator(const vde_LightEstimator&) : ert_RefCounter(), ebs_Stored() {}
  ~vde_LightEstimator() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_LIGHT_ESTIMATOR_ID);
  }
  using ebs_Object::operator!=;

  // Copies nothing.
  virtual vde_LightEstimator& operator=(const vde_LightEstimator&) {
    return *this;
  }
  virtual ets_FloatVec lightVec(const eim_Image& imageA,
                                const egp_SpatialGraph& graphA) const = 0;
};

// The abstract surface estimator: the 3D surface of a face as a spatial
// graph. An estimator implements the graph-only process; the others end in
// it. Two estimators are equal when their classes are.
class vde_SurfaceEstimator
    : public ebs_Stored<vde_SurfaceEstimator, vde_SURFACE_ESTIMATOR_ID> {
 public:
  vde_SurfaceEstimator() {}
  vde_SurfaceEstimator(const vde_SurfaceEstimator&)
      : ert_RefCounter(), ebs_Stored() {}
  ~vde_SurfaceEstimator() override {}
  using ebs_Stored::operator=;

  // Copies nothing.
  virtual vde_SurfaceEstimator& operator=(const vde_SurfaceEstimator&) {
    return *this;
  }
  virtual egp_SpatialGraph operator()(const egp_SpatialGraph& graphA) const;
  virtual egp_SpatialGraph operator()(const eim_Image& imageA,
                                      const egp_SpatialGraph& graphA) const;
  // Throws "Function is not implemented".
  virtual void process(const egp_SpatialGraph& graphA,
                       egp_SpatialGraph& surfaceA) const;
  // The graph-only form; the image is not used.
  virtual void process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                       egp_SpatialGraph& surfaceA) const;
};

// One surface graph of a frontal face turned into the landmark graph's
// pose: every node times the graph's principal-axes matrix, which becomes
// the surface's. Stored form 1.00: a keyed block with "graph".
class vde_StdSurfaceEstimator
    : public ebs_Stored<vde_StdSurfaceEstimator, vde_STD_SURFACE_ESTIMATOR_ID,
                        vde_SurfaceEstimator> {
 public:
  ebs_ObjectRef graphE;

  vde_StdSurfaceEstimator() {}
  vde_StdSurfaceEstimator(const vde_StdSurfaceEstimator& estimatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(estimatorA);
  }
  explicit vde_StdSurfaceEstimator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vde_StdSurfaceEstimator() override {}

  vde_StdSurfaceEstimator& operator=(const vde_StdSurfaceEstimator& eA) {
    if (this != &eA) graphE = eA.graphE;
    return *this;
  }
  vde_SurfaceEstimator& operator=(const vde_SurfaceEstimator& eA) override {
    operator=(static_cast<const ebs_Object&>(eA));
    return *this;
  }
  using ebs_Stored::operator=;
  void free() override {}

  using vde_SurfaceEstimator::process;
  void process(const egp_SpatialGraph& graphA,
               egp_SpatialGraph& surfaceA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A face box from a landmark graph: centred on the nodes' centre (shifted
// by an image-plane offset and a pose offset turned by the graph's axes),
// sized by the nodes' root-mean-square spread times the scale, width over
// height the aspect ratio. Any two box params compare equal. Stored form
// 1.01: "aspect ratio", "scale", "offset", "pose offset" (1.00 has no pose
// offset); the text reader takes an optional "{" ... "}".
class vde_BoxParam : public ebs_Stored<vde_BoxParam, vde_BOX_PARAM_ID> {
 public:
  float aspectRatioE = 1.0f;
  float scaleE = 1.0f;
  ets_Float2DVec offsetE;
  ets_Float3DVec poseOffsetE;

  void rawInit() {}
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_BOX_PARAM_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // The box; the empty rectangle at the origin for an empty graph. An
  // aspect ratio that is not positive throws ert_Error.
  ets_FloatRect box(const egp_SpatialGraph& graphA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_ESTIMATORS_H_
