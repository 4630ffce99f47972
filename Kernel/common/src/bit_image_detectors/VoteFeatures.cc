/*
 * Scores bit patches by weighted votes for three layouts: whole columns, masked whole columns, and
 * single bytes picked at positions. A patch is an array of 32-bit words, one per column, with the
 * row as bit number. The cover and loose kinds turn real weights into integer units when created,
 * sum votes in integers and scale once at the end; the full kind sums its real weights directly.
 * Scoring does no bounds checks and relies on the array sizes and positions tested in create() and
 * readData(). Reading fills a temporary object and assigns it only after these tests.
 */
#include "Kernel/common/src/bit_image_detectors/VoteFeatures.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"

namespace {

// Widest patch a read accepts: wider than any scanner window.
const int32 kMaxPatchWidth = 4096;

// Rows stop at 32 because a column is one uint32. Zero passes, so an empty feature can be read
// back.
bool sizesFit(int32 widthA, int32 heightA) {
  return widthA >= 0 && widthA <= kMaxPatchWidth && heightA >= 0 &&
         heightA <= 32;
}

}  // namespace

// Example: weights 1 and -3 normalise to 0.25 and -0.75, the factor becomes 0.75 / 32767, and the
// units are 10922 and -32767. Unit times factor gives back the normalised weight to within
// rounding.
std::vector<int32> vbf_weightUnits(const ebs_FloatArr& weightsA,
                                   float* factorA) {
  // Normalising works in place, so it is done on a copy and the caller's weights stay as they are.
  ebs_FloatArr w(weightsA);
  vbf_normalize(w);
  float largest = 0;
  for (int32 i = 0; i < w.size(); ++i) {
    largest = std::max(largest, std::fabs(w[i]));
  }
  const float factor = largest / 32767.0f;
  *factorA = factor;
  std::vector<int32> units(static_cast<size_t>(w.size()), 0);
  // With no weights or only zeros the factor is 0, and the division below must not run.
  if (!(factor > 0)) return units;
  for (int32 i = 0; i < w.size(); ++i) {
    // The quotient can round to slightly above 32767, and callers narrow the units to int16, so
    // the range is enforced here.
    const float unit = std::min(32767.0f, std::max(-32767.0f, w[i] / factor));
    units[i] = static_cast<int32>(std::nearbyint(unit));
  }
  return units;
}

// ---- Cover

vbf_CoverFeature& vbf_CoverFeature::operator=(const vbf_CoverFeature& featureA) {
  if (this == &featureA) return *this;
  patchWidthE = featureA.patchWidthE;
  patchHeightE = featureA.patchHeightE;
  ptnArrE = featureA.ptnArrE;
  tfcArrE = featureA.tfcArrE;
  activityFactorE = featureA.activityFactorE;
  return *this;
}

// A comparison with threshold 5 and weight 100 adds 100 units at 5 differing bits and subtracts
// 100 at 6. The sum stays an integer until the factor turns it back into real weight.
float vbf_CoverFeature::activity(const uint32* patchA) const {
  // The stored signed integers serve as plain bit rows, so they are viewed as unsigned words.
  const uint32* pattern = reinterpret_cast<const uint32*>(ptnArrE.arrPtrE);
  const int32 comparisons = tfcArrE.size() / 2;
  int32 a = 0;
  for (int32 i = 0; i < comparisons; ++i, pattern += patchWidthE) {
    int32 d = 0;
    for (int32 k = 0; k < patchWidthE; ++k) {
      d += vbf_bitSum32(pattern[k] ^ patchA[k]);
    }
    const int32 weight = tfcArrE[2 * i + 1];
    a += tfcArrE[2 * i] < d ? -weight : weight;
  }
  return static_cast<float>(a) * activityFactorE;
}

