#ifndef KERNEL_COMMON_SRC_GABORCUE_APHCOMPACTCUEARRRELATOR_H_
#define KERNEL_COMMON_SRC_GABORCUE_APHCOMPACTCUEARRRELATOR_H_

#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/GaborCue/APhCompactCueArr.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/VisualCue/Relator.h"

class egc_DispCueArrThrRelator;

// The wave vectors of paramA in units of 2^-12 (4096 = 1 radian a pixel):
// kx and ky of kernel j at outA[2j] and outA[2j + 1], rounded to the nearest
// integer (ties to even) and wrapped into 16 bits.
void egc_createKArr(const egc_GaborParam& paramA, short* outA);
// Similarities of two quantised jets (int16 pairs magnitude, phase) in
// units of 2^-22, in 32-bit integer arithmetic that wraps. The phase form
// estimates the displacement level by level from the lowest frequency and
// weighs the magnitude products by 1 - r^2 / 2 of the residual phases;
// fewer than two coefficients give 0. Stored templates were scored with
// exactly these shifts and constants.
int32 egc_fixedDispSim(const short* aA, const short* bA, uint32 levelsA,
                       uint32 directionsA, const short* kA);
int32 egc_fixedAbsSim(const short* aA, const short* bA, uint32 countA);

// Compares compact jet arrays, reduced arrays (decoded into work arrays)
// and their flat templates jet by jet in fixed point; the result is the
// mean of the jet similarities at or above the threshold (0 for arrays
// without jets). A collection of arrays, or a cue-array template, is
// matched by its best element (never below 0). The wave-vector table is
// kept for the bank last used, keyed on levels, directions, maximum and
// factor.
//
// Stored form, version 1.01: "threshold =" and "use disp sim =" (1.00 has
// no flag).
class egc_APhCompactCueArrRelator
    : public ebs_Stored<egc_APhCompactCueArrRelator,
                        egc_APH_COMPACT_CUE_ARR_RELATOR_ID, evc_Relator> {
 public:
  float thresholdE = 0.0f;
  bool useDispSimE = true;

  egc_APhCompactCueArrRelator() {}
  egc_APhCompactCueArrRelator(const egc_APhCompactCueArrRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit egc_APhCompactCueArrRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~egc_APhCompactCueArrRelator() override {}
  using ebs_Stored::operator=;

  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  virtual egc_APhCompactCueArrRelator& operator=(
      const egc_APhCompactCueArrRelator& relatorA);
  // Takes the threshold; the table is rebuilt at the next comparison.
  virtual egc_APhCompactCueArrRelator& operator=(
      const egc_DispCueArrThrRelator& relatorA);
  ebs_Object& operator=(const ebs_Object& objectA) override;

  // Bank paramA (and its table) and the threshold.
  void init(const egc_GaborParam& paramA, float thresholdA);

  // Compact or reduced arrays (or derived) in either place.
  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;

  void free() override {}
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  float compare(const egc_APhCompactCueArr& aA,
                const egc_APhCompactCueArr& bA) const;
  void table(const egc_BankScalars& bankA) const;

  mutable egc_GaborParam gaborParamE;
  mutable egc_BankScalars tableKeyE;
  mutable bool tableValidE = false;
  mutable ebs_ShortArr kArrE;
  mutable egc_APhCompactCueArr work1E;
  mutable egc_APhCompactCueArr work2E;
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_APHCOMPACTCUEARRRELATOR_H_
