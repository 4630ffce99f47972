// Calculator nodes stepped the way the scheduler steps them: open in node
// order, then run queued invocations one by one on this thread.

#include "framework/calculator_node.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "framework/calculator.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_base.h"
#include "framework/counter_factory.h"
#include "framework/stream_handler/default_input_stream_handler.h"
#include "framework/tool/status_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/task/ret_check.h"
#include "util/task/status_macros.h"

namespace plenthar {
namespace {

using ::ostrevin::CalculatorGraphConfig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What the test calculators saw, by node name.
std::map<std::string, std::vector<std::string>>& Events() {
  // The map is allocated once and not deleted, so it outlives any static that might still use it
  // at exit. No lock guards it, so calculators that record must run on the test's own thread; the
  // worker threads of the parallel test run GatedPassThrough, which records nothing.
  static auto* events = new std::map<std::string, std::vector<std::string>>;
  return *events;
}
void Record(const std::string& node, const std::string& event) {
  // Indexing creates the entry on first use, so a node that recorded nothing reads as an empty
  // vector. The side packet test relies on this when it counts 0 events for a skipped calculator.
  Events()[node].push_back(event);
}

// A source emitting 1, 2 and 3 at those timestamps, then stopping.
class CountingSource : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Outputs().Index(0).Set<int>();
    return absl::OkStatus();
  }
  // The input timestamp stays 0 for a source, so the output timestamp has to be set explicitly.
  // The count is raised before the packet is made: the first call sends 1 at 1, the third sends 3
  // at 3.
  absl::Status Process(CalculatorContext* cc) override {
    Record(cc->NodeName(), absl::StrCat("process@", cc->InputTimestamp().DebugString()));
    ++count_;
    cc->Outputs().Index(0).AddPacket(MakePacket<int>(count_).At(Timestamp(count_)));
    // The third packet is added in the same call that returns the stop, and the tests expect it to
    // arrive, as "3@3" at the sink.
    return count_ == 3 ? tool::StatusStop() : absl::OkStatus();
  }
  absl::Status Close(CalculatorContext* cc) override {
    Record(cc->NodeName(), absl::StrCat("close@", cc->InputTimestamp().DebugString()));
    return absl::OkStatus();
  }

 private:
  // Starts at 0 again in every run, because each run gets a fresh calculator.
  int count_ = 0;
};
REGISTER_CALCULATOR(CountingSource);

// Records every input packet and the close.
class Sink : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).Set<int>();
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    const Packet& packet = cc->Inputs().Index(0).Value();
    // An empty input is recorded as -1 instead of being read with Get, so an invocation without a
    // packet would show up as "-1@" and its timestamp in the event list.
    Record(cc->NodeName(),
           absl::StrCat(packet.IsEmpty() ? -1 : packet.Get<int>(), "@",
                        cc->InputTimestamp().DebugString()));
    return absl::OkStatus();
  }
  absl::Status Close(CalculatorContext* cc) override {
    Record(cc->NodeName(), absl::StrCat("close@", cc->InputTimestamp().DebugString()));
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(Sink);

// Fails in the call its node is named after.
class Failing : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).Set<int>();
    cc->Outputs().Index(0).Set<int>();
    return absl::OkStatus();
  }
  absl::Status Open(CalculatorContext* cc) override { return Maybe(cc, "open"); }
  absl::Status Process(CalculatorContext* cc) override {
    // The packet is added before the failure is decided, so in the "process" case the failing
    // invocation has output waiting. The test then checks that this output is not propagated.
    cc->Outputs().Index(0).AddPacket(cc->Inputs().Index(0).Value());
    return Maybe(cc, "process");
  }
  absl::Status Close(CalculatorContext* cc) override {
    return Maybe(cc, "close");
  }

 private:
  static absl::Status Maybe(CalculatorContext* cc, const std::string& call) {
    // The node name works as the switch: a node named "open" fails in Open, and its other calls
    // succeed. Any other name gives a calculator that does not fail.
    if (cc->NodeName() == call) return absl::InvalidArgumentError("boom");
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(Failing);

class StopInOpen : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Outputs().Index(0).Set<int>();
    return absl::OkStatus();
  }
  // With an output and no inputs the node is a source, yet even a source may signal the stop from
  // Process and not from Open.
  absl::Status Open(CalculatorContext*) override { return tool::StatusStop(); }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};
REGISTER_CALCULATOR(StopInOpen);

