/*
 * Tests the scheduler, its queue and its run timer on hand-wired nodes. Small calculators write
 * their calls to one process-wide log, and the expectations read that log back. TestRuntime builds
 * streams and nodes from a configuration; a run then goes through Initialize, StartRun and
 * FinishRun in that order, and after a successful FinishRun the same runtime can start again. The
 * queue tests prepare nodes without starting a run and drive a queue of their own, with an
 * executor that holds its tasks until told to run them. The scheduler tests repeat with zero, one
 * and three threads.
 */
#include "framework/scheduler.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "base/logging_testing.h"
#include "base/vlog_is_on.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_base.h"
#include "framework/calculator_context.h"
#include "framework/calculator_contract.h"
#include "framework/calculator_node.h"
#include "framework/counter_factory.h"
#include "framework/delegating_executor.h"
#include "framework/input_stream_manager.h"
#include "framework/output_side_packet_impl.h"
#include "framework/output_stream_manager.h"
#include "framework/scheduler_queue.h"
#include "framework/thread_pool_executor.h"
#include "framework/tool/status_util.h"
#include "framework/validated_graph_config.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace internal {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What the calculators of a test did, in order.
class EventLog {
 public:
  void Add(const std::string& event) {
    absl::MutexLock lock(&mutex_);
    events_.push_back(event);
  }
  // Returns a copy taken under the lock, so the caller can walk the list while pool threads keep
  // adding to the log.
  std::vector<std::string> Events() {
    absl::MutexLock lock(&mutex_);
    return events_;
  }
  void Clear() {
    absl::MutexLock lock(&mutex_);
    events_.clear();
  }
  // Position of the first event equal to `event`, or -1.
  int Find(const std::string& event) {
    absl::MutexLock lock(&mutex_);
    // Two results can be compared to check which event came first. A missing event gives -1 and so
    // sorts before the others, which is why an order check also needs an expectation that the
    // events are there, as the EventsOf lists provide.
    for (size_t i = 0; i < events_.size(); ++i) {
      if (events_[i] == event) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  // Calculators add events from executor threads while the test's thread reads them, so each
  // access to events_ takes this lock.
  absl::Mutex mutex_;
  std::vector<std::string> events_;
};

EventLog* Log() {
  // The log is created on first use, which the language makes thread-safe, and is never deleted,
  // so it stays valid for threads that are still running at exit. All tests share it, hence the
  // Clear in each fixture's SetUp.
  static EventLog* log = new EventLog;
  return log;
}

// Emits COUNT packets (3 without the side packet) at timestamps 0, 1, ...,
// then stops. ORDER fixes its source process order.
class TestSourceCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Outputs().Index(0).Set<int>();
    // Both side packets are optional: a type is declared only if the node's configuration names
    // the tag, and Open and SourceProcessOrder make the same check before reading.
    if (cc->InputSidePackets().HasTag("COUNT")) {
      cc->InputSidePackets().Tag("COUNT").Set<int>();
    }
    if (cc->InputSidePackets().HasTag("ORDER")) {
      cc->InputSidePackets().Tag("ORDER").Set<int>();
    }
    return absl::OkStatus();
  }
  absl::Status Open(CalculatorContext* cc) override {
    Log()->Add(cc->NodeName() + ":Open");
    if (cc->InputSidePackets().HasTag("COUNT")) {
      count_ = cc->InputSidePackets().Tag("COUNT").Get<int>();
    }
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    // The check comes before the log entry, so the call that ends the source leaves no event. With
    // a count of 3, calls one to three log Process and emit 0, 1 and 2, and the fourth just
    // returns the stop status.
    if (emitted_ == count_) return tool::StatusStop();
    Log()->Add(absl::StrCat(cc->NodeName(), ":Process"));
    // Value and timestamp are the same number, so a sink's "Process@2" stands for the source's
    // third packet. The increment below keeps timestamps strictly rising, as a stream requires.
    cc->Outputs().Index(0).AddPacket(
        MakePacket<int>(emitted_).At(Timestamp(emitted_)));
    ++emitted_;
    return absl::OkStatus();
  }
  absl::Status Close(CalculatorContext* cc) override {
    Log()->Add(cc->NodeName() + ":Close");
    return absl::OkStatus();
  }
  Timestamp SourceProcessOrder(const CalculatorContext* cc) const override {
    if (cc->InputSidePackets().HasTag("ORDER")) {
      return Timestamp(cc->InputSidePackets().Tag("ORDER").Get<int>());
    }
    // Without ORDER this is the timestamp of the next packet, so the source's order rises by one
    // with each packet. The ORDER side packet keeps it constant, which the item ordering test
    // depends on.
    return Timestamp(emitted_);
  }

 private:
  int count_ = 3;
  int emitted_ = 0;
};
REGISTER_CALCULATOR(TestSourceCalculator);

