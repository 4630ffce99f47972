/*
 * Packs arrays of Gabor jets into small integers and moves them to and from word buffers and
 * streams. Full jets are normalised and quantised into int16 pairs of magnitude and phase (the
 * compact form), which the reduced form then rounds to fewer bits and packs end to end in 32-bit
 * words. Unpacking goes the other way, from reduced to compact, and restores the scale but not the
 * dropped bits. Both forms keep the bank as a few scalars, from which a full bank is created on
 * request. Readers check the counts against each other and against the data before they store
 * them.
 */
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GaborCue/APhCompactCueArr.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhReducedCueArr.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

// Templates carry int16 pairs and float bits as they lie in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "jet-array templates need a little-endian host");

namespace {

const char kCompactCueSignature[] =
    "void egc_APhCompactCueArr::cue( int32 indexA, const evc_Cue& cueA ) const";
const char kCompactImportSignature[] =
    "int32 egc_APhCompactCueArr::importArr( const uint32* arrA, int32 arrSizeA )";
const char kCompactExportSignature[] =
    "int32 egc_APhCompactCueArr::exportArr( uint32* arrA, int32 arrSizeA ) const";
const char kReducedImportSignature[] =
    "int32 egc_APhReducedCueArr::importArr( const uint32* arrA, int32 arrSizeA )";
const char kReducedExportSignature[] =
    "int32 egc_APhReducedCueArr::exportArr( uint32* arrA, int32 arrSizeA ) const";
const char kReducedEncodeSignature[] =
    "egc_APhReducedCueArr& egc_APhReducedCueArr::operator=( const "
    "egc_APhCompactCueArr& aphCompactCueArrA )";

const int64 kMaxInt32 = 0x7fffffff;

[[noreturn]] void importError(const char* signatureA, const char* whatA) {
  throw ert_Error("%s:\n%s\n", signatureA, whatA);
}

// Copies the bytes, since reading a float through a uint32 pointer would break the aliasing rules.
uint32 floatBits(float vA) {
  uint32 bits;
  std::memcpy(&bits, &vA, 4);
  return bits;
}

float bitsFloat(uint32 bitsA) {
  float v;
  std::memcpy(&v, &bitsA, 4);
  return v;
}

// A stored magnitude has 14 bits below its unit and a phase has 16 in all, so wider codes would
// make the shifts by 14 - absBits and 16 - phsBits negative. Within these limits a code takes 2 to
// 30 bits and fits one uint32.
bool bitsInRange(int32 absBitsA, int32 phsBitsA) {
  return absBitsA >= 1 && absBitsA <= 14 && phsBitsA >= 1 && phsBitsA <= 16;
}

// Packed words that countA codes of widthA bits fill; a count from forged
// data too large to compute gives more words than any stream holds.
int64 packedWords(int64 countA, int32 widthA) {
  // The test divides instead of multiplying, so it cannot overflow itself; the 31 leaves room for
  // the rounding below.
  if (widthA > 0 && countA > (INT64_MAX - 31) / widthA) return INT64_MAX;
  // Rounds up to whole words: 9 codes of 10 bits are 90 bits, and (90 + 31) / 32 gives 3.
  return (countA * widthA + 31) / 32;
}

// A normalised magnitude in units of 2^-14, rounded to the nearest (ties to
// even); kept inside int16 whatever the jet held.
int16 quantisedMagnitude(float vA) {
  const float q = std::nearbyint(vA * 16384.0f);
  // Only NaN differs from itself. It has to go before the cast, which is undefined for NaN and for
  // values outside int16. In range, 0.5 gives 8192 and 1.0 gives 16384; 2.0 would give 32768 and
  // is held at 32767.
  if (!(q == q)) return 0;
  if (q >= 32767.0f) return 32767;
  if (q <= -32768.0f) return -32768;
  return static_cast<int16>(q);
}

}  // namespace

// Jets of no coefficient are refused wherever counts are read: a count of
// them costs work without any data to bound it.

// ---- bank scalars

