#ifndef KERNEL_COMMON_SRC_CLUSTERING_SIMCACHE_H_
#define KERNEL_COMMON_SRC_CLUSTERING_SIMCACHE_H_

#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Clustering/Callback.h"
#include "Kernel/common/src/Clustering/ClassRegistry.h"

class vcr_CueInfoBase;
class vcr_ThreadPool;

// The template clusterer's similarity cache: for the first rows of a
// cue-info base, every other template whose similarity exceeds a threshold
// (and whose pair passes the skip rules), filled row by row until a byte
// budget (8 bytes per entry in each of the two rows holding it) is used up.
// Row r lists its columns in ascending order: those below r (mirrored from
// the smaller rows) first, then its own. Any cache equals any other.
//
// Only the four parameters are copied and stored; a copy starts empty.
// Stored form (vcr_SimCache version = 1.00): a keyed block of "max cache
// bytes", "skip both clustered", "skip equal cluster id", "skip unequal
// cluster id"; binary the int64 and three bools.
class vcr_SimCache : public ebs_Stored<vcr_SimCache, vcr_SIM_CACHE_ID>,
                     public vcr_Callback {
 public:
  static const int32 kVersion = 100;

  // -1: no limit.
  int64 maxCacheBytesE = -1;
  // Do not compare two templates that both belong to a cluster.
  bool skipBothClusteredE = false;
  bool skipEqualClusterIdE = false;
  bool skipUnequalClusterIdE = false;

  vcr_SimCache() {}
  vcr_SimCache(const vcr_SimCache& cacheA)
      : ert_RefCounter(), ebs_Stored(), vcr_Callback() {
    operator=(cacheA);
  }
  explicit vcr_SimCache(const ebs_Object& objectA) { operator=(objectA); }
  ~vcr_SimCache() override {}

  // Nothing to share among workers: the kernel has no threads.
  void callback(int, int) override {}
  virtual vcr_SimCache& operator=(const vcr_SimCache& cacheA);
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcr_SIM_CACHE_ID);
  }
  void free() override { resetCache(); }

  // Fills the cache for the threshold (similarities strictly above it are
  // kept) from the base's records and relator.
  void createCache(float thrA, const vcr_CueInfoBase& baseA);
  void createCache(vcr_ThreadPool& poolA, int threadsA, float thrA,
                   const vcr_CueInfoBase& baseA);
  // 1.0 for a template with itself; -1.0 when the pair's smaller index is
  // not a cached row; else the cached similarity or 0.0 when not listed.
  float sim(int32 aA, int32 bA) const;
  void resetCache();

  int64 cacheBytes() const { return cacheBytesE; }
  int32 cachedRows() const { return cachedRowsE; }
  const ebs_IntArr& rowIndices(int32 rA) const { return rowIdxE[size_t(rA)]; }
  const ebs_FloatArr& rowSims(int32 rA) const { return rowSimE[size_t(rA)]; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  int64 cacheBytesE = 0;
  int32 cachedRowsE = 0;
  std::vector<ebs_IntArr> rowIdxE;
  std::vector<ebs_FloatArr> rowSimE;
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_SIMCACHE_H_
