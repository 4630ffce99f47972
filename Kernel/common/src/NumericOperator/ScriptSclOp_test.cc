/*
 * Tests the script operator through its public interface: values and grouping, exact error texts,
 * the nesting limit, conversion from other objects and the stored forms. The fixture calls
 * vop_init before each test, and its two helpers build a temporary operator from an expression, at
 * returning the value and failure the text of the error. Since parsing happens in map, both
 * helpers have to call it to reach a syntax error.
 */
#include "Kernel/common/src/NumericOperator/ScriptSclOp.h"

#include <cmath>
#include <limits>
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class ScriptSclOpTest : public ::testing::Test {
 protected:
  void SetUp() override { vop_init(); }
  static float at(const char* expressionA, float xA) {
    return vop_ScriptSclOp(expressionA).map(xA);
  }
  static std::string failure(const char* expressionA) {
    return errorText([&] { at(expressionA, 1); });
  }
};

TEST_F(ScriptSclOpTest, GrammarGroupsProductsToTheRight) {
  struct Case {
    const char* expression;
    float x, value;
  };
  // Beyond grouping, the rows pin where a sign ends: -2+3 is (-2)+3 = 1, because the minus covers
  // a term and not the sum, while -x*x at 3 is -9.
  for (const Case& c : {Case{"8/2*4", 0, 1},           Case{"8/4/2", 0, 4},
                        Case{"8-4-2", 0, 2},           Case{"2*x+1", 3, 7},
                        Case{" \t x \r\n", 5, 5},      Case{"-x*x", 3, -9},
                        Case{"2*-x", 3, -6},           Case{"2--3", 0, 5},
                        Case{"-2+3", 0, 1},            Case{"max(1, x, 3)", 5, 5},
                        Case{"min(4)", 0, 4},          Case{"pow(2, 10)", 0, 1024},
                        Case{"1.5e2", 0, 150},         Case{"1E-1", 0, 0.1f},
                        Case{"3.", 0, 3},              Case{"+x", 2, 2},
                        Case{"abs(x - 4)", 1, 3},      Case{"sqrt(16)", 0, 4},
                        Case{"exp(0) + log(1)", 0, 1}, Case{"atan(1) * 4", 0, 3.1415927f},
                        Case{"(((x)))", 7, 7}}) {
    EXPECT_FLOAT_EQ(at(c.expression, c.x), c.value) << c.expression;
  }
  EXPECT_EQ(at("PI", 0), float(3.141592653589793));
  EXPECT_EQ(at("sin(PI/2)", 0), 1.0f);
  // "-0" is minus the number 0, a negative zero, and abs must clear its sign.
  EXPECT_FALSE(std::signbit(at("abs(-0)", 0)));
  // Poles give infinities as in IEEE arithmetic and raise no error.
  EXPECT_EQ(at("log(0)", 0), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(at("1/0", 0), std::numeric_limits<float>::infinity());
}

TEST_F(ScriptSclOpTest, ErrorsNameTheirRoutineAndPosition) {
  const std::string low = "ert_Error double vop_ScriptSclOp::parseLow( const char** sA, double xA ):\n";
  EXPECT_EQ(failure(""), low + "parse error at position ''");
  // The 2 is a complete term, so the sum level, parseHigh, is the one to meet the '^'.
  EXPECT_EQ(failure("2^3"),
            "ert_Error double vop_ScriptSclOp::parseHigh( const char** sA, double xA "
            "):\ninvalid termination at position '^3'");
  // A number must start with a digit, so a leading point is refused.
  EXPECT_EQ(failure(".5"), low + "parse error at position '.5'");
  EXPECT_EQ(failure("pi"), low + "parse error at position 'pi'");
  EXPECT_EQ(failure("Pie"), low + "parse error at position 'Pie'");
  // The argument count is checked after the closing bracket, hence the empty rest here and "+1" in
  // the next case.
  EXPECT_EQ(failure("pow(2)"), low + "parse error at position ''\npow requires two arguments\n");
  EXPECT_EQ(failure("pow(1,2,3)+1"),
            low + "parse error at position '+1'\npow requires two arguments\n");
  const std::string block =
      "ert_Error double vop_ScriptSclOp::parseBlock( const char** sA, double xA ):\n";
  EXPECT_EQ(failure("sqrt x"), block + "parse error at position 'x'\n'(' expected\n");
  // The name sin matches the start of sinh, so the complaint is about a missing bracket at the h.
  EXPECT_EQ(failure("sinh(x)"), block + "parse error at position 'h(x)'\n'(' expected\n");
  EXPECT_EQ(failure("sin(x"), block + "parse error at position ''\n')' expected\n");
  EXPECT_EQ(failure("max(1"),
            "ert_Error ets_DoubleVec vop_ScriptSclOp::parseVec( const char** sA, "
            "double xA ):\nparse error at position ''\n')' expected\n");
  const std::string premature =
      "ert_Error float vop_ScriptSclOp::map( float valA ) const:\nPremature "
      "completion of expression '%s' at '%s'.\nPossibly a closing bracket is "
      "missing.";
  auto prematureAt = [&](const char* eA, const char* restA) {
    std::string m = premature;
    // The first replacement removes the first placeholder, so the second find lands on the other
    // one. This needs an expression that holds no "%s" itself.
    m.replace(m.find("%s"), 2, eA);
    m.replace(m.find("%s"), 2, restA);
    return m;
  };
  EXPECT_EQ(failure("(x))"), prematureAt("(x))", ")"));
  EXPECT_EQ(failure("1,2"), prematureAt("1,2", ",2"));
  // Deep nesting and long chains are refused before the stack runs out.
  const std::string deep = std::string(5000, '(') + "x" + std::string(5000, ')');
  EXPECT_NE(failure(deep.c_str()).find("nested deeper than 1000 levels"), std::string::npos);
  // A flat product nests as well, since each '*' calls the term routine again for everything to
  // its right.
  std::string chain = "x";
  for (int32 i = 0; i < 3000; ++i) chain += "*x";
  EXPECT_NE(failure(chain.c_str()).find("nested deeper than 1000 levels"), std::string::npos);
  // Each minus sign also opens a nested term, so 4000 of them pass the limit without any bracket.
  const std::string minus(4000, '-');
  EXPECT_NE(failure((minus + "x").c_str()).find("nested deeper"), std::string::npos);
  // Each bracket adds one level and the x inside one more, so this reaches 401 of the 1000 levels
  // and must still work.
  EXPECT_FLOAT_EQ(at((std::string(400, '(') + "x" + std::string(400, ')')).c_str(), 2), 2);
}

TEST_F(ScriptSclOpTest, ConversionEqualityAndStoredForms) {
  vop_ScriptSclOp op;
  // The cast selects the assignment from a general object, which accepts the string's text as the
  // expression.
  op = static_cast<const ebs_Object&>(ebs_StringObj(ebs_String("x*x")));
  EXPECT_EQ(op.map(3), 9.0f);
  EXPECT_EQ(errorText([&] { op = static_cast<const ebs_Object&>(ebs_IntObj(3)); }),
            "ert_Error ebs_Object& vop_ScriptSclOp::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ebs_IntObj&' into 'vop_ScriptSclOp&'");
  // Operators with different expressions compare equal here, so == says nothing about the text;
  // the checks below compare stringE itself.
  EXPECT_TRUE(vop_ScriptSclOp("x") == vop_ScriptSclOp("2*x"));
  op.stringE = "2 * x + 1";
  // The quoted and the binary form must both keep the blanks, unlike the braced form further down.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(std::string(kernel_testing::roundTrip(op, kind).stringE.cStr()),
              "2 * x + 1");
  }
  EXPECT_NE(kernel_testing::text(op).find("string = \"2 * x + 1\""), std::string::npos);
  // The braced form keeps the expression without its white space.
  const vop_ScriptSclOp braced = kernel_testing::readText<vop_ScriptSclOp>(
      "vop_ScriptSclOp 1.00 {2 * x # comment\n + 1}");
  EXPECT_EQ(std::string(braced.stringE.cStr()), "2*x+1");
  EXPECT_EQ(braced.map(3), 7.0f);
  op.free();
  EXPECT_EQ(op.stringE.length(), 0);
}

}  // namespace
