/*
 * Trains the discriminant projections on small synthetic clouds and checks algebraic properties of
 * the results, so no trained weights are stored as expected values. The data come from clouds,
 * whose fixed seed gives repeated runs the same points, and training runs inside progress, which
 * keeps the log off the test output and returns it for inspection. The trained maps are then
 * compared with machines and scatters rebuilt by hand. Each test calls vfs_init before it trains
 * or provokes an error.
 */
#include "Kernel/common/src/SimilarityMaps/SVMFunctions.h"

#include <Eigen/Dense>
#include <string>

#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"
#include "Kernel/common/src/Statistics/Kernels.h"
#include "Kernel/common/src/Statistics/SVM.h"
#include "Kernel/common/src/Stream/StdStream.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Clouds of nA points around the given centres in dA dimensions.
ebs_ObjectArr clouds(const std::vector<std::vector<float>>& centresA,
                     int32 nA) {
  ebs_ObjectArr classes;
  // Seeded once outside the loops, so later classes continue the sequence and get offsets of their
  // own.
  uint32 state = 11;
  for (const auto& centre : centresA) {
    ets_FloatVecArr points;
    points.size(nA, false);
    for (int32 i = 0; i < nA; ++i) {
      ets_FloatVec p;
      p.size(static_cast<int32>(centre.size()), false);
      for (size_t k = 0; k < centre.size(); ++k) {
        // Unsigned overflow wraps by definition, so the sequence is the same on every platform.
        // The shift leaves 24 bits, which a float holds exactly; the offset therefore lies in
        // [-0.5, 0.5), and a centre of 3 gives coordinates from about 2.5 to 3.5.
        state = state * 1664525u + 1013904223u;
        p[static_cast<int32>(k)] = centre[k] + ((state >> 8) / 16777216.0f - 0.5f);
      }
      points[i] = p;
    }
    classes.add(points);
  }
  return classes;
}

// The text the call writes to eout.
template <class F>
std::string progress(F callA) {
  testing::internal::CaptureStdout();
  try {
    callA();
  } catch (...) {
    // The capture has to end on this path too, because gtest allows only one stdout capture at a
    // time. The rethrow leaves the error to the caller.
    eout.sync();
    testing::internal::GetCapturedStdout();
    throw;
  }
  // Flushes eout while the capture is still active; buffered text would otherwise miss the
  // returned string.
  eout.sync();
  return testing::internal::GetCapturedStdout();
}

TEST(SVMFunctionsTest, TwoClassesGiveOppositeMachines) {
  vfs_init();
  const ebs_ObjectArr classes = clouds({{3, 0}, {-3, 0}}, 20);
  ebs_FloatArr thr;
  ets_FloatVecArr w;
  const std::string text =
      progress([&] { w = vfs_mspArr(classes, &thr, false, 1000); });
  ASSERT_EQ(w.size(), 2);
  // Exact equality holds because the second vector is the first one negated, with no training of
  // its own that could round differently.
  EXPECT_EQ(w[1], w[0] * -1.0f);
  EXPECT_EQ(thr[1], -thr[0]);
  // A class lies on the positive side of its own machine, and class 0 is centred at +3 on the
  // first axis.
  EXPECT_GT(w[0][0], 0.0f);
  EXPECT_EQ(text.find("avg norm = "), 0u);
  EXPECT_NE(text.find("class 0001 of 0002:  i = "), std::string::npos);
  EXPECT_NE(text.find("class 0002 of 0002: opposite vector and threshold\n"),
            std::string::npos);
  EXPECT_EQ(text.find("class 0002 of 0002:  i ="), std::string::npos);
  // The affine map of every class's machine: output c is machine c's
  // activity.
  ets_FloatAlt sda;
  const std::string sdaText = progress([&] { sda = vfs_sdaAlt(classes); });
  EXPECT_NE(sdaText.find("class 0002 of 0002:  i = "), std::string::npos);
  ASSERT_EQ(sda.matE.height(), 2);
  for (int32 c = 0; c < 2; ++c) {
    // Row c becomes a machine with a single support vector of coefficient 1. The map adds vecE
    // while the machine subtracts its threshold, hence the changed sign.
    est_SVM machine;
    machine.vecArrE.size(1, false);
    machine.vecArrE[0] = sda.matE[c];
    machine.cffArrE.add(1.0f);
    machine.thrE = -sda.vecE[c];
    const ets_FloatVec x = kernel_testing::make<ets_FloatVec>({0.5f, -1.5f});
    EXPECT_FLOAT_EQ(sda.map(x)[c], machine.activity(x));
  }
  EXPECT_GT(sda.map(kernel_testing::make<ets_FloatVec>({3, 0}))[0], 0.0f);
  ets_FloatAlt mmd;
  progress([&] { mmd = vfs_mmdAlt(classes); });
  EXPECT_EQ(mmd.matE[1], mmd.matE[0] * -1.0f);
}

