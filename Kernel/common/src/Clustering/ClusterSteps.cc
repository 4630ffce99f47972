/*
 * Groups the records of a cue table by similarity, keeping the working state in the records
 * themselves. create() sums densities, makes the densest records seeds, grows clusters from them,
 * lets leftovers follow their best neighbour and renumbers; assign() grows from ids already
 * present. While clusters grow, the candidate array holds members in front and waiting records
 * behind, and a waiting record's poolToClusterSimE is its best offer so far. Similarities come
 * from cached rows where a record has one and are computed otherwise. The steps depend on their
 * order, since each reads fields left by the one before.
 */
#include "Kernel/common/src/Clustering/ClusterSteps.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Clustering/ClustererCache.h"
#include "Kernel/common/src/Clustering/CueInfoBase.h"
#include "Kernel/common/src/Clustering/IdxSimArr.h"
#include "Kernel/common/src/Clustering/SimCache.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Seeding ends once only negligible densities remain.
const float kDensityFloor = 0.0001f;

// Members carry the mark -1 in poolToClusterSimE; comparing with -0.5 avoids an exact float test.
bool isMember(const vcr_CueInfo& infoA) { return infoA.poolToClusterSimE < -0.5f; }

// Asks whether a cluster repels a record once for a run of members of the
// same cluster.
class RepelQuestion {
 public:
  RepelQuestion(const vcr_CueInfoBase& tableA, int32 recordA)
      : tableE(tableA), recordE(recordA) {}
  // The kept answer is valid only while memberships stay as they are, so one object serves a
  // single scan and must not outlive it.
  bool repels(int32 clusterA) {
    if (clusterA != clusterE) {
      clusterE = clusterA;
      answerE = tableE.clusterRepelsIndexedInfo(clusterA, recordE);
    }
    return answerE;
  }

 private:
  const vcr_CueInfoBase& tableE;
  int32 recordE;
  // Differs from -1 and from real cluster ids, so the first question reaches the table.
  int32 clusterE = INT_MIN;
  bool answerE = false;
};

}  // namespace

// Rows cover the records from 0 up to cachedRows(); the steps compute similarities for the records
// after them.
bool vcr_SimCacheRows::hasRow(int32 recordA) const {
  return recordA >= 0 && recordA < cacheE.cachedRows();
}

int32 vcr_SimCacheRows::rowSize(int32 recordA) const {
  return cacheE.rowIndices(recordA).size();
}

int32 vcr_SimCacheRows::rowIndex(int32 recordA, int32 kA) const {
  return cacheE.rowIndices(recordA)[kA];
}

float vcr_SimCacheRows::rowSim(int32 recordA, int32 kA) const {
  return cacheE.rowSims(recordA)[kA];
}

// The rows are fetched once here, so rows added to the cache later are not seen.
vcr_ClustererCacheRows::vcr_ClustererCacheRows(const vcr_ClustererCache& cacheA) {
  rowsE.resize(size_t(cacheA.dataE.size()));
  for (int32 k = 0; k < cacheA.dataE.size(); ++k) rowsE[size_t(k)] = cacheA.row(k);
}

int32 vcr_ClustererCacheRows::rowSize(int32 recordA) const {
  return rowsE[size_t(recordA)]->size();
}

int32 vcr_ClustererCacheRows::rowIndex(int32 recordA, int32 kA) const {
  return (*rowsE[size_t(recordA)])[kA].indexE;
}

float vcr_ClustererCacheRows::rowSim(int32 recordA, int32 kA) const {
  return (*rowsE[size_t(recordA)])[kA].simE;
}

vcr_ClusterSteps::vcr_ClusterSteps(vcr_CueInfoBase& tableA,
                                   const vcr_CacheRows& rowsA, float thrA,
                                   float maxSimThrA)
    : tableE(tableA), rowsE(rowsA), thrE(thrA), maxSimThrE(maxSimThrA) {}

float vcr_ClusterSteps::proximity(float sA, float minA, float maxA) {
  if (sA <= minA) return 0.0f;
  if (sA > 1.0f) return 1.0f;
  const double f = sA > maxA ? std::max(0.01, 1.0 - double(sA)) : 1.0;
  return float((double(sA) - double(minA)) * f);
}

