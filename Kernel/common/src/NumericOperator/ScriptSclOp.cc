/*
 * Evaluates an arithmetic expression in x directly from its text by recursive descent, with no
 * parsed form kept between calls. The map method builds a Parser around x and calls high for sums;
 * high calls low for products, low calls factor for single operands, and block and vec return to
 * high for bracketed content. They share one cursor, which each moves past the text it has used.
 * Assignment and reading only store the text, so a syntax error surfaces at map.
 */
#include "Kernel/common/src/NumericOperator/ScriptSclOp.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const char kHigh[] = "double vop_ScriptSclOp::parseHigh( const char** sA, double xA )";
const char kLow[] = "double vop_ScriptSclOp::parseLow( const char** sA, double xA )";
const char kBlock[] = "double vop_ScriptSclOp::parseBlock( const char** sA, double xA )";
const char kVec[] = "ets_DoubleVec vop_ScriptSclOp::parseVec( const char** sA, double xA )";
const char kMap[] = "float vop_ScriptSclOp::map( float valA ) const";

// Deeper nesting or chaining would exhaust the stack before it ends.
const int32 kMaxDepth = 1000;

bool white(char cA) { return cA == ' ' || cA == '\t' || cA == '\n' || cA == '\r'; }

// The recursive descent over one expression with one x.
class Parser {
 public:
  explicit Parser(double xA) : xE(xA) {}

  static void skip(const char** sA) {
    while (white(**sA)) ++*sA;
  }

  double high(const char** sA) {
    skip(sA);
    double v = low(sA);
    // Sums fold from the left: 8-4-2 gives 4, then 2. Blanks need no skipping here because low has
    // already passed those behind its term.
    while (**sA == '+' || **sA == '-') {
      const char op = *(*sA)++;
      const double t = low(sA);
      v = op == '+' ? v + t : v - t;
    }
    // A closing bracket or comma ends the sum but stays unread; block, vec or map decides whether
    // it belongs there.
    if (**sA != '\0' && **sA != ')' && **sA != ',') {
      throw ert_Error("%s:\ninvalid termination at position '%s'", kHigh, *sA);
    }
    return v;
  }

  double low(const char** sA) {
    // Both brackets and signs come back through low, so counting here bounds the whole recursion.
    // The destructor gives the level back when the call ends, also when an error from deeper down
    // passes through.
    Depth depth(*this, sA);
    skip(sA);
    double v = factor(sA);
    skip(sA);
    while (**sA == '*' || **sA == '/') {
      const char op = *(*sA)++;
      // Calling low instead of factor groups to the right: 8/2*4 first gets 2*4 = 8, then 8/8 = 1.
      // The inner call uses up the rest of the product, so this loop body runs at most once.
      const double t = low(sA);
      v = op == '*' ? v * t : v / t;
    }
    return v;
  }

  double block(const char** sA) {
    skip(sA);
    if (**sA != '(') {
      throw ert_Error("%s:\nparse error at position '%s'\n'(' expected\n", kBlock, *sA);
    }
    ++*sA;
    const double v = high(sA);
    if (**sA != ')') {
      throw ert_Error("%s:\nparse error at position '%s'\n')' expected\n", kBlock, *sA);
    }
    ++*sA;
    return v;
  }

  std::vector<double> vec(const char** sA) {
    skip(sA);
    if (**sA != '(') {
      throw ert_Error("%s:\nparse error at position '%s'\n'(' expected\n", kVec, *sA);
    }
    ++*sA;
    // An empty bracket fails inside high, so the result has at least one element and callers may
    // read v[0].
    std::vector<double> v{high(sA)};
    while (**sA == ',') {
      ++*sA;
      v.push_back(high(sA));
    }
    if (**sA != ')') {
      throw ert_Error("%s:\nparse error at position '%s'\n')' expected\n", kVec, *sA);
    }
    ++*sA;
    return v;
  }

 private:
  // Counts the nested terms of one descent (every parenthesis, product
  // and unary sign adds one); too many is a parse error.
  class Depth {
   public:
    Depth(Parser& parserA, const char** sA) : parserE(parserA) {
      // Level 1000 still passes and level 1001 throws.
      if (++parserE.depthE > kMaxDepth) {
        // The position last: a long rest of text is cut from the message.
        throw ert_Error("%s:\nparse error: expression nested deeper than %i "
                        "levels at position '%s'",
                        kLow, kMaxDepth, *sA);
      }
    }
    ~Depth() { --parserE.depthE; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;

   private:
    Parser& parserE;
  };

  // No digits at all give 0 with a count of 0, not an error, which is why "3." reads as 3. Summing
  // in double lets long digit runs lose precision instead of overflowing an integer.
  static double digits(const char** sA, int32& countA) {
    double v = 0;
    countA = 0;
    while (**sA >= '0' && **sA <= '9') {
      v = 10 * v + (*(*sA)++ - '0');
      ++countA;
    }
    return v;
  }

  static double number(const char** sA) {
    int32 n = 0;
    double v = digits(sA, n);
    if (**sA == '.') {
      ++*sA;
      const double f = digits(sA, n);
      // By now n counts the fraction digits only: 1.25 gives 1 + 25 * 10^-2.
      v += f * std::pow(10.0, -n);
    }
    if (**sA == 'e' || **sA == 'E') {
      ++*sA;
      double sign = 1;
      if (**sA == '+' || **sA == '-') sign = *(*sA)++ == '-' ? -1 : 1;
      const double k = digits(sA, n);
      v *= std::pow(10.0, sign * k);
    }
    return v;
  }

