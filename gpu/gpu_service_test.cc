/*
 * Checks how GPU nodes are spread over GL contexts and executors, and which GPU timing events a
 * context reports to the profiler. The first part runs real graphs whose nodes record their
 * context and thread in a map guarded by a mutex; the test reads it once the graph is done. The
 * timing part works without a graph: it runs jobs directly on a context tied to a profiler,
 * destroys the context, and then reads the events from the trace buffer. Odd GL and EGL conditions
 * are produced by replacing entries of the GL function table for the length of a scope.
 */
#include "gpu/gpu_service.h"

#include <pthread.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include <GLES2/gl2ext.h>

#include "absl/synchronization/mutex.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_base.h"
#include "framework/calculator_graph.h"
#include "framework/profiler/graph_profiler.h"
#include "framework/validated_graph_config.h"
#include "gmock/gmock.h"
#include "gpu/gl_context_options.pb.h"
#include "gtest/gtest.h"
#include "base/logging_testing.h"
#include "util/task/ret_check.h"

namespace plenthar {
namespace {

using ::ostrevin::CalculatorGraphConfig;
using ::ostrevin::GlContext;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// What each GPU node saw while it ran.
struct Seen {
  // Kept for comparing identity; the checks do not dereference it.
  const GlContext* context = nullptr;
  bool current = false;
  std::string thread;
};
// Guards the map below, because nodes on different contexts run on different threads.
absl::Mutex seen_mutex;
// The resources the test hands to the graph.
GpuResources* test_resources = nullptr;
std::map<std::string, Seen>& SeenByNode() {
  static auto* seen = new std::map<std::string, Seen>();
  return *seen;
}

// Records, under the node's name, the context it was assigned, whether that context was current
// and the name of the running thread.
class GpuNodeBase : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    // Any packet type will do, since Process does not look at the input.
    cc->Inputs().Index(0).SetAny();
    cc->RequestService(kGpuService);
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    // Set by the test before the graph starts; the check below turns a missing pointer into an
    // error status.
    GpuResources* resources = test_resources;
    RET_CHECK(resources != nullptr);
    Seen seen;
    seen.context = resources->gl_context(cc).get();
    // Compares the thread's current context with the one found through the node's key, so an
    // executor bound to the wrong context is caught.
    seen.current = GlContext::GetCurrent().get() == seen.context;
    // Linux thread names take at most 16 bytes with the terminating null; the expected
    // "ostrevin_gl_run" has 15 characters and just fits.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    seen.thread = name;
    absl::MutexLock lock(&seen_mutex);
    SeenByNode()[cc->NodeName()] = seen;
    return absl::OkStatus();
  }
};

class GpuServiceTestUser : public GpuNodeBase {};
REGISTER_CALCULATOR(GpuServiceTestUser);
// A calculator type that gets a context of its own.
class GlSurfaceSinkCalculator : public GpuNodeBase {};
// The registered name is what matters: PrepareGpuNode compares the type with a fixed list that
// contains it.
REGISTER_CALCULATOR(GlSurfaceSinkCalculator);

// All nodes read the same stream "in", so one packet makes them all run. The returned node belongs
// to the config.
CalculatorGraphConfig::Node* AddGpuNode(CalculatorGraphConfig* config,
                                        const std::string& name,
                                        const std::string& type) {
  auto* node = config->add_node();
  node->set_name(name);
  node->set_calculator(type);
  node->add_input_stream("in");
  return node;
}

// Sets the option even when the name is empty, which lets a test tell an empty name from one that
// was not set.
void SetContextName(CalculatorGraphConfig::Node* node,
                    const std::string& name) {
  node->mutable_options()
      ->MutableExtension(ostrevin::GlContextOptions::ext)
      ->set_gl_context_name(name);
}

