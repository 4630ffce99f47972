/*
 * Scores an image window with a sequence of classifiers made of weighted rectangle sums, read from
 * a summed-area table. The classifiers lie packed one after another in parallel arrays, and
 * cntArrE says how many rectangles belong to each. Scoring first calls checkConsistent, which
 * validates the arrays and builds 32-bit indices and rectangle offsets; output then evaluates one
 * classifier, and the activity methods sum the results and apply the rejection thresholds. Methods
 * that edit the arrays call invalidate, because scoring relies on these derived copies until they
 * are marked stale.
 */
#include "Kernel/common/src/integral_image_detectors/RectFeature.h"

#include <cmath>
#include <string>
#include <utility>

#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"

namespace {

const char kAdd[] =
    "void vpf_RectFeature::add( int32 rectsA, ebs_ShortArr idxArrA, "
    "ebs_FloatArr wgtArrA, ebs_FloatArr actArrA )";

// Keeps the entries of arrA outside [fromA, fromA + countA).
template <class A>
void erase(A& arrA, int32 fromA, int32 countA) {
  const int32 n = arrA.size();
  // Walking upward is required: each target lies below its source, so no entry is overwritten
  // before it has been moved.
  for (int32 i = fromA + countA; i < n; ++i) arrA[i - countA] = arrA[i];
  arrA.size(n - countA, true);
}

// Entries [fromA, fromA + countA) of sourceA appended to arrA.
template <class A>
void append(A& arrA, const A& sourceA, int32 fromA, int32 countA) {
  for (int32 i = 0; i < countA; ++i) arrA.add(sourceA[fromA + i]);
}

}  // namespace

// Copies the derived caches along with the arrays, so a copy of a checked feature can score
// without a new check. The scratch table iPatchE is left out, as it is refilled before each use.
vpf_RectFeature& vpf_RectFeature::operator=(const vpf_RectFeature& featureA) {
  if (this == &featureA) return *this;
  patchWidthE = featureA.patchWidthE;
  patchHeightE = featureA.patchHeightE;
  tblSizeE = featureA.tblSizeE;
  idxArrE = featureA.idxArrE;
  cntArrE = featureA.cntArrE;
  wgtArrE = featureA.wgtArrE;
  thrArrE = featureA.thrArrE;
  actArrE = featureA.actArrE;
  rejArrE = featureA.rejArrE;
  prpTrnFprE = featureA.prpTrnFprE;
  prpTrnFnrE = featureA.prpTrnFnrE;
  prpTstFprE = featureA.prpTstFprE;
  prpTstFnrE = featureA.prpTstFnrE;
  checkedE = featureA.checkedE;
  cachedWidthE = featureA.cachedWidthE;
  transIdxE = featureA.transIdxE;
  ownIdxE = featureA.ownIdxE;
  firstRectE = featureA.firstRectE;
  stagesValidE = featureA.stagesValidE;
  stageCountE = featureA.stageCountE;
  stageThrE = featureA.stageThrE;
  return *this;
}

void vpf_RectFeature::invalidate() const {
  checkedE = false;
  // A checked feature has rows of at least one entry, so -1 matches no accepted table width and
  // forces the indices to be translated again.
  cachedWidthE = -1;
  stagesValidE = false;
}

