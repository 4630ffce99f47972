#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_TESTING_FIXEDVECCREATOR_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_TESTING_FIXEDVECCREATOR_H_

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/SdkPlugins/FeatureVectorCreator.h"

// A feature-vector creator for the template tests, in library 19 of the
// kernel branch (which no kernel module uses), so that creators and
// converters can clone and stream it.
#define E19_CLASS_LIST(CLASS, ROW) \
  CLASS(e19_FIXED_VEC_CREATOR_ID, e19_FixedVecCreator, vcv_FeatureVectorCreator)

// e19_init: once only, vqc_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(e19, 19 << 12, E19_CLASS_LIST);

// Hands out its vector whatever the image and graph, with its confidence;
// counts its calls (not stored).
class e19_FixedVecCreator
    : public ebs_Stored<e19_FixedVecCreator, e19_FIXED_VEC_CREATOR_ID,
                        vcv_FeatureVectorCreator> {
 public:
  ets_FloatVec vecE;
  float confidenceE = 1.0f;
  mutable int32 callsE = 0;

  e19_FixedVecCreator() {}
  e19_FixedVecCreator(const ets_FloatVec& vecA, float confidenceA)
      : vecE(vecA), confidenceE(confidenceA) {}
  e19_FixedVecCreator(const e19_FixedVecCreator& creatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(creatorA);
  }
  using ebs_Stored::operator=;
  e19_FixedVecCreator& operator=(const e19_FixedVecCreator& creatorA) {
    vecE = creatorA.vecE;
    confidenceE = creatorA.confidenceE;
    return *this;
  }
  vcv_FeatureVectorCreator& operator=(const vcv_FeatureVectorCreator& creatorA) override {
    operator=(static_cast<const ebs_Object&>(creatorA));
    return *this;
  }
  using vcv_FeatureVectorCreator::process;
  float process(const eim_Image&, const egp_SpatialGraph&,
                ets_FloatVec& vecA) const override {
    ++callsE;
    vecA = vecE;
    return confidenceE;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_TESTING_FIXEDVECCREATOR_H_
