// Initialisation of the validated graph from a configuration as callers hand
// it over: legacy forms, subgraphs, the default executor and the inherited
// input stream handler, then the checks.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "framework/calculator_base.h"
#include "framework/deps/registration_token.h"
#include "framework/packet_factory.h"
#include "framework/thread_pool_executor.pb.h"
#include "framework/validated_graph_config.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ostrevin::CalculatorGraphConfig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Declares every stream and side packet as int.
class InitIntCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    // The loop covers the contract's four sets from BeginId to EndId, so tagged and untagged
    // entries alike become int, and a set without entries is skipped. An entry left untyped would
    // make the node's record fail validation.
    for (PacketTypeSet* set : {&cc->Inputs(), &cc->Outputs(),
                               &cc->InputSidePackets(),
                               &cc->OutputSidePackets()}) {
      for (CollectionItemId id = set->BeginId(); id < set->EndId(); ++id) {
        set->Get(id).Set<int>();
      }
    }
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};

// A packet factory made of static functions and found by its registered name. Its one output is
// declared int, the type InitIntCalculator gives its side packets, so a packet made here can feed
// such a node without a type mismatch.
class InitIntFactory {
 public:
  static absl::Status FillExpectations(const ostrevin::PacketFactoryOptions&,
                                       PacketType* output_side_packet) {
    output_side_packet->Set<int>();
    return absl::OkStatus();
  }
  static absl::Status CreatePacket(const ostrevin::PacketFactoryOptions&,
                                   Packet* output_side_packet) {
    *output_side_packet = MakePacket<int>(1);
    return absl::OkStatus();
  }
};

// Stand-ins with the contracts of the face graph's two calculators: the
// flow limiter passes its main input on and takes the finished packets
// back; the face calculator reads an image and the pipeline configuration.
class RealTimeFlowLimiterCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Index(0).SetAny();
    cc->Inputs().Tag("FINISHED").SetAny();
    // The output takes its type from the main input, which accepts anything. In FaceGraph that
    // lets gated_input agree with the int that LargestFaceCalculator declares for IMAGE_FRAME.
    cc->Outputs().Index(0).SetSameAs(&cc->Inputs().Index(0));
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};

class LargestFaceCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    cc->Inputs().Tag("IMAGE_FRAME").Set<int>();
    cc->InputSidePackets().Tag("FACEAUTH_PIPELINE_CONFIG").Set<std::string>();
    // This double travels back to the flow limiter's FINISHED input in FaceGraph, which matches
    // because that input accepts any type.
    cc->Outputs().Tag("LARGEST_FACE").Set<double>();
    cc->Outputs().Tag("FACE_POSE").Set<std::string>();
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};

class ValidatedGraphInitializeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The vector is allocated once and never deleted, so the Unregister tokens live until the
    // process ends and the names stay registered for every test.
    static auto* const registrations = new std::vector<Unregister>();
    // When the suite is set up again in the same process, as with repeated runs, the static vector
    // is already filled and the names are not registered a second time.
    if (!registrations->empty()) return;
    registrations->emplace_back(
        RegisterCalculator<InitIntCalculator>("InitIntCalculator"));
    registrations->emplace_back(RegisterCalculator<RealTimeFlowLimiterCalculator>(
        "RealTimeFlowLimiterCalculator"));
    registrations->emplace_back(
        RegisterCalculator<LargestFaceCalculator>("LargestFaceCalculator"));
    registrations->emplace_back(
        RegisterPacketFactory<InitIntFactory>("InitIntFactory"));
  }

  // Returns the node inside `config`, which still owns it, so callers can go on setting handlers
  // or side packets on it. The node gets no name.
  static CalculatorGraphConfig::Node* AddNode(
      CalculatorGraphConfig* config, const std::vector<std::string>& inputs,
      const std::vector<std::string>& outputs,
      const std::string& calculator = "InitIntCalculator") {
    auto* node = config->add_node();
    node->set_calculator(calculator);
    for (const auto& input : inputs) node->add_input_stream(input);
    for (const auto& output : outputs) node->add_output_stream(output);
    return node;
  }

  // Keeps only the keys, in a std::set, so that ElementsAre can compare them in sorted order
  // whatever order RequiredSidePackets iterates in.
  static std::set<std::string> RequiredSidePacketNames(
      const ValidatedGraphConfig& graph) {
    std::set<std::string> names;
    for (const auto& entry : graph.RequiredSidePackets()) {
      names.insert(entry.first);
    }
    return names;
  }

  static std::vector<std::string> NodeNames(const CalculatorGraphConfig& config) {
    std::vector<std::string> names;
    for (const auto& node : config.node()) names.push_back(node.name());
    return names;
  }
};

