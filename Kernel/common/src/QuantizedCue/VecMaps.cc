// The module's vector maps: the shared templates instantiated with its
// class ids.
#include "Kernel/common/src/NumericOperator/SpectralVecMaps.inc"
#include "Kernel/common/src/NumericOperator/VecMapTemplates.inc"
#include "Kernel/common/src/QuantizedCue/Fd2AbsVecMap.h"
#include "Kernel/common/src/QuantizedCue/PrjVecMap.h"
#include "Kernel/common/src/QuantizedCue/AddVecMap.h"
#include "Kernel/common/src/QuantizedCue/IdentityVecMap.h"
#include "Kernel/common/src/QuantizedCue/L2NormVecMap.h"
#include "Kernel/common/src/QuantizedCue/PairAvgVecMap.h"
#include "Kernel/common/src/QuantizedCue/ScaleVecMap.h"
#include "Kernel/common/src/QuantizedCue/SubVecMap.h"
#include "Kernel/common/src/QuantizedCue/VecMapArrChnVecMap.h"
#include "Kernel/common/src/QuantizedCue/VecMapPrlArrVecMap.h"

// Headers such as ScaleVecMap.h only declare their instance extern, so these lines must emit the
// member code; dropping one leaves users of that map with unresolved symbols.
template class vop_AddVecMapT<vqc_ADD_VEC_MAP_ID>;
template class vop_Fd2AbsVecMapT<vqc_FD2_ABS_VEC_MAP_ID>;
template class vop_PrjVecMapT<vqc_PRJ_VEC_MAP_ID>;
template class vop_IdentityVecMapT<vqc_IDENTITY_VEC_MAP_ID>;
template class vop_L2NormVecMapT<vqc_L2_NORM_VEC_MAP_ID>;
template class vop_PairAvgVecMapT<vqc_PAIR_AVG_VEC_MAP_ID>;
template class vop_ScaleVecMapT<vqc_SCALE_VEC_MAP_ID>;
// The arguments must repeat those of the header: with another flag this would be a different
// class, and the declared one would stay undefined.
template class vop_SubVecMapT<vqc_SUB_VEC_MAP_ID, true>;
template class vop_VecMapArrChnVecMapT<vqc_VEC_MAP_ARR_CHN_VEC_MAP_ID, false>;
template class vop_VecMapPrlArrVecMapT<vqc_VEC_MAP_PRL_ARR_VEC_MAP_ID>;
// Instantiating a map does not explicitly instantiate other class templates, so the member list of
// each of the two container maps needs its own line.
template class vop_VecMapList<vqc_VecMapArrChnVecMap, vqc_VEC_MAP_ARR_CHN_VEC_MAP_ID>;
template class vop_VecMapList<vqc_VecMapPrlArrVecMap, vqc_VEC_MAP_PRL_ARR_VEC_MAP_ID>;
