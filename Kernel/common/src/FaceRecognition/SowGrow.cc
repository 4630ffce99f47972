/*
 * Groups templates by pairwise similarity, with a negative id meaning free. createClusters cuts
 * the free templates into blocks and runs each through a Block: similarity graph, seeds, growth,
 * then optional fusing, cleaning and optional splitting. assignClusters uses the same graph and
 * growth, but lets free templates join clusters that already exist. A Block works on its own
 * numbering in rE, which the callers copy back to idArrA. createClusterSubSet stands apart and
 * picks a sample of templates without clustering them.
 */
#include "Kernel/common/src/FaceRecognition/SowGrow.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// One block of templates and its sparse similarity graph: for every
// template the linked neighbours in increasing index order, with their
// similarities.
class Block {
 public:
  // The caller fills cuesE and rE in parallel, takes the stamps if wanted, and then calls
  // computeSparseMat, on which the later steps depend.
  Block(const vfr_SowGrowSettings& settingsA, float tA)
      : tE(tA), maxSimThrE(settingsA.maxSimThrE) {}

  // Not owned: the collection must keep these objects alive and in place while the block is in
  // use.
  std::vector<const evc_Cue*> cuesE;
  std::vector<int32> rE;       // cluster numbers, -1 free
  std::vector<uint32> stampsE;  // empty: no stamps

  int32 size() const { return int32(cuesE.size()); }

  // Must run after cuesE is filled and before computeSparseMat, which already leaves out links on
  // the strength of the stamps. A stamp of 0 puts no restriction on a template.
  void takeStamps(const evc_Relator& relatorA) {
    stampsE.resize(cuesE.size());
    for (size_t i = 0; i < cuesE.size(); ++i) {
      stampsE[i] = relatorA.imageStamp(*cuesE[i]);
    }
  }

  // Every pair compared once; a pair is linked above t when one of the two
  // is free (and, with stamps, unless both come from one image and are no
  // near-duplicates).
  void computeSparseMat(const evc_Relator& relatorA) {
    const int32 n = size();
    nbE.assign(static_cast<size_t>(n), {});
    simE.assign(static_cast<size_t>(n), {});
    for (int32 i = 0; i < n; ++i) {
      for (int32 j = i + 1; j < n; ++j) {
        const float s = relatorA.sim(*cuesE[i], *cuesE[j]);
        // The negated comparison also drops a similarity that is not a number. Pairs clustered
        // beforehand get no link, since growth looks at links from templates that were free at the
        // start.
        if (!(s > tE) || (rE[i] != -1 && rE[j] != -1)) continue;
        if (!stampsE.empty() && !(s > maxSimThrE) && stampsE[i] != 0 &&
            stampsE[i] == stampsE[j]) {
          continue;
        }
        // Filling both directions in this loop order keeps the lists sorted: template 2 of 4
        // receives 0, then 1, then 3. nearDuplicate searches them by bisection and relies on it.
        nbE[i].push_back(j);
        simE[i].push_back(s);
        nbE[j].push_back(i);
        simE[j].push_back(s);
      }
    }
  }

  // Weight of a link when seeds are chosen. With t = 0.5 and max sim thr = 0.95, a similarity of
  // 0.9 counts 0.4, but 0.98 only 0.48 * 0.02 = 0.0096, so a crowd of near-duplicates does not
  // make a template a strong seed.
  float proximity(float sA) const {
    const float d = sA - tE;
    if (!(d > 0)) return 0.0f;
    const float f = sA > maxSimThrE ? std::max(0.01f, 1.0f - sA) : 1.0f;
    return float(double(d) * double(f));
  }

  int32 largest() const {
    int32 m = -1;
    for (int32 v : rE) m = std::max(m, v);
    return m;
  }

