/*
 * Checks training, evaluation and the stored form of the support-vector machine. Small
 * hand-computed problems pin down single steps, bounds and error messages, and random clusters are
 * compared with libsvm on the same data. Stored states are read back to show that training resumes
 * identically, and edited texts show that inconsistent states are refused. The tests share helpers
 * that turn nested lists into vector and label arrays, and a fixture that initialises the library
 * first.
 */
#include "Kernel/common/src/Statistics/SVM.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Statistics/Kernels.h"
#include "Kernel/common/src/Statistics/testing/LibsvmPeer.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

// Each row is sized on its own, so rows of different lengths are possible.
ets_FloatVecArr svmArr(const std::vector<std::vector<float>>& rowsA) {
  ets_FloatVecArr arr;
  arr.size(static_cast<int32>(rowsA.size()), false);
  for (size_t i = 0; i < rowsA.size(); ++i) {
    arr[static_cast<int32>(i)].size(static_cast<int32>(rowsA[i].size()), false);
    for (size_t k = 0; k < rowsA[i].size(); ++k) {
      arr[static_cast<int32>(i)][static_cast<int32>(k)] = rowsA[i][k];
    }
  }
  return arr;
}

ebs_IntArr svmLabels(const std::vector<int32>& labelsA) {
  ebs_IntArr arr;
  arr.size(static_cast<int32>(labelsA.size()), false);
  for (size_t i = 0; i < labelsA.size(); ++i) {
    arr[static_cast<int32>(i)] = labelsA[i];
  }
  return arr;
}

class SVMTest : public ::testing::Test {
 protected:
  // Runs before each test body, so the kernels and stored classes are used only after est_init.
  void SetUp() override { est_init(); }
};

// x = 1 labelled +1 and x = -1 labelled -1 with the identity kernel.
TEST_F(SVMTest, TwoPointsOneStep) {
  const ets_FloatVecArr x = svmArr({{1}, {-1}});
  const ebs_IntArr y = svmLabels({1, -1});
  est_SVMTrainData data;
  // The default bound is the largest float, so no multiplier is clipped from above here.
  data.init(x, est_IdentityKernel(), est_SVMTrainParam());
  data.setClass(y);
  EXPECT_EQ(data.errArrE[0], -1.0f);
  EXPECT_EQ(data.maxErrIndE, 1);
  EXPECT_EQ(data.minErrIndE, 0);
  // Example 0 pairs with example 1: eta is 1 + 1 + 2 = 4, and both multipliers become 2 / 4 = 0.5.
  // That clears both errors, so example 1 needs no step and the pass reports 1 of 2.
  EXPECT_EQ(data.trainStep(), 0.5f);
  EXPECT_EQ(data.alpArrE[0], 0.5f);
  EXPECT_EQ(data.alpArrE[1], 0.5f);
  EXPECT_EQ(data.errArrE[0], 0.0f);
  EXPECT_EQ(data.errArrE[1], 0.0f);
  EXPECT_EQ(data.thrE, 0.0f);
  EXPECT_EQ(data.trainStep(), 0.0f);

  // Limits: -1 counts the passes before the unchanged one, a positive limit
  // counts every pass made, 0 and other negatives make none.
  for (auto [limit, steps] : {std::pair<int32, int32>{-1, 0}, {5, 1}, {0, 0},
                              {-3, 0}}) {
    // The state is already optimal here, so a limit of 5 stops after its first pass.
    data.paramE.maxIterationsE = limit;
    EXPECT_EQ(data.train(), steps) << limit;
  }
  data.paramE.maxIterationsE = -1;
  // Resetting the multipliers makes training start over: one pass changes something, and the
  // unchanged pass after it is not counted.
  data.setClass(y);
  EXPECT_EQ(data.train(), 1);

  est_SVM machine;
  machine.create(data);
  // The linear kernel folds both vectors into one weight: 0.5 * 1 * 1 + 0.5 * -1 * -1 = 1.
  ASSERT_EQ(machine.vecArrE.size(), 1);
  EXPECT_EQ(kernel_testing::values(machine.vecArrE[0]), std::vector<float>{1.0f});
  EXPECT_EQ(kernel_testing::values(machine.cffArrE), std::vector<float>{1.0f});
  EXPECT_EQ(machine.thrE, 0.0f);
  EXPECT_EQ(machine.test(x, y), 0.0f);
  // Both examples reach label * activity = 1, so the smallest is 1.
  EXPECT_EQ(machine.margin(x, y), 1.0f);
  EXPECT_EQ(machine.map(svmArr({{0.25f}})[0]), 0.25f);

  est_SVM direct;
  direct.create(x, y, est_IdentityKernel(), est_SVMTrainParam());
  // Comparing the stored texts covers vectors, coefficients, threshold and kernel at once, where
  // operator== compares only the class.
  EXPECT_EQ(text(direct), text(machine));
}