// Returns an empty string when the arrays fit together, otherwise the first mismatch found. The
// counts are added in 64 bits so that a damaged object cannot wrap the totals it is compared with.
std::string vpf_RectFeature::fault(bool withRejA) const {
  const int64 corners = (int64(patchWidthE) + 1) * (int64(patchHeightE) + 1);
  if (patchWidthE < 0 || patchHeightE < 0) return "negative patch size";
  // Corner indices are stored as 16-bit values. A 180 x 180 window has 181 * 181 = 32761 corners
  // and passes; 181 x 181 has 33124 and is refused.
  if (corners >= 32768) return "(W + 1)(H + 1) is 32768 or more";
  const int32 n = cntArrE.size();
  int64 rects = 0;
  for (int32 k = 0; k < n; ++k) {
    // Tested per entry, since a negative count could cancel a positive one and leave a plausible
    // total.
    if (cntArrE[k] < 0) return "negative rectangle count";
    rects += cntArrE[k];
  }
  if (n > 0 && tblSizeE < 1) return "tbl size below 1";
  if (idxArrE.size() != 4 * rects) return "idx arr does not fit cnt arr";
  if (wgtArrE.size() != rects) return "wgt arr does not fit cnt arr";
  if (thrArrE.size() != n) return "thr arr does not fit cnt arr";
  if (actArrE.size() != int64(n) * (n > 0 ? tblSizeE : 0)) {
    return "act arr does not fit cnt arr and tbl size";
  }
  // Scoring uses these indices without a bounds check, so this loop is what keeps its reads within
  // the window's table.
  for (int32 i = 0; i < idxArrE.size(); ++i) {
    if (idxArrE[i] < 0 || idxArrE[i] >= corners) {
      return "corner index outside the window's table";
    }
  }
  // The last entry must be a real threshold because it closes the final stage; the wide-table
  // activity would otherwise drop the trailing classifiers. Writing the test as a negated
  // comparison refuses NaN too. Editing methods pass false, as they can work while the rejection
  // array does not fit yet.
  if (withRejA && rejArrE.size() > 0 &&
      (rejArrE.size() != n || !(double(rejArrE[n - 1]) > kNoThreshold))) {
    return "rej arr needs one entry per classifier, the last a threshold";
  }
  return std::string();
}

// Runs the full validation once and then returns at once until invalidate is called. Whoever
// changes the arrays must therefore call invalidate, or scoring continues with the old indices.
// The signature goes in front of the error text.
void vpf_RectFeature::checkConsistent(const char* signatureA) const {
  if (checkedE) return;
  const std::string wrong = fault(true);
  if (!wrong.empty()) throw ert_Error("%s:\n%s", signatureA, wrong.c_str());
  ownIdxE.assign(idxArrE.arrPtrE, idxArrE.arrPtrE + idxArrE.size());
  // Running offsets with one extra entry at the end: counts 2, 3, 2 give 0, 2, 5, 7.
  firstRectE.assign(size_t(size()) + 1, 0);
  for (int32 k = 0; k < size(); ++k) {
    firstRectE[k + 1] = firstRectE[k] + cntArrE[k];
  }
  cachedWidthE = -1;
  stagesValidE = false;
  checkedE = true;
}

// Adds up the counts directly instead of using firstRectE, which may be stale while the arrays are
// edited. With kA equal to the number of classifiers it returns the total number of rectangles.
int32 vpf_RectFeature::firstRect(int32 kA) const {
  int32 first = 0;
  for (int32 k = 0; k < kA; ++k) first += cntArrE[k];
  return first;
}

// Evaluates classifier kA: rectangle sums times weights, scaled by invDevA, minus the threshold,
// then binned to pick one of its tblSizeE outputs. groupedA scales the finished sum once instead
// of each term. The two forms round differently, so a value near a bin edge may pick another
// output; each caller should keep its form.
float vpf_RectFeature::output(int32 kA, const uint32* tableA, const int32* idxA,
                              int32 firstRectA, float invDevA,
                              bool groupedA) const {
  const int32 count = cntArrE[kA];
  float v = 0.0f;
  for (int32 m = firstRectA; m < firstRectA + count; ++m) {
    const int32* e = idxA + 4 * m;
    // Corners are ordered top left, top right, bottom left, bottom right. Unsigned arithmetic
    // keeps the result right even if table entries have wrapped, as long as the rectangle's own
    // sum fits 32 bits.
    const float r = float(
        uint32(tableA[e[0]] - tableA[e[1]] - tableA[e[2]] + tableA[e[3]]));
    v += groupedA ? r * wgtArrE[m] : r * wgtArrE[m] * invDevA;
  }
  v = (groupedA ? v * invDevA : v) - thrArrE[kA];
  return actArrE[kA * tblSizeE + vpf_bin(v, tblSizeE)];
}

