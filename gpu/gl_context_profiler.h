// GPU timing of the nodes' GL jobs through timestamp queries of the
// "GL_EXT_disjoint_timer_query" extension, handed to the graph profiler as
// GPU_TASK and GPU_CALIBRATION events. Runs on its context's GL thread only.

#ifndef GPU_GL_CONTEXT_PROFILER_H_
#define GPU_GL_CONTEXT_PROFILER_H_

#include <deque>
#include <memory>

#include "absl/status/status.h"
#include "absl/time/time.h"
#include "framework/profiler/graph_profiler.h"
#include "framework/profiler/trace_event.h"
#include "framework/timestamp.h"
#include "gpu/gl_api.h"

namespace plenthar {

// One GL timestamp query.
struct GlTimeQuery {
  GlTimeQuery();
  ~GlTimeQuery();
  GlTimeQuery(const GlTimeQuery&) = delete;
  GlTimeQuery& operator=(const GlTimeQuery&) = delete;

  GLuint query_id = 0;
  absl::Time time;
  bool is_available = false;
};

class GlSimpleTimer {
 public:
  bool IsMeasurementSupported();
  absl::Status MarkTime(GlTimeQuery* query);
  absl::Status GetRawTime(GlTimeQuery* query, bool calibrate);
  absl::Status GetTime(GlTimeQuery* query, bool calibrate);
  bool DisjointOccurred();
  absl::Status CalibrateTimer();

 private:
  void LoadFunctions();

  bool functions_loaded = false;
  bool calibrated = false;
  absl::Duration gpu_time_offset;
};

class GlContextProfiler {
 public:
  explicit GlContextProfiler(std::shared_ptr<ProfilingContext> profiling_context)
      : profiling_context_(std::move(profiling_context)) {}

  bool Initialize();
  void MarkTimestamp(int node_id, Timestamp input_timestamp, bool is_finish);
  void LogAllTimestamps();

 private:
  struct GlTimingInfo {
    GlTimeQuery query;
    TraceEvent trace_event;
  };

  void RetireReadyGlTimings(bool wait);
  // The timing's event with its time, or false when not ready yet.
  bool GetTimeFromQuery(GlTimingInfo* timing, bool wait, TraceEvent* event);
  absl::Time TimeNow();
  void CalibrateTimer(bool log_start);
  void LogCalibrationEvent(bool started, absl::Time time);
  void LogEvent(const TraceEvent& event);

  std::shared_ptr<ProfilingContext> profiling_context_;
  GlSimpleTimer timer_;
  bool initialized_ = false;
  bool supported_ = false;
  std::deque<std::unique_ptr<GlTimingInfo>> pending_timings_;
  std::unique_ptr<GlTimingInfo> start_timing_;
};

class GlProfilingHelper {
 public:
  explicit GlProfilingHelper(std::shared_ptr<ProfilingContext> profiler)
      : profiler_(std::move(profiler)) {}
  void MarkTimestamp(int node_id, Timestamp input_timestamp, bool is_finish) {
    profiler_.MarkTimestamp(node_id, input_timestamp, is_finish);
  }
  void LogAllTimestamps() { profiler_.LogAllTimestamps(); }

 private:
  GlContextProfiler profiler_;
};

// A GL profiler for the graph profiler's GL contexts; empty unless the graph
// profiler traces.
std::unique_ptr<GlProfilingHelper> CreateGlProfilingHelper(
    const std::shared_ptr<ProfilingContext>& profiling_context);

}  // namespace plenthar

#endif  // GPU_GL_CONTEXT_PROFILER_H_
