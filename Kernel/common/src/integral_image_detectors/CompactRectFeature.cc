/*
 * Packs a rectangle-feature cascade into one int16 array and scores windows of an integral image
 * with integer arithmetic. The array holds a multiplier and the stage count, then for each stage
 * its classifier count, and for each classifier a rectangle count, five values per rectangle (x,
 * y, width, height, weight), a threshold and tblSizeE activities. Conversion builds this layout,
 * fault() checks it, and scoring and the geometric transforms walk it without bounds checks, so
 * they rely on fault() having passed.
 */
#include "Kernel/common/src/integral_image_detectors/CompactRectFeature.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kPack[] =
    "vpf_CompactRectFeature& vpf_CompactRectFeature::operator=( const "
    "vpf_RectFeature& rectFeatureA )";

// Nearest integer, ties to even; NaN and values beyond int32 give INT_MIN.
int32 roundEven(double vA) { return ebs_truncToInt32(std::nearbyint(vA)); }

// vA rounded, refused outside -32767..32767 with messageA.
int16 packed(float vA, const char* messageA) {
  // The range is symmetric, so -32768 is refused as well; so is NaN, which arrives here as
  // INT_MIN.
  const int32 r = roundEven(double(vA));
  if (r < -32767 || r > 32767) throw ert_Error(messageA, kPack, double(vA));
  return int16(r);
}

int16 low16(int32 vA) { return int16(uint16(uint32(vA) & 0xFFFFu)); }

}  // namespace

// Takes a feature of the same class as it is, or packs a vpf_RectFeature, which rounds its values.
// Any other class ends in cannotConvert().
ebs_Object& vpf_CompactRectFeature::operator=(const ebs_Object& objectA) {
  if (const auto* same =
          as<vpf_CompactRectFeature>(objectA, vpf_COMPACT_RECT_FEATURE_ID)) {
    return operator=(*same);
  }
  if (const auto* rect = as<vpf_RectFeature>(objectA, vpf_RECT_FEATURE_ID)) {
    return operator=(*rect);
  }
  cannotConvert(objectA);
}

vpf_CompactRectFeature& vpf_CompactRectFeature::operator=(
    const vpf_CompactRectFeature& featureA) {
  if (this == &featureA) return *this;
  patchWidthE = featureA.patchWidthE;
  patchHeightE = featureA.patchHeightE;
  tblSizeE = featureA.tblSizeE;
  dataE = featureA.dataE;
  actAdjustE = featureA.actAdjustE;
  // The check result travels with the data, so a copy of a checked feature is not walked again.
  checkedE = featureA.checkedE;
  return *this;
}

