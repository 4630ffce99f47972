/*
 * Holds an ordered array of sub-cues and treats them as one cue. Comparison and export go through
 * a checked accessor, so a slot that holds no cue raises an error instead of being skipped.
 * Sub-cues are matched by position, so fused cues are comparable only if their arrays were filled
 * in the same order.
 */
#include "Kernel/common/src/FaceRecognition/FusedCue.h"

#include <algorithm>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

vfr_FusedCue& vfr_FusedCue::operator=(const vfr_FusedCue& cueA) {
  if (this == &cueA) return *this;
  evc_Cue::operator=(static_cast<const evc_Cue&>(cueA));
  cueArrE = cueA.cueArrE;
  return *this;
}

const evc_Cue& vfr_FusedCue::cue(int32 iA) const {
  // The range test comes before the access, so a bad index and an empty slot end in the same
  // error.
  const ebs_Object* sub = iA >= 0 && iA < cueArrE.size() ? cueArrE[iA].get() : nullptr;
  const evc_Cue* c =
      sub != nullptr && sub->is(evc_CUE_ID) ? dynamic_cast<const evc_Cue*>(sub) : nullptr;
  if (c == nullptr) {
    throw ert_Error("%s:\nsub-cue %i is no cue", "const evc_Cue& vfr_FusedCue::cue( int32 iA ) const",
                    iA);
  }
  return *c;
}

int32 vfr_FusedCue::exportArrSize() const {
  int32 words = kHeaderWords;
  for (int32 i = 0; i < cueArrE.size(); ++i) words += cue(i).exportArrSize();
  return words;
}

int32 vfr_FusedCue::exportArr(uint32* arrA, int32 arrSizeA) const {
  // Computing the size visits every sub-cue, so an invalid one throws before anything is written
  // to arrA.
  const int32 s = exportArrSize();
  if (arrSizeA < s) {
    throw ert_Error(
        "%s:\ninsufficient external cue-memory allocated\n%i bytes required\n%i bytes "
        "allocated\n",
        "int32 vfr_FusedCue::exportArr( uint32* arrA, int32 arrSizeA ) const", 4 * s,
        4 * arrSizeA);
  }
  std::fill(arrA, arrA + s, 0u);
  arrA[0] = uint32(4 * s);
  arrA[1] = vfr_FUSED_CUE_ID;
  arrA[2] = 0;
  arrA[3] = uint32(cueArrE.size());
  int32 at = kHeaderWords;
  for (int32 i = 0; i < cueArrE.size(); ++i) {
    const evc_Cue& sub = cue(i);
    // The sub-cue gets the remaining room, s - at, and writes its own block right behind the
    // previous one.
    sub.exportArr(arrA + at, s - at);
    at += sub.exportArrSize();
  }
  // Has to come last, over the finished array while word 4 is still 0. With ~sum stored there, all
  // s words add up to 0xFFFFFFFF, which a reader can check.
  uint32 sum = 0;
  for (int32 k = 0; k < s; ++k) sum += arrA[k];
  arrA[4] = ~sum;
  return s;
}

float vfr_FusedCue::sim(const evc_Cue& cueA) const {
  const vfr_FusedCue* other =
      cueA.is(vfr_FUSED_CUE_ID) ? dynamic_cast<const vfr_FusedCue*>(&cueA) : nullptr;
  if (other == nullptr) {
    throw ert_Error("%s:\n cueA (%s) is not %s", "float vfr_FusedCue::sim( const evc_Cue& cueA ) const",
                    cueA.pid().nameE, "vfr_FusedCue");
  }
  // Surplus sub-cues on either side are ignored: with 3 against 2, similarities of 0.9 and 0.5 for
  // the first two pairs give 0.7.
  const int32 n = std::min(cueArrE.size(), other->cueArrE.size());
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) sum += cue(i).sim(other->cue(i));
  return sum / float(n);
}

esm_OutStream& vfr_FusedCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "cue arr = ", cueArrE);
  return outA;
}

esm_InStream& vfr_FusedCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  ebs_ObjectArr cues;
  esm_readField(inA, "cue arr", cues);
  // The check runs on the local array; cueArrE is replaced only after the loop.
  for (int32 i = 0; i < cues.size(); ++i) {
    const ebs_Object* sub = cues[i].get();
    if (sub == nullptr || !sub->is(evc_CUE_ID)) {
      inA.parseError("esm_InStream& vfr_FusedCue::read( esm_InStream& inA ): sub-cue %i is no cue",
                     i);
    }
  }
  cueArrE = cues;
  return inA;
}
