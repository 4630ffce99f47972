/*
 * Loads a tflite face model, fits its input to the requested image size and turns its paired
 * location and score outputs into two flat float vectors. The factories create a client and
 * initialise it: options first, then the model, then the interpreter, whose tensor shapes are
 * learnt as it is built. SetInputDims must succeed for a size before Inference runs at that size,
 * because Inference checks the input tensor against input_size_. The two methods share the size
 * fields and tensors_ready_, which also keeps a rebuilt interpreter from replacing the size in
 * force.
 */
#include "face_detector/face_detector_tflite_client.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <utility>

#include "absl/cleanup/cleanup.h"
#include "absl/strings/str_cat.h"
#include "tflite/error_reporter.h"
#include "tflite/interpreter.h"
#include "tflite/kernels/register.h"
#include "util/task/ret_check.h"
#include "util/task/status_macros.h"

// The names the resize function of SetInputDims is written with.
namespace util {
using Status = ::absl::Status;
using ::absl::OkStatus;
}  // namespace util

namespace sorvenda {
namespace {

// Element count of a tensor from however many dimensions it has.
int64_t ElementCount(const TfLiteTensor* t) {
  // The product starts at 1, so a tensor without dimensions counts as one element, and a zero
  // dimension gives 0. It is 64-bit so that the range checks of the callers see the true count.
  int64_t n = 1;
  for (int i = 0; i < t->dims->size; ++i) n *= t->dims->data[i];
  return n;
}

bool Is8Bit(const TfLiteTensor* t) {
  return t->type == kTfLiteUInt8 || t->type == kTfLiteInt8;
}

// Value i of an 8-bit tensor as a signed integer.
int32_t Raw8Bit(const TfLiteTensor* t, int64_t i) {
  // The byte 200 reads as 200 from a uint8 tensor and as -56 from an int8 one, so the type has to
  // pick the union member.
  return t->type == kTfLiteUInt8 ? static_cast<int32_t>(t->data.uint8[i])
                                 : static_cast<int32_t>(t->data.int8[i]);
}

}  // namespace

util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
FaceDetectorTfliteClient::CreateFromOptions(
    const FaceDetectorClientOptions& options) {
  auto client = std::make_unique<FaceDetectorTfliteClient>();
  // RET_CHECK_OK turns a failure into an internal error that carries the original message, so
  // callers can match the text but not the original code.
  RET_CHECK_OK(client->InitializeTfliteRuntime(options));
  return client;
}

util::StatusOr<std::unique_ptr<FaceDetectorTfliteClient>>
FaceDetectorTfliteClient::CreateFromOptions(
    const FaceDetectorClientOptions& options,
    std::unique_ptr<tflite::OpResolver> resolver) {
  // A null resolver is accepted: the constructor then falls back to the builtin operators.
  auto client = std::make_unique<FaceDetectorTfliteClient>(std::move(resolver));
  RET_CHECK_OK(client->InitializeTfliteRuntime(options));
  return client;
}

FaceDetectorTfliteClient::FaceDetectorTfliteClient()
    : resolver_(std::make_unique<tflite::ops::builtin::BuiltinOpResolver>()) {}

FaceDetectorTfliteClient::FaceDetectorTfliteClient(
    std::unique_ptr<tflite::OpResolver> resolver)
    : resolver_(resolver ? std::move(resolver)
                         : std::make_unique<tflite::ops::builtin::BuiltinOpResolver>()) {}

// Members are destroyed in reverse order of declaration, so the interpreter goes before the model
// and the resolver it refers to. Keep that order in the class.
FaceDetectorTfliteClient::~FaceDetectorTfliteClient() = default;

std::string FaceDetectorTfliteClient::CacheKey(int width, int height) {
  std::ostringstream cache_key;
  // The separator keeps keys distinct: without it 12x3 and 1x23 would both give "123".
  cache_key << width << ":" << height;
  return cache_key.str();
}

absl::Status FaceDetectorTfliteClient::InitializeTfliteRuntime(
    const FaceDetectorClientOptions& options) {
  // This has to come first, because the model choice below and the interpreter step read options_,
  // not the argument.
  RET_CHECK_OK(SetOptions(options));
  if (!options_.model().empty()) {
    // BuildFromBuffer does not copy the bytes, so they are taken from options_, which lives as
    // long as the client, and not from the caller's options. Changing the model field later would
    // pull the data from under the interpreter.
    model_ = tflite::FlatBufferModel::BuildFromBuffer(
        options_.model().data(), options_.model().size(),
        tflite::DefaultErrorReporter());
  } else {
    RET_CHECK(!options_.model_file().empty());
    model_ = tflite::FlatBufferModel::BuildFromFile(
        options_.model_file().c_str(), tflite::DefaultErrorReporter());
  }
  // Both builders report failure by returning null, so one check covers the two sources.
  if (model_ == nullptr) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Could not load the face detector model from ",
        options_.model().empty()
            ? absl::StrCat("\"", options_.model_file(), "\"")
            : std::string("the model bytes of the options"),
        " (missing, truncated or malformed)"));
  }
  return InitializeTfliteRuntime();
}

