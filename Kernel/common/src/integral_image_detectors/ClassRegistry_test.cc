#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"

#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

// A default pyramid SAT feature has no main feature, and the default SAT
// detectors have neither a feature nor a window size, which reading refuses
// (their own tests cover the stored forms).
EBS_CLASS_MODULE_TEST_EXCEPT(IntegralImage, vpf_classModuleG,
                             {vpf_PYRAMID_SAT_FEATURE_ID, esm_IO_ASCII},
                             {vpf_PYRAMID_SAT_FEATURE_ID, esm_IO_BINARY},
                             {vpf_SAT_DETECTOR_ID, esm_IO_ASCII},
                             {vpf_SAT_DETECTOR_ID, esm_IO_BINARY},
                             {vpf_PYRAMID_SAT_DETECTOR_ID, esm_IO_ASCII},
                             {vpf_PYRAMID_SAT_DETECTOR_ID, esm_IO_BINARY});

namespace {

TEST(IntegralImageTableTest, TwentyThreeRowsAfterTheVisionLibraries) {
  vpf_init();
  EXPECT_EQ(vpf_numberOfClasses(), 23);
  EXPECT_EQ(vpf_classIdArrG[1].idE, 0x41C001u);
  EXPECT_STREQ(vpf_classIdArrG[1].nameE, "vpf_Feature");
  EXPECT_STREQ(vpf_classIdArrG[22].nameE, "vpf_EigenShapeMap");
  EXPECT_TRUE(ebs_classId(0x41C009u).is("vpf_Feature"));
  EXPECT_TRUE(ebs_classId(0x41C006u).is("vde_Detector"));
}

void InitStartsTheBitImageModuleFirstAndOnce() {
  EXPECT_EQ(vbf_classIdArrG[1].libE, nullptr);
  EXPECT_EQ(vpf_classIdArrG[1].libE, nullptr);
  vpf_init();
  const ebs_LibId* lib = vpf_classIdArrG[1].libE;
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(vbf_classIdArrG[1].libE, nullptr);
  vpf_init();  // registering a table twice would throw
  vpf_classRegistryInit();
  EXPECT_EQ(vpf_classIdArrG[1].libE, lib);
}

TEST(IntegralImageTableTest, InitStartsTheBitImageModuleFirstAndOnce) {
  base::testing::ExpectInFreshProcess(InitStartsTheBitImageModuleFirstAndOnce);
}

}  // namespace
