/*
 * Drives a FaceDetectorClient through a fake model and checks what it hands to the model and what
 * it makes of the outputs. FakeDetector stands at the model boundary: SetOptions prepares the
 * client, Detect or RunModel leads to SetInputDims and Inference, and each inference logs its
 * input before a test-supplied function may write the scores and codes. Some tests then look at
 * the logged runs, others call DecodeThresholdedFaces on the outputs of the last run, and others
 * pose hand-built faces. The remaining tests cover anchor layouts, read inline or from a file, and
 * the error text of failed steps.
 */
#include "face_detector/face_detector_client.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "face/util/face_geometry.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace sorvenda {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Input size of one model run. The equality operator is what ElementsAre and ElementsAreArray use
// to compare run lists, and the stream operator below lets a failed match print 320x240 instead of
// raw bytes.
struct Size {
  int width;
  int height;
  bool operator==(const Size& o) const {
    return width == o.width && height == o.height;
  }
};

std::ostream& operator<<(std::ostream& os, const Size& s) {
  return os << s.width << "x" << s.height;
}

// A detector whose model is a function of the test: it records the input
// size and pixels of every run, and fills the outputs through `model`, or
// with scores that make no face when `model` is unset.
class FakeDetector : public FaceDetectorClient {
 public:
  struct Run {
    Size size;
    bool reads_source;  // the model read the caller's pixels in place
    // A copy of the input, so a test can look at every run after Detect has returned, when the
    // buffer that held a scaled or rotated level may no longer exist.
    std::vector<uint8_t> pixels;
  };

  // `depth` is the number of bytes per pixel the fake model asks for: 1 by default, 3 for the
  // colour test, and 2 for a depth the client refuses.
  explicit FakeDetector(int depth = 1) : depth_(depth) {}

  absl::Status SetInputDims(int width, int height) override {
    // The request is logged before the configured status is returned, so a refused size is
    // recorded too.
    dims.push_back({width, height});
    return set_dims_status;
  }

  absl::Status Inference(const ModelInput& input,
                         ModelOutputs* outputs) override {
    // The run is logged before the status check and before `model` is called. A failed run
    // therefore still counts, and inside `model` the entry runs.back() is the current input, which
    // FindBlob and FailedDecodeNamesItsPass rely on. The copy takes width * height * depth_ bytes,
    // so the input must be tightly packed rows.
    runs.push_back({{input.width, input.height},
                    input.pixels == source,
                    std::vector<uint8_t>(
                        input.pixels,
                        input.pixels + input.width * input.height * depth_)});
    if (!inference_status.ok()) return inference_status;
    // Outputs are sized from the layout, as decoding expects: code_size() locations and
    // num_classes() scores for each anchor. With the default six landmarks and one class, 2
    // anchors need 32 locations and 2 scores.
    const int anchors = AnchorCount(input.width, input.height);
    outputs->locations.assign(static_cast<size_t>(anchors) * code_size(), 0.0f);
    // Scores are logits. The sigmoid of -20 is about 2e-9, so an anchor that `model` leaves alone
    // makes no face at the thresholds used here.
    outputs->scores.assign(static_cast<size_t>(anchors) * num_classes(),
                           -20.0f);
    // Called last, so a test may overwrite, resize or clear the outputs prepared above.
    if (model) model(this, outputs);
    return absl::OkStatus();
  }

  // Anchors of the layout over an input size.
  int AnchorCount(int width, int height) const {
    // Rows and columns are rounded up, so a partial cell at the edge still has anchors. For 200 x
    // 150 at stride 16 with three base sizes: (150 + 15) / 16 = 10 rows, (200 + 15) / 16 = 13
    // columns, 390 anchors. The strides must be above zero, which SetOptions enforces, so call
    // this only after SetOptions has succeeded.
    int count = 0;
    for (const AnchorLayer& layer : options().anchor_layers().anchor_layer()) {
      const int rows = (height + layer.stride_y() - 1) / layer.stride_y();
      const int cols = (width + layer.stride_x() - 1) / layer.stride_x();
      count += rows * cols * layer.base_size_size();
    }
    return count;
  }

  // One run of a `width` x `height` input whose outputs are given, as the
  // last run that DecodeThresholdedFaces reads.
  absl::Status RunWithOutputs(int width, int height,
                              std::vector<float> locations,
                              std::vector<float> scores) {
    // The lambda holds references to this method's parameters, so it must not outlive the call. It
    // is cleared below, on success and failure alike, which also drops any `model` that a test had
    // set before.
    model = [&](FakeDetector*, ModelOutputs* outputs) {
      outputs->locations = locations;
      outputs->scores = scores;
    };
    // The pixels are irrelevant, since the outputs are given; the buffer only has to be large
    // enough for the copy that Inference makes.
    const std::vector<uint8_t> image(width * height * depth_, 0);
    const absl::Status status = RunModel({image.data(), width, height});
    model = nullptr;
    return status;
  }

  using FaceDetectorClient::code_size;
  using FaceDetectorClient::num_classes;

  // The caller's buffer, to be set before Detect. It is only compared by address with the input of
  // each run, which shows whether the client passed the pixels through or made its own buffer.
  const uint8_t* source = nullptr;
  std::vector<Size> dims;
  std::vector<Run> runs;
  // Receives the fake itself, so a model can read the logged input of the current run or count the
  // runs so far.
  std::function<void(FakeDetector*, ModelOutputs*)> model;
  // Both statuses start as OK, the default of absl::Status, so a detector works until a test sets
  // one of them to an error.
  absl::Status set_dims_status;
  absl::Status inference_status;

 protected:
  // Must agree with the depth that Inference uses to size its copy; both read depth_, which is
  // fixed at construction.
  int32_t InputDepth() const override { return depth_; }

 private:
  const int depth_;
};

