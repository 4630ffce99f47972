/*
 * Runs ExpandSubgraphs over small graphs built in code and compares the resulting nodes, names and
 * status messages. The fixture holds a registry of its own, so a test registers the subgraph types
 * it needs before calling Expand and sees no types from other tests. Describe turns nodes into
 * short lines, which shows order, prefixes and wiring in one comparison. The last test calls
 * TransformNames directly, without a registry.
 */
#include "framework/tool/subgraph_expansion.h"

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "framework/subgraph.h"
#include "framework/tool/packet_factory_wrapper_generator.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace tool {
namespace {

using ostrevin::CalculatorGraphConfig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The returned node belongs to config; tests use the pointer to set further fields. An empty name
// leaves the name field unset, so the calculator type serves as the base of the canonical name.
CalculatorGraphConfig::Node* AddNode(CalculatorGraphConfig* config,
                                     const std::string& calculator,
                                     const std::vector<std::string>& inputs,
                                     const std::vector<std::string>& outputs,
                                     const std::string& name = "") {
  auto* node = config->add_node();
  node->set_calculator(calculator);
  if (!name.empty()) node->set_name(name);
  for (const auto& input : inputs) node->add_input_stream(input);
  for (const auto& output : outputs) node->add_output_stream(output);
  return node;
}

// "name: calculator in1,in2 -> out1" per node, for compact comparisons.
std::vector<std::string> Describe(const CalculatorGraphConfig& config) {
  std::vector<std::string> lines;
  for (const auto& node : config.node()) {
    // An unnamed node starts with ": ", and a node without inputs shows two blanks before the
    // arrow, as in ": A  -> a". The expected lines below depend on both.
    std::string line = node.name() + ": " + node.calculator() + " ";
    for (int i = 0; i < node.input_stream_size(); ++i) {
      line += (i > 0 ? "," : "") + node.input_stream(i);
    }
    line += " ->";
    for (const auto& output : node.output_stream()) line += " " + output;
    lines.push_back(line);
  }
  return lines;
}

// The subgraph of the usual example: IN:x in, OUT:y out, and an internal z.
CalculatorGraphConfig MySubgraph() {
  CalculatorGraphConfig config;
  config.set_type("MySubgraph");
  config.add_input_stream("IN:x");
  config.add_output_stream("OUT:y");
  AddNode(&config, "FooCalculator", {"x"}, {"y"});
  AddNode(&config, "BarCalculator", {"x"}, {"z"});
  return config;
}

class SubgraphExpansionTest : public ::testing::Test {
 protected:
  void Register(const CalculatorGraphConfig& config) {
    ASSERT_TRUE(registry_.Register(config.type(), config).ok());
  }
  absl::Status Expand(CalculatorGraphConfig* config) {
    return ExpandSubgraphs(config, &registry_);
  }

