/*
 * Builds the convenience calls of a float network on the offset form of fwdMap, which concrete
 * networks supply. Each call runs at offset (0, 0); activity and map first make a zero image of
 * size rArea for the result.
 */
#include "Kernel/common/src/NeuralNet/Net.h"

#include <cstring>

#include "Kernel/common/src/Runtime/Error.h"

ebs_Object& vin_Net::operator=(const ebs_Object& objectA) {
  if (objectA.is(vin_NET_ID)) {
    if (auto* net = dynamic_cast<const vin_Net*>(&objectA)) return operator=(*net);
  }
  throwCannotConvert(
      "ebs_Object& vin_Net::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

float vin_Net::activity(const vin_Image& inA) const {
  vin_Image result(rArea(), 0.0f);
  fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), inA, result);
  // The result needs at least one value; vin_NetFeature::run checks that before it calls.
  return result.arrPtrE[0];
}

void vin_Net::fwdMap(const vin_Image& inA, vin_Image& outA) const {
  fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), inA, outA);
}

void vin_Net::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  // A view of the caller's values: the network only reads them.
  vin_Image in;
  in.refFromVec(fArea(), const_cast<ets_FloatVec&>(inA));
  vin_Image result(rArea(), 0.0f);
  fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), in, result);
  outA.size(result.sizeE, false);
  // An empty result may have no buffer, and memcpy must not get a null pointer even for zero
  // bytes.
  if (result.sizeE > 0) std::memcpy(outA.arrPtrE, result.arrPtrE, sizeof(float) * result.sizeE);
}

ebs_ObjectRef vin_Net::convertToInt8() const {
  throw ert_Error("%s:\nfunction is not available in %s",
                  "ebs_ObjectRef vin_Net::convertToInt8() const", pid().nameE);
}
