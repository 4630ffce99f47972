/*
 * Checks name lookup, registration and option handling of subgraph types. Small helpers build
 * one-node configurations, a template with a loop rule and the argument dictionaries that feed it.
 * The calculator name in a one-node configuration marks its origin, so the registry tests can tell
 * from the result which registration answered. The template test follows the arguments from a
 * node's options to the names of the expanded nodes.
 */
#include "framework/subgraph.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "framework/deps/registration_token.h"
#include "framework/tool/calculator_graph_template.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ostrevin::CalculatorGraphConfig;
using ostrevin::CalculatorGraphTemplate;
using ostrevin::TemplateDict;
using ostrevin::TemplateSubgraphOptions;
using ::testing::ElementsAre;

CalculatorGraphConfig OneNode(const std::string& calculator) {
  CalculatorGraphConfig config;
  config.add_node()->set_calculator(calculator);
  return config;
}

std::vector<std::string> NodeNames(const CalculatorGraphConfig& config) {
  std::vector<std::string> names;
  for (const auto& node : config.node()) names.push_back(node.name());
  return names;
}

// Nodes "x" and "tail"; node 0 is repeated once per element of the list
// argument "names" and named by it.
CalculatorGraphTemplate NodePerNameTemplate() {
  CalculatorGraphTemplate templ;
  for (const char* name : {"x", "tail"}) {
    auto* node = templ.mutable_config()->add_node();
    node->set_name(name);
    node->set_calculator("C");
  }
  // The first rule loops over node 0 with "n" as the variable and "names" as the list; the second
  // writes "n" into that node's name. With {"p", "q"}, "x" gives way to "p" and "q", and "tail"
  // follows unchanged.
  auto* loop = templ.add_rule();
  loop->set_path("/1[0]");
  loop->set_field_type(ostrevin::FieldDescriptorProto::TYPE_MESSAGE);
  loop->set_op("for");
  loop->add_arg()->set_param("n");
  loop->add_arg()->set_param("names");
  auto* name = templ.add_rule();
  name->set_path("/1[0]/1[0]");
  name->set_field_type(ostrevin::FieldDescriptorProto::TYPE_STRING);
  name->set_param("n");
  return templ;
}

TemplateDict Names(const std::vector<std::string>& names) {
  TemplateDict dict;
  auto* arg = dict.add_arg();
  arg->set_key("names");
  // With no names the value is never set, so the argument has a key but no value.
  for (const auto& name : names) {
    arg->mutable_value()->add_element()->set_str(name);
  }
  return dict;
}

TemplateSubgraphOptions WithDict(const TemplateDict& dict) {
  TemplateSubgraphOptions options;
  *options.mutable_dict() = dict;
  return options;
}

// Fills in the packed form by hand, as a type URL plus serialized bytes. Entries are appended, so
// the order of calls is the order in the node.
void AddPacked(Subgraph::SubgraphOptions* node,
               const TemplateSubgraphOptions& options) {
  auto* packed = node->add_node_options();
  packed->set_type_url("type.googleapis.com/ostrevin.TemplateSubgraphOptions");
  packed->set_value(options.SerializeAsString());
}

