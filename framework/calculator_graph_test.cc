// Whole graphs run on real executors: initialisation, executors, services,
// runs and their errors, graph input streams with throttling, outputs and
// destruction.

#include "framework/calculator_graph.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/logging_testing.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_base.h"
#include "framework/deps/cpu_util.h"
#include "framework/graph_gpu_support.h"
#include "framework/status_handler.h"
#include "framework/thread_pool_executor.h"
#include "framework/thread_pool_executor.pb.h"
#include "framework/tool/status_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {

// Reaches the graph's own executors, node numbering and scheduler, for checks that the public
// calls do not offer. It stands in plenthar itself rather than in the unnamed namespace below,
// because a class declared there would be a different type from a
// plenthar::CalculatorGraphTestPeer named in any other file.
class CalculatorGraphTestPeer {
 public:
  // Gives null when the graph holds no default executor, which ThreadCount passes on as -1. The
  // graph keeps its ownership, so the pointer is for comparing and inspecting while the graph
  // lives.
  static Executor* DefaultExecutor(CalculatorGraph* graph) {
    auto iter = graph->executors_.find("");
    return iter == graph->executors_.end() ? nullptr : iter->second.get();
  }
  // Looks up with at(), so a name that is not a graph input stream stops the test instead of
  // adding an entry to the graph's map.
  static int InputNodeId(CalculatorGraph* graph, const std::string& name) {
    return graph->input_node_ids_.at(name);
  }
  // Runs `task` on the next thread that waits in the graph's scheduler (an
  // adder held back by throttling, or a WaitUntil... call).
  static void RunOnNextWaitingThread(CalculatorGraph* graph,
                                     std::function<void()> task) {
    // Tests use the task as a handshake. As it runs on the waiting thread itself, its running
    // proves that this thread has reached the scheduler's wait, which no sleep could prove.
    graph->scheduler_.AddApplicationThreadTask(std::move(task));
  }
};

namespace {

using ::ostrevin::CalculatorGraphConfig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// ---- Test calculators ----

// Copies every input packet to the output of the same index.
class GraphTestPassThrough : public CalculatorBase {
 public:
  // The outputs are looked up with the ids of the inputs, so a node of this type needs an output
  // stream for each input stream, in the same order: {"a", "b"} goes with {"a_out", "b_out"}.
  static absl::Status GetContract(CalculatorContract* cc) {
    for (CollectionItemId id = cc->Inputs().BeginId();
         id < cc->Inputs().EndId(); ++id) {
      cc->Inputs().Get(id).SetAny();
      // Ties the output's type to the input's, so the same calculator carries ints in one graph
      // and another type elsewhere.
      cc->Outputs().Get(id).SetSameAs(&cc->Inputs().Get(id));
    }
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    for (CollectionItemId id = cc->Inputs().BeginId();
         id < cc->Inputs().EndId(); ++id) {
      const Packet& packet = cc->Inputs().Get(id).Value();
      // With several inputs, a timestamp may have a packet on some of them only. In the deadlock
      // test "b" closes without any packet, so each call there finds "b" empty and must forward
      // "a" alone.
      if (!packet.IsEmpty()) cc->Outputs().Get(id).AddPacket(packet);
    }
    return absl::OkStatus();
  }
};
// The configurations name calculators by string, so each test calculator has to be registered
// under its class name before a graph that uses it is initialised.
REGISTER_CALCULATOR(GraphTestPassThrough);

// A gate the blocking calculator waits at: the n-th Process call waits
// until n passes were granted.
class Gate {
 public:
  // The ticket is the running number of this call since the last Reset, and granted_ is a running
  // total too. With two calls inside and Grant(1) given, ticket 1 leaves because 1 >= 1, while
  // ticket 2 waits for the next grant. The call is counted before it blocks, so WaitEntered can
  // report a call that is still held here.
  void Enter() {
    absl::MutexLock lock(&mu_);
    const int ticket = ++entered_;
    // Threads in Enter and in WaitEntered share this one condition variable. Waking a single
    // thread could pick one whose condition is still false and leave the right one asleep.
    changed_.SignalAll();
    while (granted_ < ticket) changed_.Wait(&mu_);
  }
  // Counts entries since the last Reset, including calls that have already left, so WaitEntered(2)
  // means that a second call has begun, not that two are inside. There is no timeout: if the calls
  // never come, the test hangs.
  void WaitEntered(int count) {
    absl::MutexLock lock(&mu_);
    while (entered_ < count) changed_.Wait(&mu_);
  }
  // Grants add up and may be given ahead of the calls they are for. Tests that are finished with
  // blocking grant 1000 at once, so that the calls still to come pass without waiting.
  void Grant(int count) {
    absl::MutexLock lock(&mu_);
    granted_ += count;
    changed_.SignalAll();
  }
  // Call this while no thread is inside the gate. A call still waiting with ticket 3 would need
  // three fresh grants after the counts return to zero, while new calls would be handed the same
  // tickets again.
  void Reset() {
    absl::MutexLock lock(&mu_);
    entered_ = 0;
    granted_ = 0;
  }
  int Entered() {
    absl::MutexLock lock(&mu_);
    return entered_;
  }

 private:
  absl::Mutex mu_;
  absl::CondVar changed_;
  int entered_ = 0;
  int granted_ = 0;
};
// One gate serves the whole process, because the graph creates its calculators itself and a test
// cannot hand them one. Counts therefore carry over from one test to the next unless Reset is
// called. The gate is not destroyed at exit, so no thread can find it gone.
Gate& TheGate() {
  static Gate* gate = new Gate;
  return *gate;
}

// Passes its input through, counting how many of its calls run at once.
std::atomic<int> concurrent_calls{0};
// A high-water mark that only rises, so a test sets it to zero before its runs. The count of
// current calls needs no reset, since each call takes back its own increment.
std::atomic<int> most_concurrent_calls{0};
class GraphTestConcurrencyCounter : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).SetAny();
    cc->Outputs().Index(0).SetSameAs(&cc->Inputs().Index(0));
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    // The increment and the read are one atomic step, so calls that start together get different
    // numbers and the highest of them is the true overlap.
    const int now = ++concurrent_calls;
    int most = most_concurrent_calls.load();
    // Raises the maximum without a lock. A failed exchange reloads `most`: with now 2 and most 1,
    // if another thread stores 3 first, the exchange fails, most becomes 3, and the loop ends
    // since 2 > 3 is false. A plain store would overwrite that 3 with 2.
    while (now > most &&
           !most_concurrent_calls.compare_exchange_weak(most, now)) {
    }
    // Gives other workers a chance to enter while this call is still counted. Without it the calls
    // are so short that they would seldom overlap, and the limit under test would hardly be
    // reached.
    std::this_thread::yield();
    // The count drops while the call is still running, so a call is never counted beyond its own
    // end. The measured overlap can fall short of the real one but cannot exceed it.
    --concurrent_calls;
    cc->Outputs().Index(0).AddPacket(cc->Inputs().Index(0).Value());
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(GraphTestConcurrencyCounter);

// Passes its int input through once the gate lets it.
class GraphTestBlocker : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).Set<int>();
    cc->Outputs().Index(0).Set<int>();
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    // The call waits after the node has taken its packet and before anything is sent. While it is
    // held, that packet no longer fills the input queue and has not reached the output, which is
    // the state the throttling tests build on.
    TheGate().Enter();
    cc->Outputs().Index(0).AddPacket(cc->Inputs().Index(0).Value());
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(GraphTestBlocker);

// Fails every Process call.
class GraphTestFailing : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).SetAny();
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    // The timestamp goes into the message so that a test can tell which packet caused the error:
    // the packet made by IntAt(1) gives "failed at 1".
    return absl::InternalError(
        absl::StrCat("failed at ", cc->InputTimestamp().Value()));
  }
};
REGISTER_CALCULATOR(GraphTestFailing);

// A source that sends 1001 packets of the wrong type, then stops.
class GraphTestBadPacketFlood : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Outputs().Index(0).Set<int>();
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    for (int i = 1; i <= 1001; ++i) {
      // The output is declared as int but gets strings, so the mismatch is met by the stream that
      // carries the packets.
      cc->Outputs().Index(0).AddPacket(
          MakePacket<std::string>(absl::StrCat("bad ", i)).At(Timestamp(i)));
    }
    // Stopping is the normal end of a source, so Process itself reports no failure. An error in
    // the run's status must then have come from the packets sent above.
    return tool::StatusStop();
  }
};
REGISTER_CALCULATOR(GraphTestBadPacketFlood);