vcr_CueInfo& vcr_ClusterSteps::rec(int32 iA) { return tableE[iA]; }

const vcr_CueInfo& vcr_ClusterSteps::rec(int32 iA) const { return tableE[iA]; }

float vcr_ClusterSteps::sim(int32 aA, int32 bA) const {
  return rec(aA).sim(*tableE.relatorPtrE, rec(bA));
}

// Gives each record the sum of its proximities to partners above thrE, and notes its most similar
// partner for bestNeighbours(). The sums add to what the records already hold, so a second run
// without a reset would count pairs twice.
void vcr_ClusterSteps::densities() {
  const int32 n = tableE.size();
  auto add = [this](int32 toA, int32 partnerA, float sA, float pA) {
    vcr_CueInfo& info = rec(toA);
    info.densityE += pA;
    if (sA > info.bestSimE) {
      info.bestSimE = sA;
      info.bestIdxE = partnerA;
    }
  };
  for (int32 j = 0; j < n; ++j) {
    if (rowsE.hasRow(j)) {
      const int32 size = rowsE.rowSize(j);
      for (int32 k = 0; k < size; ++k) {
        const float s = rowsE.rowSim(j, k);
        // Written as a negation so that a NaN similarity is skipped too.
        if (!(s > thrE)) continue;
        const int32 c = rowsE.rowIndex(j, k);
        const float p = proximity(s, thrE, maxSimThrE);
        add(j, c, s, p);
        // A partner without a row never sees this pair itself.
        if (!rowsE.hasRow(c)) add(c, j, s, p);
      }
    } else {
      // With vcr_SimCacheRows the records without a row form the tail of the table, so the later
      // records have none either and each such pair is met once.
      for (int32 i = j + 1; i < n; ++i) {
        const float s = sim(j, i);
        if (!(s > thrE)) continue;
        const float p = proximity(s, thrE, maxSimThrE);
        add(j, i, s, p);
        add(i, j, s, p);
      }
    }
  }
}

ebs_IntArr vcr_ClusterSteps::densityCandidates() const {
  ebs_IntArr candidates;
  for (int32 i = 0; i < tableE.size(); ++i) {
    if (rec(i).densityE > 0.0f) candidates.add(i);
  }
  return candidates;
}

// Keeps the best offer a record has had; on a tie the earlier cluster stays. Confidence shrinks
// along the chain: similarity 0.8 to a member of confidence 0.5 gives 0.4. The cap at 1 stops
// similarities above 1 from raising it.
void vcr_ClusterSteps::attach(int32 cA, float sA, int32 clusterA, float confA) {
  vcr_CueInfo& info = rec(cA);
  if (sA > info.poolToClusterSimE) {
    info.poolToClusterSimE = sA;
    info.confidenceE = std::min(1.0f, sA) * confA;
    info.idE = clusterA;
  }
}

// Takes a record out of the density sums: its own density becomes 0 and its share is taken back
// from its neighbours, using the same proximity that densities() added. Exactly 0 marks a record
// as already taken, so those are left alone. fromA matters only without a row, where it limits the
// scan to candidates from that position on.
void vcr_ClusterSteps::absorb(int32 cA, const ebs_IntArr& candidatesA, int32 fromA) {
  rec(cA).densityE = 0.0f;
  if (rowsE.hasRow(cA)) {
    const int32 size = rowsE.rowSize(cA);
    for (int32 k = 0; k < size; ++k) {
      vcr_CueInfo& d = rec(rowsE.rowIndex(cA, k));
      if (d.densityE != 0.0f) d.densityE -= proximity(rowsE.rowSim(cA, k), thrE, maxSimThrE);
    }
    return;
  }
  for (int32 q = fromA; q < candidatesA.size(); ++q) {
    const int32 d = candidatesA[q];
    if (rec(d).densityE != 0.0f) {
      rec(d).densityE -= proximity(sim(cA, d), thrE, maxSimThrE);
    }
  }
}

