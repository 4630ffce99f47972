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

  epi_StatusCnv();
  // The masks only: a copy has a default module part.
  epi_StatusCnv(const epi_StatusCnv& cnvA);
  explicit epi_StatusCnv(const ebs_Object& objectA);
  ~epi_StatusCnv() override {}

  // The two masks; module id, flag and carrier stay.
  epi_StatusCnv& operator=(const epi_StatusCnv& cnvA);
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

  void inProcess() const override;
};

class epi_StatusCnvPtr : public epi_CnvPtr<epi_StatusCnv, epi_STATUS_CNV_ID> {
 public:
  using epi_CnvPtr::epi_CnvPtr;
  using epi_CnvPtr::operator=;
};

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_STATUSCNV_H_