// Sets its output side packet to 42 when opened.
class GraphTestSidePacketSetter : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->OutputSidePackets().Index(0).Set<int>();
    return absl::OkStatus();
  }
  // The side packet is set in Open, before any Process call. The node has no inputs and counts as
  // a source, so Process has nothing left to do but stop; returning OK there would keep the source
  // being called.
  absl::Status Open(CalculatorContext* cc) override {
    cc->OutputSidePackets().Index(0).Set(MakePacket<int>(42));
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override {
    return tool::StatusStop();
  }
};
REGISTER_CALCULATOR(GraphTestSidePacketSetter);

// Counts live instances and closes.
std::atomic<int> live_lifetime_calculators{0};
// Kept apart from the live count so that a test can tell an instance that was closed and destroyed
// from one that was destroyed without Close.
std::atomic<int> closed_lifetime_calculators{0};
class GraphTestLifetime : public CalculatorBase {
 public:
  // The constructor and destructor do the counting, so the number covers instances however the
  // graph disposes of them, including after a cancelled run.
  GraphTestLifetime() { ++live_lifetime_calculators; }
  ~GraphTestLifetime() override { --live_lifetime_calculators; }
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).SetAny();
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override {
    return absl::OkStatus();
  }
  absl::Status Close(CalculatorContext*) override {
    ++closed_lifetime_calculators;
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(GraphTestLifetime);

// A source sending the id of the thread it ran on, then stopping.
class GraphTestThreadReporter : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Outputs().Index(0).Set<std::thread::id>();
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    // The id is taken inside Process and travels as an ordinary packet, so the test can compare
    // the executing thread with its own after the run.
    cc->Outputs().Index(0).AddPacket(
        MakePacket<std::thread::id>(std::this_thread::get_id())
            .At(Timestamp(0)));
    return tool::StatusStop();
  }
};
REGISTER_CALCULATOR(GraphTestThreadReporter);

// Sends its input header, as seen when opened, on its output at Open.
class GraphTestHeaderReporter : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).SetAny();
    cc->Outputs().Index(0).Set<std::string>();
    return absl::OkStatus();
  }
  // The header is read here and not in Process, which shows that it is in place before the node
  // opens. A missing header is an empty packet and must be checked for before Get; it is reported
  // as "none". The test sends no packets at all, so the report has to leave from Open.
  absl::Status Open(CalculatorContext* cc) override {
    const Packet& header = cc->Inputs().Index(0).Header();
    cc->Outputs().Index(0).AddPacket(
        MakePacket<std::string>(header.IsEmpty() ? "none"
                                                 : header.Get<std::string>())
            .At(Timestamp::PreStream()));
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override {
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(GraphTestHeaderReporter);

// Asks for the GPU service.
class GraphTestGpuUser : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).SetAny();
    // The request alone makes the graph need GPU support. Process uses nothing of it, so the
    // calculator can be compiled and initialised without any GPU library.
    cc->RequestService(kGpuService);
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override {
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(GraphTestGpuUser);

// Needs the test service; sends one packet.
constexpr GraphServiceBase kNeededService("needed_service");
// The 9 it sends is its own constant and not read from the service packet. The service only has to
// be present for the node to be prepared, so the output shows that the node ran and not what the
// packet held.
class GraphTestServiceUser : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Outputs().Index(0).Set<int>();
    cc->RequestService(kNeededService);
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    cc->Outputs().Index(0).AddPacket(
        MakePacket<int>(9).At(Timestamp(0)));
    return tool::StatusStop();
  }
};
REGISTER_CALCULATOR(GraphTestServiceUser);

// Status handlers: one records what it is told, one fails before the run.
std::vector<std::string>& HandlerCalls() {
  // The handlers are static functions without an object of their own, so what they are told is
  // gathered in this process-wide list. A test clears it before the run it wants to look at.
  static auto* calls = new std::vector<std::string>;
  return *calls;
}
class GraphTestRecordingHandler {
 public:
  static absl::Status FillExpectations(const ostrevin::OstrevinOptions&,
                                       PacketTypeSet*) {
    return absl::OkStatus();
  }
  static absl::Status HandlePreRunStatus(const ostrevin::OstrevinOptions&,
                                         const PacketSet&,
                                         const absl::Status& status) {
    // The status is kept as text, so a run without errors is recorded as "pre:OK" before it starts
    // and "post:OK" after it ends.
    HandlerCalls().push_back(absl::StrCat("pre:", status.ToString()));
    return absl::OkStatus();
  }
  static absl::Status HandleStatus(const ostrevin::OstrevinOptions&,
                                   const PacketSet&,
                                   const absl::Status& status) {
    HandlerCalls().push_back(absl::StrCat("post:", status.ToString()));
    return absl::OkStatus();
  }
};
// The functions are static, so this is name hiding and not overriding. Registering this class
// finds its own HandlePreRunStatus and inherits FillExpectations and HandleStatus, which means
// that its after-run call still lands in HandlerCalls().
class GraphTestFailingHandler : public GraphTestRecordingHandler {
 public:
  static absl::Status HandlePreRunStatus(const ostrevin::OstrevinOptions&,
                                         const PacketSet&,
                                         const absl::Status&) {
    return absl::FailedPreconditionError("not now");
  }
};
// Initialising these constants performs the registration, before the tests start, so that
// configurations can name the handlers by string.
const RegistrationToken kRecordingHandler =
    RegisterStatusHandler<GraphTestRecordingHandler>(
        "GraphTestRecordingHandler");
const RegistrationToken kFailingHandler =
    RegisterStatusHandler<GraphTestFailingHandler>("GraphTestFailingHandler");

// ---- Helpers ----

CalculatorGraphConfig::Node* AddNode(CalculatorGraphConfig* config,
                                     const std::string& calculator,
                                     const std::vector<std::string>& inputs,
                                     const std::vector<std::string>& outputs) {
  // The node belongs to `config`. It is returned so that a caller can set further fields on it,
  // such as set_max_in_flight or an output side packet, and it must not be used once the
  // configuration is gone.
  CalculatorGraphConfig::Node* node = config->add_node();
  node->set_calculator(calculator);
  for (const std::string& input : inputs) node->add_input_stream(input);
  for (const std::string& output : outputs) node->add_output_stream(output);
  return node;
}

// "in" -> n pass-through nodes -> "out".
CalculatorGraphConfig PassThroughChain(int n) {
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  std::string previous = "in";
  for (int i = 0; i < n; ++i) {
    // The last node writes "out" and the others number their streams: with n = 3 the chain is in,
    // s0, s1, out. With n = 0 there would be no "out" to observe.
    const std::string next = i + 1 == n ? "out" : absl::StrCat("s", i);
    AddNode(&config, "GraphTestPassThrough", {previous}, {next});
    previous = next;
  }
  return config;
}

// "in" -> GraphTestBlocker -> "out", queues limited to one packet.
CalculatorGraphConfig BlockerGraph() {
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  // With the calculator held at the gate, one packet is in the call and one fills the queue, so
  // the third packet added is the first to meet throttling.
  config.set_max_queue_size(1);
  AddNode(&config, "GraphTestBlocker", {"in"}, {"out"});
  return config;
}

// Collects the int packets observed on a stream.
class IntCollector {
 public:
  // The callback holds a bare pointer to the collector, which must therefore live until no run can
  // deliver to it any more. It reads the packets with Get<int>, so it fits int streams only.
  std::function<absl::Status(const Packet&)> Callback() {
    return [this](const Packet& packet) {
      absl::MutexLock lock(&mu_);
      values_.push_back(packet.Get<int>());
      timestamps_.push_back(packet.Timestamp().Value());
      return absl::OkStatus();
    };
  }
  // Returns a copy made under the lock, so the result stays valid and unchanged even if packets
  // are still arriving.
  std::vector<int> Values() {
    absl::MutexLock lock(&mu_);
    return values_;
  }
  std::vector<int64_t> Timestamps() {
    absl::MutexLock lock(&mu_);
    return timestamps_;
  }

 private:
  // Observers run on the graph's worker threads while the test reads from its own, so both vectors
  // are touched under this lock.
  absl::Mutex mu_;
  std::vector<int> values_;
  std::vector<int64_t> timestamps_;
};

// Value and timestamp are the same number, so the tests feed rising values within a run. A later
// run on the same graph may start again from 1.
Packet IntAt(int value) { return MakePacket<int>(value).At(Timestamp(value)); }

int ThreadCount(CalculatorGraph* graph) {
  // The cast gives null both for a missing executor and for one of another type. Either becomes
  // -1, which none of the expected pool sizes equals.
  auto* pool = dynamic_cast<ThreadPoolExecutor*>(
      CalculatorGraphTestPeer::DefaultExecutor(graph));
  return pool == nullptr ? -1 : pool->num_threads();
}

// ---- Initialisation ----

