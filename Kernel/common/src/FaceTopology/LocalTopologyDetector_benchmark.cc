// One refinement of a 68-node face on a 640x480 frame: two synthetic
// landmark detectors and two topology fits (tension and isotropic). The
// fits' cost is their linear systems; beside it, Eigen solving the same
// 204 x 204 tension system (LU with partial pivoting), the peer a caller
// would otherwise reach for.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/FaceTopology/LocalTopologyDetector.h"
#include "Kernel/common/src/FaceTopology/TopologyFit.h"
#include "Kernel/common/src/FaceTopology/testing/SyntheticFace.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

namespace {

// Three coordinates for each node give 3 * 68 = 204 unknowns.
const int32 kNodesG = 68;

// Enlarges the model by 1.5 and shifts it by half the frame's width and height; depth is scaled
// but not shifted.
egp_SpatialGraph face(const vtp_Topology& topologyA) {
  egp_SpatialGraph g = topologyA.graph();
  for (int32 i = 0; i < g.numberOfNodes(); ++i) {
    g.position(i) = g.position(i) * 1.5f + ets_Float3DVec(320, 240, 0);
  }
  return g;
}

void BM_LocalTopologyProcess(benchmark::State& stateA) {
  vtp_init();
  const vtp_Topology model = vtp_testing::syntheticTopology(kNodesG);
  eim_ByteImage image;
  image.size(640, 480);
  // The product wraps at 256, which gives a repeating pattern instead of a flat image.
  for (int32 i = 0; i < image.size(); ++i) image.pixels()[i] = uint8(i * 7);

  vtp_testing::ShiftDetector first, second;
  // The two detectors share the nodes out, even indices to the first and odd ones to the second.
  // Only the second fit therefore has detections for all nodes.
  for (int32 i = 0; i < kNodesG; i += 2) first.idsE.add(model.idArrE[i]);
  for (int32 i = 1; i < kNodesG; i += 2) second.idsE.add(model.idArrE[i]);
  second.offsetE = ets_Float2DVec(0.5f, -0.5f);
  vtp_TopologyFit tension, isotropic;
  isotropic.isotropicFitE = true;
  ebs_ObjectArr sequence;
  sequence.size(4);
  sequence.object(0, first);
  sequence.object(1, tension);
  sequence.object(2, second);
  sequence.object(3, isotropic);

  vtp_LocalTopologyDetector detector;
  detector.topologyE = model;
  detector.cropDistanceE = vde_RefDistance(100, 101, 40);
  detector.sequenceE = sequence;
  // The input is built outside the timed loop, so only process is measured.
  const egp_SpatialGraph in = face(model);
  egp_SpatialGraph out;
  for (auto _ : stateA) {
    benchmark::DoNotOptimize(detector.process(image, in, out));
  }
}
BENCHMARK(BM_LocalTopologyProcess)->Unit(benchmark::kMillisecond);

// Copies the kernel's tension system into Eigen types before timing starts; the loop covers
// factorising and solving alone.
void BM_EigenTensionSolve(benchmark::State& stateA) {
  vtp_init();
  const vtp_Topology model = vtp_testing::syntheticTopology(kNodesG);
  ets_FloatMat a;
  ets_FloatVec b;
  model.createTensionMat(a);
  model.createTensionVec(b);
  const int n = a.height();
  Eigen::MatrixXf m(n, n);
  Eigen::VectorXf v(n);
  for (int i = 0; i < n; ++i) {
    v[i] = b[i];
    for (int j = 0; j < n; ++j) m(i, j) = a[i][j];
  }
  m(2, 2) += 1;
  for (auto _ : stateA) {
    // Two fits, two solves.
    for (int k = 0; k < 2; ++k) {
      // The factorisation is deliberately inside the loop and repeated for each solve, since
      // keeping it would reduce the second one to a cheap substitution.
      Eigen::VectorXf x = m.partialPivLu().solve(v);
      benchmark::DoNotOptimize(x.data());
    }
  }
}
BENCHMARK(BM_EigenTensionSolve)->Unit(benchmark::kMillisecond);

void BM_KernelTensionSolve(benchmark::State& stateA) {
  vtp_init();
  const vtp_Topology model = vtp_testing::syntheticTopology(kNodesG);
  // With no detections added, the fit works from the topology's tension terms alone, as the Eigen
  // benchmark does.
  const vtp_Detection none(model.idArrE);
  ets_FloatVec p;
  for (auto _ : stateA) {
    for (int k = 0; k < 2; ++k) {
      // DoNotOptimize keeps the compiler from discarding a result that nothing reads.
      benchmark::DoNotOptimize(vtp_TopologyFit::fit(model, none, p));
    }
  }
}
BENCHMARK(BM_KernelTensionSolve)->Unit(benchmark::kMillisecond);

}  // namespace
