#ifndef KERNEL_COMMON_SRC_RECTFEATURE_CASCADEFEATURE_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_CASCADEFEATURE_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/RectFeature/Feature.h"
#include "Kernel/common/src/RectFeature/ScanParam.h"

// What the scanning and the local cascade share: stages (any features)
// with a threshold each, evaluated in order until the first stage whose
// activity falls below its threshold. A window accepted by all n stages
// scores (sum of the margins) / 2n, one rejected at stage i (-n + margins of
// stages 0..i) / 2n; no stages score 1. A NaN activity passes.
template <class Self, uint32 IdA, class BaseA>
class erf_StagesT : public ebs_Stored<Self, IdA, BaseA> {
 public:
  typedef ebs_Stored<Self, IdA, BaseA> Stored;

  ebs_ObjectArr featureArrE;  // the stages (erf_Feature objects), owned
  ebs_FloatArr thrArrE;       // threshold of stage i
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  float inverseCountE = 0.0f;  // 1 / stages, 0 for none; never stored

  erf_StagesT() {}
  ~erf_StagesT() override {}

  using Stored::operator=;
  using erf_Feature::activity;

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  // The stages' pictures side by side: floor(sqrt(n)) + 1 columns of cells
  // of the patch size plus a margin of patchWidth / 8 (at least 1).
  void paint(eim_FloatImage& imageA) const override;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                 float scaleA) const override;

  int32 size() const { return featureArrE.size(); }
  // Keeps the first sizeA stages (0..n, else ert_Error and no change).
  void size(int32 sizeA);
  // Stage i as a feature; an element that is none throws ert_Error.
  const erf_Feature& stage(int32 iA) const;

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }

  void assignStages(const erf_StagesT& otherA);
  void addStage(const erf_Feature& featureA, float thrA);
  void recount();
  // The staged evaluation with stage i's activity given by activityA(i).
  template <class Activity>
  float staged(Activity activityA) const;
  // Stored stages are features, with as many values in every parallel
  // array (lengthsA) as there are stages; faults are parse errors.
  void checkStages(esm_InStream& inA, std::initializer_list<int32> lengthsA) const;
};

class erf_TreeFeature;

// The scanning cascade: stages plus what the scans need (reference points
// and ids, patch size, preferred scan parameters) and one stored value per
// stage (slp arr) that evaluation does not use. Converts from a tree
// feature: the chain of upper children, every slp 0.
// Stored form 1.02; 1.00 and 1.01 read.
class erf_CascadeFeature
    : public erf_StagesT<erf_CascadeFeature, erf_CASCADE_FEATURE_ID,
                         erf_ScanFeature> {
 public:
  ebs_FloatArr slpArrE;
  ege_Cluster2D refClusterE;
  ebs_IntArr refIdArrE;
  erf_ScanParam preferredScanParamE;

  erf_CascadeFeature() {}
  erf_CascadeFeature(const erf_CascadeFeature& cascadeA)
      : ert_RefCounter(), erf_StagesT() {
    operator=(cascadeA);
  }
  explicit erf_CascadeFeature(const ebs_Object& objectA) { operator=(objectA); }
  ~erf_CascadeFeature() override {}

  using erf_StagesT::operator=;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  erf_ScanFeature& operator=(const erf_ScanFeature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  virtual erf_CascadeFeature& operator=(const erf_CascadeFeature& cascadeA);
  erf_CascadeFeature& operator=(const erf_TreeFeature& treeA);

  // Empties stages, thresholds, slp values, reference ids and points.
  void free() override;
  const ege_Cluster2D& refCluster() const override { return refClusterE; }
  const ebs_IntArr& refIdArr() const override { return refIdArrE; }
  const erf_ScanParam& preferredScanParam() const override {
    return preferredScanParamE;
  }
  using erf_StagesT::activity;
  // Every stage evaluated with the mirror code.
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                 uint32 mirrorA) const override;

  void add(const erf_Feature& featureA, float thrA, float slpA);
  using erf_StagesT::size;
  void size(int32 sizeA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The local cascade: stages, thresholds and a patch size only; converts
// into a local tree feature. Stored form 1.00.
class erf_LocalCascadeFeature
    : public erf_StagesT<erf_LocalCascadeFeature,
                         erf_LOCAL_CASCADE_FEATURE_ID, erf_Feature> {
 public:
  erf_LocalCascadeFeature() {}
  erf_LocalCascadeFeature(const erf_LocalCascadeFeature& cascadeA)
      : ert_RefCounter(), erf_StagesT() {
    operator=(cascadeA);
  }
  explicit erf_LocalCascadeFeature(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~erf_LocalCascadeFeature() override {}

  using erf_StagesT::operator=;
  erf_Feature& operator=(const erf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  virtual erf_LocalCascadeFeature& operator=(
      const erf_LocalCascadeFeature& cascadeA);

  void add(const erf_Feature& featureA, float thrA) { addStage(featureA, thrA); }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_CASCADEFEATURE_H_
