// One channel-detector and one advanced-detector process over a 640 x 480
// frame. Channel detector: a hand-built
// two-stage model (a 2-stage pre-scan and a 10-stage main cascade of random
// rectangle atoms on 24 x 24 windows with stage thresholds that reject most
// windows, mirrored as a second channel), scale
// step 1.25 from 1 to the frame's limit, and a variance test that lets the
// textured half of the frame through. No trained model ships, and no peer
// runs these cascades, so the figure stands alone. Advanced detector: the
// same two cascades as pre and main channel arrays for rolls -45 to 45
// (each cascade made for pan 20, so its mirror joins), scales from a
// reference distance of 10 up to the frame's limit.
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/LocalFeature/AdvancedDetector.h"
#include "Kernel/common/src/LocalFeature/ChannelDetector.h"
#include "Kernel/common/src/LocalFeature/testing/Cascades.h"
#include "benchmark/benchmark.h"

namespace {

struct Frame {
  eim_ByteImage image;
  vlf_CompactRectFeature pre;
  vlf_CompactRectFeature main;
};

Frame frame() {
  vlf_init();
  Frame f;
  f.image = vlf_testing::noise(640, 480, 3);
  for (int32 y = 0; y < 480; ++y) {
    for (int32 x = 0; x < 320; ++x) f.image.arrPtrE[y * 640 + x] = 120;
  }
  f.pre = vlf_testing::randomCascade(24, 24, {3, 3}, 1);
  f.main = vlf_testing::randomCascade(24, 24, std::vector<int16>(10, 4), 2);
  f.pre.rejThrArrE[0] = 0.5f;
  f.pre.rejThrArrE[1] = 1.5f;
  for (int32 i = 0; i < 10; ++i) f.main.rejThrArrE[i] = 0.5f * float(i + 1);
  for (vlf_CompactRectFeature* c : {&f.pre, &f.main}) {
    vlf_Specs specs = c->specs();
    specs.transDevE = 1.5f;
    specs.rollDevE = 15;
    c->specs(specs);
  }
  return f;
}

void BM_AdvancedDetectorProcess(benchmark::State& stateA) {
  Frame f = frame();
  for (vlf_CompactRectFeature* c : {&f.pre, &f.main}) {
    vlf_Specs specs = c->specs();
    specs.panE = 20;
    c->specs(specs);
  }
  vlf_AdvancedDetector d;
  d.patchSizeE = vlf_PatchSize(24, 24);
  d.minDistanceE = 10;
  d.minVarianceE = 100;
  d.scaleStepE = 1.25f;
  d.overlapThrE = 0.3f;
  d.outlierRollDevE = 10;
  d.outlierLogScaleDevE = 0.5f;
  d.outlierCenterDevE = 0.5f;
  d.refGraphE = vlf_testing::eyes();
  d.refId2E = 1;
  d.preChannelsE.featureListE.add(f.pre);
  d.mainChannelsE.featureListE.add(f.main);
  vde_DetInfoArr out;
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(d.process(f.image, ets_IntRect(), out));
  }
  stateA.counters["hits"] = double(d.hits().size());
}
BENCHMARK(BM_AdvancedDetectorProcess)->Unit(benchmark::kMillisecond);

void BM_ChannelDetectorProcess(benchmark::State& stateA) {
  vlf_init();
  eim_ByteImage image = vlf_testing::noise(640, 480, 3);
  // The left half flat: rejected by the variance test.
  for (int32 y = 0; y < 480; ++y) {
    for (int32 x = 0; x < 320; ++x) image.arrPtrE[y * 640 + x] = 120;
  }
  vlf_CompactRectFeature pre = vlf_testing::randomCascade(24, 24, {3, 3}, 1);
  vlf_CompactRectFeature main =
      vlf_testing::randomCascade(24, 24, std::vector<int16>(10, 4), 2);
  // Stage thresholds that reject most windows early, as a trained model does.
  pre.rejThrArrE[0] = 0.5f;
  pre.rejThrArrE[1] = 1.5f;
  for (int32 i = 0; i < 10; ++i) main.rejThrArrE[i] = 0.5f * float(i + 1);
  for (vlf_CompactRectFeature* f : {&pre, &main}) {
    vlf_Specs specs = f->specs();
    specs.transDevE = 1.5f;
    f->specs(specs);
  }
  vlf_ChannelDetector d;
  d.patchSizeE = vlf_PatchSize(24, 24);
  d.minVarianceE = 100;
  d.scaleStepE = 1.25f;
  d.overlapThrE = 0.3f;
  d.outlierRollDevE = 10;
  d.outlierLogScaleDevE = 0.5f;
  d.outlierCenterDevE = 0.5f;
  ebs_ObjectList group;
  group.add(ebs_StringObj("face"));
  group.add(pre);
  group.add(main);
  d.featureListE.add(group);
  ebs_StringListObj instruction;
  instruction.valueE.add("face");
  instruction.valueE.add("reference;");
  instruction.valueE.add("mirrorhor;");
  d.channelInstructionsE.add(instruction);
  vde_DetInfoArr out;
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(d.process(image, ets_IntRect(), out));
  }
  stateA.counters["hits"] = double(d.hits().size());
}
BENCHMARK(BM_ChannelDetectorProcess)->Unit(benchmark::kMillisecond);

}  // namespace