void egc_BankScalars::take(const egc_GaborParam& paramA, const char* signatureA) {
  // Reduces a bank to its scalars. If levels times directions agrees with the kernel count, the
  // bank's own scalars are copied; otherwise they are worked out from the kernel list.
  const int32 n = paramA.size();
  if (static_cast<int64>(paramA.levelsE) * paramA.directionsE == n ||
      n == 0) {
    // A bank without kernels whose level and direction counts promise some is taken as the default
    // bank, so the counts do not claim coefficients that are not there.
    if (n == 0 && static_cast<int64>(paramA.levelsE) * paramA.directionsE != 0) {
      *this = egc_BankScalars();
      return;
    }
    levelsE = paramA.levelsE;
    directionsE = paramA.directionsE;
    maximumE = paramA.maximumE;
    factorE = paramA.factorE;
    sigmaE = paramA.sigmaE;
    precisionE = paramA.precisionE;
    return;
  }
  // Finds the directions per level from the kernel list: the first kernel after index 0 with yE
  // equal to 0 is taken as the start of the second level. With 40 kernels and the next zero at
  // index 8, d is 8 and there are 5 levels. If no such kernel follows, d reaches n and the bank
  // counts as one level.
  int32 d = 1;
  while (d < n && paramA.kArrE[d].yE != 0.0f) ++d;
  if (n % d != 0) {
    throw ert_Error("%s:\n%i kernels are no whole number of levels of %i directions",
                    signatureA, n, d);
  }
  levelsE = n / d;
  directionsE = d;
  // The first kernel gives the maximum, and the first kernel of the second level, at index d,
  // gives the factor between levels.
  maximumE = paramA.kArrE[0].xE;
  // A single level has no second one to take the ratio from.
  factorE = d < n ? paramA.kArrE[d].xE / maximumE : 1.0f;
  // One sigma and one precision stand for the whole bank, so the first entry of each list is used,
  // or 0 if the list is empty.
  sigmaE = paramA.sigmaArrE.size() > 0 ? paramA.sigmaArrE[0] : 0.0f;
  precisionE = paramA.precisionArrE.size() > 0 ? paramA.precisionArrE[0] : 0.0f;
}

// Builds a bank from the scalars alone, so a bank that take() had to derive from its kernel list
// comes back as a regular grid of levels and directions.
egc_GaborParam egc_BankScalars::param() const {
  egc_GaborParam p;
  p.create(levelsE, directionsE, maximumE, factorE, sigmaE, precisionE);
  return p;
}

// ---- compact array

egc_APhCompactCueArr& egc_APhCompactCueArr::operator=(
    const egc_APhCompactCueArr& arrA) {
  // workE is left out of the copy: it is scratch space that is assigned afresh before each use.
  if (&arrA == this) return *this;
  dataE = arrA.dataE;
  blockSizeE = arrA.blockSizeE;
  numberE = arrA.numberE;
  bankE = arrA.bankE;
  return *this;
}

void egc_APhCompactCueArr::gaborParam(const egc_GaborParam& paramA) {
  egc_BankScalars bank;
  // The bank is taken into a local first, so one that take() refuses leaves both fields unchanged.
  bank.take(paramA,
            "void egc_APhCompactCueArr::gaborParam( const egc_GaborParam& "
            "gaborParamA )");
  bankE = bank;
  blockSizeE = bank.levelsE * bank.directionsE;
}

void egc_APhCompactCueArr::init(int32 nA, const egc_GaborParam& paramA) {
  egc_BankScalars bank;
  bank.take(paramA,
            "void egc_APhCompactCueArr::init( int32 sizeA, const "
            "egc_GaborParam& gaborParamA )");
  // Each coefficient needs two int16 values, so 3 jets of 40 coefficients need 240. The product is
  // formed in 64 bits because both factors are int32.
  const int64 block = static_cast<int64>(bank.levelsE) * bank.directionsE;
  if (nA < 0 || 2 * nA * block > kMaxInt32) {
    throw ert_RangeError(
        "void egc_APhCompactCueArr::init( int32 sizeA, const egc_GaborParam& "
        "gaborParamA ): %i jets of %lli coefficients",
        nA, static_cast<long long>(block));
  }
  bankE = bank;
  blockSizeE = static_cast<int32>(block);
  numberE = nA;
  dataE.size(static_cast<int32>(2 * nA * block), false);
}

// Writes one jet as pairs, magnitude at the even index and phase at the odd one. Jet 2 in blocks
// of 40 starts at value 160. Neither the index nor the jet's size is checked here; callers must do
// that and normalise the jet first.
void egc_APhCompactCueArr::store(int32 iA, const egc_APhCue& jetA) {
  int16* out = dataE.arrPtrE + 2 * static_cast<int64>(iA) * blockSizeE;
  for (int32 j = 0; j < blockSizeE; ++j) {
    out[2 * j] = quantisedMagnitude(jetA.ptrE[j].absE);
    out[2 * j + 1] = jetA.ptrE[j].phaseE.phaseE;
  }
}

