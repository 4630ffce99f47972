/*
 * Packs the equally long bit blocks of a SIV cue into one flat word array and compares such arrays
 * by weighted bit agreement, passed through a Fermi function. Data enters by operator= or
 * readData() and leaves by writeData() or as the flat word template of exportArr(). Two comparison
 * paths exist, one on cue objects and one on exported templates, and both use the static block
 * comparison for each block. The fields are public and loaded as stored, so sim() and exportArr()
 * check sizes against the arrays before indexing them.
 */
#include "Kernel/common/src/BinaryCue/BitVecArrCue.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/BinaryCue/BitCue.h"
#include "Kernel/common/src/FaceRecognition/SivCue.h"
#include "Kernel/common/src/Net/Functions.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kBvaAssignSig[] = "ebs_Object& vfh_BitVecArrCue::operator=( const ebs_Object& objectA )";
const char kBvaSimSig[] = "float vfh_BitVecArrCue::sim( const evc_Cue& cueA ) const";
const char kBvaTemplateSig[] =
    "float vfh_BitVecArrCueRelator::sim( const uint32* arr1A, int32 size1A, const "
    "uint32* arr2A, int32 size2A ) const";

// The set bits of a word by pair, nibble and byte sums.
inline int32 popcount(uint32 xA) {
  // Each step adds neighbouring counts in place: 0xFF becomes 0xAA (four pairs of 2), then 0x44
  // (two nibbles of 4), then 0x08.
  xA = (xA & 0x55555555u) + ((xA >> 1) & 0x55555555u);
  xA = (xA & 0x33333333u) + ((xA >> 2) & 0x33333333u);
  xA = (xA & 0x0F0F0F0Fu) + ((xA >> 4) & 0x0F0F0F0Fu);
  // Each byte now holds a count of 0 to 8, so the four are added; the top byte needs no mask
  // because the shift fills with zeros.
  return static_cast<int32>((xA & 0xFF) + ((xA >> 8) & 0xFF) + ((xA >> 16) & 0xFF) + (xA >> 24));
}

// Rounds up to whole words: 32 bits take 1 word, 33 take 2, and zero or negative counts take none.
int32 words32(int32 bitsA) { return bitsA > 0 ? (bitsA + 31) / 32 : 0; }

}  // namespace

ebs_Object& vfh_BitVecArrCue::operator=(const ebs_Object& objectA) {
  if (const vfh_BitVecArrCue* other = as<vfh_BitVecArrCue>(objectA, vfh_BIT_VEC_ARR_CUE_ID)) {
    // The static type of *other selects the overload for this class, so this call does not come
    // back here.
    return *this = *other;
  }
  const vfr_SivCue* siv = as<vfr_SivCue>(objectA, vfr_SIV_CUE_ID);
  if (siv == nullptr) {
    throw ert_Error("%s:\ncannot convert class '%s&' into '%s&'", kBvaAssignSig,
                    objectA.pid().nameE, "vfh_BitVecArrCue");
  }
  const int32 n = siv->vecArrE.size();
  if (n == 0) throw ert_Error("%s:\nobjectA (vfr_SivCue) contains no cues", kBvaAssignSig);
  if (n != siv->wgtArrE.size()) {
    throw ert_Error("%s:\nobjectA (vfr_SivCue) inconsistent weight array", kBvaAssignSig);
  }
  // Every sub-cue is checked for null and class before the unchecked static_casts below rely on
  // it.
  for (int32 i = 0; i < n; ++i) {
    const ebs_Object* sub = siv->vecArrE[i].get();
    if (sub == nullptr || !sub->is(vfh_BIT_CUE_ID)) {
      throw ert_Error("%s:\nobjectA (vfr_SivCue) contains unhandled cues (vfh_BitCue expected)",
                      kBvaAssignSig);
    }
  }
  const auto& first = static_cast<const vfh_BitCue&>(*siv->vecArrE[0].get());
  // The first sub-cue sets the bit count and word count that all others must match, since the flat
  // array has one stride for all blocks.
  const int32 b = first.sizeE, w = first.bitArrE.size();
  for (int32 i = 0; i < n; ++i) {
    const auto& sub = static_cast<const vfh_BitCue&>(*siv->vecArrE[i].get());
    if (sub.sizeE != b) {
      throw ert_Error("%s:\nobjectA (vfr_SivCue) sub-cues have no uniform size", kBvaAssignSig);
    }
    if (sub.bitArrE.size() != w) {
      throw ert_Error("%s:\nobjectA (vfr_SivCue) sub-cues have no uniform block size",
                      kBvaAssignSig);
    }
  }
  // Assignment starts only after every check has passed, which is why a refused object leaves this
  // cue as it was.
  sizeE = n;
  subSizeE = b;
  blockSizeE = w;
  fermiCenterE = siv->fermiCenterE;
  fermiFactorE = siv->fermiFactorE;
  wgtArrE = siv->wgtArrE;
  dataE.size(n * w, false);
  for (int32 i = 0; i < n; ++i) {
    const auto& sub = static_cast<const vfh_BitCue&>(*siv->vecArrE[i].get());
    // Block i starts at word i * w: with w = 4, word 1 of block 2 lands at index 9.
    for (int32 k = 0; k < w; ++k) dataE[i * w + k] = sub.bitArrE[k];
  }
  return *this;
}

