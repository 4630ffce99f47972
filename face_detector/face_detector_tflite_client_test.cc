/*
 * Tests the tflite client on two kinds of model: a bundled quantised one, and a tiny float one
 * written here whose outputs simply repeat the input, so that expected values can be worked out by
 * hand. Most cases initialise a client, size its input, run pixels through it and compare the
 * copied outputs or the interpreter's tensors. TestClient opens up the protected state for this.
 * One case also registers a fake accelerator that fails on demand, to force an interpreter rebuild
 * in the middle of a resize.
 */
#include "face_detector/face_detector_tflite_client.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mobile_acceleration/support_library/acceleration.pb.h"
#include "tflite/c/common.h"
#include "tflite/delegates/delegate_registry.h"
#include "tflite/interpreter.h"
#include "tflite/writer/model_writer.h"
#include "tools/face_model/detector_model.h"
#include "tools/face_model/synthetic_face.h"

namespace sorvenda {
namespace {

using ::testing::HasSubstr;

// Exposes the client's model description, and runs the model on given
// pixels into outputs of its own.
class TestClient : public FaceDetectorTfliteClient {
 public:
  // Fetch this again after a resize that may rebuild the interpreter, since an older pointer could
  // then refer to a replaced one.
  tflite::Interpreter* interpreter() { return interpreter_.interpreter(); }
  absl::Status Run(const std::vector<uint8_t>& pixels, int width, int height) {
    return Inference({pixels.data(), width, height}, &outputs_);
  }
  const std::vector<float>& locations() const { return outputs_.locations; }
  const std::vector<float>& scores() const { return outputs_.scores; }
  // The sizes describe the latest Run, because Inference recounts them from the output tensors.
  // The score sizes leave out background entries.
  const std::vector<int32_t>& location_sizes() const {
    return output_locations_sizes_;
  }
  const std::vector<int32_t>& score_sizes() const { return output_scores_sizes_; }
  bool is_quantized() const { return is_quantized_; }
  bool scores_have_background() const { return scores_have_background_; }

