/*
 * Checks the detector's class table: its size, lookup by name and id, creation by id, and that
 * repeated initialisation registers the library once.
 */
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"

#include <memory>
#include <string>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/ColorDetector/Patch.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(ColorDetector, vcf_classModuleG);

namespace {

using kernel_testing::errorText;

TEST(ColorDetectorTableTest, RowsAndRefusals) {
  vcf_init();
  // The list has 17 rows and the table 18 entries: rows start at index 1, which puts the last one,
  // vcf_Image3C, at 17.
  EXPECT_EQ(vcf_numberOfClasses(), 18);
  EXPECT_EQ(&ebs_classId("vcf_Image3C"), &vcf_classIdArrG[17]);
  EXPECT_TRUE(ebs_classId(0x427010u).is("vde_Detector"));
  std::unique_ptr<ebs_Object> made(vcf_create(0x427004));
  EXPECT_EQ(dynamic_cast<const vcf_Patch&>(*made).linE, nullptr);

  const std::string creator =
      "ert_Error ebs_Object* vcf_create( uint32 classIdA ): ";
  EXPECT_EQ(errorText([] { delete vcf_create(0x427006); }),
            creator +
                "creation of class 'vcf_Feature' is disabled or not "
                "implemented");
  // 0x427012 is 0x427000 + 18, one past the last entry; the message prints it in decimal.
  EXPECT_EQ(errorText([] { delete vcf_create(0x427012); }),
            creator +
                "cannot create class of type number '4354066' class is not "
                "registred");
}

void InitTwiceRegistersOnce() {
  const ebs_ClassId& row = vcf_classIdArrG[4];
  EXPECT_EQ(row.libE, nullptr);
  vcf_init();
  const ebs_LibId* lib = row.libE;
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(vde_classIdArrG[2].libE, nullptr);
  vcf_init();
  vcf_classRegistryInit();
  EXPECT_EQ(row.libE, lib);
}

// Needs a fresh process: registration is process-wide, and an earlier test calling vcf_init would
// make the first null check fail.
TEST(ColorDetectorTableTest, InitTwiceRegistersOnce) {
  base::testing::ExpectInFreshProcess(InitTwiceRegistersOnce);
}

}  // namespace