void egc_APhCompactCueArr::cue(int32 iA, const evc_Cue& jetA) {
  if (!jetA.is(egc_APH_CUE_ID)) {
    throw ert_Error("%s:\ncueA (%s) must be egc_APhCue", kCompactCueSignature,
                    jetA.pid().nameE);
  }
  // Assigning through the base class picks the virtual conversion. The jet is normalised in workE,
  // so the caller's const jet keeps its own magnitudes.
  static_cast<ebs_Object&>(workE) = static_cast<const ebs_Object&>(jetA);
  workE.normalize();
  // Both sizes must match: store() reads blockSizeE coefficients from the jet, and the bank must
  // describe just as many.
  if (workE.gaborParamE.size() != blockSizeE || workE.size() != blockSizeE) {
    throw ert_Error("%s:\ncueA (%s) has incorrect gabor parameter",
                    kCompactCueSignature, jetA.pid().nameE);
  }
  if (iA < 0 || iA >= numberE) {
    throw ert_Error("%s:\nindexA (%i) is out of range [ 0, %i ]",
                    kCompactCueSignature, iA, numberE - 1);
  }
  store(iA, workE);
}

// Jets are held as integer pairs, not as cue objects that a reference could name, so reading a
// single one throws for every index.
const evc_Cue& egc_APhCompactCueArr::cue(int32) const {
  throw ert_Error(
      "const evc_Cue& egc_APhCompactCueArr::cue( int32 indexA ) "
      "const:\nFunction is not implemented");
}

egc_APhCompactCueArr& egc_APhCompactCueArr::operator=(
    const egc_APhHomCueArr& arrA) {
  // The new array is built apart and assigned at the end, so an exception on the way leaves this
  // one as it was.
  egc_APhCompactCueArr made;
  made.init(arrA.size(), arrA.gaborParam());
  if (made.blockSizeE != arrA.jetSize()) {
    throw ert_Error(
        "egc_APhCompactCueArr& egc_APhCompactCueArr::operator=( const "
        "egc_APhHomCueArr& aphHomCueArrA ):\njets of %i coefficients for "
        "blocks of %i",
        arrA.jetSize(), made.blockSizeE);
  }
  for (int32 i = 0; i < arrA.size(); ++i) {
    // Each jet is normalised on its own, in a copy, because quantisedMagnitude() counts in units
    // meant for normalised magnitudes.
    made.workE = static_cast<const egc_APhCue&>(arrA.cue(i));
    made.workE.normalize();
    made.store(i, made.workE);
  }
  return *this = made;
}

egc_APhCompactCueArr& egc_APhCompactCueArr::operator=(
    const egc_APhReducedCueArr& arrA) {
  // Unpacking comes before any field changes, as it throws on bad bit widths or counts. The values
  // return at int16 scale but only with the precision the reduced codes kept.
  ebs_ShortArr data;
  arrA.extractCues(data);
  dataE = data;
  numberE = arrA.numberE;
  bankE.levelsE = arrA.levelsE;
  bankE.directionsE = arrA.directionsE;
  bankE.maximumE = arrA.maximumE;
  bankE.factorE = arrA.factorE;
  bankE.sigmaE = arrA.sigmaE;
  bankE.precisionE = arrA.precisionE;
  blockSizeE = bankE.levelsE * bankE.directionsE;
  return *this;
}

ebs_Object& egc_APhCompactCueArr::operator=(const ebs_Object& objectA) {
  if (const auto* a = as<egc_APhCompactCueArr>(objectA, egc_APH_COMPACT_CUE_ARR_ID)) {
    return operator=(*a);
  }
  if (const auto* h = as<egc_APhHomCueArr>(objectA, egc_APH_HOM_CUE_ARR_ID)) {
    return operator=(*h);
  }
  if (const auto* r = as<egc_APhReducedCueArr>(objectA, egc_APH_REDUCED_CUE_ARR_ID)) {
    return operator=(*r);
  }
  cannotConvert(objectA);
}

// Two int16 values share a word, after 12 header words: 240 values take 120 + 12 = 132 words.
int32 egc_APhCompactCueArr::exportArrSize() const {
  return dataE.size() / 2 + 12;
}

int32 egc_APhCompactCueArr::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 n = exportArrSize();
  if (n > arrSizeA) {
    throw ert_Error("%s:\nbuffer too small", kCompactExportSignature);
  }
  // Word 0 holds the total length, word 1 the class id and word 2 the format version, in the same
  // places as in the reduced form. That lets importArr() tell the two apart before it reads
  // anything else.
  arrA[0] = static_cast<uint32>(n);
  arrA[1] = egc_APH_COMPACT_CUE_ARR_ID;
  arrA[2] = 100;
  arrA[3] = static_cast<uint32>(blockSizeE);
  arrA[4] = static_cast<uint32>(numberE);
  arrA[5] = static_cast<uint32>(bankE.levelsE);
  arrA[6] = static_cast<uint32>(bankE.directionsE);
  arrA[7] = floatBits(bankE.maximumE);
  arrA[8] = floatBits(bankE.factorE);
  arrA[9] = floatBits(bankE.sigmaE);
  arrA[10] = floatBits(bankE.precisionE);
  arrA[11] = static_cast<uint32>(dataE.size());
  // An empty array may have a null pointer, which memcpy does not accept even for zero bytes.
  if (dataE.size() > 0) std::memcpy(arrA + 12, dataE.arrPtrE, dataE.size() * 2);
  return n;
}