vpf_CompactRectFeature& vpf_CompactRectFeature::operator=(
    const vpf_RectFeature& sourceA) {
  // Classifiers after the last real threshold are dropped, so the source's
  // rejection array need not end in one; it must cover every classifier.
  const std::string wrong = sourceA.fault(false);
  if (!wrong.empty()) throw ert_Error("%s:%s", kPack, wrong.c_str());
  if (sourceA.rejArrE.size() != sourceA.size()) {
    throw ert_Error("%s:rej arr does not cover the classifiers", kPack);
  }
  const int32 w = sourceA.patchWidth();
  const int32 t = sourceA.tblSizeE;
  // The source stores corners as offsets into an integral image of w + 1 columns, so this is its
  // row stride.
  const int32 row = w + 1;
  // Stages from the real rejection thresholds; classifiers after the last
  // one are not packed.
  std::vector<int32> stageCount;
  std::vector<float> folded(sourceA.actArrE.arrPtrE,
                            sourceA.actArrE.arrPtrE + sourceA.actArrE.size());
  float prev = 0.0f;
  int32 count = 0;
  int32 packedCount = 0;
  // Folds each rejection threshold into the activities of its stage's last classifier, so that
  // scoring only tests the running total against zero. Thresholds 0.5 and 0.8 add -0.5, then -0.8
  // + 0.5 = -0.3, which leaves the total lowered by 0.8 after the second stage. All t bins get the
  // same shift because exactly one of them is used per window.
  for (int32 k = 0; k < sourceA.rejArrE.size(); ++k) {
    ++count;
    const float theta = sourceA.rejArrE[k];
    if (double(theta) > vpf_RectFeature::kNoThreshold) {
      for (int32 i = 0; i < t; ++i) folded[size_t(k * t + i)] += -theta - prev;
      prev = -theta;
      stageCount.push_back(count);
      packedCount = k + 1;
      count = 0;
    }
  }
  if (stageCount.empty()) {
    throw ert_Error("%s:no rejection stage to pack", kPack);
  }
  float m = 0.0f;
  for (int32 i = 0; i < sourceA.wgtArrE.size(); ++i) {
    m = std::max(m, std::fabs(sourceA.wgtArrE[i]));
  }
  // Weights are stored times 1024, and 31 * 1024 = 31744 still fits an int16. What sw takes away e
  // gives back: for m = 40, sw is 0.775 and e about 21141, so sw * e stays 16384.
  const float sw = m > 31.0f ? 31.0f / m : 1.0f;
  const float e = m > 31.0f ? (m / 31.0f) * 16384.0f : 16384.0f;
  float a = 0.0f;
  for (float v : folded) a = std::max(a, std::fabs(v));
  // An all-zero table has nothing to scale.
  const float sa = a > 0.0f ? 32000.0f / a : 1.0f;

  // Each classifier takes 5 values per rectangle, t activities, a rectangle count and a threshold:
  // 2 rectangles and t = 8 make 20. Counted in 64 bits because the array size is an int32.
  int64 length = 2 + int64(stageCount.size());
  for (int32 k = 0; k < packedCount; ++k) {
    length += 5 * int64(sourceA.cntArrE[k]) + t + 2;
  }
  if (length > 0x7fffffff) throw ert_Error("%s:data size mismatch", kPack);
  vpf_CompactRectFeature made;
  made.patchWidthE = w;
  made.patchHeightE = sourceA.patchHeight();
  made.tblSizeE = t;
  std::vector<int16> data;
  data.reserve(size_t(length));
  data.push_back(low16(roundEven(double(e))));
  data.push_back(int16(stageCount.size()));
  // Both indices run on across stages, since the source arrays are flat and not divided by stage.
  int32 k = 0;
  int32 rect = 0;
  for (int32 n : stageCount) {
    data.push_back(int16(n));
    for (int32 j = 0; j < n; ++j, ++k) {
      const int32 r = sourceA.cntArrE[k];
      data.push_back(int16(r));
      for (int32 q = 0; q < r; ++q, ++rect) {
        const int32 tl = sourceA.idxArrE[4 * rect];
        const int32 tr = sourceA.idxArrE[4 * rect + 1];
        const int32 bl = sourceA.idxArrE[4 * rect + 2];
        // With w = 20 the stride is 21: tl = 45, tr = 50 and bl = 129 give y = 2, x = 3, width 5
        // and height 4. The fourth corner follows from these and is not read.
        const int32 y = tl / row;
        data.push_back(int16(tl - y * row));
        data.push_back(int16(y));
        data.push_back(int16(tr - tl));
        data.push_back(int16((bl - tl) / row));
        data.push_back(packed(sourceA.wgtArrE[rect] * sw * 1024.0f,
                              "%s:weight (%f) out of range"));
      }
      // The -512 is half a bin in units of 1/1024. It makes the shift in activity() round to the
      // nearest bin instead of down.
      data.push_back(packed(sourceA.thrArrE[k] * 1024.0f - 512.0f,
                            "%s:threshold (%f) out of range"));
      for (int32 i = 0; i < t; ++i) {
        // The largest activity becomes 32000 in size. With a maximum of 4, sa is 8000 and
        // actAdjustE is 0.000125, which turns 32000 back into 4.
        data.push_back(packed(folded[size_t(k * t + i)] * sa,
                              "%s:activity (%f) out of range"));
      }
    }
  }
  if (int64(data.size()) != length) {
    throw ert_Error("%s:data size mismatch", kPack);
  }
  made.dataE.size(int32(data.size()), false);
  for (size_t i = 0; i < data.size(); ++i) made.dataE[int32(i)] = data[i];
  made.actAdjustE = 1.0f / sa;
  // Checked before *this is assigned, so an oversized window or a rectangle outside it throws and
  // leaves the target unchanged.
  const std::string badPacking = made.fault(false);
  if (!badPacking.empty()) {
    throw ert_Error("%s:%s", kPack, badPacking.c_str());
  }
  made.checkedE = true;
  *this = made;
  return *this;
}