// Records every packet it gets; forwards it when it has an output.
class TestRelayCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).SetAny();
    // A relay may be configured as a pure sink. Process repeats this check before it forwards a
    // packet.
    if (cc->Outputs().NumEntries() > 0) {
      cc->Outputs().Index(0).SetSameAs(&cc->Inputs().Index(0));
    }
    if (cc->OutputSidePackets().HasTag("DONE")) {
      cc->OutputSidePackets().Tag("DONE").Set<int>();
    }
    return absl::OkStatus();
  }
  absl::Status Open(CalculatorContext* cc) override {
    Log()->Add(cc->NodeName() + ":Open");
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    // The timestamp goes into the event so that a test can tell which packets arrived and in what
    // order, for example "sink_a:Process@1".
    Log()->Add(absl::StrCat(cc->NodeName(), ":Process@",
                            cc->InputTimestamp().Value()));
    if (cc->Outputs().NumEntries() > 0) {
      cc->Outputs().Index(0).AddPacket(cc->Inputs().Index(0).Value());
    }
    return absl::OkStatus();
  }
  absl::Status Close(CalculatorContext* cc) override {
    Log()->Add(cc->NodeName() + ":Close");
    // The packet is made in Close and not in Open, so a node that takes it as input cannot be
    // opened until this relay has finished. The deadlock test builds its circle on that.
    if (cc->OutputSidePackets().HasTag("DONE")) {
      cc->OutputSidePackets().Tag("DONE").Set(MakePacket<int>(1));
    }
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(TestRelayCalculator);

// Has no streams: sets its output side packet when opened.
class TestNoStreamCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->OutputSidePackets().Index(0).Set<int>();
    return absl::OkStatus();
  }
  absl::Status Open(CalculatorContext* cc) override {
    Log()->Add(cc->NodeName() + ":Open");
    cc->OutputSidePackets().Index(0).Set(MakePacket<int>(1));
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override {
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(TestNoStreamCalculator);

// Stops the graph's sources when it sees timestamp 2.
class TestStopperCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).SetAny();
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    Log()->Add(absl::StrCat(cc->NodeName(), ":Process@",
                            cc->InputTimestamp().Value()));
    // Here the stop status comes from a node that has an input stream, so it ends the sources and
    // not just this node. The event is logged first, so a test can still find "Process@2".
    if (cc->InputTimestamp() == Timestamp(2)) return tool::StatusStop();
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(TestStopperCalculator);

// Forwards each packet after sleeping 2 ms.
class TestSleepingRelayCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).SetAny();
    cc->Outputs().Index(0).SetSameAs(&cc->Inputs().Index(0));
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    // sleep_for waits at least the time given, so four packets add at least 8000 microseconds of
    // node time. The node time test takes its lower bound from this.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    cc->Outputs().Index(0).AddPacket(cc->Inputs().Index(0).Value());
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(TestSleepingRelayCalculator);

// Appends a node to the configuration and returns it, still owned by `config`, so that the caller
// can chain a side packet onto it. Nodes get their ids in the order of these calls.
ostrevin::CalculatorGraphConfig::Node* AddNode(
    ostrevin::CalculatorGraphConfig* config, const std::string& name,
    const std::string& calculator, const std::vector<std::string>& inputs,
    const std::vector<std::string>& outputs, int source_layer = 0) {
  ostrevin::CalculatorGraphConfig::Node* node = config->add_node();
  node->set_name(name);
  node->set_calculator(calculator);
  for (const std::string& input : inputs) node->add_input_stream(input);
  for (const std::string& output : outputs) node->add_output_stream(output);
  node->set_source_layer(source_layer);
  return node;
}

// Calculator nodes wired by hand over a validated configuration and run by
// a scheduler the way a graph runs them. Graph input streams are not fed:
// the test says whether they count as open.
class TestRuntime {
 public:
  // `num_threads` 0 runs every invocation on the thread that waits.
  explicit TestRuntime(int num_threads)
      : scheduler_(new Scheduler(SchedulerGraphCallbacks{
            [this](const absl::Status& status) { RecordError(status); },
            [this](int node_id) {
              // An unset std::function tests false, so without SetThrottling no node counts as
              // throttled. Calling it unset would throw.
              return is_node_throttled_ && is_node_throttled_(node_id);
            },
            [this] { return unthrottle_sources_ && unthrottle_sources_(); },
            [this] { return !graph_inputs_open_; }})) {
    // scheduler_ already exists here, since members are built before the constructor's body runs.
    // The delegating executor needs it when a task arrives: it hands the task back to the
    // scheduler instead of giving it to a thread of its own.
    if (num_threads > 0) {
      executor_ = std::make_unique<ThreadPoolExecutor>(num_threads);
    } else {
      executor_ = std::make_unique<DelegatingExecutor>(
          [this](std::function<void()> task) {
            scheduler_->AddApplicationThreadTask(std::move(task));
          });
    }
    scheduler_->SetExecutor(executor_.get());
  }

  // A started run is cancelled and waited for while the nodes and the
  // executor still exist.
  ~TestRuntime() { delete scheduler_; }

  absl::Status Initialize(const ostrevin::CalculatorGraphConfig& config) {
    // Must come first: the lists of streams, side packets and calculators used below are read from
    // the validated configuration. The first failing step ends the method and returns its status.
    absl::Status status = validated_.Initialize(config);
    if (!status.ok()) return status;
    const auto& inputs = validated_.InputStreamInfos();
    // The managers live in fixed arrays because the nodes are given plain pointers to them further
    // down. The arrays must therefore keep their place for as long as the nodes are in use.
    input_managers_ = std::make_unique<InputStreamManager[]>(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
      status = input_managers_[i].Initialize(
          inputs[i].name, inputs[i].packet_type, inputs[i].back_edge);
      if (!status.ok()) return status;
    }
    const auto& outputs = validated_.OutputStreamInfos();
    output_managers_ = std::make_unique<OutputStreamManager[]>(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
      status = output_managers_[i].Initialize(outputs[i].name,
                                              outputs[i].packet_type);
      if (!status.ok()) return status;
    }
    const auto& side = validated_.OutputSidePacketInfos();
    // The array carries no length of its own, so the count is kept for the loop in Prepare.
    num_side_packets_ = side.size();
    side_packets_ = std::make_unique<OutputSidePacketImpl[]>(side.size());
    for (size_t i = 0; i < side.size(); ++i) {
      status = side_packets_[i].Initialize(side[i].name, side[i].packet_type);
      if (!status.ok()) return status;
    }
    for (size_t i = 0; i < validated_.CalculatorInfos().size(); ++i) {
      // Node i is built from calculator i of the validated configuration. SchedulerQueueTest
      // checks that the ids match that position.
      nodes_.push_back(std::make_unique<CalculatorNode>());
      // Gives the node somewhere to write its hint; the value is not used here.
      int buffer_size_hint = 0;
      status = nodes_.back()->Initialize(
          &validated_, static_cast<int>(i), input_managers_.get(),
          output_managers_.get(), side_packets_.get(), &buffer_size_hint,
          nullptr);
      if (!status.ok()) return status;
    }
    return absl::OkStatus();
  }

