// The validated graph, driven step by step in the order graph
// initialisation runs them, with small registered test classes.

#include "framework/validated_graph_config.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_split.h"
#include "framework/calculator.h"
#include "framework/calculator_base.h"
#include "framework/legacy_calculator_support.h"
#include "framework/packet_generator.h"
#include "framework/status_handler.h"
#include "framework/tool/test_options.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {

// Runs initialisation steps on a configuration taken as already expanded.
class ValidatedGraphConfigTestPeer {
 public:
  // Writes straight into the private member, so none of the transforms run: legacy forms,
  // subgraphs and the default executor are left as the test wrote them.
  static void SetConfig(ValidatedGraphConfig* graph,
                        const ostrevin::CalculatorGraphConfig& config) {
    graph->config_ = config;
  }
  // Everything validation does after the configuration's transforms.
  static absl::Status Validate(ValidatedGraphConfig* graph,
                               const ostrevin::CalculatorGraphConfig& config) {
    SetConfig(graph, config);
    return graph->ValidateTransformedConfig();
  }
  // Node records and a single side-packet wiring pass.
  static absl::Status WireSidePackets(
      ValidatedGraphConfig* graph,
      const ostrevin::CalculatorGraphConfig& config, bool* need_sorting) {
    // The steps depend on each other. Sorted nodes are built from the three kinds of records, and
    // wiring walks the sorted nodes. The first failing step ends the chain and its status is
    // returned.
    SetConfig(graph, config);
    absl::Status status = graph->InitializeGeneratorInfo();
    if (status.ok()) status = graph->InitializeCalculatorInfo();
    if (status.ok()) status = graph->InitializeStatusHandlerInfo();
    if (status.ok()) status = graph->InitializeSortedNodes();
    // With a non-null pointer, a packet used before it is produced only sets the flag. With a null
    // pointer the same situation is an error.
    if (status.ok()) status = graph->InitializeSidePacketInfo(need_sorting);
    return status;
  }
  // Exposes the private processing order. The pointers refer to the records held by `graph`, so
  // they are valid only while it lives and its records stay in place.
  static const std::vector<NodeTypeInfo*>& SortedNodes(
      const ValidatedGraphConfig& graph) {
    return graph.sorted_nodes_;
  }
};

namespace {

using ostrevin::CalculatorGraphConfig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Declares every input and output as int; remembers the current contract.
class IntCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    // Reads the contract that is current for this thread while GetContract runs, which lets a test
    // check that the caller sets it to the record's own contract before calling.
    current_contract_seen =
        LegacyCalculatorSupport::Scoped<CalculatorContract>::current();
    // Each of the four sets is walked over its whole id range, so tags and repeated indexes are
    // covered. A set without entries is left alone.
    for (CollectionItemId id = cc->Inputs().BeginId(); id < cc->Inputs().EndId();
         ++id) {
      cc->Inputs().Get(id).Set<int>();
    }
    for (CollectionItemId id = cc->Outputs().BeginId();
         id < cc->Outputs().EndId(); ++id) {
      cc->Outputs().Get(id).Set<int>();
    }
    for (CollectionItemId id = cc->InputSidePackets().BeginId();
         id < cc->InputSidePackets().EndId(); ++id) {
      cc->InputSidePackets().Get(id).Set<int>();
    }
    for (CollectionItemId id = cc->OutputSidePackets().BeginId();
         id < cc->OutputSidePackets().EndId(); ++id) {
      cc->OutputSidePackets().Get(id).Set<int>();
    }
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
  // Overwritten by every GetContract call, so it shows the last IntCalculator node examined. It is
  // not reset between tests and may outlive the contract, so compare it but do not dereference it.
  static CalculatorContract* current_contract_seen;
};
CalculatorContract* IntCalculator::current_contract_seen = nullptr;

// Declares nothing, so every stream stays untyped.
class UntypedCalculator : public CalculatorBase {
 public:
  // Returning OK while leaving the types unset matters: a failure then comes from the check that
  // follows the call and not from the class itself.
  static absl::Status GetContract(CalculatorContract*) {
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};

// Fails with a code that differs from the NotFound of an unregistered class, so a test can see how
// different codes are combined.
class RefusingCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract*) {
    return absl::OutOfRangeError("refused");
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};

// The legacy counterpart of UntypedCalculator. It declares through FillExpectations, so the error
// text has to name that function instead of GetContract.
class UntypedLegacyCalculator : public ostrevin::Calculator {
 public:
  static absl::Status FillExpectations(const ostrevin::CalculatorOptions&,
                                       PacketTypeSet*, PacketTypeSet*,
                                       PacketTypeSet*) {
    return absl::OkStatus();
  }
  absl::Status Process() override { return absl::OkStatus(); }
};

// Declares every side packet as int.
class IntGenerator {
 public:
  static absl::Status FillExpectations(const ostrevin::PacketGeneratorOptions&,
                                       PacketTypeSet* inputs,
                                       PacketTypeSet* outputs) {
    for (PacketTypeSet* set : {inputs, outputs}) {
      for (CollectionItemId id = set->BeginId(); id < set->EndId(); ++id) {
        set->Get(id).Set<int>();
      }
    }
    return absl::OkStatus();
  }
  // Produces no packets. These tests look at validation, which relies on the types declared in
  // FillExpectations.
  static absl::Status Generate(const ostrevin::PacketGeneratorOptions&,
                               const PacketSet&, PacketSet*) {
    return absl::OkStatus();
  }
};

// Declares every entry with the type its options' label names: "int",
// "string", "timestamp" or "any" (int when unset).
class TypedCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract* cc) {
    // The label comes from the node's options. An unset label reads as an empty string, matches
    // none of the names below and ends in the int branch, as would an unknown label.
    const std::string& label = cc->Options<ostrevin::NodeTestOptions>().label();
    for (PacketTypeSet* set : {&cc->Inputs(), &cc->Outputs(),
                               &cc->InputSidePackets(),
                               &cc->OutputSidePackets()}) {
      for (CollectionItemId id = set->BeginId(); id < set->EndId(); ++id) {
        PacketType& type = set->Get(id);
        if (label == "string") {
          type.Set<std::string>();
        } else if (label == "timestamp") {
          type.Set<Timestamp>();
        } else if (label == "any") {
          // Accepts every type, so the entry can later take the concrete type of the stream it is
          // connected to.
          type.SetAny();
        } else {
          type.Set<int>();
        }
      }
    }
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};

