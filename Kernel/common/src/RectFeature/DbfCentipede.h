#ifndef KERNEL_COMMON_SRC_RECTFEATURE_DBFCENTIPEDE_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_DBFCENTIPEDE_H_

#include "Kernel/common/src/RectFeature/DbfSet.h"

// A comparison set with an upper and a lower exit threshold after every
// comparison (a soft cascade): once the running sum passes uth[i] the
// window scores sum - uth[i] + 0.5, once it falls below lth[i] sum - lth[i]
// - 0.5; a full run scores sum x 0.5.
class erf_DbfCentipede
    : public erf_DbfT<erf_DbfCentipede, erf_DBF_CENTIPEDE_ID> {
 public:
  ebs_FloatArr uthArrE;
  ebs_FloatArr lthArrE;

  erf_DbfCentipede() {}
  erf_DbfCentipede(const erf_DbfCentipede& setA)
      : ert_RefCounter(), erf_DbfT(setA), uthArrE(setA.uthArrE),
        lthArrE(setA.lthArrE) {}
  explicit erf_DbfCentipede(const ebs_Object& objectA) { operator=(objectA); }
  ~erf_DbfCentipede() override {}

  using erf_DbfT::operator=;
  virtual erf_DbfCentipede& operator=(const erf_DbfCentipede& setA) {
    if (this == &setA) return *this;
    assignDbf(setA);
    uthArrE = setA.uthArrE;
    lthArrE = setA.lthArrE;
    return *this;
  }

  void add(const ebs_IntArr& rectArrA, float ffcA, float uthA, float lthA) {
    addComparison(rectArrA, ffcA);
    uthArrE.add(uthA);
    lthArrE.add(lthA);
  }

  // ---- the comparison loop's hooks
  bool exitAfter(int32 iA, float sumA, float& resultA) const {
    if (sumA > uthArrE[iA]) {
      resultA = sumA - uthArrE[iA] + 0.5f;
      return true;
    }
    if (sumA < lthArrE[iA]) {
      resultA = sumA - lthArrE[iA] - 0.5f;
      return true;
    }
    return false;
  }
  float finish(float sumA) const { return sumA * 0.5f; }
  void addUnit(const ebs_IntArr& rectArrA) { add(rectArrA, 1.0f, 1.0f, -1.0f); }
  void writeExtra(esm_OutStream& outA) const;
  void readExtra(esm_InStream& inA);
  bool extraCovers(int32 nA) const {
    return uthArrE.size() >= nA && lthArrE.size() >= nA;
  }
  bool extraMatches(int32 nA) const {
    return uthArrE.size() == nA && lthArrE.size() == nA;
  }
};

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_DBFCENTIPEDE_H_