// Expects a table whose rows are exactly patchWidthE + 1 entries long, so the stored indices apply
// unchanged.
float vpf_RectFeature::activity(const uint32* iPatchA, float invDevA) const {
  checkConsistent(
      "float vpf_RectFeature::activity( const uint32* iPatchA, float invDevA "
      ") const");
  const int32 n = size();
  if (n == 0) return 0.0f;
  const bool rejecting = rejArrE.size() > 0;
  float sum = 0.0f;
  for (int32 k = 0; k < n; ++k) {
    sum += output(k, iPatchA, ownIdxE.data(), firstRectE[k], invDevA, false);
    // The running sum is tested after each classifier. Failing at the first returns -1, at the
    // fourth -0.25, so the value tells how far the window got.
    if (rejecting && rejArrE[k] > sum) return float(-1.0 / (k + 1));
  }
  // The last threshold has just been passed, so an accepted window scores 0 or more: sum 2.5, last
  // threshold 0.5 and four classifiers give 0.5.
  return rejecting ? (sum - rejArrE[n - 1]) / float(n) : sum;
}

// Scores a window inside a larger table with rows of iWidthA entries; iPatchA points at the
// window's top left corner. Rejection works by stages here, so its return values are on another
// scale than those of the compact form.
float vpf_RectFeature::activity(const uint32* iPatchA, int32 iWidthA,
                                float invDevA) const {
  const char* const signature =
      "float vpf_RectFeature::activity( const uint32* iPatchA, int32 iWidthA, "
      "float invDevA ) const";
  checkConsistent(signature);
  const int32 n = size();
  if (n == 0) return 0.0f;
  const int32 row = patchWidthE + 1;
  if (iWidthA < row) {
    throw ert_Error("%s:\niWidthA = %i is shorter than a window row of %i",
                    signature, iWidthA, row);
  }
  // Translated indices are kept for the last width used, so scanning one table pays for this once.
  // Alternating between widths repeats it on each change.
  if (iWidthA != cachedWidthE) {
    transIdxE.resize(ownIdxE.size());
    for (size_t i = 0; i < ownIdxE.size(); ++i) {
      const int32 e = ownIdxE[i];
      // Each row above the corner adds the extra row length. With W = 24, index 53 is row 2,
      // column 3; for a width of 100 it becomes 53 + 75 * 2 = 203, again row 2, column 3.
      transIdxE[i] = e + (iWidthA - row) * (e / row);
    }
    cachedWidthE = iWidthA;
  }
  const int32* idx = transIdxE.data();
  if (rejArrE.size() == 0) {
    float sum = 0.0f;
    for (int32 k = 0; k < thrArrE.size(); ++k) {
      sum += output(k, iPatchA, idx, firstRectE[k], invDevA, false);
    }
    return sum;
  }
  // A stage is a run of classifiers ending at one with a real threshold. If the third and fifth of
  // five entries are thresholds, the stages hold 3 and 2 classifiers.
  if (!stagesValidE) {
    stageCountE.clear();
    stageThrE.clear();
    int32 count = 0;
    for (int32 k = 0; k < rejArrE.size(); ++k) {
      ++count;
      if (double(rejArrE[k]) > kNoThreshold) {
        stageCountE.push_back(count);
        stageThrE.push_back(rejArrE[k]);
        count = 0;
      }
    }
    stagesValidE = true;
  }
  float total = 0.0f;
  float margin = 0.0f;
  int32 k = 0;
  for (size_t s = 0; s < stageCountE.size(); ++s) {
    // Neither k nor total restarts with a stage: thresholds are compared with the sum over all
    // classifiers so far.
    for (int32 c = 0; c < stageCountE[s]; ++c, ++k) {
      total += output(k, iPatchA, idx, firstRectE[k], invDevA, true);
    }
    const float threshold = stageThrE[s];
    if (threshold > total) return float(-1.0 / (double(s) + 1.0));
    margin += total - threshold;
  }
  // Averages the margins over the stages: totals 2.0 and 3.0 against thresholds 0.5 and 1.0 give
  // (1.5 + 2.0) / 2 = 1.75. The validated last threshold guarantees at least one stage.
  return margin / float(stageCountE.size());
}

