/*
 * Tests the pre-cue class table: creation by id, refusal of an unknown id, and registration that
 * happens once however often it is requested.
 */
#include "Kernel/common/src/PreCue/ClassRegistry.h"

#include <memory>
#include <string>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/PreCue/Jpv.h"
#include "Kernel/common/src/PreImage/ClassRegistry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(PreCue, vpt_classModuleG);

namespace {

using kernel_testing::errorText;

TEST(PreCueTableTest, RowsAndRefusals) {
  vpt_init();
  // Six classes are listed but the count is 7, because ids start at row 1: vpt_Jpv, fourth in the
  // list, is 0x42B004.
  EXPECT_EQ(vpt_numberOfClasses(), 7);
  std::unique_ptr<ebs_Object> codec(vpt_create(0x42B004));
  EXPECT_STREQ(codec->pid().nameE, "vpt_Jpv");
  // The pre-cue codec is the pre-image codec under another id.
  const vpt_Jpv& jpv = dynamic_cast<const vpt_Jpv&>(*codec);
  EXPECT_EQ(jpv.paramE.pid().idE, 0x42B003u);
  // 0x42B007, decimal 4370439, is the first id past the last row.
  EXPECT_EQ(errorText([] { delete vpt_create(0x42B007); }),
            "ert_Error ebs_Object* vpt_create( uint32 classIdA ): cannot create "
            "class of type number '4370439' class is not registred");
}

TEST(PreCueTableTest, InitTwiceRegistersOnceAfterThePreImageModule) {
  // Needs a fresh process because the init flag and the tables are global, and other tests here
  // have already called vpt_init.
  base::testing::ExpectInFreshProcess([] {
    EXPECT_EQ(vpi_classIdArrG[3].libE, nullptr);
    vpt_init();
    const ebs_LibId* lib = vpt_classIdArrG[3].libE;
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(vpi_classIdArrG[3].libE, nullptr);
    vpt_init();
    vpt_classRegistryInit();
    EXPECT_EQ(vpt_classIdArrG[3].libE, lib);
  });
}

}  // namespace
