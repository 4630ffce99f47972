/*
 * Drives PacketGeneratorGraph with small int generators wired by side-packet names, and checks the
 * resulting maps, status texts and order of execution. The parameterised tests run twice, with a
 * two-worker pool and with no executor, and expect the same results from both. AddOneGenerator
 * writes what it saw into one process-wide log, which has to be cleared before a test that reads
 * it. Tests read that log without its lock, but only after a graph call has returned, when no
 * generator task is left running.
 */
#include "framework/packet_generator_graph.h"

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "framework/packet.h"
#include "framework/packet_generator.h"
#include "framework/thread_pool_executor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What the generators of a test did, in the order they did it.
struct GeneratorLog {
  absl::Mutex mutex;
  std::vector<int> inputs;
  std::vector<std::thread::id> threads;
  void Clear() {
    absl::MutexLock lock(&mutex);
    inputs.clear();
    threads.clear();
  }
};
// Created on first use, which the language makes sure happens once even with several threads, and
// never deleted, so it stays usable for workers until the process ends.
GeneratorLog* Log() {
  static GeneratorLog* log = new GeneratorLog;
  return log;
}

// A generator of one int from one int.
class IntToIntGenerator {
 public:
  // Declares one int in and one int out. The scheduler checks inputs against this before it starts
  // a task, which is why Generate() can read an int without testing the type; outputs are checked
  // after it.
  static absl::Status FillExpectations(const ostrevin::PacketGeneratorOptions&,
                                       PacketTypeSet* inputs,
                                       PacketTypeSet* outputs) {
    inputs->Index(0).Set<int>();
    outputs->Index(0).Set<int>();
    return absl::OkStatus();
  }
};

// Adds 1 to its single int input; records the input and the thread.
class AddOneGenerator : public IntToIntGenerator {
 public:
  static absl::Status Generate(const ostrevin::PacketGeneratorOptions&,
                               const PacketSet& inputs, PacketSet* outputs) {
    const int value = inputs.Index(0).Get<int>();
    {
      // Input and thread are pushed under one lock, so equal positions in the two lists belong to
      // the same call.
      absl::MutexLock lock(&Log()->mutex);
      Log()->inputs.push_back(value);
      Log()->threads.push_back(std::this_thread::get_id());
    }
    outputs->Index(0) = MakePacket<int>(value + 1);
    return absl::OkStatus();
  }
};
REGISTER_PACKET_GENERATOR(AddOneGenerator);

// Sums its two int inputs.
class SumGenerator {
 public:
  static absl::Status FillExpectations(const ostrevin::PacketGeneratorOptions&,
                                       PacketTypeSet* inputs,
                                       PacketTypeSet* outputs) {
    inputs->Index(0).Set<int>();
    inputs->Index(1).Set<int>();
    outputs->Index(0).Set<int>();
    return absl::OkStatus();
  }
  static absl::Status Generate(const ostrevin::PacketGeneratorOptions&,
                               const PacketSet& inputs, PacketSet* outputs) {
    outputs->Index(0) =
        MakePacket<int>(inputs.Index(0).Get<int>() + inputs.Index(1).Get<int>());
    return absl::OkStatus();
  }
};
REGISTER_PACKET_GENERATOR(SumGenerator);

// Fails, or makes an output of the wrong type, as its input says.
class MisbehavingGenerator : public IntToIntGenerator {
 public:
  static absl::Status Generate(const ostrevin::PacketGeneratorOptions&,
                               const PacketSet& inputs, PacketSet* outputs) {
    // Zero returns an error; any other int makes a string where an int was declared, so Generate()
    // itself succeeds and the output check fails.
    if (inputs.Index(0).Get<int>() == 0) {
      return absl::InternalError("no luck");
    }
    outputs->Index(0) = MakePacket<std::string>("text");
    return absl::OkStatus();
  }
};
REGISTER_PACKET_GENERATOR(MisbehavingGenerator);

// Registered only while a configuration is validated.
class FleetingGenerator : public AddOneGenerator {};

// Adds an entry at the end of the list, so the order of calls fixes the generator indexes;
// dependencies come only from matching names.
void AddGenerator(ostrevin::CalculatorGraphConfig* config,
                  const std::string& type,
                  const std::vector<std::string>& inputs,
                  const std::string& output) {
  ostrevin::PacketGeneratorConfig* generator = config->add_packet_generator();
  generator->set_packet_generator(type);
  for (const std::string& input : inputs) generator->add_input_side_packet(input);
  generator->add_output_side_packet(output);
}

