// Template similarity of two compact jet arrays of 68 jets x 40 kernels (5
// levels x 8 directions), as a face-template comparison runs it: in fixed
// point with displacement estimation, with the magnitude form, and beside it
// the float displacement similarity of the same jets dequantised (the
// thresholded jet-array relator) as the reference on the same input.
#include <cmath>
#include <vector>

#include "Kernel/common/src/GaborCue/APhCompactCueArrRelator.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/DispCueArrThrRelator.h"
#include "benchmark/benchmark.h"

namespace {

const double kPi = 3.14159265358979323846;

egc_APhCompactCueArr faceArr(int32 seedA, const egc_GaborParam& paramA) {
  egc_APhCompactCueArr arr;
  arr.init(68, paramA);
  for (int32 n = 0; n < 68; ++n) {
    egc_APhCue jet;
    jet.gaborParamE = paramA;
    jet.size(paramA.size());
    for (int32 i = 0; i < jet.size(); ++i) {
      jet.ptrE[i] = ebs_AbsPhase(
          0.25f + static_cast<float>((i * 7 + n * 3 + seedA) % 13),
          ebs_Phase(static_cast<int16>(i * 2999 + n * 577 + seedA * 131)));
    }
    arr.cue(n, jet);
  }
  return arr;
}

struct Input {
  egc_GaborParam param;
  egc_APhCompactCueArr a, b;
  std::vector<uint32> ta, tb;
  Input() {
    egc_init();
    param.create(5, 8, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
    a = faceArr(1, param);
    b = faceArr(2, param);
    ta.resize(a.exportArrSize());
    tb.resize(b.exportArrSize());
    a.exportArr(ta.data(), static_cast<int32>(ta.size()));
    b.exportArr(tb.data(), static_cast<int32>(tb.size()));
  }
};

void templateSim(benchmark::State& stateA, bool dispA) {
  Input in;
  egc_APhCompactCueArrRelator relator;
  relator.useDispSimE = dispA;
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(
        relator.sim(in.ta.data(), static_cast<int32>(in.ta.size()),
                    in.tb.data(), static_cast<int32>(in.tb.size())));
  }
}

void BM_CompactTemplateSimDisp(benchmark::State& stateA) {
  templateSim(stateA, true);
}
BENCHMARK(BM_CompactTemplateSimDisp);

void BM_CompactTemplateSimAbs(benchmark::State& stateA) {
  templateSim(stateA, false);
}
BENCHMARK(BM_CompactTemplateSimAbs);

void BM_FloatJetArrDispSim(benchmark::State& stateA) {
  Input in;
  egc_APhHomCueArr a, b;
  a = in.a;
  b = in.b;
  egc_DispCueArrThrRelator relator;
  relator.thresholdE = -1e9f;
  for (auto _ : stateA) benchmark::DoNotOptimize(relator.sim(a, b));
}
BENCHMARK(BM_FloatJetArrDispSim);

}  // namespace
