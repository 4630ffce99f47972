/*
 * Reads a patch size from the short text pair or, when that is not found, from the labelled stored
 * form, and writes the labelled form.
 */
#include "Kernel/common/src/LocalFeature/PatchSize.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/ShortPair.h"

esm_InStream& vlf_PatchSize::read(esm_InStream& inA) {
  if (esm_readShortPair(inA, "(", ")", widthE, heightE)) return inA;
  return ebs_Stored::read(inA);
}

esm_OutStream& vlf_PatchSize::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "width =           ", widthE);
  esm_writeAligned(outA, "height =          ", heightE);
  return outA;
}

esm_InStream& vlf_PatchSize::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Locals take both values first, so a throw while reading the height leaves both members
  // unchanged.
  int32 width = 0;
  int32 height = 0;
  esm_readField(inA, "width", width);
  esm_readField(inA, "height", height);
  widthE = width;
  heightE = height;
  return inA;
}
