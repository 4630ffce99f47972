/*
 * Gathers weighted hits and groups them around the heaviest ones. log() stores hits in arrival
 * order in hitsE, keeps their indexes by falling weight in orderE and links a hit to the nearest
 * one ahead of it in that order within the collect distance. cluster() follows those links to the
 * roots and fills the member lists, which avgHit() then averages. The calls must run in that
 * order, and the first log() after a clustering that found clusters starts a new set.
 */
#include "Kernel/common/src/LocalFeature/HitLogger.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

vlf_Hit::vlf_Hit(const ets_Float2DVec& vecA, float weightA) : weightE(weightA) {
  vecE.size(2, false);
  vecE[0] = vecA.xE;
  vecE[1] = vecA.yE;
}

vlf_Hit::vlf_Hit(const ets_Float3DVec& vecA, float weightA) : weightE(weightA) {
  vecE.size(3, false);
  vecE[0] = vecA.xE;
  vecE[1] = vecA.yE;
  vecE[2] = vecA.zE;
}

vlf_Hit& vlf_Hit::operator=(const vlf_Hit& hitA) {
  if (this == &hitA) return *this;
  vecE = hitA.vecE;
  weightE = hitA.weightE;
  parentIdxE = hitA.parentIdxE;
  parentDevE = hitA.parentDevE;
  clusterIdE = hitA.clusterIdE;
  return *this;
}

ets_Float2DVec vlf_Hit::vec2D() const {
  if (vecE.size() < 2) {
    throw ert_Error("ets_Float2DVec vlf_Hit::vec2D() const:\nthe hit has %i components",
                    vecE.size());
  }
  return ets_Float2DVec(vecE[0], vecE[1]);
}

esm_OutStream& vlf_Hit::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  // The labels, without padding and equals sign, must match the keys in readData().
  esm_writeAligned(outA, "vec =        ", vecE);
  esm_writeAligned(outA, "weight =     ", weightE);
  esm_writeAligned(outA, "parent idx = ", parentIdxE);
  esm_writeAligned(outA, "parent dev = ", parentDevE);
  esm_writeAligned(outA, "cluster id = ", clusterIdE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vlf_Hit::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  return esm_readKeyedBlock(
      inA, {esm_key("vec", vecE), esm_key("weight", weightE), esm_key("parent idx", parentIdxE),
            esm_key("parent dev", parentDevE), esm_key("cluster id", clusterIdE)});
}

vlf_HitLogger& vlf_HitLogger::operator=(const vlf_HitLogger& loggerA) {
  if (this == &loggerA) return *this;
  // Only the settings below are taken over; this logger's own hits are dropped and those of
  // loggerA are not copied.
  reset();
  collectDistanceE = loggerA.collectDistanceE;
  pruneDistanceE = loggerA.pruneDistanceE;
  minWeightE = loggerA.minWeightE;
  preAllocE = loggerA.preAllocE;
  return *this;
}

// The pre-allocation only saves regrowing; a stored count beyond this would
// claim memory before a single hit is logged.
const int32 kMaxPreAlloc = 4096;

void vlf_HitLogger::init() {
  const int32 n = preAllocE < 0 ? 0 : (preAllocE > kMaxPreAlloc ? kMaxPreAlloc : preAllocE);
  // Sizing up and back to 0 reserves room without leaving entries.
  hitsE.size(n, false);
  hitsE.size(0, true);
  orderE.size(n, false);
  orderE.size(0, true);
  initializedE = true;
}

void vlf_HitLogger::reset() {
  if (!initializedE) init();
  hitsE.size(0, true);
  orderE.size(0, true);
  clusterMembersE.clear();
}

float vlf_HitLogger::dev(const vlf_Hit& aA, const vlf_Hit& bA) const {
  // The result is compared with squared distances, so a custom function must return values on that
  // scale.
  if (devFunctionE != nullptr) return devFunctionE(aA, bA);
  // Hits of different length are compared over their shared components.
  const int32 n = aA.vecE.size() < bA.vecE.size() ? aA.vecE.size() : bA.vecE.size();
  double sum = 0.0;
  for (int32 i = 0; i < n; ++i) {
    const float d = aA.vecE[i] - bA.vecE[i];
    sum += static_cast<double>(d * d);
  }
  return static_cast<float>(sum);
}

