/*
 * Scores two templates sub-vector by sub-vector. sim and simArr both admit the other template
 * through comparable and then call subSim for the indexes that both have; sim weighs, sums and
 * bends the results, while simArr hands them back raw. Weights, centre and steepness come from the
 * object the call is made on, so swapping the two templates can change the score. The fields are
 * public, so the comparisons do not rely on the weight count that readData demands.
 */
#include "Kernel/common/src/FaceRecognition/SivCue.h"

#include <algorithm>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Net/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/CompactVec.h"
#include "Kernel/common/src/Tensor/Vec.h"

namespace {

// Passed down to comparable and subSim, so that their errors name the public method that was
// called.
const char kSivSimSig[] = "float vfr_SivCue::sim( const evc_Cue& cueA ) const";
const char kSivSimArrSig[] =
    "void vfr_SivCue::simArr( const evc_Cue& cueA, ebs_FloatArr& arrA ) const";

// Element iA of both arrays as class T (when the first one is one), else null.
template <class T>
const T* asPair(const ebs_ObjectArr& aA, const ebs_ObjectArr& bA, int32 iA, const T*& otherA) {
  // The index must lie within both arrays; the callers ensure this by looping up to the smaller
  // size.
  const T* a = dynamic_cast<const T*>(aA[iA].get());
  otherA = dynamic_cast<const T*>(bA[iA].get());
  return a;
}

}  // namespace

vfr_SivCue& vfr_SivCue::operator=(const vfr_SivCue& cueA) {
  if (this == &cueA) return *this;
  // The qualified name runs the assignment of the base class for its part of the state. An
  // unqualified call with this argument type would pick this class's override, which goes through
  // the ebs_Object assignment instead.
  evc_Cue::operator=(static_cast<const evc_Cue&>(cueA));
  idE = cueA.idE;
  vecArrE = cueA.vecArrE;
  thrArrE = cueA.thrArrE;
  wgtArrE = cueA.wgtArrE;
  fermiCenterE = cueA.fermiCenterE;
  fermiFactorE = cueA.fermiFactorE;
  statusArrE = cueA.statusArrE;
  return *this;
}

// Throws unless the other object is a vfr_SivCue with the same idE. The id matters because
// sub-vectors are matched by position alone.
const vfr_SivCue& vfr_SivCue::comparable(const evc_Cue& cueA, const char* signatureA) const {
  const vfr_SivCue* other =
      cueA.is(vfr_SIV_CUE_ID) ? dynamic_cast<const vfr_SivCue*>(&cueA) : nullptr;
  if (other == nullptr) {
    throw ert_Error("%s:\nincorrect cueA (%s); must be %s", signatureA, cueA.pid().nameE,
                    "vfr_SivCue");
  }
  if (other->idE != idE) throw ert_Error("%s:\ncue id mismatch", signatureA);
  return *other;
}

// Needs at least one sub-vector in this template, as it reads element 0. The callers enter their
// loops only when both templates have one.
float vfr_SivCue::subSim(const vfr_SivCue& otherA, int32 iA, const char* signatureA) const {
  // The class of the first sub-vector decides how all are compared.
  const ebs_Object* first = vecArrE[0].get();
  // The tests run in a fixed order and exclude each other. An empty first reference fails all
  // three and gives 0, whatever the later elements hold.
  const bool cues = first != nullptr && first->is(evc_CUE_ID);
  const bool floats = !cues && dynamic_cast<const ets_FloatVec*>(first) != nullptr;
  const bool compact = !cues && !floats && dynamic_cast<const ets_CompactVec*>(first) != nullptr;
  if (!cues && !floats && !compact) return 0.0f;
  // Leaves by exception, and the branches below count on that: they dereference both pointers
  // right after the check. It is reached when either element iA is empty or of another class than
  // the first one.
  auto refuse = [&]() {
    throw ert_Error("%s:\nsub-vectors %i cannot be compared", signatureA, iA);
  };
  if (cues) {
    const evc_Cue* b = nullptr;
    const evc_Cue* a = asPair(vecArrE, otherA.vecArrE, iA, b);
    if (a == nullptr || b == nullptr) refuse();
    // The nested cue applies its own rules here, so it may throw for reasons of its own.
    return a->sim(*b);
  }
  if (floats) {
    const ets_FloatVec* b = nullptr;
    const ets_FloatVec* a = asPair(vecArrE, otherA.vecArrE, iA, b);
    if (a == nullptr || b == nullptr) refuse();
    return *a * *b;
  }
  const ets_CompactVec* b = nullptr;
  const ets_CompactVec* a = asPair(vecArrE, otherA.vecArrE, iA, b);
  if (a == nullptr || b == nullptr) refuse();
  return *a * *b;
}

