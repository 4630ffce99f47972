/*
 * Builds the detector model and its anchor layout in memory and checks both, partly by running the
 * model in a TensorFlow Lite interpreter. In the detection tests a grey frame, with or without a
 * drawn face, goes through ModelRunner, which resizes the input, invokes the graph and decodes the
 * raw outputs into pixel boxes and landmarks to compare with what was drawn. The structural tests
 * parse the anchor message or walk the graph's nodes through BuiltModel. Nothing is read from
 * disk, so the builder functions are tested, not files written from them.
 */
#include "tools/face_model/detector_model.h"

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "face_detector/proto/anchor.pb.h"
#include "gtest/gtest.h"
#include "tflite/interpreter.h"
#include "tflite/kernels/register.h"
#include "tflite/model.h"
#include "tools/face_model/synthetic_face.h"

namespace face_model {
namespace {

// One decoded anchor in pixels of the input image: cx and cy are the box centre, w and h its full
// size, and landmarks are {x, y} pairs in the order of kLandmarkOffsets.
struct Detection {
  int layer;
  float cx, cy, w, h;
  float landmarks[6][2];
};

// Runs the model on a grey image and decodes every anchor scoring at least
// 0.5 with the anchor layout and box coding the face detector uses.
class ModelRunner {
 public:
  ModelRunner() {
    bytes_ = BuildSyntheticFaceDetectorModel();
    // BuildFromBuffer keeps a pointer into bytes_ instead of copying it, so the string must not be
    // changed or freed while the model is in use.
    model_ = tflite::FlatBufferModel::BuildFromBuffer(bytes_.data(), bytes_.size());
    EXPECT_NE(model_, nullptr);
    EXPECT_TRUE(anchors_.ParseFromString(BuildDefaultAnchorLayers()));
    EXPECT_EQ(tflite::InterpreterBuilder(*model_, resolver_)(&interpreter_),
              kTfLiteOk);
  }

  // The image must be width x height bytes with no row padding, as it is copied whole into the
  // input tensor. Overlapping boxes are not merged: neighbouring cells that report the same face
  // add one entry each.
  std::vector<Detection> Run(const std::vector<uint8_t>& image, int width,
                             int height) {
    std::vector<Detection> found;
    // Resizing invalidates the tensor memory, so AllocateTensors has to follow, and the input
    // pointer is fetched after that. This order lets one runner take frames of different sizes.
    EXPECT_EQ(interpreter_->ResizeInputTensor(interpreter_->inputs()[0],
                                              {1, height, width, 1}),
              kTfLiteOk);
    EXPECT_EQ(interpreter_->AllocateTensors(), kTfLiteOk);
    memcpy(interpreter_->typed_input_tensor<uint8_t>(0), image.data(),
           image.size());
    EXPECT_EQ(interpreter_->Invoke(), kTfLiteOk);
    for (int l = 0; l < anchors_.anchor_layer_size(); ++l) {
      const sorvenda::AnchorLayer& layer = anchors_.anchor_layer(l);
      // Outputs come in pairs per layer, location then score: layer 3 reads outputs 6 and 7.
      const TfLiteTensor* loc = interpreter_->output_tensor(2 * l);
      const TfLiteTensor* score = interpreter_->output_tensor(2 * l + 1);
      const int stride = static_cast<int>(layer.stride_x());
      // Rounds up so that a partial cell at the edge counts: a height of 173 at stride 16 gives
      // 188 / 16 = 11 rows.
      const int rows = (height + stride - 1) / stride;
      const int cols = (width + stride - 1) / stride;
      const int anchors = layer.base_size_size();
      EXPECT_EQ(loc->dims->data[1], rows);
      EXPECT_EQ(loc->dims->data[2], cols);
      // A uint8 tensor has one byte per element, so these sizes also confirm the extent that the
      // flat indices below run over.
      EXPECT_EQ(static_cast<int>(score->bytes), rows * cols * anchors);
      EXPECT_EQ(static_cast<int>(loc->bytes), rows * cols * anchors * 16);
      auto real = [](const TfLiteTensor* t, int i) {
        return (static_cast<int>(t->data.uint8[i]) - t->params.zero_point) *
               t->params.scale;
      };
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
          for (int k = 0; k < anchors; ++k) {
            // Row-major over cells with the anchors innermost: row 1, column 2 with 20 columns and
            // 3 anchors starts at 66. The same index times 16 is where the anchor's location
            // values start.
            const int a = (r * cols + c) * anchors + k;
            const float p = 1.0f / (1.0f + std::exp(-real(score, a)));
            // The sigmoid is below 0.5 exactly when the score is negative, so a score code equal
            // to the zero point still counts as a detection.
            if (p < 0.5f) continue;
            // The aspect ratio is width over height and leaves the area at base size squared: size
            // 112 with ratio 4 would give 224 x 56.
            const float aw = layer.base_size(k) * std::sqrt(layer.aspect_ratio(k));
            const float ah = layer.base_size(k) / std::sqrt(layer.aspect_ratio(k));
            // Anchors are centred on the cell's top left corner, with no half-stride shift: column
            // 3 at stride 16 is x = 48.
            const float ax = c * stride, ay = r * stride;
            Detection d;
            d.layer = l;
            // Centre offsets are stored y first, in tenths of the anchor's size: a value of 5 on
            // an anchor 32 high moves the centre down by 16 pixels.
            d.cy = ay + real(loc, a * 16 + 0) / 10 * ah;
            d.cx = ax + real(loc, a * 16 + 1) / 10 * aw;
            // Sizes are logarithms scaled by 5: 0 means the anchor's own size, and 0.5 gives
            // exp(0.1), about 1.105 times it.
            d.h = std::exp(real(loc, a * 16 + 2) / 5) * ah;
            d.w = std::exp(real(loc, a * 16 + 3) / 5) * aw;
            for (int i = 0; i < 6; ++i) {
              // Landmarks are y, x pairs coded like the centre; the sixth ends at value 15, the
              // last of the anchor's 16.
              d.landmarks[i][1] = ay + real(loc, a * 16 + 4 + 2 * i) / 10 * ah;
              d.landmarks[i][0] = ax + real(loc, a * 16 + 5 + 2 * i) / 10 * aw;
            }
            found.push_back(d);
          }
        }
      }
    }
    return found;
  }

