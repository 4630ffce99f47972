/*
 * Trains enn_BoostedClassifier on seven labelled points with two tiny nets from a class module of
 * their own: a threshold stump and a net that calls everything positive. The fixture registers the
 * classes before each test. Samples supplies the points and params puts the stump in as seed
 * network; the tests then train, recompute the rounds independently, try extreme error rates, copy
 * and stream the result, and check the helpers enn_ccError and enn_getElement.
 */
#include "Kernel/common/src/Net/BoostedClassifier.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/FloatArrArr.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/VecArr.h"
#include "gtest/gtest.h"

// A decision stump in a table of its own: positive when input dimension
// dimensionE lies above thresholdE (below it with belowE). Its weighted
// training picks the dimension, side and threshold (between sample values)
// of least weighted error.
#define E10_CLASS_LIST(CLASS, ROW)               \
  CLASS(e10_STUMP_ID, e10_Stump, enn_Net)        \
  CLASS(e10_EVERYTHING_ID, e10_Everything, enn_Net)
EBS_DECLARE_CLASS_MODULE(e10, 10 << 12, E10_CLASS_LIST);

class e10_Stump : public ebs_Stored<e10_Stump, e10_STUMP_ID, enn_Net> {
 public:
  int32 dimensionE = 0;
  float thresholdE = 0.0f;
  bool belowE = false;

  using ebs_Stored::operator=;
  int32 inNodes() const override { return 2; }
  int32 outNodes() const override { return 1; }
  // The != reverses the comparison when belowE is set, so a value equal to the threshold is
  // positive only with belowE. The cast is unchecked: the input has to be an ebs_FloatArr.
  float activity(const ebs_Object& inObjA) const override {
    const auto& in = static_cast<const ebs_FloatArr&>(inObjA);
    return (in[dimensionE] > thresholdE) != belowE ? 1.0f : 0.0f;
  }
  using enn_Net::batchLearn;
  // Tries 2 dimensions x n samples x 2 sides, 28 stumps for seven samples, each measured by
  // enn_ccError under the given weights. The strict < keeps the first of equally good stumps:
  // lower dimension, then earlier sample, then the above side.
  float batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refA,
                   const ebs_FloatArr& weightsA, const ebs_Object&) override {
    float best = 2.0f;
    const auto& set = static_cast<const ebs_FloatArrArr&>(inObjA);
    for (int32 d = 0; d < 2; ++d) {
      for (int32 c = 0; c < set.size(); ++c) {
        for (bool below : {false, true}) {
          e10_Stump trial;
          trial.dimensionE = d;
          // Half a unit under the sample cuts between whole-numbered neighbours: x = 3 gives 2.5
          // and stays on the upper side. The smallest sample yields the stumps that call all
          // samples positive or, with belowE, all negative.
          trial.thresholdE = set.arrPtrE[c][d] - 0.5f;
          trial.belowE = below;
          const float e = enn_ccError(trial, set, refA, weightsA, 0.5f);
          if (e < best) {
            best = e;
            *this = trial;
          }
        }
      }
    }
    return best;
  }
  // Base data first, then the fields in the order readData takes them. Only the text form needs
  // the blanks, to keep neighbouring numbers apart.
  esm_OutStream& writeData(esm_OutStream& outA) const {
    enn_Net::writeData(outA);
    outA.write(dimensionE);
    if (outA.text()) outA.write(" ");
    outA.write(thresholdE);
    if (outA.text()) outA.write(" ");
    return outA.write(belowE);
  }
  esm_InStream& readData(esm_InStream& inA) {
    enn_Net::readData(inA);
    inA.read(dimensionE);
    inA.read(thresholdE);
    return inA.read(belowE);
  }
};

