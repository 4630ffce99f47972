#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_SPCGRPCNV_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_SPCGRPCNV_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Turns the carrier's graph into a graph of another node set: the
// similarity (scale, rotation, shift in x and y) that carries the input
// reference model onto the carrier's graph (node i onto node i) moves the
// output model, which then replaces the carrier's graph under its output id
// with the carrier graph's principal axes; the image info takes its box and
// polygon. Both models are file references, loaded on first use.
class epi_SpcGrpCnv
    : public ebs_Stored<epi_SpcGrpCnv, epi_SPC_GRP_CNV_ID, epi_Module> {
 public:
  static const int32 kVersion = 201;

  ebs_ObjectFRef outputGraphE;
  ebs_ObjectFRef inputReferenceGraphE;
  epi_DCRID inSpatialGraphIdE;
  epi_DCRID outSpatialGraphIdE;
  epi_DCRID outImageInfoIdE;

  // Copies take the module part, both references and the three ids.
  // Reading takes versions up to 2.01 (2.00 and older hold the models in
  // the older file-referenced form).
  EPI_CONVERTER_MEMBERS(epi_SpcGrpCnv);
  // Both references made to hold their graphs (output graph first), so that
  // writing stores the graphs rather than file names.
  void collectivate() override;
};

using epi_SpcGrpCnvPtr = epi_CnvPtr<epi_SpcGrpCnv, epi_SPC_GRP_CNV_ID>;

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_SPCGRPCNV_H_
