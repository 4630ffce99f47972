/*
 * Exercises the graph tools on small hand-built configurations. An int-only calculator, generator
 * and status handler are registered so that ValidatedGraphConfig::Initialize can resolve their
 * names in the pruning tests; no graph is run here. The helpers append nodes and generators in a
 * chosen order, and NodeNames and FirstOutputs reduce a result to the list of names that the
 * expectations compare. Errors are matched by code, by message, or by both where the wording
 * identifies the failing step.
 */
#include "framework/tool/graph_tools.h"

#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "framework/calculator_base.h"
#include "framework/packet_generator.h"
#include "framework/status_handler.h"
#include "framework/thread_pool_executor.pb.h"
#include "framework/validated_graph_config.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace ostrevin {
namespace tool {
namespace {

using ::plenthar::CalculatorBase;
using ::plenthar::CalculatorContext;
using ::plenthar::CalculatorContract;
using ::plenthar::CollectionItemId;
using ::plenthar::PacketSet;
using ::plenthar::PacketTypeSet;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Declares every stream and side packet as int.
class GraphToolsIntCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    for (PacketTypeSet* set : {&cc->Inputs(), &cc->Outputs(),
                               &cc->InputSidePackets(),
                               &cc->OutputSidePackets()}) {
      for (CollectionItemId id = set->BeginId(); id < set->EndId(); ++id) {
        set->Get(id).Set<int>();
      }
    }
    return absl::OkStatus();
  }
  // Does nothing, since the tests configure and validate graphs but do not run them.
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};
// The registered name is the one AddNode writes into the node's calculator field.
REGISTER_CALCULATOR(GraphToolsIntCalculator);

class GraphToolsIntGenerator {
 public:
  // Making inputs and outputs int agrees with the calculator's side packets, so a graph that
  // connects the two passes type validation.
  static absl::Status FillExpectations(const PacketGeneratorOptions&,
                                       PacketTypeSet* inputs,
                                       PacketTypeSet* outputs) {
    for (PacketTypeSet* set : {inputs, outputs}) {
      for (CollectionItemId id = set->BeginId(); id < set->EndId(); ++id) {
        set->Get(id).Set<int>();
      }
    }
    return absl::OkStatus();
  }
  // Leaves its output set unfilled, which is enough where generators are sorted, pruned or
  // validated but not run.
  static absl::Status Generate(const PacketGeneratorOptions&, const PacketSet&,
                               PacketSet*) {
    return absl::OkStatus();
  }
};
REGISTER_PACKET_GENERATOR(GraphToolsIntGenerator);

class GraphToolsIntStatusHandler {
 public:
  // Takes the same int type as the generator's outputs, so the handler can read the side packet s
  // in the pruning test.
  static absl::Status FillExpectations(const OstrevinOptions&,
                                       PacketTypeSet* input_side_packets) {
    for (CollectionItemId id = input_side_packets->BeginId();
         id < input_side_packets->EndId(); ++id) {
      input_side_packets->Get(id).Set<int>();
    }
    return absl::OkStatus();
  }
  static absl::Status HandlePreRunStatus(const OstrevinOptions&,
                                         const ::plenthar::PacketSet&,
                                         const absl::Status&) {
    return absl::OkStatus();
  }
  static absl::Status HandleStatus(const OstrevinOptions&,
                                   const ::plenthar::PacketSet&,
                                   const absl::Status&) {
    return absl::OkStatus();
  }
};
// A namespace-scope constant, so the handler is registered during static initialization, before a
// test uses its name.
const ::plenthar::RegistrationToken kStatusHandlerToken =
    ::plenthar::RegisterStatusHandler<GraphToolsIntStatusHandler>(
        "GraphToolsIntStatusHandler");

// The returned pointer refers to the node inside config. It stays valid while more nodes are
// appended, but not after a successful sort, which replaces the node list.
CalculatorGraphConfig::Node* AddNode(CalculatorGraphConfig* config,
                                     const std::string& name,
                                     const std::vector<std::string>& inputs,
                                     const std::vector<std::string>& outputs) {
  auto* node = config->add_node();
  node->set_name(name);
  node->set_calculator("GraphToolsIntCalculator");
  for (const auto& input : inputs) node->add_input_stream(input);
  for (const auto& output : outputs) node->add_output_stream(output);
  return node;
}

