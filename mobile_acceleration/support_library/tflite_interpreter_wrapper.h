// Owns the inference interpreter of one model and runs it on the processor
// or through an accelerator delegate chosen by the acceleration settings,
// falling back to the processor where the settings allow it. Keeps a small
// cache of interpreters keyed by input shape, reports every compilation and
// execution to analytics, and watches them for hangs.
#ifndef MOBILE_ACCELERATION_SUPPORT_LIBRARY_TFLITE_INTERPRETER_WRAPPER_H_
#define MOBILE_ACCELERATION_SUPPORT_LIBRARY_TFLITE_INTERPRETER_WRAPPER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "flatbuffers/flatbuffers.h"
#include "mobile_acceleration/support_library/acceleration.pb.h"
#include "mobile_acceleration/support_library/watchdog.h"
#include "tflite/c/common.h"
#include "tflite/delegates/delegate_registry.h"
#include "tflite/interpreter.h"
#include "util/time/clock.h"

namespace acceleration {

class TfLiteInterpreterWrapper {
 public:
  // Builds a new interpreter into the slot, replacing any old one.
  using InterpreterInitializer =
      std::function<absl::Status(std::unique_ptr<tflite::Interpreter>*)>;
  // Resizes input tensors of the given interpreter.
  using ResizeFunction = std::function<absl::Status(tflite::Interpreter*)>;
  // Fills the inputs of the given interpreter before an invocation.
  using PrepareFunction = std::function<absl::Status(tflite::Interpreter*)>;

  TfLiteInterpreterWrapper();
  explicit TfLiteInterpreterWrapper(const std::string& model_namespace);
  // `clock` (not owned) measures the hang watchdog's limits.
  TfLiteInterpreterWrapper(std::string model_namespace, util::Clock* clock);
  virtual ~TfLiteInterpreterWrapper();

  TfLiteInterpreterWrapper(const TfLiteInterpreterWrapper&) = delete;
  TfLiteInterpreterWrapper& operator=(const TfLiteInterpreterWrapper&) =
      delete;

  // Once per wrapper: builds, delegates and allocates the first interpreter.
  absl::Status InitializeWithFallback(InterpreterInitializer initializer,
                                      const Acceleration& acceleration);

  // Makes the interpreter for `cache_key` current, resizing and allocating
  // it when it is new (or always, when caching is off).
  absl::Status ResizeAndAllocateTensorsWithFallback(
      const std::string& cache_key, ResizeFunction resize_function);
  // Resizes and allocates the current interpreter; no cache, no fallback.
  absl::Status ResizeAndAllocateTensorsWithoutFallback(
      ResizeFunction resize_function);

  // Prepares and invokes; on a delegate failure (when allowed) rebuilds on
  // the processor and retries.
  absl::Status InvokeWithFallback(PrepareFunction prepare_function);
  absl::Status InvokeWithoutFallback();

  // Asks a running invocation to stop between operations. Any thread.
  void Cancel();

  // Takes effect only before InitializeWithFallback.
  void SetModelIdForLogging(const std::string& model_id);
  std::string ModelNamespace() const;
  std::string ModelID() const;

  // True when no delegate is requested.
  bool ResizingIsFast() const;
  // Number of runs of consecutive nodes executed by the same delegate (or
  // by the processor) over every subgraph; 1 for a graph without nodes.
  int32_t CountNumberOfPartitions() const;
  int32_t GetNnapiError();

  // The current interpreter (null before initialisation).
  tflite::Interpreter* operator->() { return interpreter_.get(); }
  tflite::Interpreter* interpreter() { return interpreter_.get(); }

 private:
  using DelegatePtr = tflite::delegates::TfLiteDelegatePtr;

  struct CacheEntry {
    std::string key;
    std::unique_ptr<tflite::Interpreter> interpreter;
    int32_t last_use;
    // The interpreter runs partly on `delegate_`.
    bool uses_delegate;
  };

  class CancelFlag {
   public:
    void Set(bool value) {
      absl::MutexLock l(&mu_);
      cancelled_ = value;
    }
    bool Get() {
      absl::MutexLock l(&mu_);
      return cancelled_;
    }

   private:
    absl::Mutex mu_;
    bool cancelled_ ABSL_GUARDED_BY(mu_) = false;
  };

  absl::Status InitializeWithFallbackInner();
  // Resizes and allocates the current interpreter through
  // `resize_function_`, falling back to a new processor-only one where
  // allowed.
  absl::Status ResizeAndAllocateCurrentInterpreter();
  // Calls the initializer for a new processor-only interpreter.
  absl::Status BuildInterpreter();
  absl::Status InitializeDelegate();
  void WriteDefaultsToAccelerationMember();
  void SetTfLiteCancellation();
  void StoreCurrentInterpreterToCache();
  int FindFromCache(const std::string& key) const;
  // Releases the delegate, first dropping every cached interpreter that was
  // built with it.
  void ReleaseDelegate();
  Delegate RequestedDelegate() const;

  DelegatePtr delegate_{nullptr, [](TfLiteDelegate*) {}};
  // Whether `delegate_` is set, for Cancel(), which may come from any thread
  // while the owner attaches or releases the delegate.
  std::atomic<bool> has_delegate_{false};
  std::unique_ptr<tflite::delegates::DelegatePluginInterface> delegate_plugin_;
  InterpreterInitializer initializer_;
  bool is_nnapi_delegate_ = false;
  ResizeFunction resize_function_;
  std::string current_cache_key_;
  // The current interpreter was prepared for `current_cache_key_`.
  bool current_key_ready_ = false;
  Acceleration acceleration_;
  Acceleration acceleration_without_delegate_;
  flatbuffers::FlatBufferBuilder flatbuffer_builder_{1024};
  bool delegation_disabled_ = false;
  bool fallback_on_compilation_error_ = false;
  bool fallback_on_execution_error_ = false;
  std::string model_namespace_;
  std::string default_model_id_ = "unknown_model_id";
  std::unique_ptr<tflite::Interpreter> interpreter_;
  // The current interpreter runs partly on `delegate_`.
  bool interpreter_uses_delegate_ = false;
  int32_t use_counter_ = 0;
  int32_t max_cache_size_ = 0;
  std::vector<CacheEntry> interpreter_cache_;
  std::unique_ptr<WatchdogInterface> watchdog_;
  CancelFlag cancel_flag_;
};

}  // namespace acceleration

#endif  // MOBILE_ACCELERATION_SUPPORT_LIBRARY_TFLITE_INTERPRETER_WRAPPER_H_