TEST(CalculatorGraphTest, InitializeRefusals) {
  {
    CalculatorGraph graph;
    // The second call gets the same valid configuration, so its refusal can only come from the
    // graph being initialised already.
    ASSERT_TRUE(graph.Initialize(PassThroughChain(1)).ok());
    const absl::Status status = graph.Initialize(PassThroughChain(1));
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_THAT(status.message(),
                HasSubstr("CalculatorGraph can be initialized only once."));
  }
  {
    CalculatorGraphConfig config = PassThroughChain(1);
    config.add_input_stream("in");
    CalculatorGraph graph;
    // Validation already refuses the second producer of "in".
    const absl::Status status = graph.Initialize(config);
    EXPECT_FALSE(status.ok());
    EXPECT_THAT(status.message(), HasSubstr("\"in\""));
  }
  {
    // Two nodes with an unknown handler: both failures in one status.
    CalculatorGraphConfig config = PassThroughChain(2);
    // Both nodes name an unknown handler, to show that initialisation goes on after the first
    // failing node and reports each of them.
    for (int i = 0; i < 2; ++i) {
      config.mutable_node(i)
          ->mutable_input_stream_handler()
          ->set_input_stream_handler("NoSuchInputStreamHandler");
    }
    CalculatorGraph graph;
    const absl::Status status = graph.Initialize(config);
    EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
    const std::vector<std::string> lines =
        absl::StrSplit(status.message(), '\n');
    // The combined message has a prefix line and then one line per failed node: 1 + 2 = 3. The
    // code stays kNotFound, which both failures share.
    ASSERT_EQ(lines.size(), 3u) << status;
    EXPECT_EQ(lines[0], "CalculatorGraph::InitializeCalculatorNodes failed: ");
    EXPECT_THAT(lines[1], HasSubstr("NoSuchInputStreamHandler"));
    EXPECT_THAT(lines[2], HasSubstr("NoSuchInputStreamHandler"));
    // Still not initialised.
    EXPECT_EQ(graph.ObserveOutputStream("out", nullptr).code(),
              absl::StatusCode::kInternal);
  }
}

TEST(CalculatorGraphTest, InitializeFromRegisteredConfigurations) {
  CalculatorGraphConfig chain = PassThroughChain(2);
  chain.set_type("GraphTestChain");
  CalculatorGraph graph;
  // The configuration is found by the type set on it above, not by its place in the list. The run
  // that follows shows that a graph built this way works like one initialised directly.
  ASSERT_TRUE(
      graph.Initialize({chain}, {}, {}, "GraphTestChain", nullptr).ok());
  IntCollector collector;
  ASSERT_TRUE(graph.ObserveOutputStream("out", collector.Callback()).ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(4)).ok());
  ASSERT_TRUE(graph.CloseAllInputStreams().ok());
  ASSERT_TRUE(graph.WaitUntilDone().ok());
  EXPECT_THAT(collector.Values(), ElementsAre(4));

  CalculatorGraph unknown;
  EXPECT_FALSE(unknown.Initialize({chain}, {}, {}, "NoSuchGraph", nullptr).ok());
}

TEST(CalculatorGraphTest, OutputsNeedAnInitializedGraphAndAKnownStream) {
  CalculatorGraph graph;
  IntCollector collector;
  absl::Status status = graph.ObserveOutputStream("out", collector.Callback());
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(), HasSubstr("CalculatorGraph is not initialized."));
  // The poller goes through the same check as the observer. It returns a StatusOr, so the refusal
  // arrives as its status and there is no poller to use.
  EXPECT_EQ(graph.AddOutputStreamPoller("out").status().code(),
            absl::StatusCode::kInternal);

  ASSERT_TRUE(graph.Initialize(PassThroughChain(1)).ok());
  status = graph.ObserveOutputStream("missing", collector.Callback());
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(),
            "Unable to attach observer to output stream \"missing\" because "
            "it doesn't exist.");
  EXPECT_EQ(graph.AddOutputStreamPoller("missing").status().message(),
            status.message());
  EXPECT_NE(graph.FindOutputStreamManager("out"), nullptr);
  EXPECT_EQ(graph.FindOutputStreamManager("missing"), nullptr);
}

// The result is the larger of the configured limit and the hint. An unset limit (0) counts as 100.
// Of 5 and 20 the hint wins, while 30 stands against 20. An unlimited graph (-1) stays unlimited
// without a hint but is limited to 20 once a node gives that hint.
TEST(CalculatorGraphTest, QueueLimitFromConfigurationAndHints) {
  struct Case {
    int configured;
    int hint;
    int expected;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, 100}, {-1, 0, -1}, {5, 20, 20}, {-1, 20, 20}, {30, 20, 30}}) {
    CalculatorGraphConfig config = PassThroughChain(2);
    config.set_max_queue_size(c.configured);
    // Only one of the two nodes gives a hint, yet the limit read back is that of the whole graph.
    config.mutable_node(1)->set_buffer_size_hint(c.hint);
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(config).ok());
    EXPECT_EQ(graph.GetMaxInputStreamQueueSize(), c.expected)
        << c.configured << " with hint " << c.hint;
  }
}

TEST(CalculatorGraphTest, GraphInputStreamsNumberedAfterTheNodes) {
  CalculatorGraphConfig config = PassThroughChain(3);
  config.add_input_stream("second");
  AddNode(&config, "GraphTestLifetime", {"second"}, {});
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  // Nodes and graph input streams share one range of ids. The three pass-through nodes and the
  // lifetime node take 0 to 3, so "in" gets 4 and "second" gets 5, in the order the streams were
  // added.
  EXPECT_EQ(CalculatorGraphTestPeer::InputNodeId(&graph, "in"), 4);
  EXPECT_EQ(CalculatorGraphTestPeer::InputNodeId(&graph, "second"), 5);
  EXPECT_TRUE(graph.HasInputStream("second"));
  EXPECT_FALSE(graph.HasInputStream("out"));
}

// ---- Executors ----

TEST(CalculatorGraphTest, DefaultPoolSize) {
  // The expected sizes depend on the machine, so they are worked out from its core count. Unset or
  // -1 gives the smaller of cores and nodes: on 8 cores, 2 nodes get 2 threads and 12 nodes get 8.
  // An explicit 3 is taken as it is, even for 2 nodes.
  const int cores = NumCPUCores();
  struct Case {
    int nodes;
    int num_threads;  // graph-level; 0 leaves it unset
    int expected;
  };
  for (const Case& c : std::vector<Case>{{2, 0, std::min(cores, 2)},
                                         {1, 0, 1},
                                         {12, 0, std::min(cores, 12)},
                                         {2, -1, std::min(cores, 2)},
                                         {2, 3, 3}}) {
    CalculatorGraphConfig config = PassThroughChain(c.nodes);
    config.set_num_threads(c.num_threads);
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(config).ok());
    EXPECT_EQ(ThreadCount(&graph), c.expected) << c.nodes << " nodes";
  }
  // No nodes and no generators.
  CalculatorGraphConfig empty;
  empty.add_input_stream("unused");
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(empty).ok());
  // Zero nodes would give a pool of zero threads by the rule above; the size does not go below
  // one.
  EXPECT_EQ(ThreadCount(&graph), 1);

  CalculatorGraphConfig negative = PassThroughChain(1);
  // Unlike -1, which asks for the automatic size, other negative numbers are handed on and refused
  // by the pool's own option check, whose message is seen here.
  negative.set_num_threads(-2);
  CalculatorGraph refused;
  const absl::Status status = refused.Initialize(negative);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(status.message(),
              HasSubstr("The num_threads field in ThreadPoolExecutorOptions "
                        "should be positive but is -2"));
}

TEST(CalculatorGraphTest, SetExecutorRules) {
  auto pool = std::make_shared<ThreadPoolExecutor>(1);
  CalculatorGraph graph;
  // Covers two fixed reserved names and a name with the reserved "__" prefix. None of these
  // refusals stops the valid call that follows on the same graph.
  for (const char* reserved : {"default", "gpu", "__mine"}) {
    const absl::Status status = graph.SetExecutor(reserved, pool);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(),
              absl::StrCat("\"", reserved, "\" is a reserved executor name."));
  }
  ASSERT_TRUE(graph.SetExecutor("", pool).ok());
  const absl::Status twice = graph.SetExecutor("", pool);
  EXPECT_EQ(twice.code(), absl::StatusCode::kAlreadyExists);
  EXPECT_EQ(twice.message(),
            "SetExecutor must be called only once for the executor \"\"");

  // The given executor is the default one; no pool is made.
  ASSERT_TRUE(graph.Initialize(PassThroughChain(1)).ok());
  // Compares the pointers, because a pool made by the graph itself could also have one thread and
  // would not be told apart by its size.
  EXPECT_EQ(CalculatorGraphTestPeer::DefaultExecutor(&graph), pool.get());
  const absl::Status late = graph.SetExecutor("late", pool);
  EXPECT_EQ(late.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(late.message(),
              HasSubstr("SetExecutor can only be called before Initialize()"));
}