// Returns an empty string when the data is sound, otherwise the first problem found. The walk
// tests each position before reading it, so it can run on data straight from a stream.
std::string vpf_CompactRectFeature::fault(bool allowEmptyA) const {
  if (patchWidthE < 0 || patchHeightE < 0) return "negative patch size";
  // Computed in 64 bits so that the product cannot overflow. A 180 x 180 window gives 32761 and
  // passes; 181 x 181 gives 33124 and is refused.
  if ((int64(patchWidthE) + 1) * (int64(patchHeightE) + 1) >= 32768) {
    return "(W + 1)(H + 1) is 32768 or more";
  }
  const int32 size = dataE.size();
  // An empty feature (as made by default) reads and writes but scores
  // nothing.
  if (size == 0) return allowEmptyA ? std::string() : "feature is empty";
  if (tblSizeE < 1) return "tbl size below 1";
  if (size < 2) return "data holds no header";
  const int32 stages = dataE[1];
  if (stages < 1) return "no stage";
  int32 at = 2;
  for (int32 s = 0; s < stages; ++s) {
    if (at >= size) return "data ends inside the stages";
    const int32 n = dataE[at++];
    if (n < 0) return "negative classifier count";
    for (int32 j = 0; j < n; ++j) {
      if (at >= size) return "data ends inside the stages";
      const int32 r = dataE[at++];
      // Makes sure that the rectangles, the threshold and the whole activity table fit before any
      // of them is read. The 64-bit sum holds even for a huge tblSizeE.
      if (r < 0 || int64(at) + 5 * int64(r) + 1 + tblSizeE > size) {
        return "data ends inside a classifier";
      }
      for (int32 q = 0; q < r; ++q, at += 5) {
        const int32 x = dataE[at], y = dataE[at + 1];
        const int32 w = dataE[at + 2], h = dataE[at + 3];
        // x + w may equal the window width, because the integral image has one more column than
        // the window; the same goes for rows.
        if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > patchWidthE ||
            y + h > patchHeightE) {
          return "rectangle outside the window";
        }
      }
      at += 1 + tblSizeE;
    }
  }
  if (at != size) return "data size mismatch";
  return std::string();
}

// Calls rectA with the index of each rectangle's x value. The callback may change the rectangle,
// but not the counts that steer this walk.
template <class F>
void vpf_CompactRectFeature::forEachRect(F rectA) const {
  const int32 stages = dataE[1];
  int32 at = 2;
  for (int32 s = 0; s < stages; ++s) {
    const int32 n = dataE[at++];
    for (int32 j = 0; j < n; ++j) {
      const int32 r = dataE[at++];
      for (int32 q = 0; q < r; ++q, at += 5) rectA(at);
      at += 1 + tblSizeE;
    }
  }
}

// A window rejected at stage s returns -1 / (s + 1): -1 at the first stage, -0.5 at the second. A
// window that passes them all returns the mean of the running totals after each stage, scaled by
// actAdjustE.
float vpf_CompactRectFeature::activity(const uint32* iPatchA, int32 iWidthA,
                                       float invDevA) const {
  const char* const signature =
      "float vpf_CompactRectFeature::activity( const uint32* iPatchA, int32 "
      "iWidthA, float invDevA ) const";
  // The layout is checked on the first call only, and the result is kept in checkedE.
  if (!checkedE) {
    const std::string wrong = fault(false);
    if (!wrong.empty()) throw ert_Error("%s:\n%s", signature, wrong.c_str());
    checkedE = true;
  }
  // A shorter row would make p[w] read from the next row.
  if (iWidthA < patchWidthE + 1) {
    throw ert_Error("%s:\niWidthA = %i is shorter than a window row of %i",
                    signature, iWidthA, patchWidthE + 1);
  }
  const int16* d = dataE.arrPtrE;
  const int32 mult = low16(roundEven(double(float(d[0]) * invDevA)));
  const int32 stages = d[1];
  const int32 t = tblSizeE;
  int32 at = 2;
  // Sums are kept unsigned because wrapping is defined there, while signed overflow is not; they
  // are read as signed where the sign matters.
  uint32 sum = 0;
  uint32 total = 0;
  for (int32 s = 0; s < stages; ++s) {
    const int32 n = d[at++];
    for (int32 j = 0; j < n; ++j) {
      const int32 r = d[at++];
      uint32 acc = 0;
      for (int32 q = 0; q < r; ++q, at += 5) {
        const uint32* p = iPatchA + d[at] + int64(iWidthA) * d[at + 1];
        const uint32* lower = p + int64(iWidthA) * d[at + 3];
        const int32 w = d[at + 2];
        // Corners 10, 30, 25 and 70 give 10 - 30 - 25 + 70 = 25. The result is right even if a
        // step in between wraps below zero.
        const uint32 rectSum = p[0] - p[w] - lower[0] + lower[w];
        acc += uint32(int32(d[at + 4])) * rectSum;
      }
      // One bin is 2^24 here: 1024 from the weight times 16384 from the multiplier, and the
      // threshold's 1024 times 16384 to match. A weighted, normalised sum of 3.7 against a
      // threshold of 1 gives 3.7 - 1 + 0.5 = 3.2, so bin 3.
      const int32 l = int32(acc * uint32(mult) - uint32(int32(d[at])) * 16384u);
      ++at;
      // Values below the table use its first entry and values beyond it the last.
      const int32 bin = l < 0 ? 0 : std::min(l >> 24, t - 1);
      total += uint32(int32(d[at + bin]));
      at += t;
    }
    // total is not reset between stages. The thresholds are already folded in, so a total of
    // exactly zero passes.
    if (int32(total) < 0) return float(-1.0 / (double(s) + 1.0));
    sum += total;
  }
  // Totals of 8000 and 24000 over two stages give 16000, or 2.0 with an actAdjustE of 0.000125.
  // The division is done in integers and drops the fraction.
  return float(int32(sum) / stages) * actAdjustE;
}

