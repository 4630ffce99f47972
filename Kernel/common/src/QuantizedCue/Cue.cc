/*
 * Implements the packed template: sizing its word array, exporting it to and importing it from a
 * flat array of 32-bit words, and storing it in streams. Sizing fixes how many codes share a word,
 * and from that the number of data words. Export writes an 11-word header and the data, then seals
 * both with a check word. Import runs all its checks on the array before it assigns the first
 * field, so an exception leaves the template as it was.
 */
#include "Kernel/common/src/QuantizedCue/Cue.h"

#include <cstring>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/QuantizedCue/Integrity.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kCueImportSignature[] =
    "int32 vqc_Cue::importArr( const uint32* arrA, int32 arrSizeA )";

// Copies the bits instead of converting the number, so every value, NaN payloads included,
// survives export and import exactly. memcpy also avoids the undefined behaviour of a pointer
// cast.
uint32 floatBits(float valueA) {
  uint32 bits;
  std::memcpy(&bits, &valueA, sizeof bits);
  return bits;
}

float bitsFloat(uint32 bitsA) {
  float value;
  std::memcpy(&value, &bitsA, sizeof value);
  return value;
}

}  // namespace

void vqc_Cue::size(int32 sizeA) {
  // A default template has pack size 0, which would divide by zero below.
  if (packSizeE < 1 || sizeA < 0) {
    throw ert_Error(
        "void vqc_Cue::size( int32 sizeA ):\ncannot hold %i codes at pack "
        "size %i",
        sizeA, packSizeE);
  }
  sizeE = sizeA;
  // Rounds up without adding to sizeA first, which could overflow: 20 codes at 8 per word give 2
  // full words and 1 for the rest.
  dataE.size(sizeA / packSizeE + (sizeA % packSizeE != 0 ? 1 : 0), false);
  // Clears old codes and keeps the bits above the last code at 0.
  dataE.init(0);
}

void vqc_Cue::size(int32 sizeA, int32 bitsA) {
  if (bitsA < 1 || bitsA > 32) {
    throw ert_Error(
        "void vqc_Cue::size( int32 sizeA, int32 bitsA ):\nbitsA (%i) out of "
        "range [1, 32]",
        bitsA);
  }
  bitsE = bitsA;
  // Must be set before size(sizeA), which divides by it. The division rounds down, so a code never
  // crosses a word border: 3 bits give 10 codes and leave 2 bits unused.
  packSizeE = 32 / bitsA;
  size(sizeA);
}

int32 vqc_Cue::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 n = exportArrSize();
  // Checked before the first write, so a buffer that is too small stays untouched.
  if (n > arrSizeA) {
    throw ert_Error(
        "int32 vqc_Cue::exportArr( uint32* arrA, int32 arrSizeA ) const:\n"
        "insufficient external cue-memory allocated\n%i bytes required\n%i "
        "bytes allocated\n",
        4 * n, 4 * arrSizeA);
  }
  std::memset(arrA, 0, sizeof(uint32) * n);
  arrA[0] = static_cast<uint32>(4 * n);
  arrA[1] = vqc_CUE_ID;
  arrA[2] = 0;
  arrA[3] = static_cast<uint32>(formatIdE);
  arrA[4] = static_cast<uint32>(sizeE);
  arrA[5] = static_cast<uint32>(bitsE);
  arrA[6] = static_cast<uint32>(packSizeE);
  arrA[7] = floatBits(invNormE);
  arrA[8] = imageStampE;
  arrA[9] = static_cast<uint32>(dataE.size());
  if (dataE.size() > 0) {
    std::memcpy(arrA + kHeaderWords, words(), sizeof(uint32) * dataE.size());
  }
  // Word 10 is still 0 from the memset while the sum is taken. Storing the complement makes the
  // sum over the finished array 0xFFFFFFFF, which importArr() tests. A default template sums to
  // 0x3FC2302E, so its check word is 0xC03DCFD1.
  arrA[10] = ~vqc_checksum(arrA, n);
  return n;
}

int32 vqc_Cue::importArr(const uint32* arrA, int32 arrSizeA) {
  // A template shorter than its header, or one that claims more words than
  // the caller has, is never read beyond its words.
  if (arrA == nullptr || arrSizeA < 1) {
    throw ert_Error("%s:\nCorrupt data", kCueImportSignature);
  }
  // Word 0 counts bytes, so the shift gives words. The result is below 2^30 and fits an int32, and
  // the comparison as unsigned is valid because arrSizeA is at least 1 here.
  const uint32 n = arrA[0] >> 2;
  if (n > static_cast<uint32>(arrSizeA) ||
      n < static_cast<uint32>(kHeaderWords)) {
    throw ert_Error("%s:\nCorrupt data", kCueImportSignature);
  }
  const int32 words = static_cast<int32>(n);
  // Comes before the class, format and count checks, so those only judge words that passed the
  // sum.
  if (vqc_checksum(arrA, words) != 0xFFFFFFFFu) {
    throw ert_Error("%s:\nChecksum error", kCueImportSignature);
  }
  if (arrA[1] != vqc_CUE_ID) {
    throw ert_Error("%s:\nFormat Error (Different object associated)",
                    kCueImportSignature);
  }
  if (arrA[2] != 0) {
    throw ert_Error("%s:\nFormat Error (Unsupported export format number)",
                    kCueImportSignature);
  }
  if (arrA[9] != n - kHeaderWords) {
    throw ert_Error("%s:\nCorrupt data", kCueImportSignature);
  }
  formatIdE = static_cast<int32>(arrA[3]);
  sizeE = static_cast<int32>(arrA[4]);
  bitsE = static_cast<int32>(arrA[5]);
  packSizeE = static_cast<int32>(arrA[6]);
  invNormE = bitsFloat(arrA[7]);
  imageStampE = arrA[8];
  // No zeroing is needed here, unlike in size(), because the copy below fills every word.
  dataE.size(words - kHeaderWords, false);
  if (words > kHeaderWords) {
    // The local variable words hides the method of the same name, hence this->.
    std::memcpy(this->words(), arrA + kHeaderWords,
                sizeof(uint32) * (words - kHeaderWords));
  }
  return words;
}

esm_OutStream& vqc_Cue::writeData(esm_OutStream& outA) const {
  // readData() takes the fields back in this same order, so a change here needs the matching
  // change there.
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "size =      ", sizeE);
  esm_writeAligned(outA, "bits =      ", bitsE);
  esm_writeAligned(outA, "pack size = ", packSizeE);
  esm_writeAligned(outA, "data =      ", dataE);
  esm_writeAligned(outA, "format id = ", formatIdE);
  esm_writeAligned(outA, "inv norm =  ", invNormE);
  esm_writeAligned(outA, "image stamp = ", imageStampE);
  return outA;
}

esm_InStream& vqc_Cue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Read whole before the template changes.
  vqc_Cue read;
  esm_readField(inA, "size", read.sizeE);
  esm_readField(inA, "bits", read.bitsE);
  esm_readField(inA, "pack size", read.packSizeE);
  esm_readField(inA, "data", read.dataE);
  esm_readField(inA, "format id", read.formatIdE);
  esm_readField(inA, "inv norm", read.invNormE);
  esm_readField(inA, "image stamp", read.imageStampE);
  *this = read;
  return inA;
}