// Accepts both a compact and a reduced template and unpacks the latter. The return value is the
// length stated in word 0, which a caller can use to step past the template.
int32 egc_APhCompactCueArr::importArr(const uint32* arrA, int32 arrSizeA) {
  const char* sig = kCompactImportSignature;
  // Three words must exist before length, id and version can be read. The stated length may be
  // shorter than the buffer but not longer, and the later checks use it as their limit.
  if (arrSizeA < 3 || arrA[0] > static_cast<uint32>(arrSizeA)) {
    importError(sig, "Buffer too small");
  }
  const int64 n = arrA[0];
  if (arrA[1] == egc_APH_COMPACT_CUE_ARR_ID) {
    if (n < 12) importError(sig, "Data corrupt");
    if (arrA[2] >= 101) importError(sig, "Version mismatch");
    // The cast to int32 makes a count with its top bit set negative, so the sign tests below catch
    // it.
    const int64 block = static_cast<int32>(arrA[3]);
    const int64 jets = static_cast<int32>(arrA[4]);
    const int64 levels = static_cast<int32>(arrA[5]);
    const int64 directions = static_cast<int32>(arrA[6]);
    const int64 m = arrA[11];
    // The order matters: the signs and the block limit are tested before 2 * jets * block is
    // formed, which keeps that product within int64. For 3 jets of 5 levels and 8 directions,
    // block must be 40, m must be 240 and n at least 132.
    if (levels < 0 || directions < 0 || jets < 0 || (jets > 0 && block == 0) ||
        block != levels * directions || block > egc_MAX_STORED_KERNELS ||
        m != 2 * jets * block || m / 2 + 12 > n) {
      importError(sig, "Data corrupt");
    }
    dataE.size(static_cast<int32>(m), false);
    if (m > 0) std::memcpy(dataE.arrPtrE, arrA + 12, static_cast<size_t>(m) * 2);
    blockSizeE = static_cast<int32>(block);
    numberE = static_cast<int32>(jets);
    bankE.levelsE = static_cast<int32>(levels);
    bankE.directionsE = static_cast<int32>(directions);
    bankE.maximumE = bitsFloat(arrA[7]);
    bankE.factorE = bitsFloat(arrA[8]);
    bankE.sigmaE = bitsFloat(arrA[9]);
    bankE.precisionE = bitsFloat(arrA[10]);
    return static_cast<int32>(n);
  }
  if (arrA[1] == egc_APH_REDUCED_CUE_ARR_ID) {
    if (n < 11) importError(sig, "Data corrupt");
    if (arrA[2] >= 101) importError(sig, "Version mismatch");
    // The reduced header keeps two 16-bit values in one word: magnitude bits low and phase bits
    // high, then levels low and directions high.
    const int16 absBits = static_cast<int16>(arrA[3] & 0xffff);
    const int16 phsBits = static_cast<int16>(arrA[3] >> 16);
    const int64 levels = arrA[4] & 0xffff;
    const int64 directions = arrA[4] >> 16;
    const int64 jets = static_cast<int32>(arrA[9]);
    const int64 words = arrA[10];
    // Cannot overflow: levels and directions are each below 2^16 and jets is below 2^31 in size,
    // so the product stays under 2^63.
    const int64 count = levels * directions * jets;
    // These tests rely on their order. The widths are checked first, so packedWords() gets at
    // least 2 bits per code, and its comparison with words then bounds count before 2 * count is
    // formed.
    if (!bitsInRange(absBits, phsBits) || jets < 0 || words + 11 > n ||
        (jets > 0 && levels * directions == 0) ||
        packedWords(count, absBits + phsBits) > words || 2 * count > kMaxInt32 ||
        levels * directions > egc_MAX_STORED_KERNELS) {
      importError(sig, "Data corrupt");
    }
    // Unpacked into a local, so dataE and the fields that describe it change together.
    ebs_ShortArr data;
    data.size(static_cast<int32>(2 * count), false);
    egc_APhReducedCueArr_extractCues(arrA + 11, static_cast<int32>(words),
                                     static_cast<int32>(count), absBits, phsBits,
                                     data.arrPtrE, data.size());
    dataE = data;
    blockSizeE = static_cast<int32>(levels * directions);
    numberE = static_cast<int32>(jets);
    bankE.levelsE = static_cast<int32>(levels);
    bankE.directionsE = static_cast<int32>(directions);
    bankE.maximumE = bitsFloat(arrA[5]);
    bankE.factorE = bitsFloat(arrA[6]);
    bankE.sigmaE = bitsFloat(arrA[7]);
    bankE.precisionE = bitsFloat(arrA[8]);
    return static_cast<int32>(n);
  }
  // The id is checked before ebs_classId() looks up its name: an unknown id means corrupt data,
  // while a known one is reported as the wrong class.
  if (!ebs_validClassId(arrA[1])) importError(sig, "Data corrupt");
  throw ert_Error("%s:\nObject id mismatch (detected id is of object %s)\n", sig,
                  ebs_classId(arrA[1]).nameE);
}

