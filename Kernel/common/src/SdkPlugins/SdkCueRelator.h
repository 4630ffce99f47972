#ifndef KERNEL_COMMON_SRC_SDKPLUGINS_SDKCUERELATOR_H_
#define KERNEL_COMMON_SRC_SDKPLUGINS_SDKCUERELATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// Compares SDK templates given as cues through an inner relator's
// word-array comparison; every other relator question goes to the inner
// relator. Without an inner relator the comparisons throw and the queries
// answer false or null. Stored form 1.00: a keyed block with "relator ref".
class vcv_SdkCueRelator
    : public ebs_Stored<vcv_SdkCueRelator, vcv_SDK_CUE_RELATOR_ID, evc_Relator> {
 public:
  ebs_ObjectRef relatorRefE;

  vcv_SdkCueRelator() {}
  vcv_SdkCueRelator(const vcv_SdkCueRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vcv_SdkCueRelator(const ebs_Object& objectA) { operator=(objectA); }
  ~vcv_SdkCueRelator() override {}

  vcv_SdkCueRelator& operator=(const vcv_SdkCueRelator& relatorA) {
    if (this != &relatorA) relatorRefE = relatorA.relatorRefE;
    return *this;
  }
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  // An SDK cue relator, an external relator's inner relator, or any other
  // relator as the inner one; anything else throws.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  void free() override {}

  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  evc_Clusterer* clustererPtr() const override;
  evc_ClusterRelator* clusterRelatorPtr() const override;
  bool simIsThreadSafe() const override;
  // Both cues exactly SDK cues with words.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;
  uint32 imageStamp(const evc_Cue& cueA) const override;
  uint32 imageStamp(const uint32* arrA, int32 arrSizeA) const override;
  int32 repair(void* templatePtrA, int32 sizeInBytesA) const override;
  int32 repair(void* templatePtrA) const override;
  bool isConsistent(const void* templatePtrA,
                    ebs_String* reportA) const override;
  bool needsParent() const override;
  void setParent(const ebs_Object* parentA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The inner relator; null without one (or one of another class).
  const evc_Relator* inner() const;
  // The inner relator; ert_Error naming signatureA without one.
  const evc_Relator& innerFor(const char* signatureA) const;
};

#endif  // KERNEL_COMMON_SRC_SDKPLUGINS_SDKCUERELATOR_H_
