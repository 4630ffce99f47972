#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_POSCORCNV_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_POSCORCNV_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Corrects the in-plane rotation of a face: the byte image is turned by the
// slant of the face graph about the graph's rounded centre, the graph is
// turned back by the same angle, so both stand upright and still match; the
// image info then takes the corrected graph's box, polygon and axes. With no
// slant, or a centre outside the image, the outputs are copies.
class epi_PosCorCnv
    : public ebs_Stored<epi_PosCorCnv, epi_POS_COR_CNV_ID, epi_Module> {
 public:
  static const int32 kVersion = 200;

  epi_DCRID inImageIdE;
  epi_DCRID inImageInfoIdE;
  epi_DCRID inSpatialGraphIdE;
  epi_DCRID outImageIdE;
  epi_DCRID outImageInfoIdE;
  epi_DCRID outSpatialGraphIdE;

  // Copies take the module part and the six ids.
  EPI_CONVERTER_MEMBERS(epi_PosCorCnv);
};

using epi_PosCorCnvPtr = epi_CnvPtr<epi_PosCorCnv, epi_POS_COR_CNV_ID>;

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_POSCORCNV_H_
