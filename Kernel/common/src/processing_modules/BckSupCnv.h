#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_BCKSUPCNV_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_BCKSUPCNV_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/ToneDownBckSpp.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Tones the carrier's image down outside the kept region (the image info's
// bounding box or polygon, or a part of the whole image) and records the
// step in the output image info. With any action type but epi_ENFORCE an
// image whose info already records it is skipped. Without an image info
// (epi_UNUSED ids) the steps that read or write one are skipped: no copy, no
// skip test, no flag, and no toning for the sections that the info gives.
class epi_BckSupCnv
    : public ebs_Stored<epi_BckSupCnv, epi_BCK_SUP_CNV_ID, epi_Module> {
 public:
  static const int32 kVersion = 200;

  epi_ActionType actionTypeE;
  epi_ImageSectionType imageSectionTypeE;
  // Relative to the chosen box (bounding box and whole image only).
  ets_FloatRect subBoundingBoxE;
  eim_ToneDownBckSpp backgroundSuppressionE;
  epi_DCRID inImageIdE;
  epi_DCRID inImageInfoIdE;
  epi_DCRID outImageIdE;
  epi_DCRID outImageInfoIdE;

  // Copies take the module part and every field.
  EPI_CONVERTER_MEMBERS(epi_BckSupCnv);
};

using epi_BckSupCnvPtr = epi_CnvPtr<epi_BckSupCnv, epi_BCK_SUP_CNV_ID>;

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_BCKSUPCNV_H_
