#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_CUECREATOR_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_CUECREATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"
#include "Kernel/common/src/SdkPlugins/FeatureVectorCreator.h"

// The module's template creator: the feature vector of an image and its
// landmark graph (fvc), quantised (qtz) into a vqc_Cue, stamped with the
// format id, the image stamp (byte images) and the inverse norm that makes
// the template's self-similarity under rel 1 (1 without rel); or, for the
// cue pid vqc_AdvancedCue, converted into an advanced template carrying the
// format id, the score and the inverse norm. The target cue must be of the
// cue pid's class exactly; it is assigned only when everything succeeded.
//
// Stored form, short version header 1.01: "fvc =", "qtz =", "rel =", "cue
// format id =", "cue pid =" (from 1.01; older streams keep the default
// vqc_Cue); binary the same values.
class vqc_CueCreator
    : public ebs_Stored<vqc_CueCreator, vqc_CUE_CREATOR_ID, vcv_CueCreator> {
 public:
  static const int32 kVersion = 101;

  // A vcv_FeatureVectorCreator.
  ebs_ObjectRef fvcE;
  // A vqc_Quantizer.
  ebs_ObjectRef qtzE;
  // Empty, a vqc_Relator (plain cue pid) or a vqc_AdvancedRelator.
  ebs_ObjectRef relE;
  int32 cueFormatIdE = 0;
  ebs_ClassId cuePidE;

  vqc_CueCreator();
  vqc_CueCreator(const vqc_CueCreator& creatorA) : vqc_CueCreator() {
    operator=(creatorA);
  }
  explicit vqc_CueCreator(const ebs_Object& objectA) : vqc_CueCreator() {
    operator=(objectA);
  }
  ~vqc_CueCreator() override {}
  using ebs_Stored::operator=;
  vcv_CueCreator& operator=(const vcv_CueCreator& creatorA) override {
    operator=(static_cast<const ebs_Object&>(creatorA));
    return *this;
  }
  // The five fields.
  virtual vqc_CueCreator& operator=(const vqc_CueCreator& creatorA);
  void free() override {}

  const ebs_ClassId& cuePid() const override { return cuePidE; }
  const ebs_ClassId& preferredImagePid() const override;
  int32 cueFormatId() const override { return cueFormatIdE; }
  // Returns scoreA.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                float scoreA, evc_Cue& cueA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_CUECREATOR_H_
