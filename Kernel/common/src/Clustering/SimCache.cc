/*
 * Compares the templates of a cue-info base pairwise and keeps the similarities above a threshold
 * as sparse rows, with indices and values in parallel arrays. createCache first computes each
 * row's larger columns while counting the places later rows need, then mirrors the entries into
 * those places. The ascending order this produces is what lets sim use a binary search. Copying
 * and storing carry only the parameters, so the rows come from createCache alone.
 */
#include "Kernel/common/src/Clustering/SimCache.h"

#include <utility>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Clustering/CueInfoBase.h"
#include "Kernel/common/src/Clustering/ThreadPool.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

vcr_SimCache& vcr_SimCache::operator=(const vcr_SimCache& cacheA) {
  if (this == &cacheA) return *this;
  maxCacheBytesE = cacheA.maxCacheBytesE;
  skipBothClusteredE = cacheA.skipBothClusteredE;
  skipEqualClusterIdE = cacheA.skipEqualClusterIdE;
  skipUnequalClusterIdE = cacheA.skipUnequalClusterIdE;
  return *this;
}

void vcr_SimCache::resetCache() {
  cachedRowsE = 0;
  cacheBytesE = 0;
  rowIdxE.clear();
  rowSimE.clear();
}

void vcr_SimCache::createCache(float thrA, const vcr_CueInfoBase& baseA) {
  // Checked before the reset, so a call without a relator leaves the existing cache intact.
  if (baseA.relatorPtrE == nullptr) {
    throw ert_Error("%s:\nrelator not defined",
                    "void vcr_SimCache::createCache( float thrA, const "
                    "vcr_CueInfoBase& cueInfoBaseA )");
  }
  resetCache();
  const int32 n = baseA.size();
  rowIdxE.resize(size_t(n));
  rowSimE.resize(size_t(n));
  // Per row: the places kept for the entries of smaller rows.
  std::vector<int32> reserved(size_t(n), 0);
  std::vector<std::pair<int32, float>> noted;
  int32 rows = 0;
  for (int32 r = 0; r < n; ++r) {
    noted.clear();
    const vcr_CueInfo& a = baseA[r];
    for (int32 c = r + 1; c < n; ++c) {
      const vcr_CueInfo& b = baseA[c];
      // The skip rules run before the similarity is computed, which saves its cost. A skipped pair
      // is not listed, so sim later reports 0.0 for it if the smaller row is cached.
      if (skipEqualClusterIdE && a.idE == b.idE) continue;
      if (skipUnequalClusterIdE && a.idE != b.idE) continue;
      if (skipBothClusteredE && a.idE != -1 && b.idE != -1) continue;
      const float s = a.sim(*baseA.relatorPtrE, b);
      if (s > thrA) {
        noted.emplace_back(c, s);
        ++reserved[size_t(c)];
      }
    }
    // Final by now, since only smaller rows add to this count and they are all done. With three
    // templates that are all similar, the counts are 0, 1 and 2, and the rows end as 1, 2 and 0, 2
    // and 0, 1.
    const int32 first = reserved[size_t(r)];
    const int32 size = first + int32(noted.size());
    rowIdxE[size_t(r)].size(size, false);
    rowSimE[size_t(r)].size(size, false);
    for (size_t k = 0; k < noted.size(); ++k) {
      rowIdxE[size_t(r)][first + int32(k)] = noted[k].first;
      rowSimE[size_t(r)][first + int32(k)] = noted[k].second;
    }
    cacheBytesE += 8 * int64(size);
    rows = r + 1;
    // Tested after the row is stored, so the row that crosses the limit is kept and the total may
    // exceed it. With a limit of 20, a first row of three entries counts 24 bytes and ends the
    // filling with one cached row.
    if (maxCacheBytesE != -1 && cacheBytesE > maxCacheBytesE) break;
  }
  cachedRowsE = rows;
  // Each entry of a cached pair also goes into the larger row's reserved
  // places, in ascending order of the smaller row.
  std::vector<int32> filled(size_t(n), 0);
  for (int32 r = 0; r < cachedRowsE; ++r) {
    const ebs_IntArr& idx = rowIdxE[size_t(r)];
    for (int32 k = reserved[size_t(r)]; k < idx.size(); ++k) {
      const int32 c = idx[k];
      // Columns ascend, so the first one beyond the cached rows ends the row; the entry itself
      // stays in row r.
      if (c >= cachedRowsE) break;
      // Every row smaller than a cached row is cached too, so the reserved places of cached rows
      // are filled completely.
      const int32 place = filled[size_t(c)]++;
      rowIdxE[size_t(c)][place] = r;
      rowSimE[size_t(c)][place] = rowSimE[size_t(r)][k];
    }
  }
  // Rows that were not processed keep no reserved places.
  for (int32 r = cachedRowsE; r < n; ++r) {
    rowIdxE[size_t(r)].size(0, false);
    rowSimE[size_t(r)].size(0, false);
  }
}

void vcr_SimCache::createCache(vcr_ThreadPool&, int, float thrA,
                               const vcr_CueInfoBase& baseA) {
  // The pool and the thread count are ignored; the work runs in the calling thread.
  createCache(thrA, baseA);
}

float vcr_SimCache::sim(int32 aA, int32 bA) const {
  if (aA == bA) return 1.0f;
  // The smaller index picks the row because its own entries reach columns beyond the cached rows,
  // while the larger one may have no row.
  const int32 lo = aA < bA ? aA : bA, hi = aA < bA ? bA : aA;
  if (lo < 0 || lo >= cachedRowsE) return -1.0f;
  const ebs_IntArr& idx = rowIdxE[size_t(lo)];
  int32 low = 0, high = idx.size() - 1;
  while (low <= high) {
    const int32 mid = low + (high - low) / 2;
    if (idx[mid] == hi) return rowSimE[size_t(lo)][mid];
    if (idx[mid] < hi) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  // Covers pairs at or below the threshold as well as skipped ones.
  return 0.0f;
}

esm_OutStream& vcr_SimCache::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "max cache bytes =       ", maxCacheBytesE);
  esm_writeAligned(outA, "skip both clustered =   ", skipBothClusteredE);
  esm_writeAligned(outA, "skip equal cluster id = ", skipEqualClusterIdE);
  esm_writeAligned(outA, "skip unequal cluster id = ", skipUnequalClusterIdE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vcr_SimCache::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  // Parsed into a copy and assigned at the end, so an exception midway leaves the current
  // parameters unchanged.
  vcr_SimCache read(*this);
  esm_readKeyedBlock(inA, {esm_key("max cache bytes", read.maxCacheBytesE),
                           esm_key("skip both clustered", read.skipBothClusteredE),
                           esm_key("skip equal cluster id", read.skipEqualClusterIdE),
                           esm_key("skip unequal cluster id", read.skipUnequalClusterIdE)});
  *this = read;
  return inA;
}
