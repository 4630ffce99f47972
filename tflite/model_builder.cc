/*
 * Turns model bytes, from memory or from a file, into an object that owns its own copy of them.
 * Both builders end in Take, which copies the bytes, checks the identifier, runs the FlatBuffers
 * verifier and then checks that the model's indices, sizes and quantisation agree with each other.
 * That order matters, because the last step follows offsets that only the verifier has shown to
 * lie inside the buffer. The first failure is reported and yields a null result.
 */
#include "tflite/model_builder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "flatbuffers/flatbuffers.h"

namespace tflite {
namespace {

constexpr uint32_t kSupportedVersion = 3;
// The FlatBuffers format can't address more.
constexpr size_t kMaxModelBytes = size_t{0x7fffffff};

// Element size of a tensor type stored in a file; 0 for types without a fixed
// element size (strings, resources, sub-byte types).
size_t ElementSize(int type) {
  switch (type) {
    case tflite::TensorType_UINT8:
    case tflite::TensorType_INT8:
    case tflite::TensorType_BOOL:
      return 1;
    case tflite::TensorType_FLOAT16:
    case tflite::TensorType_INT16:
    case tflite::TensorType_UINT16:
    case tflite::TensorType_BFLOAT16:
      return 2;
    case tflite::TensorType_FLOAT32:
    case tflite::TensorType_INT32:
    case tflite::TensorType_UINT32:
      return 4;
    case tflite::TensorType_INT64:
    case tflite::TensorType_UINT64:
    case tflite::TensorType_FLOAT64:
    // Complex types are named by their total width: COMPLEX64 is two 32-bit floats, 8 bytes in
    // all.
    case tflite::TensorType_COMPLEX64:
      return 8;
    case tflite::TensorType_COMPLEX128:
      return 16;
    default:
      return 0;
  }
}

// True when each index is below limit. An absent vector counts as an empty list. With
// allow_absent, -1 also passes, as the mark of an optional tensor that was left out.
bool ValidIndexList(const flatbuffers::Vector<int32_t>* v, size_t limit,
                    bool allow_absent) {
  if (v == nullptr) return true;
  for (int32_t i : *v) {
    if (i == -1 && allow_absent) continue;
    if (i < 0 || static_cast<size_t>(i) >= limit) return false;
  }
  return true;
}

}  // namespace

// Expects a model that has already passed the FlatBuffers verifier, since it follows offsets
// without bounds checks. Buffers and operator codes come first because tensors and operators are
// then checked against their counts. It returns at the first problem, so one call reports at most
// one.
bool VerifyModelStructure(const tflite::Model* model, ErrorReporter* reporter) {
  if (model->version() != kSupportedVersion) {
    reporter->Report("Model has version %u; only version %u is supported.",
                     model->version(), kSupportedVersion);
    return false;
  }
  const auto* buffers = model->buffers();
  const size_t num_buffers = buffers ? buffers->size() : 0;
  for (size_t b = 0; b < num_buffers; ++b) {
    const tflite::Buffer* buffer = buffers->Get(b);
    if (buffer == nullptr) {
      reporter->Report("Buffer %zu is missing.", b);
      return false;
    }
    // Offsets 0 and 1 pass; only a larger value is taken as a position outside the model.
    if (buffer->offset() > 1) {
      reporter->Report("Buffer %zu keeps its data outside the model; not "
                       "supported.", b);
      return false;
    }
  }
  // Tensors name buffer 0 to say they have no constant data, and the size check further down skips
  // that index, so data stored here would go unchecked. A missing data vector and an empty one
  // both pass.
  if (num_buffers > 0 && buffers->Get(0)->data() != nullptr &&
      buffers->Get(0)->data()->size() != 0) {
    reporter->Report("Buffer 0 must be empty.");
    return false;
  }
  if (model->external_buffers() != nullptr &&
      model->external_buffers()->size() != 0) {
    reporter->Report("External weight files are not supported.");
    return false;
  }

  const auto* codes = model->operator_codes();
  const size_t num_codes = codes ? codes->size() : 0;
  for (size_t c = 0; c < num_codes; ++c) {
    const tflite::OperatorCode* code = codes->Get(c);
    if (code == nullptr) {
      reporter->Report("Operator code %zu is missing.", c);
      return false;
    }
    // The code may sit in either field, and the larger one wins. A file that sets only the old
    // field, say 3, leaves the other at its default 0 and gives 3; a newer operator with 127 in
    // the old field and 150 in the other gives 150.
    int effective = std::max<int>(code->deprecated_builtin_code(),
                                  code->builtin_code());
    if (effective < 0) {
      reporter->Report("Operator code %zu has invalid builtin code %d.", c,
                       effective);
      return false;
    }
    if (effective == tflite::BuiltinOperator_CUSTOM &&
        code->custom_code() == nullptr) {
      reporter->Report("Custom operator code %zu has no name.", c);
      return false;
    }
  }

  const auto* subgraphs = model->subgraphs();
  if (subgraphs == nullptr || subgraphs->size() == 0) {
    reporter->Report("Model has no subgraph.");
    return false;
  }
  for (size_t s = 0; s < subgraphs->size(); ++s) {
    const tflite::SubGraph* sg = subgraphs->Get(s);
    if (sg == nullptr) {
      reporter->Report("Subgraph %zu is missing.", s);
      return false;
    }
    const size_t num_tensors = sg->tensors() ? sg->tensors()->size() : 0;
    for (size_t t = 0; t < num_tensors; ++t) {
      const tflite::Tensor* tensor = sg->tensors()->Get(t);
      if (tensor == nullptr) {
        reporter->Report("Tensor %zu of subgraph %zu is missing.", t, s);
        return false;
      }
      if (tensor->sparsity() != nullptr) {
        reporter->Report("Tensor %zu is sparse; sparse tensors are not "
                         "supported.", t);
        return false;
      }
      if (tensor->external_buffer() != 0) {
        reporter->Report("Tensor %zu keeps its data in an external buffer; "
                         "not supported.", t);
        return false;
      }
      // Element count, guarding against negative sizes and overflow.
      uint64_t count = 1;
      // A tensor without a shape keeps count at 1, the same as a scalar.
      if (tensor->shape() != nullptr) {
        for (int32_t d : *tensor->shape()) {
          if (d < 0) {
            reporter->Report("Tensor %zu has a negative dimension.", t);
            return false;
          }
          // Dividing first keeps count within 32 bits: for 65536 x 65536, count is 65536 and
          // 4294967295 / 65536 is 65535, so the second dimension is refused. A zero dimension
          // skips the division and makes count 0, after which later dimensions pass whatever their
          // size.
          if (d != 0 && count > std::numeric_limits<uint32_t>::max() / d) {
            reporter->Report("Tensor %zu is too large.", t);
            return false;
          }
          count *= static_cast<uint64_t>(d);
        }
      }
      // Index 0 is accepted even when the model has no buffer list. Other indices must be in
      // range, which is what allows the lookup below to use buffers without a null check.
      if (tensor->buffer() >= num_buffers && tensor->buffer() != 0) {
        reporter->Report("Tensor %zu refers to buffer %u of %zu.", t,
                         tensor->buffer(), num_buffers);
        return false;
      }
      if (tensor->buffer() != 0) {
        const auto* data = buffers->Get(tensor->buffer())->data();
        // A buffer without data does not make the tensor constant, so neither its type nor its
        // size is checked here.
        if (data != nullptr && data->size() != 0) {
          size_t element = ElementSize(tensor->type());
          if (element == 0) {
            reporter->Report("Constant tensor %zu has unsupported type %d.",
                             t, static_cast<int>(tensor->type()));
            return false;
          }
          // The match must be exact: a FLOAT32 tensor of shape [2, 3] needs 6 * 4 = 24 bytes. The
          // product can't overflow, as count fits 32 bits and an element takes at most 16 bytes.
          if (count * element != data->size()) {
            reporter->Report(
                "Constant tensor %zu holds %u bytes but its shape needs %llu.",
                t, data->size(),
                static_cast<unsigned long long>(count * element));
            return false;
          }
        }
      }
      if (const tflite::QuantizationParameters* q = tensor->quantization()) {
        if (q->details_type() != tflite::QuantizationDetails_NONE) {
          reporter->Report("Tensor %zu uses a quantisation scheme that is not "
                           "supported.", t);
          return false;
        }
        size_t num_scales = q->scale() ? q->scale()->size() : 0;
        size_t num_zero_points = q->zero_point() ? q->zero_point()->size() : 0;
        // Zero points may be left out altogether, but when present they pair one to one with the
        // scales.
        if (num_zero_points != 0 && num_zero_points != num_scales) {
          reporter->Report("Tensor %zu has %zu scales but %zu zero points.", t,
                           num_scales, num_zero_points);
          return false;
        }
        for (size_t i = 0; i < num_scales; ++i) {
          float scale = q->scale()->Get(i);
          // Zero is let through; NaN, infinities and negative values are not.
          if (!std::isfinite(scale) || scale < 0.0f) {
            reporter->Report("Tensor %zu has an invalid scale.", t);
            return false;
          }
        }
        // The verifier checks a vector's length field, not the alignment of
        // 64-bit elements; every builder aligns them, and reading them
        // unaligned is undefined behaviour.
        if (num_zero_points != 0 &&
            reinterpret_cast<uintptr_t>(q->zero_point()->Data()) %
                    alignof(int64_t) !=
                0) {
          reporter->Report("Tensor %zu has misaligned zero points.", t);
          return false;
        }
        // The file stores zero points as 64-bit integers, while the accepted range is that of
        // int32_t.
        for (size_t i = 0; i < num_zero_points; ++i) {
          int64_t zp = q->zero_point()->Get(i);
          if (zp < std::numeric_limits<int32_t>::min() ||
              zp > std::numeric_limits<int32_t>::max()) {
            reporter->Report("Tensor %zu has an invalid zero point.", t);
            return false;
          }
        }
        // Several scales mean one for each slice along quantized_dimension, so 16 scales on
        // dimension 3 need shape[3] == 16. With a single scale the dimension is not looked at.
        if (num_scales > 1) {
          int rank = tensor->shape() ? static_cast<int>(tensor->shape()->size())
                                     : 0;
          int qd = q->quantized_dimension();
          if (qd < 0 || qd >= rank ||
              static_cast<size_t>(tensor->shape()->Get(qd)) != num_scales) {
            reporter->Report("Tensor %zu: per-axis quantisation does not "
                             "match its shape.", t);
            return false;
          }
        }
      }
    }
    if (!ValidIndexList(sg->inputs(), num_tensors, false) ||
        !ValidIndexList(sg->outputs(), num_tensors, false)) {
      reporter->Report("Subgraph %zu lists an input or output tensor out of "
                       "range.", s);
      return false;
    }
    const size_t num_ops = sg->operators() ? sg->operators()->size() : 0;
    for (size_t o = 0; o < num_ops; ++o) {
      const tflite::Operator* op = sg->operators()->Get(o);
      if (op == nullptr) {
        reporter->Report("Operator %zu of subgraph %zu is missing.", o, s);
        return false;
      }
      if (op->opcode_index() >= num_codes) {
        reporter->Report("Operator %zu refers to operator code %u of %zu.", o,
                         op->opcode_index(), num_codes);
        return false;
      }
      // Only an operator's inputs may hold -1; its outputs and intermediates must name real
      // tensors.
      if (!ValidIndexList(op->inputs(), num_tensors, true) ||
          !ValidIndexList(op->outputs(), num_tensors, false) ||
          !ValidIndexList(op->intermediates(), num_tensors, false)) {
        reporter->Report("Operator %zu refers to a tensor out of range.", o);
        return false;
      }
      // As with buffer offsets, 0 and 1 pass.
      if (op->large_custom_options_offset() > 1) {
        reporter->Report("Operator %zu keeps its options outside the model; "
                         "not supported.", o);
        return false;
      }
    }
  }
  return true;
}

// A null reporter is replaced by the default one, so the other methods call Report without a
// check.
FlatBufferModel::FlatBufferModel(ErrorReporter* error_reporter)
    : error_reporter_(error_reporter ? error_reporter : DefaultErrorReporter()) {}

// The copy comes from aligned_alloc and so is released with free. model_ points into it, so
// nothing read from the model may outlive this object.
FlatBufferModel::~FlatBufferModel() { free(data_); }

// Call once on a new object, since data_ is assigned without freeing an earlier copy. On failure
// the copy may already exist and is left to the destructor, while model_ is set only after the
// last check has passed. The minimum of 8 bytes covers the 4-byte root offset and the 4-byte
// identifier after it.
bool FlatBufferModel::Take(const char* bytes, size_t size) {
  if (bytes == nullptr || size < 8) {
    error_reporter_->Report("The model is empty or truncated (%zu bytes).",
                            size);
    return false;
  }
  if (size > kMaxModelBytes) {
    error_reporter_->Report("The model is too large (%zu bytes).", size);
    return false;
  }
  // Our own aligned copy: constant data is read through typed pointers.
  data_ = static_cast<char*>(aligned_alloc(16, (size + 15) / 16 * 16));
  if (data_ == nullptr) {
    error_reporter_->Report("Out of memory loading the model.");
    return false;
  }
  // size_ keeps the true length for the verifier. The allocation itself was rounded up to a
  // multiple of the alignment: 20 bytes take 35 / 16 * 16 = 32.
  memcpy(data_, bytes, size);
  size_ = size;
  // Reads bytes 4 to 7, which the size check above guarantees. Testing this before the verifier
  // gives a file of another kind its own message.
  if (!flatbuffers::BufferHasIdentifier(data_, tflite::ModelIdentifier())) {
    error_reporter_->Report("The model does not carry the identifier \"%s\".",
                            tflite::ModelIdentifier());
    return false;
  }
  flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(data_),
                                 size_, /*max_depth=*/64,
                                 /*max_tables=*/1000000);
  // Fails on bad offsets, but also on tables nested beyond the depth limit or more numerous than
  // the table limit.
  if (!tflite::VerifyModelBuffer(verifier)) {
    error_reporter_->Report("The model is not a valid FlatBuffer (bad offsets "
                            "or truncated).");
    return false;
  }
  const tflite::Model* model = tflite::GetModel(data_);
  if (!VerifyModelStructure(model, error_reporter_)) return false;
  model_ = model;
  return true;
}

