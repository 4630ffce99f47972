#ifndef KERNEL_COMMON_SRC_SDKPLUGINS_SDKCUE_H_
#define KERNEL_COMMON_SRC_SDKPLUGINS_SDKCUE_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// The face SDK's opaque template: one exported template, a flat array of
// 32-bit words whose word 0 is its size in bytes and whose words sum to
// 0xFFFFFFFF. The cue holds no words, owns a copy, or refers to a caller's
// words without copying them (create(words, false)). Two header forms
// exist, full (size, class id, template id, body size, check word) and
// compact (size, template id, check word); sdkTemplate lays one out.
//
// Stored form 1.00: text a keyed block with "data" (the words as an int
// array), binary the int array. A stored array shorter than its word 0
// claims, or with a word 0 that is no whole number of words, is refused; an
// empty one reads as a cue without words.
class vcv_SdkCue : public ebs_Stored<vcv_SdkCue, vcv_SDK_CUE_ID, evc_Cue> {
 public:
  vcv_SdkCue() {}
  vcv_SdkCue(const vcv_SdkCue& cueA) : ert_RefCounter(), ebs_Stored() {
    operator=(cueA);
  }
  explicit vcv_SdkCue(const ebs_Object& objectA) { operator=(objectA); }
  vcv_SdkCue(const void* dataPtrA, bool copyA) { create(dataPtrA, copyA); }
  ~vcv_SdkCue() override {}

  // With copyA the words are checked (evc_consistent) and copied, else
  // referred to as they are: the caller keeps them alive and unchanged.
  void create(const void* dataPtrA, bool copyA);
  // A copy of the words; arrays shorter than their word 0 claims are
  // refused.
  void data(const ebs_IntArr& arrA);
  // The words in use; null when the cue holds none.
  const uint32* dataPtr() const { return dataPtrE; }
  // Owned words (empty while the cue refers to a caller's words).
  const ebs_IntArr& ownData() const { return dataE; }
  bool owns() const { return dataPtrE != nullptr && dataE.size() > 0 &&
                             dataPtrE == reinterpret_cast<const uint32*>(dataE.arrPtrE); }

  // Another SDK cue by the typed assignment, an external cue's template
  // (checked), any other cue's exported words; anything else throws.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  // Copies the other's words (a referring cue's after the consistency
  // check); afterwards this cue owns its words.
  virtual vcv_SdkCue& operator=(const vcv_SdkCue& cueA);
  using ebs_Object::operator==;
  void free() override {}

  // Word 3 (the body size of a full header), -1 with fewer than 4 words.
  int32 formatId() const override;
  float score() const override { return -1.0f; }
  using evc_Cue::score;
  int32 exportArrSize() const override;
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Takes the words of arrA, which have been checked.
  void own(const ebs_IntArr& arrA);

  ebs_IntArr dataE;
  const uint32* dataPtrE = nullptr;
};

// The bitwise complement of the wrap-around sum of the array's words.
int32 vcv_checksumOffset(const ebs_IntArr& arrA);
// The words of a template for idA and the body: full header (5 words) or
// compact (3 words; the body size must be a multiple of 4, else ert_Error
// naming signatureA).
ebs_IntArr vcv_sdkTemplate(int32 idA, const ebs_ByteArr& bodyA,
                           bool compactA, const char* signatureA);

#endif  // KERNEL_COMMON_SRC_SDKPLUGINS_SDKCUE_H_