TEST(CalculatorGraphTest, ExecutorEntriesOfTheConfiguration) {
  {
    // A type for a name the application provides.
    CalculatorGraphConfig config = PassThroughChain(1);
    auto* entry = config.add_executor();
    entry->set_name("mine");
    entry->set_type("ThreadPoolExecutor");
    config.mutable_node(0)->set_executor("mine");
    CalculatorGraph graph;
    ASSERT_TRUE(
        graph.SetExecutor("mine", std::make_shared<ThreadPoolExecutor>(1)).ok());
    // The executor given by the application and the type in the entry are two sources for one
    // name. The graph refuses instead of choosing between them.
    const absl::Status status = graph.Initialize(config);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(),
              "ExecutorConfig for \"mine\" has a \"type\" field but is also "
              "provided to the graph with a CalculatorGraph::SetExecutor() "
              "call.");
  }
  {
    // A named entry without a type and no executor given.
    CalculatorGraphConfig config = PassThroughChain(1);
    // An entry with a name and no type promises that the application will provide that executor.
    // No SetExecutor call follows, so initialisation has to fail.
    config.add_executor()->set_name("mine");
    config.mutable_node(0)->set_executor("mine");
    CalculatorGraph graph;
    const absl::Status status = graph.Initialize(config);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(),
              "ExecutorConfig for \"mine\" does not have a \"type\" field. The "
              "executor \"mine\" must be provided to the graph with a "
              "CalculatorGraph::SetExecutor() call.");
  }
  {
    // A registered type makes a named pool that serves its node.
    CalculatorGraphConfig config = PassThroughChain(2);
    auto* entry = config.add_executor();
    entry->set_name("pool4");
    entry->set_type("ThreadPoolExecutor");
    entry->mutable_options()
        ->MutableExtension(ostrevin::ThreadPoolExecutorOptions::ext)
        ->set_num_threads(4);
    // The first node stays on the default pool, so packets pass from one executor to another. They
    // must still come out in order, although the second node's pool has four threads.
    config.mutable_node(1)->set_executor("pool4");
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(config).ok());
    IntCollector collector;
    ASSERT_TRUE(graph.ObserveOutputStream("out", collector.Callback()).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(i)).ok());
    }
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    ASSERT_TRUE(graph.WaitUntilDone().ok());
    EXPECT_THAT(collector.Values(), ElementsAre(1, 2, 3));
  }
}

TEST(CalculatorGraphTest, ApplicationThreadRunsTheNodesInsideTheWait) {
  CalculatorGraphConfig config;
  AddNode(&config, "GraphTestThreadReporter", {}, {"tid"});
  auto* entry = config.add_executor();
  // The entry has a type and no name, which makes it the graph's default executor, so the node
  // needs no executor field.
  entry->set_type("ApplicationThreadExecutor");
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  std::vector<std::thread::id> seen;
  ASSERT_TRUE(graph
                  .ObserveOutputStream("tid",
                                       [&seen](const Packet& packet) {
                                         seen.push_back(
                                             packet.Get<std::thread::id>());
                                         return absl::OkStatus();
                                       })
                  .ok());
  // Run() waits for the end of the run, and with this executor the work is done by the waiting
  // thread. The node therefore reports the id of the thread that runs this test.
  ASSERT_TRUE(graph.Run().ok());
  EXPECT_THAT(seen, ElementsAre(std::this_thread::get_id()));
}

// ---- Services ----

TEST(CalculatorGraphTest, ServicePacketsAndGpuResources) {
  static constexpr GraphServiceBase kTestService("test_service");
  CalculatorGraph graph;
  EXPECT_TRUE(graph.GetServicePacket(kTestService).IsEmpty());
  EXPECT_EQ(graph.GetGpuResources(), nullptr);
  ASSERT_TRUE(graph.SetServicePacket(kTestService, MakePacket<int>(7)).ok());
  // A service packet may be set again, and the later value replaces the earlier: 7 is gone and 8
  // is read back.
  ASSERT_TRUE(graph.SetServicePacket(kTestService, MakePacket<int>(8)).ok());
  EXPECT_EQ(graph.GetServicePacket(kTestService).Get<int>(), 8);

  // Even null counts as configured, since the check asks whether the key is present and not what
  // it holds. The second call therefore fails, unlike the repeated SetServicePacket above.
  ASSERT_TRUE(graph.SetGpuResources(nullptr).ok());
  const absl::Status twice = graph.SetGpuResources(nullptr);
  EXPECT_EQ(twice.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(twice.message(),
              HasSubstr(") !ContainsKey(service_packets_, kGpuService.key) "
                        "The GPU resources have already been configured."));
}

TEST(CalculatorGraphTest, ServicePacketsReachTheNodes) {
  CalculatorGraphConfig config;
  AddNode(&config, "GraphTestServiceUser", {}, {"value"});
  AddNode(&config, "GraphTestServiceUser", {}, {"value2"});
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  // Without the packet both nodes fail to prepare; the run does not start.
  base::testing::ScopedLogCapture capture;
  // Initialize accepted the graph without the service; the lack of it shows when the nodes are
  // prepared for a run. Both nodes report it, which gives the prefix line and two more.
  const absl::Status status = graph.StartRun({});
  EXPECT_FALSE(status.ok());
  const std::vector<std::string> lines = absl::StrSplit(status.message(), '\n');
  ASSERT_EQ(lines.size(), 3u) << status;
  EXPECT_EQ(lines[0], "CalculatorGraph::Run() failed in Run: ");
  EXPECT_THAT(lines[1], HasSubstr("needed_service"));

  // The same graph is used again after the failed start. It needs no second Initialize; the packet
  // set now is picked up by the next run.
  ASSERT_TRUE(graph.SetServicePacket(kNeededService, MakePacket<int>(9)).ok());
  std::vector<int> values;
  ASSERT_TRUE(graph
                  .ObserveOutputStream("value",
                                       [&values](const Packet& packet) {
                                         values.push_back(packet.Get<int>());
                                         return absl::OkStatus();
                                       })
                  .ok());
  ASSERT_TRUE(graph.Run().ok());
  EXPECT_THAT(values, ElementsAre(9));
}

TEST(CalculatorGraphTest, GraphWithGpuNodeDoesNotStartWithoutGpuSupport) {
  // This test links no GPU library.
  ASSERT_EQ(GetGraphGpuSupport(), nullptr);
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  AddNode(&config, "GraphTestGpuUser", {"in"}, {});
  CalculatorGraph graph;
  // Asking for the GPU service is no error by itself. Initialisation succeeds, and the missing
  // support stops the graph only when a run is started.
  ASSERT_TRUE(graph.Initialize(config).ok());
  const absl::Status status = graph.StartRun({});
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_THAT(status.message(), HasSubstr("no GPU support linked in"));
  EXPECT_EQ(graph.GetGpuResources(), nullptr);
}

// ---- Runs ----

TEST(CalculatorGraphTest, RunRefusesGraphInputStreams) {
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(PassThroughChain(1)).ok());
  // Run() would start and then wait by itself, which leaves the caller no moment to feed or close
  // "in". It therefore refuses before it starts anything.
  const absl::Status status = graph.Run();
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(),
              HasSubstr("When using graph input streams, call StartRun() "
                        "instead of Run() so that AddPacketToInputStream() and "
                        "CloseInputStream() can be called."));
  // Nothing was started.
  EXPECT_THAT(graph.WaitUntilDone().message(), HasSubstr("STATE_NOT_STARTED"));
}

TEST(CalculatorGraphTest, CancelEndsTheRunCancelledAndTheNextRunIsClean) {
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(PassThroughChain(2)).ok());
  IntCollector collector;
  ASSERT_TRUE(graph.ObserveOutputStream("out", collector.Callback()).ok());
  graph.Cancel();  // outside a run: nothing
  ASSERT_TRUE(graph.StartRun({}).ok());
  ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(1)).ok());
  graph.Cancel();
  const absl::Status status = graph.WaitUntilDone();
  EXPECT_EQ(status.code(), absl::StatusCode::kCancelled);
  // The status holds the prefix and its line break and nothing after them, since the cancellation
  // brings no text of its own.
  EXPECT_EQ(status.message(), "CalculatorGraph::Run() failed in Run: \n");
  graph.Cancel();  // after the run: nothing

  ASSERT_TRUE(graph.StartRun({}).ok());
  ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(5)).ok());
  ASSERT_TRUE(graph.CloseAllInputStreams().ok());
  EXPECT_TRUE(graph.WaitUntilDone().ok());
  // Only the last value is checked, because packet 1 of the cancelled run may or may not have
  // reached the observer before the cancel took effect.
  EXPECT_EQ(collector.Values().back(), 5);
}

