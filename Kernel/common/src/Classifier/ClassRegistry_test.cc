/*
 * Checks the classifier class table against the shared module test, then its size, its refusals
 * and its one-time registration.
 */
#include "Kernel/common/src/Classifier/ClassRegistry.h"

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(Classifier, vcl_classModuleG);

namespace {

using kernel_testing::errorText;

TEST(ClassifierTableTest, RowsAndRefusals) {
  vcl_init();
  // Eight listed classes plus entry 0, since the listed rows count from 1.
  EXPECT_EQ(vcl_numberOfClasses(), 9);
  EXPECT_EQ(errorText([] { delete vcl_create(0x42A003); }),
            "ert_Error ebs_Object* vcl_create( uint32 classIdA ): creation of "
            "class 'vcl_MultiClassifier' is disabled or not implemented");
  // One past the last row; 4366345 is 0x42A009 in decimal.
  EXPECT_EQ(errorText([] { delete vcl_create(0x42A009); }),
            "ert_Error ebs_Object* vcl_create( uint32 classIdA ): cannot create "
            "class of type number '4366345' class is not registred");
}

TEST(ClassifierTableTest, InitRegistersOnceAfterTheLibrariesBelow) {
  // Needs a new process, because an earlier test may already have called vcl_init and the null
  // check would fail.
  base::testing::ExpectInFreshProcess([] {
    EXPECT_EQ(vcl_classIdArrG[2].libE, nullptr);
    vcl_init();
    const ebs_LibId* lib = vcl_classIdArrG[2].libE;
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(vde_classIdArrG[1].libE, nullptr);
    vcl_init();
    // Registering directly, past the init flag, must also keep the library entry.
    vcl_classRegistryInit();
    EXPECT_EQ(vcl_classIdArrG[2].libE, lib);
  });
}

}  // namespace
