// The graph profiler: the idle profiler, histograms, samples and stream
// latencies of calculator calls on hand-made contexts, pause and resume,
// the periodic writer's scheduling, and profile files with their rotation,
// texts and failures.

#include "framework/profiler/graph_profiler.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "base/fresh_process_testing.h"
#include "base/logging_testing.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_base.h"
#include "framework/calculator_context.h"
#include "framework/calculator_context_manager.h"
#include "framework/calculator_state.h"
#include "framework/executor.h"
#include "framework/output_stream_shard.h"
#include "framework/profiler/profiler_resource_util.h"
#include "framework/validated_graph_config.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Stands in as the consumer node's calculator. Its Process() reads and emits nothing despite the
// class name: the tests below put packets into the context by hand, so just the registration and
// the contract matter.
class ProfiledPassThrough : public CalculatorBase {
 public:
  // Loops over the ids instead of naming streams, so the contract fits whatever number of inputs
  // and outputs the node configures and accepts packets of differing types on them.
  static absl::Status GetContract(CalculatorContract* cc) {
    for (CollectionItemId id = cc->Inputs().BeginId();
         id < cc->Inputs().EndId(); ++id) {
      cc->Inputs().Get(id).SetAny();
    }
    for (CollectionItemId id = cc->Outputs().BeginId();
         id < cc->Outputs().EndId(); ++id) {
      cc->Outputs().Get(id).SetAny();
    }
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};
REGISTER_CALCULATOR(ProfiledPassThrough);

// A clock the test moves by hand; sleeping never blocks.
class FakeClock : public Clock {
 public:
  absl::Time TimeNow() override {
    // The count is microseconds since the Unix epoch, the same unit TimeNowUsec() reports, so a
    // value passed to Set() can be compared directly with recorded times.
    return absl::FromUnixMicros(now_usec_.load());
  }
  void Sleep(absl::Duration) override {}
  void SleepUntil(absl::Time) override {}
  void Set(int64_t usec) { now_usec_ = usec; }

 private:
  std::atomic<int64_t> now_usec_{1000000};
};

// Keeps the tasks it is given, to run them when the test says.
class HeldTaskExecutor : public Executor {
 public:
  // Storing the task instead of running it keeps the periodic writer out of the way during a test;
  // the size of `tasks` then tells whether Start() scheduled it.
  void Schedule(std::function<void()> task) override {
    tasks.push_back(std::move(task));
  }
  std::vector<std::function<void()>> tasks;
};

// The process id keeps test processes that run side by side from sharing files. The profiler
// appends a file index and extension to the prefix, as in "rotation_0.binarypb".
std::string TempPrefix(const std::string& name) {
  const char* dir = std::getenv("TEST_TMPDIR");
  return absl::StrCat(dir != nullptr ? dir : "/tmp", "/g1_profiler_",
                      ::getpid(), "_", name, "_");
}

// A graph input "in0" and a looped-back "in1" feed node "consumer", which
// emits "out".
ostrevin::CalculatorGraphConfig ConsumerGraph() {
  ostrevin::CalculatorGraphConfig config;
  config.add_input_stream("in0");
  config.add_input_stream("in1");
  auto* node = config.add_node();
  node->set_name("consumer");
  node->set_calculator("ProfiledPassThrough");
  node->add_input_stream("in0");
  node->add_input_stream("in1");
  node->add_output_stream("out");
  auto* info = node->add_input_stream_info();
  // ":1" is an empty tag with index 1, so the entry refers to the second input stream, in1.
  // Marking it as a back edge is what excludes in1 from the latency samples checked below.
  info->set_tag_index(":1");
  info->set_back_edge(true);
  return config;
}

// Drives the profiler without running a graph: a hand-built state and context play the consumer
// node. A test calls SetUpProfiler(), then Start(), feeds packets with AddGraphInput() and Call(),
// and reads the outcome through Profile() or the written files.
class GraphProfilerTest : public ::testing::Test {
 protected:
  // Must run before any helper that uses context_, which is null until then. A failed ASSERT here
  // leaves just this function, not the calling test. It can run once per fixture, because
  // Initialize() dies on a second call.
  void SetUpProfiler(const ostrevin::ProfilerConfig& profiler_config) {
    ostrevin::CalculatorGraphConfig config = ConsumerGraph();
    *config.mutable_profiler_config() = profiler_config;
    ASSERT_TRUE(validated_.Initialize(config).ok());
    profiler_->SetClock(clock_);
    profiler_->Initialize(validated_);
    // The state gets the node name "consumer", the name under which Initialize() entered the
    // profile. FindProfile() dies for a context whose node was not entered, so this name and the
    // one in ConsumerGraph() must stay equal.
    state_ = std::make_unique<CalculatorState>(
        "consumer", 0, "ProfiledPassThrough", config.node(0), profiler_);
    manager_.Initialize(state_.get(),
                        tool::TagMap::Create({"in0", "in1"}).value(),
                        tool::TagMap::Create({"out"}).value(),
                        /*calculator_run_in_parallel=*/false);
    ASSERT_TRUE(
        manager_.PrepareForRun([](CalculatorContext*) {
                  return absl::OkStatus();
                }).ok());
    context_ = manager_.GetDefaultCalculatorContext();
    // AddGraphInput() passes these same strings as stream ids. The names have to match, because a
    // packet's production record is found again by stream name and timestamp when the consumer
    // takes it.
    context_->Inputs().Get(0).SetName(&input_names_[0]);
    context_->Inputs().Get(1).SetName(&input_names_[1]);
    out_spec_.name = "out";
    context_->Outputs().Get(0).SetSpec(&out_spec_);
  }

