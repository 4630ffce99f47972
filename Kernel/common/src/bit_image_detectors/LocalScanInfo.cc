/*
 * Keeps the score sheet of one node while its candidate windows are filtered level by level. The
 * order is reset(), the two-argument update() for each window of level 0, closeLevel(0), then for
 * each later level the three-argument update() per candidate followed by closeLevel(). idxArrE and
 * actArrE run in parallel, and positions come from the scanner, whose region and offset must still
 * be those under which the indices were made.
 */
#include "Kernel/common/src/bit_image_detectors/LocalScanInfo.h"

#include <cfloat>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/LocalScanner.h"

vbf_LocalScanInfo& vbf_LocalScanInfo::operator=(const vbf_LocalScanInfo& infoA) {
  if (this == &infoA) return *this;
  idxArrE = infoA.idxArrE;
  actArrE = infoA.actArrE;
  bestIdxE = infoA.bestIdxE;
  bestActE = infoA.bestActE;
  bestLvlE = infoA.bestLvlE;
  levelsE = infoA.levelsE;
  bestPosE = infoA.bestPosE;
  weightedBestPositionE = infoA.weightedBestPositionE;
  return *this;
}

// weightedBestPositionE is a setting and survives the reset; bestPosE keeps its old value until
// closeLevel() sets it.
void vbf_LocalScanInfo::reset() {
  idxArrE.size(0, false);
  actArrE.size(0, false);
  bestIdxE = 0;
  bestActE = -FLT_MAX;
  bestLvlE = 0;
  levelsE = 1;
}

// The best is tracked even when no activity is positive, so act() can still grade a failed node.
// Activities -0.2, 0 and 0.3 leave one candidate, the third; on a tie the earlier window stays
// best.
void vbf_LocalScanInfo::update(int32 indexA, float actA) {
  if (actA > 0) {
    vbf_add(idxArrE, indexA);
    vbf_add(actArrE, actA);
  }
  if (actA > bestActE) {
    bestActE = actA;
    bestIdxE = indexA;
    bestLvlE = 0;
  }
}

void vbf_LocalScanInfo::update(int32 levelA, int32 jA, float actA) {
  if (jA < 0 || jA >= idxArrE.size()) {
    throw ert_RangeError(
        "%s:\njA = %i is not a candidate (%i)",
        "void vbf_LocalScanInfo::update( int32 levelA, int32 jA, float actA )",
        jA, idxArrE.size());
  }
  // With a level-0 best of 0.9, a first score of -0.4 at level 1 still takes over, and a later 0.2
  // then replaces it. Levels must therefore be scored in rising order.
  if (bestLvlE < levelA || actA > bestActE) {
    bestActE = actA;
    bestIdxE = idxArrE[jA];
    bestLvlE = levelA;
  }
  // A failed candidate is marked, not removed, so the other jA values stay valid until
  // closeLevel(). actArrE is left alone: its entries remain the level-0 activities used as
  // weights.
  if (actA <= 0) idxArrE[jA] = -1;
}

void vbf_LocalScanInfo::closeLevel(int32 levelA,
                                   const vbf_LocalScanner& scannerA) {
  if (levelA >= 1) {
    // Packs the survivors to the front of both arrays in their old order: indices {4, 9, 12} with
    // 9 marked become {4, 12}. Level 0 makes no marks and skips this.
    int32 kept = 0;
    const int32 n = idxArrE.size() < actArrE.size() ? idxArrE.size() : actArrE.size();
    for (int32 i = 0; i < n; ++i) {
      if (idxArrE[i] == -1) continue;
      idxArrE[kept] = idxArrE[i];
      actArrE[kept] = actArrE[i];
      ++kept;
    }
    idxArrE.size(kept, false);
    actArrE.size(kept, false);
  }
  levelsE = levelA + 1;
  if (weightedBestPositionE && idxArrE.size() > 0) {
    // bestActE now holds the combined activity of all candidates instead of the highest one;
    // bestIdxE still names the single best window.
    bestActE = scannerA.weightedPosition(idxArrE, actArrE, bestPosE);
  } else {
    bestPosE = scannerA.pos(bestIdxE) + scannerA.halfPatch();
  }
}

float vbf_LocalScanInfo::act() const {
  if (bestActE > 0) return bestActE;
  // A record never closed counts as one level.
  const int32 levels = levelsE > 0 ? levelsE : 1;
  // With 4 levels and a best activity of -0.5, stopping at level 1 gives (-0.5 + 1 + 1) / 4 - 1 =
  // -0.625, and stopping at level 3 gives -0.125.
  const float reached = bestActE + float(bestLvlE);
  return float((double(reached) + 1.0) / double(levels) - 1.0);
}

esm_OutStream& vbf_LocalScanInfo::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "idx arr =  ", idxArrE);
  esm_writeAligned(outA, "act arr =  ", actArrE);
  esm_writeAligned(outA, "best idx = ", bestIdxE);
  esm_writeAligned(outA, "best act = ", bestActE);
  esm_writeAligned(outA, "best lvl = ", bestLvlE);
  esm_writeAligned(outA, "levels =   ", levelsE);
  esm_writeAligned(outA, "best pos = ", bestPosE);
  esm_writeAligned(outA, "weighted best position = ", weightedBestPositionE);
  return outA;
}

esm_InStream& vbf_LocalScanInfo::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vbf_LocalScanInfo read;
  esm_readField(inA, "idx arr", read.idxArrE);
  esm_readField(inA, "act arr", read.actArrE);
  esm_readField(inA, "best idx", read.bestIdxE);
  esm_readField(inA, "best act", read.bestActE);
  esm_readField(inA, "best lvl", read.bestLvlE);
  esm_readField(inA, "levels", read.levelsE);
  esm_readField(inA, "best pos", read.bestPosE);
  esm_readField(inA, "weighted best position", read.weightedBestPositionE);
  // The arrays are used pairwise, so a stored record with unequal lengths is reported as a parse
  // error.
  if (read.actArrE.size() != read.idxArrE.size()) {
    inA.parseError(
        "esm_InStream& vbf_LocalScanInfo::read( esm_InStream& inA ):\n%i "
        "activities for %i candidates",
        read.actArrE.size(), read.idxArrE.size());
  }
  *this = read;
  return inA;
}