TEST_F(SVMTest, EdgesOfTheSteps) {
  est_SVMTrainData data;
  est_SVMTrainParam param;
  param.smbE = 1.0f;
  // Same labels, both multipliers at the bound: L = H = 1, no step.
  data.init(svmArr({{1}, {2}}), est_IdentityKernel(), param);
  data.setClass(svmLabels({1, 1}));
  // The multipliers are set by hand without updating the errors; that does no harm, because the
  // empty range decides the outcome alone.
  data.alpArrE[0] = 1.0f;
  data.alpArrE[1] = 1.0f;
  EXPECT_FALSE(data.smoUpdate(0, 1));
  // An example cannot be its own partner, so the pair (1, 1) is turned down before any arithmetic.
  EXPECT_FALSE(data.smoUpdate(1, 1));
  // eta = 0 (equal vectors): a2 jumps to H or L by the sign of y2 (e1 - e2).
  data.init(svmArr({{1}, {1}}), est_IdentityKernel(), param);
  data.setClass(svmLabels({1, -1}));
  // Set after init, which resets the threshold to 0. A value other than 0 is needed to show that
  // the step keeps it.
  data.thrE = 0.25f;
  EXPECT_TRUE(data.smoUpdate(0, 1));  // y2 (e1 - e2) = -1 * (-1 - 1) > 0
  EXPECT_EQ(data.alpArrE[1], 1.0f);
  EXPECT_EQ(data.alpArrE[0], 1.0f);
  EXPECT_EQ(data.thrE, 0.25f);  // both at the bound: threshold kept
  // Indices outside the labels are refused.
  EXPECT_EQ(errorText([&] { data.smoUpdate(0, 2); }),
            "ert_RangeError bool est_SVMTrainData::smoUpdate( int32 i1A, int32 "
            "i2A ): index 2 is outside the 2 labelled examples");
  // The overload with one index checks its argument itself, before it reads any array.
  EXPECT_NE(errorText([&] { data.smoUpdate(-1); }), "no error");
}

TEST_F(SVMTest, EmptyAndMismatchedInputs) {
  est_SVMTrainData data;
  // Without labels both calls return before the kernel check, so a state that holds no kernel does
  // not throw.
  EXPECT_EQ(data.train(), 0);
  EXPECT_EQ(data.trainStep(), 0.0f);
  data.init(svmArr({{1}, {2}}), est_IdentityKernel(), est_SVMTrainParam());
  EXPECT_EQ(data.train(), 0);  // no labels yet
  EXPECT_EQ(errorText([&] { data.setClass(svmLabels({1})); }),
            "ert_Error void est_SVMTrainData::setClass( const ebs_IntArr& "
            "clsArrA ):\nvector array and class array differ in size");
  // The size check comes before any assignment, so the refused labels leave the array empty.
  EXPECT_EQ(data.clsArrE.size(), 0);

  EXPECT_EQ(errorText([&] { data = static_cast<const ebs_Object&>(est_SVM()); }),
            "ert_Error ebs_Object& est_SVMTrainData::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'est_SVM&' into "
            "'est_SVMTrainData&'");
  // The same base-class route works when the object behind the reference has the matching class.
  EXPECT_EQ(est_SVMTrainData(static_cast<const ebs_Object&>(data)).vecArrE.size(),
            2);

  est_SVM machine;
  machine.create(est_SVMTrainData());
  EXPECT_EQ(machine.vecArrE.size(), 0);
  // With no vectors the sum is empty and the threshold is 0, so a query of any length gives 0.
  EXPECT_EQ(machine.activity(svmArr({{3}})[0]), 0.0f);
  EXPECT_TRUE(std::isnan(machine.test(ets_FloatVecArr(), ebs_IntArr())));
  EXPECT_EQ(machine.margin(ets_FloatVecArr(), ebs_IntArr()), FLT_MAX);

  est_SVM linear;
  linear.create(svmArr({{1, 0}, {-1, 0}}), svmLabels({1, -1}),
                est_IdentityKernel(), est_SVMTrainParam());
  EXPECT_EQ(errorText([&] { linear.activity(svmArr({{1}})[0]); }),
            "ert_RangeError float est_SVM::activity( const ets_FloatVec& vecA ) "
            "const: vector of 1 elements, the machine's vector 0 has 2");
  EXPECT_NE(errorText([&] {
              // Two vectors with a single label must be refused.
              linear.test(svmArr({{1, 0}, {2, 0}}), svmLabels({1}));
            }),
            "no error");
  // An activity of exactly 0 is an error.
  EXPECT_EQ(linear.test(svmArr({{0, 5}}), svmLabels({1})), 1.0f);
}

