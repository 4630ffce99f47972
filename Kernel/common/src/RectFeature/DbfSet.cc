/*
 * Instantiates the shared comparison-set code for the plain weighted vote.
 */
#include "Kernel/common/src/RectFeature/DbfSet.h"

#include "Kernel/common/src/RectFeature/DbfSet.inc"

template class erf_DbfT<erf_DbfSet, erf_DBF_SET_ID>;