// One anchor per run: a single grid cell of stride 1000 with one square
// anchor of size 100 at the origin.
FaceDetectorClientOptions OneAnchorOptions() {
  // The large stride is what keeps the layout at one cell: a 640 wide input gives (640 + 999) /
  // 1000 = 1 column. An input of more than 1000 pixels a side would get a second cell, and the
  // tests that fill exactly one code and one score would no longer fit.
  FaceDetectorClientOptions options;
  AnchorLayer* layer = options.mutable_anchor_layers()->add_anchor_layer();
  layer->set_stride_x(1000);
  layer->set_stride_y(1000);
  layer->add_base_size(100);
  layer->add_aspect_ratio(1);
  return options;
}

// Keeps the order of the runs, so a comparison checks the sequence of levels and rotations as well
// as their sizes.
std::vector<Size> RunSizes(const FakeDetector& detector) {
  std::vector<Size> sizes;
  for (const auto& run : detector.runs) sizes.push_back(run.size);
  return sizes;
}

// ---------------------------------------------------------------------------
// The pyramid.

TEST(FaceDetectorClientTest, PyramidPlan) {
  // `runs` lists the expected passes in order. Each level finishes its rotations before the next
  // level starts. A 90 degree turn swaps the sides, so 200x150 becomes 150x200, while a 180 degree
  // turn keeps them. The quarter level of 1920 x 1080 is 480 x 270.
  struct Case {
    const char* name;
    int width, height;
    int min_face_size;  // 0: default
    float max_rotation_degrees;
    std::vector<Size> runs;
  } cases[] = {
      {"min face 20: one pass at half size", 640, 480, 20, 45, {{320, 240}}},
      {"defaults: full and half size", 640, 480, 0, 45, {{640, 480}, {320, 240}}},
      {"large frame: full size, then a quarter",
       1920, 1080, 0, 45, {{1920, 1080}, {480, 270}}},
      {"small frame: once at its own size", 200, 150, 0, 45, {{200, 150}}},
      {"45 degrees adds no pass", 200, 150, 0, 45, {{200, 150}}},
      {"90 degrees adds two passes",
       200, 150, 0, 90, {{200, 150}, {150, 200}, {150, 200}}},
      {"180 degrees adds three passes",
       200, 150, 0, 180, {{200, 150}, {150, 200}, {150, 200}, {200, 150}}},
      {"rotated passes on every level",
       640, 480, 0, 90,
       {{640, 480}, {480, 640}, {480, 640}, {320, 240}, {240, 320}, {240, 320}}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    FaceDetectorClientOptions options;
    // The option is left unset for 0, so that the client's default applies; setting it to 0 would
    // be a different request.
    if (tc.min_face_size > 0) options.set_min_face_size(tc.min_face_size);
    options.set_max_rotation_degrees(tc.max_rotation_degrees);
    // A new detector for each case, so `runs` starts empty and its first entry is the upright pass
    // of the first level.
    FakeDetector detector;
    ASSERT_TRUE(detector.SetOptions(options).ok());
    // With one value everywhere, scaling and rotation must reproduce 77 at every position. The
    // first and last bytes checked below then show that the buffer of a run was filled from end to
    // end.
    std::vector<uint8_t> image(tc.width * tc.height, 77);
    detector.source = image.data();
    Faces faces;
    ASSERT_TRUE(detector.Detect(image.data(), tc.width, tc.height, &faces).ok());
    EXPECT_THAT(RunSizes(detector), ElementsAreArray(tc.runs));
    EXPECT_TRUE(faces.face().empty());
    for (const auto& run : detector.runs) {
      // A level of the source's size is read in place; smaller levels and
      // rotations are filled from the source.
      EXPECT_EQ(run.reads_source,
                run.size == (Size{tc.width, tc.height}) &&
                    &run == &detector.runs.front());
      EXPECT_EQ(run.pixels.front(), 77);
      EXPECT_EQ(run.pixels.back(), 77);
    }
  }
}

// The model finds the non-black pixels of its input and reports their
// bounding box, and the centre of the one pixel of value 200 as the single
// landmark, through the one anchor of OneAnchorOptions.
void FindBlob(FakeDetector* d, FaceDetectorClient::ModelOutputs* outputs) {
  // Indexes one byte per pixel, so this model suits only detectors of depth 1. The entry read here
  // was logged by Inference just before this call.
  const uint8_t* pixels = d->runs.back().pixels.data();
  const int w = d->runs.back().size.width, h = d->runs.back().size.height;
  // The box starts inside out, with minima past the far edge and maxima at -1, so the first
  // non-black pixel sets all four sides. If there is none, x1 stays at -1.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  float mx = 0, my = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t v = pixels[y * w + x];
      if (v == 0) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
      // Only an exact 200 counts, so the marker must reach a scaled level unblended. The added
      // half places the landmark at the centre of the pixel.
      if (v == 200) mx = x + 0.5f, my = y + 0.5f;
    }
  }
  // Stops before the logarithms below would be given a negative size. The assertion returns from
  // FindBlob alone; the detector carries on with the default scores and the test is marked as
  // failed.
  ASSERT_GE(x1, 0);
  // x1 and y1 are the last pixels inside the blob, hence the + 1. For columns 20 to 34 the centre
  // is (20 + 34 + 1) / 2 = 27.5.
  const float cx = (x0 + x1 + 1) / 2.0f, cy = (y0 + y1 + 1) / 2.0f;
  std::vector<float>& loc = outputs->locations;
  // Writes the inverse of the decoder's arithmetic, with y before x: positions are divided by the
  // anchor size 100 and multiplied by 10, sizes are 5 times the log of their ratio to 100. For a
  // box of x 20 to 35 and y 10 to 40 the codes are 2.5, 2.75, 5 * ln(0.3) = -6.02 and 5 * ln(0.15)
  // = -9.49. A marker centre at (25.5, 15.5) gives 1.55, then 2.55.
  loc[0] = cy / 100 * 10;
  loc[1] = cx / 100 * 10;
  loc[2] = 5 * std::log((y1 + 1 - y0) / 100.0f);
  loc[3] = 5 * std::log((x1 + 1 - x0) / 100.0f);
  loc[4] = my / 100 * 10;
  loc[5] = mx / 100 * 10;
  outputs->scores[0] = 10.0f;
}

