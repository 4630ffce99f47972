/*
 * Exercises TfLiteInterpreterWrapper against a real two-node TFLite graph and a fake delegate
 * whose failures can be switched on and off. TFLite calls its kernels through plain function
 * pointers, so the fake's state and the node 0 hook are reached through two globals that the
 * fixture points at its own members for the length of a test. A typical test registers the fake
 * plugin, initialises the wrapper, then resizes or invokes it. It judges the outcome by the fake's
 * counters, the number of graph builds and resizes, the recorded analytics events and the captured
 * log lines.
 */
#include "mobile_acceleration/support_library/tflite_interpreter_wrapper.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/logging.h"
#include "base/logging_testing.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mobile_acceleration/support_library/acceleration.pb.h"
#include "mobile_acceleration/support_library/analytics_testing.h"
#include "tflite/c/common.h"
#include "tflite/delegates/delegate_registry.h"
#include "tflite/interpreter.h"
#include "util/time/simulated_clock.h"

namespace acceleration {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::tflite::delegates::DelegatePluginInterface;
using ::tflite::delegates::DelegatePluginRegistry;
using ::tflite::delegates::TfLiteDelegatePtr;

// ---------------------------------------------------------------------------
// A two-node graph, input t0 -> node 0 -> t1 -> node 1 -> t2 output, each
// node doubling its input. A hook runs inside node 0 (to cancel mid-run).

std::function<void()>* g_node0_hook = nullptr;

// Serves as the prepare step of the plain kernels and, through DelegateKernelPrepare, of the
// delegate kernel. ResizeTensor takes ownership of the dimension array it is given, so it gets a
// copy; passing in.dims itself would leave two tensors owning one array.
TfLiteStatus ResizeOutputLikeInput(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor& in = context->tensors[node->inputs->data[0]];
  TfLiteTensor* out = &context->tensors[node->outputs->data[0]];
  return context->ResizeTensor(context, out, TfLiteIntArrayCopy(in.dims));
}

// Derives the element count from the byte size, so it works for whatever shape the last resize
// gave: 16 bytes make 4 floats. The output needs no check of its own because the prepare step gave
// it the input's shape.
TfLiteStatus DoubleInput(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor& in = context->tensors[node->inputs->data[0]];
  TfLiteTensor& out = context->tensors[node->outputs->data[0]];
  const size_t n = in.bytes / sizeof(float);
  for (size_t i = 0; i < n; ++i) out.data.f[i] = 2 * in.data.f[i];
  return kTfLiteOk;
}

// The unary plus turns the captureless lambda into a plain function pointer, which is what the
// invoke field holds and what lets it share a conditional expression with DoubleInput.
TfLiteRegistration DoubleRegistration(bool with_hook) {
  TfLiteRegistration r = {};
  r.prepare = ResizeOutputLikeInput;
  r.invoke = with_hook ? +[](TfLiteContext* context, TfLiteNode* node) {
    // The hook runs before the doubling, so a cancellation made in it arrives with the invocation
    // under way and node 1 still to come. Both the pointer and the function are tested because
    // calling an empty std::function throws.
    if (g_node0_hook != nullptr && *g_node0_hook) (*g_node0_hook)();
    return DoubleInput(context, node);
  }
                       : DoubleInput;
  return r;
}

// Returns the graph with shapes set but no tensors allocated, so the input must not be written
// until AllocateTensors has run on the result. All three tensors start with the shape {size}.
std::unique_ptr<tflite::Interpreter> BuildGraph(int size) {
  static const TfLiteRegistration first = DoubleRegistration(true);
  static const TfLiteRegistration second = DoubleRegistration(false);
  auto interpreter = std::make_unique<tflite::Interpreter>();
  tflite::Subgraph& g = interpreter->primary_subgraph();
  g.AddTensors(3);
  for (int t = 0; t < 3; ++t) {
    g.SetTensorParametersReadWrite(t, kTfLiteFloat32, "t", {size},
                                   TfLiteQuantization{});
  }
  // The order of these two calls fixes the node indices, and DelegatePrepare claims index 1, so
  // swapping them would hand the delegate the node that carries the hook.
  g.AddNodeWithParameters({0}, {1}, nullptr, 0, nullptr, &first);
  g.AddNodeWithParameters({1}, {2}, nullptr, 0, nullptr, &second);
  g.SetInputs({0});
  g.SetOutputs({2});
  return interpreter;
}

// ---------------------------------------------------------------------------
// A fake accelerator: its delegate claims node 1, and can be told to refuse
// the graph, to fail its kernel's preparation (allocation) or invocation, and
// to report an error number.

struct FakeAccelerator {
  // The three failure flags are read afresh in each callback, so a test can set one after
  // initialisation to make only a later step fail.
  bool fail_apply = false;
  bool fail_prepare = false;
  bool fail_invoke = false;
  int error_number = 0;
  // Counts attempts, including those turned down by fail_apply, because the increment comes before
  // that check.
  int applied = 0;
  // Raised in FakePlugin::Create and lowered in the deleter, so zero means the wrapper has let go
  // of each delegate it obtained.
  int delegates_alive = 0;
  // Follows the delegate kernel's init and free callbacks, so it equals the number of live
  // interpreters that have the delegate attached.
  int kernels_alive = 0;
  // Live kernels of each delegate.
  std::map<const TfLiteDelegate*, int> kernels_of;
  // Kernels still alive when a delegate was deleted (must stay 0).
  int kernels_outliving_delegate = 0;
};

// The plugin and kernel callbacks dereference this without a null check, so it must be set for as
// long as a delegate or an interpreter built with one exists.
FakeAccelerator* g_accelerator = nullptr;

// Runs as part of tensor allocation, which is why setting fail_prepare after a good initialisation
// makes the next resize fail rather than the delegation.
TfLiteStatus DelegateKernelPrepare(TfLiteContext* context, TfLiteNode* node) {
  if (g_accelerator->fail_prepare) return kTfLiteError;
  return ResizeOutputLikeInput(context, node);
}

// Does the same arithmetic as the processor kernel when it succeeds, so the expected outputs don't
// depend on which of the two ran node 1.
TfLiteStatus DelegateKernelInvoke(TfLiteContext* context, TfLiteNode* node) {
  if (g_accelerator->fail_invoke) return kTfLiteError;
  return DoubleInput(context, node);
}

// TFLite calls this when the delegate is applied to a graph. Returning an error here makes the
// whole application fail, before a delegate kernel exists.
TfLiteStatus DelegatePrepare(TfLiteContext* context, TfLiteDelegate* delegate) {
  ++g_accelerator->applied;
  if (g_accelerator->fail_apply) return kTfLiteError;
  TfLiteRegistration kernel = {};
  // For a delegate kernel, TFLite passes a TfLiteDelegateParams as the init buffer. The delegate
  // pointer returned here becomes the node's user data and comes back as the second argument of
  // free, which is how both callbacks count against the same delegate.
  kernel.init = [](TfLiteContext*, const char* buffer, size_t) -> void* {
    const auto* params = reinterpret_cast<const TfLiteDelegateParams*>(buffer);
    ++g_accelerator->kernels_alive;
    ++g_accelerator->kernels_of[params->delegate];
    return params->delegate;
  };
  kernel.free = [](TfLiteContext*, void* delegate) {
    --g_accelerator->kernels_alive;
    --g_accelerator->kernels_of[static_cast<TfLiteDelegate*>(delegate)];
  };
  kernel.prepare = DelegateKernelPrepare;
  kernel.invoke = DelegateKernelInvoke;
  // Only node 1 is claimed, which leaves node 0 on the processor and splits the graph into two
  // partitions. The list still belongs to this function after the call, so it is freed on success
  // and failure alike.
  TfLiteIntArray* nodes = TfLiteIntArrayCreate(1);
  nodes->data[0] = 1;
  const TfLiteStatus status = context->ReplaceNodeSubsetsWithDelegateKernels(
      context, kernel, nodes, delegate);
  TfLiteIntArrayFree(nodes);
  return status;
}

class FakePlugin : public DelegatePluginInterface {
 public:
  TfLiteDelegatePtr Create() override {
    auto* delegate = new TfLiteDelegate(TfLiteDelegateCreate());
    delegate->Prepare = DelegatePrepare;
    ++g_accelerator->delegates_alive;
    // The deleter still uses g_accelerator, so the wrapper must be destroyed before that pointer
    // is cleared. Looking up a delegate that never got a kernel, for instance after fail_apply,
    // yields zero and counts as no violation.
    return TfLiteDelegatePtr(delegate, [](TfLiteDelegate* d) {
      --g_accelerator->delegates_alive;
      if (g_accelerator->kernels_of[d] > 0) {
        ++g_accelerator->kernels_outliving_delegate;
      }
      delete d;
    });
  }
  // Returns the configured number whatever happened, so a test that wants to see it in an event
  // sets it before the failure.
  int GetDelegateErrno(TfLiteDelegate*) override {
    return g_accelerator->error_number;
  }
};

// Ignores the settings, which lets the same fake be registered under the Hexagon and the NNAPI
// plugin names.
std::unique_ptr<DelegatePluginInterface> MakeFakePlugin(
    const tflite::TFLiteSettings&) {
  return std::make_unique<FakePlugin>();
}

// ---------------------------------------------------------------------------

struct SettingsOptions {
  Delegate delegate = DELEGATE_NONE;
  // Takes effect for HEXAGON and NNAPI only; Settings drops it for other delegates.
  int cache = 0;
  bool fallback_compilation = false;
  bool fallback_execution = false;
};

// With DELEGATE_NONE the result has no tflite_settings at all and the other options are ignored.
// Settings({}) is therefore the processor-only configuration used throughout the tests.
Acceleration Settings(const SettingsOptions& o) {
  Acceleration acceleration;
  acceleration.mutable_model_identifier_for_statistics()->set_model_namespace(
      "ns");
  if (o.delegate == DELEGATE_NONE) return acceleration;
  TFLiteSettings* settings = acceleration.mutable_tflite_settings();
  settings->set_delegate(o.delegate);
  if (o.delegate == HEXAGON) {
    settings->mutable_hexagon_settings()->set_no_of_hexagon_instances_to_cache(
        o.cache);
  }
  // The fallback flags live in the NNAPI settings whichever delegate is chosen, so this message is
  // created for HEXAGON and GPU too. The cache size, in contrast, goes into the settings of the
  // delegate itself.
  NNAPIDelegateSettings* nnapi = settings->mutable_nnapi_settings();
  if (o.delegate == NNAPI) nnapi->set_no_of_nnapi_instances_to_cache(o.cache);
  if (o.fallback_compilation) {
    nnapi->mutable_fallback_settings()
        ->set_allow_automatic_fallback_on_compilation_error(true);
  }
  if (o.fallback_execution) {
    nnapi->mutable_fallback_settings()
        ->set_allow_automatic_fallback_on_execution_error(true);
  }
  return acceleration;
}

class WrapperTest : public ::testing::Test {
 protected:
  // Each test gets a new receiver under the namespace "ns", the one Settings writes, so event
  // counts start from zero.
  void SetUp() override {
    g_accelerator = &accelerator_;
    g_node0_hook = &hook_;
    receiver_ = new RecordingReceiver;
    AnalyticsReceiver::RegisterReceiver("ns", receiver_);
  }
  void TearDown() override {
    wrapper_.reset();  // before the accelerator it may still use
    // These checks mean something only once the wrapper is gone, since until then it may rightly
    // hold a delegate. The globals are cleared last because destroying the wrapper runs callbacks
    // that use them.
    EXPECT_EQ(accelerator_.kernels_outliving_delegate, 0);
    EXPECT_EQ(accelerator_.delegates_alive, 0);
    AnalyticsReceiver::ClearAllReceiversForTesting();
    g_node0_hook = nullptr;
    g_accelerator = nullptr;
  }