// Same shape as IntGenerator but with strings, so connecting the two through one side packet gives
// a type mismatch.
class StringGenerator {
 public:
  static absl::Status FillExpectations(const ostrevin::PacketGeneratorOptions&,
                                       PacketTypeSet* inputs,
                                       PacketTypeSet* outputs) {
    for (PacketTypeSet* set : {inputs, outputs}) {
      for (CollectionItemId id = set->BeginId(); id < set->EndId(); ++id) {
        set->Get(id).Set<std::string>();
      }
    }
    return absl::OkStatus();
  }
  static absl::Status Generate(const ostrevin::PacketGeneratorOptions&,
                               const PacketSet&, PacketSet*) {
    return absl::OkStatus();
  }
};

// Leaves its side packets untyped. That is valid for a handler without inputs, which some tests
// use, and an error as soon as the node lists one.
class UntypedStatusHandler {
 public:
  static absl::Status FillExpectations(const ostrevin::OstrevinOptions&,
                                       PacketTypeSet*) {
    return absl::OkStatus();
  }
  static absl::Status HandlePreRunStatus(const ostrevin::OstrevinOptions&,
                                         const PacketSet&,
                                         const absl::Status&) {
    return absl::OkStatus();
  }
  static absl::Status HandleStatus(const ostrevin::OstrevinOptions&,
                                   const PacketSet&, const absl::Status&) {
    return absl::OkStatus();
  }
};

class ValidatedGraphConfigTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The vector is never deleted, so the tokens keep the classes registered for the whole
    // process. If it is already filled, a repeated set-up returns before it registers the same
    // names again.
    static auto* const registrations = new std::vector<Unregister>();
    if (!registrations->empty()) return;
    registrations->emplace_back(
        RegisterCalculator<IntCalculator>("IntCalculator"));
    registrations->emplace_back(
        RegisterCalculator<UntypedCalculator>("UntypedCalculator"));
    registrations->emplace_back(
        RegisterCalculator<RefusingCalculator>("RefusingCalculator"));
    // Legacy classes go through their own registration helper, but configurations name them like
    // other calculators.
    registrations->emplace_back(
        ostrevin::RegisterLegacyCalculator<UntypedLegacyCalculator>(
            "UntypedLegacyCalculator"));
    registrations->emplace_back(
        RegisterPacketGenerator<IntGenerator>("IntGenerator"));
    registrations->emplace_back(
        RegisterStatusHandler<UntypedStatusHandler>("UntypedStatusHandler"));
    registrations->emplace_back(
        RegisterCalculator<TypedCalculator>("TypedCalculator"));
    registrations->emplace_back(
        RegisterPacketGenerator<StringGenerator>("StringGenerator"));
  }

  // The returned node belongs to `config`. Callers use the pointer to add side packets, stream
  // infos or an executor.
  static CalculatorGraphConfig::Node* AddNode(
      CalculatorGraphConfig* config, const std::string& calculator,
      const std::vector<std::string>& inputs,
      const std::vector<std::string>& outputs) {
    auto* node = config->add_node();
    node->set_calculator(calculator);
    for (const auto& s : inputs) node->add_input_stream(s);
    for (const auto& s : outputs) node->add_output_stream(s);
    return node;
  }

  // The node records of `config`, built as initialisation does.
  absl::Status BuildRecords(const CalculatorGraphConfig& config) {
    // The steps run in the order generators, calculators, status handlers and stop at the first
    // kind that fails, so a calculator error leaves the handler records unbuilt. Wiring is not
    // part of this.
    ValidatedGraphConfigTestPeer::SetConfig(&graph_, config);
    absl::Status status = graph_.InitializeGeneratorInfo();
    if (!status.ok()) return status;
    status = graph_.InitializeCalculatorInfo();
    if (!status.ok()) return status;
    return graph_.InitializeStatusHandlerInfo();
  }

  // A TypedCalculator node of the given name and type label.
  static CalculatorGraphConfig::Node* AddTyped(
      CalculatorGraphConfig* config, const std::string& name,
      const std::string& label, const std::vector<std::string>& inputs,
      const std::vector<std::string>& outputs) {
    auto* node = AddNode(config, "TypedCalculator", inputs, outputs);
    node->set_name(name);
    // With an empty label the options are left untouched, and TypedCalculator then falls back to
    // int. That is why many tests below pass an empty string.
    if (!label.empty()) {
      node->mutable_options()
          ->MutableExtension(ostrevin::NodeTestOptions::ext)
          ->set_label(label);
    }
    return node;
  }

  absl::Status Validate(const CalculatorGraphConfig& config) {
    return ValidatedGraphConfigTestPeer::Validate(&graph_, config);
  }

  // Each test gets a fresh fixture and so a fresh graph. A graph that has been validated is not
  // reused, so tests that need several configurations create their own local objects.
  ValidatedGraphConfig graph_;
};

TEST_F(ValidatedGraphConfigTest, RecordsOfEveryKind) {
  CalculatorGraphConfig config;
  AddNode(&config, "IntCalculator", {"a"}, {"b"});
  AddNode(&config, "IntCalculator", {"b"}, {"c"});
  auto* generator = config.add_packet_generator();
  generator->set_packet_generator("IntGenerator");
  generator->add_input_side_packet("x");
  generator->add_output_side_packet("y");
  config.add_status_handler()->set_status_handler("UntypedStatusHandler");
  ASSERT_TRUE(BuildRecords(config).ok());

  ASSERT_EQ(graph_.CalculatorInfos().size(), 2u);
  const NodeTypeInfo& second = graph_.CalculatorInfos()[1];
  EXPECT_EQ(second.Node().type, NodeTypeInfo::NodeType::CALCULATOR);
  EXPECT_EQ(second.Node().index, 1);
  // Both nodes are unnamed and use the same calculator, so the class name alone would be
  // ambiguous. The second one gets the suffix _2, counted from 1.
  EXPECT_EQ(second.Contract().GetNodeName(), "IntCalculator_2");
  // The addresses are compared, not the contents. The contract refers to the options inside the
  // graph's own configuration, so moving or replacing nodes there requires renewing the contracts.
  EXPECT_EQ(&second.Contract().Options(),
            &graph_.Config().node(1).options());
  // Base indexes are assigned by stream wiring, which BuildRecords does not run, so the value is
  // still the unset marker.
  EXPECT_EQ(second.InputStreamBaseIndex(), -1);
  ASSERT_EQ(graph_.GeneratorInfos().size(), 1u);
  EXPECT_EQ(graph_.GeneratorInfos()[0].Node().type,
            NodeTypeInfo::NodeType::PACKET_GENERATOR);
  EXPECT_EQ(graph_.StatusHandlerInfos()[0].Node().type,
            NodeTypeInfo::NodeType::STATUS_HANDLER);
  // The class saw the record's contract as the thread's current one, and
  // the previous value is back.
  EXPECT_EQ(IntCalculator::current_contract_seen,
            &graph_.CalculatorInfos()[1].Contract());
  // The scope must restore the earlier value, here null, or later code on this thread would see a
  // contract that no longer applies.
  EXPECT_EQ(LegacyCalculatorSupport::Scoped<CalculatorContract>::current(),
            nullptr);
}

