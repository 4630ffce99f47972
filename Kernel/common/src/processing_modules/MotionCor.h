#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_MOTIONCOR_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_MOTIONCOR_H_

#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"
#include "Kernel/common/src/processing_modules/Module.h"
#include "Kernel/common/src/processing_modules/MotionCorState.h"

// Wraps a tracking module with a motion prediction: each frame the graph's
// nodes move by their momentum (optionally scaled by the ratio of the last
// two frame intervals), the tracking module refines them, and the damped
// difference between tracked and incoming positions becomes the new
// momentum, optionally replaced by one collective motion field (mean shift
// plus a least-squares linear motion in the image plane). The tracked
// graph's box and polygon go into the image info.
class epi_MotionCor
    : public ebs_Stored<epi_MotionCor, epi_MOTION_COR_ID, epi_Module> {
 public:
  static const int32 kVersion = 203;

  epi_DCRID inImageInfoIdE;
  epi_DCRID outImageInfoIdE;
  epi_DCRID inGraphIdE;
  epi_DCRID outGraphIdE;
  float factorE;
  ebs_BitField selectGroupBfE;
  bool useTimeStampsE;
  bool estCollectiveMotionE;
  ebs_ObjectFRef processModuleRefE;
  // Not stored with the module; not copied.
  mutable epi_MotionCorState stateE;

  EPI_CONVERTER_MEMBERS(epi_MotionCor);

  bool operator==(const ebs_Object& objectA) const override;
  void reset() const override;
  void collectivate() override;
  void free() override;

 private:
  void checkDCR() const;
  void applyMomenta() const;
  void updateMomenta() const;
  void estCollectiveMomentum() const;
  void finishDCR() const;
};

using epi_MotionCorPtr = epi_CnvPtr<epi_MotionCor, epi_MOTION_COR_ID>;

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_MOTIONCOR_H_