  // Readies every node for a run, as a graph does before starting one.
  absl::Status Prepare(const std::map<std::string, Packet>& side_packets,
                       bool graph_inputs_open = false) {
    // Set before the scheduler can ask for it through its callback.
    graph_inputs_open_ = graph_inputs_open;
    // Clears the state of an earlier run before any node is assigned or scheduled below.
    scheduler_->Reset();
    for (size_t i = 0; i < num_side_packets_; ++i) {
      side_packets_[i].PrepareForRun(
          [this](absl::Status status) { RecordError(status); });
    }
    for (auto& owned : nodes_) {
      CalculatorNode* node = owned.get();
      // The node gets its queue before it gets the callbacks, since those callbacks can schedule
      // it.
      scheduler_->AssignNodeToSchedulerQueue(node);
      // The lambdas capture `node` by value, as the loop variable is gone when they run. They are
      // the node's way back to the scheduler: to be opened, to be queued as a source, and to be
      // processed with a given context. Errors take the path through RecordError.
      absl::Status status = node->PrepareForRun(
          side_packets, {},
          [this, node] { scheduler_->ScheduleNodeForOpen(node); },
          [this, node] { scheduler_->AddNodeToSourcesQueue(node); },
          [this, node](CalculatorContext* cc) {
            scheduler_->ScheduleNodeIfNotThrottled(node, cc);
          },
          [this](absl::Status status) { RecordError(status); },
          &counter_factory_);
      if (!status.ok()) return status;
    }
    // A separate loop, so that every node is prepared before the first one is handed to the
    // scheduler. Sources are registered as unopened before any open is scheduled, so that the
    // scheduler knows which ones a layer still waits for.
    for (auto& node : nodes_) {
      if (node->IsSource()) scheduler_->AddUnopenedSourceNode(node.get());
    }
    for (auto& node : nodes_) {
      // Nodes that still lack a side packet are skipped here. They are scheduled later through the
      // ScheduleNodeForOpen callback passed to PrepareForRun.
      if (node->ReadyForOpen()) scheduler_->ScheduleNodeForOpen(node.get());
    }
    return absl::OkStatus();
  }

  absl::Status StartRun(const std::map<std::string, Packet>& side_packets,
                        bool graph_inputs_open = false) {
    // Opens are queued before Start. The queue tests call Prepare alone to get usable nodes and
    // contexts without a run.
    absl::Status status = Prepare(side_packets, graph_inputs_open);
    if (!status.ok()) return status;
    scheduler_->Start();
    return absl::OkStatus();
  }

  // Waits for the end of the run and cleans up; returns the first error.
  absl::Status FinishRun() {
    absl::Status status = scheduler_->WaitUntilDone();
    // A failed wait, as after Cancel, returns at once: the nodes are not cleaned up and errors_
    // keeps its content.
    if (!status.ok()) return status;
    // Read after the wait, when no more node calls can add errors, and before the list is cleared
    // below. The nodes are told the same status that the caller gets.
    status = FirstError();
    for (auto& node : nodes_) node->CleanupAfterRun(status);
    scheduler_->CleanupAfterRun();
    absl::MutexLock lock(&mutex_);
    // Without this, the next run on this runtime would report the error of this one.
    errors_.clear();
    return status;
  }

  absl::Status FirstError() {
    absl::MutexLock lock(&mutex_);
    return errors_.empty() ? absl::OkStatus() : errors_.front();
  }
  std::vector<absl::Status> Errors() {
    absl::MutexLock lock(&mutex_);
    return errors_;
  }

  Scheduler& scheduler() { return *scheduler_; }
  // The graph's throttling, for tests that model it; set before a run.
  void SetThrottling(std::function<bool(int)> is_node_throttled,
                     std::function<bool()> unthrottle_sources) {
    // The scheduler's callbacks read both functions without a lock, possibly on a pool thread, so
    // they must not change while a run is going on.
    is_node_throttled_ = std::move(is_node_throttled);
    unthrottle_sources_ = std::move(unthrottle_sources);
  }
  // The node of the configuration's node `name`.
  CalculatorNode* node(const std::string& name) {
    // A linear search by name, which returns null if no node matches; the tests ask for names they
    // have configured themselves.
    for (auto& node : nodes_) {
      if (node->GetCalculatorState()->NodeName() == name) return node.get();
    }
    return nullptr;
  }

 private:
  void RecordError(const absl::Status& status) {
    {
      // The inner block releases mutex_ before the call into the scheduler, which has a lock of
      // its own, so the two are not held together here. The error is also stored before the flag
      // goes up.
      absl::MutexLock lock(&mutex_);
      errors_.push_back(status);
    }
    scheduler_->SetErrorRecorded();
  }

  // Declared ahead of the nodes, so it is destroyed after them. The destructor deletes the
  // scheduler before any of these members goes.
  std::unique_ptr<Executor> executor_;
  ValidatedGraphConfig validated_;
  std::unique_ptr<InputStreamManager[]> input_managers_;
  std::unique_ptr<OutputStreamManager[]> output_managers_;
  std::unique_ptr<OutputSidePacketImpl[]> side_packets_;
  size_t num_side_packets_ = 0;
  std::vector<std::unique_ptr<CalculatorNode>> nodes_;
  BasicCounterFactory counter_factory_;
  // Written in Prepare and read by the scheduler's callback, which may be on another thread, hence
  // atomic. It does not change when a test closes the inputs; the test tells the scheduler that
  // through ClosedAllGraphInputStreams.
  std::atomic<bool> graph_inputs_open_{false};
  std::function<bool(int)> is_node_throttled_;
  std::function<bool()> unthrottle_sources_;
  absl::Mutex mutex_;
  std::vector<absl::Status> errors_ ABSL_GUARDED_BY(mutex_);
  // Owned; deleted first.
  Scheduler* const scheduler_;
};

// Turns plain numbers into side packets, keyed by the name that follows the tag in the
// configuration: "COUNT:two" takes the entry "two".
std::map<std::string, Packet> Ints(const std::map<std::string, int>& values) {
  std::map<std::string, Packet> packets;
  for (const auto& entry : values) {
    packets[entry.first] = MakePacket<int>(entry.second);
  }
  return packets;
}

std::vector<std::string> EventsOf(const std::string& node) {
  std::vector<std::string> events;
  for (const std::string& event : Log()->Events()) {
    // The colon belongs to the prefix, so that "src_o3" does not also match the events of
    // "src_o3_late".
    if (absl::StartsWith(event, node + ":")) events.push_back(event);
  }
  return events;
}

