/*
 * Runs the shared class-module checks on the weighted-model table and tests that repeated
 * initialisation registers it just once.
 */
#include "Kernel/common/src/WeightedModel/ClassRegistry.h"

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

// A default size-dependent map fails its own check, which writing runs
// first (ModelSimMap_test covers its stored forms).
EBS_CLASS_MODULE_TEST_EXCEPT(WeightedModel, vmm_classModuleG,
                             {vmm_LOG_SIZE_SIM_MAP_ID, esm_IO_ASCII},
                             {vmm_LOG_SIZE_SIM_MAP_ID, esm_IO_BINARY});

namespace {

TEST(WeightedModelTableTest, InitTwiceRegistersOnceAfterItsModules) {
  // Registration lasts for the whole process, so the null libE below can only be relied on in a
  // new one.
  base::testing::ExpectInFreshProcess([] {
    EXPECT_EQ(vmm_classIdArrG[4].libE, nullptr);
    vmm_init();
    const ebs_LibId* lib = vmm_classIdArrG[4].libE;
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(vcv_classIdArrG[1].libE, nullptr);
    EXPECT_TRUE(vmm_classIdArrG[4].is(ebs_classId("vcv_Model")));
    EXPECT_TRUE(vmm_classIdArrG[5].is(ebs_classId("vcv_ModelManager")));
    vmm_init();
    // Calling the registration directly, past the flag in vmm_init, must also keep the same
    // library entry.
    vmm_classRegistryInit();
    EXPECT_EQ(vmm_classIdArrG[4].libE, lib);
    // The five listed classes take entries 1 to 5, and entry 0 makes it six.
    EXPECT_EQ(vmm_numberOfClasses(), 6);
  });
}

}  // namespace
