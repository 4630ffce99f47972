#ifndef KERNEL_COMMON_SRC_TRACKER_SCALARFILTER_H_
#define KERNEL_COMMON_SRC_TRACKER_SCALARFILTER_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"

// Smooths one scalar measured once a frame (a translation, a log scale, an
// angle) and predicts it at a later time. Times are the caller's, in
// double precision. Stored as the class id alone; any two scalar filters
// compare equal.
class vtr_ScalarFilter : public ebs_Stored<vtr_ScalarFilter, vtr_SCALAR_FILTER_ID> {
 public:
  vtr_ScalarFilter() {}
  vtr_ScalarFilter(const vtr_ScalarFilter&) : ert_RefCounter(), ebs_Stored() {}
  ~vtr_ScalarFilter() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vtr_SCALAR_FILTER_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // ---- The filter's own operations, in slot order
  // Copies nothing.
  virtual vtr_ScalarFilter& operator=(const vtr_ScalarFilter&) { return *this; }
  // The uninitialised state: the next update starts afresh.
  virtual void reset() = 0;
  // Feeds a measurement; the filtered value.
  virtual float update(double timeA, float valueA) = 0;
  // A larger weight trusts the measurement less; the base ignores it.
  virtual float update(double timeA, float valueA, float) {
    return update(timeA, valueA);
  }
  // The value expected at timeA; the state does not change.
  virtual float predict(double timeA) const = 0;
};

// A constant-velocity Kalman filter of a value and its rate. Configuration
// (stored, copied, assigned): the covariance given on initialisation (x the
// value's variance, y the rate's, z their covariance), the process noise
// added at each step in the same layout, and the measurement noise r, which
// an update of weight w scales to w r. The running state is neither stored
// nor copied: a new, copied or read filter holds zero state at time 0,
// which counts as initialised; callers reset() before the first
// measurement. Stored form 1.00: "p init = ", "q =      ", "r =      ".
class vtr_KalmanScalarFilter
    : public ebs_Stored<vtr_KalmanScalarFilter, vtr_KALMAN_SCALAR_FILTER_ID,
                        vtr_ScalarFilter> {
 public:
  static constexpr int32 kVersion = 100;

  ets_Float3DVec pInitE;
  ets_Float3DVec qE;
  float rE = 0;

  // Running state.
  float valueE = 0;
  float rateE = 0;
  double lastTimeE = 0.0;  // negative: uninitialised
  float p00E = 0;
  float p11E = 0;
  float p01E = 0;

  vtr_KalmanScalarFilter() {}
  vtr_KalmanScalarFilter(const vtr_KalmanScalarFilter& filterA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(filterA);
  }
  explicit vtr_KalmanScalarFilter(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vtr_KalmanScalarFilter() override {}
  using ebs_Stored::operator=;
  vtr_ScalarFilter& operator=(const vtr_ScalarFilter& filterA) override {
    operator=(static_cast<const ebs_Object&>(filterA));
    return *this;
  }
  // The configuration only; the state stays as it was.
  virtual vtr_KalmanScalarFilter& operator=(const vtr_KalmanScalarFilter& filterA) {
    if (this == &filterA) return *this;
    pInitE = filterA.pInitE;
    qE = filterA.qE;
    rE = filterA.rE;
    return *this;
  }

  void reset() override;
  float update(double timeA, float valueA) override {
    return update(timeA, valueA, 1.0f);
  }
  float update(double timeA, float valueA, float weightA) override;
  // Unchecked: on an uninitialised filter the answer means nothing.
  float predict(double timeA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_TRACKER_SCALARFILTER_H_
