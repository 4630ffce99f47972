#include "tools/face_model/detector_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "face_detector/proto/anchor.pb.h"
#include "tflite/writer/model_writer.h"
#include "tools/face_model/synthetic_face.h"

namespace face_model {
namespace {

using tflite::ActivationFunctionType_RELU;
using tflite::ModelWriter;
using tflite::TensorQuantization;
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

// Shapes below are those of the nominal 320x240 input; the interpreter
// recomputes them for every input size.
constexpr int kNominalHeight = 240;
constexpr int kNominalWidth = 320;

// Scales of the intermediate maps. Every map is uint8 with one scale and
// zero point; the ranges cover what a cell that can score holds, beyond
// which a map saturates harmlessly.
// Contrast (inner mean - ring mean) and the mass penalty: grey levels.
constexpr float kLevelScale = 1.0f;
// Mass / nominal - 1 in [-0.5, 0.5): beyond that the penalty alone keeps
// the score negative.
constexpr float kMassScale = 1.0f / 256;
// 1 - (mass / nominal - 1), in [0, 2).
constexpr float kCorrectionScale = 1.0f / 128;
// Its square, in [0, 0.25).
constexpr float kSquareScale = 1.0f / 1024;
// nominal / mass to second order, in [0, 1.33): below 0.75 the mass is
// too far off for the cell to score.
constexpr float kInverseScale = 1.0f / 192;
// Moments and centroid in tenths of the anchor size. A cell that scores
// holds the face within about 4.9 tenths of itself (centroid, [-5.12,
// 5.08)); its moments are off by the mass ratio, within 0.85 to 1.2
// ([-5.76, 5.72)).
constexpr float kMomentScale = 0.045f;
constexpr float kCentroidScale = 0.04f;
// Location weights: 1 on the centroid, 2.5 x offset on the mass term.
constexpr float kLocationWeightScale = 0.02f;

// A quantised constant: codes round(value / scale) + zero point, which
// the caller has chosen so that every code fits in uint8.
std::vector<uint8_t> Codes(const std::vector<float>& values, float scale, int zp) {
  std::vector<uint8_t> codes(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const long q = std::lround(values[i] / scale) + zp;
    if (q < 0 || q > 255) {
      fprintf(stderr, "weight %g does not fit scale %g zero point %d\n", values[i], scale, zp);
      abort();
    }
    codes[i] = static_cast<uint8_t>(q);
  }
  return codes;
}

// Biases are int32 at the convolution's input scale x weight scale.
std::vector<int32_t> BiasCodes(const std::vector<float>& values, float scale) {
  std::vector<int32_t> codes(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    codes[i] = static_cast<int32_t>(std::lround(values[i] / scale));
  }
  return codes;
}

// A convolution with uint8 weights (one scale and zero point) and an int32
// bias, writing `output`.
void AddQuantizedConv(ModelWriter* w, const std::string& name, int input, float input_scale,
                      std::vector<int> filter_shape, const std::vector<float>& weights,
                      float weight_scale, int weight_zp, const std::vector<float>& bias,
                      int output, int stride,
                      tflite::ActivationFunctionType activation = tflite::ActivationFunctionType_NONE) {
  const int filter = w->AddConstant<uint8_t>(TensorType_UINT8, filter_shape, name + "/weights",
                                             Codes(weights, weight_scale, weight_zp),
                                             Q(weight_scale, weight_zp));
  const float bias_scale = input_scale * weight_scale;
  const int b = w->AddConstant<int32_t>(TensorType_INT32, {filter_shape[0]}, name + "/bias",
                                        BiasCodes(bias, bias_scale), Q(bias_scale, 0));
  w->AddConv2D(input, filter, b, output, tflite::Padding_VALID, stride, stride, activation);
}

// Adds one layer's head on the uint8 block map `map`; returns the location
// and score output tensors.
std::pair<int, int> AddLayer(ModelWriter* w, int map, const Layer& layer,
                             int index) {
  const int bh = (kNominalHeight + kPool - 1) / kPool;
  const int bw = (kNominalWidth + kPool - 1) / kPool;
  const int rows = (kNominalHeight + layer.stride - 1) / layer.stride;
  const int cols = (kNominalWidth + layer.stride - 1) / layer.stride;
  const float radius = layer.face_size / 2;
  const float d = layer.face_size;
  const Window win = MakeWindow(radius);
  const int k = win.size();
  const std::string p = "layer" + std::to_string(index) + "/";
  float mass, cbx, cby;
  Calibrate(layer.face_size, win, &mass, &cbx, &cby);
  auto map_tensor = [&](const std::string& name, int channels, float scale, int zp) {
    return w->AddTensor(TensorType_UINT8, {1, rows, cols, channels}, p + name, Q(scale, zp));
  };

  // Pad so that output cell c of the strided VALID convolution is centred on
  // the anchor at block c * stride / 4, whatever the input size.
  const int pads = w->AddConstant<int32_t>(
      TensorType_INT32, {4, 2}, p + "paddings",
      std::vector<int32_t>{0, 0, win.pad, k - 1 - win.pad, win.pad,
                           k - 1 - win.pad, 0, 0});
  const int padded = w->AddTensor(TensorType_UINT8, {1, bh + k - 1, bw + k - 1, 1},
                                  p + "padded", Q(1.0f, 0));
  w->AddOperator(tflite::BuiltinOperator_PAD, {map, pads}, {padded},
                 tflite::BuiltinOptions_PadOptions,
                 [](flatbuffers::FlatBufferBuilder& b) {
                   return tflite::CreatePadOptions(b).Union();
                 });

  // Window measurements on the block map (scale 1): contrast = inner mean -
  // ring mean; mass / nominal - 1; x and y moments / nominal mass, in tenths
  // of the anchor size.
  int inner = 0, ring = 0;
  for (int y = 0; y < k; ++y) {
    for (int x = 0; x < k; ++x) {
      const float r = std::hypot(win.Offset(x), win.Offset(y));
      inner += r <= kInnerRadius * radius;
      ring += r >= kRingInner * radius && r <= kRingOuter * radius;
    }
  }
  std::vector<float> contrast(k * k, 0.0f), massw(k * k, 0.0f), moments(2 * k * k, 0.0f);
  for (int y = 0; y < k; ++y) {
    for (int x = 0; x < k; ++x) {
      const float ox = win.Offset(x), oy = win.Offset(y);
      const float r = std::hypot(ox, oy);
      const int tap = y * k + x;
      if (r <= kInnerRadius * radius) contrast[tap] = 1.0f / inner;
      if (r >= kRingInner * radius && r <= kRingOuter * radius) contrast[tap] = -1.0f / ring;
      if (r <= kRingOuter * radius + kPool) {
        massw[tap] = 1.0f / mass;
        moments[tap] = 10 * ox / (d * mass);
        moments[k * k + tap] = 10 * oy / (d * mass);
      }
    }
  }
  // The contrast weights take two values, inner > 0 and ring < 0, as whole
  // codes within [-128, 127] of the zero point: the ring takes as many codes
  // as keeps the ratio of the two closest.
  const double ratio = static_cast<double>(ring) / inner;
  int ring_codes = 1;
  double best = 1e9;
  for (int c = 1; c * ratio <= 127.5; ++c) {
    const double error = std::abs(std::round(c * ratio) / (c * ratio) - 1);
    if (error < best) best = error, ring_codes = c;
  }
  const float inner_codes = std::round(ring_codes * ratio);
  const int acontrast = map_tensor("contrast", 1, kLevelScale, 128);
  AddQuantizedConv(w, p + "contrast", padded, 1.0f, {1, k, k, 1}, contrast,
                   1.0f / (inner * inner_codes), 128, {0.0f}, acontrast,
                   layer.stride / kPool);
  const int amass = map_tensor("mass", 1, kMassScale, 128);
  AddQuantizedConv(w, p + "mass", padded, 1.0f, {1, k, k, 1}, massw, 1.0f / (127 * mass), 0,
                   {-1.0f}, amass, layer.stride / kPool);
  // Offsets are odd multiples of 2 pixels: every moment weight is a whole
  // number of codes.
  const int amoments = map_tensor("moments", 2, kMomentScale, 128);
  AddQuantizedConv(w, p + "moments", padded, 1.0f, {2, k, k, 1}, moments,
                   20 / (d * mass), 128, {0.0f, 0.0f}, amoments, layer.stride / kPool);

  // Mass penalty 2.5 x 127 x |mass / nominal - 1| in grey levels, as two
  // rectified halves.
  const float penalty = kMassWeight * kBright;
  const int deviation = map_tensor("deviation", 2, kLevelScale, 128);
  AddQuantizedConv(w, p + "deviation", amass, kMassScale, {2, 1, 1, 1}, {penalty, -penalty},
                   penalty / 127, 128, {0.0f, 0.0f}, deviation, 1,
                   ActivationFunctionType_RELU);

  // nominal / mass = 1 / (1 + e) ~ 1 - e + e^2 (e = mass / nominal - 1):
  // two Newton steps from the nominal mass turn the moments into the
  // centroid.
  const int correction = map_tensor("correction", 1, kCorrectionScale, 0);
  AddQuantizedConv(w, p + "correction", amass, kMassScale, {1, 1, 1, 1}, {-1.0f}, 1.0f / 128,
                   128, {1.0f}, correction, 1);
  const int square = map_tensor("square", 1, kSquareScale, 0);
  w->AddOperator(tflite::BuiltinOperator_MUL, {amass, amass}, {square},
                 tflite::BuiltinOptions_MulOptions,
                 [](flatbuffers::FlatBufferBuilder& b) {
                   return tflite::CreateMulOptions(b).Union();
                 });
  const int inverse = map_tensor("inverse", 1, kInverseScale, 0);
  w->AddOperator(tflite::BuiltinOperator_ADD, {correction, square}, {inverse},
                 tflite::BuiltinOptions_AddOptions,
                 [](flatbuffers::FlatBufferBuilder& b) {
                   return tflite::CreateAddOptions(b).Union();
                 });
  const int centroid = map_tensor("centroid", 2, kCentroidScale, 128);
  w->AddOperator(tflite::BuiltinOperator_MUL, {amoments, inverse}, {centroid},
                 tflite::BuiltinOptions_MulOptions,
                 [](flatbuffers::FlatBufferBuilder& b) {
                   return tflite::CreateMulOptions(b).Union();
                 });

  auto concat = [&](std::vector<int> inputs, int output) {
    w->AddOperator(tflite::BuiltinOperator_CONCATENATION, std::move(inputs), {output},
                   tflite::BuiltinOptions_ConcatenationOptions,
                   [](flatbuffers::FlatBufferBuilder& b) {
                     return tflite::CreateConcatenationOptions(b, 3).Union();
                   });
  };

  // Location features: 0 centroid x, 1 centroid y, 2 mass / nominal - 1.
  const int lfeatures = map_tensor("locations/features", 3, kCentroidScale, 128);
  concat({centroid, amass}, lfeatures);
  // Location codes; only the layer's first anchor carries any.
  const int codes = kCodeSize * layer.anchors;
  std::vector<float> lw(codes * 3, 0.0f), lb(codes, 0.0f);
  auto set = [&](int code, float wy, float wx, float wsize, float bias) {
    lw[code * 3 + 1] = wy;
    lw[code * 3 + 0] = wx;
    lw[code * 3 + 2] = wsize;
    lb[code] = bias;
  };
  // Centre (y, x) in tenths of the anchor size; size codes 5 ln(size /
  // anchor) ~ 2.5 (mass / nominal - 1).
  set(0, 1, 0, 0, -10 * cby / d);
  set(1, 0, 1, 0, -10 * cbx / d);
  set(2, 0, 0, 2.5f, 0);
  set(3, 0, 0, 2.5f, 0);
  for (int i = 0; i < kLandmarks; ++i) {
    const float fx = kLandmarkOffsets[i][0], fy = kLandmarkOffsets[i][1];
    // Landmark = centre + f * radius, radius ~ d / 2 * (1 + (mass - 1) / 2).
    set(4 + 2 * i, 1, 0, 2.5f * fy, -10 * cby / d + 5 * fy);
    set(5 + 2 * i, 0, 1, 2.5f * fx, -10 * cbx / d + 5 * fx);
  }
  const int locations =
      w->AddTensor(TensorType_UINT8, {1, rows, cols, codes}, p + "locations",
                   Q(kLocationScale, kOutputZeroPoint));
  AddQuantizedConv(w, p + "locations", lfeatures, kCentroidScale, {codes, 1, 1, 3}, lw,
                   kLocationWeightScale, 128, lb, locations, 1);

  // Scores (logits): gain * (contrast - penalty - threshold).
  const int sfeatures = map_tensor("scores/features", 3, kLevelScale, 128);
  concat({acontrast, deviation}, sfeatures);
  std::vector<float> sw(layer.anchors * 3, 0.0f), sb(layer.anchors, kNoFaceLogit);
  sw[0] = kGain;
  sw[1] = sw[2] = -kGain;
  sb[0] = -kGain * kThreshold * kBright;
  const int scores =
      w->AddTensor(TensorType_UINT8, {1, rows, cols, layer.anchors}, p + "scores",
                   Q(kScoreScale, kOutputZeroPoint));
  AddQuantizedConv(w, p + "scores", sfeatures, kLevelScale, {layer.anchors, 1, 1, 3}, sw,
                   kGain / 127, 128, sb, scores, 1);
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
  std::vector<int> outputs;
  int index = 0;
  for (const Layer& layer : kLayers) {
    auto [loc, score] = AddLayer(&w, blocks, layer, index++);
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
