/*
 * Turns an image into a list of faces by running a subclass's model over a shrinking pyramid of
 * copies and decoding each run against anchor boxes. SetOptions must succeed first, because it
 * fixes the anchor grid, the class count and the number of location values that decoding steps
 * through. Detect then plans the scales, lets RunPyramid alternate model runs with decoding,
 * suppresses overlaps and finally computes poses. RunModel and the decoders share the size and
 * outputs of the last run through members, so a run has to be decoded before the next one starts.
 */
#include "face_detector/face_detector_client.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "face/util/face_geometry.h"
#include "face_detector/face_postprocessing.h"
#include "frame_buffer/gray_buffer.h"
#include "frame_buffer/rgb_buffer.h"
#include "util/task/ret_check.h"
#include "util/task/status_macros.h"

namespace sorvenda {
namespace {

using ::brambeth_vision::image::GrayBuffer;
using ::brambeth_vision::image::RgbBuffer;

// The default anchor layout: a fine layer of three anchors per cell, then
// three layers of six whose stride doubles, each pairing its base size with
// five aspect ratios and adding one square anchor between its size and the
// next layer's.
void MakeDefaultAnchorLayers(int nominal_input_size, AnchorLayers* layers) {
  // Layer order and anchor order within a layer must match the order in which the model writes its
  // outputs, since decoding only counts forward. The strides come out as 16, 32, 64 and 128, so a
  // 320 x 320 input gives 20x20x3 + 10x10x6 + 5x5x6 + 3x3x6 = 2004 anchors.
  layers->Clear();
  AnchorLayer* first = layers->add_anchor_layer();
  first->set_stride_y(16);
  first->set_stride_x(16);
  const float first_anchors[3][2] = {{32.0f, 1.0f}, {64.0f, 2.0f}, {64.0f, 0.5f}};
  for (const auto& anchor : first_anchors) {
    first->add_base_size(anchor[0]);
    first->add_aspect_ratio(anchor[1]);
  }

  const float base_sizes[3] = {112.0f, 160.0f, 208.0f};
  const float aspect_ratios[5] = {1.0f, 2.0f, 0.5f, 3.0f, 1.0f / 3.0f};
  float stride = 16.0f;
  for (int i = 0; i < 3; ++i) {
    stride *= 2.0f;
    AnchorLayer* layer = layers->add_anchor_layer();
    layer->set_stride_y(static_cast<uint32_t>(stride));
    layer->set_stride_x(static_cast<uint32_t>(stride));
    for (float aspect_ratio : aspect_ratios) {
      layer->add_base_size(base_sizes[i]);
      layer->add_aspect_ratio(aspect_ratio);
    }
    // The extra square anchor has the geometric mean of two neighbouring sizes: sqrt(112 * 160) is
    // about 134 and sqrt(160 * 208) about 182. The last layer has no successor, so the nominal
    // input size takes its place: sqrt(208 * 320) is about 258.
    const float between =
        i + 1 < 3 ? std::sqrt(base_sizes[i] * base_sizes[i + 1])
                  : static_cast<float>(std::sqrt(
                        base_sizes[i] * static_cast<double>(nominal_input_size)));
    layer->add_base_size(between);
    layer->add_aspect_ratio(1.0f);
  }
}

// Anchor files hold a few small messages; anything larger is not one.
constexpr std::streamoff kMaxAnchorFileBytes = 64 << 20;

// Checks whose text is written out: the condition or call as callers know
// it, where the code reads differently (a condition of several expressions,
// or state kept in another form than the text names).
using ::util::internal_status_macros_ret_check::RetCheckImpl;
::util::StatusBuilder CheckFailure(::util::SourceLocation location,
                                   const char* text) {
  // Returns a builder rather than a status, so callers can stream details onto it before it
  // converts to their return value.
  return ::util::internal_status_macros_ret_check::RetCheckFailSlowPath(
      location, text);
}

// A view of caller pixels in the buffer type of a pyramid.
template <typename Buffer>
Buffer View(uint8_t* pixels, int width, int height);

template <>
GrayBuffer View<GrayBuffer>(uint8_t* pixels, int width, int height) {
  return GrayBuffer(pixels, width, height);
}

template <>
RgbBuffer View<RgbBuffer>(uint8_t* pixels, int width, int height) {
  return RgbBuffer(pixels, width, height, /*alpha=*/false);
}

bool IsFinite(const Face::BoundingBox& box) {
  return std::isfinite(box.x_min()) && std::isfinite(box.y_min()) &&
         std::isfinite(box.x_max()) && std::isfinite(box.y_max());
}

// Landmark z is not tested because DecodeFace sets it to the constant 0.
bool IsFinite(const Face& face) {
  if (!IsFinite(face.bounding_box())) return false;
  for (const Face::Landmark& landmark : face.landmark()) {
    if (!std::isfinite(landmark.x()) || !std::isfinite(landmark.y())) {
      return false;
    }
  }
  return true;
}

// Converts a non-negative float to int, saturating where the value is too
// large (or not a number) for the conversion to be defined.
int SaturatingInt(float value) {
  // The comparison is negated so that NaN, for which every ordering test is false, also takes the
  // saturating branch. INT_MAX rounds up to 2147483648 as a float, so the strict less-than lets
  // through only values that fit an int.
  if (!(value < static_cast<float>(std::numeric_limits<int>::max()))) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(value);
}

}  // namespace

FaceDetectorClient::~FaceDetectorClient() = default;

// With this default the outputs stay as they were, empty on a new object, and decoding then fails
// at the first anchor instead of reporting an image without faces.
absl::Status FaceDetectorClient::Inference(const ModelInput& /*input*/,
                                           ModelOutputs* /*outputs*/) {
  return absl::OkStatus();
}

absl::Status FaceDetectorClient::SetInputDims(int /*width*/, int /*height*/) {
  return absl::OkStatus();
}

// Neither pyramid accepts -1, so DetectResizedAndRotatedFaces returns a failure until a subclass
// reports 1 or 3.
int32_t FaceDetectorClient::InputDepth() const { return -1; }

// Records the size of this run for DecodeThresholdedFaces, which derives the anchor grid from it,
// and for DecodeFace, which needs it to undo rotations. For a sideways run these are the swapped
// dimensions, not those of the upright level.
absl::Status FaceDetectorClient::RunModel(const ModelInput& input) {
  run_width_ = input.width;
  run_height_ = input.height;
  return RetCheckImpl(Inference(input, &run_outputs_), "Inference()",
                      UTIL_LOC);
}

// Picks the anchor source in the order inline layers, file, built-in default, then validates
// whichever was chosen. The options are stored before the checks run, so only an OK return means
// the object is ready for Detect.
absl::Status FaceDetectorClient::SetOptions(
    const FaceDetectorClientOptions& options) {
  options_ = options;
  // Without class names the count keeps its initial value of 1: one score per anchor and no
  // attributes on the faces.
  if (options_.class_name_size() > 0) {
    num_classes_ = options_.class_name_size();
  }
  // The order of these types matters: the i-th landmark pair in the model's location values is
  // labelled with the i-th type.
  if (options_.face_landmark_type_size() == 0) {
    for (Face::Landmark::Type type :
         {Face::Landmark::LEFT_EYE, Face::Landmark::RIGHT_EYE,
          Face::Landmark::NOSE_TIP, Face::Landmark::MOUTH_CENTER,
          Face::Landmark::LEFT_EAR_TRAGION,
          Face::Landmark::RIGHT_EAR_TRAGION}) {
      options_.add_face_landmark_type(type);
    }
  }
  num_landmarks_ = options_.face_landmark_type_size();
  // Four box values plus an x and a y per landmark; the six default landmarks give 2 * 6 + 4 = 16
  // values per anchor.
  code_size_ = 2 * num_landmarks_ + 4;

  if (options_.has_anchor_layers()) {
    // Given inline: used as they are.
  } else if (!options_.anchor_file().empty()) {
    // Every failure names the file, so that whoever set the path sees which
    // file is missing or broken.
    const std::string in_file =
        absl::StrCat("the anchor file \"", options_.anchor_file(), "\"");
    // Opening at the end (ate) makes the first tellg return the file size, which is why the code
    // seeks back to the beginning before reading.
    std::ifstream infile(options_.anchor_file(),
                         std::ios::in | std::ios::binary | std::ios::ate);
    RET_CHECK(infile.is_open()) << "cannot open " << in_file;
    // A directory or a device reports no usable size; reading one would ask
    // for an absurd buffer, so it counts as a failed read.
    const std::streamoff size = infile.tellg();
    if (size > kMaxAnchorFileBytes) {
      return CheckFailure(UTIL_LOC,
                          "infile.read(&proto_bytes[0], proto_bytes.size())")
             << in_file << " reports " << size << " bytes";
    }
    // A failed tellg returns -1, which becomes an empty string here and is refused by the next
    // check, rather than being converted to an enormous size_t.
    std::string proto_bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    RET_CHECK(!proto_bytes.empty()) << in_file << " is empty or unreadable";
    infile.seekg(0, std::ios::beg);
    // A read that delivers fewer bytes than asked sets the stream's fail bit, so a file that
    // shrank after it was measured is refused too.
    RET_CHECK(infile.read(&proto_bytes[0], proto_bytes.size()))
        << "cannot read " << in_file;
    RET_CHECK(options_.mutable_anchor_layers()->ParseFromArray(
        proto_bytes.data(), proto_bytes.size()))
        << in_file << " holds no anchor layers";
  } else {
    MakeDefaultAnchorLayers(nominal_input_width_,
                            options_.mutable_anchor_layers());
  }

  // These checks cover all three anchor sources, inline layers included. Base sizes and aspect
  // ratios are parallel lists read with the same index k, so unequal lengths would make decoding
  // index past the shorter one.
  for (const AnchorLayer& layer : options_.anchor_layers().anchor_layer()) {
    RET_CHECK_EQ(layer.base_size_size(), layer.aspect_ratio_size());
    // The grid and the anchor sizes divide by these.
    RET_CHECK_GT(layer.stride_y(), 0u);
    RET_CHECK_GT(layer.stride_x(), 0u);
    for (int k = 0; k < layer.base_size_size(); ++k) {
      RET_CHECK(std::isfinite(layer.base_size(k)) && layer.base_size(k) > 0)
          << "anchor " << k << " has base size " << layer.base_size(k);
      // Decoding takes the square root of the ratio and also divides by it, so zero, negative and
      // non-finite ratios must be stopped here.
      RET_CHECK(std::isfinite(layer.aspect_ratio(k)) &&
                layer.aspect_ratio(k) > 0)
          << "anchor " << k << " has aspect ratio " << layer.aspect_ratio(k);
    }
  }
  return absl::OkStatus();
}

absl::Status FaceDetectorClient::Detect(const uint8_t* pixels, int width,
                                        int height, Faces* faces) {
  RET_CHECK(faces != nullptr);
  // The caller's list is only replaced by the suppression step: a failure
  // before it leaves the list as it was.
  if (pixels == nullptr || width <= 0 || height <= 0) {
    return absl::InvalidArgumentError(
        "Detect needs pixels and a positive width and height");
  }
  // Collecting into a local list means that faces appended before a failing run are dropped with
  // it and never reach the caller.
  Faces thresholded_faces;
  RET_CHECK_OK(
      DetectResizedAndRotatedFaces(pixels, width, height, &thresholded_faces));
  // Suppression compares the boxes as decoded; the landmark-fitted boxes and the poses come
  // afterwards and are computed only for the faces that survive. A failure in that last step is
  // reported when the caller's list has already been replaced.
  PerformNms(options_.iou_threshold(),
             static_cast<float>(options_.max_num_faces()), thresholded_faces,
             faces);
  RET_CHECK_OK(ComputeFaceBoundingBoxesAndPoses(faces));
  return absl::OkStatus();
}

// Brings the pixels into the packed layout the other overload expects, copying only if extra pixel
// bytes or row padding make it necessary. The copy is a local that lives until the inner Detect
// has returned.
absl::Status FaceDetectorClient::Detect(const uint8_t* pixels, int width,
                                        int height, int bytes_per_pixel,
                                        int bytes_per_row, Faces* faces) {
  const int32_t input_depth = InputDepth();
  if (bytes_per_pixel < input_depth) {
    return CheckFailure(UTIL_LOC, "(bytes_per_pixel)>=(input_depth_)");
  }
  // Already packed pixels are passed straight on, and the inner overload does the null and size
  // checks. The product is formed in 64 bits because width times depth can exceed an int.
  if (bytes_per_pixel == input_depth &&
      static_cast<int64_t>(bytes_per_row) ==
          static_cast<int64_t>(width) * input_depth) {
    return Detect(pixels, width, height, faces);
  }
  // A row may be longer than its pixels but not shorter: a width of 5 at 4 bytes a pixel needs
  // rows of at least 20 bytes. Refusing a depth of 0 or less also keeps the size_t arithmetic
  // below from wrapping.
  if (pixels == nullptr || width <= 0 || height <= 0 || input_depth <= 0 ||
      static_cast<int64_t>(bytes_per_row) <
          static_cast<int64_t>(width) * bytes_per_pixel) {
    return absl::InvalidArgumentError(
        "Detect needs pixels, a positive width and height and rows of at "
        "least width x bytes_per_pixel bytes");
  }
  const size_t row_bytes = static_cast<size_t>(width) * input_depth;
  std::vector<uint8_t> packed(row_bytes * height);
  for (int r = 0; r < height; ++r) {
    const uint8_t* source = pixels + static_cast<size_t>(r) * bytes_per_row;
    uint8_t* target = packed.data() + r * row_bytes;
    if (bytes_per_pixel == input_depth) {
      // Only the rows are padded: one copy a row.
      std::memcpy(target, source, row_bytes);
      continue;
    }
    // Keeps the first input_depth bytes of each pixel and skips the rest, without reordering
    // channels. Five 4-byte pixels for a 3-byte model shrink from 20 to 15 bytes.
    for (int c = 0; c < width; ++c) {
      std::memcpy(target, source, input_depth);
      target += input_depth;
      source += bytes_per_pixel;
    }
  }
  return Detect(packed.data(), width, height, faces);
}

// Plans the pyramid before running it. For a 1280 x 960 image with face sizes 20 to 800, both
// scales are 10 / 20 = 0.5, and the minimum sides are max(320, 1280 * 200 / 800) = 320 and
// max(320, 240) = 320. The levels are then 640 x 480 and 320 x 240, and on the last one an
// 800-pixel face measures 200 model pixels.
absl::Status FaceDetectorClient::DetectResizedAndRotatedFaces(
    const uint8_t* pixels, int width, int height, Faces* faces) {
  const float min_face_size = static_cast<float>(options_.min_face_size());
  const float max_face_size = static_cast<float>(options_.max_face_size());
  // The first level shrinks the image so that a face of min_face_size image
  // pixels becomes min_model_face_size_ model pixels, but never below half
  // the nominal input size and never enlarging.
  const float scale_w = std::min(
      1.0f, std::max(static_cast<float>(nominal_input_width_ / 2),
                     width * min_model_face_size_ / min_face_size) /
                width);
  const float scale_h = std::min(
      1.0f, std::max(static_cast<float>(nominal_input_height_ / 2),
                     height * min_model_face_size_ / min_face_size) /
                height);
  // Takes the larger scale so that both sides respect the lower limit; for an elongated image the
  // smaller one could shrink the short side too far. A min_face_size of 0 makes the quotients
  // infinite, which the cap turns into a scale of 1.
  const float scale = std::max(scale_w, scale_h);
  // With max_face_size 0 these are infinite: one level only.
  const int min_width = SaturatingInt(
      std::max(static_cast<float>(nominal_input_width_),
               width * max_model_face_size_ / max_face_size));
  const int min_height = SaturatingInt(
      std::max(static_cast<float>(nominal_input_height_),
               height * max_model_face_size_ / max_face_size));
  const int32_t input_depth = InputDepth();
  if (input_depth == 1) {
    RET_CHECK_OK(DetectResizedAndRotatedFacesGrayscale(
        pixels, width, height, scale, min_width, min_height, faces));
  } else {
    if (input_depth != 3) return CheckFailure(UTIL_LOC, "(input_depth_)==(3)");
    RET_CHECK_OK(DetectResizedAndRotatedFacesRgb(
        pixels, width, height, scale, min_width, min_height, faces));
  }
  return absl::OkStatus();
}

// Runs and decodes one level per pass, from the largest down. With the minimum sides planned by
// the caller, at least 320, another pass happens only while both sides exceed them, so a further
// level does not drop below 160 on either side.
template <typename Buffer>
absl::Status FaceDetectorClient::RunPyramid(const uint8_t* pixels, int width,
                                            int height, float scale,
                                            int min_width, int min_height,
                                            Faces* faces) {
  // The kernels only read the source; the view is not written through.
  Buffer source = View<Buffer>(const_cast<uint8_t*>(pixels), width, height);
  // The floor of 1 keeps a depth of -1 from becoming a huge size_t in the byte count.
  const size_t pixel_bytes = std::max(InputDepth(), 1);
  while (true) {
    const int scaled_width = static_cast<int>(std::roundf(scale * width));
    const int scaled_height = static_cast<int>(std::roundf(scale * height));
    // The model input must be resized before the run, since each level has its own dimensions and
    // the rotated runs below change them again.
    RET_CHECK_OK(SetInputDims(scaled_width, scaled_height));

    // The level image: the source itself when the scale keeps its size.
    // Its buffers are released at the end of the level.
    const size_t level_bytes =
        static_cast<size_t>(scaled_width) * scaled_height * pixel_bytes;
    std::unique_ptr<uint8_t[]> level;
    const uint8_t* level_pixels = pixels;
    if (scaled_width != width || scaled_height != height) {
      level.reset(new uint8_t[level_bytes]());
      Buffer resized = View<Buffer>(level.get(), scaled_width, scaled_height);
      source.Resize(&resized);
      level_pixels = level.get();
    }
    // RunModel has already given its failure the step name "Inference()", so the status is passed
    // on without another check text around it.
    RETURN_IF_ERROR(RunModel({level_pixels, scaled_width, scaled_height}));
    // The inverse scale takes level pixels back to source pixels: at scale 0.25 a box edge at 100
    // lands at 400.
    RET_CHECK_OK(DecodeThresholdedFaces(faces, 1 / scale, ROTATE_NONE));

    // The upright run stands for tilts up to 45 degrees, the two quarter turns extend that to 135,
    // and the half turn covers the rest.
    if (options_.max_rotation_degrees() > 45.0f) {
      Buffer upright = View<Buffer>(const_cast<uint8_t*>(level_pixels),
                                    scaled_width, scaled_height);
      // One buffer serves all the rotated runs, because a turned level has the same number of
      // bytes. Each run must therefore be decoded before the next Rotate overwrites the pixels.
      std::unique_ptr<uint8_t[]> rotated(new uint8_t[level_bytes]());
      RET_CHECK_OK(SetInputDims(scaled_height, scaled_width));
      Buffer sideways =
          View<Buffer>(rotated.get(), scaled_height, scaled_width);
      const ModelInput sideways_input{rotated.get(), scaled_height,
                                      scaled_width};
      // The mode given to the decoder has to match the angle used here, since DecodeFace relies on
      // it alone to map coordinates back to the upright level.
      upright.Rotate(90, &sideways);
      RETURN_IF_ERROR(RunModel(sideways_input));
      RET_CHECK_OK(DecodeThresholdedFaces(faces, 1 / scale, ROTATE_90_CLOCKWISE));
      upright.Rotate(270, &sideways);
      RETURN_IF_ERROR(RunModel(sideways_input));
      RET_CHECK_OK(DecodeThresholdedFaces(faces, 1 / scale,
                                          ROTATE_90_COUNTERCLOCKWISE));
      if (options_.max_rotation_degrees() > 135.0f) {
        // The two sideways runs left the model input with swapped sides; a half turn needs the
        // level's own dimensions again.
        RET_CHECK_OK(SetInputDims(scaled_width, scaled_height));
        Buffer upside_down =
            View<Buffer>(rotated.get(), scaled_width, scaled_height);
        upright.Rotate(180, &upside_down);
        RETURN_IF_ERROR(
            RunModel({rotated.get(), scaled_width, scaled_height}));
        RET_CHECK_OK(DecodeThresholdedFaces(faces, 1 / scale, ROTATE_180));
      }
    }

    // min_width and min_height saturate at INT_MAX when there is no largest
    // face size: doubling them is done in 64 bits.
    const float factor = (int64_t{2} * min_width < scaled_width &&
                          int64_t{2} * min_height < scaled_height)
                             ? 0.25f
                             : 0.5f;
    if (scaled_width <= min_width) return absl::OkStatus();
    scale *= factor;
    if (scaled_height <= min_height) return absl::OkStatus();
  }
}

absl::Status FaceDetectorClient::DetectResizedAndRotatedFacesGrayscale(
    const uint8_t* pixels, int width, int height, float scale, int min_width,
    int min_height, Faces* faces) {
  return RunPyramid<GrayBuffer>(pixels, width, height, scale, min_width,
                                min_height, faces);
}

absl::Status FaceDetectorClient::DetectResizedAndRotatedFacesRgb(
    const uint8_t* pixels, int width, int height, float scale, int min_width,
    int min_height, Faces* faces) {
  return RunPyramid<RgbBuffer>(pixels, width, height, scale, min_width,
                               min_height, faces);
}

// Walks layers, rows, columns and anchors in the order of the flat output arrays, moving two
// running indices in step. It appends to the list, so results of several runs accumulate, and
// outputs beyond the last anchor are ignored.
absl::Status FaceDetectorClient::DecodeThresholdedFaces(
    Faces* faces, float scale, RotateMode rotate_mode) {
  // What the outputs hold: decoding never reads past it.
  const std::vector<float>& scores = run_outputs_.scores;
  const int64_t scores_available = static_cast<int64_t>(scores.size());
  const int64_t locations_available =
      static_cast<int64_t>(run_outputs_.locations.size());
  int64_t current_locations_index = 0;
  int64_t current_scores_index = 0;
  std::vector<float> probabilities(num_classes_);
  for (const AnchorLayer& layer : options_.anchor_layers().anchor_layer()) {
    const int64_t stride_y = layer.stride_y();
    const int64_t stride_x = layer.stride_x();
    // Rounds up so that a partial cell at the edge still has anchors: 320 pixels at stride 128
    // give (320 + 127) / 128 = 3 rows. The 64-bit strides keep the sum from overflowing.
    const int64_t rows = (run_height_ + stride_y - 1) / stride_y;
    const int64_t columns = (run_width_ + stride_x - 1) / stride_x;
    for (int64_t r = 0; r < rows; ++r) {
      const float anchor_y =
          static_cast<float>(r * stride_y + layer.offset_y());
      for (int64_t c = 0; c < columns; ++c) {
        const float anchor_x =
            static_cast<float>(c * stride_x + layer.offset_x());
        for (int k = 0; k < layer.base_size_size(); ++k) {
          // Tested before every anchor because the size of the outputs is up to the subclass and
          // need not fit the grid computed from the run size.
          if (current_scores_index + num_classes_ > scores_available ||
              current_locations_index + code_size_ > locations_available) {
            return CheckFailure(
                       UTIL_LOC,
                       "(current_scores_index)<=(output_scores_size_)")
                   << "anchor needs scores up to "
                   << current_scores_index + num_classes_ << " of "
                   << scores_available << " and locations up to "
                   << current_locations_index + code_size_ << " of "
                   << locations_available;
          }
          float score = 0.0f;
          // Each class gets its own sigmoid, so the probabilities need not add up to 1; a logit of
          // 0 gives 0.5 and one of 4 about 0.98. The face score is the highest of them, and a NaN
          // logit leaves the maximum unchanged.
          for (int j = 0; j < num_classes_; ++j) {
            probabilities[j] =
                1.0f /
                (1.0f + std::exp(-scores[current_scores_index + j]));
            score = std::max(score, probabilities[j]);
          }
          if (score >= options_.score_threshold()) {
            Face* face = faces->add_face();
            // The aspect ratio is width over height, and the area stays base size squared: size 64
            // with ratio 2 gives about 90.5 x 45.3.
            const float anchor_w =
                layer.base_size(k) * std::sqrt(layer.aspect_ratio(k));
            const float anchor_h =
                layer.base_size(k) / std::sqrt(layer.aspect_ratio(k));
            RETURN_IF_ERROR(RetCheckImpl(
                DecodeFace(&run_outputs_.locations[current_locations_index],
                           anchor_x, anchor_y, anchor_w, anchor_h, scale,
                           rotate_mode, face),
                "DecodeFace(&output_locations_[current_locations_index], "
                "anchor_x, anchor_y, anchor_w, anchor_h, scale, rotate_mode, "
                "face)",
                UTIL_LOC));
            if (!IsFinite(*face)) {
              // Codes the model cannot have meant (overflowing or NaN) make
              // no face: its box must stay convertible to pixels.
              faces->mutable_face()->RemoveLast();
            } else {
              face->set_score(score);
              // When class names exist, SetOptions made num_classes_ equal to their number, so j
              // is a valid index into the probabilities as well.
              for (int j = 0; j < options_.class_name_size(); ++j) {
                Face::Attribute* attribute = face->add_attribute();
                attribute->set_type(Face::Attribute::FREE_FORM);
                attribute->set_name(options_.class_name(j));
                attribute->set_score(probabilities[j]);
              }
            }
          }
          // Advances for rejected anchors too; otherwise the values of later anchors would be read
          // from the wrong place.
          current_locations_index += code_size_;
          current_scores_index += num_classes_;
        }
      }
    }
  }
  return absl::OkStatus();
}

// Reads the codes as y, x, height, width, followed by one y, x pair per landmark, while the
// divisors are stored x first. Centre codes are offsets in units of the anchor size: with a
// 64-pixel anchor a code of 5 moves the centre by 5 / 10 * 64 = 32 pixels.
absl::Status FaceDetectorClient::DecodeFace(float* locations, float anchor_x,
                                            float anchor_y, float anchor_w,
                                            float anchor_h, float scale,
                                            RotateMode rotate_mode,
                                            Face* face) {
  const float cx =
      anchor_x + locations[1] / box_coder_scales_[0] * anchor_w;
  const float cy =
      anchor_y + locations[0] / box_coder_scales_[1] * anchor_h;
  // Sizes are coded as logarithms, so a code of 0 reproduces the anchor's size and the result
  // cannot be negative. A very large code overflows to infinity, which the caller detects with
  // IsFinite before keeping the face.
  const float w = std::exp(locations[3] / box_coder_scales_[2]) * anchor_w;
  const float h = std::exp(locations[2] / box_coder_scales_[3]) * anchor_h;
  float x_min = cx - 0.5f * w;
  float y_min = cy - 0.5f * h;
  float x_max = cx + 0.5f * w;
  float y_max = cy + 0.5f * h;

  // Undo the rotation of the run: back to the upright level image.
  const float width = static_cast<float>(run_width_);
  const float height = static_cast<float>(run_height_);
  auto unrotate = [&](float x, float y, float* out_x, float* out_y) {
    switch (rotate_mode) {
      case ROTATE_90_CLOCKWISE:
        *out_x = height - y;
        *out_y = x;
        break;
      case ROTATE_180:
        *out_x = width - x;
        *out_y = height - y;
        break;
      case ROTATE_90_COUNTERCLOCKWISE:
        *out_x = y;
        *out_y = width - x;
        break;
      case ROTATE_NONE:
      default:
        *out_x = x;
        *out_y = y;
        break;
    }
  };
  float box[4];
  // Where an axis is mirrored, the old maximum yields the new minimum, which keeps the corners
  // ordered. In a 480 x 640 sideways run of a 640 x 480 level, the clockwise case turns x
  // 100..150, y 200..260 into x 380..440, y 100..150.
  switch (rotate_mode) {
    case ROTATE_90_CLOCKWISE:
      box[0] = height - y_max;
      box[1] = x_min;
      box[2] = height - y_min;
      box[3] = x_max;
      break;
    case ROTATE_180:
      box[0] = width - x_max;
      box[1] = height - y_max;
      box[2] = width - x_min;
      box[3] = height - y_min;
      break;
    case ROTATE_90_COUNTERCLOCKWISE:
      box[0] = y_min;
      box[1] = width - x_max;
      box[2] = y_max;
      box[3] = width - x_min;
      break;
    case ROTATE_NONE:
    default:
      box[0] = x_min;
      box[1] = y_min;
      box[2] = x_max;
      box[3] = y_max;
      break;
  }
  Face::BoundingBox* bounding_box = face->mutable_bounding_box();
  // The box is not clipped to the image, so it may have negative coordinates or reach beyond the
  // far edges.
  bounding_box->set_x_min(box[0] * scale);
  bounding_box->set_y_min(box[1] * scale);
  bounding_box->set_x_max(box[2] * scale);
  bounding_box->set_y_max(box[3] * scale);

  // Landmarks are offsets from the anchor centre in anchor sizes, independent of the decoded box,
  // and go through the same un-rotation as the box.
  for (int i = 0; i < num_landmarks_; ++i) {
    const float x =
        anchor_x + locations[5 + 2 * i] / keypoint_coder_scales_[0] * anchor_w;
    const float y =
        anchor_y + locations[4 + 2 * i] / keypoint_coder_scales_[1] * anchor_h;
    float level_x, level_y;
    unrotate(x, y, &level_x, &level_y);
    Face::Landmark* landmark = face->add_landmark();
    landmark->set_x(level_x * scale);
    landmark->set_y(level_y * scale);
    landmark->set_z(0.0f);
    landmark->set_type(options_.face_landmark_type(i));
  }
  return absl::OkStatus();
}

// Fits a reference face shape to each face's landmarks, for the pose and optionally the box. Both
// use the same shape and landmarks, and a failed fit of one face ends the whole call with an
// error.
absl::Status FaceDetectorClient::ComputeFaceBoundingBoxesAndPoses(
    Faces* faces) {
  namespace face_util = ::brambeth_vision_face_util;
  for (Face& face : *faces->mutable_face()) {
    face_util::FaceShape face_shape = face_util::kRefFaceShape;
    bool human = true;
    if (options_.class_name_size() > 0) {
      const Face::Attribute* best = nullptr;
      float best_score = 0.0f;
      // Finds the highest scoring named attribute. The strict comparison lets the first of equal
      // scores win and ignores scores of 0, in which case the human shape stays.
      for (const Face::Attribute& attribute : face.attribute()) {
        if (attribute.has_name() && attribute.has_score() &&
            attribute.score() > best_score) {
          best = &attribute;
          best_score = attribute.score();
        }
      }
      if (best != nullptr) {
        // Upper-casing makes the match independent of case, so "Cat" and "cat" both select the cat
        // shape; other names keep the human one.
        const std::string name = absl::AsciiStrToUpper(best->name());
        if (name == "CAT") {
          face_shape = face_util::kRefCatFaceShape;
          human = false;
        } else if (name == "DOG") {
          face_shape = face_util::kRefDogFaceShape;
          human = false;
        }
      }
    }
    std::map<int, face_util::Vector3> landmarks;
    for (const Face::Landmark& landmark : face.landmark()) {
      if (!human && landmark.type() == Face::Landmark::LOWER_LIP) continue;
      // The map is keyed by landmark type and emplace does not overwrite, so if a type occurs
      // twice the first landmark counts.
      landmarks.emplace(landmark.type(),
                        face_util::Vector3(landmark.x(), landmark.y(), 0.0f));
    }
    if (options_.bounding_box_type() ==
        FaceDetectorClientOptions::V7_THUMBNAIL) {
      face_util::R2BoundingBox bounding_box;
      RET_CHECK(brambeth_vision_face_util::ComputeFaceBoundingBox(
          face_shape, landmarks, 2.20, 1.66, 1.66, 1.66, &bounding_box));
      Face::BoundingBox fitted;
      fitted.set_x_min(static_cast<float>(bounding_box.x_min));
      fitted.set_y_min(static_cast<float>(bounding_box.y_min));
      fitted.set_x_max(static_cast<float>(bounding_box.x_max));
      fitted.set_y_max(static_cast<float>(bounding_box.y_max));
      // A nearly degenerate fit can overflow; the decoded box then stays,
      // so that every box remains convertible to pixels.
      if (IsFinite(fitted)) *face.mutable_bounding_box() = fitted;
    }
    double pan_radians = 0.0, tilt_radians = 0.0, roll_radians = 0.0;
    RET_CHECK(brambeth_vision_face_util::ComputeFacePose(
        face_shape, landmarks, &pan_radians, &tilt_radians, &roll_radians));
    constexpr double kDegreesPerRadian = 57.29577951308232;
    face.set_roll(static_cast<float>(roll_radians * kDegreesPerRadian));
    face.set_pan(static_cast<float>(pan_radians * kDegreesPerRadian));
    face.set_tilt(static_cast<float>(tilt_radians * kDegreesPerRadian));
  }
  return absl::OkStatus();
}

}  // namespace sorvenda
