#ifndef KERNEL_COMMON_SRC_TENSOR_RUNALT_H_
#define KERNEL_COMMON_SRC_TENSOR_RUNALT_H_

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Map.h"

// The affine map x -> vec + mat x over a matrix that keeps one run per row
// (the sparse and the compact transforms). M maps float vectors and exports
// into a float matrix.
//
// Stored form (class IdA): class header, short version header 1.00, then
// "mat = " and the matrix object, "vec = " and the translation object, each
// followed by a newline; binary the two objects. A read that fails keeps the
// transform as it was.
template <class Self, class M, uint32 IdA>
class ets_RunAltT : public ets_VectorMap {
 public:
  M matE;
  ets_FloatVec vecE;

  void rawInit() {}
  const ebs_ClassId& pid() const override { return ebs_classOf<IdA>(); }
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ets_writeAltBody(outA, pid(), matE, vecE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    readChecked(inA);
    Self stored;
    ets_readAltBody(inA, pid(), stored.matE, stored.vecE);
    self() = stored;
    return inA;
  }
  using ebs_Object::write;
  using ebs_Object::read;
  // Releases the translation and the matrix.
  void free() override {
    vecE.deletePtrs();
    matE.free();
  }
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override {
    static_cast<ebs_Object&>(*this) = static_cast<const ebs_Object&>(mapA);
    return *this;
  }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override {
    outA = *this * inA;
  }
  // vec + mat x: the float vector sum, translation on the left.
  ets_FloatVec operator*(const ets_FloatVec& xA) const { return vecE + matE.map(xA); }
  // aA's translation becomes vec, its matrix the dense form of mat.
  void exportIt(ets_FloatAlt& aA) const {
    aA.vecE = vecE;
    matE.exportIt(aA.matE);
  }

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  // The typed assignment: nothing for the transform itself, else the vector
  // map's assignment, then the matrix and the translation.
  Self& assign(const Self& aA) {
    if (&aA == this) return self();
    ets_VectorMap::operator=(static_cast<const ets_VectorMap&>(aA));
    matE = aA.matE;
    vecE = aA.vecE;
    return self();
  }
};

#endif  // KERNEL_COMMON_SRC_TENSOR_RUNALT_H_
