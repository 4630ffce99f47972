#include "tools/face_model/detector_model.h"

#include <cmath>
#include <vector>

#include "face_detector/proto/anchor.pb.h"
#include "tflite/writer/model_writer.h"
#include "tools/face_model/synthetic_face.h"

namespace face_model {
namespace {

using tflite::ActivationFunctionType_RELU;
using tflite::ModelWriter;
using tflite::TensorQuantization;
using tflite::TensorType_FLOAT32;
using tflite::TensorType_INT32;
using tflite::TensorType_UINT8;

struct Layer {
  int stride;
  int anchors;
  float face_size;  // base size of the layer's first anchor (aspect 1.0)
};

// The default layout, with the non-square or in-between anchors of each
// layer after the first one.
const Layer kLayers[] = {{16, 3, 32.0f}, {32, 6, 112.0f}, {64, 6, 160.0f},
                         {128, 6, 208.0f}};

constexpr int kPool = 4;             // block size of the averaged map
constexpr float kBright = 255 - 128;  // thresholded level of the face disc
constexpr int kCodeSize = 16;
constexpr int kLandmarks = 6;

// Ring and window radii as multiples of the face radius.
constexpr float kInnerRadius = 0.3f;
constexpr float kRingInner = 1.8f;
constexpr float kRingOuter = 2.2f;
// Score: gain * (inner - ring - kMassWeight * kBright * |mass / nominal - 1|
// - kThreshold * kBright).
constexpr float kGain = 0.12f;
constexpr float kThreshold = 0.45f;
constexpr float kMassWeight = 2.5f;
constexpr float kNoFaceLogit = -20.0f;

// Location and score outputs are uint8 with these parameters.
constexpr float kLocationScale = 0.1f;
constexpr float kScoreScale = 0.2f;
constexpr int kOutputZeroPoint = 128;

// Per-layer window: taps u in [-pad, pad), tap u covering model pixels
// [4u, 4u + 4) relative to the anchor.
struct Window {
  int pad;
  int size() const { return 2 * pad; }
  float Offset(int k) const { return kPool * (k - pad) + kPool / 2.0f; }
};

Window MakeWindow(float radius) {
  return Window{static_cast<int>(std::ceil((kRingOuter * radius + kPool) / kPool)) + 1};
}

// Mass and centroid (relative to the centre) of the thresholded, block
// averaged face of the given size, centred on an anchor, as the model sees
// them.
void Calibrate(float diameter, const Window& w, float* mass, float* cx,
               float* cy) {
  // Render at model resolution with the anchor at the origin of a canvas
  // that is a whole number of blocks wide.
  const int half = w.pad * kPool;
  const int side = 2 * half;
  std::vector<uint8_t> image(side * side, 0);
  DrawSyntheticFace({static_cast<float>(half), static_cast<float>(half), diameter},
                    image.data(), side, side, side);
  double m = 0, mx = 0, my = 0;
  for (int by = 0; by < 2 * w.pad; ++by) {
    for (int bx = 0; bx < 2 * w.pad; ++bx) {
      double sum = 0;
      for (int y = 0; y < kPool; ++y) {
        for (int x = 0; x < kPool; ++x) {
          int v = image[(by * kPool + y) * side + bx * kPool + x];
          sum += std::max(0, v - 128);
        }
      }
      const double mean = sum / (kPool * kPool);
      const float ox = w.Offset(bx), oy = w.Offset(by);
      if (ox * ox + oy * oy > std::pow(kRingOuter * diameter / 2 + kPool, 2)) {
        continue;
      }
      m += mean;
      mx += mean * ox;
      my += mean * oy;
    }
  }
  *mass = static_cast<float>(m);
  *cx = static_cast<float>(mx / m);
  *cy = static_cast<float>(my / m);
}

TensorQuantization Q(float scale, int zp) { return {{scale}, {zp}, 0}; }

// Adds one layer's head on the float block map `map`; returns the location
// and score output tensors.
// Shapes below are those of the nominal 320x240 input; the interpreter
// recomputes them for every input size.
constexpr int kNominalHeight = 240;
constexpr int kNominalWidth = 320;

std::pair<int, int> AddLayer(ModelWriter* w, int map, const Layer& layer,
                             int index) {
  const int bh = (kNominalHeight + kPool - 1) / kPool;
  const int bw = (kNominalWidth + kPool - 1) / kPool;
  const int rows = (kNominalHeight + layer.stride - 1) / layer.stride;
  const int cols = (kNominalWidth + layer.stride - 1) / layer.stride;
  const float radius = layer.face_size / 2;
  const Window win = MakeWindow(radius);
  const int k = win.size();
  const std::string p = "layer" + std::to_string(index) + "/";
  float mass, cbx, cby;
  Calibrate(layer.face_size, win, &mass, &cbx, &cby);

  // Pad so that output cell c of the strided VALID convolution is centred on
  // the anchor at block c * stride / 4, whatever the input size.
  const int pads = w->AddConstant<int32_t>(
      TensorType_INT32, {4, 2}, p + "paddings",
      std::vector<int32_t>{0, 0, win.pad, k - 1 - win.pad, win.pad,
                           k - 1 - win.pad, 0, 0});
  const int padded = w->AddTensor(TensorType_FLOAT32, {1, bh + k - 1, bw + k - 1, 1},
                                  p + "padded");
  w->AddOperator(tflite::BuiltinOperator_PAD, {map, pads}, {padded},
                 tflite::BuiltinOptions_PadOptions,
                 [](flatbuffers::FlatBufferBuilder& b) {
                   return tflite::CreatePadOptions(b).Union();
                 });

  // Measurements: 0 inner mean, 1 ring mean, 2 mass / nominal - 1,
  // 3 x moment / nominal mass, 4 y moment / nominal mass.
  std::vector<float> filter(5 * k * k, 0.0f);
  int inner = 0, ring = 0;
  for (int y = 0; y < k; ++y) {
    for (int x = 0; x < k; ++x) {
      const float r = std::hypot(win.Offset(x), win.Offset(y));
      inner += r <= kInnerRadius * radius;
      ring += r >= kRingInner * radius && r <= kRingOuter * radius;
    }
  }
  for (int y = 0; y < k; ++y) {
    for (int x = 0; x < k; ++x) {
      const float ox = win.Offset(x), oy = win.Offset(y);
      const float r = std::hypot(ox, oy);
      const int tap = y * k + x;
      if (r <= kInnerRadius * radius) filter[0 * k * k + tap] = 1.0f / inner;
      if (r >= kRingInner * radius && r <= kRingOuter * radius) {
        filter[1 * k * k + tap] = 1.0f / ring;
      }
      if (r <= kRingOuter * radius + kPool) {
        filter[2 * k * k + tap] = 1.0f / mass;
        filter[3 * k * k + tap] = ox / mass;
        filter[4 * k * k + tap] = oy / mass;
      }
    }
  }
  const int mfilter = w->AddConstant<float>(TensorType_FLOAT32, {5, k, k, 1},
                                            p + "measure/weights", filter);
  const int mbias = w->AddConstant<float>(TensorType_FLOAT32, {5},
                                          p + "measure/bias",
                                          std::vector<float>{0, 0, -1, 0, 0});
  const int measure = w->AddTensor(TensorType_FLOAT32, {1, rows, cols, 5}, p + "measure");
  const int step = layer.stride / kPool;
  w->AddConv2D(padded, mfilter, mbias, measure, tflite::Padding_VALID, step,
               step);

  // |mass / nominal - 1| as two rectified halves.
  const int dfilter = w->AddConstant<float>(
      TensorType_FLOAT32, {2, 1, 1, 5}, p + "deviation/weights",
      std::vector<float>{0, 0, 1, 0, 0, 0, 0, -1, 0, 0});
  const int deviation = w->AddTensor(TensorType_FLOAT32, {1, rows, cols, 2}, p + "deviation");
  // An explicit zero bias, as converters write every convolution: some
  // engines refuse one without.
  const int dbias = w->AddConstant<float>(TensorType_FLOAT32, {2}, p + "deviation/bias",
                                          std::vector<float>{0, 0});
  w->AddConv2D(measure, dfilter, dbias, deviation, tflite::Padding_VALID, 1, 1,
               ActivationFunctionType_RELU);

  // 1 / mass ~ (2 - mass / nominal) / nominal: one Newton step from the
  // nominal mass turns the moments into the centroid.
  const int cfilter = w->AddConstant<float>(
      TensorType_FLOAT32, {1, 1, 1, 5}, p + "correction/weights",
      std::vector<float>{0, 0, -1, 0, 0});
  const int cbias = w->AddConstant<float>(TensorType_FLOAT32, {1},
                                          p + "correction/bias",
                                          std::vector<float>{1});
  const int correction = w->AddTensor(TensorType_FLOAT32, {1, rows, cols, 1}, p + "correction");
  w->AddConv2D(measure, cfilter, cbias, correction, tflite::Padding_VALID, 1, 1);
  const int centroid = w->AddTensor(TensorType_FLOAT32, {1, rows, cols, 5}, p + "centroid");
  w->AddOperator(tflite::BuiltinOperator_MUL, {measure, correction}, {centroid},
                 tflite::BuiltinOptions_MulOptions,
                 [](flatbuffers::FlatBufferBuilder& b) {
                   return tflite::CreateMulOptions(b).Union();
                 });

  // Features: 0-4 measurements, 5-6 deviation, 7-11 corrected measurements
  // (10: centroid x, 11: centroid y).
  constexpr int kFeatures = 12;
  const int features = w->AddTensor(TensorType_FLOAT32, {1, rows, cols, kFeatures}, p + "features");
  w->AddOperator(tflite::BuiltinOperator_CONCATENATION,
                 {measure, deviation, centroid}, {features},
                 tflite::BuiltinOptions_ConcatenationOptions,
                 [](flatbuffers::FlatBufferBuilder& b) {
                   return tflite::CreateConcatenationOptions(b, 3).Union();
                 });

  // Location codes; only the layer's first anchor carries any.
  const float d = layer.face_size;
  const int codes = kCodeSize * layer.anchors;
  std::vector<float> lw(codes * kFeatures, 0.0f), lb(codes, 0.0f);
  auto set = [&](int code, float wy, float wx, float wsize, float bias) {
    lw[code * kFeatures + 11] = wy;
    lw[code * kFeatures + 10] = wx;
    lw[code * kFeatures + 2] = wsize;
    lb[code] = bias;
  };
  // Centre (y, x) in tenths of the anchor size; size codes 5 ln(size /
  // anchor) ~ 2.5 (mass / nominal - 1).
  set(0, 10 / d, 0, 0, -10 * cby / d);
  set(1, 0, 10 / d, 0, -10 * cbx / d);
  set(2, 0, 0, 2.5f, 0);
  set(3, 0, 0, 2.5f, 0);
  for (int i = 0; i < kLandmarks; ++i) {
    const float fx = kLandmarkOffsets[i][0], fy = kLandmarkOffsets[i][1];
    // Landmark = centre + f * radius, radius ~ d / 2 * (1 + (mass - 1) / 2).
    set(4 + 2 * i, 10 / d, 0, 2.5f * fy, -10 * cby / d + 5 * fy);
    set(5 + 2 * i, 0, 10 / d, 2.5f * fx, -10 * cbx / d + 5 * fx);
  }
  const int lfilter = w->AddConstant<float>(TensorType_FLOAT32,
                                            {codes, 1, 1, kFeatures},
                                            p + "locations/weights", lw);
  const int lbias = w->AddConstant<float>(TensorType_FLOAT32, {codes},
                                          p + "locations/bias", lb);
  const int lfloat = w->AddTensor(TensorType_FLOAT32, {1, rows, cols, codes}, p + "locations/float");
  w->AddConv2D(features, lfilter, lbias, lfloat, tflite::Padding_VALID, 1, 1);
  const int locations =
      w->AddTensor(TensorType_UINT8, {1, rows, cols, codes}, p + "locations",
                   Q(kLocationScale, kOutputZeroPoint));
  w->AddOperator(tflite::BuiltinOperator_QUANTIZE, {lfloat}, {locations});

  // Scores (logits).
  std::vector<float> sw(layer.anchors * kFeatures, 0.0f),
      sb(layer.anchors, kNoFaceLogit);
  sw[0] = kGain;
  sw[1] = -kGain;
  sw[5] = sw[6] = -kGain * kMassWeight * kBright;
  sb[0] = -kGain * kThreshold * kBright;
  const int sfilter = w->AddConstant<float>(TensorType_FLOAT32,
                                            {layer.anchors, 1, 1, kFeatures},
                                            p + "scores/weights", sw);
  const int sbias = w->AddConstant<float>(TensorType_FLOAT32, {layer.anchors},
                                          p + "scores/bias", sb);
  const int sfloat = w->AddTensor(TensorType_FLOAT32, {1, rows, cols, layer.anchors}, p + "scores/float");
  w->AddConv2D(features, sfilter, sbias, sfloat, tflite::Padding_VALID, 1, 1);
  const int scores =
      w->AddTensor(TensorType_UINT8, {1, rows, cols, layer.anchors}, p + "scores",
                   Q(kScoreScale, kOutputZeroPoint));
  w->AddOperator(tflite::BuiltinOperator_QUANTIZE, {sfloat}, {scores});
  return {locations, scores};
}

}  // namespace

std::string BuildSyntheticFaceDetectorModel() {
  ModelWriter w;
  w.SetDescription(
      "Synthetic face pattern detector (hand-designed, not trained): finds a "
      "bright disc with dark eyes and mouth; see tools/face_model.");
  // Nominal size 320x240; the input is resized per pyramid level. Pixels
  // are read with zero point 128, so that RELU keeps the bright part of the
  // image, max(0, pixel - 128), in one table lookup per pixel.
  const int input = w.AddTensor(TensorType_UINT8, {1, 240, 320, 1}, "image",
                                Q(1.0f, 128));
  const int bright = w.AddTensor(TensorType_UINT8, {1, 240, 320, 1}, "bright",
                                 Q(1.0f, 0));
  w.AddOperator(tflite::BuiltinOperator_RELU, {input}, {bright});
  const int blocks = w.AddTensor(TensorType_UINT8, {1, 60, 80, 1}, "blocks",
                                 Q(1.0f, 0));
  w.AddPool2D(tflite::BuiltinOperator_AVERAGE_POOL_2D, bright, blocks,
              tflite::Padding_SAME, kPool, kPool, kPool, kPool);
  const int map = w.AddTensor(TensorType_FLOAT32, {1, 60, 80, 1}, "blocks/float");
  w.AddOperator(tflite::BuiltinOperator_DEQUANTIZE, {blocks}, {map});
  std::vector<int> outputs;
  int index = 0;
  for (const Layer& layer : kLayers) {
    auto [loc, score] = AddLayer(&w, map, layer, index++);
    outputs.push_back(loc);
    outputs.push_back(score);
  }
  w.SetInputs({input});
  w.SetOutputs(outputs);
  return w.Finish();
}

std::string BuildDefaultAnchorLayers() {
  sorvenda::AnchorLayers layers;
  // Strides 16, 32, 64, 128; the last anchor of layers 2-4 sits between its
  // size and the next (the last one between 208 and the nominal input 320).
  const float third = 1.0f / 3.0f;
  auto add = [&](int stride, std::vector<float> sizes,
                 std::vector<float> ratios) {
    sorvenda::AnchorLayer* l = layers.add_anchor_layer();
    l->set_stride_x(stride);
    l->set_stride_y(stride);
    for (float s : sizes) l->add_base_size(s);
    for (float r : ratios) l->add_aspect_ratio(r);
  };
  add(16, {32, 64, 64}, {1.0f, 2.0f, 0.5f});
  const float sizes[] = {112, 160, 208};
  const float next[] = {160, 208, 320};
  int stride = 32;
  for (int i = 0; i < 3; ++i, stride *= 2) {
    const float between =
        i < 2 ? std::sqrt(sizes[i] * next[i])
              : static_cast<float>(std::sqrt(208.0 * 320.0));
    add(stride, {sizes[i], sizes[i], sizes[i], sizes[i], sizes[i], between},
        {1.0f, 2.0f, 0.5f, 3.0f, third, 1.0f});
  }
  return layers.SerializeAsString();
}

}  // namespace face_model
