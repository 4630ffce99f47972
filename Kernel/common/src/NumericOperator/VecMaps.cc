// The module's vector maps: the shared templates instantiated with its
// class ids, and the polynomial expansions.
#include "Kernel/common/src/NumericOperator/AddVecMap.h"
#include "Kernel/common/src/NumericOperator/ExpansionVecMaps.h"
#include "Kernel/common/src/NumericOperator/IdentityVecMap.h"
#include "Kernel/common/src/NumericOperator/L2NormVecMap.h"
#include "Kernel/common/src/NumericOperator/PairAvgVecMap.h"
#include "Kernel/common/src/NumericOperator/ScaleVecMap.h"
#include "Kernel/common/src/NumericOperator/SubVecMap.h"
#include "Kernel/common/src/NumericOperator/VecMapArrChnVecMap.h"
#include "Kernel/common/src/NumericOperator/VecMapPrlArrVecMap.h"
#include "Kernel/common/src/NumericOperator/VecMapTemplates.inc"
#include "Kernel/common/src/NumericOperator/Fd2AbsVecMap.h"
#include "Kernel/common/src/NumericOperator/PrjVecMap.h"
#include "Kernel/common/src/NumericOperator/SpectralVecMaps.inc"

// These lines supply the code that the headers' extern declarations promise, so the template
// arguments must match theirs exactly. Without its line here, a map's users would fail to link.
template class vop_AddVecMapT<vop_ADD_VEC_MAP_ID>;
template class vop_Fd2AbsVecMapT<vop_FD2_ABS_VEC_MAP_ID>;
template class vop_PrjVecMapT<vop_PRJ_VEC_MAP_ID>;
template class vop_IdentityVecMapT<vop_IDENTITY_VEC_MAP_ID>;
template class vop_L2NormVecMapT<vop_L2_NORM_VEC_MAP_ID>;
template class vop_PairAvgVecMapT<vop_PAIR_AVG_VEC_MAP_ID>;
template class vop_ScaleVecMapT<vop_SCALE_VEC_MAP_ID>;
template class vop_SubVecMapT<vop_SUB_VEC_MAP_ID, false>;
template class vop_VecMapArrChnVecMapT<vop_VEC_MAP_ARR_CHN_VEC_MAP_ID, true>;
template class vop_VecMapPrlArrVecMapT<vop_VEC_MAP_PRL_ARR_VEC_MAP_ID>;

// Counts the products of up to MaxDegreeA inputs, the constant 1 included: two inputs give 3 * 4 /
// 2 = 6 values for degree 2 and 3 * 4 * 5 / 6 = 10 for degree 3. map fills exactly this many.
template <uint32 IdA, int MaxDegreeA>
int64 vop_ExpansionVecMapT<IdA, MaxDegreeA>::outputSize(int64 nA) {
  return MaxDegreeA == 2 ? (nA + 1) * (nA + 2) / 2
                         : (nA + 1) * (nA + 2) * (nA + 3) / 6;
}

template <uint32 IdA, int MaxDegreeA>
void vop_ExpansionVecMapT<IdA, MaxDegreeA>::map(const ets_FloatVec& inA,
                                                ets_FloatVec& outA) const {
  const int32 n = inA.size();
  const int64 count = outputSize(n);
  if (count > 0x7FFFFFFF) {
    throw ert_Error(
        (std::string(vop_vec_maps::kMapForm) +
         "%i inputs expand to %lld values, more than an array holds")
            .c_str(),
        this->className(), n, static_cast<long long>(count));
  }
  // In place, the input is read from a copy; otherwise the products go
  // straight into outA (no second buffer of the possibly large output).
  ets_FloatVec copy;
  if (&outA == &inA) copy = inA;
  const ets_FloatVec& in = &outA == &inA ? copy : inA;
  // Resizing comes after the copy above, since in place it would change the input's own size and
  // storage.
  outA.size(int32(count), false);
  const float* x = in.arrPtrE;
  float* o = outA.arrPtrE;
  int64 k0 = 0;
  o[k0++] = 1.0f;
  // The indices run j <= k <= l, so each product appears once. Inputs a, b give 1, a, a*a, b*a, b,
  // b*b for degree 2; degree 3 puts the triple products of a pair right behind that pair. Stored
  // coefficients depend on this order.
  for (int32 j = 0; j < n; ++j) {
    o[k0++] = x[j];
    for (int32 k = j; k < n; ++k) {
      const float e = x[k] * x[j];
      o[k0++] = e;
      if (MaxDegreeA == 3) {
        for (int32 l = k; l < n; ++l) o[k0++] = x[l] * e;
      }
    }
  }
}

// The degree is part of the class, so the header is the whole stored form.
template <uint32 IdA, int MaxDegreeA>
esm_OutStream& vop_ExpansionVecMapT<IdA, MaxDegreeA>::writeData(
    esm_OutStream& outA) const {
  ebs_version(outA, this->pid(), 100, true);
  return outA;
}

template <uint32 IdA, int MaxDegreeA>
esm_InStream& vop_ExpansionVecMapT<IdA, MaxDegreeA>::readData(esm_InStream& inA) {
  ebs_version(inA, this->pid(), 100, true);
  return inA;
}

// These stand below the member definitions because an explicit instantiation covers only members
// already defined at that point.
template class vop_ExpansionVecMapT<vop_SQU_VEC_MAP_ID, 2>;
template class vop_ExpansionVecMapT<vop_CUB_VEC_MAP_ID, 3>;
// Explicitly instantiating a derived class does not do the same for its base, so the list base
// gets its own lines.
template class vop_VecMapList<vop_VecMapArrChnVecMap, vop_VEC_MAP_ARR_CHN_VEC_MAP_ID>;
template class vop_VecMapList<vop_VecMapPrlArrVecMap, vop_VEC_MAP_PRL_ARR_VEC_MAP_ID>;