  // Runs one call: the given inputs arrive at `start`, the call emits one
  // packet and ends at `end`.
  void Call(GraphTrace::EventType type, int64_t ts, bool in0, bool in1,
            int64_t start, int64_t end) {
    // Gives the context the timestamp of this call; the pop at the end undoes it, so repeated
    // calls do not pile up timestamps.
    context_->PushInputTimestamp(Timestamp(ts));
    if (in0) context_->Inputs().Get(0).AddPacket(MakePacket<int>(1).At(Timestamp(ts)), false);
    if (in1) context_->Inputs().Get(1).AddPacket(MakePacket<int>(2).At(Timestamp(ts)), false);
    clock_->Set(start);
    {
      // The inner block fixes when the scope ends. The constructor reads the clock at `start`, the
      // destructor at `end`, so the measured runtime is end - start.
      GraphProfiler::Scope scope(type, context_, profiler_.get());
      clock_->Set(end);
      // Has to happen before the scope closes, since its destructor is what sees the call's
      // outputs; a packet queued later would be missing from the trace.
      context_->Outputs().Get(0).OutputQueue()->push_back(
          MakePacket<int>(3).At(Timestamp(ts)));
    }
    // Without this the next call would find this call's packet still queued and count it as its
    // own output.
    context_->Outputs().Get(0).OutputQueue()->clear();
    // Empties both inputs, so a later call with in0 or in1 false really has no packet there.
    for (int i = 0; i < 2; ++i) context_->Inputs().Get(i).ClearCurrentPacket();
    context_->PopInputTimestamp();
  }

  // A packet added to graph input `stream` at `usec`.
  void AddGraphInput(int stream, int64_t ts, int64_t usec) {
    // The event itself carries no time, so the clock must be moved before logging: `usec` then
    // becomes the packet's production time and the start of its source.
    clock_->Set(usec);
    // No node id is set, so it keeps the default -1, which marks an event outside any node; the
    // trace test looks for exactly that value.
    profiler_->LogEvent(TraceEvent(GraphTrace::PROCESS)
                            .set_finished(true)
                            .set_input_ts(Timestamp(ts))
                            .set_packet_ts(Timestamp(ts))
                            .set_stream_id(&input_names_[stream]));
  }

  // Returns a copy, so a test must call it again after further calls to see their effect. It uses
  // EXPECT because ASSERT cannot be used in a function that returns a value, hence the fallback
  // for an empty list.
  ostrevin::CalculatorProfile Profile() {
    std::vector<ostrevin::CalculatorProfile> profiles;
    EXPECT_TRUE(profiler_->GetCalculatorProfiles(&profiles).ok());
    EXPECT_EQ(profiles.size(), 1u);
    return profiles.empty() ? ostrevin::CalculatorProfile() : profiles[0];
  }