void vbf_CoverFeature::create(int32 patchWidthA, int32 patchHeightA,
                              const ebs_IntArr& ptnArrA,
                              const ebs_ShortArr& thrArrA,
                              const ebs_FloatArr& wgtArrA) {
  const char* const signature =
      "void vbf_CoverFeature::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_IntArr& ptnArrA, const ebs_ShortArr& thrArrA, const "
      "ebs_FloatArr& wgtArrA )";
  // Scoring counts differing bits over the full word of a column, which fits only a patch of 32
  // rows.
  if (patchHeightA != 32) {
    throw ert_Error("%s:\npatchHeightA must be 32", "void vbf_CoverFeature::create( .... )");
  }
  const int32 comparisons = wgtArrA.size();
  // The weight count sets the number of comparisons: 100 weights on 24 columns need exactly 2400
  // pattern words. The product is taken in 64 bits so that it cannot overflow and pass by
  // accident.
  if (patchWidthA < 0 || thrArrA.size() != comparisons ||
      int64(ptnArrA.size()) != int64(patchWidthA) * comparisons) {
    throw ert_Error(
        "%s:\n%i weights need as many thresholds (%i given) and %i x %i "
        "patterns (%i given)",
        signature, comparisons, thrArrA.size(), comparisons, patchWidthA,
        ptnArrA.size());
  }
  float factor = 0;
  // Computed before the first field is assigned; the argument checks above also leave the feature
  // unchanged when they throw.
  const std::vector<int32> units = vbf_weightUnits(wgtArrA, &factor);
  patchWidthE = patchWidthA;
  patchHeightE = 32;
  ptnArrE = ptnArrA;
  activityFactorE = factor;
  tfcArrE.size(2 * comparisons, false);
  // Interleaves thresholds and weights: comparison 2 lands in elements 4 and 5, where activity()
  // looks for them.
  for (int32 i = 0; i < comparisons; ++i) {
    tfcArrE[2 * i] = thrArrA[i];
    tfcArrE[2 * i + 1] = static_cast<int16>(units[i]);
  }
}

// The order of fields is part of the stored form; readData() takes them in the same sequence, so
// the two must change together.
esm_OutStream& vbf_CoverFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =     ", patchWidthE);
  esm_writeAligned(outA, "patch height =    ", patchHeightE);
  esm_writeAligned(outA, "ptn arr =         ", ptnArrE);
  esm_writeAligned(outA, "tfc arr =         ", tfcArrE);
  esm_writeAligned(outA, "activity factor = ", activityFactorE);
  return outA;
}

esm_InStream& vbf_CoverFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vbf_CoverFeature read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "ptn arr", read.ptnArrE);
  esm_readField(inA, "tfc arr", read.tfcArrE);
  esm_readField(inA, "activity factor", read.activityFactorE);
  // The number of comparisons is not stored but follows from the pairs, so an odd length is
  // refused. Surplus pattern words are accepted, since scoring never reaches them.
  const int32 comparisons = read.tfcArrE.size() / 2;
  if (!sizesFit(read.patchWidthE, read.patchHeightE) ||
      read.tfcArrE.size() % 2 != 0 ||
      int64(read.ptnArrE.size()) < int64(read.patchWidthE) * comparisons) {
    inA.parseError(
        "esm_InStream& vbf_CoverFeature::read( esm_InStream& inA ):\npatch "
        "%i x %i, %i patterns and %i threshold-weight values do not score",
        read.patchWidthE, read.patchHeightE, read.ptnArrE.size(),
        read.tfcArrE.size());
  }
  *this = read;
  return inA;
}

// ---- Full

vbf_FullFeature& vbf_FullFeature::operator=(const vbf_FullFeature& featureA) {
  if (this == &featureA) return *this;
  patchWidthE = featureA.patchWidthE;
  patchHeightE = featureA.patchHeightE;
  mpArrE = featureA.mpArrE;
  thrArrE = featureA.thrArrE;
  ffcArrE = featureA.ffcArrE;
  return *this;
}

// Words alternate mask, pattern for each column, and a bit counts only where the mask is set:
// differences 1011 under mask 0011 count as 2. The result has the scale of the stored weights,
// with no factor applied.
float vbf_FullFeature::activity(const uint32* patchA) const {
  const uint32* pairs = reinterpret_cast<const uint32*>(mpArrE.arrPtrE);
  float s = 0;
  for (int32 j = 0; j < ffcArrE.size(); ++j, pairs += 2 * patchWidthE) {
    int32 d = 0;
    for (int32 k = 0; k < patchWidthE; ++k) {
      d += vbf_bitSum32((pairs[2 * k + 1] ^ patchA[k]) & pairs[2 * k]);
    }
    s += d <= thrArrE[j] ? ffcArrE[j] : -ffcArrE[j];
  }
  return s;
}

