#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_CUE_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_CUE_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// The quantised face template: a feature vector reduced to codes of a few
// bits each, packed into 32-bit words (code j in word j / pack size at bit
// (j mod pack size) * bits, the first code of a word lowest; the bits above
// a word's last code are 0), with the numbers a relator needs.
//
// Exported template (format 0), n = d + 11 words for d data words: w0 4n;
// w1 0x00423002; w2 0; w3 format id; w4 size; w5 bits; w6 pack size; w7 inv
// norm's float bits; w8 image stamp; w9 d; w10 the check word; from w11 the
// data words. Import refuses, in this order, a template longer than the
// caller's words or shorter than its header ("Corrupt data"), a bad sum
// ("Checksum error"), another class ("Format Error (Different object
// associated)"), another export format ("Format Error (Unsupported export
// format number)") and a data count other than n - 11 ("Corrupt data"); a
// refused import changes nothing.
//
// Stored form, short version header 1.00: "size =", "bits =", "pack size =",
// "data =" (an ebs_IntArr), "format id =", "inv norm =", "image stamp =" in
// this order; binary the same values.
class vqc_Cue : public ebs_Stored<vqc_Cue, vqc_CUE_ID, evc_Cue> {
 public:
  static const int32 kHeaderWords = 11;

  int32 sizeE = 0;      // codes
  int32 bitsE = 0;      // bits per code
  int32 packSizeE = 0;  // codes per word, 32 / bits
  ebs_IntArr dataE;     // ceil(size / pack size) words
  int32 formatIdE = 0;
  float invNormE = 1.0f;  // makes the self-similarity 1
  uint32 imageStampE = 0;  // 0: none

  vqc_Cue() {}
  vqc_Cue(const vqc_Cue& cueA) = default;
  explicit vqc_Cue(const ebs_Object& objectA) { operator=(objectA); }
  ~vqc_Cue() override {}
  using ebs_Stored::operator=;
  vqc_Cue& operator=(const vqc_Cue& cueA) = default;

  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  // The data stays.
  void free() override {}

  // Sets the size and zeroes ceil(sizeA / pack size) data words; the pack
  // size must be at least 1 and sizeA not negative.
  void size(int32 sizeA);
  // Bits (1..32) and pack size 32 / bitsA, then size(sizeA).
  void size(int32 sizeA, int32 bitsA);
  int32 size() const { return sizeE; }
  int32 bits() const { return bitsE; }
  // The data words as unsigned words.
  const uint32* words() const {
    return reinterpret_cast<const uint32*>(dataE.arrPtrE);
  }
  uint32* words() { return reinterpret_cast<uint32*>(dataE.arrPtrE); }

  int32 formatId() const override { return formatIdE; }
  int32 exportArrSize() const override { return dataE.size() + kHeaderWords; }
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_CUE_H_
