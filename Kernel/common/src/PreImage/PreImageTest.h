#ifndef KERNEL_COMMON_SRC_PREIMAGE_PREIMAGETEST_H_
#define KERNEL_COMMON_SRC_PREIMAGE_PREIMAGETEST_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/Test.h"
#include "Kernel/common/src/PreImage/ClassRegistry.h"

// Self-test of a pre-image creator: a synthetic 300 x 256 colour image made
// into a pre-image and back must stay within an RMS deviation of 20 per
// channel, and images of 0 x 0 to 3 x 3 pixels must come back at their size.
// Stored form: that of ebs_Test, the short version header 1.00 and the
// creator reference ("pre image creator = " in text).
class vpi_PreImageTest
    : public ebs_Stored<vpi_PreImageTest, vpi_PRE_IMAGE_TEST_ID, ebs_Test> {
 public:
  ebs_ObjectRef preImageCreatorE;

  vpi_PreImageTest() {}
  explicit vpi_PreImageTest(const ebs_Object& objectA) { *this = objectA; }
  vpi_PreImageTest(const vpi_PreImageTest& testA)
      : ert_RefCounter(), ebs_Stored(testA) {
    operator=(testA);
  }
  ~vpi_PreImageTest() override {}
  using ebs_Stored::operator=;
  virtual vpi_PreImageTest& operator=(const vpi_PreImageTest& testA) {
    preImageCreatorE = testA.preImageCreatorE;
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override;

  void run() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_PREIMAGE_PREIMAGETEST_H_
