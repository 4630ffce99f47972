#ifndef KERNEL_COMMON_SRC_NUMERICOPERATOR_EXPANSIONVECMAPS_H_
#define KERNEL_COMMON_SRC_NUMERICOPERATOR_EXPANSIONVECMAPS_H_

#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/NumericOperator/VecMapTemplates.h"

// The polynomial expansions of a vector (x0 .. x(n-1)), products in single
// precision in the order given. Outputs longer than 2^31 - 1 elements are
// refused. Stored with a short version header 1.00 and no fields.
//
// Degree MaxDegreeA = 2: 1, then per j: x[j] and x[k] x[j] for k >= j;
// (n + 1)(n + 2) / 2 elements. Degree 3: 1, then per j: x[j], and per k >= j
// the product e = x[k] x[j] followed by x[l] e for l >= k; (n + 1)(n + 2)(n
// + 3) / 6 elements.
template <uint32 IdA, int MaxDegreeA>
class vop_ExpansionVecMapT
    : public vop_VecMapFrame<vop_ExpansionVecMapT<IdA, MaxDegreeA>, IdA> {
 public:
  vop_ExpansionVecMapT() {}
  vop_ExpansionVecMapT(const vop_ExpansionVecMapT&)
      : ert_RefCounter(), vop_VecMapFrame<vop_ExpansionVecMapT, IdA>() {}
  explicit vop_ExpansionVecMapT(const ebs_Object& objectA) { this->operator=(objectA); }
  using vop_VecMapFrame<vop_ExpansionVecMapT, IdA>::operator=;
  virtual vop_ExpansionVecMapT& operator=(const vop_ExpansionVecMapT&) { return *this; }
  // The output length for nA inputs, in 64 bits.
  static int64 outputSize(int64 nA);
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

using vop_SquVecMap = vop_ExpansionVecMapT<vop_SQU_VEC_MAP_ID, 2>;
using vop_CubVecMap = vop_ExpansionVecMapT<vop_CUB_VEC_MAP_ID, 3>;
extern template class vop_ExpansionVecMapT<vop_SQU_VEC_MAP_ID, 2>;
extern template class vop_ExpansionVecMapT<vop_CUB_VEC_MAP_ID, 3>;

#endif  // KERNEL_COMMON_SRC_NUMERICOPERATOR_EXPANSIONVECMAPS_H_