// Adds no behaviour to its base. Its distinct type is what lets a dynamic_cast tell which
// registered handler a node created.
class ContractChosenInputStreamHandler : public DefaultInputStreamHandler {
 public:
  using DefaultInputStreamHandler::DefaultInputStreamHandler;
};
REGISTER_INPUT_STREAM_HANDLER(ContractChosenInputStreamHandler);

// Counts readiness checks; on the first one it asks its node to look for
// work again, as a packet arriving from another thread would.
class ReenteringInputStreamHandler : public DefaultInputStreamHandler {
 public:
  using DefaultInputStreamHandler::DefaultInputStreamHandler;
  NodeReadiness GetNodeReadiness(Timestamp* min_stream_timestamp) override {
    // The count goes up before the node is tested, so a check made while `node` is null uses up
    // the one chance to re-enter. Comparing with 1 also keeps the nested request from starting
    // another on the second check.
    if (++checks == 1 && node != nullptr) node->CheckIfBecameReady();
    return DefaultInputStreamHandler::GetNodeReadiness(min_stream_timestamp);
  }
  int checks = 0;
  // Not owned. Null until the test sets it, which it does after opening the node.
  CalculatorNode* node = nullptr;
};
REGISTER_INPUT_STREAM_HANDLER(ReenteringInputStreamHandler);

// Process and Close come from Sink; its GetContract hides Sink's, so the input type has to be
// declared again here next to the handler's name.
class AsksForHandler : public Sink {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).Set<int>();
    cc->SetInputStreamHandler("ContractChosenInputStreamHandler");
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(AsksForHandler);

// Per input timestamp, the latch a GatedPassThrough waits on.
std::map<int64_t, absl::Notification>* gates = nullptr;

// Passes its input on once the gate of its input timestamp opens.
class GatedPassThrough : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).Set<int>();
    // The output takes whatever type the input has, so the calculator can forward the packet
    // without naming its type a second time.
    cc->Outputs().Index(0).SetSameAs(&cc->Inputs().Index(0));
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext* cc) override {
    // A lookup with at() does not insert, so parallel invocations can share the map without a
    // lock. It throws for a timestamp that has no latch, so the test must create every latch
    // before the threads start.
    gates->at(cc->InputTimestamp().Value()).WaitForNotification();
    cc->Outputs().Index(0).AddPacket(cc->Inputs().Index(0).Value());
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(GatedPassThrough);

// Declares outputs one timestamp ahead of nothing: offset 0.
class OffsetSink : public Sink {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).Set<int>();
    cc->Outputs().Index(0).Set<int>();
    // The node carries this over to the spec of its output stream, as offset_enabled and offset.
    // The inherited Process writes nothing to that stream, so the spec is what the test looks at.
    cc->SetTimestampOffset(TimestampDiff(0));
    return absl::OkStatus();
  }
};
REGISTER_CALCULATOR(OffsetSink);

// No streams: doubles its input side packet into its output side packet.
class SidePacketDoubler : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->InputSidePackets().Index(0).Set<int>();
    cc->OutputSidePackets().Index(0).Set<int>();
    return absl::OkStatus();
  }
  // All the work happens here because a node without streams gets no input to process. The
  // recorded "open" shows that the calculator was really called; when the node republishes its
  // earlier output instead, no event appears.
  absl::Status Open(CalculatorContext* cc) override {
    Record(cc->NodeName(), "open");
    cc->OutputSidePackets().Index(0).Set(
        MakePacket<int>(2 * cc->InputSidePackets().Index(0).Get<int>()));
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};
REGISTER_CALCULATOR(SidePacketDoubler);

// Written against the older interface: its calls take no context, and the node name comes from the
// object itself. The recorded events show which of those calls the node makes through the adapter.
class LegacyRecorder : public ostrevin::Calculator {
 public:
  static absl::Status FillExpectations(const ostrevin::CalculatorOptions&,
                                       PacketTypeSet* inputs, PacketTypeSet*,
                                       PacketTypeSet*) {
    inputs->Index(0).Set<int>();
    return absl::OkStatus();
  }
  absl::Status Open() override {
    Record(NodeName(), "open");
    return absl::OkStatus();
  }
  absl::Status Process() override {
    Record(NodeName(), "process");
    return absl::OkStatus();
  }
  absl::Status Close() override {
    Record(NodeName(), "close");
    return absl::OkStatus();
  }
};
// Initialising this static registers the class under the given string, before the tests run. The
// graph configs refer to the calculator by that string and not by the class name.
static RegistrationToken legacy_recorder_token =
    ostrevin::RegisterLegacyCalculator<LegacyRecorder>("LegacyRecorder");

