// One advanced landmark detection on a 640 x 480 frame: 20 nodes, two
// levels in parallel, 24 x 24 windows and a 12-pixel search range, scale
// exp 0. No peer builds the same bit features, so the figure stands alone.
#include <random>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/bit_image_detectors/AdvancedLocalScanDetector.h"
#include "Kernel/common/src/bit_image_detectors/testing/TestFeature.h"
#include "benchmark/benchmark.h"

namespace {

void BM_AdvancedProcess20Nodes2Levels(benchmark::State& stateA) {
  e25_init();
  eim_ByteImage image;
  image.size(640, 480);
  // The fixed seed gives the same noise on each run, so timings of separate runs are taken over
  // the same pixels.
  std::mt19937 rng(1);
  for (int32 i = 0; i < image.size(); ++i) image.arrPtrE[i] = uint8(rng() & 255);
  vbf_AdvancedLocalScanDetector detector;
  detector.patchWidthE = 24;
  detector.patchHeightE = 24;
  detector.scanWidthE = 12;
  detector.scanHeightE = 12;
  egp_SpatialGraph ref;
  ebs_ObjectArr level;
  // The initializer sets three words and the language zeroes the other 21. All 20 nodes share this
  // one pattern, on both levels.
  const uint32 words[24] = {0x00FF00FFu, 0x0F0F0F0Fu, 0x33333333u};
  for (int32 i = 0; i < 20; ++i) {
    egp_SpatialNode& node = static_cast<egp_SpatialNode&>(ref.addNode());
    node.idE = i;
    // Five columns 40 pixels apart and four rows 45 apart: node 7 is in column 2, row 1, at (300,
    // 205).
    node.positionE = ets_Float3DVec(220 + 40 * float(i % 5), 160 + 45 * float(i / 5), 0);
    detector.nodesE.nodesE.add(ets_Float2DVec(node.positionE.xE, node.positionE.yE));
    detector.nodesE.namesE.add("n");
    detector.nodesE.statusE.add("finished");
    level.add(e25_PatchFeature(words, 24, 24));
  }
  // The number of feature levels must equal the number of bit-parameter entries, or process()
  // throws.
  ebs_ObjectArr levels, params;
  levels.add(level);
  levels.add(level);
  params.add(vbf_BitParam(2, 1));
  params.add(vbf_BitParam(4, 1));
  detector.refGraphE = ref;
  detector.featureArrE = levels;
  detector.bitParamE = params;
  egp_SpatialGraph in(ref);
  in.moveXY(ets_Float2DVec(4, -3), egp_RawNode::kAllGroups);
  egp_SpatialGraph out;
  // The setup stays outside the loop, so only process() is timed; DoNotOptimize keeps the compiler
  // from dropping the call because its result is unused.
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(detector.process(image, in, out));
  }
}
BENCHMARK(BM_AdvancedProcess20Nodes2Levels)->Unit(benchmark::kMicrosecond);

}  // namespace