  // Each call builds a graph with a one-element input and is counted, which is how the tests tell
  // a rebuilt interpreter from one that was reused.
  TfLiteInterpreterWrapper::InterpreterInitializer Initializer() {
    return [this](std::unique_ptr<tflite::Interpreter>* slot) {
      ++initializer_calls_;
      *slot = BuildGraph(1);
      return absl::OkStatus();
    };
  }
  // Counts attempts before trying, and changes only the input shape; allocating the tensors
  // afterwards is left to the wrapper method that takes this function.
  TfLiteInterpreterWrapper::ResizeFunction Resize(int size) {
    return [this, size](tflite::Interpreter* interpreter) {
      ++resize_calls_;
      if (interpreter->ResizeInputTensor(interpreter->inputs()[0], {size}) !=
          kTfLiteOk) {
        return absl::InternalError("resize failed");
      }
      return absl::OkStatus();
    };
  }
  absl::Status Init(const Acceleration& acceleration) {
    return wrapper_->InitializeWithFallback(Initializer(), acceleration);
  }
  // Runs the graph on {1, 2, ...} and checks that it quadruples.
  void ExpectRuns() {
    // Fetches the interpreter anew because a fallback or a change of key can replace it. With two
    // elements the input {1, 2} becomes {2, 4} after node 0 and {4, 8} after node 1. A failed
    // ASSERT in here ends only this helper, and the calling test carries on.
    tflite::Interpreter* interpreter = wrapper_->interpreter();
    ASSERT_NE(interpreter, nullptr);
    TfLiteTensor* in = interpreter->input_tensor(0);
    const int n = static_cast<int>(in->bytes / sizeof(float));
    for (int i = 0; i < n; ++i) in->data.f[i] = static_cast<float>(i + 1);
    ASSERT_TRUE(wrapper_->InvokeWithoutFallback().ok());
    const TfLiteTensor* out = interpreter->output_tensor(0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(out->data.f[i], 4.0f * (i + 1));
  }

  FakeAccelerator accelerator_;
  std::function<void()> hook_;
  RecordingReceiver* receiver_ = nullptr;
  // Tests that need a second configuration assign a new wrapper, since initialisation is accepted
  // only once per object.
  std::unique_ptr<TfLiteInterpreterWrapper> wrapper_ =
      std::make_unique<TfLiteInterpreterWrapper>();
  int initializer_calls_ = 0;
  int resize_calls_ = 0;
};

// Without a delegate the whole graph is one processor partition. The second call must fail before
// it reaches the initializer, so the build count stays at 1 and the working interpreter is left
// alone.
TEST_F(WrapperTest, ProcessorOnlyInitialisationAndSecondCallRefused) {
  ASSERT_TRUE(Init(Settings({})).ok());
  EXPECT_EQ(initializer_calls_, 1);
  EXPECT_TRUE(wrapper_->ResizingIsFast());
  EXPECT_EQ(wrapper_->CountNumberOfPartitions(), 1);
  ExpectRuns();

  const absl::Status again = Init(Settings({}));
  EXPECT_EQ(again, absl::FailedPreconditionError(
                       "InitializeWithFallback already called"));
  EXPECT_EQ(initializer_calls_, 1);
}

// Defaults depend on whether a field is present, not on its value: an explicit timeout of 0 must
// survive although it equals the field's unset value, while the absent compilation timeout becomes
// 15000.
TEST_F(WrapperTest, DefaultsAreWrittenOnlyWhereAbsent) {
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);
  Acceleration acceleration = Settings({.delegate = HEXAGON});
  HangDetectionSettings* execution = acceleration.mutable_tflite_settings()
                                         ->mutable_execution_hang_detection();
  execution->set_timeout_ms(0);  // explicit: kept
  // Set before initialisation so that the compilation event already carries this model id.
  wrapper_->SetModelIdForLogging("fssd");
  ASSERT_TRUE(Init(acceleration).ok());
  EXPECT_FALSE(wrapper_->ResizingIsFast());

