// GraphProfiler: the graph's profiler, handed to every node, its
// CalculatorState and its contexts as their ProfilingContext.
//
// It keeps one CalculatorProfile per calculator (Process() time histograms,
// the last Open() and Close() run times and, when asked, per-input-stream
// latencies), owns the graph tracer when tracing is configured, and writes
// profile files periodically and when a run stops. Without a profiler
// configuration it stays idle: one empty profile per calculator, no samples,
// no tracer, no background task and no file.

#ifndef FRAMEWORK_PROFILER_GRAPH_PROFILER_H_
#define FRAMEWORK_PROFILER_GRAPH_PROFILER_H_

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "framework/calculator.pb.h"
#include "framework/deps/clock.h"
#include "framework/profiler/calculator_profile.pb.h"
#include "framework/profiler/graph_tracer.h"
#include "framework/profiler/sharded_map.h"
#include "framework/profiler/trace_event.h"
#include "framework/tool/tag_map.h"
#include "util/task/statusor.h"

namespace plenthar {

class CalculatorContext;
class Executor;
class ValidatedGraphConfig;

// What is remembered about a packet when it is produced.
struct PacketInfo {
  // Clock time when the packet left its producer (or entered the graph).
  int64_t production_time_usec;
  // Start of the earliest call upstream that led to the packet.
  int64_t source_process_start_usec;
};

// One packet on one stream.
struct PacketId {
  std::string stream_name;
  int64_t timestamp_usec;
};

class GraphProfiler : public std::enable_shared_from_this<GraphProfiler> {
 public:
  GraphProfiler();
  ~GraphProfiler();
  GraphProfiler(const GraphProfiler&) = delete;
  GraphProfiler& operator=(const GraphProfiler&) = delete;

  // Takes the graph's profiler settings, enters one profile per calculator
  // node under its canonical name and makes the tracer when tracing is
  // enabled. Only once per profiler.
  void Initialize(const ValidatedGraphConfig& validated_graph_config)
      ABSL_LOCKS_EXCLUDED(profiler_mutex_);

  // Switches profiling and tracing on as configured and schedules the
  // periodic profile writer on `executor`. Always OK.
  absl::Status Start(Executor* executor);
  // Switches everything off and writes the final profile when trace writes
  // are configured; returns that write's error.
  absl::Status Stop();

  // Switch sampling and tracing off, and back on as configured.
  void Pause();
  void Resume();

  // Clears every histogram of every profile.
  void Reset() ABSL_LOCKS_EXCLUDED(profiler_mutex_);

  // Records one event: handed to the tracer when there is one; a packet
  // added to a graph input also enters the stream-latency records.
  void LogEvent(const TraceEvent& event);

  // Appends a copy of every calculator profile; only after Initialize.
  absl::Status GetCalculatorProfiles(
      std::vector<ostrevin::CalculatorProfile>* profiles) const
      ABSL_LOCKS_EXCLUDED(profiler_mutex_);

  // Record one call of a calculator.
  void SetOpenRuntime(const CalculatorContext& context, int64_t start_time_usec,
                      int64_t end_time_usec)
      ABSL_LOCKS_EXCLUDED(profiler_mutex_);
  void SetCloseRuntime(const CalculatorContext& context,
                       int64_t start_time_usec, int64_t end_time_usec)
      ABSL_LOCKS_EXCLUDED(profiler_mutex_);
  void AddProcessSample(const CalculatorContext& context,
                        int64_t start_time_usec, int64_t end_time_usec)
      ABSL_LOCKS_EXCLUDED(profiler_mutex_);

  void SetClock(const std::shared_ptr<Clock>& clock)
      ABSL_LOCKS_EXCLUDED(profiler_mutex_);
  std::shared_ptr<Clock> GetClock() const;
  // The profiler clock's time in microseconds since the Unix epoch.
  int64_t TimeNowUsec();

  // Writes what was gathered since the previous write to the next profile
  // file of the rotation.
  absl::Status WriteProfile() ABSL_LOCKS_EXCLUDED(write_mutex_);
  // The path prefix of the profile files.
  util::StatusOr<std::string> GetTraceLogPath();

