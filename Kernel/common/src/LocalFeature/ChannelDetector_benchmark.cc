// One channel-detector process over a 640 x 480 frame: a hand-built
// two-stage model (a 2-stage pre-scan and a 10-stage main cascade of random
// rectangle atoms on 24 x 24 windows with stage thresholds that reject most
// windows, mirrored as a second channel), scale
// step 1.25 from 1 to the frame's limit, and a variance test that lets the
// textured half of the frame through. No trained model ships, and no peer
// runs these cascades, so the figure stands alone.
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/LocalFeature/ChannelDetector.h"
#include "Kernel/common/src/LocalFeature/testing/Cascades.h"
#include "benchmark/benchmark.h"

namespace {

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