  // The compilation event carries the settings as the wrapper stored them.
  const std::vector<RecordingReceiver::Ended> ended = receiver_->ended();
  ASSERT_EQ(ended.size(), 1u);
  const TFLiteSettings& stored = ended[0].acceleration.tflite_settings();
  EXPECT_EQ(stored.compilation_hang_detection().behaviour(),
            HANG_DETECTION_NONE);
  EXPECT_EQ(stored.execution_hang_detection().behaviour(), HANG_DETECTION_NONE);
  EXPECT_EQ(stored.compilation_hang_detection().timeout_ms(), 15000);
  EXPECT_TRUE(stored.execution_hang_detection().has_timeout_ms());
  EXPECT_EQ(stored.execution_hang_detection().timeout_ms(), 0);
  EXPECT_EQ(ended[0].acceleration.model_identifier_for_statistics()
                .model()
                .model_id(),
            "fssd");
  EXPECT_EQ(wrapper_->ModelNamespace(), "ns");
  EXPECT_EQ(wrapper_->ModelID(), "fssd");

  // Without a delegate the execution timeout defaults to 1000.
  auto other = std::make_unique<TfLiteInterpreterWrapper>();
  // Neither hang detection message is set here, so the 1000 read back below can only be a
  // filled-in default.
  Acceleration nnapi = Settings({.delegate = NNAPI});
  DelegatePluginRegistry::Register nnapi_plugin("NnapiPlugin", MakeFakePlugin);
  ASSERT_TRUE(other->InitializeWithFallback(Initializer(), nnapi).ok());
  // Both wrappers report under "ns" to the same receiver, so the second wrapper's event is the
  // last one rather than the only one.
  EXPECT_EQ(receiver_->ended()
                .back()
                .acceleration.tflite_settings()
                .execution_hang_detection()
                .timeout_ms(),
            1000);
  EXPECT_EQ(other->ModelID(), "unknown_model_id");
}

// Builds the settings by hand because the Settings helper would fill in a namespace, and this test
// needs both namespace and model id missing.
TEST_F(WrapperTest, UnknownIdentityAndTheDelegationLogLine) {
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);
  Acceleration acceleration;
  acceleration.mutable_tflite_settings()->set_delegate(HEXAGON);
  acceleration.mutable_tflite_settings()
      ->mutable_hexagon_settings()
      ->set_no_of_hexagon_instances_to_cache(5);
  base::testing::ScopedLogCapture capture;
  ASSERT_TRUE(Init(acceleration).ok());
  std::vector<std::string> lines;
  // Filtering by tag keeps unrelated log lines out, so the exact match below also proves that the
  // delegation line is written just once.
  for (const base::LogRecord& r : capture.Records()) {
    if (r.tag == "acceleration") lines.push_back(r.message);
  }
  EXPECT_THAT(lines, ElementsAre("ModifyGraphWithDelegate model namespace: "
                                 "unknown_namespace model id: "
                                 "unknown_model_id accelerator name: "));
  // One partition is node 0 on the processor and the other is the delegate kernel that replaced
  // node 1.
  EXPECT_EQ(wrapper_->CountNumberOfPartitions(), 2);
  ExpectRuns();
}

