/*
 * Tests the conversion of deprecated side-packet fields, for whole configurations and for single
 * messages. Most tests start from one shared configuration that uses only the old fields, convert
 * it, then compare fields or serialized bytes. Conflicts are made by adding a current field beside
 * an old one, and the checks cover both the error and the state left behind.
 */
#include "framework/tool/external_input_conversion.h"

#include <string>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace ostrevin {
namespace tool {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Every kind of entry in its older form.
CalculatorGraphConfig LegacyConfig() {
  // The names differ from entry to entry, so a name moved to the wrong place shows up in the
  // expectations. The node gets two, which makes their order observable.
  CalculatorGraphConfig config;
  auto* node = config.add_node();
  node->set_calculator("A");
  node->add_external_input("a");
  node->add_external_input("b");
  auto* generator = config.add_packet_generator();
  generator->add_external_input("c");
  generator->add_external_output("d");
  config.add_packet_factory()->set_external_output("e");
  config.add_status_handler()->add_external_input("f");
  return config;
}

TEST(ConvertExternalInputsTest, MovesEveryOlderFieldInOrder) {
  CalculatorGraphConfig config = LegacyConfig();
  ASSERT_TRUE(ConvertExternalInputs(&config).ok());

  EXPECT_THAT(config.node(0).input_side_packet(), ElementsAre("a", "b"));
  EXPECT_THAT(config.node(0).external_input(), IsEmpty());
  EXPECT_THAT(config.packet_generator(0).input_side_packet(), ElementsAre("c"));
  EXPECT_THAT(config.packet_generator(0).output_side_packet(),
              ElementsAre("d"));
  EXPECT_THAT(config.packet_generator(0).external_input(), IsEmpty());
  EXPECT_THAT(config.packet_generator(0).external_output(), IsEmpty());
  EXPECT_EQ(config.packet_factory(0).output_side_packet(), "e");
  // Presence is checked, not just an empty value, because the converter decides by presence
  // whether there is anything to move.
  EXPECT_FALSE(config.packet_factory(0).has_external_output());
  EXPECT_THAT(config.status_handler(0).input_side_packet(), ElementsAre("f"));
  EXPECT_THAT(config.status_handler(0).external_input(), IsEmpty());

  // A second pass finds nothing left to move.
  const std::string converted = config.SerializeAsString();
  // After the first pass the current fields are filled, so this would fail as a conflict if any
  // old field had kept its contents.
  ASSERT_TRUE(ConvertExternalInputs(&config).ok());
  EXPECT_EQ(config.SerializeAsString(), converted);
}

// With no old field set, the converters skip the conflict checks, so filled current fields are no
// error.
TEST(ConvertExternalInputsTest, CurrentFieldsAreLeftAlone) {
  CalculatorGraphConfig config;
  auto* node = config.add_node();
  node->add_input_side_packet("a");
  config.add_packet_factory()->set_output_side_packet("b");
  config.add_packet_generator()->add_output_side_packet("c");
  const std::string before = config.SerializeAsString();
  ASSERT_TRUE(ConvertExternalInputs(&config).ok());
  EXPECT_EQ(config.SerializeAsString(), before);
}

TEST(ConvertExternalInputsTest, BothFormsInOneMessageAreRefused) {
  // Each case adds the current field to one message that already has the old one. The expected
  // message begins with the source text of the failed RET_CHECK condition, so renaming a
  // converter's parameter means changing these strings too.
  const struct {
    const char* name;
    void (*make_both)(CalculatorGraphConfig*);
    const char* message;
  } cases[] = {
      {"node",
       [](CalculatorGraphConfig* c) {
         // Index 1 is the node that the loop below adds before calling make_both. Putting the
         // conflict there leaves node 0 to be converted first.
         c->mutable_node(1)->add_input_side_packet("x");
       },
       "node->input_side_packet_size() == 0 A Calculator may only use "
       "input_side_packet or the DEPRECATED external_input, not both."},
      {"generator output",
       [](CalculatorGraphConfig* c) {
         c->mutable_packet_generator(0)->add_output_side_packet("x");
       },
       "generator->output_side_packet_size() == 0 A PacketGenerator may only "
       "use output_side_packet or the DEPRECATED external_output, not both."},
      {"factory",
       [](CalculatorGraphConfig* c) {
         c->mutable_packet_factory(0)->set_output_side_packet("x");
       },
       "!factory->has_output_side_packet() A PacketFactory may only use "
       "output_side_packet or the DEPRECATED external_output, not both."},
      {"status handler",
       [](CalculatorGraphConfig* c) {
         c->mutable_status_handler(0)->add_input_side_packet("x");
       },
       "status_handler->input_side_packet_size() == 0 A StatusHandler may "
       "only use input_side_packet or the DEPRECATED external_input, not "
       "both."},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    // A fresh configuration for each case keeps one case's conflict and partial conversion out of
    // the next.
    CalculatorGraphConfig config = LegacyConfig();
    // Added in every case, though only the "node" case puts a conflict in it; in the others it
    // converts normally.
    auto* second = config.add_node();
    second->add_external_input("y");
    test_case.make_both(&config);
    const absl::Status status = ConvertExternalInputs(&config);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    // A substring match allows for other text that RET_CHECK puts around the condition and the
    // explanation.
    EXPECT_THAT(status.message(), HasSubstr(test_case.message));
    // Entries before the failing one stay converted.
    EXPECT_THAT(config.node(0).input_side_packet(), ElementsAre("a", "b"));
  }
}

TEST(ConvertExternalInputsTest, FailingMessagesKeepWhatTheyHad) {
  // The generator's inputs move before its outputs are found in conflict.
  PacketGeneratorConfig generator;
  generator.add_external_input("a");
  generator.add_external_output("b");
  generator.add_output_side_packet("c");
  // The inputs have no conflict and are moved, then the outputs fail. The result is mixed: "a" in
  // its new field, "b" and "c" where they were.
  EXPECT_FALSE(ConvertExternalInputsGenerator(&generator).ok());
  EXPECT_THAT(generator.input_side_packet(), ElementsAre("a"));
  EXPECT_THAT(generator.external_output(), ElementsAre("b"));
  EXPECT_THAT(generator.output_side_packet(), ElementsAre("c"));

  CalculatorGraphConfig::Node node;
  node.add_external_input("a");
  node.add_input_side_packet("b");
  // A node has a single pair of fields and the check precedes the swap, so a failure changes
  // nothing in it.
  EXPECT_FALSE(ConvertExternalInputsCalculator(&node).ok());
  EXPECT_THAT(node.external_input(), ElementsAre("a"));
  EXPECT_THAT(node.input_side_packet(), ElementsAre("b"));
}

TEST(ConvertExternalInputsTest, CopyingForm) {
  const CalculatorGraphConfig input = LegacyConfig();
  CalculatorGraphConfig output;
  // Content that must disappear: the copy overwrites the output instead of merging, so one node
  // remains, not two.
  output.add_node()->set_calculator("Replaced");
  ASSERT_TRUE(ConvertExternalInputs(input, &output).ok());
  ASSERT_EQ(output.node_size(), 1);
  EXPECT_THAT(output.node(0).input_side_packet(), ElementsAre("a", "b"));
  // The source still has its old fields, which shows that only the copy was converted.
  EXPECT_THAT(input.node(0).external_input(), ElementsAre("a", "b"));

  // The message is matched against the condition's text, which shows that the output pointer's own
  // check failed and not the one in the in-place overload.
  EXPECT_THAT(ConvertExternalInputs(input, nullptr).message(),
              HasSubstr("output_config"));
  // With one argument, only the pointer overload fits, so nullptr is not ambiguous here.
  EXPECT_EQ(ConvertExternalInputs(nullptr).code(), absl::StatusCode::kInternal);
}

}  // namespace
}  // namespace tool
}  // namespace ostrevin
