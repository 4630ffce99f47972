#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_DETECTORTEST_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_DETECTORTEST_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/Test.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"

// Self-test of a face-finding module against annotated images: a
// configured clone of the module ("set range" with the two distances, "set
// roll" with the roll) runs over every image of the ground truth (records
// with the image file under key 0, found along QVM_PATH, and the annotated
// objects under key 9); each detection finds the most similar object (at
// least the similarity threshold) or counts as a false positive. The run
// logs the image, pixel and object counts, the false-positive rate per
// megapixel, the false-negative rate and the time per megapixel, and fails
// when a rate exceeds its maximum. The test object itself is not changed.
//
// Stored form: that of ebs_Test, the short version header 1.00, then
// "module", "min distance", "max distance", "max roll", "ground truth",
// "graph sim threshold", "max fpr", "max fnr" (labels padded to 22).
class epi_DetectorTest
    : public ebs_Stored<epi_DetectorTest, epi_DETECTOR_TEST_ID, ebs_Test> {
 public:
  ebs_ObjectRef moduleRefE;
  float minDistanceE = 0;
  float maxDistanceE = 0;
  float maxRollE = 0;
  ebs_ObjectRef groundTruthRefE;
  float graphSimThresholdE = 0;
  float maxFprE = 0;
  float maxFnrE = 0;

  epi_DetectorTest() {}
  explicit epi_DetectorTest(const ebs_Object& objectA) { *this = objectA; }
  epi_DetectorTest(const epi_DetectorTest& testA)
      : ert_RefCounter(), ebs_Stored(testA) {
    operator=(testA);
  }
  ~epi_DetectorTest() override {}
  using ebs_Stored::operator=;
  virtual epi_DetectorTest& operator=(const epi_DetectorTest& testA);

  void run() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_DETECTORTEST_H_