// Builds the window's own table from the pixels and hands it to the compact form. The average is
// ignored. The table is a buffer held in the object, so two threads must not score the same object
// this way at once.
float vpf_RectFeature::activity(const uint8* patchA, int32 imageWidthA, float,
                                float invDevA) const {
  checkConsistent(
      "float vpf_RectFeature::activity( const uint8* patchA, int32 "
      "imageWidthA, float avgA, float invDevA ) const");
  if (size() == 0) return 0.0f;
  iPatchE.resize(size_t(patchWidthE + 1) * size_t(patchHeightE + 1));
  vpf_createIntegralPatch(patchA, imageWidthA, patchWidthE, patchHeightE,
                          iPatchE.data());
  return activity(iPatchE.data(), invDevA);
}

// Sets the sizes without touching existing classifiers. tblSizeA fixes how many outputs add
// expects per classifier.
void vpf_RectFeature::init(int32 widthA, int32 heightA, int32 tblSizeA) {
  patchWidthE = widthA;
  patchHeightE = heightA;
  tblSizeE = tblSizeA;
  invalidate();
}

// Checks the three array sizes before appending, so a call refused for them changes nothing.
// Corner indices are first checked when scoring. rejArrE does not grow here; if it is in use, the
// caller must extend it, or the next activity call throws.
void vpf_RectFeature::add(int32 rectsA, const ebs_ShortArr& idxArrA,
                          const ebs_FloatArr& wgtArrA, float thrA,
                          const ebs_FloatArr& actArrA) {
  if (rectsA < 0 || idxArrA.size() != 4 * int64(rectsA)) {
    throw ert_Error("%s:\nidxArrA has wrong size", kAdd);
  }
  if (wgtArrA.size() != rectsA) {
    throw ert_Error("%s:\nwgtArrA has wrong size", kAdd);
  }
  if (actArrA.size() != tblSizeE) {
    throw ert_Error("%s:\nactArrA has wrong size", kAdd);
  }
  cntArrE.add(int16(rectsA));
  append(idxArrE, idxArrA, 0, idxArrA.size());
  append(wgtArrE, wgtArrA, 0, rectsA);
  thrArrE.add(thrA);
  append(actArrE, actArrA, 0, tblSizeE);
  invalidate();
}

void vpf_RectFeature::remove(int32 indexA) {
  const char* const signature = "void vpf_RectFeature::remove( int32 indexA )";
  if (indexA < 0 || indexA >= size()) {
    throw ert_Error("%s:\nindexA is out of range", signature);
  }
  // The offsets below are valid only if the packed arrays fit together, so that is verified before
  // anything is erased.
  const std::string wrong = fault(false);
  if (!wrong.empty()) throw ert_Error("%s:\n%s", signature, wrong.c_str());
  // Read before cntArrE shrinks. With counts 2, 3, 2, removing classifier 1 gives first 2 and
  // count 3: index entries 8 to 19 and weights 2 to 4 go.
  const int32 first = firstRect(indexA);
  const int32 count = cntArrE[indexA];
  erase(idxArrE, 4 * first, 4 * count);
  erase(wgtArrE, first, count);
  erase(thrArrE, indexA, 1);
  erase(actArrE, indexA * tblSizeE, tblSizeE);
  erase(cntArrE, indexA, 1);
  invalidate();
}

void vpf_RectFeature::subFeature(const vpf_RectFeature& featureA, int32 sizeA) {
  const char* const signature =
      "void vpf_RectFeature::subFeature( const vpf_RectFeature& featueA, "
      "int32 sizeA )";
  if (sizeA < 0 || sizeA > featureA.size()) {
    throw ert_Error("%s:\nsizeA > featueA.size()", signature);
  }
  const std::string wrong = featureA.fault(false);
  if (!wrong.empty()) throw ert_Error("%s:\n%s", signature, wrong.c_str());
  // The result is assembled aside, which allows featureA to be this very object.
  vpf_RectFeature made;
  made.init(featureA.patchWidth(), featureA.patchHeight(), featureA.tblSizeE);
  const int32 rects = featureA.firstRect(sizeA);
  append(made.cntArrE, featureA.cntArrE, 0, sizeA);
  append(made.idxArrE, featureA.idxArrE, 0, 4 * rects);
  append(made.wgtArrE, featureA.wgtArrE, 0, rects);
  append(made.thrArrE, featureA.thrArrE, 0, sizeA);
  append(made.actArrE, featureA.actArrE, 0, sizeA * featureA.tblSizeE);
  // A rejection array shorter than sizeA is not copied, and the result then scores without
  // rejection.
  if (featureA.rejArrE.size() >= sizeA && featureA.rejArrE.size() > 0) {
    append(made.rejArrE, featureA.rejArrE, 0, sizeA);
  }
  // Moves this object's own prp arrays into the new one, so the assignment below keeps them
  // instead of clearing them or taking those of featureA.
  std::swap(made.prpTrnFprE, prpTrnFprE);
  std::swap(made.prpTrnFnrE, prpTrnFnrE);
  std::swap(made.prpTstFprE, prpTstFprE);
  std::swap(made.prpTstFnrE, prpTstFnrE);
  *this = made;
  invalidate();
}

