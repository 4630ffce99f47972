/*
 * Runs small graphs through the interpreter and checks shapes, results and failure handling. Most
 * tests use a two-node graph, a convolution followed by RELU, whose weights make the expected
 * outputs easy to work out by hand. A graph is described on an OpTester, built, and then driven
 * through the interpreter it holds. The delegate tests hand the RELU node to a fake kernel that
 * counts its runs and can fail at a chosen stage; it finds its own state again through pointers
 * passed via the delegate and the node.
 */
#include "tflite/interpreter.h"

#include <atomic>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/testing/op_tester.h"

namespace tflite {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::OpTester;

TensorQuantization Q(float scale, int64_t zp) { return {{scale}, {zp}, 0}; }

// in [1,H,W,1] -> 3x3 stride-2 SAME conv (2 channels) -> RELU -> out.
void BuildConvRelu(OpTester* t, int h, int w) {
  int in = t->Input(TensorType_FLOAT32, {1, h, w, 1});
  // Channel 0 sums its 3x3 window; channel 1 negates the centre pixel, so positive input always
  // leaves RELU with zero there. Created second, the filter is tensor 1, an index the resize test
  // relies on.
  int f = t->Const<float>(TensorType_FLOAT32, {2, 3, 3, 1},
                          {1, 1, 1, 1, 1, 1, 1, 1, 1,  //
                           0, 0, 0, 0, -1, 0, 0, 0, 0});
  // (h + 1) / 2 is h / 2 rounded up, the SAME output size at stride 2: 4 gives 2, 7 gives 4, 9
  // gives 5.
  int mid = t->Tensor(TensorType_FLOAT32, {1, (h + 1) / 2, (w + 1) / 2, 2});
  int out = t->Output(TensorType_FLOAT32, {1, (h + 1) / 2, (w + 1) / 2, 2});
  // The -1 stands for an absent bias.
  t->writer().AddConv2D(in, f, -1, mid, Padding_SAME, 2, 2);
  t->writer().AddOperator(BuiltinOperator_RELU, {mid}, {out});
}

TEST(InterpreterTest, ResizeInputPropagatesShapesOnAllocate) {
  OpTester t;
  BuildConvRelu(&t, 4, 4);
  ASSERT_TRUE(t.Build()) << t.errors();
  Interpreter* interp = t.interpreter();
  EXPECT_THAT(t.OutputShape(0), ElementsAre(1, 2, 2, 2));
  ASSERT_EQ(interp->ResizeInputTensor(interp->inputs()[0], {1, 7, 9, 1}),
            kTfLiteOk);
  // Not ready until allocated again.
  EXPECT_EQ(interp->Invoke(), kTfLiteError);
  ASSERT_EQ(interp->AllocateTensors(), kTfLiteOk);
  EXPECT_THAT(t.OutputShape(0), ElementsAre(1, 4, 5, 2));
  EXPECT_EQ(interp->output_tensor(0)->bytes, 4u * 5 * 2 * sizeof(float));
  std::vector<float> x(63, 1.0f);
  t.SetInput<float>(0, x);
  ASSERT_EQ(interp->Invoke(), kTfLiteOk);
  std::vector<float> out = t.GetOutput<float>(0);
  // Top-left window covers 2x2 real pixels, an interior one 3x3.
  EXPECT_EQ(out[0], 4.0f);
  // Row 1, column 1, channel 0 of a 4x5x2 output is index 12; that window covers rows and columns
  // 1 to 3, all inside the image.
  EXPECT_EQ(out[(1 * 5 + 1) * 2], 9.0f);
  EXPECT_EQ(out[1], 0.0f);  // RELU of -1
}

TEST(InterpreterTest, ResizeRejectsConstantsAndBadIndices) {
  OpTester t;
  BuildConvRelu(&t, 4, 4);
  ASSERT_TRUE(t.Build());
  Interpreter* interp = t.interpreter();
  EXPECT_EQ(interp->ResizeInputTensor(1, {1, 2, 2, 1}), kTfLiteError);  // filter
  // An index outside the tensor list has to come back as an error, and so does a negative
  // dimension below.
  EXPECT_EQ(interp->ResizeInputTensor(99, {1}), kTfLiteError);
  EXPECT_EQ(interp->ResizeInputTensor(interp->inputs()[0], {1, -3, 2, 1}),
            kTfLiteError);
  EXPECT_EQ(interp->input_tensor(5), nullptr);
  EXPECT_EQ(interp->tensor(-1), nullptr);
}

TEST(InterpreterTest, InputReadInPlaceFromCallerMemory) {
  OpTester t;
  int in = t.Input(TensorType_UINT8, {1, 2, 2, 1}, Q(1.0f, 0));
  int f = t.Const<uint8_t>(TensorType_UINT8, {1, 1, 1, 1}, {2}, Q(1.0f, 0));
  int out = t.Output(TensorType_UINT8, {1, 2, 2, 1}, Q(1.0f, 0));
  // All scales are 1, so requantisation multiplies by 1 and each output is twice its pixel; 100
  // gives 200, still within uint8.
  t.writer().AddConv2D(in, f, -1, out, Padding_VALID, 1, 1);
  ASSERT_TRUE(t.Build()) << t.errors();
  std::vector<uint8_t> pixels = {1, 2, 3, 100};
  // The tensor now points into the vector, which must stay alive and must not reallocate until the
  // last Invoke.
  t.interpreter()->input_tensor(0)->data.raw =
      reinterpret_cast<char*>(pixels.data());
  ASSERT_EQ(t.interpreter()->Invoke(), kTfLiteOk);
  EXPECT_THAT(t.GetOutput<uint8_t>(0), ElementsAre(2, 4, 6, 200));
  // Only the caller's memory changes, with no new pointer set; 50 * 2 = 100 below shows that
  // Invoke reads the pixels afresh.
  pixels[0] = 50;
  ASSERT_EQ(t.interpreter()->Invoke(), kTfLiteOk);
  EXPECT_EQ(t.GetOutput<uint8_t>(0)[0], 100);
}

struct CancelState {
  std::atomic<int> polls{0};
  int cancel_after = 0;
};

// Returns true from call number cancel_after + 1 on: with cancel_after = 1 the first call gives 1
// > 1, false, and the second 2 > 1, true.
bool CheckCancelled(void* data) {
  auto* s = static_cast<CancelState*>(data);
  return ++s->polls > s->cancel_after;
}

TEST(InterpreterTest, CancellationIsPolledBetweenNodes) {
  OpTester t;
  BuildConvRelu(&t, 4, 4);
  ASSERT_TRUE(t.Build());
  CancelState state;
  state.cancel_after = 1;  // let the first node run, stop before the second
  t.interpreter()->SetCancellationFunction(&state, &CheckCancelled);
  EXPECT_EQ(t.interpreter()->Invoke(), kTfLiteError);
  EXPECT_EQ(state.polls, 2);
  EXPECT_THAT(t.errors(), HasSubstr("cancel"));
  // A later run without a cancellation request completes.
  state.polls = 0;
  state.cancel_after = 100;
  EXPECT_EQ(t.interpreter()->Invoke(), kTfLiteOk);
}

// A delegate that claims every RELU node and runs it itself, or fails in a
// chosen place.
struct FakeDelegate {
  enum Failure { kNone, kPrepare, kKernelPrepare, kKernelInvoke };
  Failure failure = kNone;
  int invocations = 0;
  TfLiteDelegate delegate = TfLiteDelegateCreate();