// Picks seeds by decreasing density and returns their number. Seed k gets cluster id k and is
// swapped to position k, so the seeds end up as the member block that grow() expects. Neighbours
// above thrE are absorbed, which keeps them from becoming seeds of their own and lowers the
// density around them.
int32 vcr_ClusterSteps::seed(ebs_IntArr& candidatesA) {
  const int32 n = candidatesA.size();
  int32 k = 0;
  std::vector<int32> remaining, absorbed;
  for (; k < n; ++k) {
    int32 best = k;
    for (int32 q = k + 1; q < n; ++q) {
      if (rec(candidatesA[q]).densityE > rec(candidatesA[best]).densityE) best = q;
    }
    // The densest candidate left is at or below the floor, so no later one can qualify.
    if (!(rec(candidatesA[best]).densityE > kDensityFloor)) break;
    std::swap(candidatesA[k], candidatesA[best]);
    const int32 s = candidatesA[k];
    vcr_CueInfo& seedInfo = rec(s);
    seedInfo.idE = k;
    seedInfo.confidenceE = 1.0f;
    seedInfo.poolToClusterSimE = -1.0f;
    if (rowsE.hasRow(s)) {
      const int32 size = rowsE.rowSize(s);
      for (int32 j = 0; j < size; ++j) {
        const int32 c = rowsE.rowIndex(s, j);
        const float sigma = rowsE.rowSim(s, j);
        attach(c, sigma, k, seedInfo.confidenceE);
        if (sigma > thrE && rec(c).densityE > kDensityFloor) absorb(c, candidatesA, k + 1);
      }
      continue;
    }
    // Without a row the absorbed templates without one are collected and
    // taken back from the remaining dense candidates at the end.
    remaining.clear();
    absorbed.clear();
    for (int32 q = k + 1; q < n; ++q) {
      const int32 c = candidatesA[q];
      const float sigma = sim(s, c);
      // The offer is made whatever the density, so a record absorbed by an earlier seed can still
      // switch to a closer one.
      attach(c, sigma, k, seedInfo.confidenceE);
      if (!(rec(c).densityE > kDensityFloor)) continue;
      if (sigma > thrE) {
        if (rowsE.hasRow(c)) {
          absorb(c, candidatesA, k + 1);
        } else {
          rec(c).densityE = 0.0f;
          absorbed.push_back(c);
        }
      } else {
        remaining.push_back(c);
      }
    }
    // Only remaining records are compared with absorbed ones: 6 remaining and 4 absorbed cost 24
    // similarities, and pairs absorbed together cost none.
    for (int32 o : remaining) {
      for (int32 a : absorbed) {
        rec(o).densityE -= proximity(sim(o, a), thrE, maxSimThrE);
      }
    }
  }
  return k;
}

// Passes on an offer from member eA. A record already leaning to that cluster just has its
// similarity raised, without a repel question; a change of cluster needs one. Callers have already
// checked that sA beats the present offer.
void vcr_ClusterSteps::offer(int32 uA, float sA, int32 eA) {
  vcr_CueInfo& u = rec(uA);
  const vcr_CueInfo& e = rec(eA);
  if (u.idE == e.idE) {
    u.poolToClusterSimE = sA;
    u.confidenceE = std::min(1.0f, sA) * e.confidenceE;
  } else if (!tableE.clusterRepelsIndexedInfo(e.idE, uA)) {
    attach(uA, sA, e.idE, e.confidenceE);
  }
}

// Offers the new member eA to the waiting records, from firstA on when it has no row. The row
// branch does not test thrE; a weaker offer may be recorded there, but grow() will not admit it.
void vcr_ClusterSteps::attachPoolTo(int32 eA, const ebs_IntArr& candidatesA,
                                    int32 firstA) {
  if (rowsE.hasRow(eA)) {
    const int32 size = rowsE.rowSize(eA);
    for (int32 k = 0; k < size; ++k) {
      const int32 u = rowsE.rowIndex(eA, k);
      const float a = rowsE.rowSim(eA, k);
      if (!isMember(rec(u)) && a > rec(u).poolToClusterSimE) offer(u, a, eA);
    }
    return;
  }
  for (int32 q = firstA; q < candidatesA.size(); ++q) {
    const int32 u = candidatesA[q];
    const float a = sim(eA, u);
    if (a > thrE && a > rec(u).poolToClusterSimE) offer(u, a, eA);
  }
}