absl::Status FaceDetectorTfliteClient::InitializeTfliteRuntime() {
  RET_CHECK(model_ != nullptr);
  // The wrapper may run this again when it has to rebuild the interpreter, so everything that
  // depends on the first build sits behind tensors_ready_.
  auto initializer =
      [this](std::unique_ptr<tflite::Interpreter>* interpreter_out)
      -> absl::Status {
    RET_CHECK_EQ(tflite::InterpreterBuilder(*model_, *resolver_)(interpreter_out),
                 kTfLiteOk);
    tflite::Interpreter* interpreter = interpreter_out->get();
    if (!tensors_ready_) {
      const TfLiteTensor* input = interpreter->input_tensor(0);
      RET_CHECK(input != nullptr) << "the model has no input";
      // The input is laid out as batch, height, width, depth, which is why height is read before
      // width here and in the resize call.
      RET_CHECK_EQ(input->dims->size, 4);
      input_height_ = input->dims->data[1];
      input_width_ = input->dims->data[2];
      input_depth_ = input->dims->data[3];
      // The first factor is widened so that the whole product is computed in 64 bits before it is
      // compared with the int32 limit.
      const int64_t input_size =
          int64_t{input_height_} * input_width_ * input_depth_;
      RET_CHECK_LE(input_size, std::numeric_limits<int32_t>::max())
          << "the model's input is too large";
      input_size_ = static_cast<int32_t>(input_size);
      // Outputs come in pairs, locations at 2 * i and scores at 2 * i + 1, so eight outputs make
      // four layers. Having fewer anchor layers than pairs is accepted, having more is not.
      num_output_layers_ = static_cast<int32_t>(interpreter->outputs().size() / 2);
      RET_CHECK_LE(options_.anchor_layers().anchor_layer_size(),
                   num_output_layers_);
      output_locations_sizes_.resize(num_output_layers_);
      output_scores_sizes_.resize(num_output_layers_);
      const TfLiteTensor* first_output = interpreter->output_tensor(0);
      // The first output decides for the whole model; Inference later checks the type of each
      // output against that decision.
      if (first_output == nullptr ||
          first_output->quantization.type == kTfLiteNoQuantization) {
        is_quantized_ = false;
      } else if (is_quantized_) {
        output_locations_zero_points_.resize(num_output_layers_);
        output_locations_scales_.resize(num_output_layers_);
        output_scores_zero_points_.resize(num_output_layers_);
        output_scores_scales_.resize(num_output_layers_);
        for (int i = 0; i < num_output_layers_; ++i) {
          const TfLiteTensor* loc = interpreter->output_tensor(2 * i);
          const TfLiteTensor* score = interpreter->output_tensor(2 * i + 1);
          output_locations_zero_points_[i] = loc->params.zero_point;
          output_locations_scales_[i] = loc->params.scale;
          output_scores_zero_points_[i] = score->params.zero_point;
          output_scores_scales_[i] = score->params.scale;
        }
      }
    }
    // An unset count, or one below 2, leaves the interpreter's own default in place.
    if (options_.has_num_threads() && options_.num_threads() >= 2) {
      interpreter->SetNumThreads(options_.num_threads());
    }
    return absl::OkStatus();
  };
  return interpreter_.InitializeWithFallback(initializer,
                                             options_.compute_settings());
}