TEST(FaceDetectorClientTest, EveryRotationMapsBackToTheSourceBox) {
  struct Case {
    const char* name;
    // The minimum face size is chosen so that only one level is scanned: the source itself for 100
    // x 60, the half-size level for 640 x 480. Four rotations of one level then give exactly four
    // faces.
    int width, height, min_face_size;
    int x0, y0, x1, y1;  // blob, exclusive end
    int mx, my;          // marker pixel
    float level_scale;
  } cases[] = {
      {"at source size", 100, 60, 10, 20, 10, 35, 40, 25, 15, 1.0f},
      {"on a half-size level", 640, 480, 20, 100, 40, 160, 100, 120, 60, 0.5f},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    FaceDetectorClientOptions options = OneAnchorOptions();
    // A single landmark type makes a code of 4 + 2 = 6 values, the six that FindBlob writes.
    options.add_face_landmark_type(Face::Landmark::NOSE_TIP);
    options.set_max_rotation_degrees(180);
    options.set_min_face_size(tc.min_face_size);
    FakeDetector detector;
    ASSERT_TRUE(detector.SetOptions(options).ok());
    detector.model = FindBlob;
    std::vector<uint8_t> image(tc.width * tc.height, 0);
    // The blob lies off the centre of the image, so a pass mapped back with the wrong rotation
    // would land elsewhere. In the half-size case its edges are even, which lets them fall on
    // whole pixels of the level: 100 to 160 becomes 50 to 80 and maps back without rounding.
    for (int y = tc.y0; y < tc.y1; ++y) {
      for (int x = tc.x0; x < tc.x1; ++x) image[y * tc.width + x] = 50;
    }
    image[tc.my * tc.width + tc.mx] = 200;

    Faces faces;
    // Called directly instead of through Detect, because Detect also suppresses faces, and the
    // four coinciding ones must all be there to compare.
    ASSERT_TRUE(detector
                    .DetectResizedAndRotatedFaces(image.data(), tc.width,
                                                  tc.height, &faces)
                    .ok());
    ASSERT_EQ(faces.face_size(), 4);  // upright, 90, 270, 180
    // The landmark comes back as the centre of a level pixel, not of the source pixel. At half
    // size, column 120 falls in level column 60, whose centre 60.5 maps to 121; at full size,
    // column 25 gives 25.5.
    const float marker_x = (std::floor(tc.mx * tc.level_scale) + 0.5f) /
                           tc.level_scale;
    const float marker_y = (std::floor(tc.my * tc.level_scale) + 0.5f) /
                           tc.level_scale;
    for (const Face& face : faces.face()) {
      EXPECT_NEAR(face.bounding_box().x_min(), tc.x0, 1e-3);
      EXPECT_NEAR(face.bounding_box().y_min(), tc.y0, 1e-3);
      EXPECT_NEAR(face.bounding_box().x_max(), tc.x1, 1e-3);
      EXPECT_NEAR(face.bounding_box().y_max(), tc.y1, 1e-3);
      ASSERT_EQ(face.landmark_size(), 1);
      EXPECT_NEAR(face.landmark(0).x(), marker_x, 1e-3);
      EXPECT_NEAR(face.landmark(0).y(), marker_y, 1e-3);
      EXPECT_EQ(face.landmark(0).type(), Face::Landmark::NOSE_TIP);
      EXPECT_FLOAT_EQ(face.score(), 1 / (1 + std::exp(-10.0f)));
    }
  }
}

TEST(FaceDetectorClientTest, RgbModelsScanColourLevels) {
  FaceDetectorClientOptions options;
  options.set_max_rotation_degrees(180);
  FakeDetector detector(3);
  ASSERT_TRUE(detector.SetOptions(options).ok());
  // 640 x 480 of one colour, but for a distinct pixel at each corner of
  // the top row.
  const int width = 640, height = 480;
  // Three interleaved bytes per pixel without row padding, so the last pixel of the top row starts
  // at byte 639 * 3 = 1917.
  std::vector<uint8_t> image(width * height * 3);
  for (size_t i = 0; i < image.size(); i += 3) {
    image[i] = 10, image[i + 1] = 20, image[i + 2] = 30;
  }
  const uint8_t top_left[3] = {1, 2, 3}, top_right[3] = {4, 5, 6};
  std::copy(top_left, top_left + 3, image.begin());
  std::copy(top_right, top_right + 3, image.begin() + (width - 1) * 3);
  detector.source = image.data();
  Faces faces;
  ASSERT_TRUE(detector.Detect(image.data(), width, height, &faces).ok());
  // Two levels of four passes each. This must hold before the pixel checks below, which index
  // `runs` by position: 0 to 3 are the full-size passes, 4 is the upright half-size one.
  ASSERT_THAT(RunSizes(detector),
              ElementsAre(Size{640, 480}, Size{480, 640}, Size{480, 640},
                          Size{640, 480}, Size{320, 240}, Size{240, 320},
                          Size{240, 320}, Size{320, 240}));
  EXPECT_TRUE(detector.runs[0].reads_source);
  // Uses the width of the run itself, not the source's: rows of a quarter-turned run are 480
  // pixels long, so its last column is 479.
  auto pixel = [&](int run, int x, int y) {
    const auto& r = detector.runs[run];
    const uint8_t* p = r.pixels.data() + (y * r.size.width + x) * 3;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // 90: the top-right pixel comes to the top-left; 270: the top-left comes
  // to the top-right; 180: the top-left goes to the bottom-right.
  EXPECT_THAT(pixel(1, 0, 0), ElementsAre(4, 5, 6));
  EXPECT_THAT(pixel(2, 479, 0), ElementsAre(1, 2, 3));
  EXPECT_THAT(pixel(3, 639, 479), ElementsAre(1, 2, 3));
  // The half-size level keeps every channel of the colour.
  EXPECT_THAT(pixel(4, 100, 100), ElementsAre(10, 20, 30));
  // The corner pixel survives halving without being mixed with its neighbours of 10, 20, 30.
  EXPECT_THAT(pixel(4, 0, 0), ElementsAre(1, 2, 3));
}

TEST(FaceDetectorClientTest, PackingDetectKeepsTheFirstBytesOfEachPixel) {
  FakeDetector detector;
  ASSERT_TRUE(detector.SetOptions(FaceDetectorClientOptions()).ok());
  // 3 x 2 pixels of 4 bytes in rows padded to 16 bytes.
  const int width = 3, height = 2, bpp = 4, stride = 16;
  // The filler 0xEE stands in the padding and in the bytes of each pixel beyond the first, so any
  // byte copied from the wrong place shows up in the comparison.
  std::vector<uint8_t> image(stride * height, 0xEE);
  for (int r = 0; r < height; ++r) {
    // Row and column can be read from the value: the pixel in row 1, column 2 is at byte 16 + 2 *
    // 4 = 24 and holds 12.
    for (int c = 0; c < width; ++c) image[r * stride + c * bpp] = 10 * r + c;
  }
  Faces faces;
  ASSERT_TRUE(
      detector.Detect(image.data(), width, height, bpp, stride, &faces).ok());
  ASSERT_EQ(detector.runs.size(), 1u);
  EXPECT_THAT(detector.runs[0].pixels, ElementsAre(0, 1, 2, 10, 11, 12));

  // Pixels of the model's depth in padded rows lose only the padding.
  std::vector<uint8_t> padded = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};
  // One byte per pixel and a stride of 4 for a width of 3: pixels need no narrowing, but the rows
  // must still be joined. The same detector is reused, so the newest run is runs.back().
  ASSERT_TRUE(detector.Detect(padded.data(), 3, 2, 1, 4, &faces).ok());
  EXPECT_THAT(detector.runs.back().pixels, ElementsAre(1, 2, 3, 4, 5, 6));

  // Packed pixels of the model's depth go through without a copy.
  std::vector<uint8_t> packed = {1, 2, 3, 4, 5, 6};
  // Must be set before the call, since Inference compares addresses during the run. Here the
  // stride 3 equals width times bytes per pixel, which is the packed case.
  detector.source = packed.data();
  ASSERT_TRUE(detector.Detect(packed.data(), 3, 2, 1, 3, &faces).ok());
  EXPECT_TRUE(detector.runs.back().reads_source);

  // One byte per pixel cannot supply a model that needs three, so the call is refused. The
  // opposite case, four bytes for a model of one, only drops the surplus, as above.
  const absl::Status status =
      FakeDetector(3).Detect(packed.data(), 2, 1, 1, 2, &faces);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(), HasSubstr("(bytes_per_pixel)>=(input_depth_)"));
}