 private:
  ModelOutputs outputs_;
};

const std::string& BundledModel() {
  // Built on first use and never deleted, so the returned reference stays valid for the whole test
  // process.
  static const std::string* bytes =
      new std::string(face_model::BuildSyntheticFaceDetectorModel());
  return *bytes;
}

// Each call creates a file of its own, since mkstemp fills in the X characters of the template.
// The caller has to remove it.
std::string WriteTemp(const std::string& bytes) {
  char path[] = "/tmp/face_client_testXXXXXX";
  int fd = mkstemp(path);
  // The stream takes over the descriptor, so fclose closes both.
  FILE* f = fdopen(fd, "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

FaceDetectorClientOptions BundledOptions() {
  FaceDetectorClientOptions options;
  options.set_model(BundledModel());
  return options;
}

// A float model over a [1,4,4,1] input: every location code and the face
// score repeat the input value; with `background` each anchor gets a
// constant background score of 7 first.
std::string FloatModel(bool background) {
  tflite::ModelWriter w;
  int in = w.AddTensor(tflite::TensorType_FLOAT32, {1, 4, 4, 1}, "in");
  // Sixteen 1x1 filters of weight 1 copy the single input channel into 16 location channels, one
  // anchor's worth of codes per cell.
  int lw = w.AddConstant<float>(tflite::TensorType_FLOAT32, {16, 1, 1, 1}, "lw",
                                std::vector<float>(16, 1.0f));
  int loc = w.AddTensor(tflite::TensorType_FLOAT32, {1, 4, 4, 16}, "loc");
  // The -1 stands in the bias position and means that there is no bias tensor.
  w.AddConv2D(in, lw, -1, loc, tflite::Padding_VALID, 1, 1);
  const int channels = background ? 2 : 1;
  // With a background, channel 0 computes 0 * x + 7 and channel 1 computes 1 * x + 0, so each cell
  // yields the pair (7, x).
  int sw = w.AddConstant<float>(tflite::TensorType_FLOAT32, {channels, 1, 1, 1},
                                "sw",
                                background ? std::vector<float>{0, 1}
                                           : std::vector<float>{1});
  int sb = w.AddConstant<float>(tflite::TensorType_FLOAT32, {channels}, "sb",
                                background ? std::vector<float>{7, 0}
                                           : std::vector<float>{0});
  int score = w.AddTensor(tflite::TensorType_FLOAT32, {1, 4, 4, channels}, "score");
  w.AddConv2D(in, sw, sb, score, tflite::Padding_VALID, 1, 1);
  w.SetInputs({in});
  // The order matters: the client expects locations first and scores second in each pair.
  w.SetOutputs({loc, score});
  return w.Finish();
}

FaceDetectorClientOptions FloatOptions(bool background) {
  FaceDetectorClientOptions options;
  options.set_model(FloatModel(background));
  // One layer for the model's one output pair, with stride 1 and a single size and ratio to go
  // with the one anchor the model emits per cell.
  AnchorLayer* layer = options.mutable_anchor_layers()->add_anchor_layer();
  layer->set_stride_x(1);
  layer->set_stride_y(1);
  layer->add_base_size(8);
  layer->add_aspect_ratio(1);
  return options;
}

TEST(FaceDetectorTfliteClientTest, ModelBytesWinOverModelFile) {
  FaceDetectorClientOptions options = BundledOptions();
  // The path does not exist, so creation can succeed only if the file is not needed when model
  // bytes are given.
  options.set_model_file("/nonexistent/model.tflite");
  auto client = FaceDetectorTfliteClient::CreateFromOptions(options);
  EXPECT_TRUE(client.ok()) << client.status();
}

TEST(FaceDetectorTfliteClientTest, MissingModelsFail) {
  {
    // With neither bytes nor a path, the RET_CHECK on model_file fails, and its message quotes the
    // checked expression.
    auto client = FaceDetectorTfliteClient::CreateFromOptions({});
    ASSERT_FALSE(client.ok());
    EXPECT_EQ(client.status().code(), absl::StatusCode::kInternal);
    EXPECT_THAT(client.status().message(),
                HasSubstr("!options_.model_file().empty()"));
  }
  const std::string& model = BundledModel();
  std::string corrupt = model;
  // Damages every seventh byte but leaves the first eight alone, so the file still begins like a
  // model and has to be rejected for what follows.
  for (size_t i = 8; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5a;
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", "/nonexistent/model.tflite"},
      {"truncated", WriteTemp(model.substr(0, model.size() / 2))},
      {"corrupt", WriteTemp(corrupt)},
      {"empty", WriteTemp("")},
  };
  for (const Case& c : cases) {
    FaceDetectorClientOptions options;
    options.set_model_file(c.path);
    auto client = FaceDetectorTfliteClient::CreateFromOptions(options);
    EXPECT_FALSE(client.ok()) << c.name;
    // The text comes from the client's own load error and must survive the RET_CHECK_OK that wraps
    // it in CreateFromOptions.
    EXPECT_THAT(client.status().message(), HasSubstr("face detector model"))
        << c.name;
    // The other three paths are temporary files made by this test.
    if (std::string(c.name) != "missing") remove(c.path.c_str());
  }
}

TEST(FaceDetectorTfliteClientTest, LoadsModelAndAnchorsFromFiles) {
  const std::string model_path = WriteTemp(BundledModel());
  const std::string anchor_path = WriteTemp(face_model::BuildDefaultAnchorLayers());
  FaceDetectorClientOptions options;
  options.set_model_file(model_path);
  options.set_anchor_file(anchor_path);
  auto client = FaceDetectorTfliteClient::CreateFromOptions(options);
  // Removed before the assertion, so a failed creation leaves no files behind. The client can go
  // on using the model, because on POSIX a mapped file outlives its name.
  remove(model_path.c_str());
  remove(anchor_path.c_str());
  ASSERT_TRUE(client.ok()) << client.status();
  // The options name only the anchor file, so the four layers must have been read from it.
  EXPECT_EQ((*client)->options().anchor_layers().anchor_layer_size(), 4);
}

TEST(FaceDetectorTfliteClientTest, CacheKeyIsWidthColonHeight) {
  // Unequal sides would show up a swap of width and height.
  EXPECT_EQ(FaceDetectorTfliteClient::CacheKey(320, 240), "320:240");
}

TEST(FaceDetectorTfliteClientTest, SecondSetInputDimsWithSameSizeDoesNothing) {
  TestClient client;
  ASSERT_TRUE(client.InitializeTfliteRuntime(BundledOptions()).ok());
  ASSERT_TRUE(client.SetInputDims(200, 100).ok());
  tflite::Interpreter* interp = client.interpreter();
  EXPECT_EQ(interp->input_tensor(0)->dims->data[1], 100);
  EXPECT_EQ(interp->input_tensor(0)->dims->data[2], 200);
  // Move the interpreter elsewhere behind the client's back: a second call
  // with the same size must not touch it.
  ASSERT_EQ(interp->ResizeInputTensor(interp->inputs()[0], {1, 50, 60, 1}),
            kTfLiteOk);
  // Returns early because the client still records 200x100, so the height of 50 set directly on
  // the interpreter stays.
  ASSERT_TRUE(client.SetInputDims(200, 100).ok());
  EXPECT_EQ(interp->input_tensor(0)->dims->data[1], 50);
  // One pixel of difference in width is enough to leave the early return and resize again.
  ASSERT_TRUE(client.SetInputDims(201, 100).ok());
  EXPECT_EQ(interp->input_tensor(0)->dims->data[2], 201);
}

TEST(FaceDetectorTfliteClientTest, FailedResizeIsRetriedNotTakenAsDone) {
  TestClient client;
  ASSERT_TRUE(client.InitializeTfliteRuntime(BundledOptions()).ok());
  ASSERT_TRUE(client.SetInputDims(200, 100).ok());
  // A size the model cannot take fails every time it is asked for, not only
  // the first time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The product -8 * 100 * 1 is negative and so passes the upper limit check; the failure comes
    // from ResizeInputTensor. The second attempt would return OK if the failed size had been
    // remembered.
    const absl::Status status = client.SetInputDims(-8, 100);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal)
        << "attempt " << attempt;
    // The expected text is the client's source expression as the preprocessor turns it into a
    // string, with each run of whitespace and newlines reduced to one space. Edits to that call
    // have to be repeated here.
    EXPECT_THAT(
        status.message(),
        HasSubstr("interpreter_.ResizeAndAllocateTensorsWithFallback( "
                  "cache_key.str(), [this](tflite::Interpreter* interpreter) "
                  "-> util::Status { RET_CHECK_EQ(interpreter_->"
                  "ResizeInputTensor( interpreter_->inputs()[0], {1, "
                  "input_height_, input_width_, input_depth_}), kTfLiteOk); "
                  "return util::OkStatus(); }) returned "))
        << "attempt " << attempt;
    // The check inside the resize function adds its own message, which has to appear within the
    // outer one.
    EXPECT_THAT(status.message(),
                HasSubstr("(interpreter_->ResizeInputTensor( "
                          "interpreter_->inputs()[0], {1, input_height_, "
                          "input_width_, input_depth_}))==(kTfLiteOk)"))
        << "attempt " << attempt;
  }
  // A usable size afterwards still works and runs.
  ASSERT_TRUE(client.SetInputDims(200, 100).ok());
  std::vector<uint8_t> pixels(200 * 100, 0);
  EXPECT_TRUE(client.Run(pixels, 200, 100).ok());
}

// An accelerator that takes over the first node of the graph and, once told
// to, refuses to prepare it, so that the next allocation fails and the
// wrapper rebuilds the interpreter without it.
bool g_refuse_prepare = false;

TfLiteStatus ClaimFirstNode(TfLiteContext* context, TfLiteDelegate* delegate) {
  TfLiteRegistration kernel = {};
  // The kernel callbacks are plain function pointers, so the lambdas cannot capture anything and
  // the switch has to be a global.
  kernel.prepare = [](TfLiteContext*, TfLiteNode*) {
    return g_refuse_prepare ? kTfLiteError : kTfLiteOk;
  };
  // Running this kernel is an error, so the inference in the test can succeed only if the rebuilt
  // interpreter no longer uses the accelerator.
  kernel.invoke = [](TfLiteContext*, TfLiteNode*) { return kTfLiteError; };
  // A list of one entry, node index 0. It is allocated here and must be freed here, after the call
  // that reads it.
  TfLiteIntArray* nodes = TfLiteIntArrayCreate(1);
  nodes->data[0] = 0;
  const TfLiteStatus status = context->ReplaceNodeSubsetsWithDelegateKernels(
      context, kernel, nodes, delegate);
  TfLiteIntArrayFree(nodes);
  return status;
}

class RefusingPlugin : public tflite::delegates::DelegatePluginInterface {
 public:
  tflite::delegates::TfLiteDelegatePtr Create() override {
    auto* delegate = new TfLiteDelegate(TfLiteDelegateCreate());
    delegate->Prepare = ClaimFirstNode;
    // The pointer type takes a deleter function, which has to match the new above.
    return tflite::delegates::TfLiteDelegatePtr(
        delegate, [](TfLiteDelegate* d) { delete d; });
  }
  int GetDelegateErrno(TfLiteDelegate*) override { return 0; }
};

TEST(FaceDetectorTfliteClientTest, RebuildDuringFirstResizeKeepsTheLevelSize) {
  // The NNAPI setting chosen below is looked up under this plugin name, so the client receives
  // RefusingPlugin in its place.
  tflite::delegates::DelegatePluginRegistry::Register plugin(
      "NnapiPlugin", [](const tflite::TFLiteSettings&) {
        return std::unique_ptr<tflite::delegates::DelegatePluginInterface>(
            new RefusingPlugin);
      });
  // Preparation has to succeed during initialisation, so that the failure happens later, inside
  // SetInputDims.
  g_refuse_prepare = false;
  FaceDetectorClientOptions options = FloatOptions(/*background=*/false);
  acceleration::TFLiteSettings* settings =
      options.mutable_compute_settings()->mutable_tflite_settings();
  settings->set_delegate(acceleration::NNAPI);
  // Without this permission the failed preparation would be returned as an error instead of
  // leading to a rebuild without the accelerator.
  settings->mutable_nnapi_settings()
      ->mutable_fallback_settings()
      ->set_allow_automatic_fallback_on_compilation_error(true);
  TestClient client;
  ASSERT_TRUE(client.InitializeTfliteRuntime(options).ok());

  // The model's own input is 4x4; the first level asks for 8x6 and the
  // rebuilt interpreter must be sized for that, not for the model.
  g_refuse_prepare = true;
  ASSERT_TRUE(client.SetInputDims(8, 6).ok());
  g_refuse_prepare = false;
  // Read through the accessor only after the resize, because the rebuild replaces the interpreter.
  const TfLiteTensor* input = client.interpreter()->input_tensor(0);
  ASSERT_EQ(input->dims->size, 4);
  EXPECT_EQ(input->dims->data[1], 6);
  EXPECT_EQ(input->dims->data[2], 8);
  std::vector<uint8_t> pixels(8 * 6, 255);
  ASSERT_TRUE(client.Run(pixels, 8, 6).ok());
  // 8 * 6 cells with 16 codes each make 768 values; an interpreter left at the model's 4x4 would
  // give 256.
  EXPECT_EQ(client.locations().size(), 8u * 6u * 16u);
}

TEST(FaceDetectorTfliteClientTest, InputTooLargeToCountIsRefusedBeforeResizing) {
  TestClient client;
  ASSERT_TRUE(client.InitializeTfliteRuntime(FloatOptions(false)).ok());
  ASSERT_TRUE(client.SetInputDims(8, 6).ok());
  // 50000 x 50000 pixels do not fit the int32 input byte count.
  const absl::Status status = client.SetInputDims(50000, 50000);
  EXPECT_FALSE(status.ok());
  EXPECT_THAT(status.message(), HasSubstr("50000"));
  // The width is still 8, so the refusal came before the interpreter was touched, and the same
  // size can be asked for again at once.
  EXPECT_EQ(client.interpreter()->input_tensor(0)->dims->data[2], 8);
  EXPECT_TRUE(client.SetInputDims(8, 6).ok());
}

TEST(FaceDetectorTfliteClientTest, QuantisedInputInPlaceAndOutputsFollowGrid) {
  TestClient client;
  ASSERT_TRUE(client.InitializeTfliteRuntime(BundledOptions()).ok());
  EXPECT_TRUE(client.is_quantized());
  // 333x171 is not a multiple of the strides, so it also covers grids that are rounded up.
  for (auto [w, h] : {std::make_pair(320, 240), std::make_pair(160, 120),
                      std::make_pair(333, 171)}) {
    std::vector<uint8_t> pixels(w * h, 40);
    face_model::DrawSyntheticFace({w / 2.0f, h / 2.0f, 32}, pixels.data(), w, h, w);
    ASSERT_TRUE(client.SetInputDims(w, h).ok());
    ASSERT_TRUE(client.Run(pixels, w, h).ok());
    tflite::Interpreter* interp = client.interpreter();
    // Equal addresses show that the pixels were not copied into the tensor.
    EXPECT_EQ(interp->input_tensor(0)->data.raw,
              reinterpret_cast<char*>(pixels.data()));
    const int strides[] = {16, 32, 64, 128};
    const int anchors[] = {3, 6, 6, 6};
    size_t offset = 0;
    for (int l = 0; l < 4; ++l) {
      // Rounds up in both directions: 333x171 at stride 16 gives 21 * 11 = 231 cells, and with 3
      // anchors 693 scores and 11088 location values.
      const int cells = ((w + strides[l] - 1) / strides[l]) *
                        ((h + strides[l] - 1) / strides[l]);
      EXPECT_EQ(client.location_sizes()[l], cells * anchors[l] * 16);
      EXPECT_EQ(client.score_sizes()[l], cells * anchors[l]);
      const TfLiteTensor* loc = interp->output_tensor(2 * l);
      for (int k = 0; k < client.location_sizes()[l]; ++k) {
        ASSERT_FLOAT_EQ(client.locations()[offset + k],
                        (loc->data.uint8[k] - loc->params.zero_point) *
                            loc->params.scale);
      }
      // Locations of successive layers follow each other in one vector, so each layer starts where
      // the previous one ended. The final offset must equal the vector's length.
      offset += client.location_sizes()[l];
    }
    EXPECT_EQ(client.locations().size(), offset);
  }
}

TEST(FaceDetectorTfliteClientTest, FloatModelGetsMinusOneToOne) {
  TestClient client;
  ASSERT_TRUE(client.InitializeTfliteRuntime(FloatOptions(false)).ok());
  EXPECT_FALSE(client.is_quantized());
  ASSERT_TRUE(client.SetInputDims(4, 4).ok());
  // The model repeats its input as the score, so the scores show exactly what the client wrote
  // into the input tensor.
  std::vector<uint8_t> pixels(16, 0);
  pixels[1] = 255;
  pixels[2] = 51;
  ASSERT_TRUE(client.Run(pixels, 4, 4).ok());
  ASSERT_EQ(client.scores().size(), 16u);
  EXPECT_FLOAT_EQ(client.scores()[0], -1.0f);
  EXPECT_FLOAT_EQ(client.scores()[1], 1.0f);
  EXPECT_FLOAT_EQ(client.scores()[2], static_cast<float>(51 / 127.5 - 1.0));
  EXPECT_FALSE(client.scores_have_background());
}

TEST(FaceDetectorTfliteClientTest, BackgroundScoresAreSkipped) {
  TestClient client;
  ASSERT_TRUE(client.InitializeTfliteRuntime(FloatOptions(true)).ok());
  ASSERT_TRUE(client.SetInputDims(4, 4).ok());
  std::vector<uint8_t> pixels(16, 255);
  pixels[3] = 0;
  ASSERT_TRUE(client.Run(pixels, 4, 4).ok());
  // The model emits 32 scores for 256 location values, which matches the client's background rule,
  // and 16 scores are kept.
  EXPECT_TRUE(client.scores_have_background());
  ASSERT_EQ(client.scores().size(), 16u);
  // Only the face value of each (background 7, face) pair arrives.
  EXPECT_FLOAT_EQ(client.scores()[0], 1.0f);
  // Kept score 3 comes from tensor index 3 * 2 + 1 = 7, the face half of the fourth pair, whose
  // pixel was 0.
  EXPECT_FLOAT_EQ(client.scores()[3], -1.0f);
}

TEST(FaceDetectorTfliteClientTest, ThreadCountOnlyFromTwoUp) {
  struct Case {
    bool set;
    // An unset count and a count of 1 both leave the interpreter at its default of one thread; 4
    // is passed on.
    int threads;
    int expected;
  } cases[] = {{false, 0, 1}, {true, 1, 1}, {true, 4, 4}};
  for (const Case& c : cases) {
    FaceDetectorClientOptions options = BundledOptions();
    if (c.set) options.set_num_threads(c.threads);
    TestClient client;
    ASSERT_TRUE(client.InitializeTfliteRuntime(options).ok());
    EXPECT_EQ(client.interpreter()->primary_subgraph().num_threads(), c.expected);
  }
}

TEST(FaceDetectorTfliteClientTest, DetectFindsTheSyntheticFaceOnce) {
  constexpr int kWidth = 640, kHeight = 480;
  const face_model::SyntheticFace face{402.0f, 211.0f, 64.0f};
  std::vector<uint8_t> with_face(kWidth * kHeight, 50);
  face_model::DrawSyntheticFace(face, with_face.data(), kWidth, kHeight, kWidth);
  const std::vector<uint8_t> empty(kWidth * kHeight, 50);
  // Both minimum sizes must lead to the same single face, without a duplicate.
  for (int min_face_size : {20, 10}) {
    FaceDetectorClientOptions options = BundledOptions();
    options.set_min_face_size(min_face_size);
    auto client = FaceDetectorTfliteClient::CreateFromOptions(options);
    ASSERT_TRUE(client.ok()) << client.status();
    Faces faces;
    ASSERT_TRUE((*client)->Detect(with_face.data(), kWidth, kHeight, &faces).ok());
    ASSERT_EQ(faces.face_size(), 1) << "min_face_size " << min_face_size;
    const Face::BoundingBox& box = faces.face(0).bounding_box();
    // The radius is 32, so the box should span about 370 to 434 in x and 179 to 243 in y, within 3
    // pixels.
    const float r = face.diameter / 2;
    EXPECT_NEAR(box.x_min(), face.center_x - r, 3.0f);
    EXPECT_NEAR(box.x_max(), face.center_x + r, 3.0f);
    EXPECT_NEAR(box.y_min(), face.center_y - r, 3.0f);
    EXPECT_NEAR(box.y_max(), face.center_y + r, 3.0f);
    ASSERT_EQ(faces.face(0).landmark_size(), 6);
    // Landmark offsets are in units of the face radius, hence the multiplication by r.
    EXPECT_NEAR(faces.face(0).landmark(0).x(),
                face.center_x + face_model::kLandmarkOffsets[0][0] * r, 4.0f);
    EXPECT_NEAR(faces.face(0).landmark(3).y(),
                face.center_y + face_model::kLandmarkOffsets[3][1] * r, 4.0f);

    // The same faces object is passed again, so this also shows that the earlier face does not
    // linger in the result.
    ASSERT_TRUE((*client)->Detect(empty.data(), kWidth, kHeight, &faces).ok());
    EXPECT_EQ(faces.face_size(), 0);
  }
}

}  // namespace
}  // namespace sorvenda
