#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_ALTCNV_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_ALTCNV_H_

#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Brings carrier objects into a common frame. From the source reference in
// the carrier (an image info, an image, a point cluster or a spatial graph)
// and the destination reference the module holds (a rectangle, a spatial
// graph or a point cluster) it fits a transform of altTypeE, wraps it
// between the optional pre and post transforms (x -> post(fit(pre(x)))),
// stores it under effAltIdE (epi_UNUSED: not stored) and converts each listed
// object into the paired id: images are warped into widthE x heightE, graphs,
// clusters and image infos are moved. Without a source reference or a
// destination the fit is the identity.
class epi_AltCnv : public ebs_Stored<epi_AltCnv, epi_ALT_CNV_ID, epi_Module> {
 public:
  static const int32 kVersion = 100;

  epi_DCRID srcRefObjIdE;
  ebs_ObjectFRef dstRefObjRefE;
  ebs_BitField groupBfE;
  ets_AltType altTypeE;
  ebs_ObjectRef preAltRefE;
  ebs_ObjectRef postAltRefE;
  epi_DCRID effAltIdE;
  // Parallel lists: srcIdArrE[i] is converted into dstIdArrE[i].
  ebs_IntArr srcIdArrE;
  ebs_IntArr dstIdArrE;
  int32 widthE;
  int32 heightE;

  // Copies take the module part and every field (the references clone
  // their objects).
  EPI_CONVERTER_MEMBERS(epi_AltCnv);
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
  void collectivate() override;
  // The module's free, then the references and both lists emptied.
  void free() override;

  // Appends the pair (source id, destination id).
  void add(uint32 srcIdA, uint32 dstIdA);
};

using epi_AltCnvPtr = epi_CnvPtr<epi_AltCnv, epi_ALT_CNV_ID>;

// The elements of aA that bA contains, in aA's order (duplicates of aA
// stay).
ebs_IntArr epi_intersection(const ebs_IntArr& aA, const ebs_IntArr& bA);

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_ALTCNV_H_
