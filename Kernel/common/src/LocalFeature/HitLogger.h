#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_HITLOGGER_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_HITLOGGER_H_

#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/Tensor/Vec.h"

// One raw response of a scanning detector: a vector (position and what
// else the producer adds) with a weight, its parent among the heavier hits
// and, after clustering, its cluster.
//
// Stored form: version 1.00, a keyed block "vec", "weight", "parent idx",
// "parent dev", "cluster id" (labels padded to 13 columns).
class vlf_Hit : public ebs_Stored<vlf_Hit, vlf_HIT_ID> {
 public:
  ets_FloatVec vecE;
  float weightE = 0.0f;
  int32 parentIdxE = 0;
  float parentDevE = 0.0f;
  int32 clusterIdE = 0;

  vlf_Hit() {}
  vlf_Hit(const ets_FloatVec& vecA, float weightA) : vecE(vecA), weightE(weightA) {}
  vlf_Hit(const ets_Float2DVec& vecA, float weightA);
  vlf_Hit(const ets_Float3DVec& vecA, float weightA);
  vlf_Hit(const vlf_Hit& hitA) : ert_RefCounter(), ebs_Stored() { operator=(hitA); }
  explicit vlf_Hit(const ebs_Object& objectA) { operator=(objectA); }
  ~vlf_Hit() override {}
  using ebs_Stored::operator=;
  virtual vlf_Hit& operator=(const vlf_Hit& hitA);
  void free() override {}

  // The first two components; the vector must have them.
  ets_Float2DVec vec2D() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Collects hits and clusters them by modes: while logging, every hit links
// to the nearest hit (deviation below collect distance squared) that stands
// before it in weight order (a heavier one, or an equally heavy one logged
// later); clustering follows the links to their roots, drops members
// farther than the prune distance from their root and numbers the
// clusters. The owner reads hitsE, the cluster count and clusterMembersE.
// The deviation is the squared distance over the common components unless
// the owner installs its own function.
//
// Stored form: version 1.00, a keyed block "collect distance", "prune
// distance", "min weight", "pre alloc" (labels padded to 19 columns). A
// read logger is reset. Copies carry the configuration only.
class vlf_HitLogger : public ebs_Stored<vlf_HitLogger, vlf_HIT_LOGGER_ID> {
 public:
  typedef float (*DevFunction)(const vlf_Hit&, const vlf_Hit&);

  float collectDistanceE = 0.0f;
  float pruneDistanceE = -1.0f;
  float minWeightE = -3.40282347e38f;
  int32 preAllocE = 16;

  // Working state: neither stored, compared nor copied.
  ert_TmplArr<vlf_Hit> hitsE;
  ebs_IntArr orderE;
  ebs_IntArr clusterSizesE;
  std::vector<ebs_IntArr> clusterMembersE;
  DevFunction devFunctionE = nullptr;

  vlf_HitLogger() {}
  vlf_HitLogger(const vlf_HitLogger& loggerA) : ert_RefCounter(), ebs_Stored() {
    operator=(loggerA);
  }
  explicit vlf_HitLogger(const ebs_Object& objectA) { operator=(objectA); }
  ~vlf_HitLogger() override {}
  using ebs_Stored::operator=;
  // reset(), then the four stored fields.
  virtual vlf_HitLogger& operator=(const vlf_HitLogger& loggerA);
  void free() override {}

  // Pre-allocates the arrays once.
  void init();
  // Empties the collection (allocations kept).
  void reset();
  // Logs a hit unless it is lighter than min weight; the first log after a
  // cluster starts a new collection.
  void log(const vlf_Hit& hitA);
  // Builds the clusters; returns their number.
  int32 cluster();
  int32 clusters() const { return static_cast<int32>(clusterMembersE.size()); }
  // The weight-averaged hit of cluster iA with the summed weight.
  vlf_Hit avgHit(int32 clusterIndexA) const;
  float dev(const vlf_Hit& aA, const vlf_Hit& bA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  bool initializedE = false;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_HITLOGGER_H_
