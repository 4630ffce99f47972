/*
 * Pairs the records of two lists by how well their graphs agree, or how near a graph lies to the
 * middle of a box. scoreLists() fills a table with a score for each pair, greedyPairs() picks from
 * it so that a record is used at most once, and refill() rebuilds both lists with partners at
 * equal positions. epi_matchedIndexArr() returns the indices instead and leaves the lists alone.
 * epi_bestInfoIndex() needs no table: it scans one collection for a single graph.
 */
#include "Kernel/common/src/processing_modules/InfoMatching.h"

#include <cfloat>
#include <functional>
#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/Rect.h"

namespace {

// Keys inside an info record: the box lies under 1, the graph under 2.
const int32 kBoxKeyG = 1;
const int32 kGraphKeyG = 2;

// Element iA of a list, which must be an info record.
const ebs_ObjectSet& infoRecord(const ebs_ObjectList& listA, int32 iA,
                                const char* signatureA) {
  ebs_ObjectPtr held = listA.objectPtr(iA);
  const ebs_ObjectSet* set =
      !held.isNull() && held->is(ebs_OBJECT_SET_ID)
          ? dynamic_cast<const ebs_ObjectSet*>(held.ptr())
          : nullptr;
  if (set == nullptr) {
    throw ert_Error("%s:\nelement %i is %s (must be ebs_ObjectSet)", signatureA,
                    iA, held.isNull() ? "NULL" : held->pid().nameE);
  }
  // The local pointer ends with this call, so the reference is good only while the list itself
  // keeps the record.
  return *set;
}

// The record's graph, null without one.
const egp_SpatialGraph* recordGraph(const ebs_ObjectSet& recordA) {
  if (!recordA.contains(kGraphKeyG)) return nullptr;
  const ebs_Object& object = recordA.object(kGraphKeyG);
  // An entry of another class under the graph key counts as no graph, not as an error.
  return object.is(egp_SPATIAL_GRAPH_ID)
             ? dynamic_cast<const egp_SpatialGraph*>(&object)
             : nullptr;
}

// Scores of every pair, -1 where one side lacks what scoreA needs (scoreA
// returns false then).
typedef std::vector<std::vector<float>> Scores;

// With both lists filled, every element is checked here, so a wrong one throws even if it would
// not have found a partner. The callers change their lists only afterwards, so they are still
// whole at that point.
Scores scoreLists(
    const ebs_ObjectList& aA, const ebs_ObjectList& bA, const char* signatureA,
    const std::function<bool(const ebs_ObjectSet&, const ebs_ObjectSet&,
                             float&)>& scoreA) {
  const int32 m = aA.size(), n = bA.size();
  Scores s(size_t(m), std::vector<float>(size_t(n), -1.0f));
  for (int32 i = 0; i < m; ++i) {
    const ebs_ObjectSet& a = infoRecord(aA, i, signatureA);
    for (int32 j = 0; j < n; ++j) {
      float v = -1;
      if (scoreA(a, infoRecord(bA, j, signatureA), v)) s[i][j] = v;
    }
  }
  return s;
}

// Greedy pairing, best entry first (the first maximum of a row, the lowest
// row among equals), until the best left is below tA.
std::vector<std::pair<int32, int32>> greedyPairs(Scores sA, float tA) {
  // sA is taken by value because the search crosses out used entries. Taking the best first need
  // not give the most pairs: with rows {0.9, 0.8} and {0.85, 0.1} and tA 0.5, the pair (0, 0) is
  // taken, which leaves 0.1 for (1, 1), and the search ends with one pair.
  std::vector<std::pair<int32, int32>> pairs;
  const size_t m = sA.size();
  const size_t n = m > 0 ? sA[0].size() : 0;
  if (m == 0 || n == 0) return pairs;
  for (;;) {
    // Starts below the -1 of crossed-out entries, so that once nothing else is left -1 itself
    // becomes the best and ends the loop.
    float best = -FLT_MAX;
    size_t bi = 0, bj = 0;
    for (size_t i = 0; i < m; ++i) {
      size_t rj = 0;
      for (size_t j = 1; j < n; ++j) {
        if (sA[i][j] > sA[i][rj]) rj = j;
      }
      if (sA[i][rj] > best) {
        best = sA[i][rj];
        bi = i;
        bj = rj;
      }
    }
    // Row and column are struck out together, so neither record can be paired again. This needs a
    // tA above -1: with a lower one the struck entries would still pass and the loop would not
    // end.
    for (size_t j = 0; j < n; ++j) sA[bi][j] = -1;
    for (size_t i = 0; i < m; ++i) sA[i][bj] = -1;
    if (best < tA) return pairs;
    pairs.emplace_back(static_cast<int32>(bi), static_cast<int32>(bj));
  }
}

void refill(ebs_ObjectList& aA, ebs_ObjectList& bA,
            const std::vector<std::pair<int32, int32>>& pairsA) {
  // The new lists are built aside because the pairs hold positions in the old ones. They come out
  // in the order of the pairs, best score first, and records without a partner drop out.
  ebs_ObjectList a, b;
  for (const auto& p : pairsA) {
    a.add().ptr(aA.objectPtr(p.first));
    b.add().ptr(bA.objectPtr(p.second));
  }
  aA.reference(a);
  bA.reference(b);
}

// A negative minimum becomes 0, which keeps the -1 of pairs that could not be scored from counting
// as a match.
float atLeastZero(float vA) { return vA > 0 ? vA : 0.0f; }

void matchLists(ebs_ObjectList& aA, ebs_ObjectList& bA, float minimumA,
                const char* signatureA,
                const std::function<float(const egp_SpatialGraph&,
                                          const egp_SpatialGraph&)>& simA) {
  // Nothing can pair with an empty list, so both end up empty; the elements of the other list are
  // not checked in this case.
  if (aA.size() == 0 || bA.size() == 0) {
    aA.free();
    bA.free();
    return;
  }
  const Scores s = scoreLists(
      aA, bA, signatureA,
      [&simA](const ebs_ObjectSet& a, const ebs_ObjectSet& b, float& v) {
        const egp_SpatialGraph* ga = recordGraph(a);
        const egp_SpatialGraph* gb = recordGraph(b);
        if (ga == nullptr || gb == nullptr) return false;
        v = simA(*ga, *gb);
        return true;
      });
  refill(aA, bA, greedyPairs(s, atLeastZero(minimumA)));
}

}  // namespace

