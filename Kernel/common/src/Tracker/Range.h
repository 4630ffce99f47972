#ifndef KERNEL_COMMON_SRC_TRACKER_RANGE_H_
#define KERNEL_COMMON_SRC_TRACKER_RANGE_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"

// An interval (minimum and maximum) of a scale, roll, pan or tilt setting.
// Any two ranges compare equal. Stored form 1.00: "min = ", "max = ". A
// text stream may hold the short form "[ min, max ]" in place of the whole
// object (no class id, version or labels); binary streams have none.
class vtr_Range : public ebs_Stored<vtr_Range, vtr_RANGE_ID> {
 public:
  static constexpr int32 kVersion = 100;

  float minE = 0;
  float maxE = 0;

  vtr_Range() {}
  vtr_Range(float minA, float maxA) : minE(minA), maxE(maxA) {}
  vtr_Range(const vtr_Range& rangeA) : ert_RefCounter(), ebs_Stored() {
    operator=(rangeA);
  }
  explicit vtr_Range(const ebs_Object& objectA) { operator=(objectA); }
  ~vtr_Range() override {}
  using ebs_Stored::operator=;
  virtual vtr_Range& operator=(const vtr_Range& rangeA) {
    minE = rangeA.minE;
    maxE = rangeA.maxE;
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vtr_RANGE_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // The whole form, or in text the short form.
  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Object::read;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_TRACKER_RANGE_H_