TEST(GraphRegistryTest, LocalEntriesComeBeforeGlobalOnes) {
  // Declared before `registry`, which keeps a pointer to it and so must be destroyed first.
  GraphRegistry::FunctionRegistry global;
  RegistrationToken both = global.Register("Both", [] {
    return std::unique_ptr<Subgraph>(new ProtoSubgraph(OneNode("GlobalBoth")));
  });
  RegistrationToken global_only = global.Register("GlobalOnly", [] {
    return std::unique_ptr<Subgraph>(new ProtoSubgraph(OneNode("GlobalOnly")));
  });
  GraphRegistry registry(&global);
  ASSERT_TRUE(registry.Register("Both", OneNode("LocalBoth")).ok());

  EXPECT_TRUE(registry.IsRegistered("", "Both"));
  EXPECT_TRUE(registry.IsRegistered("", "GlobalOnly"));
  EXPECT_FALSE(registry.IsRegistered("", "Neither"));
  EXPECT_EQ(registry.CreateByName("", "Both")->node(0).calculator(),
            "LocalBoth");
  EXPECT_EQ(registry.CreateByName("", "GlobalOnly")->node(0).calculator(),
            "GlobalOnly");

  // The name is in neither registry, so the message comes from the global one, to which
  // CreateByName falls back.
  const auto missing = registry.CreateByName("", "Neither");
  EXPECT_EQ(missing.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(missing.status().message(),
            "No registered object with name: Neither");
}

TEST(GraphRegistryTest, ProcessWideRegistryIsConsulted) {
  Unregister registration(SubgraphRegistry::Register("::test_ns::Wide", [] {
    return std::unique_ptr<Subgraph>(new ProtoSubgraph(OneNode("Wide")));
  }));
  GraphRegistry registry;
  EXPECT_TRUE(registry.IsRegistered("test_ns", "Wide"));
  EXPECT_FALSE(registry.IsRegistered("", "Wide"));
  // A lookup from an inner namespace also searches the enclosing ones, so test_ns::inner finds
  // ::test_ns::Wide; the empty namespace above does not.
  EXPECT_EQ(registry.CreateByName("test_ns::inner", "Wide")
                ->node(0)
                .calculator(),
            "Wide");
  EXPECT_TRUE(GraphRegistry::global_graph_registry.IsRegistered("test_ns",
                                                                 "Wide"));
}

TEST(GraphRegistryTest, RegisteredConfigurationsAreCopies) {
  GraphRegistry registry;
  CalculatorGraphConfig config = OneNode("Before");
  ASSERT_TRUE(registry.Register("Copied", config).ok());
  // Changes the caller's object after registration; the lookup must still give the copy.
  config.mutable_node(0)->set_calculator("After");
  auto made = registry.CreateByName("", "Copied");
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->node(0).calculator(), "Before");
  // Each lookup hands out its own configuration.
  made->mutable_node(0)->set_calculator("Edited");
  EXPECT_EQ(registry.CreateByName("", "Copied")->node(0).calculator(),
            "Before");
}

TEST(GraphRegistryTest, BadRegistrationsAreErrorsNotAborts) {
  GraphRegistry registry;
  ASSERT_TRUE(registry.Register("Twice", OneNode("First")).ok());
  const absl::Status again = registry.Register("Twice", OneNode("Second"));
  EXPECT_EQ(again.code(), absl::StatusCode::kAlreadyExists);
  EXPECT_EQ(again.message(), "Subgraph type \"Twice\" is registered more than once.");
  // The refused second registration leaves the first in force.
  EXPECT_EQ(registry.CreateByName("", "Twice")->node(0).calculator(), "First");

  // Without the leading "::" the name is refused before the duplicate check, so it takes no entry
  // and "::a::B" is still free afterwards.
  EXPECT_EQ(registry.Register("a::B", OneNode("X")).code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_TRUE(registry.Register("::a::B", OneNode("X")).ok());
  EXPECT_EQ(registry.Register("::a::B", OneNode("X")).code(),
            absl::StatusCode::kAlreadyExists);
}

TEST(TemplateSubgraphTest, ExpandsWithTheNodesArguments) {
  GraphRegistry registry;
  ASSERT_TRUE(registry.Register("Templ", NodePerNameTemplate()).ok());

  // No node: the empty dictionary, which lacks the list.
  auto bare = registry.CreateByName("", "Templ", nullptr);
  // The loop rule finds no "names", and the expander's status comes back through GetConfig and
  // CreateByName.
  EXPECT_EQ(bare.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(bare.status().message(), "param: names");

  Subgraph::SubgraphOptions node;
  node.set_calculator("Templ");
  *node.mutable_options()->MutableExtension(TemplateSubgraphOptions::ext) =
      WithDict(Names({"p", "q"}));
  auto expanded = registry.CreateByName("", "Templ", &node);
  ASSERT_TRUE(expanded.ok()) << expanded.status();
  EXPECT_THAT(NodeNames(*expanded), ElementsAre("p", "q", "tail"));
}

TEST(SubgraphOptionsTest, OptionsMessageOrPackedEntries) {
  // Two packed entries: the later one wins.
  Subgraph::SubgraphOptions packed;
  AddPacked(&packed, WithDict(Names({"first"})));
  AddPacked(&packed, WithDict(Names({"second", "third"})));
  TemplateSubgraphOptions options =
      Subgraph::GetOptions<TemplateSubgraphOptions>(packed);
  // One argument shows that the later entry replaced the earlier instead of being merged with it,
  // which would give two; two elements identify it as the second.
  ASSERT_EQ(options.dict().arg_size(), 1);
  EXPECT_EQ(options.dict().arg(0).value().element_size(), 2);

  // An options message, even without the extension, hides packed entries.
  packed.mutable_options();
  // mutable_options() above creates an empty options message, so the packed entries are ignored
  // and the result is a default without a dictionary.
  EXPECT_FALSE(
      Subgraph::GetOptions<TemplateSubgraphOptions>(packed).has_dict());
}

}  // namespace
}  // namespace plenthar
