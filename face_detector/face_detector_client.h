// The single-shot face detector: scans an 8-bit image at one or more scales
// and, on request, in three further orientations; decodes the model outputs
// of each run against the anchor layout into faces with boxes, landmarks and
// class attributes; merges them by non-maximum suppression; and gives every
// face a head pose and, on request, a box fitted to its landmarks.
//
// Running the model is left to a subclass: the detection loop sizes the
// model input with SetInputDims, hands each run its pixels as a ModelInput
// and gets the run's ModelOutputs back from Inference. Each class keeps its
// own state: this one the options, the anchor layout and the last run's
// outputs; the subclass its model. One caller at a time: a Detect keeps the
// last run in the object.

#ifndef FACE_DETECTOR_FACE_DETECTOR_CLIENT_H_
#define FACE_DETECTOR_FACE_DETECTOR_CLIENT_H_

#include <cstdint>
#include <vector>

#include "absl/status/status.h"
#include "face_detector/proto/face.pb.h"
#include "face_detector/proto/face_detector_client_options.pb.h"

namespace sorvenda {

class FaceDetectorClient {
 public:
  // The orientation a model run saw.
  enum RotateMode {
    ROTATE_NONE = 0,
    ROTATE_90_CLOCKWISE = 1,
    ROTATE_180 = 2,
    ROTATE_90_COUNTERCLOCKWISE = 3,
  };

  // What one model run reads: `width` x `height` pixels of InputDepth()
  // bytes each, rows packed. The pixels are not owned; they stay valid for
  // the run only.
  struct ModelInput {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
  };
  // What one model run produced, output layer after output layer in anchor
  // order: code_size() location values and num_classes() class scores
  // (logits) per anchor.
  struct ModelOutputs {
    std::vector<float> locations;
    std::vector<float> scores;
  };

  FaceDetectorClient() = default;
  FaceDetectorClient(const FaceDetectorClient&) = delete;
  FaceDetectorClient& operator=(const FaceDetectorClient&) = delete;
  virtual ~FaceDetectorClient();

  // Runs the model on `input`, whose size the last SetInputDims set, and
  // fills `outputs`; their vectors are reused from run to run. Here:
  // nothing, OK.
  virtual absl::Status Inference(const ModelInput& input,
                                 ModelOutputs* outputs);
  // Sizes the model input for the next runs. Here: nothing, OK.
  virtual absl::Status SetInputDims(int width, int height);

  // Plans the scale search and runs the pyramid for the model's pixel kind,
  // appending every face found to `faces`.
  virtual absl::Status DetectResizedAndRotatedFaces(const uint8_t* pixels,
                                                    int width, int height,
                                                    Faces* faces);
  // The pyramid for RGB (3 bytes a pixel) and grey models: levels from
  // `scale` down until a level is no wider than `min_width` or no higher
  // than `min_height`.
  virtual absl::Status DetectResizedAndRotatedFacesRgb(
      const uint8_t* pixels, int width, int height, float scale,
      int min_width, int min_height, Faces* faces);
  virtual absl::Status DetectResizedAndRotatedFacesGrayscale(
      const uint8_t* pixels, int width, int height, float scale,
      int min_width, int min_height, Faces* faces);
  // Decodes one anchor's code_size() location values into `face`, in
  // source-image pixels (`scale` converts model pixels of the last run
  // back).
  virtual absl::Status DecodeFace(float* locations, float anchor_x,
                                  float anchor_y, float anchor_w,
                                  float anchor_h, float scale,
                                  RotateMode rotate_mode, Face* face);

  // Stores the options with their defaults filled in and sets up landmarks,
  // classes and anchors. Called once, before the model is loaded.
  absl::Status SetOptions(const FaceDetectorClientOptions& options);

  // `pixels` holds width x height pixels of InputDepth() bytes each, rows
  // packed. On success `faces` holds the final faces; it is cleared first.
  absl::Status Detect(const uint8_t* pixels, int width, int height,
                      Faces* faces);
  // The same for pixels of more bytes than the model reads, or padded rows.
  absl::Status Detect(const uint8_t* pixels, int width, int height,
                      int bytes_per_pixel, int bytes_per_row, Faces* faces);

  // Decodes the outputs of the last model run into `faces`.
  absl::Status DecodeThresholdedFaces(Faces* faces, float scale,
                                      RotateMode rotate_mode);
  // Head pose, and with V7_THUMBNAIL boxes the landmark-fitted box, of every
  // face.
  absl::Status ComputeFaceBoundingBoxesAndPoses(Faces* faces);

  const FaceDetectorClientOptions& options() const { return options_; }

 protected:
  // Bytes per pixel the model reads (1 grey, 3 RGB); -1 while no model is
  // loaded. Here: -1.
  virtual int32_t InputDepth() const;
  // Classes scored and location values per anchor, set by SetOptions.
  int32_t num_classes() const { return num_classes_; }
  int32_t code_size() const { return code_size_; }

  // One model run: Inference on `input`, whose outputs become the last run
  // that DecodeThresholdedFaces reads. A failure names the step
  // "Inference()".
  absl::Status RunModel(const ModelInput& input);

  // The options in force, with their defaults filled in; only SetOptions
  // writes them.
  FaceDetectorClientOptions options_;

 private:
  template <typename Buffer>
  absl::Status RunPyramid(const uint8_t* pixels, int width, int height,
                          float scale, int min_width, int min_height,
                          Faces* faces);

  int32_t num_landmarks_ = 0;
  // Location values per anchor: 4 box values, then 2 per landmark.
  int32_t code_size_ = 0;
  int32_t num_classes_ = 1;
  // The model input size the scale search is planned for.
  const int32_t nominal_input_height_ = 320;
  const int32_t nominal_input_width_ = 320;
  // Divisors of the box codes (x, y, w, h) and the landmark codes (x, y).
  const float box_coder_scales_[4] = {10.0f, 10.0f, 5.0f, 5.0f};
  const float keypoint_coder_scales_[2] = {10.0f, 10.0f};
  // Face sizes, in model pixels, the model finds.
  const int32_t min_model_face_size_ = 10;
  const int32_t max_model_face_size_ = 200;
  // The last model run: its input size and its outputs.
  int32_t run_width_ = 0;
  int32_t run_height_ = 0;
  ModelOutputs run_outputs_;
};

}  // namespace sorvenda

#endif  // FACE_DETECTOR_FACE_DETECTOR_CLIENT_H_