TEST(FaceDetectorClientTest, FailuresNameTheFailingStep) {
  std::vector<uint8_t> image(200 * 150, 0);
  Faces faces;
  {
    FakeDetector detector;
    ASSERT_TRUE(detector.SetOptions(FaceDetectorClientOptions()).ok());
    // The client reports its own kInternal code but keeps the cause: the message must hold the
    // text of this error as well as the calls it passed through on the way up.
    detector.inference_status = absl::UnavailableError("model gone");
    Faces kept;
    // A face that was in the list beforehand. Its score 0.25 is exact in binary, so it can be
    // compared without a tolerance.
    kept.add_face()->set_score(0.25f);
    const absl::Status status = detector.Detect(image.data(), 200, 150, &kept);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    // A failure before suppression leaves the caller's list as it was.
    ASSERT_EQ(kept.face_size(), 1);
    EXPECT_EQ(kept.face(0).score(), 0.25f);
    EXPECT_THAT(status.message(), HasSubstr("Inference() returned"));
    EXPECT_THAT(status.message(), HasSubstr("model gone"));
    EXPECT_THAT(status.message(),
                HasSubstr("DetectResizedAndRotatedFaces(pixels, width, "
                          "height, &thresholded_faces)"));
  }
  {
    FakeDetector detector;
    ASSERT_TRUE(detector.SetOptions(FaceDetectorClientOptions()).ok());
    // Fails before any inference, so the message names the sizing step, with the argument names as
    // they are written in the client.
    detector.set_dims_status = absl::InternalError("no memory");
    const absl::Status status = detector.Detect(image.data(), 200, 150, &faces);
    EXPECT_THAT(status.message(),
                HasSubstr("SetInputDims(scaled_width, scaled_height)"));
  }
  {
    // Depths 1 and 3 work in the tests above, 2 does not. The image holds 30000 bytes where two
    // per pixel would take 60000, so the refusal has to come before any run copies its input.
    FakeDetector detector(2);
    ASSERT_TRUE(detector.SetOptions(FaceDetectorClientOptions()).ok());
    const absl::Status status = detector.Detect(image.data(), 200, 150, &faces);
    EXPECT_THAT(status.message(), HasSubstr("(input_depth_)==(3)"));
  }
  {
    FakeDetector detector;
    ASSERT_TRUE(detector.SetOptions(FaceDetectorClientOptions()).ok());
    // Bad arguments from the caller are reported as kInvalidArgument, unlike the failed steps
    // above, which give kInternal.
    EXPECT_EQ(detector.Detect(nullptr, 200, 150, &faces).code(),
              absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(detector.Detect(image.data(), 0, 150, &faces).code(),
              absl::StatusCode::kInvalidArgument);
  }
}

TEST(FaceDetectorClientTest, ZeroMaxFaceSizeScansOneLevel) {
  FaceDetectorClientOptions options;
  // An explicit 0 differs from leaving the option unset: with the defaults, a frame of this size
  // is also scanned at 480 x 270, as PyramidPlan shows.
  options.set_max_face_size(0);
  FakeDetector detector;
  ASSERT_TRUE(detector.SetOptions(options).ok());
  std::vector<uint8_t> image(1920 * 1080, 1);
  Faces faces;
  ASSERT_TRUE(detector.Detect(image.data(), 1920, 1080, &faces).ok());
  EXPECT_THAT(RunSizes(detector), ElementsAre(Size{1920, 1080}));
}

// ---------------------------------------------------------------------------
// Decoding.

float Sigmoid(float logit) { return 1.0f / (1.0f + std::exp(-logit)); }

TEST(FaceDetectorClientTest, ScoreThresholdIsInclusive) {
  // Its sigmoid is about 0.668. The second case raises the threshold by a single float step above
  // that, so the two cases differ by the smallest possible amount. This holds only while Sigmoid
  // here and the client's own computation round to the same float.
  const float logit = 0.7f;
  struct Case {
    float threshold;
    int faces;
  } cases[] = {
      {Sigmoid(logit), 1},
      {std::nextafter(Sigmoid(logit), 1.0f), 0},
  };
  for (const Case& tc : cases) {
    FaceDetectorClientOptions options = OneAnchorOptions();
    options.set_score_threshold(tc.threshold);
    FakeDetector detector;
    ASSERT_TRUE(detector.SetOptions(options).ok());
    // Decoding reads the outputs that the last run left in the detector, so the run has to come
    // first.
    ASSERT_TRUE(detector
                    .RunWithOutputs(100, 100,
                                    std::vector<float>(detector.code_size(), 0.0f),
                                    {logit})
                    .ok());
    Faces faces;
    ASSERT_TRUE(detector
                    .DecodeThresholdedFaces(
                        &faces, 1.0f, FaceDetectorClient::ROTATE_NONE)
                    .ok());
    EXPECT_EQ(faces.face_size(), tc.faces) << tc.threshold;
  }
}

TEST(FaceDetectorClientTest, DefaultLandmarksInOrder) {
  FakeDetector detector;
  ASSERT_TRUE(detector.SetOptions(OneAnchorOptions()).ok());
  EXPECT_EQ(detector.options().face_landmark_type_size(), 6);
  // Four box values plus an x and a y for each of the six landmarks.
  EXPECT_EQ(detector.code_size(), 16);
  // Landmark i sits at x = 10 i, y = 5 i (anchor 100 at the origin).
  std::vector<float> codes(16, 0.0f);
  for (int i = 0; i < 6; ++i) {
    // Each pair holds y first. Positions are stored as ten times their share of the anchor size,
    // so for landmark 3 the codes 1.5 and 3 decode to y = 15 and x = 30, which the scale of 2
    // below turns into 30 and 60.
    codes[4 + 2 * i] = 0.5f * i;
    codes[5 + 2 * i] = 1.0f * i;
  }
  ASSERT_TRUE(detector.RunWithOutputs(100, 100, codes, {5.0f}).ok());
  Faces faces;
  ASSERT_TRUE(detector
                  .DecodeThresholdedFaces(&faces, 2.0f,
                                          FaceDetectorClient::ROTATE_NONE)
                  .ok());
  ASSERT_EQ(faces.face_size(), 1);
  std::vector<int> types;
  for (int i = 0; i < 6; ++i) {
    const auto& landmark = faces.face(0).landmark(i);
    types.push_back(landmark.type());
    EXPECT_FLOAT_EQ(landmark.x(), 2 * 10.0f * i);  // scaled by 2
    EXPECT_FLOAT_EQ(landmark.y(), 2 * 5.0f * i);
  }
  EXPECT_THAT(types, ElementsAre(Face::Landmark::LEFT_EYE,
                                 Face::Landmark::RIGHT_EYE,
                                 Face::Landmark::NOSE_TIP,
                                 Face::Landmark::MOUTH_CENTER,
                                 Face::Landmark::LEFT_EAR_TRAGION,
                                 Face::Landmark::RIGHT_EAR_TRAGION));
  // A zero code is the anchor itself: centred on the origin, 100 wide.
  EXPECT_FLOAT_EQ(faces.face(0).bounding_box().x_min(), -100.0f);
  // Half of the anchor's width, 50, times the scale of 2.
  EXPECT_FLOAT_EQ(faces.face(0).bounding_box().x_max(), 100.0f);
  // Without class names there is one score per anchor and no attribute to attach it to.
  EXPECT_TRUE(faces.face(0).attribute().empty());
}

TEST(FaceDetectorClientTest, OneFreeFormAttributePerClass) {
  FaceDetectorClientOptions options = OneAnchorOptions();
  options.add_class_name("person");
  options.add_class_name("CAT");
  FakeDetector detector;
  ASSERT_TRUE(detector.SetOptions(options).ok());
  // One anchor now needs two scores, in the order of the class names.
  EXPECT_EQ(detector.num_classes(), 2);
  ASSERT_TRUE(detector
                  .RunWithOutputs(100, 100,
                                  std::vector<float>(detector.code_size(), 0.0f),
                                  {-1.0f, 2.0f})
                  .ok());
  Faces faces;
  ASSERT_TRUE(detector
                  .DecodeThresholdedFaces(&faces, 1.0f,
                                          FaceDetectorClient::ROTATE_NONE)
                  .ok());
  ASSERT_EQ(faces.face_size(), 1);
  const Face& face = faces.face(0);
  // The face takes the best class score, sigmoid(2) or about 0.88, while each attribute keeps its
  // own. The weaker class is still listed, at about 0.27, and names are passed on with their case
  // unchanged.
  EXPECT_FLOAT_EQ(face.score(), Sigmoid(2.0f));
  ASSERT_EQ(face.attribute_size(), 2);
  EXPECT_EQ(face.attribute(0).type(), Face::Attribute::FREE_FORM);
  EXPECT_EQ(face.attribute(0).name(), "person");
  EXPECT_FLOAT_EQ(face.attribute(0).score(), Sigmoid(-1.0f));
  EXPECT_EQ(face.attribute(1).type(), Face::Attribute::FREE_FORM);
  EXPECT_EQ(face.attribute(1).name(), "CAT");
  EXPECT_FLOAT_EQ(face.attribute(1).score(), Sigmoid(2.0f));
}

TEST(FaceDetectorClientTest, OutputsTooShortForTheLayoutFail) {
  struct Case {
    const char* name;
    // Each case is one value short: a missing score, or a last location code that is incomplete.
    int locations, scores;  // of a layout needing 2 anchors (32 and 2)
  } cases[] = {
      {"scores short", 32, 1},
      {"locations short", 31, 2},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    FaceDetectorClientOptions options = OneAnchorOptions();
    // Over 100 x 50 this gives (100 + 49) / 50 = 2 columns and one row, so two anchors.
    options.mutable_anchor_layers()->mutable_anchor_layer(0)->set_stride_x(50);
    FakeDetector detector;
    ASSERT_TRUE(detector.SetOptions(options).ok());
    ASSERT_TRUE(detector
                    .RunWithOutputs(100, 50,  // two cells
                                    std::vector<float>(tc.locations, 0.0f),
                                    std::vector<float>(tc.scores, 5.0f))
                    .ok());
    Faces faces;
    const absl::Status status = detector.DecodeThresholdedFaces(
        &faces, 1.0f, FaceDetectorClient::ROTATE_NONE);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    // Missing locations end in the same check as missing scores, so both cases expect the same
    // text.
    EXPECT_THAT(status.message(),
                HasSubstr("(current_scores_index)<=(output_scores_size_)"));
    // A score logit of 5 makes a face of the first anchor before the second is found missing. The
    // decoder does not take it back, so a caller that needs an untouched list on failure must
    // decode into a list of its own.
    EXPECT_EQ(faces.face_size(), 1);  // the first anchor's face stays
  }
}

TEST(FaceDetectorClientTest, FailedDecodeNamesItsPass) {
  struct Case {
    // Matches runs.size() inside the model, which already includes the current run. The 200 x 150
    // image has a single level, so its four passes are the only runs.
    size_t failing_run;  // 1-based: upright, 90, 270, 180
    const char* call;
  } cases[] = {
      {1, "DecodeThresholdedFaces(faces, 1 / scale, ROTATE_NONE) returned"},
      {2,
       "DecodeThresholdedFaces(faces, 1 / scale, ROTATE_90_CLOCKWISE) "
       "returned"},
      {3,
       "DecodeThresholdedFaces(faces, 1 / scale, ROTATE_90_COUNTERCLOCKWISE) "
       "returned"},
      {4, "DecodeThresholdedFaces(faces, 1 / scale, ROTATE_180) returned"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.call);
    FaceDetectorClientOptions options = OneAnchorOptions();
    options.set_max_rotation_degrees(180.0f);
    FakeDetector detector;
    ASSERT_TRUE(detector.SetOptions(options).ok());
    // The failing run leaves no scores for the layout's anchor.
    detector.model = [&tc](FakeDetector* d,
                           FaceDetectorClient::ModelOutputs* outputs) {
      if (d->runs.size() == tc.failing_run) outputs->scores.clear();
    };
    std::vector<uint8_t> image(200 * 150, 0);
    Faces faces;
    const absl::Status status = detector.Detect(image.data(), 200, 150, &faces);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_THAT(status.message(), HasSubstr(tc.call));
    // No pass follows the failed one. The earlier passes decoded without error, as their scores
    // were complete and merely too low to make a face.
    EXPECT_EQ(detector.runs.size(), tc.failing_run);
  }
}

TEST(FaceDetectorClientTest, NonFiniteCodesMakeNoFace) {
  struct Case {
    const char* name;
    // Position in the code: 1 is the x of the box centre, 2 the height, 5 the x of the first
    // landmark. The height is decoded as exp(1000 / 5) = exp(200), far beyond the float limit near
    // exp(88.7).
    int index;
    float value;
  } cases[] = {
      {"overflowing height", 2, 1000.0f},
      {"NaN centre", 1, NAN},
      {"NaN landmark", 5, NAN},
  };
  for (const Case& tc : cases) {
    FakeDetector detector;
    ASSERT_TRUE(detector.SetOptions(OneAnchorOptions()).ok());
    std::vector<float> codes(detector.code_size(), 0.0f);
    codes[tc.index] = tc.value;
    // The logit 5 is high enough to make a face in DefaultLandmarksInOrder, so only the damaged
    // code can be the reason that none appears. Decoding itself must still succeed: one bad anchor
    // is dropped, not reported as an error.
    ASSERT_TRUE(detector.RunWithOutputs(100, 100, codes, {5.0f}).ok());
    Faces faces;
    ASSERT_TRUE(detector
                    .DecodeThresholdedFaces(&faces, 1.0f,
                                            FaceDetectorClient::ROTATE_NONE)
                    .ok());
    EXPECT_EQ(faces.face_size(), 0) << tc.name;
  }
}

// ---------------------------------------------------------------------------
// Head pose and the fitted box.

// A frontal image of `shape` at scale 10 around (300, 200).
void AddProjectedLandmarks(const brambeth_vision_face_util::FaceShape& shape,
                           Face* face) {
  // Only x and y of each entry are used, which is the view of an unturned head, so a fit of the
  // same shape should find pan, tilt and roll of 0.
  for (int i = 0; i < shape.num_entries; ++i) {
    Face::Landmark* landmark = face->add_landmark();
    landmark->set_type(static_cast<Face::Landmark::Type>(shape.entries[i].type));
    landmark->set_x(300 + 10 * shape.entries[i].x);
    landmark->set_y(200 + 10 * shape.entries[i].y);
  }
}

std::map<int, brambeth_vision_face_util::Vector3> LandmarkMap(
    const Face& face, bool skip_lower_lip) {
  // Keyed by landmark type; with two landmarks of one type, emplace keeps the first. Leaving out
  // the lower lip repeats for the expected box what the client is to do for a cat.
  std::map<int, brambeth_vision_face_util::Vector3> map;
  for (const auto& l : face.landmark()) {
    if (skip_lower_lip && l.type() == Face::Landmark::LOWER_LIP) continue;
    map.emplace(l.type(), brambeth_vision_face_util::Vector3(l.x(), l.y(), 0));
  }
  return map;
}

TEST(FaceDetectorClientTest, CatAttributeSelectsTheCatShape) {
  namespace fu = brambeth_vision_face_util;
  FaceDetectorClientOptions options = OneAnchorOptions();
  options.add_class_name("dog");
  options.add_class_name("cat");
  // Asks for a box fitted to the shape. With the default type the box is left as it was, which
  // PoseInDegreesAndDefaultBoxKept checks.
  options.set_bounding_box_type(FaceDetectorClientOptions::V7_THUMBNAIL);
  FakeDetector detector;
  ASSERT_TRUE(detector.SetOptions(options).ok());

  Faces faces;
  Face* cat = faces.add_face();
  AddProjectedLandmarks(fu::kRefCatFaceShape, cat);
  // A lower lip far off: a cat's is not used.
  for (auto& l : *cat->mutable_landmark()) {
    if (l.type() == Face::Landmark::LOWER_LIP) l.set_y(900);
  }
  auto* dog_attribute = cat->add_attribute();
  dog_attribute->set_name("dog");
  // Lower than the cat's 0.7, so the choice has to follow the best attribute and not the first
  // one.
  dog_attribute->set_score(0.2f);
  auto* cat_attribute = cat->add_attribute();
  cat_attribute->set_name("cat");
  cat_attribute->set_score(0.7f);

  // No attribute scores above 0: the human shape, lower lip included.
  Face* human = faces.add_face();
  *human->mutable_landmark() = cat->landmark();
  // Both faces have the same landmarks, moved lip included, so any difference in their results
  // comes from the attributes. A score of exactly 0 does not select the cat shape, even under the
  // name "cat".
  human->add_attribute()->set_name("cat");
  human->mutable_attribute(0)->set_score(0.0f);

  ASSERT_TRUE(detector.ComputeFaceBoundingBoxesAndPoses(&faces).ok());

  // Angles near 0 show that the lip at y = 900 was ignored; the second face, where it counts, must
  // tilt by more than a degree.
  EXPECT_NEAR(faces.face(0).pan(), 0, 1e-3);
  EXPECT_NEAR(faces.face(0).tilt(), 0, 1e-3);
  EXPECT_NEAR(faces.face(0).roll(), 0, 1e-3);
  fu::R2BoundingBox expected;
  // The expected box comes from the same library function with the landmarks still in the face.
  // The four factors must equal those the client passes for this box type.
  ASSERT_TRUE(fu::ComputeFaceBoundingBox(fu::kRefCatFaceShape,
                                         LandmarkMap(faces.face(0), true),
                                         2.20, 1.66, 1.66, 1.66, &expected));
  EXPECT_FLOAT_EQ(faces.face(0).bounding_box().x_min(), expected.x_min);
  EXPECT_FLOAT_EQ(faces.face(0).bounding_box().y_min(), expected.y_min);
  EXPECT_FLOAT_EQ(faces.face(0).bounding_box().y_max(), expected.y_max);

  ASSERT_TRUE(fu::ComputeFaceBoundingBox(fu::kRefFaceShape,
                                         LandmarkMap(faces.face(1), false),
                                         2.20, 1.66, 1.66, 1.66, &expected));
  EXPECT_FLOAT_EQ(faces.face(1).bounding_box().y_max(), expected.y_max);
  EXPECT_GT(std::abs(faces.face(1).tilt()), 1.0f);  // the lip pulls it off
}

TEST(FaceDetectorClientTest, PoseInDegreesAndDefaultBoxKept) {
  FakeDetector detector;
  ASSERT_TRUE(detector.SetOptions(OneAnchorOptions()).ok());
  Faces faces;
  Face* face = faces.add_face();
  // A value that no fitted box would be expected to give, so finding it unchanged shows that the
  // box was not recomputed.
  face->mutable_bounding_box()->set_x_max(7);
  // An in-plane turn of 0.25 rad of the human shape.
  const float c = std::cos(0.25f), s = std::sin(0.25f);
  const auto& shape = brambeth_vision_face_util::kRefFaceShape;
  for (int i = 0; i < shape.num_entries; ++i) {
    auto* l = face->add_landmark();
    l->set_type(static_cast<Face::Landmark::Type>(shape.entries[i].type));
    // A plain rotation of the shape's x and y, scaled by 10 and moved to (50, 50). As only the
    // image plane is turned, the whole angle should appear as roll, 0.25 * 57.2958 = 14.32
    // degrees, with no pan.
    l->set_x(50 + 10 * (c * shape.entries[i].x - s * shape.entries[i].y));
    l->set_y(50 + 10 * (s * shape.entries[i].x + c * shape.entries[i].y));
  }
  ASSERT_TRUE(detector.ComputeFaceBoundingBoxesAndPoses(&faces).ok());
  EXPECT_NEAR(faces.face(0).roll(), 0.25 * 57.29577951308232, 1e-2);
  EXPECT_NEAR(faces.face(0).pan(), 0, 1e-2);
  EXPECT_EQ(faces.face(0).bounding_box().x_max(), 7);

  // Two landmarks cannot be posed.
  faces.mutable_face(0)->mutable_landmark()->DeleteSubrange(2, 15);
  // The deletion takes 15 landmarks from index 2 on, so two are left only while the reference
  // shape has 17 entries.
  const absl::Status status = detector.ComputeFaceBoundingBoxesAndPoses(&faces);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(),
              HasSubstr("brambeth_vision_face_util::ComputeFacePose( "
                        "face_shape, landmarks, &pan_radians, &tilt_radians, "
                        "&roll_radians)"));
}