// The labels and their order must match readData(), which asks for the same fields in the same
// sequence.
esm_OutStream& egc_APhCompactCueArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "block size = ", blockSizeE);
  esm_writeAligned(outA, "cues =       ", numberE);
  bankE.write(outA);
  esm_writeAligned(outA, "data =       ", dataE);
  return outA;
}

esm_InStream& egc_APhCompactCueArr::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Everything is read into locals, so an exception halfway through the stream leaves the array
  // unchanged.
  int32 block = 0, jets = 0;
  egc_BankScalars bank;
  ebs_ShortArr data;
  esm_readField(inA, "block size", block);
  esm_readField(inA, "cues", jets);
  bank.read(inA);
  esm_readField(inA, "data", data);
  // The products are formed in 64 bits, so large counts from a stream cannot wrap round to a value
  // that happens to match.
  if (bank.levelsE < 0 || bank.directionsE < 0 || jets < 0 || (jets > 0 && block == 0) ||
      block != static_cast<int64>(bank.levelsE) * bank.directionsE ||
      block > egc_MAX_STORED_KERNELS ||
      data.size() != 2 * static_cast<int64>(jets) * block) {
    inA.parseError(
        "esm_InStream& egc_APhCompactCueArr::read( esm_InStream& inA ): %i "
        "values for %i jets of %i (%i levels of %i directions)",
        data.size(), jets, block, bank.levelsE, bank.directionsE);
  }
  dataE = data;
  blockSizeE = block;
  numberE = jets;
  bankE = bank;
  return inA;
}

// ---- reduced array

void egc_APhReducedCueArr_extractCues(const uint32* srcA, int32 srcWordsA,
                                      int32 countA, int16 absBitsA,
                                      int16 phsBitsA, short* outA,
                                      int32 outSizeA) {
  if (outSizeA < 2 * static_cast<int64>(countA)) {
    throw ert_Error(
        "void egc_APhReducedCueArr_extractCues():\ndstArrSizeA %i is too small "
        "(%lli required)\n",
        outSizeA, 2 * static_cast<long long>(countA));
  }
  if (!bitsInRange(absBitsA, phsBitsA)) {
    throw ert_Error(
        "void egc_APhReducedCueArr_extractCues():\nbit counts %i and %i are "
        "outside [1,14] and [1,16]\n",
        absBitsA, phsBitsA);
  }
  // Codes lie end to end from the lowest bit of word 0, with the magnitude in the low bits of each
  // code and the phase above it.
  const int32 w = absBitsA + phsBitsA;
  const uint32 absMask = (1u << absBitsA) - 1u;
  const uint32 phsMask = (1u << phsBitsA) - 1u;
  // Words past the end read as 0. The loop looks one word ahead even at the last code, and codes
  // beyond short data come out as zeros.
  auto word = [&](int64 iA) -> uint64 {
    return iA < srcWordsA ? srcA[iA] : 0u;
  };
  for (int64 i = 0; i < countA; ++i) {
    const int64 bit = i * w;
    const int64 at = bit >> 5;
    // Two words form a 64-bit window, because a code may straddle them. With w = 10, code 3 starts
    // at bit 30: 2 of its bits come from word 0 and 8 from word 1. The offset is at most 31 and
    // the width at most 30, so the window always holds the whole code.
    const uint64 bits = (word(at) | (word(at + 1) << 32)) >> (bit & 31);
    const uint32 code = static_cast<uint32>(bits);
    // Scales the code back to units of 2^-14: with 4 bits, code 15 becomes 15 << 10 = 15360.
    outA[2 * i] = static_cast<short>((code & absMask) << (14 - absBitsA));
    // The phase bits go to the top of the int16, so the upper half of the codes turns negative:
    // with 4 bits, code 8 becomes 32768, which is stored as -32768.
    outA[2 * i + 1] = static_cast<short>(static_cast<uint16>(
        ((code >> absBitsA) & phsMask) << (16 - phsBitsA)));
  }
}