  FakeDelegate() {
    // The callbacks get back to this object through data_, so it must stay at one address while
    // the delegate is in use; a copy would still point to the original.
    delegate.data_ = this;
    delegate.Prepare = &Prepare;
  }
  static TfLiteStatus Prepare(TfLiteContext* context, TfLiteDelegate* d) {
    auto* self = static_cast<FakeDelegate*>(d->data_);
    // Fails before the graph has been touched, unlike kKernelPrepare, which fails once the
    // replacement is under way.
    if (self->failure == kPrepare) return kTfLiteError;
    TfLiteIntArray* plan;
    if (context->GetExecutionPlan(context, &plan) != kTfLiteOk) {
      return kTfLiteError;
    }
    // Indices are collected first because the size of the TfLiteIntArray has to be known when it
    // is created.
    std::vector<int> claimed;
    for (int i = 0; i < plan->size; ++i) {
      TfLiteNode* node;
      TfLiteRegistration* reg;
      context->GetNodeAndRegistration(context, plan->data[i], &node, &reg);
      if (reg->builtin_code == BuiltinOperator_RELU) claimed.push_back(plan->data[i]);
    }
    TfLiteIntArray* nodes = TfLiteIntArrayCreate(static_cast<int>(claimed.size()));
    for (size_t i = 0; i < claimed.size(); ++i) nodes->data[i] = claimed[i];
    TfLiteRegistration kernel = {};
    kernel.init = [](TfLiteContext*, const char* buffer, size_t) -> void* {
      // For a delegate kernel the init buffer is a TfLiteDelegateParams, not serialized options.
      // The pointer returned here becomes node->user_data in prepare and invoke.
      auto* params = reinterpret_cast<const TfLiteDelegateParams*>(buffer);
      return params->delegate->data_;
    };
    kernel.prepare = [](TfLiteContext*, TfLiteNode* node) {
      auto* self = static_cast<FakeDelegate*>(node->user_data);
      return self->failure == kKernelPrepare ? kTfLiteError : kTfLiteOk;
    };
    kernel.invoke = [](TfLiteContext* context, TfLiteNode* node) {
      auto* self = static_cast<FakeDelegate*>(node->user_data);
      if (self->failure == kKernelInvoke) return kTfLiteError;
      ++self->invocations;
      // Handles one input and one output, which is enough for a partition made of a single RELU.
      const TfLiteTensor& in = context->tensors[node->inputs->data[0]];
      TfLiteTensor& out = context->tensors[node->outputs->data[0]];
      for (size_t i = 0; i < in.bytes / sizeof(float); ++i) {
        out.data.f[i] = in.data.f[i] > 0 ? in.data.f[i] : 0;
      }
      return kTfLiteOk;
    };
    TfLiteStatus s = context->ReplaceNodeSubsetsWithDelegateKernels(
        context, kernel, nodes, d);
    // The status is kept first so that the array is freed on success and failure alike.
    TfLiteIntArrayFree(nodes);
    return s;
  }
};

// Counts runs of neighbouring nodes that share a delegate, null meaning none. Convolution (null)
// then RELU (fake) gives 2; an empty plan gives 1.
int CountPartitions(const Interpreter& interp) {
  int partitions = 1;
  bool first = true;
  const TfLiteDelegate* previous = nullptr;
  for (size_t s = 0; s < interp.subgraphs_size(); ++s) {
    const Subgraph* g = interp.subgraph(static_cast<int>(s));
    for (int node : g->execution_plan()) {
      const TfLiteDelegate* d = g->node_and_registration(node)->first.delegate;
      // Without `first`, a plan that opens with a delegated node would differ from the initial
      // null and be counted once too often.
      if (!first && d != previous) ++partitions;
      previous = d;
      first = false;
    }
  }
  return partitions;
}

TEST(DelegateTest, DelegateRunsClaimedNodesAndInterpreterStaysReady) {
  OpTester t;
  BuildConvRelu(&t, 4, 4);
  ASSERT_TRUE(t.Build());
  Interpreter* interp = t.interpreter();
  EXPECT_EQ(CountPartitions(*interp), 1);
  FakeDelegate fake;
  ASSERT_EQ(interp->ModifyGraphWithDelegate(&fake.delegate), kTfLiteOk);
  // The delegate's kernel takes the place of the one RELU, so the plan keeps two entries.
  ASSERT_EQ(interp->execution_plan().size(), 2u);
  EXPECT_EQ(interp->node_and_registration(interp->execution_plan()[0])
                ->first.delegate,
            nullptr);
  EXPECT_EQ(interp->node_and_registration(interp->execution_plan()[1])
                ->first.delegate,
            &fake.delegate);
  EXPECT_EQ(CountPartitions(*interp), 2);
  // No separate AllocateTensors is needed after delegation.
  t.SetInput<float>(0, std::vector<float>(16, 1.0f));
  ASSERT_EQ(interp->Invoke(), kTfLiteOk);
  EXPECT_EQ(fake.invocations, 1);
  std::vector<float> out = t.GetOutput<float>(0);
  // On a 4x4 input SAME pads only the bottom and right, so the first window holds nine real
  // pixels, not the four of the 7x9 case.
  EXPECT_EQ(out[0], 9.0f);
  EXPECT_EQ(out[1], 0.0f);
}

TEST(DelegateTest, FailuresRestoreTheGraphOrFailInvoke) {
  for (auto failure : {FakeDelegate::kPrepare, FakeDelegate::kKernelPrepare}) {
    OpTester t;
    BuildConvRelu(&t, 4, 4);
    ASSERT_TRUE(t.Build());
    FakeDelegate fake;
    fake.failure = failure;
    EXPECT_NE(t.interpreter()->ModifyGraphWithDelegate(&fake.delegate),
              kTfLiteOk);
    // One partition means that no delegated node was left behind by the failed attempt.
    EXPECT_EQ(CountPartitions(*t.interpreter()), 1);
    // The processor path still works after allocating again.
    ASSERT_EQ(t.interpreter()->AllocateTensors(), kTfLiteOk);
    EXPECT_EQ(t.interpreter()->Invoke(), kTfLiteOk);
  }
  OpTester t;
  BuildConvRelu(&t, 4, 4);
  ASSERT_TRUE(t.Build());
  FakeDelegate fake;
  // Here delegation itself succeeds and the error appears only when the kernel runs.
  fake.failure = FakeDelegate::kKernelInvoke;
  ASSERT_EQ(t.interpreter()->ModifyGraphWithDelegate(&fake.delegate), kTfLiteOk);
  EXPECT_EQ(t.interpreter()->Invoke(), kTfLiteError);
}

TEST(InterpreterTest, ThreadCountDoesNotChangeResults) {
  std::vector<float> results[2];
  int i = 0;
  for (int threads : {1, 4}) {
    OpTester t;
    BuildConvRelu(&t, 33, 17);
    ASSERT_TRUE(t.Build(threads));
    std::vector<float> x(33 * 17);
    // Values cycle through -3 to 3, so RELU meets both signs.
    for (size_t k = 0; k < x.size(); ++k) x[k] = static_cast<float>(k % 7) - 3;
    t.SetInput<float>(0, x);
    ASSERT_TRUE(t.Invoke());
    results[i++] = t.GetOutput<float>(0);
  }
  // Compared exactly, with no tolerance: the thread count may not change even the last bit.
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
}  // namespace tflite
