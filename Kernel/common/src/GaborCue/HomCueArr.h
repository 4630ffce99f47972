#ifndef KERNEL_COMMON_SRC_GABORCUE_HOMCUEARR_H_
#define KERNEL_COMMON_SRC_GABORCUE_HOMCUEARR_H_

#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GaborCue/Jet.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/CueCollection.h"

// What the two homogeneous jet arrays share: the jets of many points made
// with one kernel bank, in one block (jet i at i x jet size). cue(i) points
// a single view jet at block i and returns it, so reading copies nothing and
// the next cue(i) re-targets the same object.
//
// Stored form, short version header 1.00: text "gabor param = " and the
// bank, "number of cues = " and the count, the line "cue data:", then the
// coefficient array as a whole object; binary the bank, the int32 count and
// the array. Reading refuses a block that does not hold count x jet size
// coefficients.
template <class Self, class JetA, class CoefArrA, uint32 IdA>
class egc_HomCueArr : public ebs_Stored<Self, IdA, evc_CueCollection> {
 public:
  typedef typename JetA::Coef Coef;
  CoefArrA arrE;
  mutable JetA viewE;  // carries the bank; its size is the jet size
  int32 numberE = 0;
  int32 jetSizeE = 0;

  egc_HomCueArr() {}
  ~egc_HomCueArr() override {}
  using ebs_Stored<Self, IdA, evc_CueCollection>::operator=;

  evc_CueCollection& operator=(const evc_CueCollection& cueA) override {
    static_cast<ebs_Object&>(*this) = static_cast<const ebs_Object&>(cueA);
    return *this;
  }

  const egc_GaborParam& gaborParam() const { return viewE.gaborParamE; }
  int32 jetSize() const { return jetSizeE; }

  // nA jets of fresh coefficients, one coefficient per kernel of paramA.
  void init(int32 nA, const egc_GaborParam& paramA) {
    const int64 total = static_cast<int64>(nA) * paramA.size();
    if (nA < 0 || total > 0x7fffffff) {
      throw ert_RangeError("void %s::init( int32 nA, const egc_GaborParam& "
                           "paramA ): %i jets of %i coefficients",
                           ebs_classOf<IdA>().nameE, nA, paramA.size());
    }
    viewE.gaborParamE = paramA;
    numberE = nA;
    jetSizeE = paramA.size();
    arrE.size(static_cast<int32>(total), false);
    pointView(0);
  }

  int32 size() const override { return numberE; }
  const evc_Cue& cue(int32 iA) const override {
    if (iA < 0 || iA >= numberE) {
      this->checkIndex(iA, signature("const evc_Cue& ", "::cue( int32 iA ) const").c_str());
    }
    pointView(iA);
    return viewE;
  }
  // Copies jetA's coefficients into block iA; a bad index or a jet of
  // another size throws ert_RangeError.
  void cue(int32 iA, const JetA& jetA) {
    if (iA < 0 || iA >= numberE || jetA.sizeE != jetSizeE) {
      const std::string sig = signature("void ", "::cue( int32 iA, const ") +
                              ebs_classOf<JetA::kId>().nameE + "& jetA )";
      this->checkIndex(iA, sig.c_str());
      throw ert_RangeError("%s:\njetA has %i coefficients, the array's jets %i",
                           sig.c_str(), jetA.sizeE, jetSizeE);
    }
    Coef* block = arrE.arrPtrE + static_cast<int64>(iA) * jetSizeE;
    for (int32 j = 0; j < jetSizeE; ++j) block[j] = jetA.ptrE[j];
  }

  ebs_ObjectPtr createTrafo(int32 precisionA) const override {
    return viewE.createTrafo(precisionA);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    ebs_version(outA, this->pid(), 100, true);
    if (outA.text()) outA.write("gabor param = ");
    viewE.gaborParamE.write(outA);
    if (outA.text()) esm_endl(outA);
    esm_writeAligned(outA, "number of cues = ", numberE);
    if (outA.text()) {
      outA.write("cue data:");
      esm_endl(outA);
    }
    arrE.write(outA);
    return outA;
  }

  esm_InStream& readData(esm_InStream& inA) {
    ebs_version(inA, this->pid(), 100, true);
    egc_GaborParam param;
    if (inA.text()) inA.check("gabor param =");
    param.read(inA);
    int32 n = 0;
    esm_readField(inA, "number of cues", n);
    if (inA.text()) inA.check("cue data:");
    CoefArrA coefs;
    coefs.read(inA);
    if (n < 0 || static_cast<int64>(n) * param.size() != coefs.size()) {
      inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): %i "
                     "coefficients for %i jets of %i",
                     ebs_classOf<IdA>().nameE, coefs.size(), n, param.size());
    }
    init(n, param);
    for (int32 i = 0; i < coefs.size(); ++i) arrE.arrPtrE[i] = coefs.arrPtrE[i];
    return inA;
  }

 protected:
  void pointView(int32 iA) const {
    viewE.sizeE = jetSizeE;
    viewE.ptrE = arrE.arrPtrE == nullptr
                     ? nullptr
                     : arrE.arrPtrE + static_cast<int64>(iA) * jetSizeE;
  }
  void assignArr(const egc_HomCueArr& otherA) {
    if (&otherA == this) return;
    init(otherA.numberE, otherA.viewE.gaborParamE);
    for (int32 i = 0; i < arrE.size(); ++i) arrE.arrPtrE[i] = otherA.arrE.arrPtrE[i];
  }

 private:
  // An operation's signature with this class's name.
  static std::string signature(const char* beforeA, const char* afterA) {
    return std::string(beforeA) + ebs_classOf<IdA>().nameE + afterA;
  }
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_HOMCUEARR_H_
