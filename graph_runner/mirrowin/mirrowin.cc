#include "graph_runner/mirrowin/mirrowin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "absl/base/attributes.h"
#include "absl/base/const_init.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "faceauth/proto/faceauth_pipeline_config.pb.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_graph.h"
#include "framework/formats/detection.pb.h"
#include "framework/formats/image_format.pb.h"
#include "framework/formats/image_frame.h"
#include "framework/packet.h"
#include "framework/timestamp.h"
#include "graph_runner/mirrowin/face_output.pb.h"

namespace mirrowin {
namespace {

ABSL_CONST_INIT absl::Mutex base_directory_mutex(absl::kConstInit);
std::string base_directory_name ABSL_GUARDED_BY(base_directory_mutex);

ABSL_CONST_INIT absl::Mutex instance_mutex(absl::kConstInit);
// Set by GetInstance, cleared by DestroyInstance; read by the queries that
// must not create it.
std::atomic<Mirrowin*> created_instance{nullptr};

// Tears the singleton down when the process ends (the graph library is never
// unloaded; unloading libmirrowin.so only resets the graph): the graph is
// reset first, so that no worker thread or callback is
// left running code that is about to go away, and nothing stays on the heap.
struct InstanceReaper {
  ~InstanceReaper() { Mirrowin::DestroyInstance(); }
};

constexpr char kInputStream[] = "input";
constexpr char kOutputStream[] = "output";
constexpr char kSidePacket[] = "side_packet";
constexpr char kDefaultBaseDirectory[] = "/data/test";
constexpr char kModelFile[] = "/fssd_100_8bit_gray_4orient_rc1_v2.tflite";
constexpr char kAnchorFile[] = "/fssd_anchors_v2.pb";
constexpr char kCallbackNotSet[] = "Output stream callback not set.";

// Set while this thread is inside the runner's output callback. Stopping or
// resetting from there would wait for the very callback that asks.
thread_local bool inside_output_callback = false;

ostrevin::CalculatorGraphConfig FaceGraphConfig() {
  ostrevin::CalculatorGraphConfig config;
  config.add_input_stream(kInputStream);
  config.add_input_side_packet(kSidePacket);
  config.add_output_stream(kOutputStream);

  ostrevin::CalculatorGraphConfig::Node* limiter = config.add_node();
  limiter->set_calculator("RealTimeFlowLimiterCalculator");
  limiter->add_input_stream(kInputStream);
  limiter->add_input_stream("FINISHED:output");
  limiter->add_output_stream("gated_input");
  limiter->mutable_input_stream_handler()->set_input_stream_handler(
      "ImmediateInputStreamHandler");
  ostrevin::InputStreamInfo* back_edge = limiter->add_input_stream_info();
  back_edge->set_tag_index("FINISHED");
  back_edge->set_back_edge(true);

  ostrevin::CalculatorGraphConfig::Node* face = config.add_node();
  face->set_calculator("LargestFaceCalculator");
  face->add_input_side_packet("FACEAUTH_PIPELINE_CONFIG:side_packet");
  face->add_input_stream("IMAGE_FRAME:gated_input");
  face->add_output_stream("LARGEST_FACE:output");
  face->add_output_stream("FACE_POSE:face_pose");
  return config;
}

// value * scale in single precision, truncated toward zero; values out of
// the int32 range (or not numbers) are clamped rather than left undefined.
int32_t ScaleToPixels(float value, float scale) {
  const float product = value * scale;
  if (std::isnan(product)) return 0;
  if (product <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  if (product >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(product);
}

// The text the input stream gives for a timestamp that does not increase.
std::string TimestampMismatch(int64_t last_taken, int64_t received) {
  return absl::InvalidArgumentError(
             absl::StrCat(
                 "Packet timestamp mismatch on a calculator receiving from "
                 "stream \"",
                 kInputStream, "\". Current minimum expected timestamp is ",
                 plenthar::Timestamp(last_taken)
                     .NextAllowedInStream()
                     .DebugString(),
                 " but received ", plenthar::Timestamp(received).DebugString(),
                 ". Are you using a custom InputStreamHandler? Note that some "
                 "InputStreamHandlers allow timestamps that are not strictly "
                 "monotonically increasing. See for example the "
                 "ImmediateInputStreamHandler class comment."))
      .ToString();
}

}  // namespace

std::string PipelineConfigBytes(const std::string& base_directory) {
  const std::string base =
      base_directory.empty() ? kDefaultBaseDirectory : base_directory;
  faceauth::FaceAuthPipelineConfig config;
  config.mutable_model_config()->set_facessd_tflite_path(base + kModelFile);
  config.mutable_model_config()->set_facessd_anchor_path(base + kAnchorFile);
  return config.SerializeAsString();
}

std::string FaceOutputBytes(const plenthar::Packet& detection_packet) {
  const ostrevin::Detection& detection =
      detection_packet.Get<ostrevin::Detection>();
  if (!detection.has_location_data()) return std::string();
  const ostrevin::LocationData::RelativeBoundingBox& relative =
      detection.location_data().relative_bounding_box();
  graph_runner::face::FaceOutput output;
  graph_runner::face::BoundingBox* box = output.mutable_box();
  box->set_left(ScaleToPixels(relative.xmin(), 640.0f));
  box->set_top(ScaleToPixels(relative.ymin(), 480.0f));
  box->set_width(ScaleToPixels(relative.width(), 640.0f));
  box->set_height(ScaleToPixels(relative.height(), 480.0f));
  output.mutable_pose()->set_first_angle(0.0f);
  output.mutable_pose()->set_second_angle(0.0f);
  return output.SerializeAsString();
}

void SetBaseDirectoryName(std::string name) {
  absl::MutexLock lock(&base_directory_mutex);
  base_directory_name = std::move(name);
}

std::string GetBaseDirectoryName() {
  absl::MutexLock lock(&base_directory_mutex);
  return base_directory_name;
}

graph_runner::Options SupportedGraphOptions() {
  graph_runner::Options options;

  graph_runner::InputConfig* input = options.add_input_configs();
  graph_runner::InputStreamConfig* stream = input->add_input_streams();
  stream->set_input_type(graph_runner::InputStreamConfig::CAMERA);
  stream->set_format_type(graph_runner::InputStreamConfig::RGB);
  stream->set_width(640);
  stream->set_height(480);
  stream->set_stride(1920);
  stream->mutable_cam_config()->set_camera_type(
      graph_runner::CameraConfig::DRIVER_VIEW_CAMERA);
  stream->mutable_cam_config()->set_cam_id("/dev/video2");
  stream->set_stream_id(0);
  input->set_input_config_id(0);

  graph_runner::OffloadConfig* offload = options.add_offload_configs();
  offload->mutable_options()->add_offload_types(
      graph_runner::OffloadOption::CPU);
  offload->mutable_options()->add_is_virtual(false);
  offload->set_config_id("ID");

  graph_runner::OutputConfig* output = options.add_output_configs();
  output->set_stream_name("DemoStream");
  output->set_packet_type(graph_runner::SEMANTIC_DATA);
  output->set_stream_id(0);

  options.set_graph_name("Face Tracker Graph");
  return options;
}

Mirrowin::Mirrowin()
    : supported_graph_config_(SupportedGraphOptions().SerializeAsString()) {}

Mirrowin* Mirrowin::GetInstance() {
  Mirrowin* instance = created_instance.load(std::memory_order_acquire);
  if (instance != nullptr) return instance;
  absl::MutexLock lock(&instance_mutex);
  instance = created_instance.load(std::memory_order_relaxed);
  if (instance == nullptr) {
    instance = new Mirrowin();
    // Made after everything the singleton uses, so destroyed before it.
    static InstanceReaper reaper;
    created_instance.store(instance, std::memory_order_release);
  }
  return instance;
}

void Mirrowin::DestroyInstance() {
  Mirrowin* instance;
  {
    absl::MutexLock lock(&instance_mutex);
    instance = created_instance.exchange(nullptr, std::memory_order_acq_rel);
  }
  if (instance == nullptr) return;
  instance->ResetGraph();
  delete instance;
}

Mirrowin* Mirrowin::GetInstanceIfCreated() {
  return created_instance.load(std::memory_order_acquire);
}

void Mirrowin::ClaimControl() {
  mutex_.Await(absl::Condition(
      +[](bool* claimed) { return !*claimed; }, &control_claimed_));
  control_claimed_ = true;
}

void Mirrowin::ReleaseControl() {
  absl::MutexLock lock(&mutex_);
  control_claimed_ = false;
}

std::unique_ptr<plenthar::CalculatorGraph> Mirrowin::DetachGraph() {
  inputs_closed_ = false;
  has_taken_frame_ = false;
  return std::move(calculator_graph_);
}

void Mirrowin::DestroyGraph(std::unique_ptr<plenthar::CalculatorGraph> graph,
                            bool run_started) {
  if (graph == nullptr) return;
  // The cancel also ends a frame's wait while the input is throttled.
  graph->Cancel();
  {
    // A frame that found the graph before it was detached is still being
    // added; the run's end must not close the input under it.
    absl::MutexLock lock(&mutex_);
    mutex_.Await(absl::Condition(
        +[](bool* in_use) { return !*in_use; }, &input_in_use_));
  }
  if (run_started) {
    // After a cancel the run reports the cancellation; what matters is that
    // no calculator and no output callback is running afterwards.
    graph->WaitUntilDone().IgnoreError();
  }
  graph.reset();
}

int Mirrowin::StartGraphExecution(void* cookie) {
  if (cookie_.load(std::memory_order_acquire) != nullptr) {
    LOG(ERROR) << "StartGraphExecution already called before";
    return kAlreadyStarted;
  }
  if (inside_output_callback) return kFailed;
  std::unique_ptr<plenthar::CalculatorGraph> previous;
  {
    absl::MutexLock lock(&mutex_);
    ClaimControl();
    // A start of another thread may have succeeded meanwhile.
    if (cookie_.load(std::memory_order_acquire) != nullptr) {
      control_claimed_ = false;
      LOG(ERROR) << "StartGraphExecution already called before";
      return kAlreadyStarted;
    }
    // A graph left by a start with a null cookie goes first, as a reset
    // would.
    previous = DetachGraph();
  }
  DestroyGraph(std::move(previous), /*run_started=*/true);

  // The graph is built and opened out of the runner's reach: frames find
  // no graph until every node has opened.
  auto graph = std::make_unique<plenthar::CalculatorGraph>();
  bool run_started = false;
  auto failed = [&](const std::string& message) {
    RecordFailure(message);
    DestroyGraph(std::move(graph), run_started);
    ReleaseControl();
    return kFailed;
  };
  absl::Status status = graph->Initialize(FaceGraphConfig());
  if (!status.ok()) {
    LOG(WARNING) << status;
    return failed(status.ToString());
  }
  if (output_stream_callback() == nullptr) {
    LOG(WARNING) << kCallbackNotSet;
    return failed(kCallbackNotSet);
  }
  status = graph->ObserveOutputStream(
      kOutputStream, [this](const plenthar::Packet& packet) {
        DeliverOutput(packet);
        return absl::OkStatus();
      });
  if (!status.ok()) return failed(status.ToString());
  std::map<std::string, plenthar::Packet> side_packets;
  side_packets[kSidePacket] = plenthar::MakePacket<std::string>(
      PipelineConfigBytes(GetBaseDirectoryName()));
  status = graph->StartRun(side_packets);
  if (!status.ok()) return failed(status.ToString());
  run_started = true;
  // The nodes open on the graph's workers (the detector loads its model
  // and anchors there). No frame has been added yet, so the graph is idle
  // once every node has opened or the run has failed; a start that cannot
  // run says so now, with the failure (naming the file that could not be
  // read) recorded, instead of taking frames it will never answer.
  status = graph->WaitUntilIdle();
  if (!status.ok()) return failed(status.ToString());

  absl::MutexLock lock(&mutex_);
  calculator_graph_ = std::move(graph);
  cookie_.store(cookie, std::memory_order_release);
  control_claimed_ = false;
  return kOk;
}

void Mirrowin::DeliverOutput(const plenthar::Packet& packet) {
  const std::string bytes = FaceOutputBytes(packet);
  if (bytes.empty()) return;
  // Read at each output: the runner may replace the callback during a run.
  OutputStreamCallback callback = output_stream_callback();
  if (callback == nullptr) return;
  inside_output_callback = true;
  callback(cookie(), 0, packet.Timestamp().Value(),
           reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  inside_output_callback = false;
}

int Mirrowin::StopGraphExecution(bool flush) {
  // From inside the output callback a stop would cancel the run that is
  // waiting for the callback to return; refused, nothing changes.
  if (inside_output_callback) return kFailed;
  plenthar::CalculatorGraph* graph;
  {
    absl::MutexLock lock(&mutex_);
    ClaimControl();
    graph = calculator_graph_.get();
    if (graph == nullptr) {
      control_claimed_ = false;
      return kOk;
    }
  }
  // Cancelled first: a frame waiting while the input is throttled then
  // gives up at once instead of holding the input.
  if (!flush) graph->Cancel();
  {
    absl::MutexLock lock(&mutex_);
    mutex_.Await(absl::Condition(
        +[](bool* in_use) { return !*in_use; }, &input_in_use_));
    input_in_use_ = true;
  }
  // Closing the inputs cannot fail; if it did, an invariant of the graph
  // would be broken.
  const absl::Status closed = graph->CloseAllInputStreams();
  LOG_IF(FATAL, !closed.ok())
      << "Check failed: ::util::OkStatus() == "
         "(calculator_graph_->CloseAllInputStreams()) "
      << closed;
  absl::MutexLock lock(&mutex_);
  input_in_use_ = false;
  inputs_closed_ = true;
  control_claimed_ = false;
  return kOk;
}

int Mirrowin::ResetGraph() {
  // Waiting from inside the output callback would never end.
  if (inside_output_callback) return kFailed;
  std::unique_ptr<plenthar::CalculatorGraph> graph;
  {
    absl::MutexLock lock(&mutex_);
    ClaimControl();
    graph = DetachGraph();
  }
  // Only graphs whose run started are kept.
  DestroyGraph(std::move(graph), /*run_started=*/true);
  ReleaseControl();
  return kOk;
}

absl::Status CheckFrameRange(int32_t width, int32_t height, int32_t step,
                             int32_t format) {
  const auto refusal = [&](const std::string& why) {
    return absl::InvalidArgumentError(
        absl::StrCat("Frame of ", width, "x", height, " pixels (step ", step,
                     ", format ", format, ") refused: ", why));
  };
  if (width < 1 || height < 1 || width > kMaxFrameSide ||
      height > kMaxFrameSide) {
    return refusal(absl::StrCat("each side must be from 1 to ", kMaxFrameSide,
                                " pixels"));
  }
  const auto padded = [](int64_t side) {
    return (side + kFrameBlockSide - 1) / kFrameBlockSide * kFrameBlockSide;
  };
  if (padded(width) * padded(height) > kMaxPaddedFrameArea) {
    return refusal(absl::StrCat("with each side rounded up to whole ",
                                kFrameBlockSide, "-pixel blocks it covers ",
                                padded(width) * padded(height),
                                " pixels, more than ", kMaxPaddedFrameArea));
  }
  const int64_t packed_row = int64_t{width} * (format == kFormatRgba ? 4 : 1);
  const int64_t source_step = std::max<int64_t>(step, packed_row);
  if (source_step * (height - 1) + packed_row >
      std::numeric_limits<int32_t>::max()) {
    return refusal("its rows span more than 2147483647 bytes");
  }
  return absl::OkStatus();
}

int Mirrowin::SetInputStreamPixelData(int64_t timestamp, const uint8_t* pixels,
                                      int32_t width, int32_t height,
                                      int32_t step, int32_t format) {
  {
    absl::MutexLock lock(&mutex_);
    if (calculator_graph_ == nullptr) return kFailed;
  }
  if (format != kFormatRgba && format != kFormatGray) {
    LOG(ERROR) << "Invalid pixel data format passed";
    return kFailed;
  }
  if (timestamp <= plenthar::Timestamp::Min().Value() ||
      timestamp >= plenthar::Timestamp::Max().Value()) {
    return kFailed;
  }
  const auto refused = [this](const std::string& text) {
    RecordFailure(text);
    LOG(ERROR) << text;
    return kFailed;
  };
  absl::Status range = CheckFrameRange(width, height, step, format);
  if (range.ok() && pixels == nullptr) {
    range = absl::InvalidArgumentError("Frame without pixels refused");
  }
  if (!range.ok()) return refused(range.ToString());

  // The frame is converted before it queues for the input, so that threads
  // feeding at once convert side by side. Within the range every size
  // below fits an int.
  const int pixel_bytes = format == kFormatRgba ? 4 : 1;
  const int packed_row = width * pixel_bytes;
  const int64_t source_step = step >= packed_row ? step : packed_row;
  auto frame = std::make_unique<plenthar::ImageFrame>(
      ostrevin::ImageFormat::GRAY8, width, height, /*alignment_boundary=*/4);
  uint8_t* target = frame->MutablePixelData();
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* source = pixels + row * source_step;
    uint8_t* out = target + static_cast<int64_t>(row) * frame->WidthStep();
    if (format == kFormatGray) {
      std::memcpy(out, source, static_cast<size_t>(width));
    } else {
      for (int32_t x = 0; x < width; ++x, source += 4) {
        out[x] = static_cast<uint8_t>(
            (int{source[0]} + int{source[1]} + int{source[2]}) / 3);
      }
    }
  }

  plenthar::CalculatorGraph* graph = nullptr;
  std::string mismatch;
  {
    absl::MutexLock lock(&mutex_);
    mutex_.Await(absl::Condition(
        +[](bool* in_use) { return !*in_use; }, &input_in_use_));
    // A reset may have come in meanwhile.
    if (calculator_graph_ == nullptr) return kFailed;
    // The input stream only takes increasing timestamps; a frame at or
    // before the last one taken would be accepted here and then fail the
    // whole run. Once stopped, the closed input answers (and the refusal is
    // recorded) whatever the timestamp.
    if (!inputs_closed_ && has_taken_frame_ &&
        timestamp <= last_taken_timestamp_) {
      mismatch = TimestampMismatch(last_taken_timestamp_, timestamp);
    } else {
      has_taken_frame_ = true;
      last_taken_timestamp_ = timestamp;
      input_in_use_ = true;
      graph = calculator_graph_.get();
    }
  }
  if (graph == nullptr) return refused(mismatch);
  // Added without the lock: the call may wait while the input is
  // throttled, and the graph's workers run the output callback meanwhile.
  const absl::Status status = graph->AddPacketToInputStream(
      kInputStream,
      plenthar::Adopt(frame.release()).At(plenthar::Timestamp(timestamp)));
  {
    absl::MutexLock lock(&mutex_);
    input_in_use_ = false;
  }
  if (status.ok()) return kOk;
  return refused(status.ToString());
}

void Mirrowin::RecordFailure(std::string text) {
  absl::MutexLock lock(&error_mutex_);
  has_error_ = true;
  error_message_ = std::move(text);
}

bool Mirrowin::has_error() const {
  absl::MutexLock lock(&error_mutex_);
  return has_error_;
}

std::string Mirrowin::error_message() const {
  absl::MutexLock lock(&error_mutex_);
  return has_error_ ? error_message_ : std::string(kNoErrorMessage);
}

}  // namespace mirrowin
