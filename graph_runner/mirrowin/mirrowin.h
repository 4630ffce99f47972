#ifndef GRAPH_RUNNER_MIRROWIN_MIRROWIN_H_
#define GRAPH_RUNNER_MIRROWIN_MIRROWIN_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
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

// The frames intake takes (see prebuilt_runner.h).
inline constexpr int64_t kMaxFrameSide = PREBUILT_RUNNER_MAX_FRAME_SIDE;
inline constexpr int64_t kFrameBlockSide = PREBUILT_RUNNER_FRAME_BLOCK_SIDE;
inline constexpr int64_t kMaxPaddedFrameArea =
    PREBUILT_RUNNER_MAX_PADDED_FRAME_AREA;

// OK when a frame of this shape is in that range, else the reason it is
// not (INVALID_ARGUMENT). `step` and `format` as for intake; `format` is
// one of the two formats.
absl::Status CheckFrameRange(int32_t width, int32_t height, int32_t step,
                             int32_t format);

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

  // Graph control; results as in prebuilt_runner.h. Safe from any thread.
  int StartGraphExecution(void* cookie) ABSL_LOCKS_EXCLUDED(mutex_);
  int StopGraphExecution(bool flush) ABSL_LOCKS_EXCLUDED(mutex_);
  int ResetGraph() ABSL_LOCKS_EXCLUDED(mutex_);
  // `step` is the source row length in bytes; a step shorter than a packed
  // row (0 included) means packed rows. Frames outside the range of
  // prebuilt_runner.h are refused with the reason recorded.
  int SetInputStreamPixelData(int64_t timestamp, const uint8_t* pixels,
                              int32_t width, int32_t height, int32_t step,
                              int32_t format) ABSL_LOCKS_EXCLUDED(mutex_);

  // A recorded failure stays until the next one replaces its text.
  void RecordFailure(std::string text) ABSL_LOCKS_EXCLUDED(error_mutex_);
  bool has_error() const ABSL_LOCKS_EXCLUDED(error_mutex_);
  // The last failure's text, or kNoErrorMessage while nothing has failed.
  std::string error_message() const ABSL_LOCKS_EXCLUDED(error_mutex_);

 private:
  Mirrowin();

  // Waits until no other start, stop or reset is between its steps, then
  // claims the control of the graph for the caller.
  void ClaimControl() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // Hands the graph over to the runner's calls again.
  void ReleaseControl() ABSL_LOCKS_EXCLUDED(mutex_);
  // Takes the graph away from the runner's calls (they then find none) and
  // starts a fresh record of the frames taken. Needs the control.
  std::unique_ptr<plenthar::CalculatorGraph> DetachGraph()
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  // Cancels a detached graph, lets a frame still being added to it finish,
  // waits for its run when `run_started` and destroys it. Called without the
  // lock: the run's output callbacks may call the runner functions.
  void DestroyGraph(std::unique_ptr<plenthar::CalculatorGraph> graph,
                    bool run_started) ABSL_LOCKS_EXCLUDED(mutex_);
  // Hands one output packet to the runner's callback.
  void DeliverOutput(const plenthar::Packet& packet);

  std::atomic<void*> cookie_{nullptr};
  std::atomic<OutputStreamCallback> output_stream_callback_{nullptr};
  std::atomic<TerminationCallback> termination_callback_{nullptr};
  const std::string supported_graph_config_;

  // The runner's state. The lock is held only to read and change these
  // members, never while a graph call waits or the output callback runs:
  // the long steps (opening the nodes, adding a frame, waiting for a run)
  // happen outside it, and the two flags keep other calls off the graph
  // meanwhile.
  absl::Mutex mutex_;
  // A start, stop or reset is between its steps; others wait for it.
  bool control_claimed_ ABSL_GUARDED_BY(mutex_) = false;
  // A frame is being added to the graph's input, or a stop is closing it:
  // the input takes one writer at a time, in the order frames passed the
  // timestamp check.
  bool input_in_use_ ABSL_GUARDED_BY(mutex_) = false;
  // Only a graph whose nodes have all opened is kept: a start that fails
  // leaves none.
  std::unique_ptr<plenthar::CalculatorGraph> calculator_graph_
      ABSL_GUARDED_BY(mutex_);
  bool inputs_closed_ ABSL_GUARDED_BY(mutex_) = false;  // stopped
  // The newest timestamp handed to this run's input (valid with
  // has_taken_frame_): reserved before the frame is added, so that a frame
  // of another thread that does not come after it is refused here.
  bool has_taken_frame_ ABSL_GUARDED_BY(mutex_) = false;
  int64_t last_taken_timestamp_ ABSL_GUARDED_BY(mutex_) = 0;

  mutable absl::Mutex error_mutex_;
  bool has_error_ ABSL_GUARDED_BY(error_mutex_) = false;
  std::string error_message_ ABSL_GUARDED_BY(error_mutex_);
};

}  // namespace mirrowin

#endif  // GRAPH_RUNNER_MIRROWIN_MIRROWIN_H_