// The tag may be given with or without an index: LOOP means the same entry as LOOP:0.
void AddBackEdge(CalculatorGraphConfig::Node* node, const std::string& tag) {
  auto* info = node->add_input_stream_info();
  info->set_tag_index(tag);
  info->set_back_edge(true);
}

PacketGeneratorConfig* AddGenerator(
    google::protobuf::RepeatedPtrField<PacketGeneratorConfig>* generators,
    const std::vector<std::string>& inputs,
    const std::vector<std::string>& outputs) {
  auto* generator = generators->Add();
  generator->set_packet_generator("GraphToolsIntGenerator");
  for (const auto& input : inputs) generator->add_input_side_packet(input);
  for (const auto& output : outputs) generator->add_output_side_packet(output);
  return generator;
}

std::vector<std::string> NodeNames(const CalculatorGraphConfig& config) {
  std::vector<std::string> names;
  for (const auto& node : config.node()) names.push_back(node.name());
  return names;
}

// Takes the first entry as written, so each generator passed in needs at least one output, and a
// tagged entry would come back with its tag.
std::vector<std::string> FirstOutputs(
    const google::protobuf::RepeatedPtrField<PacketGeneratorConfig>&
        generators) {
  std::vector<std::string> names;
  for (const auto& generator : generators) {
    names.push_back(generator.output_side_packet(0));
  }
  return names;
}

TEST(SortNodesTest, OrdersProducersFirstAndKeepsIndependentOrder) {
  CalculatorGraphConfig config;
  AddNode(&config, "d", {"c_out"}, {"d_out"});  // consumer before producer
  AddNode(&config, "x", {"in"}, {"x_out"});     // independent
  AddNode(&config, "c", {"IN:0:in", "IN:1:b_out"}, {"c_out"});
  AddNode(&config, "b", {"in"}, {"b_out"});
  AddNode(&config, "y", {}, {"y_out"});  // source
  // d waits for c and c waits for b, so the chain listed backwards comes out as b, c, d. x reads a
  // stream that no node makes and stays ahead of the chain; y was listed last and stays last.
  ASSERT_TRUE(SortNodes(&config).ok());
  EXPECT_THAT(NodeNames(config), ElementsAre("x", "b", "c", "d", "y"));

  // Sorted input keeps its order.
  ASSERT_TRUE(SortNodes(&config).ok());
  EXPECT_THAT(NodeNames(config), ElementsAre("x", "b", "c", "d", "y"));
}

TEST(SortNodesTest, BackEdgeLoopSortsAndUnmarkedLoopIsACycle) {
  CalculatorGraphConfig config;
  auto* merge = AddNode(&config, "merge", {"IN:in", "LOOP:next"}, {"merged"});
  AddNode(&config, "step", {"merged"}, {"next"});
  AddNode(&config, "first", {}, {"in"});

  // Failing on a copy leaves config, and the merge pointer into it, ready for the second half of
  // the test.
  CalculatorGraphConfig unmarked = config;
  const absl::Status cycle = SortNodes(&unmarked);
  EXPECT_EQ(cycle.code(), absl::StatusCode::kInternal);
  // The text of the failed condition is part of the message, along with the words streamed after
  // it.
  EXPECT_THAT(cycle.message(), HasSubstr("!cyclic"));
  EXPECT_THAT(cycle.message(),
              HasSubstr("The CalculatorGraphConfig has a cycle in the nodes."));
  EXPECT_THAT(NodeNames(unmarked), ElementsAre("merge", "step", "first"));

  AddBackEdge(merge, "LOOP");
  AddBackEdge(merge, "LOOP:0");  // naming it twice changes nothing
  ASSERT_TRUE(SortNodes(&config).ok());
  // Without the LOOP edge, first makes in for merge and merge makes merged for step, which leaves
  // one possible order.
  EXPECT_THAT(NodeNames(config), ElementsAre("first", "merge", "step"));
}

