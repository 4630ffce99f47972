/*
 * Scores patches with dense square windows, testing up to 30 row offsets of a unit at once through
 * bit-sliced patterns. Each create passes its arguments to build, which checks them, packs
 * patterns, thresholds and weights into the layout that activity walks, and returns the value of
 * one weight level; create then sets the scale and, for the 3 x 3 kind, the offset. Weights are
 * stored negated because activity adds up the windows that miss. writeData and readData carry the
 * packed form, so a feature that was read scores without a call to create.
 */
#include "Kernel/common/src/bit_image_detectors/W16Features.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/DenseWindows.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/PatternFeature.h"

template <class Self, uint32 IdA, int32 WindowA, int32 PositionsA>
float vbf_W16Feature<Self, IdA, WindowA, PositionsA>::activity(
    const uint32* patchA) const {
  // The words are stored as signed integers but used as bit sets; C++ allows reading an int
  // through its unsigned counterpart.
  const uint32* patterns = reinterpret_cast<const uint32*>(ptnArrE.arrPtrE);
  const uint32* biases = reinterpret_cast<const uint32*>(thrArrE.arrPtrE);
  const int16* weights = ffcArrE.arrPtrE;
  int32 a = 0;
  for (int32 i = 0; i < units(); ++i) {
    uint32 misses =
        vbf_denseMisses<WindowA>(patchA + i, patterns, biases, PositionsA);
    // Each pass takes the lowest set bit and then clears it: misses 10100 in binary adds weights 2
    // and 4. The loop test also keeps zero away from __builtin_ctz, whose result is undefined
    // there. A bit at PositionsA or above would pick a weight of the next unit.
    while (misses != 0) {
      const int32 p = __builtin_ctz(misses);
      a += weights[p];
      misses &= misses - 1;
    }
    // These strides must stay equal to the layout written by build: WindowA squared pattern words,
    // 4 bias words and PositionsA weights per unit.
    patterns += kPatternWords;
    biases += 4;
    weights += PositionsA;
  }
  return static_cast<float>(a - sumOffsE) * activityFactorE;
}

template <class Self, uint32 IdA, int32 WindowA, int32 PositionsA>
void vbf_W16Feature<Self, IdA, WindowA, PositionsA>::assignFrame(
    const Self& otherA) {
  // The copy operations and the end of readData go through this list, so a new field must be added
  // here or copies and reads will lose it.
  patchWidthE = otherA.patchWidthE;
  patchHeightE = otherA.patchHeightE;
  ptnArrE = otherA.ptnArrE;
  thrArrE = otherA.thrArrE;
  ffcArrE = otherA.ffcArrE;
  activityFactorE = otherA.activityFactorE;
  sumOffsE = otherA.sumOffsE;
}

template <class Self, uint32 IdA, int32 WindowA, int32 PositionsA>
float vbf_W16Feature<Self, IdA, WindowA, PositionsA>::build(
    const char* signatureA, int32 patchWidthA, int32 patchHeightA,
    const ebs_ShortArr& ptnArrA, const ebs_ByteArr& thrArrA,
    const ebs_FloatArr& ffcArrA) {
  // All checks come before the first change to a member, so a refused call leaves the feature as
  // it was.
  if (patchHeightA != 32) {
    throw ert_Error("%s:\n patchHeightA must be 32", signatureA);
  }
  // A patch narrower than the window has no units and is accepted with empty arrays. Width 4 with
  // 3 x 3 windows gives 2 units and so 60 entries.
  const int32 units = patchWidthA >= WindowA ? patchWidthA - WindowA + 1 : 0;
  // The 64-bit product cannot overflow for a very large width. A negative width also gives 0
  // entries, hence its own test below.
  const int64 entries = int64(PositionsA) * units;
  if (patchWidthA < 0 || ptnArrA.size() != entries ||
      thrArrA.size() != entries || ffcArrA.size() != entries) {
    throw ert_Error(
        "%s:\na %i-column patch needs %lli patterns, thresholds and weights "
        "(%i, %i, %i given)",
        signatureA, patchWidthA, static_cast<long long>(entries),
        ptnArrA.size(), thrArrA.size(), ffcArrA.size());
  }
  // A threshold has to fit in a 4-bit field, which ends at 15.
  for (int32 k = 0; k < thrArrA.size(); ++k) {
    if (thrArrA[k] > 15) throw ert_Error("%s:\n threshold > 15 found", signatureA);
  }
  // The weights are normalised in a copy, so the caller's array keeps its values.
  ebs_FloatArr w(ffcArrA);
  vbf_normalize(w);
  float largest = 0;
  for (int32 k = 0; k < w.size(); ++k) largest = std::max(largest, std::fabs(w[k]));
  const float f0 = largest / 32767.0f;
  patchWidthE = patchWidthA;
  patchHeightE = 32;
  ffcArrE.size(ffcArrA.size(), false);
  for (int32 k = 0; k < w.size(); ++k) {
    // With normalised weights 0.25 and 0.75, f0 is 0.75 / 32767 and the levels are -10922 and
    // -32767. If all weights are zero, f0 is 0 and the division is skipped.
    ffcArrE[k] = f0 > 0 ? static_cast<int16>(-std::nearbyint(w[k] / f0)) : 0;
  }
  thrArrE.size(4 * units, false);
  ptnArrE.size(kPatternWords * units, false);
  // The loop below only sets bits and never clears any, so the words must start at zero.
  for (int32 k = 0; k < ptnArrE.size(); ++k) ptnArrE[k] = 0;
  for (int32 i = 0; i < units; ++i) {
    for (int32 r = 0; r < 4; ++r) {
      uint32 word = 0;
      for (int32 g = 0; g < 8 && 4 * g + r < PositionsA; ++g) {
        // Position p = 4 g + r goes to nibble g of word r. Threshold 3 at position 9 lands in
        // nibble 2 of word 1.
        word |= uint32(thrArrA[PositionsA * i + 4 * g + r]) << (4 * g);
      }
      // Inverting a nibble turns t into 15 - t, so one operation converts all eight: 3 becomes 12.
      // Nibbles beyond the last position were 0 and become 15.
      thrArrE[4 * i + r] = int32(~word);
    }
    for (int32 p = 0; p < PositionsA; ++p) {
      const uint32 pattern = static_cast<uint16>(ptnArrA[PositionsA * i + p]);
      // This transposes the patterns: bit m of position p's pattern becomes bit p of word m, so
      // one word holds the same window pixel for all positions. Pattern bits above the window's
      // pixel count are ignored.
      for (int32 m = 0; m < kPatternWords; ++m) {
        if ((pattern >> m) & 1) vbf_setBit(ptnArrE, kPatternWords * i + m, p);
      }
    }
  }
  return f0;
}

