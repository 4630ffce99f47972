#ifndef KERNEL_COMMON_SRC_GABORCUE_APHREDUCEDCUEARR_H_
#define KERNEL_COMMON_SRC_GABORCUE_APHREDUCEDCUEARR_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/GaborCue/APhCompactCueArr.h"

// Decodes countA codes of absBitsA + phsBitsA bits, packed least significant
// bit first into srcWordsA words (words past them read as 0), into 2 x
// countA int16 (magnitude, phase) at outA. Throws when outSizeA is short or
// the bit counts are outside [1, 14] and [1, 16].
void egc_APhReducedCueArr_extractCues(const uint32* srcA, int32 srcWordsA,
                                      int32 countA, int16 absBitsA,
                                      int16 phsBitsA, short* outA,
                                      int32 outSizeA);

// A compact jet array requantised to absBitsE magnitude bits and phsBitsE
// phase bits per coefficient and packed without gaps. The bit counts come
// from a stored object and act as the format later conversions fill. Flat
// template (word 0 counts words, no check word):
//
//   0 N  1 class id  2 version 100  3 abs bits | phs bits << 16
//   4 levels | directions << 16  5-8 maximum, factor, sigma, precision
//   9 jets  10 D packed words  11.. the packed words
class egc_APhReducedCueArr
    : public ebs_Stored<egc_APhReducedCueArr, egc_APH_REDUCED_CUE_ARR_ID,
                        evc_CueCollection> {
 public:
  int16 absBitsE = 14;
  int16 phsBitsE = 16;
  int16 levelsE = 0;
  int16 directionsE = 0;
  float maximumE = 0.0f;
  float factorE = 0.0f;
  float sigmaE = 0.0f;
  float precisionE = 0.0f;
  int32 numberE = 0;
  ebs_IntArr dataE;

  egc_APhReducedCueArr() {}
  egc_APhReducedCueArr(const egc_APhReducedCueArr& arrA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(arrA);
  }
  explicit egc_APhReducedCueArr(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_APhReducedCueArr() override {}
  using ebs_Stored::operator=;
  evc_CueCollection& operator=(const evc_CueCollection& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }

  virtual egc_APhReducedCueArr& operator=(const egc_APhReducedCueArr& arrA);
  // Encodes; bit counts out of range throw before the packed data changes.
  egc_APhReducedCueArr& operator=(const egc_APhCompactCueArr& arrA);
  egc_APhReducedCueArr& operator=(const egc_APhHomCueArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  void free() override {}

  egc_GaborParam gaborParam() const;
  void gaborParam(const egc_GaborParam& paramA);
  // Coefficients held: levels x directions x jets.
  int64 coefficients() const;
  void extractCues(short* outA, int32 outSizeA) const;
  void extractCues(ebs_ShortArr& outA) const;
  const evc_Cue& cue(int32 iA) const override;
  int32 size() const override { return numberE; }

  int32 exportArrSize() const override;
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_APHREDUCEDCUEARR_H_