// Repeating the same key must still resize when nothing is cached, so two calls give two resizes.
// Both act on the interpreter built at initialisation, hence one build and an unchanged pointer.
TEST_F(WrapperTest, WithoutCachingEveryResizeResizes) {
  ASSERT_TRUE(Init(Settings({})).ok());
  tflite::Interpreter* first = wrapper_->interpreter();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback("4", Resize(4)).ok());
  }
  EXPECT_EQ(resize_calls_, 2);
  EXPECT_EQ(initializer_calls_, 1);
  EXPECT_EQ(wrapper_->interpreter(), first);
  ExpectRuns();
  EXPECT_EQ(wrapper_->interpreter()->input_tensor(0)->bytes, 4 * sizeof(float));
}

// Walks through the three outcomes of asking for a key: it is already current, it is new, or it is
// cached. The counters separate them, because only a new key may resize and, after the first one,
// build.
TEST_F(WrapperTest, CacheReusesInterpretersByKey) {
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);
  ASSERT_TRUE(Init(Settings({.delegate = HEXAGON, .cache = 2})).ok());
  tflite::Interpreter* a = wrapper_->interpreter();

  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback("K1", Resize(2)).ok());
  EXPECT_EQ(wrapper_->interpreter(), a);  // the first key takes it over
  EXPECT_EQ(resize_calls_, 1);
  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback("K1", Resize(2)).ok());
  EXPECT_EQ(resize_calls_, 1);  // current key: nothing to do

  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback("K2", Resize(3)).ok());
  tflite::Interpreter* b = wrapper_->interpreter();
  EXPECT_NE(b, a);
  // One build at initialisation, taken over by K1, and one for K2.
  EXPECT_EQ(initializer_calls_, 2);
  ExpectRuns();

  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback("K1", Resize(2)).ok());
  EXPECT_EQ(wrapper_->interpreter(), a);
  EXPECT_EQ(initializer_calls_, 2);
  // The cached interpreter kept its shape of two floats, so returning to K1 needs no resize.
  EXPECT_EQ(wrapper_->interpreter()->input_tensor(0)->bytes, 2 * sizeof(float));
  ExpectRuns();
  EXPECT_EQ(accelerator_.applied, 2);  // one delegate, applied per build
}

// A key may be remembered only after its interpreter was resized and allocated. Otherwise a later
// request would count as answered while the interpreter still had the wrong shape.
TEST_F(WrapperTest, FailedResizeForAKeyIsRetriedAndNeverCached) {
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);
  ASSERT_TRUE(Init(Settings({.delegate = HEXAGON, .cache = 3})).ok());
  // Leaves the interpreter untouched and doesn't raise resize_calls_, so the counter moves only
  // when a genuine Resize function is called.
  auto refuse = [](tflite::Interpreter*) {
    return absl::InvalidArgumentError("no such size");
  };
  // Looks up the current interpreter at each call, since switching keys can change which one that
  // is.
  auto input_floats = [this] {
    return wrapper_->interpreter()->input_tensor(0)->bytes / sizeof(float);
  };
  ASSERT_TRUE(
      wrapper_->ResizeAndAllocateTensorsWithFallback("K1", Resize(2)).ok());

  // A new key whose interpreter could not be prepared: asking again tries
  // again instead of answering at once.
  EXPECT_FALSE(wrapper_->ResizeAndAllocateTensorsWithFallback("K2", refuse).ok());
  const int resizes = resize_calls_;
  ASSERT_TRUE(
      wrapper_->ResizeAndAllocateTensorsWithFallback("K2", Resize(3)).ok());
  EXPECT_GT(resize_calls_, resizes);
  EXPECT_EQ(input_floats(), 3u);
  ExpectRuns();

  // Nor does switching away put the unprepared interpreter in the cache.
  EXPECT_FALSE(wrapper_->ResizeAndAllocateTensorsWithFallback("K3", refuse).ok());
  ASSERT_TRUE(
      wrapper_->ResizeAndAllocateTensorsWithFallback("K1", Resize(2)).ok());
  EXPECT_EQ(input_floats(), 2u);
  // Had the unprepared K3 interpreter been cached, this would return it with the single float from
  // BuildGraph(1) instead of four.
  ASSERT_TRUE(
      wrapper_->ResizeAndAllocateTensorsWithFallback("K3", Resize(4)).ok());
  EXPECT_EQ(input_floats(), 4u);
  ExpectRuns();
}

