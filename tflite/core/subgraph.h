// One graph of tensors and operator nodes, with its execution plan.
#ifndef TFLITE_CORE_SUBGRAPH_H_
#define TFLITE_CORE_SUBGRAPH_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "tflite/c/common.h"
#include "tflite/error_reporter.h"

namespace tflite {

class ThreadPool;

// The most memory the activation tensors of one graph may take together,
// and so the most any single one may take. Shapes declared in a model are
// held to it before anything is allocated (InterpreterBuilder), shapes that
// operators compute when they are prepared as they are set, and the whole
// graph before its buffers are allocated.
constexpr size_t kMaxActivationBytes = size_t{256} << 20;

// The bytes of a tensor of `dims` and `element_size` (0 when a dimension is
// 0), or false when that passes kMaxActivationBytes or a dimension is
// negative.
bool ActivationBytes(const int* dims, int rank, size_t element_size,
                     size_t* bytes);

class Subgraph {
 public:
  explicit Subgraph(ErrorReporter* error_reporter);
  ~Subgraph();
  Subgraph(const Subgraph&) = delete;
  Subgraph& operator=(const Subgraph&) = delete;

  // --- Building (used by InterpreterBuilder) ---

  // Adds `count` empty tensors; returns the index of the first.
  int AddTensors(int count);
  // A constant tensor whose data (`bytes` bytes) stays owned by the caller
  // (the model). Takes ownership of `quantization`'s parameters.
  TfLiteStatus SetTensorParametersReadOnly(int tensor_index, TfLiteType type,
                                           const char* name,
                                           const std::vector<int>& dims,
                                           TfLiteQuantization quantization,
                                           const char* buffer, size_t bytes);
  // An activation tensor, allocated by AllocateTensors.
  TfLiteStatus SetTensorParametersReadWrite(int tensor_index, TfLiteType type,
                                            const char* name,
                                            const std::vector<int>& dims,
                                            TfLiteQuantization quantization,
                                            bool is_variable = false);
  // Adds a node at the end of the execution plan. Takes ownership of
  // `builtin_data` (allocated with malloc). Calls the registration's init.
  TfLiteStatus AddNodeWithParameters(const std::vector<int>& inputs,
                                     const std::vector<int>& outputs,
                                     const char* init_data,
                                     size_t init_data_size, void* builtin_data,
                                     const TfLiteRegistration* registration,
                                     int* node_index = nullptr);
  TfLiteStatus SetInputs(std::vector<int> inputs);
  TfLiteStatus SetOutputs(std::vector<int> outputs);

  // --- Use ---

  const std::vector<int>& inputs() const { return inputs_; }
  const std::vector<int>& outputs() const { return outputs_; }
  const std::vector<int>& execution_plan() const { return execution_plan_; }
  size_t tensors_size() const { return tensors_.size(); }
  size_t nodes_size() const { return nodes_and_registration_.size(); }
  TfLiteTensor* tensor(int tensor_index);
  const TfLiteTensor* tensor(int tensor_index) const;
  // Node and kernel by node index (not plan position); null when out of
  // range.
  const std::pair<TfLiteNode, TfLiteRegistration>* node_and_registration(
      int node_index) const;

  // Gives an input tensor a new shape. Outputs and intermediate tensors take
  // their new shapes on the next AllocateTensors.
  TfLiteStatus ResizeInputTensor(int tensor_index,
                                 const std::vector<int>& dims);
  // Prepares every node (propagating shapes) and allocates every activation
  // tensor. Does nothing when nothing changed since the last call. Every
  // activation has memory of its own, which keeps what was written to it
  // from run to run: a kernel may leave in place bytes it wrote in an
  // earlier run (a pad's borders) while its node is not prepared again.
  TfLiteStatus AllocateTensors();
  // Runs the execution plan. Fails when tensors are not allocated, when a
  // kernel fails or when the cancellation check reports true between two
  // nodes.
  TfLiteStatus Invoke();

  TfLiteStatus ModifyGraphWithDelegate(TfLiteDelegate* delegate);
  void SetCancellationFunction(void* data, bool (*check_cancelled_func)(void*));
  void SetNumThreads(int num_threads);
  int num_threads() const { return num_threads_; }

  TfLiteContext* context() { return &context_; }
  ErrorReporter* error_reporter() const { return error_reporter_; }
  void ReportError(const char* format, ...)
      __attribute__((format(printf, 2, 3)));

  // The thread pool kernels may use (null when single-threaded).
  ThreadPool* thread_pool() const { return thread_pool_.get(); }

 private:
  struct TensorMemory;

  bool ValidTensorIndex(int index) const;
  TfLiteStatus PrepareOpsAndTensors();
  TfLiteStatus ResizeTensorImpl(TfLiteTensor* tensor, TfLiteIntArray* new_size);
  TfLiteStatus ReplaceNodeSubsetsWithDelegateKernels(
      TfLiteRegistration registration, const TfLiteIntArray* nodes_to_replace,
      TfLiteDelegate* delegate);
  void FreeNode(TfLiteNode* node, const TfLiteRegistration& registration);
  void RefreshContext();

  static TfLiteStatus GetExecutionPlanThunk(TfLiteContext* context,
                                            TfLiteIntArray** execution_plan);
  static TfLiteStatus ResizeTensorThunk(TfLiteContext* context,
                                        TfLiteTensor* tensor,
                                        TfLiteIntArray* new_size);
  static void ReportErrorThunk(TfLiteContext* context, const char* format,
                               ...) __attribute__((format(printf, 2, 3)));
  static TfLiteStatus GetNodeAndRegistrationThunk(
      TfLiteContext* context, int node_index, TfLiteNode** node,
      TfLiteRegistration** registration);
  static TfLiteStatus GetTensorReadersThunk(TfLiteContext* context, int tensor_index,
                                            int* readers, bool* graph_output);
  static TfLiteStatus ReplaceNodeSubsetsThunk(
      TfLiteContext* context, TfLiteRegistration registration,
      const TfLiteIntArray* nodes_to_replace, TfLiteDelegate* delegate);

  ErrorReporter* error_reporter_;
  TfLiteContext context_;
  std::vector<TfLiteTensor> tensors_;
  std::vector<std::unique_ptr<TensorMemory>> memory_;
  std::vector<std::pair<TfLiteNode, TfLiteRegistration>> nodes_and_registration_;
  // Parameters handed to delegate kernels, one per delegate node.
  std::vector<TfLiteDelegateParams*> delegate_params_;
  std::vector<int> execution_plan_;
  TfLiteIntArray* plan_cache_ = nullptr;
  std::vector<int> inputs_;
  std::vector<int> outputs_;
  std::vector<TfLiteDelegate*> delegates_;
  bool needs_allocation_ = true;
  bool invokable_ = false;
  void* cancellation_data_ = nullptr;
  bool (*check_cancelled_func_)(void*) = nullptr;
  int num_threads_ = 1;
  std::unique_ptr<ThreadPool> thread_pool_;
};

}  // namespace tflite

#endif  // TFLITE_CORE_SUBGRAPH_H_