  GraphRegistry registry_;
};

// The inner x is prefixed to mysubgraph__x and then mapped through IN to a, and y likewise through
// OUT to b. z is not a declared output, so it keeps its prefix and stays apart from an outer z.
TEST_F(SubgraphExpansionTest, ReplacesTheNodeByPrefixedInnerNodes) {
  Register(MySubgraph());
  CalculatorGraphConfig config;
  AddNode(&config, "PassThroughCalculator", {"in"}, {"a"});
  AddNode(&config, "MySubgraph", {"IN:a"}, {"OUT:b"});
  ASSERT_TRUE(Expand(&config).ok());
  EXPECT_THAT(Describe(config),
              ElementsAre(": PassThroughCalculator in -> a",
                          "mysubgraph__FooCalculator: FooCalculator a -> b",
                          "mysubgraph__BarCalculator: BarCalculator a -> "
                          "mysubgraph__z"));
}

// The bytes must match, so nodes may be neither reordered nor given names: the extraction and
// re-adding in ExpandSubgraphs must put back B, then A, still unnamed.
TEST_F(SubgraphExpansionTest, GraphWithoutSubgraphsIsUnchanged) {
  CalculatorGraphConfig config;
  AddNode(&config, "B", {"x"}, {"y"});
  AddNode(&config, "A", {"y"}, {"z"});
  const std::string before = config.SerializeAsString();
  ASSERT_TRUE(Expand(&config).ok());
  EXPECT_EQ(config.SerializeAsString(), before);
}

// The subgraph node sits between A and B, yet B ends up before the inner nodes although it reads
// b, which FooCalculator makes. The order of nodes after expansion therefore does not follow the
// data flow.
TEST_F(SubgraphExpansionTest, OrdinaryNodesComeFirst) {
  Register(MySubgraph());
  CalculatorGraphConfig config;
  AddNode(&config, "A", {}, {"a"});
  AddNode(&config, "MySubgraph", {"IN:a"}, {"OUT:b"});
  AddNode(&config, "B", {"b"}, {});
  ASSERT_TRUE(Expand(&config).ok());
  EXPECT_THAT(Describe(config),
              ElementsAre(": A  -> a", ": B b ->",
                          "mysubgraph__FooCalculator: FooCalculator a -> b",
                          "mysubgraph__BarCalculator: BarCalculator a -> "
                          "mysubgraph__z"));
}

// Both base names are MySubgraph with a count of 2, so the ranks 1 and 2 become part of the
// prefixes. Without them the two internal z streams would both be mysubgraph__z.
TEST_F(SubgraphExpansionTest, TwoUnnamedNodesOfOneTypeGetRankedPrefixes) {
  Register(MySubgraph());
  CalculatorGraphConfig config;
  AddNode(&config, "MySubgraph", {"IN:a"}, {"OUT:b"});
  AddNode(&config, "MySubgraph", {"IN:b"}, {"OUT:c"});
  ASSERT_TRUE(Expand(&config).ok());
  EXPECT_THAT(Describe(config),
              ElementsAre("mysubgraph_1__FooCalculator: FooCalculator a -> b",
                          "mysubgraph_1__BarCalculator: BarCalculator a -> "
                          "mysubgraph_1__z",
                          "mysubgraph_2__FooCalculator: FooCalculator b -> c",
                          "mysubgraph_2__BarCalculator: BarCalculator b -> "
                          "mysubgraph_2__z"));
}

// The first pass yields an Inner and a Tail for each Outer; the second moves both Tails forward
// and then expands the Inner nodes, hence the order of the lines. The first Leaf's output y
// becomes outer__inner__y and then outer__m, the name that the first pass gave to the OUT entry of
// its Inner node.
TEST_F(SubgraphExpansionTest, NestedSubgraphsStackTheirPrefixes) {
  CalculatorGraphConfig inner;
  inner.set_type("Inner");
  inner.add_input_stream("IN:x");
  inner.add_output_stream("OUT:y");
  AddNode(&inner, "Leaf", {"x"}, {"y"});
  Register(inner);
  CalculatorGraphConfig outer;
  outer.set_type("Outer");
  outer.add_input_stream("IN:x");
  outer.add_output_stream("OUT:y");
  AddNode(&outer, "Inner", {"IN:x"}, {"OUT:m"}, "inner");
  AddNode(&outer, "Tail", {"m"}, {"y"});
  Register(outer);

  CalculatorGraphConfig config;
  AddNode(&config, "Outer", {"IN:a"}, {"OUT:b"}, "outer");
  // Dots, blanks and colons of a node name become "_" in its prefix.
  AddNode(&config, "Outer", {"IN:b"}, {"OUT:c"}, "Left.Eye Node:1");
  ASSERT_TRUE(Expand(&config).ok());
  EXPECT_THAT(
      Describe(config),
      ElementsAre("outer__Tail: Tail outer__m -> b",
                  "left_eye_node_1__Tail: Tail left_eye_node_1__m -> c",
                  "outer__inner__Leaf: Leaf a -> outer__m",
                  "left_eye_node_1__inner__Leaf: Leaf b -> left_eye_node_1__m"));
}

// e and u have no counterpart on the sub node, so they vanish from the reader and the generator,
// while x and s are wired to a and outer_side. The undeclared outputs y and g keep their prefixes.
TEST_F(SubgraphExpansionTest, UnconnectedDeclaredInputsAreRemoved) {
  CalculatorGraphConfig sub;
  sub.set_type("Sub");
  sub.add_input_stream("IN:x");
  sub.add_input_stream("EXTRA:e");
  sub.add_input_side_packet("SIDE:s");
  sub.add_input_side_packet("UNUSED:u");
  auto* node = AddNode(&sub, "Reader", {"x", "e"}, {"y"});
  node->add_input_side_packet("s");
  // Removal goes by name, so the tag on this entry does not keep it.
  node->add_input_side_packet("TAG:u");
  auto* generator = sub.add_packet_generator();
  generator->set_packet_generator("Gen");
  generator->add_input_side_packet("u");
  generator->add_input_side_packet("s");
  generator->add_output_side_packet("g");
  auto* handler = sub.add_status_handler();
  handler->set_status_handler("Handler");
  handler->add_input_side_packet("s");
  Register(sub);

  CalculatorGraphConfig config;
  auto* sub_node = AddNode(&config, "Sub", {"IN:a"}, {}, "sub");
  sub_node->add_input_side_packet("SIDE:outer_side");
  ASSERT_TRUE(Expand(&config).ok());

  ASSERT_EQ(config.node_size(), 1);
  EXPECT_THAT(config.node(0).input_stream(), ElementsAre("a"));
  EXPECT_THAT(config.node(0).output_stream(), ElementsAre("sub__y"));
  EXPECT_THAT(config.node(0).input_side_packet(), ElementsAre("outer_side"));
  ASSERT_EQ(config.packet_generator_size(), 1);
  EXPECT_THAT(config.packet_generator(0).input_side_packet(),
              ElementsAre("outer_side"));
  EXPECT_THAT(config.packet_generator(0).output_side_packet(),
              ElementsAre("sub__g"));
  // Status handlers are prefixed but never wired to the outside.
  ASSERT_EQ(config.status_handler_size(), 1);
  EXPECT_THAT(config.status_handler(0).input_side_packet(),
              ElementsAre("sub__s"));
}

// Factory and user share the name made. After conversion it is the generator's output side packet
// and the node's input side packet, and both get the same prefix, so the link survives. The outer
// package is pkg, while the type was registered without one and must still be found.
TEST_F(SubgraphExpansionTest, LegacyFormsInsideASubgraphAreConverted) {
  CalculatorGraphConfig sub;
  sub.set_type("Legacy");
  auto* factory = sub.add_packet_factory();
  factory->set_packet_factory("SomeFactory");
  factory->set_external_output("made");
  AddNode(&sub, "User", {}, {})->add_external_input("made");
  Register(sub);

  CalculatorGraphConfig config;
  config.set_package("pkg");
  AddNode(&config, "Legacy", {}, {});
  ASSERT_TRUE(Expand(&config).ok());
  ASSERT_EQ(config.packet_generator_size(), 1);
  const auto& generator = config.packet_generator(0);
  EXPECT_EQ(generator.packet_generator(), "PacketFactoryWrapperGenerator");
  EXPECT_THAT(generator.output_side_packet(), ElementsAre("legacy__made"));
  // The inner configuration has no package: the factory's lookup namespace
  // is its own.
  EXPECT_EQ(generator.options()
                .GetExtension(ostrevin::PacketFactoryWrapperGeneratorOptions::ext)
                .package(),
            "");
  EXPECT_THAT(config.node(0).input_side_packet(), ElementsAre("legacy__made"));
  EXPECT_THAT(config.node(0).external_input(), IsEmpty());
}

// Whole messages are compared, so they must say which list failed. The first row has a count of 2
// for IN against 1 declared. In the last row the inputs match and the error arises in the output
// lists.
TEST_F(SubgraphExpansionTest, StreamMismatchesNameTheSubgraphNode) {
  Register(MySubgraph());
  const struct {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::string message;
  } cases[] = {
      {{"IN:0:a", "IN:1:b"},
       {},
       "while processing the input streams of subgraph node MySubgraph: Tag "
       "\"IN\" has 2 indexes in the subgraph node but has only 1 indexes in "
       "the subgraph config."},
      {{"a"},
       {},
       "while processing the input streams of subgraph node MySubgraph: Tag "
       "\"\" does not exist in the subgraph config."},
      {{"IN:a"},
       {"OTHER:b"},
       "while processing the output streams of subgraph node MySubgraph: Tag "
       "\"OTHER\" does not exist in the subgraph config."},
  };
  for (const auto& test_case : cases) {
    CalculatorGraphConfig config;
    AddNode(&config, "MySubgraph", test_case.inputs, test_case.outputs);
    const absl::Status status = Expand(&config);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), test_case.message);
  }
}

