/*
 * Finds, for the templates of a row range, the lower-numbered templates whose similarity exceeds a
 * threshold, and keeps them as one row per template. The create methods set up the layout (table
 * size, offset, row array) and then share one routine that does the comparing. Parts built
 * separately are joined by mergeFrom, which moves their rows to elements numbered by template and
 * empties the source. Last comes symmetrize, which needs every row present and adds the partners
 * of higher index. The same state can be written and read back as a keyed block.
 */
#include "Kernel/common/src/Clustering/ClustererCache.h"

#include <cmath>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Clustering/CueInfoBase.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const char kRawSig[] =
    "void vcr_ClustererCache::createRawCache( const vcr_CueInfoBase& baseA, int32 "
    "rowOffsA, int32 rowsA )";
const char kPartialSig[] =
    "void vcr_ClustererCache::createPartialCache( float thrA, const vcr_CueInfoBase& "
    "baseA, int64 partIndexA, int64 partsA )";
const char kMergeFromSig[] = "void vcr_ClustererCache::mergeFrom( vcr_ClustererCache& partialCacheA )";
const char kSymmetrizeSig[] = "void vcr_ClustererCache::symmetrize()";

}  // namespace

vcr_ClustererCache& vcr_ClustererCache::operator=(const vcr_ClustererCache& cacheA) {
  if (this == &cacheA) return *this;
  skipBothClusteredE = cacheA.skipBothClusteredE;
  skipEqualClusterIdE = cacheA.skipEqualClusterIdE;
  skipUnequalClusterIdE = cacheA.skipUnequalClusterIdE;
  rowsE = cacheA.rowsE;
  cachedOffsetE = cacheA.cachedOffsetE;
  cachedRowsE = cacheA.cachedRowsE;
  cachedValuesE = cacheA.cachedValuesE;
  mergingE = cacheA.mergingE;
  symmetricE = cacheA.symmetricE;
  dataE = cacheA.dataE;
  return *this;
}

// Null stands for three cases: an index outside the array, an empty element, and an element of
// another class, which the dynamic_cast turns to null. complete() and readData() rely on the last
// two.
const vcr_IdxSimArr* vcr_ClustererCache::row(int32 kA) const {
  if (kA < 0 || kA >= dataE.size()) return nullptr;
  return dynamic_cast<const vcr_IdxSimArr*>(dataE[kA].get());
}

vcr_IdxSimArr* vcr_ClustererCache::mutableRow(int32 kA) {
  return const_cast<vcr_IdxSimArr*>(row(kA));
}

bool vcr_ClustererCache::complete() const {
  // A first part also starts at offset 0 but falls short on the count: part 0 of 4 over 100
  // templates holds 50 rows.
  if (cachedOffsetE != 0 || cachedRowsE != rowsE || dataE.size() != rowsE) return false;
  for (int32 k = 0; k < rowsE; ++k) {
    if (row(k) == nullptr) return false;
  }
  return true;
}

void vcr_ClustererCache::reset() {
  rowsE = 0;
  cachedOffsetE = 0;
  cachedRowsE = 0;
  cachedValuesE = 0;
  mergingE = false;
  symmetricE = false;
  dataE.free();
}

void vcr_ClustererCache::free() {
  reset();
  skipBothClusteredE = skipEqualClusterIdE = skipUnequalClusterIdE = false;
}

