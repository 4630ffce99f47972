/*
 * Answers a one-argument call by creating an image of the input's class and passing it to
 * process(in, out).
 */
#include "Kernel/common/src/Image/ImageTrafo.h"

bool eim_ImageTrafo::supports(const ebs_ClassId&, const ebs_ClassId&) const {
  return false;
}

ebs_ObjectRef eim_ImageTrafo::process(const eim_Image& inA) const {
  ebs_ObjectRef out(inA.pid());
  process(inA, static_cast<eim_Image&>(out.object(ebs_classOf<eim_IMAGE_ID>())));
  return out;
}
