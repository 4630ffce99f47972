#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_TESTING_CASCADES_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_TESTING_CASCADES_H_

#include <random>
#include <vector>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/LocalFeature/CompactRectFeature.h"

// Cascades and images for the local-feature tests and benchmarks; no
// trained cascade ships.
namespace vlf_testing {

// A pseudo-random grey image.
inline eim_ByteImage noise(int32 widthA, int32 heightA, uint32 seedA) {
  std::mt19937 rng(seedA);
  eim_ByteImage image;
  image.size(widthA, heightA);
  for (int32 i = 0; i < widthA * heightA; ++i) {
    image.arrPtrE[i] = static_cast<uint8>(rng() & 0xFF);
  }
  return image;
}

// A cascade of random atoms (every pattern in turn) inside a patch, with
// the given stage sizes, thresholds far below any total (every stage
// passes) and random weights, offsets and activities.
inline vlf_CompactRectFeature randomCascade(int32 widthA, int32 heightA,
                                            const std::vector<int16>& stagesA,
                                            uint32 seedA) {
  std::mt19937 rng(seedA);
  vlf_CompactRectFeature f;
  f.patchWidthE = widthA;
  f.patchHeightE = heightA;
  f.invAreaE = 1.0f / static_cast<float>(widthA * heightA);
  int32 pattern = 0;
  for (int16 size : stagesA) {
    f.stageSizeArrE.add(size);
    f.rejThrArrE.add(-1e9f);
    f.fprArrE.add(0.5f);
    for (int16 k = 0; k < size; ++k) {
      vlf_CompactRectData atom;
      const int32 type = pattern++ % 19;
      const vde_staged::RectShape& s = *vde_staged::rectShape(type);
      const int32 w = 1 + static_cast<int32>(rng() % (widthA / s.cols / 2));
      const int32 h = 1 + static_cast<int32>(rng() % (heightA / s.rows / 2));
      const int32 x = static_cast<int32>(rng() % (widthA - s.cols * w + 1));
      const int32 y = static_cast<int32>(rng() % (heightA - s.rows * h + 1));
      atom.create(widthA, heightA, x, y, w, h, static_cast<uint32>(type));
      std::uniform_real_distribution<float> u(-1, 1);
      atom.setWgtOffs(0.5f + u(rng) * 0.3f, 8 + u(rng) * 4);
      ebs_FloatArr acts;
      for (int32 i = 0; i < 16; ++i) acts.add(u(rng) * 2);
      atom.actArr(acts);
      f.atomArrE.push_back(atom);
    }
  }
  f.resetActiveStages();
  return f;
}

// A one-stage (or stagesA-stage) cascade whose every window scores the same
// (constant atom activities, rejection thresholds far below): it accepts
// everything a detector's variance test lets through. Translation
// tolerance 1 (stride 2); pan, roll and roll tolerance as given.
inline vlf_CompactRectFeature acceptAll(float panA = 0, float rollA = 0, float rollDevA = 0,
                                        int32 stagesA = 1) {
  vlf_init();
  vlf_CompactRectFeature f =
      randomCascade(24, 24, std::vector<int16>(size_t(stagesA), 2), 5);
  ebs_FloatArr acts;
  for (int32 i = 0; i < 16; ++i) acts.add(1.0f);
  for (auto& atom : f.atomArrE) atom.actArr(acts);
  for (int32 i = 0; i < stagesA; ++i) f.rejThrArrE[i] = -10.0f * float(i + 1);
  vlf_Specs specs = f.specs();
  specs.transDevE = 1.0f;
  specs.panE = panA;
  specs.rollE = rollA;
  specs.rollDevE = rollDevA;
  f.specs(specs);
  return f;
}

// Two nodes (ids 0, 1) 10 pixels apart: the eyes of a 24 x 24 window.
inline egp_SpatialGraph eyes() {
  vlf_init();
  egp_SpatialGraph g;
  const float xy[2][2] = {{7, 10}, {17, 10}};
  for (int32 i = 0; i < 2; ++i) {
    egp_SpatialNode& node = static_cast<egp_SpatialNode&>(g.addNode());
    node.idE = i;
    node.positionE = ets_Float3DVec(xy[i][0], xy[i][1], 0);
  }
  return g;
}

// Grey 128 with a 24 x 24 checkerboard (0 / 255) at (40, 30).
inline eim_ByteImage texturedSquare() {
  eim_ByteImage image;
  image.size(110, 90);
  image.init(128);
  for (int32 y = 0; y < 24; ++y) {
    for (int32 x = 0; x < 24; ++x) {
      image.arrPtrE[(30 + y) * 110 + 40 + x] = (x + y) % 2 ? 255 : 0;
    }
  }
  return image;
}

}  // namespace vlf_testing

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_TESTING_CASCADES_H_
