#ifndef KERNEL_COMMON_SRC_VISUALCUE_COMPACTCUE_H_
#define KERNEL_COMMON_SRC_VISUALCUE_COMPACTCUE_H_

#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/VisualCue/Cue.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"

// A float cue quantised to 2..16 bits per element with one scale, the
// exchangeable face template: the codes are packed as the tensor module's
// compact vectors pack them (one bit stream over 16-bit words, least
// significant bit first), and two cues compare by an integer correlation of
// their codes. The 16-bit value of code c is c * 2^(16 - bits); times inv
// norm it is the element's value. A created cue of n codes holds floor(bits
// * n / 16) + 1 words.
//
// Flat template (words): w0 the size in bytes, 4 * (11 + floor(bits * size
// / 32)); w1 0x15010; w2 0 (format number); w3 format id; w4, w5 centre and
// factor times 65536 (int32, truncated); w6 the low word of inv norm times
// 2^32 (truncated); w7 size; w8 bits; w9 the check word; from w10 the data
// words as raw bytes, zero-filled to floor(bits * size / 32) + 1 words.
// Templates are read only when 2 <= bits <= 16, size <= 4096 and the data
// lies inside both w0 and the caller's words.
//
// Stored form, short version header 1.02: "format id =", "fermi center =",
// "fermi factor =", "size =", "bits =", "inv norm =", "data arr =" (an
// ebs_ShortArr); binary in the same order. Reading refuses bits outside
// 2..16, sizes outside 0..4096 and a data array too short for its codes.
class evc_CompactCue
    : public ebs_Stored<evc_CompactCue, evc_COMPACT_CUE_ID, evc_Cue> {
 public:
  // Codes per cue at most: every correlation term is at most 2^18 in
  // magnitude, so sums stay inside int32.
  static const int32 kMaxSize = 4096;

  int32 formatIdE = 0;
  float fermiCenterE = 0.0f;
  float fermiFactorE = 20.0f;
  int32 sizeE = 0;
  int32 bitsE = 16;
  float invNormE = 1.0f;
  ebs_ShortArr dataArrE;

  evc_CompactCue() {}
  evc_CompactCue(const evc_CompactCue& cueA) : ert_RefCounter(), ebs_Stored() {
    operator=(cueA);
  }
  explicit evc_CompactCue(const ebs_Object& objectA) { operator=(objectA); }
  ~evc_CompactCue() override {}
  using ebs_Stored::operator=;

  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  virtual evc_CompactCue& operator=(const evc_CompactCue& cueA);
  // Releases the data array's storage.
  void free() override { dataArrE.deletePtrs(); }
  int32 formatId() const override { return formatIdE; }
  int32 exportArrSize() const override;
  // Refuses a buffer shorter than exportArrSize().
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;
  // F(beta (c - mu)), c = corrl(cueA), unclamped.
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;

  // Quantises cueA: the larger of its maximum and negated minimum becomes
  // the largest code 2^(bits - 1) - 1 (an all-zero vector gives codes 0 and
  // inv norm 0). Bits outside 2..16 and more than 4096 elements are refused
  // before anything changes.
  void create(const evc_FloatCue& cueA, int32 bitsA);
  // The decoded vector, format id, centre and factor into cueA.
  void exportIt(evc_FloatCue& cueA) const;
  // The correlation of the codes, about the cosine for unit vectors; cueA
  // must be a compact cue of the same format.
  float corrl(const evc_Cue& cueA) const;

  // The sum over the codes of floor((x1 * x2 + 2048) / 4096), x the 16-bit
  // values, in int32 arithmetic (wrapping). Each array holds floor(size *
  // bits / 16) + 1 words. Different sizes and bits outside 2..16 throw
  // ert_Error.
  static int32 rawCorrl(const uint16* data1A, uint32 size1A, uint32 bits1A,
                        const uint16* data2A, uint32 size2A, uint32 bits2A);
  // Whether a compact template of the given words is sound enough to read:
  // header, bits, size and data inside w0 >> 2 <= arrSizeA.
  static bool readable(const uint32* arrA, int32 arrSizeA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_COMPACTCUE_H_
