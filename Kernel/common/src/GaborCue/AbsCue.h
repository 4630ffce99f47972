#ifndef KERNEL_COMMON_SRC_GABORCUE_ABSCUE_H_
#define KERNEL_COMMON_SRC_GABORCUE_ABSCUE_H_

#include "Kernel/common/src/GaborCue/APhCue.h"
#include "Kernel/common/src/GaborCue/Jet.h"

// A Gabor jet of magnitudes alone, compared by their dot product. It takes
// the magnitudes of a magnitude-and-phase jet by assignment.
class egc_AbsCue
    : public egc_Jet<egc_AbsCue, float, ebs_FloatArr, egc_ABS_CUE_ID> {
 public:
  egc_AbsCue() {}
  egc_AbsCue(const egc_AbsCue& cueA) : ert_RefCounter(), egc_Jet() {
    operator=(cueA);
  }
  explicit egc_AbsCue(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_AbsCue() override {}
  using egc_Jet::operator=;

  virtual egc_AbsCue& operator=(const egc_AbsCue& cueA) {
    assignJet(cueA);
    return *this;
  }
  // The bank, the size and the magnitudes.
  egc_AbsCue& operator=(const egc_APhCue& cueA);
  ebs_Object& operator=(const ebs_Object& objectA) override;

  // Dot product over this jet's size; a shorter cueA throws ert_RangeError.
  float sim(const egc_AbsCue& cueA) const;
  // Magnitude products; jets of different sizes throw ert_Error.
  float sim(const egc_APhCue& cueA) const;
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_ABSCUE_H_