float vfr_SivCue::sim(const evc_Cue& cueA) const {
  const vfr_SivCue& other = comparable(cueA, kSivSimSig);
  const int32 n = std::min(vecArrE.size(), other.vecArrE.size());
  // Returns before the curve, which would turn a sum of 0 into a value above 0: with centre 0.5
  // and factor 4 it is about 0.12.
  if (n == 0) return 0.0f;
  float s = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    // A sub-vector without a weight adds nothing.
    const float w = i < wgtArrE.size() ? wgtArrE[i] : 0.0f;
    // Runs even for a weight of 0, so a pair that cannot be compared throws regardless of its
    // weight.
    s += w * subSim(other, i, kSivSimSig);
  }
  // Weights 0.6 and 0.4 with similarities 0.9 and 0.5 give s = 0.74; (0.74 - 0.5) * 4 = 0.96,
  // which the logistic curve takes to about 0.72. The sum is not divided by the weights, so their
  // scale has to suit the centre.
  return enn_fastFermi((s - fermiCenterE) * fermiFactorE);
}

void vfr_SivCue::simArr(const evc_Cue& cueA, ebs_FloatArr& arrA) const {
  const vfr_SivCue& other = comparable(cueA, kSivSimArrSig);
  const int32 n = std::min(vecArrE.size(), other.vecArrE.size());
  // Filled locally and assigned at the end, so arrA keeps its old content if a sub-vector pair
  // throws. With no common sub-vector the result is empty.
  ebs_FloatArr sims;
  sims.size(n, false);
  for (int32 i = 0; i < n; ++i) sims[i] = subSim(other, i, kSivSimArrSig);
  arrA = sims;
}

// The names in front of the equals signs are those readData asks for, in the same order; a change
// has to be made in both.
esm_OutStream& vfr_SivCue::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "id =      ", idE);
  esm_writeAligned(outA, "vec arr = ", vecArrE);
  esm_writeAligned(outA, "thr arr = ", thrArrE);
  esm_writeAligned(outA, "wgt arr = ", wgtArrE);
  esm_writeAligned(outA, "fermi center = ", fermiCenterE);
  esm_writeAligned(outA, "fermi factor = ", fermiFactorE);
  esm_writeAligned(outA, "status arr = ", statusArrE);
  return outA;
}

esm_InStream& vfr_SivCue::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vfr_SivCue read;
  esm_readField(inA, "id", read.idE);
  esm_readField(inA, "vec arr", read.vecArrE);
  esm_readField(inA, "thr arr", read.thrArrE);
  esm_readField(inA, "wgt arr", read.wgtArrE);
  esm_readField(inA, "fermi center", read.fermiCenterE);
  esm_readField(inA, "fermi factor", read.fermiFactorE);
  esm_readField(inA, "status arr", read.statusArrE);
  // Tested on the local object, before this one is changed. The lengths of the thr and status
  // arrays are not tested, as no comparison reads them.
  if (read.wgtArrE.size() != read.vecArrE.size()) {
    inA.parseError("esm_InStream& vfr_SivCue::read( esm_InStream& inA ): %i weights for %i "
                   "sub-vectors",
                   read.wgtArrE.size(), read.vecArrE.size());
  }
  *this = read;
  return inA;
}