// With no executor and no thread count given, one executor with an empty name is added, and it
// carries neither a type nor options.
TEST_F(ValidatedGraphInitializeTest, EmptyConfigGetsOneDefaultExecutor) {
  ValidatedGraphConfig graph;
  ASSERT_TRUE(graph.Initialize(CalculatorGraphConfig()).ok());
  EXPECT_TRUE(graph.Initialized());
  ASSERT_EQ(graph.Config().executor_size(), 1);
  EXPECT_EQ(graph.Config().executor(0).name(), "");
  EXPECT_EQ(graph.Config().executor(0).type(), "");
  EXPECT_FALSE(graph.Config().executor(0).has_options());
  EXPECT_THAT(graph.CalculatorInfos(), IsEmpty());

  // A second call after a success is refused with an internal error, and the object stays
  // initialized from the first call.
  const absl::Status again = graph.Initialize(CalculatorGraphConfig());
  EXPECT_EQ(again.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(again.message(),
              HasSubstr("!initialized_ ValidatedGraphConfig can be "
                        "initialized only once."));
  EXPECT_TRUE(graph.Initialized());
}

TEST_F(ValidatedGraphInitializeTest, GraphThreadCountMovesIntoDefaultExecutor) {
  // Both a positive and a negative count must be carried over unchanged, so the transform may not
  // treat -1 as if the field were unset.
  for (int num_threads : {4, -1}) {
    SCOPED_TRACE(num_threads);
    CalculatorGraphConfig config;
    config.set_num_threads(num_threads);
    // A named executor does not stand in for the default one. It stays at index 0 and the default
    // executor is appended after it at index 1.
    auto* named = config.add_executor();
    named->set_name("pool");
    named->set_type("ThreadPoolExecutor");
    ValidatedGraphConfig graph;
    ASSERT_TRUE(graph.Initialize(config).ok());
    // The graph-level field is cleared once its value sits in the executor's options, so the count
    // is held in one place only.
    EXPECT_EQ(graph.Config().num_threads(), 0);
    ASSERT_EQ(graph.Config().executor_size(), 2);
    const ostrevin::ExecutorConfig& added = graph.Config().executor(1);
    EXPECT_EQ(added.name(), "");
    EXPECT_EQ(added.type(), "");
    EXPECT_EQ(added.options()
                  .GetExtension(ostrevin::ThreadPoolExecutorOptions::ext)
                  .num_threads(),
              num_threads);
  }
}

TEST_F(ValidatedGraphInitializeTest, DefaultExecutorDeclarationConflicts) {
  CalculatorGraphConfig config;
  config.set_num_threads(4);
  // An executor without a name is the default executor, even when it has a type. Together with a
  // graph-level count of 4 there would be two sources for the thread count, which is an error.
  config.add_executor()->set_type("ThreadPoolExecutor");
  ValidatedGraphConfig graph;
  absl::Status status = graph.Initialize(config);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "ExecutorConfig for the default executor and the graph-level "
            "num_threads field should not both be specified.");
  EXPECT_FALSE(graph.Initialized());

  // Two default executors pass the transforms and fail the executor checks.
  config.set_num_threads(0);
  config.add_executor();
  ValidatedGraphConfig duplicate;
  status = duplicate.Initialize(config);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(status.message(),
              HasSubstr("ExecutorConfig for the default executor is "
                        "duplicate."));
}

