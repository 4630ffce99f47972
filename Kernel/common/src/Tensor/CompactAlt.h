#ifndef KERNEL_COMMON_SRC_TENSOR_COMPACTALT_H_
#define KERNEL_COMMON_SRC_TENSOR_COMPACTALT_H_

#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/CompactMat.h"

// The affine map x -> vec + mat x with a compact linear part (class 4136).
// Stored form: class header, short version header 1.00, "mat = " and the
// matrix object, "vec = " and the translation object.
class ets_CompactAlt : public ets_VectorMap {
 public:
  ets_CompactMat matE;
  ets_FloatVec vecE;

  ets_CompactAlt() {}
  ets_CompactAlt(const ets_CompactAlt& aA) : ert_RefCounter(), ets_VectorMap() {
    operator=(aA);
  }
  explicit ets_CompactAlt(const ebs_Object& objectA) { operator=(objectA); }
  ets_CompactAlt(const ets_FloatAlt& aA, int32 bitsA) { create(aA, bitsA); }
  ets_CompactAlt(const ets_SparseAlt& aA, int32 bitsA) { create(aA, bitsA); }
  ~ets_CompactAlt() override {}

  void rawInit() {}

  // Only compact transforms are accepted; other classes throw ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::write;
  using ebs_Object::read;
  // Releases the matrix and the translation.
  void free() override {
    matE.free();
    vecE.deletePtrs();
  }
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override {
    operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  virtual ets_CompactAlt& operator=(const ets_CompactAlt& aA);
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override {
    outA = *this * inA;
  }

  // The translation vecA and aA's matrix.
  ets_CompactAlt& init(const ets_FloatVec& vecA, const ets_CompactAlt& aA);
  // aA's matrix quantised to bitsA bits and its translation; bad bits throw
  // ert_Error and change nothing.
  void create(const ets_FloatAlt& aA, int32 bitsA);
  void create(const ets_SparseAlt& aA, int32 bitsA);
  // aA's translation becomes vec, its matrix the decoded one.
  void exportIt(ets_FloatAlt& aA) const;
  // vec + mat x; the sizes follow the float vector sum.
  ets_FloatVec operator*(const ets_FloatVec& xA) const;
};

#endif  // KERNEL_COMMON_SRC_TENSOR_COMPACTALT_H_