// Returns -1 when no record reaches the minimum. Elements that are not info records, or that have
// no graph, are passed over here, whereas scoreLists() throws on the former.
int32 epi_bestInfoIndex(const egp_SpatialGraph& graphA,
                        const ebs_ObjectCollection& recordsA, float minimumA) {
  float best = minimumA;
  int32 result = -1;
  for (int32 i = 0; i < recordsA.size(); ++i) {
    ebs_ObjectPtr held = recordsA.objectPtr(i);
    const ebs_ObjectSet* set =
        !held.isNull() && held->is(ebs_OBJECT_SET_ID)
            ? dynamic_cast<const ebs_ObjectSet*>(held.ptr())
            : nullptr;
    const egp_SpatialGraph* g = set != nullptr ? recordGraph(*set) : nullptr;
    if (g == nullptr) continue;
    const float s = egp_sim(graphA, *g);
    // Equality counts, so a score exactly at the minimum is accepted and the last of equal records
    // wins: scores 0.6, 0.9, 0.9 with minimum 0.5 give index 2.
    if (s >= best) {
      result = i;
      best = s;
    }
  }
  return result;
}

void epi_matchInfoLists(ebs_ObjectList& listAA, ebs_ObjectList& listBA,
                        float minimumA) {
  matchLists(listAA, listBA, minimumA,
             "void epi_matchInfoLists( ebs_ObjectList& listAA, "
             "ebs_ObjectList& listBA, float minSimA )",
             [](const egp_SpatialGraph& a, const egp_SpatialGraph& b) {
               return egp_sim(a, b);
             });
}

void epi_matchInfoLists(ebs_ObjectList& listAA, ebs_ObjectList& listBA,
                        const egp_GraphMetric& metricA, float minimumA) {
  matchLists(listAA, listBA, minimumA,
             "void epi_matchInfoLists( ebs_ObjectList& listAA, "
             "ebs_ObjectList& listBA, const egp_GraphMetric& metricA, float "
             "minSimA )",
             [&metricA](const egp_SpatialGraph& a, const egp_SpatialGraph& b) {
               return metricA(a, b);
             });
}

// Position decides here, not similarity: a graph can pair only with a box that contains its
// centre, and among those the box whose middle is nearest scores highest.
void epi_boxMatchInfoLists(ebs_ObjectList& graphsA, ebs_ObjectList& boxesA) {
  if (graphsA.size() == 0 || boxesA.size() == 0) {
    graphsA.free();
    boxesA.free();
    return;
  }
  const Scores s = scoreLists(
      graphsA, boxesA,
      "void epi_boxMatchInfoLists( ebs_ObjectList& graphListA, "
      "ebs_ObjectList& boxListA )",
      [](const ebs_ObjectSet& a, const ebs_ObjectSet& b, float& v) {
        const egp_SpatialGraph* g = recordGraph(a);
        if (g == nullptr || !b.contains(kBoxKeyG)) return false;
        ets_FloatRect box;
        // The entry is known only as an ebs_Object, so it is assigned through the base class.
        static_cast<ebs_Object&>(box) = b.object(kBoxKeyG);
        const ets_Float2DVec c = g->center(ebs_BitField(0xffffffffu)).xy();
        if (!box.contains(c)) return false;
        const double dx = 0.5 * (double(box.vecMinE.xE) + box.vecMaxE.xE) - c.xE;
        const double dy = 0.5 * (double(box.vecMinE.yE) + box.vecMaxE.yE) - c.yE;
        // Falls from 1 at the exact middle towards 0 with the squared distance: an offset of 3 and
        // 4 gives 1 / (1 + 9 + 16), about 0.038. Being positive, such scores pass the threshold of
        // 0 below, while the -1 of unsuitable pairs does not.
        v = static_cast<float>(1.0 / (1.0 + dx * dx + dy * dy));
        return true;
      });
  refill(graphsA, boxesA, greedyPairs(s, 0));
}

// The result is flat, two numbers per pair with the index into listAA first: the pairs (2, 0) and
// (0, 1) give 2, 0, 0, 1. Its size is therefore even, and it is empty when nothing matches.
ebs_IntArr epi_matchedIndexArr(const ebs_ObjectList& listAA,
                               const ebs_ObjectList& listBA, float minimumA) {
  ebs_IntArr result;
  if (listAA.size() == 0 || listBA.size() == 0) return result;
  const Scores s = scoreLists(
      listAA, listBA,
      "ebs_IntArr epi_matchedIndexArr( const ebs_ObjectList& listAA, const "
      "ebs_ObjectList& listBA, float minSimA )",
      [](const ebs_ObjectSet& a, const ebs_ObjectSet& b, float& v) {
        const egp_SpatialGraph* ga = recordGraph(a);
        const egp_SpatialGraph* gb = recordGraph(b);
        if (ga == nullptr || gb == nullptr) return false;
        v = egp_sim(*ga, *gb);
        return true;
      });
  for (const auto& p : greedyPairs(s, atLeastZero(minimumA))) {
    result.add(p.first);
    result.add(p.second);
  }
  return result;
}
