#include "graph_runner/mirrowin/mirrowin.h"

#include <utility>

#include "absl/base/attributes.h"
#include "absl/base/const_init.h"
#include "absl/status/status.h"
#include "base/logging.h"

namespace mirrowin {
namespace {

ABSL_CONST_INIT absl::Mutex base_directory_mutex(absl::kConstInit);
std::string base_directory_name ABSL_GUARDED_BY(base_directory_mutex);

ABSL_CONST_INIT absl::Mutex instance_mutex(absl::kConstInit);
// Set by GetInstance, cleared by DestroyInstance; read by the queries that
// must not create it.
std::atomic<Mirrowin*> created_instance{nullptr};

// Tears the singleton down when the library is unloaded (or the process
// ends): the graph is reset first, so that no worker thread or callback is
// left running code that is about to go away, and nothing stays on the heap.
struct InstanceReaper {
  ~InstanceReaper() { Mirrowin::DestroyInstance(); }
};

}  // namespace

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

int Mirrowin::StartGraphExecution(void* cookie) {
  if (cookie_.load(std::memory_order_acquire) != nullptr) {
    LOG(ERROR) << "StartGraphExecution already called before";
    return kAlreadyStarted;
  }
  // No face graph is built into this library yet, so a start fails the way
  // a graph that cannot initialise does: recorded, logged, and the cookie
  // stays unset so that a later start may try again.
  static_cast<void>(cookie);
  const absl::Status status =
      absl::UnimplementedError("The face graph is not part of this build");
  LOG(WARNING) << status;
  RecordFailure(status.ToString());
  return kFailed;
}

int Mirrowin::StopGraphExecution(bool /*flush*/) {
  // Without a graph there is nothing to close or cancel.
  return kOk;
}

int Mirrowin::ResetGraph() {
  // Without a graph there is nothing to cancel, wait for or destroy.
  return kOk;
}

int Mirrowin::SetInputStreamPixelData(int64_t /*timestamp*/,
                                      const uint8_t* /*pixels*/,
                                      int32_t /*width*/, int32_t /*height*/,
                                      int32_t /*format*/) {
  // No graph takes frames; refusing one is not a failure to record.
  return kFailed;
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
