// The validated graph, driven step by step in the order graph
// initialisation runs them, with small registered test classes.

#include "framework/validated_graph_config.h"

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
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {

// Runs initialisation steps on a configuration taken as already expanded.
class ValidatedGraphConfigTestPeer {
 public:
  static void SetConfig(ValidatedGraphConfig* graph,
                        const ostrevin::CalculatorGraphConfig& config) {
    graph->config_ = config;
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
    current_contract_seen =
        LegacyCalculatorSupport::Scoped<CalculatorContract>::current();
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
  static CalculatorContract* current_contract_seen;
};
CalculatorContract* IntCalculator::current_contract_seen = nullptr;

// Declares nothing, so every stream stays untyped.
class UntypedCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract*) {
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};

class RefusingCalculator : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract*) {
    return absl::OutOfRangeError("refused");
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};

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
  static absl::Status Generate(const ostrevin::PacketGeneratorOptions&,
                               const PacketSet&, PacketSet*) {
    return absl::OkStatus();
  }
};

class UntypedStatusHandler {
 public:
  static absl::Status FillExpectations(const ostrevin::OstrevinOptions&,
                                       PacketTypeSet*) {
    return absl::OkStatus();
  }
};

class ValidatedGraphConfigTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static auto* const registrations = new std::vector<Unregister>();
    if (!registrations->empty()) return;
    registrations->emplace_back(
        RegisterCalculator<IntCalculator>("IntCalculator"));
    registrations->emplace_back(
        RegisterCalculator<UntypedCalculator>("UntypedCalculator"));
    registrations->emplace_back(
        RegisterCalculator<RefusingCalculator>("RefusingCalculator"));
    registrations->emplace_back(
        ostrevin::RegisterLegacyCalculator<UntypedLegacyCalculator>(
            "UntypedLegacyCalculator"));
    registrations->emplace_back(
        RegisterPacketGenerator<IntGenerator>("IntGenerator"));
    registrations->emplace_back(
        RegisterStatusHandler<UntypedStatusHandler>("UntypedStatusHandler"));
  }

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
    ValidatedGraphConfigTestPeer::SetConfig(&graph_, config);
    absl::Status status = graph_.InitializeGeneratorInfo();
    if (!status.ok()) return status;
    status = graph_.InitializeCalculatorInfo();
    if (!status.ok()) return status;
    return graph_.InitializeStatusHandlerInfo();
  }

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
  EXPECT_EQ(second.Contract().GetNodeName(), "IntCalculator_2");
  EXPECT_EQ(&second.Contract().Options(),
            &graph_.Config().node(1).options());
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
  EXPECT_EQ(LegacyCalculatorSupport::Scoped<CalculatorContract>::current(),
            nullptr);
}

TEST_F(ValidatedGraphConfigTest, UnregisteredAndRefusingCalculatorsCombine) {
  CalculatorGraphConfig config;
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
  ASSERT_EQ(graph_.CalculatorInfos().size(), 3u);
  EXPECT_EQ(graph_.CalculatorInfos()[1].Contract().GetNodeName(),
            "IntCalculator");
}

TEST_F(ValidatedGraphConfigTest, OneUnregisteredCalculatorKeepsNotFound) {
  CalculatorGraphConfig config;
  AddNode(&config, "Foo", {}, {});
  const absl::Status status = BuildRecords(config);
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
  for (const Case& c : {Case{"UntypedCalculator", "::GetContract"},
                        Case{"UntypedLegacyCalculator", "::FillExpectations"}}) {
    ValidatedGraphConfig graph;
    CalculatorGraphConfig config;
    AddNode(&config, c.calculator, {"a", "b"}, {"c"});
    ValidatedGraphConfigTestPeer::SetConfig(&graph, config);
    const absl::Status status = graph.InitializeCalculatorInfo();
    const std::vector<std::string> lines =
        absl::StrSplit(status.message(), '\n');
    ASSERT_GE(lines.size(), 4u) << status;
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(lines[0], "ValidatedGraphConfig Initialization failed.");
    EXPECT_EQ(lines[1], c.calculator + c.function + " failed to validate: ");
    EXPECT_EQ(lines[2], "For input streams ValidatePacketTypeSet failed:");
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
    auto* node = AddNode(&config, "IntCalculator", {"IN:in"}, {});
    for (const auto& tag_index : c.tag_indexes) {
      node->add_input_stream_info()->set_tag_index(tag_index);
    }
    ValidatedGraphConfigTestPeer::SetConfig(&graph, config);
    const absl::Status status = graph.InitializeCalculatorInfo();
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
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

  const absl::Status generator_status = graph_.InitializeGeneratorInfo();
  EXPECT_EQ(generator_status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(generator_status.message(),
            "ValidatedGraphConfig Initialization failed.\n"
            "No registered object with name: NoGenerator; Unable to find "
            "PacketGenerator \"NoGenerator\"");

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
  EXPECT_DEATH(NodeTypeInfo::NodeTypeToString(static_cast<NodeType>(5)),
               "Unknown NodeTypeInfo::NodeType: 5");
}

TEST(NodeTypeInfoTest, RecordDefaultsAndSources) {
  NodeTypeInfo info;
  EXPECT_EQ(info.Node().type, NodeTypeInfo::NodeType::UNKNOWN);
  EXPECT_EQ(info.Node().index, -1);
  EXPECT_TRUE(info.AddSource(4));
  EXPECT_FALSE(info.AddSource(4));
  EXPECT_EQ(info.AncestorSources().size(), 1u);

  const EdgeInfo edge;
  EXPECT_EQ(edge.upstream, -1);
  EXPECT_EQ(edge.parent_node.type, NodeTypeInfo::NodeType::UNKNOWN);
  EXPECT_EQ(edge.parent_node.index, -1);
  EXPECT_TRUE(edge.name.empty());
  EXPECT_EQ(edge.packet_type, nullptr);
  EXPECT_FALSE(edge.back_edge);
}

}  // namespace
}  // namespace plenthar
