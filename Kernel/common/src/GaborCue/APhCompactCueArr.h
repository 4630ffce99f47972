#ifndef KERNEL_COMMON_SRC_GABORCUE_APHCOMPACTCUEARR_H_
#define KERNEL_COMMON_SRC_GABORCUE_APHCOMPACTCUEARR_H_

#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/GaborCue/APhCue.h"
#include "Kernel/common/src/VisualCue/CueCollection.h"

class egc_APhHomCueArr;
class egc_APhReducedCueArr;

// Jets of many points in their exchange form: per coefficient two int16,
// the magnitude of the unit-length jet in units of 2^-14 and the 16-bit
// phase; the bank as its six numbers. It hands out no single jets (its
// relator compares whole arrays) and exchanges itself as a flat template
// whose word 0 counts words and that has no check word:
//
//   0 N  1 class id  2 version 100  3 block size  4 jets  5 levels
//   6 directions  7-10 maximum, factor, sigma, precision (float bits)
//   11 m = 2 x jets x block  12.. the m int16 values, two to a word
//
// It also imports the template of a reduced array, decoding it.
class egc_APhCompactCueArr
    : public ebs_Stored<egc_APhCompactCueArr, egc_APH_COMPACT_CUE_ARR_ID,
                        evc_CueCollection> {
 public:
  ebs_ShortArr dataE;
  int32 blockSizeE = 0;  // coefficients per jet
  int32 numberE = 0;
  egc_BankScalars bankE;
  mutable egc_APhCue workE;

  egc_APhCompactCueArr() {}
  egc_APhCompactCueArr(const egc_APhCompactCueArr& arrA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(arrA);
  }
  explicit egc_APhCompactCueArr(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_APhCompactCueArr() override {}
  using ebs_Stored::operator=;
  evc_CueCollection& operator=(const evc_CueCollection& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }

  virtual egc_APhCompactCueArr& operator=(const egc_APhCompactCueArr& arrA);
  // The jets of a homogeneous array, each normalised and quantised.
  egc_APhCompactCueArr& operator=(const egc_APhHomCueArr& arrA);
  // The decoded codes of a reduced array.
  egc_APhCompactCueArr& operator=(const egc_APhReducedCueArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Does nothing.
  void free() override {}

  egc_GaborParam gaborParam() const { return bankE.param(); }
  void gaborParam(const egc_GaborParam& paramA);
  void init(int32 nA, const egc_GaborParam& paramA);
  // Stores jetA (an egc_APhCue or derived of this bank's kernel count) as
  // jet iA, normalised and quantised; refusals leave the array as it was.
  void cue(int32 iA, const evc_Cue& jetA);
  // Always throws: a compact array hands out no jets.
  const evc_Cue& cue(int32 iA) const override;
  int32 size() const override { return numberE; }

  int32 exportArrSize() const override;
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  // Every count is checked against the template before anything changes:
  // "Data corrupt" for one that does not add up.
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The quantised coefficients of a unit-length copy of jetA into jet iA.
  void store(int32 iA, const egc_APhCue& jetA);
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_APHCOMPACTCUEARR_H_
