/*
 * Evaluates a staged cascade of rectangle atoms on one patch and reads and writes its stored form.
 * The evaluate forms that take just a patch derive its variance from the integral tables, turn
 * away low contrast, and pass an integer inverse deviation to the shared stagedRect; the forms
 * with invDevA convert the caller's value instead. Both conversions use the same 2^-14 scale, so
 * atoms see one kind of norm. Reading fills a separate cascade and checks it before it replaces
 * the current one.
 */
#include "Kernel/common/src/LocalFeature/CompactRectFeature.h"

#include <cmath>

esm_OutStream& vlf_CompactRectData::write(esm_OutStream& outA) const {
  // The common atom writer calls back for the one field that belongs to this kind of atom, its
  // type.
  return writeAtom(outA, [this](esm_OutStream& outA) {
    outA.write("type = ").write(typeE);
  });
}

esm_InStream& vlf_CompactRectData::read(esm_InStream& inA) {
  // The counterpart of write: the field name must stay the same in both, and the type goes back to
  // the common reader.
  return readAtom(inA, [](esm_InStream& inA) {
    uint8 type = 0;
    esm_readField(inA, "type", type);
    return type;
  });
}

void vlf_CompactRectFeature::transformAtom(vlf_CompactRectData& atomA,
                                           Turn turnA) const {
  turnAtom(atomA, turnA);
}

// The atoms are checked first, so a cascade with several defects reports the atom. readData relies
// on this check before it takes over what it has read.
void vlf_CompactRectFeature::checkIntegrity() const {
  for (const vlf_CompactRectData& atom : atomArrE) {
    atom.checkIntegrity(patchWidthE, patchHeightE);
  }
  if (activeStagesE > stages()) {
    throw ert_Error("%s:\nactiveStagesE > stageSizeArrE.size()",
                    "void vlf_CompactRectFeature::checkIntegrity() const");
  }
}

namespace {

// The inverse standard deviation in units of 2^-14. A variance that is not
// positive (or no number) has none: 0, never a division by zero or a
// conversion of infinity.
int32 normOf(float varianceA) {
  if (!(varianceA > 0)) return 0;
  // A variance of 4 has deviation 2 and gives 16384 / 2 = 8192.
  return vde_staged::roundSat(static_cast<float>(
      16384.0 / std::sqrt(static_cast<double>(varianceA))));
}

int32 normOfInvDev(float invDevA) {
  // Same scale as normOf: an inverse deviation of 0.5 also gives 8192.
  return vde_staged::roundSat(invDevA * 16384.0f);
}

}  // namespace

float vlf_CompactRectFeature::variance(const vlf_Patch& patchA) const {
  // Distance from the top to the bottom corners in table entries, computed in 64 bits.
  const int64 down = int64(patchA.heightE) * patchA.intWidthE;
  const uint32* t = patchA.sumE;
  const uint32* q = patchA.sqSumE;
  const int32 w = patchA.widthE;
  // The window sum from its four corners. The tables are unsigned, so entries that have wrapped
  // still give the right difference as long as the window's own sum fits 32 bits.
  const float s = static_cast<float>(t[0] + t[w + down] - t[w] - t[down]);
  const float s2 = static_cast<float>(q[0] + q[w + down] - q[w] - q[down]);
  const float mean = s * invAreaE;
  // Mean square minus squared mean. For pixels 10, 10, 20, 20 and inverse area 0.25: 1000 * 0.25 -
  // 15 * 15 = 25, plus the ground variance. Float rounding can leave a flat patch slightly below
  // 0, which normOf turns into norm 0.
  return (s2 * invAreaE + groundVarianceE) - mean * mean;
}

int32 vlf_CompactRectFeature::evaluate(const vlf_Patch& patchA,
                                       vlf_Opinion& opinionA) const {
  const float var = variance(patchA);
  // A variance equal to the minimum passes. On rejection just the status is written; the activity
  // and the stage counters in the opinion stay as they were.
  if (minVarianceE > var) {
    opinionA.statusE = -1;
    return -1;
  }
  return stagedRect(patchA.sumE, static_cast<uint32>(patchA.intWidthE),
                    normOf(var), &opinionA);
}

int32 vlf_CompactRectFeature::evaluate(const vlf_Patch& patchA) const {
  const float var = variance(patchA);
  if (minVarianceE > var) return -1;
  return stagedRect(patchA.sumE, static_cast<uint32>(patchA.intWidthE),
                    normOf(var), nullptr);
}

// The caller supplies the inverse deviation, so neither the variance nor the minimum variance is
// looked at.
int32 vlf_CompactRectFeature::evaluate(const vlf_Patch& patchA,
                                       float invDevA) const {
  return stagedRect(patchA.sumE, static_cast<uint32>(patchA.intWidthE),
                    normOfInvDev(invDevA), nullptr);
}

int32 vlf_CompactRectFeature::evaluate(const vlf_Patch& patchA, float invDevA,
                                       vlf_Opinion& opinionA) const {
  return stagedRect(patchA.sumE, static_cast<uint32>(patchA.intWidthE),
                    normOfInvDev(invDevA), &opinionA);
}

float vlf_CompactRectFeature::activity(const vlf_Patch& patchA) const {
  float var = variance(patchA);
  // Low contrast is not rejected here; raising the variance to the minimum limits the norm, so a
  // patch that evaluate turns away still gets an activity.
  if (var < minVarianceE) var = minVarianceE;
  return activityRect(patchA.sumE, static_cast<uint32>(patchA.intWidthE),
                      normOf(var));
}

esm_OutStream& vlf_CompactRectFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =     ", patchWidthE);
  esm_writeAligned(outA, "patch height =    ", patchHeightE);
  esm_writeAligned(outA, "inv area =        ", invAreaE);
  esm_writeAligned(outA, "ground variance = ", groundVarianceE);
  esm_writeAligned(outA, "min variance =    ", minVarianceE);
  writeStaged(outA,
              {"stage size arr =  ", nullptr, "rej thr arr =     ",
               "fpr arr = ", "specs =   ", "active stages = "},
              nullptr);
  return outA;
}

esm_InStream& vlf_CompactRectFeature::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  vlf_CompactRectFeature read;
  // Stored form 1.00 lacks this field, so the object's present value is carried over for it.
  read.groundVarianceE = groundVarianceE;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "inv area", read.invAreaE);
  if (version >= 101) esm_readField(inA, "ground variance", read.groundVarianceE);
  esm_readField(inA, "min variance", read.minVarianceE);
  readStaged(inA, read, nullptr);
  // Throws before the assignment below, so a refused cascade leaves this object unchanged.
  read.checkIntegrity();
  *this = read;
  return inA;
}
