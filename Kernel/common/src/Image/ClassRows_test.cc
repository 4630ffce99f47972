#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Image/ClassRegistry.h"

// Image metadata keeps its acquisition time to the millisecond in text; a
// pyramid has no stored form (its levels are always computed); stereo pairs
// and separable convolutions refuse to be compared. Their own tests cover
// their stored forms.
EBS_CLASS_MODULE_TEST_EXCEPT(Image, eim_classModuleG,
                             {eim_IMAGE_INFO_ID, esm_IO_ASCII},
                             {eim_PYRAMIDAL_IMAGE_ID, esm_IO_ASCII},
                             {eim_PYRAMIDAL_IMAGE_ID, esm_IO_BINARY},
                             {eim_STEREO_IMAGE_ID, esm_IO_ASCII},
                             {eim_STEREO_IMAGE_ID, esm_IO_BINARY},
                             {eim_SEP2D_CONVOLUTION_ID, esm_IO_ASCII},
                             {eim_SEP2D_CONVOLUTION_ID, esm_IO_BINARY});
