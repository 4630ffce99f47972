// One frame of the fast tracker following ten active faces with a scripted
// detector, flow and revisor, so that the figure is the tracker's own
// overhead (following, choosing no detection, ranking, merging, output).
// No peer tracker runs these rules.
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tracker/FastTracker.h"
#include "Kernel/common/src/Tracker/testing/FakeParts.h"
#include "Kernel/common/src/Tracker/testing/Frames.h"
#include "benchmark/benchmark.h"

namespace {

void BM_FastTrackerFrameTenTracks(benchmark::State& stateA) {
  e16_init();
  e16_ScriptDetector detector;
  for (int32 i = 0; i < 10; ++i) {
    const float x = 40.0f * float(i % 5), y = 60.0f * float(i / 5), d = 3.0f * float(i);
    detector.with(0.9f - 0.01f * float(i),
                  vtr_testing::graphOf({{x, y, 0}, {x + 20 + d, y, 0}, {x + 10, y + 15, 0},
                                        {x + 10, y + 25, 0}}));
  }
  vtr_StdTrack prototype;
  prototype.revisorE = e16_ScriptRevisor();
  prototype.flowE = e16_ScriptFlow();
  prototype.revisionIntervalE = vtr_Range(1e9f, 1e9f);
  vtr_FastTracker tracker;
  tracker.detectorE = detector;
  tracker.trackE = prototype;
  tracker.identityGraphSimThrE = 0.99f;
  tracker.detectionIntervalFullE = vtr_Range(-1, -1);
  tracker.detectionIntervalFixedE = vtr_Range(-1, -1);
  tracker.detectionIntervalAdaptE = vtr_Range(-1, -1);
  eim_ByteImage image;
  image.size(256, 160);
  vde_TrackInfoArr out;
  tracker.process(image, 0.0, out);  // the idle detection starts the tracks
  double time = 0.0;
  for (auto _ : stateA) {
    time += 0.04;
    e16_log().clear();
    benchmark::DoNotOptimize(tracker.process(image, time, out));
  }
  stateA.counters["tracks"] = out.size();
}
BENCHMARK(BM_FastTrackerFrameTenTracks)->Unit(benchmark::kMicrosecond);

}  // namespace