// Turns packets into plain values so that a whole map can be compared at once, which also catches
// unexpected extra packets. Each packet must hold an int.
std::map<std::string, int> Ints(const std::map<std::string, Packet>& packets) {
  std::map<std::string, int> values;
  for (const auto& entry : packets) values[entry.first] = entry.second.Get<int>();
  return values;
}

class PacketGeneratorGraphTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The log outlives a test, so entries from the one before are dropped here.
    Log()->Clear();
    if (GetParam()) executor_ = std::make_unique<ThreadPoolExecutor>(2);
  }

  absl::Status Init(const ostrevin::CalculatorGraphConfig& config,
                    const std::map<std::string, Packet>& side_packets) {
    absl::Status status = validated_.Initialize(config);
    if (!status.ok()) return status;
    return graph_.Initialize(&validated_, executor_.get(), side_packets);
  }

  // Members are destroyed in reverse order, so the graph, which holds raw pointers to the other
  // two, goes first.
  std::unique_ptr<Executor> executor_;
  ValidatedGraphConfig validated_;
  PacketGeneratorGraph graph_;
};

TEST_P(PacketGeneratorGraphTest, ChainWaitingForRunPacketsRunsInOrderEachRun) {
  ostrevin::CalculatorGraphConfig config;
  // Listed against the dependency order: the first scan of a run can start only index 1, and index
  // 0 starts from the scan made after a_out is in the map.
  AddGenerator(&config, "AddOneGenerator", {"a_out"}, "b_out");
  AddGenerator(&config, "AddOneGenerator", {"run_in"}, "a_out");
  ASSERT_TRUE(Init(config, {}).ok());
  // Both generators depend on run_in, directly or through a_out, so initialisation runs nothing
  // and still succeeds.
  EXPECT_THAT(graph_.BaseSidePackets(), IsEmpty());
  EXPECT_EQ(graph_.GetNonBaseGenerators().size(), 2);
  EXPECT_THAT(Log()->inputs, IsEmpty());

  for (int run = 0; run < 2; ++run) {
    std::map<std::string, Packet> output;
    absl::Status status =
        graph_.RunGraphSetup({{"run_in", MakePacket<int>(10 * run)}}, &output);
    ASSERT_TRUE(status.ok()) << status;
    // Run 0 gives 0, 1, 2 and run 1 gives 10, 11, 12; the second run computes anew, since nothing
    // of the first is kept in the graph.
    EXPECT_EQ(Ints(output), (std::map<std::string, int>{{"run_in", 10 * run},
                                                        {"a_out", 10 * run + 1},
                                                        {"b_out", 10 * run + 2}}));
  }
  // A before B in both runs.
  EXPECT_THAT(Log()->inputs, ElementsAre(0, 1, 10, 11));
  EXPECT_THAT(graph_.BaseSidePackets(), IsEmpty());
}

TEST_P(PacketGeneratorGraphTest, BaseGeneratorsRunOnceAtInitialization) {
  ostrevin::CalculatorGraphConfig config;
  AddGenerator(&config, "AddOneGenerator", {"base_in"}, "base_out");
  AddGenerator(&config, "SumGenerator", {"base_out", "run_in"}, "sum");
  ASSERT_TRUE(Init(config, {{"base_in", MakePacket<int>(1)}}).ok());
  // base_out is 1 + 1 from initialisation; the sum has to wait, as run_in is not there yet.
  EXPECT_EQ(Ints(graph_.BaseSidePackets()),
            (std::map<std::string, int>{{"base_in", 1}, {"base_out", 2}}));
  ASSERT_EQ(graph_.GetNonBaseGenerators().size(), 1);
  EXPECT_EQ(graph_.GetNonBaseGenerators().Get(0).packet_generator(), "SumGenerator");

  for (int run_in : {5, 7}) {
    std::map<std::string, Packet> output;
    absl::Status status =
        graph_.RunGraphSetup({{"run_in", MakePacket<int>(run_in)}}, &output);
    ASSERT_TRUE(status.ok()) << status;
    EXPECT_EQ(Ints(output), (std::map<std::string, int>{{"base_in", 1},
                                                        {"base_out", 2},
                                                        {"run_in", run_in},
                                                        {"sum", 2 + run_in}}));
  }
  // One entry for two runs: the base generator was not run again, and SumGenerator does not log.
  EXPECT_THAT(Log()->inputs, ElementsAre(1));
}

