// The face detector that runs its model on the tflite runtime through the
// interpreter wrapper: loads the model, sizes its input for each pyramid
// level and turns its outputs into the location and score vectors the base
// class decodes. It keeps the model's side: the input tensor's size and the
// description of the output tensors.
#ifndef FACE_DETECTOR_FACE_DETECTOR_TFLITE_CLIENT_H_
#define FACE_DETECTOR_FACE_DETECTOR_TFLITE_CLIENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

  absl::Status Inference(const ModelInput& input,
                         ModelOutputs* outputs) override;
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
  int32_t InputDepth() const override { return input_depth_; }

  std::unique_ptr<tflite::OpResolver> resolver_;
  std::unique_ptr<tflite::FlatBufferModel> model_;
  acceleration::TfLiteInterpreterWrapper interpreter_;

  // The model input as currently sized: width x height pixels of
  // input_depth_ bytes, input_size_ bytes in all. Until the first
  // SetInputDims, the model's own size.
  int32_t input_width_ = 0;
  int32_t input_height_ = 0;
  int32_t input_depth_ = -1;
  int32_t input_size_ = 0;
  // The interpreter's input is allocated for input_width_ x input_height_.
  bool tensors_ready_ = false;

  // The outputs: (locations, scores) tensor pairs, one per anchor layer,
  // with the values each holds for the current input size.
  int32_t num_output_layers_ = 0;
  std::vector<int32_t> output_locations_sizes_;
  std::vector<int32_t> output_scores_sizes_;
  // 8-bit quantised outputs, with the scale and zero point of each tensor
  // as the model was loaded.
  bool is_quantized_ = true;
  std::vector<int32_t> output_locations_zero_points_;
  std::vector<float> output_locations_scales_;
  std::vector<int32_t> output_scores_zero_points_;
  std::vector<float> output_scores_scales_;
  // The score outputs hold one extra background score per anchor, first in
  // each anchor's group.
  bool scores_have_background_ = false;
};

}  // namespace sorvenda

#endif  // FACE_DETECTOR_FACE_DETECTOR_TFLITE_CLIENT_H_
