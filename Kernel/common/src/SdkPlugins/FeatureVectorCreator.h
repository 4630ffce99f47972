#ifndef KERNEL_COMMON_SRC_SDKPLUGINS_FEATUREVECTORCREATOR_H_
#define KERNEL_COMMON_SRC_SDKPLUGINS_FEATUREVECTORCREATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// Turns a face image and its landmark graph into a float feature vector and
// a confidence in it. Abstract: registered but never created by id. It
// stores nothing of its own, so a creator's stored form is the class header
// followed directly by the creator's own version and fields. Any two
// creators compare equal.
class vcv_FeatureVectorCreator
    : public ebs_Stored<vcv_FeatureVectorCreator,
                        vcv_FEATURE_VECTOR_CREATOR_ID> {
 public:
  vcv_FeatureVectorCreator() {}
  vcv_FeatureVectorCreator(const vcv_FeatureVectorCreator&)
      : ert_RefCounter(), ebs_Stored() {}
  ~vcv_FeatureVectorCreator() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcv_FEATURE_VECTOR_CREATOR_ID);
  }
  using ebs_Object::operator!=;

  // ---- The creator's own operations, in slot order
  virtual vcv_FeatureVectorCreator& operator=(const vcv_FeatureVectorCreator&) {
    return *this;
  }
  // Resizes vecA to the vector's length and fills it; returns the
  // confidence (1 for creators without a measure). Const for the caller,
  // but it rewrites the creator's work members: one caller at a time.
  virtual float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                        ets_FloatVec& vecA) const = 0;

  // The vector alone.
  ets_FloatVec process(const eim_Image& imageA,
                       const egp_SpatialGraph& graphA) const;
};

// Turns a face image, its landmark graph and a score into a template.
// Abstract; any two template creators compare equal.
class vcv_CueCreator
    : public ebs_Stored<vcv_CueCreator, vcv_CUE_CREATOR_ID> {
 public:
  vcv_CueCreator() {}
  vcv_CueCreator(const vcv_CueCreator&) : ert_RefCounter(), ebs_Stored() {}
  ~vcv_CueCreator() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcv_CUE_CREATOR_ID);
  }
  using ebs_Object::operator!=;

  // ---- The creator's own operations, in slot order
  virtual vcv_CueCreator& operator=(const vcv_CueCreator&) { return *this; }
  // A new template of class cuePid(), filled by process. A cuePid() that
  // names no template class throws ert_Error before process runs.
  virtual ebs_ObjectRef operator()(const eim_Image& imageA,
                                   const egp_SpatialGraph& graphA,
                                   float scoreA) const;
  virtual const ebs_ClassId& cuePid() const = 0;
  virtual const ebs_ClassId& preferredImagePid() const = 0;
  virtual int32 cueFormatId() const = 0;
  virtual float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                        float scoreA, evc_Cue& cueA) const = 0;
};

#endif  // KERNEL_COMMON_SRC_SDKPLUGINS_FEATUREVECTORCREATOR_H_