TEST(CalculatorGraphTest, KeepsTheFirstThousandErrors) {
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(PassThroughChain(1)).ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  // Catches what is logged from here on, so that the error beyond the limit can be searched for
  // below.
  base::testing::ScopedLogCapture capture;
  for (int i = 1; i <= 1001; ++i) {
    graph.RecordError(absl::AbortedError(absl::StrCat("error ", i)));
  }
  // Recording marks the run as failed; the next idle point ends it.
  ASSERT_TRUE(graph.CloseAllInputStreams().ok());
  const absl::Status status = graph.WaitUntilDone();
  EXPECT_EQ(status.code(), absl::StatusCode::kAborted);
  const std::vector<std::string> lines = absl::StrSplit(status.message(), '\n');
  ASSERT_EQ(lines.size(), 1001u);  // the prefix and 1000 errors
  EXPECT_EQ(lines[0], "CalculatorGraph::Run() failed in Run: ");
  EXPECT_EQ(lines[1], "error 1");
  EXPECT_EQ(lines[1000], "error 1000");
  int dropped_logged = 0;
  // The error that did not fit in the record must still appear in the log, and exactly once. None
  // of the kept errors contains the text "error 1001", so a match can only be the dropped one.
  for (const std::string& message : capture.Messages(google::ERROR)) {
    if (absl::StrContains(message, "error 1001")) ++dropped_logged;
  }
  EXPECT_EQ(dropped_logged, 1);
}

// Errors met while packets travel between nodes reach the record too.
TEST(CalculatorGraphTest, StreamErrorsAreRecorded) {
  CalculatorGraphConfig config;
  AddNode(&config, "GraphTestBadPacketFlood", {}, {"bad"});
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  const absl::Status status = graph.Run();
  EXPECT_FALSE(status.ok());
  EXPECT_THAT(status.message(), HasSubstr("Packet type mismatch"));
}

TEST(CalculatorGraphTest, StatusHandlersAreToldBeforeAndAfterTheRun) {
  CalculatorGraphConfig config;
  AddNode(&config, "GraphTestSidePacketSetter", {}, {});
  config.mutable_node(0)->add_output_side_packet("answer");
  config.add_status_handler()->set_status_handler("GraphTestRecordingHandler");
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  // The list is shared by the whole process, so calls recorded earlier would otherwise be mixed
  // with those of this run.
  HandlerCalls().clear();
  ASSERT_TRUE(graph.Run().ok());
  EXPECT_THAT(HandlerCalls(), ElementsAre("pre:OK", "post:OK"));

  // The recording handler is still in the configuration, so a handler that succeeds comes before
  // the failing one. A new graph is needed because the first one has been initialised with the
  // shorter configuration.
  config.add_status_handler()->set_status_handler("GraphTestFailingHandler");
  CalculatorGraph failing;
  ASSERT_TRUE(failing.Initialize(config).ok());
  base::testing::ScopedLogCapture capture;
  const absl::Status status = failing.StartRun({});
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  // The message names the handler that refused, through its registered name, so a run stopped
  // before its start can be traced to its cause.
  EXPECT_EQ(status.message(),
            "CalculatorGraph::Run() failed in Run: \n"
            "GraphTestFailingHandler::HandlePreRunStatus failed: not now");
}

TEST(CalculatorGraphTest, OutputSidePackets) {
  CalculatorGraphConfig config;
  AddNode(&config, "GraphTestSidePacketSetter", {}, {})
      ->add_output_side_packet("answer");
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  EXPECT_EQ(graph.GetOutputSidePacket("missing").status().code(),
            absl::StatusCode::kNotFound);
  // The name is known from the configuration, but nothing has set a value yet. That is
  // kUnavailable, while a name that does not exist is kNotFound.
  const util::StatusOr<Packet> before = graph.GetOutputSidePacket("answer");
  EXPECT_EQ(before.status().code(), absl::StatusCode::kUnavailable);
  EXPECT_EQ(before.status().message(),
            "The output side packet \"answer\" is unavailable.");
  ASSERT_TRUE(graph.Run().ok());
  // The value set during the run can still be read after the run has ended.
  const util::StatusOr<Packet> after = graph.GetOutputSidePacket("answer");
  ASSERT_TRUE(after.ok()) << after.status();
  EXPECT_EQ(after.value().Get<int>(), 42);
}

TEST(CalculatorGraphTest, WaitUntilIdleRefusesSourceNodes) {
  CalculatorGraphConfig config;
  AddNode(&config, "GraphTestThreadReporter", {}, {"tid"});
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  // A source produces by itself, so such a graph has no idle point to wait for. The refusal does
  // not end the run, which is why WaitUntilDone still has to be called and succeeds.
  const absl::Status status = graph.WaitUntilIdle();
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "WaitUntilIdle called on a graph with source nodes.");
  EXPECT_TRUE(graph.WaitUntilDone().ok());
}

TEST(CalculatorGraphTest, HeadersReachTheNodesBeforeAnyPacket) {
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  AddNode(&config, "GraphTestHeaderReporter", {"in"}, {"header"});
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  std::vector<std::string> headers;
  ASSERT_TRUE(graph
                  .ObserveOutputStream("header",
                                       [&headers](const Packet& packet) {
                                         headers.push_back(
                                             packet.Get<std::string>());
                                         return absl::OkStatus();
                                       })
                  .ok());
  // The second run on the same graph passes no header. It must report "none", which shows that the
  // header of the first run was not carried over.
  for (const bool with_header : {true, false}) {
    std::map<std::string, Packet> stream_headers;
    if (with_header) {
      stream_headers["in"] = MakePacket<std::string>("the header");
    }
    ASSERT_TRUE(graph.StartRun({}, stream_headers).ok());
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    ASSERT_TRUE(graph.WaitUntilDone().ok());
  }
  EXPECT_THAT(headers, ElementsAre("the header", "none"));
}

// ---- Graph input streams ----

TEST(CalculatorGraphTest, ClosingGraphInputStreams) {
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(PassThroughChain(1)).ok());
  IntCollector collector;
  ASSERT_TRUE(graph.ObserveOutputStream("out", collector.Callback()).ok());

  absl::Status status = graph.CloseInputStream("nope");
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(),
              HasSubstr(") stream CloseInputStream called on input stream "
                        "\"nope\" which is not a graph input stream."));
  status = graph.AddPacketToInputStream("nope", IntAt(1));
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(),
              HasSubstr(") stream AddPacketToInputStream called on input "
                        "stream \"nope\" which is not a graph input stream"));

  ASSERT_TRUE(graph.StartRun({}).ok());
  ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(1)).ok());
  EXPECT_TRUE(graph.CloseInputStream("in").ok());
  // Closing twice is allowed, so a caller need not keep track of what it has closed already.
  EXPECT_TRUE(graph.CloseInputStream("in").ok());
  // A packet for a closed stream is refused, not silently dropped.
  status = graph.AddPacketToInputStream("in", IntAt(2));
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_THAT(status.message(), HasSubstr("\"in\""));
  EXPECT_TRUE(graph.WaitUntilDone().ok());
  EXPECT_THAT(collector.Values(), ElementsAre(1));

  // A graph without graph input streams.
  CalculatorGraphConfig config;
  AddNode(&config, "GraphTestThreadReporter", {}, {"tid"});
  CalculatorGraph no_inputs;
  ASSERT_TRUE(no_inputs.Initialize(config).ok());
  // With nothing to close the call succeeds, even though this graph was never started.
  EXPECT_TRUE(no_inputs.CloseAllInputStreams().ok());
}

TEST(CalculatorGraphTest, UnknownPerStreamQueueLimitFailsTheNextStart) {
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(PassThroughChain(1)).ok());
  // The setter takes any name without an error, and the name is checked when the run starts. A
  // misspelt stream is therefore reported by StartRun and not by the call that caused it.
  EXPECT_TRUE(graph.SetInputStreamMaxQueueSize("nope", 3).ok());
  const absl::Status status = graph.StartRun({});
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(),
              HasSubstr(") stream SetInputStreamMaxQueueSize called on "
                        "\"nope\" which is not a graph input stream."));
}