// Each row sets one forbidden field on an otherwise valid node. The two handler rows merely create
// an empty message, which is enough, since presence is what is tested. The lambdas capture nothing
// and so convert to the function pointer in the struct.
TEST_F(SubgraphExpansionTest, CalculatorOnlyFieldsAreRefused) {
  Register(MySubgraph());
  const struct {
    const char* field;
    void (*set)(CalculatorGraphConfig::Node*);
  } cases[] = {
      {"source_layer", [](auto* n) { n->set_source_layer(1); }},
      {"buffer_size_hint", [](auto* n) { n->set_buffer_size_hint(2); }},
      {"input_stream_handler", [](auto* n) { n->mutable_input_stream_handler(); }},
      {"output_stream_handler",
       [](auto* n) { n->mutable_output_stream_handler(); }},
      {"input_stream_info", [](auto* n) { n->add_input_stream_info(); }},
      {"executor", [](auto* n) { n->set_executor("pool"); }},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.field);
    CalculatorGraphConfig config;
    test_case.set(AddNode(&config, "MySubgraph", {"IN:a"}, {}, "my_sub"));
    const absl::Status status = Expand(&config);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(),
              "Subgraph \"my_sub\" has a field that is only applicable to "
              "calculators.");
  }
  // Options and max_in_flight are fine on a subgraph node.
  CalculatorGraphConfig config;
  auto* node = AddNode(&config, "MySubgraph", {"IN:a"}, {});
  node->set_max_in_flight(3);
  node->mutable_options();
  EXPECT_TRUE(Expand(&config).ok());
}