  // Shared ownership is needed because GraphProfiler derives from enable_shared_from_this and the
  // calculator state is handed the same pointer.
  std::shared_ptr<GraphProfiler> profiler_ = std::make_shared<GraphProfiler>();
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  ValidatedGraphConfig validated_;
  std::unique_ptr<CalculatorState> state_;
  CalculatorContextManager manager_;
  CalculatorContext* context_ = nullptr;
  const std::string input_names_[2] = {"in0", "in1"};
  OutputStreamSpec out_spec_;
};

TEST(TimeHistogramTest, Binning) {
  struct Case {
    int64_t width, intervals, sample, bin;
  };
  // The bin is sample / width, capped at the last one. With width 10 and 3 intervals, 29 gives bin
  // 2, while 30 would give 3 and 999 would give 99, so both land in bin 2. With a single interval
  // everything lands in bin 0.
  const Case cases[] = {
      {10, 3, 0, 0},  {10, 3, 9, 0},   {10, 3, 10, 1}, {10, 3, 29, 2},
      {10, 3, 30, 2}, {10, 3, 999, 2}, {10, 1, 10, 0}, {10, 1, 0, 0},
  };
  for (const Case& c : cases) {
    ostrevin::TimeHistogram h;
    InitializeTimeHistogram(c.width, c.intervals, &h);
    // Starting at 100 rather than 0 shows that the difference counts, not the end time.
    AddTimeSample(100, 100 + c.sample, &h);
    std::vector<int64_t> expected(c.intervals, 0);
    expected[c.bin] = 1;
    EXPECT_EQ(std::vector<int64_t>(h.count().begin(), h.count().end()),
              expected)
        << c.width << "x" << c.intervals << " sample " << c.sample;
    // The total keeps the full length even when the bin was capped: 999 adds 999.
    EXPECT_EQ(h.total_usec(), c.sample);
  }
  // A sample that ends before it starts is dropped; a reset keeps the shape.
  ostrevin::TimeHistogram h;
  InitializeTimeHistogram(10, 2, &h);
  // Would add -1 if it were kept; the total of 15 below, not 14, shows that it was dropped.
  AddTimeSample(5, 4, &h);
  AddTimeSample(0, 15, &h);
  EXPECT_EQ(h.total_usec(), 15);
  ResetTimeHistogram(&h);
  EXPECT_THAT(h.count(), ElementsAre(0, 0));
  // The field is set to zero, not cleared. The difference is visible in the serialized bytes, so a
  // reset histogram still carries its total.
  EXPECT_TRUE(h.has_total_usec());
  EXPECT_EQ(h.total_usec(), 0);
}

TEST_F(GraphProfilerTest, IdleProfilerKeepsEmptyProfiles) {
  std::vector<ostrevin::CalculatorProfile> profiles;
  // Asking before Initialize() gives an error status, unlike a second Initialize() or a null
  // clock, which end the process.
  const absl::Status early = profiler_->GetCalculatorProfiles(&profiles);
  EXPECT_EQ(early.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(early.message()),
              HasSubstr("GetCalculatorProfiles can only be called after "
                        "Initialize()"));

  SetUpProfiler(ostrevin::ProfilerConfig());
  HeldTaskExecutor executor;
  ASSERT_TRUE(profiler_->Start(&executor).ok());
  EXPECT_TRUE(executor.tasks.empty());
  EXPECT_EQ(profiler_->tracer(), nullptr);
  // These calls would leave packet records, an open runtime and a process sample in an enabled
  // profiler; here they must leave no mark.
  AddGraphInput(0, 10, 100);
  Call(GraphTrace::OPEN, 0, false, false, 200, 300);
  Call(GraphTrace::PROCESS, 10, true, false, 400, 500);
  EXPECT_TRUE(profiler_->Stop().ok());

  ostrevin::CalculatorProfile expected;
  expected.set_name("consumer");
  // An unconfigured profiler still shapes the process histogram, with the default single interval
  // of one second.
  InitializeTimeHistogram(1000000, 1, expected.mutable_process_runtime());
  // Comparing bytes is stricter than comparing values: a field that was set to its default, such
  // as an open runtime of 0, would also make the test fail.
  EXPECT_EQ(Profile().SerializeAsString(), expected.SerializeAsString());

  // A death test runs its statement in a child process, so the profiler of this process is
  // unaffected.
  EXPECT_DEATH(profiler_->Initialize(validated_),
               "Cannot initialize the profiler for the same graph multiple "
               "times.");
  EXPECT_DEATH(profiler_->SetClock(nullptr),
               "GraphProfiler::SetClock\\(\\) is called with a nullptr.");
}

TEST_F(GraphProfilerTest, SamplesAndStreamLatencies) {
  ostrevin::ProfilerConfig config;
  config.set_profiling_enabled(true);
  config.set_stream_latency_enabled(true);
  config.set_histogram_interval_usec(1000);
  config.set_histogram_interval_count(3);
  SetUpProfiler(config);
  ASSERT_TRUE(profiler_->Start(nullptr).ok());

  ostrevin::CalculatorProfile profile = Profile();
  // The stream profiles exist before any call because stream latency is enabled; the idle profile
  // above has none.
  ASSERT_EQ(profile.input_stream_profiles_size(), 2);
  EXPECT_EQ(profile.input_stream_profiles(0).name(), "in0");
  EXPECT_FALSE(profile.input_stream_profiles(0).back_edge());
  EXPECT_EQ(profile.input_stream_profiles(1).name(), "in1");
  EXPECT_TRUE(profile.input_stream_profiles(1).back_edge());

  Call(GraphTrace::OPEN, 0, false, false, 10, 60);
  AddGraphInput(0, 10, 100);
  AddGraphInput(1, 10, 150);
  // The runtime is 1400 - 300 = 1100, and 1100 / 1000 gives bin 1. The input latencies end at the
  // call's start: in0 waited 300 - 100 = 200.
  Call(GraphTrace::PROCESS, 10, true, true, 300, 1400);
  profile = Profile();
  EXPECT_EQ(profile.open_runtime_usec(), 50);
  EXPECT_THAT(profile.process_runtime().count(), ElementsAre(0, 1, 0));
  EXPECT_EQ(profile.process_runtime().total_usec(), 1100);
  // in0 waited 200 us; the back edge gets no sample.
  EXPECT_EQ(profile.input_stream_profiles(0).latency().total_usec(), 200);
  EXPECT_THAT(profile.input_stream_profiles(1).latency().count(),
              ElementsAre(0, 0, 0));
  // From the earliest source start (the graph input at 100).
  EXPECT_EQ(profile.process_input_latency().total_usec(), 200);
  // Measured to the end of the call: 1400 - 100 = 1300, that is, the 200 spent waiting plus the
  // 1100 of runtime.
  EXPECT_EQ(profile.process_output_latency().total_usec(), 1300);

  // Paused, calls leave no sample; resumed, they do again.
  profiler_->Pause();
  Call(GraphTrace::CLOSE, 10, false, false, 2000, 2100);
  EXPECT_EQ(Profile().close_runtime_usec(), 0);
  profiler_->Resume();
  Call(GraphTrace::CLOSE, 10, false, false, 2000, 2100);
  EXPECT_EQ(Profile().close_runtime_usec(), 100);

  // Reset() clears histograms but not the plain fields, so the open runtime of 50 is still there
  // afterwards.
  profiler_->Reset();
  profile = Profile();
  EXPECT_EQ(profile.process_runtime().total_usec(), 0);
  EXPECT_THAT(profile.process_runtime().count(), ElementsAre(0, 0, 0));
  EXPECT_EQ(profile.input_stream_profiles(0).latency().total_usec(), 0);
  EXPECT_EQ(profile.open_runtime_usec(), 50);
  EXPECT_TRUE(profiler_->Stop().ok());
}

TEST_F(GraphProfilerTest, MissingPacketInfoAndInvalidTimestampsWarn) {
  ostrevin::ProfilerConfig config;
  config.set_profiling_enabled(true);
  config.set_stream_latency_enabled(true);
  SetUpProfiler(config);
  ASSERT_TRUE(profiler_->Start(nullptr).ok());
  base::testing::ScopedLogCapture capture;
  // More than 100 packets later the oldest information is gone.
  for (int ts = 0; ts < 101; ++ts) AddGraphInput(0, ts, 100);
  // 200 calls without information warn exactly twice.
  for (int i = 0; i < 200; ++i) Call(GraphTrace::PROCESS, 0, true, false, 200, 300);
  // Timestamp 1 is the oldest of the 100 packets still remembered, since adding timestamp 100
  // pushed out timestamp 0. Its latency is 200 - 100 = 100, and the total equals that one sample,
  // so the 200 calls before added nothing.
  Call(GraphTrace::PROCESS, 1, true, false, 200, 300);
  EXPECT_EQ(Profile().input_stream_profiles(0).latency().total_usec(), 100);
  // An unset timestamp cannot identify a packet, so the event is skipped with a warning instead of
  // entering the records.
  profiler_->LogEvent(TraceEvent(GraphTrace::PROCESS)
                          .set_input_ts(Timestamp::Unset())
                          .set_stream_id(&input_names_[0]));
  std::vector<std::string> warnings = capture.Messages(1);
  // Two warnings for the missing packet and one for the unset timestamp, in the order in which
  // they happened.
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0],
            "Expected packet info is missing for: stream_name: in0, "
            "timestamp_usec: 0");
  EXPECT_EQ(warnings[1], warnings[0]);
  EXPECT_EQ(warnings[2],
            absl::StrCat("Skipped adding packet info because the timestamp ",
                         Timestamp::Unset().Value(),
                         " for stream \"in0\" is not valid."));
}