TEST_F(ValidatedGraphInitializeTest, NodesInheritTheGraphInputStreamHandler) {
  CalculatorGraphConfig config;
  config.mutable_input_stream_handler()->set_input_stream_handler(
      "ImmediateInputStreamHandler");
  AddNode(&config, {}, {"a"});
  // This node's own handler must survive. Node 0 sets none and takes the graph's handler, although
  // it has no input streams. The fixture registers nothing under OwnHandler, yet initialization is
  // expected to succeed with it.
  AddNode(&config, {"a"}, {})
      ->mutable_input_stream_handler()
      ->set_input_stream_handler("OwnHandler");
  ValidatedGraphConfig graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  EXPECT_EQ(graph.Config().node(0).input_stream_handler().input_stream_handler(),
            "ImmediateInputStreamHandler");
  EXPECT_EQ(graph.Config().node(1).input_stream_handler().input_stream_handler(),
            "OwnHandler");
}

TEST_F(ValidatedGraphInitializeTest, LegacySidePacketFormsAreConverted) {
  CalculatorGraphConfig config;
  auto* factory = config.add_packet_factory();
  factory->set_packet_factory("InitIntFactory");
  // The legacy fields are used on purpose: external_output here and external_input on the node.
  // After conversion the factory is a packet generator and the node lists both names as input side
  // packets, in the order they were added.
  factory->set_external_output("made");
  auto* node = AddNode(&config, {}, {"a"});
  node->add_external_input("made");
  node->add_external_input("given");
  ValidatedGraphConfig graph;
  ASSERT_TRUE(graph.Initialize(config).ok());
  ASSERT_EQ(graph.Config().packet_generator_size(), 1);
  EXPECT_EQ(graph.Config().packet_generator(0).packet_generator(),
            "PacketFactoryWrapperGenerator");
  EXPECT_THAT(graph.Config().node(0).input_side_packet(),
              ElementsAre("made", "given"));
  // The factory makes "made"; only "given" must come from the caller.
  EXPECT_THAT(RequiredSidePacketNames(graph), ElementsAre("given"));

  // `factory` still points into the local configuration, which keeps its legacy form because the
  // conversion shows up only in graph.Config(). Changing the name here is therefore enough to set
  // up the failing case.
  factory->set_packet_factory("X");
  ValidatedGraphConfig unknown;
  const absl::Status status = unknown.Initialize(config);
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_THAT(status.message(), HasSubstr("Unable to find PacketFactory \"X\""));
}

// Both the factory and the calculator are unknown. The generator records are built first and their
// failure ends initialization, so the calculator's name must not turn up in the message.
TEST_F(ValidatedGraphInitializeTest, GeneratorFailuresHideCalculatorFailures) {
  CalculatorGraphConfig config;
  auto* factory = config.add_packet_factory();
  factory->set_packet_factory("MissingFactory");
  factory->set_output_side_packet("made");
  AddNode(&config, {}, {}, "MissingCalculator");
  ValidatedGraphConfig graph;
  const absl::Status status = graph.Initialize(config);
  EXPECT_THAT(std::string(status.message()), HasSubstr("MissingFactory"));
  EXPECT_THAT(status.message(), ::testing::Not(HasSubstr("MissingCalculator")));
}