  // Picks starting points greedily: the template with the largest sum of link weights becomes a
  // seed, and it and its neighbours drop out of the choice. Thus no two seeds are linked. Take a
  // chain 0-1-2-3 with weights 0.3, 0.2 and 0.1: the sums are 0.3, 0.5, 0.3 and 0.1, so 1 becomes
  // seed 0. Retiring 2 takes 0.1 from template 3, which leaves nothing for a second seed; growth
  // can still reach 3 through 2.
  void computeSeed() {
    const int32 n = size();
    if (n == 0) return;
    std::vector<float> w(static_cast<size_t>(n));
    for (int32 i = 0; i < n; ++i) {
      if (nbE[i].empty()) {
        w[i] = -1;
        continue;
      }
      float sum = 0;
      for (float s : simE[i]) sum += proximity(s);
      w[i] = sum;
    }
    for (int32 seed = 0;; ++seed) {
      int32 m = 0;
      for (int32 i = 1; i < n; ++i) {
        if (w[i] > w[m]) m = i;
      }
      // Ends the search when no remaining template has a notable weight left. Templates without
      // links stand at -1 and so do not become seeds.
      if (w[m] <= 0.0001) return;
      rE[m] = seed;
      for (int32 u : nbE[m]) {
        // A neighbour retired by an earlier seed has already withdrawn its share from the others;
        // doing it again would subtract it twice.
        if (!(w[u] >= 0)) continue;
        for (size_t l = 0; l < nbE[u].size(); ++l) {
          w[nbE[u][l]] -= proximity(simE[u][l]);
        }
      }
      // Done after the loop above, which still needs the old values to tell which neighbours were
      // retired before this seed.
      for (int32 u : nbE[m]) w[u] = -1;
      w[m] = -1;
    }
  }

  // Joins one free template at a time, strongest link first, and lets each newcomer attract its
  // own neighbours. With links A-B 0.9, B-C 0.8 and A-C 0.6 and a seed at A, B joins first; this
  // raises the best link of C from 0.6 to 0.8. Returns at once when nothing is clustered yet.
  void growClusters() {
    const int32 n = size();
    const int32 g = largest();
    if (g < 0) return;
    std::vector<int32> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    int32 k = 0;
    for (int32 i = 0; i < n; ++i) {
      // Partitions order into clustered templates before k and free ones from k on. The main loop
      // keeps this split by swapping each joined template to position k.
      if (rE[i] != -1) std::swap(order[k++], order[i]);
    }
    const bool stamps = !stampsE.empty();
    // Per template and cluster number: whether it may join.
    std::vector<std::vector<char>> mask;
    if (stamps) {
      // One row per template, one column per number up to the largest, so high ids cost memory
      // even if few are in use.
      mask.assign(static_cast<size_t>(n), std::vector<char>(size_t(g) + 1, 1));
      for (int32 q = k; q < n; ++q) {
        const int32 c = order[q];
        if (stampsE[c] == 0) continue;
        for (int32 j = 0; j < n; ++j) {
          // Bars a cluster that already holds another template with the same non-zero stamp,
          // unless the two are near-duplicates.
          if (j != c && rE[j] >= 0 && stampsE[j] == stampsE[c] &&
              !nearDuplicate(c, j)) {
            mask[c][rE[j]] = 0;
          }
        }
      }
    }
    auto allowed = [&](int32 cA, int32 clusterA) {
      return !stamps || mask[cA][clusterA] != 0;
    };
    std::vector<int32> best(static_cast<size_t>(n), -1);
    std::vector<float> bs(static_cast<size_t>(n), -FLT_MAX);
    // Finds the strongest link to a clustered template whose cluster is open to cA; the lowest
    // index wins a tie. Without one, bs stays at -FLT_MAX and the template cannot be picked.
    auto chooseBest = [&](int32 cA) {
      best[cA] = -1;
      bs[cA] = -FLT_MAX;
      for (size_t l = 0; l < nbE[cA].size(); ++l) {
        const int32 u = nbE[cA][l];
        if (rE[u] != -1 && allowed(cA, rE[u]) && simE[cA][l] > bs[cA]) {
          best[cA] = u;
          bs[cA] = simE[cA][l];
        }
      }
    };
    for (int32 q = k; q < n; ++q) chooseBest(order[q]);
    for (; k < n; ++k) {
      // The first free template of the strongest link to a cluster.
      int32 qBest = k;
      float top = bs[order[k]];
      for (int32 q = k + 1; q < n; ++q) {
        if (bs[order[q]] > top) {
          top = bs[order[q]];
          qBest = q;
        }
      }
      // Links exist only above t, so this ends growth once no free template has an open link to a
      // cluster.
      if (!(top > tE)) return;
      const int32 c = order[qBest];
      const int32 joined = rE[best[c]];
      rE[c] = joined;
      std::swap(order[k], order[qBest]);
      // Only links of the newcomer can improve a best link, so the others need no new search.
      // Entries of templates already clustered may change too, but they are not used again.
      for (size_t l = 0; l < nbE[c].size(); ++l) {
        const int32 v = nbE[c][l];
        if (simE[c][l] > bs[v] && allowed(v, joined)) {
          best[v] = c;
          bs[v] = simE[c][l];
        }
      }
      if (!stamps || stampsE[c] == 0) continue;
      // The cluster now holds this stamp, so it closes for other templates of the same image. One
      // whose best link led there must choose again, after the mask is set, or it would still
      // join.
      for (int32 j = 0; j < n; ++j) {
        if (j == c || stampsE[j] != stampsE[c] || nearDuplicate(c, j)) continue;
        mask[j][joined] = 0;
        if (best[j] != -1 && rE[best[j]] == joined) chooseBest(j);
      }
    }
  }