// Parses the whole file as one message even after several writes. Protobuf merges concatenated
// messages by joining their repeated fields, so graph_trace_size() counts the writes in the file.
// A file that cannot be opened fails the expectation and yields an empty profile.
ostrevin::GraphProfile ReadProfileFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  ostrevin::GraphProfile profile;
  EXPECT_TRUE(file.good() && profile.ParseFromString(bytes.str())) << name;
  return profile;
}

TEST_F(GraphProfilerTest, TracedCallsGoToRotatingFiles) {
  const std::string prefix = TempPrefix("rotation");
  ostrevin::ProfilerConfig config;
  config.set_tracing_enabled(true);
  config.set_profiling_enabled(true);
  config.set_trace_log_path(prefix);
  SetUpProfiler(config);
  HeldTaskExecutor executor;
  ASSERT_TRUE(profiler_->Start(&executor).ok());
  EXPECT_EQ(executor.tasks.size(), 1u);

  AddGraphInput(0, 10, 100);
  // The call takes a packet on in1 that was never logged as a graph input, which makes the two
  // input traces differ below.
  Call(GraphTrace::PROCESS, 10, true, true, 300, 400);
  // Write 0 truncates file 0 and carries the configuration.
  clock_->Set(500);
  ASSERT_TRUE(profiler_->WriteProfile().ok());
  ostrevin::GraphProfile first = ReadProfileFile(prefix + "0.binarypb");
  ASSERT_EQ(first.graph_trace_size(), 1);
  const GraphTrace& trace = first.graph_trace(0);
  EXPECT_THAT(trace.calculator_name(), ElementsAre("consumer"));
  EXPECT_EQ(first.config().node(0).name(), "consumer");
  EXPECT_THAT(trace.stream_name(), ElementsAre("", "in0", "in1", "out"));
  // The graph input and the call, which consumed two packets and emitted one.
  ASSERT_EQ(trace.calculator_trace_size(), 2);
  EXPECT_EQ(trace.calculator_trace(0).node_id(), -1);
  const GraphTrace::CalculatorTrace& call = trace.calculator_trace(1);
  EXPECT_EQ(call.node_id(), 0);
  // Trace times count from the first event, the graph input at 100: the call starts at 300 - 100 =
  // 200 and ends at 400 - 100 = 300.
  EXPECT_EQ(call.start_time(), 200);
  EXPECT_EQ(call.finish_time(), 300);
  ASSERT_EQ(call.input_trace_size(), 2);
  EXPECT_EQ(call.input_trace(0).start_time(), 0);  // the graph input event
  // No earlier event tells when in1's packet was produced, so the start time stays unset rather
  // than 0, which would mean the base time itself.
  EXPECT_FALSE(call.input_trace(1).has_start_time());
  EXPECT_EQ(call.output_trace_size(), 1);
  ASSERT_EQ(first.calculator_profiles_size(), 1);
  EXPECT_EQ(first.calculator_profiles(0).process_runtime().total_usec(), 100);

  // While tracing, a window without calls writes nothing and keeps the
  // write number.
  clock_->Set(600);
  ASSERT_TRUE(profiler_->WriteProfile().ok());
  // Still one trace, so the empty window neither appended to the file nor truncated it.
  EXPECT_EQ(ReadProfileFile(prefix + "0.binarypb").graph_trace_size(), 1);

  // Untraced, every write writes: writes 1-9 append to file 0, 10 truncates
  // file 1, 20 truncates file 0 again.
  profiler_->Pause();
  // Starts at 1 because the skipped window used up no number. Ten writes share a file and two
  // files alternate, so the file is (write / 10) % 2: write 9 goes to file 0, 10 to file 1 and 20
  // to file 0.
  for (int write = 1; write <= 20; ++write) {
    clock_->Set(1000 + write);
    ASSERT_TRUE(profiler_->WriteProfile().ok());
    if (write == 9) {
      EXPECT_EQ(ReadProfileFile(prefix + "0.binarypb").graph_trace_size(), 10);
    }
  }
  const ostrevin::GraphProfile file1 = ReadProfileFile(prefix + "1.binarypb");
  EXPECT_EQ(file1.graph_trace_size(), 10);
  // One node means the configuration was written once, by the write that started the file; ten
  // copies would have merged into ten nodes.
  EXPECT_EQ(file1.config().node_size(), 1);
  EXPECT_THAT(file1.graph_trace(0).calculator_name(), ElementsAre("consumer"));
  // Names too are found just in a file's first trace, so the later traces need that one to be
  // read.
  EXPECT_EQ(file1.graph_trace(1).calculator_name_size(), 0);
  const ostrevin::GraphProfile file0 = ReadProfileFile(prefix + "0.binarypb");
  // Write 20 dropped the ten traces of writes 0 to 9, and the file carries its own configuration
  // again.
  EXPECT_EQ(file0.graph_trace_size(), 1);
  EXPECT_TRUE(file0.has_config());

  // The final write of Stop appends write 21 to file 0; the writer task
  // then finds the run over and returns at once.
  ASSERT_TRUE(profiler_->Stop().ok());
  EXPECT_EQ(ReadProfileFile(prefix + "0.binarypb").graph_trace_size(), 2);
  // Runs the held writer after the stop. It must not write, or it would add a third trace behind
  // the final one.
  executor.tasks[0]();
  EXPECT_EQ(ReadProfileFile(prefix + "0.binarypb").graph_trace_size(), 2);
  std::remove((prefix + "0.binarypb").c_str());
  std::remove((prefix + "1.binarypb").c_str());
}

