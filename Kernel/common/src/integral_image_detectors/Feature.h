#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_FEATURE_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_FEATURE_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"

class vpf_Sample;

// A scorer of one window of fixed size (patchWidth x patchHeight): higher
// activity means more like the trained object. The window comes as a
// summed-area table, a byte patch with its mean and inverse deviation, a
// bare byte patch (statistics computed here), or a stored sample. The base
// stores nothing; what a feature does not support throws naming its class.
class vpf_Feature : public ebs_Stored<vpf_Feature, vpf_FEATURE_ID> {
 public:
  vpf_Feature() {}
  vpf_Feature(const vpf_Feature& featureA)
      : ert_RefCounter(), ebs_Stored(featureA) {}
  ~vpf_Feature() override {}

  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vpf_FEATURE_ID);
  }
  void free() override {}

  // Changes nothing; derived features route it to their converting
  // assignment.
  virtual vpf_Feature& operator=(const vpf_Feature&) { return *this; }
  virtual int32 patchWidth() const = 0;
  virtual int32 patchHeight() const = 0;
  virtual bool hasGraph() const { return false; }
  virtual const egp_SpatialGraph& graph() const;
  virtual bool supportsRoll() const { return false; }
  // The window whose upper-left entry of a summed-area table (rows of
  // iWidthA entries) is iPatchA.
  virtual float activity(const uint32* iPatchA, int32 iWidthA,
                         float invDevA) const;
  // The byte window at patchA, rows imageWidthA bytes apart.
  virtual float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                         float invDevA) const = 0;
  virtual float activity(const uint8* patchA, int32 imageWidthA) const;
  // The sample must hold patchWidth() x patchHeight() bytes (ert_Error
  // otherwise, as its bytes would not cover the window).
  virtual float activity(const vpf_Sample& sampleA) const;
  virtual void rotateRight90();
  virtual void rotateLeft90();
  virtual void mirrorX();
  virtual void mirrorY();
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_FEATURE_H_
