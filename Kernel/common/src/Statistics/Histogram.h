#ifndef KERNEL_COMMON_SRC_STATISTICS_HISTOGRAM_H_
#define KERNEL_COMMON_SRC_STATISTICS_HISTOGRAM_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Graphics/Graphics.h"
#include "Kernel/common/src/Statistics/ClassRegistry.h"

// Counts of float values in equal-width bins between two bounds: element i
// is the count of bin i. Only the counts are kept; bounds and bin width are
// gone after an analysis. The stored form is written only (binary: two zero
// bytes and an int16 zero before the integer array's form under the
// histogram's class id); reading is not implemented.
class est_Histogram : public ebs_IntArr {
 public:
  est_Histogram() {}
  est_Histogram(const est_Histogram& histogramA)
      : ert_RefCounter(), ebs_IntArr(histogramA) {}
  ~est_Histogram() override {}
  est_Histogram& operator=(const est_Histogram& histogramA) {
    ebs_IntArr::operator=(histogramA);
    return *this;
  }
  est_Histogram& operator=(const ebs_IntArr& arrA) {
    ebs_IntArr::operator=(arrA);
    return *this;
  }
  using ebs_IntArr::operator=;
  using ebs_IntArr::operator==;

  const ebs_ClassId& pid() const override {
    return ebs_classOf<est_HISTOGRAM_ID>();
  }
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Throws ert_NotImplementedError and reads nothing.
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_IntArr::write;
  using ebs_IntArr::read;
  void free() override { ebs_IntArr::free(); }

  // Recounts valuesA into numberOfBinsA bins of [minA, maxA): the upper
  // bound and values within numberOfBinsA * 1e-4 bins below it go to the
  // last bin; values outside the bounds and not-a-number values are
  // dropped. minA >= maxA (or a not-a-number bound) and fewer than one bin
  // throw ert_RangeError and keep the counts.
  est_Histogram& analyze(const ebs_FloatArr& valuesA, float minA, float maxA,
                         int32 numberOfBinsA);
  // Between the smallest and the largest value.
  est_Histogram& analyze(const ebs_FloatArr& valuesA, int32 numberOfBinsA);

  // Axes with arrow heads and four ticks, then one rectangle and one tick
  // per bin, inside the rectangle (xA, yA, wA, hA). Without bins or with
  // only zero counts only the axes and their arrow heads are drawn.
  void paint(const egr_Graphics& gA, int32 xA, int32 yA, int32 wA,
             int32 hA) const;
};

#endif  // KERNEL_COMMON_SRC_STATISTICS_HISTOGRAM_H_
