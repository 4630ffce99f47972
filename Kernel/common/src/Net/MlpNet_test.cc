/*
 * Exercises the logistic node, layer, perceptron and fast net through recall, learning, storage,
 * conversion and drawing. Two helpers carry much of the work: one hands out an unbuilt 3-4-1 net,
 * the other flattens a net into one weight vector so that whole nets compare with a single check.
 * enn_init runs before the first net object of a test is made, either directly or through the
 * helper. Many expected numbers are compared for exact equality, so their formulas must keep the
 * order of operations and the float and double types of the code they check. Refusals are checked
 * by error text, and where an object could be left half changed, its old contents are checked
 * afterwards.
 */
#include "Kernel/common/src/Net/MlpNet.h"

#include <dirent.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Net/FastMlpNet.h"
#include "Kernel/common/src/Net/Functions.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using kernel_testing::values;

ebs_FloatArr arr(std::initializer_list<float> valuesA) {
  return make<ebs_FloatArr>(valuesA);
}

// A prenatal 3-4-1 perceptron.
enn_MlpNet net341() {
  // Calling enn_init here, ahead of the first net object, lets tests that start with this helper
  // leave it out.
  enn_init();
  enn_MlpNet net;
  net.inNodes(3);
  // The argument is the output count. The inputs follow from what precedes the layer: 3 from the
  // net for the first layer, 4 from that layer for the second.
  net.addLayer(4);
  net.addLayer(1);
  return net;
}

// Order is layer by layer, node by node, weights first and then the threshold. A built 3-4-1 net
// gives 4 * (3 + 1) + 1 * (4 + 1) = 21 values. A prenatal layer has no nodes and adds nothing, so
// two unbuilt nets compare equal whatever their counts.
std::vector<float> allWeights(const enn_MlpNet& netA) {
  std::vector<float> all;
  for (int32 l = 0; l < netA.layerCount(); ++l) {
    for (int32 i = 0; i < netA[l].nodeCount(); ++i) {
      const enn_MlpNode& node = netA[l].node(i);
      for (float w : values(node.weightArrE)) all.push_back(w);
      all.push_back(node.thresholdE);
    }
  }
  return all;
}

TEST(EnnMlpNet, FirstRecallBuildsEachLayerFromTheSameSeed) {
  enn_MlpNet net = net341();
  EXPECT_EQ(net[0].nodeCount(), 0);
  const ebs_FloatArr& out = net.recall(arr({0.1f, 0.2f, 0.3f}));
  ASSERT_EQ(out.size(), 1);
  EXPECT_GT(out.arrPtrE[0], 0.0f);
  EXPECT_LT(out.arrPtrE[0], 1.0f);
  // 0x19FB is 6651, the first number drawn, and maps to (6651 - 32768) / 32768, about -0.797. Both
  // layers must start with it, which shows that the seed is not carried from one layer to the
  // next.
  const float first = (0x19FB - 32768) * (1.0f / 32768.0f);
  EXPECT_EQ(net[0].node(0).weightArrE.arrPtrE[0], first);
  EXPECT_EQ(net[1].node(0).weightArrE.arrPtrE[0], first);
  // The second node continues the sequence where the first stopped.
  uint16 s = 0x1234;
  // Node 0 uses three draws for its three weights and none for its threshold, so the fourth draw
  // is the first weight of node 1.
  for (int i = 0; i < 4; ++i) s = enn_random(s);
  EXPECT_EQ(net[0].node(1).weightArrE.arrPtrE[0], (s - 32768) / 32768.0f);

  // Unlike the lazy build above, randomize takes the seed from the caller; equal seeds must give
  // equal nets.
  enn_MlpNet a = net341(), b = net341();
  a.randomize(1);
  b.randomize(1);
  EXPECT_EQ(allWeights(a), allWeights(b));
  for (int32 l = 0; l < 2; ++l) {
    for (int32 i = 0; i < a[l].nodeCount(); ++i) {
      EXPECT_EQ(a[l].node(i).thresholdE, 0.0f);
      for (float w : values(a[l].node(i).weightArrE)) {
        EXPECT_GE(w, -1.0f);
        EXPECT_LT(w, 1.0f);
      }
    }
  }
  EXPECT_EQ(errorText([] { enn_MlpNet().randomize(1); }),
            "ert_Error int32 enn_MlpNet::randomize( int32 rValA ): network "
            "has no layers");
  // The net was built for 3 inputs. The size check sits in the layer, so the message names
  // enn_MlpLayer although the call went to the net.
  EXPECT_EQ(errorText([&] { net.recall(arr({1, 2})); }),
            "ert_Error const ebs_FloatArr& enn_MlpLayer::recall( const "
            "ebs_FloatArr& inArrA ) const:size inArrA '2' differs from "
            "inNodesE '3'");
}

