/*
 * Supplies the parts of a staged cascade that are specific to quad atoms: the bounds and channel
 * check, the activity of one atom on the integral colour tables, and the stored form. Walking the
 * stages and adding up the activities is left to the inherited float routines, which evaluate and
 * activity call.
 */
#include "Kernel/common/src/ColorDetector/QuadFeature.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/ColorDetector/Functions.h"
#include "Kernel/common/src/ColorDetector/Patch.h"

bool vcf_QuadData::inside(int32 patchWidthA, int32 patchHeightA) const {
  // The tables hold four channels: another one would read past them.
  if (colorE > 3) return false;
  return fits(patchWidthA, patchHeightA);
}

void vcf_QuadData::checkIntegrity(int32 patchWidthA,
                                  int32 patchHeightA) const {
  if (!inside(patchWidthA, patchHeightA)) {
    throw ert_Error(
        "void vcf_QuadData::checkIntegrity( int32 patchWidthA, int32 "
        "patchHeightA ) const:\nIntegrity test failed");
  }
}

// The fields are set first and checked afterwards, so after a false return the atom has already
// been changed.
bool vcf_QuadData::create(int32 patchWidthA, int32 patchHeightA, int32 xA,
                          int32 yA, int32 wA, int32 hA, uint16 sigA,
                          int32 colorA) {
  colorE = static_cast<uint8>(colorA);
  place(xA, yA, wA, hA, sigA);
  return inside(patchWidthA, patchHeightA);
}

void vcf_QuadData::writeExtra(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write("color = ").write(colorE);
    esm_endl(outA);
  } else {
    outA.write(colorE);
  }
}

void vcf_QuadFeature::transformAtom(vcf_QuadData& atomA, Turn turnA) const {
  turnAtom(atomA, turnA);
}

// The integral tables interleave four channels, and the stride counts table entries, not pixels:
// with stride 100, channel 2 at column 3 of row 1 is entry 100 + 4 * 3 + 2 = 114. The cascade's
// minimum variance applies to all its atoms.
float vcf_QuadFeature::atomActivity(const vcf_QuadData& atomA,
                                    const vcf_Patch& patchA) const {
  return atomA.activity(atomA.response(patchA.linE, patchA.sqrE,
                                       static_cast<uint32>(patchA.intWidthE),
                                       minVarianceE));
}

int32 vcf_QuadFeature::evaluate(const vcf_Patch& patchA,
                                vcf_Opinion& opinionA) const {
  return evaluateFloat(patchA, opinionA, nullptr);
}

float vcf_QuadFeature::activity(const vcf_Patch& patchA) const {
  return activityFloat(patchA);
}

esm_OutStream& vcf_QuadFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =    ", patchWidthE);
  esm_writeAligned(outA, "patch height =   ", patchHeightE);
  esm_writeAligned(outA, "min variance =   ", minVarianceE);
  writeStaged(outA,
              {"stage size arr = ", nullptr, "rej thr arr =    ",
               "fpr arr =        ", "specs =          ", "active stages = "},
              nullptr);
  return outA;
}

// The fields must be read in the order writeData puts them out. Everything goes into a temporary
// first, so an exception while parsing leaves this object as it was; the integrity check then runs
// on the contents taken over.
esm_InStream& vcf_QuadFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vcf_QuadFeature read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "min variance", read.minVarianceE);
  readStaged(inA, read, nullptr);
  *this = read;
  checkIntegrity();
  return inA;
}