// ---------------------------------------------------------------------------
// Anchors.

class TempFile {
 public:
  explicit TempFile(const std::string& contents) {
    // mkstemp writes the final name over the X characters, so this has to be a writable array, and
    // path_ can be filled only after the call.
    char name[] = "/tmp/anchors_XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    if (fd >= 0) {
      // An empty string leaves a file of zero bytes, which the "empty" case needs. Data and size
      // are passed apart, so serialized messages with zero bytes are written whole.
      if (!contents.empty()) {
        EXPECT_EQ(write(fd, contents.data(), contents.size()),
                  static_cast<ssize_t>(contents.size()));
      }
      close(fd);
    }
  }
  // The file goes away with the object, so the object must stay in scope until SetOptions has read
  // the path.
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(FaceDetectorClientTest, AnchorFileFailures) {
  TempFile empty("");
  // In the protobuf wire format the high bit says that another byte follows. It is set in all
  // three bytes, so the first tag never ends and parsing fails.
  TempFile garbage("\xff\xff\xff");
  struct Case {
    const char* name;
    std::string path;
    const char* check;
  } cases[] = {
      {"missing", "/nonexistent/anchors.pb", "infile.is_open()"},
      {"empty", empty.path(), "!proto_bytes.empty()"},
      {"unreadable (a directory)", "/tmp",
       "infile.read(&proto_bytes[0], proto_bytes.size())"},
      {"not a message", garbage.path(),
       "options_.mutable_anchor_layers()->ParseFromArray( proto_bytes.data(), "
       "proto_bytes.size())"},
  };
  for (const Case& tc : cases) {
    FaceDetectorClientOptions options;
    options.set_anchor_file(tc.path);
    FakeDetector detector;
    const absl::Status status = detector.SetOptions(options);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal) << tc.name;
    EXPECT_THAT(status.message(), HasSubstr(tc.check)) << tc.name;
    // Whoever set the path learns which file failed.
    EXPECT_THAT(status.message(),
                HasSubstr("the anchor file \"" + tc.path + "\""))
        << tc.name;
  }
}