TEST(EnnMlpNode, LearningStepWithAndWithoutMomentum) {
  enn_init();
  enn_MlpNode node;
  node.weightArrE = arr({0.5f, -0.25f});
  node.thresholdE = 0.125f;
  const ebs_FloatArr in = arr({1.0f, 2.0f});
  // The activity call must come before adapt, which takes its slope from the output remembered
  // here. The sum is 0.5 * 1 - 0.25 * 2 - 0.125 = -0.125, so o is about 0.47.
  const float o = node.activity(in);
  // Error times the slope o * (1 - o), about 0.187 here. The product is formed in double and then
  // narrowed to float; computing it in float alone could change the last bit and break the exact
  // comparisons below.
  const float g =
      static_cast<float>((1.0 - o) * static_cast<double>(0.75f * o));
  const float e = g * 0.1f;
  node.adapt(in, 0.75f, enn_MlpLearnParam(0.1f, 0.0f, 0.0f));
  EXPECT_EQ(node.weightArrE.arrPtrE[0], 1.0f * e + 0.5f);
  EXPECT_EQ(node.weightArrE.arrPtrE[1], 2.0f * e + -0.25f);
  // The threshold is subtracted from the weighted sum, so it moves against the weights. With e
  // about 0.0187 it falls from 0.125 to about 0.106, while the first weight rises from 0.5 to
  // about 0.519.
  EXPECT_EQ(node.thresholdE, 0.125f - e);

  // The first momentum step finds zero previous steps, so it equals a plain
  // step; the second adds M times the first raw step.
  enn_MlpNode plain(node), moving(node);
  const enn_MlpLearnParam momentum(0.1f, 0.0f, 0.5f);
  // Copies do not take over the last activity, so both nodes need a recall of their own before
  // they can adapt.
  plain.activity(in);
  moving.activity(in);
  plain.adapt(in, 0.75f, enn_MlpLearnParam(0.1f, 0.0f, 0.0f));
  moving.adapt(in, 0.75f, momentum);
  EXPECT_EQ(values(plain.weightArrE), values(moving.weightArrE));
  EXPECT_EQ(plain.thresholdE, moving.thresholdE);

  // A copy carries no momentum state: its step differs from the original's.
  enn_MlpNode copy(moving);
  // At this point copy and moving hold equal weights and see the same input. The previous step
  // held by moving is the one difference, so unequal weights after the next step come from
  // momentum.
  copy.activity(in);
  moving.activity(in);
  copy.adapt(in, 0.75f, momentum);
  moving.adapt(in, 0.75f, momentum);
  EXPECT_NE(copy.weightArrE.arrPtrE[0], moving.weightArrE.arrPtrE[0]);

  // Back-propagated errors take g, not the step.
  enn_MlpNode bpNode;
  bpNode.weightArrE = arr({0.5f, -0.25f});
  // Starting from ones instead of zeros shows that adapt adds to the array and does not overwrite
  // it.
  ebs_FloatArr bp = arr({1.0f, 1.0f});
  const float o2 = bpNode.activity(in);
  // The sum is 0.5 - 0.5 - 0 = 0, so o2 is about 0.5 and g2 about 0.125. The expected errors are
  // then about 1.0625 and 0.96875. They use the weights from before the step, so adapt has to pass
  // the error back before it changes a weight.
  const float g2 =
      static_cast<float>((1.0 - o2) * static_cast<double>(0.5f * o2));
  bpNode.adapt(in, 0.5f, enn_MlpLearnParam(0.1f, 0.0f, 0.0f), bp);
  EXPECT_EQ(bp.arrPtrE[0], 0.5f * g2 + 1.0f);
  EXPECT_EQ(bp.arrPtrE[1], -0.25f * g2 + 1.0f);

  EXPECT_EQ(errorText([&] { node.activity(arr({1.0f})); }),
            "ert_Error float enn_MlpNode::activity( const ebs_FloatArr& inArrA "
            ") const: inArrA.size() '1' < number of weights '2'");
}