// Loop repeats after one step and Ping after two, by way of Pong; both keep one entry per level
// and end at the depth limit. Twice doubles and ends at the entry limit. The text looked for is
// common to both statuses.
TEST_F(SubgraphExpansionTest, SelfContainingSubgraphsEnd) {
  // Directly, through another type, and doubling at every level.
  CalculatorGraphConfig loop;
  loop.set_type("Loop");
  AddNode(&loop, "Loop", {}, {});
  Register(loop);
  CalculatorGraphConfig ping;
  ping.set_type("Ping");
  AddNode(&ping, "Pong", {}, {});
  Register(ping);
  CalculatorGraphConfig pong;
  pong.set_type("Pong");
  AddNode(&pong, "Ping", {}, {});
  Register(pong);
  CalculatorGraphConfig twice;
  twice.set_type("Twice");
  AddNode(&twice, "Twice", {}, {});
  AddNode(&twice, "Twice", {}, {});
  Register(twice);

  for (const char* type : {"Loop", "Ping", "Twice"}) {
    SCOPED_TRACE(type);
    CalculatorGraphConfig config;
    AddNode(&config, type, {}, {});
    const absl::Status status = Expand(&config);
    EXPECT_EQ(status.code(), absl::StatusCode::kResourceExhausted);
    EXPECT_THAT(status.message(), HasSubstr("a subgraph may contain itself"));
  }
}