// The method without fallback takes no key, so after it the wrapper can't claim that the current
// interpreter matches K1. The five-element shape stands out from K1's two and shows at once if a
// stale binding is used.
TEST_F(WrapperTest, ResizeOutsideTheCacheUnbindsTheCurrentKey) {
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);
  ASSERT_TRUE(Init(Settings({.delegate = HEXAGON, .cache = 3})).ok());
  auto input_floats = [this] {
    return wrapper_->interpreter()->input_tensor(0)->bytes / sizeof(float);
  };
  ASSERT_TRUE(
      wrapper_->ResizeAndAllocateTensorsWithFallback("K1", Resize(2)).ok());
  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithoutFallback(Resize(5)).ok());
  EXPECT_EQ(input_floats(), 5u);
  // The interpreter no longer has K1's shape: K1 is prepared again, now and
  // after a detour through another key.
  ASSERT_TRUE(
      wrapper_->ResizeAndAllocateTensorsWithFallback("K1", Resize(2)).ok());
  EXPECT_EQ(input_floats(), 2u);
  // Repeats the unkeyed resize and then leaves for K2. If the interpreter were stored under K1 on
  // the way out, the return to K1 would bring back five floats.
  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithoutFallback(Resize(5)).ok());
  ASSERT_TRUE(
      wrapper_->ResizeAndAllocateTensorsWithFallback("K2", Resize(3)).ok());
  ASSERT_TRUE(
      wrapper_->ResizeAndAllocateTensorsWithFallback("K1", Resize(2)).ok());
  EXPECT_EQ(input_floats(), 2u);
  ExpectRuns();
}

// The keys share one size, so only pointers and build counts can tell their interpreters apart.
// Four keys cost four builds, because K1 takes over the one from initialisation.
TEST_F(WrapperTest, FullCacheEvictsTheLeastRecentlyStored) {
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);
  ASSERT_TRUE(Init(Settings({.delegate = HEXAGON, .cache = 2})).ok());
  // Kept for comparing addresses only; entries of evicted interpreters may dangle and must not be
  // dereferenced.
  std::vector<tflite::Interpreter*> built;
  for (const char* key : {"K1", "K2", "K3", "K4"}) {
    ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback(key, Resize(2)).ok());
    built.push_back(wrapper_->interpreter());
  }
  EXPECT_EQ(initializer_calls_, 4);
  // Storing K3 when K4 arrived evicted K1 (cache: K3, K2); storing K4 now
  // evicts K2, and K3 comes back from the cache.
  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback("K3", Resize(2)).ok());
  EXPECT_EQ(wrapper_->interpreter(), built[2]);
  EXPECT_EQ(initializer_calls_, 4);
  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback("K1", Resize(2)).ok());
  EXPECT_EQ(initializer_calls_, 5);  // K1 had been evicted: rebuilt
  ExpectRuns();
}

// No plugin is registered here, so creating the delegate fails, and the message must name the
// build target for the chosen delegate.
TEST_F(WrapperTest, MissingPluginNamesTheTarget) {
  const absl::Status status = Init(Settings({.delegate = HEXAGON}));
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(),
              HasSubstr("delegate_plugin_ Could not create Hexagon delegate "
                        "plugin. Have you linked in the hexagon_plugin "
                        "target?"));
  auto gpu = std::make_unique<TfLiteInterpreterWrapper>();
  EXPECT_THAT(gpu->InitializeWithFallback(Initializer(),
                                          Settings({.delegate = GPU}))
                  .message(),
              HasSubstr("Could not create GPU delegate plugin. Have you "
                        "linked in the gpu_plugin target?"));
  // Both wrappers finish with an event even though no delegate was ever created.
  ASSERT_EQ(receiver_->ended().size(), 2u);
  EXPECT_EQ(receiver_->ended()[0].results.error_code[0],
            static_cast<int>(absl::StatusCode::kInternal));
}

// Both settings of the fake must precede Init, because the delegate is applied and its error
// number read during that call. Initialisation fails, but the wrapper must remain usable without
// the delegate.
TEST_F(WrapperTest, FailedDelegationWithoutFallbackDisablesDelegation) {
  DelegatePluginRegistry::Register plugin("NnapiPlugin", MakeFakePlugin);
  accelerator_.fail_apply = true;
  accelerator_.error_number = 42;
  const absl::Status status = Init(Settings({.delegate = NNAPI, .cache = 2}));
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(), HasSubstr("(status)==(kTfLiteOk)"));
  ASSERT_EQ(receiver_->ended().size(), 1u);
  EXPECT_EQ(receiver_->ended()[0].results.nnapi_error, 42);

  // The wrapper stays usable; the next interpreter it builds is
  // processor-only.
  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback("K1", Resize(2)).ok());
  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback("K2", Resize(2)).ok());
  // K1 takes over the interpreter left from the failed initialisation and K2 needs a second build.
  // The applied count stays at 1, so that second build never tried the delegate again.
  EXPECT_EQ(initializer_calls_, 2);
  EXPECT_EQ(accelerator_.applied, 1);
  EXPECT_EQ(wrapper_->CountNumberOfPartitions(), 1);
  ExpectRuns();
  // Events after the failure describe processor-only work.
  EXPECT_FALSE(receiver_->ended().back().acceleration.has_tflite_settings());
}