// The returned node still belongs to `config`. Callers use the pointer to set further fields, such
// as the in-flight limit, and must not keep it longer than the config.
CalculatorGraphConfig::Node* AddNode(CalculatorGraphConfig* config,
                                     const std::string& name,
                                     const std::string& calculator,
                                     const std::vector<std::string>& inputs,
                                     const std::vector<std::string>& outputs) {
  CalculatorGraphConfig::Node* node = config->add_node();
  node->set_name(name);
  node->set_calculator(calculator);
  for (const std::string& input : inputs) node->add_input_stream(input);
  for (const std::string& output : outputs) node->add_output_stream(output);
  return node;
}

// A source "src" writing "numbers", then a second node of the given type
// named `name` reading it and writing `outputs`.
CalculatorGraphConfig SourceAnd(const std::string& name,
                                const std::string& calculator,
                                const std::vector<std::string>& outputs = {}) {
  CalculatorGraphConfig config;
  // The source is added first, so it is node 0 and the other node is node 1. The tests index the
  // harness by these numbers, and OpenAll needs the producer ahead of its reader.
  AddNode(&config, "src", "CountingSource", {}, {"numbers"});
  AddNode(&config, name, calculator, {"numbers"}, outputs);
  return config;
}

// The graph's part in running nodes: the stream and side-packet arrays,
// the nodes, and a queue of accepted invocations run in arrival order.
class NodeHarness {
 public:
  ~NodeHarness() {
    // Nodes that were not prepared need no clean-up. The flag is not reset when a test cleans up
    // its nodes itself, so CleanupAfterRun can be called a second time for the same run and has to
    // tolerate that.
    if (!prepared_) return;
    for (auto& node : nodes_) node->CleanupAfterRun(absl::OkStatus());
  }

  absl::Status Initialize(const CalculatorGraphConfig& config) {
    // The events are global to the test binary, so each harness starts by dropping what an earlier
    // test or harness left behind.
    Events().clear();
    RETURN_IF_ERROR(validated_.Initialize(config));
    const auto& inputs = validated_.InputStreamInfos();
    const auto& outputs = validated_.OutputStreamInfos();
    const auto& side_packets = validated_.OutputSidePacketInfos();
    // One element more than needed, here and in the two arrays below, so each array has an element
    // even when the graph has none of that kind: the side packet graph has 0 streams and gets
    // arrays of 1. The spare is not initialised, so the loops go by the size of the infos.
    input_managers_ = std::make_unique<InputStreamManager[]>(inputs.size() + 1);
    output_managers_ =
        std::make_unique<OutputStreamManager[]>(outputs.size() + 1);
    output_side_packets_ =
        std::make_unique<OutputSidePacketImpl[]>(side_packets.size() + 1);
    for (size_t i = 0; i < inputs.size(); ++i) {
      RETURN_IF_ERROR(input_managers_[i].Initialize(
          inputs[i].name, inputs[i].packet_type, inputs[i].back_edge));
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
      RETURN_IF_ERROR(output_managers_[i].Initialize(outputs[i].name,
                                                     outputs[i].packet_type));
    }
    for (size_t i = 0; i < side_packets.size(); ++i) {
      RETURN_IF_ERROR(output_side_packets_[i].Initialize(
          side_packets[i].name, side_packets[i].packet_type));
    }
    for (size_t i = 0; i < validated_.CalculatorInfos().size(); ++i) {
      auto node = std::make_unique<CalculatorNode>();
      // Initialize writes the node's hint here; the harness has no use for it and drops it.
      int buffer_size_hint = 0;
      RETURN_IF_ERROR(node->Initialize(&validated_, i, input_managers_.get(),
                                       output_managers_.get(),
                                       output_side_packets_.get(),
                                       &buffer_size_hint, nullptr));
      // A node is kept only once it is initialised, so after a failure `nodes_` holds the nodes
      // before the failing one.
      nodes_.push_back(std::move(node));
    }
    return absl::OkStatus();
  }

