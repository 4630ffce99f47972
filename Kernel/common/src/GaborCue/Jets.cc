/*
 * Compares, shifts and merges Gabor jets. Phase jets are compared by their magnitudes alone or
 * matched for a displacement, which extrapolate() turns back into phase changes;
 * combineByPhaseShift() chains the two to merge jets halfway. Whole-jet similarities are plain
 * sums of products, so they reach 1 for equal jets only when both have unit length. Length, range
 * and bank checks come before the coefficient reads they guard.
 */
#include <cmath>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/GaborCue/AbsCue.h"
#include "Kernel/common/src/GaborCue/APhCue.h"
#include "Kernel/common/src/GaborCue/Functions.h"

namespace {

// Handed to the checks, which put them at the head of their error texts.
const char kCorrelationSignature[] =
    "float egc_APhCue::correlation( const egc_APhCue& cueA ) const";
const char kFocusCorrelationSignature[] =
    "float egc_APhCue::focusCorrelation( const egc_APhCue& cueA, int32 firstA, "
    "int32 countA ) const";
const char kDispSignature[] =
    "float egc_APhCue::disp( const evc_Cue& cueA, ets_Float2DVec& dispA ) "
    "const";
const char kFocusDispSignature[] =
    "float egc_APhCue::focusDisp( const egc_APhCue& cueA, int32 firstA, int32 "
    "countA, ets_Float2DVec& dispA ) const";
const char kExtrapolateSignature[] =
    "void egc_APhCue::extrapolate( const ets_Float2DVec& dispA )";
const char kAbsSimSignature[] =
    "float egc_AbsCue::sim( const egc_AbsCue& cueA ) const";

}  // namespace

// Only this jet's length counts: a longer cueA passes and its surplus coefficients are ignored, so
// swapping the two jets can turn a result into an error.
float egc_APhCue::correlation(const egc_APhCue& cueA) const {
  checkLength(cueA, sizeE, kCorrelationSignature);
  return ebs_absCorrelation(ptrE, cueA.ptrE, sizeE);
}

float egc_APhCue::focusCorrelation(const egc_APhCue& cueA, int32 firstA,
                                   int32 countA) const {
  checkRange(firstA, countA, kFocusCorrelationSignature);
  // Must follow checkRange(), which bounds the sum by sizeE in 64 bits; after that firstA + countA
  // cannot overflow.
  checkLength(cueA, firstA + countA, kFocusCorrelationSignature);
  // A slice of a unit-length jet is shorter than 1, so the norms are taken over the slice.
  // Magnitudes (3, 4) against (6, 8) give s = 50, na = 25, nb = 100 and 50 / 50 = 1.
  float s = 0.0f, na = 0.0f, nb = 0.0f;
  for (int32 j = firstA; j < firstA + countA; ++j) {
    const float a = ptrE[j].absE;
    const float b = cueA.ptrE[j].absE;
    s += a * b;
    na += a * a;
    nb += b * b;
  }
  const float norm = std::sqrt(na * nb);
  // An empty range or a slice without energy yields 0 instead of a division by zero.
  return norm > 0.0f ? s / norm : 0.0f;
}

// Ids are compared for equality, so a class derived from either jet is refused. Against a
// magnitude jet the sizes must match exactly, while correlation() accepts a longer partner.
float egc_APhCue::sim(const evc_Cue& cueA) const {
  const uint32 id = cueA.pid().idE;
  if (id == egc_APH_CUE_ID) {
    return correlation(static_cast<const egc_APhCue&>(cueA));
  }
  if (id == egc_ABS_CUE_ID) return static_cast<const egc_AbsCue&>(cueA).sim(*this);
  throw ert_Error("float egc_APhCue::sim( const evc_Cue& cueA ) const: cannot "
                  "compare %s to %s",
                  pid().nameE, cueA.pid().nameE);
}

const egc_APhCue& egc_APhCue::phaseJet(const evc_Cue& cueA,
                                       const char* signatureA) const {
  const egc_APhCue* other = as<egc_APhCue>(cueA, egc_APH_CUE_ID);
  if (other == nullptr) {
    throw ert_Error("%s: cannot compare %s to %s", signatureA, pid().nameE,
                    cueA.pid().nameE);
  }
  return *other;
}

// The wave vectors come from this jet's bank; the other jet's bank is not consulted.
float egc_APhCue::disp(const evc_Cue& cueA, ets_Float2DVec& dispA) const {
  const egc_APhCue& other = phaseJet(cueA, kDispSignature);
  checkLength(other, sizeE, kDispSignature);
  checkKernels(kDispSignature);
  return egc_disp(ptrE, other.ptrE, gaborParamE.kArrE.arrPtrE,
                  gaborParamE.kNormArrE.arrPtrE, sizeE, dispA);
}

float egc_APhCue::focusDisp(const egc_APhCue& cueA, int32 firstA, int32 countA,
                            ets_Float2DVec& dispA) const {
  checkRange(firstA, countA, kFocusDispSignature);
  checkLength(cueA, firstA + countA, kFocusDispSignature);
  checkKernels(kFocusDispSignature);
  return egc_focusDisp(ptrE, cueA.ptrE, gaborParamE.kArrE.arrPtrE,
                       gaborParamE.kNormArrE.arrPtrE, firstA, countA, dispA);
}

