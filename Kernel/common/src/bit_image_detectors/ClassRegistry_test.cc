/*
 * Checks the bit-image class table from outside: its size and last row, base-class queries across
 * libraries, creation by id and the exact refusal texts. The second test checks that registration
 * happens once, and runs in a fresh process because it has to see the table before any vbf_init.
 */
#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"

#include <memory>
#include <string>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/bit_image_detectors/Cascade.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(BitImageDetectors, vbf_classModuleG);

namespace {

using kernel_testing::errorText;

TEST(BitImageTableTest, RowsAndRefusals) {
  vbf_init();
  // The 39 listed rows plus row 0, vbf_NoClass; the last valid index is therefore 39.
  EXPECT_EQ(vbf_numberOfClasses(), 40);
  EXPECT_STREQ(vbf_classIdArrG[39].nameE, "vbf_L04Tld2x4Ftr");
  // Row 6 is vbf_ScanDetector, which reaches vde_Detector only through vbf_Detector, so this
  // follows two base links and crosses into another library.
  EXPECT_TRUE(ebs_classId(0x416006u).is("vde_Detector"));
  EXPECT_TRUE(ebs_classId(0x416012u).is("vbf_LocalDetector"));
  std::unique_ptr<ebs_Object> made(vbf_create(0x416003));
  EXPECT_EQ(dynamic_cast<const vbf_Cascade&>(*made).size(), 0);
  const std::string creator =
      "ert_Error ebs_Object* vbf_create( uint32 classIdA ): ";
  // Row 0, two abstract rows, and 0x416028, which is row 40 and so one past the table; that one
  // gets a different message.
  struct Case {
    uint32 id;
    const char* text;
  } cases[] = {
      {0x416000, "creation of class 'vbf_NoClass' is disabled or not implemented"},
      {0x416002, "creation of class 'vbf_Feature' is disabled or not implemented"},
      {0x416005,
       "creation of class 'vbf_Detector' is disabled or not implemented"},
      {0x416028,
       "cannot create class of type number '4284456' class is not registred"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorText([&] { delete vbf_create(c.id); }), creator + c.text);
  }
}

void InitTwiceRegistersOnce() {
  const ebs_ClassId& row = vbf_classIdArrG[1];
  EXPECT_EQ(row.libE, nullptr);
  vbf_init();
  const ebs_LibId* lib = row.libE;
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(vde_classIdArrG[2].libE, nullptr);  // the libraries below first
  vbf_init();
  // Called directly, this bypasses the flag in vbf_init, so the registration itself must also
  // leave an already registered row alone.
  vbf_classRegistryInit();
  EXPECT_EQ(row.libE, lib);
}

TEST(BitImageTableTest, InitTwiceRegistersOnce) {
  base::testing::ExpectInFreshProcess(InitTwiceRegistersOnce);
}

}  // namespace