  absl::Status PrepareForRun(
      const std::map<std::string, Packet>& side_packets = {}) {
    {
      absl::MutexLock lock(&mutex_);
      // Entries left from a previous run point to contexts that its clean-up dropped, so they must
      // go before anything is queued again. The errors are not cleared: they add up over the runs
      // of a harness.
      queue_.clear();
    }
    // Set before the first step that can fail, so that the destructor cleans up the nodes even if
    // preparation stops halfway.
    prepared_ = true;
    for (size_t i = 0; i < validated_.OutputSidePacketInfos().size(); ++i) {
      output_side_packets_[i].PrepareForRun(ErrorCallback());
    }
    for (auto& node : nodes_) {
      CalculatorNode* n = node.get();
      // The ready-for-open callback does nothing because OpenAll asks ReadyForOpen itself. An
      // opened source is activated at once, whatever its layer, and gets its first invocation from
      // the harness; its later ones arrive through the schedule callback, like those of nodes with
      // inputs.
      RETURN_IF_ERROR(n->PrepareForRun(
          side_packets, {}, [] {},
          [this, n] {
            n->ActivateNode();
            Schedule(n, n->GetDefaultCalculatorContext());
          },
          [this, n](CalculatorContext* cc) { Schedule(n, cc); },
          ErrorCallback(), &counter_factory_));
    }
    return absl::OkStatus();
  }

  // Opens every node in id order, each once ready.
  absl::Status OpenAll() {
    for (auto& node : nodes_) {
      // A node becomes ready through the headers and side packets that earlier nodes send when
      // they open. A config that lists a reader before its producer therefore fails here, with the
      // node's name, instead of waiting.
      RET_CHECK(node->ReadyForOpen()) << node->DebugName();
      RETURN_IF_ERROR(node->OpenNode());
      // Comes after a successful open only. For a source this leads to its first queued
      // invocation, for a node with inputs to a first look for work.
      node->NodeOpened();
    }
    return absl::OkStatus();
  }

  // Runs accepted invocations until none is left or one fails. The
  // invocations of `hold` are not run but handed to `held`.
  absl::Status RunQueued(CalculatorNode* hold = nullptr,
                         std::vector<CalculatorContext*>* held = nullptr) {
    while (true) {
      std::pair<CalculatorNode*, CalculatorContext*> item;
      {
        // The lock covers just the removal from the queue. Running the invocation can call
        // Schedule, which takes the same mutex, and absl::Mutex is not reentrant, so holding it
        // across ProcessNode would deadlock.
        absl::MutexLock lock(&mutex_);
        if (queue_.empty()) return absl::OkStatus();
        item = queue_.front();
        queue_.pop_front();
      }
      auto [node, cc] = item;
      // A held invocation has already taken its in-flight slot in Schedule. The caller has to run
      // ProcessNode and then EndScheduling for it, or the slot stays taken. `held` must not be
      // null when `hold` is given.
      if (node == hold) {
        held->push_back(cc);
        continue;
      }
      const absl::Status status = node->ProcessNode(cc);
      // Comes before the status is examined, so a failed invocation gives its slot back too. It
      // may also queue further invocations, which the next turn of the loop picks up.
      node->EndScheduling();
      RETURN_IF_ERROR(status);
    }
  }

  CalculatorNode& node(int i) { return *nodes_[i]; }
  // Returns a copy made under the lock, so the caller can examine it while other threads still
  // report errors.
  std::vector<absl::Status> errors() const {
    absl::MutexLock lock(&mutex_);
    return errors_;
  }

 private:
  // As the scheduler queue does: a node that refuses is a source with an
  // invocation in flight. Called from any thread.
  void Schedule(CalculatorNode* node, CalculatorContext* cc) {
    // A refused request is dropped, not kept for later. The slot is reserved before the harness's
    // mutex is taken, so this function does not seek the node's lock while holding its own.
    if (!node->TryToBeginScheduling()) return;
    absl::MutexLock lock(&mutex_);
    queue_.emplace_back(node, cc);
  }
  std::function<void(absl::Status)> ErrorCallback() {
    // The callback captures the harness, so it may be called only while the harness lives.
    return [this](absl::Status status) {
      absl::MutexLock lock(&mutex_);
      errors_.push_back(status);
    };
  }

  ValidatedGraphConfig validated_;
  std::unique_ptr<InputStreamManager[]> input_managers_;
  std::unique_ptr<OutputStreamManager[]> output_managers_;
  std::unique_ptr<OutputSidePacketImpl[]> output_side_packets_;
  BasicCounterFactory counter_factory_;
  mutable absl::Mutex mutex_;
  // The contexts belong to their nodes; an entry is valid only until its node is cleaned up.
  std::deque<std::pair<CalculatorNode*, CalculatorContext*>> queue_
      ABSL_GUARDED_BY(mutex_);
  std::vector<absl::Status> errors_ ABSL_GUARDED_BY(mutex_);
  bool prepared_ = false;
  // Declared last and so destroyed first: each node keeps a pointer to `validated_` and was given
  // the arrays above, which have to outlive it.
  std::vector<std::unique_ptr<CalculatorNode>> nodes_;
};