TEST(SortNodesTest, Errors) {
  {
    CalculatorGraphConfig config;
    auto* node = AddNode(&config, "a", {"IN:x"}, {"y"});
    // IN has one entry, so index 1 is just past the end. back_edge is left unset, which shows that
    // the range check does not depend on it.
    node->add_input_stream_info()->set_tag_index("IN:1");
    const absl::Status status = SortNodes(&config);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(),
              "The input_stream_info for tag \"IN\" (index 1) does not match "
              "any input_stream.");
  }
  {
    CalculatorGraphConfig config;
    auto* node = AddNode(&config, "a", {"IN:x"}, {"y"});
    // The tag differs from the input's in case. The test asks for the code alone, not for which
    // check refuses it.
    node->add_input_stream_info()->set_tag_index("in:0");
    EXPECT_EQ(SortNodes(&config).code(), absl::StatusCode::kInvalidArgument);
  }
  {
    CalculatorGraphConfig config;
    AddNode(&config, "fine", {"x"}, {"y"});
    // The first node is well formed and reaches the sorter before this one fails, so the
    // comparison at the end shows that nothing is written halfway.
    AddNode(&config, "", {"Bad Name"}, {"z"});
    const CalculatorGraphConfig before = config;
    const absl::Status status = SortNodes(&config);
    EXPECT_FALSE(status.ok());
    EXPECT_THAT(status.message(),
                HasSubstr("Node <unnamed> is invalid: \n"
                          "Improperly specified input streams: "));
    EXPECT_EQ(config.SerializeAsString(), before.SerializeAsString());
  }
}

