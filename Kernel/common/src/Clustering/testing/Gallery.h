#ifndef KERNEL_COMMON_SRC_CLUSTERING_TESTING_GALLERY_H_
#define KERNEL_COMMON_SRC_CLUSTERING_TESTING_GALLERY_H_

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "Kernel/common/src/Clustering/testing/MatrixRelator.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/IdCue.h"

// Galleries of templates for the clusterers' tests.
namespace vcr_testing {

struct Pair {
  int32 i, j;
  float s;
};

// n templates (id cues 0 to n - 1) under a matrix relator, all similarities
// 0 until set, in a cue-info array without ids.
struct Gallery {
  std::vector<evc_IdCue> cues;
  e24_MatrixRelator relator;
  evc_CueInfoArr arr;

  explicit Gallery(int32 nA) : cues(size_t(nA)) {
    e24_init();
    relator.size(nA);
    arr.size(nA, false);
    for (int32 i = 0; i < nA; ++i) {
      cues[size_t(i)].idE = i;
      arr[i].cuePtrE = &cues[size_t(i)];
    }
  }
  // Moves keep the templates where the records point.
  Gallery(Gallery&&) = default;
  Gallery(const Gallery&) = delete;
  void sim(int32 iA, int32 jA, float sA) { relator.set(iA, jA, sA); }
  void inIds(const std::vector<int64>& idsA) {
    for (int32 i = 0; i < arr.size(); ++i) arr[i].inClusterIdE = idsA[size_t(i)];
  }
  std::vector<int64> outIds() const {
    std::vector<int64> ids;
    for (int32 i = 0; i < arr.size(); ++i) ids.push_back(arr[i].outClusterIdE);
    return ids;
  }
  std::vector<float> confidences() const {
    std::vector<float> c;
    for (int32 i = 0; i < arr.size(); ++i) c.push_back(arr[i].outConfidenceE);
    return c;
  }
  // Out values no operation leaves as they are.
  void scribble() {
    for (int32 i = 0; i < arr.size(); ++i) {
      arr[i].outClusterIdE = 77;
      arr[i].outConfidenceE = 0.5f;
    }
  }
};

// Distinct random similarities of six decimals, high within hidden groups of six; with
// groupsA also repel groups of about three and a few attract pairs.
enum Op { kCreate, kAssign, kMerge };

// The operation on the gallery's array, after scribbling over its outputs.
inline int32 run(const evc_Clusterer& clustererA, Op opA, Gallery& galleryA, float thrA) {
  galleryA.scribble();
  if (opA == kCreate) return clustererA.createClusters(galleryA.relator, thrA, galleryA.arr);
  if (opA == kAssign) return clustererA.assignClusters(galleryA.relator, thrA, galleryA.arr);
  return clustererA.mergeClusters(galleryA.relator, thrA, galleryA.arr);
}

inline Gallery randomGallery(int32 nA, uint32 seedA, bool groupsA) {
  Gallery gallery(nA);
  std::mt19937 rng(seedA);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  std::set<float> seen;
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = i + 1; j < nA; ++j) {
      float s = 0;
      do {
        s = (i / 6 == j / 6) ? 0.6f + 0.4f * uniform(rng) : 0.78f * uniform(rng);
        // Six decimals: a text stream carries the value exactly.
        s = float(std::floor(double(s) * 1e6) / 1e6);
      } while (!seen.insert(s).second);
      gallery.sim(i, j, s);
    }
  }
  for (int32 i = 0; i < nA && groupsA; ++i) {
    if (i % 4 != 3) gallery.arr[i].inRepelIdE = 100 + (i * 7) % (nA / 3);
    if (i % 17 == 0) gallery.arr[i].inAttractIdE = 1 + i % 2;
  }
  return gallery;
}

}  // namespace vcr_testing

#endif  // KERNEL_COMMON_SRC_CLUSTERING_TESTING_GALLERY_H_