vfh_BitVecArrCue& vfh_BitVecArrCue::operator=(const vfh_BitVecArrCue& cueA) {
  if (this == &cueA) return *this;
  sizeE = cueA.sizeE;
  subSizeE = cueA.subSizeE;
  blockSizeE = cueA.blockSizeE;
  fermiCenterE = cueA.fermiCenterE;
  fermiFactorE = cueA.fermiFactorE;
  wgtArrE = cueA.wgtArrE;
  dataE = cueA.dataE;
  return *this;
}

// XOR leaves a 1 where the blocks differ: 16 differing bits of 64 give 48 / 64 = 0.75. Whole words
// are counted, so any bits of the last word beyond bitsA must be equal in both blocks or they
// lower the result.
float vfh_BitVecArrCue::sim(const uint32* block1A, const uint32* block2A, int32 bitsA) {
  int32 d = 0;
  for (int32 k = 0; k < words32(bitsA); ++k) d += popcount(block1A[k] ^ block2A[k]);
  return static_cast<float>(bitsA - d) / static_cast<float>(bitsA);
}

float vfh_BitVecArrCue::sim(const evc_Cue& cueA) const {
  const vfh_BitVecArrCue* other = as<vfh_BitVecArrCue>(cueA, vfh_BIT_VEC_ARR_CUE_ID);
  if (other == nullptr) {
    throw ert_Error("%s:\n cueA (%s) must be vfh_BitVecArrCue", kBvaSimSig, cueA.pid().nameE);
  }
  if (subSizeE != other->subSizeE) throw ert_Error("%s:\n sub size of both cues differ", kBvaSimSig);
  // The product is formed in 64 bits so that large stored sizes cannot wrap and pass the check.
  const int64 need = static_cast<int64>(sizeE) * blockSizeE;
  if (sizeE < 0 || blockSizeE < 0 || dataE.size() < need) {
    throw ert_Error("%s:\n dataE is inconsistent", kBvaSimSig);
  }
  // The other cue is read with this cue's block size as well, so the same word count bounds both
  // arrays.
  if (other->dataE.size() < need) throw ert_Error("%s:\n cueL.dataE is inconsistent", kBvaSimSig);
  // With different block counts only the leading blocks common to both are compared.
  const int32 n = sizeE < other->sizeE ? sizeE : other->sizeE;
  // A block comparison reads words32(subSizeE) words; more than blockSizeE would run into the next
  // block or past the end.
  if (words32(subSizeE) > blockSizeE) throw ert_Error("%s:\nsize32 > blockSize", kBvaSimSig);
  // Each common block is weighted by this cue's weight.
  if (wgtArrE.size() < n) {
    throw ert_Error("%s:\n %i weights for %i blocks", kBvaSimSig, wgtArrE.size(), n);
  }
  const auto* a = reinterpret_cast<const uint32*>(dataE.arrPtrE);
  const auto* b = reinterpret_cast<const uint32*>(other->dataE.arrPtrE);
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    sum = sum + wgtArrE[i] * sim(a + static_cast<int64>(i) * blockSizeE,
                                 b + static_cast<int64>(i) * blockSizeE, subSizeE);
  }
  // The weights are not normalised here, so the centre relates to their total: weights 0.5 and 0.5
  // with fractions 0.75 and 0.25 sum to 0.5, and a centre of 0.5 then gives argument 0.
  return enn_fastFermi((sum - fermiCenterE) * fermiFactorE);
}