// A node that counts its learning steps.
class CountingNode : public enn_MlpNode {
 public:
  // Counts single samples, not epochs: one epoch over a set of two samples adds 2.
  int steps = 0;
  using enn_MlpNode::learn;
  // Batch learning reaches this override through the virtual call, which is what makes its epochs
  // countable from outside.
  float learn(const ebs_Object& inObjA, float refA,
              const enn_LearnParam& paramA) override {
    ++steps;
    return enn_MlpNode::learn(inObjA, refA, paramA);
  }
};

TEST(EnnMlpNet, BatchLearningStopsAtTheFirstEpochThatDoesNotImprove) {
  enn_init();
  ebs_FloatArrArr set;
  set.size(2, false);
  set.arrPtrE[0] = arr({1.0f, 0.0f});
  set.arrPtrE[1] = arr({0.0f, 1.0f});
  const ebs_FloatArr refs = arr({1.0f, 0.0f});

  // Without a step nothing improves: two epochs, the second one's error.
  CountingNode frozen;
  frozen.weightArrE = arr({0.5f, 0.5f});
  // With equal weights both samples give the same sum of 0.5, so this one output, about 0.62,
  // serves for both terms of the error.
  const float o = frozen.activity(set.arrPtrE[0]);
  // Each of the two samples weighs one half. With o about 0.62 the error is about 0.5 * 0.143 +
  // 0.5 * 0.387 = 0.265.
  const float error =
      0.5f * ((o - 1.0f) * (o - 1.0f)) + 0.5f * ((o - 0.0f) * (o - 0.0f));
  EXPECT_EQ(frozen.batchLearn(set, refs, enn_MlpLearnParam(0.0f, 0, 0)), error);
  // Two epochs of two samples: the first sets the error to beat, the second fails to beat it and
  // ends the training.
  EXPECT_EQ(frozen.steps, 4);

  // Learning lowers the error epoch after epoch.
  CountingNode learner;
  learner.weightArrE = arr({0.0f, 0.0f});
  const float trained =
      learner.batchLearn(set, refs, enn_MlpLearnParam(2.0f, 0, 0));
  // Zero weights and threshold give output 0.5 for both samples, an error of 0.5 * 0.25 + 0.5 *
  // 0.25 = 0.25. A result below that means training improved on the start.
  EXPECT_LT(trained, 0.25f);
  EXPECT_GT(learner.steps, 4);

  CountingNode idle;
  // An empty weight array means no samples to learn, even though the set holds two: the result is
  // 0 and learn is not called.
  EXPECT_EQ(idle.batchLearn(set, refs, ebs_FloatArr(),
                            enn_MlpLearnParam()),
            0.0f);
  EXPECT_EQ(idle.steps, 0);

  // A net learns its output count from the first reference array.
  enn_MlpNet net;
  net.inNodes(2);
  net.addLayer(3);
  // The last layer starts with no outputs. Batch learning has to give it the size of the first
  // reference array, 2, before the first sample is learned.
  net.addLayer(0);
  ebs_FloatArrArr refArrs;
  refArrs.size(2, false);
  refArrs.arrPtrE[0] = arr({1.0f, 0.0f});
  refArrs.arrPtrE[1] = arr({0.0f, 1.0f});
  net.batchLearn(set, refArrs, enn_MlpLearnParam(0.5f, 0, 0));
  EXPECT_EQ(net.outNodes(), 2);

  // The single-value form of learn needs a net with one output, and this net now has two.
  EXPECT_EQ(errorText([&] {
              net.learn(arr({1, 2}), 1.0f, enn_MlpLearnParam());
            }),
            "ert_Error enn_MlpNet::learn( const ebs_Object& inObjA float "
            "refActivityA, const enn_LearnParam& learnParamA ): number of "
            "output nodes '2' is not 1");
  EXPECT_EQ(errorText([] {
              enn_MlpNet().learn(arr({1}), arr({1}), enn_MlpLearnParam());
            }),
            "ert_Error enn_MlpNet::learn( const ebs_Object& inObjA const "
            "ebs_FloatArr& refArrA, const enn_LearnParam& learnParamA ): "
            "network has no layers");
  // The plain base parameter compiles but is refused at run time. The check is in adapt, which
  // learn calls, so the message names adapt.
  EXPECT_EQ(errorText([&] {
              net.learn(arr({1, 2}), arr({1, 0}), enn_LearnParam());
            }),
            "ert_Error enn_MlpNet::adapt( const ebs_FloatArr& inArrA, const "
            "ebs_FloatArr& bpArrA, const enn_LearnParam& learnParamA ): "
            "learnParamA 'enn_LearnParam' is of wrong type");
}

