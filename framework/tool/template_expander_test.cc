/*
 * These tests run small templates through TemplateExpander and check both the returned status and
 * the resulting graph. Rules are composed from expression builders, placed on a path by At, and
 * run by Expand, which pairs status and configuration because output can exist next to an error.
 * Eval narrows this to a single expression whose value is read back from a string field. In the
 * paths, "/1" is a node, with "/1" its name, "/2" its calculator and "/3" an input stream inside
 * it, while "/8" is num_threads and "/19" is package.
 */
#include "framework/tool/template_expander.h"

#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "framework/calculator.pb.h"
#include "framework/tool/calculator_graph_template.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace tool {
namespace {

using ::ostrevin::CalculatorGraphConfig;
using ::ostrevin::CalculatorGraphTemplate;
using ::ostrevin::TemplateArgument;
using ::ostrevin::TemplateDict;
using ::ostrevin::TemplateExpression;
using ::testing::ElementsAre;
using FDP = ::ostrevin::FieldDescriptorProto;

// Expression builders.
TemplateExpression Lit(const std::string& text) {
  TemplateExpression e;
  e.set_op("literal");
  e.set_param(text);
  return e;
}
// No operator is set: a parameter alone makes the evaluator look the name up among the bindings.
TemplateExpression Ref(const std::string& name) {
  TemplateExpression e;
  e.set_param(name);
  return e;
}
TemplateExpression Op(const std::string& op,
                      std::vector<TemplateExpression> args = {}) {
  TemplateExpression e;
  e.set_op(op);
  for (auto& arg : args) *e.add_arg() = std::move(arg);
  return e;
}
// `e` as a rule on `path`.
TemplateExpression At(TemplateExpression e, const std::string& path,
                      FDP::Type type = FDP::TYPE_INVALID) {
  e.set_path(path);
  // The type stays unset by default, which suits "param" rules, since they pass their value on
  // without encoding it.
  if (type != FDP::TYPE_INVALID) e.set_field_type(type);
  return e;
}

TemplateArgument Str(const std::string& s) {
  TemplateArgument a;
  a.set_str(s);
  return a;
}
TemplateArgument Num(double n) {
  TemplateArgument a;
  a.set_num(n);
  return a;
}
// An empty vector gives a value with nothing set, the same as an empty value of any other kind.
TemplateArgument List(std::vector<TemplateArgument> items) {
  TemplateArgument a;
  for (auto& item : items) *a.add_element() = std::move(item);
  return a;
}
TemplateDict Args(std::vector<std::pair<std::string, TemplateArgument>> kv) {
  TemplateDict dict;
  for (auto& [key, value] : kv) {
    auto* entry = dict.add_arg();
    entry->set_key(key);
    *entry->mutable_value() = std::move(value);
  }
  return dict;
}

// Nodes "a", "b", ... with calculator "C".
CalculatorGraphConfig Nodes(std::vector<std::string> names) {
  CalculatorGraphConfig config;
  for (const auto& name : names) {
    auto* node = config.add_node();
    node->set_name(name);
    node->set_calculator("C");
  }
  return config;
}

std::vector<std::string> NodeNames(const CalculatorGraphConfig& config) {
  std::vector<std::string> names;
  for (const auto& node : config.node()) names.push_back(node.name());
  return names;
}

// Kept together so that a test can inspect the graph even when the expansion reported an error.
struct Expansion {
  absl::Status status;
  CalculatorGraphConfig config;
};

// Takes the rules by value and moves from its own copy, so a caller can reuse its vector
// afterwards. A fresh expander per call keeps errors from carrying over.
Expansion Expand(const CalculatorGraphConfig& config,
                 std::vector<TemplateExpression> rules,
                 const TemplateDict& args = {}) {
  CalculatorGraphTemplate templ;
  *templ.mutable_config() = config;
  for (auto& rule : rules) *templ.add_rule() = std::move(rule);
  Expansion result;
  TemplateExpander expander;
  result.status = expander.ExpandTemplates(args, templ, &result.config);
  return result;
}

// Rules that give node 0 one copy per element of the list argument "names",
// named by the element.
std::vector<TemplateExpression> NodePerName() {
  // The order matters: the loop on the node comes first and the rule on the name inside it follows
  // directly, so the name is computed anew in each iteration.
  return {At(Op("for", {Ref("n"), Ref("names")}), "/1[0]", FDP::TYPE_MESSAGE),
          At(Ref("n"), "/1[0]/1[0]", FDP::TYPE_STRING)};
}

TEST(TemplateExpanderTest, WithoutRulesTheConfigIsUnchanged) {
  CalculatorGraphConfig config = Nodes({"a", "b"});
  config.set_num_threads(4);
  Expansion e = Expand(config, {});
  ASSERT_TRUE(e.status.ok()) << e.status;
  // Comparing bytes also covers fields that no accessor here looks at.
  EXPECT_EQ(e.config.SerializeAsString(), config.SerializeAsString());
}

TEST(TemplateExpanderTest, ForRepeatsTheFieldPerElement) {
  Expansion three = Expand(
      Nodes({"x", "tail"}), NodePerName(),
      Args({{"names", List({Str("p"), Str("q"), Str("r")})}}));
  ASSERT_TRUE(three.status.ok()) << three.status;
  // Node "x" is replaced by three nodes, which moves "tail" from index 1 to index 3. The
  // calculator of the copies comes from the replaced node.
  EXPECT_THAT(NodeNames(three.config), ElementsAre("p", "q", "r", "tail"));
  EXPECT_EQ(three.config.node(1).calculator(), "C");

  Expansion none = Expand(Nodes({"x", "tail"}), NodePerName(),
                          Args({{"names", List({})}}));
  ASSERT_TRUE(none.status.ok()) << none.status;
  // With no iterations the node itself goes, and not just its name.
  EXPECT_THAT(NodeNames(none.config), ElementsAre("tail"));

  // A value that is not a list gives no iterations either.
  Expansion scalar = Expand(Nodes({"x", "tail"}), NodePerName(),
                            Args({{"names", Str("p")}}));
  EXPECT_THAT(NodeNames(scalar.config), ElementsAre("tail"));
}

TEST(TemplateExpanderTest, TwoLoopsExpandTheirOwnNodesInOrder) {
  std::vector<TemplateExpression> rules = {
      At(Op("for", {Ref("i"), Ref("first")}), "/1[0]", FDP::TYPE_MESSAGE),
      At(Ref("i"), "/1[0]/1[0]", FDP::TYPE_STRING),
      At(Op("for", {Ref("j"), Ref("second")}), "/1[1]", FDP::TYPE_MESSAGE),
      At(Op("concat", {Ref("j"), Lit("!")}), "/1[1]/1[0]", FDP::TYPE_STRING),
  };
  Expansion e = Expand(Nodes({"x", "y", "z"}), rules,
                       Args({{"first", List({Str("a"), Str("b")})},
                             {"second", List({Str("c"), Str("d"), Str("e")})}}));
  ASSERT_TRUE(e.status.ok()) << e.status;
  // The second loop is written back first: "y" becomes three nodes at indices 1 to 3, then "x"
  // becomes two, and "z" ends at index 5. In the opposite order "/1[1]" would hit the second copy
  // of "x".
  EXPECT_THAT(NodeNames(e.config),
              ElementsAre("a", "b", "c!", "d!", "e!", "z"));
}

TEST(TemplateExpanderTest, LoopVariableIsRestoredAfterTheLoop) {
  CalculatorGraphConfig config = Nodes({"x"});
  config.set_package("placeholder");
  std::vector<TemplateExpression> rules = NodePerName();
  // This rule is evaluated after the loop has finished, so it shows which value the name "n" has
  // by then: "outer" if it was restored, "q" if not.
  rules.push_back(At(Ref("n"), "/19[0]", FDP::TYPE_STRING));
  Expansion e = Expand(config, rules,
                       Args({{"n", Str("outer")},
                             {"names", List({Str("p"), Str("q")})}}));
  ASSERT_TRUE(e.status.ok()) << e.status;
  EXPECT_THAT(NodeNames(e.config), ElementsAre("p", "q"));
  EXPECT_EQ(e.config.package(), "outer");
}

TEST(TemplateExpanderTest, IfKeepsOrDropsTheField) {
  auto rules = [] {
    return std::vector<TemplateExpression>{
        At(Op("if", {Ref("keep")}), "/1[0]", FDP::TYPE_MESSAGE)};
  };
  // The values are text, so they go through the parsing of truth words and not through the
  // comparison of a number with zero.
  for (const char* truth : {"true", "yes", "1"}) {
    Expansion e = Expand(Nodes({"a", "b"}), rules(), Args({{"keep", Str(truth)}}));
    ASSERT_TRUE(e.status.ok()) << truth;
    EXPECT_THAT(NodeNames(e.config), ElementsAre("a", "b")) << truth;
  }
  Expansion no = Expand(Nodes({"a", "b"}), rules(), Args({{"keep", Str("false")}}));
  ASSERT_TRUE(no.status.ok()) << no.status;
  EXPECT_THAT(NodeNames(no.config), ElementsAre("b"));

  Expansion maybe = Expand(Nodes({"a", "b"}), rules(), Args({{"keep", Str("maybe")}}));
  // The message is the unreadable text itself. The condition counts as false, so the node is
  // dropped although the expansion goes on.
  EXPECT_EQ(maybe.status, absl::InvalidArgumentError("maybe"));
  EXPECT_THAT(NodeNames(maybe.config), ElementsAre("b"));
}

TEST(TemplateExpanderTest, ParamDefaultYieldsToTheCallersArgument) {
  CalculatorGraphConfig config;
  config.set_package("placeholder");
  auto rules = [] {
    // Both rules share a path and are peers. The declaration has to come first, as it binds the
    // name that the second rule reads.
    return std::vector<TemplateExpression>{
        At(Op("param", {Ref("x"), Lit("default")}), "/19[0]"),
        At(Ref("x"), "/19[0]", FDP::TYPE_STRING)};
  };
  Expansion without = Expand(config, rules());
  ASSERT_TRUE(without.status.ok()) << without.status;
  EXPECT_EQ(without.config.package(), "default");
  Expansion with = Expand(config, rules(), Args({{"x", Str("given")}}));
  ASSERT_TRUE(with.status.ok()) << with.status;
  EXPECT_EQ(with.config.package(), "given");

  // A declaration without operands is reported, and the check sees that error first.
  Expansion malformed = Expand(config, {At(Op("param"), "/19[0]")});
  EXPECT_EQ(malformed.status,
            absl::InvalidArgumentError(
                "Param declaration must specify a parameter name and may "
                "specify a single default value."));
}

TEST(TemplateExpanderTest, NumbersAreWrittenByFieldType) {
  CalculatorGraphConfig config;
  config.set_num_threads(1);
  config.set_package("placeholder");
  Expansion three =
      Expand(config, {At(Op("+", {Lit("1"), Lit("2")}), "/8[0]", FDP::TYPE_INT32)});
  ASSERT_TRUE(three.status.ok()) << three.status;
  EXPECT_EQ(three.config.num_threads(), 3);

  Expansion fraction = Expand(
      config, {At(Op("/", {Lit("5"), Lit("2")}), "/8[0]", FDP::TYPE_INT32)});
  EXPECT_EQ(fraction.status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(fraction.status.message()),
              ::testing::StartsWith("Syntax error: \"2.5\" for type: "));

  // Fields get the full round-trip text, not the six-digit one.
  Expansion text = Expand(
      config, {At(Op("*", {Lit("1234567"), Lit("1")}), "/19[0]", FDP::TYPE_STRING)});
  ASSERT_TRUE(text.status.ok());
  EXPECT_EQ(text.config.package(), "1234567");
}

TEST(TemplateExpanderTest, NonRepeatedFieldTakesOneValue) {
  // The template value of `package` lives in the rule.
  TemplateExpression rule = At(Ref("v"), "/19[0]", FDP::TYPE_STRING);
  // Setting this value marks the field as absent from the configuration, so the rule inserts a
  // value instead of replacing one.
  rule.set_field_value("template value");

  // The configuration is empty, so without the value in the rule there would be no package field
  // to start from.
  Expansion inserted = Expand(CalculatorGraphConfig(), {rule},
                              Args({{"v", Str("value")}}));
  ASSERT_TRUE(inserted.status.ok()) << inserted.status;
  EXPECT_EQ(inserted.config.package(), "value");

  CalculatorGraphConfig config;
  config.set_package("already");
  // The package is already set and the rule would add a second value, which a non-repeated field
  // cannot hold.
  Expansion twice = Expand(config, {rule}, Args({{"v", Str("value")}}));
  EXPECT_EQ(twice.status,
            absl::InvalidArgumentError(
                "Multiple values specified for non-repeated field: /19[0]"));

  // An empty edit leaves the field alone.
  TemplateExpression dropped = At(Op("if", {Lit("false")}), "/19[0]", FDP::TYPE_STRING);
  dropped.set_field_value("template value");
  Expansion kept = Expand(config, {dropped});
  // The false condition produces no values, and an empty edit returns before the check for an
  // existing value, so no error arises.
  ASSERT_TRUE(kept.status.ok()) << kept.status;
  EXPECT_EQ(kept.config.package(), "already");
}

TEST(TemplateExpanderTest, OutputIsWrittenAfterErrorsAndTheFirstIsReturned) {
  CalculatorGraphConfig config = Nodes({"x", "y"});
  std::vector<TemplateExpression> rules = {
      At(Ref("unbound"), "/1[0]/1[0]", FDP::TYPE_STRING),
      At(Op("dict", {Lit("a"), Lit("b"), Lit("c")}), "/1[1]/2[0]",
         FDP::TYPE_STRING),
  };
  Expansion e = Expand(config, rules);
  // Two errors are recorded in this run, and the one from the earlier rule is returned.
  EXPECT_EQ(e.status, absl::NotFoundError("param: unbound"));
  // The unbound name reads as the number 0; the odd dict gives no value.
  EXPECT_THAT(NodeNames(e.config), ElementsAre("0", "y"));
  // The failed dictionary leaves no value for the field, so the calculator is removed and reads as
  // the empty default.
  EXPECT_EQ(e.config.node(1).calculator(), "");

  // Run alone, the second rule shows the error that the first one hid above.
  Expansion odd = Expand(config, {rules[1]});
  EXPECT_EQ(odd.status, absl::InvalidArgumentError(
                            "Dict requires an even number of arguments, got: 3"));
}

// Evaluates `expr` as a rule on the graph's `package` string field.
std::pair<std::string, absl::Status> Eval(const TemplateExpression& expr,
                                          const TemplateDict& args = {}) {
  CalculatorGraphConfig config;
  // The rule carries no template value of its own, so the field must already exist at index 0 for
  // its base value to be fetched.
  config.set_package("placeholder");
  Expansion e = Expand(config, {At(expr, "/19[0]", FDP::TYPE_STRING)}, args);
  return {e.config.package(), e.status};
}

TEST(TemplateExpanderTest, Expressions) {
  const TemplateDict args = Args({
      {"three", Num(3)},
      {"one", Num(1)},
      {"two", Num(2)},
      {"big", Num(1234567)},
      {"d", [] {
         // Built by hand because the builders above cover text, numbers and lists but not
         // dictionaries. It mixes a text and a number entry, so that lookups of both kinds can be
         // tested.
         TemplateArgument a;
         auto* entry = a.mutable_dict()->add_arg();
         entry->set_key("k");
         *entry->mutable_value() = Str("v");
         entry = a.mutable_dict()->add_arg();
         entry->set_key("m");
         *entry->mutable_value() = Num(7);
         return a;
       }()},
      {"l", List({Str("a"), Str("b"), Str("c")})},
  });
  const struct {
    TemplateExpression expr;
    // Results are compared as text, so truth values appear as "1" and "0".
    const char* value;
  } kCases[] = {
      {Op("+", {Lit("2"), Lit("3")}), "5"},
      {Op("+", {Lit("a"), Ref("three")}), "a3"},
      {Op("concat", {Ref("one"), Ref("two")}), "12"},
      {Op("concat", {Ref("big"), Lit("")}), "1.23457e+06"},
      {Op("-", {Lit("2"), Lit("5")}), "-3"},
      {Op("/", {Lit("1"), Lit("0")}), "inf"},
      {Op(">", {Lit("10"), Lit("9")}), "1"},   // as numbers
      {Op(">", {Lit("10"), Lit("9x")}), "0"},  // as text
      {Op("==", {Lit("1.0"), Ref("one")}), "1"},
      {Op("!=", {Lit("a"), Lit("a")}), "0"},
      {Op("<", {Lit("abc"), Lit("abd")}), "1"},
      {Op(">=", {Lit("b"), Lit("b")}), "1"},
      {Op("<=", {Lit("3"), Lit("2")}), "0"},
      {Op("&&", {Lit("true"), Lit("no")}), "0"},
      {Op("&&", {Lit("false"), Lit("not a truth value")}), "0"},
      {Op("||", {Lit("yes"), Lit("not a truth value")}), "1"},
      {Op("||", {Lit("n"), Ref("three")}), "1"},
      {Op("!", {Lit("0")}), "1"},
      {Op("min", {Lit("4"), Lit("-1")}), "-1"},
      {Op("max", {Lit("4"), Lit("-1")}), "4"},
      {Op("lowercase", {Lit("MiXed")}), "mixed"},
      {Op("uppercase", {Lit("MiXed")}), "MIXED"},
      {Op("paren", {Lit("p")}), "p"},
      {Op("size", {Ref("d")}), "2"},
      {Op("size", {Ref("l")}), "3"},
      {Op("size", {Lit("text")}), "0"},
      {Op(".", {Ref("d"), Ref("k")}), "v"},
      {Op(".", {Ref("d"), Ref("m")}), "7"},
      {Op("size", {Op("dict", {Lit("a"), Ref("one"), Lit("b"), Ref("two")})}), "2"},
      {Op("size", {Op("list", {Lit("a"), Lit("b")})}), "2"},
      // Values that give no field value drop the field.
      {Op("no such operator"), ""},
      {Ref("l"), ""},
  };
  for (const auto& c : kCases) {
    auto [value, status] = Eval(c.expr, args);
    // The status is checked as well, because a recorded error can go along with a value that
    // happens to match, such as "0".
    EXPECT_TRUE(status.ok()) << c.expr.op() << ": " << status;
    // A dropped field reads as "", which is also what an expression without a field value is
    // expected to give.
    EXPECT_EQ(value, c.value) << c.expr.op();
  }
}

TEST(TemplateExpanderTest, ExpressionErrors) {
  const struct {
    TemplateExpression expr;
    // Compared in full, so the message counts as well as the code.
    absl::Status status;
  } kCases[] = {
      {Ref("x"), absl::NotFoundError("param: x")},
      {Op(".", {Op("dict"), Ref("k")}), absl::NotFoundError("param field: k")},
      {Op(".", {Lit("not a dict"), Ref("k")}),
       absl::NotFoundError("param field: k")},
      {Op("-", {Lit("ten"), Lit("1")}), absl::InvalidArgumentError("ten")},
      {Op("!", {Lit("perhaps")}), absl::InvalidArgumentError("perhaps")},
      // Missing operands are refused, never read.
      {Op("+", {Lit("1")}),
       absl::InvalidArgumentError("Operator \"+\" requires 2 operands, got: 1")},
      {Op("size"),
       absl::InvalidArgumentError("Operator \"size\" requires 1 operands, got: 0")},
      {Op(".", {Ref("d")}),
       absl::InvalidArgumentError("Operator \".\" requires 2 operands, got: 1")},
  };
  for (const auto& c : kCases) {
    // No arguments are passed, so the names are unbound. The last case still reports the operand
    // count, because that is checked before any operand is evaluated.
    EXPECT_EQ(Eval(c.expr).second, c.status) << c.expr.op();
  }

  CalculatorGraphConfig config = Nodes({"a"});
  // The loop names its variable but no list, and the condition has no operand. Both are refused
  // before an operand is read.
  for (auto rule : {At(Op("for", {Ref("n")}), "/1[0]", FDP::TYPE_MESSAGE),
                    At(Op("if"), "/1[0]", FDP::TYPE_MESSAGE)}) {
    Expansion e = Expand(config, {rule});
    EXPECT_EQ(e.status.code(), absl::StatusCode::kInvalidArgument) << rule.op();
  }
}

TEST(TemplateExpanderTest, BadPathsFailWithoutCrashing) {
  CalculatorGraphConfig config = Nodes({"a"});
  // A rule whose path equals its enclosing rule's without being its peer
  // addresses the whole enclosing value: an empty field path.
  Expansion empty_path = Expand(
      config, {At(Op("for", {Ref("n"), Ref("l")}), "/1[0]", FDP::TYPE_MESSAGE),
               At(Ref("n"), "/1[0]/1[0]", FDP::TYPE_STRING),
               At(Lit("x"), "/1[0]", FDP::TYPE_STRING)},
      Args({{"l", List({Str("p")})}}));
  // Inside the loop both later rules are selected, since "/1[0]" does not lie inside "/1[0]/1[0]".
  // The last one equals the base path, so its relative path is empty.
  EXPECT_EQ(empty_path.status.code(), absl::StatusCode::kInvalidArgument);

  Expansion unreadable = Expand(config, {At(Lit("x"), "/1[0]/name", FDP::TYPE_STRING)});
  // The segment "name" has no bracketed index, and the message repeats the whole path instead of
  // the bad segment.
  EXPECT_EQ(unreadable.status, absl::InvalidArgumentError("/1[0]/name"));

  // There is one node, so index 3 is out of range. The field access reports this as an internal
  // error.
  Expansion missing = Expand(config, {At(Lit("x"), "/1[3]/1[0]", FDP::TYPE_STRING)});
  EXPECT_EQ(missing.status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(missing.status.message()),
              ::testing::HasSubstr("index >= 0 && index < v.size()"));
}

TEST(TemplateExpanderTest, PathsCompareBySegment) {
  EXPECT_TRUE(ProtoPathStartsWith("/1[1]/2[0]", "/1[1]"));
  EXPECT_TRUE(ProtoPathStartsWith("/1[1]", "/1[1]"));
  EXPECT_TRUE(ProtoPathStartsWith("/1[1]", ""));
  EXPECT_FALSE(ProtoPathStartsWith("/1[10]", "/1[1]"));
  EXPECT_EQ(ProtoPathRelative("/1[1]/2[0]", "/1[1]"), "/2[0]");

  ProtoUtilLite::ProtoPath path;
  EXPECT_TRUE(ProtoPathSplit("/1[0]//3[12]", &path).ok());
  EXPECT_THAT(path, ElementsAre(std::make_pair(1, 0), std::make_pair(3, 12)));
  // Needed because ProtoPathSplit appends to what the vector already holds.
  path.clear();
  EXPECT_EQ(ProtoPathSplit("/1/2[x]/4[5]", &path),
            absl::InvalidArgumentError("/1/2[x]/4[5]"));
  // The first segment lacks an index and the second has one that is not a number. Both are
  // skipped, while the last is still appended.
  EXPECT_THAT(path, ElementsAre(std::make_pair(4, 5)));

  // Rules on the second and the eleventh node are independent.
  std::vector<std::string> names;
  // Twelve nodes make index 10 valid, so "/1[1]" and "/1[10]" can both be used although their text
  // begins alike.
  for (int i = 0; i < 12; ++i) names.push_back("n" + std::to_string(i));
  Expansion e = Expand(Nodes(names),
                       {At(Lit("second"), "/1[1]/1[0]", FDP::TYPE_STRING),
                        At(Lit("eleventh"), "/1[10]/1[0]", FDP::TYPE_STRING)});
  ASSERT_TRUE(e.status.ok()) << e.status;
  EXPECT_EQ(e.config.node(1).name(), "second");
  EXPECT_EQ(e.config.node(10).name(), "eleventh");
}

TEST(TemplateExpanderTest, ExpansionIsBounded) {
  // A thousand nodes of a thousand input streams each: too many steps.
  CalculatorGraphConfig config = Nodes({"a"});
  config.mutable_node(0)->add_input_stream("s");
  TemplateArgument thousand;
  for (int i = 0; i < 1000; ++i) *thousand.add_element() = Num(i);
  Expansion loops = Expand(
      config,
      {At(Op("for", {Ref("i"), Ref("l")}), "/1[0]", FDP::TYPE_MESSAGE),
       At(Op("for", {Ref("j"), Ref("l")}), "/1[0]/3[0]", FDP::TYPE_STRING)},
      Args({{"l", thousand}}));
  // Each outer iteration costs about 1003 steps: one per inner element and a few for the rule, its
  // list and the finished node. A thousand of them exceed the limit of 1000000, while the bytes
  // produced stay far below theirs.
  EXPECT_EQ(loops.status.code(), absl::StatusCode::kResourceExhausted);

  // Peers wrap each other: a long chain of them nests too deep.
  std::vector<TemplateExpression> peers(
      150, At(Op("if", {Lit("true")}), "/1[0]", FDP::TYPE_MESSAGE));
  // Each peer is expanded inside the previous one, so 150 of them would reach depth 150, and the
  // 101st is refused.
  EXPECT_EQ(Expand(Nodes({"a"}), peers).status.code(),
            absl::StatusCode::kResourceExhausted);
  peers.resize(50);
  // Fifty peers stay below the nesting limit, which shows that a chain of peers is accepted as
  // such.
  EXPECT_TRUE(Expand(Nodes({"a"}), peers).status.ok());

  TemplateExpression deep = Lit("x");
  for (int i = 0; i < 200; ++i) deep = Op("paren", {deep});
  // The literal lies under 200 "paren" operators, so evaluation is stopped on the way down. This
  // exercises the expression depth, which is counted apart from the rule depth tested above.
  EXPECT_EQ(Eval(deep).second.code(), absl::StatusCode::kResourceExhausted);
}

}  // namespace
}  // namespace tool
}  // namespace plenthar