// Five nodes fall into three contexts: the two named "n", the two sinks, and the ordinary node on
// the shared context.
TEST(GpuResourcesTest, NodesGetContextsAndExecutorsByKey) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    GTEST_SKIP() << "no display: run under a virtual X server";
  }
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  SetContextName(AddGpuNode(&config, "named_a", "GpuServiceTestUser"), "n");
  SetContextName(AddGpuNode(&config, "named_b", "GpuServiceTestUser"), "n");
  AddGpuNode(&config, "sink_plain", "GlSurfaceSinkCalculator");
  // An explicitly empty name has to act like no name, so this node should join sink_plain.
  SetContextName(AddGpuNode(&config, "sink_empty", "GlSurfaceSinkCalculator"),
                 "");
  AddGpuNode(&config, "ordinary", "GpuServiceTestUser");

  auto created = GpuResources::Create();
  ASSERT_TRUE(created.ok()) << created.status();
  // A raw pointer is enough here, because created holds the resources until the test ends.
  test_resources = created->get();
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  // Handed over before StartRun, so the graph uses these resources and the nodes' records can be
  // compared with them.
  ASSERT_TRUE(graph.SetGpuResources(*created).ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  ASSERT_TRUE(graph
                  .AddPacketToInputStream("in",
                                          MakePacket<int>(1).At(Timestamp(0)))
                  .ok());
  // With its input closed, the graph can finish after the one packet, and WaitUntilDone returns.
  ASSERT_TRUE(graph.CloseAllInputStreams().ok());
  ASSERT_TRUE(graph.WaitUntilDone().ok());

  std::shared_ptr<GpuResources> resources = graph.GetGpuResources();
  ASSERT_EQ(resources, *created);
  std::set<std::string> executor_names;
  for (const auto& entry : resources->GetGpuExecutors()) {
    executor_names.insert(entry.first);
  }
  // Four names for three contexts: "__gpu" comes from the constructor and "__gpu_" from preparing
  // the ordinary node, and both lead to the shared context.
  EXPECT_THAT(executor_names,
              UnorderedElementsAre("__gpu", "__gpu_", "__gpu_user:n",
                                   "__gpu_auto:GlSurfaceSinkCalculator"));

  absl::MutexLock lock(&seen_mutex);
  const auto& seen = SeenByNode();
  // One entry per node; fewer would mean that a node did not run.
  ASSERT_EQ(seen.size(), 5u);
  for (const auto& entry : seen) {
    EXPECT_TRUE(entry.second.current) << entry.first;
    EXPECT_EQ(entry.second.thread, "ostrevin_gl_run") << entry.first;
  }
  EXPECT_EQ(seen.at("named_a").context, seen.at("named_b").context);
  EXPECT_EQ(seen.at("sink_plain").context, seen.at("sink_empty").context);
  EXPECT_EQ(seen.at("ordinary").context, resources->gl_context().get());
  std::set<const GlContext*> distinct;
  for (const auto& entry : seen) distinct.insert(entry.second.context);
  EXPECT_EQ(distinct.size(), 3u);
  // Asking by the full key, prefix included, finds the context made during preparation instead of
  // making another.
  EXPECT_EQ(resources->gl_context("user:n").get(),
            seen.at("named_a").context);

  // The older side-packet form wraps the same resources.
  GpuSharedData shared(resources);
  // Equal pointers and equal addresses show that nothing was copied or made anew.
  EXPECT_EQ(shared.gl_context, resources->gl_context());
  EXPECT_EQ(&shared.buffer_pool, &resources->gpu_buffer_pool());
}

// No resources are handed over here, so the graph has to make its own when it starts. This needs
// no display, since the failure is staged.
TEST(GpuResourcesTest, GraphWithGpuNodeDoesNotStartWithoutADisplay) {
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  AddGpuNode(&config, "gpu", "GpuServiceTestUser");
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  // No EGL display: the GPU resources cannot be made.
  ostrevin::GlApi api = ostrevin::PlatformGlApi();
  // A lambda without captures converts to the plain function pointer that the table holds.
  api.egl_get_display = [](EGLNativeDisplayType) { return EGL_NO_DISPLAY; };
  ostrevin::ScopedGlApiForTest no_display(api);
  const absl::Status status = graph.StartRun({});
  // The EGL failure has to come back through StartRun as a status, not stop the process.
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(),
              ::testing::HasSubstr("eglGetDisplay() returned error"));
  EXPECT_EQ(graph.GetGpuResources(), nullptr);
}

