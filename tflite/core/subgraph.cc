/*
 * Holds one graph of tensors and nodes and runs it. Tensors are added and described first, then
 * nodes that refer to them by index; AllocateTensors lets each planned node size its outputs and
 * then gives the activations memory, and Invoke runs the nodes in execution plan order. Changes to
 * shapes, nodes or the plan set needs_allocation_ and clear invokable_, which makes Invoke refuse
 * until AllocateTensors succeeds again. Kernels and delegates reach the graph through the function
 * pointers of context_, whose thunks find the object in impl_. A delegate changes the plan, not
 * the existing nodes, so a failed delegation can be undone.
 */
#include "tflite/core/subgraph.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "tflite/core/thread_pool.h"
#include "tflite/schema/schema_generated.h"

namespace tflite {
namespace {

// Every activation buffer gets this much readable slack after its end:
// vectorised kernels may load (never use) a few bytes past the last element.
constexpr size_t kTailPadding = 64;
// Must stay a power of two, as aligned_alloc requires, and Reserve rounds its sizes up to a
// multiple of it.
constexpr size_t kAlignment = 64;

// The caller owns the result. An empty vector gives an array of size 0 rather than null, so loops
// over a node's inputs or outputs need no null test.
TfLiteIntArray* ToIntArray(const std::vector<int>& v) {
  TfLiteIntArray* a = TfLiteIntArrayCreate(static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a->data[i] = v[i];
  return a;
}

const char* OpName(const TfLiteRegistration& r) {
  if (r.custom_name != nullptr) return r.custom_name;
  const char* name = tflite::EnumNameBuiltinOperator(
      static_cast<tflite::BuiltinOperator>(r.builtin_code));
  // The generated name lookup can return an empty string for a code it does not know, so both null
  // and empty fall back to a readable word for the error messages.
  return (name != nullptr && name[0] != '\0') ? name : "UNKNOWN";
}

}  // namespace

// Computes the byte size of a shape and returns false, leaving *bytes untouched, if a dimension is
// negative or the size would pass kMaxActivationBytes. For dims {2, 3, 4} and 4-byte elements the
// total goes 4, 8, 24, 96.
bool ActivationBytes(const int* dims, int rank, size_t element_size,
                     size_t* bytes) {
  bool empty = false;
  for (int i = 0; i < rank; ++i) {
    if (dims[i] < 0) return false;
    if (dims[i] == 0) empty = true;
  }
  // Zero dimensions are settled before the product: the division below would otherwise divide by
  // zero, and a shape such as {1000000, 1000000, 0} would be refused although it needs no memory.
  if (empty) {
    *bytes = 0;
    return true;
  }
  // Types without a fixed size count as one byte per element, so their element count is still held
  // under the limit, even though the reported size is 0.
  size_t total = element_size == 0 ? 1 : element_size;
  for (int i = 0; i < rank; ++i) {
    const size_t d = static_cast<size_t>(dims[i]);
    // Dividing the limit instead of multiplying the total keeps the test itself from overflowing:
    // total * d fits exactly when total is at most the limit divided by d, rounded down.
    if (total > kMaxActivationBytes / d) return false;
    total *= d;
  }
  *bytes = element_size == 0 ? 0 : total;
  return true;
}

// Owns the aligned buffer behind one tensor. memory_ has one slot per tensor at the same index,
// and a slot stays null until that tensor needs a buffer.
struct Subgraph::TensorMemory {
  void* data = nullptr;
  size_t capacity = 0;
  ~TensorMemory() { free(data); }
  bool Reserve(size_t bytes) {
    // A large enough buffer is kept, so shrinking a tensor and growing it back does not allocate.
    // After a real reallocation the old contents are gone and pointers to them are invalid.
    if (data != nullptr && capacity >= bytes) return true;
    free(data);
    // Room for the slack is added before rounding up: 100 bytes give (100 + 64 + 63) / 64 * 64 =
    // 192, and 0 bytes still give 64, so an empty tensor also gets a non-null pointer.
    size_t size = (bytes + kTailPadding + kAlignment - 1) / kAlignment * kAlignment;
    data = aligned_alloc(kAlignment, size);
    // Records the requested size without slack or rounding, so a later request that would eat into
    // the slack reallocates.
    capacity = data == nullptr ? 0 : bytes;
    // Only the slack is cleared: kernels write every element before it is
    // read, and touching the whole buffer here would make allocation cost
    // as much as a run.
    if (data != nullptr) memset(static_cast<char*>(data) + bytes, 0, size - bytes);
    return data != nullptr;
  }
};

Subgraph::Subgraph(ErrorReporter* error_reporter)
    : error_reporter_(error_reporter ? error_reporter : DefaultErrorReporter()) {
  // Clearing has to come before the assignments below. The tensor array stays null until
  // AddTensors calls RefreshContext.
  memset(&context_, 0, sizeof(context_));
  // The thunks cast this pointer back to Subgraph, so the object has to stay at the same address
  // for as long as the context is used.
  context_.impl_ = this;
  context_.GetExecutionPlan = &GetExecutionPlanThunk;
  context_.ResizeTensor = &ResizeTensorThunk;
  context_.ReportError = &ReportErrorThunk;
  context_.GetNodeAndRegistration = &GetNodeAndRegistrationThunk;
  context_.ReplaceNodeSubsetsWithDelegateKernels = &ReplaceNodeSubsetsThunk;
  context_.GetTensorReaders = &GetTensorReadersThunk;
  context_.recommended_num_threads = 1;
}

Subgraph::~Subgraph() {
  // Nodes go first: a delegate kernel's init received a pointer to its TfLiteDelegateParams and
  // may have kept it, so its free function has to run before those params are deleted. Nodes
  // outside the current plan are released here too.
  for (auto& nr : nodes_and_registration_) FreeNode(&nr.first, nr.second);
  for (TfLiteDelegateParams* p : delegate_params_) {
    TfLiteIntArrayFree(p->nodes_to_replace);
    TfLiteIntArrayFree(p->input_tensors);
    TfLiteIntArrayFree(p->output_tensors);
    delete p;
  }
  for (TfLiteTensor& t : tensors_) {
    TfLiteIntArrayFree(t.dims);
    TfLiteIntArrayFree(const_cast<TfLiteIntArray*>(t.dims_signature));
    TfLiteQuantizationFree(&t.quantization);
  }
  TfLiteIntArrayFree(plan_cache_);
}

// Gives user_data back to the registration that made it, then frees what the node owns.
// builtin_data goes to free(), so it has to come from malloc; custom_initial_data is only borrowed
// and is left alone.
void Subgraph::FreeNode(TfLiteNode* node,
                        const TfLiteRegistration& registration) {
  if (registration.free != nullptr && node->user_data != nullptr) {
    registration.free(&context_, node->user_data);
  }
  node->user_data = nullptr;
  TfLiteIntArrayFree(node->inputs);
  TfLiteIntArrayFree(node->outputs);
  TfLiteIntArrayFree(node->intermediates);
  TfLiteIntArrayFree(node->temporaries);
  free(node->builtin_data);
  node->inputs = node->outputs = node->intermediates = node->temporaries =
      nullptr;
  node->builtin_data = nullptr;
}

// Has to follow every change in the size of tensors_, since growth can move the array and leave
// context_.tensors pointing at freed memory. TfLiteTensor pointers taken earlier become invalid in
// the same way.
void Subgraph::RefreshContext() {
  context_.tensors = tensors_.data();
  context_.tensors_size = tensors_.size();
}

void Subgraph::ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  error_reporter_->Report(format, args);
  va_end(args);
}

bool Subgraph::ValidTensorIndex(int index) const {
  return index >= 0 && static_cast<size_t>(index) < tensors_.size();
}

// Returns the index of the first new tensor; the others follow it consecutively. With 5 tensors
// present, adding 3 returns 5 and creates 5, 6 and 7.
int Subgraph::AddTensors(int count) {
  int first = static_cast<int>(tensors_.size());
  for (int i = 0; i < count; ++i) {
    TfLiteTensor t;
    memset(&t, 0, sizeof(t));
    t.buffer_handle = kTfLiteNullBufferHandle;
    // An empty shape instead of null, so that dims can be read before the tensor's parameters are
    // set.
    t.dims = TfLiteIntArrayCreate(0);
    tensors_.push_back(t);
    // Keeps memory_ the same length as tensors_; AllocateTensors indexes both with one number.
    memory_.emplace_back();
  }
  RefreshContext();
  return first;
}

// Describes a constant whose data stays in the caller's buffer, unless alignment forces a copy, so
// that buffer and the name have to outlive the tensor. The quantisation is taken over even on
// failure, so the caller must not free it afterwards.
TfLiteStatus Subgraph::SetTensorParametersReadOnly(
    int tensor_index, TfLiteType type, const char* name,
    const std::vector<int>& dims, TfLiteQuantization quantization,
    const char* buffer, size_t bytes) {
  if (!ValidTensorIndex(tensor_index)) {
    TfLiteQuantizationFree(&quantization);
    ReportError("Tensor index %d out of range.", tensor_index);
    return kTfLiteError;
  }
  TfLiteTensor& t = tensors_[tensor_index];
  TfLiteIntArrayFree(t.dims);
  TfLiteQuantizationFree(&t.quantization);
  t.type = type;
  t.name = name;
  t.dims = ToIntArray(dims);
  t.quantization = quantization;
  t.params = {0.0f, 0};
  if (quantization.type == kTfLiteAffineQuantization) {
    auto* q = static_cast<TfLiteAffineQuantization*>(quantization.params);
    // Kernels that handle only per-tensor quantisation read params, so entry 0 is mirrored there;
    // without entries the scale stays 0.
    if (q->scale->size > 0) t.params.scale = q->scale->data[0];
    if (q->zero_point->size > 0) t.params.zero_point = q->zero_point->data[0];
  }
  t.allocation_type = kTfLiteMmapRo;
  t.allocation = nullptr;
  t.bytes = bytes;
  // Kernels read constants through typed pointers: keep them aligned.
  if (reinterpret_cast<uintptr_t>(buffer) % 16 != 0) {
    auto copy = std::make_unique<TensorMemory>();
    if (!copy->Reserve(bytes)) {
      ReportError("Out of memory copying tensor %d.", tensor_index);
      return kTfLiteError;
    }
    memcpy(copy->data, buffer, bytes);
    buffer = static_cast<const char*>(copy->data);
    memory_[tensor_index] = std::move(copy);
  }
  t.data.raw_const = buffer;
  return kTfLiteOk;
}

// Describes an activation or variable and, like the read-only version, takes over the quantisation
// on every path. No memory is attached yet; data stays null until AllocateTensors.
TfLiteStatus Subgraph::SetTensorParametersReadWrite(
    int tensor_index, TfLiteType type, const char* name,
    const std::vector<int>& dims, TfLiteQuantization quantization,
    bool is_variable) {
  if (!ValidTensorIndex(tensor_index)) {
    TfLiteQuantizationFree(&quantization);
    ReportError("Tensor index %d out of range.", tensor_index);
    return kTfLiteError;
  }
  TfLiteTensor& t = tensors_[tensor_index];
  TfLiteQuantizationFree(&t.quantization);
  t.type = type;
  t.name = name;
  t.quantization = quantization;
  t.params = {0.0f, 0};
  if (quantization.type == kTfLiteAffineQuantization) {
    auto* q = static_cast<TfLiteAffineQuantization*>(quantization.params);
    if (q->scale->size > 0) t.params.scale = q->scale->data[0];
    if (q->zero_point->size > 0) t.params.zero_point = q->zero_point->data[0];
  }
  // Set before the resize at the end: ResizeTensorImpl would treat a tensor still marked
  // kTfLiteMmapRo as a constant and refuse a shape of another size.
  t.allocation_type =
      is_variable ? kTfLiteArenaRwPersistent : kTfLiteArenaRw;
  t.is_variable = is_variable;
  t.data.raw = nullptr;
  t.allocation = nullptr;
  needs_allocation_ = true;
  invokable_ = false;
  return ResizeTensorImpl(&t, ToIntArray(dims));
}

// Takes ownership of new_size: it becomes the tensor's dims on success and is freed on failure,
// with the old shape kept. Every path that changes a shape after setup, whether from the caller or
// from a kernel, comes through here.
TfLiteStatus Subgraph::ResizeTensorImpl(TfLiteTensor* tensor,
                                        TfLiteIntArray* new_size) {
  const size_t element = TfLiteTypeGetSize(tensor->type);
  size_t bytes_asked = 0;
  // A null new_size, which a failed allocation can produce, is refused together with negative and
  // oversized shapes.
  const bool ok = new_size != nullptr &&
                  ActivationBytes(new_size->data, new_size->size, element,
                                  &bytes_asked);
  size_t count = 1;
  for (int i = 0; ok && i < new_size->size; ++i) {
    count *= static_cast<size_t>(new_size->data[i]);
  }
  if (!ok) {
    TfLiteIntArrayFree(new_size);
    ReportError("Tensor '%s' cannot take the requested shape.",
                tensor->name ? tensor->name : "");
    return kTfLiteError;
  }
  if (tensor->allocation_type == kTfLiteMmapRo) {
    // Constants keep their data; only a shape of the same size is allowed.
    if (count * element != tensor->bytes) {
      TfLiteIntArrayFree(new_size);
      ReportError("Cannot resize constant tensor '%s'.",
                  tensor->name ? tensor->name : "");
      return kTfLiteError;
    }
  }
  TfLiteIntArrayFree(tensor->dims);
  tensor->dims = new_size;
  size_t bytes = count * element;
  // A reshape of equal size keeps its buffer and the ready state: floats going from {2, 6} to {3,
  // 4} stay at 48 bytes. This lets a kernel set its output shape again without forcing a new
  // allocation.
  if (tensor->allocation_type != kTfLiteMmapRo && bytes != tensor->bytes) {
    tensor->bytes = bytes;
    // The old buffer may be too small for the new shape.
    tensor->data.raw = nullptr;
    tensor->allocation = nullptr;
    needs_allocation_ = true;
    invokable_ = false;
  }
  return kTfLiteOk;
}

// Checks all indices before touching the graph, so a failed call adds no node. builtin_data
// belongs to the subgraph from the moment of the call and is freed on failure too.
TfLiteStatus Subgraph::AddNodeWithParameters(
    const std::vector<int>& inputs, const std::vector<int>& outputs,
    const char* init_data, size_t init_data_size, void* builtin_data,
    const TfLiteRegistration* registration, int* node_index) {
  for (int i : inputs) {
    // -1 marks an optional input that is absent; outputs have no such marker and must be real
    // tensors.
    if (i != -1 && !ValidTensorIndex(i)) {
      free(builtin_data);
      ReportError("Node input tensor %d out of range.", i);
      return kTfLiteError;
    }
  }
  for (int i : outputs) {
    if (!ValidTensorIndex(i)) {
      free(builtin_data);
      ReportError("Node output tensor %d out of range.", i);
      return kTfLiteError;
    }
  }
  int index = static_cast<int>(nodes_and_registration_.size());
  nodes_and_registration_.emplace_back();
  TfLiteNode& node = nodes_and_registration_.back().first;
  memset(&node, 0, sizeof(node));
  nodes_and_registration_.back().second = *registration;
  node.inputs = ToIntArray(inputs);
  node.outputs = ToIntArray(outputs);
  node.intermediates = TfLiteIntArrayCreate(0);
  node.temporaries = TfLiteIntArrayCreate(0);
  node.builtin_data = builtin_data;
  if (registration->builtin_code == tflite::BuiltinOperator_CUSTOM) {
    // Stored without a copy, so the custom options have to outlive the node.
    node.custom_initial_data = init_data;
    node.custom_initial_data_size = static_cast<int>(init_data_size);
  }
  if (registration->init != nullptr) {
    // init runs before the node joins the execution plan, so a plan fetched from inside it does
    // not list this node.
    node.user_data = registration->init(&context_, init_data, init_data_size);
  }
  // Nodes run in the order they are added, so a node has to be added after those that produce its
  // inputs.
  execution_plan_.push_back(index);
  needs_allocation_ = true;
  invokable_ = false;
  if (node_index != nullptr) *node_index = index;
  return kTfLiteOk;
}

// Checks every index before replacing the list, so a bad one leaves the earlier inputs in force.
// Unlike node inputs, -1 is refused.
TfLiteStatus Subgraph::SetInputs(std::vector<int> inputs) {
  for (int i : inputs) {
    if (!ValidTensorIndex(i)) {
      ReportError("Graph input tensor %d out of range.", i);
      return kTfLiteError;
    }
  }
  inputs_ = std::move(inputs);
  return kTfLiteOk;
}

TfLiteStatus Subgraph::SetOutputs(std::vector<int> outputs) {
  for (int i : outputs) {
    if (!ValidTensorIndex(i)) {
      ReportError("Graph output tensor %d out of range.", i);
      return kTfLiteError;
    }
  }
  // ReplaceNodeSubsetsWithDelegateKernels indexes its tables with these values without testing
  // them again, so the check above has to stay.
  outputs_ = std::move(outputs);
  return kTfLiteOk;
}

TfLiteTensor* Subgraph::tensor(int tensor_index) {
  return ValidTensorIndex(tensor_index) ? &tensors_[tensor_index] : nullptr;
}

const TfLiteTensor* Subgraph::tensor(int tensor_index) const {
  return ValidTensorIndex(tensor_index) ? &tensors_[tensor_index] : nullptr;
}

const std::pair<TfLiteNode, TfLiteRegistration>*
Subgraph::node_and_registration(int node_index) const {
  if (node_index < 0 ||
      static_cast<size_t>(node_index) >= nodes_and_registration_.size()) {
    return nullptr;
  }
  return &nodes_and_registration_[node_index];
}

TfLiteStatus Subgraph::ResizeInputTensor(int tensor_index,
                                         const std::vector<int>& dims) {
  TfLiteTensor* t = tensor(tensor_index);
  if (t == nullptr) {
    ReportError("ResizeInputTensor: tensor index %d out of range.",
                tensor_index);
    return kTfLiteError;
  }
  if (t->allocation_type == kTfLiteMmapRo) {
    ReportError("ResizeInputTensor: tensor %d is a constant.", tensor_index);
    return kTfLiteError;
  }
  // The same shape again costs nothing: the graph stays ready and buffers remain in place.
  if (TfLiteIntArrayEqualsArray(t->dims, static_cast<int>(dims.size()),
                                dims.data())) {
    return kTfLiteOk;
  }
  // Set here and not left to ResizeTensorImpl, which skips them when the byte size is unchanged.
  // Going from {2, 6} to {3, 4} still changes the shapes that later nodes derive, so their prepare
  // has to run again.
  needs_allocation_ = true;
  invokable_ = false;
  return ResizeTensorImpl(t, ToIntArray(dims));
}

// Runs prepare in plan order, because a node sizes its outputs from input shapes that the nodes
// before it have just set. Stops at the first failure, leaving the later nodes with their old
// shapes.
TfLiteStatus Subgraph::PrepareOpsAndTensors() {
  for (size_t i = 0; i < execution_plan_.size(); ++i) {
    int node_index = execution_plan_[i];
    auto& nr = nodes_and_registration_[node_index];
    if (nr.second.prepare == nullptr) continue;
    if (nr.second.prepare(&context_, &nr.first) != kTfLiteOk) {
      ReportError("Node number %d (%s) failed to prepare.", node_index,
                  OpName(nr.second));
      return kTfLiteError;
    }
  }
  return kTfLiteOk;
}

TfLiteStatus Subgraph::AllocateTensors() {
  // Repeated calls return at once and leave data pointers alone. A full pass resets data of the
  // activations, so a caller that pointed an input at its own memory has to do so again
  // afterwards.
  if (!needs_allocation_ && invokable_) return kTfLiteOk;
  invokable_ = false;
  // Sizes have to be final before memory is reserved, since prepare may resize tensors.
  if (PrepareOpsAndTensors() != kTfLiteOk) return kTfLiteError;
  size_t total = 0;
  for (const TfLiteTensor& t : tensors_) {
    if (t.allocation_type == kTfLiteArenaRw ||
        t.allocation_type == kTfLiteArenaRwPersistent) {
      total += t.bytes;
    }
  }
  // Each tensor passed this limit alone when it was shaped; the sum is checked as well because
  // every activation has its own buffer and none are shared.
  if (total > kMaxActivationBytes) {
    ReportError("The graph needs %zu bytes of activations; the limit is %zu.",
                total, kMaxActivationBytes);
    return kTfLiteError;
  }
  for (size_t i = 0; i < tensors_.size(); ++i) {
    TfLiteTensor& t = tensors_[i];
    if (t.allocation_type != kTfLiteArenaRw &&
        t.allocation_type != kTfLiteArenaRwPersistent) {
      continue;
    }
    if (!memory_[i]) memory_[i] = std::make_unique<TensorMemory>();
    if (!memory_[i]->Reserve(t.bytes)) {
      ReportError("Failed to allocate %zu bytes for tensor %zu.", t.bytes, i);
      return kTfLiteError;
    }
    t.data.raw = static_cast<char*>(memory_[i]->data);
    t.allocation = memory_[i]->data;
  }
  // Cleared only now, because resizes during prepare set it again. An earlier return leaves the
  // graph not ready, so the next call does the whole pass again.
  needs_allocation_ = false;
  invokable_ = true;
  return kTfLiteOk;
}

TfLiteStatus Subgraph::Invoke() {
  if (!invokable_) {
    ReportError("Invoke called on model that is not ready.");
    return kTfLiteError;
  }
  for (size_t i = 0; i < execution_plan_.size(); ++i) {
    // Polled once before each node, so a cancel request takes effect between nodes and does not
    // interrupt a running kernel. Outputs of the nodes already run keep their new values.
    if (check_cancelled_func_ != nullptr &&
        check_cancelled_func_(cancellation_data_)) {
      ReportError("Client requested cancel during Invoke()");
      return kTfLiteError;
    }
    int node_index = execution_plan_[i];
    auto& nr = nodes_and_registration_[node_index];
    TfLiteNode& node = nr.first;
    for (int k = 0; k < node.inputs->size; ++k) {
      int t = node.inputs->data[k];
      if (t < 0) continue;
      // Catches an input that lost its buffer after allocation, for example when a kernel resized
      // it during this run. Empty tensors pass, as they have no elements to read.
      if (tensors_[t].data.raw == nullptr && tensors_[t].bytes > 0) {
        ReportError("Node number %d (%s): input tensor %d has no data.",
                    node_index, OpName(nr.second), t);
        return kTfLiteError;
      }
    }
    if (nr.second.invoke == nullptr) continue;
    // A node whose outputs are all empty has nothing to compute; skipping it
    // also spares kernels from looping over the other, possibly huge,
    // dimensions of an empty tensor.
    bool all_outputs_empty = node.outputs->size > 0;
    // A node without outputs starts as false and is therefore run; one output with bytes is enough
    // to stop the scan and run the node.
    for (int k = 0; k < node.outputs->size && all_outputs_empty; ++k) {
      all_outputs_empty = tensors_[node.outputs->data[k]].bytes == 0;
    }
    if (all_outputs_empty) continue;
    if (nr.second.invoke(&context_, &node) != kTfLiteOk) {
      ReportError("Node number %d (%s) failed to invoke.", node_index,
                  OpName(nr.second));
      return kTfLiteError;
    }
  }
  return kTfLiteOk;
}

// Lets the delegate claim nodes, then allocates the new graph, so that success leaves it ready for
// Invoke. The delegate is not owned here, and it has to outlive the nodes that point to it.
TfLiteStatus Subgraph::ModifyGraphWithDelegate(TfLiteDelegate* delegate) {
  if (delegate == nullptr || delegate->Prepare == nullptr) {
    ReportError("ModifyGraphWithDelegate: invalid delegate.");
    return kTfLiteDelegateError;
  }
  // The plan alone is enough to undo a delegation: replaced nodes stay in nodes_and_registration_
  // and delegate nodes are only appended.
  std::vector<int> saved_plan = execution_plan_;
  auto restore = [&]() {
    // Delegate nodes already created drop out of the plan but are kept until destruction. The
    // caller has to call AllocateTensors before the next Invoke.
    execution_plan_ = saved_plan;
    needs_allocation_ = true;
    invokable_ = false;
  };
  if (delegate->Prepare(&context_, delegate) != kTfLiteOk) {
    ReportError("Delegate failed to prepare the graph; restored the graph.");
    restore();
    return kTfLiteDelegateError;
  }
  needs_allocation_ = true;
  invokable_ = false;
  if (AllocateTensors() != kTfLiteOk) {
    ReportError("Allocation failed after delegation; restored the graph.");
    restore();
    return kTfLiteDelegateError;
  }
  delegates_.push_back(delegate);
  return kTfLiteOk;
}

// Turns each run of claimed nodes that are neighbours in the plan into one new node. With nodes 0
// to 4 in order and 1, 2 and 4 claimed, the runs are {1, 2} and {4}, and the plan becomes {0, 5,
// 3, 6}.
TfLiteStatus Subgraph::ReplaceNodeSubsetsWithDelegateKernels(
    TfLiteRegistration registration, const TfLiteIntArray* nodes_to_replace,
    TfLiteDelegate* delegate) {
  if (nodes_to_replace == nullptr) return kTfLiteError;
  // Flags by node index make the order of the list and duplicates in it irrelevant. A listed node
  // that is no longer in the plan has no effect.
  std::vector<bool> replace(nodes_and_registration_.size(), false);
  for (int k = 0; k < nodes_to_replace->size; ++k) {
    int n = nodes_to_replace->data[k];
    if (n < 0 || static_cast<size_t>(n) >= replace.size()) {
      ReportError("Delegate asked to replace unknown node %d.", n);
      return kTfLiteError;
    }
    replace[n] = true;
  }
  // Consumers of every tensor, by plan position, and the graph outputs.
  std::vector<int> last_use(tensors_.size(), -1);
  std::vector<bool> is_graph_output(tensors_.size(), false);
  for (int o : outputs_) is_graph_output[o] = true;
  for (size_t pos = 0; pos < execution_plan_.size(); ++pos) {
    const TfLiteNode& node = nodes_and_registration_[execution_plan_[pos]].first;
    for (int k = 0; k < node.inputs->size; ++k) {
      int t = node.inputs->data[k];
      // Positions rise, so the last write is the final reader; -1 remains for tensors that no
      // planned node reads.
      if (t >= 0) last_use[t] = static_cast<int>(pos);
    }
  }
  std::vector<int> new_plan;
  size_t pos = 0;
  while (pos < execution_plan_.size()) {
    if (!replace[execution_plan_[pos]]) {
      new_plan.push_back(execution_plan_[pos++]);
      continue;
    }
    // end is one past the run. Unclaimed nodes were copied to the new plan above, so their
    // relative order is kept.
    size_t end = pos;
    while (end < execution_plan_.size() && replace[execution_plan_[end]]) ++end;
    // One delegate node for plan positions [pos, end).
    std::vector<int> nodes, ins, outs;
    std::vector<bool> produced(tensors_.size(), false);
    for (size_t p = pos; p < end; ++p) {
      int n = execution_plan_[p];
      nodes.push_back(n);
      const TfLiteNode& node = nodes_and_registration_[n].first;
      for (int k = 0; k < node.inputs->size; ++k) {
        int t = node.inputs->data[k];
        // Tensors made earlier in the run are internal to it. What remains, constants included,
        // becomes an input of the delegate node, listed once even if several nodes read it.
        if (t < 0 || produced[t]) continue;
        bool seen = false;
        for (int x : ins) seen |= (x == t);
        if (!seen) ins.push_back(t);
      }
      for (int k = 0; k < node.outputs->size; ++k) {
        produced[node.outputs->data[k]] = true;
      }
    }
    for (size_t p = pos; p < end; ++p) {
      const TfLiteNode& node =
          nodes_and_registration_[execution_plan_[p]].first;
      for (int k = 0; k < node.outputs->size; ++k) {
        int t = node.outputs->data[k];
        // A result is exposed only if it is a graph output or has a reader at or after end. For a
        // run at positions [1, 3), a tensor last read at position 2 stays internal, while one read
        // at 3 is an output.
        if (is_graph_output[t] || last_use[t] >= static_cast<int>(end)) {
          outs.push_back(t);
        }
      }
    }
    auto* params = new TfLiteDelegateParams;
    params->delegate = delegate;
    params->nodes_to_replace = ToIntArray(nodes);
    params->input_tensors = ToIntArray(ins);
    params->output_tensors = ToIntArray(outs);
    // The subgraph keeps the params until its own destruction, so a delegate kernel may hold on to
    // the pointer given to init.
    delegate_params_.push_back(params);
    TfLiteRegistration reg = registration;
    // Marks the new node as custom whatever code the delegate supplied, so OpName reports
    // custom_name, or the name of the custom operator if there is none.
    reg.builtin_code = tflite::BuiltinOperator_CUSTOM;
    int index = static_cast<int>(nodes_and_registration_.size());
    nodes_and_registration_.emplace_back();
    TfLiteNode& node = nodes_and_registration_.back().first;
    memset(&node, 0, sizeof(node));
    nodes_and_registration_.back().second = reg;
    node.inputs = ToIntArray(ins);
    node.outputs = ToIntArray(outs);
    node.intermediates = TfLiteIntArrayCreate(0);
    node.temporaries = TfLiteIntArrayCreate(0);
    node.delegate = delegate;
    if (reg.init != nullptr) {
      // The params travel in the buffer argument with length 0, so a delegate's init has to cast
      // the pointer and ignore the length.
      node.user_data =
          reg.init(&context_, reinterpret_cast<const char*>(params), 0);
    }
    new_plan.push_back(index);
    pos = end;
  }
  // Swapped in after the loop, since pos, end and last_use all refer to the old plan. The init
  // calls above therefore still see the old plan through the context.
  execution_plan_ = std::move(new_plan);
  needs_allocation_ = true;
  invokable_ = false;
  return kTfLiteOk;
}

// data is handed back to the function on each poll. Passing a null function turns the polling in
// Invoke off.
void Subgraph::SetCancellationFunction(void* data,
                                       bool (*check_cancelled_func)(void*)) {
  cancellation_data_ = data;
  check_cancelled_func_ = check_cancelled_func;
}

void Subgraph::SetNumThreads(int num_threads) {
  if (num_threads < 1) num_threads = 1;
  // Avoids tearing down and rebuilding the pool when the count stays the same.
  if (num_threads == num_threads_) return;
  num_threads_ = num_threads;
  context_.recommended_num_threads = num_threads;
  if (num_threads == 1) {
    // One thread needs no pool, so the old one is destroyed.
    thread_pool_.reset();
  } else {
    thread_pool_ = std::make_unique<ThreadPool>(num_threads);
  }
}

// Hands out a snapshot that the subgraph owns: callers must not free it, and the next call frees
// it, so a caller needing it for longer has to copy it. Later plan changes do not show in it.
TfLiteStatus Subgraph::GetExecutionPlanThunk(TfLiteContext* context,
                                             TfLiteIntArray** execution_plan) {
  auto* self = static_cast<Subgraph*>(context->impl_);
  TfLiteIntArrayFree(self->plan_cache_);
  self->plan_cache_ = ToIntArray(self->execution_plan_);
  *execution_plan = self->plan_cache_;
  return kTfLiteOk;
}

TfLiteStatus Subgraph::ResizeTensorThunk(TfLiteContext* context,
                                         TfLiteTensor* tensor,
                                         TfLiteIntArray* new_size) {
  auto* self = static_cast<Subgraph*>(context->impl_);
  // Only tensors inside this graph's array are accepted, as the resize updates this graph's state.
  // new_size is freed on refusal too, which keeps the rule that the call always takes ownership.
  if (tensor < self->tensors_.data() ||
      tensor >= self->tensors_.data() + self->tensors_.size()) {
    TfLiteIntArrayFree(new_size);
    return kTfLiteError;
  }
  return self->ResizeTensorImpl(tensor, new_size);
}

void Subgraph::ReportErrorThunk(TfLiteContext* context, const char* format,
                                ...) {
  auto* self = static_cast<Subgraph*>(context->impl_);
  va_list args;
  va_start(args, format);
  self->error_reporter_->Report(format, args);
  va_end(args);
}

TfLiteStatus Subgraph::GetNodeAndRegistrationThunk(
    TfLiteContext* context, int node_index, TfLiteNode** node,
    TfLiteRegistration** registration) {
  auto* self = static_cast<Subgraph*>(context->impl_);
  // On failure the two output pointers are left unset, so callers have to test the status before
  // using them.
  if (node_index < 0 ||
      static_cast<size_t>(node_index) >= self->nodes_and_registration_.size()) {
    return kTfLiteError;
  }
  *node = &self->nodes_and_registration_[node_index].first;
  *registration = &self->nodes_and_registration_[node_index].second;
  return kTfLiteOk;
}

// Walks the current plan, so nodes replaced by a delegate no longer count, while the delegate node
// counts once for each tensor it takes in.
TfLiteStatus Subgraph::GetTensorReadersThunk(TfLiteContext* context, int tensor_index,
                                              int* readers, bool* graph_output) {
  auto* self = static_cast<Subgraph*>(context->impl_);
  if (!self->ValidTensorIndex(tensor_index)) return kTfLiteError;
  int count = 0;
  for (int node_index : self->execution_plan_) {
    const TfLiteIntArray* inputs = self->nodes_and_registration_[node_index].first.inputs;
    // Adds one per matching slot: a node with inputs {4, 4} contributes 2 readers of tensor 4.
    for (int k = 0; k < inputs->size; ++k) count += inputs->data[k] == tensor_index;
  }
  *readers = count;
  *graph_output = std::find(self->outputs_.begin(), self->outputs_.end(), tensor_index) !=
                  self->outputs_.end();
  return kTfLiteOk;
}

TfLiteStatus Subgraph::ReplaceNodeSubsetsThunk(
    TfLiteContext* context, TfLiteRegistration registration,
    const TfLiteIntArray* nodes_to_replace, TfLiteDelegate* delegate) {
  auto* self = static_cast<Subgraph*>(context->impl_);
  return self->ReplaceNodeSubsetsWithDelegateKernels(registration,
                                                     nodes_to_replace, delegate);
}

}  // namespace tflite