void vpf_RectFeature::singleFeature(const vpf_RectFeature& featureA,
                                    int32 indexA) {
  const char* const signature =
      "void vpf_RectFeature::singleFeature( const vpf_RectFeature& featueA, "
      "int32 indexA )";
  if (indexA < 0 || indexA >= featureA.size()) {
    throw ert_Error("%s:\nindexA > featueA.size()", signature);
  }
  const std::string wrong = featureA.fault(false);
  if (!wrong.empty()) throw ert_Error("%s:\n%s", signature, wrong.c_str());
  vpf_RectFeature made;
  made.init(featureA.patchWidth(), featureA.patchHeight(), featureA.tblSizeE);
  const int32 first = featureA.firstRect(indexA);
  const int32 count = featureA.cntArrE[indexA];
  append(made.cntArrE, featureA.cntArrE, indexA, 1);
  append(made.idxArrE, featureA.idxArrE, 4 * first, 4 * count);
  append(made.wgtArrE, featureA.wgtArrE, first, count);
  append(made.thrArrE, featureA.thrArrE, indexA, 1);
  append(made.actArrE, featureA.actArrE, indexA * featureA.tblSizeE,
         featureA.tblSizeE);
  // The copied entry becomes the last one, so scoring accepts the result only if it is a real
  // threshold.
  if (featureA.rejArrE.size() > indexA) {
    append(made.rejArrE, featureA.rejArrE, indexA, 1);
  }
  std::swap(made.prpTrnFprE, prpTrnFprE);
  std::swap(made.prpTrnFnrE, prpTrnFnrE);
  std::swap(made.prpTstFprE, prpTstFprE);
  std::swap(made.prpTstFnrE, prpTstFnrE);
  *this = made;
  invalidate();
}

// Splits each corner index into row and column, lets mapA place the four corners of a rectangle,
// and stores them back. It divides by the current row length, so callers that exchange the sides
// must do so afterwards.
template <class Map>
void vpf_RectFeature::transformCorners(Map mapA) {
  const int32 row = patchWidthE + 1;
  for (int32 q = 0; q + 3 < idxArrE.size(); q += 4) {
    int32 r[4], c[4];
    for (int32 j = 0; j < 4; ++j) {
      r[j] = idxArrE[q + j] / row;
      c[j] = idxArrE[q + j] % row;
    }
    int32 out[4];
    mapA(r, c, out);
    // The 16 bits still suffice, as turning and mirroring leave the number of corners unchanged.
    for (int32 j = 0; j < 4; ++j) idxArrE[q + j] = int16(out[j]);
  }
  invalidate();
}

void vpf_RectFeature::rotateRight90() {
  const int32 h = patchHeightE;
  // (r, c) -> row c, column H - r; tl <- bl, tr <- tl, bl <- br, br <- tr.
  transformCorners([h](const int32* rA, const int32* cA, int32* outA) {
    // For W = 2, H = 3, corner (1, 2) has index 5; it moves to row 2, column 2, which is index 10
    // in the new rows of 4.
    auto turned = [&](int32 jA) { return cA[jA] * (h + 1) + (h - rA[jA]); };
    outA[0] = turned(2);
    outA[1] = turned(0);
    outA[2] = turned(3);
    outA[3] = turned(1);
  });
  std::swap(patchWidthE, patchHeightE);
}

