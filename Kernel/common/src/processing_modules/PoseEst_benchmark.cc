// One pose estimate per frame: a 68-landmark graph against its 3D model
// with 20 reference triangles, best-hypothesis mode; the triangle data are
// prepared before the loop, as after the first frame.
#include <cmath>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/PoseEst.h"
#include "benchmark/benchmark.h"

namespace {

void BM_PoseEst68Nodes20Triangles(benchmark::State& stateA) {
  epi_init();
  egp_SpatialGraph model, image;
  for (int32 i = 0; i < 68; ++i) {
    const float a = 0.37f * i, r = 20.0f + float(i % 7) * 5.0f;
    const ets_Float3DVec p(r * std::cos(a), r * std::sin(a), float(i % 5) * 4.0f - 8.0f);
    model.addNode();
    model.id(i, i);
    model.position(i, p);
    image.addNode();
    image.id(i, i);
    image.position(i, ets_Float3DVec(160 + 1.3f * p.xE + 0.2f * p.zE,
                                     120 + 1.3f * p.yE - 0.1f * p.zE, 0));
  }
  ets_Int3DVecArr triangles;
  triangles.size(20, false);
  for (int32 t = 0; t < 20; ++t) triangles[t] = ets_Int3DVec(t, t + 23, t + 47);
  epi_PoseEst module;
  module.processApprovedOnlyE = false;
  ebs_ObjectFRef ref;
  ref.ptr() = ebs_ObjectPtr(model.clone());
  module.referenceGraphFRef(ref);
  module.triangleArr(triangles);
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_SPATIAL_GRAPH, image);
  module.in(carrier);
  for (auto _ : stateA) {
    module.in(carrier);
    benchmark::DoNotOptimize(
        carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).principalMatE.m00E);
  }
}
BENCHMARK(BM_PoseEst68Nodes20Triangles);

}  // namespace