// The reverse of attachPoolTo(): one waiting record looks through the members for its best cluster
// that does not repel it. The similarity tests come first, so the table is asked only about
// members that would improve the offer.
void vcr_ClusterSteps::attachToBestMember(int32 rA, const ebs_IntArr& candidatesA,
                                          int32 membersEndA) {
  RepelQuestion question(tableE, rA);
  auto consider = [&](int32 xA, float sA) {
    const vcr_CueInfo& x = rec(xA);
    if (sA > thrE && sA > rec(rA).poolToClusterSimE && !question.repels(x.idE)) {
      attach(rA, sA, x.idE, x.confidenceE);
    }
  };
  if (rowsE.hasRow(rA)) {
    const int32 size = rowsE.rowSize(rA);
    for (int32 k = 0; k < size; ++k) {
      const int32 x = rowsE.rowIndex(rA, k);
      if (isMember(rec(x))) consider(x, rowsE.rowSim(rA, k));
    }
    return;
  }
  // Membership is not tested here, so membersEndA must be the exact end of the member block.
  for (int32 q = 0; q < membersEndA; ++q) {
    const int32 x = candidatesA[q];
    consider(x, sim(rA, x));
  }
}

// Admits the waiting candidate with the best offer, one at a time, and returns the new member
// count. Positions below m are members, the rest wait. The maximum is searched anew each round
// because a newcomer can raise or withdraw offers.
int32 vcr_ClusterSteps::grow(int32 membersA, ebs_IntArr& candidatesA) {
  const int32 n = candidatesA.size();
  int32 m = membersA;
  while (m < n) {
    int32 pick = -1;
    float best = -1.0f;
    for (int32 q = m; q < n; ++q) {
      if (rec(candidatesA[q]).poolToClusterSimE > best) {
        best = rec(candidatesA[q]).poolToClusterSimE;
        pick = q;
      }
    }
    // An offer equal to thrE is still admitted.
    if (pick < 0 || thrE > best) break;
    const int32 e = candidatesA[pick];
    // The first waiting candidate moves into the slot e leaves, which frees slot m for the shift
    // below.
    candidatesA[pick] = candidatesA[m];
    vcr_CueInfo& eInfo = rec(e);
    eInfo.poolToClusterSimE = -1.0f;
    // Behind the last member of its cluster, else in front of all.
    int32 at = 0;
    // With m = 4 and member ids 0 0 1 1, a newcomer of cluster 0 goes to position 2, giving 0 0 0
    // 1 1.
    for (int32 q = m - 1; q >= 0; --q) {
      if (rec(candidatesA[q]).idE == eInfo.idE) {
        at = q + 1;
        break;
      }
    }
    for (int32 q = m; q > at; --q) candidatesA[q] = candidatesA[q - 1];
    candidatesA[at] = e;

    // Waiting members of e's repel group leave e's cluster for their best
    // other one.
    int32 first = 0, size = 0;
    if (tableE.repelRange(e, first, size)) {
      // These are record indices of the table, not positions in candidatesA.
      for (int32 r = first; r < first + size; ++r) {
        vcr_CueInfo& info = rec(r);
        if (r == e || isMember(info) || info.idE != eInfo.idE) continue;
        // Records sharing an attract id may stay together although their group repels; -1 means
        // there is none.
        if (info.attractIdE != -1 && info.attractIdE == eInfo.attractIdE) continue;
        // The old offer must be cleared first, or only members closer than e's cluster would be
        // considered. The end passed below is m + 1 because e is already in the block but m is not
        // yet raised.
        info.idE = -1;
        info.poolToClusterSimE = 0.0f;
        info.confidenceE = 0.0f;
        attachToBestMember(r, candidatesA, m + 1);
      }
    }
    ++m;
    attachPoolTo(e, candidatesA, m);
  }
  return m;
}

// Waiting records still carry the id of their last offer, which was too weak to admit them. Only
// the id is cleared.
void vcr_ClusterSteps::uncluster(int32 firstA, const ebs_IntArr& candidatesA) {
  for (int32 q = firstA; q < candidatesA.size(); ++q) rec(candidatesA[q]).idE = -1;
}