  bool IsProfilingEnabled() const { return is_profiling_; }
  bool IsTracingEnabled() const { return is_tracing_; }
  // The tracer, or null when tracing is not configured.
  GraphTracer* tracer() const { return packet_tracer_.get(); }

  // Brackets one Open(), Process() or Close() call of a calculator.
  class Scope {
   public:
    Scope(GraphTrace::EventType event_type, CalculatorContext* context,
          GraphProfiler* profiler);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const GraphTrace::EventType event_type_;
    CalculatorContext* const calculator_context_;
    GraphProfiler* const profiler_;
    int64_t start_time_usec_ = 0;
    // The start time was read (profiling or tracing was on at the start).
    bool started_ = false;
  };

 private:
  using PacketInfoList = std::list<std::pair<int64_t, PacketInfo>>;
  using ProfileMap = ShardedMap<std::string, ostrevin::CalculatorProfile>;

  void InitializeInputStreams(const ostrevin::CalculatorGraphConfig::Node& node,
                              int64_t interval_size_usec,
                              int64_t num_intervals,
                              ostrevin::CalculatorProfile* profile);
  std::set<int> GetBackEdgeIds(const ostrevin::CalculatorGraphConfig::Node& node,
                               const tool::TagMap& input_tag_map);
  // The profile of the context's node, its shard locked; dies when
  // Initialize did not enter it.
  ProfileMap::iterator FindProfile(const CalculatorContext& context);
  int64_t AddStreamLatencies(const CalculatorContext& context,
                             int64_t start_time_usec, int64_t end_time_usec,
                             ostrevin::CalculatorProfile* profile);
  int64_t AddInputStreamTimeSamples(const CalculatorContext& context,
                                    int64_t start_time_usec,
                                    ostrevin::CalculatorProfile* profile);
  void AddPacketInfoForOutputPackets(const CalculatorContext& context,
                                     int64_t production_time_usec,
                                     int64_t source_process_start_usec);
  void AddPacketInfo(const TraceEvent& event)
      ABSL_LOCKS_EXCLUDED(profiler_mutex_);
  void AddPacketInfoInternal(const PacketId& packet_id,
                             int64_t production_time_usec,
                             int64_t source_process_start_usec);
  // Writes unless the periodic writer was stopped meanwhile.
  absl::Status WriteProfileLocked(bool periodic)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(write_mutex_);
  void RunPeriodicWriter();

  ostrevin::ProfilerConfig profiler_config_;
  std::atomic<bool> is_initialized_{false};
  std::atomic<bool> is_profiling_{false};
  std::atomic<bool> is_tracing_{false};
  ProfileMap calculator_profiles_;
  ShardedMap<std::string, PacketInfoList> packets_info_;
  mutable absl::Mutex profiler_mutex_;
  std::unique_ptr<GraphTracer> packet_tracer_;
  std::shared_ptr<Clock> clock_;
  std::atomic<bool> is_running_{false};
  // One write at a time: the periodic writer and the final write of Stop.
  absl::Mutex write_mutex_;
  absl::Time previous_log_end_time_ ABSL_GUARDED_BY(write_mutex_) =
      absl::InfinitePast();
  int32_t previous_log_index_ ABSL_GUARDED_BY(write_mutex_) = -1;
  const ValidatedGraphConfig* validated_graph_ = nullptr;
  int64_t interval_size_usec_ = 1000000;
  int64_t num_intervals_ = 1;
};

using ProfilingContext = GraphProfiler;

// Profile histograms: fixed-width intervals, the last one also counting
// every longer sample.
void InitializeTimeHistogram(int64_t interval_size_usec, int64_t num_intervals,
                             ostrevin::TimeHistogram* histogram);
void ResetTimeHistogram(ostrevin::TimeHistogram* histogram);
// Adds end - start; a sample that ends before it starts is dropped.
void AddTimeSample(int64_t start_time_usec, int64_t end_time_usec,
                   ostrevin::TimeHistogram* histogram);

}  // namespace plenthar

#endif  // FRAMEWORK_PROFILER_GRAPH_PROFILER_H_