TEST(EnnMlpNet, StoredForms) {
  enn_MlpNet prenatal = net341();
  // A prenatal layer stores its output count alone, which is why the input counts have to be
  // rebuilt on reading.
  const std::string form = text(prenatal);
  EXPECT_EQ(form,
            "enn_MlpNet 1.01\n1.01\ninnodes = 3\n"
            "layer 0: prenatal 4 nodes \nlayer 1: prenatal 1 nodes \n"
            "end_of_list\n");
  enn_MlpNet back = readText<enn_MlpNet>(form);
  EXPECT_EQ(back.inNodes(), 3);
  ASSERT_EQ(back.layerCount(), 2);
  EXPECT_EQ(back[0].nodeCount(), 0);
  EXPECT_EQ(back[0].inNodes(), 3);
  // Derived, not stored: the 4 outputs of layer 0 become the inputs of layer 1.
  EXPECT_EQ(back[1].inNodes(), 4);
  EXPECT_EQ(back.outNodes(), 1);

  enn_MlpNet built = net341();
  built.randomize(7);
  // Randomising leaves thresholds at 0, so one is set by hand; otherwise a threshold lost in
  // storage would go unnoticed.
  built[1].node(0).thresholdE = 0.375f;
  // Binary keeps every bit; text the printed digits.
  EXPECT_EQ(allWeights(roundTrip(built, esm_IO_BINARY)), allWeights(built));
  const std::vector<float> fromText = allWeights(roundTrip(built, esm_IO_ASCII));
  ASSERT_EQ(fromText.size(), 21u);
  for (size_t i = 0; i < fromText.size(); ++i) {
    EXPECT_NEAR(fromText[i], allWeights(built)[i], 1e-5f);
  }

  // Older forms: a net of 1.00 carries a tag, a layer of 1.01 and a node of
  // 1.00 an activator type; all are read and dropped.
  enn_MlpNet old = readText<enn_MlpNet>(
      "enn_MlpNet 1.00\ntag = \"old\"\n1.01\ninnodes = 1\n"
      "layer 0: enn_MlpLayer 1.01  innodes = 1 outnodes = 1 "
      "activator type = enn_S_ACTIVATOR\n"
      "node 0: enn_MlpNode 1.00\nactivator type = enn_Z_ACTIVATOR\n"
      "threshold = 0.5\nweight arr = ebs_FloatArr size = 1 ( 2 )\n"
      "end_of_list\n");
  ASSERT_EQ(old.layerCount(), 1);
  EXPECT_EQ(old[0].node(0).thresholdE, 0.5f);
  EXPECT_EQ(old[0].node(0).weightArrE.arrPtrE[0], 2.0f);
  // A version above the known 1.01 is refused. Position 0 means the returned text begins with the
  // error name, so something was thrown.
  EXPECT_EQ(errorText([] { readText<enn_MlpNet>("enn_MlpNet 1.02\n"); })
                .find("ert_Error"),
            0u);

  // A node whose weights do not fit its layer is refused, and the net that
  // reads it stays as it was.
  enn_MlpNet kept = net341();
  ByteInStream bad(
      "enn_MlpNet 1.01\n1.01\ninnodes = 2\n"
      "layer 0: enn_MlpLayer 1.02  innodes = 2 outnodes = 1\n"
      "node 0: enn_MlpNode 1.01\nthreshold = 0\n"
      "weight arr = ebs_FloatArr size = 3 ( 1, 2, 3 )\nend_of_list\n");
  // The net declares 2 inputs but node 0 brings 3 weights. The checks after this one show that
  // kept still has its 3 inputs and two layers, so a failed read must not leave partial data
  // behind.
  EXPECT_NE(errorText([&] { kept.read(bad); })
                .find("node 0 has 3 weights, the layer 2 inputs"),
            std::string::npos);
  EXPECT_EQ(kept.inNodes(), 3);
  EXPECT_EQ(kept.layerCount(), 2);

  enn_MlpLayer half;
  half.inNodes(2);
  half.outNodes(2);
  // Touches a node before the layer is allocated. The new output count then drops what exists, and
  // allocate must end with exactly 3 nodes of the new shape.
  half.node(0);
  half.outNodes(3);
  half.allocate();
  EXPECT_EQ(half.nodeCount(), 3);
}