TEST_P(PacketGeneratorGraphTest, DiamondOfGeneratorsMeetsInTheSum) {
  ostrevin::CalculatorGraphConfig config;
  // The sum is index 0 and needs both others. When left arrives only right becomes runnable, and
  // the sum follows once right is in: with seed 3, left is 4, right is 5 and total is 9.
  AddGenerator(&config, "SumGenerator", {"left", "right"}, "total");
  AddGenerator(&config, "AddOneGenerator", {"seed"}, "left");
  AddGenerator(&config, "AddOneGenerator", {"left"}, "right");
  ASSERT_TRUE(Init(config, {}).ok());
  std::map<std::string, Packet> output;
  absl::Status status =
      graph_.RunGraphSetup({{"seed", MakePacket<int>(3)}}, &output);
  ASSERT_TRUE(status.ok()) << status;
  EXPECT_EQ(output.at("total").Get<int>(), 4 + 5);
}

TEST_P(PacketGeneratorGraphTest, SidePacketErrors) {
  ostrevin::CalculatorGraphConfig config;
  AddGenerator(&config, "AddOneGenerator", {"base_in"}, "made");
  AddGenerator(&config, "AddOneGenerator", {"run_in"}, "made_later");

  // Given and generated.
  absl::Status status = Init(config, {{"base_in", MakePacket<int>(1)},
                                      {"made", MakePacket<int>(0)}});
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(status.message(),
            "Side packet \"made\" is both provided and generated by a "
            "PacketGenerator.");

  // A new graph starts from empty state after the refused one; validated_ did initialise in Init,
  // so it can be used again.
  PacketGeneratorGraph graph;
  ASSERT_TRUE(graph.Initialize(&validated_, executor_.get(),
                               {{"base_in", MakePacket<int>(1)}})
                  .ok());
  std::map<std::string, Packet> output;
  // base_in is already a base packet with value 1, so giving it again clashes by name before the
  // other checks of the run.
  status = graph.RunGraphSetup(
      {{"base_in", MakePacket<int>(2)}, {"run_in", MakePacket<int>(2)}},
      &output);
  EXPECT_EQ(status.code(), absl::StatusCode::kAlreadyExists);
  EXPECT_EQ(status.message(), "Side packet \"base_in\" was defined twice.");

  // made_later is not in the base map, so the duplicate check passes and the refusal comes from
  // CanAcceptSidePackets.
  status = graph.RunGraphSetup(
      {{"run_in", MakePacket<int>(2)}, {"made_later", MakePacket<int>(2)}},
      &output);
  EXPECT_EQ(status.message(),
            "Side packet \"made_later\" is both provided and generated by a "
            "PacketGenerator.");

  // A required packet missing fails before any generator runs.
  Log()->Clear();
  // Base packets alone lack run_in, so the check of required packets fails and the log cleared
  // above stays empty.
  status = graph.RunGraphSetup({}, &output);
  EXPECT_FALSE(status.ok());
  EXPECT_THAT(status.message(), HasSubstr("run_in"));
  EXPECT_THAT(Log()->inputs, IsEmpty());
}

TEST_P(PacketGeneratorGraphTest, GeneratorFailuresAreCombined) {
  ostrevin::CalculatorGraphConfig config;
  AddGenerator(&config, "MisbehavingGenerator", {"mode"}, "out");
  ASSERT_TRUE(Init(config, {}).ok());
  // The texts are looked for as parts of the message, since the combined status may put other
  // wording around them.
  struct Case {
    Packet mode;
    std::vector<std::string> texts;
  } cases[] = {
      {MakePacket<int>(0),
       {"PacketGeneratorGraph failed.",
        "MisbehavingGenerator::Generate() failed. no luck"}},
      {MakePacket<int>(1),
       {"PacketGeneratorGraph failed.",
        "MisbehavingGenerator::Generate() output packets were of incorrect "
        "type: "}},
      {MakePacket<std::string>("x"),
       {"PacketGeneratorGraph failed.",
        "MisbehavingGenerator had invalid configuration.",
        "Input side packet \"mode\" for PacketGenerator "
        "\"MisbehavingGenerator\" is not of the correct type: "}},
  };
  for (const Case& c : cases) {
    // The type check of required packets would refuse the last case first,
    // so the generators run through a graph that was given it at
    // initialisation.
    PacketGeneratorGraph graph;
    // With 0 and 1 the generator runs and fails in its two ways. The string never reaches
    // Generate(): the scan finds the type mismatch and records an error without starting a task.
    absl::Status status =
        graph.Initialize(&validated_, executor_.get(), {{"mode", c.mode}});
    ASSERT_FALSE(status.ok());
    for (const std::string& text : c.texts) {
      EXPECT_THAT(status.message(), HasSubstr(text));
    }
  }
}

