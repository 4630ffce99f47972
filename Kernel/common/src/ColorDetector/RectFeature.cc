/*
 * Evaluates a cascade of rectangle atoms over an integral colour patch and handles its stored
 * form. Without a known deviation, the patch variance is taken from linE and sqrE, checked against
 * minVarianceE and turned into an integer norm; with one, the norm comes straight from invDevA.
 * Both ways end in staged(), which runs the base class loop on the linear table. invAreaE has to
 * match the patch size, because mean and variance are scaled by it.
 */
#include "Kernel/common/src/ColorDetector/RectFeature.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/ColorDetector/Functions.h"
#include "Kernel/common/src/ColorDetector/Patch.h"

namespace {

// A box sum of channel 0 of an integral colour patch.
uint32 box(const uint32* iiA, uint32 intWidthA, int32 wA, int32 hA) {
  // intWidthA already counts uint32 entries, so a row step needs no factor 4 as a column step
  // does. Unsigned wrap-around in the table cancels out while the box sum itself fits 32 bits.
  const int64 down = int64(hA) * intWidthA;
  return iiA[0] - iiA[4 * wA] - iiA[down] + iiA[4 * wA + down];
}

}  // namespace

esm_OutStream& vcf_RectData::write(esm_OutStream& outA) const {
  return writeAtom(outA, [this](esm_OutStream& outA) {
    outA.write("shape = ").write(static_cast<int32>(typeE >> 2));
    outA.write(" color = ").write(static_cast<int32>(typeE & 3));
  });
}

esm_InStream& vcf_RectData::read(esm_InStream& inA) {
  return readAtom(inA, [](esm_InStream& inA) {
    int32 shape = 0;
    int32 color = 0;
    esm_readField(inA, "shape", shape);
    esm_readField(inA, "color", color);
    // Inverse of write(): shape 3 and color 2 give 14, which splits back into 14 >> 2 = 3 and 14 &
    // 3 = 2.
    return static_cast<uint8>(static_cast<uint32>(shape) * 4 +
                              static_cast<uint32>(color));
  });
}

void vcf_RectFeature::transformAtom(vcf_RectData& atomA, Turn turnA) const {
  turnAtom(atomA, turnA);
}

float vcf_RectFeature::variance(const vcf_Patch& patchA) const {
  const uint32 iw = static_cast<uint32>(patchA.intWidthE);
  const float s =
      static_cast<float>(box(patchA.linE, iw, patchA.widthE, patchA.heightE));
  const float s2 =
      static_cast<float>(box(patchA.sqrE, iw, patchA.widthE, patchA.heightE));
  // Pixels 10 and 20 give s = 30, s2 = 500 and mean 15, hence a variance of 250 - 225 = 25.
  const float mean = s * invAreaE;
  return s2 * invAreaE - mean * mean;
}

namespace {

// A variance of 25 gives 16384 / 5 = 3276.8 before roundSat, the same as normOfInvDev(0.2).
int32 normOf(float varA) {
  return vcf_staged::roundSat(static_cast<float>(16384.0 / std::sqrt(
                                                     static_cast<double>(varA))));
}

int32 normOfInvDev(float invDevA) {
  return vcf_staged::roundSat(invDevA * 16384.0f);
}

}  // namespace

int32 vcf_RectFeature::staged(const vcf_Patch& patchA, int32 normA,
                              vcf_Opinion* opinionA) const {
  return stagedRect(patchA.linE, static_cast<uint32>(patchA.intWidthE), normA,
                    opinionA);
}

int32 vcf_RectFeature::evaluate(const vcf_Patch& patchA,
                                vcf_Opinion& opinionA) const {
  const float var = variance(patchA);
  // A refusal here sets only statusE; the stages have not run. A variance equal to the minimum
  // goes on.
  if (minVarianceE > var) {
    opinionA.statusE = -1;
    return -1;
  }
  return staged(patchA, normOf(var), &opinionA);
}

int32 vcf_RectFeature::evaluate(const vcf_Patch& patchA) const {
  const float var = variance(patchA);
  if (minVarianceE > var) return -1;
  return staged(patchA, normOf(var), nullptr);
}

// The variance is not computed, so minVarianceE refuses nothing here.
int32 vcf_RectFeature::evaluate(const vcf_Patch& patchA, float invDevA) const {
  return staged(patchA, normOfInvDev(invDevA), nullptr);
}

int32 vcf_RectFeature::evaluate(const vcf_Patch& patchA, float invDevA,
                                vcf_Opinion& opinionA) const {
  return staged(patchA, normOfInvDev(invDevA), &opinionA);
}

float vcf_RectFeature::activity(const vcf_Patch& patchA) const {
  // A flat patch is not refused: its variance is raised to the minimum, which limits the norm.
  const int32 norm = normOf(std::max(variance(patchA), minVarianceE));
  return activityRect(patchA.linE, static_cast<uint32>(patchA.intWidthE),
                      norm);
}

esm_OutStream& vcf_RectFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =    ", patchWidthE);
  esm_writeAligned(outA, "patch height =   ", patchHeightE);
  esm_writeAligned(outA, "inv area =       ", invAreaE);
  esm_writeAligned(outA, "min variance =   ", minVarianceE);
  writeStaged(outA,
              {"stage size arr = ", nullptr, "rej thr arr =    ", "fpr arr = ",
               "specs =   ", "active stages = "},
              nullptr);
  return outA;
}

esm_InStream& vcf_RectFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Read into a local, so an exception from a field leaves this object as it was. The fields must
  // come in the order of writeData().
  vcf_RectFeature read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "inv area", read.invAreaE);
  esm_readField(inA, "min variance", read.minVarianceE);
  readStaged(inA, read, nullptr);
  *this = read;
  checkIntegrity();
  return inA;
}
