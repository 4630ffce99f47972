#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_SCALARMAPRELATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_SCALARMAPRELATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// A calibrated score: the raw similarity is the scalar map of a similarity
// vector (from the held relator, else from the first cue) or, without a
// map, the held relator's similarity (else the first cue's own); then
// (raw + sim offset) * sim factor. The similarity vector is a work member,
// so one relator serves one caller at a time. Any such relator equals any
// other.
//
// Stored form: short version header 1.01, then "relator", "scl map", "sim
// offset", "sim factor"; 1.00 data ends after the map.
class vfr_ScalarMapRelator
    : public ebs_Stored<vfr_ScalarMapRelator, vfr_SCALAR_MAP_RELATOR_ID, evc_Relator> {
 public:
  static const int32 kVersion = 101;

  ebs_ObjectRef relatorE;  // evc_Relator
  ebs_ObjectRef sclMapE;   // ets_ScalarMap
  float simOffsetE = 0.0f;
  float simFactorE = 1.0f;

  vfr_ScalarMapRelator() {}
  vfr_ScalarMapRelator(const vfr_ScalarMapRelator& relatorA) : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfr_ScalarMapRelator(const ebs_Object& objectA) { operator=(objectA); }
  ~vfr_ScalarMapRelator() override {}

  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  virtual vfr_ScalarMapRelator& operator=(const vfr_ScalarMapRelator& relatorA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfr_SCALAR_MAP_RELATOR_ID);
  }
  void free() override {}

  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_Relator::sim;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable ets_FloatVec workVecE;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_SCALARMAPRELATOR_H_