TEST_P(PacketGeneratorGraphTest, UnregisteredGeneratorType) {
  ostrevin::CalculatorGraphConfig config;
  AddGenerator(&config, "FleetingGenerator", {"run_in"}, "out");
  {
    // Validation needs the type registered, but nothing runs yet because run_in is missing; the
    // scheduler looks the name up again only when the generator is about to run, which is after
    // Unregister().
    RegistrationToken token =
        RegisterPacketGenerator<FleetingGenerator>("FleetingGenerator");
    ASSERT_TRUE(Init(config, {}).ok());
    token.Unregister();
  }
  std::map<std::string, Packet> output;
  absl::Status status =
      graph_.RunGraphSetup({{"run_in", MakePacket<int>(1)}}, &output);
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_THAT(status.message(), HasSubstr("PacketGeneratorGraph failed."));
  EXPECT_THAT(status.message(),
              HasSubstr("FleetingGenerator is not a valid PacketGenerator."));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutExecutor, PacketGeneratorGraphTest,
                         ::testing::Bool());

TEST(PacketGeneratorGraphCallingThreadTest, ChainRunsBeforeInitializeReturns) {
  Log()->Clear();
  ostrevin::CalculatorGraphConfig config;
  // Listed in reverse, so each scan can start just one generator: index 2, then 1, then 0, with
  // inputs 0, 1 and 2.
  AddGenerator(&config, "AddOneGenerator", {"two"}, "three");
  AddGenerator(&config, "AddOneGenerator", {"one"}, "two");
  AddGenerator(&config, "AddOneGenerator", {"zero"}, "one");
  ValidatedGraphConfig validated;
  ASSERT_TRUE(validated.Initialize(config).ok());
  PacketGeneratorGraph graph;
  // With a null executor the generators run inside the wait at the end of this call, so the log
  // must show this thread three times.
  ASSERT_TRUE(graph.Initialize(&validated, nullptr,
                               {{"zero", MakePacket<int>(0)}})
                  .ok());
  EXPECT_EQ(Ints(graph.BaseSidePackets()),
            (std::map<std::string, int>{
                {"zero", 0}, {"one", 1}, {"two", 2}, {"three", 3}}));
  EXPECT_THAT(Log()->inputs, ElementsAre(0, 1, 2));
  EXPECT_THAT(Log()->threads,
              ElementsAre(std::this_thread::get_id(), std::this_thread::get_id(),
                          std::this_thread::get_id()));
  EXPECT_EQ(graph.GetNonBaseGenerators().size(), 0);
}

TEST(PacketGeneratorGraphOwnedTest, InitializeGraphOwnsConfigAndPool) {
  Log()->Clear();
  ostrevin::CalculatorGraphConfig config;
  AddGenerator(&config, "AddOneGenerator", {"in"}, "mid");
  AddGenerator(&config, "AddOneGenerator", {"mid"}, "out");
  PacketGeneratorGraph graph;
  // With no packets given, both generators are left for ProcessGraph; the graph owns its
  // configuration and pool, so they are still there when it is called.
  absl::Status status = graph.InitializeGraph(
      {}, google::protobuf::RepeatedPtrField<ostrevin::PacketFactoryConfig>(),
      config.packet_generator());
  ASSERT_TRUE(status.ok()) << status;
  std::map<std::string, Packet> output;
  status = graph.ProcessGraph({{"in", MakePacket<int>(4)}}, &output);
  ASSERT_TRUE(status.ok()) << status;
  // 4 becomes 5 in mid and 6 in out.
  EXPECT_EQ(output.at("out").Get<int>(), 6);
  // The generators ran on the pool's workers.
  for (const std::thread::id& id : Log()->threads) {
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace plenthar