int64 vcr_ClustererCache::createRawCache(float thrA, const vcr_CueInfoBase& baseA,
                                         int32 rowOffsA, int32 rowsA) {
  const int32 n = baseA.size();
  // Summed in 64 bits, so a large offset plus a large count cannot wrap round and pass the check.
  if (rowOffsA < 0 || rowsA < 0 || int64(rowOffsA) + rowsA > n) {
    throw ert_Error("%s:\nrow range outside source data range\n", kRawSig);
  }
  // The callers must have laid out the rows already. last is the end of the range counted from the
  // cached offset: with offset 50, rows 50 to 69 give 20, which the array has to cover.
  const int64 last = int64(rowOffsA) + rowsA - cachedOffsetE;
  if (rowOffsA < cachedOffsetE || last > cachedRowsE || last > dataE.size()) {
    throw ert_Error("%s:\nrow range outside target data range\n", kRawSig);
  }
  if (symmetricE) throw ert_Error("%s:\nsymmetricE == true\n", kRawSig);
  if (rowsA > 0 && baseA.relatorPtrE == nullptr) {
    throw ert_Error("%s:\nrelator not defined\n", kRawSig);
  }
  const evc_Relator& relator = *baseA.relatorPtrE;
  // One work row for all, stored as exact copies.
  vcr_IdxSimArr work;
  work.allocate(int32(std::floor(float(n) * 0.001f + 0.5f)));
  int64 count = 0;
  for (int32 r = rowOffsA + rowsA - 1; r >= rowOffsA; --r) {
    work.size(0, true);
    const vcr_CueInfo& a = baseA[r];
    // Stopping below r compares each pair once and never a template with itself; row 0 stays
    // empty.
    for (int32 i = 0; i < r; ++i) {
      const vcr_CueInfo& b = baseA[i];
      // The flags are tested before the relator is called, so a skipped pair costs no comparison.
      // An index of -1 means unclustered; two such templates have equal indices, so
      // skipEqualClusterIdE drops their pair as well.
      if (skipEqualClusterIdE && a.idE == b.idE) continue;
      if (skipUnequalClusterIdE && a.idE != b.idE) continue;
      if (skipBothClusteredE && a.idE != -1 && b.idE != -1) continue;
      const float s = a.sim(relator, b);
      // A similarity equal to the threshold is left out.
      if (s > thrA) work.add(vcr_IdxSim(i, s));
    }
    dataE[r - cachedOffsetE] = work;
    count += work.size();
  }
  return count;
}

int64 vcr_ClustererCache::createEntireCache(float thrA, const vcr_CueInfoBase& baseA) {
  const int32 n = baseA.size();
  rowsE = cachedRowsE = n;
  symmetricE = false;
  cachedOffsetE = 0;
  dataE.free();
  dataE.size(n);
  dataE.init(ebs_classOf<vcr_IDX_SIM_ARR_ID>());
  return createRawCache(thrA, baseA, 0, n);
}

// The pool and the thread count are ignored; the work is done in the calling thread.
int64 vcr_ClustererCache::createEntireCache(vcr_ThreadPool&, int32, float thrA,
                                            const vcr_CueInfoBase& baseA) {
  return createEntireCache(thrA, baseA);
}

int64 vcr_ClustererCache::createPartialCache(float thrA, const vcr_CueInfoBase& baseA,
                                             int64 partIndexA, int64 partsA) {
  rowsE = baseA.size();
  dataE.free();
  // This check and the next leave partsA at 1 or more, so the divisions below are by a positive
  // number.
  if (partIndexA >= partsA) {
    throw ert_Error("%s:\npartIndexA (%i) >= partsA (%i)\n", kPartialSig, int32(partIndexA),
                    int32(partsA));
  }
  // Only a caller's error brings a negative part here.
  if (partIndexA < 0) {
    throw ert_Error("%s:\npartIndexA (%i) < 0\n", kPartialSig, int32(partIndexA));
  }
  const double n = rowsE;
  // Row r costs r comparisons, so the rows below x cost about x * x / 2, and the square root evens
  // out the parts. With 100 templates in 4 parts the borders are 0, 50, 70, 86 and 100, for 1225,
  // 1190, 1240 and 1295 pairs. Neighbouring parts compute their common border by the same formula,
  // so no row is lost or doubled. Small tables can give empty parts: 2 templates in 4 parts have
  // borders 0, 1, 1, 1 and 2.
  const int32 first = int32(std::floor(n * std::sqrt(double(partIndexA) / double(partsA))));
  const int32 end = int32(std::floor(n * std::sqrt(double(partIndexA + 1) / double(partsA))));
  cachedOffsetE = first;
  cachedRowsE = end - first;
  symmetricE = false;
  dataE.size(cachedRowsE);
  dataE.init(ebs_classOf<vcr_IDX_SIM_ARR_ID>());
  return createRawCache(thrA, baseA, first, end - first);
}

int64 vcr_ClustererCache::createPartialCache(vcr_ThreadPool&, int32, float thrA,
                                             const vcr_CueInfoBase& baseA,
                                             int64 partIndexA, int64 partsA) {
  return createPartialCache(thrA, baseA, partIndexA, partsA);
}

