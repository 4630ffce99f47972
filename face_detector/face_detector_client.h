// The single-shot face detector: scans an 8-bit image at one or more scales
// and, on request, in three further orientations; decodes the model outputs
// of each run against the anchor layout into faces with boxes, landmarks and
// class attributes; merges them by non-maximum suppression; and gives every
// face a head pose and, on request, a box fitted to its landmarks.
//
// Running the model is left to a subclass, which implements SetInputDims and
// Inference and fills the input description and the output members below.
// One caller at a time: a Detect keeps its state in the object.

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

  FaceDetectorClient() = default;
  FaceDetectorClient(const FaceDetectorClient&) = delete;
  FaceDetectorClient& operator=(const FaceDetectorClient&) = delete;
  virtual ~FaceDetectorClient();

  // Runs the model on `input_pixels_` (`input_width_` x `input_height_`) and
  // fills the outputs. Here: nothing, OK.
  virtual absl::Status Inference();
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
  // Decodes one anchor's `code_size_` location values into `face`, in
  // source-image pixels (`scale` converts model pixels of the run back).
  virtual absl::Status DecodeFace(float* locations, float anchor_x,
                                  float anchor_y, float anchor_w,
                                  float anchor_h, float scale,
                                  RotateMode rotate_mode, Face* face);

  // Stores the options with their defaults filled in and sets up landmarks,
  // classes and anchors. Called once, before the model is loaded.
  absl::Status SetOptions(const FaceDetectorClientOptions& options);

  // `pixels` holds width x height pixels of `input_depth_` bytes each, rows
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
  FaceDetectorClientOptions options_;
  // Bytes of one model input: width x height x depth.
  int32_t input_size_ = 0;
  int32_t input_width_ = 0;
  int32_t input_height_ = 0;
  // Bytes per input pixel (1 grey, 3 RGB), known once the model is loaded.
  int32_t input_depth_ = -1;
  int32_t num_landmarks_ = 0;
  // Location values per anchor: 4 box values, then 2 per landmark.
  int32_t code_size_ = 0;
  // All location values and class scores (logits) of the last run, output
  // layer after output layer, in anchor order.
  std::vector<float> output_locations_;
  std::vector<float> output_scores_;
  int32_t num_output_layers_ = 0;
  int32_t output_locations_size_ = 0;
  int32_t output_scores_size_ = 0;
  bool is_quantized_ = true;
  std::vector<int32_t> output_locations_sizes_;
  std::vector<int32_t> output_scores_sizes_;
  std::vector<int32_t> output_locations_zero_points_;
  std::vector<float> output_locations_scales_;
  std::vector<int32_t> output_scores_zero_points_;
  std::vector<float> output_scores_scales_;
  // The model input size the scale search is planned for.
  const int32_t nominal_input_height_ = 320;
  const int32_t nominal_input_width_ = 320;
  // Divisors of the box codes (x, y, w, h) and the landmark codes (x, y).
  const float box_coder_scales_[4] = {10.0f, 10.0f, 5.0f, 5.0f};
  const float keypoint_coder_scales_[2] = {10.0f, 10.0f};
  // Face sizes, in model pixels, the model finds.
  const int32_t min_model_face_size_ = 10;
  const int32_t max_model_face_size_ = 200;
  // The pixels the next model run reads (`input_size_` bytes); not owned,
  // valid only during the pyramid level that set it.
  const uint8_t* input_pixels_ = nullptr;
  // The score outputs hold one extra background score per anchor.
  bool scores_have_background_ = false;
  int32_t num_classes_ = 1;
  // The model input is allocated for input_width_ x input_height_.
  bool tensors_ready_ = false;

 private:
  template <typename Buffer>
  absl::Status RunPyramid(const uint8_t* pixels, int width, int height,
                          float scale, int min_width, int min_height,
                          Faces* faces);
};

}  // namespace sorvenda

#endif  // FACE_DETECTOR_FACE_DETECTOR_CLIENT_H_