// Gives the queue tests real, prepared nodes whose runtime is never started, so a node is called
// only when a test calls it or runs a queue that holds it.
class SchedulerQueueTest : public ::testing::Test {
 protected:
  // Node ids follow the configuration's order: sources on several layers
  // with fixed source process orders, and relays with ids 3 and 7.
  void SetUp() override {
    Log()->Clear();
    ostrevin::CalculatorGraphConfig config;
    // This source has the earliest order, 0, but sits on layer 1. The ordering test expects it to
    // come after src_o5 on layer 0, which would fail if the order were compared before the layer.
    AddNode(&config, "src_l1", "TestSourceCalculator", {}, {"s0"}, 1)
        ->add_input_side_packet("ORDER:order0");
    AddNode(&config, "src_o5", "TestSourceCalculator", {}, {"s1"})
        ->add_input_side_packet("ORDER:order5");
    AddNode(&config, "src_o3", "TestSourceCalculator", {}, {"s2"})
        ->add_input_side_packet("ORDER:order3");
    AddNode(&config, "relay3", "TestRelayCalculator", {"s0"}, {});
    // Same layer and order as src_o3 but id 4 against 2, so nothing except the id can decide
    // between them.
    AddNode(&config, "src_o3_late", "TestSourceCalculator", {}, {"s4"})
        ->add_input_side_packet("ORDER:order3");
    AddNode(&config, "relay5", "TestRelayCalculator", {"s1"}, {});
    AddNode(&config, "relay6", "TestRelayCalculator", {"s2"}, {});
    AddNode(&config, "relay7", "TestRelayCalculator", {"s4"}, {});
    ASSERT_TRUE(runtime_.Initialize(config).ok());
    ASSERT_TRUE(runtime_
                    .Prepare(Ints({{"order0", 0}, {"order5", 5}, {"order3", 3}}))
                    .ok());
    const std::vector<std::string> names = {"src_l1", "src_o5", "src_o3",
                                            "relay3", "src_o3_late", "relay5",
                                            "relay6", "relay7"};
    for (size_t id = 0; id < names.size(); ++id) {
      // The ordering cases below rely on these ids, so a change in the list of nodes fails here
      // and not in a case that is harder to read.
      ASSERT_EQ(runtime_.node(names[id])->Id(), static_cast<int>(id));
    }
  }

  CalculatorNode* Node(const std::string& name) { return runtime_.node(name); }
  CalculatorContext* DefaultContext(const std::string& name) {
    return Node(name)->GetCalculatorContextManager().GetDefaultCalculatorContext();
  }
  // An item built with a context asks for the node to be processed; one built from the node alone,
  // as in Open below, asks for it to be opened.
  SchedulerQueue::Item Process(const std::string& name) {
    return SchedulerQueue::Item(Node(name), DefaultContext(name));
  }
  SchedulerQueue::Item Open(const std::string& name) {
    return SchedulerQueue::Item(Node(name));
  }

  TestRuntime runtime_{1};
};

// `a < b` means that b is to run first, as in a priority queue whose largest element is on top.
// Each case names the item that should win as `first`.
TEST_F(SchedulerQueueTest, ItemOrdering) {
  struct Case {
    const char* label;
    SchedulerQueue::Item first;
    SchedulerQueue::Item second;
  } cases[] = {
      {"open before non-source", Open("relay7"), Process("relay3")},
      {"open before source", Open("relay7"), Process("src_o3")},
      {"source open counts as open", Open("src_l1"), Process("relay7")},
      {"opens: smaller id", Open("relay3"), Open("relay7")},
      {"opens: smaller id, source or not", Open("src_o3"), Open("relay3")},
      {"non-sources: larger id", Process("relay7"), Process("relay3")},
      {"non-source before source", Process("relay3"), Process("src_o3")},
      {"sources: lower layer", Process("src_o5"), Process("src_l1")},
      {"sources: earlier order", Process("src_o3"), Process("src_o5")},
      {"sources: smaller id on ties", Process("src_o3"),
       Process("src_o3_late")},
  };
  for (const Case& c : cases) {
    // Both directions are checked: the second line alone would also pass for two items that
    // compare as equal, and a comparison that is true both ways would pass the first line alone.
    EXPECT_TRUE(c.second < c.first) << c.label;
    EXPECT_FALSE(c.first < c.second) << c.label;
  }
  // Two process items of one non-source node are equal.
  EXPECT_FALSE(Process("relay5") < Process("relay5"));
}

// Records run requests instead of running them.
class RecordingExecutor : public Executor {
 public:
  void Schedule(std::function<void()> task) override {
    tasks.push_back(std::move(task));
  }
  void RunAll() {
    // The condition is tested again after each task, so requests that a task adds while it runs
    // are also carried out, in the order they came.
    while (!tasks.empty()) {
      // The task is moved out and erased before it runs, because it may call Schedule, and growing
      // the vector would move the elements under a task still running inside it.
      std::function<void()> task = std::move(tasks.front());
      tasks.erase(tasks.begin());
      task();
    }
  }
  std::vector<std::function<void()>> tasks;
};