// Lets each candidate follow its most similar partner into that partner's cluster, even out of a
// cluster of its own. Strongest pairs go first, so a later candidate can follow one that has only
// just joined. It relies on bestIdxE and bestSimE from densities().
void vcr_ClusterSteps::bestNeighbours(const ebs_IntArr& candidatesA) {
  ebs_FloatArr bestSims;
  bestSims.size(candidatesA.size(), false);
  for (int32 q = 0; q < candidatesA.size(); ++q) bestSims[q] = rec(candidatesA[q]).bestSimE;
  const ebs_IntArr order = bestSims.indexArrSorted(ebs_DESCEND);
  for (int32 q = 0; q < order.size(); ++q) {
    const int32 c = candidatesA[order[q]];
    vcr_CueInfo& info = rec(c);
    const int32 b = info.bestIdxE;
    if (b < 0 || rec(b).idE < 0 || rec(b).idE == info.idE) continue;
    if (tableE.clusterRepelsIndexedInfo(rec(b).idE, c)) continue;
    info.idE = rec(b).idE;
    info.confidenceE *= std::min(1.0f, info.bestSimE);
    // A template that joins a cluster here is one of its members for the
    // repel question, so that no other template of its repel group follows
    // it in.
    info.poolToClusterSimE = -1.0f;
  }
}

// Dissolves clusters with fewer than two records and closes the gaps, keeping the order of ids.
// Ids 0 0 1 2 2 2 have counts 2, 1, 3 and become 0 0 -1 1 1 1, with 2 returned.
int32 vcr_ClusterSteps::renumber() {
  const int32 n = tableE.size();
  const int32 maxId = tableE.maxId();
  std::vector<int32> counts(size_t(maxId + 1), 0);
  for (int32 i = 0; i < n; ++i) {
    if (rec(i).idE >= 0) ++counts[size_t(rec(i).idE)];
  }
  std::vector<int32> renumbered(counts.size(), -1);
  int32 kept = 0;
  for (size_t c = 0; c < counts.size(); ++c) {
    if (counts[c] >= 2) renumbered[c] = kept++;
  }
  for (int32 i = 0; i < n; ++i) {
    vcr_CueInfo& info = rec(i);
    if (info.idE >= 0) info.idE = renumbered[size_t(info.idE)];
    if (info.idE == -1) info.confidenceE = 0.0f;
  }
  return kept;
}

// Renumbering comes last because bestNeighbours() can leave a cluster with one record or none.
int32 vcr_ClusterSteps::create() {
  densities();
  ebs_IntArr candidates = densityCandidates();
  const int32 seeds = seed(candidates);
  uncluster(grow(seeds, candidates), candidates);
  bestNeighbours(candidates);
  return renumber();
}

// Turns records that already have an id into members and gives the others a first offer. Sorting
// by falling id puts members in front: ids -1 2 0 2 are ordered as 2 2 0 -1, and m is 3.
int32 vcr_ClusterSteps::assignMembers(ebs_IntArr& sortedA) {
  const int32 n = tableE.size();
  ebs_IntArr ids;
  ids.size(n, false);
  int32 m = 0;
  for (int32 i = 0; i < n; ++i) {
    ids[i] = rec(i).idE;
    if (ids[i] > -1) ++m;
  }
  sortedA = ids.indexArrSorted(ebs_DESCEND);
  for (int32 q = 0; q < m; ++q) {
    rec(sortedA[q]).poolToClusterSimE = -1.0f;
    rec(sortedA[q]).confidenceE = 1.0f;
  }
  // Runs after all members are marked, since the row branch recognises them by that mark.
  for (int32 q = m; q < n; ++q) attachToBestMember(sortedA[q], sortedA, m);
  return m;
}

// Existing ids are kept as they are: nothing is renumbered, and a cluster of one record stays.
void vcr_ClusterSteps::assign() {
  ebs_IntArr sorted;
  const int32 m = assignMembers(sorted);
  uncluster(grow(m, sorted), sorted);
}

