/*
 * Collects run times and stream latencies per calculator and writes them, with the traced events,
 * to a rotating set of files. Initialize has to come first, since it creates the profile of each
 * node; Start then sets the flags that turn measuring on. A Scope around a calculator call takes
 * the start and end times, and its destructor feeds the histograms and the tracer. Latency travels
 * from node to node through packets_info_, where an output packet's entry carries the start time
 * of its source. A write copies the histograms out and then resets them for the next one.
 */
#include "framework/profiler/graph_profiler.h"

#include <algorithm>
#include <fstream>
#include <ios>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/substitute.h"
#include "base/logging.h"
#include "framework/calculator_context.h"
#include "framework/deps/monotonic_clock.h"
#include "framework/executor.h"
#include "framework/input_stream_shard.h"
#include "framework/output_stream_shard.h"
#include "framework/profiler/profiler_resource_util.h"
#include "framework/tool/name_util.h"
#include "framework/tool/validate_name.h"
#include "framework/validated_graph_config.h"
#include "google/protobuf/io/zero_copy_stream.h"
#include "util/task/ret_check.h"
#include "util/task/status_macros.h"

namespace plenthar {
namespace {

constexpr size_t kMapCapacity = 1000;
constexpr int64_t kDefaultHistogramIntervalSizeUsec = 1000000;
// With one interval all samples share a single bin, so the histogram gives just their number and
// their total time.
constexpr int64_t kDefaultHistogramNumIntervals = 1;
// Packets remembered per stream for the latency of their consumers.
constexpr size_t kMaxPacketsInfoPerStream = 100;
constexpr char kDefaultLogFilePrefix[] = "plenthar_trace_";
constexpr char kProfileFileExtension[] = ".binarypb";
// Two files of ten writes each: once both have been filled, a new write truncates the older file
// when its turn comes, so between 11 and 20 recent writes stay on disk.
constexpr int32_t kDefaultTraceFileCount = 2;
constexpr int32_t kDefaultTraceWritesPerFile = 10;

// A zero-copy output stream over a file stream, through a 1024-byte buffer.
class OstreamStream : public google::protobuf::io::ZeroCopyOutputStream {
 public:
  explicit OstreamStream(std::ostream* out) : out_(out) {}
  // The last block is still in buffer_ when the serializer is done, so it is written here. The
  // stream behind out_ must outlive this object.
  ~OstreamStream() override { WriteBuffer(); }
  // Lends the whole buffer and counts it as used at once; the caller gives back an unused tail
  // through BackUp. The block lent before is written first, because its space is about to be
  // filled again.
  bool Next(void** data, int* size) override {
    WriteBuffer();
    *data = buffer_;
    *size = kBufferSize;
    buffer_used_ = kBufferSize;
    // This reports trouble with earlier blocks only, as the one lent now has yet to be written.
    return out_->good();
  }
  // After Next lends 1024 bytes, BackUp(1000) leaves buffer_used_ at 24, and just those 24 bytes
  // are written by the next flush.
  void BackUp(int count) override { buffer_used_ -= count; }
  int64_t ByteCount() const override { return byte_count_; }

 private:
  static constexpr int kBufferSize = 1024;
  void WriteBuffer() {
    out_->write(buffer_, buffer_used_);
    byte_count_ += buffer_used_;
    buffer_used_ = 0;
  }

