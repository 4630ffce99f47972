#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_SCRIPTSCLOP_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_SCRIPTSCLOP_H_

#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/NumericOperator/Operator.h"

// A scalar operator given as an arithmetic expression in x, kept as text
// and parsed anew (recursive descent, evaluated in double) at every map.
//
// Grammar: sums of terms with + and - (left to right); a term is a factor
// followed by * or / and a whole term, so products and quotients group to
// the RIGHT (8/2*4 is 8/(2*4) = 1, 8/4/2 is 4); stored model expressions
// rely on it. Factors: (sum), +term, -term (a unary minus covers the whole
// following product), numbers (digits, optional fraction and exponent, no
// sign of their own), x, PI, and abs, asin, acos, atan, sin, cos, tan, exp,
// log, sqrt of a block, max and min of a vector, pow of a two-element
// vector. Blanks, tabs, line feeds and carriage returns separate tokens.
// Expressions nested or chained deeper than 1000 levels are refused.
//
// An ebs_StringObj holding an expression converts into an operator.
// Stored form 1.00: text "{", "string = " and the quoted expression, "}"
// (or the bare expression between the braces, stored without white
// space); binary the expression's bytes and a NUL.
class vop_ScriptSclOp
    : public vop_Stored<vop_ScriptSclOp, vop_SCRIPT_SCL_OP_ID,
                        ets_ScalarOperator> {
 public:
  ebs_String stringE;

  vop_ScriptSclOp() {}
  explicit vop_ScriptSclOp(const char* expressionA) : stringE(expressionA) {}
  vop_ScriptSclOp(const vop_ScriptSclOp& opA) : ert_RefCounter(), vop_Stored() {
    operator=(opA);
  }
  explicit vop_ScriptSclOp(const ebs_Object& objectA) { operator=(objectA); }
  ~vop_ScriptSclOp() override {}

  virtual vop_ScriptSclOp& operator=(const vop_ScriptSclOp& opA) {
    if (this != &opA) stringE = opA.stringE;
    return *this;
  }
  // A vop_ScriptSclOp or an ebs_StringObj (its text); anything else throws.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vop_Stored::operator=;
  void free() override { stringE = ""; }

  float map(float valA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_SCRIPTSCLOP_H_
