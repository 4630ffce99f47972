/*
 * Times GPU work with GL timestamp queries and turns the results into trace events. Placing a mark
 * merely queues a query; its event is logged once the result has been read back and shifted from
 * GPU time to wall time by a stored offset. A start mark is held until its finish mark arrives and
 * is then read with a blocking call, while finish marks sit in a queue that later start marks
 * poll. These steps issue GL commands, so the context that owns the queries must be current on the
 * calling thread.
 */
#include "gpu/gl_context_profiler.h"

#include <GLES2/gl2ext.h>

#include <vector>

#include "absl/strings/str_split.h"
#include "base/logging.h"
#include "framework/deps/clock.h"

namespace plenthar {
namespace {

// Resolved through eglGetProcAddress; null where the extension is missing.
PFNGLQUERYCOUNTEREXTPROC glQueryCounterEXT_ptr = nullptr;
PFNGLGETQUERYOBJECTUI64VEXTPROC glGetQueryObjectui64vEXT_ptr = nullptr;

}  // namespace

GlTimeQuery::GlTimeQuery() { glGenQueries(1, &query_id); }
GlTimeQuery::~GlTimeQuery() { glDeleteQueries(1, &query_id); }

// The pointers are shared by the whole process. The loaded flag is set even when a lookup yields
// null, so users of the pointers must still test them.
void GlSimpleTimer::LoadFunctions() {
  const ostrevin::GlApi& api = ostrevin::gl_api();
  glQueryCounterEXT_ptr = reinterpret_cast<PFNGLQUERYCOUNTEREXTPROC>(
      api.egl_get_proc_address("glQueryCounterEXT"));
  glGetQueryObjectui64vEXT_ptr =
      reinterpret_cast<PFNGLGETQUERYOBJECTUI64VEXTPROC>(
          api.egl_get_proc_address("glGetQueryObjectui64vEXT"));
  functions_loaded = true;
}

bool GlSimpleTimer::IsMeasurementSupported() {
  const GLubyte* raw = ostrevin::gl_api().gl_get_string(GL_EXTENSIONS);
  if (raw == nullptr) return false;
  // Whole names are compared, so a longer extension name that merely contains this one does not
  // match.
  for (absl::string_view name :
       absl::StrSplit(reinterpret_cast<const char*>(raw), ' ')) {
    if (name == "GL_EXT_disjoint_timer_query") return true;
  }
  return false;
}

absl::Status GlSimpleTimer::MarkTime(GlTimeQuery* query) {
  if (query == nullptr) return absl::InternalError("Query object is null.");
  if (!functions_loaded) LoadFunctions();
  // Reusing a query invalidates its earlier result. Without the entry point nothing is stamped and
  // the call still succeeds; the failure surfaces in GetRawTime.
  query->is_available = false;
  if (glQueryCounterEXT_ptr) {
    glQueryCounterEXT_ptr(query->query_id, GL_TIMESTAMP_EXT);
  }
  return absl::OkStatus();
}

absl::Status GlSimpleTimer::GetRawTime(GlTimeQuery* query, bool calibrate) {
  if (query == nullptr) return absl::InternalError("Query object is null.");
  query->is_available = false;
  if (!functions_loaded) return absl::InternalError("Timer not initialized.");
  const ostrevin::GlApi& api = ostrevin::gl_api();
  // Calibrating skips this poll, so the read below blocks until the GPU has produced the result
  // and kUnavailable cannot be returned.
  if (!calibrate && api.gl_get_query_objectuiv != nullptr) {
    GLuint available = 0;
    api.gl_get_query_objectuiv(query->query_id, GL_QUERY_RESULT_AVAILABLE,
                               &available);
    if (available == 0) {
      return absl::UnavailableError("Timer not available yet.");
    }
  }
  if (glGetQueryObjectui64vEXT_ptr == nullptr) {
    return absl::InternalError("Timer error or timing not supported.");
  }
  GLuint64 nanos = 0;
  glGetQueryObjectui64vEXT_ptr(query->query_id, GL_QUERY_RESULT, &nanos);
  query->time = absl::FromUnixNanos(static_cast<int64_t>(nanos));
  // The offset maps the GPU clock to wall time: if the GPU reads 5 s when the wall clock reads 100
  // s, the offset is 95 s, and a later query at 7 s becomes 102 s in GetTime.
  if (calibrate) gpu_time_offset = absl::Now() - query->time;
  if (api.gl_get_error() != GL_NO_ERROR) {
    return absl::InternalError("Timer error or timing not supported.");
  }
  query->is_available = true;
  return absl::OkStatus();
}

absl::Status GlSimpleTimer::GetTime(GlTimeQuery* query, bool calibrate) {
  absl::Status status = GetRawTime(query, calibrate);
  if (status.ok()) query->time += gpu_time_offset;
  return status;
}

bool GlSimpleTimer::DisjointOccurred() {
  // Starts at 1 so that a call which fails and writes nothing counts as disjoint.
  GLint disjoint = 1;
  ostrevin::gl_api().gl_get_integerv(GL_GPU_DISJOINT_EXT, &disjoint);
  return disjoint != 0;
}

absl::Status GlSimpleTimer::CalibrateTimer() {
  if (!functions_loaded) LoadFunctions();
  calibrated = true;
  {
    GlTimeQuery query;
    absl::Status s = MarkTime(&query);
    CHECK(absl::OkStatus() == (s));
    absl::Status status = GetRawTime(&query, true);
    if (status.code() == absl::StatusCode::kInternal) {
      LOG(ERROR) << "[Calibrate] Attempt [" << 0 << "] failed.";
      calibrated = false;
    }
  }
  if (calibrated) return absl::OkStatus();
  return absl::InternalError(
      "A disjoint operation occurred, cannot calibrate GPU timer.");
}

bool GlContextProfiler::Initialize() {
  if (!initialized_) {
    supported_ = timer_.IsMeasurementSupported();
    initialized_ = true;
  }
  return supported_;
}

void GlContextProfiler::LogEvent(const TraceEvent& event) {
  if (profiling_context_) profiling_context_->LogEvent(event);
}

void GlContextProfiler::MarkTimestamp(int node_id, Timestamp input_timestamp,
                                      bool is_finish) {
  if (!initialized_) Initialize();
  // Negative ids, such as the default of GlContext::Run, are not timed.
  if (node_id < 0 || !supported_) return;
  if (!is_finish) RetireReadyGlTimings(false);
  auto timing = std::make_unique<GlTimingInfo>();
  timing->trace_event = TraceEvent(TraceEvent::GPU_TASK);
  timing->trace_event.set_node_id(node_id)
      .set_input_ts(input_timestamp)
      .set_finished(is_finish);
  absl::Status timer_status = timer_.MarkTime(&timing->query);
  CHECK(absl::OkStatus() == (timer_status));
  if (!is_finish) {
    // One start is held at a time; a second start before a finish replaces the first, whose event
    // is then never logged.
    start_timing_ = std::move(timing);
    return;
  }
  pending_timings_.push_back(std::move(timing));
  TraceEvent start_event;
  if (start_timing_ &&
      GetTimeFromQuery(start_timing_.get(), true, &start_event)) {
    LogEvent(start_event);
  } else {
    LOG(ERROR)
        << "Blocked on start time but time query retrieval was unsuccessful.";
  }
  start_timing_.reset();
}

bool GlContextProfiler::GetTimeFromQuery(GlTimingInfo* timing, bool wait,
                                         TraceEvent* event) {
  absl::Status status = timer_.GetTime(&timing->query, wait);
  // False means "try again later" and leaves the event untouched. An internal error instead yields
  // true with an infinite-past time, so a broken query leaves the queue rather than blocking those
  // behind it.
  if (status.code() == absl::StatusCode::kUnavailable) return false;
  *event = timing->trace_event;
  event->set_event_time(status.code() == absl::StatusCode::kInternal
                            ? absl::InfinitePast()
                            : timing->query.time);
  return true;
}

void GlContextProfiler::RetireReadyGlTimings(bool wait) {
  std::vector<TraceEvent> retired;
  while (!pending_timings_.empty()) {
    TraceEvent event;
    // Stops at the first unready query to keep events in submission order: with three pending and
    // the first two ready, two are logged and the third stays.
    if (!GetTimeFromQuery(pending_timings_.front().get(), wait, &event)) break;
    retired.push_back(event);
    pending_timings_.pop_front();
  }
  bool disjoint = false;
  // Read once for the whole batch, because reading the disjoint flag also clears it. The retired
  // events are logged either way, before the timer is recalibrated.
  if (!retired.empty()) disjoint = timer_.DisjointOccurred();
  for (const TraceEvent& event : retired) LogEvent(event);
  if (disjoint) CalibrateTimer(true);
}

void GlContextProfiler::LogAllTimestamps() {
  if (supported_) RetireReadyGlTimings(true);
}

absl::Time GlContextProfiler::TimeNow() {
  if (profiling_context_) {
    std::shared_ptr<Clock> clock = profiling_context_->GetClock();
    if (clock) return clock->TimeNow();
  }
  return absl::Now();
}

void GlContextProfiler::CalibrateTimer(bool log_start) {
  if (!supported_) return;
  absl::Time start = TimeNow();
  absl::Status status = timer_.CalibrateTimer();
  bool success = status.code() != absl::StatusCode::kInternal;
  if (log_start) LogCalibrationEvent(false, start);
  LogCalibrationEvent(success, TimeNow());
  // A failed calibration switches timing off, and Initialize will not probe again because
  // initialized_ stays set.
  supported_ = success;
}

void GlContextProfiler::LogCalibrationEvent(bool started, absl::Time time) {
  TraceEvent event(TraceEvent::GPU_CALIBRATION);
  event.set_finished(!started).set_event_time(time);
  LogEvent(event);
}

// Returns null when there is no profiling context or it has no tracer, so callers must check the
// result.
std::unique_ptr<GlProfilingHelper> CreateGlProfilingHelper(
    const std::shared_ptr<ProfilingContext>& profiling_context) {
  if (!profiling_context || profiling_context->tracer() == nullptr) {
    return nullptr;
  }
  return std::make_unique<GlProfilingHelper>(profiling_context);
}

}  // namespace plenthar