// Seeding for tables where each candidate has a row, since rows are read without asking hasRow().
// Unlike seed(), it absorbs row neighbours without testing thrE, and it leaves candidatesA in
// place until the final partition.
int32 vcr_ClusterSteps::sow(ebs_IntArr& candidatesA) {
  const int32 n = candidatesA.size();
  std::vector<int32> list(candidatesA.arrPtrE, candidatesA.arrPtrE + n);
  int32 k = 0;
  for (; k < n; ++k) {
    int32 winner = -1;
    for (size_t q = 0; q < list.size();) {
      const float d = rec(list[q]).densityE;
      if (d == 0.0f) {
        // The last entry fills the gap, so q stays put to look at it next.
        list[q] = list.back();
        list.pop_back();
        continue;
      }
      if (winner < 0 || d > rec(winner).densityE) winner = list[q];
      ++q;
    }
    if (winner < 0 || !(rec(winner).densityE > kDensityFloor)) break;
    vcr_CueInfo& s = rec(winner);
    s.idE = k;
    s.confidenceE = 1.0f;
    s.poolToClusterSimE = -1.0f;
    // Zeroed before its row is walked, so the seed is not absorbed through it and drops out of the
    // list in the next scan.
    s.densityE = 0.0f;
    const int32 size = rowsE.rowSize(winner);
    for (int32 j = 0; j < size; ++j) {
      const int32 c = rowsE.rowIndex(winner, j);
      attach(c, rowsE.rowSim(winner, j), k, 1.0f);
      if (rec(c).densityE > kDensityFloor) absorb(c, candidatesA, n);
    }
  }
  // The seeds to the front, each part in its order.
  std::stable_partition(candidatesA.arrPtrE, candidatesA.arrPtrE + n,
                        [this](int32 iA) { return isMember(rec(iA)); });
  return k;
}

// A quicker grow() that needs rows, asks no repel questions and appends members in joining order.
// Instead of scanning for each pick, it draws from a buffer of at most 64 offers and rescans the
// candidates when that is empty.
int32 vcr_ClusterSteps::fastGrow(int32 membersA, ebs_IntArr& candidatesA) {
  const int32 kBuffer = 64;
  const int32 n = candidatesA.size();
  std::vector<int32> position(size_t(tableE.size()), -1);
  for (int32 q = 0; q < n; ++q) position[size_t(candidatesA[q])] = q;
  vcr_IdxSimArr buffer;
  int32 m = membersA;
  while (m < n) {
    if (buffer.size() == 0) {
      for (int32 q = 0; q < n; ++q) {
        const float s = rec(candidatesA[q]).poolToClusterSimE;
        if (s >= thrE) buffer.fillUpdateBuf(vcr_IdxSim(candidatesA[q], s), kBuffer);
      }
      if (buffer.size() == 0) break;
    }
    const int32 e = buffer.popBuf().indexE;
    // Buffer entries can be out of date: the record may have joined already. Position -1, for a
    // record that is not a candidate, is caught here too.
    if (position[size_t(e)] < m) continue;  // no waiting candidate
    vcr_CueInfo& eInfo = rec(e);
    eInfo.poolToClusterSimE = -1.0f;
    const int32 from = position[size_t(e)], other = candidatesA[m];
    candidatesA[from] = other;
    position[size_t(other)] = from;
    candidatesA[m] = e;
    position[size_t(e)] = m;
    ++m;
    const int32 size = rowsE.rowSize(e);
    for (int32 k = 0; k < size; ++k) {
      const int32 u = rowsE.rowIndex(e, k);
      const float a = rowsE.rowSim(e, k);
      vcr_CueInfo& uInfo = rec(u);
      if (isMember(uInfo) || !(a > uInfo.poolToClusterSimE)) continue;
      uInfo.idE = eInfo.idE;
      uInfo.poolToClusterSimE = a;
      uInfo.confidenceE = std::min(1.0f, a) * eInfo.confidenceE;
      // An offer not buffered here is not lost, because the next refill reads it from the record.
      if (buffer.size() > 0 && a > buffer[0].simE) {
        buffer.testUpdateIncreasedSimBuf(vcr_IdxSim(u, a), kBuffer);
      }
    }
  }
  return m;
}

