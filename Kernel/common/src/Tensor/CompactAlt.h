#ifndef KERNEL_COMMON_SRC_TENSOR_COMPACTALT_H_
#define KERNEL_COMMON_SRC_TENSOR_COMPACTALT_H_

#include "Kernel/common/src/Tensor/CompactMat.h"
#include "Kernel/common/src/Tensor/RunAlt.h"

// The affine map x -> vec + mat x with a compact linear part (class 4136).
class ets_CompactAlt
    : public ets_RunAltT<ets_CompactAlt, ets_CompactMat, ets_COMPACT_ALT_ID> {
 public:
  ets_CompactAlt() {}
  ets_CompactAlt(const ets_CompactAlt& aA) : ert_RefCounter(), ets_RunAltT() {
    operator=(aA);
  }
  explicit ets_CompactAlt(const ebs_Object& objectA) { operator=(objectA); }
  ets_CompactAlt(const ets_FloatAlt& aA, int32 bitsA) { create(aA, bitsA); }
  ets_CompactAlt(const ets_SparseAlt& aA, int32 bitsA) { create(aA, bitsA); }
  ~ets_CompactAlt() override {}

  // Only compact transforms are accepted; other classes throw ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ets_RunAltT::operator=;
  virtual ets_CompactAlt& operator=(const ets_CompactAlt& aA) { return assign(aA); }

  // The translation vecA and aA's matrix.
  ets_CompactAlt& init(const ets_FloatVec& vecA, const ets_CompactAlt& aA);
  // aA's matrix quantised to bitsA bits and its translation; bad bits throw
  // ert_Error and change nothing.
  void create(const ets_FloatAlt& aA, int32 bitsA);
  void create(const ets_SparseAlt& aA, int32 bitsA);
};

#endif  // KERNEL_COMMON_SRC_TENSOR_COMPACTALT_H_