TEST_F(GraphProfilerTest, NoPeriodicWriterForMinusOneInterval) {
  ostrevin::ProfilerConfig config;
  config.set_tracing_enabled(true);
  // An interval of -1 turns off the periodic writer alone; tracing and the final write remain.
  config.set_trace_log_write_interval_usec(-1);
  config.set_trace_log_path("/nonexistent-g1-dir/p_");
  SetUpProfiler(config);
  HeldTaskExecutor executor;
  ASSERT_TRUE(profiler_->Start(&executor).ok());
  EXPECT_TRUE(executor.tasks.empty());
  // The final write still happens, and its failure comes back from Stop.
  const absl::Status stopped = profiler_->Stop();
  EXPECT_EQ(stopped.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(stopped.message()),
              HasSubstr("Could not write binary GraphProfile to: "
                        "/nonexistent-g1-dir/p_0.binarypb"));
}

TEST_F(GraphProfilerTest, TraceLogPathTexts) {
  struct Case {
    bool tracing, writing_disabled;
  };
  // Two different reasons for having no path, tracing off and writing disabled, must give the same
  // error although a path is configured.
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    // A new profiler per case, because each one accepts a single Initialize().
    auto profiler = std::make_shared<GraphProfiler>();
    ostrevin::CalculatorGraphConfig graph = ConsumerGraph();
    graph.mutable_profiler_config()->set_tracing_enabled(c.tracing);
    graph.mutable_profiler_config()->set_trace_log_writing_disabled(
        c.writing_disabled);
    graph.mutable_profiler_config()->set_trace_log_path("/tmp/x_");
    ValidatedGraphConfig validated;
    ASSERT_TRUE(validated.Initialize(graph).ok());
    profiler->Initialize(validated);
    const auto path = profiler->GetTraceLogPath();
    EXPECT_EQ(path.status().code(), absl::StatusCode::kInternal);
    EXPECT_EQ(path.status().message(),
              "Trace log writing is disabled, unable to get trace_log_path.");
    // Only disabled writing skips the path; Stop writes only when tracing.
    EXPECT_EQ(profiler->WriteProfile().ok(), c.writing_disabled);
    // Succeeds in both cases for different reasons: the first does not trace, so Stop() writes
    // nothing; in the second writing is disabled.
    EXPECT_TRUE(profiler->Stop().ok());
  }
}