// Runs the queued requests on one thread and lists what ran, from the
// queue's own log lines.
TEST_F(SchedulerQueueTest, OneThreadRunsOpenThenNonSourceThenSource) {
  // The source needs its open to have queued its first timestamp.
  ASSERT_TRUE(Node("src_o3")->OpenNode().ok());
  SchedulerShared shared;
  std::vector<absl::Status> errors;
  // Only collects the error and leaves error_recorded_ false, unlike TestRuntime, which tells its
  // scheduler.
  shared.report_error_ = [&](const absl::Status& s) { errors.push_back(s); };
  SchedulerQueue queue(&shared);
  RecordingExecutor executor;
  queue.SetExecutor(&executor);
  std::vector<bool> idle_changes;
  queue.SetIdleCallback([&](bool idle) { idle_changes.push_back(idle); });

  // Added in the reverse of the expected order, so that the result below can come only from the
  // priorities and not from the order of adding.
  queue.AddNode(Node("src_o3"), DefaultContext("src_o3"));
  queue.AddNode(Node("relay3"), DefaultContext("relay3"));
  queue.AddNodeForOpen(Node("relay7"));
  // Not running: held, no request yet.
  EXPECT_TRUE(executor.tasks.empty());
  // Three items were added but there is one report: the callback tells of a change between idle
  // and busy, not of each item.
  EXPECT_THAT(idle_changes, ElementsAre(false));
  queue.SetRunning(true);
  queue.SubmitWaitingTasksToExecutor();
  // One request for each held item. The requests are carried out in the order they were made, yet
  // the log below shows the last item added running first, so a request takes the best item at the
  // time it runs.
  EXPECT_EQ(executor.tasks.size(), 3u);

  // The queue writes the lines this test reads only at a raised verbosity. The level is set back
  // after the run so that later tests do not log them.
  base::SetVLOGLevel("scheduler_queue", 3);
  base::testing::ScopedLogCapture capture;
  executor.RunAll();
  base::SetVLOGLevel("scheduler_queue", 0);
  std::vector<std::string> ran;
  for (const std::string& line : capture.Messages()) {
    if (absl::StartsWith(line, "Opening ") ||
        absl::StartsWith(line, "Running ")) {
      // Cuts the line at its first comma, so "Opening [relay7, ..." leaves "Opening [relay7". A
      // line without a comma is kept whole, as find then returns npos.
      ran.push_back(line.substr(0, line.find(',')));
    }
  }
  EXPECT_THAT(ran, ElementsAre("Opening [relay7", "Running [relay3",
                               "Running [src_o3"));
  EXPECT_THAT(EventsOf("relay7"), ElementsAre("relay7:Open"));
  // The Open event comes from the direct OpenNode call at the top of the test, the Process event
  // from the queue.
  EXPECT_THAT(EventsOf("src_o3"), ElementsAre("src_o3:Open", "src_o3:Process"));
  // The relay's context held no input: its error went to the graph.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0].message(),
              HasSubstr("Calculator context has no input packets."));
  // The queue becomes idle once, after the last item, and not between items.
  EXPECT_THAT(idle_changes, ElementsAre(false, true));
}

TEST_F(SchedulerQueueTest, RecordedErrorRefusesNewItems) {
  SchedulerShared shared;
  SchedulerQueue queue(&shared);
  RecordingExecutor executor;
  queue.SetExecutor(&executor);
  int idle_changes = 0;
  queue.SetIdleCallback([&](bool) { ++idle_changes; });
  // The queue is running, so an accepted item would go on to the executor. The empty task list
  // below therefore shows a refusal, not an item being held.
  queue.SetRunning(true);
  shared.error_recorded_ = true;
  queue.AddNode(Node("relay3"), DefaultContext("relay3"));
  queue.AddNodeForOpen(Node("relay7"));
  EXPECT_TRUE(executor.tasks.empty());
  // A refused item must not make the queue look busy, or the scheduler would wait for work that
  // never runs.
  EXPECT_EQ(idle_changes, 0);
  // The node's only invocation slot was not taken.
  EXPECT_TRUE(Node("relay3")->TryToBeginScheduling());
}

TEST_F(SchedulerQueueTest, CleanupDropsHeldItemsAndReportsIdle) {
  SchedulerShared shared;
  SchedulerQueue queue(&shared);
  RecordingExecutor executor;
  queue.SetExecutor(&executor);
  std::vector<bool> idle_changes;
  queue.SetIdleCallback([&](bool idle) { idle_changes.push_back(idle); });
  queue.AddNodeForOpen(Node("relay3"));
  queue.AddNodeForOpen(Node("relay7"));
  // The queue was never set running, so both items are still held here. Dropping them has to
  // report idle as well, since adding the first one had reported busy.
  queue.CleanupAfterRun();
  EXPECT_THAT(idle_changes, ElementsAre(false, true));
  // Nothing is left to submit.
  queue.SetRunning(true);
  // Would send a request for any item that had survived the cleanup.
  queue.SubmitWaitingTasksToExecutor();
  EXPECT_TRUE(executor.tasks.empty());
  EXPECT_THAT(Log()->Events(), ::testing::IsEmpty());
}

// The parameter is the number of threads passed to TestRuntime.
class SchedulerTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { Log()->Clear(); }
};

TEST_P(SchedulerTest, NoSourcesNoInputsEndsAtFirstIdlePoint) {
  ostrevin::CalculatorGraphConfig config;
  AddNode(&config, "still", "TestNoStreamCalculator", {}, {})
      ->add_output_side_packet("made");
  TestRuntime runtime(GetParam());
  ASSERT_TRUE(runtime.Initialize(config).ok());
  ASSERT_TRUE(runtime.StartRun({}).ok());
  EXPECT_TRUE(runtime.FinishRun().ok());
  EXPECT_TRUE(runtime.scheduler().IsTerminated());
  // TestNoStreamCalculator logs only its Open, so this list shows that the node was opened once
  // and says nothing about its other calls.
  EXPECT_THAT(Log()->Events(), ElementsAre("still:Open"));
}

TEST_P(SchedulerTest, OpenGraphInputsKeepTheRunAlive) {
  ostrevin::CalculatorGraphConfig config;
  config.add_input_stream("in");
  AddNode(&config, "relay", "TestRelayCalculator", {"in"}, {});
  TestRuntime runtime(GetParam());
  ASSERT_TRUE(runtime.Initialize(config).ok());
  ASSERT_TRUE(runtime.StartRun({}, /*graph_inputs_open=*/true).ok());
  // Being idle is not the end of the run: with the graph inputs open more work may still come, so
  // this wait returns while the next line finds the scheduler not terminated.
  ASSERT_TRUE(runtime.scheduler().WaitUntilIdle().ok());
  EXPECT_FALSE(runtime.scheduler().IsTerminated());
  // Removes the last reason to keep the run alive. Without it FinishRun would wait for an end that
  // does not come.
  runtime.scheduler().ClosedAllGraphInputStreams();
  EXPECT_TRUE(runtime.FinishRun().ok());
  EXPECT_TRUE(runtime.scheduler().IsTerminated());
}

