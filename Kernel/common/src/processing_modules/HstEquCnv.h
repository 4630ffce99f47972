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

  epi_HstEquCnv();
  epi_HstEquCnv(const epi_HstEquCnv& cnvA);
  explicit epi_HstEquCnv(const ebs_Object& objectA);
  ~epi_HstEquCnv() override {}

  // The module part, the six fields and the equaliser.
  epi_HstEquCnv& operator=(const epi_HstEquCnv& cnvA);
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

  void inProcess() const override;
};

class epi_HstEquCnvPtr : public epi_CnvPtr<epi_HstEquCnv, epi_HST_EQU_CNV_ID> {
 public:
  using epi_CnvPtr::epi_CnvPtr;
  using epi_CnvPtr::operator=;
};

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_HSTEQUCNV_H_
