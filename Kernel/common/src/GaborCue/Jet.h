#ifndef KERNEL_COMMON_SRC_GABORCUE_JET_H_
#define KERNEL_COMMON_SRC_GABORCUE_JET_H_

#include <cmath>

#include "Kernel/common/src/Basic/Phase.h"
#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/Cue.h"

namespace egc_internal {

inline float magnitude(float coefA) { return coefA; }
inline float magnitude(const ebs_AbsPhase& coefA) { return coefA.absE; }
inline void scale(float& coefA, float factorA) { coefA *= factorA; }
inline void scale(ebs_AbsPhase& coefA, float factorA) { coefA.absE *= factorA; }

}  // namespace egc_internal

// What the two Gabor jets share: the kernel bank, the coefficients (one per
// kernel, in the bank's order) and their stored form. The coefficient
// pointer and size describe the coefficients; the jet arrays point them into
// their own block, so nothing reads the coefficient array directly.
//
// Stored form (no version): text "gabor param ref = " and the bank as a
// whole object, "size = " and the count, then every coefficient followed by
// a blank; binary the bank, the int32 count and the coefficients.
template <class Self, class CoefA, class CoefArrA, uint32 IdA>
class egc_Jet : public ebs_Stored<Self, IdA, evc_Cue> {
 public:
  typedef CoefA Coef;
  static const uint32 kId = IdA;
  egc_GaborParam gaborParamE;
  CoefArrA arrE;
  Coef* ptrE = nullptr;
  int32 sizeE = 0;

  egc_Jet() {}
  ~egc_Jet() override {}
  using ebs_Stored<Self, IdA, evc_Cue>::operator=;

  evc_Cue& operator=(const evc_Cue& cueA) override {
    static_cast<ebs_Object&>(*this) = static_cast<const ebs_Object&>(cueA);
    return *this;
  }
  // Does nothing.
  void free() override {}

  int32 size() const { return sizeE; }
  // nA fresh coefficients of the jet's own; nA < 0 throws ert_RangeError.
  void size(int32 nA) {
    arrE.size(nA, false);
    ptrE = arrE.arrPtrE;
    sizeE = nA;
  }
  const Coef* coefs() const { return ptrE; }
  Coef* coefs() { return ptrE; }
  const egc_GaborParam& gaborParam() const { return gaborParamE; }

  double norm2() const {
    double s = 0.0;
    for (int32 i = 0; i < sizeE; ++i) {
      const float m = egc_internal::magnitude(ptrE[i]);
      s += m * m;
    }
    return s;
  }
  double norm() const { return std::sqrt(norm2()); }
  // Unit length; a jet without energy stays as it is. Phases never change.
  void normalize() {
    const double n = norm();
    if (!(n > 0.0)) return;
    const float f = static_cast<float>(1.0 / n);
    for (int32 i = 0; i < sizeE; ++i) egc_internal::scale(ptrE[i], f);
  }

  // The transform that computes jets of this class with this bank.
  ebs_ObjectPtr createTrafo(int32 precisionA) const override {
    return egc_createTrafo(ebs_classOf<IdA>(), gaborParamE, precisionA);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    if (outA.text()) outA.write("gabor param ref = ");
    gaborParamE.write(outA);
    if (outA.text()) esm_endl(outA);
    esm_writeAligned(outA, "size = ", sizeE);
    for (int32 i = 0; i < sizeE; ++i) {
      esm_writeValue(outA, ptrE[i]);
      if (outA.text()) outA.write(" ");
    }
    if (outA.text()) esm_endl(outA);
    return outA;
  }

  // Reads the whole jet aside and keeps it only when it is complete: a
  // count the stream cannot hold fails at the stream's end, not at the
  // allocation.
  esm_InStream& readData(esm_InStream& inA) {
    egc_GaborParam param;
    if (inA.text()) inA.check("gabor param ref =");
    param.read(inA);
    int32 n = 0;
    esm_readField(inA, "size", n);
    if (n < 0) {
      inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): size %i",
                     ebs_classOf<IdA>().nameE, n);
    }
    CoefArrA coefs;
    for (int32 i = 0; i < n; ++i) {
      // Text values at the stream's end read as nothing without an error,
      // so a large count would spin: the end is tested in both kinds.
      if (inA.text()) inA.removeWhitespaces(" \t\r\n", "#");
      if (inA._eof()) {
        inA.parseError(
            "esm_InStream& %s::read( esm_InStream& inA ): stored data ends "
            "before coefficient %i of %i",
            ebs_classOf<IdA>().nameE, i + 1, n);
      }
      Coef c = Coef();
      const int64 before = inA.text() ? inA.tellg() : 0;
      esm_readValue(inA, c);
      // A text value that is no number reads as nothing and moves nowhere;
      // counting on would fill memory with zeros.
      if (inA.text() && inA.tellg() == before) {
        inA.parseError(
            "esm_InStream& %s::read( esm_InStream& inA ): coefficient %i of %i "
            "is no number",
            ebs_classOf<IdA>().nameE, i + 1, n);
      }
      coefs.add(c);
    }
    gaborParamE = param;
    size(n);
    for (int32 i = 0; i < n; ++i) ptrE[i] = coefs.arrPtrE[i];
    return inA;
  }

 protected:
  // The other jet's coefficients when it has at least countA of them.
  template <class Other>
  static void checkLength(const Other& otherA, int32 countA,
                          const char* signatureA) {
    if (otherA.sizeE < countA) {
      throw ert_RangeError("%s: cueA has %i coefficients, fewer than %i",
                           signatureA, otherA.sizeE, countA);
    }
  }
  // [firstA, firstA + countA) inside this jet.
  void checkRange(int32 firstA, int32 countA, const char* signatureA) const {
    if (firstA < 0 || countA < 0 ||
        static_cast<int64>(firstA) + countA > sizeE) {
      throw ert_RangeError("%s: kernels %i to %i outside the %i of the jet",
                           signatureA, firstA, firstA + countA - 1, sizeE);
    }
  }
  // The bank has a wave vector for every coefficient.
  void checkKernels(const char* signatureA) const {
    if (gaborParamE.kArrE.size() < sizeE || gaborParamE.kNormArrE.size() < sizeE) {
      throw ert_RangeError("%s: %i coefficients but %i kernels", signatureA,
                           sizeE, gaborParamE.kArrE.size());
    }
  }
  void assignJet(const egc_Jet& otherA) {
    if (&otherA == this) return;
    gaborParamE = otherA.gaborParamE;
    size(otherA.sizeE);
    for (int32 i = 0; i < sizeE; ++i) ptrE[i] = otherA.ptrE[i];
  }
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_JET_H_
