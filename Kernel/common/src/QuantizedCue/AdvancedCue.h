#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_ADVANCEDCUE_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_ADVANCEDCUE_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Cue.h"

class vqc_Cue;

// The advanced quantised template, kept in its exported form: n = c / 8 + 11
// words for c four-bit codes. w0 4n; w1 0x00423010; w2 the check word; w3
// format id; w4 the parity word P and w5 -P (Integrity.h); w6 the score in
// signed fixed point with 28 fraction bits; w7 c; w8 inv norm's float bits;
// w9, w10 0; from w11 the codes, 8 a word, the first lowest. The parity
// covers every word but w4 and w5, the check word every word; a template is
// finalised when w2, w4 and w5 are current.
//
// Stored form, short version header 1.00: a keyed block with "data =" (the
// word array); binary the word array.
class vqc_AdvancedCue
    : public ebs_Stored<vqc_AdvancedCue, vqc_ADVANCED_CUE_ID, evc_Cue> {
 public:
  static const int32 kHeaderWords = 11;
  // Codes at most: the parity addresses fewer than 2^25 words.
  static const int32 kMaxCodes = ((1 << 25) - 1 - kHeaderWords) / 8 * 8;

  ebs_IntArr dataE;  // the words

  vqc_AdvancedCue() {}
  vqc_AdvancedCue(const vqc_AdvancedCue& cueA) = default;
  explicit vqc_AdvancedCue(const ebs_Object& objectA) { operator=(objectA); }
  ~vqc_AdvancedCue() override {}
  vqc_AdvancedCue& operator=(const vqc_AdvancedCue& cueA) = default;

  // From an advanced template a copy, from a vqc_Cue of 4-bit codes the
  // conversion (format id and inv norm kept, score -1, no image stamp).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  vqc_AdvancedCue& operator=(const vqc_Cue& cueA);
  // Releases the words: the template becomes empty.
  void free() override { dataE.deletePtrs(); }

  // An empty, unfinalised template for cueSizeA codes (a multiple of 8, at
  // most kMaxCodes): w0, w1, w7 set, score -1.
  void alloc(int32 cueSizeA);
  // Writes the check word and the parity, then checkConsistency().
  void finalize();
  // Throws ert_Error naming the first damage found.
  void checkConsistency() const;

  int32 size() const { return dataE.size(); }
  const uint32* words() const {
    return reinterpret_cast<const uint32*>(dataE.arrPtrE);
  }
  uint32* words() { return reinterpret_cast<uint32*>(dataE.arrPtrE); }

  // w3; -1 for an empty template.
  int32 formatId() const override;
  // w6 times 2^-28; -1 for an empty template.
  float score() const override;
  // w6 = scoreA * 2^28 rounded to even, saturated outside [-8, 8); NaN stores
  // -1 (no score). Writes w6 only: finalise afterwards.
  void score(float scoreA) override;
  int32 exportArrSize() const override { return dataE.size(); }
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  // Takes n from w0 and the words; a template that fails checkConsistency()
  // is refused and this one stays as it was.
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_ADVANCEDCUE_H_
