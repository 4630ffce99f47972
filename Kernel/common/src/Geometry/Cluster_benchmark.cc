// The convex hull of a face's 68 landmarks, as the image converters bound
// every processed face: the cluster's gift wrapping against the qhull
// library on the same points. The rigid fit of found landmarks onto a
// reference set, done on every processed face, against Eigen's umeyama
// similarity (double) on the same pairs. The radial-basis-function map
// between 68 landmark pairs: computing its weights and mapping 1,000 points,
// against the same linear-kernel interpolation written with Eigen (a
// partially pivoted LU of the 68 x 68 system in double).
#include <Eigen/Geometry>
#include <cmath>
#include <random>
#include <vector>

#include "Kernel/common/src/Geometry/ClassRegistry.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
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

// 1,000 points spread over the face's box.
ege_Cluster2D queryPoints() {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> x(200, 440), y(120, 360);
  ege_Cluster2D c;
  for (int i = 0; i < 1000; ++i) c.add(ets_Float2DVec(x(gen), y(gen)));
  return c;
}

void BM_RbfInit68(benchmark::State& stateA) {
  const ege_Cluster2D src = landmarks(), dst = moved(src);
  ege_RBFMap2D m;
  m.type(ege_RBF_LINEAR).altType(ets_RIGID).srcCluster(src, true).dstCluster(dst, true);
  for (auto _ : stateA) {
    m.init();
    benchmark::DoNotOptimize(m.xCoeffs().arrPtrE);
  }
}
BENCHMARK(BM_RbfInit68);

void BM_RbfMap1000(benchmark::State& stateA) {
  const ege_Cluster2D src = landmarks(), dst = moved(src), in = queryPoints();
  const ege_RBFMap2D m = src.map(dst, ets_RIGID, ege_RBF_LINEAR);
  ege_Cluster2D out;
  for (auto _ : stateA) {
    m.map(in, out);
    benchmark::DoNotOptimize(out.arrPtrE);
  }
}
BENCHMARK(BM_RbfMap1000);

// The same interpolation of the offsets (identity affine part) in Eigen.
struct EigenRbf {
  Eigen::MatrixX2d centres, weights;
  explicit EigenRbf(const ege_Cluster2D& srcA, const ege_Cluster2D& dstA) {
    const int n = srcA.size();
    centres.resize(n, 2);
    Eigen::MatrixX2d offsets(n, 2);
    for (int i = 0; i < n; ++i) {
      centres.row(i) << srcA.arrPtrE[i].xE, srcA.arrPtrE[i].yE;
      offsets.row(i) << dstA.arrPtrE[i].xE - srcA.arrPtrE[i].xE,
          dstA.arrPtrE[i].yE - srcA.arrPtrE[i].yE;
    }
    Eigen::MatrixXd a(n, n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) a(i, j) = (centres.row(i) - centres.row(j)).norm();
    }
    weights = a.partialPivLu().solve(offsets);
  }
  Eigen::RowVector2d map(const Eigen::RowVector2d& pA) const {
    Eigen::RowVector2d out = pA;
    for (int i = 0; i < centres.rows(); ++i) {
      out += (pA - centres.row(i)).norm() * weights.row(i);
    }
    return out;
  }
};

void BM_EigenRbfInit68(benchmark::State& stateA) {
  const ege_Cluster2D src = landmarks(), dst = moved(src);
  for (auto _ : stateA) {
    EigenRbf rbf(src, dst);
    benchmark::DoNotOptimize(rbf.weights.data());
  }
}
BENCHMARK(BM_EigenRbfInit68);

void BM_EigenRbfMap1000(benchmark::State& stateA) {
  const ege_Cluster2D src = landmarks(), dst = moved(src), in = queryPoints();
  const EigenRbf rbf(src, dst);
  std::vector<Eigen::RowVector2d> out(in.size());
  for (auto _ : stateA) {
    for (int32 i = 0; i < in.size(); ++i) {
      out[i] = rbf.map(Eigen::RowVector2d(in.arrPtrE[i].xE, in.arrPtrE[i].yE));
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_EigenRbfMap1000);

}  // namespace