TEST(FaceDetectorClientTest, AnchorSources) {
  AnchorLayers from_file;
  AnchorLayer* layer = from_file.add_anchor_layer();
  layer->set_stride_x(8);
  layer->set_stride_y(4);
  // Only offset_x is set. Comparing serialized bytes below then also checks that field presence
  // survives, with offset_y still unset.
  layer->set_offset_x(2);
  layer->add_base_size(20);
  layer->add_aspect_ratio(1);
  TempFile file(from_file.SerializeAsString());

  {
    FaceDetectorClientOptions options;
    options.set_anchor_file(file.path());
    FakeDetector detector;
    ASSERT_TRUE(detector.SetOptions(options).ok());
    EXPECT_EQ(detector.options().anchor_layers().SerializeAsString(),
              from_file.SerializeAsString());
  }
  {
    // Inline layers win; the (missing) file is never opened.
    FaceDetectorClientOptions options = OneAnchorOptions();
    options.set_anchor_file("/nonexistent/anchors.pb");
    FakeDetector detector;
    ASSERT_TRUE(detector.SetOptions(options).ok());
    // The stride 1000 belongs to OneAnchorOptions, so the inline layer was kept.
    EXPECT_EQ(detector.options().anchor_layers().anchor_layer(0).stride_x(),
              1000u);
  }
}