// Calls every sample positive, whatever it is trained on.
class e10_Everything : public ebs_Stored<e10_Everything, e10_EVERYTHING_ID, enn_Net> {
 public:
  int32 inNodes() const override { return 2; }
  int32 outNodes() const override { return 1; }
  float activity(const ebs_Object&) const override { return 1.0f; }
  using enn_Net::batchLearn;
  // The returned 0 is not the net's real error. EdgeRounds expects round weights that follow from
  // errors of 0.5 and more, so the booster has to measure the net itself.
  float batchLearn(const ebs_Object&, const ebs_FloatArr&, const ebs_FloatArr&,
                   const ebs_Object&) override {
    return 0.0f;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const { return enn_Net::writeData(outA); }
  esm_InStream& readData(esm_InStream& inA) { return enn_Net::readData(inA); }
};

EBS_DEFINE_CLASS_MODULE(e10, E10_CLASS_LIST);

void e10_init() {
  enn_init();
  e10_classRegistryInit();
}

namespace {

using kernel_testing::errorText;

class Boosting : public ::testing::Test {
 protected:
  void SetUp() override { e10_init(); }
};

// Points whose classes no single stump separates: positives at x = 3, 4,
// 5 between negatives at 1, 2, 6, 7; y carries nothing.
struct Samples {
  ebs_FloatArrArr setE;
  ebs_FloatArr refE;
  Samples() {
    const float xs[] = {1, 2, 3, 4, 5, 6, 7};
    const float ys[] = {0, 0, 0, 0, 0, 0, 0};
    const float refs[] = {0, 0, 1, 1, 1, 0, 0};
    setE.size(7, false);
    for (int32 i = 0; i < 7; ++i) {
      setE.arrPtrE[i].size(2, false);
      setE.arrPtrE[i][0] = xs[i];
      setE.arrPtrE[i][1] = ys[i];
      refE.add(refs[i]);
    }
  }
};

enn_AdaBoostParam params(int32 roundsA) {
  enn_AdaBoostParam p;
  p.maxClassifiersE = roundsA;
  p.seedNetworkE = e10_Stump();
  return p;
}

// Worked by the rule of the next test: round 1 takes x > 2.5, error 0.25, weight 0.549; round 2 x
// < 5.5, error 1/6, weight 0.805; round 3 calls all negative, error 0.2, weight 0.693. Divided by
// their sum these are 0.268, 0.393 and 0.339. Samples 3 to 5 collect 0.661, 1 and 2 get 0.393, 6
// and 7 get 0.268, so a cut at 0.5 separates them.
TEST_F(Boosting, RoundsAreWeightedByTheirErrorAndTheVoteSeparates) {
  Samples s;
  enn_BoostedClassifier c;
  const float error = c.batchLearn(s.setE, s.refE, params(3));
  ASSERT_GE(c.classifiersE.size(), 1);
  float sum = 0.0f;
  for (int32 j = 0; j < c.classifierWeightsE.size(); ++j) sum += c.classifierWeightsE[j];
  EXPECT_NEAR(sum, 1.0f, 1e-6);
  EXPECT_EQ(error, 0.0f);
  for (int32 i = 0; i < 7; ++i) {
    EXPECT_EQ(c.activity(s.setE.arrPtrE[i]) > 0.5f, s.refE[i] > 0.5f) << i;
  }
  // The sample weights of the last round sum to 1.
  EXPECT_NEAR(c.sampleWeightsE.sum(), 1.0f, 1e-5);
}

TEST_F(Boosting, KeptWeightsAreTheRoundsAlphasNormalised) {
  Samples s;
  enn_BoostedClassifier c;
  c.batchLearn(s.setE, s.refE, params(3));
  // Replay the rounds: each stump's error under the weights of its round.
  ebs_FloatArr weights;
  const int32 pos = 3, neg = 4;
  // Each class starts with half the total: 1/6 per positive, 1/8 per negative.
  for (int32 i = 0; i < 7; ++i) weights.add(s.refE[i] > 0.5f ? 0.5f / pos : 0.5f / neg);
  std::vector<float> alphas;
  for (int32 j = 0; j < c.classifiersE.size(); ++j) {
    const auto& net = static_cast<const enn_Net&>(c.classifiersE.object(j));
    float err = enn_ccError(net, s.setE, s.refE, weights, 0.5f);
    // A perfect stump would divide by zero; the floor caps its alpha at about 8.06.
    if (err < 1e-7f) err = 1e-7f;
    const float alpha = static_cast<float>(0.5 * std::log((1.0 - err) / err));
    alphas.push_back(alpha);
    float total = 0.0f;
    for (int32 i = 0; i < 7; ++i) {
      const bool wrong = (net.activity(s.setE.arrPtrE[i]) > 0.5f) != (s.refE[i] > 0.5f);
      // Misses grow and hits shrink. With error 0.25 the factors are 1.732 and 0.577; once
      // rescaled, the missed samples 6 and 7 go from 0.125 to 0.25 each and together hold half the
      // weight.
      weights[i] *= wrong ? std::exp(alpha) : std::exp(-alpha);
      total += weights[i];
    }
    for (int32 i = 0; i < 7; ++i) weights[i] *= 1.0f / total;
  }
  float sum = 0.0f;
  for (float a : alphas) sum += a;
  for (size_t j = 0; j < alphas.size(); ++j) {
    EXPECT_NEAR(c.classifierWeightsE[static_cast<int32>(j)], alphas[j] / sum, 1e-5);
  }
}

TEST_F(Boosting, EdgeRounds) {
  Samples s;
  // No rounds: the vote is 0 and the error the positives' weight.
  enn_BoostedClassifier none;
  ebs_FloatArr w;
  // The weights total 8, and the 2 belongs to a negative. The expected 3 is thus the plain sum
  // over the three missed positives, not a share of the total.
  for (float v : {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f}) w.add(v);
  EXPECT_EQ(none.batchLearn(s.setE, s.refE, w, params(0)), 3.0f);
  EXPECT_EQ(none.activity(s.setE.arrPtrE[0]), 0.0f);

  // A separable set: the first stump is perfect; its weight stays finite.
  ebs_FloatArr refs;
  for (int32 i = 0; i < 7; ++i) refs.add(s.setE.arrPtrE[i][0] > 3.5f ? 1.0f : 0.0f);
  enn_BoostedClassifier perfect;
  perfect.batchLearn(s.setE, refs, params(2));
  for (int32 j = 0; j < perfect.classifierWeightsE.size(); ++j) {
    EXPECT_TRUE(std::isfinite(perfect.classifierWeightsE[j]));
  }
  for (int32 i = 0; i < perfect.sampleWeightsE.size(); ++i) {
    EXPECT_TRUE(std::isfinite(perfect.sampleWeightsE[i]));
  }
  EXPECT_GT(perfect.activity(s.setE.arrPtrE[5]), 0.5f);

  // Balanced weights: calling everything positive errs by exactly 0.5, a
  // round of weight 0 that stays; with the negatives heavier the error
  // passes 0.5, the weight turns negative and training ends.
  enn_AdaBoostParam blind = params(2);
  blind.seedNetworkE = e10_Everything();
  enn_BoostedClassifier even;
  // Error 0.5 gives alpha 0.5 x ln(1) = 0 and sample factors of 1, so round 2 meets the same
  // weights. The alphas also sum to 0: dividing by that would give NaN and fail the comparison
  // below.
  even.batchLearn(s.setE, s.refE, blind);
  ASSERT_EQ(even.classifiersE.size(), 2);
  EXPECT_EQ(even.classifierWeightsE[0], 0.0f);
  enn_BoostedClassifier heavy;
  ebs_FloatArr negatives;
  // The negatives hold 4 x 0.2 = 0.8 of a total of 1.1, about 73 percent, so the very first round
  // is refused.
  for (int32 i = 0; i < 7; ++i) negatives.add(s.refE[i] > 0.5f ? 0.1f : 0.2f);
  heavy.batchLearn(s.setE, s.refE, negatives, blind);
  EXPECT_EQ(heavy.classifiersE.size(), 0);

  // A min weight above every round's weight keeps nothing.
  enn_AdaBoostParam strict = params(3);
  strict.minWeightE = 100.0f;
  enn_BoostedClassifier dropped;
  dropped.batchLearn(s.setE, s.refE, strict);
  EXPECT_EQ(dropped.classifiersE.size(), 0);
}

TEST_F(Boosting, TrainedClassifiersSurviveCopiesAndStreams) {
  Samples s;
  enn_BoostedClassifier c;
  c.batchLearn(s.setE, s.refE, params(3));
  const enn_BoostedClassifier copy = c;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    SCOPED_TRACE(kind);
    const enn_BoostedClassifier back = kernel_testing::roundTrip(c, kind);
    for (int32 i = 0; i < 7; ++i) {
      EXPECT_NEAR(back.activity(s.setE.arrPtrE[i]), c.activity(s.setE.arrPtrE[i]), 1e-5);
      EXPECT_FLOAT_EQ(copy.activity(s.setE.arrPtrE[i]), c.activity(s.setE.arrPtrE[i]));
    }
  }
  // Cuts the current text at its version number and ends it after 1.00, so no later field remains.
  // Such an object has to read as a classifier without rounds.
  std::string old = kernel_testing::text(enn_BoostedClassifier());
  const size_t at = old.find("version = 1.01");
  ASSERT_NE(at, std::string::npos);
  old = old.substr(0, at) + "version = 1.00\n";
  const enn_BoostedClassifier empty = kernel_testing::readText<enn_BoostedClassifier>(old);
  EXPECT_EQ(empty.classifiersE.size(), 0);
  EXPECT_EQ(empty.activity(s.setE.arrPtrE[0]), 0.0f);

