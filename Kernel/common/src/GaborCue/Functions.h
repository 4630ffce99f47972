#ifndef KERNEL_COMMON_SRC_GABORCUE_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_GABORCUE_FUNCTIONS_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Phase.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// Radians as 16-bit phase steps: rounded to the nearest step (ties to even)
// and wrapped; NaN and infinities give 0.
int16 egc_phaseSteps(double radiansA);

class egc_GaborParam;

// The transform that computes jets of class cueCidA (or one derived from
// it) with the bank: for magnitude jets a pyramid transform at precision 0
// (sub-pixel off) and 2 (on), the homogeneous one at 1, the spatial one
// otherwise; for magnitude-and-phase jets pyramid (0), homogeneous (1) or
// spatial. Other classes throw ert_Error.
ebs_ObjectPtr egc_createTrafo(const ebs_ClassId& cueCidA,
                              const egc_GaborParam& gaborParamA,
                              int32 precisionA);

// A position rounded to the nearest pixel (ties to even) and kept to its
// low 16 bits, signed; NaN and infinities give 0.
int32 egc_roundPosition(float vA);

// The displacement between the image points of two magnitude-and-phase jets
// over kernels 0 .. nA-1 (wave vectors kArrA, lengths kNormArrA, highest
// frequency first), estimated level by level from coarse to fine with each
// finer level's phases unwrapped around the coarser estimate. Writes it to
// dispA and returns sum |a||b| (1 - r^2 / 2) over the residual phases r.
// Fewer than two kernels give (0, 0) and 0.
float egc_disp(const ebs_AbsPhase* jetA, const ebs_AbsPhase* jetB,
               const ets_Float2DVec* kArrA, const float* kNormArrA, int32 nA,
               ets_Float2DVec& dispA);
// The same over kernels firstA .. firstA + countA - 1, normalised by the
// two jets' energies over that band (0 when either has none).
float egc_focusDisp(const ebs_AbsPhase* jetA, const ebs_AbsPhase* jetB,
                    const ets_Float2DVec* kArrA, const float* kNormArrA,
                    int32 firstA, int32 countA, ets_Float2DVec& dispA);

#endif  // KERNEL_COMMON_SRC_GABORCUE_FUNCTIONS_H_