TEST_F(ValidatedGraphInitializeTest, FailedCallLeavesTheObjectUsable) {
  CalculatorGraphConfig bad;
  AddNode(&bad, {}, {"a"}, "NoSuchCalculator");
  ValidatedGraphConfig graph;
  // A failed call must not mark the object as initialized, or the next call would be refused as a
  // second initialization.
  EXPECT_FALSE(graph.Initialize(bad).ok());
  EXPECT_FALSE(graph.Initialized());

  CalculatorGraphConfig good;
  AddNode(&good, {}, {"a"});
  AddNode(&good, {"a"}, {});
  ASSERT_TRUE(graph.Initialize(good).ok());
  // The failed attempt had already tried one calculator record. Had it been kept, there would be
  // three records here instead of two.
  EXPECT_EQ(graph.CalculatorInfos().size(), 2u);
  EXPECT_EQ(graph.OutputStreamInfos().size(), 1u);
}

// A subgraph that turns IN into OUT through two inner nodes.
CalculatorGraphConfig TwoStepSubgraph() {
  // The tags IN and OUT are the interface. On expansion x and y give way to the streams the caller
  // connects, while the inner stream m gets a prefix and becomes twostep__m, so it cannot clash
  // with the caller's names.
  CalculatorGraphConfig sub;
  sub.set_type("TwoStep");
  sub.add_input_stream("IN:x");
  sub.add_output_stream("OUT:y");
  auto* first = sub.add_node();
  first->set_calculator("InitIntCalculator");
  first->add_input_stream("x");
  first->add_output_stream("m");
  auto* second = sub.add_node();
  second->set_calculator("InitIntCalculator");
  second->add_input_stream("m");
  second->add_output_stream("y");
  return sub;
}

TEST_F(ValidatedGraphInitializeTest, SubgraphsFromTheCallerAreExpanded) {
  CalculatorGraphConfig main;
  main.set_type("Main");
  main.add_input_stream("in");
  auto* sub_node = main.add_node();
  sub_node->set_calculator("TwoStep");
  sub_node->add_input_stream("IN:in");
  sub_node->add_output_stream("OUT:out");
  // The consumer is declared right after the subgraph node and has no name, which is why it shows
  // up as an empty string in the list of node names.
  AddNode(&main, {"out"}, {});

  ValidatedGraphConfig graph;
  // The last argument picks the graph to initialize by its type. The other configurations serve as
  // subgraph types that its nodes can name.
  ASSERT_TRUE(graph.Initialize({main, TwoStepSubgraph()}, {}, "Main").ok());
  // Expansion puts the inner nodes after their consumer; ordering then moves
  // them in front of it.
  EXPECT_THAT(NodeNames(graph.Config()),
              ElementsAre("twostep__InitIntCalculator_1",
                          "twostep__InitIntCalculator_2", ""));
  EXPECT_THAT(graph.Config().node(0).input_stream(), ElementsAre("in"));
  EXPECT_THAT(graph.Config().node(0).output_stream(),
              ElementsAre("twostep__m"));
  // After ordering, the two inner nodes are 0 and 1 and the consumer is 2. The second inner node
  // writes y, which is now called out, so its producer is node 1.
  EXPECT_EQ(graph.OutputStreamToNode("out"), 1);

  // The same through a registry handed to the first form.
  GraphRegistry registry;
  ASSERT_TRUE(registry.Register("TwoStep", TwoStepSubgraph()).ok());
  ValidatedGraphConfig direct;
  ASSERT_TRUE(direct.Initialize(main, &registry).ok());
  // Comparing the serialized bytes covers node order, names and streams at once, so the two ways
  // of supplying a subgraph must give the same expansion.
  EXPECT_EQ(direct.Config().SerializeAsString(),
            graph.Config().SerializeAsString());
}

TEST_F(ValidatedGraphInitializeTest, GraphTypesFromTheCallerMustBeUnique) {
  CalculatorGraphConfig main;
  main.set_type("Main");
  ostrevin::CalculatorGraphTemplate templ;
  *templ.mutable_config() = TwoStepSubgraph();
  ValidatedGraphConfig graph;
  const absl::Status status =
      graph.Initialize({main, TwoStepSubgraph()}, {templ}, "Main");
  EXPECT_EQ(status.code(), absl::StatusCode::kAlreadyExists);
  EXPECT_THAT(status.message(), HasSubstr("\"TwoStep\""));

  ValidatedGraphConfig unknown;
  EXPECT_EQ(unknown.Initialize({main}, {}, "Other").code(),
            absl::StatusCode::kNotFound);
}

