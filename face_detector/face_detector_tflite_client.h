// The face detector that runs its model on the tflite runtime through the
// interpreter wrapper: loads the model, sizes its input for each pyramid
// level and turns its outputs into the location and score vectors the base
// class decodes.
#ifndef FACE_DETECTOR_FACE_DETECTOR_TFLITE_CLIENT_H_
#define FACE_DETECTOR_FACE_DETECTOR_TFLITE_CLIENT_H_

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "face_detector/face_detector_client.h"
#include "face_detector/proto/face_detector_client_options.pb.h"
#include "mobile_acceleration/support_library/tflite_interpreter_wrapper.h"
#include "tflite/model.h"
#include "tflite/op_resolver.h"
#include "util/task/statusor.h"

namespace sorvenda {

class FaceDetectorTfliteClient : public FaceDetectorClient {
 public:
  // A client with the builtin operators, initialised from `options`.
  static util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
  CreateFromOptions(const FaceDetectorClientOptions& options);
  // The same with the given operators.
  static util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
  CreateFromOptions(const FaceDetectorClientOptions& options,
                    std::unique_ptr<tflite::OpResolver> resolver);

  FaceDetectorTfliteClient();
  explicit FaceDetectorTfliteClient(
      std::unique_ptr<tflite::OpResolver> resolver);
  ~FaceDetectorTfliteClient() override;

  absl::Status Inference() override;
  absl::Status SetInputDims(int width, int height) override;

  // Options, model (the `model` bytes win over `model_file`) and
  // interpreter.
  virtual absl::Status InitializeTfliteRuntime(
      const FaceDetectorClientOptions& options);
  // The interpreter step alone.
  absl::Status InitializeTfliteRuntime();

  // Thread count of the current interpreter.
  void SetNumThreads(int num_threads);

  // Key of the interpreter cache for a model input size: "width:height".
  static std::string CacheKey(int width, int height);

 protected:
  std::unique_ptr<tflite::OpResolver> resolver_;
  std::unique_ptr<tflite::FlatBufferModel> model_;
  acceleration::TfLiteInterpreterWrapper interpreter_;
};

}  // namespace sorvenda

#endif  // FACE_DETECTOR_FACE_DETECTOR_TFLITE_CLIENT_H_