TEST_P(SchedulerTest, SourceLayersRunOneAfterAnother) {
  ostrevin::CalculatorGraphConfig config;
  // The layer-1 source is listed first and so has the smaller id; running after "early" can only
  // be due to its layer.
  AddNode(&config, "late", "TestSourceCalculator", {}, {"b"}, 1)
      ->add_input_side_packet("COUNT:two");
  AddNode(&config, "early", "TestSourceCalculator", {}, {"a"}, 0);
  AddNode(&config, "sink_a", "TestRelayCalculator", {"a"}, {});
  AddNode(&config, "sink_b", "TestRelayCalculator", {"b"}, {});
  TestRuntime runtime(GetParam());
  ASSERT_TRUE(runtime.Initialize(config).ok());
  // The second run uses the same nodes, which shows that cleanup and Prepare bring them back to
  // the start: the sources count from 0 again and each node is opened and closed once more.
  for (int run = 0; run < 2; ++run) {
    // Without this the second run's lists would also hold the events of the first.
    Log()->Clear();
    ASSERT_TRUE(runtime.StartRun(Ints({{"two", 2}})).ok());
    ASSERT_TRUE(runtime.FinishRun().ok());
    EXPECT_THAT(EventsOf("early"),
                ElementsAre("early:Open", "early:Process", "early:Process",
                            "early:Process", "early:Close"));
    EXPECT_THAT(EventsOf("late"), ElementsAre("late:Open", "late:Process",
                                              "late:Process", "late:Close"));
    EXPECT_THAT(EventsOf("sink_a"),
                ElementsAre("sink_a:Open", "sink_a:Process@0",
                            "sink_a:Process@1", "sink_a:Process@2",
                            "sink_a:Close"));
    EXPECT_THAT(EventsOf("sink_b"),
                ElementsAre("sink_b:Open", "sink_b:Process@0",
                            "sink_b:Process@1", "sink_b:Close"));
    // Layer 1 starts once layer 0 has closed and the graph was idle.
    EXPECT_LT(Log()->Find("early:Close"), Log()->Find("late:Process"));
    // The sink must have taken the last packet too: it is not enough that the source of layer 0
    // has closed. The check uses late's first Process and not its Open, since only activation has
    // to wait for the lower layer.
    EXPECT_LT(Log()->Find("sink_a:Process@2"), Log()->Find("late:Process"));
  }
}

TEST_P(SchedulerTest, UnopenableLowerSourceLayerIsADeadlock) {
  ostrevin::CalculatorGraphConfig config;
  // "waiting" needs a side packet that "gate" makes only when it closes,
  // which needs the layer-1 source to end first.
  AddNode(&config, "upper", "TestSourceCalculator", {}, {"u"}, 1);
  // The third side of the circle is the layer rule: "upper" cannot be activated while "waiting",
  // on layer 0, is unopened. So "upper" never ends, "gate" never closes and "waiting" never gets
  // its count.
  AddNode(&config, "gate", "TestRelayCalculator", {"u"}, {})
      ->add_output_side_packet("DONE:gate");
  AddNode(&config, "waiting", "TestSourceCalculator", {}, {"w"}, 0)
      ->add_input_side_packet("COUNT:gate");
  TestRuntime runtime(GetParam());
  ASSERT_TRUE(runtime.Initialize(config).ok());
  ASSERT_TRUE(runtime.StartRun({}).ok());
  absl::Status status = runtime.FinishRun();
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(status.message(),
            "Detected a deadlock because source nodes cannot be activated "
            "when a source node at a lower layer is still not opened.");
  // Neither source got past the deadlock: -1 means that the event was never logged. Only the
  // missing calls are checked, as "upper" itself may well have been opened.
  EXPECT_EQ(Log()->Find("upper:Process"), -1);
  EXPECT_EQ(Log()->Find("waiting:Open"), -1);
}

TEST_P(SchedulerTest, StopFromANonSourceClosesTheSources) {
  ostrevin::CalculatorGraphConfig config;
  AddNode(&config, "many", "TestSourceCalculator", {}, {"n"})
      ->add_input_side_packet("COUNT:many");
  AddNode(&config, "stopper", "TestStopperCalculator", {"n"}, {});
  TestRuntime runtime(GetParam());
  ASSERT_TRUE(runtime.Initialize(config).ok());
  // A count far beyond what the run should reach, so that a source which ignored the stop would be
  // plain to see in the number of events.
  ASSERT_TRUE(runtime.StartRun(Ints({{"many", 1000000}})).ok());
  EXPECT_TRUE(runtime.FinishRun().ok());
  const std::vector<std::string> events = EventsOf("many");
  EXPECT_NE(Log()->Find("stopper:Process@2"), -1);
  if (GetParam() <= 1) {
    // One thread: the stopper's invocation outranks the source's next one,
    // so the source is closed right after emitting timestamp 2.
    EXPECT_THAT(events, ElementsAre("many:Open", "many:Process", "many:Process",
                                    "many:Process", "many:Close"));
  } else {
    // Several threads: the source may run ahead a little, but is closed
    // long before it runs out.
    ASSERT_GE(events.size(), 5u);
    // Five events are the fewest possible: Open, three Process calls for timestamps 0 to 2, and
    // Close. A source that ran to its end would leave 1000002.
    EXPECT_EQ(events.back(), "many:Close");
    EXPECT_LT(events.size(), 1000000u);
  }
}