// Neither readData() nor activity() calls this; the weights are used as stored until a caller asks
// for it.
void vbf_FullFeature::normalize() { vbf_normalize(ffcArrE); }

esm_OutStream& vbf_FullFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  esm_writeAligned(outA, "mp arr =       ", mpArrE);
  esm_writeAligned(outA, "thr arr =      ", thrArrE);
  esm_writeAligned(outA, "ffc arr =      ", ffcArrE);
  return outA;
}

esm_InStream& vbf_FullFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vbf_FullFeature read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "mp arr", read.mpArrE);
  esm_readField(inA, "thr arr", read.thrArrE);
  esm_readField(inA, "ffc arr", read.ffcArrE);
  const int32 comparisons = read.ffcArrE.size();
  // Each comparison takes two words per column, so 10 comparisons on 24 columns need at least 480.
  // The weights set the count, and thresholds may be longer but not shorter.
  if (!sizesFit(read.patchWidthE, read.patchHeightE) ||
      read.thrArrE.size() < comparisons ||
      int64(read.mpArrE.size()) < 2 * int64(read.patchWidthE) * comparisons) {
    inA.parseError(
        "esm_InStream& vbf_FullFeature::read( esm_InStream& inA ):\npatch %i "
        "x %i, %i mask-pattern words, %i thresholds and %i weights do not "
        "score",
        read.patchWidthE, read.patchHeightE, read.mpArrE.size(),
        read.thrArrE.size(), comparisons);
  }
  *this = read;
  return inA;
}

// ---- Loose

template <class Self, uint32 IdA>
float vbf_LooseFeature<Self, IdA>::activity(const uint32* patchA) const {
  // Each triple is unpacked from its bytes: position 0x0503 is column 3, row 5, and a second
  // element 0x0270 is threshold 2 over pattern 0x70.
  const int16* data = dataE.arrPtrE;
  const int32 comparisons = dataE.size() / 3;
  int32 a = 0;
  for (int32 i = 0; i < comparisons; ++i, data += 3) {
    // Going through uint16 prevents sign extension; otherwise a high byte of 128 or more would
    // spread ones into the upper bits.
    const uint32 position = static_cast<uint16>(data[0]);
    const uint32 test = static_cast<uint16>(data[1]);
    const int32 x = static_cast<int32>(position & 0xFF);
    // Masking keeps the shift in byte() below 32, beyond which shifting a uint32 is undefined.
    const int32 y = static_cast<int32>((position >> 8) & 31);
    // byte() may leave bits above the low eight, and the mask drops them before the table lookup.
    // Rows past 31 read as zero bits: a one-column byte at row 28 has rows 28 to 31 in its low
    // half and zeros above.
    const uint32 differing = (Self::byte(patchA, x, y) ^ test) & 0xFF;
    const int32 d = vbf_bit8TblG[differing];
    // The weight is promoted to int before it is negated, so even -32768 from a stream does not
    // overflow.
    a += static_cast<int32>(test >> 8) < d ? -data[2] : data[2];
  }
  return static_cast<float>(a) * activityFactorE;
}

template <class Self, uint32 IdA>
bool vbf_LooseFeature<Self, IdA>::positionsFit() const {
  // An incomplete last triple is skipped here; readData() refuses such a length itself.
  for (int32 i = 0; i + 2 < dataE.size(); i += 3) {
    const uint32 position = static_cast<uint16>(dataE[i]);
    // The whole high byte is tested, because activity() would quietly wrap it: row 33 would be
    // scored as row 1.
    if (int32(position & 0xFF) + Self::kExtraColumns >= patchWidthE ||
        (position >> 8) >= 32) {
      return false;
    }
  }
  return true;
}