  // Moves a smaller cluster into a larger one when the links between them exceed ratioA times the
  // smaller size. With 4 members and a ratio of 0.5, three links are enough and two are not. Links
  // and sizes are those from before the first move.
  void fuseClusters(float ratioA) {
    const int32 k = largest() + 1;
    if (k <= 0) return;
    const int32 n = size();
    std::vector<int32> links(size_t(k) * size_t(k), 0);
    for (int32 i = 0; i < n; ++i) {
      if (rE[i] == -1) continue;
      for (int32 u : nbE[i]) {
        // Links are stored in both directions, so the table comes out symmetric and either order
        // of the two numbers gives the same count.
        if (rE[u] != -1) ++links[size_t(rE[i]) * k + rE[u]];
      }
    }
    ebs_IntArr sizes;
    sizes.size(k, false);
    sizes.init(0);
    for (int32 v : rE) {
      if (v >= 0) ++sizes[v];
    }
    const ebs_IntArr bySize = sizes.indexArrSorted(ebs_DESCEND);
    for (int32 a = 0; a < k; ++a) {
      for (int32 b = a + 1; b < k; ++b) {
        const int32 from = bySize[b], to = bySize[a];
        if (float(links[size_t(to) * k + from]) > float(sizes[from]) * ratioA) {
          for (int32& v : rE) {
            // Leaves the number "from" without members; cleanClusters closes such gaps afterwards.
            if (v == from) v = to;
          }
        }
      }
    }
  }

  // Dissolves clusters of one and removes empty numbers. A lone template moves to the cluster of
  // its strongest permitted link, or becomes free. Going from the highest number down means that
  // renumbering touches only numbers already dealt with.
  void cleanClusters() {
    const int32 n = size();
    for (int32 c = largest(); c >= 0; --c) {
      int32 count = 0, x = -1;
      for (int32 i = 0; i < n; ++i) {
        if (rE[i] == c) {
          ++count;
          x = i;
        }
      }
      if (count >= 2) continue;
      if (x >= 0) {
        // Applies the same-image rule of growth again, since the lone template may now enter a
        // cluster it did not grow into.
        std::vector<char> barred(size_t(largest()) + 1, 0);
        if (!stampsE.empty() && stampsE[x] != 0) {
          for (int32 j = 0; j < n; ++j) {
            if (j != x && rE[j] >= 0 && stampsE[j] == stampsE[x] &&
                !nearDuplicate(x, j)) {
              barred[rE[j]] = 1;
            }
          }
        }
        int32 to = -1;
        float top = -FLT_MAX;
        for (size_t l = 0; l < nbE[x].size(); ++l) {
          const int32 u = nbE[x][l];
          const float s = simE[x][l];
          if (rE[u] != -1 && s > tE && !barred[rE[u]] && (to < 0 || s > top)) {
            to = u;
            top = s;
          }
        }
        rE[x] = to >= 0 ? rE[to] : -1;
      }
      // Closes the gap: if number 1 of 0, 1 and 2 is gone, 2 becomes 1. It runs after x has moved,
      // so its new number is shifted as well.
      for (int32& v : rE) {
        if (v > c) --v;
      }
    }
  }

  // maxA must be positive, as it is a divisor. Members are dealt out in turn by index, not by
  // similarity: 7 members with a limit of 3 make 3 parts of 3, 2 and 2.
  void splitClusters(int32 maxA) {
    for (int32 c = largest(); c >= 0; --c) {
      int32 count = 0;
      for (int32 v : rE) count += v == c ? 1 : 0;
      if (count <= maxA) continue;
      const int32 parts = (count + maxA - 1) / maxA;
      // Makes room first: the parts take c and the numbers directly after it, so higher clusters
      // move up by parts - 1.
      for (int32& v : rE) {
        if (v > c) v += parts - 1;
      }
      int32 q = 0;
      for (int32& v : rE) {
        if (v == c) v = c + (q++ % parts);
      }
    }
  }

