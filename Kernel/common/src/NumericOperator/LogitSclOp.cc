/*
 * Evaluates a scaled logistic curve on top of vop_logit, and stores its four parameters.
 */
#include "Kernel/common/src/NumericOperator/LogitSclOp.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

double vop_logit(double yA) {
  // Both branches compute the same function; the sign picks the one whose exponent is not
  // positive. Thus e stays within 0 and 1 and the divisor within 1 and 2, even for y = 800.
  if (yA > 0.0) {
    const double e = std::exp(-yA);
    return (1.0 - e) / (1.0 + e);
  }
  const double e = std::exp(yA);
  return (e - 1.0) / (e + 1.0);
}

float vop_LogitSclOp::map(float xA) const {
  const float y = factorE * xA + offsetE;
  // Moves the range (-1, 1) to (0, 1), which gives 1 / (1 + e^-y); y = 0 yields 0.5, halfway
  // between the two outputs.
  const double g = (vop_logit(y) + 1.0) * 0.5;
  return static_cast<float>(minOutE + static_cast<double>(maxOutE - minOutE) * g);
}

esm_OutStream& vop_LogitSclOp::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "factor =  ", factorE);
  esm_writeAligned(outA, "offset =  ", offsetE);
  esm_writeAligned(outA, "min out = ", minOutE);
  esm_writeAligned(outA, "max out = ", maxOutE);
  return outA;
}

esm_InStream& vop_LogitSclOp::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vop_LogitSclOp read = *this;
  if (!inA.text()) {
    inA.read(read.factorE);
    inA.read(read.offsetE);
    inA.read(read.minOutE);
    inA.read(read.maxOutE);
  } else {
    // The labels are tried once each in this order, so one standing ahead of its turn makes the
    // earlier ones count as absent.
    if (inA.take("factor =")) inA.read(read.factorE);
    if (inA.take("offset =")) inA.read(read.offsetE);
    if (inA.take("min out =")) inA.read(read.minOutE);
    if (inA.take("max out =")) inA.read(read.maxOutE);
  }
  *this = read;
  return inA;
}
