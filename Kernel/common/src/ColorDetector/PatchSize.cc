/*
 * Reads and writes a patch size, accepting a bracketed pair as well as the stored form.
 */
#include "Kernel/common/src/ColorDetector/PatchSize.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/ShortPair.h"

esm_InStream& vcf_PatchSize::read(esm_InStream& inA) {
  // The fallback needs the stream still at the class header when no short pair was found.
  if (esm_readShortPair(inA, "(", ")", widthE, heightE)) return inA;
  return ebs_Stored::read(inA);
}

esm_OutStream& vcf_PatchSize::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "width =  ", widthE);
  esm_writeAligned(outA, "height = ", heightE);
  return outA;
}

esm_InStream& vcf_PatchSize::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // A failed field read leaves the old size in place.
  vcf_PatchSize read;
  esm_readField(inA, "width", read.widthE);
  esm_readField(inA, "height", read.heightE);
  *this = read;
  return inA;
}
