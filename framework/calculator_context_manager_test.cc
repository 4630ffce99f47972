// Calculator contexts and the context manager: the default context, the
// per-timestamp contexts of parallel nodes and their idle pool.

#include "framework/calculator_context_manager.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_context.h"
#include "framework/calculator_state.h"
#include "framework/counter_factory.h"
#include "framework/profiler/graph_profiler.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

// Holds the parts a node would supply to its context manager: state, tag maps and profiler. Tests
// call Start once, then drive manager_ directly and compare the pointers it hands out with those
// collected in set_up_.
class ContextManagerTest : public ::testing::Test {
 protected:
  // The names fit the counts checked later: `IN:a` and `IN:1:b` are indexes 0 and 1 of tag IN, so
  // IN has two entries, while `out` has no tag and gives the outputs one.
  ContextManagerTest()
      : state_("node", 3, "Calc", node_, profiler_),
        inputs_(tool::TagMap::Create({"IN:a", "IN:1:b"}).value()),
        outputs_(tool::TagMap::Create({"out"}).value()) {}

  // Prepares a run whose setup callback records each context it sees.
  void Start(bool parallel) {
    manager_.Initialize(&state_, inputs_, outputs_, parallel);
    ASSERT_TRUE(manager_
                    .PrepareForRun([this](CalculatorContext* context) {
                      // Both members are read through `this` at the time of the call, so a test
                      // can set setup_status_ after Start and make the setup of later contexts
                      // fail.
                      set_up_.push_back(context);
                      return setup_status_;
                    })
                    .ok());
  }

  // node_ and profiler_ stand before state_ because members are constructed in declaration order
  // and state_ takes both in its constructor.
  ostrevin::CalculatorGraphConfig::Node node_;
  std::shared_ptr<ProfilingContext> profiler_ =
      std::make_shared<GraphProfiler>();
  CalculatorState state_;
  std::shared_ptr<tool::TagMap> inputs_;
  std::shared_ptr<tool::TagMap> outputs_;
  CalculatorContextManager manager_;
  std::vector<CalculatorContext*> set_up_;
  absl::Status setup_status_;
};

TEST_F(ContextManagerTest, SerialNodesUseTheDefaultContext) {
  Start(/*parallel=*/false);
  ASSERT_EQ(set_up_.size(), 1u);
  CalculatorContext* default_context = manager_.GetDefaultCalculatorContext();
  EXPECT_EQ(set_up_[0], default_context);
  // Without parallel execution the same context serves repeated calls, even with the same
  // timestamp twice; ParallelMisuseIsFatal shows that a parallel node dies on such a repeat.
  EXPECT_EQ(manager_.PrepareCalculatorContext(Timestamp(1)), default_context);
  EXPECT_EQ(manager_.PrepareCalculatorContext(Timestamp(1)), default_context);
  EXPECT_FALSE(manager_.HasActiveContexts());
  Timestamp front;
  EXPECT_DEATH(manager_.GetFrontCalculatorContext(&front),
               "calculator_run_in_parallel_");

  // The context's shards follow the node's tag maps.
  EXPECT_EQ(default_context->Inputs().NumEntries("IN"), 2);
  EXPECT_EQ(default_context->Outputs().NumEntries(), 1);

  // A new run gets a new default context; the callback's error comes back.
  setup_status_ = absl::InternalError("no shards");
  // No cleanup comes between the two runs. The failing callback has still seen its context, so
  // set_up_ grows to 2 and the manager's default is the second entry.
  EXPECT_EQ(manager_.PrepareForRun([this](CalculatorContext* context) {
                       set_up_.push_back(context);
                       return setup_status_;
                     }).message(),
            "no shards");
  EXPECT_EQ(set_up_.size(), 2u);
  EXPECT_EQ(manager_.GetDefaultCalculatorContext(), set_up_[1]);
  EXPECT_TRUE(manager_.HasDefaultCalculatorContext());
  manager_.CleanupAfterRun();
  EXPECT_FALSE(manager_.HasDefaultCalculatorContext());
  EXPECT_DEATH(manager_.GetDefaultCalculatorContext(), "default_context_.get()");
}

TEST_F(ContextManagerTest, ParallelContextsAreReusedInRetirementOrder) {
  Start(/*parallel=*/true);
  EXPECT_FALSE(manager_.HasActiveContexts());
  // The later timestamp is prepared first, so finding `second` (timestamp 1) at the front shows
  // that the order goes by timestamp and not by creation.
  CalculatorContext* first = manager_.PrepareCalculatorContext(Timestamp(2));
  CalculatorContext* second = manager_.PrepareCalculatorContext(Timestamp(1));
  EXPECT_NE(first, second);
  EXPECT_NE(first, manager_.GetDefaultCalculatorContext());
  EXPECT_EQ(set_up_.size(), 3u);  // default context and two new ones
  EXPECT_TRUE(manager_.HasActiveContexts());

  Timestamp front;
  EXPECT_EQ(manager_.GetFrontCalculatorContext(&front), second);
  EXPECT_EQ(front, Timestamp(1));
  manager_.RecycleCalculatorContext();  // retires `second`
  EXPECT_EQ(manager_.GetFrontCalculatorContext(&front), first);
  EXPECT_EQ(front, Timestamp(2));

  // The idle context is handed out before any new one is made.
  EXPECT_EQ(manager_.PrepareCalculatorContext(Timestamp(3)), second);
  // At this point timestamps 2 (`first`) and 3 (`second`) are active, so two retirements empty the
  // active set and leave `first` ahead of `second` in the pool.
  manager_.RecycleCalculatorContext();  // retires `first` (timestamp 2)
  manager_.RecycleCalculatorContext();  // retires `second` (timestamp 3)
  EXPECT_FALSE(manager_.HasActiveContexts());
  EXPECT_EQ(manager_.PrepareCalculatorContext(Timestamp(4)), first);
  EXPECT_EQ(manager_.PrepareCalculatorContext(Timestamp(5)), second);
  // Still 3: contexts taken from the idle pool do not go through the setup callback again.
  EXPECT_EQ(set_up_.size(), 3u);

  manager_.CleanupAfterRun();
  EXPECT_FALSE(manager_.HasActiveContexts());
}