  std::ostream* out_;
  char buffer_[kBufferSize];
  int buffer_used_ = 0;
  int64_t byte_count_ = 0;
};

// Names every node of the profile's configuration and lists the names as
// the trace's calculator-name table, so node ids index it.
void AssignNodeNames(ostrevin::GraphProfile* profile) {
  // The profile must already hold a trace, and its configuration must already be copied in.
  ostrevin::GraphTrace* trace = profile->mutable_graph_trace(0);
  trace->clear_calculator_name();
  ostrevin::CalculatorGraphConfig* config = profile->mutable_config();
  // Every name comes from the configuration as it was: a node named early
  // would change the derived names of the nodes that share its calculator.
  std::vector<std::string> names;
  for (int i = 0; i < config->node_size(); ++i) {
    names.push_back(tool::CanonicalNodeName(*config, i));
  }
  // Both lists are filled in configuration order, so entry i of the table is the name of node i.
  for (int i = 0; i < config->node_size(); ++i) {
    config->mutable_node(i)->set_name(names[i]);
    trace->add_calculator_name(names[i]);
  }
}

}  // namespace

// Fixes the number of bins by adding the zero counts up front; AddTimeSample only raises existing
// bins and adds none. The reset at the end also sets the total explicitly to zero.
void InitializeTimeHistogram(int64_t interval_size_usec, int64_t num_intervals,
                             ostrevin::TimeHistogram* histogram) {
  histogram->set_interval_size_usec(interval_size_usec);
  histogram->set_num_intervals(num_intervals);
  histogram->clear_count();
  for (int64_t i = 0; i < num_intervals; ++i) histogram->add_count(0);
  ResetTimeHistogram(histogram);
}

// Leaves the bins and interval settings in place, so the histogram can take samples again without
// a new InitializeTimeHistogram.
void ResetTimeHistogram(ostrevin::TimeHistogram* histogram) {
  histogram->set_total_usec(0);
  for (int i = 0; i < histogram->count_size(); ++i) histogram->set_count(i, 0);
}

// Adds the duration to the total and raises one bin. With three bins of 1000000 usec, a sample of
// 2500000 falls in bin 2, and one of 9000000 would be bin 9 but is held to the last, bin 2.
void AddTimeSample(int64_t start_time_usec, int64_t end_time_usec,
                   ostrevin::TimeHistogram* histogram) {
  // A packet time taken from its timestamp may lie after the clock time.
  if (end_time_usec < start_time_usec) return;
  const int64_t sample = end_time_usec - start_time_usec;
  histogram->set_total_usec(histogram->total_usec() + sample);
  // A histogram without bins still keeps its total; going on would give a bin index of -1.
  if (histogram->count_size() == 0) return;
  const int64_t width = histogram->interval_size_usec();
  // A width of zero would divide by zero, so such a histogram puts its samples in bin 0.
  int64_t bin = width > 0 ? sample / width : 0;
  bin = std::min<int64_t>(bin, histogram->count_size() - 1);
  histogram->set_count(static_cast<int>(bin), histogram->count(bin) + 1);
}

GraphProfiler::GraphProfiler()
    : calculator_profiles_(kMapCapacity),
      packets_info_(kMapCapacity),
      clock_(MonotonicClock::CreateSynchronizedMonotonicClock()) {}

GraphProfiler::~GraphProfiler() = default;

// Copies the profiler settings and creates a profile for each node under the writer lock. A second
// call aborts. The validated graph is kept by pointer and read again when a file is written, so it
// must outlive the profiler's last write.
void GraphProfiler::Initialize(
    const ValidatedGraphConfig& validated_graph_config) {
  absl::WriterMutexLock lock(&profiler_mutex_);
  validated_graph_ = &validated_graph_config;
  CHECK(!is_initialized_)
      << "Cannot initialize the profiler for the same graph multiple times.";
  const ostrevin::CalculatorGraphConfig& config =
      validated_graph_config.Config();
  profiler_config_.CopyFrom(config.profiler_config());
  // Zero and negative settings both fall back to the default, so the bin width and the bin count
  // are at least 1.
  interval_size_usec_ = profiler_config_.histogram_interval_usec() > 0
                            ? profiler_config_.histogram_interval_usec()
                            : kDefaultHistogramIntervalSizeUsec;
  num_intervals_ = profiler_config_.histogram_interval_count() > 0
                       ? profiler_config_.histogram_interval_count()
                       : kDefaultHistogramNumIntervals;
  // The tracer stays null when tracing is off in the configuration, so code that can run in that
  // case has to test the pointer.
  if (profiler_config_.tracing_enabled()) {
    packet_tracer_ = std::make_unique<GraphTracer>(profiler_config_);
  }
  for (int node_id = 0; node_id < config.node_size(); ++node_id) {
    // The canonical name is the key under which FindProfile later looks up a running calculator,
    // so it must equal the NodeName of that calculator's context.
    const std::string name = tool::CanonicalNodeName(config, node_id);
    ostrevin::CalculatorProfile profile;
    profile.set_name(name);
    InitializeTimeHistogram(interval_size_usec_, num_intervals_,
                            profile.mutable_process_runtime());
    // The latency histograms and stream profiles exist from the start only with this setting;
    // AddProcessSample tests the same setting before it fills them.
    if (profiler_config_.stream_latency_enabled()) {
      InitializeTimeHistogram(interval_size_usec_, num_intervals_,
                              profile.mutable_process_input_latency());
      InitializeTimeHistogram(interval_size_usec_, num_intervals_,
                              profile.mutable_process_output_latency());
      InitializeInputStreams(config.node(node_id), interval_size_usec_,
                             num_intervals_, &profile);
    }
    // Two nodes with the same canonical name would mix their samples in one profile, so a
    // duplicate aborts.
    auto inserted = calculator_profiles_.insert({name, std::move(profile)});
    CHECK(inserted.second)
        << absl::Substitute("Calculator \"$0\" has already been added.", name);
  }
  is_initialized_ = true;
}

// Adds one stream profile for each input, in the id order of the tag map.
// AddInputStreamTimeSamples finds a stream's profile by its position alone, so this order must not
// change.
void GraphProfiler::InitializeInputStreams(
    const ostrevin::CalculatorGraphConfig::Node& node,
    int64_t interval_size_usec, int64_t num_intervals,
    ostrevin::CalculatorProfile* profile) {
  auto tag_map_or = tool::TagMap::Create(node.input_stream());
  CHECK(tag_map_or.ok()) << tag_map_or.status();
  const tool::TagMap& tag_map = *tag_map_or.value();
  const std::set<int> back_edge_ids = GetBackEdgeIds(node, tag_map);
  const std::vector<std::string>& names = tag_map.Names();
  for (int id = 0; id < static_cast<int>(names.size()); ++id) {
    ostrevin::StreamProfile* stream = profile->add_input_stream_profiles();
    stream->set_name(names[id]);
    stream->set_back_edge(back_edge_ids.count(id) > 0);
    InitializeTimeHistogram(interval_size_usec, num_intervals,
                            stream->mutable_latency());
  }
}

// Turns the back edges named by tag and index into the ids used for the stream profiles. A node
// without back edges gives an empty set.
std::set<int> GraphProfiler::GetBackEdgeIds(
    const ostrevin::CalculatorGraphConfig::Node& node,
    const tool::TagMap& input_tag_map) {
  std::set<int> back_edge_ids;
  for (const ostrevin::InputStreamInfo& info : node.input_stream_info()) {
    if (!info.back_edge()) continue;
    std::string tag;
    int index = 0;
    CHECK(tool::ParseTagIndex(info.tag_index(), &tag, &index).ok())
        << absl::Substitute("Cannot parse TAG or index for the backedge \"$0\"",
                            info.tag_index());
    // For a tag with two entries, indexes 0 and 1 pass and 2 aborts, so a back edge cannot name an
    // input that the node lacks.
    CHECK(0 <= index && index < input_tag_map.NumEntries(tag))
        << absl::Substitute(
               "The input_stream_info for tag \"$0\" (index $1) does not "
               "match any input_stream.",
               tag, index);
    back_edge_ids.insert(input_tag_map.GetId(tag, index).value());
  }
  return back_edge_ids;
}

// Turns on what the configuration enables and, when traces are to be written, schedules the
// periodic writer. Without an executor, or with an interval of -1 usec, no writer starts; the
// status is still OK, and Stop writes the profile.
absl::Status GraphProfiler::Start(Executor* executor) {
  is_profiling_ = profiler_config_.profiling_enabled();
  is_tracing_ = profiler_config_.tracing_enabled();
  if (is_tracing_ && packet_tracer_ != nullptr &&
      !profiler_config_.trace_log_writing_disabled()) {
    const absl::Duration interval = packet_tracer_->GetTraceLogInterval();
    // The weak pointer yields null instead of failing when no shared pointer owns this object.
    std::shared_ptr<GraphProfiler> self = weak_from_this().lock();
    if (executor != nullptr && interval != absl::Microseconds(-1)) {
      if (self == nullptr) {
        // The writer keeps the profiler alive while it waits; a profiler
        // not owned by a shared pointer gets no writer.
        LOG(ERROR) << "The periodic profile writer needs a shared profiler.";
      } else {
        // Set before the task is scheduled, because RunPeriodicWriter leaves its loop as soon as
        // it finds the flag false.
        is_running_ = true;
        executor->Schedule([self] { self->RunPeriodicWriter(); });
      }
    }
  }
  return absl::OkStatus();
}

// Runs as one long executor task, writing once per interval until Stop clears is_running_. Start
// schedules it only when packet_tracer_ exists, so the pointer is used here without a test.
void GraphProfiler::RunPeriodicWriter() {
  absl::Time next = clock_->TimeNow() + packet_tracer_->GetTraceLogInterval();
  while (is_running_) {
    clock_->SleepUntil(next);
    // The next wake-up is set before the write, so the time spent writing counts towards the
    // interval: at 500 ms, a write of 100 ms leaves about 400 ms of sleep.
    next = clock_->TimeNow() + packet_tracer_->GetTraceLogInterval();
    // Stop may have been called during the sleep. WriteProfileLocked tests the flag once more,
    // since taking the mutex can wait as well.
    if (is_running_) {
      absl::MutexLock lock(&write_mutex_);
      // A failed periodic write is dropped so that the loop goes on to the next interval.
      WriteProfileLocked(/*periodic=*/true).IgnoreError();
    }
  }
}

// Clears the flags before the last write. A periodic writer still waiting for the mutex then skips
// its turn, and the final write takes place even if no new events were traced. An error of that
// write is returned to the caller.
absl::Status GraphProfiler::Stop() {
  is_running_ = false;
  is_profiling_ = false;
  is_tracing_ = false;
  if (profiler_config_.tracing_enabled() &&
      !profiler_config_.trace_log_writing_disabled()) {
    RETURN_IF_ERROR(WriteProfile());
  }
  return absl::OkStatus();
}

void GraphProfiler::Pause() {
  is_profiling_ = false;
  is_tracing_ = false;
}

// The flags come from the configuration and not from their state before Pause, so whatever the
// configuration disables stays off.
void GraphProfiler::Resume() {
  is_profiling_ = profiler_config_.profiling_enabled();
  is_tracing_ = profiler_config_.tracing_enabled();
}

// Clears the histograms but leaves the names and the open and close run times, which are set once
// per call and not summed. It takes the writer lock, so the caller must not hold profiler_mutex_.
void GraphProfiler::Reset() {
  absl::WriterMutexLock lock(&profiler_mutex_);
  for (auto it = calculator_profiles_.begin(); it != calculator_profiles_.end();
       ++it) {
    ostrevin::CalculatorProfile& profile = it->second;
    ResetTimeHistogram(profile.mutable_process_runtime());
    ResetTimeHistogram(profile.mutable_process_input_latency());
    ResetTimeHistogram(profile.mutable_process_output_latency());
    for (ostrevin::StreamProfile& stream :
         *profile.mutable_input_stream_profiles()) {
      ResetTimeHistogram(stream.mutable_latency());
    }
  }
}

// Appends copies of the profiles to the vector and does not clear it first. Before Initialize it
// returns an error and appends nothing.
absl::Status GraphProfiler::GetCalculatorProfiles(
    std::vector<ostrevin::CalculatorProfile>* profiles) const {
  absl::ReaderMutexLock lock(&profiler_mutex_);
  RET_CHECK(is_initialized_)
      << "GetCalculatorProfiles can only be called after Initialize()";
  auto& map = const_cast<ProfileMap&>(calculator_profiles_);
  for (auto it = map.begin(); it != map.end(); ++it) {
    profiles->push_back(it->second);
  }
  return absl::OkStatus();
}

// Called with profiler_mutex_ already held by the method that records the sample. An unknown name
// aborts, since Initialize has entered every node of the graph.
GraphProfiler::ProfileMap::iterator GraphProfiler::FindProfile(
    const CalculatorContext& context) {
  const std::string& name = context.NodeName();
  auto it = calculator_profiles_.find(name);
  CHECK(it != calculator_profiles_.end()) << absl::Substitute(
      "Calculator \"$0\" has not been added during initialization.", name);
  return it;
}

// Stores the duration as a plain value, so a later call replaces it. Packets sent during Open are
// also registered, so that their consumers can find them in packets_info_.
void GraphProfiler::SetOpenRuntime(const CalculatorContext& context,
                                   int64_t start_time_usec,
                                   int64_t end_time_usec) {
  absl::ReaderMutexLock lock(&profiler_mutex_);
  // Tested under the lock, as profiling may have been paused since the Scope looked at the flag.
  if (!is_profiling_) return;
  auto it = FindProfile(context);
  ostrevin::CalculatorProfile* profile = &it->second;
  profile->set_open_runtime_usec(end_time_usec - start_time_usec);
  if (profiler_config_.stream_latency_enabled()) {
    AddStreamLatencies(context, start_time_usec, end_time_usec, profile);
  }
}

void GraphProfiler::SetCloseRuntime(const CalculatorContext& context,
                                    int64_t start_time_usec,
                                    int64_t end_time_usec) {
  absl::ReaderMutexLock lock(&profiler_mutex_);
  if (!is_profiling_) return;
  auto it = FindProfile(context);
  ostrevin::CalculatorProfile* profile = &it->second;
  profile->set_close_runtime_usec(end_time_usec - start_time_usec);
  // Packets sent during Close need their entries too, as they still have consumers to be measured.
  if (profiler_config_.stream_latency_enabled()) {
    AddStreamLatencies(context, start_time_usec, end_time_usec, profile);
  }
}

// Records one Process call. If the source started at 100 and the call ran from 150 to 180, the run
// time is 30, the input latency 50 and the output latency 80.
void GraphProfiler::AddProcessSample(const CalculatorContext& context,
                                     int64_t start_time_usec,
                                     int64_t end_time_usec) {
  absl::ReaderMutexLock lock(&profiler_mutex_);
  if (!is_profiling_) return;
  auto it = FindProfile(context);
  ostrevin::CalculatorProfile* profile = &it->second;
  AddTimeSample(start_time_usec, end_time_usec,
                profile->mutable_process_runtime());
  if (profiler_config_.stream_latency_enabled()) {
    const int64_t source_start = AddStreamLatencies(
        context, start_time_usec, end_time_usec, profile);
    AddTimeSample(source_start, start_time_usec,
                  profile->mutable_process_input_latency());
    AddTimeSample(source_start, end_time_usec,
                  profile->mutable_process_output_latency());
  }
}

// Inputs go first, because they yield the source start time that is then stored with the outputs.
// A source start of 100 is handed on unchanged from node to node, so a node far down the graph
// still measures from 100.
int64_t GraphProfiler::AddStreamLatencies(const CalculatorContext& context,
                                          int64_t start_time_usec,
                                          int64_t end_time_usec,
                                          ostrevin::CalculatorProfile* profile) {
  const int64_t source_start =
      AddInputStreamTimeSamples(context, start_time_usec, profile);
  AddPacketInfoForOutputPackets(context, end_time_usec, source_start);
  return source_start;
}

int64_t GraphProfiler::AddInputStreamTimeSamples(
    const CalculatorContext& context, int64_t start_time_usec,
    ostrevin::CalculatorProfile* profile) {
  // A call for which no input packet is found, such as that of a source node, counts as its own
  // source.
  int64_t source_start = start_time_usec;
  const int64_t input_ts = context.InputTimestamp().Value();
  const InputStreamShardSet& inputs = context.Inputs();
  int index = 0;
  // The index advances even for skipped inputs, which keeps it in step with the stream profiles.
  for (CollectionItemId id = inputs.BeginId(); id < inputs.EndId();
       ++id, ++index) {
    const InputStreamShard& input = inputs.Get(id);
    if (input.Value().IsEmpty()) continue;
    ostrevin::StreamProfile* stream =
        index < profile->input_stream_profiles_size()
            ? profile->mutable_input_stream_profiles(index)
            : nullptr;
    // Back edges count neither for stream latency nor for the source start.
    if (stream == nullptr || stream->back_edge()) continue;
    const PacketInfo* found = nullptr;
    auto info = packets_info_.find(input.Name());
    if (info != packets_info_.end()) {
      const PacketInfoList& list = info->second;
      // Searched from the newest entry, which is where a recent packet lies; if a timestamp was
      // entered twice, the later entry is used.
      for (auto entry = list.rbegin(); entry != list.rend(); ++entry) {
        if (entry->first == input_ts) {
          found = &entry->second;
          break;
        }
      }
    }
    if (found != nullptr) {
      AddTimeSample(found->production_time_usec, start_time_usec,
                    stream->mutable_latency());
      // With several inputs the earliest source wins: starts of 100 and 130 give 100, so the
      // latency covers the oldest input.
      source_start = std::min(source_start, found->source_process_start_usec);
    } else {
      // An entry can be gone because later packets of the same stream pushed it out of the bounded
      // list. The input then adds no sample.
      LOG_EVERY_N(WARNING, 100)
          << "Expected packet info is missing for: "
          << absl::Substitute("stream_name: $0, timestamp_usec: $1",
                              input.Name(), input_ts);
    }
  }
  return source_start;
}

// Reads the packets that the call has left in its output queues, so it must run before those
// queues are emptied. All packets of one call get the same production time, the end of the call.
void GraphProfiler::AddPacketInfoForOutputPackets(
    const CalculatorContext& context, int64_t production_time_usec,
    int64_t source_process_start_usec) {
  // The output queues are read only.
  auto& outputs = const_cast<CalculatorContext&>(context).Outputs();
  for (CollectionItemId id = outputs.BeginId(); id < outputs.EndId(); ++id) {
    OutputStreamShard& output = outputs.Get(id);
    for (const Packet& packet : *output.OutputQueue()) {
      AddPacketInfoInternal({output.Name(), packet.Timestamp().Value()},
                            production_time_usec, source_process_start_usec);
    }
  }
}

// Registers a packet that enters the graph from outside. No calculator came before it, so its
// production time also serves as its source start.
void GraphProfiler::AddPacketInfo(const TraceEvent& event) {
  // Checked again under the lock; the flag alone spares every graph input
  // packet the lock while profiling is off.
  if (!is_profiling_) return;
  absl::ReaderMutexLock lock(&profiler_mutex_);
  if (!is_profiling_ || !profiler_config_.stream_latency_enabled()) return;
  const Timestamp input_ts = event.input_ts;
  // Allocated once and never destroyed, so the reference below stays valid even while the program
  // shuts down.
  static const std::string* const kNoStream = new std::string();
  const std::string& stream_name =
      event.stream_id != nullptr ? *event.stream_id : *kNoStream;
  // Special timestamps outside the normal range do not identify a single packet, so they get no
  // entry.
  if (!input_ts.IsRangeValue()) {
    LOG(WARNING) << absl::Substitute(
        "Skipped adding packet info because the timestamp $0 for stream "
        "\"$1\" is not valid.",
        input_ts.Value(), stream_name);
    return;
  }
  // Using the packet's own timestamp makes latency include the delay before the packet reached the
  // graph. That works only if timestamps and the clock share the same time base.
  const int64_t production_time_usec =
      profiler_config_.packet_timestamp_as_input_time() ? input_ts.Value()
                                                          : TimeNowUsec();
  AddPacketInfoInternal({stream_name, input_ts.Value()}, production_time_usec,
                        production_time_usec);
}

// Adds the entry at the end of its stream's list and drops the oldest ones beyond the limit: the
// 101st packet pushes out the first.
void GraphProfiler::AddPacketInfoInternal(const PacketId& packet_id,
                                          int64_t production_time_usec,
                                          int64_t source_process_start_usec) {
  auto it = packets_info_.find(packet_id.stream_name);
  if (it == packets_info_.end()) {
    // Another thread may have entered the stream meanwhile; insert keeps it.
    it = packets_info_.insert({packet_id.stream_name, PacketInfoList()}).first;
  }
  PacketInfoList& list = it->second;
  list.emplace_back(packet_id.timestamp_usec,
                    PacketInfo{production_time_usec, source_process_start_usec});
  while (list.size() > kMaxPacketsInfoPerStream) list.pop_front();
}

// Passes the event to the tracer, if there is one, and registers graph input packets for latency
// whether or not a tracer exists.
void GraphProfiler::LogEvent(const TraceEvent& event) {
  if (packet_tracer_ != nullptr) {
    TraceEvent stamped = event;
    // GPU events keep the time they came with; the others are stamped now, on a copy, as the event
    // is const.
    if (event.event_type != GraphTrace::GPU_TASK &&
        event.event_type != GraphTrace::GPU_CALIBRATION) {
      stamped.event_time = GetClock()->TimeNow();
    }
    packet_tracer_->LogEvent(stamped);
  }
  // A PROCESS event with node id -1 belongs to no calculator and stands for a packet fed into the
  // graph.
  if (event.event_type == GraphTrace::PROCESS && event.node_id == -1) {
    AddPacketInfo(event);
  }
}

void GraphProfiler::SetClock(const std::shared_ptr<Clock>& clock) {
  absl::WriterMutexLock lock(&profiler_mutex_);
  CHECK(clock != nullptr) << "GraphProfiler::SetClock() is called with a nullptr.";
  // GetClock reads the pointer without the mutex, so the store has to be atomic as well.
  std::atomic_store(&clock_, clock);
}

std::shared_ptr<Clock> GraphProfiler::GetClock() const {
  return std::atomic_load(&clock_);
}

int64_t GraphProfiler::TimeNowUsec() {
  return absl::ToUnixMicros(GetClock()->TimeNow());
}

// Returns a prefix, not a whole file name: WriteProfileLocked adds the file number and the
// extension, as in plenthar_trace_0.binarypb. A configured path is used as it stands, without a
// separator being added.
util::StatusOr<std::string> GraphProfiler::GetTraceLogPath() {
  if (!profiler_config_.tracing_enabled() ||
      profiler_config_.trace_log_writing_disabled()) {
    return absl::InternalError(
        "Trace log writing is disabled, unable to get trace_log_path.");
  }
  if (!profiler_config_.trace_log_path().empty()) {
    return profiler_config_.trace_log_path();
  }
  ASSIGN_OR_RETURN(std::string directory, GetDefaultTraceLogDirectory());
  return absl::StrCat(directory, "/", kDefaultLogFilePrefix);
}

// write_mutex_ keeps the final and periodic writes apart and guards the log index and the end of
// the last window. It is taken before profiler_mutex_, so a caller must not hold the latter.
absl::Status GraphProfiler::WriteProfile() {
  absl::MutexLock lock(&write_mutex_);
  return WriteProfileLocked(/*periodic=*/false);
}

absl::Status GraphProfiler::WriteProfileLocked(bool periodic) {
  // The final write of Stop may have run while this writer waited.
  if (periodic && !is_running_) return absl::OkStatus();
  if (profiler_config_.trace_log_writing_disabled()) return absl::OkStatus();
  ASSIGN_OR_RETURN(const std::string prefix, GetTraceLogPath());
  LOG(INFO) << "trace_log_path: " << prefix;
  // The window ends a little in the past, leaving late events time to arrive. With a delay of
  // 100000 usec, a write at 5.0 s covers events up to 4.9 s, and the rest go to the next write.
  const absl::Time end_time =
      GetClock()->TimeNow() -
      absl::Microseconds(profiler_config_.trace_log_delay_usec());

  ostrevin::GraphProfile profile;
  ostrevin::GraphTrace* trace = profile.add_graph_trace();
  if (packet_tracer_ != nullptr) {
    if (profiler_config_.trace_log_as_events()) {
      packet_tracer_->GetLog(previous_log_end_time_, end_time, trace);
    } else {
      packet_tracer_->GetTrace(previous_log_end_time_, end_time, trace);
    }
  }
  // The next window starts where this one ends, even if nothing is written below.
  previous_log_end_time_ = end_time;
  // While tracing goes on, an empty window is not worth a write.
  if (is_tracing_ && trace->calculator_trace_size() == 0) {
    return absl::OkStatus();
  }

  std::vector<ostrevin::CalculatorProfile> profiles;
  // An error here does not stop the write: the trace is still saved, and the status is returned at
  // the end.
  const absl::Status profiles_status = GetCalculatorProfiles(&profiles);
  for (ostrevin::CalculatorProfile& p : profiles) {
    *profile.add_calculator_profiles() = std::move(p);
  }
  // Each write then holds only the samples since the one before, so merging the writes of a file
  // does not count a sample twice.
  Reset();

  const int32_t writes_per_file = profiler_config_.trace_log_intervals_per_file() > 0
                                      ? profiler_config_.trace_log_intervals_per_file()
                                      : kDefaultTraceWritesPerFile;
  const int32_t file_count = profiler_config_.trace_log_file_count() > 0
                                 ? profiler_config_.trace_log_file_count()
                                 : kDefaultTraceFileCount;
  // Advanced only for writes that get this far, so skipped empty windows do not use up a file's
  // share.
  previous_log_index_ += 1;
  const int32_t log_index = previous_log_index_;
  // With 10 writes per file and 2 files, index 10 starts file 1, indexes 11 to 19 append to it,
  // and index 20 truncates file 0 and starts it again.
  const bool first_in_file = log_index % writes_per_file == 0;
  // Serialized messages appended to one file parse as a single merged message, in which repeated
  // fields add up. The configuration goes into the first write only, or its nodes would be listed
  // again for each write.
  if (first_in_file && validated_graph_ != nullptr) {
    profile.mutable_config()->CopyFrom(validated_graph_->Config());
    AssignNodeNames(&profile);
  }
  const std::string file_name =
      absl::StrCat(prefix, (log_index / writes_per_file) % file_count,
                   kProfileFileExtension);
  std::ofstream file(file_name,
                     std::ios_base::out | std::ios_base::binary |
                         (first_in_file ? std::ios_base::trunc
                                        : std::ios_base::app));
  {
    // The inner block destroys this stream before the file is closed, so that its last block is
    // passed on in time.
    OstreamStream out(&file);
    RET_CHECK(profile.SerializeToZeroCopyStream(&out))
        << "Could not write binary GraphProfile to: " << file_name;
  }
  // The last buffer reaches the file only when the stream is closed.
  file.close();
  // A full disk may show only at the flush or the close, after serialization has reported success.
  RET_CHECK(!file.fail()) << "Could not write binary GraphProfile to: "
                          << file_name;
  return profiles_status;
}

// Takes the start time and logs the input events before the calculator runs. The profiler and the
// context are held as plain pointers and must outlive the scope.
GraphProfiler::Scope::Scope(GraphTrace::EventType event_type,
                            CalculatorContext* context,
                            GraphProfiler* profiler)
    : event_type_(event_type),
      calculator_context_(context),
      profiler_(profiler) {
  if (profiler_ == nullptr) return;
  // Without profiling and tracing the destructor reads no time either; the
  // clock is left alone on the path every packet takes.
  if (!profiler_->is_profiling_ && !profiler_->is_tracing_) return;
  start_time_usec_ = profiler_->TimeNowUsec();
  started_ = true;
  if (profiler_->is_tracing_ && calculator_context_ != nullptr &&
      profiler_->packet_tracer_ != nullptr) {
    profiler_->packet_tracer_->LogInputEvents(
        event_type_, calculator_context_, absl::FromUnixMicros(start_time_usec_));
  }
}

// Reads the flags afresh, since they may have changed during the call, and copies them so that
// both parts below go by the same values. It must run while the context still holds the inputs and
// outputs of the call.
GraphProfiler::Scope::~Scope() {
  if (profiler_ == nullptr || calculator_context_ == nullptr) return;
  const bool profiling = profiler_->is_profiling_;
  const bool tracing = profiler_->is_tracing_;
  if (!profiling && !tracing) return;
  const int64_t end_time_usec = profiler_->TimeNowUsec();
  // A call that began while profiling and tracing were both paused has no
  // start time to sample from.
  if (profiling && started_) {
    const int64_t sample_end_usec = profiler_->TimeNowUsec();
    switch (event_type_) {
      case GraphTrace::OPEN:
        profiler_->SetOpenRuntime(*calculator_context_, start_time_usec_,
                                  sample_end_usec);
        break;
      case GraphTrace::PROCESS:
        profiler_->AddProcessSample(*calculator_context_, start_time_usec_,
                                    sample_end_usec);
        break;
      case GraphTrace::CLOSE:
        profiler_->SetCloseRuntime(*calculator_context_, start_time_usec_,
                                   sample_end_usec);
        break;
      // Other event types have no histogram; they reach the tracer only.
      default:
        break;
    }
  }
  // This needs no start time, so output events are logged even for a call that began during a
  // pause.
  if (tracing && profiler_->packet_tracer_ != nullptr) {
    profiler_->packet_tracer_->LogOutputEvents(
        event_type_, calculator_context_, absl::FromUnixMicros(end_time_usec));
  }
}

}  // namespace plenthar