TEST_F(ValidatedGraphConfigTest, UnregisteredAndRefusingCalculatorsCombine) {
  CalculatorGraphConfig config;
  // Two failing nodes surround a valid one. The first is not registered and gives NotFound, the
  // last gives OutOfRange, and the middle one shows that work goes on after a failure.
  AddNode(&config, "Foo", {}, {});
  AddNode(&config, "IntCalculator", {"in"}, {"out"});
  AddNode(&config, "RefusingCalculator", {}, {});
  const absl::Status status = BuildRecords(config);
  // Different codes combine as UNKNOWN; every record was tried.
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(status.message(),
            "ValidatedGraphConfig Initialization failed.\n"
            "No registered object with name: Foo; Unable to find "
            "Calculator \"Foo\"\n"
            "RefusingCalculator: refused");
  // Failed nodes keep their records, so a record's position still equals its node's position in
  // the configuration.
  ASSERT_EQ(graph_.CalculatorInfos().size(), 3u);
  // Only one node uses IntCalculator here, so its name needs no numeric suffix.
  EXPECT_EQ(graph_.CalculatorInfos()[1].Contract().GetNodeName(),
            "IntCalculator");
}

TEST_F(ValidatedGraphConfigTest, OneUnregisteredCalculatorKeepsNotFound) {
  CalculatorGraphConfig config;
  AddNode(&config, "Foo", {}, {});
  const absl::Status status = BuildRecords(config);
  // A single failure keeps its own code even though the common heading is put in front of its
  // message. Only differing codes are merged into UNKNOWN.
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(),
            "ValidatedGraphConfig Initialization failed.\n"
            "No registered object with name: Foo; Unable to find "
            "Calculator \"Foo\"");
}

TEST_F(ValidatedGraphConfigTest, UntypedStreamsAreReportedTogether) {
  struct Case {
    std::string calculator;
    std::string function;
  };
  // The two classes fail in the same way and differ only in the function they declare their types
  // with, which the second line of the message must reflect.
  for (const Case& c : {Case{"UntypedCalculator", "::GetContract"},
                        Case{"UntypedLegacyCalculator", "::FillExpectations"}}) {
    ValidatedGraphConfig graph;
    CalculatorGraphConfig config;
    // Two inputs and one output are all left untyped. The message should list indexes 0 and 1 for
    // the inputs and index 0 for the output, in two sections.
    AddNode(&config, c.calculator, {"a", "b"}, {"c"});
    ValidatedGraphConfigTestPeer::SetConfig(&graph, config);
    const absl::Status status = graph.InitializeCalculatorInfo();
    const std::vector<std::string> lines =
        absl::StrSplit(status.message(), '\n');
    // Checked with ASSERT because the lines below are read by index, and a shorter message would
    // otherwise be read past its end.
    ASSERT_GE(lines.size(), 4u) << status;
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(lines[0], "ValidatedGraphConfig Initialization failed.");
    EXPECT_EQ(lines[1], c.calculator + c.function + " failed to validate: ");
    EXPECT_EQ(lines[2], "For input streams ValidatePacketTypeSet failed:");
    // This piece spans the end of the input section and the start of the output section, which
    // proves that an input failure does not keep the outputs from being checked.
    EXPECT_THAT(std::string(status.message()),
                HasSubstr("Tag \"\" index 1 was not expected.\n"
                          "For output streams ValidatePacketTypeSet failed:\n"
                          "Tag \"\" index 0 was not expected."));
  }
}

TEST_F(ValidatedGraphConfigTest, InputStreamInfoMustNameOneInputOnce) {
  struct Case {
    std::vector<std::string> tag_indexes;
    std::string message;
  };
  const Case cases[] = {
      {{"IN:1"},
       "Input stream with tag_index \"IN:1\" requested in InputStreamInfo "
       "but is not an input stream of the calculator."},
      {{"OTHER"},
       "Input stream with tag_index \"OTHER\" requested in InputStreamInfo "
       "but is not an input stream of the calculator."},
      {{"IN", "IN:0"},
       "Input stream with tag_index \"IN:0\" has more than one "
       "InputStreamInfo."},
  };
  for (const Case& c : cases) {
    ValidatedGraphConfig graph;
    CalculatorGraphConfig config;
    // The node has exactly one input, tag IN with index 0. IN:1 therefore has a known tag but no
    // such index, OTHER has no such tag, and IN means the same input as IN:0, so that pair is a
    // duplicate.
    auto* node = AddNode(&config, "IntCalculator", {"IN:in"}, {});
    for (const auto& tag_index : c.tag_indexes) {
      node->add_input_stream_info()->set_tag_index(tag_index);
    }
    ValidatedGraphConfigTestPeer::SetConfig(&graph, config);
    const absl::Status status = graph.InitializeCalculatorInfo();
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    // These messages follow the common heading directly, without the calculator's name.
    EXPECT_EQ(status.message(),
              "ValidatedGraphConfig Initialization failed.\n" + c.message);
  }
}