// The caller may release its buffer once this returns, because the model reads only its own copy.
std::unique_ptr<FlatBufferModel> FlatBufferModel::BuildFromBuffer(
    const char* caller_owned_buffer, size_t buffer_size,
    ErrorReporter* error_reporter) {
  std::unique_ptr<FlatBufferModel> model(new FlatBufferModel(error_reporter));
  if (!model->Take(caller_owned_buffer, buffer_size)) return nullptr;
  return model;
}

std::unique_ptr<FlatBufferModel> FlatBufferModel::BuildFromFile(
    const char* filename, ErrorReporter* error_reporter) {
  // Needed before any model object exists, as the failures below report through this pointer
  // directly.
  if (error_reporter == nullptr) error_reporter = DefaultErrorReporter();
  if (filename == nullptr) {
    error_reporter->Report("No model file named.");
    return nullptr;
  }
  FILE* f = fopen(filename, "rb");
  if (f == nullptr) {
    error_reporter->Report("Could not open '%s': %s.", filename,
                           strerror(errno));
    return nullptr;
  }
  std::string bytes;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) {
    bytes.append(chunk, n);
    // Stops soon after the limit is passed instead of reading a huge file to its end; Take then
    // refuses the oversized length.
    if (bytes.size() > kMaxModelBytes) break;
  }
  // fread returns 0 both at the end of the file and on an error, so ferror tells them apart, and
  // it has to be asked before fclose.
  bool read_error = ferror(f) != 0;
  fclose(f);
  if (read_error) {
    error_reporter->Report("Could not read '%s'.", filename);
    return nullptr;
  }
  std::unique_ptr<FlatBufferModel> model(new FlatBufferModel(error_reporter));
  // Take has already reported the cause; this second message adds the file name. An empty file
  // also ends here, with a size of 0.
  if (!model->Take(bytes.data(), bytes.size())) {
    error_reporter->Report("'%s' is not a usable model.", filename);
    return nullptr;
  }
  return model;
}

}  // namespace tflite
