#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/GaborCue/ClassRegistry.h"

// A bank read from text recomputes its sorted flag, which a default (empty,
// unsorted) bank does not keep, nor do the transforms and records holding
// one; spatial kernels and transforms and the frequency transforms are
// rebuilt from banks, never stored. Their own tests cover these forms.
EBS_CLASS_MODULE_TEST_EXCEPT(GaborCue, egc_classModuleG,
                             {egc_GABOR_PARAM_ID, esm_IO_ASCII},
                             {egc_SPC_KERNEL_ID, esm_IO_ASCII},
                             {egc_SPC_KERNEL_ID, esm_IO_BINARY},
                             {egc_SPC_TRAFO_ID, esm_IO_ASCII},
                             {egc_SPC_TRAFO_ID, esm_IO_BINARY},
                             {egc_FRQ_TRAFO_ID, esm_IO_ASCII},
                             {egc_FRQ_TRAFO_ID, esm_IO_BINARY},
                             {egc_APH_SPC_TRF_ID, esm_IO_ASCII},
                             {egc_APH_HOM_TRF_ID, esm_IO_ASCII},
                             {egc_ABS_HOM_TRF_ID, esm_IO_ASCII},
                             {egc_APH_PYR_TRF_ID, esm_IO_ASCII},
                             {egc_ABS_PYR_TRF_ID, esm_IO_ASCII},
                             {egc_TRAIN_DATA_PARAM_ID, esm_IO_ASCII},
                             {egc_NET_GRAPH_TRAIN_PARAM_ID, esm_IO_ASCII});
