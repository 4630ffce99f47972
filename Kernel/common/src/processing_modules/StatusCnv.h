#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_STATUSCNV_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_STATUSCNV_H_

#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Rewrites the status word of the passing carrier: new = (old & statusAndE)
// ^ statusXorE, so a chain can set, clear or toggle flags such as the ready
// bit 31. Objects are not touched.
class epi_StatusCnv
    : public ebs_Stored<epi_StatusCnv, epi_STATUS_CNV_ID, epi_Module> {
 public:
  static const int32 kVersion = 200;

  ebs_BitField statusAndE;
  ebs_BitField statusXorE;

  // Copies take the two masks only (a copy has a default module part, an
  // assigned converter keeps its own id, flag and carrier).
  EPI_CONVERTER_MEMBERS(epi_StatusCnv);
};

using epi_StatusCnvPtr = epi_CnvPtr<epi_StatusCnv, epi_STATUS_CNV_ID>;

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_STATUSCNV_H_