// Adds to densityE the proximities within each cluster, for representatives() to compare.
// Unclustered records match each other through -1 as well, but are passed over there.
void vcr_ClusterSteps::clusterDensities() {
  const int32 n = tableE.size();
  auto add = [this](int32 aA, int32 bA, float sA) {
    const float p = proximity(sA, thrE, maxSimThrE);
    rec(aA).densityE += p;
    rec(bA).densityE += p;
  };
  // Each pair once, from the record of higher index.
  for (int32 j = 0; j < n; ++j) {
    if (rowsE.hasRow(j)) {
      const int32 size = rowsE.rowSize(j);
      for (int32 k = 0; k < size; ++k) {
        const int32 i = rowsE.rowIndex(j, k);
        // Relies on rows being sorted by rising index; in an unsorted row this would drop pairs.
        if (i >= j) break;
        if (rec(i).idE == rec(j).idE) add(i, j, rowsE.rowSim(j, k));
      }
    } else {
      for (int32 i = 0; i < j; ++i) {
        if (rec(i).idE == rec(j).idE) add(i, j, sim(i, j));
      }
    }
  }
}

// Finds the densest record of each cluster; on a tie the lowest index wins. Ids must have no gaps:
// with only 0 and 2 in use, the entry for 1 stays -1 and the call throws.
ebs_IntArr vcr_ClusterSteps::representatives(const char* signatureA) const {
  ebs_IntArr reps;
  reps.size(tableE.maxId() + 1, false);
  reps.init(-1);
  for (int32 i = 0; i < tableE.size(); ++i) {
    const int32 c = rec(i).idE;
    if (c < 0) continue;
    if (reps[c] < 0 || rec(i).densityE > rec(reps[c]).densityE) reps[c] = i;
  }
  for (int32 c = 0; c < reps.size(); ++c) {
    if (reps[c] < 0) throw ert_Error("%s:\nindexing failure", signatureA);
  }
  return reps;
}

void vcr_ClusterSteps::representativeTable(const ebs_IntArr& representativesA,
                                           ebs_IntArr& recordsA,
                                           vcr_CueInfoBase& tableA) const {
  recordsA = representativesA;
  // Entry q of tableA stands for record recordsA[q], and join() relies on this pairing.
  // Representatives 7 2 5 are stored as 2 5 7.
  recordsA.sort(ebs_ASCEND);
  tableA.free();
  tableA.srcIdFrqE.free();
  tableA.relatorPtrE = tableE.relatorPtrE;
  tableA.size(recordsA.size(), false);
  for (int32 q = 0; q < recordsA.size(); ++q) {
    vcr_CueInfo& info = tableA[q];
    info = rec(recordsA[q]);
    info.reset();
    info.idE = -1;
  }
}

// Carries a clustering of the representatives back to all records. If those of clusters 1 and 3
// were joined, both clusters become 1 and the others keep their ids. The gap at 3 remains, so ids
// may need renumbering before representatives() is called again. Each record in recordsA must have
// an id of at least 0.
void vcr_ClusterSteps::join(const ebs_IntArr& recordsA, const vcr_CueInfoBase& clusteredA) {
  const int32 maxId = tableE.maxId();
  std::vector<int32> target(size_t(maxId + 1));
  for (int32 c = 0; c <= maxId; ++c) target[size_t(c)] = c;
  // The smallest old index of every new cluster.
  std::vector<int32> smallest(size_t(std::max(0, clusteredA.maxId() + 1)), INT_MAX);
  for (int32 q = 0; q < recordsA.size(); ++q) {
    const int32 joined = clusteredA[q].idE;
    if (joined >= 0) {
      int32& low = smallest[size_t(joined)];
      low = std::min(low, rec(recordsA[q]).idE);
    }
  }
  for (int32 q = 0; q < recordsA.size(); ++q) {
    const int32 joined = clusteredA[q].idE;
    if (joined >= 0) target[size_t(rec(recordsA[q]).idE)] = smallest[size_t(joined)];
  }
  // Ids change only now, since both loops above look up the old ones.
  for (int32 i = 0; i < tableE.size(); ++i) {
    vcr_CueInfo& info = rec(i);
    if (info.idE >= 0) info.idE = target[size_t(info.idE)];
  }
}
