// Counters, their factory and set, and the node-scoped names handed out by
// a calculator's state.

#include "framework/counter_factory.h"

#include <map>
#include <string>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_state.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::ElementsAre;

// Two nodes share one factory and ask for the same short name, so only the node name in front
// keeps their counters apart: "a-hits" and "b-hits".
TEST(CounterTest, NodesGetCountersUnderTheirOwnNames) {
  BasicCounterFactory factory;
  ostrevin::CalculatorGraphConfig::Node node;
  CalculatorState a("a", 0, "Calc", node, nullptr);
  CalculatorState b("b", 1, "Calc", node, nullptr);
  a.SetCounterFactory(&factory);
  b.SetCounterFactory(&factory);

  Counter* a_hits = a.GetCounter("hits");
  Counter* b_hits = b.GetCounter("hits");
  EXPECT_NE(a_hits, b_hits);
  EXPECT_EQ(a.GetCounter("hits"), a_hits);
  CounterSet* set = factory.GetCounterSet();
  EXPECT_EQ(set->Get("a-hits"), a_hits);
  EXPECT_EQ(set->Get("b-hits"), b_hits);
  // The bare short name was never registered, and Get only looks up; it does not create a counter
  // as GetCounter does.
  EXPECT_EQ(set->Get("hits"), nullptr);

  // The reset makes the state forget its factory, so a later request must die. The death test
  // looks for the name of the missing member in the message.
  a.ResetBetweenRuns();
  EXPECT_EQ(a.GetCounterFactory(), nullptr);
  EXPECT_DEATH(a.GetCounter("hits"), "counter_factory_");
}

TEST(CounterTest, IncrementsAndValues) {
  BasicCounterFactory factory;
  Counter* counter = factory.GetCounter("n-c");
  EXPECT_EQ(counter->Get(), 0);
  counter->Increment();
  counter->Increment();
  // Two increments and this negative amount give 0 + 1 + 1 - 3 = -1.
  counter->IncrementBy(-3);
  EXPECT_EQ(counter->Get(), -1);
  // The largest 32-bit amount, added to -1, gives 2147483646.
  counter->IncrementBy(2147483647);
  EXPECT_EQ(counter->Get(), 2147483646);
  factory.GetCounter("m-c")->IncrementBy(4);
  EXPECT_EQ(factory.GetCounterSet()->GetCountersValues(),
            (std::map<std::string, int64_t>{{"m-c", 4}, {"n-c", 2147483646}}));
}

TEST(CounterTest, ListingAndPublishing) {
  BasicCounterFactory factory;
  CounterSet* set = factory.GetCounterSet();
  {
    // The capture lives in its own block, so it sees only what this call logs; an empty set must
    // not even log the heading.
    base::testing::ScopedLogCapture capture;
    set->PrintCounters();
    EXPECT_TRUE(capture.Messages().empty());
  }
  // Listed in name order, not in order of creation.
  factory.GetCounter("b-hits")->Increment();
  factory.GetCounter("a-hits")->IncrementBy(5);
  {
    base::testing::ScopedLogCapture capture;
    set->PrintCounters();
    EXPECT_THAT(capture.Messages(google::INFO),
                ElementsAre("Ostrevin Counters:", "a-hits: 5", "b-hits: 1"));
  }
  // Destroys the counters, so the checks below look names up again and use no earlier pointer.
  set->PublishCounters();
  EXPECT_EQ(set->Get("a-hits"), nullptr);
  EXPECT_EQ(set->Get("b-hits"), nullptr);
  EXPECT_TRUE(set->GetCountersValues().empty());
  // A name asked for again starts over.
  EXPECT_EQ(factory.GetCounter("a-hits")->Get(), 0);
}

}  // namespace
}  // namespace plenthar
