#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_DOWNSCALEIMAGETRAFO_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_DOWNSCALEIMAGETRAFO_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"

class eim_Image;
class egp_SpatialGraph;

// The abstract image transform: an image and the landmark graph on it to a
// new image and the graph's positions there. The base supports nothing and
// its process forms throw. Any two transforms compare equal.
class vde_ImageTrafo : public ebs_Stored<vde_ImageTrafo, vde_IMAGE_TRAFO_ID> {
 public:
  vde_ImageTrafo() {}
  vde_ImageTrafo(const vde_ImageTrafo&) : ert_RefCounter(), ebs_Stored() {}
  ~vde_ImageTrafo() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_IMAGE_TRAFO_ID);
  }
  using ebs_Object::operator!=;

  // Copies nothing.
  virtual vde_ImageTrafo& operator=(const vde_ImageTrafo&) { return *this; }
  virtual bool supports(const ebs_ClassId& inA, const ebs_ClassId& outA,
                        bool flagA) const;
  virtual void process(const eim_Image& inImageA,
                       const egp_SpatialGraph& inGraphA,
                       eim_Image& outImageA) const;
  virtual void process(const eim_Image& inImageA,
                       const egp_SpatialGraph& inGraphA, eim_Image& outImageA,
                       egp_SpatialGraph& outGraphA) const;
};

// Cuts a region (zero area: the whole image) out of a grey or RGB image and
// shrinks it by an integer factor, each output pixel the rounded mean of a
// factor x factor block (factor 2: halves up; 3 and more: halves to even);
// partial blocks are dropped. The graph is moved by the region's corner and
// scaled by 1 / factor (z and axes too). Stored form 1.00: a keyed block
// with "region" and "factor".
class vde_DownscaleImageTrafo
    : public ebs_Stored<vde_DownscaleImageTrafo, vde_DOWNSCALE_IMAGE_TRAFO_ID,
                        vde_ImageTrafo> {
 public:
  ets_IntRect regionE;
  int32 factorE = 1;

  vde_DownscaleImageTrafo() : regionE(0, 0, 0, 0) {}
  explicit vde_DownscaleImageTrafo(int32 factorA)
      : regionE(0, 0, 0, 0), factorE(factorA) {}
  vde_DownscaleImageTrafo(const ets_IntRect& regionA, int32 factorA)
      : regionE(regionA), factorE(factorA) {}
  vde_DownscaleImageTrafo(const vde_DownscaleImageTrafo& trafoA)
      : ert_RefCounter(), ebs_Stored(), regionE(0, 0, 0, 0) {
    operator=(trafoA);
  }
  explicit vde_DownscaleImageTrafo(const ebs_Object& objectA)
      : regionE(0, 0, 0, 0) {
    operator=(objectA);
  }
  ~vde_DownscaleImageTrafo() override {}

  vde_DownscaleImageTrafo& operator=(const vde_DownscaleImageTrafo& trafoA) {
    if (this == &trafoA) return *this;
    regionE = trafoA.regionE;
    factorE = trafoA.factorE;
    return *this;
  }
  vde_ImageTrafo& operator=(const vde_ImageTrafo& trafoA) override {
    operator=(static_cast<const ebs_Object&>(trafoA));
    return *this;
  }
  using ebs_Stored::operator=;
  void free() override {}

  // Grey to grey and RGB to RGB (derived classes too).
  bool supports(const ebs_ClassId& inA, const ebs_ClassId& outA,
                bool flagA) const override;
  void process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
               eim_Image& outImageA) const override;
  // A factor below 1 or an unsupported pair throws before either output
  // changes.
  void process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
               eim_Image& outImageA,
               egp_SpatialGraph& outGraphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_DOWNSCALEIMAGETRAFO_H_
