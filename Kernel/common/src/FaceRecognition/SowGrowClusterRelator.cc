/*
 * Clusters templates by tabling their similarities, then repeatedly adding the unclustered
 * template that has the strongest link to a member. createClusters tables the free templates
 * alone, so its positions must go back through the list `free` to reach the collection;
 * assignClusters tables the whole collection and uses collection indices directly. The table is
 * filled before any clustering starts, so memory and comparisons grow with the square of the
 * number of templates. The stored thresholds are only read here, and a non-negative thrA replaces
 * the sowing minimum and the growing threshold for one call. The settings can be written, but
 * reading them back throws.
 */
#include "Kernel/common/src/FaceRecognition/SowGrowClusterRelator.h"

#include <algorithm>
#include <map>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/SowGrow.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kCreate[] =
    "int32 vfr_SowGrowClusterRelator::createClusters( const "
    "ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA, ebs_IntArr& "
    "idArrA, float thrA, int32 maxClusterSizeA ) const";
const char kAssign[] =
    "int32 vfr_SowGrowClusterRelator::assignClusters( const "
    "ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA, ebs_IntArr& "
    "idArrA, float thrA ) const";

// The symmetric similarity matrix of the listed templates, 1 on the
// diagonal, each pair compared once.
class SimMatrix {
 public:
  // Rows and columns are positions in indexA, not collection indices. The sizes are widened to
  // size_t before multiplying because nE * nE passes the int32 range from 46341 templates on.
  SimMatrix(const ebs_ObjectCollection& cuesA, const evc_Relator& relatorA,
            const std::vector<int32>& indexA)
      : nE(int32(indexA.size())), simE(size_t(nE) * size_t(nE), 1.0f) {
    for (int32 i = 0; i < nE; ++i) {
      for (int32 j = i + 1; j < nE; ++j) {
        const float s = relatorA.sim(vfr_sowGrow::cueAt(cuesA, indexA[i]),
                                     vfr_sowGrow::cueAt(cuesA, indexA[j]));
        simE[size_t(i) * nE + j] = s;
        simE[size_t(j) * nE + i] = s;
      }
    }
  }
  float operator()(int32 iA, int32 jA) const {
    return simE[size_t(iA) * nE + jA];
  }

 private:
  int32 nE;
  std::vector<float> simE;
};

// Removes position pA, the last entry taking its place.
void removeAt(std::vector<int32>& listA, size_t pA) {
  // The order of the list is lost. A loop that removes while walking must go from the end down, so
  // that the entry moved into pA has already been visited.
  listA[pA] = listA.back();
  listA.pop_back();
}

}  // namespace

vfr_SowGrowClusterRelator& vfr_SowGrowClusterRelator::operator=(
    const vfr_SowGrowClusterRelator& relatorA) {
  minSowSimThrE = relatorA.minSowSimThrE;
  maxSowSimThrE = relatorA.maxSowSimThrE;
  growSimThrE = relatorA.growSimThrE;
  return *this;
}

