/*
 * Assigns and builds affine maps with a compact matrix. Only the matrix is quantised; the
 * translation is copied as it is.
 */
#include "Kernel/common/src/Tensor/CompactAlt.h"

#include "Kernel/common/src/Runtime/Error.h"

ebs_Object& ets_CompactAlt::operator=(const ebs_Object& objectA) {
  if (objectA.is(ets_COMPACT_ALT_ID)) {
    if (auto* a = dynamic_cast<const ets_CompactAlt*>(&objectA)) return operator=(*a);
  }
  throwCannotConvert(
      "ebs_Object& ets_CompactAlt::operator=( const ebs_Object& objectA ) : "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

ets_CompactAlt& ets_CompactAlt::init(const ets_FloatVec& vecA,
                                     const ets_CompactAlt& aA) {
  // With the own transform as source the matrix is already in place.
  if (&aA != this) matE = aA.matE;
  vecE = vecA;
  return *this;
}

void ets_CompactAlt::create(const ets_FloatAlt& aA, int32 bitsA) {
  // The matrix goes first: if it throws, the translation is still unchanged.
  matE.create(aA.matE, bitsA);
  vecE = aA.vecE;
}

void ets_CompactAlt::create(const ets_SparseAlt& aA, int32 bitsA) {
  matE.create(aA.matE, bitsA);
  vecE = aA.vecE;
}