void vpf_RectFeature::rotateLeft90() {
  const int32 w = patchWidthE;
  const int32 h = patchHeightE;
  // (r, c) -> row W - c, column r; tl <- tr, tr <- br, bl <- tl, br <- bl.
  transformCorners([w, h](const int32* rA, const int32* cA, int32* outA) {
    // Undoes the right turn: in the turned window, W = 3 and H = 2, corner (2, 2) goes back to row
    // 1, column 2.
    auto turned = [&](int32 jA) { return (w - cA[jA]) * (h + 1) + rA[jA]; };
    outA[0] = turned(1);
    outA[1] = turned(3);
    outA[2] = turned(0);
    outA[3] = turned(2);
  });
  std::swap(patchWidthE, patchHeightE);
}

void vpf_RectFeature::mirrorX() {
  const int32 w = patchWidthE;
  transformCorners([w](const int32* rA, const int32* cA, int32* outA) {
    const int32 row = w + 1;
    // Left and right corners also trade places in the list. Flipping the columns alone would
    // reverse the sign of every rectangle sum.
    outA[0] = rA[1] * row + (w - cA[1]);
    outA[1] = rA[0] * row + (w - cA[0]);
    outA[2] = rA[3] * row + (w - cA[3]);
    outA[3] = rA[2] * row + (w - cA[2]);
  });
}

void vpf_RectFeature::mirrorY() {
  const int32 w = patchWidthE;
  const int32 h = patchHeightE;
  transformCorners([w, h](const int32* rA, const int32* cA, int32* outA) {
    const int32 row = w + 1;
    // Top and bottom corners trade places for the same reason; the columns stay.
    outA[0] = (h - rA[2]) * row + cA[0];
    outA[2] = (h - rA[0]) * row + cA[2];
    outA[1] = (h - rA[3]) * row + cA[1];
    outA[3] = (h - rA[1]) * row + cA[3];
  });
}

esm_OutStream& vpf_RectFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  esm_writeAligned(outA, "tbl size =     ", tblSizeE);
  esm_writeAligned(outA, "idx arr =      ", idxArrE);
  esm_writeAligned(outA, "cnt arr =      ", cntArrE);
  esm_writeAligned(outA, "wgt arr =      ", wgtArrE);
  esm_writeAligned(outA, "thr arr =      ", thrArrE);
  esm_writeAligned(outA, "act arr =      ", actArrE);
  esm_writeAligned(outA, "rej arr =      ", rejArrE);
  esm_writeAligned(outA, "prp trn fpr = ", prpTrnFprE);
  esm_writeAligned(outA, "prp trn fnr = ", prpTrnFnrE);
  esm_writeAligned(outA, "prp tst fpr = ", prpTstFprE);
  esm_writeAligned(outA, "prp tst fnr = ", prpTstFnrE);
  return outA;
}

esm_InStream& vpf_RectFeature::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Reading into a copy keeps this object intact if a field throws. The copy also supplies the prp
  // values when version 100 data has none.
  vpf_RectFeature read(*this);
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "tbl size", read.tblSizeE);
  esm_readField(inA, "idx arr", read.idxArrE);
  esm_readField(inA, "cnt arr", read.cntArrE);
  esm_readField(inA, "wgt arr", read.wgtArrE);
  esm_readField(inA, "thr arr", read.thrArrE);
  esm_readField(inA, "act arr", read.actArrE);
  esm_readField(inA, "rej arr", read.rejArrE);
  if (version > 100) {
    esm_readField(inA, "prp trn fpr", read.prpTrnFprE);
    esm_readField(inA, "prp trn fnr", read.prpTrnFnrE);
    esm_readField(inA, "prp tst fpr", read.prpTstFprE);
    esm_readField(inA, "prp tst fnr", read.prpTstFnrE);
  }
  const std::string wrong = read.fault(true);
  if (!wrong.empty()) {
    inA.parseError("%s:\n%s",
                   "esm_InStream& vpf_RectFeature::read( esm_InStream& inA )",
                   wrong.c_str());
  }
  // The copy brought along the checked flag and caches of the old arrays, which no longer match
  // what was read.
  read.invalidate();
  *this = read;
  return inA;
}