// With compilation fallback allowed, the same refusal turns into a successful initialisation, and
// the single event tells both halves of the story.
TEST_F(WrapperTest, FailedDelegationWithFallbackRunsOnTheProcessor) {
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);
  accelerator_.fail_apply = true;
  base::testing::ScopedLogCapture capture;
  ASSERT_TRUE(
      Init(Settings({.delegate = HEXAGON, .fallback_compilation = true})).ok());
  EXPECT_THAT(capture.Messages(google::ERROR),
              Contains("ModifyGraphWithDelegate failed, calling "
                       "AllocateTensors()"));
  ASSERT_EQ(receiver_->ended().size(), 1u);
  const EventResults results = receiver_->ended()[0].results;
  EXPECT_TRUE(results.fallback_happened);
  // The first entry holds the outcome of the delegated attempt and the second that of the retry on
  // the processor, where 0 is the OK code.
  EXPECT_EQ(results.error_code[0], static_cast<int>(absl::StatusCode::kInternal));
  EXPECT_EQ(results.error_code[1], 0);
  EXPECT_EQ(wrapper_->CountNumberOfPartitions(), 1);
  ExpectRuns();
}

// The receiver vetoes acceleration, and the applied count of 0 shows that the delegate was never
// tried. To the caller this looks like any other failed delegation; the event and the warning give
// the reason.
TEST_F(WrapperTest, RefusalBecauseOfEarlierCrashes) {
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);
  receiver_->set_disable(true);
  base::testing::ScopedLogCapture capture;
  const absl::Status status = Init(Settings({.delegate = HEXAGON}));
  EXPECT_THAT(status.message(), HasSubstr("(status)==(kTfLiteOk)"));
  EXPECT_THAT(capture.Messages(google::WARNING),
              Contains("Disabling acceleration because of possible previous "
                       "crashes"));
  EXPECT_EQ(accelerator_.applied, 0);
  ASSERT_EQ(receiver_->ended().size(), 1u);
  EXPECT_TRUE(receiver_->ended()[0].results.disabled_due_to_crashes);
}

// Runs the same allocation failure twice: without fallback it reaches the caller as an error, with
// fallback the wrapper rebuilds without the delegate and succeeds.
TEST_F(WrapperTest, AllocationFailureOnResize) {
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);
  {
    ASSERT_TRUE(Init(Settings({.delegate = HEXAGON})).ok());
    accelerator_.fail_prepare = true;
    const absl::Status status =
        wrapper_->ResizeAndAllocateTensorsWithFallback("4", Resize(4));
    EXPECT_THAT(status.message(), HasSubstr("(status)==(kTfLiteOk)"));
  }
  // Must be cleared before the next initialisation, which has to succeed with the delegate
  // attached so that the later resize is the step that fails.
  accelerator_.fail_prepare = false;
  wrapper_ = std::make_unique<TfLiteInterpreterWrapper>();
  ASSERT_TRUE(
      Init(Settings({.delegate = HEXAGON, .fallback_compilation = true})).ok());
  accelerator_.fail_prepare = true;
  base::testing::ScopedLogCapture capture;
  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback("4", Resize(4)).ok());
  EXPECT_THAT(capture.Messages(google::ERROR),
              Contains("AllocateTensors failed, recreating interpreter without "
                       "delegation and retrying."));
  EXPECT_EQ(wrapper_->CountNumberOfPartitions(), 1);
  // Falling back releases the delegate for good, and the replacement interpreter must have been
  // resized again, since the initializer only builds it with one element.
  EXPECT_EQ(accelerator_.delegates_alive, 0);
  ExpectRuns();
  EXPECT_EQ(wrapper_->interpreter()->input_tensor(0)->bytes, 4 * sizeof(float));
}

// The fallback half needs the prepare callback: the retry runs on a new interpreter whose input is
// not filled in, so the callback has to write the 3 again.
TEST_F(WrapperTest, InvocationFailure) {
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);
  ASSERT_TRUE(Init(Settings({.delegate = HEXAGON})).ok());
  accelerator_.fail_invoke = true;
  EXPECT_THAT(wrapper_->InvokeWithoutFallback().message(),
              HasSubstr("(status)==(kTfLiteOk)"));
  auto prepare = [](tflite::Interpreter* interpreter) {
    interpreter->input_tensor(0)->data.f[0] = 3;
    return absl::OkStatus();
  };
  EXPECT_THAT(wrapper_->InvokeWithFallback(prepare).message(),
              HasSubstr("(status)==(kTfLiteOk)"));

  wrapper_ = std::make_unique<TfLiteInterpreterWrapper>();
  ASSERT_TRUE(
      Init(Settings({.delegate = HEXAGON, .fallback_execution = true})).ok());
  base::testing::ScopedLogCapture capture;
  ASSERT_TRUE(wrapper_->InvokeWithFallback(prepare).ok());
  EXPECT_THAT(capture.Messages(google::ERROR),
              Contains("Invoke() failed with delegation, recreating "
                       "interpreter without delegation and retrying"));
  // The 3 becomes 6 after node 0 and 12 after node 1, now both on the processor.
  EXPECT_EQ(wrapper_->interpreter()->output_tensor(0)->data.f[0], 12.0f);
  EXPECT_EQ(wrapper_->CountNumberOfPartitions(), 1);
  const EventResults results = receiver_->ended().back().results;
  EXPECT_TRUE(results.fallback_happened);
}

