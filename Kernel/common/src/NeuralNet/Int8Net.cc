/*
 * Supplies the base behaviour of an 8-bit network: assignment from a generic object, a shorthand
 * that runs the network at offset (0, 0), and a single-value activity. The shorthand and the
 * activity both end in the five-argument fwdMap, which throws here, so a concrete network has to
 * override that one.
 */
#include "Kernel/common/src/NeuralNet/Int8Net.h"

#include <cmath>

#include "Kernel/common/src/Runtime/Error.h"

ebs_Object& vin_Int8Net::operator=(const ebs_Object& objectA) {
  if (const vin_Int8Net* net = as<vin_Int8Net>(objectA, vin_INT8_NET_ID)) {
    return operator=(*net);
  }
  cannotConvert(objectA);
}

void vin_Int8Net::fwdMap(const vin_Offset&, const vin_Offset&, const vin_Int8Image&,
                         vin_Int8Image&, ebs_ObjectStack&) const {
  throw ert_Error(
      "%s:Function is not available in %s\n",
      "void vin_Int8Net::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
      "rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, "
      "ebs_ObjectStack& stackA ) const",
      pid().nameE);
}

void vin_Int8Net::fwdMap(const vin_Int8Image& inA, vin_Int8Image& outA,
                         ebs_ObjectStack& stackA) const {
  fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), inA, outA, stackA);
}

float vin_Int8Net::activity(const vin_Int8Image& inA) const {
  vin_Int8Image result(rArea(), 0, 0);
  ebs_ObjectStack stack;
  fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), inA, result, stack);
  // The exponent is read after the run because the network sets it; raw 64 at -7 gives 0.5.
  return float(*result[0]) * static_cast<float>(std::ldexp(1.0, result.expE));
}