// Counts eight header words, one weight per block, the data words and a closing checksum: 2 blocks
// of 4 words take 9 + 2 + 8 = 19.
int32 vfh_BitVecArrCue::exportArrSize() const {
  // The size is a stored value: a negative one (or a sum beyond the byte
  // size word) would announce fewer words than exportArr writes.
  const int64 n = 9 + int64(sizeE) + dataE.size();
  // The upper limit keeps four times the word count, the byte size in the first template word,
  // within int32.
  if (sizeE < 0 || n > 0x1FFFFFFF) {
    throw ert_Error("int32 vfh_BitVecArrCue::exportArrSize() const:\nsize %i and %i data words "
                    "give no template",
                    sizeE, dataE.size());
  }
  return static_cast<int32>(n);
}

int32 vfh_BitVecArrCue::exportArr(uint32* arrA, int32 arrSizeA) const {
  static const char kSig[] = "int32 vfh_BitVecArrCue::exportArr( uint32* arrA, int32 arrSizeA ) const";
  const int32 n = exportArrSize();
  // This and the next two checks come before the first write, so a throw leaves the buffer
  // untouched.
  if (arrSizeA < n) throw ert_Error("%s:\narrSizeA < exportArrSize()", kSig);
  // Negative values would come back as large unsigned ones.
  if (!(fermiCenterE >= 0.0f) || !(fermiFactorE >= 0.0f)) {
    throw ert_Error("%s:\nfermi center %g and factor %g must not be negative", kSig,
                    fermiCenterE, fermiFactorE);
  }
  if (wgtArrE.size() < sizeE) {
    throw ert_Error("%s:\n%i weights for %i blocks", kSig, wgtArrE.size(), sizeE);
  }
  const auto toInt32 = [](float vA) {
    // Beyond the int32 range the value saturates instead of converting.
    if (!(vA > -2147483648.0f)) return static_cast<int32>(0x80000000u);
    // Converting an out-of-range float to an integer is undefined in C++, hence the explicit
    // limits. NaN fails the comparison above and takes the lowest value.
    if (vA >= 2147483648.0f) return static_cast<int32>(0x7FFFFFFF);
    return static_cast<int32>(vA);
  };
  int32 at = 0;
  arrA[at++] = static_cast<uint32>(4 * n);
  arrA[at++] = vfh_BIT_VEC_ARR_CUE_ID;
  arrA[at++] = 0;
  arrA[at++] = static_cast<uint32>(sizeE);
  arrA[at++] = static_cast<uint32>(subSizeE);
  arrA[at++] = static_cast<uint32>(blockSizeE);
  arrA[at++] = static_cast<uint32>(toInt32(fermiCenterE * 65636.0f));
  const float factor = fermiFactorE * 65636.0f;
  // Going through int64 keeps values between 2^31 and 2^32 that toInt32 would saturate; the bound
  // keeps the cast itself in range, and infinity is stored as all ones.
  arrA[at++] = factor < 9.2e18f ? static_cast<uint32>(static_cast<int64>(factor)) : 0xFFFFFFFFu;
  for (int32 i = 0; i < sizeE; ++i) {
    // Weights are signed fixed point with 30 fractional bits: 0.5 is stored as 0x20000000, and 2.0
    // saturates to 0x7FFFFFFF.
    arrA[at++] = static_cast<uint32>(toInt32(wgtArrE[i] * 1073741824.0f));
  }
  for (int32 i = 0; i < dataE.size(); ++i) arrA[at++] = static_cast<uint32>(dataE[i]);
  uint32 sum = 0;
  for (int32 i = 0; i < at; ++i) sum += arrA[i];
  // Storing the complement makes all words of the template, this one included, add up to
  // 0xFFFFFFFF modulo 2^32.
  arrA[at++] = ~sum;
  return n;
}

// The labels and their order must stay in step with readData(), which reads the same fields by
// name in the same sequence.
esm_OutStream& vfh_BitVecArrCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "size =         ", sizeE);
  esm_writeAligned(outA, "sub size =     ", subSizeE);
  esm_writeAligned(outA, "block size =   ", blockSizeE);
  esm_writeAligned(outA, "fermi center = ", fermiCenterE);
  esm_writeAligned(outA, "fermi factor = ", fermiFactorE);
  esm_writeAligned(outA, "wgt arr =      ", wgtArrE);
  esm_writeAligned(outA, "data =         ", dataE);
  return outA;
}

