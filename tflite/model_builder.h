// A .tflite model loaded into memory and checked.
#ifndef TFLITE_MODEL_BUILDER_H_
#define TFLITE_MODEL_BUILDER_H_

#include <cstddef>
#include <memory>

#include "tflite/error_reporter.h"
#include "tflite/schema/schema_generated.h"

namespace tflite {

class FlatBufferModel {
 public:
  // Reads the whole file. Returns null (after reporting why) when the file
  // can't be read or doesn't hold a well-formed model.
  static std::unique_ptr<FlatBufferModel> BuildFromFile(
      const char* filename,
      ErrorReporter* error_reporter = DefaultErrorReporter());

  // Checks `buffer_size` bytes at `caller_owned_buffer`. The bytes are
  // copied into memory the model owns, so the caller's buffer need neither
  // outlive the model nor be aligned. Returns null (after reporting why) for
  // a malformed model.
  static std::unique_ptr<FlatBufferModel> BuildFromBuffer(
      const char* caller_owned_buffer, size_t buffer_size,
      ErrorReporter* error_reporter = DefaultErrorReporter());

  ~FlatBufferModel();
  FlatBufferModel(const FlatBufferModel&) = delete;
  FlatBufferModel& operator=(const FlatBufferModel&) = delete;

  // The decoded root table; every offset, index and constant buffer size in
  // it has been checked.
  const tflite::Model* GetModel() const { return model_; }
  ErrorReporter* error_reporter() const { return error_reporter_; }
  bool initialized() const { return model_ != nullptr; }
  const char* allocation_data() const { return data_; }
  size_t allocation_size() const { return size_; }

 private:
  FlatBufferModel(ErrorReporter* error_reporter);
  bool Take(const char* bytes, size_t size);

  ErrorReporter* error_reporter_;
  char* data_ = nullptr;
  size_t size_ = 0;
  const tflite::Model* model_ = nullptr;
};

// Checks a model's structure beyond what the FlatBuffers verifier sees:
// version, buffer and tensor indices, constant data sizes against shapes,
// unsupported storage features. Reports the first problem found.
bool VerifyModelStructure(const tflite::Model* model,
                          ErrorReporter* error_reporter);

}  // namespace tflite

#endif  // TFLITE_MODEL_BUILDER_H_