void FaceDetectorTfliteClient::SetNumThreads(int num_threads) {
  if (interpreter_.interpreter() != nullptr) {
    interpreter_->SetNumThreads(num_threads);
  }
}

// The resize function gets the interpreter to size but sizes the wrapper's
// current one, which is the same interpreter.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
absl::Status FaceDetectorTfliteClient::SetInputDims(int width, int height) {
  // Until the first successful sizing tensors_ready_ is false, so a request for the model's own
  // size still goes through the resize and allocation.
  if (width == input_width_ && height == input_height_ && tensors_ready_) {
    return absl::OkStatus();
  }
  // The input's byte count is an int32: a level too large for it is refused
  // before anything is resized.
  if (int64_t{width} * height * input_depth_ >
      std::numeric_limits<int32_t>::max()) {
    return absl::InvalidArgumentError(absl::StrCat(
        "A model input of ", width, "x", height, "x", input_depth_,
        " bytes is too large"));
  }
  // The fields are set before the resize because the resize function reads its dimensions from
  // them.
  input_width_ = width;
  input_height_ = height;
  input_size_ = width * height * input_depth_;
  std::ostringstream cache_key;
  cache_key << CacheKey(width, height);
  // The wrapper may build a new interpreter before it calls the resize
  // function; while it sizes this level, that build must not learn the
  // model's own input size over the level's, so the tensors count as known
  // for the call. Until the resize succeeds the interpreter is not known to
  // hold this size: on failure the size is forgotten, so that asking for it
  // again retries instead of returning at once.
  const bool was_ready = tensors_ready_;
  tensors_ready_ = true;
  auto forget_size = absl::MakeCleanup([this, was_ready] {
    input_width_ = 0;
    input_height_ = 0;
    tensors_ready_ = was_ready;
  });
  // The check puts this whole expression into its error text, and the test matches that text.
  // Rewording the lambda, even its parameter name, changes the message.
  RET_CHECK_OK(interpreter_.ResizeAndAllocateTensorsWithFallback(
      cache_key.str(), [this](tflite::Interpreter* interpreter) -> util::Status {
        RET_CHECK_EQ(interpreter_->ResizeInputTensor(
                         interpreter_->inputs()[0],
                         {1, input_height_, input_width_, input_depth_}),
                     kTfLiteOk);
        return util::OkStatus();
      }));
  // From here on the size is valid, so the cleanup must not run at return and forget it.
  std::move(forget_size).Cancel();
  tensors_ready_ = true;
  return absl::OkStatus();
}
#pragma GCC diagnostic pop