// Supplies a storage directory, so a repeated lookup of the default directory would have something
// to find; the test uses it to show that no new lookup happens.
class FixedRuntime : public ManagedRuntime {
 public:
  std::optional<std::string> ExternalStorageDirectory() override {
    return "/sdcard";
  }
};

// The missing runtime is remembered for the rest of the process, so this runs
// in a fresh one: a repeated or reordered run would find a runtime set.
TEST_F(GraphProfilerTest, DefaultDirectoryWithoutRuntimeFailsForTheProcess) {
  base::testing::ExpectInFreshProcess([this] {
    ostrevin::ProfilerConfig config;
    // With no trace_log_path set, the final write has to ask for the default directory, which
    // needs the managed runtime.
    config.set_tracing_enabled(true);
    SetUpProfiler(config);
    ASSERT_TRUE(profiler_->Start(nullptr).ok());
    EXPECT_FALSE(HasManagedRuntime());
    const absl::Status stopped = profiler_->Stop();
    EXPECT_EQ(stopped.code(), absl::StatusCode::kInternal);
    EXPECT_THAT(std::string(stopped.message()),
                HasSubstr("The managed runtime is not available"));

    // The failure is kept even after a runtime appears.
    EXPECT_FALSE(SetManagedRuntime(nullptr));
    EXPECT_TRUE(SetManagedRuntime(std::make_shared<FixedRuntime>()));
    // Passing null does not remove the runtime. The result tells whether one is set: false before
    // the previous line, true now.
    EXPECT_TRUE(SetManagedRuntime(nullptr));
    EXPECT_TRUE(HasManagedRuntime());
    EXPECT_EQ(GetDefaultTraceLogDirectory().status().code(),
              absl::StatusCode::kInternal);

    ClassRegistry& registry = ClassRegistry::GetInstance();
    // A key is a class name or "class#method". The map is installed in a process-wide registry, so
    // this part also depends on the fresh process.
    registry.InstallRenamingMap(
        {{"a/B", "x/Y"}, {"a/B#run", "go"}});
    EXPECT_EQ(registry.GetClassName("a/B"), "x/Y");
    EXPECT_EQ(registry.GetClassName("a/C"), "a/C");
    // Looks up "a/B#run" and finds "go"; "a/B#stop" has no entry, so the name comes back
    // unchanged, as "a/C" does for classes.
    EXPECT_EQ(registry.GetMethodName("a/B", "run"), "go");
    EXPECT_EQ(registry.GetMethodName("a/B", "stop"), "stop");
  });
}