egc_APhReducedCueArr& egc_APhReducedCueArr::operator=(
    const egc_APhReducedCueArr& arrA) {
  if (&arrA == this) return *this;
  absBitsE = arrA.absBitsE;
  phsBitsE = arrA.phsBitsE;
  levelsE = arrA.levelsE;
  directionsE = arrA.directionsE;
  maximumE = arrA.maximumE;
  factorE = arrA.factorE;
  sigmaE = arrA.sigmaE;
  precisionE = arrA.precisionE;
  numberE = arrA.numberE;
  dataE = arrA.dataE;
  return *this;
}

egc_APhReducedCueArr& egc_APhReducedCueArr::operator=(
    const egc_APhCompactCueArr& arrA) {
  // The bit counts are checked before any field changes, so a refused
  // conversion leaves the array whole.
  if (absBitsE < 1 || absBitsE > 14) {
    throw ert_Error("%s:\nabsBitsE = '%i' is out of allowed range [1,14]",
                    kReducedEncodeSignature, absBitsE);
  }
  if (phsBitsE < 1 || phsBitsE > 16) {
    throw ert_Error("%s:\nphsBitsE = '%i' is out of allowed range [1,16]",
                    kReducedEncodeSignature, phsBitsE);
  }
  // The code widths are this array's own settings, so they must be set before the conversion,
  // which leaves them as they are.
  const int32 a = absBitsE, p = phsBitsE, w = a + p;
  const int64 count = arrA.dataE.size() / 2;
  ebs_IntArr packed;
  packed.size(static_cast<int32>(packedWords(count, w)), false);
  const int32 magMax = (1 << a) - 1;
  uint64 acc = 0;
  int32 filled = 0;
  int32 out = 0;
  for (int64 i = 0; i < count; ++i) {
    int32 m = arrA.dataE[static_cast<int32>(2 * i)];
    int32 ph = arrA.dataE[static_cast<int32>(2 * i + 1)];
    // Rounds to the nearest code by keeping one extra bit, adding 1 and dropping that bit. With a
    // = 4, 10000 >> 9 is 19, and (19 + 1) >> 1 gives 10, which unpacks as 10240. At 14 bits there
    // is nothing to drop and the shift count would be negative.
    if (a < 14) m = ((m >> (13 - a)) + 1) >> 1;
    // A magnitude that rounds up to 2^a keeps the largest code instead of
    // wrapping to 0.
    if (m > magMax) m = magMax;
    // Rounded in the same way but not capped: the mask below lets the phase wrap. With p = 4,
    // 32767 rounds to 8, which unpacks as -32768, the next value after 32767 modulo 2^16.
    if (p < 16) ph = ((ph >> (15 - p)) + 1) >> 1;
    const uint32 code = (static_cast<uint32>(m) & (0x3FFFu >> (14 - a))) |
                        ((static_cast<uint32>(ph) & (0xFFFFu >> (16 - p))) << a);
    // Fewer than 32 bits are waiting here and a code adds at most 30, so the 64-bit accumulator
    // cannot overflow and one flush per code is enough.
    acc |= static_cast<uint64>(code) << filled;
    filled += w;
    if (filled >= 32) {
      packed[out++] = static_cast<int32>(static_cast<uint32>(acc));
      acc >>= 32;
      filled -= 32;
    }
  }
  // The last partial word is written with zeros in its unused high bits, which fills packed to the
  // size that packedWords() gave.
  if (filled > 0) packed[out++] = static_cast<int32>(static_cast<uint32>(acc));
  levelsE = static_cast<int16>(arrA.bankE.levelsE);
  directionsE = static_cast<int16>(arrA.bankE.directionsE);
  maximumE = arrA.bankE.maximumE;
  factorE = arrA.bankE.factorE;
  sigmaE = arrA.bankE.sigmaE;
  precisionE = arrA.bankE.precisionE;
  numberE = arrA.size();
  dataE = packed;
  return *this;
}

egc_APhReducedCueArr& egc_APhReducedCueArr::operator=(
    const egc_APhHomCueArr& arrA) {
  // Goes through the compact form, which does the normalising and the 14-bit quantising that the
  // packing step starts from.
  egc_APhCompactCueArr compact;
  compact = arrA;
  return *this = compact;
}