// Gaussian clusters in 2D, labels +1 first (libsvm then orients its
// decision values as ours).
void svmClusters(float spreadA, int nA, ets_FloatVecArr& xA, ebs_IntArr& yA) {
  std::mt19937 gen(11);
  std::normal_distribution<float> noise(0.0f, spreadA);
  std::vector<std::vector<float>> rows;
  std::vector<int32> labels;
  for (int i = 0; i < nA; ++i) {
    const int32 label = i % 2 == 0 ? 1 : -1;
    // The cluster centres are (1, 0.5) and (-1, -0.5). Braced initialisers are evaluated left to
    // right, so the two draws keep a fixed order.
    rows.push_back({label * 1.0f + noise(gen), label * 0.5f + noise(gen)});
    labels.push_back(label);
  }
  xA = svmArr(rows);
  yA = svmLabels(labels);
}

class SVMPeerTest : public SVMTest,
                    public ::testing::WithParamInterface<std::tuple<float, bool>> {};

// Decision values, threshold and (linear) weight vector against libsvm on
// separable (spread 0.3, C 1000) and overlapping (spread 1, C 1) data.
TEST_P(SVMPeerTest, MatchesLibsvm) {
  const auto [spread, gaussian] = GetParam();
  const float c = spread < 0.5f ? 1000.0f : 1.0f;
  ets_FloatVecArr x;
  ebs_IntArr y;
  svmClusters(spread, 60, x, y);
  est_IdentityKernel identity;
  est_GaussianKernel gauss(1.5f);
  const ets_ScalarRelation& kernel =
      gaussian ? static_cast<const ets_ScalarRelation&>(gauss) : identity;
  est_SVMTrainParam param;
  param.smbE = c;
  // Tighter than the default 0.001, and libsvm's eps is lowered below as well, so that the
  // remaining gap of both solvers fits the 1e-2 comparisons.
  param.tolE = 1e-4f;
  param.cacheMatrixE = true;
  est_SVM machine;
  machine.create(x, y, kernel, param);

  statistics_testing::LibsvmPeer peer(x, y, c, gaussian ? &kernel : nullptr);
  peer.param.eps = 1e-5;
  peer.param.shrinking = 0;
  ASSERT_EQ(svm_check_parameter(&peer.problem, &peer.param), nullptr);
  // The deleter is a lambda because libsvm's function takes the address of the pointer. The peer
  // is declared first and therefore outlives the model.
  std::unique_ptr<svm_model, void (*)(svm_model*)> model(
      peer.train(), [](svm_model* mA) { svm_free_and_destroy_model(&mA); });
  // libsvm numbers classes by first appearance. If -1 came first, its threshold and decision
  // values would have the opposite sign.
  ASSERT_EQ(model->label[0], 1);
  const double rho = model->rho[0];
  // The allowed gap is absolute for values up to 1 and relative above that.
  EXPECT_NEAR(machine.thrE, rho, 1e-2 * std::max(1.0, std::fabs(rho)));
  int peerErrors = 0;
  for (int i = 0; i < x.size(); ++i) {
    double peerValue = 0;
    svm_predict_values(model.get(), peer.rows[i], &peerValue);
    // Counts a product of exactly 0 as an error, the same rule that test applies.
    if (y[i] * peerValue <= 0) ++peerErrors;
    EXPECT_NEAR(machine.activity(x[i]), peerValue,
                1e-2 * std::max(1.0, std::fabs(peerValue)))
        << i;
  }
  EXPECT_FLOAT_EQ(machine.test(x, y), peerErrors / static_cast<float>(x.size()));
  if (spread < 0.5f) {
    EXPECT_EQ(peerErrors, 0);
  }
  if (!gaussian) {
    ASSERT_EQ(machine.vecArrE.size(), 1);
    double w[2] = {0, 0};
    for (int s = 0; s < model->l; ++s) {
      for (const svm_node* node = model->SV[s]; node->index != -1; ++node) {
        // The weight vector is the sum of the support vectors times their coefficients. libsvm's
        // node indices start at 1 and a row ends with index -1, hence the shift by one.
        w[node->index - 1] += model->sv_coef[0][s] * node->value;
      }
    }
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(machine.vecArrE[0][k], w[k], 1e-2 * std::max(1.0, std::fabs(w[k])));
    }
  } else {
    // Every vector with a positive multiplier, in index order.
    EXPECT_EQ(machine.vecArrE.size(), model->l);
  }
}

