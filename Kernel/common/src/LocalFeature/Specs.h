#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_SPECS_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_SPECS_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/PatchFunctions.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

// The pose a cascade was trained for (vde_PoseRange: centre, deviations,
// translation and scale tolerances; scale dev -1 by default) and a
// reference distance between two landmarks. Rolling or mirroring a cascade
// turns its specs with it. Any two specs compare equal.
//
// Stored form 1.01: the eight pose values ("tilt =      " ...
// "scale dev = "), then "ref distance = " and the distance as an object;
// 1.00 data ends after scale dev and keeps the distance as it was.
class vlf_Specs : public ebs_Stored<vlf_Specs, vlf_SPECS_ID>,
                  public vde_PoseRange {
 public:
  static constexpr int32 kVersion = 101;
  vde_RefDistance refDistanceE;

  vlf_Specs() { scaleDevE = -1; }
  vlf_Specs(const vlf_Specs& specsA) : ert_RefCounter(), ebs_Stored() {
    operator=(specsA);
  }
  explicit vlf_Specs(const ebs_Object& objectA) {
    scaleDevE = -1;
    operator=(objectA);
  }
  using ebs_Stored::operator=;
  virtual vlf_Specs& operator=(const vlf_Specs& specsA) {
    static_cast<vde_PoseRange&>(*this) = specsA;
    refDistanceE = specsA.refDistanceE;
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vlf_SPECS_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // Mirrors horizontally (0) or vertically (90); other angles throw.
  void mirror(float angleA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_SPECS_H_
