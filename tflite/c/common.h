// Plain data types shared by the interpreter, its operator kernels and
// delegates: tensors, nodes, operator registrations, the kernel context and
// the delegate record. They are C-compatible structs so that kernels and
// delegates written against them need nothing else from the runtime.
#ifndef TFLITE_C_COMMON_H_
#define TFLITE_C_COMMON_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum TfLiteStatus {
  kTfLiteOk = 0,
  // Any failure of the runtime or of a kernel (also a cancelled Invoke).
  kTfLiteError = 1,
  // A delegate failed.
  kTfLiteDelegateError = 2,
  // The caller used the interface wrongly.
  kTfLiteApplicationError = 3,
} TfLiteStatus;

typedef enum TfLiteType {
  kTfLiteNoType = 0,
  kTfLiteFloat32 = 1,
  kTfLiteInt32 = 2,
  kTfLiteUInt8 = 3,
  kTfLiteInt64 = 4,
  kTfLiteString = 5,
  kTfLiteBool = 6,
  kTfLiteInt16 = 7,
  kTfLiteComplex64 = 8,
  kTfLiteInt8 = 9,
  kTfLiteFloat16 = 10,
  kTfLiteFloat64 = 11,
  kTfLiteComplex128 = 12,
  kTfLiteUInt64 = 13,
  kTfLiteResource = 14,
  kTfLiteVariant = 15,
  kTfLiteUInt32 = 16,
  kTfLiteUInt16 = 17,
  kTfLiteInt4 = 18,
} TfLiteType;

const char* TfLiteTypeGetName(TfLiteType type);

// Size in bytes of one element; 0 for types without a fixed size.
size_t TfLiteTypeGetSize(TfLiteType type);

typedef struct TfLiteIntArray {
  int size;
  int data[];
} TfLiteIntArray;

typedef struct TfLiteFloatArray {
  int size;
  float data[];
} TfLiteFloatArray;

TfLiteIntArray* TfLiteIntArrayCreate(int size);
TfLiteIntArray* TfLiteIntArrayCopy(const TfLiteIntArray* src);
void TfLiteIntArrayFree(TfLiteIntArray* a);
int TfLiteIntArrayEqual(const TfLiteIntArray* a, const TfLiteIntArray* b);
int TfLiteIntArrayEqualsArray(const TfLiteIntArray* a, int b_size,
                              const int b_data[]);
TfLiteFloatArray* TfLiteFloatArrayCreate(int size);
void TfLiteFloatArrayFree(TfLiteFloatArray* a);

// Per-tensor quantisation: real = scale * (q - zero_point).
typedef struct TfLiteQuantizationParams {
  float scale;
  int32_t zero_point;
} TfLiteQuantizationParams;

typedef enum TfLiteQuantizationType {
  kTfLiteNoQuantization = 0,
  kTfLiteAffineQuantization = 1,
} TfLiteQuantizationType;

// Per-tensor (one entry) or per-axis (one entry per index along
// quantized_dimension) affine quantisation.
typedef struct TfLiteAffineQuantization {
  TfLiteFloatArray* scale;
  TfLiteIntArray* zero_point;
  int32_t quantized_dimension;
} TfLiteAffineQuantization;

typedef struct TfLiteQuantization {
  TfLiteQuantizationType type;
  // A TfLiteAffineQuantization* when type is kTfLiteAffineQuantization.
  void* params;
} TfLiteQuantization;

void TfLiteQuantizationFree(TfLiteQuantization* quantization);

typedef union TfLitePtrUnion {
  int32_t* i32;
  uint32_t* u32;
  int64_t* i64;
  uint64_t* u64;
  float* f;
  double* f64;
  char* raw;
  const char* raw_const;
  uint8_t* uint8;
  bool* b;
  int16_t* i16;
  uint16_t* ui16;
  int8_t* int8;
  void* data;
} TfLitePtrUnion;

typedef enum TfLiteAllocationType {
  kTfLiteMemNone = 0,
  // Constant data inside the model.
  kTfLiteMmapRo,
  // Memory owned by the interpreter, sized by AllocateTensors.
  kTfLiteArenaRw,
  kTfLiteArenaRwPersistent,
  kTfLiteDynamic,
  kTfLitePersistentRo,
  kTfLiteCustom,
} TfLiteAllocationType;

typedef int TfLiteBufferHandle;
enum { kTfLiteNullBufferHandle = -1 };

struct TfLiteDelegate;
struct TfLiteContext;

