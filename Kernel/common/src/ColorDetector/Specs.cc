/*
 * Writes and reads the pose record with its colour format; a read fills a local record that
 * replaces the target last.
 */
#include "Kernel/common/src/ColorDetector/Specs.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

esm_OutStream& vcf_Specs::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  writeFields(outA);
  esm_writeAligned(outA, "color format = ", colorFormatE);
  return outA;
}

esm_InStream& vcf_Specs::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vcf_Specs read;
  read.readFields(inA);
  if (inA.text()) {
    inA.check("color format =");
    // A format name is accepted in text only; anything else is read as a number, the form
    // writeData uses.
    if (inA.take("vcf_YRGB")) {
      read.colorFormatE = vcf_YRGB;
    } else if (inA.take("vcf_YUV0")) {
      read.colorFormatE = vcf_YUV0;
    } else {
      inA.read(read.colorFormatE);
    }
  } else {
    inA.read(read.colorFormatE);
  }
  *this = read;
  return inA;
}