TEST_F(ValidatedGraphInitializeTest, SelfContainingSubgraphFails) {
  CalculatorGraphConfig loop;
  loop.set_type("Loop");
  // Each expansion of Loop yields another node of type Loop, so expansion would never finish by
  // itself. It has to stop with an error status instead.
  loop.add_node()->set_calculator("Loop");
  ValidatedGraphConfig graph;
  const absl::Status status = graph.Initialize({loop}, {}, "Loop");
  EXPECT_EQ(status.code(), absl::StatusCode::kResourceExhausted);
  EXPECT_FALSE(graph.Initialized());
}

// The face graph the runner builds, as the runner builds it.
CalculatorGraphConfig FaceGraph() {
  CalculatorGraphConfig config;
  config.add_input_stream("input");
  config.add_input_side_packet("side_packet");
  config.add_output_stream("output");
  auto* limiter = config.add_node();
  limiter->set_calculator("RealTimeFlowLimiterCalculator");
  limiter->add_input_stream("input");
  // This closes a loop: input goes through the limiter to gated_input, the face calculator turns
  // that into output, and output returns here. Without the back edge flag set below, the graph
  // would be rejected as a cycle.
  limiter->add_input_stream("FINISHED:output");
  limiter->add_output_stream("gated_input");
  limiter->mutable_input_stream_handler()->set_input_stream_handler(
      "ImmediateInputStreamHandler");
  auto* info = limiter->add_input_stream_info();
  info->set_tag_index("FINISHED");
  info->set_back_edge(true);
  auto* face = config.add_node();
  face->set_calculator("LargestFaceCalculator");
  face->add_input_side_packet("FACEAUTH_PIPELINE_CONFIG:side_packet");
  face->add_input_stream("IMAGE_FRAME:gated_input");
  face->add_output_stream("LARGEST_FACE:output");
  face->add_output_stream("FACE_POSE:face_pose");
  return config;
}

TEST_F(ValidatedGraphInitializeTest, FaceGraphValidates) {
  ValidatedGraphConfig graph;
  const absl::Status status = graph.Initialize(FaceGraph());
  ASSERT_TRUE(status.ok()) << status;

  // The limiter stays first although its FINISHED input is produced by node 1, because a back edge
  // does not count when nodes are ordered.
  EXPECT_EQ(graph.Config().node(0).calculator(),
            "RealTimeFlowLimiterCalculator");
  EXPECT_EQ(graph.Config().node(1).calculator(), "LargestFaceCalculator");
  EXPECT_EQ(graph.CalculatorInfos()[0].Contract().GetNodeName(),
            "RealTimeFlowLimiterCalculator");
  EXPECT_THAT(RequiredSidePacketNames(graph), ElementsAre("side_packet"));

  // Only "FINISHED:output" of the flow limiter is a back edge.
  std::vector<std::string> back_edges;
  for (const EdgeInfo& edge : graph.InputStreamInfos()) {
    if (edge.back_edge) {
      back_edges.push_back(edge.name);
      EXPECT_EQ(edge.parent_node.index, 0);
      // The back edge's producer comes later than its consumer, yet the edge must still end up
      // with a valid upstream index.
      EXPECT_EQ(edge.upstream, graph.OutputStreamIndex("output"));
    }
  }
  EXPECT_THAT(back_edges, ElementsAre("output"));
  EXPECT_EQ(graph.OutputStreamToNode("gated_input"), 0);
  EXPECT_EQ(graph.OutputStreamToNode("output"), 1);
  // FaceGraph declares no executor, so the single one is the default that initialization adds.
  EXPECT_EQ(graph.Config().executor_size(), 1);
}

}  // namespace
}  // namespace plenthar