void vcr_ClustererCache::mergeFrom(vcr_ClustererCache& partialCacheA) {
  vcr_ClustererCache& p = partialCacheA;
  // Merging a cache with itself has to stop here, because the reset at the end would drop its own
  // rows.
  if (p.rowsE == 0 || &p == this) return;
  if (p.symmetricE) {
    if (!p.complete()) {
      throw ert_Error("%s:\npartialCacheA is symmetric but not complete", kMergeFromSig);
    }
    cachedValuesE = p.cachedValuesE;
  }
  // The first merge renumbers the rows held so far by template: with offset 50, element 0 becomes
  // element 50. Templates without a row get an empty element.
  if (!mergingE) {
    ebs_ObjectArr laidOut;
    if (cachedRowsE <= 0) {
      rowsE = p.rowsE;
    } else if (dataE.size() != cachedRowsE) {
      throw ert_Error("%s:\ndata size mismatch\n", kMergeFromSig);
    }
    laidOut.size(rowsE);
    for (int32 k = 0; k < dataE.size() && cachedRowsE > 0; ++k) {
      const int32 r = cachedOffsetE + k;
      if (r < 0 || r >= rowsE) {
        throw ert_Error("%s:\nRow index (%i) out of range [0, %i]\n", kMergeFromSig, r, rowsE - 1);
      }
      // laidOut refers to the rows as well, which keeps them alive while dataE is freed and
      // resized.
      laidOut[r].ptr(dataE[k].ptr());
    }
    dataE.free();
    dataE.size(rowsE);
    for (int32 r = 0; r < rowsE; ++r) dataE[r].ptr(laidOut[r].ptr());
    cachedOffsetE = 0;
    mergingE = true;
    symmetricE = p.symmetricE;
  }
  if (rowsE != p.rowsE) {
    throw ert_Error("%s:\nRows size mismatch (rowsE = %i, partialCacheA.rows() = %i)\n", kMergeFromSig,
                    rowsE, p.rowsE);
  }
  // Check every target before anything moves.
  for (int32 j = 0; j < p.dataE.size(); ++j) {
    // A source that was itself a merge target is already numbered by template and may have empty
    // elements; a plain part is numbered from its offset.
    const int32 r = p.mergingE ? j : p.cachedOffsetE + j;
    if ((!p.mergingE || !p.dataE[j].empty()) && (r < 0 || r >= rowsE)) {
      throw ert_Error("%s:\nRow index (%i) out of range [0, %i]\n", kMergeFromSig, r, rowsE - 1);
    }
  }
  for (int32 j = 0; j < p.dataE.size(); ++j) {
    if (p.mergingE && p.dataE[j].empty()) continue;
    const int32 r = p.mergingE ? j : p.cachedOffsetE + j;
    // A row already present is replaced by the one from the source and not counted twice.
    if (dataE[r].empty()) ++cachedRowsE;
    dataE[r].ptr(p.dataE[j].ptr());
  }
  // Once the source lets go of the rows, symmetrize() can append to them in place without changing
  // that cache.
  p.reset();
}

// complete() runs first, so the loop can dereference each row. symmetrize() addresses its vectors
// and rows by the stored indices, so they have to be in range before it starts.
void vcr_ClustererCache::checkRows(int32 rowsA, const char* signatureA) const {
  if (rowsE != rowsA || !complete()) {
    throw ert_Error("%s:\ncache holds %i of %i rows for %i templates\n", signatureA, cachedRowsE,
                    rowsE, rowsA);
  }
  for (int32 r = 0; r < rowsE; ++r) {
    const vcr_IdxSimArr& own = *row(r);
    for (int32 k = 0; k < own.size(); ++k) {
      const int32 i = own[k].indexE;
      if (i < 0 || i >= rowsE || i == r) {
        throw ert_Error("%s:\nrow %i names template %i outside [0, %i]\n", signatureA, r, i,
                        rowsE - 1);
      }
    }
  }
}

// Counts the final length of each row first, then appends the mirrored pairs. With row 1 = {0} and
// row 2 = {0, 1}, the own counts are 0, 1, 2 and the partner counts 2, 1, 0, so each row ends with
// 2 entries and cachedValuesE is 6.
void vcr_ClustererCache::symmetrize() {
  // Mirroring a second time would enter each pair twice.
  if (symmetricE) return;
  if (!complete()) throw ert_Error("%s:\ncache is incomplete", kSymmetrizeSig);
  checkRows(rowsE, kSymmetrizeSig);
  std::vector<int32> own(static_cast<size_t>(rowsE));
  std::vector<int32> partners(static_cast<size_t>(rowsE), 0);
  for (int32 r = 0; r < rowsE; ++r) {
    const vcr_IdxSimArr& pairs = *row(r);
    own[size_t(r)] = pairs.size();
    for (int32 k = 0; k < pairs.size(); ++k) ++partners[size_t(pairs[k].indexE)];
  }
  cachedValuesE = 0;
  for (int32 r = 0; r < rowsE; ++r) {
    vcr_IdxSimArr& pairs = *mutableRow(r);
    pairs.allocate(own[size_t(r)] + partners[size_t(r)]);
    cachedValuesE += own[size_t(r)] + partners[size_t(r)];
  }
  // Going up through the rows appends the higher partners in ascending order.
  for (int32 r = 0; r < rowsE; ++r) {
    const vcr_IdxSimArr& pairs = *row(r);
    // The bound is the length from before the appends, because a stored row may name a higher
    // template and so lengthen that row before its turn.
    for (int32 k = 0; k < own[size_t(r)]; ++k) {
      mutableRow(pairs[k].indexE)->add(vcr_IdxSim(r, pairs[k].simE));
    }
  }
  symmetricE = true;
}

