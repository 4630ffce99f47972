#ifndef KERNEL_COMMON_SRC_RECTFEATURE_LOCALTREEFEATURE_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_LOCALTREEFEATURE_H_

#include "Kernel/common/src/RectFeature/NodeFeature.h"

class erf_LocalCascadeFeature;

// The tree form of a local feature: a root node and a patch size. Converts
// from a local cascade (a chain of upper children without marks, evaluated
// by the balanced walk). Stored form 1.00.
class erf_LocalTreeFeature
    : public ebs_Stored<erf_LocalTreeFeature, erf_LOCAL_TREE_FEATURE_ID,
                        erf_Feature> {
 public:
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  erf_NodeFeature rootE;

  erf_LocalTreeFeature() {}
  erf_LocalTreeFeature(const erf_LocalTreeFeature& treeA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(treeA);
  }
  explicit erf_LocalTreeFeature(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~erf_LocalTreeFeature() override {}

  using ebs_Stored::operator=;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  erf_Feature& operator=(const erf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  virtual erf_LocalTreeFeature& operator=(const erf_LocalTreeFeature& treeA);
  erf_LocalTreeFeature& operator=(const erf_LocalCascadeFeature& cascadeA);

  // Patch size 0 and the root freed.
  void free() override;
  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  using erf_Feature::activity;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                 float scaleA) const override {
    return rootE.activity(imageA, xA, yA, scaleA);
  }
  float activity(const eim_IntImage& patchA, float scaleA) const override {
    return rootE.activity(patchA, scaleA);
  }

  void add(const erf_NodeFeature& nodeA);
  void printTree(esm_OutStream& streamA, int32 indentA) const {
    rootE.printTree(streamA, indentA, true);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_LOCALTREEFEATURE_H_