// Two spreads with and without the Gaussian kernel make four cases.
INSTANTIATE_TEST_SUITE_P(Data, SVMPeerTest,
                         ::testing::Combine(::testing::Values(0.3f, 1.0f),
                                            ::testing::Bool()));

// A state stored mid-training and read back trains on to the same bits.
TEST_F(SVMTest, StoredStateResumesBitIdentical) {
  ets_FloatVecArr x;
  ebs_IntArr y;
  svmClusters(1.0f, 40, x, y);
  for (bool cache : {true, false}) {
    est_SVMTrainParam param;
    param.smbE = 2.0f;
    param.cacheMatrixE = cache;
    est_SVMTrainData data;
    data.init(x, est_GaussianKernel(0.8f), param);
    data.setClass(y);
    // Two passes move the multipliers, errors and seed away from their starting values, so the
    // stored state is truly in mid-training.
    data.trainStep();
    data.trainStep();
    for (esm_IOType kind : {esm_IO_BINARY, esm_IO_ASCII}) {
      est_SVMTrainData back = readText<est_SVMTrainData>(text(data, kind), kind);
      // The text form only has to be readable, since rounding rules out an exact comparison.
      if (kind == esm_IO_ASCII) continue;  // text rounds the floats
      // Training runs on a copy, so data stays in mid-training for the next stream kind.
      est_SVMTrainData kept(data);
      EXPECT_EQ(kept.train(), back.train());
      EXPECT_EQ(text(kept, esm_IO_BINARY), text(back, esm_IO_BINARY));
      // setClass sets the seed to 0 and only examine changes it, so a positive seed shows that
      // partner searches went past the first choice.
      EXPECT_GT(back.rndSeedE, 0.0f);
    }
  }
  est_SVMTrainData data;
  data.init(x, est_IdentityKernel(), est_SVMTrainParam());
  data.setClass(y);
  const std::string stored = text(data);
  // A result of 0 from rfind limited to position 0 means that the text starts with this string.
  EXPECT_EQ(stored.rfind("est_SVMTrainData est_SVMTrainData version = 1.00\n"
                         "kernel ref =    ebs_ObjectRef",
                         0),
            0u)
      << stored;
  EXPECT_NE(stored.find("\nmax err ind =   "), std::string::npos);
  EXPECT_NE(stored.find("\nthr = 0\n"), std::string::npos);
}