 private:
  // j is c's neighbour with a similarity above max sim thr.
  bool nearDuplicate(int32 cA, int32 jA) const {
    // A pair without a link counts as no near-duplicate.
    const std::vector<int32>& nb = nbE[cA];
    const auto it = std::lower_bound(nb.begin(), nb.end(), jA);
    return it != nb.end() && *it == jA &&
           simE[cA][size_t(it - nb.begin())] > maxSimThrE;
  }

  float tE;
  float maxSimThrE;
  std::vector<std::vector<int32>> nbE;
  std::vector<std::vector<float>> simE;
};

// Block b of nA entries cut into blocksA blocks.
void blockRange(int32 nA, int32 blocksA, int32 bA, int32* firstA,
                int32* endA) {
  // The last block takes the remainder: 10 entries in 4 blocks give 2, 2, 2 and 4.
  const int32 per = nA / blocksA;
  *firstA = bA * per;
  *endA = bA == blocksA - 1 ? nA : *firstA + per;
}

// Division rounded up, so 10 entries at size 3 need 4 blocks. sizeA must be at least 1.
int32 blockCount(int32 nA, int32 sizeA) {
  return nA / sizeA + (int64(sizeA) * (nA / sizeA) < nA ? 1 : 0);
}

}  // namespace

// The caller chooses the label width so that these lines align with its own; the order is the one
// read expects.
void vfr_SowGrowSettings::write(esm_OutStream& outA, int32 labelWidthA) const {
  esm_writeAligned(outA, vfr_label("sim thr", labelWidthA).c_str(), simThrE);
  esm_writeAligned(outA, vfr_label("max sim thr", labelWidthA).c_str(),
                   maxSimThrE);
  esm_writeAligned(outA, vfr_label("fuse thr", labelWidthA).c_str(), fuseThrE);
  esm_writeAligned(outA, vfr_label("create clusters pairs cap", labelWidthA).c_str(),
                   createClustersPairsCapE);
  esm_writeAligned(outA, vfr_label("assign clusters pairs cap", labelWidthA).c_str(),
                   assignClustersPairsCapE);
}

void vfr_SowGrowSettings::read(esm_InStream& inA, const char* signatureA) {
  vfr_SowGrowSettings read;
  esm_readField(inA, "sim thr", read.simThrE);
  esm_readField(inA, "max sim thr", read.maxSimThrE);
  esm_readField(inA, "fuse thr", read.fuseThrE);
  esm_readField(inA, "create clusters pairs cap", read.createClustersPairsCapE);
  esm_readField(inA, "assign clusters pairs cap", read.assignClustersPairsCapE);
  // Checked before the assignment, so refused caps leave the present settings in place.
  read.checkCaps(signatureA);
  *this = read;
}

// A cap of -1 stands for no limit. Values of 0 or below -1 are refused, because the block sizes
// are derived from the cap.
void vfr_SowGrowSettings::checkCaps(const char* signatureA) const {
  for (int32 cap : {createClustersPairsCapE, assignClustersPairsCapE}) {
    if (cap != -1 && cap < 1) {
      throw ert_Error("%s:\npairs cap %i must be -1 or positive", signatureA,
                      cap);
    }
  }
}

void vfr_sowGrow::checkLength(const char* signatureA,
                              const ebs_ObjectCollection& cuesA,
                              const ebs_IntArr& idArrA) {
  if (idArrA.size() != cuesA.size()) {
    throw ert_Error("%s:\nidArrA has %i entries for %i templates", signatureA,
                    idArrA.size(), cuesA.size());
  }
}

// Returns a reference into the collection, whose address a Block stores, and throws for an element
// that is no cue.
const evc_Cue& vfr_sowGrow::cueAt(const ebs_ObjectCollection& cuesA,
                                  int32 indexA) {
  const ebs_Object& object = cuesA.object(indexA);
  const auto* cue = object.is(evc_CUE_ID)
                        ? dynamic_cast<const evc_Cue*>(&object)
                        : nullptr;
  if (cue == nullptr) {
    throw ert_Error("const evc_Cue& vfr_sowGrow::cueAt( const "
                    "ebs_ObjectCollection& cuesA, int32 indexA ):\nelement %i "
                    "(%s) is no evc_Cue",
                    indexA, object.pid().nameE);
  }
  return *cue;
}