TEST(CalculatorGraphTest, UnlimitedGraphThrottlesNoNode) {
  CalculatorGraphConfig config = PassThroughChain(1);
  config.set_max_queue_size(-1);
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  // A limit is set on this one stream although the graph itself is unlimited. The loop then asks
  // for node 0 and for id 1, which is the graph input stream "in", as those are numbered after the
  // nodes.
  ASSERT_TRUE(graph.SetInputStreamMaxQueueSize("in", 1).ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  for (int node_id = 0; node_id < 2; ++node_id) {
    EXPECT_FALSE(graph.IsNodeThrottled(node_id));
  }
  ASSERT_TRUE(graph.CloseAllInputStreams().ok());
  ASSERT_TRUE(graph.WaitUntilDone().ok());
}

// Each test starts with call 1 held at the gate and the queue of "in" full, so the next packet
// added meets throttling. Tests then grant passes as they need, end the run themselves and set
// done_, or leave the ending to TearDown.
class ThrottlingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the run starts, as a call already inside the gate would keep a ticket
    // from the old count.
    TheGate().Reset();
    ASSERT_TRUE(graph_.Initialize(BlockerGraph()).ok());
    ASSERT_TRUE(graph_.ObserveOutputStream("out", collector_.Callback()).ok());
    ASSERT_TRUE(graph_.StartRun({}).ok());
    // Packet 1 is taken by the blocked calculator, packet 2 fills its queue.
    ASSERT_TRUE(graph_.AddPacketToInputStream("in", IntAt(1)).ok());
    // Entering the gate proves that packet 1 has left the queue. Packet 2 then finds it empty and
    // is accepted without any wait.
    TheGate().WaitEntered(1);
    ASSERT_TRUE(graph_.AddPacketToInputStream("in", IntAt(2)).ok());
  }
  void TearDown() override {
    // The grants come first because a run cannot end while a call is held at the gate; waiting
    // before granting would hang.
    TheGate().Grant(1000);
    if (!done_) {
      graph_.Cancel();
      graph_.WaitUntilDone().IgnoreError();
    }
  }

  // Tests set this before their own WaitUntilDone. If an assertion on its result then leaves the
  // test early, TearDown does not cancel and wait for a run that is already over.
  bool done_ = false;
  CalculatorGraph graph_;
  // Declared after graph_ and so destroyed before it. The observer points at the collector, so
  // TearDown has to end the run before the members go.
  IntCollector collector_;
};

// What reaches a node's input while it processes its last packet, a packet
// or the end of the stream, is acted on when that call ends: the node looks
// again although its queue was empty when the call began.
TEST(CalculatorGraphTest, InputArrivingDuringACallIsSeenWhenTheCallEnds) {
  for (const bool another_packet : {true, false}) {
    SCOPED_TRACE(another_packet ? "packet" : "end of stream");
    TheGate().Reset();
    CalculatorGraphConfig config = BlockerGraph();
    // While one worker is held at the gate, the other is free to handle what arrives in the
    // meantime.
    config.set_num_threads(2);
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(config).ok());
    IntCollector collector;
    ASSERT_TRUE(graph.ObserveOutputStream("out", collector.Callback()).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(1)).ok());
    TheGate().WaitEntered(1);
    if (another_packet) {
      ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(2)).ok());
    } else {
      ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    }
    TheGate().Grant(1);
    if (another_packet) {
      // A second entry shows that the node looked at its queue again. If the packet had been
      // missed, the test would stay here, since nothing else is added or closed that could wake
      // the node.
      TheGate().WaitEntered(2);
      TheGate().Grant(1);
      ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    }
    ASSERT_TRUE(graph.WaitUntilDone().ok());
    if (another_packet) {
      EXPECT_THAT(collector.Values(), ElementsAre(1, 2));
    } else {
      EXPECT_THAT(collector.Values(), ElementsAre(1));
    }
  }
}

TEST_F(ThrottlingTest, BlockedAdderIsReleasedWhenTheQueueDrains) {
  std::atomic<bool> added{false};
  // A plain variable written by the other thread. It may be read only after join(), which orders
  // the write before the read; the flag `added` is atomic because it is read earlier.
  absl::Status add_status;
  std::thread adder([&] {
    add_status = graph_.AddPacketToInputStream("in", IntAt(3));
    added = true;
  });
  // The calculator is still blocked on packet 1, the queue still full.
  EXPECT_FALSE(added);
  // One pass for each of the packets 1, 2 and 3. With only two, packet 3 would be accepted but
  // stay held at the gate, and the wait for the end of the run would hang.
  TheGate().Grant(3);
  adder.join();
  EXPECT_TRUE(add_status.ok()) << add_status;
  ASSERT_TRUE(graph_.CloseAllInputStreams().ok());
  done_ = true;
  ASSERT_TRUE(graph_.WaitUntilDone().ok());
  EXPECT_THAT(collector_.Values(), ElementsAre(1, 2, 3));
}

TEST_F(ThrottlingTest, RejectModeRefusesAtOnce) {
  graph_.SetGraphInputStreamAddMode(CalculatorGraph::REJECT_IF_THROTTLED);
  EXPECT_EQ(graph_.GetGraphInputStreamAddMode(),
            CalculatorGraph::REJECT_IF_THROTTLED);
  // Called on the test's own thread: had it waited instead of refusing, nobody would be left to
  // grant the passes.
  const absl::Status status = graph_.AddPacketToInputStream("in", IntAt(3));
  EXPECT_EQ(status.code(), absl::StatusCode::kUnavailable);
  EXPECT_EQ(status.message(), "Graph is throttled.");
  // Two passes are enough, since the refused packet never entered the queue.
  TheGate().Grant(2);
  ASSERT_TRUE(graph_.CloseAllInputStreams().ok());
  done_ = true;
  ASSERT_TRUE(graph_.WaitUntilDone().ok());
  EXPECT_THAT(collector_.Values(), ElementsAre(1, 2));
}

TEST_F(ThrottlingTest, WaitingAdderReturnsOnceTheRunHasEnded) {
  // The run is cancelled only once the adder is known to wait: the task
  // runs on the first thread that waits in the scheduler, and nothing but
  // the adder waits there before the cancel.
  absl::Notification adder_waits;
  std::atomic<std::thread::id> waiting_thread{};
  CalculatorGraphTestPeer::RunOnNextWaitingThread(&graph_, [&] {
    waiting_thread = std::this_thread::get_id();
    adder_waits.Notify();
  });
  absl::Status add_status;
  std::thread adder(
      [&] { add_status = graph_.AddPacketToInputStream("in", IntAt(3)); });
  ASSERT_TRUE(adder_waits.WaitForNotificationWithTimeout(absl::Minutes(5)));
  // Compared before join(), because a joined thread object no longer holds its id.
  EXPECT_EQ(waiting_thread.load(), adder.get_id());
  // The cancel has to come before the grants. With the gate opened first, the queue could drain
  // and packet 3 could be accepted, and the test would no longer show an adder released by the end
  // of the run.
  graph_.Cancel();
  TheGate().Grant(1000);
  done_ = true;
  EXPECT_EQ(graph_.WaitUntilDone().code(), absl::StatusCode::kCancelled);
  adder.join();
  // The adder gets the run's error, or, when it resumes after the run was
  // cleaned up, the closed stream's; its packet goes nowhere.
  EXPECT_THAT(add_status.code(),
              ::testing::AnyOf(absl::StatusCode::kCancelled,
                               absl::StatusCode::kFailedPrecondition))
      << add_status;
  EXPECT_THAT(collector_.Values(), ::testing::Not(::testing::Contains(3)));
}

// An adder waiting at the queue limit is woken once the queue is down to
// half the limit, not at the first packet taken (it would fill the queue
// again and wait once per packet); nothing else wakes it while the node
// taking the stream is busy.
TEST(CalculatorGraphThrottlingTest, AdderAtTheLimitIsWokenOnceHalfTheQueueDrained) {
  TheGate().Reset();
  CalculatorGraphConfig config = BlockerGraph();
  config.set_max_queue_size(6);
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  IntCollector collector;
  ASSERT_TRUE(graph.ObserveOutputStream("out", collector.Callback()).ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(1)).ok());
  TheGate().WaitEntered(1);
  // Packet 1 is in the held call, so these six packets fill the queue up to its limit of 6 without
  // waiting. Packet 8 is then the first that has to wait.
  for (int i = 2; i <= 7; ++i) ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(i)).ok());
  // Packets 2..7 fill the queue. The first thread to wait in the
  // scheduler, the adder, reports that it waits.
  absl::Notification adder_waits;
  CalculatorGraphTestPeer::RunOnNextWaitingThread(&graph, [&] { adder_waits.Notify(); });
  // Stays -1 until the adder has returned, and then holds the number of calls that had entered the
  // gate by that moment.
  std::atomic<int> taken_when_woken{-1};
  absl::Status add_status;
  std::thread adder([&] {
    add_status = graph.AddPacketToInputStream("in", IntAt(8));
    taken_when_woken = TheGate().Entered();
  });
  ASSERT_TRUE(adder_waits.WaitForNotificationWithTimeout(absl::Minutes(5)));
  // One packet at a time: the queue holds 5, 4, then 3 of its 6.
  for (int taken = 2; taken <= 4; ++taken) {
    // Each grant ends one call and lets the next packet be taken. At taken = 2 the queue holds 7 -
    // 2 = 5, at 3 it holds 4, and at 4 it holds 3, which is half of 6. The check for an early
    // wake-up is therefore made for the first two steps only.
    TheGate().Grant(1);
    TheGate().WaitEntered(taken);
    if (taken < 4) {
      // Gives an adder that was woken too early the time to return and show itself. The pause
      // cannot make a correct run fail, as a properly waiting adder leaves the value at -1 however
      // long it lasts.
      absl::SleepFor(absl::Milliseconds(20));
      EXPECT_EQ(taken_when_woken.load(), -1) << "woken with " << 7 - taken << " queued";
    }
  }
  adder.join();
  EXPECT_TRUE(add_status.ok()) << add_status;
  // Woken at the removal of packet 4 (3 left queued), which comes before
  // its Process call enters the gate.
  EXPECT_GE(taken_when_woken.load(), 3);
  TheGate().Grant(1000);
  ASSERT_TRUE(graph.CloseAllInputStreams().ok());
  ASSERT_TRUE(graph.WaitUntilDone().ok());
  EXPECT_THAT(collector.Values(), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
}