TEST_F(ValidatedGraphConfigTest, GeneratorAndStatusHandlerFailures) {
  CalculatorGraphConfig config;
  config.add_packet_generator()->set_packet_generator("NoGenerator");
  auto* handler = config.add_status_handler();
  handler->set_status_handler("UntypedStatusHandler");
  handler->add_input_side_packet("s");
  ValidatedGraphConfigTestPeer::SetConfig(&graph_, config);

  // The steps are called one by one here and not through BuildRecords, which would return after
  // the generator failure and never reach the status handler.
  const absl::Status generator_status = graph_.InitializeGeneratorInfo();
  EXPECT_EQ(generator_status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(generator_status.message(),
            "ValidatedGraphConfig Initialization failed.\n"
            "No registered object with name: NoGenerator; Unable to find "
            "PacketGenerator \"NoGenerator\"");

  // The handler class is registered, so lookup succeeds. The failure comes from side packet s,
  // whose type the class leaves unset.
  const absl::Status handler_status = graph_.InitializeStatusHandlerInfo();
  EXPECT_THAT(std::string(handler_status.message()),
              HasSubstr("\nUntypedStatusHandler::FillExpectations failed to "
                        "validate: ValidatePacketTypeSet failed:"));
}

TEST(NodeTypeInfoTest, NodeTypeTexts) {
  using NodeType = NodeTypeInfo::NodeType;
  EXPECT_EQ(NodeTypeInfo::NodeTypeToString(NodeType::UNKNOWN), "Unknown Node");
  EXPECT_EQ(NodeTypeInfo::NodeTypeToString(NodeType::CALCULATOR), "Calculator");
  EXPECT_EQ(NodeTypeInfo::NodeTypeToString(NodeType::PACKET_GENERATOR),
            "Packet Generator");
  EXPECT_EQ(NodeTypeInfo::NodeTypeToString(NodeType::GRAPH_INPUT_STREAM),
            "Graph Input Stream");
  EXPECT_EQ(NodeTypeInfo::NodeTypeToString(NodeType::STATUS_HANDLER),
            "Status Handler");
  // The value 5 matches none of the enumerators, so the conversion must abort and print the
  // number. The death test runs the call in a child process, so the remaining tests still run.
  EXPECT_DEATH(NodeTypeInfo::NodeTypeToString(static_cast<NodeType>(5)),
               "Unknown NodeTypeInfo::NodeType: 5");
}

TEST(NodeTypeInfoTest, RecordDefaultsAndSources) {
  NodeTypeInfo info;
  // A default record belongs to no node. The index is -1 because 0 is a valid position.
  EXPECT_EQ(info.Node().type, NodeTypeInfo::NodeType::UNKNOWN);
  EXPECT_EQ(info.Node().index, -1);
  // The result tells whether the source is new. Adding 4 twice reports true and then false and
  // leaves one entry.
  EXPECT_TRUE(info.AddSource(4));
  EXPECT_FALSE(info.AddSource(4));
  EXPECT_EQ(info.AncestorSources().size(), 1u);

  const EdgeInfo edge;
  // As with node indexes, -1 means not connected, since 0 would name the first output stream.
  EXPECT_EQ(edge.upstream, -1);
  EXPECT_EQ(edge.parent_node.type, NodeTypeInfo::NodeType::UNKNOWN);
  EXPECT_EQ(edge.parent_node.index, -1);
  EXPECT_TRUE(edge.name.empty());
  EXPECT_EQ(edge.packet_type, nullptr);
  EXPECT_FALSE(edge.back_edge);
}

}  // namespace
}  // namespace plenthar