void egc_APhCue::extrapolate(const ets_Float2DVec& dispA) {
  checkKernels(kExtrapolateSignature);
  const ets_Float2DVec* k = gaborParamE.kArrE.arrPtrE;
  for (int32 j = 0; j < sizeE; ++j) {
    // The y term is subtracted. A wave vector (pi/2, 0) and a displacement (1, 0) give a quarter
    // turn, 16384 of 65536 steps.
    const int16 shift = egc_phaseSteps(static_cast<double>(k[j].xE) * dispA.xE -
                                       static_cast<double>(k[j].yE) * dispA.yE);
    // Adding modulo 65536 lets the phase wrap: 30000 + 16384 = 46384 is stored as -19152, the same
    // angle.
    ptrE[j].phaseE.phaseE = static_cast<int16>(static_cast<uint16>(
        static_cast<uint16>(ptrE[j].phaseE.phaseE) + static_cast<uint16>(shift)));
  }
}

// Takes cueA by value because it is shifted too. Both jets move half the displacement towards each
// other, are added as complex numbers and normalised; the result is the length of that half step.
float egc_APhCue::combineByPhaseShift(egc_APhCue cueA) {
  if (cueA.sizeE != sizeE) {
    throw ert_Error(
        "float egc_APhCue::combineByPhaseShift( egc_APhCue ) :the 2 aPhCues "
        "have different size: %d versus %d",
        cueA.sizeE, sizeE);
  }
  ets_Float2DVec d;
  cueA.disp(*this, d);
  d = d * 0.5f;
  checkKernels("float egc_APhCue::combineByPhaseShift( egc_APhCue )");
  extrapolate(d);
  cueA.extrapolate(-d);
  // One turn, 2 pi, divided into 65536 steps.
  const double radiansPerStep = 9.587379924285257e-05;
  for (int32 j = 0; j < sizeE; ++j) {
    // In double: two coefficients of one phase keep that phase exactly.
    const double pa = ptrE[j].phaseE.phaseE * radiansPerStep;
    const double pb = cueA.ptrE[j].phaseE.phaseE * radiansPerStep;
    // Magnitudes 3 at phase 0 and 4 at a quarter turn add up to magnitude 5.
    const double re = ptrE[j].absE * std::cos(pa) + cueA.ptrE[j].absE * std::cos(pb);
    const double im = ptrE[j].absE * std::sin(pa) + cueA.ptrE[j].absE * std::sin(pb);
    ptrE[j].absE = static_cast<float>(std::sqrt(re * re + im * im));
    ptrE[j].phaseE.phaseE = egc_phaseSteps(std::atan2(im, re));
  }
  normalize();
  return static_cast<float>(d.norm());
}

// Keeps the bank and the magnitudes; the phases are lost, so there is no way back.
egc_AbsCue& egc_AbsCue::operator=(const egc_APhCue& cueA) {
  gaborParamE = cueA.gaborParamE;
  size(cueA.sizeE);
  for (int32 i = 0; i < sizeE; ++i) ptrE[i] = cueA.ptrE[i].absE;
  return *this;
}

ebs_Object& egc_AbsCue::operator=(const ebs_Object& objectA) {
  if (const egc_AbsCue* other = as<egc_AbsCue>(objectA, egc_ABS_CUE_ID)) {
    return operator=(*other);
  }
  if (const egc_APhCue* other = as<egc_APhCue>(objectA, egc_APH_CUE_ID)) {
    return operator=(*other);
  }
  // Has to leave by an exception, as no value is returned after it.
  cannotConvert(objectA);
}

float egc_AbsCue::sim(const egc_AbsCue& cueA) const {
  checkLength(cueA, sizeE, kAbsSimSignature);
  return ebs_dotProduct_uSSE(ptrE, cueA.ptrE, sizeE);
}

// Demands equal sizes in both directions, unlike the magnitude overload, which lets cueA be
// longer.
float egc_AbsCue::sim(const egc_APhCue& cueA) const {
  if (cueA.sizeE != sizeE) {
    throw ert_Error(
        "float egc_AbsCue::sim( const evc_APhCue& cueA ) const: *this (%i) "
        "and cueA (%i) differ in size",
        sizeE, cueA.sizeE);
  }
  float s = 0.0f;
  for (int32 j = 0; j < sizeE; ++j) s += ptrE[j] * cueA.ptrE[j].absE;
  return s;
}

float egc_AbsCue::sim(const evc_Cue& cueA) const {
  const uint32 id = cueA.pid().idE;
  // The casts select the typed overloads; passing cueA as it is would call this function again
  // without end.
  if (id == egc_APH_CUE_ID) return sim(static_cast<const egc_APhCue&>(cueA));
  if (id == egc_ABS_CUE_ID) return sim(static_cast<const egc_AbsCue&>(cueA));
  throw ert_Error("float egc_AbsCue::sim( const evc_Cue& cueA ) const: cannot "
                  "compare %s to %s",
                  pid().nameE, cueA.pid().nameE);
}