// A waiting adder whose queue stops draining above half the limit (its
// node waits for another stream) is woken when that node stops, even while
// another node keeps the graph busy.
TEST(CalculatorGraphThrottlingTest, AdderIsWokenWhenTheNodeTakingItsStreamStops) {
  TheGate().Reset();
  CalculatorGraphConfig config;
  config.add_input_stream("a");
  config.add_input_stream("b");
  config.add_input_stream("c");
  // Half of this limit is 2. One packet taken from the full queue leaves 3, which is above the
  // half, so the wake-up at the half mark does not come.
  config.set_max_queue_size(4);
  AddNode(&config, "GraphTestPassThrough", {"a", "b"}, {"a_out", "b_out"});
  // This node is held at the gate and keeps the graph from becoming idle. A wake-up seen below can
  // then not be owed to the handling of an idle, throttled graph.
  AddNode(&config, "GraphTestBlocker", {"c"}, {"c_out"});
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  IntCollector collector;
  ASSERT_TRUE(graph.ObserveOutputStream("a_out", collector.Callback()).ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  // The blocker holds the graph busy.
  ASSERT_TRUE(graph.AddPacketToInputStream("c", IntAt(1)).ok());
  TheGate().WaitEntered(1);
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(graph.AddPacketToInputStream("a", IntAt(i)).ok());
  absl::Notification adder_waits, added;
  CalculatorGraphTestPeer::RunOnNextWaitingThread(&graph, [&] { adder_waits.Notify(); });
  absl::Status add_status;
  std::thread adder([&] {
    add_status = graph.AddPacketToInputStream("a", IntAt(5));
    added.Notify();
  });
  ASSERT_TRUE(adder_waits.WaitForNotificationWithTimeout(absl::Minutes(5)));
  // The node takes a@1 with b@1 (3 of 4 left queued) and waits for b.
  ASSERT_TRUE(graph.AddPacketToInputStream("b", IntAt(1)).ok());
  // The result is taken before the gate is opened, since the grants would let the graph become
  // idle and wake the adder in another way. It is checked without ending the test, so that the
  // adder is still released and joined.
  const bool woken = added.WaitForNotificationWithTimeout(absl::Seconds(60));
  EXPECT_TRUE(woken);
  TheGate().Grant(1000);
  adder.join();
  EXPECT_TRUE(add_status.ok()) << add_status;
  ASSERT_TRUE(graph.CloseAllInputStreams().ok());
  ASSERT_TRUE(graph.WaitUntilDone().ok());
  // Packets 2 to 5 of "a" had no partner on "b". Closing the streams settles that "b" brings
  // nothing more, so the node forwards them alone.
  EXPECT_THAT(collector.Values(), ElementsAre(1, 2, 3, 4, 5));
}

TEST(CalculatorGraphTest, AdderGetsTheErrorsOfTheRunAtOnce) {
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  AddNode(&config, "GraphTestFailing", {"in"}, {});
  for (const auto mode : {CalculatorGraph::WAIT_WHILE_THROTTLED,
                          CalculatorGraph::REJECT_IF_THROTTLED}) {
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(config).ok());
    graph.SetGraphInputStreamAddMode(mode);
    ASSERT_TRUE(graph.StartRun({}).ok());
    ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(1)).ok());
    // Waiting for the idle point makes sure that the failure of packet 1 is on record before the
    // next packet is added. Without it that packet might still be accepted.
    EXPECT_FALSE(graph.WaitUntilIdle().ok());
    const absl::Status status = graph.AddPacketToInputStream("in", IntAt(2));
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    EXPECT_THAT(std::string(status.message()), StartsWith("Graph has errors: \n"));
    EXPECT_THAT(status.message(), HasSubstr("failed at 1"));
    // Handing the errors to the adder does not use them up: the run still has to be waited for,
    // and it returns the same code.
    EXPECT_EQ(graph.WaitUntilDone().code(), absl::StatusCode::kInternal);
  }
}

// Two graph inputs joined by one node: while "b" gets nothing, "a" fills
// the node's queue and nothing in the graph can drain it.
CalculatorGraphConfig JoinGraph(bool fail_on_deadlock) {
  CalculatorGraphConfig config;
  config.add_input_stream("a");
  config.add_input_stream("b");
  // With a limit of 1 the first packet on "a" fills the queue, and the second already finds the
  // graph idle and throttled.
  config.set_max_queue_size(1);
  config.set_fail_on_deadlock(fail_on_deadlock);
  AddNode(&config, "GraphTestPassThrough", {"a", "b"}, {"out_a", "out_b"});
  return config;
}

TEST(CalculatorGraphTest, DeadlockIsResolvedByGrowingTheFullQueue) {
  // Every packet after the first grows the queue by one. The warning comes
  // at the first and then every 100th resolution of the process, so 100
  // resolutions show it at least once.
  constexpr int kPackets = 101;
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(JoinGraph(false)).ok());
  IntCollector collector;
  ASSERT_TRUE(graph.ObserveOutputStream("out_a", collector.Callback()).ok());
  base::testing::ScopedLogCapture capture;
  ASSERT_TRUE(graph.StartRun({}).ok());
  for (int i = 1; i <= kPackets; ++i) {
    ASSERT_TRUE(graph.AddPacketToInputStream("a", IntAt(i)).ok());
  }
  ASSERT_TRUE(graph.CloseAllInputStreams().ok());
  ASSERT_TRUE(graph.WaitUntilDone().ok());
  EXPECT_EQ(collector.Values().size(), static_cast<size_t>(kPackets));
  std::vector<int> grown_to;
  for (const std::string& message : capture.Messages(google::WARNING)) {
    int size = 0;
    // sscanf returns 1 as soon as the number is read and does not tell whether the text behind it
    // matched. The end of the message is therefore checked separately.
    if (std::sscanf(message.c_str(),
                    "Resolved a deadlock by increasing max_queue_size of "
                    "input stream: a to: %d. ",
                    &size) == 1 &&
        absl::EndsWith(message,
                       ". Consider increasing max_queue_size for better "
                       "performance.")) {
      grown_to.push_back(size);
    }
  }
  ASSERT_FALSE(grown_to.empty());
  for (int size : grown_to) {
    // The limit starts at 1 and grows by one at a time, so the smallest size reported can be 2.
    // With 101 packets it cannot pass 102. Which sizes appear depends on how many resolutions
    // earlier tests have used of the hundred between two warnings.
    EXPECT_GE(size, 2);
    EXPECT_LE(size, kPackets + 1);
  }
}

TEST(CalculatorGraphTest, DeadlockEndsTheRunWhenAskedTo) {
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(JoinGraph(true)).ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  ASSERT_TRUE(graph.AddPacketToInputStream("a", IntAt(1)).ok());
  // The full queue makes this call wait, and since "b" gets nothing, no node can drain it. The
  // call returns with the deadlock's error instead of waiting for ever.
  const absl::Status add_status = graph.AddPacketToInputStream("a", IntAt(2));
  EXPECT_EQ(add_status.code(), absl::StatusCode::kUnavailable);
  const absl::Status status = graph.WaitUntilDone();
  EXPECT_EQ(status.code(), absl::StatusCode::kUnavailable);
  EXPECT_THAT(status.message(),
              HasSubstr("Detected a deadlock due to input throttling for: "
                        "\"a\". All calculators are idle while packet sources "
                        "remain active and throttled.  Consider adjusting "
                        "\"max_queue_size\" or \"resolve_deadlock\"."));
}