TEST(FaceDetectorClientTest, DefaultAnchorLayout) {
  FakeDetector detector;
  ASSERT_TRUE(detector.SetOptions(FaceDetectorClientOptions()).ok());
  const AnchorLayers& layers = detector.options().anchor_layers();
  ASSERT_EQ(layers.anchor_layer_size(), 4);
  const float third = 1.0f / 3.0f;
  // Base sizes and aspect ratios pair up by index, one anchor per pair. Over 640 x 480 the four
  // layers give 30 * 40 * 3 = 3600, 15 * 20 * 6 = 1800, 8 * 10 * 6 = 480 and 4 * 5 * 6 = 120
  // anchors, 6000 in all, so a change to this table changes the output size a model must have.
  struct Expected {
    uint32_t stride;
    std::vector<float> base_sizes;
    std::vector<float> aspect_ratios;
  } expected[] = {
      {16, {32, 64, 64}, {1, 2, 0.5f}},
      {32, {112, 112, 112, 112, 112, 133.8656f}, {1, 2, 0.5f, 3, third, 1}},
      {64, {160, 160, 160, 160, 160, 182.42807f}, {1, 2, 0.5f, 3, third, 1}},
      {128, {208, 208, 208, 208, 208, 257.99225f}, {1, 2, 0.5f, 3, third, 1}},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const AnchorLayer& layer = layers.anchor_layer(i);
    EXPECT_EQ(layer.stride_x(), expected[i].stride);
    EXPECT_EQ(layer.stride_y(), expected[i].stride);
    // Unset, not merely 0: the presence bits are checked, as they would show in a serialized
    // layout.
    EXPECT_FALSE(layer.has_offset_x());
    EXPECT_FALSE(layer.has_offset_y());
    EXPECT_THAT(layer.base_size(), ElementsAreArray(expected[i].base_sizes));
    EXPECT_THAT(layer.aspect_ratio(),
                ElementsAreArray(expected[i].aspect_ratios));
  }
  // Compared exactly, to pin the ratio to the float nearest to one third.
  EXPECT_EQ(layers.anchor_layer(1).aspect_ratio(4), 0.33333334f);
}