// Covers the execution fallback first and the compilation fallback second. An equal address
// doesn't prove an equal interpreter here, so the wrapper can't detect a rebuild by comparing
// pointers.
TEST_F(WrapperTest, FallbackRebuildsWithAnInitializerThatEmptiesTheSlotFirst) {
  // Interpreter builders empty the slot before building, so the new
  // interpreter often takes the old one's address.
  auto reset_first = [this](std::unique_ptr<tflite::Interpreter>* slot) {
    ++initializer_calls_;
    // Destroys the delegated interpreter inside the initializer, so the delegate has to be alive
    // still at this moment.
    slot->reset();
    *slot = BuildGraph(1);
    return absl::OkStatus();
  };
  auto prepare = [](tflite::Interpreter* interpreter) {
    interpreter->input_tensor(0)->data.f[0] = 3;
    return absl::OkStatus();
  };
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);

  ASSERT_TRUE(wrapper_
                  ->InitializeWithFallback(
                      reset_first, Settings({.delegate = HEXAGON,
                                             .fallback_execution = true}))
                  .ok());
  accelerator_.fail_invoke = true;
  ASSERT_TRUE(wrapper_->InvokeWithFallback(prepare).ok());
  ASSERT_NE(wrapper_->interpreter(), nullptr);
  EXPECT_EQ(wrapper_->interpreter()->output_tensor(0)->data.f[0], 12.0f);
  EXPECT_EQ(accelerator_.delegates_alive, 0);

  // Cleared so that in the second half the allocation is the only step that fails.
  accelerator_.fail_invoke = false;
  wrapper_ = std::make_unique<TfLiteInterpreterWrapper>();
  ASSERT_TRUE(wrapper_
                  ->InitializeWithFallback(
                      reset_first, Settings({.delegate = HEXAGON,
                                             .fallback_compilation = true}))
                  .ok());
  accelerator_.fail_prepare = true;
  ASSERT_TRUE(
      wrapper_->ResizeAndAllocateTensorsWithFallback("4", Resize(4)).ok());
  ASSERT_NE(wrapper_->interpreter(), nullptr);
  EXPECT_EQ(accelerator_.delegates_alive, 0);
  ExpectRuns();
}

// An interpreter's kernels refer to the delegate they were built with, so falling back has to
// destroy the cached interpreters as well as the current one, and all of them before the delegate.
TEST_F(WrapperTest, CachedInterpretersNeverOutliveTheDelegate) {
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);
  ASSERT_TRUE(Init(Settings(
                       {.delegate = HEXAGON, .cache = 3,
                        .fallback_execution = true}))
                  .ok());
  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback("K1", Resize(2)).ok());
  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback("K2", Resize(2)).ok());
  EXPECT_EQ(accelerator_.kernels_alive, 2);  // K1 cached, K2 current

  accelerator_.fail_invoke = true;
  ASSERT_TRUE(wrapper_
                  ->InvokeWithFallback([](tflite::Interpreter*) {
                    return absl::OkStatus();
                  })
                  .ok());
  // The delegate is gone, and with it every interpreter built with it.
  EXPECT_EQ(accelerator_.delegates_alive, 0);
  EXPECT_EQ(accelerator_.kernels_alive, 0);
  // The two zero counts above would also hold if the delegate had been deleted first; this one
  // checks the order.
  EXPECT_EQ(accelerator_.kernels_outliving_delegate, 0);

  // K1 is rebuilt on the processor instead of coming back from the cache.
  const int before = initializer_calls_;
  // The key was cached before the fallback, so exactly one more build shows that its old entry was
  // dropped, and the single partition shows that the new interpreter has no delegate.
  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithFallback("K1", Resize(2)).ok());
  EXPECT_EQ(initializer_calls_, before + 1);
  EXPECT_EQ(wrapper_->CountNumberOfPartitions(), 1);
  ExpectRuns();
}

// Cancellation applies to the run in progress and must not stick: it is neither carried into a
// later run nor left behind by a cancelled one.
TEST_F(WrapperTest, CancellationStopsAnInvocationInProgressOnly) {
  ASSERT_TRUE(Init(Settings({})).ok());
  wrapper_->Cancel();  // before the invocation: cleared by it
  ExpectRuns();

  // Runs inside node 0, which guarantees that Cancel arrives during the invocation without needing
  // a second thread.
  hook_ = [this] { wrapper_->Cancel(); };
  EXPECT_EQ(wrapper_->InvokeWithoutFallback(), absl::CancelledError(""));
  EXPECT_EQ(wrapper_->InvokeWithFallback([](tflite::Interpreter*) {
    return absl::OkStatus();
  }),
            absl::CancelledError(""));
  // Empties the function, so the following run is not cancelled.
  hook_ = nullptr;
  ExpectRuns();
  const std::vector<RecordingReceiver::Ended> ended = receiver_->ended();
  // The last event belongs to the final ExpectRuns, so the one before it is the cancelled
  // InvokeWithFallback.
  EXPECT_EQ(ended[ended.size() - 2].results.error_code[0],
            static_cast<int>(absl::StatusCode::kCancelled));
}