void vlf_HitLogger::log(const vlf_Hit& hitA) {
  if (!initializedE) init();
  // Comes before the weight test, so even a hit too light to be kept clears the clustered set.
  if (!clusterMembersE.empty()) reset();
  if (minWeightE > hitA.weightE) return;
  const int32 i = hitsE.size();
  // The room in orderE stands for both arrays, so they grow together. This must happen before h is
  // bound, since growing can move the hits.
  if (orderE.size() == orderE.allocatedSize()) {
    const int32 grown = orderE.allocatedSize() > 0 ? 2 * orderE.allocatedSize() : 1;
    hitsE.size(grown, true);
    hitsE.size(i, true);
    orderE.size(grown, true);
    orderE.size(i, true);
  }
  hitsE.size(i + 1, true);
  vlf_Hit& h = hitsE[i];
  h = hitA;
  // The hit starts as its own parent at the squared collect distance, so only a hit strictly
  // nearer than that can replace it. These two lines must follow the copy, which brings the link
  // fields of hitA along.
  h.parentDevE = collectDistanceE * collectDistanceE;
  h.parentIdxE = i;
  int32 at = orderE.size();
  for (int32 p = 0; p < orderE.size(); ++p) {
    const int32 j = orderE[p];
    // Hits of equal weight count as lighter, so the newcomer goes in front of them.
    if (!(hitsE[j].weightE > h.weightE)) {
      at = p;
      break;
    }
    const float d = dev(h, hitsE[j]);
    if (h.parentDevE > d) {
      h.parentIdxE = j;
      h.parentDevE = d;
    }
  }
  const int32 n = orderE.size();
  orderE.size(n + 1, true);
  // Moves the lighter or equal hits back by one place and makes the new hit their parent where it
  // is nearer than the present one.
  for (int32 p = n; p > at; --p) {
    const int32 k = orderE[p - 1];
    orderE[p] = k;
    const float d = dev(h, hitsE[k]);
    if (hitsE[k].parentDevE > d) {
      hitsE[k].parentIdxE = i;
      hitsE[k].parentDevE = d;
    }
  }
  orderE[at] = i;
}

int32 vlf_HitLogger::cluster() {
  clusterSizesE.size(0, true);
  const float limit =
      pruneDistanceE > 0.0f ? pruneDistanceE * pruneDistanceE : 3.40282347e38f;
  int32 k = 0;
  for (int32 p = 0; p < orderE.size(); ++p) {
    const int32 j = orderE[p];
    vlf_Hit& hit = hitsE[j];
    if (hit.parentIdxE == j) {
      hit.clusterIdE = k++;
      clusterSizesE.add(1);
      continue;
    }
    // Parents stand earlier in orderE, so this one already points at its root and one step is
    // enough: with C linked to B and B to A, B is done first and C reads A from it.
    const int32 root = hitsE[hit.parentIdxE].parentIdxE;
    hit.parentIdxE = root;
    // Taken from the root, not the parent, so a pruned parent doesn't pass on its -1.
    hit.clusterIdE = hitsE[root].clusterIdE;
    hit.parentDevE = dev(hit, hitsE[root]);
    if (limit >= hit.parentDevE) {
      ++clusterSizesE[hit.clusterIdE];
    } else {
      hit.clusterIdE = -1;
    }
  }
  clusterMembersE.assign(static_cast<size_t>(k), ebs_IntArr());
  for (int32 c = 0; c < k; ++c) {
    clusterMembersE[c].size(clusterSizesE[c], false);
    clusterMembersE[c].size(0, true);
  }
  // Following orderE puts the root first in each list, which avgHit() relies on.
  for (int32 p = 0; p < orderE.size(); ++p) {
    const int32 j = orderE[p];
    if (hitsE[j].clusterIdE != -1) clusterMembersE[hitsE[j].clusterIdE].add(j);
  }
  return k;
}

vlf_Hit vlf_HitLogger::avgHit(int32 clusterIndexA) const {
  if (clusterIndexA < 0 || clusterIndexA >= clusters()) {
    throw ert_Error("%s:\nindex out of range",
                    "vlf_Hit vlf_HitLogger::avgHit( int32 clusterIndexA ) const");
  }
  const ebs_IntArr& members = clusterMembersE[clusterIndexA];
  const vlf_Hit& root = hitsE[members[0]];
  const ets_FloatVec& ref = root.vecE;
  float w = root.weightE;
  ets_FloatVec sum;
  for (int32 m = 1; m < members.size(); ++m) {
    const vlf_Hit& member = hitsE[members[m]];
    // Offsets from the root are averaged: a root at 10 with weight 3 and a member at 14 with
    // weight 1 give 10 + 4 / 4 = 11 with weight 4.
    ets_FloatVec t = member.vecE - ref;
    t *= member.weightE;
    sum += t;
    w += member.weightE;
  }
  if (w > 0.0f) sum *= 1.0f / w;
  return vlf_Hit(sum + ref, w);
}

esm_OutStream& vlf_HitLogger::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "collect distance = ", collectDistanceE);
  esm_writeAligned(outA, "prune distance =   ", pruneDistanceE);
  esm_writeAligned(outA, "min weight =       ", minWeightE);
  esm_writeAligned(outA, "pre alloc =        ", preAllocE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vlf_HitLogger::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  esm_readKeyedBlock(inA, {esm_key("collect distance", collectDistanceE),
                           esm_key("prune distance", pruneDistanceE),
                           esm_key("min weight", minWeightE), esm_key("pre alloc", preAllocE)});
  // Runs after the read, so that a first init() uses the stored pre-allocation; hits logged before
  // are dropped.
  reset();
  return inA;
}