ebs_Object& egc_APhReducedCueArr::operator=(const ebs_Object& objectA) {
  if (const auto* r = as<egc_APhReducedCueArr>(objectA, egc_APH_REDUCED_CUE_ARR_ID)) {
    return operator=(*r);
  }
  if (const auto* h = as<egc_APhHomCueArr>(objectA, egc_APH_HOM_CUE_ARR_ID)) {
    return operator=(*h);
  }
  if (const auto* c = as<egc_APhCompactCueArr>(objectA, egc_APH_COMPACT_CUE_ARR_ID)) {
    return operator=(*c);
  }
  cannotConvert(objectA);
}

egc_GaborParam egc_APhReducedCueArr::gaborParam() const {
  egc_GaborParam p;
  p.create(levelsE, directionsE, maximumE, factorE, sigmaE, precisionE);
  return p;
}

void egc_APhReducedCueArr::gaborParam(const egc_GaborParam& paramA) {
  egc_BankScalars bank;
  bank.take(paramA,
            "void egc_APhReducedCueArr::gaborParam( const egc_GaborParam& "
            "gaborParamA )");
  levelsE = static_cast<int16>(bank.levelsE);
  directionsE = static_cast<int16>(bank.directionsE);
  maximumE = bank.maximumE;
  factorE = bank.factorE;
  sigmaE = bank.sigmaE;
  precisionE = bank.precisionE;
}

// Computed in 64 bits, where two int16 and one int32 factor always fit. A negative field can make
// the result negative, so callers test for that as well.
int64 egc_APhReducedCueArr::coefficients() const {
  return static_cast<int64>(levelsE) * directionsE * numberE;
}

void egc_APhReducedCueArr::extractCues(short* outA, int32 outSizeA) const {
  const int64 count = coefficients();
  if (count < 0 || outSizeA < 2 * count) {
    throw ert_Error(
        "void egc_APhReducedCueArr::extractCues( int16* arrA, int32 arrSizrA ) "
        "const:\narrSizeA %i is too small (%lli required)\n",
        outSizeA, 2 * static_cast<long long>(count));
  }
  // The packed words are kept as int32 and read here as uint32, so that shifting them brings in no
  // sign bits. The narrowing of count is sound because 2 * count fits in outSizeA.
  egc_APhReducedCueArr_extractCues(reinterpret_cast<const uint32*>(dataE.arrPtrE),
                                   dataE.size(), static_cast<int32>(count),
                                   absBitsE, phsBitsE, outA, outSizeA);
}

void egc_APhReducedCueArr::extractCues(ebs_ShortArr& outA) const {
  const int64 count = coefficients();
  if (count < 0 || 2 * count > kMaxInt32) {
    throw ert_Error(
        "void egc_APhReducedCueArr::extractCues( ebs_ShortArr& arrA ) "
        "const:\n%lli coefficients are too many\n",
        static_cast<long long>(count));
  }
  // Filled apart from outA, which is replaced only once unpacking has succeeded.
  ebs_ShortArr out;
  out.size(static_cast<int32>(2 * count), false);
  extractCues(out.arrPtrE, out.size());
  outA = out;
}

const evc_Cue& egc_APhReducedCueArr::cue(int32) const {
  throw ert_Error(
      "const evc_Cue& egc_APhReducedCueArr::cue( int32 indexA ) "
      "const:\nFunction is not implemented");
}

// The packed words go out unchanged after 11 header words.
int32 egc_APhReducedCueArr::exportArrSize() const { return dataE.size() + 11; }

int32 egc_APhReducedCueArr::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 n = exportArrSize();
  if (n > arrSizeA) {
    throw ert_Error("%s:\nbuffer too small", kReducedExportSignature);
  }
  arrA[0] = static_cast<uint32>(n);
  arrA[1] = egc_APH_REDUCED_CUE_ARR_ID;
  arrA[2] = 100;
  // Going through uint16 keeps a negative int16 from spreading its sign bits into the other half
  // of the word. Widths of 4 and 4 give 0x00040004.
  arrA[3] = static_cast<uint16>(absBitsE) | (static_cast<uint32>(static_cast<uint16>(phsBitsE)) << 16);
  arrA[4] = static_cast<uint16>(levelsE) | (static_cast<uint32>(static_cast<uint16>(directionsE)) << 16);
  arrA[5] = floatBits(maximumE);
  arrA[6] = floatBits(factorE);
  arrA[7] = floatBits(sigmaE);
  arrA[8] = floatBits(precisionE);
  arrA[9] = static_cast<uint32>(numberE);
  arrA[10] = static_cast<uint32>(dataE.size());
  if (dataE.size() > 0) std::memcpy(arrA + 11, dataE.arrPtrE, dataE.size() * 4);
  return n;
}

