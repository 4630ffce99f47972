// Decoded options of the builtin operators, as kernels find them in
// TfLiteNode::builtin_data.
#ifndef TFLITE_C_BUILTIN_OP_DATA_H_
#define TFLITE_C_BUILTIN_OP_DATA_H_

#include "tflite/c/common.h"

#ifdef __cplusplus
extern "C" {
#endif

// Unknown is zero, so a zero-filled options struct reads as having no padding mode rather than as
// SAME.
typedef enum TfLitePadding {
  kTfLitePaddingUnknown = 0,
  kTfLitePaddingSame,
  kTfLitePaddingValid,
} TfLitePadding;

typedef enum TfLiteFusedActivation {
  kTfLiteActNone = 0,
  kTfLiteActRelu,
  kTfLiteActReluN1To1,
  kTfLiteActRelu6,
  kTfLiteActTanh,
  kTfLiteActSignBit,
  kTfLiteActSigmoid,
} TfLiteFusedActivation;

// Holds plain values and no pointers: Subgraph::FreeNode releases builtin_data with a single
// free(), so memory owned by a member would leak, and the struct itself has to come from malloc.
typedef struct TfLiteConvParams {
  TfLitePadding padding;
  int stride_width;
  int stride_height;
  TfLiteFusedActivation activation;
  int dilation_width_factor;
  int dilation_height_factor;
} TfLiteConvParams;

typedef struct TfLiteDepthwiseConvParams {
  TfLitePadding padding;
  int stride_width;
  int stride_height;
  int depth_multiplier;
  TfLiteFusedActivation activation;
  int dilation_width_factor;
  int dilation_height_factor;
} TfLiteDepthwiseConvParams;

typedef struct TfLitePoolParams {
  TfLitePadding padding;
  int stride_width;
  int stride_height;
  int filter_width;
  int filter_height;
  TfLiteFusedActivation activation;
} TfLitePoolParams;

typedef struct TfLiteAddParams {
  TfLiteFusedActivation activation;
  bool pot_scale_int16;
} TfLiteAddParams;

typedef struct TfLiteMulParams {
  TfLiteFusedActivation activation;
} TfLiteMulParams;

typedef struct TfLiteConcatenationParams {
  int axis;
  TfLiteFusedActivation activation;
} TfLiteConcatenationParams;

// An enumerator, because C accepts it as the bound of an array member, where a const int would not
// do.
enum { kTfLiteReshapeMaxDimensions = 8 };

typedef struct TfLiteReshapeParams {
  // From the options' new_shape; used when the operator has no shape input.
  int shape[kTfLiteReshapeMaxDimensions];
  // shape has a fixed length, so this count tells how many of its leading entries apply; a shape
  // of {2, 3, 4} goes with 3.
  int num_dimensions;
} TfLiteReshapeParams;

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // TFLITE_C_BUILTIN_OP_DATA_H_