  // Matches a prefix and moves the cursor only on success. What follows the name is not looked at,
  // so "sinh(x)" matches sin and then fails in block at the h.
  static bool name(const char** sA, const char* nameA) {
    const size_t n = std::strlen(nameA);
    if (std::strncmp(*sA, nameA, n) != 0) return false;
    *sA += n;
    return true;
  }

  double function(const char** sA) {
    const char* at = *sA;
    auto one = [&](long double (*fA)(long double)) {
      return double(fA((long double)block(sA)));
    };
    if (name(sA, "abs")) {
      const double v = block(sA);
      return v > 0 ? v : -v;
    }
    if (name(sA, "asin")) return one(asinl);
    if (name(sA, "acos")) return one(acosl);
    if (name(sA, "atan")) return one(atanl);
    if (name(sA, "max") || name(sA, "min")) {
      // The pointer at still marks the start of the name, so its second letter tells max from min.
      const bool most = at[1] == 'a';
      const std::vector<double> v = vec(sA);
      double r = v[0];
      for (double e : v) r = most ? (e > r ? e : r) : (e < r ? e : r);
      return r;
    }
    if (name(sA, "sin")) return one(sinl);
    if (name(sA, "sqrt")) return one(sqrtl);
    if (name(sA, "cos")) return one(cosl);
    if (name(sA, "tan")) return one(tanl);
    if (name(sA, "exp")) return one(expl);
    if (name(sA, "log")) return one(logl);
    if (name(sA, "pow")) {
      const std::vector<double> v = vec(sA);
      // The bracket has been read by now, so the reported position is the text behind the call.
      if (v.size() != 2) {
        throw ert_Error("%s:\nparse error at position '%s'\npow requires two "
                        "arguments\n",
                        kLow, *sA);
      }
      return std::pow(v[0], v[1]);
    }
    throw ert_Error("%s:\nparse error at position '%s'", kLow, at);
  }

  double factor(const char** sA) {
    const char c = **sA;
    if (c == '(') return block(sA);
    if (c == '+') {
      ++*sA;
      return low(sA);
    }
    if (c == '-') {
      ++*sA;
      // The minus covers a whole term: -x*x at x = 3 is -(3*3) = -9, and 2--3 is 2 minus the term
      // -3, so 5.
      return -low(sA);
    }
    if (c >= '0' && c <= '9') return number(sA);
    if (c == 'x') {
      ++*sA;
      return xE;
    }
    if (c == 'P' && (*sA)[1] == 'I') {
      *sA += 2;
      return 3.141592653589793;
    }
    if (c >= 'a' && c <= 'z') return function(sA);
    throw ert_Error("%s:\nparse error at position '%s'", kLow, *sA);
  }

  double xE;
  int32 depthE = 0;
};

}  // namespace

ebs_Object& vop_ScriptSclOp::operator=(const ebs_Object& objectA) {
  if (const auto* same = as<vop_ScriptSclOp>(objectA, vop_SCRIPT_SCL_OP_ID)) {
    return operator=(*same);
  }
  if (const auto* text = as<ebs_StringObj>(objectA, ebs_STRING_OBJ_ID)) {
    stringE = text->valueE;
    return *this;
  }
  cannotConvert(objectA);
}

float vop_ScriptSclOp::map(float valA) const {
  // A null text pointer becomes the empty expression, which the parser refuses with a parse error.
  const char* text = stringE.cStr() != nullptr ? stringE.cStr() : "";
  const char* s = text;
  Parser parser(valA);
  const double v = parser.high(&s);
  // The outermost high also stops at a stray ')' or ',', so "1,2" arrives here with ",2" left
  // over.
  if (*s != '\0') {
    throw ert_Error("%s:\nPremature completion of expression '%s' at '%s'.\n"
                    "Possibly a closing bracket is missing.",
                    kMap, text, s);
  }
  return float(v);
}

esm_OutStream& vop_ScriptSclOp::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  if (!outA.text()) return stringE.writeBlock(outA);
  esm_beginKeyedBlock(outA);
  outA.write("string = ");
  stringE.writeBlock(outA);
  esm_endl(outA);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vop_ScriptSclOp::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Filled first and assigned at the end, so a failed read leaves the old expression in place.
  ebs_String read;
  if (!inA.text()) {
    read.readBlock(inA);
  } else {
    inA.check("{");
    if (inA.take("string")) {
      inA.check("=");
      read.readBlock(inA);
      inA.check("}");
    } else {
      // The bare expression up to the closing brace, without white space
      // and comments.
      std::string text;
      for (;;) {
        // Running before each character drops blanks and # comments inside the expression too: "2
        // * x" is kept as "2*x".
        inA.removeWhitespaces(" \t\n\r", "#");
        char c = 0;
        if (!inA.get(c)) inA.parseError("'}' expected");
        if (c == '}') break;
        text += c;
      }
      read = text.c_str();
    }
  }
  stringE = read;
  return inA;
}
