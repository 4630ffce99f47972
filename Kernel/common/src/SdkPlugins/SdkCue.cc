/*
 * Builds SDK templates as arrays of 32-bit words and holds them in a cue. Word 0 gives the total
 * size in bytes, and most methods derive the template's length from it. A cue either owns its
 * words in dataE or borrows the caller's memory; dataPtrE is what readers use in both cases, and
 * own() keeps the two in step.
 */
#include "Kernel/common/src/SdkPlugins/SdkCue.h"

#include <cstring>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/VisualCue/ExtCue.h"
#include "Kernel/common/src/VisualCue/Functions.h"

namespace {

const int32 kSdkCueVersionG = 100;

// The words a template claims (word 0 / 4); -1 when word 0 is no whole
// number of words or the array is shorter than that.
int32 claimedWords(const ebs_IntArr& arrA) {
  // An empty array counts as an empty template, whereas a non-empty one with 0 in word 0 is
  // refused.
  if (arrA.size() == 0) return 0;
  const uint32 bytes = static_cast<uint32>(arrA[0]);
  // The array may be longer than the claim: 28 bytes in 9 words yields 7.
  if (bytes % 4 != 0 || bytes / 4 > static_cast<uint32>(arrA.size()) ||
      bytes == 0) {
    return -1;
  }
  return static_cast<int32>(bytes / 4);
}

}  // namespace

int32 vcv_checksumOffset(const ebs_IntArr& arrA) {
  uint32 sum = 0;
  for (int32 i = 0; i < arrA.size(); ++i) sum += static_cast<uint32>(arrA[i]);
  // With this value in a slot that was zero, all words together add up to 0xFFFFFFFF, modulo 2^32.
  return static_cast<int32>(~sum);
}

ebs_IntArr vcv_sdkTemplate(int32 idA, const ebs_ByteArr& bodyA, bool compactA,
                           const char* signatureA) {
  const int64 n = bodyA.size();
  // The compact header has no field for the body size, so padding could not be told from body
  // bytes.
  if (compactA && n % 4 != 0) {
    throw ert_Error(
        "%s:\nFor a compact header, the template body size (currently %i "
        "bytes) must be a multiple of 4 bytes.",
        signatureA, static_cast<int32>(n));
  }
  const int32 header = compactA ? 3 : 5;
  // Rounds the body up to whole words: 6 bytes take 2, so a normal template has 7 words and word 0
  // becomes 28.
  const int64 words = header + (n + 3) / 4;
  ebs_IntArr arr;
  arr.size(static_cast<int32>(words), false);
  // Zeroes the padding and the checksum slot; the sum below needs that slot at 0.
  arr.init(0);
  arr[0] = static_cast<int32>(4 * words);
  if (compactA) {
    arr[1] = idA;
  } else {
    arr[1] = static_cast<int32>(vcv_SDK_CUE_ID);
    arr[2] = idA;
    arr[3] = static_cast<int32>(n);
  }
  if (n > 0) std::memcpy(arr.arrPtrE + header, bodyA.arrPtrE, size_t(n));
  // Must come last, since it covers the header and the body.
  arr[compactA ? 2 : 4] = vcv_checksumOffset(arr);
  return arr;
}

void vcv_SdkCue::own(const ebs_IntArr& arrA) {
  dataE = arrA;
  // Derived again after each assignment because it points into dataE; null stands for an empty
  // cue.
  dataPtrE = dataE.size() > 0 ? reinterpret_cast<const uint32*>(dataE.arrPtrE)
                              : nullptr;
}

void vcv_SdkCue::create(const void* dataPtrA, bool copyA) {
  // Borrowing: the caller keeps the memory alive and unchanged while this cue uses it, and no
  // check is made here.
  if (!copyA) {
    dataE.deletePtrs();
    dataPtrE = static_cast<const uint32*>(dataPtrA);
    return;
  }
  if (!evc_consistent(dataPtrA)) {
    throw ert_Error("%s:\nconsistency check failed\n",
                    "void vcv_SdkCue::create( const void* dataPtrA, bool "
                    "copyA )");
  }
  const uint32* words = static_cast<const uint32*>(dataPtrA);
  // Copied to a local array first, so dataPtrA may point into this cue's own words.
  ebs_IntArr copy;
  copy.size(static_cast<int32>(words[0] / 4), false);
  std::memcpy(copy.arrPtrE, words, size_t(copy.size()) * 4);
  own(copy);
}