TEST(CalculatorNodeTest, SourceFeedsASinkUntilItStops) {
  NodeHarness harness;
  ASSERT_TRUE(harness.Initialize(SourceAnd("sink", "Sink")).ok());
  ASSERT_TRUE(harness.PrepareForRun().ok());
  EXPECT_TRUE(harness.node(0).IsSource());
  EXPECT_FALSE(harness.node(1).IsSource());
  // The sink waits for the header of its stream, which the source's open
  // sends.
  EXPECT_TRUE(harness.node(0).ReadyForOpen());
  // This must be checked before OpenAll, because opening node 0 is what makes node 1 ready.
  EXPECT_FALSE(harness.node(1).ReadyForOpen());
  ASSERT_TRUE(harness.OpenAll().ok());
  ASSERT_TRUE(harness.RunQueued().ok());

  // Every Process of the source sees 0, its Close sees Done.
  EXPECT_THAT(Events()["src"], ElementsAre("process@0", "process@0",
                                           "process@0", "close@Timestamp::Done()"));
  EXPECT_THAT(Events()["sink"],
              ElementsAre("1@1", "2@2", "3@3", "close@Timestamp::Done()"));
  EXPECT_TRUE(harness.node(0).Closed());
  EXPECT_TRUE(harness.node(1).Closed());
  EXPECT_THAT(harness.errors(), IsEmpty());

  // A second close in the same run is refused and changes nothing.
  const absl::Status again = harness.node(1).CloseNode(absl::OkStatus(), false);
  EXPECT_EQ(again.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(again.message()),
              HasSubstr("(status_)!=(kStateClosed) CloseNode() must only be "
                        "called once."));
  // Three packets and one close; a repeated call of Close would have made it five.
  EXPECT_EQ(Events()["sink"].size(), 4u);
}

TEST(CalculatorNodeTest, CalculatorErrorsCarryTheNodesDebugName) {
  const struct {
    std::string node;
    std::string prefix;
  } cases[] = {
      {"open", "Calculator::Open() for node \"[open, Failing with output "
               "stream: out]\" failed: boom"},
      {"process", "Calculator::Process() for node \"[process, Failing with "
                  "output stream: out]\" failed: boom"},
      {"close", "Calculator::Close() for node \"[close, Failing with output "
                "stream: out]\" failed: boom"},
  };
  for (const auto& c : cases) {
    NodeHarness harness;
    ASSERT_TRUE(harness.Initialize(SourceAnd(c.node, "Failing", {"out"})).ok());
    ASSERT_TRUE(harness.PrepareForRun().ok());
    // The "open" case fails here already and skips the queue. The other two open normally and fail
    // in RunQueued: "process" on the first packet, "close" when the stopped source has closed the
    // stream.
    absl::Status status = harness.OpenAll();
    if (status.ok()) status = harness.RunQueued();
    // Compares code and message together: the calculator's own error code survives and only the
    // text gains the prefix.
    EXPECT_EQ(status, absl::InvalidArgumentError(c.prefix)) << c.node;
    if (c.node == "process") {
      // The failed invocation's packet never left.
      EXPECT_EQ(harness.node(1)
                    .GetOutputStreamHandler()
                    ->OutputStreams()
                    .Get(CollectionItemId(0))
                    .NextTimestampBound(),
                Timestamp::PreStream());
    }
  }

  // A node without outputs has no output stream to be told by, so its debug name uses the other
  // form, with node ID and input streams.
  NodeHarness harness;
  ASSERT_TRUE(harness.Initialize(SourceAnd("sink", "Sink")).ok());
  EXPECT_EQ(harness.node(1).DebugName(),
            "[sink, Sink with node ID: 1 and input stream: <numbers>]");
}

TEST(CalculatorNodeDeathTest, StopFromOpenIsFatal) {
  CalculatorGraphConfig config;
  AddNode(&config, "stopper", "StopInOpen", {}, {"out"});
  NodeHarness harness;
  ASSERT_TRUE(harness.Initialize(config).ok());
  ASSERT_TRUE(harness.PrepareForRun().ok());
  // The statement runs in a child process, so in this process the node stays unopened and the
  // harness can clean it up as usual.
  EXPECT_DEATH(harness.node(0).OpenNode().IgnoreError(),
               "Open\\(\\) on node \"\\[stopper, StopInOpen with output stream: "
               "out\\]\" returned tool::StatusStop\\(\\) which should only be "
               "used to signal that a source node is done producing data.");
}

