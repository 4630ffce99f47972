#include "Kernel/common/src/Tensor/CompactAlt.h"

#include "Kernel/common/src/Basic/Version.h"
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

ets_CompactAlt& ets_CompactAlt::operator=(const ets_CompactAlt& aA) {
  if (&aA == this) return *this;
  ets_VectorMap::operator=(static_cast<const ets_VectorMap&>(aA));
  matE = aA.matE;
  vecE = aA.vecE;
  return *this;
}

const ebs_ClassId& ets_CompactAlt::pid() const {
  return ets_classIdArrG[ets_COMPACT_ALT_ID & 0xfff];
}

ets_CompactAlt& ets_CompactAlt::init(const ets_FloatVec& vecA,
                                     const ets_CompactAlt& aA) {
  if (&aA != this) matE = aA.matE;
  vecE = vecA;
  return *this;
}

void ets_CompactAlt::create(const ets_FloatAlt& aA, int32 bitsA) {
  matE.create(aA.matE, bitsA);
  vecE = aA.vecE;
}

void ets_CompactAlt::create(const ets_SparseAlt& aA, int32 bitsA) {
  matE.create(aA.matE, bitsA);
  vecE = aA.vecE;
}

void ets_CompactAlt::exportIt(ets_FloatAlt& aA) const {
  aA.vecE = vecE;
  matE.exportIt(aA.matE);
}

ets_FloatVec ets_CompactAlt::operator*(const ets_FloatVec& xA) const {
  return vecE + matE.map(xA);
}

esm_OutStream& ets_CompactAlt::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), 100, true);
  if (outA.text()) outA.write("mat = ");
  matE.write(outA);
  if (outA.text()) outA.write("\nvec = ");
  vecE.write(outA);
  if (outA.text()) outA.write('\n');
  return outA;
}

esm_InStream& ets_CompactAlt::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_version(inA, pid(), 100, true);
  ets_CompactMat mat;
  ets_FloatVec vec;
  if (inA.text()) inA.check("mat =");
  mat.read(inA);
  if (inA.text()) inA.check("vec =");
  vec.read(inA);
  matE = mat;
  vecE = vec;
  return inA;
}