namespace plenthar {
namespace {

using ostrevin::CalculatorGraphConfig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using NodeType = NodeTypeInfo::NodeType;

// Expected messages take type names from the same call the types offer, so the tests do not depend
// on how int or std::string is spelled.
std::string TypeName(PacketType& type) { return type.DebugTypeName(); }

// ---------------------------------------------------------------------------
// Wiring

TEST_F(ValidatedGraphConfigTest, WiresTwoCalculators) {
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  AddTyped(&config, "A", "", {"in"}, {"mid"});
  AddTyped(&config, "B", "", {"mid"}, {"out"});
  ASSERT_TRUE(Validate(config).ok());
  EXPECT_TRUE(graph_.Initialized());

  // Holds the comparable parts of an EdgeInfo. The packet type pointer is left out and checked
  // separately at the end of the test.
  struct Edge {
    std::string name;
    NodeType type;
    int index;
    int upstream;
  };
  auto edges = [](const std::vector<EdgeInfo>& infos) {
    std::vector<Edge> result;
    for (const EdgeInfo& e : infos) {
      result.push_back(
          {e.name, e.parent_node.type, e.parent_node.index, e.upstream});
    }
    return result;
  };
  auto matches = [](const std::vector<Edge>& actual,
                    const std::vector<Edge>& expected) {
    // Comparing the sizes first keeps the loop within both vectors and also catches a missing or
    // extra edge.
    if (actual.size() != expected.size()) return false;
    for (size_t i = 0; i < actual.size(); ++i) {
      if (actual[i].name != expected[i].name ||
          actual[i].type != expected[i].type ||
          actual[i].index != expected[i].index ||
          actual[i].upstream != expected[i].upstream) {
        return false;
      }
    }
    return true;
  };
  // Graph input streams come first and act as virtual nodes numbered after the calculators: with
  // two calculators, stream 0 gets node index 2 + 0 = 2. Output edges have no upstream, so they
  // show -1.
  EXPECT_TRUE(matches(edges(graph_.OutputStreamInfos()),
                      {{"in", NodeType::GRAPH_INPUT_STREAM, 2, -1},
                       {"mid", NodeType::CALCULATOR, 0, -1},
                       {"out", NodeType::CALCULATOR, 1, -1}}));
  // An input's upstream is a position in OutputStreamInfos: in is entry 0 and mid is entry 1.
  EXPECT_TRUE(matches(edges(graph_.InputStreamInfos()),
                      {{"in", NodeType::CALCULATOR, 0, 0},
                       {"mid", NodeType::CALCULATOR, 1, 1}}));
  EXPECT_EQ(graph_.OutputStreamIndex("in"), 0);
  EXPECT_EQ(graph_.OutputStreamIndex("mid"), 1);
  EXPECT_EQ(graph_.OutputStreamIndex("out"), 2);
  // Unknown names give -1 from the lookups and not an error, so callers must test for it before
  // using the result as an index.
  EXPECT_EQ(graph_.OutputStreamIndex("nowhere"), -1);
  EXPECT_EQ(graph_.OutputSidePacketIndex("nowhere"), -1);
  EXPECT_EQ(graph_.OutputStreamToNode("in"), 2);
  EXPECT_EQ(graph_.OutputStreamToNode("out"), 1);
  EXPECT_EQ(graph_.OutputStreamToNode("nowhere"), -1);

  const NodeTypeInfo& a = graph_.CalculatorInfos()[0];
  const NodeTypeInfo& b = graph_.CalculatorInfos()[1];
  EXPECT_EQ(a.InputStreamBaseIndex(), 0);
  // The graph input stream occupies output slot 0, so A's output starts at 1 and B's at 2. Inputs
  // have no such extra entry and start at 0.
  EXPECT_EQ(a.OutputStreamBaseIndex(), 1);
  EXPECT_EQ(b.InputStreamBaseIndex(), 1);
  EXPECT_EQ(b.OutputStreamBaseIndex(), 2);
  // Both depend on the graph input stream only.
  EXPECT_THAT(a.AncestorSources(), UnorderedElementsAre(2));
  // B has no direct link to the graph input. It inherits source 2 from A, which produces mid.
  EXPECT_THAT(b.AncestorSources(), UnorderedElementsAre(2));
  // Edges point into the contracts.
  EXPECT_EQ(graph_.InputStreamInfos()[1].packet_type,
            &b.Contract().Inputs().Index(0));
}

TEST_F(ValidatedGraphConfigTest, SourcesOfCalculators) {
  CalculatorGraphConfig config;
  config.add_input_stream("g0");
  config.add_input_stream("g1");
  // A calculator without inputs is a source itself and is listed under its own index, 0.
  AddTyped(&config, "source", "", {}, {"s"});
  AddTyped(&config, "first", "", {"g0"}, {"a"});
  AddTyped(&config, "both", "", {"g1", "s"}, {"b"});
  AddTyped(&config, "all", "", {"a", "b"}, {});
  ASSERT_TRUE(Validate(config).ok());
  const auto& infos = graph_.CalculatorInfos();
  // Graph input stream k is the source 4 + k (4 calculators).
  EXPECT_THAT(infos[0].AncestorSources(), UnorderedElementsAre(0));
  EXPECT_THAT(infos[1].AncestorSources(), UnorderedElementsAre(4));
  // The node called both reads g1, which is 4 + 1 = 5, and s, whose producer is source 0. The last
  // node merges {4} from a with {5, 0} from b.
  EXPECT_THAT(infos[2].AncestorSources(), UnorderedElementsAre(5, 0));
  EXPECT_THAT(infos[3].AncestorSources(), UnorderedElementsAre(4, 5, 0));
}

TEST_F(ValidatedGraphConfigTest, ReordersWhenAUseComesFirst) {
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  // R is declared first but needs q, which needs p, so the only valid order is P, Q, R. Its side
  // packet also depends on a generator.
  AddTyped(&config, "R", "", {"q"}, {"r"})->add_input_side_packet("made");
  AddTyped(&config, "P", "", {"in"}, {"p"});
  AddTyped(&config, "Q", "", {"p"}, {"q"});
  auto* generator = config.add_packet_generator();
  generator->set_packet_generator("IntGenerator");
  generator->add_output_side_packet("made");
  ASSERT_TRUE(Validate(config).ok());

  std::vector<std::string> names;
  for (const auto& node : graph_.Config().node()) names.push_back(node.name());
  EXPECT_THAT(names, ElementsAre("P", "Q", "R"));
  for (int i = 0; i < 3; ++i) {
    const NodeTypeInfo& info = graph_.CalculatorInfos()[i];
    // After the move each record has to carry its new position, and its name must still match the
    // configuration entry at that position.
    EXPECT_EQ(info.Node().index, i);
    EXPECT_EQ(info.Contract().GetNodeName(), names[i]);
    // Contracts still refer to their own configuration entries.
    EXPECT_EQ(&info.Contract().Options(), &graph_.Config().node(i).options());
  }
  // The ready generator goes before the ready calculator.
  const auto& sorted = ValidatedGraphConfigTestPeer::SortedNodes(graph_);
  // One generator and three calculators share the sorted list.
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(sorted[0], &graph_.GeneratorInfos()[0]);
  EXPECT_EQ(sorted[1], &graph_.CalculatorInfos()[0]);
  EXPECT_EQ(sorted[3], &graph_.CalculatorInfos()[2]);
  // Wired again in the new order: R reads q from Q.
  const EdgeInfo& r_input =
      graph_.InputStreamInfos()[graph_.CalculatorInfos()[2].InputStreamBaseIndex()];
  EXPECT_EQ(r_input.name, "q");
  // Upstream is an index into the output edges, and the edge's parent gives the node: Q, now at
  // position 1. An index kept from the first wiring pass could point to a different stream.
  EXPECT_EQ(graph_.OutputStreamInfos()[r_input.upstream].parent_node.index, 1);
  // The generator's packet is the only output side packet, so its index is 0.
  EXPECT_EQ(graph_.InputSidePacketInfos()[0].upstream, 0);
}

TEST_F(ValidatedGraphConfigTest, NodesInOrderAreNotMoved) {
  CalculatorGraphConfig config;
  // The names run against alphabetical order on purpose: a_second must not move forward, since the
  // declared order already satisfies the dependencies.
  AddTyped(&config, "b_first", "", {}, {"x"});
  AddTyped(&config, "a_second", "", {"x"}, {});
  config.add_packet_generator()->set_packet_generator("IntGenerator");
  ASSERT_TRUE(Validate(config).ok());
  EXPECT_EQ(graph_.Config().node(0).name(), "b_first");
  const auto& sorted = ValidatedGraphConfigTestPeer::SortedNodes(graph_);
  ASSERT_EQ(sorted.size(), 3u);
  // The generator shares no packet with the calculators, yet it is placed before them.
  EXPECT_EQ(sorted[0]->Node().type, NodeType::PACKET_GENERATOR);
}

TEST_F(ValidatedGraphConfigTest, WiringErrors) {
  struct Case {
    std::string label;
    CalculatorGraphConfig config;
    std::string message;
  };
  // The cases are filled in step by step, since each needs its own configuration built by helper
  // calls.
  std::vector<Case> cases(4);
  cases[0].label = "two producers";
  AddTyped(&cases[0].config, "a", "", {}, {"x"});
  AddTyped(&cases[0].config, "b", "", {}, {"x"});
  cases[0].message = "Output Stream \"x\" defined twice.";

  cases[1].label = "graph input and producer";
  // A graph input stream counts as a producer, so a calculator writing the same name collides with
  // it just as a second calculator would.
  cases[1].config.add_input_stream("x");
  AddTyped(&cases[1].config, "a", "", {}, {"x"});
  cases[1].message = "Output Stream \"x\" defined twice.";

  cases[2].label = "no producer";
  cases[2].config.add_input_stream("in");
  // The node lacks a producer for x, but it also reads y, which comes from the later node fed.
  // That forces a reordering to fed, orphan, so the missing stream is reported with index 1
  // instead of the declared 0.
  AddTyped(&cases[2].config, "orphan", "", {"x", "y"}, {});
  AddTyped(&cases[2].config, "fed", "", {"in"}, {"y"});
  // Index 1: the node's position after the reordering.
  cases[2].message =
      "Input Stream \"x\" for node with sorted index 1 does not have a "
      "corresponding output stream.";

  cases[3].label = "two side packet producers";
  AddTyped(&cases[3].config, "a", "", {}, {})->add_output_side_packet("s");
  AddTyped(&cases[3].config, "b", "", {}, {})->add_output_side_packet("s");
  cases[3].message = "Output Side Packet \"s\" defined twice.";

  for (const Case& c : cases) {
    ValidatedGraphConfig graph;
    const absl::Status status =
        ValidatedGraphConfigTestPeer::Validate(&graph, c.config);
    // Wiring errors carry the UNKNOWN code and no heading, unlike the failures from building the
    // records.
    EXPECT_EQ(status.code(), absl::StatusCode::kUnknown) << c.label;
    EXPECT_EQ(status.message(), c.message) << c.label;
    EXPECT_FALSE(graph.Initialized());
  }
}

TEST_F(ValidatedGraphConfigTest, MalformedGraphStreamListsFail) {
  CalculatorGraphConfig config;
  // The name contains a space. No node refers to this stream, so the failure has to come from
  // checking the graph's own list of output streams.
  config.add_output_stream("Bad Name");
  EXPECT_FALSE(Validate(config).ok());
}

TEST_F(ValidatedGraphConfigTest, SidePacketUsedBeforeProduction) {
  CalculatorGraphConfig config;
  auto* consumer = config.add_packet_generator();
  consumer->set_packet_generator("IntGenerator");
  consumer->add_input_side_packet("x");
  auto* producer = config.add_packet_generator();
  producer->set_packet_generator("IntGenerator");
  producer->add_output_side_packet("x");

  // Starts as false so that a true value afterwards can only come from the wiring pass.
  bool need_sorting = false;
  ASSERT_TRUE(ValidatedGraphConfigTestPeer::WireSidePackets(&graph_, config,
                                                            &need_sorting)
                  .ok());
  EXPECT_TRUE(need_sorting);

  // A separate object is used, so the records and edges left by the first pass cannot affect this
  // one. Passing null asks for the strict behaviour, where sorting is no longer an option.
  ValidatedGraphConfig final_pass;
  const absl::Status status = ValidatedGraphConfigTestPeer::WireSidePackets(
      &final_pass, config, nullptr);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(status.message(), "Side packet \"x\" was produced after it was used.");

  // Validation reorders the generators instead.
  ValidatedGraphConfig graph;
  ASSERT_TRUE(ValidatedGraphConfigTestPeer::Validate(&graph, config).ok());
  // The generator now at position 0 is the one that outputs x. It was declared second.
  EXPECT_EQ(graph.Config().packet_generator(0).output_side_packet(0), "x");
}

TEST_F(ValidatedGraphConfigTest, RequiredSidePacketsInWiringOrder) {
  CalculatorGraphConfig config;
  auto* generator = config.add_packet_generator();
  generator->set_packet_generator("IntGenerator");
  generator->add_input_side_packet("given");
  AddTyped(&config, "user", "", {}, {})->add_input_side_packet("given");
  auto* handler = config.add_status_handler();
  handler->set_status_handler("UntypedStatusHandler");
  ASSERT_TRUE(Validate(config).ok());
  ASSERT_EQ(graph_.RequiredSidePackets().count("given"), 1u);
  // Each use of the packet has its own entry: 0 is the generator's and 1 the calculator's, because
  // generators are wired first. The status handler lists no side packets and adds nothing.
  EXPECT_THAT(graph_.RequiredSidePackets().at("given"), ElementsAre(0, 1));
}

// ---------------------------------------------------------------------------
// Cycles and back edges

TEST_F(ValidatedGraphConfigTest, CyclesAreReportedByNodeName) {
  CalculatorGraphConfig config;
  // A waits for b and B waits for a, so neither can be placed first and both are named in the
  // message.
  AddTyped(&config, "A", "", {"b"}, {"a"});
  AddTyped(&config, "B", "", {"a"}, {"b"});
  const absl::Status status = Validate(config);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(status.message(),
            "Generator side packet cycle or calculator stream cycle detected "
            "in graph: [A, B]");

  ValidatedGraphConfig self_loop;
  CalculatorGraphConfig loop_config;
  // One node reading its own output is already a cycle. It has no name, so the message falls back
  // to the calculator's class name.
  AddTyped(&loop_config, "", "", {"x"}, {"x"});
  EXPECT_EQ(ValidatedGraphConfigTestPeer::Validate(&self_loop, loop_config)
                .message(),
            "Generator side packet cycle or calculator stream cycle detected "
            "in graph: [TypedCalculator]");

  ValidatedGraphConfig generators;
  CalculatorGraphConfig generator_config;
  // Only the first pair spells out its type. The element type of the list is deduced from it, and
  // the second pair is then converted to the same type.
  for (const auto& [in, out] : {std::pair<std::string, std::string>{"p", "q"},
                                {"q", "p"}}) {
    auto* g = generator_config.add_packet_generator();
    g->set_packet_generator("IntGenerator");
    g->add_input_side_packet(in);
    g->add_output_side_packet(out);
  }
  // Generators have no node name, so each is described by its class and side packets. The outer
  // brackets belong to the list and the inner ones to each description.
  EXPECT_EQ(ValidatedGraphConfigTestPeer::Validate(&generators,
                                                   generator_config)
                .message(),
            "Generator side packet cycle or calculator stream cycle detected "
            "in graph: [[IntGenerator, input side packet: p, and output side "
            "packet: q], [IntGenerator, input side packet: q, and output side "
            "packet: p]]");
}

TEST_F(ValidatedGraphConfigTest, BackEdgeBreaksTheCycle) {
  CalculatorGraphConfig config;
  config.add_input_stream("in");
  // A reads b from B while B reads a from A. Only the LOOP input is marked as a back edge below,
  // so the ordinary input in still takes part in ordering.
  auto* a = AddTyped(&config, "A", "", {"in", "LOOP:b"}, {"a"});
  auto* info = a->add_input_stream_info();
  info->set_tag_index("LOOP");
  info->set_back_edge(true);
  AddTyped(&config, "B", "", {"a"}, {"b"});
  ASSERT_TRUE(Validate(config).ok());

  // The back edge is linked to its later producer after the wiring.
  const NodeTypeInfo& a_info = graph_.CalculatorInfos()[0];
  // The position in the flat edge list is the node's base index plus the input's id within the
  // contract. Asking the contract for the id avoids relying on how tagged and untagged inputs are
  // ordered.
  const EdgeInfo& back =
      graph_.InputStreamInfos()[a_info.InputStreamBaseIndex() +
                                a_info.Contract().Inputs().GetId("LOOP", 0)
                                    .value()];
  EXPECT_TRUE(back.back_edge);
  // When A is wired, b has no producer yet, so this link can only be filled in after B's outputs
  // are known.
  EXPECT_EQ(back.upstream, graph_.OutputStreamIndex("b"));
  // B's sources come through A; the back edge adds none to A.
  EXPECT_THAT(a_info.AncestorSources(), UnorderedElementsAre(2));
  EXPECT_THAT(graph_.CalculatorInfos()[1].AncestorSources(),
              UnorderedElementsAre(2));
}

// ---------------------------------------------------------------------------
// Packet types

TEST_F(ValidatedGraphConfigTest, AnyTypesTakeTheConcreteType) {
  CalculatorGraphConfig config;
  // The first three nodes form a chain that starts with a concrete type, and the last two form a
  // pair with no concrete type at either end. Output edges follow the declared order: t, u, v, w.
  AddTyped(&config, "producer", "timestamp", {}, {"t"});
  AddTyped(&config, "consumer", "any", {"t"}, {"u"});
  AddTyped(&config, "any_sink", "any", {"u"}, {"v"});
  AddTyped(&config, "free", "any", {}, {"w"});
  AddTyped(&config, "free_sink", "any", {"w"}, {});
  ASSERT_TRUE(Validate(config).ok());

  const EdgeInfo& consumer_input = graph_.InputStreamInfos()[0];
  // The consumer declared its input as any, but the connection to t gave it the Timestamp type.
  // The next check shows that it follows the producer's type object.
  EXPECT_FALSE(consumer_input.packet_type->IsAny());
  EXPECT_EQ(consumer_input.packet_type->GetSameAs(),
            graph_.OutputStreamInfos()[0].packet_type);
  auto stream_type = graph_.RegisteredStreamTypeName("t");
  ASSERT_TRUE(stream_type.ok());
  EXPECT_EQ(*stream_type, "::ostrevin::Timestamp");

  // Two any ends stay any; the input follows the output.
  const EdgeInfo& free_input = graph_.InputStreamInfos()[2];
  EXPECT_EQ(free_input.name, "w");
  EXPECT_TRUE(free_input.packet_type->GetSameAs()->IsAny());
  EXPECT_EQ(free_input.packet_type->GetSameAs(),
            graph_.OutputStreamInfos()[3].packet_type);
  // A stream that exists but has no concrete type gives an error instead of a name. A stream that
  // does not exist fails too, with a message of its own.
  EXPECT_EQ(graph_.RegisteredStreamTypeName("w").status().code(),
            absl::StatusCode::kUnknown);
  EXPECT_EQ(graph_.RegisteredStreamTypeName("none").status().message(),
            "Stream \"none\" is not defined in the config.");
}

TEST_F(ValidatedGraphConfigTest, StreamTypeMismatch) {
  CalculatorGraphConfig config;
  AddTyped(&config, "B", "string", {}, {"s"});
  AddTyped(&config, "C", "int", {"s"}, {});
  const absl::Status status = Validate(config);
  // Built only to obtain the two type names for the expected message.
  PacketType int_type, string_type;
  int_type.Set<int>();
  string_type.Set<std::string>();
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(status.message(),
            "Input stream \"s\" of calculator \"C\" expects packets of type \"" +
                TypeName(int_type) +
                "\" but the connected output stream will contain packets of "
                "type \"" +
                TypeName(string_type) + "\"");

  // An unnamed consumer is described by its calculator and streams.
  ValidatedGraphConfig unnamed;
  CalculatorGraphConfig unnamed_config;
  AddTyped(&unnamed_config, "B", "string", {}, {"s"});
  // It reads s with the wrong type and t with the right one, so only s can cause the error. Two
  // inputs are shown in angle brackets and the single output without them. T is declared later, so
  // the nodes are reordered first.
  AddTyped(&unnamed_config, "", "int", {"s", "t"}, {"out"});
  AddTyped(&unnamed_config, "T", "int", {}, {"t"});
  EXPECT_THAT(std::string(ValidatedGraphConfigTestPeer::Validate(
                              &unnamed, unnamed_config)
                              .message()),
              HasSubstr("of calculator \"[TypedCalculator, input streams: "
                        "<s,t>, and output stream: out]\""));
}

TEST_F(ValidatedGraphConfigTest, SidePacketTypeMismatch) {
  CalculatorGraphConfig config;
  auto* producer = config.add_packet_generator();
  // The producer declares x as string and the consumer expects int. They are declared in working
  // order, so no reordering is involved and the type check is what fails.
  producer->set_packet_generator("StringGenerator");
  producer->add_output_side_packet("x");
  auto* consumer = config.add_packet_generator();
  consumer->set_packet_generator("IntGenerator");
  consumer->add_input_side_packet("x");
  PacketType int_type, string_type;
  int_type.Set<int>();
  string_type.Set<std::string>();
  const absl::Status status = Validate(config);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(status.message(),
            "Input side packet \"x\" of Packet Generator \"[IntGenerator, "
            "input side packet: x, and no output side packets]\" expected a "
            "packet of type \"" +
                TypeName(int_type) +
                "\" but the connected output side packet will be of type \"" +
                TypeName(string_type) + "\"");
}

TEST_F(ValidatedGraphConfigTest, CheckingGivenSidePackets) {
  CalculatorGraphConfig config;
  auto* generator = config.add_packet_generator();
  generator->set_packet_generator("IntGenerator");
  // The names are added in the order b, a, while the message below lists a before b, so the report
  // does not follow the order of declaration.
  generator->add_input_side_packet("b_needed");
  generator->add_input_side_packet("a_needed");
  generator->add_output_side_packet("made");
  ASSERT_TRUE(Validate(config).ok());

  const absl::Status none = graph_.ValidateRequiredSidePackets({});
  EXPECT_EQ(none.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(none.message(),
            "ValidateRequiredSidePackets failed to validate: \n"
            "Side packet \"a_needed\" is required but was not provided.\n"
            "Side packet \"b_needed\" is required but was not provided.");

  // Nothing is missing now, but a_needed holds a string where int is declared. Both names are
  // present, so the failure concerns the packet's content.
  const absl::Status wrong = graph_.ValidateRequiredSidePackets(
      {{"a_needed", MakePacket<std::string>("x")},
       {"b_needed", MakePacket<int>(1)},
       {"extra", MakePacket<int>(2)}});
  EXPECT_THAT(std::string(wrong.message()),
              HasSubstr("\nSide packet \"a_needed\" failed validation: "));
  EXPECT_TRUE(graph_
                  .ValidateRequiredSidePackets({{"a_needed", MakePacket<int>(1)},
                                                {"b_needed", MakePacket<int>(1)}})
                  .ok());

  // A type mismatch ends the check and drops the missing names.
  std::map<std::string, PacketType> given_types;
  // The second required name, a_needed, is left out of the map, so this call has a wrong type and
  // a missing name at the same time.
  given_types["b_needed"].Set<std::string>();
  const absl::Status types = graph_.ValidateRequiredSidePacketTypes(given_types);
  EXPECT_EQ(types.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(types.message(), "Side packet \"b_needed\" has incorrect type.");

  // Compares names with the generated packets. A packet from outside may not use the name of one
  // that a generator already produces.
  EXPECT_EQ(graph_.CanAcceptSidePackets(
                      std::map<std::string, Packet>{{"made", Packet()}})
                .message(),
            "Side packet \"made\" is both provided and generated by a "
            "PacketGenerator.");
  // Passes with an empty packet and without b_needed, so this call checks neither the packets'
  // types nor whether the set is complete.
  EXPECT_TRUE(graph_
                  .CanAcceptSidePackets(
                      std::map<std::string, Packet>{{"a_needed", Packet()}})
                  .ok());

  // A name that the graph does not declare gives a different code than a declared packet whose
  // type has no registered name.
  EXPECT_EQ(graph_.RegisteredSidePacketTypeName("nobody").status().code(),
            absl::StatusCode::kInvalidArgument);
  // Declared, but int is not a registered type.
  EXPECT_EQ(graph_.RegisteredSidePacketTypeName("made").status().code(),
            absl::StatusCode::kUnknown);
}

// ---------------------------------------------------------------------------
// Executors

TEST(ExecutorNamesTest, ReservedNames) {
  // Two words are reserved as whole names, and so is a name that starts with two underscores,
  // including the two underscores alone.
  for (const char* name : {"default", "gpu", "__", "__x"}) {
    EXPECT_TRUE(ValidatedGraphConfig::IsReservedExecutorName(name)) << name;
  }
  // A single leading underscore, underscores at the end and a reserved word with something added
  // remain usable. The empty name means the default executor and is not reserved either.
  for (const char* name : {"", "_", "_a", "a__", "gpu2"}) {
    EXPECT_FALSE(ValidatedGraphConfig::IsReservedExecutorName(name)) << name;
  }
}

TEST_F(ValidatedGraphConfigTest, ExecutorDeclarationsAndUses) {
  struct Case {
    std::vector<std::string> declared;
    std::string used;
    std::string message;  // empty: valid
  };
  // Every case declares the default executor itself, since the transforms that would add it are
  // skipped. The name _a is valid to declare and use, pool fails when declared twice or not at
  // all, and gpu is refused as reserved before the missing declaration is considered.
  const Case cases[] = {
      {{"", "default"}, "", "\"default\" is a reserved executor name."},
      {{"", "__pool"}, "", "\"__pool\" is a reserved executor name."},
      {{"", "_", "_a"}, "_a", ""},
      {{"", "pool", "pool"}, "", "ExecutorConfig for \"pool\" is duplicate."},
      {{"", ""}, "", "ExecutorConfig for the default executor is duplicate."},
      {{""}, "pool", "The executor \"pool\" is not declared in an "
                     "ExecutorConfig."},
      {{""}, "gpu", "\"gpu\" is a reserved executor name."},
      {{""}, "", ""},
  };
  for (const Case& c : cases) {
    CalculatorGraphConfig config;
    for (const auto& name : c.declared) config.add_executor()->set_name(name);
    // An empty `used` leaves the node on the default executor, so such a case tests the
    // declarations alone.
    AddTyped(&config, "n", "", {}, {})->set_executor(c.used);
    ValidatedGraphConfig graph;
    const absl::Status status =
        ValidatedGraphConfigTestPeer::Validate(&graph, config);
    if (c.message.empty()) {
      EXPECT_TRUE(status.ok()) << status;
    } else {
      // Executor errors use InvalidArgument, whereas wiring and type errors use UNKNOWN, and the
      // message has no heading in front of it.
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
      EXPECT_EQ(status.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace plenthar
