/*
 * Names and measures tensor element types, and creates, copies, compares and frees the
 * length-prefixed arrays that hold shapes, indices and quantisation values. An array is one malloc
 * block, header and elements together, and goes back through the matching free function. Creation
 * leaves the elements unset, so the caller has to fill them before reading. No state is kept
 * between calls.
 */
#include "tflite/c/common.h"

#include <stdlib.h>
#include <string.h>

extern "C" {

const char* TfLiteTypeGetName(TfLiteType type) {
  switch (type) {
    case kTfLiteNoType: return "NOTYPE";
    case kTfLiteFloat32: return "FLOAT32";
    case kTfLiteInt32: return "INT32";
    case kTfLiteUInt8: return "UINT8";
    case kTfLiteInt64: return "INT64";
    case kTfLiteString: return "STRING";
    case kTfLiteBool: return "BOOL";
    case kTfLiteInt16: return "INT16";
    case kTfLiteComplex64: return "COMPLEX64";
    case kTfLiteInt8: return "INT8";
    case kTfLiteFloat16: return "FLOAT16";
    case kTfLiteFloat64: return "FLOAT64";
    case kTfLiteComplex128: return "COMPLEX128";
    case kTfLiteUInt64: return "UINT64";
    case kTfLiteResource: return "RESOURCE";
    case kTfLiteVariant: return "VARIANT";
    case kTfLiteUInt32: return "UINT32";
    case kTfLiteUInt16: return "UINT16";
    case kTfLiteInt4: return "INT4";
  }
  // Reached by values outside the enum. The switch has no default, so compilers can warn when a
  // new enumerator lacks a name.
  return "Unknown type";
}

size_t TfLiteTypeGetSize(TfLiteType type) {
  switch (type) {
    case kTfLiteUInt8:
    case kTfLiteInt8:
    case kTfLiteBool:
      return 1;
    case kTfLiteInt16:
    case kTfLiteUInt16:
    case kTfLiteFloat16:
      return 2;
    case kTfLiteFloat32:
    case kTfLiteInt32:
    case kTfLiteUInt32:
      return 4;
    case kTfLiteInt64:
    case kTfLiteUInt64:
    case kTfLiteFloat64:
    case kTfLiteComplex64:
      return 8;
    case kTfLiteComplex128:
      return 16;
    default:
      // Strings, resources, variants, kTfLiteNoType and the half-byte kTfLiteInt4 end here;
      // callers have to treat 0 as "no byte size", not as an empty tensor.
      return 0;
  }
}

TfLiteIntArray* TfLiteIntArrayCreate(int size) {
  if (size < 0) size = 0;
  // sizeof covers only the header because data is a flexible array member: three 4-byte ints need
  // 4 + 12 = 16 bytes.
  TfLiteIntArray* a = static_cast<TfLiteIntArray*>(
      malloc(sizeof(TfLiteIntArray) + sizeof(int) * static_cast<size_t>(size)));
  if (a == nullptr) return nullptr;
  a->size = size;
  return a;
}

TfLiteIntArray* TfLiteIntArrayCopy(const TfLiteIntArray* src) {
  if (src == nullptr) return nullptr;
  TfLiteIntArray* a = TfLiteIntArrayCreate(src->size);
  if (a != nullptr && src->size > 0) {
    memcpy(a->data, src->data, sizeof(int) * static_cast<size_t>(src->size));
  }
  return a;
}

void TfLiteIntArrayFree(TfLiteIntArray* a) { free(a); }

int TfLiteIntArrayEqualsArray(const TfLiteIntArray* a, int b_size,
                              const int b_data[]) {
  // A null array counts as equal to an empty list here, while TfLiteIntArrayEqual tells null from
  // an empty array.
  if (a == nullptr) return b_size == 0;
  if (a->size != b_size) return 0;
  for (int i = 0; i < b_size; ++i) {
    if (a->data[i] != b_data[i]) return 0;
  }
  return 1;
}

int TfLiteIntArrayEqual(const TfLiteIntArray* a, const TfLiteIntArray* b) {
  if (a == b) return 1;
  if (a == nullptr || b == nullptr) return 0;
  return TfLiteIntArrayEqualsArray(a, b->size, b->data);
}

TfLiteFloatArray* TfLiteFloatArrayCreate(int size) {
  if (size < 0) size = 0;
  TfLiteFloatArray* a = static_cast<TfLiteFloatArray*>(malloc(
      sizeof(TfLiteFloatArray) + sizeof(float) * static_cast<size_t>(size)));
  if (a == nullptr) return nullptr;
  a->size = size;
  return a;
}

void TfLiteFloatArrayFree(TfLiteFloatArray* a) { free(a); }

// Frees the two arrays before the struct that points to them, then resets type and params so that
// a second call finds nothing to free.
void TfLiteQuantizationFree(TfLiteQuantization* quantization) {
  if (quantization->type == kTfLiteAffineQuantization &&
      quantization->params != nullptr) {
    auto* affine =
        static_cast<TfLiteAffineQuantization*>(quantization->params);
    TfLiteFloatArrayFree(affine->scale);
    TfLiteIntArrayFree(affine->zero_point);
    free(affine);
  }
  quantization->params = nullptr;
  quantization->type = kTfLiteNoQuantization;
}

TfLiteDelegate TfLiteDelegateCreate(void) {
  TfLiteDelegate d;
  memset(&d, 0, sizeof(d));
  return d;
}

}  // extern "C"