 private:
  // Members are destroyed in reverse order, so the interpreter goes before the resolver, the model
  // and the bytes it depends on. Keep this order.
  std::string bytes_;
  std::unique_ptr<tflite::FlatBufferModel> model_;
  tflite::ops::builtin::BuiltinOpResolver resolver_;
  std::unique_ptr<tflite::Interpreter> interpreter_;
  sorvenda::AnchorLayers anchors_;
};

std::vector<uint8_t> Frame(int width, int height, uint8_t background) {
  return std::vector<uint8_t>(static_cast<size_t>(width) * height, background);
}

TEST(DetectorModelTest, AnchorFileHoldsTheDefaultLayout) {
  sorvenda::AnchorLayers layers;
  ASSERT_TRUE(layers.ParseFromString(BuildDefaultAnchorLayers()));
  ASSERT_EQ(layers.anchor_layer_size(), 4);
  const int strides[] = {16, 32, 64, 128};
  const int counts[] = {3, 6, 6, 6};
  for (int l = 0; l < 4; ++l) {
    EXPECT_EQ(layers.anchor_layer(l).stride_x(), static_cast<uint32_t>(strides[l]));
    EXPECT_EQ(layers.anchor_layer(l).stride_y(), static_cast<uint32_t>(strides[l]));
    EXPECT_EQ(layers.anchor_layer(l).base_size_size(), counts[l]);
    EXPECT_EQ(layers.anchor_layer(l).aspect_ratio_size(), counts[l]);
  }
  // The sixth anchor's size is the geometric mean of its layer's size and the next one's, here
  // about 133.9; the last layer pairs 208 with 320 instead.
  EXPECT_FLOAT_EQ(layers.anchor_layer(1).base_size(5), std::sqrt(112.0f * 160.0f));
  EXPECT_FLOAT_EQ(layers.anchor_layer(3).base_size(5),
                  static_cast<float>(std::sqrt(208.0 * 320.0)));
  EXPECT_FLOAT_EQ(layers.anchor_layer(2).aspect_ratio(4), 1.0f / 3.0f);
}

// The bundled model built in memory with an interpreter over it (the model
// outlives the interpreter).
struct BuiltModel {
  BuiltModel() {
    bytes = BuildSyntheticFaceDetectorModel();
    model = tflite::FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size());
    // If the model cannot be read, interpreter stays null, so ok() covers both this step and the
    // one before.
    if (model != nullptr) tflite::InterpreterBuilder(*model, resolver)(&interpreter);
  }
  bool ok() const { return interpreter != nullptr; }

  std::string bytes;
  std::unique_ptr<tflite::FlatBufferModel> model;
  tflite::ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<tflite::Interpreter> interpreter;
};