  const enn_AdaBoostParam p = kernel_testing::roundTrip(params(3), esm_IO_ASCII);
  EXPECT_EQ(p.maxClassifiersE, 3);
  EXPECT_FALSE(p.seedNetworkE.empty());
  EXPECT_NE(kernel_testing::text(params(3)).find("max classifiers =  3"), std::string::npos);
}

TEST_F(Boosting, StoredClassifiersMustAllBeNets) {
  // The classifier list stores a presence flag per element: an empty one
  // reads back as no classifier, refused like an object of another class.
  for (bool empty : {true, false}) {
    enn_BoostedClassifier c;
    c.classifiersE.add(e10_Stump());
    if (empty) {
      c.classifiersE.add();
    } else {
      c.classifiersE.add(ebs_FloatArr());
    }
    // Two weights for two elements: the counts agree, so only the second element can cause the
    // refusal. Writing accepts the list; the error arises on reading.
    c.classifierWeightsE = kernel_testing::make<ebs_FloatArr>({1.0f, 1.0f});
    for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
      SCOPED_TRACE(std::to_string(empty) + " " + std::to_string(kind));
      const std::string stored = kernel_testing::text(c, kind);
      EXPECT_NE(errorText([&] { kernel_testing::readText<enn_BoostedClassifier>(stored, kind); })
                    .find("2 classifiers (not all nets) for 2 weights"),
                std::string::npos);
    }
  }
}

