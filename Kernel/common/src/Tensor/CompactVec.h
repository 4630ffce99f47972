#ifndef KERNEL_COMMON_SRC_TENSOR_COMPACTVEC_H_
#define KERNEL_COMMON_SRC_TENSOR_COMPACTVEC_H_

#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/Tensor/Vec.h"

// A float vector quantised to 2..16 bits per element with one float scale
// (class 4134). Element i holds a signed code c(i) of bits() bits; its
// 16-bit value is c(i) placed in the top bits of an int16, and its float
// value that 16-bit value times bwdFactor(). The codes form one bit stream
// over the int16 words, least significant bit first, so a code may straddle
// two words; a created vector holds floor(size * bits / 16) + 1 words.
//
// Stored form: class header, short version header 1.00, then "size =",
// "bits =", "bwd factor =" and "data arr =" (the words as an ebs_ShortArr
// object); binary the int32 size and bits, the float factor and the array.
// Reading refuses bits outside 2..16, a negative size and a word count that
// does not fit size and bits.
class ets_CompactVec : public ebs_Object {
 public:
  ets_CompactVec() { rawInit(); }
  ets_CompactVec(const ets_CompactVec& vA) : ert_RefCounter(), ebs_Object() {
    rawInit();
    operator=(vA);
  }
  explicit ets_CompactVec(const ebs_Object& objectA) {
    rawInit();
    operator=(objectA);
  }
  ets_CompactVec(const ets_FloatVec& vA, int32 bitsA) {
    rawInit();
    create(vA, bitsA);
  }
  ~ets_CompactVec() override {}

  // Size 0, 8 bits, factor 0, no words.
  void rawInit();

  // A compact vector is copied, a float vector quantised with the current
  // bits; other classes throw ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Equal size, bits, factor (a NaN factor is never equal) and words.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;
  // Releases the words and sets the size to 0; bits and factor stay.
  void free() override;
  virtual ets_CompactVec& operator=(const ets_CompactVec& vA);

  ets_CompactVec& operator=(const ets_FloatVec& vA) {
    create(vA, bitsE);
    return *this;
  }
  // Quantises vA: the larger of its maximum and its negated minimum maps to
  // the largest code 2^(bits-1) - 1. Bits outside 2..16 throw ert_Error and
  // change nothing.
  void create(const ets_FloatVec& vA, int32 bitsA);
  // The decoded elements, in single precision.
  void exportIt(ets_FloatVec& outA) const;
  // The same into outA[0 .. size-1].
  void exportIt(float* outA) const;
  // Sum of float(16-bit value(i)) * xA[i] in index order, added in double,
  // times the factor, rounded to float. xA holds at least size() floats.
  float dotPrd(const float* xA) const;
  // dotPrd of xA's elements; a different size throws ert_Error.
  float operator*(const ets_FloatVec& xA) const;
  // The code dot product: the exact integer sum of the products of the
  // 16-bit values, times both factors in double. The widths may differ; a
  // different size throws ert_Error.
  float operator*(const ets_CompactVec& vA) const;

  int32 size() const { return sizeE; }
  int32 bits() const { return bitsE; }
  float bwdFactor() const { return bwdFactorE; }
  void bwdFactor(float factorA) { bwdFactorE = factorA; }
  const ebs_ShortArr& dataArr() const { return dataArrE; }

  // Throws create's error for bits outside 2..16.
  static void checkBits(int32 bitsA);
  // floor(sizeA * bitsA / 16) + 1.
  static int64 wordCount(int64 sizeA, int32 bitsA) { return sizeA * bitsA / 16 + 1; }

 private:
  int32 sizeE;
  int32 bitsE;
  float bwdFactorE;
  ebs_ShortArr dataArrE;
};

// The code stream shared by every quantised vector of the kernel (compact
// vectors here, compact cues in the cue module): codes of bitsA bits (2..16),
// two's complement, one continuous stream over 16-bit words, code 0 first,
// each code's least significant bit first.

// Packs nA codes into outA, which holds wordsA words: code i is xA[i] *
// forwardA rounded to the nearest integer (ties to even; NaN and values out
// of the int32 range give 0), cut to its low bitsA bits. The stream's last,
// partly filled word is written too (0 when the stream ends on a word
// boundary), and words beyond it are set to 0. Returns the number of words
// the stream takes, floor(nA * bitsA / 16) + 1; no word at or past wordsA is
// written whatever it returns.
int64 ets_packCodes(const float* xA, int32 nA, int32 bitsA, float forwardA,
                    uint16* outA, int64 wordsA);

// The signed codes of elements firstA .. firstA + nA - 1 (firstA a multiple
// of 16) as plain integers. wordsA holds at least floor((firstA + nA) *
// bitsA / 16) + 1 words.
void ets_decodeCodes(const int16* wordsA, int32 bitsA, int32 firstA, int32 nA,
                     int16* outA);

// The exact sum of the products of the plain codes of two streams of nA
// codes each (the widths may differ), each stream holding floor(nA * bits /
// 16) + 1 words.
int64 ets_codeDotProduct(const int16* aA, int32 aBitsA, const int16* bA,
                         int32 bBitsA, int32 nA);

// Refuses, as a parse error of inA naming signatureA, stored codes that the
// decoders could not read: bits outside 2..16, a negative size or one above
// maxSizeA, and fewer words than size and bits take (with exactA, a
// different number). A size of 0 may come without words.
void ets_checkStoredCodes(esm_InStream& inA, const char* signatureA,
                          int32 sizeA, int32 bitsA, int32 wordsA,
                          int32 maxSizeA, bool exactA);

#endif  // KERNEL_COMMON_SRC_TENSOR_COMPACTVEC_H_