TEST(SVMFunctionsTest, DiscriminantTransformWhitensAndDiagonalises) {
  vfs_init();
  // Three classes of 30 points make 90 in all, which is where the divisors 90.0 and the class
  // weight 30.0 / 90.0 below come from.
  const ebs_ObjectArr classes = clouds({{4, 0, 0}, {0, 4, 0}, {0, 0, 4}}, 30);
  ets_FloatAlt lda;
  progress([&] { lda = vfs_mmldaAlt(classes); });
  ASSERT_EQ(lda.matE.height(), 3);
  // Recompute both scatters as the training defines them.
  ets_FloatVecArr dirs;
  progress([&] { dirs = vfs_mspArr(classes, nullptr, false, 1000); });
  Eigen::Matrix3d sw = Eigen::Matrix3d::Zero();
  Eigen::Matrix3d sb = Eigen::Matrix3d::Zero();
  Eigen::Vector3d mean = Eigen::Vector3d::Zero();
  std::vector<Eigen::Vector3d> v;
  for (int32 c = 0; c < 3; ++c) {
    Eigen::Vector3d d(dirs[c][0], dirs[c][1], dirs[c][2]);
    // Unit length is needed twice: it makes x.dot(v) * v a projection, and it stops the size of a
    // weight vector from influencing the between-class scatter.
    v.push_back(d.normalized());
    mean += v.back() / 3.0;
  }
  for (int32 c = 0; c < 3; ++c) {
    const ets_FloatVecArr& cls = dynamic_cast<const ets_FloatVecArr&>(classes.object(c));
    for (int32 i = 0; i < cls.size(); ++i) {
      Eigen::Vector3d x(cls[i][0], cls[i][1], cls[i][2]);
      // What is left of x off the line through the origin along v, not its deviation from the
      // class mean. With v = (1, 0, 0), the point (4, 0.2, -0.1) leaves (0, 0.2, -0.1).
      const Eigen::Vector3d r = x - x.dot(v[c]) * v[c];
      sw += r * r.transpose() / 90.0;
    }
    const Eigen::Vector3d e = v[c] - mean;
    sb += e * e.transpose() * (30.0 / 90.0);
  }
  Eigen::Matrix3d p;
  for (int32 i = 0; i < 3; ++i) {
    for (int32 j = 0; j < 3; ++j) p(i, j) = lda.matE[i][j];
  }
  const Eigen::Matrix3d white = p * sw * p.transpose();
  const Eigen::Matrix3d diag = p * sb * p.transpose();
  EXPECT_TRUE(white.isApprox(Eigen::Matrix3d::Identity(), 1e-3)) << white;
  for (int32 i = 0; i < 3; ++i) {
    for (int32 j = 0; j < 3; ++j) {
      // The bound grows with the whole matrix, so the check does not depend on the scale of the
      // scatter.
      if (i != j) EXPECT_NEAR(diag(i, j), 0.0, 1e-3 * diag.norm()) << diag;
    }
  }
  // The three deviations from their own mean sum to zero, so the between-class scatter has rank
  // two at most and the last variance is zero up to rounding. The slack absorbs that rounding.
  EXPECT_GE(diag(0, 0), diag(1, 1) - 1e-6);
  EXPECT_GE(diag(1, 1), diag(2, 2) - 1e-6);
  // The map centres the class directions' mean.
  const ets_FloatVec m = kernel_testing::make<ets_FloatVec>(
      {static_cast<float>(mean[0]), static_cast<float>(mean[1]), static_cast<float>(mean[2])});
  EXPECT_NEAR(lda.map(m).norm(), 0.0f, 1e-4);
}

TEST(SVMFunctionsTest, RefusesEmptyAndDegenerateCollections) {
  vfs_init();
  EXPECT_EQ(errorText([] { vfs_mmldaAlt(ebs_ObjectArr()); }),
            "ert_Error ets_FloatAlt vfs_ldaAlt( const ebs_ObjectArr& vecArrArrA "
            "): classArrA is empty");
  EXPECT_NE(errorText([] { vfs_sdaAlt(ebs_ObjectArr()); }).find("no classes"),
            std::string::npos);
  ebs_ObjectArr withEmpty = clouds({{1, 1}}, 3);
  withEmpty.add(ets_FloatVecArr());
  // progress ends its capture and rethrows, so errorText around it still receives the message.
  EXPECT_NE(errorText([&] { progress([&] { vfs_mmdAlt(withEmpty); }); })
                .find("class 1 is empty"),
            std::string::npos);
  // All points on one line: the scatter off the class directions is
  // singular.
  ebs_ObjectArr flat;
  // Both classes have a second coordinate of zero, so the class directions run along the first
  // axis and removing them leaves no residual to whiten.
  for (float x : {2.0f, -2.0f}) {
    ets_FloatVecArr points;
    points.size(4, false);
    for (int32 i = 0; i < 4; ++i) points[i] = kernel_testing::make<ets_FloatVec>({x + 0.1f * i, 0.0f});
    flat.add(points);
  }
  EXPECT_NE(errorText([&] { progress([&] { vfs_mmldaAlt(flat); }); })
                .find("the within-class scatter is singular"),
            std::string::npos);
}

}  // namespace