// A subgraph found inside itself ends the expansion at its first
// repetition, with the status going on would reach: the entry limit for one
// that doubles at every level, the depth limit for one that does not. Each
// type is built only as often as it takes to find the repetition.
TEST_F(SubgraphExpansionTest, SelfContainmentIsFoundAtItsFirstRepetition) {
  // Counts GetConfig calls through a pointer to a counter of the test, because the objects are
  // made by the registered lambdas and the test has no access to them.
  struct Counted : Subgraph {
    Counted(int* calls, int copies) : calls(calls), copies(copies) {}
    util::StatusOr<CalculatorGraphConfig> GetConfig(const SubgraphOptions&) override {
      ++*calls;
      CalculatorGraphConfig config;
      for (int i = 0; i < copies; ++i) AddNode(&config, copies == 1 ? "Self" : "", {}, {});
      return config;
    }
    int* calls;
    int copies;
  };
  int self_calls = 0, doubling_calls = 0;
  ASSERT_TRUE(registry_
                  .Register("Self", [&] { return std::make_unique<Counted>(&self_calls, 1); })
                  .ok());
  // A type named "" holding two nodes of no type names itself twice.
  ASSERT_TRUE(
      registry_.Register("", [&] { return std::make_unique<Counted>(&doubling_calls, 2); })
          .ok());

  CalculatorGraphConfig self;
  AddNode(&self, "Self", {}, {});
  absl::Status status = Expand(&self);
  EXPECT_EQ(status.code(), absl::StatusCode::kResourceExhausted);
  EXPECT_EQ(status.message(),
            "Subgraph expansion stopped after 100 levels of nesting; a subgraph may "
            "contain itself. Unexpanded subgraph types: \"Self\"");
  // One call: the first pass builds Self, and in the second the inner Self node is matched against
  // its chain before CreateByName is reached. The remaining levels up to 100 are merely counted.
  EXPECT_EQ(self_calls, 1);

  CalculatorGraphConfig doubling;
  AddNode(&doubling, "", {}, {});
  status = Expand(&doubling);
  EXPECT_EQ(status.code(), absl::StatusCode::kResourceExhausted);
  EXPECT_EQ(status.message(),
            "Subgraph expansion would make more than 100000 nodes, packet generators "
            "and status handlers; a subgraph may contain itself.");
  // Again one call. The count of pending nodes goes 2, 4, 8 and so on; with 65536 of them the next
  // level would hold 131072 entries, above 100000, long before depth 100.
  EXPECT_EQ(doubling_calls, 1);
}

// Registering the template succeeds; its rule fails when Expand needs the subgraph, and the error
// comes back as a status. A null config is stopped by RET_CHECK, which gives INTERNAL rather than
// a crash.
TEST_F(SubgraphExpansionTest, TemplateErrorsAndNullConfig) {
  ostrevin::CalculatorGraphTemplate broken;
  broken.mutable_config()->set_type("Broken");
  auto* rule = broken.add_rule();
  rule->set_op("for");
  rule->set_path("not a path");
  ASSERT_TRUE(registry_.Register("Broken", broken).ok());
  CalculatorGraphConfig config;
  AddNode(&config, "Broken", {}, {});
  EXPECT_FALSE(Expand(&config).ok());

  EXPECT_EQ(ExpandSubgraphs(nullptr, &registry_).code(),
            absl::StatusCode::kInternal);
}

// Text up to the last colon stays, so TAG:2:c becomes TAG:2:p_c. The two unnamed Calc nodes get
// ranks 1 and 2, while the named one between them takes none. Were names worked out one by one
// during the renaming, the last node would be alone with its base name and become p_Calc.
TEST(TransformNamesTest, RenamesNodesAndEveryStreamName) {
  CalculatorGraphConfig config;
  config.add_input_stream("IN:0:a");
  config.add_output_side_packet("b");
  AddNode(&config, "Calc", {"TAG:2:c"}, {"d"});
  AddNode(&config, "Calc", {}, {}, "named");
  AddNode(&config, "Calc", {}, {});
  auto prefix = [](absl::string_view name) {
    return std::string("p_") + std::string(name);
  };
  ASSERT_TRUE(TransformNames(&config, prefix).ok());
  EXPECT_THAT(config.input_stream(), ElementsAre("IN:0:p_a"));
  EXPECT_THAT(config.output_side_packet(), ElementsAre("p_b"));
  EXPECT_THAT(Describe(config),
              ElementsAre("p_Calc_1: Calc TAG:2:p_c -> p_d", "p_named: Calc  ->",
                          "p_Calc_2: Calc  ->"));

  // An empty factory entry is enough for a refusal. The check stands first in TransformNames, so
  // the refused call does not prefix the names a second time.
  config.add_packet_factory();
  EXPECT_THAT(TransformNames(&config, prefix).message(),
              HasSubstr("(config->packet_factory().size())==(0)"));
}

}  // namespace
}  // namespace tool
}  // namespace plenthar