// The labels, less padding and equals sign, are the keys that readData() looks for, so the two
// lists have to change together.
esm_OutStream& vcr_ClustererCache::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "skip both clustered =     ", skipBothClusteredE);
  esm_writeAligned(outA, "skip equal cluster id =   ", skipEqualClusterIdE);
  esm_writeAligned(outA, "skip unequal cluster id = ", skipUnequalClusterIdE);
  esm_writeAligned(outA, "rows =                    ", rowsE);
  esm_writeAligned(outA, "cached offset =           ", cachedOffsetE);
  esm_writeAligned(outA, "cached rows =             ", cachedRowsE);
  esm_writeAligned(outA, "cached values =           ", cachedValuesE);
  esm_writeAligned(outA, "merging =                 ", mergingE);
  esm_writeAligned(outA, "symmetric =               ", symmetricE);
  esm_writeAligned(outA, "data =                    ", dataE);
  esm_endKeyedBlock(outA);
  return outA;
}

// The current values are copied first, so that a key absent from the block keeps its value; the
// members are set only after the checks.
esm_InStream& vcr_ClustererCache::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  vcr_ClustererCache read;
  read.skipBothClusteredE = skipBothClusteredE;
  read.skipEqualClusterIdE = skipEqualClusterIdE;
  read.skipUnequalClusterIdE = skipUnequalClusterIdE;
  read.rowsE = rowsE;
  read.cachedOffsetE = cachedOffsetE;
  read.cachedRowsE = cachedRowsE;
  read.cachedValuesE = cachedValuesE;
  read.mergingE = mergingE;
  read.symmetricE = symmetricE;
  read.dataE.reference(dataE);
  esm_readKeyedBlock(inA, {esm_key("skip both clustered", read.skipBothClusteredE),
                           esm_key("skip equal cluster id", read.skipEqualClusterIdE),
                           esm_key("skip unequal cluster id", read.skipUnequalClusterIdE),
                           esm_key("rows", read.rowsE),
                           esm_key("cached offset", read.cachedOffsetE),
                           esm_key("cached rows", read.cachedRowsE),
                           esm_key("cached values", read.cachedValuesE),
                           esm_key("merging", read.mergingE),
                           esm_key("symmetric", read.symmetricE),
                           esm_key("data", read.dataE)});
  if (read.rowsE < 0 || read.cachedOffsetE < 0 || read.cachedRowsE < 0 ||
      read.cachedValuesE < 0) {
    inA.parseError("%s: negative count",
                   "esm_InStream& vcr_ClustererCache::read( esm_InStream& inA )");
  }
  if (read.rowsE > kMaxRows || read.cachedOffsetE > kMaxRows ||
      read.cachedRowsE > kMaxRows) {
    inA.parseError("%s: more than %i rows",
                   "esm_InStream& vcr_ClustererCache::read( esm_InStream& inA )",
                   kMaxRows);
  }
  for (int32 k = 0; k < read.dataE.size(); ++k) {
    // A filled element for which row() gives null holds another class. Whether the rows are
    // complete and their indices in range is left to checkRows().
    if (!read.dataE[k].empty() && read.row(k) == nullptr) {
      inA.parseError("%s: element %i of the data is no vcr_IdxSimArr",
                     "esm_InStream& vcr_ClustererCache::read( esm_InStream& inA )", k);
    }
  }
  skipBothClusteredE = read.skipBothClusteredE;
  skipEqualClusterIdE = read.skipEqualClusterIdE;
  skipUnequalClusterIdE = read.skipUnequalClusterIdE;
  rowsE = read.rowsE;
  cachedOffsetE = read.cachedOffsetE;
  cachedRowsE = read.cachedRowsE;
  cachedValuesE = read.cachedValuesE;
  mergingE = read.mergingE;
  symmetricE = read.symmetricE;
  dataE.reference(read.dataE);
  return inA;
}