TEST(CalculatorNodeTest, MaxInFlightLimitsInvocations) {
  for (const int max_in_flight : {0, 1, 2}) {
    CalculatorGraphConfig config = SourceAnd("sink", "Sink");
    config.mutable_node(1)->set_max_in_flight(max_in_flight);
    NodeHarness harness;
    ASSERT_TRUE(harness.Initialize(config).ok());
    ASSERT_TRUE(harness.PrepareForRun().ok());
    // A limit of 0, the proto's default, counts as 1. With a limit of 2, two requests succeed and
    // the third is refused.
    const int allowed = max_in_flight == 0 ? 1 : max_in_flight;
    for (int i = 0; i < allowed; ++i) {
      EXPECT_TRUE(harness.node(1).TryToBeginScheduling()) << max_in_flight;
    }
    EXPECT_FALSE(harness.node(1).TryToBeginScheduling()) << max_in_flight;
  }

  // A context may carry several timestamps only when invocations do not
  // run in parallel.
  CalculatorGraphConfig config = SourceAnd("sink", "Sink");
  // Two timestamps in one context break the rule only together with this limit: 2 <= 1 fails for
  // both the timestamps and max_in_flight_. With a limit of 1 the same context would pass the
  // check.
  config.mutable_node(1)->set_max_in_flight(2);
  NodeHarness harness;
  ASSERT_TRUE(harness.Initialize(config).ok());
  ASSERT_TRUE(harness.PrepareForRun().ok());
  CalculatorContext* cc = harness.node(1).GetDefaultCalculatorContext();
  cc->PushInputTimestamp(Timestamp(1));
  cc->PushInputTimestamp(Timestamp(2));
  const absl::Status status = harness.node(1).ProcessNode(cc);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(status.message()),
              HasSubstr("num_invocations <= 1 || max_in_flight_ <= 1 "
                        "num_invocations:2, max_in_flight_:2"));
}

TEST(CalculatorNodeDeathTest, CloseInvocationMustCarryOnlyDone) {
  NodeHarness harness;
  ASSERT_TRUE(harness.Initialize(SourceAnd("sink", "Sink")).ok());
  ASSERT_TRUE(harness.PrepareForRun().ok());
  CalculatorContext* cc = harness.node(1).GetDefaultCalculatorContext();
  // Done marks the invocation that closes the node. With the second timestamp the context holds 2
  // where the check demands exactly 1.
  cc->PushInputTimestamp(Timestamp::Done());
  cc->PushInputTimestamp(Timestamp(1));
  EXPECT_DEATH(harness.node(1).ProcessNode(cc).IgnoreError(),
               "Check failed: calculator_context_manager_\\."
               "NumberOfContextTimestamps\\( \\*calculator_context\\) == 1");
}

