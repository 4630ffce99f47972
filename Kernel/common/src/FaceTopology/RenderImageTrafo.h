#ifndef KERNEL_COMMON_SRC_FACETOPOLOGY_RENDERIMAGETRAFO_H_
#define KERNEL_COMMON_SRC_FACETOPOLOGY_RENDERIMAGETRAFO_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/FaceTopology/ClassRegistry.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

// A face image with its landmark graph to a synthetic image of the same
// face in a fixed pose and size, and the landmarks of the synthetic face:
// the reference mesh is fitted to the landmarks, the face's texture taken
// from the image (at about twice the output resolution), the geometry
// optionally replaced by a target mesh of the same nodes, the model turned
// to the target pose, scaled so that the target distance's two landmarks
// lie its value apart, centred (plus the offset) and drawn by the renderer.
// A face lit or turned strongly from one side gets the mirrored texture.
//
// Stored form 1.00: a keyed block of the eleven fields.
class vtp_RenderImageTrafo
    : public ebs_Stored<vtp_RenderImageTrafo, vtp_RENDER_IMAGE_TRAFO_ID,
                        vde_ImageTrafo> {
 public:
  static const int32 kVersion = 100;

  // A vtp_Mesh; required.
  ebs_ObjectRef refMeshE;
  // A vtp_Mesh with the reference mesh's nodes, or empty.
  ebs_ObjectRef targetMeshE;
  bool warpTargetMeshE = true;
  vde_RefDistance targetDistanceE;
  // Tilt, pan and roll in degrees (convention 1).
  ets_Float3DVec targetPoseE = ets_Float3DVec(0, 0, 0);
  ets_Float2DVec targetOffsetE = ets_Float2DVec(0, 0);
  int32 widthE = 0;
  int32 heightE = 0;
  // A vtp_Renderer; required.
  ebs_ObjectRef rendererE;
  // 0 or less: off.
  float mirrorLightLimitE = -1.0f;
  float mirrorPanLimitE = -1.0f;

  vtp_RenderImageTrafo() {}
  vtp_RenderImageTrafo(const vtp_RenderImageTrafo& trafoA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(trafoA);
  }
  explicit vtp_RenderImageTrafo(const ebs_Object& objectA) { operator=(objectA); }
  ~vtp_RenderImageTrafo() override {}

  using ebs_Stored::operator=;
  vde_ImageTrafo& operator=(const vde_ImageTrafo& trafoA) override {
    operator=(static_cast<const ebs_Object&>(trafoA));
    return *this;
  }
  virtual vtp_RenderImageTrafo& operator=(const vtp_RenderImageTrafo& trafoA);
  void free() override {}

  bool supports(const ebs_ClassId&, const ebs_ClassId&, bool) const override {
    return true;
  }
  using vde_ImageTrafo::process;
  void process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
               eim_Image& outA) const override;
  void process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
               eim_Image& outA, egp_SpatialGraph& outGraphA) const override;

  // The factor the texture is reduced by for a face of this graph: about
  // twice the output resolution, at least 1.
  int32 textureDownscale(const eim_Image& imageA,
                         const egp_SpatialGraph& graphA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_FACETOPOLOGY_RENDERIMAGETRAFO_H_
