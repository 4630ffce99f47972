/*
 * Checks the class table by id, name and base class, then checks that initialising twice registers
 * once.
 */
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(BinaryCue, vfh_classModuleG);

namespace {

using kernel_testing::errorText;

TEST(BinaryCueTableTest, RowsAndRefusals) {
  vfh_init();
  // One more than the 30 rows of the list, whose ids count from 1: vfh_DispRelator, the second
  // row, is 0x415002.
  EXPECT_EQ(vfh_numberOfClasses(), 31);
  EXPECT_EQ(errorText([] { vfh_create(0x415002); }),
            "ert_Error ebs_Object* vfh_create( uint32 classIdA ): creation of "
            "class 'vfh_DispRelator' is disabled or not implemented");
  EXPECT_EQ(errorText([] { vfh_create(0x41500E); }),
            "ert_Error ebs_Object* vfh_create( uint32 classIdA ): creation of "
            "class 'vfh_RFScalarMap' is disabled or not implemented");
  // Row 26 is vfh_TwinArrRelator; row 13 is the cascade, a scalar map in C++ but listed under
  // ebs_Object.
  EXPECT_TRUE(ebs_classId(0x41501A).is(ebs_classId("evc_ArrRelator")));
  EXPECT_FALSE(ebs_classId(0x41500D).is(ebs_classId("ets_ScalarMap")));
}

TEST(BinaryCueTableTest, InitTwiceRegistersOnceAfterItsModules) {
  // Other tests here call vfh_init, which would already have set libE.
  base::testing::ExpectInFreshProcess([] {
    EXPECT_EQ(vfh_classIdArrG[1].libE, nullptr);
    vfh_init();
    const ebs_LibId* lib = vfh_classIdArrG[1].libE;
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(vfr_classIdArrG[0].libE, nullptr);
    vfh_init();
    vfh_classRegistryInit();
    EXPECT_EQ(vfh_classIdArrG[1].libE, lib);
  });
}

}  // namespace
