#ifndef KERNEL_COMMON_SRC_PREIMAGE_CLASSREGISTRY_H_
#define KERNEL_COMMON_SRC_PREIMAGE_CLASSREGISTRY_H_

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/ClassModule.h"

// The pre-image module's classes (vision branch, library 0x42D): id
// 0x42D000 + row. The scaled pre-image rows are names without a class.
#define VPI_CLASS_LIST(CLASS, ROW)                            \
  ROW(vpi_SCL_PRE_IMAGE_ID, vpi_SclPreImage, eim_PreImage)    \
  ROW(vpi_SCL_PRE_IMAGE_CREATOR_ID, vpi_SclPreImageCreator,   \
      eim_PreImageCreator)                                    \
  CLASS(vpi_JPV_PARAM_ID, vpi_JpvParam, ebs_Object)           \
  CLASS(vpi_JPV_ID, vpi_Jpv, ebs_Object)                      \
  CLASS(vpi_JPV_PRE_IMAGE_ID, vpi_JpvPreImage, eim_PreImage)  \
  CLASS(vpi_JPV_PRE_IMAGE_CREATOR_ID, vpi_JpvPreImageCreator, \
        eim_PreImageCreator)                                  \
  CLASS(vpi_PRE_IMAGE_TEST_ID, vpi_PreImageTest, ebs_Test)
EBS_DECLARE_CLASS_MODULE(vpi, 0x42D000, VPI_CLASS_LIST);

#endif  // KERNEL_COMMON_SRC_PREIMAGE_CLASSREGISTRY_H_