TEST(SortGeneratorsTest, OrdersAndDetectsCycles) {
  CalculatorGraphConfig config;
  auto* generators = config.mutable_packet_generator();
  AddGenerator(generators, {"b"}, {"c"});
  AddGenerator(generators, {}, {"z"});
  AddGenerator(generators, {"a"}, {"b"});
  AddGenerator(generators, {}, {"a"});
  // z needs nothing and comes out ahead of the chain, which is listed as c, b, a and has to be
  // turned round.
  ASSERT_TRUE(SortGenerators(generators).ok());
  EXPECT_THAT(FirstOutputs(*generators), ElementsAre("z", "a", "b", "c"));

  // The pointer still refers to the field in config, because SortGenerators swaps contents into
  // it. This pair joins the four sorted generators, and the failed sort keeps the six.
  AddGenerator(generators, {"q"}, {"p"});
  AddGenerator(generators, {"p"}, {"q"});
  const absl::Status cycle = SortGenerators(generators);
  EXPECT_EQ(cycle.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(cycle.message(),
              HasSubstr("The graph of PacketGenerators has a cycle."));
  EXPECT_EQ(generators->size(), 6);

  generators->Clear();
  AddGenerator(generators, {"a:bad"}, {"b"});
  const absl::Status invalid = SortGenerators(generators);
  EXPECT_THAT(invalid.message(),
              HasSubstr("PacketGenerator invalid: \n"
                        "Improperly specified input side packets: "));
}

TEST(PruneGraphTest, KeepsOnlyProducersOfRequiredStreams) {
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  // The stream b and the node b share a name. PruneGraph compares stream names, so the node is
  // kept for what it writes.
  AddNode(&config, "sink", {"b"}, {"out"});
  AddNode(&config, "a", {"in"}, {"a_out"});
  AddNode(&config, "b", {"a_out"}, {"b"});
  AddNode(&config, "other", {"in"}, {"other_out"});

  CalculatorGraphConfig pruned = config;
  // Stream b keeps node b, whose input a_out keeps node a. sink reads b but writes nothing
  // required, and neither does other, so both go.
  PruneGraph({"b"}, &pruned);
  EXPECT_THAT(NodeNames(pruned), ElementsAre("a", "b"));
  EXPECT_THAT(pruned.input_stream(), ElementsAre("in"));

  pruned = config;
  // A required name that no node writes is not an error; it just keeps nothing.
  PruneGraph({"nothing_makes_this"}, &pruned);
  EXPECT_THAT(NodeNames(pruned), IsEmpty());

  // The producer of a stream read only through a back edge comes before
  // its reader, so it is dropped.
  CalculatorGraphConfig loop;
  auto* merge = AddNode(&loop, "merge", {"IN:in", "LOOP:next"}, {"merged"});
  AddBackEdge(merge, "LOOP");
  // With the LOOP input left out of the sort, neither node waits for the other and both keep their
  // listed order. The backward pass therefore looks at step while merged is still the one needed
  // name.
  AddNode(&loop, "step", {"in"}, {"next"});
  PruneGraph({"merged"}, &loop);
  EXPECT_THAT(NodeNames(loop), ElementsAre("merge"));

  // A graph that cannot be sorted is left as it is instead of half pruned.
  CalculatorGraphConfig cyclic;
  AddNode(&cyclic, "p", {"q_out"}, {"p_out"});
  AddNode(&cyclic, "unneeded", {}, {"u"});
  AddNode(&cyclic, "q", {"p_out"}, {"q_out"});
  // p and q feed each other, so SortNodes fails and PruneGraph returns before it could drop
  // unneeded.
  PruneGraph({"p_out"}, &cyclic);
  EXPECT_THAT(NodeNames(cyclic), ElementsAre("p", "unneeded", "q"));
}

TEST(PruneGeneratorGraphTest, RetainsNeededChainsOnly) {
  CalculatorGraphConfig config;
  // The node reads c, so the generators of c, b and a form the chain to keep.
  AddNode(&config, "n", {}, {"out"})->add_input_side_packet("c");
  auto* handler = config.add_status_handler();
  handler->set_status_handler("GraphToolsIntStatusHandler");
  handler->add_input_side_packet("s");
  // A chain listed against its dependency order, an unused generator and
  // one that only the status handler needs.
  auto* generators = config.mutable_packet_generator();
  AddGenerator(generators, {"b"}, {"c"});
  AddGenerator(generators, {}, {"unused"});
  AddGenerator(generators, {"a"}, {"b"});
  AddGenerator(generators, {}, {"s"});
  AddGenerator(generators, {}, {"a"});

  plenthar::ValidatedGraphConfig validated;
  ASSERT_TRUE(validated.Initialize(config).ok());
  // An empty list is enough, because generators make every side packet this graph reads.
  auto pruned = PruneGeneratorGraph(validated, {});
  ASSERT_TRUE(pruned.ok()) << pruned.status();
  // Validation already ordered the generators; the retained ones keep that
  // order.
  EXPECT_THAT(FirstOutputs(validated.Config().packet_generator()),
              ElementsAre("unused", "s", "a", "b", "c"));
  EXPECT_THAT(FirstOutputs(pruned->packet_generator()),
              ElementsAre("s", "a", "b", "c"));
  EXPECT_THAT(NodeNames(*pruned), ElementsAre("n"));
  EXPECT_EQ(pruned->status_handler_size(), 1);

  // The duplicate check comes before the check of required side packets, so it does not matter
  // that the graph has no use for x and y.
  const auto duplicate = PruneGeneratorGraph(validated, {"x", "y", "x"});
  EXPECT_EQ(duplicate.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(duplicate.status().message(),
            "Duplicate input side packet name used for different packet: x");
}

TEST(PruneGeneratorGraphTest, ChecksTheSuppliedSidePackets) {
  CalculatorGraphConfig config;
  AddNode(&config, "n", {}, {"out"})->add_input_side_packet("given");
  AddGenerator(config.mutable_packet_generator(), {}, {"unused"});
  plenthar::ValidatedGraphConfig validated;
  ASSERT_TRUE(validated.Initialize(config).ok());

  // The node reads given and no generator makes it, so leaving it out fails the check of required
  // side packets.
  const auto missing = PruneGeneratorGraph(validated, {});
  EXPECT_THAT(missing.status().message(),
              HasSubstr("Side packet \"given\" is required but was not "
                        "provided."));
  // The name alone satisfies the int that the node asks for, since supplied names are entered as
  // accepting any type. The one generator makes nothing that is read and goes.
  auto pruned = PruneGeneratorGraph(validated, {"given"});
  ASSERT_TRUE(pruned.ok()) << pruned.status();
  EXPECT_THAT(pruned->packet_generator(), IsEmpty());
}

TEST(GetUnusedStreamNameTest, AddsTwoDigitSuffixes) {
  CalculatorGraphConfig config;
  // Tag and index are stripped, so the names in use are video, as an input, and video_02, as an
  // output.
  AddNode(&config, "a", {"TAG:0:video"}, {"video_02"});
  EXPECT_EQ(GetUnusedStreamName(config, "audio"), "audio");
  AddNode(&config, "b", {}, {"audio"});
  EXPECT_EQ(GetUnusedStreamName(config, "audio"), "audio_02");
  EXPECT_EQ(GetUnusedStreamName(config, "video"), "video_03");

  // Takes audio_02 to audio_99, so that the next free number needs three digits. The nodes stay
  // unnamed, as the search looks at streams alone.
  for (int n = 2; n < 100; ++n) {
    char name[16];
    snprintf(name, sizeof(name), "audio_%02d", n);
    AddNode(&config, "", {name}, {});
  }
  EXPECT_EQ(GetUnusedStreamName(config, "audio"), "audio_100");
}

TEST(GetNodesByTest, IndexesNodesByNames) {
  CalculatorGraphConfig config;
  AddNode(&config, "a", {"x", "IN:x"}, {"y"})->add_input_side_packet("S:s");
  AddNode(&config, "b", {"y"}, {"z", "OUT:w"});
  const NodesByName by_input = GetNodesByInputStream(config);
  ASSERT_EQ(by_input.size(), 2u);
  ASSERT_EQ(by_input.at("x").size(), 2u);  // named twice, listed twice
  EXPECT_EQ(by_input.at("x")[0].name(), "a");
  EXPECT_EQ(by_input.at("y")[0].name(), "b");
  EXPECT_EQ(GetNodesByOutputStream(config).at("w")[0].name(), "b");
  EXPECT_EQ(GetNodesByInputSidePacket(config).at("s")[0].name(), "a");
  EXPECT_THAT(GetOutputStreamNames(config),
              UnorderedElementsAre("y", "z", "w"));
}

TEST(GetUnspecifiedInputSidePacketsTest, ListsWhatNothingMakes) {
  CalculatorGraphConfig config;
  // The tagged entry here and the factory's plain one below meet on the name from_factory, so it
  // is not reported.
  AddNode(&config, "a", {}, {"o"})->add_input_side_packet("TAG:from_factory");
  AddNode(&config, "b", {}, {"p"})->add_input_side_packet("from_generator");
  // gen_input is read by this generator and made by nothing, so it stays in the result, while
  // from_generator is both read and made and drops out.
  AddGenerator(config.mutable_packet_generator(), {"gen_input"},
               {"from_generator"});
  config.add_status_handler()->add_input_side_packet("handler_input");
  auto* factory = config.add_packet_factory();
  factory->set_output_side_packet("from_factory");

  // The old element shows that earlier contents are cleared.
  absl::flat_hash_set<std::string> names = {"stale"};
  ASSERT_TRUE(GetUnspecifiedInputSidePackets(config, &names).ok());
  EXPECT_THAT(names, UnorderedElementsAre("gen_input", "handler_input"));

  // With no generators present, this checks that factory outputs are taken off on their own.
  CalculatorGraphConfig factory_only;
  AddNode(&factory_only, "a", {}, {"o"})->add_input_side_packet("f");
  factory_only.add_packet_factory()->set_output_side_packet("f");
  ASSERT_TRUE(GetUnspecifiedInputSidePackets(factory_only, &names).ok());
  EXPECT_THAT(names, IsEmpty());

  config.mutable_node(1)->add_input_side_packet("bad:entry:x");
  EXPECT_EQ(GetUnspecifiedInputSidePackets(config, &names).code(),
            absl::StatusCode::kInvalidArgument);
  // A null set comes back as an internal error whose message names the parameter.
  const absl::Status null_set = GetUnspecifiedInputSidePackets(config, nullptr);
  EXPECT_EQ(null_set.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(null_set.message(), HasSubstr("input_side_packets"));
}

TEST(EnsureMinimumDefaultExecutorStackSizeTest, Cases) {
  // Returns the extension by value, with default field values for an executor that does not set
  // it.
  const auto pool_options = [](const ExecutorConfig& executor) {
    return executor.options().GetExtension(ThreadPoolExecutorOptions::ext);
  };

  // No executor: one is added and takes over the graph's thread count.
  CalculatorGraphConfig config;
  config.set_num_threads(4);
  EnsureMinimumDefaultExecutorStackSize(1 << 20, &config);
  ASSERT_EQ(config.executor_size(), 1);
  EXPECT_EQ(config.num_threads(), 0);
  EXPECT_EQ(pool_options(config.executor(0)).num_threads(), 4);
  EXPECT_EQ(pool_options(config.executor(0)).stack_size(), 1 << 20);

  // A larger stack stays; a smaller one grows.
  EnsureMinimumDefaultExecutorStackSize(4096, &config);
  EXPECT_EQ(pool_options(config.executor(0)).stack_size(), 1 << 20);
  EnsureMinimumDefaultExecutorStackSize(2 << 20, &config);
  EXPECT_EQ(pool_options(config.executor(0)).stack_size(), 2 << 20);

  // The first unnamed executor is the default one; other types are left
  // alone.
  CalculatorGraphConfig named;
  named.add_executor()->set_name("io");
  // Executor 0 has a name and is passed over, so this is the first one without. Executor 2 has no
  // name either, but the search has stopped by then.
  named.add_executor()->set_type("ThreadPoolExecutor");
  named.add_executor()->set_type("OtherExecutor");
  EnsureMinimumDefaultExecutorStackSize(8192, &named);
  ASSERT_EQ(named.executor_size(), 3);
  EXPECT_FALSE(named.executor(0).has_options());
  EXPECT_EQ(pool_options(named.executor(1)).stack_size(), 8192);

  CalculatorGraphConfig other;
  // The thread count moves only when an executor is added. Here an unnamed one already exists, so
  // the count stays 2.
  other.set_num_threads(2);
  other.add_executor()->set_type("OtherExecutor");
  EnsureMinimumDefaultExecutorStackSize(8192, &other);
  EXPECT_FALSE(other.executor(0).has_options());
  EXPECT_EQ(other.num_threads(), 2);
}

TEST(CanonicalizeGraphTest, ConvertsExpandsAndSorts) {
  CalculatorGraphConfig config;
  // late is listed before early, whose output it reads, and names its side packet in
  // external_input, which the first step turns into input_side_packet.
  AddNode(&config, "late", {"early_out"}, {"late_out"})
      ->add_external_input("legacy_side");
  AddNode(&config, "early", {"in"}, {"early_out"});
  auto* factory = config.add_packet_factory();
  factory->set_packet_factory("SomeFactory");
  // Conversion replaces the factory with a wrapper generator that outputs legacy_side, which makes
  // three generators with the two below.
  factory->set_external_output("legacy_side");
  AddGenerator(config.mutable_packet_generator(), {"g_in"}, {"g_out"});
  AddGenerator(config.mutable_packet_generator(), {}, {"g_in"});

  ASSERT_TRUE(CanonicalizeGraph(&config).ok());
  EXPECT_THAT(NodeNames(config), ElementsAre("early", "late"));
  EXPECT_THAT(config.node(1).input_side_packet(), ElementsAre("legacy_side"));
  EXPECT_THAT(config.packet_factory(), IsEmpty());
  ASSERT_EQ(config.packet_generator_size(), 3);
  EXPECT_EQ(config.packet_generator(0).packet_generator(),
            "PacketFactoryWrapperGenerator");
  EXPECT_THAT(FirstOutputs(config.packet_generator()),
              ElementsAre("legacy_side", "g_in", "g_out"));
}

TEST(CanonicalizeGraphTest, StopsAtFirstErrorKeepingEarlierSteps) {
  CalculatorGraphConfig config;
  AddNode(&config, "a", {"b_out"}, {"a_out"});
  AddNode(&config, "b", {"a_out"}, {"b_out"});
  // The cycle shows up in the fourth step, node sorting. By then the second step has turned this
  // factory into a generator, and that change stays.
  config.add_packet_factory()->set_output_side_packet("made");
  const absl::Status status = CanonicalizeGraph(&config);
  EXPECT_THAT(status.message(),
              HasSubstr("The CalculatorGraphConfig has a cycle in the nodes."));
  EXPECT_THAT(config.packet_factory(), IsEmpty());
  EXPECT_EQ(config.packet_generator_size(), 1);

  // A conversion error comes back unchanged, before anything else runs.
  CalculatorGraphConfig both;
  auto* node = AddNode(&both, "n", {}, {"o"});
  // An external input together with an input side packet makes the first step fail, so the factory
  // is still unconverted afterwards.
  node->add_external_input("x");
  node->add_input_side_packet("y");
  both.add_packet_factory()->set_output_side_packet("made");
  const absl::Status conversion = CanonicalizeGraph(&both);
  EXPECT_EQ(conversion.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(both.packet_factory_size(), 1);
}

}  // namespace
}  // namespace tool
}  // namespace ostrevin