int32 vfr_SowGrowClusterRelator::createClusters(
    const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
    ebs_IntArr& idArrA, float thrA, int32 maxClusterSizeA) const {
  vfr_sowGrow::checkLength(kCreate, cueArrA, idArrA);
  // Collection indices of the free templates. Matrix positions, candidates and Member::index below
  // all count within this list.
  std::vector<int32> free;
  for (int32 i = 0; i < idArrA.size(); ++i) {
    if (idArrA[i] < 0) free.push_back(i);
  }
  const int32 n = int32(free.size());
  const SimMatrix m(cueArrA, relatorA, free);
  // Zero is a real threshold here; only a negative thrA falls back to the stored pair. The upper
  // limit tmax is not affected by thrA.
  const float ts = thrA >= 0 ? thrA : minSowSimThrE;
  const float tg = thrA >= 0 ? thrA : growSimThrE;
  const float tmax = maxSowSimThrE;

  std::vector<int32> candidates(static_cast<size_t>(n)), unassigned(static_cast<size_t>(n));
  for (int32 i = 0; i < n; ++i) candidates[i] = unassigned[i] = i;
  struct Member {
    int32 index;
    int32 number;
  };
  // Each member's number is that of the seed it descends from, provisional until the compaction at
  // the end.
  std::vector<Member> members;

  // Sow.
  for (int32 seed = 0;; ++seed) {
    // A candidate's score sums its excess over ts across the other candidates. Near-duplicates
    // count for little: with ts 0.7 and tmax 0.98, a neighbour at 0.9 adds 0.2, but one at 0.99
    // adds only about 0.29 * 0.01 = 0.0029.
    int32 best = -1;
    float top = 0;
    for (size_t p = 0; p < candidates.size(); ++p) {
      float w = 0;
      for (size_t q = 0; q < candidates.size(); ++q) {
        if (q == p) continue;
        const float s = m(candidates[p], candidates[q]);
        float term = std::max(0.0f, s - ts);
        if (s > tmax) term *= std::max(0.01f, 1.0f - s);
        w += term;
      }
      if (w > top) {
        top = w;
        best = int32(p);
      }
    }
    // A score must be above 0 to win, so sowing ends once no two remaining candidates are linked
    // above ts.
    if (best < 0) break;
    const int32 chosen = candidates[size_t(best)];
    members.push_back({chosen, seed});
    removeAt(unassigned, size_t(std::find(unassigned.begin(), unassigned.end(),
                                          chosen) -
                                unassigned.begin()));
    // With ts below 1 the diagonal value 1 removes the seed itself as well, so it cannot be chosen
    // twice. Its neighbours stop being seed candidates but stay in unassigned, free to grow into
    // whichever cluster links to them most strongly.
    for (size_t p = candidates.size(); p-- > 0;) {
      if (m(candidates[p], chosen) > ts) removeAt(candidates, p);
    }
  }

  // Grow.
  candidates = unassigned;
  // Each round rescans all pairs of member and candidate, so a template that has just joined can
  // draw in others through its own links.
  for (;;) {
    int32 bestMember = -1;
    size_t bestCandidate = 0;
    float top = -1;
    for (size_t a = 0; a < members.size(); ++a) {
      for (size_t p = 0; p < candidates.size(); ++p) {
        const float s = m(members[a].index, candidates[p]);
        if (s > top) {
          top = s;
          bestMember = int32(a);
          bestCandidate = p;
        }
      }
    }
    // The link must exceed tg; one exactly at tg ends the growth. bestMember stays -1 when either
    // list is empty.
    if (bestMember < 0 || !(top > tg)) break;
    members.push_back({candidates[bestCandidate], members[bestMember].number});
    removeAt(candidates, bestCandidate);
  }

  // Single members stay free.
  for (size_t e = members.size(); e-- > 0;) {
    // Erasing during the walk does not disturb later counts, because an erased member was the only
    // one with its number.
    int32 same = 0;
    for (const Member& other : members) same += other.number == members[e].number;
    if (same < 2) members.erase(members.begin() + e);
  }
  if (members.empty()) return 0;

  if (maxClusterSizeA > 0) {
    int32 k = 0;
    for (const Member& member : members) k = std::max(k, member.number);
    std::vector<int32> renumbered(members.size());
    int32 next = k + 1;
    for (int32 g = 0; g <= k; ++g) {
      int32 ng = 0;
      for (const Member& member : members) ng += member.number == g;
      // Rounded up: 5 members with a maximum of 2 give (5 + 1) / 2 = 3 parts, dealt in turn as 0,
      // 1, 2, 0, 1. The last part then holds one member, which keeps its number since single
      // members were dropped earlier. A number left without members still uses up one part; the
      // compaction closes that gap.
      const int32 parts =
          ng > maxClusterSizeA ? (ng + maxClusterSizeA - 1) / maxClusterSizeA : 1;
      int32 q = 0;
      for (size_t e = 0; e < members.size(); ++e) {
        if (members[e].number == g) renumbered[e] = next + (q++ % parts);
      }
      next += parts;
    }
    for (size_t e = 0; e < members.size(); ++e) {
      members[e].number = renumbered[e] - (k + 1);
    }
  }

  // Compact, in increasing order of the numbers.
  std::map<int32, int32> rank;
  // The map sorts its keys, so numbers 0, 2 and 5 become 0, 1 and 2.
  for (const Member& member : members) rank[member.number] = 0;
  int32 next = 0;
  for (auto& entry : rank) entry.second = next++;
  // Must be found before any new id is written. With a largest id of 6 the new clusters start at
  // 7; with only negative ids they start at 0.
  int32 base = -1;
  for (int32 i = 0; i < idArrA.size(); ++i) base = std::max(base, idArrA[i]);
  ++base;
  for (const Member& member : members) {
    int32& entry = idArrA[free[size_t(member.index)]];
    // Each free template may be a member once; a second entry for it would find its id already
    // set.
    if (entry >= 0) throw ert_Error("%s: internal error", kCreate);
    entry = rank[member.number] + base;
  }
  return next;
}

