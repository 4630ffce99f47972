/*
 * Checks the module's class table with the shared table test, then its start-up, including that a
 * repeated call changes nothing.
 */
#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/PreImage/ClassRegistry.h"
#include "base/fresh_process_testing.h"

EBS_CLASS_MODULE_TEST(PreImage, vpi_classModuleG);

namespace {

TEST(PreImageModule, InitRegistersTheTableOnceOverItsBase) {
  // The init flag is static, so only a new process is sure to see the first call.
  base::testing::ExpectInFreshProcess([] {
    vpi_init();
    vpi_init();
    EXPECT_EQ(vpi_numberOfClasses(), 8);
    EXPECT_STREQ(ebs_classId(vpi_JPV_ID).nameE, "vpi_Jpv");
    // The image module came up first: the parents are linked by name.
    EXPECT_TRUE(
        ebs_classId(vpi_JPV_PRE_IMAGE_ID).is(ebs_classId(eim_PRE_IMAGE_ID)));
  });
}

}  // namespace