TEST(EnnFastMlpNet, ConvertsBothWaysAndRecallsAlike) {
  enn_MlpNet net = net341();
  net.randomize(99);
  // A nonzero threshold in the hidden layer makes a wrong sign or a lost threshold visible in the
  // conversion and in the recall.
  net[0].node(2).thresholdE = -0.5f;
  enn_FastMlpNet fast(net);
  EXPECT_EQ(fast.weights().size(), 21);
  EXPECT_EQ(fast.hiddenNodes(), 4);
  enn_MlpNet back(fast);
  EXPECT_EQ(allWeights(back), allWeights(net));
  // The fast net keeps its weights in the order of allWeights: hidden nodes first, the threshold
  // after the weights of its node.
  EXPECT_EQ(values(fast.weights()), allWeights(net));

  for (const ebs_FloatArr& in :
       {arr({0.1f, 0.2f, 0.3f}), arr({-3.0f, 2.5f, 7.0f})}) {
    // The two recalls may round differently, so they are compared within a tolerance. The second
    // input lies well outside [-1, 1] to cover larger sums.
    EXPECT_NEAR(fast.activity(in), net.activity(in), 1e-6f);
  }
  EXPECT_EQ(errorText([&] { fast.recall(arr({1, 2})); }),
            "ert_Error const ebs_FloatArr& enn_FastMlpNet::recall( const "
            "ebs_Object& inObjA ) const: inObjA 'ebs_FloatArr' must be an "
            "ebs_FloatArr of at least 3 values");

  // One or three layers cannot be converted; the fast net keeps its own.
  enn_MlpNet one;
  one.inNodes(3);
  one.addLayer(2);
  one.randomize(1);
  enn_MlpNet three = net341();
  three.addLayer(2);
  three.randomize(1);
  for (const enn_MlpNet* wrong : {&one, &three}) {
    EXPECT_NE(errorText([&] { fast = *wrong; }).find("exactly 2"),
              std::string::npos);
    // The layer count must be checked before the target is touched: after a refused assignment the
    // 21 old weights are still there.
    EXPECT_EQ(values(fast.weights()), allWeights(net));
  }

  EXPECT_EQ(errorText([&] { fast.learn(arr({1, 2, 3}), 1.0f, enn_MlpLearnParam()); }),
            "ert_Error enn_FastMlpNet::learn( const ebs_Object& inObjA float "
            "refActivityA, const enn_LearnParam& learnParamA ): this network "
            "cannot be trained");
  // The set is empty, so the refusal does not depend on there being a sample to train with.
  EXPECT_NE(errorText([&] {
              ebs_FloatArrArr set;
              fast.batchLearn(set, ebs_FloatArr(), enn_MlpLearnParam());
            }).find("Function is not available in enn_FastMlpNet"),
            std::string::npos);
}