TEST_P(SchedulerTest, PauseCancelAndWaits) {
  ostrevin::CalculatorGraphConfig config;
  config.add_input_stream("in");
  AddNode(&config, "relay", "TestRelayCalculator", {"in"}, {});
  TestRuntime runtime(GetParam());
  ASSERT_TRUE(runtime.Initialize(config).ok());
  Scheduler& scheduler = runtime.scheduler();

  // Before the start both waits return an error at once instead of blocking for a run that nobody
  // has begun.
  absl::Status never_started = scheduler.WaitUntilDone();
  EXPECT_EQ(never_started.code(), absl::StatusCode::kInternal);
  // The message carries the text of the condition that failed, so this also pins down which check
  // refused the call.
  EXPECT_THAT(never_started.message(),
              HasSubstr("(state_)!=(STATE_NOT_STARTED)"));
  EXPECT_FALSE(scheduler.WaitUntilIdle().ok());

  ASSERT_TRUE(runtime.StartRun({}, /*graph_inputs_open=*/true).ok());
  // An output observed before the wait is consumed by it.
  scheduler.EmittedObservedOutput();
  EXPECT_TRUE(scheduler.WaitForObservedOutput().ok());

  scheduler.Pause();
  EXPECT_TRUE(scheduler.IsPaused());
  scheduler.Cancel();
  // Cancel also lifts the pause, so the wait in FinishRun below can reach the end.
  EXPECT_FALSE(scheduler.IsPaused());
  absl::Status status = runtime.FinishRun();
  EXPECT_EQ(status.code(), absl::StatusCode::kCancelled);
  EXPECT_TRUE(scheduler.IsTerminated());
  // Zero is allowed, since a run may take less than one microsecond on the clock's count.
  EXPECT_GE(scheduler.GetSchedulerTimes().run_time, 0);

  // The one observed output was used up by the earlier wait, so nothing is pending and the ended
  // run answers with its own status.
  absl::Status done = scheduler.WaitForObservedOutput();
  EXPECT_EQ(done.code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(done.message(), "Graph is done.");
  // Cancel after the end does nothing.
  scheduler.Cancel();
  // FinishRun returned before it would have cleared the list, so an empty list shows that the
  // cancelled status came from the wait itself and did not pass through RecordError.
  EXPECT_TRUE(runtime.Errors().empty());
}

// The node timer sums node calls only, in microseconds: three calls of
// 3 ms inside a run that also waits 5 ms between them.
TEST(SchedulerTimerTest, NodeTimeIsTheSumOfNodeCallsInMicroseconds) {
  SchedulerTimer timer;
  timer.StartRun();
  for (int call = 0; call < 3; ++call) {
    const int64_t start = timer.StartNode();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    timer.EndNode(start);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  timer.EndRun();
  const SchedulerRunTimes times = timer.GetSchedulerTimes();
  // Three calls of 3000 and the wait of 5000 make 14000. The sleeps can last longer but not
  // shorter, so this and the next line are lower bounds.
  EXPECT_GE(times.run_time, 14000);
  EXPECT_GE(times.node_time, 9000);
  // A loaded machine stretches the sleeps, but the waiting outside the
  // calls stays out of the sum.
  EXPECT_LE(times.node_time, times.run_time - 5000 + 1);

  // A new run starts from zero.
  timer.StartRun();
  // No node call came between StartRun and EndRun, so the tick sum is still the zero that StartRun
  // wrote, and EndRun gives 0 for it.
  timer.EndRun();
  EXPECT_EQ(timer.GetSchedulerTimes().node_time, 0);
}

// Node calls that run back to back on a thread are timed as one span; the
// run's node time still covers every call, and on one thread it stays
// within the run.
TEST_P(SchedulerTest, NodeTimeCoversEveryNodeCallOfARun) {
  ostrevin::CalculatorGraphConfig config;
  AddNode(&config, "src", "TestSourceCalculator", {}, {"a"})
      ->add_input_side_packet("COUNT:four");
  AddNode(&config, "sleepy", "TestSleepingRelayCalculator", {"a"}, {"b"});
  AddNode(&config, "sink", "TestRelayCalculator", {"b"}, {});
  TestRuntime runtime(GetParam());
  ASSERT_TRUE(runtime.Initialize(config).ok());
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(runtime.StartRun(Ints({{"four", 4}})).ok());
    ASSERT_TRUE(runtime.FinishRun().ok());
    const SchedulerRunTimes times = runtime.scheduler().GetSchedulerTimes();
    // Four packets at 2000 microseconds of sleep each; the other nodes can only add to this.
    EXPECT_GE(times.node_time, 4 * 2000);
    // With several threads node calls can overlap, and their sum may exceed the run's length, so
    // the upper limit holds for one thread only. The extra 1 covers rounding: run_time is the
    // difference of two clock values cut to whole microseconds, and can fall short of the true
    // length by almost one.
    if (GetParam() <= 1) {
      EXPECT_LE(times.node_time, times.run_time + 1);
    }
  }
}

TEST_P(SchedulerTest, DestroyingARunningSchedulerCancelsIt) {
  ostrevin::CalculatorGraphConfig config;
  config.add_input_stream("in");
  AddNode(&config, "relay", "TestRelayCalculator", {"in"}, {});
  // Held by pointer so that the test can destroy it at a chosen moment, while the run is still
  // open.
  auto runtime = std::make_unique<TestRuntime>(GetParam());
  ASSERT_TRUE(runtime->Initialize(config).ok());
  ASSERT_TRUE(runtime->StartRun({}, /*graph_inputs_open=*/true).ok());
  EXPECT_FALSE(runtime->scheduler().IsTerminated());
  // The check is that this returns. The open graph input would keep the run alive without end, so
  // the destructor has to cancel it and wait.
  runtime.reset();
}

TEST_P(SchedulerTest, IdleGraphUnthrottlesItsSources) {
  ostrevin::CalculatorGraphConfig config;
  AddNode(&config, "source", "TestSourceCalculator", {}, {"s"});
  AddNode(&config, "sink", "TestRelayCalculator", {"s"}, {});
  TestRuntime runtime(GetParam());
  ASSERT_TRUE(runtime.Initialize(config).ok());
  CalculatorNode* source = runtime.node("source");
  // The source starts throttled; the idle graph asks for relief once.
  std::atomic<bool> throttled{true};
  // Atomic, like the flag above, because the callbacks may run on a pool thread while the test's
  // thread reads the count.
  std::atomic<int> unthrottle_calls{0};
  runtime.SetThrottling(
      [&](int node_id) { return throttled && node_id == source->Id(); },
      [&] {
        ++unthrottle_calls;
        // A later idle point finds nothing left to relieve. False says so, and the run can move on
        // to its end.
        if (!throttled) return false;
        // Cleared before the source is scheduled: the first callback reads this flag, and a source
        // that still looked throttled would be turned away again.
        throttled = false;
        runtime.scheduler().ScheduleUnthrottledReadyNodes({source});
        return true;
      });
  ASSERT_TRUE(runtime.StartRun({}).ok());
  ASSERT_TRUE(runtime.FinishRun().ok());
  EXPECT_THAT(EventsOf("sink"),
              ElementsAre("sink:Open", "sink:Process@0", "sink:Process@1",
                          "sink:Process@2", "sink:Close"));
  // At least one, not exactly one: the scheduler may ask again at an idle point after the source
  // has been released.
  EXPECT_GE(unthrottle_calls.load(), 1);
}

// The graph inputs close while the idle graph is being unthrottled with
// the scheduler's lock released, and the unthrottling finds nothing to do:
// the run still ends.
TEST_P(SchedulerTest, InputsClosingDuringUnthrottlingEndTheRun) {
  ostrevin::CalculatorGraphConfig config;
  config.add_input_stream("in");
  AddNode(&config, "sink", "TestRelayCalculator", {"in"}, {});
  TestRuntime runtime(GetParam());
  ASSERT_TRUE(runtime.Initialize(config).ok());
  std::atomic<int> unthrottle_calls{0};
  runtime.SetThrottling([](int) { return false; },
                        [&] {
                          // Closes the inputs from inside the first call and lets any further call
                          // pass without effect, so the count at the end tells how often the
                          // scheduler asked.
                          if (++unthrottle_calls == 1) {
                            runtime.scheduler().ClosedAllGraphInputStreams();
                          }
                          // False means that no new work was scheduled, so no node call will
                          // follow that could make the scheduler look again. It has to notice the
                          // closed inputs by itself after this call.
                          return false;
                        });
  ASSERT_TRUE(runtime.StartRun({}, /*graph_inputs_open=*/true).ok());
  // Lets the opening of the sink finish first, so that the calls below meet an idle graph.
  ASSERT_TRUE(runtime.scheduler().WaitUntilIdle().ok());
  // These two calls only inform the scheduler; no packet enters the stream. A throttled input
  // together with an addition is what makes the idle graph call for unthrottling.
  runtime.scheduler().ThrottledGraphInputStream();
  runtime.scheduler().AddedPacketToGraphInputStream();
  ASSERT_TRUE(runtime.FinishRun().ok());
  EXPECT_EQ(unthrottle_calls.load(), 1);
}

TEST_P(SchedulerTest, ThrottledGraphInputWaitsForUnthrottling) {
  ostrevin::CalculatorGraphConfig config;
  config.add_input_stream("in");
  AddNode(&config, "relay", "TestRelayCalculator", {"in"}, {});
  TestRuntime runtime(GetParam());
  ASSERT_TRUE(runtime.Initialize(config).ok());
  Scheduler& scheduler = runtime.scheduler();
  std::atomic<int> unthrottle_calls{0};
  runtime.SetThrottling([](int) { return false; },
                        [&] {
                          ++unthrottle_calls;
                          // Tells the scheduler that the input is free again, which lets the
                          // waiting call below return. True is returned since something was indeed
                          // relieved.
                          scheduler.UnthrottledGraphInputStream(/*wake_now=*/true);
                          return true;
                        });
  ASSERT_TRUE(runtime.StartRun({}, /*graph_inputs_open=*/true).ok());
  absl::Mutex throttle_mutex;
  // Taken before the thread starts, so the producer blocks on it until the wait below gives it up.
  // Otherwise the input could be throttled and relieved before anyone waited.
  throttle_mutex.Lock();
  // Gets the waiter's mutex only once the wait has begun; then adds to a
  // throttled input, which lets the idle graph unthrottle.
  std::thread producer([&] {
    absl::MutexLock lock(&throttle_mutex);
    scheduler.ThrottledGraphInputStream();
    scheduler.AddedPacketToGraphInputStream();
  });
  scheduler.WaitUntilGraphInputStreamUnthrottled(&throttle_mutex);
  // The wait gives up the mutex while it sleeps and holds it again on return, so it is still this
  // thread's to release.
  throttle_mutex.Unlock();
  // The thread uses throttle_mutex and the scheduler by reference, so it has to end before they
  // do.
  producer.join();
  EXPECT_EQ(unthrottle_calls.load(), 1);
  // The inputs were declared open at the start, so the run ends only after this.
  scheduler.ClosedAllGraphInputStreams();
  EXPECT_TRUE(runtime.FinishRun().ok());
}

TEST(SchedulerSetupTest, NonDefaultExecutors) {
  // Declared before the runtime and so destroyed after it: the scheduler is given a plain pointer
  // and the runtime does not own this executor.
  ThreadPoolExecutor executor(1);
  TestRuntime runtime(1);
  Scheduler& scheduler = runtime.scheduler();
  EXPECT_TRUE(scheduler.SetNonDefaultExecutor("side", &executor).ok());
  // The name is what must be unique; passing the very same executor again is refused too.
  absl::Status twice = scheduler.SetNonDefaultExecutor("side", &executor);
  EXPECT_EQ(twice.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(twice.message(),
              HasSubstr("SetNonDefaultExecutor must be called only once for "
                        "the executor \"side\""));
  // An empty graph ends as soon as it starts.
  ASSERT_TRUE(runtime.StartRun({}).ok());
  ASSERT_TRUE(runtime.FinishRun().ok());
  // The run is already over, yet the call is refused: the state does not return to
  // STATE_NOT_STARTED when a run ends. The name is new, so the error cannot come from the check
  // for duplicates.
  absl::Status started = scheduler.SetNonDefaultExecutor("late", &executor);
  EXPECT_EQ(started.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(started.message(),
              HasSubstr("(state_)==(STATE_NOT_STARTED)"));
  EXPECT_THAT(started.message(),
              HasSubstr("SetNonDefaultExecutor must not be called after the "
                        "scheduler has started"));
}

// 0: every invocation runs on the waiting thread; else a pool of that size.
INSTANTIATE_TEST_SUITE_P(Threads, SchedulerTest, ::testing::Values(0, 1, 3));

}  // namespace
}  // namespace internal
}  // namespace plenthar
