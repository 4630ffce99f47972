#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_MOTIONCORSTATE_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_MOTIONCORSTATE_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/processing_modules/Types.h"

// What motion correction keeps between the frames of one sequence: the
// frame count (up to 3), the last three acquisition times, the graph as the
// current frame brought it and the per-node momenta. The previous positions
// are working data, refilled from the graph when read.
class epi_MotionCorState
    : public ebs_Stored<epi_MotionCorState, epi_MOTION_COR_STATE_ID> {
 public:
  static const int32 kVersion = 100;

  int32 seqCountE = 0;
  double timeE = 0;
  double timeQE = 0;
  double timeRE = 0;
  egp_SpatialGraph inSpatialGraphE;
  ets_Float3DVecArr momentumArrE;
  ets_Float3DVecArr prevPosArrE;

  epi_MotionCorState() {}
  epi_MotionCorState(const epi_MotionCorState& stateA) : epi_MotionCorState() {
    operator=(stateA);
  }
  explicit epi_MotionCorState(const ebs_Object& objectA) : epi_MotionCorState() {
    operator=(objectA);
  }
  ~epi_MotionCorState() override {}
  epi_MotionCorState& operator=(const epi_MotionCorState& stateA);
  using ebs_Stored::operator=;

  // A new sequence: count and times back to 0; graph and arrays stay.
  void reset();
  void free() override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_MOTIONCORSTATE_H_