esm_InStream& vfh_BitVecArrCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  esm_readField(inA, "size", sizeE);
  esm_readField(inA, "sub size", subSizeE);
  esm_readField(inA, "block size", blockSizeE);
  esm_readField(inA, "fermi center", fermiCenterE);
  esm_readField(inA, "fermi factor", fermiFactorE);
  esm_readField(inA, "wgt arr", wgtArrE);
  esm_readField(inA, "data", dataE);
  return inA;
}

float vfh_BitVecArrCueRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  // The first cue supplies the weights and Fermi values, so swapping the arguments can change the
  // result.
  return cue1A.sim(cue2A);
}

float vfh_BitVecArrCueRelator::sim(const uint32* arr1A, int32 size1A, const uint32* arr2A,
                                   int32 size2A) const {
  const char* sig = kBvaTemplateSig;
  // Two words suffice for the size comparison that follows; templates of 2 to 8 words with
  // different size words therefore report a size difference, not inconsistent data.
  if (size1A < 2 || size2A < 2) throw ert_Error("%s:\ninconsistent cue data", sig);
  if (arr1A[0] != arr2A[0]) throw ert_Error("%s:\ncues have different size", sig);
  // The fields of both templates must be there before they are compared.
  if (size1A < 9 || size2A < 9) throw ert_Error("%s:\ninconsistent cue data", sig);
  if (arr1A[1] != vfh_BIT_VEC_ARR_CUE_ID) throw ert_Error("%s:\ncues have incorrect class id", sig);
  if (arr1A[1] != arr2A[1]) throw ert_Error("%s:\ncues have different class ids", sig);
  if (arr1A[2] != arr2A[2]) throw ert_Error("%s:\ncues have different format ids", sig);
  if (arr1A[3] != arr2A[3]) throw ert_Error("%s:\ncues have different size values", sig);
  if (arr1A[4] != arr2A[4]) throw ert_Error("%s:\ncues have different sub size values", sig);
  if (arr1A[5] != arr2A[5]) throw ert_Error("%s:\ncues have different block size values", sig);
  if (arr1A[6] != arr2A[6]) throw ert_Error("%s:\ncues have different fermi center values", sig);
  if (arr1A[7] != arr2A[7]) throw ert_Error("%s:\ncues have different fermi factor values", sig);
  // The header words were found equal, so the first template's values hold for both. The weights
  // are not compared; those of the first are used.
  const uint32 s = arr1A[3], b = arr1A[4], blockSize = arr1A[5];
  if ((static_cast<uint64>(b) + 31) / 32 > blockSize) throw ert_Error("%s:\nsize32 > blockSize", sig);
  // The weights and blocks read below must lie inside both templates.
  const uint64 need = 9 + static_cast<uint64>(s) + static_cast<uint64>(s) * blockSize;
  // The 64-bit sum cannot wrap even with both 32-bit factors at their maximum, so a huge stored
  // size is refused here.
  if (need > static_cast<uint64>(size1A) || need > static_cast<uint64>(size2A)) {
    throw ert_Error("%s:\ninconsistent cue data", sig);
  }
  const float centre = static_cast<float>(static_cast<float>(arr1A[6]) * 1.5258789e-5);
  const float factor = static_cast<float>(static_cast<float>(arr1A[7]) * 1.5258789e-5);
  float sum = 0.0f;
  for (uint32 i = 0; i < s; ++i) {
    // The cast through int32 restores the sign of a negative weight before conversion to float.
    const float weight = static_cast<float>(static_cast<int32>(arr1A[8 + i]));
    // Blocks follow the 8 header words and s weights: with s = 2 and blockSize = 4, block 1 starts
    // at word 14.
    const uint64 at = 8 + static_cast<uint64>(s) + static_cast<uint64>(i) * blockSize;
    sum = sum + weight * vfh_BitVecArrCue::sim(arr1A + at, arr2A + at, static_cast<int32>(b));
  }
  // The factor 9.31322575e-10 is 2^-30; it undoes the weight scaling of exportArr() once on the
  // whole sum instead of per block.
  return enn_fastFermi((sum * 9.31322575e-10f - centre) * factor);
}

esm_OutStream& vfh_BitVecArrCueRelator::writeData(esm_OutStream& outA) const {
  // The relator has no fields of its own, so its stored form is the version entry alone, which
  // readData() consumes.
  ebs_version(outA, pid(), 100, true);
  return outA;
}

esm_InStream& vfh_BitVecArrCueRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  return inA;
}