// ---- GPU timing ----

class GlTimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      GTEST_SKIP() << "no display: run under a virtual X server";
    }
    CalculatorGraphConfig config;
    config.add_input_stream("in");
    AddGpuNode(&config, "timed", "GpuServiceTestUser");
    config.mutable_profiler_config()->set_tracing_enabled(true);
    // The events are read from memory, so no trace log needs to be written.
    config.mutable_profiler_config()->set_trace_log_writing_disabled(true);
    ASSERT_TRUE(validated_.Initialize(config).ok());
    profiler_ = std::make_shared<GraphProfiler>();
    profiler_->Initialize(validated_);
  }

  // Runs `jobs` GL jobs of node `node_id` on a context timed by the
  // profiler, destroys the context (which retires every timing) and
  // returns the GPU events the profiler received.
  std::vector<TraceEvent> RunTimedJobs(int node_id, int jobs,
                                       bool nested = false) {
    {
      auto context = GlContext::Create(nullptr, true);
      EXPECT_TRUE(context.ok()) << context.status();
      // EXPECT_TRUE does not return, so this keeps the failed result from being dereferenced.
      if (!context.ok()) return {};
      (*context)->SetProfilingContext(profiler_);
      // The jobs use a raw pointer, and the context outlives them: Run hands back each job's
      // status before the block ends.
      GlContext* raw = context->get();
      // Timestamps number the jobs: three jobs carry 100, 101 and 102, which lets a test match
      // starts with finishes.
      for (int i = 0; i < jobs; ++i) {
        EXPECT_TRUE(raw->Run(
                           [raw, nested, node_id] {
                             // Gives the GPU a little work between the start and finish marks.
                             glClear(GL_COLOR_BUFFER_BIT);
                             if (!nested) return absl::OkStatus();
                             // Runs inline: its marks nest in ours.
                             return raw->Run(
                                 [] { return absl::OkStatus(); },
                                 node_id + 1, Timestamp(50));
                           },
                           node_id, Timestamp(100 + i))
                        .ok());
      }
    }
    std::vector<TraceEvent> events;
    // Read after the context is gone, when every pending timing has been retired into the buffer.
    const auto* buffer = profiler_->tracer()->GetTraceBuffer();
    for (auto it = buffer->begin(); it != buffer->end(); ++it) {
      const TraceEvent event = *it;
      if (event.event_type == TraceEvent::GPU_TASK ||
          event.event_type == TraceEvent::GPU_CALIBRATION) {
        events.push_back(event);
      }
    }
    return events;
  }

  ValidatedGraphConfig validated_;
  std::shared_ptr<GraphProfiler> profiler_;
};

// Three jobs with a start and a finish give six task events. Starts of later jobs may come before
// finishes of earlier ones, so the test fixes the order within each kind and within each job, not
// the full sequence.
TEST_F(GlTimingTest, GpuTaskEventsInOrder) {
  std::vector<TraceEvent> events = RunTimedJobs(/*node_id=*/0, 3);
  std::vector<TraceEvent> tasks;
  for (const TraceEvent& e : events) {
    // Calibration events are left out, as their number is not what this test is about.
    if (e.event_type == TraceEvent::GPU_TASK) tasks.push_back(e);
  }
  ASSERT_EQ(tasks.size(), 6u);
  // Each job's start is logged at its finish mark; each finish later, in
  // order of the jobs.
  std::vector<int64_t> starts, finishes;
  for (const TraceEvent& e : tasks) {
    EXPECT_EQ(e.node_id, 0);
    // The infinite past would mean that no real time was filled in.
    EXPECT_NE(e.event_time, absl::InfinitePast());
    (e.is_finish ? finishes : starts).push_back(e.input_ts.Value());
  }
  EXPECT_THAT(starts, ElementsAre(100, 101, 102));
  EXPECT_THAT(finishes, ElementsAre(100, 101, 102));
  EXPECT_FALSE(tasks[0].is_finish);
  // A start is logged before the finish of the same job.
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (!tasks[i].is_finish) continue;
    bool start_before = false;
    // Looks back for a start with the same input timestamp, which is unique to a job here.
    for (size_t j = 0; j < i; ++j) {
      start_before |= !tasks[j].is_finish &&
                      tasks[j].input_ts == tasks[i].input_ts;
    }
    EXPECT_TRUE(start_before) << i;
  }
}