int32 egc_APhReducedCueArr::importArr(const uint32* arrA, int32 arrSizeA) {
  const char* sig = kReducedImportSignature;
  if (arrSizeA < 3 || arrA[0] > static_cast<uint32>(arrSizeA)) {
    importError(sig, "Buffer too small");
  }
  const int64 n = arrA[0];
  // Only the reduced form is accepted here, while the compact array's importArr() reads both.
  if (arrA[1] != egc_APH_REDUCED_CUE_ARR_ID) {
    if (!ebs_validClassId(arrA[1])) importError(sig, "Data corrupt");
    throw ert_Error("%s:\nObject id mismatch (detected id is of object %s)\n",
                    sig, ebs_classId(arrA[1]).nameE);
  }
  if (arrA[2] >= 101) importError(sig, "Version mismatch");
  if (n < 11) importError(sig, "Data corrupt");
  const int64 words = arrA[10];
  const int16 absBits = static_cast<int16>(arrA[3] & 0xffff);
  const int16 phsBits = static_cast<int16>(arrA[3] >> 16);
  const int64 jets = static_cast<int32>(arrA[9]);
  // Read as signed, like the int16 fields they end up in, so a value of 32768 or more turns
  // negative and is refused below.
  const int64 levels = static_cast<int16>(arrA[4] & 0xffff);
  const int64 directions = static_cast<int16>(arrA[4] >> 16);
  const int64 count = levels * directions * jets;
  if (words + 11 > n || jets < 0 || levels < 0 || directions < 0 ||
      (jets > 0 && levels * directions == 0) ||
      levels * directions > egc_MAX_STORED_KERNELS ||
      !bitsInRange(absBits, phsBits) ||
      packedWords(count, absBits + phsBits) > words) {
    importError(sig, "Data corrupt");
  }
  // All the stated words are kept, even if the codes need fewer, so a later export gives the same
  // data back.
  dataE.size(static_cast<int32>(words), false);
  if (words > 0) std::memcpy(dataE.arrPtrE, arrA + 11, static_cast<size_t>(words) * 4);
  absBitsE = absBits;
  phsBitsE = phsBits;
  levelsE = static_cast<int16>(arrA[4] & 0xffff);
  directionsE = static_cast<int16>(arrA[4] >> 16);
  maximumE = bitsFloat(arrA[5]);
  factorE = bitsFloat(arrA[6]);
  sigmaE = bitsFloat(arrA[7]);
  precisionE = bitsFloat(arrA[8]);
  numberE = static_cast<int32>(jets);
  return static_cast<int32>(n);
}

esm_OutStream& egc_APhReducedCueArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "abs bits =   ", absBitsE);
  esm_writeAligned(outA, "phs bits =   ", phsBitsE);
  esm_writeAligned(outA, "levels =     ", levelsE);
  esm_writeAligned(outA, "directions = ", directionsE);
  esm_writeAligned(outA, "maximum =    ", maximumE);
  esm_writeAligned(outA, "factor =     ", factorE);
  esm_writeAligned(outA, "sigma =      ", sigmaE);
  esm_writeAligned(outA, "cues =       ", numberE);
  esm_writeAligned(outA, "precision =  ", precisionE);
  esm_writeAligned(outA, "data =       ", dataE);
  return outA;
}

esm_InStream& egc_APhReducedCueArr::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Read into a separate array that replaces this one at the end. The fields must be asked for in
  // the order writeData() uses, where the cue count stands between sigma and precision.
  egc_APhReducedCueArr r;
  esm_readField(inA, "abs bits", r.absBitsE);
  esm_readField(inA, "phs bits", r.phsBitsE);
  esm_readField(inA, "levels", r.levelsE);
  esm_readField(inA, "directions", r.directionsE);
  esm_readField(inA, "maximum", r.maximumE);
  esm_readField(inA, "factor", r.factorE);
  esm_readField(inA, "sigma", r.sigmaE);
  esm_readField(inA, "cues", r.numberE);
  esm_readField(inA, "precision", r.precisionE);
  esm_readField(inA, "data", r.dataE);
  // Bit counts outside the range read (the next conversion refuses them);
  // a count of codes the data cannot hold does not.
  if (r.numberE < 0 || r.coefficients() < 0 ||
      (r.numberE > 0 && r.coefficients() == 0) ||
      static_cast<int64>(r.levelsE) * r.directionsE > egc_MAX_STORED_KERNELS ||
      (bitsInRange(r.absBitsE, r.phsBitsE) &&
       packedWords(r.coefficients(), r.absBitsE + r.phsBitsE) > r.dataE.size())) {
    inA.parseError(
        "esm_InStream& egc_APhReducedCueArr::read( esm_InStream& inA ): %i "
        "words for %i jets of %i x %i",
        r.dataE.size(), r.numberE, r.levelsE, r.directionsE);
  }
  *this = r;
  return inA;
}
