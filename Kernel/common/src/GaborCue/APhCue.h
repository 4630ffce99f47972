#ifndef KERNEL_COMMON_SRC_GABORCUE_APHCUE_H_
#define KERNEL_COMMON_SRC_GABORCUE_APHCUE_H_

#include "Kernel/common/src/GaborCue/Jet.h"

// A Gabor jet of magnitudes and 16-bit phases. Compared by the magnitude
// correlation, or by phase through the displacement estimate, which also
// tells how far apart the two image points lie.
class egc_APhCue
    : public egc_Jet<egc_APhCue, ebs_AbsPhase, ebs_AbsPhaseArr, egc_APH_CUE_ID> {
 public:
  egc_APhCue() {}
  egc_APhCue(const egc_APhCue& cueA) : ert_RefCounter(), egc_Jet() {
    operator=(cueA);
  }
  explicit egc_APhCue(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_APhCue() override {}
  using egc_Jet::operator=;

  virtual egc_APhCue& operator=(const egc_APhCue& cueA) {
    assignJet(cueA);
    return *this;
  }

  // Sum of the magnitude products over this jet's size; a shorter cueA
  // throws ert_RangeError.
  float correlation(const egc_APhCue& cueA) const;
  // Normalised magnitude correlation over kernels firstA .. firstA +
  // countA - 1 (0 when either band has no energy).
  float focusCorrelation(const egc_APhCue& cueA, int32 firstA,
                         int32 countA) const;
  // Exact classes only: an egc_APhCue gives correlation, an egc_AbsCue its
  // magnitude product.
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
  // egc_disp over this jet's size: cueA must be an egc_APhCue (or derived)
  // at least as long, and the bank must cover the jet.
  float disp(const evc_Cue& cueA, ets_Float2DVec& dispA) const override;
  float focusDisp(const egc_APhCue& cueA, int32 firstA, int32 countA,
                  ets_Float2DVec& dispA) const;
  // The phases as if the image point had moved by dispA.
  void extrapolate(const ets_Float2DVec& dispA);
  // Moves both jets half-way towards each other, adds them and normalises;
  // returns the length of that half shift.
  float combineByPhaseShift(egc_APhCue cueA);

 private:
  const egc_APhCue& phaseJet(const evc_Cue& cueA, const char* signatureA) const;
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_APHCUE_H_