TEST(DetectorModelTest, EveryConvolutionHasABiasTensor) {
  BuiltModel built;
  ASSERT_TRUE(built.ok());
  tflite::Interpreter* interpreter = built.interpreter.get();
  int convolutions = 0;
  for (int i : interpreter->execution_plan()) {
    const auto* entry = interpreter->node_and_registration(i);
    if (entry->second.builtin_code != tflite::BuiltinOperator_CONV_2D) continue;
    ++convolutions;
    // The inputs are image, filter and bias. An omitted optional input can still occupy its slot
    // with index -1, hence the separate check below.
    ASSERT_EQ(entry->first.inputs->size, 3) << "node " << i;
    const int bias = entry->first.inputs->data[2];
    ASSERT_GE(bias, 0) << "node " << i;
    // A filter's first dimension is its number of output channels, and the bias holds one value
    // for each.
    EXPECT_EQ(interpreter->tensor(bias)->dims->data[0],
              interpreter->tensor(entry->first.inputs->data[1])->dims->data[0])
        << "node " << i;
  }
  // Without this, a graph with no convolutions would pass because the loop checked nothing.
  EXPECT_GT(convolutions, 0);
}

// Quantised throughout: every tensor a node reads or writes is uint8 with
// one scale and zero point, except the int32 biases (scale = input scale x
// weight scale, zero point 0) and the PAD sizes.
TEST(DetectorModelTest, EveryTensorIsQuantisedPerTensor) {
  BuiltModel built;
  ASSERT_TRUE(built.ok());
  tflite::Interpreter* interpreter = built.interpreter.get();
  // The array lengths are what tell per-tensor from per-channel quantisation, which has one scale
  // per channel. The type is tested before q is dereferenced, as params has this layout just for
  // affine quantisation.
  auto per_tensor = [](const TfLiteTensor* t) {
    const auto* q = static_cast<const TfLiteAffineQuantization*>(t->quantization.params);
    return t->quantization.type == kTfLiteAffineQuantization && q != nullptr &&
           q->scale != nullptr && q->scale->size == 1 && q->scale->data[0] > 0 &&
           q->zero_point != nullptr && q->zero_point->size == 1;
  };
  for (int i : interpreter->execution_plan()) {
    const auto* entry = interpreter->node_and_registration(i);
    const TfLiteNode& node = entry->first;
    const int code = entry->second.builtin_code;
    for (int k = 0; k < node.inputs->size; ++k) {
      const TfLiteTensor* t = interpreter->tensor(node.inputs->data[k]);
      SCOPED_TRACE(t->name);
      if (code == tflite::BuiltinOperator_PAD && k == 1) {
        EXPECT_EQ(t->type, kTfLiteInt32);
        continue;
      }
      if (code == tflite::BuiltinOperator_CONV_2D && k == 2) {
        ASSERT_EQ(t->type, kTfLiteInt32);
        ASSERT_TRUE(per_tensor(t));
        EXPECT_EQ(t->params.zero_point, 0);
        // Products of input and weight codes accumulate in units of this scale, so a bias in the
        // same units can be added without rescaling. The tolerance is relative because the product
        // can be very small.
        const float expected = interpreter->tensor(node.inputs->data[0])->params.scale *
                               interpreter->tensor(node.inputs->data[1])->params.scale;
        EXPECT_NEAR(t->params.scale, expected, 1e-6f * expected);
        continue;
      }
      EXPECT_EQ(t->type, kTfLiteUInt8);
      EXPECT_TRUE(per_tensor(t));
    }
    const TfLiteTensor* out = interpreter->tensor(node.outputs->data[0]);
    EXPECT_EQ(out->type, kTfLiteUInt8) << out->name;
    EXPECT_TRUE(per_tensor(out)) << out->name;
  }
}

