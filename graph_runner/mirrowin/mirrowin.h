#ifndef GRAPH_RUNNER_MIRROWIN_MIRROWIN_H_
#define GRAPH_RUNNER_MIRROWIN_MIRROWIN_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "graph_runner/mirrowin/graph_runner_options.pb.h"
#include "graph_runner/mirrowin/prebuilt_runner.h"

namespace plenthar {
class CalculatorGraph;
class Packet;
}  // namespace plenthar

namespace mirrowin {

inline constexpr char kGraphVersion[] = "0.1";
inline constexpr char kNoErrorMessage[] = "No error";

// Results of the runner functions.
inline constexpr int kOk = PREBUILT_RUNNER_OK;
inline constexpr int kFailed = PREBUILT_RUNNER_FAILED;
inline constexpr int kAlreadyStarted = PREBUILT_RUNNER_ALREADY_STARTED;

// Directory of the model files. It lives outside the singleton: setting it
// never creates the singleton, and a new value takes effect at the next start.
void SetBaseDirectoryName(std::string name);
std::string GetBaseDirectoryName();

// The description of the one graph this library runs: a 640x480 driver-view
// camera on "/dev/video2" in, semantic data on "DemoStream" out.
graph_runner::Options SupportedGraphOptions();

// The side packet a start hands the face graph: a serialized
// FaceAuthPipelineConfig holding only the model and anchor paths under
// `base_directory` ("/data/test" when empty), plainly concatenated.
std::string PipelineConfigBytes(const std::string& base_directory);

// Frame layouts the runner sends.
inline constexpr int32_t kFormatRgba = 1;  // 4 bytes a pixel, grey = mean of 3
inline constexpr int32_t kFormatGray = 2;  // 1 byte a pixel

// The face a detection reports, as the bytes of a serialized FaceOutput:
// its relative box scaled to 640x480 (whatever the frame size), pose 0, 0.
// Empty when the packet's detection has no location data.
std::string FaceOutputBytes(const plenthar::Packet& detection_packet);

// The process-wide state behind the runner functions. Created on first use
// and destroyed, its graph reset first, only when the process ends: the
// runner may hold pointers into it (the supported graph description), and a
// reloaded libmirrowin.so finds it again.
class Mirrowin {
 public:
  using OutputStreamCallback = PrebuiltTavelcorRunner_OutputStreamCallback;
  using TerminationCallback = PrebuiltTavelcorRunner_GraphTerminationCallback;

  // Creates the singleton on the first call; safe from any thread.
  static Mirrowin* GetInstance();
  // The singleton if some call created it, else null; never creates it.
  static Mirrowin* GetInstanceIfCreated();
  // Resets the graph and destroys the singleton; the next GetInstance makes
  // a fresh one. Run when the process ends.
  static void DestroyInstance();

  Mirrowin(const Mirrowin&) = delete;
  Mirrowin& operator=(const Mirrowin&) = delete;

  // Serialized SupportedGraphOptions(), built once; its address and bytes
  // never change.
  const std::string& supported_graph_config() const {
    return supported_graph_config_;
  }

  // The output callback and the cookie are read on graph worker threads
  // while the runner may replace them, hence atomics.
  void set_output_stream_callback(OutputStreamCallback callback) {
    output_stream_callback_.store(callback, std::memory_order_release);
  }
  OutputStreamCallback output_stream_callback() const {
    return output_stream_callback_.load(std::memory_order_acquire);
  }
  void set_termination_callback(TerminationCallback callback) {
    termination_callback_.store(callback, std::memory_order_release);
  }
  TerminationCallback termination_callback() const {
    return termination_callback_.load(std::memory_order_acquire);
  }
  // Non-null once a start with a non-null cookie succeeded.
  void* cookie() const { return cookie_.load(std::memory_order_acquire); }

  // Graph control; results as in prebuilt_runner.h.
  int StartGraphExecution(void* cookie);
  int StopGraphExecution(bool flush);
  int ResetGraph();
  // `step` is the source row length in bytes; a step shorter than a packed
  // row (0 included) means packed rows.
  int SetInputStreamPixelData(int64_t timestamp, const uint8_t* pixels,
                              int32_t width, int32_t height, int32_t step,
                              int32_t format);

  // A recorded failure stays until the next one replaces its text.
  void RecordFailure(std::string text) ABSL_LOCKS_EXCLUDED(error_mutex_);
  bool has_error() const ABSL_LOCKS_EXCLUDED(error_mutex_);
  // The last failure's text, or kNoErrorMessage while nothing has failed.
  std::string error_message() const ABSL_LOCKS_EXCLUDED(error_mutex_);

 private:
  Mirrowin();

  // Cancels, waits for (when its run was started) and destroys the graph.
  void DestroyGraph();
  // Hands one output packet to the runner's callback.
  void DeliverOutput(const plenthar::Packet& packet);

  std::atomic<void*> cookie_{nullptr};
  std::atomic<OutputStreamCallback> output_stream_callback_{nullptr};
  std::atomic<TerminationCallback> termination_callback_{nullptr};
  const std::string supported_graph_config_;

  // Used on the runner's thread only (the runner calls one function at a
  // time); the graph's worker threads reach the singleton through the
  // observer, which reads the atomics above.
  std::unique_ptr<plenthar::CalculatorGraph> calculator_graph_;
  bool run_started_ = false;  // StartRun succeeded on calculator_graph_
  bool inputs_closed_ = false;  // stopped: the closed input refuses frames
  bool has_taken_frame_ = false;  // a frame was added to this run's input
  int64_t last_taken_timestamp_ = 0;  // valid with has_taken_frame_

  mutable absl::Mutex error_mutex_;
  bool has_error_ ABSL_GUARDED_BY(error_mutex_) = false;
  std::string error_message_ ABSL_GUARDED_BY(error_mutex_);
};

}  // namespace mirrowin

#endif  // GRAPH_RUNNER_MIRROWIN_MIRROWIN_H_
