/*
 * Pins how the template messages behave on the wire and through their generated accessors. Two
 * tests build input by hand from tags, varints and length-prefixed records, parse it, read it back
 * through accessors and compare the reserialized bytes exactly. The last test covers enum names,
 * an unset submessage and an extension's round trip.
 */
#include <string>

#include "framework/calculator_options.pb.h"
#include "framework/test_wire_bytes.h"
#include "framework/tool/calculator_graph_template.pb.h"
#include "gtest/gtest.h"

namespace ostrevin {
namespace {

using ::ostrevin::testing::Bytes;
using ::ostrevin::testing::Hex;
using ::ostrevin::testing::Record;
using ::ostrevin::testing::Tag;
using ::ostrevin::testing::Varint;

TEST(CalculatorGraphTemplateTest, UnknownFieldsAndBadFieldTypesSurvive) {
  // Field 6 is not defined; field 5 = 19 is not a field type.
  const std::string wire = Record(1, "p") + Tag(5, 0) + Varint(19) +
                           Tag(6, 0) + Varint(1) + Record(7, "v");
  TemplateExpression expr;
  ASSERT_TRUE(expr.ParseFromString(wire));
  EXPECT_EQ(expr.param(), "p");
  // In proto2 an enum number outside the declared values is kept with the unknown fields, so 19
  // leaves field_type unset and the getter returns its default.
  EXPECT_FALSE(expr.has_field_type());
  EXPECT_EQ(expr.field_type(), FieldDescriptorProto::TYPE_INVALID);
  EXPECT_EQ(expr.field_value(), "v");
  // Known fields first, then the unknown ones in the order read.
  EXPECT_EQ(Hex(expr.SerializeAsString()),
            Hex(Record(1, "p") + Record(7, "v") + Tag(5, 0) + Varint(19) +
                Tag(6, 0) + Varint(1)));

  expr.set_field_type(FieldDescriptorProto::TYPE_SINT64);
  expr.add_arg()->set_op("literal");
  const std::string known = Record(1, "p") + Record(3, Record(2, "literal")) +
                            Tag(5, 0) + Varint(18) + Record(7, "v");
  // Field 5 now appears twice: 18 for the value just set and 19 among the unknown fields, since
  // setting a known field does not drop unknown data with the same number.
  EXPECT_EQ(Hex(expr.SerializeAsString()),
            Hex(known + Tag(5, 0) + Varint(19) + Tag(6, 0) + Varint(1)));
}

TEST(CalculatorGraphTemplateTest, ArgumentValueMembersReplaceOrMerge) {
  // Wire type 1 is a little-endian 64-bit value; 0x3FF0000000000000 is the double 1.0.
  const std::string num = Tag(2, 1) + Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
  TemplateArgument arg;
  ASSERT_TRUE(arg.ParseFromString(Record(1, "s") + num));
  EXPECT_EQ(arg.param_value_case(), TemplateArgument::kNum);
  EXPECT_EQ(arg.num(), 1.0);
  // Parsing clears the message first, so only the order within this input counts: the oneof member
  // read last wins.
  ASSERT_TRUE(arg.ParseFromString(num + Record(1, "s")));
  EXPECT_EQ(arg.param_value_case(), TemplateArgument::kStr);

  const std::string entry_a = Record(1, Record(1, "a"));
  const std::string entry_b = Record(1, Record(1, "b"));
  // Both field 3 records hold the same message member of the oneof, so the second merges into the
  // first and its arg is appended instead of replacing "a".
  ASSERT_TRUE(arg.ParseFromString(Record(3, entry_a) + Record(3, entry_b) +
                                  Record(4, Record(1, "e"))));
  ASSERT_TRUE(arg.has_dict());
  ASSERT_EQ(arg.dict().arg_size(), 2);
  EXPECT_EQ(arg.dict().arg(1).key(), "b");
  // A value with elements and a member keeps both.
  ASSERT_EQ(arg.element_size(), 1);
  EXPECT_EQ(arg.SerializeAsString(),
            Record(3, entry_a + entry_b) + Record(4, Record(1, "e")));
}

TEST(CalculatorGraphTemplateTest, FieldTypeNamesAndOptionsExtension) {
  EXPECT_EQ(FieldDescriptorProto_Type_Name(FieldDescriptorProto::TYPE_SINT64),
            "TYPE_SINT64");
  EXPECT_EQ(FieldDescriptorProto_Type_Name(19), "");
  FieldDescriptorProto::Type type = FieldDescriptorProto::TYPE_INVALID;
  EXPECT_TRUE(FieldDescriptorProto_Type_Parse("TYPE_MESSAGE", &type));
  EXPECT_EQ(type, 11);
  // The full name with its prefix is required, and a failed parse leaves the output untouched, so
  // type is still 11.
  EXPECT_FALSE(FieldDescriptorProto_Type_Parse("MESSAGE", &type));
  EXPECT_EQ(type, 11);

  CalculatorGraphTemplate templ;
  EXPECT_EQ(templ.config().node_size(), 0);

  // The arguments of a template subgraph travel in the node's options.
  EXPECT_EQ(TemplateSubgraphOptions::kExtFieldNumber, 172998261);
  CalculatorOptions options;
  auto* dict = options.MutableExtension(TemplateSubgraphOptions::ext)
                   ->mutable_dict();
  auto* entry = dict->add_arg();
  entry->set_key("n");
  entry->mutable_value()->set_num(3);
  // Reading back through a separate message shows that the 3 crossed the wire as a recognized
  // extension, not as unknown bytes.
  CalculatorOptions parsed;
  ASSERT_TRUE(parsed.ParseFromString(options.SerializeAsString()));
  ASSERT_TRUE(parsed.HasExtension(TemplateSubgraphOptions::ext));
  EXPECT_EQ(parsed.GetExtension(TemplateSubgraphOptions::ext)
                .dict()
                .arg(0)
                .value()
                .num(),
            3);
}

}  // namespace
}  // namespace ostrevin