TEST(DetectorModelTest, FindsTheFaceAtEachLayerSizeAndPlacesBoxAndLandmarks) {
  ModelRunner runner;
  struct Case {
    int width, height;
    SyntheticFace face;
    int layer;
  } cases[] = {
      {320, 240, {150.3f, 97.7f, 32}, 0},
      {320, 240, {41.0f, 200.0f, 32}, 0},
      {320, 240, {168.0f, 120.0f, 112}, 1},
      {320, 240, {140.0f, 110.0f, 160}, 2},
      {320, 240, {160.0f, 120.0f, 208}, 3},
      {640, 480, {400.5f, 260.2f, 33}, 0},
      {241, 173, {100.0f, 90.0f, 112}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face.diameter);
    std::vector<uint8_t> image = Frame(c.width, c.height, 40);
    DrawSyntheticFace(c.face, image.data(), c.width, c.height, c.width);
    std::vector<Detection> found = runner.Run(image, c.width, c.height);
    ASSERT_FALSE(found.empty());
    // Every reported anchor has to be right, not just the best one, so a stray hit on another
    // layer fails the test.
    for (const Detection& d : found) {
      EXPECT_EQ(d.layer, c.layer);
      EXPECT_NEAR(d.cx, c.face.center_x, 2.0f);
      EXPECT_NEAR(d.cy, c.face.center_y, 2.0f);
      EXPECT_NEAR(d.w, c.face.diameter, 0.1f * c.face.diameter);
      EXPECT_NEAR(d.h, c.face.diameter, 0.1f * c.face.diameter);
      // Landmark offsets are in radii, and the tolerance grows with the radius: 3.6 pixels for a
      // diameter of 32, 12.4 for 208.
      const float r = c.face.diameter / 2;
      for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(d.landmarks[i][0], c.face.center_x + kLandmarkOffsets[i][0] * r,
                    2.0f + 0.1f * r);
        EXPECT_NEAR(d.landmarks[i][1], c.face.center_y + kLandmarkOffsets[i][1] * r,
                    2.0f + 0.1f * r);
      }
    }
  }
}

// Faces within 7% of each layer's size at random places of 320x240 and
// 640x480 frames: found every time, and only at the drawn face (a cell
// beside the face's own may report it too, at the same place).
TEST(DetectorModelTest, FindsTheFaceAtRandomPlacesAndNearbySizes) {
  ModelRunner runner;
  std::mt19937 rng(26);
  const float sizes[] = {32, 112, 160, 208};
  for (int i = 0; i < 160; ++i) {
    // The layer changes on each step and the frame size on every fourth, so eight steps cover each
    // pairing once and 160 steps cover it 20 times.
    const int layer = i % 4;
    const bool large = (i / 4) % 2 == 1;
    const int width = large ? 640 : 320, height = large ? 480 : 240;
    const float diameter = sizes[layer] * std::uniform_real_distribution<float>(0.93f, 1.07f)(rng);
    // Keeps the ranges for the centre below from inverting. With the present sizes the largest
    // diameter is about 222.6, so it does not trigger.
    if (diameter > height) continue;
    // Braced initialisers are evaluated left to right, so x is drawn from the generator before y.
    // The ranges keep the whole disc inside the frame.
    const SyntheticFace face{
        std::uniform_real_distribution<float>(diameter / 2, width - diameter / 2)(rng),
        std::uniform_real_distribution<float>(diameter / 2, height - diameter / 2)(rng),
        diameter};
    SCOPED_TRACE(testing::Message() << width << "x" << height << " face at (" << face.center_x
                                    << ", " << face.center_y << ") diameter " << diameter);
    std::vector<uint8_t> image = Frame(width, height, 40);
    DrawSyntheticFace(face, image.data(), width, height, width);
    std::vector<Detection> found = runner.Run(image, width, height);
    ASSERT_FALSE(found.empty());
    for (const Detection& d : found) {
      EXPECT_EQ(d.layer, layer);
      EXPECT_NEAR(d.cx, face.center_x, 2.0f);
      EXPECT_NEAR(d.cy, face.center_y, 2.0f);
      EXPECT_NEAR(d.w, diameter, 0.1f * diameter);
      EXPECT_NEAR(d.h, diameter, 0.1f * diameter);
    }
  }
}

TEST(DetectorModelTest, FramesWithoutThePatternGiveNothing) {
  ModelRunner runner;
  struct Case {
    const char* name;
    uint8_t background;
    float diameter;  // 0: no disc
  } cases[] = {
      {"dark", 0, 0},
      {"grey", 100, 0},
      {"white", 255, 0},
      {"disc between sizes", 40, 64},
      {"disc too large", 40, 300},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = Frame(320, 240, c.background);
    // A disc of 300 is cut off at the top and bottom of the 240-high frame, while 64 lies between
    // the 32 and 112 anchors.
    if (c.diameter > 0) {
      DrawSyntheticFace({160, 120, c.diameter}, image.data(), 320, 240, 320);
    }
    EXPECT_TRUE(runner.Run(image, 320, 240).empty()) << c.name;
  }
}

}  // namespace
}  // namespace face_model