// Cancel() comes from other threads while the owner builds interpreters and
// attaches or releases the delegate; the thread sanitizer checks that the
// two never touch the same state unguarded.
TEST_F(WrapperTest, CancelFromAnotherThreadWhileTheDelegateChanges) {
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);
  // Both threads log, and every log line converts local time, which makes
  // the C library re-read the time zone under a lock the sanitizer cannot
  // see, unless TZ names the zone it already read. Name the default zone
  // and read it here, before the second thread exists.
  setenv("TZ", ":/etc/localtime", /*overwrite=*/0);
  // Has to come after the variable is set, since it is this call that reads it.
  tzset();
  std::atomic<bool> stop{false};
  std::atomic<int> cancels{0};
  // The thread reads wrapper_ without a lock, so that pointer must not be reassigned until it has
  // been joined.
  std::thread canceller([&] {
    while (!stop.load()) {
      wrapper_->Cancel();
      cancels.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // The first increment seen may come from a Cancel that began before the snapshot, so waiting for
  // three guarantees at least two complete calls in the current phase.
  auto wait_for_cancels = [&] {
    const int seen = cancels.load();
    while (cancels.load() < seen + 3) std::this_thread::yield();
  };
  wait_for_cancels();
  // Attaches the delegate, then drops it when the allocation for a new size
  // fails and the wrapper falls back to the processor.
  const absl::Status initialised = Init(
      Settings({.delegate = HEXAGON, .fallback_compilation = true}));
  wait_for_cancels();
  accelerator_.fail_prepare = true;
  const absl::Status resized =
      wrapper_->ResizeAndAllocateTensorsWithFallback("4", Resize(4));
  wait_for_cancels();
  stop.store(true);
  // Joining comes before the assertions. An ASSERT that returned early with the thread still
  // joinable would end the process in the std::thread destructor.
  canceller.join();
  ASSERT_TRUE(initialised.ok()) << initialised;
  ASSERT_TRUE(resized.ok()) << resized;
  EXPECT_EQ(accelerator_.delegates_alive, 0);
  ExpectRuns();
}

// Errors from the caller's own functions are compared whole, code and message, so wrapping them in
// an internal error would fail the test. They also leave the wrapper fit for further use.
TEST_F(WrapperTest, CallerErrorsComeBackUnchanged) {
  ASSERT_TRUE(Init(Settings({})).ok());
  const absl::Status bad = absl::InvalidArgumentError("no such size");
  EXPECT_EQ(wrapper_->ResizeAndAllocateTensorsWithFallback(
                "x", [&](tflite::Interpreter*) { return bad; }),
            bad);
  EXPECT_EQ(wrapper_->InvokeWithFallback(
                [&](tflite::Interpreter*) { return bad; }),
            bad);
  ASSERT_TRUE(wrapper_->ResizeAndAllocateTensorsWithoutFallback(Resize(5)).ok());
  ExpectRuns();

  auto failing = std::make_unique<TfLiteInterpreterWrapper>();
  EXPECT_EQ(failing->InitializeWithFallback(
                [&](std::unique_ptr<tflite::Interpreter>*) { return bad; },
                Settings({})),
            bad);
}

// The validation error arrives as kInternal with the original message embedded, although
// CheckHangDetectionSupport itself returns an invalid-argument status. Zero initializer calls show
// that the check precedes any building.
TEST_F(WrapperTest, UnsupportedHangSettingsAreRefusedBeforeBuilding) {
  Acceleration acceleration = Settings({});
  acceleration.mutable_tflite_settings()
      ->mutable_execution_hang_detection()
      ->set_behaviour(HANG_DETECTION_ABANDON_THREAD);
  const absl::Status status = Init(acceleration);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(),
              HasSubstr("CheckHangDetectionSupport(acceleration) returned "));
  EXPECT_THAT(status.message(),
              HasSubstr("Requested HANG_DETECTION_ABANDON_THREAD for "
                        "execution, which is not (yet) supported"));
  EXPECT_EQ(initializer_calls_, 0);
}

// Stalls node 0 until the watchdog has reported, which proves that the report comes from a running
// invocation and not from its completion.
TEST_F(WrapperTest, ExecutionHangIsReportedWhileTheInvocationRuns) {
  DelegatePluginRegistry::Register plugin("HexagonPlugin", MakeFakePlugin);
  util::SimulatedClock clock;
  // The simulated clock makes the deadline pass only when the hook advances it, so a slow machine
  // can't trigger the 5 ms timeout by itself.
  wrapper_ = std::make_unique<TfLiteInterpreterWrapper>("ns", &clock);
  Acceleration acceleration = Settings({.delegate = HEXAGON});
  HangDetectionSettings* execution = acceleration.mutable_tflite_settings()
                                         ->mutable_execution_hang_detection();
  execution->set_behaviour(HANG_DETECTION_LOG_ONLY);
  execution->set_timeout_ms(5);
  ASSERT_TRUE(Init(acceleration).ok());

  bool reported = false;
  hook_ = [&] {
    // Moves 10 ms forward, past the 5 ms limit. The watchdog thread still needs real time to wake
    // up, so the loop polls for up to 2000 times 10 ms, about 20 seconds, before giving up.
    clock.AdvanceTime(absl::Milliseconds(10));
    for (int i = 0; i < 2000 && receiver_->hangs().empty(); ++i) {
      absl::SleepFor(absl::Milliseconds(10));
    }
    // Recorded inside the hook, because a hang seen only after the invocation could equally come
    // from the late-completion report.
    reported = !receiver_->hangs().empty();
  };
  ASSERT_TRUE(wrapper_->InvokeWithoutFallback().ok());
  hook_ = nullptr;
  EXPECT_TRUE(reported);
  // One report in total: after the watchdog thread has fired, stopping the watch adds no second
  // one for the late completion.
  ASSERT_EQ(receiver_->hangs().size(), 1u);
  EXPECT_FALSE(receiver_->hangs()[0].crash);
  EXPECT_EQ(receiver_->hangs()[0].timeout_ms, 5);
}

}  // namespace
}  // namespace acceleration
