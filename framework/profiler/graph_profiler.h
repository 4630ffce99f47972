// GraphProfiler: the graph's profiler and tracer, handed to every node, its
// CalculatorState and its contexts as their ProfilingContext.
//
// This build profiles nothing: the profiler keeps one empty profile per
// calculator node, Start and Stop succeed, and events and scopes are
// dropped. The interface is what the runtime codes against; a recording
// profiler replaces the inside of this class alone.

#ifndef FRAMEWORK_PROFILER_GRAPH_PROFILER_H_
#define FRAMEWORK_PROFILER_GRAPH_PROFILER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "framework/deps/clock.h"
#include "framework/profiler/calculator_profile.pb.h"
#include "framework/profiler/trace_event.h"

namespace plenthar {

class CalculatorContext;
class Executor;
class ValidatedGraphConfig;

class GraphProfiler {
 public:
  GraphProfiler();
  ~GraphProfiler();
  GraphProfiler(const GraphProfiler&) = delete;
  GraphProfiler& operator=(const GraphProfiler&) = delete;

  // Enters one profile per calculator node under its canonical name. Only
  // once per profiler.
  void Initialize(const ValidatedGraphConfig& validated_graph_config)
      ABSL_LOCKS_EXCLUDED(profiler_mutex_);

  // Switches profiling on as the settings ask (never, in this build).
  absl::Status Start(Executor* executor);
  absl::Status Stop();

  // Records one event (dropped in this build).
  void LogEvent(const TraceEvent& event);

  // Appends a copy of every calculator profile; only after Initialize.
  absl::Status GetCalculatorProfiles(
      std::vector<ostrevin::CalculatorProfile>* profiles) const
      ABSL_LOCKS_EXCLUDED(profiler_mutex_);

  // The profiler clock's time in microseconds since the Unix epoch.
  int64_t TimeNowUsec();

  bool IsProfilingEnabled() const { return is_profiling_; }
  bool IsTracingEnabled() const { return is_tracing_; }

  // Measures one Open, Process or Close of a context's node.
  class Scope {
   public:
    Scope(TraceEvent::EventType /*event_type*/,
          CalculatorContext* /*context*/, GraphProfiler* /*profiler*/) {}
    ~Scope() = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

 private:
  mutable absl::Mutex profiler_mutex_;
  bool is_initialized_ ABSL_GUARDED_BY(profiler_mutex_) = false;
  bool is_profiling_ = false;
  bool is_tracing_ = false;
  std::map<std::string, ostrevin::CalculatorProfile> calculator_profiles_
      ABSL_GUARDED_BY(profiler_mutex_);
  std::unique_ptr<Clock> clock_;
};

using ProfilingContext = GraphProfiler;

}  // namespace plenthar

#endif  // FRAMEWORK_PROFILER_GRAPH_PROFILER_H_