int32 vfr_SowGrowClusterRelator::assignClusters(
    const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
    ebs_IntArr& idArrA, float thrA) const {
  vfr_sowGrow::checkLength(kAssign, cueArrA, idArrA);
  const int32 n = cueArrA.size();
  std::vector<int32> all(static_cast<size_t>(n));
  for (int32 i = 0; i < n; ++i) all[i] = i;
  const SimMatrix m(cueArrA, relatorA, all);
  const float t = thrA < 0 ? growSimThrE : thrA;
  std::vector<int32> free = all, clustered;
  // Walks downwards because removeAt fills the gap from the end.
  for (size_t p = free.size(); p-- > 0;) {
    if (idArrA[free[p]] >= 0) {
      clustered.push_back(free[p]);
      removeAt(free, p);
    }
  }
  int32 count = 0;
  for (;;) {
    size_t bestFree = 0, bestClustered = 0;
    float top = -1;
    bool any = false;
    for (size_t f = 0; f < free.size(); ++f) {
      for (size_t c = 0; c < clustered.size(); ++c) {
        const float s = m(free[f], clustered[c]);
        if (s > top) {
          top = s;
          bestFree = f;
          bestClustered = c;
          any = true;
        }
      }
    }
    // Unlike the growth in createClusters, a similarity equal to the threshold still joins.
    if (!any || top < t) break;
    const int32 cue = free[bestFree];
    const int32 number = idArrA[clustered[bestClustered]];
    if (idArrA[cue] >= 0 || number < 0) {
      throw ert_Error("%s: internal error", kAssign);
    }
    idArrA[cue] = number;
    // The newcomer now counts as clustered, so a free template can reach the cluster through it in
    // a later round.
    clustered.push_back(cue);
    removeAt(free, bestFree);
    ++count;
  }
  return count;
}

// Throws before touching the stream, so its position stays where it was.
esm_InStream& vfr_SowGrowClusterRelator::read(esm_InStream&) {
  throw ert_Error(
      "%s:\nvfr_SowGrowClusterRelator is deprecated and can no longer be "
      "used.\n\nIf this error occurs while loading relator module RELstd_100, "
      "please switch\nto RELstd_102.",
      "esm_InStream& vfr_SowGrowClusterRelator::read( esm_InStream& inA )");
}

esm_OutStream& vfr_SowGrowClusterRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, vfr_label("min sow sim thr", 18).c_str(),
                   minSowSimThrE);
  esm_writeAligned(outA, vfr_label("max sow sim thr", 18).c_str(),
                   maxSowSimThrE);
  esm_writeAligned(outA, vfr_label("grow sim thr", 18).c_str(), growSimThrE);
  return outA;
}