TEST_F(GlTimingTest, DisjointOperationRecalibrates) {
  ostrevin::GlApi api = ostrevin::PlatformGlApi();
  // Answers the disjoint query with 1, meaning that timer results since the last query are
  // unreliable, and passes other queries on.
  api.gl_get_integerv = [](GLenum name, GLint* value) {
    if (name == GL_GPU_DISJOINT_EXT) {
      *value = 1;
      return;
    }
    // Calls GL directly; going through the replaced table would lead back into this lambda.
    glGetIntegerv(name, value);
  };
  ostrevin::ScopedGlApiForTest disjoint(api);
  std::vector<TraceEvent> calibrations;
  for (const TraceEvent& e : RunTimedJobs(/*node_id=*/0, 1)) {
    if (e.event_type == TraceEvent::GPU_CALIBRATION) calibrations.push_back(e);
  }
  // Retiring the one finish found a disjoint operation: one calibration,
  // logged at its start (finished) and at its successful end.
  ASSERT_EQ(calibrations.size(), 2u);
  EXPECT_TRUE(calibrations[0].is_finish);
  EXPECT_FALSE(calibrations[1].is_finish);
  // Less or equal, because both ends may fall on the same clock tick.
  EXPECT_LE(calibrations[0].event_time, calibrations[1].event_time);
}

// One outer job of node 0 runs one inner job of node 1 inline, so four marks are made but three
// events arrive.
TEST_F(GlTimingTest, NestedMarksLogTheMissingStart) {
  // Set up before the jobs run, so that the error logged while timings are retired is caught.
  base::testing::ScopedLogCapture capture;
  std::vector<TraceEvent> events = RunTimedJobs(/*node_id=*/0, 1, true);
  int inner_start = 0, inner_finish = 0, outer_start = 0, outer_finish = 0;
  for (const TraceEvent& e : events) {
    if (e.event_type != TraceEvent::GPU_TASK) continue;
    // The inner job runs as node_id + 1, so node 1 is the inner one; count refers to the one
    // counter that fits the event.
    int& count = e.node_id == 1 ? (e.is_finish ? inner_finish : inner_start)
                                : (e.is_finish ? outer_finish : outer_start);
    ++count;
  }
  // The inner start replaced the outer one; the outer finish found none.
  EXPECT_EQ(inner_start, 1);
  EXPECT_EQ(inner_finish, 1);
  EXPECT_EQ(outer_start, 0);
  EXPECT_EQ(outer_finish, 1);
  // Exactly one message: the inner finish found its start and logs nothing.
  EXPECT_THAT(capture.Messages(google::ERROR),
              ElementsAre("Blocked on start time but time query retrieval "
                          "was unsuccessful."));
}

TEST_F(GlTimingTest, NoEventsForInternalJobsOrWithoutTheExtension) {
  // The jobs still run with node id -1, but they leave neither task nor calibration events.
  EXPECT_TRUE(RunTimedJobs(/*node_id=*/-1, 2).empty());
  // The table is replaced before RunTimedJobs makes its context, so the context sees the altered
  // extension list from the start.
  ostrevin::GlApi api = ostrevin::PlatformGlApi();
  api.gl_get_string = [](GLenum name) -> const GLubyte* {
    if (name == GL_EXTENSIONS) {
      // A well-formed list that lacks GL_EXT_disjoint_timer_query, the extension behind GL timer
      // queries on ES.
      return reinterpret_cast<const GLubyte*>("GL_OES_a GL_EXT_b");
    }
    return glGetString(name);
  };
  ostrevin::ScopedGlApiForTest no_timer(api);
  // Node id 0 would produce events otherwise, so an empty result here comes from the extension
  // alone.
  EXPECT_TRUE(RunTimedJobs(/*node_id=*/0, 2).empty());
}

}  // namespace
}  // namespace plenthar
