#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_VBFFACEFINDER_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_VBFFACEFINDER_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/processing_modules/Module.h"

class vbf_Detector;

// The face finder of the bit-image detectors: as the generic finder, but it
// always turns the grey main image itself over the slant steps, works on
// the detector's position and activity lists (rolls in radians as the image
// was turned, thinned at an overlap of 0.25), places the detector's one
// reference graph turned back by the roll, and delivers no pose record and
// no graph list. Commands "set range", "set roll", "set roll step range".
//
// Stored form: the module part, version 1.01 (short), "detector =", "slant
// start angle deg =", "slant step angle deg =", "slant steps ="; 1.00 has
// the detector only.
class vfr_VbfFaceFinder
    : public ebs_Stored<vfr_VbfFaceFinder, vfr_VBF_FACE_FINDER_ID, epi_Module> {
 public:
  static const int32 kVersion = 101;
  ebs_ObjectRef detectorE;
  float slantStartAngleDegE = 0;
  float slantStepAngleDegE = 0;
  int32 slantStepsE = 0;

  vfr_VbfFaceFinder() {}
  vfr_VbfFaceFinder(const vfr_VbfFaceFinder& finderA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(finderA);
  }
  explicit vfr_VbfFaceFinder(const ebs_Object& objectA) { operator=(objectA); }
  ~vfr_VbfFaceFinder() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  virtual vfr_VbfFaceFinder& operator=(const vfr_VbfFaceFinder& finderA);

  void inProcess() const override;
  void outProcess() const override;
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  // The parallel lists of the last run and their order (best first).
  const ets_Float3DVecArr& positions() const { return positionsE; }
  const ebs_FloatArr& activities() const { return activitiesE; }
  const ebs_FloatArr& rolls() const { return rollsE; }
  const ebs_IntArr& order() const { return orderE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vbf_Detector& detector(const char* signatureA) const;

  mutable eim_ByteImage workImageE;
  mutable ebs_FloatArr activitiesE;
  mutable ebs_FloatArr rollsE;
  mutable ets_Float3DVecArr positionsE;
  mutable ebs_IntArr orderE;
  mutable int32 nextOutputE = 0;
  mutable ebs_ObjectSet savedInputE;
  mutable ebs_ObjectArr stepResultsE;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_VBFFACEFINDER_H_