typedef struct TfLiteTensor {
  TfLiteType type;
  // Element data. For activations it points into memory the interpreter owns
  // after AllocateTensors; a caller may point an input at its own memory
  // (of at least `bytes` bytes) between AllocateTensors and Invoke.
  TfLitePtrUnion data;
  TfLiteIntArray* dims;
  // Per-tensor parameters; also filled for per-axis tensors from entry 0.
  TfLiteQuantizationParams params;
  TfLiteAllocationType allocation_type;
  size_t bytes;
  // Start of the memory the interpreter allocated for this tensor (null for
  // constants).
  const void* allocation;
  const char* name;
  struct TfLiteDelegate* delegate;
  TfLiteBufferHandle buffer_handle;
  bool data_is_stale;
  bool is_variable;
  TfLiteQuantization quantization;
  // Shape as written in the model, with -1 for dynamic dimensions; may be
  // null.
  const TfLiteIntArray* dims_signature;
} TfLiteTensor;

typedef struct TfLiteNode {
  TfLiteIntArray* inputs;
  TfLiteIntArray* outputs;
  TfLiteIntArray* intermediates;
  TfLiteIntArray* temporaries;
  // What the registration's init returned.
  void* user_data;
  // Decoded builtin options (one of the structs of builtin_op_data.h).
  void* builtin_data;
  const void* custom_initial_data;
  int custom_initial_data_size;
  // The delegate that runs this node; null for nodes run by the interpreter.
  struct TfLiteDelegate* delegate;
} TfLiteNode;

typedef struct TfLiteRegistration {
  void* (*init)(struct TfLiteContext* context, const char* buffer,
                size_t length);
  void (*free)(struct TfLiteContext* context, void* buffer);
  // Checks the node and sizes its outputs; called again after any resize.
  TfLiteStatus (*prepare)(struct TfLiteContext* context, TfLiteNode* node);
  TfLiteStatus (*invoke)(struct TfLiteContext* context, TfLiteNode* node);
  const char* (*profiling_string)(const struct TfLiteContext* context,
                                  const TfLiteNode* node);
  int32_t builtin_code;
  const char* custom_name;
  int version;
} TfLiteRegistration;

typedef struct TfLiteContext {
  size_t tensors_size;
  TfLiteStatus (*GetExecutionPlan)(struct TfLiteContext* context,
                                   TfLiteIntArray** execution_plan);
  TfLiteTensor* tensors;
  // The runtime's own state; kernels must not touch it.
  void* impl_;
  // Takes ownership of new_size.
  TfLiteStatus (*ResizeTensor)(struct TfLiteContext* context,
                               TfLiteTensor* tensor, TfLiteIntArray* new_size);
  void (*ReportError)(struct TfLiteContext* context, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  TfLiteStatus (*GetNodeAndRegistration)(struct TfLiteContext* context,
                                         int node_index, TfLiteNode** node,
                                         TfLiteRegistration** registration);
  // Replaces the listed nodes by kernels of the delegate: every run of nodes
  // that are adjacent in the execution plan becomes one node running
  // `registration`, whose init receives a TfLiteDelegateParams.
  TfLiteStatus (*ReplaceNodeSubsetsWithDelegateKernels)(
      struct TfLiteContext* context, TfLiteRegistration registration,
      const TfLiteIntArray* nodes_to_replace, struct TfLiteDelegate* delegate);
  int recommended_num_threads;
  // How many nodes of the execution plan read tensor `tensor_index` (a node
  // reading it twice counts twice) and whether the graph outputs it: a
  // kernel may take over the work of a node whose output only it reads.
  TfLiteStatus (*GetTensorReaders)(struct TfLiteContext* context, int tensor_index,
                                   int* readers, bool* graph_output);
} TfLiteContext;

typedef enum TfLiteDelegateFlags {
  kTfLiteDelegateFlagsNone = 0,
} TfLiteDelegateFlags;

typedef struct TfLiteDelegate {
  void* data_;
  // Called by ModifyGraphWithDelegate: the delegate inspects the graph and
  // claims nodes with ReplaceNodeSubsetsWithDelegateKernels.
  TfLiteStatus (*Prepare)(TfLiteContext* context,
                          struct TfLiteDelegate* delegate);
  TfLiteStatus (*CopyFromBufferHandle)(TfLiteContext* context,
                                       struct TfLiteDelegate* delegate,
                                       TfLiteBufferHandle buffer_handle,
                                       TfLiteTensor* tensor);
  TfLiteStatus (*CopyToBufferHandle)(TfLiteContext* context,
                                     struct TfLiteDelegate* delegate,
                                     TfLiteBufferHandle buffer_handle,
                                     TfLiteTensor* tensor);
  void (*FreeBufferHandle)(TfLiteContext* context,
                           struct TfLiteDelegate* delegate,
                           TfLiteBufferHandle* handle);
  int64_t flags;
} TfLiteDelegate;

// A delegate with every field zero or null.
TfLiteDelegate TfLiteDelegateCreate(void);

// What the init function of a delegate kernel receives.
typedef struct TfLiteDelegateParams {
  struct TfLiteDelegate* delegate;
  TfLiteIntArray* nodes_to_replace;
  TfLiteIntArray* input_tensors;
  TfLiteIntArray* output_tensors;
} TfLiteDelegateParams;

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // TFLITE_C_COMMON_H_