TEST(CalculatorGraphTest, FullPollerQueueIsNeverGrown) {
  // On the application thread nothing runs outside the graph's waits, so
  // every step below is reached in a known state.
  CalculatorGraphConfig config = PassThroughChain(1);
  config.add_executor()->set_type("ApplicationThreadExecutor");
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  util::StatusOr<OutputStreamPoller> poller =
      graph.AddOutputStreamPoller("out");
  ASSERT_TRUE(poller.ok());
  poller.value().SetMaxQueueSize(1);
  // Refusing instead of waiting is needed here: the poller is read by this same thread, so a
  // waiting add could not be released by a later Next.
  graph.SetGraphInputStreamAddMode(CalculatorGraph::REJECT_IF_THROTTLED);
  ASSERT_TRUE(graph.StartRun({}).ok());
  ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(1)).ok());
  ASSERT_TRUE(graph.WaitUntilIdle().ok());
  // The poller's full queue throttles "in"; resolution leaves it alone.
  EXPECT_FALSE(graph.UnthrottleSources());
  EXPECT_EQ(graph.AddPacketToInputStream("in", IntAt(2)).message(),
            "Graph is throttled.");
  Packet packet;
  // Taking the packet empties the poller's queue, which lifts the throttling, so the add that was
  // refused just before is now accepted.
  ASSERT_TRUE(poller.value().Next(&packet));
  EXPECT_EQ(packet.Get<int>(), 1);
  EXPECT_TRUE(graph.AddPacketToInputStream("in", IntAt(2)).ok());
  ASSERT_TRUE(graph.CloseAllInputStreams().ok());
  ASSERT_TRUE(graph.WaitUntilDone().ok());
}

TEST(CalculatorGraphTest, PausedRunDeliversOnResume) {
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(PassThroughChain(2)).ok());
  IntCollector collector;
  ASSERT_TRUE(graph.ObserveOutputStream("out", collector.Callback()).ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  // Nothing runs between here and Resume, so the three packets pile up in the queue. They stay
  // below the default limit of 100; more than that would make the adding thread wait on a graph
  // that it has paused itself.
  graph.Pause();
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(i)).ok());
  }
  graph.Resume();
  ASSERT_TRUE(graph.CloseAllInputStreams().ok());
  ASSERT_TRUE(graph.WaitUntilDone().ok());
  EXPECT_THAT(collector.Values(), ElementsAre(1, 2, 3));
}

TEST(CalculatorGraphTest, PollerReadsEveryPacket) {
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(PassThroughChain(1)).ok());
  util::StatusOr<OutputStreamPoller> poller =
      graph.AddOutputStreamPoller("out");
  ASSERT_TRUE(poller.ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  for (int i = 1; i <= 3; ++i) {
    Packet packet = IntAt(i);
    ASSERT_TRUE(graph.AddPacketToInputStream("in", std::move(packet)).ok());
  }
  // Closing has to come before the reading loop. Next returns false once the stream has ended and
  // its packets are read; with "in" still open the loop would wait for a fourth packet.
  ASSERT_TRUE(graph.CloseAllInputStreams().ok());
  std::vector<int> values;
  Packet packet;
  while (poller.value().Next(&packet)) values.push_back(packet.Get<int>());
  EXPECT_THAT(values, ElementsAre(1, 2, 3));
  ASSERT_TRUE(graph.WaitUntilDone().ok());
}

// ---- Destruction and stress ----

TEST(CalculatorGraphTest, DestructionMidRunCancelsWaitsAndJoins) {
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  AddNode(&config, "GraphTestPassThrough", {"in"}, {"mid"});
  AddNode(&config, "GraphTestLifetime", {"mid"}, {});
  // Counts from earlier tests would otherwise be included. The live count is not reset, as it
  // returns to zero by itself when the graphs are destroyed.
  closed_lifetime_calculators = 0;
  {
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(config).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    for (int i = 1; i <= 50; ++i) {
      ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(i)).ok());
    }
    EXPECT_EQ(live_lifetime_calculators, 1);
  }
  EXPECT_EQ(live_lifetime_calculators, 0);
  // The input was left open and the destructor cancelled the run, so the calculator is destroyed
  // without its Close being called.
  EXPECT_EQ(closed_lifetime_calculators, 0);
}

TEST(CalculatorGraphTest, StressTenThousandPacketsThroughThreeNodes) {
  constexpr int kPackets = 10000;
  CalculatorGraphConfig config = PassThroughChain(3);
  config.set_num_threads(4);
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  IntCollector collector;
  ASSERT_TRUE(graph.ObserveOutputStream("out", collector.Callback()).ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  // Far more packets than the default limit of 100 are added without a pause, so adding may be
  // held back and released many times along the way.
  for (int i = 1; i <= kPackets; ++i) {
    ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(i)).ok());
  }
  ASSERT_TRUE(graph.CloseAllInputStreams().ok());
  ASSERT_TRUE(graph.WaitUntilDone().ok());
  const std::vector<int> values = collector.Values();
  ASSERT_EQ(values.size(), static_cast<size_t>(kPackets));
  // Order is checked as well as number: with four threads, a packet overtaking another would show
  // up at its place here.
  for (int i = 0; i < kPackets; ++i) {
    ASSERT_EQ(values[i], i + 1) << "at " << i;
  }
}

// A node with three invocations allowed in flight, fed faster than it runs
// on four threads: never more than three of its calls at once, and every
// packet comes out, in order.
TEST(CalculatorGraphTest, StressParallelNodeKeepsItsInFlightLimit) {
  constexpr int kPackets = 3000;
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  config.set_num_threads(4);
  AddNode(&config, "GraphTestConcurrencyCounter", {"in"}, {"mid"})
      ->set_max_in_flight(3);
  AddNode(&config, "GraphTestPassThrough", {"mid"}, {"out"});
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  IntCollector collector;
  ASSERT_TRUE(graph.ObserveOutputStream("out", collector.Callback()).ok());
  most_concurrent_calls = 0;
  // The second run shows that the limit and the order also hold when the same graph starts again
  // with invocations left behind by a finished run.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(graph.StartRun({}).ok());
    for (int i = 1; i <= kPackets; ++i) {
      ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(i)).ok());
    }
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    ASSERT_TRUE(graph.WaitUntilDone().ok());
  }
  // An upper bound and not an equality, because how many calls really overlap depends on how the
  // threads are scheduled.
  EXPECT_LE(most_concurrent_calls.load(), 3);
  const std::vector<int> values = collector.Values();
  ASSERT_EQ(values.size(), static_cast<size_t>(2 * kPackets));
  for (int i = 0; i < 2 * kPackets; ++i) {
    // The collector gathers both runs one after the other: at i = 2999 the value is 3000, and at i
    // = 3000 it starts again with 1.
    ASSERT_EQ(values[i], i % kPackets + 1) << "at " << i;
  }
}

// The node fed by "a" is queued while "a" is propagated, before the
// observer of "a" runs; that observer waits for the node's output. The
// queued node must reach the other worker instead of waiting for the
// observer's thread to finish its item.
TEST(CalculatorGraphTest, ObserverMayWaitForANodeQueuedBeforeIt) {
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  // Exactly two workers: one is held in the observer of "a", which leaves a single other thread
  // that can run the second node.
  config.set_num_threads(2);
  AddNode(&config, "GraphTestPassThrough", {"in"}, {"a"});
  AddNode(&config, "GraphTestPassThrough", {"a"}, {"b"});
  CalculatorGraph graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  absl::Notification b_seen;
  std::atomic<bool> waited_in_vain{false};
  ASSERT_TRUE(graph
                  .ObserveOutputStream("a",
                                       [&](const Packet&) {
                                         // The time limit turns a graph that is stuck into a
                                         // failed check. Without it the observer and the run would
                                         // wait for each other for ever.
                                         if (!b_seen.WaitForNotificationWithTimeout(
                                                 absl::Seconds(30))) {
                                           waited_in_vain = true;
                                         }
                                         return absl::OkStatus();
                                       })
                  .ok());
  ASSERT_TRUE(graph
                  .ObserveOutputStream("b",
                                       [&](const Packet&) {
                                         // A Notification may be notified only once, so the test
                                         // sends a single packet; a second one on "b" would abort
                                         // the program.
                                         b_seen.Notify();
                                         return absl::OkStatus();
                                       })
                  .ok());
  ASSERT_TRUE(graph.StartRun({}).ok());
  ASSERT_TRUE(graph.AddPacketToInputStream("in", IntAt(1)).ok());
  ASSERT_TRUE(graph.CloseAllInputStreams().ok());
  ASSERT_TRUE(graph.WaitUntilDone().ok());
  EXPECT_TRUE(b_seen.HasBeenNotified());
  EXPECT_FALSE(waited_in_vain);
}

}  // namespace
}  // namespace plenthar
