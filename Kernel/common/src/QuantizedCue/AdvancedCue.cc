/*
 * Builds, seals, checks and transports advanced templates, each a single array of 32-bit words
 * with header and codes together. alloc() lays out the header, the caller fills in the rest, and
 * finalize() writes the check word and parity and verifies them. Conversion and import work on a
 * temporary template and replace dataE only after it passes checkConsistency(), so a refusal
 * leaves the target as it was.
 */
#include "Kernel/common/src/QuantizedCue/AdvancedCue.h"

#include <cmath>
#include <cstring>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/QuantizedCue/Cue.h"
#include "Kernel/common/src/QuantizedCue/Integrity.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const char kAdvCheckSignature[] =
    "void vqc_AdvancedCue::checkConsistency() const";
const int32 kPosIdx = 4;
const int32 kNegIdx = 5;
// As a signed word this is -2^28, which score() reads as -1.
const uint32 kNoScore = 0xF0000000u;

}  // namespace

ebs_Object& vqc_AdvancedCue::operator=(const ebs_Object& objectA) {
  if (const vqc_AdvancedCue* other =
          as<vqc_AdvancedCue>(objectA, vqc_ADVANCED_CUE_ID)) {
    return *this = *other;
  }
  if (const vqc_Cue* other = as<vqc_Cue>(objectA, vqc_CUE_ID)) {
    return *this = *other;
  }
  // Has to throw, since no return follows it.
  cannotConvert(objectA);
}

vqc_AdvancedCue& vqc_AdvancedCue::operator=(const vqc_Cue& cueA) {
  static const char kSignature[] =
      "vqc_AdvancedCue& vqc_AdvancedCue::operator=( const vqc_Cue& cueA )";
  if (cueA.bits() != 4) {
    throw ert_Error("%s:\ncueL.bits() == %i, 4 expected", kSignature,
                    cueA.bits());
  }
  // The conversion copies size / 8 data words: a template whose data holds
  // fewer is refused rather than read beyond.
  if (cueA.size() >= 0 && cueA.dataE.size() < cueA.size() / 8) {
    throw ert_Error("%s:\ncue holds %i data words, %i expected", kSignature,
                    cueA.dataE.size(), cueA.size() / 8);
  }
  vqc_AdvancedCue made;
  made.alloc(cueA.size());
  uint32* w = made.words();
  w[3] = static_cast<uint32>(cueA.formatIdE);
  // Copies the bit pattern; a numeric conversion would turn 0.25 into 0 instead of 0x3E800000.
  std::memcpy(&w[8], &cueA.invNormE, sizeof(uint32));
  if (cueA.size() > 0) {
    std::memcpy(w + kHeaderWords, cueA.words(),
                sizeof(uint32) * (cueA.size() / 8));
  }
  made.finalize();
  dataE = made.dataE;
  return *this;
}

void vqc_AdvancedCue::alloc(int32 cueSizeA) {
  static const char kSignature[] =
      "void vqc_AdvancedCue::alloc( int32 cueSizeA )";
  if (cueSizeA % 8 != 0) {
    throw ert_Error("%s:\ncueSizeA (%i) must be mutiple of 8", kSignature,
                    cueSizeA);
  }
  if (cueSizeA < 0 || cueSizeA > kMaxCodes) {
    throw ert_Error("%s:\ncueSizeA (%i) out of range [0, %i]", kSignature,
                    cueSizeA, kMaxCodes);
  }
  // 16 codes give 2 + 11 = 13 words, so w0 becomes 52 bytes.
  const int32 n = cueSizeA / 8 + kHeaderWords;
  dataE.size(n, false);
  // Clears the words not set below; the check and parity words must start from zero, not from old
  // contents.
  dataE.init(0);
  uint32* w = words();
  w[0] = static_cast<uint32>(4 * n);
  w[1] = pid().idE;
  w[7] = static_cast<uint32>(cueSizeA);
  w[6] = kNoScore;
}

void vqc_AdvancedCue::finalize() {
  const int32 n = dataE.size();
  // The parity covers the check word, so the check word comes first. Writing P and -P afterwards
  // does not disturb it, because the two cancel in a sum modulo 2^32.
  vqc_checksumSetup(words(), n, 2);
  vqc_hammingSetup(words(), n, kPosIdx, kNegIdx);
  checkConsistency();
}