template <class Self, uint32 IdA, int32 WindowA, int32 PositionsA>
esm_OutStream& vbf_W16Feature<Self, IdA, WindowA, PositionsA>::writeData(
    esm_OutStream& outA) const {
  // The order of the fields and their labels must agree with readData.
  ebs_version(outA, this->pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  esm_writeAligned(outA, "ptn arr =         ", ptnArrE);
  esm_writeAligned(outA, "thr arr =         ", thrArrE);
  esm_writeAligned(outA, "ffc arr =         ", ffcArrE);
  esm_writeAligned(outA, "activity factor = ", activityFactorE);
  esm_writeAligned(outA, "sum offs = ", sumOffsE);
  return outA;
}

template <class Self, uint32 IdA, int32 WindowA, int32 PositionsA>
esm_InStream& vbf_W16Feature<Self, IdA, WindowA, PositionsA>::readData(
    esm_InStream& inA) {
  ebs_version(inA, this->pid(), kVersion, true);
  // Reading into a fresh object keeps this one unchanged if a field or the check below fails.
  Self read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "ptn arr", read.ptnArrE);
  esm_readField(inA, "thr arr", read.thrArrE);
  esm_readField(inA, "ffc arr", read.ffcArrE);
  esm_readField(inA, "activity factor", read.activityFactorE);
  esm_readField(inA, "sum offs", read.sumOffsE);
  // Being 64-bit, units keeps the products in the check from overflowing even for an absurd width.
  // Longer arrays than needed are accepted, and so are heights from 0 to 32, although create
  // stores only 32.
  const int64 units = read.units();
  if (read.patchWidthE < 0 || read.patchWidthE > 4096 ||
      read.patchHeightE < 0 || read.patchHeightE > 32 ||
      read.ptnArrE.size() < kPatternWords * units ||
      read.thrArrE.size() < 4 * units ||
      read.ffcArrE.size() < PositionsA * units) {
    inA.parseError(
        "esm_InStream& %s::read( esm_InStream& inA ):\npatch %i x %i with %i "
        "pattern, %i bias and %i weight values does not score",
        this->pid().nameE, read.patchWidthE, read.patchHeightE,
        read.ptnArrE.size(), read.thrArrE.size(), read.ffcArrE.size());
  }
  static_cast<Self&>(*this) = read;
  return inA;
}

// The member definitions live in this source file, so each kind needs its explicit instantiation
// here for other files to link. Window size and position count must match the class declaration.
template class vbf_W16Feature<vbf_W16Dns3x3Ftr, vbf_W16_DNS3X3_FTR_ID, 3, 30>;
template class vbf_W16Feature<vbf_W16Dns4x4Ftr, vbf_W16_DNS4X4_FTR_ID, 4, 29>;

void vbf_W16Dns3x3Ftr::create(int32 patchWidthA, int32 patchHeightA,
                              const ebs_ShortArr& ptnArrA,
                              const ebs_ByteArr& thrArrA,
                              const ebs_FloatArr& ffcArrA) {
  const float f0 = build(
      "void vbf_W16Dns3x3Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_ShortArr& ptnArrA, const ebs_ByteArr& thrArrA, const "
      "ebs_FloatArr& ffcArrA )",
      patchWidthA, patchHeightA, ptnArrA, thrArrA, ffcArrA);
  int32 sum = 0;
  for (int32 k = 0; k < ffcArrE.size(); ++k) sum += ffcArrE[k];
  // Subtracting half the sum of all levels makes matches and misses count with opposite signs. For
  // levels -10922 and -32767 the sum is -43689 and the arithmetic shift rounds down to -21845.
  // With no misses the score is 21845 x 2 x 0.75 / 32767, about 1.
  sumOffsE = sum >> 1;
  activityFactorE = 2 * f0;
}

void vbf_W16Dns4x4Ftr::create(int32 patchWidthA, int32 patchHeightA,
                              const ebs_ShortArr& ptnArrA,
                              const ebs_ByteArr& thrArrA,
                              const ebs_FloatArr& ffcArrA) {
  // sumOffsE keeps the value it had, 0 in a new feature, where a patch that matches everywhere
  // scores 0 and each miss takes its weight away. If build throws, the factor stays as well.
  activityFactorE = build(
      "void vbf_W16Dns4x4Ftr::create( int32 patchWidthA, int32 patchHeightA, "
      "const ebs_ShortArr& ptnArrA, const ebs_ByteArr& thrArrA, const "
      "ebs_FloatArr& ffcArrA )",
      patchWidthA, patchHeightA, ptnArrA, thrArrA, ffcArrA);
}