TEST(CalculatorNodeTest, ParallelInvocationsStillDeliverInOrder) {
  CalculatorGraphConfig config;
  AddNode(&config, "src", "CountingSource", {}, {"numbers"});
  AddNode(&config, "par", "GatedPassThrough", {"numbers"}, {"passed"})
      ->set_max_in_flight(3);
  AddNode(&config, "sink", "Sink", {"passed"}, {});
  NodeHarness harness;
  ASSERT_TRUE(harness.Initialize(config).ok());
  ASSERT_TRUE(harness.PrepareForRun().ok());
  ASSERT_TRUE(harness.OpenAll().ok());
  CalculatorNode* par = &harness.node(1);
  std::vector<CalculatorContext*> held;
  // The source runs to its end here, while each invocation of "par" is set aside. None of them is
  // processed, so nothing reaches the sink yet.
  ASSERT_TRUE(harness.RunQueued(par, &held).ok());
  // One context per timestamp, all three in flight.
  ASSERT_EQ(held.size(), 3u);
  EXPECT_NE(held[0], held[1]);

  std::map<int64_t, absl::Notification> latches;
  for (int t = 1; t <= 3; ++t) latches[t];  // No insertion once threads run.
  // Points to a local map, so it has to be reset once the threads have been joined.
  gates = &latches;
  struct Invocation {
    absl::Notification finished;
    std::thread thread;
  } invocations[3];
  for (int i = 0; i < 3; ++i) {
    // `i` is captured by value because the loop changes it while the threads run; the array is
    // captured by reference and outlives them.
    invocations[i].thread = std::thread([par, cc = held[i], &invocations, i] {
      EXPECT_TRUE(par->ProcessNode(cc).ok());
      par->EndScheduling();
      // Notified after EndScheduling, so when the test thread wakes the invocation has also
      // returned its slot.
      invocations[i].finished.Notify();
    });
  }
  // How far the outputs of "par" have been propagated.
  auto propagated = [par] {
    // The bound is the lowest timestamp the stream may still get: PreStream while nothing has
    // left, t + 1 after a packet at t.
    return par->GetOutputStreamHandler()
        ->OutputStreams()
        .Get(CollectionItemId(0))
        .NextTimestampBound();
  };
  // Relies on the contexts being held in timestamp order, so the thread at index t - 1 waits on
  // gate t. Waiting for it to finish makes the order of completion exactly the order of these
  // calls.
  auto finish = [&](int t) {
    latches[t].Notify();
    invocations[t - 1].finished.WaitForNotification();
  };
  // Timestamp 3 finishes first but must wait for 1 and 2, so nothing leaves. Finishing 1 releases
  // it alone and moves the bound to 2. Finishing 2 releases 2 and the waiting 3 together, and the
  // bound jumps to 4.
  finish(3);
  EXPECT_EQ(propagated(), Timestamp::PreStream());
  finish(1);
  EXPECT_EQ(propagated(), Timestamp(2));
  finish(2);
  EXPECT_EQ(propagated(), Timestamp(4));
  for (Invocation& invocation : invocations) invocation.thread.join();
  gates = nullptr;

  // The sink, and the close of "par" once nothing is in flight.
  ASSERT_TRUE(harness.RunQueued().ok());
  EXPECT_THAT(Events()["sink"],
              ElementsAre("1@1", "2@2", "3@3", "close@Timestamp::Done()"));
  EXPECT_TRUE(par->Closed());
  EXPECT_THAT(harness.errors(), IsEmpty());
}

TEST(CalculatorNodeTest, ARequestDuringSchedulingFoldsIntoOneMorePass) {
  CalculatorGraphConfig config = SourceAnd("sink", "Sink");
  config.mutable_node(1)->mutable_input_stream_handler()->set_input_stream_handler(
      "ReenteringInputStreamHandler");
  NodeHarness harness;
  ASSERT_TRUE(harness.Initialize(config).ok());
  ASSERT_TRUE(harness.PrepareForRun().ok());
  auto* handler = dynamic_cast<ReenteringInputStreamHandler*>(
      harness.node(1).GetInputStreamHandler());
  ASSERT_NE(handler, nullptr);
  // NodeOpened is left out for both nodes, so the source sends no packets and the sink does not
  // look for work by itself. The checks counted below come from the explicit call.
  ASSERT_TRUE(harness.node(0).OpenNode().ok());
  ASSERT_TRUE(harness.node(1).OpenNode().ok());
  handler->node = &harness.node(1);
  // The first pass finds nothing ready; the request that arrived meanwhile
  // makes the same thread look once more, and no more.
  harness.node(1).CheckIfBecameReady();
  // The nested call, made during check 1, finds the loop running, so it only leaves a request and
  // returns. The loop then makes check 2, finds no new request and ends.
  EXPECT_EQ(handler->checks, 2);
}

TEST(CalculatorNodeTest, ConfiguredInputStreamHandlerBeatsTheContracts) {
  NodeHarness from_contract;
  ASSERT_TRUE(
      from_contract.Initialize(SourceAnd("asks", "AsksForHandler")).ok());
  EXPECT_NE(dynamic_cast<ContractChosenInputStreamHandler*>(
                from_contract.node(1).GetInputStreamHandler()),
            nullptr);

  CalculatorGraphConfig config = SourceAnd("asks", "AsksForHandler");
  config.mutable_node(1)->mutable_input_stream_handler()->set_input_stream_handler(
      "DefaultInputStreamHandler");
  NodeHarness configured;
  ASSERT_TRUE(configured.Initialize(config).ok());
  InputStreamHandler* handler = configured.node(1).GetInputStreamHandler();
  EXPECT_NE(dynamic_cast<DefaultInputStreamHandler*>(handler), nullptr);
  // Needed besides the cast above, which would succeed for the contract's handler as well, since
  // that derives from the default one.
  EXPECT_EQ(dynamic_cast<ContractChosenInputStreamHandler*>(handler), nullptr);

  config.mutable_node(1)->mutable_input_stream_handler()->set_input_stream_handler(
      "NoSuchHandler");
  NodeHarness unknown;
  // The handler's name is looked up while the node is initialised, so a wrong name fails before
  // any run starts.
  const absl::Status status = unknown.Initialize(config);
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_THAT(std::string(status.message()),
              HasSubstr("\"NoSuchHandler\" is not a registered input stream "
                        "handler."));
}

