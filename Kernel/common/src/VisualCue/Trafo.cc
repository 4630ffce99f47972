/*
 * Joins a transform's two virtuals, cueImagePid and transform, into one allocating call.
 */
#include "Kernel/common/src/VisualCue/Trafo.h"

evc_CueImagePtr evc_Trafo::cueImagePtr(const eim_Image& imageA) const {
  evc_CueImagePtr cueImage(cueImagePid());
  transform(imageA, *cueImage);
  return cueImage;
}
