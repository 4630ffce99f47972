/*
 * Chains a scalar map with an optional scalar operator: the vector goes through the first stage
 * and the float it yields through the second. Both stages sit in untyped object references, so map
 * and readData check their kinds with heldAs, which throws under the signature its caller passes
 * in.
 */
#include "Kernel/common/src/NumericOperator/SclMapSclOpChnSclMap.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

namespace {

const char kChainMapSignature[] =
    "float vop_SclMapSclOpChnSclMap::map( const ets_FloatVec& vecA ) const";

// The object held by refA as T (id idA): null when empty, else checked.
template <class T>
const T* heldAs(const ebs_ObjectRef& refA, uint32 idA, const char* whatA,
                const char* signatureA) {
  if (refA.empty()) return nullptr;
  // The class id is tested before the cast, so an object with another id ends as null and reaches
  // the error below.
  const T* held =
      refA.get()->is(idA) ? dynamic_cast<const T*>(refA.get()) : nullptr;
  if (held == nullptr) {
    throw ert_Error("%s:\n%s (%s) is not %s", signatureA, whatA,
                    refA.get()->pid().nameE, ebs_classId(idA).nameE);
  }
  return held;
}

}  // namespace

vop_SclMapSclOpChnSclMap::vop_SclMapSclOpChnSclMap(
    const ets_ScalarMap& mapA, const ets_ScalarOperator& opA) {
  sclMapE = mapA;
  sclOpE = opA;
}

float vop_SclMapSclOpChnSclMap::map(const ets_FloatVec& vecA) const {
  const ets_ScalarMap* first = heldAs<ets_ScalarMap>(
      sclMapE, ets_SCALAR_MAP_ID, "scl map", kChainMapSignature);
  if (first == nullptr) {
    throw ert_Error("%s:\nscl map missing", kChainMapSignature);
  }
  const float r = first->map(vecA);
  // An empty operator is allowed and passes r through unchanged, while an empty map was refused
  // above.
  const ets_ScalarOperator* second = heldAs<ets_ScalarOperator>(
      sclOpE, ets_SCALAR_OPERATOR_ID, "scl op", kChainMapSignature);
  return second != nullptr ? second->map(r) : r;
}

esm_OutStream& vop_SclMapSclOpChnSclMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "scl map = ", sclMapE);
  esm_writeAligned(outA, "scl op =  ", sclOpE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vop_SclMapSclOpChnSclMap::readData(esm_InStream& inA) {
  static const char kSignature[] =
      "esm_InStream& vop_SclMapSclOpChnSclMap::read( esm_InStream& inA )";
  ebs_version(inA, pid(), 100, true);
  // Reading goes into a copy, so a stream error or a wrong kind throws before this object is
  // changed.
  vop_SclMapSclOpChnSclMap read = *this;
  esm_readKeyedBlock(inA, {esm_key("scl map", read.sclMapE),
                           esm_key("scl op", read.sclOpE)});
  // The results are dropped, as these calls serve only to throw on a wrong kind. Empty references
  // pass, so a missing map shows up first in map.
  heldAs<ets_ScalarMap>(read.sclMapE, ets_SCALAR_MAP_ID, "scl map", kSignature);
  heldAs<ets_ScalarOperator>(read.sclOpE, ets_SCALAR_OPERATOR_ID, "scl op",
                             kSignature);
  *this = read;
  return inA;
}
