#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_ANGLEMAP_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_ANGLEMAP_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"

// Corrects a pose angle (degrees) by an odd, piecewise-linear curve through
// the anchors (source, target), with the implicit anchors (0, 0) before the
// first and (90, 90) after the last; beyond 90 the last segment goes on. An
// empty map is the identity.
//
// Stored form 1.00: "src arr = ", "dst arr = " (binary the two arrays). A
// text may instead hold "anchor list:", pairs "<src> -> <dst>" and
// "end_of_list".
class vlf_AngleMap : public ebs_Stored<vlf_AngleMap, vlf_ANGLE_MAP_ID> {
 public:
  static constexpr int32 kVersion = 100;

  ebs_FloatArr srcArrE;
  ebs_FloatArr dstArrE;

  vlf_AngleMap() {}
  vlf_AngleMap(const vlf_AngleMap& mapA) : ert_RefCounter(), ebs_Stored() {
    operator=(mapA);
  }
  explicit vlf_AngleMap(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  virtual vlf_AngleMap& operator=(const vlf_AngleMap& mapA) {
    if (this != &mapA) {
      srcArrE = mapA.srcArrE;
      dstArrE = mapA.dstArrE;
    }
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vlf_ANGLE_MAP_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // Anchors beyond the shorter array are not used.
  float map(float xA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_ANGLEMAP_H_
