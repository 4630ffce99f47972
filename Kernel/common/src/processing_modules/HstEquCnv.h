#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_HSTEQUCNV_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_HSTEQUCNV_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/HistEqualization.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Equalises the grey-value histogram of the carrier's byte image: the
// histogram is counted over the image info's bounding box or polygon, or the
// whole image, and the mapping applies to every pixel. The step is recorded
// in the output image info; with any action type but epi_ENFORCE an image
// whose info already records it is skipped.
class epi_HstEquCnv
    : public ebs_Stored<epi_HstEquCnv, epi_HST_EQU_CNV_ID, epi_Module> {
 public:
  static const int32 kVersion = 200;

  epi_ActionType actionTypeE;
  epi_ImageSectionType imageSectionTypeE;
  epi_DCRID inImageIdE;
  epi_DCRID inImageInfoIdE;
  epi_DCRID outImageIdE;
  epi_DCRID outImageInfoIdE;
  eim_HistEqualization histEqualizationE;

  // Copies take the module part, the six fields and the equaliser.
  EPI_CONVERTER_MEMBERS(epi_HstEquCnv);
};

using epi_HstEquCnvPtr = epi_CnvPtr<epi_HstEquCnv, epi_HST_EQU_CNV_ID>;

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_HSTEQUCNV_H_