// Stored states whose parts disagree are refused.
TEST_F(SVMTest, StoredStateRefusals) {
  est_SVMTrainParam param;
  param.cacheMatrixE = true;
  est_SVMTrainData data;
  data.init(svmArr({{1}, {-1}, {2}}), est_IdentityKernel(), param);
  data.setClass(svmLabels({1, -1, 1}));
  const std::string good = text(data);
  // Replaces the first occurrence of one piece in a valid text and returns the message from
  // reading it. The check on the position makes a change of the stored format show up as a failure
  // of its own.
  auto refusal = [&](const std::string& fromA, const std::string& toA) {
    std::string bad = good;
    const size_t at = bad.find(fromA);
    EXPECT_NE(at, std::string::npos) << fromA;
    bad.replace(at, fromA.size(), toA);
    return errorText([&] { readText<est_SVMTrainData>(bad); });
  };
  // The errors are -1, 1 and -1, so the stored indices are 1 and 0; with three labels the largest
  // valid index is 2.
  EXPECT_NE(refusal("max err ind =   1", "max err ind =   3")
                .find("error indices 3 and 0 outside [0, 2]"),
            std::string::npos);
  EXPECT_NE(refusal("rnd seed =      0", "rnd seed =      7")
                .find("random seed 7 outside [0, 1]"),
            std::string::npos);
  // Only the label array shrinks, so its count disagrees with the vectors, multipliers and errors.
  EXPECT_NE(refusal("size = 3 ( 1, -1, 1 )", "size = 2 ( 1, -1 )")
                .find("3 vectors, 2 labels, 3 multipliers and 3 errors "
                      "disagree"),
            std::string::npos);
  {
    est_SVMTrainData nan(data);
    nan.alpArrE[1] = std::nanf("");
    EXPECT_NE(errorText([&] {
                readText<est_SVMTrainData>(text(nan, esm_IO_BINARY),
                                           esm_IO_BINARY);
              }).find("a value is not a finite number"),
              std::string::npos);
  }
  // The last matrix row holds only K(2, 2) = 4. A second entry breaks the triangle, whose row 2
  // has room for one.
  EXPECT_NE(refusal("size = 1 ( 4 )", "size = 2 ( 4, 1 )")
                .find("kernel matrix is no upper triangle over 3 vectors"),
            std::string::npos);
  // The replacement is a complete stored object of another class, so reading gets as far as the
  // check of the kernel's class.
  EXPECT_NE(refusal("ebs_ObjectRef to est_IdentityKernel est_IdentityKernel "
                    "version = 1.00",
                    "ebs_ObjectRef to est_SVMTrainParam est_SVMTrainParam "
                    "version = 1.00 smb = 1 tol = 1 eps = 1 cache matrix = "
                    "false max iterations = 1")
                .find("kernel of class 'est_SVMTrainParam' is no "
                      "ets_ScalarRelation"),
            std::string::npos);
  // The unedited text still reads, so the refusals above come from the edits.
  EXPECT_EQ(readText<est_SVMTrainData>(good).clsArrE.size(), 3) << good;

  est_SVM machine;
  machine.create(svmArr({{1}, {-1}}), svmLabels({1, -1}), est_GaussianKernel(),
                 est_SVMTrainParam());
  // The Gaussian kernel cannot be folded into one weight vector, so both vectors remain.
  EXPECT_EQ(machine.vecArrE.size(), 2);
  const std::string stored = text(machine);
  EXPECT_NE(stored.find("\nvec arr =    "), std::string::npos) << stored;
  EXPECT_NE(stored.find("\nthr =        "), std::string::npos);
  EXPECT_NE(stored.find("\nkernel ref = ebs_ObjectRef to est_GaussianKernel"),
            std::string::npos);
  std::string bad = stored;
  // The count 34 is the length of the searched text and must change along with it.
  bad.replace(bad.find("cff arr =    ebs_FloatArr size = 2"), 34,
              "cff arr =    ebs_FloatArr size = 1");
  // Cuts out the second coefficient, which is negative because its label is -1, so that the array
  // itself is well formed with one entry.
  bad.replace(bad.find(", -"), bad.find(" )", bad.find(", -")) - bad.find(", -"),
              "");
  EXPECT_NE(errorText([&] { readText<est_SVM>(bad); })
                .find("2 vectors but 1 coefficients"),
            std::string::npos)
      << bad;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    est_SVM back = readText<est_SVM>(text(machine, kind), kind);
    EXPECT_EQ(text(back, kind), text(machine, kind));
    // The binary form must reproduce the activity exactly, while the text form may differ by its
    // rounding.
    EXPECT_NEAR(back.activity(svmArr({{0.5f}})[0]),
                machine.activity(svmArr({{0.5f}})[0]),
                kind == esm_IO_BINARY ? 0.0f : 1e-5f);
  }
}

// Labels are not checked, but a stored state with labels far from +1 and -1
// (a fuzzing find: their product overflowed int32) trains without undefined
// arithmetic.
TEST_F(SVMTest, LargeStoredLabelsTrain) {
  est_SVMTrainParam param;
  // The limit guarantees an end, as nothing ensures that training settles with such labels.
  param.maxIterationsE = 3;
  est_SVMTrainData data;
  data.init(svmArr({{1}, {-1}, {0.5f}}), est_IdentityKernel(), param);
  // The product of the first two labels is about -1.4e11, far outside int32, and the negative of
  // INT32_MIN does not fit either.
  data.setClass(svmLabels({2097153, -65281, INT32_MIN}));
  std::string stored = text(data, esm_IO_BINARY);
  est_SVMTrainData back = readText<est_SVMTrainData>(stored, esm_IO_BINARY);
  EXPECT_GE(back.train(), 1);
  EXPECT_EQ(back.errArrE.size(), 3);
}

}  // namespace