// Clusters only the templates whose id is negative; existing ids stay as they are and merely set
// the first new number. Returns how many clusters were added. A negative thrA selects the
// threshold of the settings.
int32 vfr_sowGrow::createClusters(const vfr_SowGrowSettings& settingsA,
                                  bool stampsA, const char* signatureA,
                                  const ebs_ObjectCollection& cueArrA,
                                  const evc_Relator& relatorA,
                                  ebs_IntArr& idArrA, float thrA,
                                  int32 maxClusterSizeA) {
  vfr_sowGrow::checkLength(signatureA, cueArrA, idArrA);
  settingsA.checkCaps(signatureA);
  const int32 n = cueArrA.size();
  if (n == 0) return 0;
  std::vector<int32> free;
  int32 base = -1;
  for (int32 i = 0; i < n; ++i) {
    if (idArrA[i] < 0) free.push_back(i);
    base = std::max(base, idArrA[i]);
  }
  const int32 nF = int32(free.size());
  if (nF == 0) return 0;
  ++base;
  const float t = thrA < 0 ? settingsA.simThrE : thrA;
  const int32 cap = settingsA.createClustersPairsCapE;
  int32 blocks = 1;
  if (cap != -1) {
    // The block size is the root of the cap: a cap of 10000 gives 100, so 250 free templates form
    // 3 blocks of 83, 83 and 84. Templates in different blocks are not compared, so no new cluster
    // spans two blocks.
    const int32 h = std::max(1, int32(std::sqrt(double(cap))));
    blocks = blockCount(nF, h);
  }
  int32 count = 0;
  for (int32 b = blocks - 1; b >= 0; --b) {
    int32 first, end;
    blockRange(nF, blocks, b, &first, &end);
    Block block(settingsA, t);
    for (int32 i = first; i < end; ++i) {
      block.cuesE.push_back(&cueAt(cueArrA, free[i]));
    }
    block.rE.assign(block.cuesE.size(), -1);
    if (stampsA) block.takeStamps(relatorA);
    block.computeSparseMat(relatorA);
    block.computeSeed();
    if (block.largest() >= 0) {
      block.growClusters();
      // The order matters: fusing leaves empty numbers that cleaning removes, and splitting comes
      // last because both can enlarge a cluster. Cleaning after a split would dissolve parts of
      // one member.
      if (settingsA.fuseThrE < 1.0f) block.fuseClusters(settingsA.fuseThrE);
      block.cleanClusters();
      if (maxClusterSizeA > 0) block.splitClusters(maxClusterSizeA);
    }
    for (int32 i = first; i < end; ++i) {
      const int32 r = block.rE[i - first];
      if (r < 0) continue;
      if (idArrA[free[i]] >= 0) {
        throw ert_Error("%s: internal error", signatureA);
      }
      idArrA[free[i]] = r + base;
    }
    const int32 k = block.largest() + 1;
    // Moves on past the numbers just used, so that the next block does not reuse them.
    base += k;
    count += k;
  }
  return count;
}

