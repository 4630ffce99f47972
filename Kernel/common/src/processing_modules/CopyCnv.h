#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_COPYCNV_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_COPYCNV_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Runtime/TmplList.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Rearranges a carrier's objects by a list of actions, in order: a copy
// (an independent deep copy under the destination id), a reference (both
// ids name one object) or, with destination epi_UNUSED, a removal. Each
// action is an ebs_IntArr (kind, source id, destination id); elements after
// the third are carried but not used, and every kind but epi_COPY acts as a
// reference. Stored as one text line an action:
//   "copy      epi_MAIN_BYTE_IMAGE\tto epi_TEMP_IMAGE"
//   "reference <source>\tto <destination>"
//   "remove    <source>"
// and read back from any line of those words ("to" may be left out).
class epi_CopyCnv : public ebs_Stored<epi_CopyCnv, epi_COPY_CNV_ID, epi_Module> {
 public:
  static const int32 kVersion = 200;

  ert_TmplList<ebs_IntArr> actionListE;

  // Copies take the action list only (a copy has a default module part, an
  // assigned converter keeps its own). Reading replaces the actions present.
  EPI_CONVERTER_MEMBERS(epi_CopyCnv);
  // The module's free, then no actions.
  void free() override;

  // Appends the action of the line.
  void add(const ebs_String& lineA);
  // Removes every action equal to actionA.
  void remove(const ebs_IntArr& actionA);
  ebs_String convert(const ebs_IntArr& actionA) const;
  ebs_IntArr convert(const ebs_String& lineA) const;
};

using epi_CopyCnvPtr = epi_CnvPtr<epi_CopyCnv, epi_COPY_CNV_ID>;

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_COPYCNV_H_