TEST_F(ContextManagerTest, ParallelMisuseIsFatal) {
  Start(/*parallel=*/true);
  Timestamp front;
  EXPECT_DEATH(manager_.GetFrontCalculatorContext(&front),
               "!active_contexts_.empty()");
  manager_.PrepareCalculatorContext(Timestamp(7));
  EXPECT_DEATH(manager_.PrepareCalculatorContext(Timestamp(7)),
               "Multiple invocations with the same timestamps are not allowed "
               "with parallel execution, input_timestamp = 7");
  // With 7 still active and the idle pool empty, timestamp 8 needs a new context and therefore the
  // callback. Its failure is fatal here, unlike in PrepareForRun, which returns the callback's
  // error.
  setup_status_ = absl::InternalError("unconnected");
  EXPECT_DEATH(manager_.PrepareCalculatorContext(Timestamp(8)),
               "::util::OkStatus\\(\\) == "
               "\\(setup_shards_callback_\\(new_context.get\\(\\)\\)\\)");
  EXPECT_DEATH(manager_.PushInputTimestampToContext(nullptr, Timestamp(1)),
               "calculator_context");
  CalculatorContextManager uninitialised;
  EXPECT_DEATH(uninitialised.Initialize(nullptr, inputs_, outputs_, false),
               "calculator_state");
}

TEST_F(ContextManagerTest, InputTimestampsQueueOnTheContext) {
  Start(/*parallel=*/false);
  CalculatorContext* context = manager_.GetDefaultCalculatorContext();
  EXPECT_EQ(context->InputTimestamp(), Timestamp::Unset());
  // Timestamps come back first in, first out: 4, then 6, then Unset once the queue is empty.
  // Popping the empty queue is fatal.
  manager_.PushInputTimestampToContext(context, Timestamp(4));
  manager_.PushInputTimestampToContext(context, Timestamp(6));
  EXPECT_EQ(manager_.NumberOfContextTimestamps(context), 2);
  EXPECT_EQ(context->InputTimestamp(), Timestamp(4));
  manager_.PopInputTimestampFromContext(context);
  EXPECT_EQ(context->InputTimestamp(), Timestamp(6));
  manager_.PopInputTimestampFromContext(context);
  EXPECT_EQ(context->InputTimestamp(), Timestamp::Unset());
  EXPECT_DEATH(manager_.PopInputTimestampFromContext(context),
               "!input_timestamps_.empty\\(\\)");

  EXPECT_TRUE(context->GraphStatus().ok());
  manager_.SetGraphStatusInContext(context, absl::CancelledError("stop"));
  EXPECT_EQ(context->GraphStatus().code(), absl::StatusCode::kCancelled);
}

TEST_F(ContextManagerTest, ContextForwardsToTheNodeState) {
  Start(/*parallel=*/false);
  CalculatorContext* context = manager_.GetDefaultCalculatorContext();
  EXPECT_EQ(context->NodeName(), "node");
  EXPECT_EQ(context->NodeId(), 3);
  EXPECT_EQ(context->CalculatorType(), "Calc");
  // Addresses are compared, so the node without options must yield the shared default instance and
  // not an equal copy.
  EXPECT_EQ(&context->Options(),
            &ostrevin::CalculatorOptions::default_instance());
  EXPECT_EQ(context->GetProfilingContext(), profiler_.get());

  BasicCounterFactory counters;
  state_.SetCounterFactory(&counters);
  context->GetCounter("hits")->IncrementBy(2);
  // Counters are registered under node name, hyphen and counter name, so `hits` on `node` is found
  // as `node-hits`.
  EXPECT_EQ(counters.GetCounterSet()->Get("node-hits")->Get(), 2);

  CalculatorState unprofiled("n", 0, "Calc", node_, nullptr);
  CalculatorContext plain(&unprofiled, inputs_, outputs_);
  EXPECT_EQ(plain.GetProfilingContext(), nullptr);
  // A context can be built without a state; the failure comes when a forwarding method first needs
  // it.
  CalculatorContext stateless(nullptr, inputs_, outputs_);
  EXPECT_DEATH(stateless.NodeName(), "calculator_state_");
}

}  // namespace
}  // namespace plenthar