TEST(EnnFastMlpNet, StoredFormsAndRefusals) {
  enn_MlpNet net = net341();
  net.randomize(5);
  enn_FastMlpNet fast(net);
  const std::string form = text(fast);
  // The header lines take 20 + 31 + 17 + 17 + 17 = 102 characters. The weights that follow are
  // left out of the comparison.
  EXPECT_EQ(form.substr(0, 102),
            "enn_FastMlpNet 1.01\nenn_FastMlpNet version = 1.00 \n"
            "in nodes =     3\nhidden nodes = 4\nout nodes =    1\n");
  EXPECT_EQ(values(roundTrip(fast, esm_IO_BINARY).weights()),
            values(fast.weights()));
  // Text keeps the printed digits and not every bit, so the count is checked here and the values
  // in binary above.
  EXPECT_EQ(roundTrip(fast, esm_IO_ASCII).weights().size(), 21);
  // A stored perceptron reads as its fast form.
  EXPECT_EQ(values(readText<enn_FastMlpNet>(text(net, esm_IO_BINARY),
                                            esm_IO_BINARY)
                       .weights()),
            values(fast.weights()));
  EXPECT_EQ(readText<enn_FastMlpNet>(text(net)).weights().size(), 21);
  EXPECT_EQ(errorText([] {
              readText<enn_FastMlpNet>("enn_BoostedClassifier 1.01\n");
            }),
            "ert_Error esm_InStream& enn_FastMlpNet::read( esm_InStream& inA "
            "): cannot read object 'enn_BoostedClassifier'");
  // A 3-4-1 net needs 21 weights and the data holds 2, which would let recall read past the end of
  // the array.
  EXPECT_NE(errorText([] {
              readText<enn_FastMlpNet>(
                  "enn_FastMlpNet 1.01\nenn_FastMlpNet version = 1.00 \n"
                  "in nodes = 3\nhidden nodes = 4\nout nodes = 1\n"
                  "weight arr = ebs_FloatArr size = 2 ( 1, 2 )\n");
            }).find("2 weights do not fit in nodes 3, hidden nodes 4, out "
                    "nodes 1"),
            std::string::npos);
}

TEST(EnnMlpNet, Paint) {
  enn_init();
  kernel_testing::RecordingGraphics g(100, 80);
  enn_MlpNode node;
  node.weightArrE = arr({3.0f, 4.0f});
  node.thresholdE = 1.0f;
  node.paint(g, 0, 0, 14, 20);
  // Two frames and the middle line come first, then two lines per bar: x 4 and 5 for the first
  // weight, 6 and 7 for the second, 9 and 10 for the threshold. The weight bars fill the 10 pixels
  // above the middle line, the threshold bar 2 of them.
  EXPECT_EQ(g.calls, (std::vector<std::string>{
                         "rect 0 0 14 20", "rect 1 1 12 18", "line 0 10 14 10",
                         "line 4 0 4 10", "line 5 0 5 10", "line 6 0 6 10",
                         "line 7 0 7 10", "line 9 8 9 10", "line 10 8 10 10"}));

  // Bars past the int32 range are clamped to the area.
  enn_MlpNode huge;
  huge.weightArrE = arr({-1e30f});
  g.calls.clear();
  huge.paint(g, 0, 48, 14, 20, 1.0f, 0.0f);
  // Index 3 is the first bar line, after two frames and the middle line. The area spans y 48 to 68
  // with its middle at 58, so a huge negative weight ends at the lower edge, 68.
  EXPECT_EQ(g.calls[3], "line 4 68 4 58");

  // Zero weights give an infinite scale; the drawing stays defined.
  enn_MlpLayer zero;
  zero.inNodes(2);
  zero.outNodes(2);
  zero.allocate();
  g.calls.clear();
  zero.paint(g, 0, 0);
  // Two nodes share the width of 100, 50 pixels each, over the full height of 80.
  EXPECT_EQ(g.calls[0], "rect 0 0 50 80");
  // For each of the two nodes, 3 calls for frames and middle line, then 3 bars (two weights and
  // the threshold) of 11 lines: 36 calls, 72 in total.
  EXPECT_EQ(g.calls.size(), 2u * (3 + 3 * 11));

  g.calls.clear();
  enn_MlpNet().paint(g, 0, 0);
  enn_FastMlpNet().paint(g, 0, 0);
  EXPECT_TRUE(g.calls.empty());
  enn_MlpNet net = net341();
  net.randomize(3);
  net.paint(g, 0, 0, 100, 80);
  // Two layers split the height of 80 into bands of 40, and the four nodes of the first layer
  // split the width of 100 into 25 each.
  EXPECT_EQ(g.calls[0], "rect 0 0 25 40");
  EXPECT_EQ(g.calls.back().substr(0, 5), "line ");
}