absl::Status FaceDetectorTfliteClient::Inference(const ModelInput& model_input,
                                                 ModelOutputs* outputs) {
  RET_CHECK(interpreter_.interpreter() != nullptr);
  const uint8_t* const input_pixels = model_input.pixels;
  RET_CHECK(input_pixels != nullptr);
  TfLiteTensor* input = interpreter_->input_tensor(0);
  RET_CHECK(input != nullptr);
  // Fails when the tensor does not have the size last recorded. The pixel buffer carries no
  // length, so the caller has to supply at least input_size_ bytes.
  RET_CHECK_EQ(ElementCount(input), static_cast<int64_t>(input_size_));
  if (Is8Bit(input)) {
    // The level image is read where it is.
    input->data.raw =
        const_cast<char*>(reinterpret_cast<const char*>(input_pixels));
  } else {
    RET_CHECK_EQ(input->type, kTfLiteFloat32);
    float* in = input->data.f;
    for (int i = 0; i < input_size_; ++i) {
      // Maps 0..255 to -1..1: 0 gives -1, 51 gives -0.6 and 255 gives 1.
      in[i] = static_cast<float>(input_pixels[i] / 127.5 + (-1.0));
    }
  }
  RETURN_IF_ERROR(interpreter_.InvokeWithoutFallback());

  // Describe the outputs again: their sizes follow the input size.
  const int32_t classes = num_classes();
  const int32_t codes = code_size();
  int32_t output_locations_size = 0;
  int32_t output_scores_size = 0;
  // This first pass only counts, so that both vectors reach their final size before raw pointers
  // into them are taken.
  for (int i = 0; i < num_output_layers_; ++i) {
    const TfLiteTensor* loc = interpreter_->output_tensor(2 * i);
    const TfLiteTensor* score = interpreter_->output_tensor(2 * i + 1);
    RET_CHECK(loc != nullptr && score != nullptr);
    output_locations_sizes_[i] = static_cast<int32_t>(ElementCount(loc));
    output_scores_sizes_[i] = static_cast<int32_t>(ElementCount(score));
    // With 1 class, 16 codes and 16 anchors there are 256 locations. 32 scores match here, as 2 *
    // 256 == 16 * 32, and are counted as 16; 16 scores would match the branch below, as 256 * 1 ==
    // 16 * 16.
    if ((classes + 1) * output_locations_sizes_[i] ==
        codes * output_scores_sizes_[i]) {
      scores_have_background_ = true;
      output_scores_sizes_[i] =
          classes * output_scores_sizes_[i] / (classes + 1);
    } else if (output_locations_sizes_[i] * classes !=
               output_scores_sizes_[i] * codes) {
      // Fails with the check text callers know, which names the two counts
      // by their names in the detector.
      return ::util::internal_status_macros_ret_check::RetCheckFailSlowPath(
          UTIL_LOC,
          "(output_locations_sizes_[i] * num_classes_)==(output_scores_sizes_"
          "[i] * code_size_)");
    }
    output_locations_size += output_locations_sizes_[i];
    output_scores_size += output_scores_sizes_[i];
  }
  outputs->locations.resize(output_locations_size);
  outputs->scores.resize(output_scores_size);

  float* locations = outputs->locations.data();
  float* scores = outputs->scores.data();
  for (int i = 0; i < num_output_layers_; ++i) {
    const TfLiteTensor* loc = interpreter_->output_tensor(2 * i);
    const TfLiteTensor* score = interpreter_->output_tensor(2 * i + 1);
    const int64_t score_elements = ElementCount(score);
    // Maps the k-th kept score to its place in the tensor, stepping over the background entry that
    // opens each group. With 1 class k = 0, 1, 2 gives 1, 3, 5; with 2 classes k = 0, 1, 2, 3
    // gives 1, 2, 4, 5, by integer division.
    auto score_index = [&](int64_t k) -> int64_t {
      return scores_have_background_ ? k * (classes + 1) / classes + 1 : k;
    };
    // The index grows with k, so checking the last one covers the whole layer. For 16 kept scores
    // out of 32 it is 31.
    if (output_scores_sizes_[i] > 0) {
      RET_CHECK_LT(score_index(output_scores_sizes_[i] - 1), score_elements);
    }
    if (is_quantized_) {
      RET_CHECK(Is8Bit(loc) && Is8Bit(score))
          << "outputs of a quantised model must be 8-bit";
      const int32_t lzp = loc->params.zero_point;
      const float ls = loc->params.scale;
      for (int32_t k = 0; k < output_locations_sizes_[i]; ++k) {
        // Subtracting the zero point before scaling recovers the real value: raw 130 with zero
        // point 128 and scale 0.5 gives 1.0.
        locations[k] = static_cast<float>(Raw8Bit(loc, k) - lzp) * ls;
      }
      const int32_t szp = score->params.zero_point;
      const float ss = score->params.scale;
      for (int32_t k = 0; k < output_scores_sizes_[i]; ++k) {
        scores[k] = static_cast<float>(Raw8Bit(score, score_index(k)) - szp) * ss;
      }
    } else {
      RET_CHECK(loc->type == kTfLiteFloat32 && score->type == kTfLiteFloat32)
          << "outputs of a float model must be float32";
      // An empty tensor may have a null data pointer, which memcpy must not be given even for zero
      // bytes.
      if (output_locations_sizes_[i] > 0) {
        memcpy(locations, loc->data.f,
               sizeof(float) * static_cast<size_t>(output_locations_sizes_[i]));
      }
      for (int32_t k = 0; k < output_scores_sizes_[i]; ++k) {
        scores[k] = score->data.f[score_index(k)];
      }
    }
    // Moves past this layer, so the layers lie back to back in output order.
    locations += output_locations_sizes_[i];
    scores += output_scores_sizes_[i];
  }
  return absl::OkStatus();
}

}  // namespace sorvenda