TEST(FaceDetectorClientTest, UnusableAnchorLayersAreRefused) {
  struct Case {
    const char* name;
    // Each edit breaks one property of an otherwise valid layer, so the expected text can only
    // come from that property. An unset stride reads as 0 and must be refused like an explicit
    // one, since grid sizes are found by dividing by it.
    std::function<void(AnchorLayer*)> edit;
    const char* check;
  } cases[] = {
      {"counts differ", [](AnchorLayer* l) { l->add_base_size(5); },
       "(layer.base_size_size())==(layer.aspect_ratio_size())"},
      {"stride y 0", [](AnchorLayer* l) { l->set_stride_y(0); },
       "(layer.stride_y())>(0u)"},
      {"stride x unset", [](AnchorLayer* l) { l->clear_stride_x(); },
       "(layer.stride_x())>(0u)"},
      {"base size 0", [](AnchorLayer* l) { l->set_base_size(0, 0); },
       "has base size 0"},
      {"aspect ratio 0", [](AnchorLayer* l) { l->set_aspect_ratio(0, 0); },
       "has aspect ratio 0"},
      {"negative aspect ratio",
       [](AnchorLayer* l) { l->set_aspect_ratio(0, -1); },
       "has aspect ratio -1"},
  };
  for (const Case& tc : cases) {
    FaceDetectorClientOptions options = OneAnchorOptions();
    tc.edit(options.mutable_anchor_layers()->mutable_anchor_layer(0));
    FakeDetector detector;
    const absl::Status status = detector.SetOptions(options);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal) << tc.name;
    EXPECT_THAT(status.message(), HasSubstr(tc.check)) << tc.name;
  }
}

}  // namespace
}  // namespace sorvenda