// Stored data that would make recall or learning read out of bounds, or
// allocate for counts the data does not hold, is refused while reading.
TEST(EnnMlpNet, InconsistentStoredFormsAreRefused) {
  enn_init();
  struct Case {
    const char* what;
    std::string bytes;
    esm_IOType kind;
    const char* error;
  };
  // The binary form of an empty layer ends in three int32 values, 12 bytes in all. Replacing them
  // gives a node count that contradicts the output count while the header stays valid.
  std::string layerBin = text(enn_MlpLayer(), esm_IO_BINARY);
  // Header and version, then in 2, out 3 and a count of 2 nodes.
  layerBin.resize(layerBin.size() - 12);
  const int32 counts[3] = {2, 3, 2};
  layerBin.append(reinterpret_cast<const char*>(counts), sizeof(counts));
  const Case cases[] = {
      {"negative layer counts",
       "enn_MlpLayer 1.02  innodes = -1 outnodes = 2 prenatal\n", esm_IO_ASCII,
       "negative node count (innodes -1, outnodes 2)"},
      {"node count neither 0 nor outnodes", layerBin, esm_IO_BINARY,
       "2 nodes stored for outnodes 3"},
      {"negative net inputs",
       "enn_MlpNet 1.01\n1.01\ninnodes = -3\nend_of_list\n", esm_IO_ASCII,
       "negative innodes -3"},
      {"negative fast counts",
       "enn_FastMlpNet 1.01\nenn_FastMlpNet version = 1.00 \nin nodes = -1\n"
       "hidden nodes = 1\nout nodes = 1\n"
       "weight arr = ebs_FloatArr size = 1 ( 1 )\n",
       esm_IO_ASCII, "1 weights do not fit in nodes -1, hidden nodes 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteInStream in(c.bytes, c.kind);
    ebs_ObjectPtr object;
    // Loading through the generic pointer picks the class from the stored name, so one loop covers
    // layers, nets and fast nets.
    const std::string error = errorText([&] { object.load(in); });
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }

  // Batch learning needs a sample and a reference for every weight.
  enn_MlpNode node;
  node.weightArrE = arr({1.0f});
  ebs_FloatArrArr one;
  one.size(1, false);
  one.arrPtrE[0] = arr({1.0f});
  // Two weights ask for two samples. The set has one, so learning must stop before it reaches for
  // sample 1.
  EXPECT_EQ(errorText([&] {
              node.batchLearn(one, arr({1, 0}), arr({0.5f, 0.5f}),
                              enn_MlpLearnParam());
            }),
            "ert_Error float enn_MlpNode::batchLearn( ... ): 2 weights for 1 "
            "samples and 2 references");
}

// The seed corpus holds the stored forms of every creatable class: each
// reads, and each binary one is written back byte for byte.
TEST(EnnMlpNet, CorpusFormsReadAndBinaryOnesWriteBackTheSameBytes) {
  enn_init();
  DIR* dir = opendir(OW_NET_CORPUS_DIR);
  ASSERT_NE(dir, nullptr);
  int32 files = 0;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // Skips the entries for the directory itself and its parent, along with hidden files.
    if (name[0] == '.') continue;
    SCOPED_TRACE(name);
    ++files;
    std::ifstream file(std::string(OW_NET_CORPUS_DIR) + "/" + name,
                       std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // The length test comes first because size() - 4 is unsigned and would wrap for a shorter
    // name, making substr throw.
    const bool binary =
        name.size() > 4 && name.substr(name.size() - 4) == ".bin";
    const esm_IOType kind = binary ? esm_IO_BINARY : esm_IO_ASCII;
    ByteInStream in(bytes.str(), kind);
    ebs_ObjectPtr object;
    EXPECT_EQ(errorText([&] { object.load(in); }), "no error");
    ASSERT_FALSE(object.isNull());
    if (binary) {
      // Holds for files already in the form that writing produces; a binary file in an older form
      // would read but not compare equal.
      EXPECT_EQ(text(*object, kind), bytes.str());
    }
  }
  closedir(dir);
  // Keeps the test from passing on an empty or incomplete directory, where the loop would check
  // little or nothing.
  EXPECT_GE(files, 16);
}

}  // namespace