TEST_F(Boosting, SampleSetsAndErrors) {
  Samples s;
  EXPECT_EQ(&enn_getElement(s.setE, 2), &s.setE.arrPtrE[2]);
  ets_FloatVecArr vecs(3);
  EXPECT_EQ(&enn_getElement(vecs, 1), &vecs.arrPtrE[1]);
  ebs_FloatArr flat;
  EXPECT_EQ(errorText([&] { enn_getElement(flat, 0); }),
            "ert_Error const ebs_Object& enn_getElement( const ebs_Object& arrA, "
            "int32 indexA ):\narrA (ebs_FloatArr) is not a recognized array type");
  EXPECT_NE(errorText([&] { enn_getElement(s.setE, 7); }).find("indexA = 7 outside [0, 7)"),
            std::string::npos);

  // A net answering 0.5 everywhere misses every positive.
  class Half : public e10_Stump {
   public:
    float activity(const ebs_Object&) const override { return 0.5f; }
  } half;
  ebs_FloatArr w;
  for (int32 i = 0; i < 7; ++i) w.add(static_cast<float>(i + 1));
  // 0.5 is not above the limit 0.5, so samples 3, 4 and 5 are missed. Each weight equals the
  // sample's x, which makes the sum show which ones were added.
  EXPECT_EQ(enn_ccError(half, s.setE, s.refE, w, 0.5f), 3.0f + 4.0f + 5.0f);
}

}  // namespace
