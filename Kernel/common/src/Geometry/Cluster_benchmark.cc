// The convex hull of a face's 68 landmarks, as the image converters bound
// every processed face: the cluster's gift wrapping against the qhull
// library on the same points. The rigid fit of found landmarks onto a
// reference set, done on every processed face, against Eigen's umeyama
// similarity (double) on the same pairs.
#include <Eigen/Geometry>
#include <cmath>
#include <random>
#include <vector>

#include "Kernel/common/src/Geometry/ClassRegistry.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "benchmark/benchmark.h"

extern "C" {
#include "libqhull_r/qhull_ra.h"
}

namespace {

// 68 points: an outline of 17, the rest inside, with a little noise.
ege_Cluster2D landmarks() {
  ege_init();
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> noise(-2, 2);
  ege_Cluster2D c;
  for (int i = 0; i < 68; ++i) {
    const double t = i * 2 * M_PI / (i < 17 ? 17 : 51);
    const double r = i < 17 ? 100 : 30 + (i % 5) * 10;
    c.add(ets_Float2DVec(static_cast<float>(320 + r * std::cos(t)) + noise(gen),
                         static_cast<float>(240 + r * std::sin(t)) + noise(gen)));
  }
  return c;
}

void BM_GiftWrapping68(benchmark::State& stateA) {
  const ege_Cluster2D c = landmarks();
  for (auto _ : stateA) {
    ets_FloatPolygon hull = c.boundingPolygon();
    benchmark::DoNotOptimize(hull.arrPtrE);
  }
}
BENCHMARK(BM_GiftWrapping68);

void BM_Qhull68(benchmark::State& stateA) {
  const ege_Cluster2D c = landmarks();
  std::vector<coordT> coords;
  for (int32 i = 0; i < c.size(); ++i) {
    coords.push_back(c.arrPtrE[i].xE);
    coords.push_back(c.arrPtrE[i].yE);
  }
  char command[] = "qhull";
  for (auto _ : stateA) {
    qhT qhull;
    qhT* qh = &qhull;
    qh_zero(qh, stderr);
    // qhull works on the coordinates in place; every round gets a copy.
    std::vector<coordT> points = coords;
    int failed = qh_new_qhull(qh, 2, c.size(), points.data(), False, command,
                              nullptr, stderr);
    benchmark::DoNotOptimize(failed);
    benchmark::DoNotOptimize(qh->num_vertices);
    qh_freeqhull(qh, !qh_ALL);
    int curlong = 0, totlong = 0;
    qh_memfreeshort(qh, &curlong, &totlong);
  }
}
BENCHMARK(BM_Qhull68);

// The landmarks turned by 0.2 rad, scaled by 1.1 and moved.
ege_Cluster2D moved(const ege_Cluster2D& cA) {
  ets_Float2DAlt t;
  t.setRigid(1.1f, 0.2f, ets_Float2DVec(320, 240));
  t.vecE += ets_Float2DVec(7, -4);
  ege_Cluster2D out(cA);
  for (int32 i = 0; i < out.size(); ++i) t.map(cA.arrPtrE[i], out.arrPtrE[i]);
  return out;
}

void BM_RigidFit68(benchmark::State& stateA) {
  const ege_Cluster2D src = landmarks(), dst = moved(src);
  for (auto _ : stateA) {
    ets_Float2DAlt fit = src.alt(dst, ets_RIGID);
    benchmark::DoNotOptimize(fit.matE.m00E);
  }
}
BENCHMARK(BM_RigidFit68);

void BM_EigenUmeyama68(benchmark::State& stateA) {
  const ege_Cluster2D src = landmarks(), dst = moved(src);
  Eigen::Matrix2Xd a(2, src.size()), b(2, src.size());
  for (int32 i = 0; i < src.size(); ++i) {
    a.col(i) << src.arrPtrE[i].xE, src.arrPtrE[i].yE;
    b.col(i) << dst.arrPtrE[i].xE, dst.arrPtrE[i].yE;
  }
  for (auto _ : stateA) {
    Eigen::Matrix3d fit = Eigen::umeyama(a, b, true);
    benchmark::DoNotOptimize(fit.data());
  }
}
BENCHMARK(BM_EigenUmeyama68);

}  // namespace
