/*
 * Takes similarity from the return value of disp and drops the displacement.
 */
#include "Kernel/common/src/VisualCue/DispSimRelator.h"

float evc_DispSimRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  ets_Float2DVec displacement;
  return disp(cue1A, cue2A, displacement);
}