void vqc_AdvancedCue::checkConsistency() const {
  const int32 n = dataE.size();
  // Fewer than the 11 header words; every index used below relies on this.
  if (n <= 10) throw ert_Error("%s:\ncue is empty", kAdvCheckSignature);
  const uint32* w = words();
  // Tested before the checksum so that a flipped bit is reported as a parity error. Even a
  // correctable one is refused, as nothing is repaired here.
  const int32 test = vqc_hammingTest(w, n, kPosIdx, kNegIdx);
  if (test == 1) {
    throw ert_Error("%s:\nCorrectable parity error.", kAdvCheckSignature);
  }
  if (test == 2) {
    throw ert_Error("%s:\nDouble parity error.", kAdvCheckSignature);
  }
  if (test != 0) {
    throw ert_Error("%s:\nHamming test error code '%i'", kAdvCheckSignature,
                    test);
  }
  if (vqc_checksum(w, n) != 0xFFFFFFFFu) {
    throw ert_Error("%s:\nChecksum error.", kAdvCheckSignature);
  }
  if (static_cast<uint32>(4 * n) != w[0]) {
    throw ert_Error("%s:\nIncorrect total size. (%i vs. %i)",
                    kAdvCheckSignature, 4 * n, static_cast<int32>(w[0]));
  }
  // n = c / 8 + 11 multiplied by 8: for 16 codes 8 * 13 = 104 = 16 + 88. A count that is not a
  // multiple of 8 can never match.
  if (static_cast<uint32>(8 * n) != w[7] + 88u) {
    throw ert_Error("%s:\nInconsistent size values.", kAdvCheckSignature);
  }
}

int32 vqc_AdvancedCue::formatId() const {
  return dataE.size() < kHeaderWords ? -1 : static_cast<int32>(words()[3]);
}

float vqc_AdvancedCue::score() const {
  if (dataE.size() < kHeaderWords) return -1.0f;
  return static_cast<float>(static_cast<int32>(words()[6]) *
                            (1.0 / 268435456.0));
}

void vqc_AdvancedCue::score(float scoreA) {
  if (dataE.size() < kHeaderWords) {
    throw ert_Error("void vqc_AdvancedCue::score( float scoreA ):\ncue is "
                    "empty");
  }
  uint32 code;
  const float scaled = scoreA * 268435456.0f;
  // The range is tested in float because converting a NaN or an out-of-range value to int32 is
  // undefined. Exactly -8 scales to -2^31, which still fits and takes the last branch.
  if (std::isnan(scaled)) {
    code = kNoScore;
  } else if (scaled >= 2147483648.0f) {
    code = 0x7FFFFFFFu;
  } else if (scaled < -2147483648.0f) {
    code = 0x80000000u;
  } else {
    code = static_cast<uint32>(static_cast<int32>(std::nearbyint(scaled)));
  }
  words()[6] = code;
}

int32 vqc_AdvancedCue::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 n = dataE.size();
  if (n > arrSizeA) {
    throw ert_Error(
        "int32 vqc_AdvancedCue::exportArr( uint32* arrA, int32 arrSizeA ) "
        "const:\ninsufficient external cue-memory allocated\n%i bytes "
        "required\n%i bytes allocated\n",
        4 * n, 4 * arrSizeA);
  }
  // An empty template copies nothing and returns 0.
  if (n > 0) std::memcpy(arrA, words(), sizeof(uint32) * n);
  return n;
}

int32 vqc_AdvancedCue::importArr(const uint32* arrA, int32 arrSizeA) {
  // The pointer and length are tested before arrA[0] is read. The unsigned comparison also bounds
  // n by arrSizeA, so the cast below fits.
  if (arrA == nullptr || arrSizeA < 1 ||
      (arrA[0] >> 2) > static_cast<uint32>(arrSizeA)) {
    throw ert_Error(
        "int32 vqc_AdvancedCue::importArr( const uint32* arrA, int32 arrSizeA "
        "):\nCorrupt data");
  }
  // The shift drops the low two bits of w0; if they were set, the total size test in
  // checkConsistency() refuses the template.
  const int32 n = static_cast<int32>(arrA[0] >> 2);
  vqc_AdvancedCue read;
  read.dataE.size(n, false);
  if (n > 0) std::memcpy(read.words(), arrA, sizeof(uint32) * n);
  read.checkConsistency();
  dataE = read.dataE;
  return n;
}

esm_OutStream& vqc_AdvancedCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "data = ", dataE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vqc_AdvancedCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Reading goes to a copy, so an exception in the block leaves dataE alone.
  ebs_IntArr read = dataE;
  esm_readKeyedBlock(inA, {esm_key("data", read)});
  dataE = read;
  return inA;
}
