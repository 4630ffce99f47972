#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_PATCHIMAGETRAFO_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_PATCHIMAGETRAFO_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/HistEqualization.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

// An image and its face graph to a normalised face patch (and, on request,
// the face graph in the patch): a reference face graph, centred, scaled so
// that the ref distance's nodes lie its value apart and optionally turned
// by the pose vec, is placed at the output's centre (plus the offset) and
// fitted to the face graph; the image is warped by the fitted similarity
// (turned to the face's own pan and tilt with depth fit), or elastically
// so that every landmark lands on its reference position (full warp; faces
// more than twice the reference size are first reduced into a work image of
// twice the output size). Faces with negative pan can be mirrored first
// (left and right ids exchanged through the node id map). Byte images, and
// chroma images without full warp.
//
// Stored form 1.05: "ref graph", "pose vec", "node id map", "enforce
// positive pan", "depth fit", "full warp", "width", "height", "ref
// distance", "offset", "hist equalization", "filter warp coord adjust"; older
// versions read as documented, a node id map stored as an ebs_IntAssoc is
// converted to id pairs.
class vlf_PatchImageTrafo
    : public ebs_Stored<vlf_PatchImageTrafo, vlf_PATCH_IMAGE_TRAFO_ID, vde_ImageTrafo> {
 public:
  static const int32 kVersion = 105;

  ebs_ObjectRef refGraphE;
  ets_Float3DVec poseVecE = ets_Float3DVec(0, 0, 0);
  ebs_ObjectRef nodeIdMapE;
  bool enforcePositivePanE = false;
  bool depthFitE = true;
  bool fullWarpE = false;
  // -1: the output image's own size.
  int32 widthE = -1;
  int32 heightE = -1;
  vde_RefDistance refDistanceE;
  ets_Float2DVec offsetE = ets_Float2DVec(0, 0);
  bool histEqualizationE = false;
  bool filterWarpCoordAdjustE = false;

  vlf_PatchImageTrafo() {}
  vlf_PatchImageTrafo(const ebs_ObjectRef& refGraphA, bool fullWarpA, int32 widthA,
                      int32 heightA, const vde_RefDistance& refDistanceA,
                      const ets_Float2DVec& offsetA);
  vlf_PatchImageTrafo(const vlf_PatchImageTrafo& trafoA) : ert_RefCounter(), ebs_Stored() {
    operator=(trafoA);
  }
  explicit vlf_PatchImageTrafo(const ebs_Object& objectA) { operator=(objectA); }
  ~vlf_PatchImageTrafo() override {}

  using ebs_Stored::operator=;
  vde_ImageTrafo& operator=(const vde_ImageTrafo& trafoA) override {
    operator=(static_cast<const ebs_Object&>(trafoA));
    return *this;
  }
  virtual vlf_PatchImageTrafo& operator=(const vlf_PatchImageTrafo& trafoA);
  void free() override {}

  // Byte images in and out.
  bool supports(const ebs_ClassId& inA, const ebs_ClassId& outA, bool) const override;
  using vde_ImageTrafo::process;
  void process(const eim_Image& inA, const egp_SpatialGraph& graphA,
               eim_Image& outA) const override {
    process(inA, graphA, outA, nullptr);
  }
  void process(const eim_Image& inA, const egp_SpatialGraph& graphA, eim_Image& outA,
               egp_SpatialGraph& outGraphA) const override {
    process(inA, graphA, outA, &outGraphA);
  }
  void process(const eim_Image& inA, const egp_SpatialGraph& graphA, eim_Image& outA,
               egp_SpatialGraph* outGraphA) const;
  // Exchanges left and right ids through the node id map (an id of an odd
  // map's last entry has no partner and stays) and mirrors the pan.
  void flipGraph(egp_SpatialGraph& graphA) const;
  // inA's nodes mapped by altA (z divided by its scale) and its principal
  // matrix turned by altA's rotation.
  void transform3D(const egp_SpatialGraph& inA, const ets_Float2DAlt& altA,
                   egp_SpatialGraph& outA) const;
  // The same with the map's affine part for the pose and the whole map for
  // the positions.
  void transform3D(const egp_SpatialGraph& inA, const ege_RBFMap2D& mapA,
                   egp_SpatialGraph& outA) const;

  // The work image of the last elastic warp of a large face (null before).
  const ebs_Object* workImage() const { return workImageE.get(); }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable ebs_ByteArr scratchE;
  mutable ebs_ObjectRef workImageE;
  mutable eim_HistEqualization equalizerE;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_PATCHIMAGETRAFO_H_