TEST(TraceEventTest, DefaultsAndPacketIdentity) {
  TraceEvent event(TraceEvent::PACKET_QUEUED);
  EXPECT_EQ(event.event_time, absl::UnixEpoch());
  EXPECT_FALSE(event.is_finish);
  EXPECT_EQ(event.input_ts, Timestamp::Unset());
  EXPECT_EQ(event.packet_ts, Timestamp::Unset());
  EXPECT_EQ(event.node_id, -1);
  EXPECT_EQ(event.stream_id, nullptr);
  EXPECT_EQ(event.thread_id, 0);
  EXPECT_EQ(event.packet_data_id, 0);

  const Packet empty;
  // An empty packet has no data to identify, so the id stays 0, the same as when it was never set.
  event.set_packet_data_id(&empty);
  EXPECT_EQ(event.packet_data_id, 0);
  const Packet packet = MakePacket<int>(3);
  // At() gives a packet with another timestamp that shares the data. The id follows the data, so
  // the copy matches while `other`, with an equal value in separate storage, does not.
  const Packet copy = packet.At(Timestamp(4));
  const Packet other = MakePacket<int>(3);
  event.set_packet_data_id(&packet);
  // Kept in a variable because the setter calls below overwrite the id in the same event.
  const int64_t id = event.packet_data_id;
  EXPECT_NE(id, 0);
  EXPECT_EQ(event.set_packet_data_id(&copy).packet_data_id, id);
  EXPECT_NE(event.set_packet_data_id(&other).packet_data_id, id);
}

}  // namespace
}  // namespace plenthar