// Scoring needs an integral image, so the form that takes plain pixels throws whatever its
// arguments.
float vpf_CompactRectFeature::activity(const uint8*, int32, float,
                                       float) const {
  throw ert_Error(
      "%s:\nfunction is not available",
      "float vpf_CompactRectFeature::activity( const uint8* patchA,\tint32 "
      "imageWidthA, float avgA, float invDevA ) const");
}

// mapA gets the window size from before the turn and rewrites x, y, width and height in place; the
// weight behind them stays. turnA swaps the window's sides afterwards. A map must keep rectangles
// inside the resulting window, because checkedE is not cleared here.
template <class Map>
void vpf_CompactRectFeature::transformRects(const char* signatureA, Map mapA,
                                            bool turnA) {
  if (dataE.size() == 0) throw ert_Error("%s:\nFeature is empty", signatureA);
  const std::string wrong = fault(false);
  if (!wrong.empty()) throw ert_Error("%s:\n%s", signatureA, wrong.c_str());
  const int32 w = patchWidthE, h = patchHeightE;
  int16* d = dataE.arrPtrE;
  forEachRect([&](int32 atA) {
    int32 r[4] = {d[atA], d[atA + 1], d[atA + 2], d[atA + 3]};
    mapA(w, h, r);
    for (int32 j = 0; j < 4; ++j) d[atA + j] = int16(r[j]);
  });
  if (turnA) std::swap(patchWidthE, patchHeightE);
}

// In a 20 x 10 window, x = 3, y = 2, 5 x 4 becomes x = 10 - 2 - 4 = 4, y = 3, 4 x 5 in a 10 x 20
// window.
void vpf_CompactRectFeature::rotateRight90() {
  transformRects(
      "void vpf_CompactRectFeature::rotateRight90()",
      [](int32, int32 hA, int32* rA) {
        const int32 x = rA[0], y = rA[1], w = rA[2], h = rA[3];
        rA[0] = hA - y - h;
        rA[1] = x;
        rA[2] = h;
        rA[3] = w;
      },
      true);
}

// Undoes rotateRight90(): x = 4, y = 3, 4 x 5 in a 10 x 20 window goes back to x = 3, y = 10 - 4 -
// 4 = 2, 5 x 4.
void vpf_CompactRectFeature::rotateLeft90() {
  transformRects(
      "void vpf_CompactRectFeature::rotateLeft90()",
      [](int32 wA, int32, int32* rA) {
        const int32 x = rA[0], y = rA[1], w = rA[2], h = rA[3];
        rA[0] = y;
        rA[1] = wA - x - w;
        rA[2] = h;
        rA[3] = w;
      },
      true);
}

void vpf_CompactRectFeature::mirrorX() {
  transformRects(
      "void vpf_CompactRectFeature::mirrorX()",
      [](int32 wA, int32, int32* rA) { rA[0] = wA - rA[0] - rA[2]; }, false);
}

void vpf_CompactRectFeature::mirrorY() {
  transformRects(
      "void vpf_CompactRectFeature::mirrorY()",
      [](int32, int32 hA, int32* rA) { rA[1] = hA - rA[1] - rA[3]; }, false);
}

// The fields go out in the order in which readData() takes them. checkedE is not written, as it
// describes the object in memory and not the data.
esm_OutStream& vpf_CompactRectFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  esm_writeAligned(outA, "tbl size =     ", tblSizeE);
  esm_writeAligned(outA, "data =         ", dataE);
  esm_writeAligned(outA, "act adjust =   ", actAdjustE);
  return outA;
}

esm_InStream& vpf_CompactRectFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vpf_CompactRectFeature read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "tbl size", read.tblSizeE);
  esm_readField(inA, "data", read.dataE);
  esm_readField(inA, "act adjust", read.actAdjustE);
  // Empty data is accepted here, so a default feature survives a round trip, though activity()
  // refuses to score it.
  const std::string wrong = read.fault(true);
  if (!wrong.empty()) {
    inA.parseError(
        "%s:\n%s",
        "esm_InStream& vpf_CompactRectFeature::read( esm_InStream& inA )",
        wrong.c_str());
  }
  // Makes the first activity() call run the stricter check, which refuses an empty feature.
  read.checkedE = false;
  *this = read;
  return inA;
}