TEST(CalculatorNodeTest, ContractOffsetHoldsInEveryRun) {
  NodeHarness harness;
  ASSERT_TRUE(
      harness.Initialize(SourceAnd("offset", "OffsetSink", {"out"})).ok());
  // The second round shows that the offset is declared again by each PrepareForRun and does not
  // depend on the first run's spec.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(harness.PrepareForRun().ok());
    const OutputStreamSpec* spec = harness.node(1)
                                       .GetOutputStreamHandler()
                                       ->OutputStreams()
                                       .Get(CollectionItemId(0))
                                       .Spec();
    EXPECT_TRUE(spec->offset_enabled) << run;
    EXPECT_EQ(spec->offset, TimestampDiff(0)) << run;
    harness.node(1).CleanupAfterRun(absl::OkStatus());
    harness.node(0).CleanupAfterRun(absl::OkStatus());
  }
}

TEST(CalculatorNodeTest, UnchangedSidePacketsSkipTheCalculator) {
  CalculatorGraphConfig config;
  CalculatorGraphConfig::Node* doubler = config.add_node();
  doubler->set_name("doubler");
  doubler->set_calculator("SidePacketDoubler");
  doubler->add_input_side_packet("x");
  doubler->add_output_side_packet("y");
  CalculatorGraphConfig::Node* reader = config.add_node();
  reader->set_name("reader");
  reader->set_calculator("SidePacketDoubler");
  reader->add_input_side_packet("y");
  reader->add_output_side_packet("z");
  NodeHarness harness;
  ASSERT_TRUE(harness.Initialize(config).ok());

  const Packet x = MakePacket<int>(3);
  // Copies of `x` share one payload, so runs one and two get the same packet. The third holds an
  // equal 3 in a packet of its own, which counts as changed: identity decides, not value.
  const std::vector<Packet> runs = {x, x, MakePacket<int>(3)};
  std::vector<std::string> opened;
  for (const Packet& packet : runs) {
    Events().clear();
    ASSERT_TRUE(harness.PrepareForRun({{"x", packet}}).ok());
    EXPECT_FALSE(harness.node(1).ReadyForOpen());
    // The doubler's open, real or skipped, delivers "y" to the reader.
    ASSERT_TRUE(harness.OpenAll().ok());
    opened.push_back(absl::StrCat(Events()["doubler"].size(), ",",
                                  Events()["reader"].size()));
    // 2 * 3 = 6 has to reach the reader in every run, also in the second, where the doubler's Open
    // is not called.
    EXPECT_EQ(harness.node(1)
                  .GetCalculatorState()
                  ->InputSidePackets()
                  ->Index(0)
                  .Get<int>(),
              6);
    harness.node(1).CleanupAfterRun(absl::OkStatus());
    harness.node(0).CleanupAfterRun(absl::OkStatus());
  }
  // The second run gets the very same packet and republishes; the third
  // gets a new one.
  EXPECT_THAT(opened, ElementsAre("1,1", "0,0", "1,1"));
  EXPECT_THAT(harness.errors(), IsEmpty());
}

TEST(CalculatorNodeTest, LegacyCalculatorIsNotClosedAfterAFailedRun) {
  NodeHarness harness;
  ASSERT_TRUE(harness.Initialize(SourceAnd("legacy", "LegacyRecorder")).ok());
  for (const bool run_failed : {true, false}) {
    Events().clear();
    ASSERT_TRUE(harness.PrepareForRun().ok());
    // Opening queues the source's first invocation, but this test does not run it, so the stream
    // stays open and the legacy node is still unclosed at clean-up. The next PrepareForRun empties
    // the queue.
    ASSERT_TRUE(harness.OpenAll().ok());
    // The run ends before the streams do.
    const absl::Status graph_status =
        run_failed ? absl::InternalError("run failed") : absl::OkStatus();
    // Clean-up decides by the graph's status whether an opened legacy calculator still gets its
    // Close: not after an error, but after an OK status.
    harness.node(1).CleanupAfterRun(graph_status);
    harness.node(0).CleanupAfterRun(graph_status);
    if (run_failed) {
      EXPECT_THAT(Events()["legacy"], ElementsAre("open"));
    } else {
      EXPECT_THAT(Events()["legacy"], ElementsAre("open", "close"));
    }
  }
}

}  // namespace
}  // namespace plenthar
