#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Image/ClassRegistry.h"

// Image metadata keeps its acquisition time to the millisecond in text.
EBS_CLASS_MODULE_TEST_EXCEPT(Image, eim_classModuleG,
                             {eim_IMAGE_INFO_ID, esm_IO_ASCII});
