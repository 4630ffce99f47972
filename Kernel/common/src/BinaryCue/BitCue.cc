/*
 * Packs the signs of a float array into 32-bit words and compares two such cues by their share of
 * equal bits. Assignment from a float array runs through create(), which sets sizeE and bitArrE
 * together. sim() reads those two fields from both cues, and writeData() and readData() pass them
 * through a stream in one fixed order.
 */
#include "Kernel/common/src/BinaryCue/BitCue.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/BinaryCue/Functions.h"
#include "Kernel/common/src/Stream/Field.h"

ebs_Object& vfh_BitCue::operator=(const ebs_Object& objectA) {
  if (const vfh_BitCue* other = as<vfh_BitCue>(objectA, vfh_BIT_CUE_ID)) {
    return *this = *other;
  }
  if (const ebs_FloatArr* arr = as<ebs_FloatArr>(objectA, ebs_FLOAT_ARR_ID)) {
    create(*arr);
    return *this;
  }
  cannotConvert(objectA);
}

vfh_BitCue& vfh_BitCue::operator=(const vfh_BitCue& cueA) {
  if (this == &cueA) return *this;
  sizeE = cueA.sizeE;
  bitArrE = cueA.bitArrE;
  return *this;
}

void vfh_BitCue::free() {
  bitArrE.free();
  sizeE = 0;
}

void vfh_BitCue::create(const ebs_FloatArr& arrA) {
  const int32 n = arrA.size();
  const int32 words = (n + 31) / 32;
  // The loop below assigns each word, so no earlier content of the array survives.
  bitArrE.size(words, false);
  for (int32 w = 0; w < words; ++w) {
    uint32 word = 0;
    for (int32 i = 0; i < 32 && 32 * w + i < n; ++i) {
      // Element 32 lands in bit 0 of word 1. A NaN compares false and gives a 0 bit, like zero and
      // negative values.
      if (arrA[32 * w + i] > 0.0f) word |= 1u << i;
    }
    bitArrE[w] = static_cast<int32>(word);
  }
  sizeE = n;
}

float vfh_BitCue::sim(const evc_Cue& cueA) const {
  const vfh_BitCue* other = as<vfh_BitCue>(cueA, vfh_BIT_CUE_ID);
  if (other == nullptr) {
    throw ert_Error("float vfh_BitCue::sim( const evc_Cue& cueA ) const:\ncueA (%s) must be vfh_BitCue",
                    cueA.pid().nameE);
  }
  int32 n = sizeE < other->sizeE ? sizeE : other->sizeE;
  // Sizes beyond the stored words (a cue read from a stream) count no
  // further than the words both hold.
  const int32 held = bitArrE.size() < other->bitArrE.size() ? bitArrE.size() : other->bitArrE.size();
  if (n > 32 * held) n = 32 * held;
  if (n <= 0) return 0.0f;
  const int32 words = (n + 31) / 32;
  const auto* a = reinterpret_cast<const uint32*>(bitArrE.arrPtrE);
  const auto* b = reinterpret_cast<const uint32*>(other->bitArrE.arrPtrE);
  // The last word is left out here because it may be only partly used; for n up to 32 this call
  // covers no words.
  int32 count = vfh_bitErrCount(a, b, words - 1);
  const int32 tail = n - 32 * (words - 1);
  // For n = 33 the tail is 1 and the mask 1. A full tail gets its own case because shifting a
  // 32-bit value by 32 is undefined.
  const uint32 mask = tail >= 32 ? 0xFFFFFFFFu : ((1u << tail) - 1u);
  count += vfh_bitSum32((a[words - 1] ^ b[words - 1]) & mask);
  return static_cast<float>(n - count) / static_cast<float>(n);
}

esm_OutStream& vfh_BitCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "size =    ", sizeE);
  esm_writeAligned(outA, "bit arr = ", bitArrE);
  return outA;
}

esm_InStream& vfh_BitCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  esm_readField(inA, "size", sizeE);
  esm_readField(inA, "bit arr", bitArrE);
  return inA;
}