void vcv_SdkCue::data(const ebs_IntArr& arrA) {
  if (claimedWords(arrA) < 0) {
    throw ert_Error("%s:\nthe array of %i words does not hold the template its "
                    "first word claims",
                    "void vcv_SdkCue::data( const ebs_IntArr& arrA )",
                    arrA.size());
  }
  own(arrA);
}

ebs_Object& vcv_SdkCue::operator=(const ebs_Object& objectA) {
  // Specific classes are tried before the general evc_Cue case, which goes through export.
  if (const vcv_SdkCue* other = as<vcv_SdkCue>(objectA, vcv_SDK_CUE_ID)) {
    return operator=(*other);
  }
  if (const evc_ExtCue* ext = as<evc_ExtCue>(objectA, evc_EXT_CUE_ID)) {
    create(ext->templatePtrE, true);
    return *this;
  }
  if (const evc_Cue* cue = as<evc_Cue>(objectA, evc_CUE_ID)) {
    ebs_IntArr words;
    words.size(cue->exportArrSize(), false);
    if (words.size() > 0) {
      cue->exportArr(reinterpret_cast<uint32*>(words.arrPtrE), words.size());
    }
    own(words);
    return *this;
  }
  cannotConvert(objectA);
}

vcv_SdkCue& vcv_SdkCue::operator=(const vcv_SdkCue& cueA) {
  if (this == &cueA) return *this;
  if (cueA.dataPtrE == nullptr) {
    own(ebs_IntArr());
  } else if (cueA.owns()) {
    // Owned words are assigned as they are; borrowed ones are copied below, so the new cue does
    // not depend on the lender's memory.
    own(cueA.dataE);
  } else {
    create(cueA.dataPtrE, true);
  }
  return *this;
}

int32 vcv_SdkCue::formatId() const {
  // Word 3 exists only from four words on.
  if (dataPtrE == nullptr || dataPtrE[0] / 4 < 4) return -1;
  return static_cast<int32>(dataPtrE[3]);
}

int32 vcv_SdkCue::exportArrSize() const {
  return dataPtrE == nullptr ? 0 : static_cast<int32>(dataPtrE[0] >> 2);
}

int32 vcv_SdkCue::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 n = exportArrSize();
  // Too little room gives -1 and writes nothing; an empty cue gives 0.
  if (n > arrSizeA) return -1;
  if (n > 0) std::memcpy(arrA, dataPtrE, size_t(n) * 4);
  return n;
}

int32 vcv_SdkCue::importArr(const uint32* arrA, int32 arrSizeA) {
  if (arrA == nullptr || arrSizeA < 1) return -1;
  const uint32 w = arrA[0] / 4;
  // On -1 the cue keeps its old words. Otherwise the result is the number of words used, which may
  // be less than arrSizeA.
  if (w > static_cast<uint32>(arrSizeA) || w == 0) return -1;
  ebs_IntArr copy;
  copy.size(static_cast<int32>(w), false);
  std::memcpy(copy.arrPtrE, arrA, size_t(w) * 4);
  own(copy);
  return static_cast<int32>(w);
}

esm_OutStream& vcv_SdkCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kSdkCueVersionG, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "data = ", dataE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vcv_SdkCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kSdkCueVersionG, true);
  // Read into a local array and checked before own(), so words that fail the check do not replace
  // the old ones.
  ebs_IntArr words = dataE;
  esm_readKeyedBlock(inA, {esm_key("data", words)});
  if (claimedWords(words) < 0) {
    inA.parseError("esm_InStream& vcv_SdkCue::read( esm_InStream& inA ): %i "
                   "stored words do not hold the template their first word "
                   "claims",
                   words.size());
  }
  own(words);
  return inA;
}