// Lets free templates join existing clusters and opens no new ones, so no seeds are computed.
// Returns how many found a cluster.
int32 vfr_sowGrow::assignClusters(const vfr_SowGrowSettings& settingsA,
                                  bool stampsA, const char* signatureA,
                                  const ebs_ObjectCollection& cueArrA,
                                  const evc_Relator& relatorA,
                                  ebs_IntArr& idArrA, float thrA) {
  vfr_sowGrow::checkLength(signatureA, cueArrA, idArrA);
  settingsA.checkCaps(signatureA);
  const int32 n = cueArrA.size();
  std::vector<int32> clustered, free;
  for (int32 i = 0; i < n; ++i) {
    (idArrA[i] < 0 ? free : clustered).push_back(i);
  }
  const int32 nF = int32(free.size()), nA = int32(clustered.size());
  const int32 cap = settingsA.assignClustersPairsCapE;
  int64 b = nF;
  if (cap != -1) {
    // Solves b * (b + nA) = cap for the number of free templates per block. With nA = 100 and a
    // cap of 3900 this is -50 + sqrt(2500 + 3900) = 30, and 30 * 130 = 3900.
    b = int64(-0.5 * nA + std::sqrt(0.25 * double(nA) * nA + cap));
  }
  // b is also 0 when the clustered templates alone exhaust the cap: nA = 100 with a cap of 50
  // gives 0.49, cut to 0. Then nothing is assigned and idArrA stays unchanged.
  if (b <= 0 || nA == 0) return 0;
  const float t = thrA < 0 ? settingsA.simThrE : thrA;
  std::vector<std::vector<int32>> lists;
  if (nF <= b) {
    lists.emplace_back(static_cast<size_t>(n));
    std::iota(lists[0].begin(), lists[0].end(), 0);
  } else {
    const int32 blocks = blockCount(nF, int32(b));
    for (int32 k = 0; k < blocks; ++k) {
      int32 first, end;
      blockRange(nF, blocks, k, &first, &end);
      // Each list repeats the templates clustered at the start. Those that join in one block are
      // not added to the others, so they attract nobody there.
      std::vector<int32> list = clustered;
      list.insert(list.end(), free.begin() + first, free.begin() + end);
      lists.push_back(list);
    }
  }
  for (auto it = lists.rbegin(); it != lists.rend(); ++it) {
    Block block(settingsA, t);
    for (int32 i : *it) {
      block.cuesE.push_back(&cueAt(cueArrA, i));
      block.rE.push_back(idArrA[i] < 0 ? -1 : idArrA[i]);
    }
    if (stampsA) block.takeStamps(relatorA);
    block.computeSparseMat(relatorA);
    block.growClusters();
    // Growth changes only free entries, so clustered templates get their own id back. A free one
    // that stays free ends up as -1, whatever negative value it had.
    for (size_t k = 0; k < it->size(); ++k) idArrA[(*it)[k]] = block.rE[k];
  }
  int32 still = 0;
  for (int32 i = 0; i < n; ++i) still += idArrA[i] < 0 ? 1 : 0;
  return nF - still;
}

// Chooses countA templates and returns their indexes in the order chosen. The first has the
// largest sum of squared similarities to the others; each further one is a middling choice
// relative to those already taken. A count of n or more yields every index in ascending order, and
// 0 or less yields none.
int32 vfr_sowGrow::createClusterSubSet(const ebs_ObjectCollection& cueArrA,
                                       const evc_Relator& relatorA,
                                       int32 countA, ebs_IntArr& indexArrA) {
  indexArrA.size(0, false);
  const int32 n = cueArrA.size();
  if (n == 0 || countA >= n) {
    indexArrA.size(n, false);
    indexArrA.init(ebs_ASCEND);
    return n;
  }
  if (countA <= 0) return 0;
  auto sim = [&](int32 iA, int32 jA) {
    return relatorA.sim(cueAt(cueArrA, iA), cueAt(cueArrA, jA));
  };
  std::vector<float> w(static_cast<size_t>(n), 0.0f);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = i + 1; j < n; ++j) {
      const float s = sim(i, j);
      w[i] += s * s;
      w[j] += s * s;
    }
  }
  int32 first = 0;
  for (int32 i = 1; i < n; ++i) {
    if (w[i] > w[first]) first = i;
  }
  if (countA == 1) {
    indexArrA.add(first);
    return 1;
  }
  std::vector<int32> perm(static_cast<size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  std::swap(perm[0], perm[first]);
  std::vector<float> v(static_cast<size_t>(n), 0.0f);
  // v holds, for each template not yet chosen, its highest similarity to a chosen one; chosen
  // positions stand at 0.
  for (int32 q = 1; q < n; ++q) v[q] = sim(perm[0], perm[q]);
  for (int32 i = 1; i < countA; ++i) {
    float sum = 0;
    for (float value : v) sum += value;
    // The zeros of chosen positions add nothing to the sum, so dividing by the n - i remaining
    // ones gives their mean. For values 0.9, 0.5 and 0.1 it is 0.5, and the second template is
    // taken.
    const float mean = sum / float(n - i);
    int32 q = i;
    for (int32 p = i + 1; p < n; ++p) {
      const float d = (v[p] - mean) * (v[p] - mean);
      if (d < (v[q] - mean) * (v[q] - mean)) q = p;
    }
    // The value at i moves to q before i is cleared, in step with the swap in perm. Otherwise the
    // template displaced from i would lose its value.
    v[q] = v[i];
    v[i] = 0;
    std::swap(perm[q], perm[i]);
    for (int32 p = i + 1; p < n; ++p) {
      v[p] = std::max(v[p], sim(perm[i], perm[p]));
    }
  }
  for (int32 i = 0; i < countA; ++i) indexArrA.add(perm[i]);
  return countA;
}