template <class Self, uint32 IdA>
void vbf_LooseFeature<Self, IdA>::create(int32 patchWidthA, int32 patchHeightA,
                                         const ets_Int2DVecArr& posArrA,
                                         const ebs_ByteArr& ptnArrA,
                                         const ebs_ByteArr& thrArrA,
                                         const ebs_FloatArr& wgtArrA) {
  const int32 count = posArrA.size();
  // The name tells the loose kinds apart in messages; this-> is needed because pid() comes from a
  // base that depends on the template parameters.
  const char* const name = this->pid().nameE;
  if (ptnArrA.size() != count || thrArrA.size() != count ||
      wgtArrA.size() != count) {
    throw ert_Error(
        "void %s::create( int32 patchWidthA, int32 patchHeightA, const "
        "ets_Int2DVecArr& posArrA, const ebs_ByteArr& ptnArrA, const "
        "ebs_ByteArr& thrArrA, const ebs_FloatArr& wgtArrA ):\n%i positions "
        "need as many patterns, thresholds and weights (%i, %i, %i given)",
        name, count, ptnArrA.size(), thrArrA.size(), wgtArrA.size());
  }
  for (int32 j = 0; j < count; ++j) {
    const ets_Int2DVec& p = posArrA[j];
    // The extra columns count because byte() reads them too: on a 24-column patch the two-column
    // kind may start at column 22 at most.
    if (p.xE < 0 || p.yE < 0 || p.xE + Self::kExtraColumns >= patchWidthA ||
        p.yE >= 32) {
      throw ert_Error(
          "void %s::create( int32 patchWidthA, int32 patchHeightA, const "
          "ets_Int2DVecArr& posArrA, const ebs_ByteArr& ptnArrA, const "
          "ebs_ByteArr& thrArrA, const ebs_FloatArr& wgtArrA ):\nposition %i "
          "(%i, %i) lies outside the %i-column patch",
          name, j, p.xE, p.yE, patchWidthA);
    }
  }
  // The positions have all been checked by now, so a bad one throws before the feature changes.
  float factor = 0;
  const std::vector<int32> units = vbf_weightUnits(wgtArrA, &factor);
  patchWidthE = patchWidthA;
  patchHeightE = patchHeightA;
  activityFactorE = factor;
  dataE.size(3 * count, false);
  for (int32 j = 0; j < count; ++j) {
    // Packs what activity() unpacks: column 3, row 5 becomes 0x0503, and threshold 2 with pattern
    // 0x70 becomes 0x0270.
    dataE[3 * j] = static_cast<int16>((posArrA[j].yE << 8) | posArrA[j].xE);
    dataE[3 * j + 1] = static_cast<int16>((thrArrA[j] << 8) | ptnArrA[j]);
    dataE[3 * j + 2] = static_cast<int16>(units[j]);
  }
}

template <class Self, uint32 IdA>
esm_OutStream& vbf_LooseFeature<Self, IdA>::writeData(
    esm_OutStream& outA) const {
  ebs_version(outA, this->pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =     ", patchWidthE);
  esm_writeAligned(outA, "patch height =    ", patchHeightE);
  esm_writeAligned(outA, "data =            ", dataE);
  esm_writeAligned(outA, "activity factor = ", activityFactorE);
  return outA;
}

template <class Self, uint32 IdA>
esm_InStream& vbf_LooseFeature<Self, IdA>::readData(esm_InStream& inA) {
  ebs_version(inA, this->pid(), kVersion, true);
  // The temporary is a Self, not the frame, so that the assignment below can use Self's own
  // operator.
  Self read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "data", read.dataE);
  esm_readField(inA, "activity factor", read.activityFactorE);
  // Positions are tested against the width just read, not the one this object had before.
  if (!sizesFit(read.patchWidthE, read.patchHeightE) ||
      read.dataE.size() % 3 != 0 || !read.positionsFit()) {
    inA.parseError(
        "esm_InStream& %s::read( esm_InStream& inA ):\npatch %i x %i with %i "
        "data values holds a comparison outside the patch",
        this->pid().nameE, read.patchWidthE, read.patchHeightE,
        read.dataE.size());
  }
  // The cast holds only if the object really is a Self, so a new kind must pass its own class as
  // the template argument.
  static_cast<Self&>(*this) = read;
  return inA;
}

// The template's member functions are defined in this source, so the kinds used elsewhere must be
// instantiated here; a new loose kind needs its own line.
template class vbf_LooseFeature<vbf_Loose1x8Feature, vbf_LOOSE1X8_FEATURE_ID>;
template class vbf_LooseFeature<vbf_Loose2x4Feature, vbf_LOOSE2X4_FEATURE_ID>;
