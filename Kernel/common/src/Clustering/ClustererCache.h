#ifndef KERNEL_COMMON_SRC_CLUSTERING_CLUSTERERCACHE_H_
#define KERNEL_COMMON_SRC_CLUSTERING_CLUSTERERCACHE_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Clustering/Callback.h"
#include "Kernel/common/src/Clustering/ClassRegistry.h"
#include "Kernel/common/src/Clustering/IdxSimArr.h"

class vcr_CueInfoBase;
class vcr_ThreadPool;

// The similarities above a threshold between the templates of a working
// table, one row per template, computed in parts of about equal pair counts
// (contiguous row ranges), merged row by row and finally made symmetric.
// Before that, row r holds its partners i < r ascending; after it, the
// partners below r and then those above, each ascending. The skip flags
// leave out pairs by the records' cluster indices.
//
// A partial cache holds rows cached offset to cached offset + cached rows -
// 1 (element k: template cached offset + k); a merge target lays them out
// by template index. Rows moved by merging are shared until the other cache
// is reset. Any cache equals any other.
//
// Stored form (vcr_ClustererCache version = 1.00): a keyed block of the
// three skip flags, "rows", "cached offset", "cached rows", "cached
// values", "merging", "symmetric" and "data" (the rows as an object array);
// binary in that order. A read cache holds only rows or empty elements,
// and at most kMaxRows rows: merging lays out every row of the table, so
// a stored row count is bounded before it can size that layout.
class vcr_ClustererCache
    : public ebs_Stored<vcr_ClustererCache, vcr_CLUSTERER_CACHE_ID>,
      public vcr_Callback {
 public:
  static const int32 kVersion = 100;
  // Templates of a table a stored cache may describe (far beyond what
  // pairwise clustering can handle).
  static constexpr int32 kMaxRows = 1 << 24;

  bool skipBothClusteredE = false;
  bool skipEqualClusterIdE = false;
  bool skipUnequalClusterIdE = false;
  // Templates of the table the cache belongs to.
  int32 rowsE = 0;
  int32 cachedOffsetE = 0;
  int32 cachedRowsE = 0;
  // Similarities held; set when the cache is made symmetric.
  int64 cachedValuesE = 0;
  bool mergingE = false;
  bool symmetricE = false;
  // vcr_IdxSimArr rows (or empty elements).
  ebs_ObjectArr dataE;

  vcr_ClustererCache() {}
  vcr_ClustererCache(const vcr_ClustererCache& cacheA)
      : ert_RefCounter(), ebs_Stored(), vcr_Callback() {
    operator=(cacheA);
  }
  explicit vcr_ClustererCache(const ebs_Object& objectA) { operator=(objectA); }
  ~vcr_ClustererCache() override {}

  // Nothing to share among workers: the kernel has no threads.
  void callback(int, int) override {}
  // All ten fields; the rows are cloned.
  virtual vcr_ClustererCache& operator=(const vcr_ClustererCache& cacheA);
  using ebs_Stored::operator=;
  virtual void clear() { reset(); }
  // Offset 0, every row of the table held.
  virtual bool complete() const;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcr_CLUSTERER_CACHE_ID);
  }
  // Back to the defaults, the skip flags included.
  void free() override;

  // Fills the held rows of templates rowOffsA to rowOffsA + rowsA - 1;
  // the number of similarities stored.
  int64 createRawCache(float thrA, const vcr_CueInfoBase& baseA, int32 rowOffsA,
                       int32 rowsA);
  int64 createEntireCache(float thrA, const vcr_CueInfoBase& baseA);
  int64 createEntireCache(vcr_ThreadPool& poolA, int32 threadsA, float thrA,
                          const vcr_CueInfoBase& baseA);
  // Part partIndexA of partsA: rows floor(n sqrt(p / parts)) up to
  // floor(n sqrt((p + 1) / parts)).
  int64 createPartialCache(float thrA, const vcr_CueInfoBase& baseA,
                           int64 partIndexA, int64 partsA);
  int64 createPartialCache(vcr_ThreadPool& poolA, int32 threadsA, float thrA,
                           const vcr_CueInfoBase& baseA, int64 partIndexA,
                           int64 partsA);
  // Moves the rows of partialCacheA here (shared) and resets it; a cache
  // without rows changes nothing.
  void mergeFrom(vcr_ClustererCache& partialCacheA);
  // Completes every row with its partners of higher index.
  void symmetrize();
  // Empty, the skip flags kept.
  void reset();
  void resetCallback(float, const vcr_CueInfoBase&) {}

  // Element kA of the row array: its row, or null for an empty element.
  const vcr_IdxSimArr* row(int32 kA) const;
  // Throws unless the cache has a row for every one of rowsA templates and
  // every row names templates other than its own within them.
  void checkRows(int32 rowsA, const char* signatureA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vcr_IdxSimArr* mutableRow(int32 kA);
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_CLUSTERERCACHE_H_
