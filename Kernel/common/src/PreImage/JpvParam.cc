/*
 * Derives the codec's quantiser tables from a handful of parameters, and decides which blocks lie
 * outside the ellipse. createTbl, createInvTbl and check all go through stepOf, so the tables and
 * the validation cannot disagree. The ellipse is used by calling row once and then compare for the
 * columns of that row.
 */
#include "Kernel/common/src/PreImage/JpvParam.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// The step of coefficient iA before conversion; not-a-number and values
// beyond int32 give 0, which check() refuses.
int32 stepOf(const vpi_JpvParamBase& paramA, int32 iA) {
  // The defaults give 50 for the mean, 17 for index 1 and 14 * 7 + 10 = 108 for index 63.
  const float raw =
      iA == 0 ? paramA.floorE + paramA.baseE
              : float(iA / 8 + iA % 8) * paramA.factorE + paramA.floorE;
  const float step = std::rint(raw);
  // The negated test also catches not-a-number, for which both comparisons are false. The upper
  // bound is strict because 2^31 itself does not fit int32.
  if (!(step >= -2147483648.0f && step < 2147483648.0f)) return 0;
  return static_cast<int32>(step);
}

}  // namespace

vpi_JpvEllipse::vpi_JpvEllipse(int32 widthA, int32 heightA, int32 radiusA)
    : widthE(widthA) {
  // For 640 x 480 the aspect is 163840 / 480 = 341, truncated.
  aspectE = heightA > 0 ? (int64(widthA) * 256) / heightA : 0;
  // (radius * w * radius / 10000) * w, divided first as the codec always did.
  widthTermE = (Wide(radiusA) * widthA * radiusA) / 10000 * widthA;
}

void vpi_JpvEllipse::row(int64 dyA) {
  // In that image dy = 240 scales to 320, leaving a bound of 409600 - 102400 = 307200. Far rows
  // get a negative bound, so every column there is outside.
  const Wide t = (Wide(dyA) * aspectE + 128) >> 8;
  boundE = widthTermE - t * t;
}

int32 vpi_JpvEllipse::compare(int64 dxA) const {
  const Wide d2 = Wide(dxA) * dxA;
  return d2 < boundE ? -1 : d2 > boundE ? 1 : 0;
}

void vpi_JpvParamBase::createTbl(ebs_IntArr& tblA) const {
  tblA.size(64, false);
  for (int32 i = 0; i < 64; ++i) tblA[i] = stepOf(*this, i);
}

void vpi_JpvParamBase::createInvTbl(ebs_IntArr& tblA) const {
  tblA.size(64, false);
  for (int32 i = 0; i < 64; ++i) {
    const int32 step = stepOf(*this, i);
    // Step 50 gives 1310; steps above 65536 give 0.
    tblA[i] = step > 0 ? 65536 / step : 0;
  }
}

void vpi_JpvParamBase::check(const char* callerA) const {
  if (outDownExpE < 0 || outDownExpE > kMaxOutDownExp) {
    throw ert_Error("%s:\ninvalid %s: out down exp %i outside 0..%i", callerA,
                    pid().nameE, outDownExpE, kMaxOutDownExp);
  }
  // Every index is tested because a negative factor may spoil only distant ones: floor 10 and
  // factor -1 first fail at index 31.
  for (int32 i = 0; i < 64; ++i) {
    if (stepOf(*this, i) < 1) {
      throw ert_Error(
          "%s:\ninvalid %s: quantiser step of coefficient %i below 1 or "
          "beyond int32 (floor %g, factor %g, base %g)",
          callerA, pid().nameE, i, double(floorE), double(factorE),
          double(baseE));
    }
  }
}

bool vpi_JpvParamBase::operator==(const ebs_Object& objectA) const {
  if (objectA.pid().idE != pid().idE) return false;
  const vpi_JpvParamBase* other =
      dynamic_cast<const vpi_JpvParamBase*>(&objectA);
  return other != nullptr && other->floorE == floorE &&
         other->factorE == factorE && other->baseE == baseE &&
         other->radiusE == radiusE && other->outDownExpE == outDownExpE;
}

esm_OutStream& vpi_JpvParamBase::writeFields(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeAligned(outA, "floor =  ", floorE);
  esm_writeAligned(outA, "factor = ", factorE);
  esm_writeAligned(outA, "base =   ", baseE);
  esm_writeAligned(outA, "radius = ", radiusE);
  esm_writeAligned(outA, "out down exp = ", outDownExpE);
  return outA;
}

esm_InStream& vpi_JpvParamBase::readFields(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  float floor = 0, factor = 0, base = 0;
  int32 radius = 0, outDownExp = 0;
  esm_readField(inA, "floor", floor);
  esm_readField(inA, "factor", factor);
  esm_readField(inA, "base", base);
  esm_readField(inA, "radius", radius);
  esm_readField(inA, "out down exp", outDownExp);
  // Assigning after the last read keeps the object unchanged if reading throws. Ranges are left to
  // check.
  floorE = floor;
  factorE = factor;
  baseE = base;
  radiusE = radius;
  outDownExpE = outDownExp;
  return inA;
}
