/*
 * Builds, resizes and invokes the TFLite interpreter of one model, moving the work to the
 * processor when a delegate fails and the settings allow it. InitializeWithFallback stores the
 * settings and the initializer; InitializeWithFallbackInner does the build and runs again for a
 * new cache key or after a failed delegated invocation. The resize function is kept as well, so a
 * rebuilt interpreter gets the same input shapes. Once delegation_disabled_ is set, later builds
 * stay on the processor. Interpreters marked as using the delegate must be gone before it is
 * released, which fixes the order of many steps here.
 */
#include "mobile_acceleration/support_library/tflite_interpreter_wrapper.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "base/logging.h"
#include "mobile_acceleration/support_library/acceleration_to_flatbuffer.h"
#include "mobile_acceleration/support_library/analytics.h"
#include "mobile_acceleration/support_library/compute_settings_generated.h"
#include "util/task/ret_check.h"
#include "util/task/status_macros.h"

namespace acceleration {
namespace {

constexpr char kUnknownNamespace[] = "unknown_namespace";
constexpr char kUnknownModelId[] = "unknown_model_id";
// Used only where the settings carry no timeout of their own: 15 seconds for compilation and 1
// second for execution.
constexpr int32_t kDefaultCompilationTimeoutMs = 15000;
constexpr int32_t kDefaultExecutionTimeoutMs = 1000;

// A requested delegate outside these three takes the plain processor path in
// InitializeWithFallbackInner, just as if none had been requested.
bool IsAccelerator(Delegate delegate) {
  return delegate == NNAPI || delegate == GPU || delegate == HEXAGON;
}

}  // namespace

TfLiteInterpreterWrapper::TfLiteInterpreterWrapper()
    : TfLiteInterpreterWrapper(kUnknownNamespace, util::Clock::RealClock()) {}

TfLiteInterpreterWrapper::TfLiteInterpreterWrapper(
    const std::string& model_namespace)
    : TfLiteInterpreterWrapper(model_namespace, util::Clock::RealClock()) {}

TfLiteInterpreterWrapper::TfLiteInterpreterWrapper(std::string model_namespace,
                                                   util::Clock* clock)
    : model_namespace_(std::move(model_namespace)),
      watchdog_(CreateWatchdog(clock)) {}

// Members are destroyed in reverse order of declaration, so the cached and current interpreters go
// before delegate_, which they may still point to. Keep delegate_ declared ahead of them in the
// header.
TfLiteInterpreterWrapper::~TfLiteInterpreterWrapper() = default;

Delegate TfLiteInterpreterWrapper::RequestedDelegate() const {
  return acceleration_.tflite_settings().delegate();
}

// A namespace in the settings wins over the one given to the constructor; an empty string counts
// as unset.
std::string TfLiteInterpreterWrapper::ModelNamespace() const {
  const std::string& ns =
      acceleration_.model_identifier_for_statistics().model_namespace();
  return ns.empty() ? model_namespace_ : ns;
}

std::string TfLiteInterpreterWrapper::ModelID() const {
  const std::string& id =
      acceleration_.model_identifier_for_statistics().model().model_id();
  return id.empty() ? default_model_id_ : id;
}

// An empty id falls back to the unknown-model constant. The id is written into acceleration_
// through ModelID(), so one already present there is kept: after "a", a call with "b" changes only
// the default, which InitializeWithFallback then applies if its settings name no model.
void TfLiteInterpreterWrapper::SetModelIdForLogging(
    const std::string& model_id) {
  default_model_id_ = model_id.empty() ? kUnknownModelId : model_id;
  const std::string id = ModelID();
  acceleration_.mutable_model_identifier_for_statistics()
      ->mutable_model()
      ->set_model_id(id);
}

bool TfLiteInterpreterWrapper::ResizingIsFast() const {
  return RequestedDelegate() == DELEGATE_NONE;
}

// Fills the gaps in acceleration_ so that later code can read it without checking for unset
// fields. Hang detection left at its default becomes off, so it must be asked for explicitly.
void TfLiteInterpreterWrapper::WriteDefaultsToAccelerationMember() {
  TFLiteSettings* settings = acceleration_.mutable_tflite_settings();
  HangDetectionSettings* compilation =
      settings->mutable_compilation_hang_detection();
  HangDetectionSettings* execution =
      settings->mutable_execution_hang_detection();
  if (compilation->behaviour() == HANG_DETECTION_DEFAULT) {
    compilation->set_behaviour(HANG_DETECTION_NONE);
  }
  if (execution->behaviour() == HANG_DETECTION_DEFAULT) {
    execution->set_behaviour(HANG_DETECTION_NONE);
  }
  // Tests presence rather than value, so a timeout explicitly set to 0 is kept and not replaced by
  // the default.
  if (!compilation->has_timeout_ms()) {
    compilation->set_timeout_ms(kDefaultCompilationTimeoutMs);
  }
  if (!execution->has_timeout_ms()) {
    execution->set_timeout_ms(kDefaultExecutionTimeoutMs);
  }
  const std::string ns = ModelNamespace();
  const std::string id = ModelID();
  InferenceToUseFor* identity =
      acceleration_.mutable_model_identifier_for_statistics();
  identity->set_model_namespace(ns);
  identity->mutable_model()->set_model_id(id);
}

// The callback belongs to one interpreter, so this has to run for each newly built one, or
// Cancel() would not reach it. All of them share the address of cancel_flag_, which stays valid
// because the wrapper can be neither copied nor moved.
void TfLiteInterpreterWrapper::SetTfLiteCancellation() {
  interpreter_->SetCancellationFunction(&cancel_flag_, [](void* flag) {
    return static_cast<CancelFlag*>(flag)->Get();
  });
}

absl::Status TfLiteInterpreterWrapper::InitializeWithFallback(
    InterpreterInitializer initializer, const Acceleration& acceleration) {
  if (initializer_) {
    return absl::FailedPreconditionError(
        "InitializeWithFallback already called");
  }
  // Comes before any member is changed, so settings rejected here leave the wrapper untouched and
  // the caller may try again with others.
  RET_CHECK_OK(CheckHangDetectionSupport(acceleration));

  acceleration_ = acceleration;
  WriteDefaultsToAccelerationMember();
  // From here on a further InitializeWithFallback is refused, even if the build below fails.
  initializer_ = std::move(initializer);
  // Copied after the defaults are written, so both versions carry the same namespace and model id.
  // Clearing the TFLite settings makes analytics report runs on the processor as having no
  // delegate.
  acceleration_without_delegate_ = acceleration_;
  acceleration_without_delegate_.clear_tflite_settings();

  // A size below 2 turns caching off, which is the case for GPU and for no delegate. An instance
  // count left unset in the settings reads as 0 and has the same effect.
  max_cache_size_ = 1;
  const TFLiteSettings& settings = acceleration_.tflite_settings();
  if (RequestedDelegate() == NNAPI) {
    max_cache_size_ = settings.nnapi_settings().no_of_nnapi_instances_to_cache();
  } else if (RequestedDelegate() == HEXAGON) {
    max_cache_size_ =
        settings.hexagon_settings().no_of_hexagon_instances_to_cache();
  }
  if (max_cache_size_ >= 2) interpreter_cache_.reserve(max_cache_size_);

  delegation_disabled_ = false;
  const FallbackSettings& fallback =
      settings.nnapi_settings().fallback_settings();
  fallback_on_compilation_error_ =
      fallback.allow_automatic_fallback_on_compilation_error();
  fallback_on_execution_error_ =
      fallback.allow_automatic_fallback_on_execution_error();
  return InitializeWithFallbackInner();
}

// Builds a new interpreter, applies the last resize function if there is one, then delegates or
// allocates. Each return after the event starts hands its status to the adaptor, so failures of
// the build and the resize are reported as part of the compilation too.
absl::Status TfLiteInterpreterWrapper::InitializeWithFallbackInner() {
  const bool delegating =
      !delegation_disabled_ && IsAccelerator(RequestedDelegate());
  AnalyticsAdaptor adaptor = AnalyticsAdaptor::StartCompilation(
      delegating ? acceleration_ : acceleration_without_delegate_);

  absl::Status result = BuildInterpreter();
  if (!result.ok()) return adaptor(result);
  SetTfLiteCancellation();
  if (resize_function_) {
    result = resize_function_(interpreter_.get());
    if (!result.ok()) return adaptor(result);
  }

  if (!delegating) {
    // The interpreter just built does not use the delegate, so it survives this call; only cached
    // interpreters that do are dropped.
    ReleaseDelegate();
    RET_CHECK_EQ(interpreter_->AllocateTensors(), kTfLiteOk)
        .With(std::ref(adaptor));
    return adaptor(absl::OkStatus());
  }

  LogModifyGraphWithDelegate(ModelNamespace(), ModelID(), "");
  // A delegate disabled because of crashes is given a failing status, so that it shares the path
  // of a delegate that failed to apply: fallback if allowed, an error otherwise.
  TfLiteStatus status = kTfLiteOk;
  if (AnalyticsReceiver::GetReceiver(ModelNamespace())
          ->ShouldDisableDueToCrashes(acceleration_)) {
    LOG(WARNING) << "Disabling acceleration because of possible previous "
                    "crashes";
    adaptor.DisabledDueToCrashes();
    status = kTfLiteDelegateError;
  } else {
    result = InitializeDelegate();
    if (!result.ok()) return adaptor(result);
    // Lives only to the end of this block, so the time limit covers applying the delegate but
    // neither creating it nor the fallback allocation below.
    ScopedHangDetector detector(watchdog_.get(), acceleration_,
                                ScopedHangDetector::Stage::kCompilation,
                                adaptor.GetEvent());
    status = interpreter_->ModifyGraphWithDelegate(delegate_.get());
  }

  if (status == kTfLiteOk) {
    // Delegation also prepared and allocated the graph.
    interpreter_uses_delegate_ = true;
    return adaptor(absl::OkStatus());
  }
  delegation_disabled_ = true;
  // Must be read before ReleaseDelegate, after which GetNnapiError returns 0.
  adaptor.SetNnapiError(GetNnapiError());
  // interpreter_uses_delegate_ is still false at this point, so the current interpreter is kept
  // and the fallback below allocates that same one without building another.
  ReleaseDelegate();
  if (fallback_on_compilation_error_) {
    adaptor.FallbackDidHappen(absl::InternalError(""));
    LOG(ERROR) << "ModifyGraphWithDelegate failed, calling AllocateTensors()";
    RET_CHECK_EQ(interpreter_->AllocateTensors(), kTfLiteOk)
        .With(std::ref(adaptor));
    return adaptor(absl::OkStatus());
  }
  // Without fallback a refused or failed delegate ends the call.
  RET_CHECK_EQ(status, kTfLiteOk).With(std::ref(adaptor));
  return adaptor(absl::OkStatus());
}

// Leaves a non-null interpreter on success. The caller still has to install the cancellation
// callback, resize the inputs and allocate the tensors.
absl::Status TfLiteInterpreterWrapper::BuildInterpreter() {
  // An interpreter that runs on the delegate is destroyed before the new one
  // is built rather than judged by its address afterwards: builders empty
  // the slot first, so the new interpreter may well take the old address.
  if (interpreter_uses_delegate_) {
    interpreter_.reset();
    interpreter_uses_delegate_ = false;
  }
  RETURN_IF_ERROR(initializer_(&interpreter_));
  if (interpreter_ == nullptr) {
    return absl::InternalError("The initializer built no interpreter");
  }
  return absl::OkStatus();
}

absl::Status TfLiteInterpreterWrapper::InitializeDelegate() {
  // One delegate serves all interpreters of this wrapper, so building for a second cache key
  // reuses it.
  if (delegate_) return absl::OkStatus();
  is_nnapi_delegate_ = false;
  const tflite::ComputeSettings* compute_settings =
      AccelerationProtoToTfliteFlatbuffer(&flatbuffer_builder_, acceleration_);
  const tflite::TFLiteSettings* tflite_settings =
      compute_settings->tflite_settings();
  const Delegate requested = RequestedDelegate();
  const char* plugin_name = nullptr;
  const char* missing_message = nullptr;
  switch (requested) {
    case HEXAGON:
      plugin_name = "HexagonPlugin";
      missing_message =
          "Could not create Hexagon delegate plugin. Have you linked in the "
          "hexagon_plugin target?";
      break;
    case GPU:
      plugin_name = "GpuPlugin";
      missing_message =
          "Could not create GPU delegate plugin. Have you linked in the "
          "gpu_plugin target?";
      break;
    case NNAPI:
      plugin_name = "NnapiPlugin";
      missing_message =
          "Could not create NNAPI delegate plugin. Have you linked in the "
          "nnapi_plugin target?";
      break;
    // InitializeWithFallbackInner calls this only for the three accelerators, so its calls do not
    // end up here.
    default:
      return absl::OkStatus();
  }
  delegate_plugin_ = tflite::delegates::DelegatePluginRegistry::CreateByName(
      plugin_name, *tflite_settings);
  RET_CHECK(delegate_plugin_) << missing_message;
  delegate_ = delegate_plugin_->Create();
  has_delegate_.store(static_cast<bool>(delegate_));
  if (requested == NNAPI) is_nnapi_delegate_ = true;
  return absl::OkStatus();
}

// Clears has_delegate_ before the delegate itself goes, and does nothing when no delegate is held.
// Read the NNAPI error first if it is needed.
void TfLiteInterpreterWrapper::ReleaseDelegate() {
  if (!delegate_) return;
  // Interpreters built with the delegate must never outlive it.
  interpreter_cache_.erase(
      std::remove_if(interpreter_cache_.begin(), interpreter_cache_.end(),
                     [](const CacheEntry& entry) {
                       // A slot without an interpreter is one whose interpreter was handed out as
                       // the current one. It stays, so that its key finds the same slot again when
                       // the interpreter is stored back.
                       return entry.interpreter != nullptr &&
                              entry.uses_delegate;
                     }),
      interpreter_cache_.end());
  if (interpreter_uses_delegate_) {
    interpreter_.reset();
    interpreter_uses_delegate_ = false;
  }
  has_delegate_.store(false);
  delegate_.reset();
  is_nnapi_delegate_ = false;
}

// Gives 0 unless a live NNAPI delegate exists, so 0 means either no error or nothing to ask.
int32_t TfLiteInterpreterWrapper::GetNnapiError() {
  if (is_nnapi_delegate_ && delegate_ && delegate_plugin_) {
    return delegate_plugin_->GetDelegateErrno(delegate_.get());
  }
  return 0;
}

// Moves the current interpreter into the cache and leaves interpreter_ null. The caller must then
// take another from the cache or build one.
void TfLiteInterpreterWrapper::StoreCurrentInterpreterToCache() {
  ++use_counter_;
  const int index = FindFromCache(current_cache_key_);
  if (index >= 0) {
    CacheEntry& entry = interpreter_cache_[index];
    entry.interpreter = std::move(interpreter_);
    entry.last_use = use_counter_;
    entry.uses_delegate = interpreter_uses_delegate_;
  } else if (static_cast<int32_t>(interpreter_cache_.size()) <
             max_cache_size_) {
    interpreter_cache_.push_back(CacheEntry{current_cache_key_,
                                            std::move(interpreter_),
                                            use_counter_,
                                            interpreter_uses_delegate_});
  } else {
    // Least recently stored; the first such entry on ties.
    auto victim = std::min_element(
        interpreter_cache_.begin(), interpreter_cache_.end(),
        [](const CacheEntry& a, const CacheEntry& b) {
          return a.last_use < b.last_use;
        });
    *victim = CacheEntry{current_cache_key_, std::move(interpreter_),
                         use_counter_, interpreter_uses_delegate_};
  }
  interpreter_uses_delegate_ = false;
}

// Also returns slots whose interpreter has been handed out, so callers that want to use it must
// check for null.
int TfLiteInterpreterWrapper::FindFromCache(const std::string& key) const {
  for (size_t i = 0; i < interpreter_cache_.size(); ++i) {
    if (interpreter_cache_[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

// With caching on, the current interpreter is either kept, stored or dropped according to its key,
// and then the wanted one comes from the cache, from a new build, or from resizing the interpreter
// still in place. The last happens for the first key after initialisation and for a retry whose
// interpreter survived.
absl::Status TfLiteInterpreterWrapper::ResizeAndAllocateTensorsWithFallback(
    const std::string& cache_key, ResizeFunction resize_function) {
  RET_CHECK(initializer_) << "InitializeWithFallback was not called";
  // Stored even if the key turns out to be ready, because a later rebuild after a failed
  // invocation applies it again. It must therefore match the shape that cache_key stands for and
  // stay callable after this method returns.
  resize_function_ = std::move(resize_function);

  if (max_cache_size_ < 2) return ResizeAndAllocateCurrentInterpreter();

  if (!current_cache_key_.empty()) {
    if (current_cache_key_ == cache_key && current_key_ready_) {
      return absl::OkStatus();
    }
    if (current_cache_key_ != cache_key) {
      if (current_key_ready_) {
        StoreCurrentInterpreterToCache();
      } else {
        // It failed to prepare for its key: never hand it out from the
        // cache as ready.
        interpreter_.reset();
        interpreter_uses_delegate_ = false;
      }
    }
  }
  const int index = FindFromCache(cache_key);
  if (index >= 0 && interpreter_cache_[index].interpreter != nullptr) {
    CacheEntry& entry = interpreter_cache_[index];
    // The slot stays in the cache with a null interpreter until StoreCurrentInterpreterToCache
    // fills it again, so the interpreter has one owner at a time.
    interpreter_ = std::move(entry.interpreter);
    interpreter_uses_delegate_ = entry.uses_delegate;
    current_cache_key_ = cache_key;
    current_key_ready_ = true;
    return absl::OkStatus();
  }
  current_cache_key_ = cache_key;
  // Until preparing succeeds, asking for the key again retries.
  current_key_ready_ = false;
  const absl::Status status = interpreter_ == nullptr
                                  ? InitializeWithFallbackInner()
                                  : ResizeAndAllocateCurrentInterpreter();
  current_key_ready_ = status.ok();
  return status;
}

absl::Status TfLiteInterpreterWrapper::ResizeAndAllocateCurrentInterpreter() {
  RET_CHECK(interpreter_ != nullptr) << "No interpreter to resize";

  // Runs before the analytics event starts, so a resize function that fails here is returned to
  // the caller without being recorded as a compilation.
  RETURN_IF_ERROR(resize_function_(interpreter_.get()));

  AnalyticsAdaptor adaptor = AnalyticsAdaptor::StartCompilation(
      delegate_ ? acceleration_ : acceleration_without_delegate_);
  TfLiteStatus status;
  {
    // Takes acceleration_ even when no delegate is in use, since the other copy has its TFLite
    // settings cleared and with them the hang limits.
    ScopedHangDetector detector(watchdog_.get(), acceleration_,
                                ScopedHangDetector::Stage::kCompilation,
                                adaptor.GetEvent());
    if (delegate_) LogModifyGraphWithDelegate(ModelNamespace(), ModelID(), "");
    status = interpreter_->AllocateTensors();
    adaptor.SetNnapiError(GetNnapiError());
  }
  if (status == kTfLiteOk) return adaptor(absl::OkStatus());
  if (!delegate_) {
    RET_CHECK_EQ(status, kTfLiteOk).With(std::ref(adaptor));
  }
  // Set even when fallback is not allowed, so that the next InitializeWithFallbackInner builds for
  // the processor.
  delegation_disabled_ = true;
  if (!fallback_on_compilation_error_) {
    RET_CHECK_EQ(status, kTfLiteOk).With(std::ref(adaptor));
  }
  adaptor.FallbackDidHappen(absl::InternalError(""));
  LOG(ERROR) << "AllocateTensors failed, recreating interpreter without "
                "delegation and retrying.";
  absl::Status built = BuildInterpreter();
  if (!built.ok()) return adaptor(built);
  SetTfLiteCancellation();
  built = resize_function_(interpreter_.get());
  if (!built.ok()) return adaptor(built);
  // Follows BuildInterpreter, which has already destroyed the failed interpreter and cleared
  // interpreter_uses_delegate_. The new one is therefore kept, while cached ones that use the
  // delegate are dropped.
  ReleaseDelegate();
  RET_CHECK_EQ(interpreter_->AllocateTensors(), kTfLiteOk)
      .With(std::ref(adaptor));
  return adaptor(absl::OkStatus());
}

absl::Status TfLiteInterpreterWrapper::ResizeAndAllocateTensorsWithoutFallback(
    ResizeFunction resize_function) {
  RET_CHECK(interpreter_ != nullptr) << "No interpreter to resize";
  resize_function_ = std::move(resize_function);
  // Whatever the outcome, the interpreter no longer holds the shape of its
  // cache key.
  current_key_ready_ = false;
  RETURN_IF_ERROR(resize_function_(interpreter_.get()));

  AnalyticsAdaptor adaptor = AnalyticsAdaptor::StartCompilation(acceleration_);
  TfLiteStatus status;
  {
    ScopedHangDetector detector(watchdog_.get(), acceleration_,
                                ScopedHangDetector::Stage::kCompilation,
                                adaptor.GetEvent());
    if (delegate_) LogModifyGraphWithDelegate(ModelNamespace(), ModelID(), "");
    status = interpreter_->AllocateTensors();
    adaptor.SetNnapiError(GetNnapiError());
  }
  RET_CHECK_EQ(status, kTfLiteOk).With(std::ref(adaptor));
  return adaptor(absl::OkStatus());
}

absl::Status TfLiteInterpreterWrapper::InvokeWithoutFallback() {
  RET_CHECK(interpreter_ != nullptr) << "No interpreter to invoke";
  AnalyticsAdaptor adaptor = AnalyticsAdaptor::StartExecution(
      delegate_ ? acceleration_ : acceleration_without_delegate_);
  ScopedHangDetector detector(watchdog_.get(), acceleration_,
                              ScopedHangDetector::Stage::kExecution,
                              adaptor.GetEvent());
  // Clears a request left over from an earlier run. A Cancel() affects this run only if it comes
  // after this line.
  cancel_flag_.Set(false);
  const TfLiteStatus status = interpreter_->Invoke();
  adaptor.SetNnapiError(GetNnapiError());
  // A cancelled run comes back from the interpreter as a plain error, so the flag tells the two
  // apart. Other failing statuses are reported as failures even if the flag is set.
  if (status == kTfLiteError && cancel_flag_.Get()) {
    return adaptor(absl::CancelledError(""));
  }
  RET_CHECK_EQ(status, kTfLiteOk).With(std::ref(adaptor));
  return adaptor(absl::OkStatus());
}

// The prepare function may run twice, the second time on a different interpreter, so it must fill
// the inputs afresh and keep no tensor pointers from the first call.
absl::Status TfLiteInterpreterWrapper::InvokeWithFallback(
    PrepareFunction prepare_function) {
  RET_CHECK(interpreter_ != nullptr) << "No interpreter to invoke";
  // Remembered up front because a failure is retried only if the run had a delegate; without one
  // the same processor run would just be repeated.
  const bool had_delegate = static_cast<bool>(delegate_);
  AnalyticsAdaptor adaptor = AnalyticsAdaptor::StartExecution(
      had_delegate ? acceleration_ : acceleration_without_delegate_);
  // Stays outside the detector's block, so time spent filling inputs does not count towards the
  // execution limit.
  absl::Status prepared = prepare_function(interpreter_.get());
  if (!prepared.ok()) return adaptor(prepared);

  TfLiteStatus status;
  {
    ScopedHangDetector detector(watchdog_.get(), acceleration_,
                                ScopedHangDetector::Stage::kExecution,
                                adaptor.GetEvent());
    cancel_flag_.Set(false);
    status = interpreter_->Invoke();
    adaptor.SetNnapiError(GetNnapiError());
    if (status == kTfLiteError && cancel_flag_.Get()) {
      return adaptor(absl::CancelledError(""));
    }
  }
  if (status == kTfLiteOk) return adaptor(absl::OkStatus());
  if (!had_delegate) {
    RET_CHECK_EQ(status, kTfLiteOk).With(std::ref(adaptor));
  }
  delegation_disabled_ = true;
  if (!fallback_on_execution_error_) {
    RET_CHECK_EQ(status, kTfLiteOk).With(std::ref(adaptor));
  }
  adaptor.FallbackDidHappen(absl::InternalError(""));
  LOG(ERROR) << "Invoke() failed with delegation, recreating interpreter "
                "without delegation and retrying";
  // With delegation_disabled_ set, this takes the processor path, applies the stored resize
  // function and releases the delegate. It also reports a compilation of its own inside the
  // execution event still open here.
  absl::Status rebuilt = InitializeWithFallbackInner();
  if (!rebuilt.ok()) return adaptor(rebuilt);
  prepared = prepare_function(interpreter_.get());
  if (!prepared.ok()) return adaptor(prepared);
  cancel_flag_.Set(false);
  status = interpreter_->Invoke();
  if (status == kTfLiteError && cancel_flag_.Get()) {
    return adaptor(absl::CancelledError(""));
  }
  RET_CHECK_EQ(status, kTfLiteOk).With(std::ref(adaptor));
  return adaptor(absl::OkStatus());
}

// Reads the atomic rather than delegate_, which the owning thread may be changing. The flag stays
// set until the next invocation clears it.
void TfLiteInterpreterWrapper::Cancel() {
  if (has_delegate_.load()) {
    LOG(WARNING) << "If the TFLite invocation is partially delegated, only "
                    "the inference on CPU is canceled.";
  }
  cancel_flag_.Set(true);
}

// Adds one for each change of delegate between neighbouring nodes, with null standing for the
// processor. Nodes on processor, processor, D, D, processor give 1 + 2 = 3.
int32_t TfLiteInterpreterWrapper::CountNumberOfPartitions() const {
  int32_t partitions = 1;
  if (interpreter_ == nullptr) return partitions;
  bool first = true;
  const TfLiteDelegate* previous = nullptr;
  for (size_t s = 0; s < interpreter_->subgraphs_size(); ++s) {
    const tflite::Subgraph* subgraph =
        interpreter_->subgraph(static_cast<int>(s));
    if (subgraph == nullptr) continue;
    for (int node_index : subgraph->execution_plan()) {
      const auto* node_and_reg = subgraph->node_and_registration(node_index);
      const TfLiteDelegate* delegate =
          node_and_reg == nullptr ? nullptr : node_and_reg->first.delegate;
      if (!first && delegate != previous) ++partitions;
      // Carried over from one subgraph to the next, so a subgraph that starts on the delegate the
      // last one ended with continues the same run.
      previous = delegate;
      first = false;
    }
  }
  return partitions;
}

}  // namespace acceleration
