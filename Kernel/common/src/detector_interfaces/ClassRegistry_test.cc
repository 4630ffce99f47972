/*
 * Checks the detector-interface class table: its size, lookup by name and id, creation by id and
 * the exact refusal texts. Registration is tested in a fresh process, because that test must see
 * the table before vde_init has run.
 */
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"

#include <memory>
#include <string>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(DetectorInterfaces, vde_classModuleG);

namespace {

using kernel_testing::errorText;

TEST(DetectorInterfaceTableTest, RowsAndRefusals) {
  vde_init();
  // The list has 24 rows numbered from 1; entry 0 of the array makes 25.
  EXPECT_EQ(vde_numberOfClasses(), 25);
  EXPECT_EQ(&ebs_classId("vde_DetectorModule"), &vde_classIdArrG[11]);
  EXPECT_TRUE(ebs_classId(0x41F00Bu).is("epi_Module"));
  EXPECT_TRUE(ebs_classId(0x41F018u).is("vde_SurfaceEstimator"));

  std::unique_ptr<ebs_Object> made(vde_create(0x41F002));
  const auto& info = dynamic_cast<const vde_DetInfo&>(*made);
  EXPECT_EQ(info.hitE, 1);
  EXPECT_EQ(info.actE, 0);

  const std::string creator =
      "ert_Error ebs_Object* vde_create( uint32 classIdA ): ";
  struct Case {
    uint32 id;
    const char* text;
  } cases[] = {
      {0x41F001, "creation of class 'vde_Detector' is disabled or not implemented"},
      {0x41F005, "creation of class 'vde_FacePose' is disabled or not implemented"},
      {0x41F00F,
       "creation of class 'vde_TrackInfo' is disabled or not implemented"},
      {0x41F019,
       "cannot create class of type number '4321305' class is not registred"},
  };
  // The first three ids have rows that refuse creation. The last, 0x41F000 + 25 = 4321305, is one
  // past the final row, hence the different text.
  for (const Case& c : cases) {
    EXPECT_EQ(errorText([&] { delete vde_create(c.id); }), creator + c.text);
  }
}

void InitTwiceRegistersOnce() {
  const ebs_ClassId& row = vde_classIdArrG[2];
  // A null libE marks a row not yet registered, which holds only if nothing in this process has
  // called vde_init.
  EXPECT_EQ(row.libE, nullptr);
  vde_init();
  const ebs_LibId* lib = row.libE;
  ASSERT_NE(lib, nullptr);
  // The libraries below first.
  EXPECT_NE(epi_classIdArrG[2].libE, nullptr);
  EXPECT_NE(egp_classIdArrG[14].libE, nullptr);
  vde_init();  // registering a table twice would throw
  // Goes round the flag in vde_init, so the registration itself must also tolerate a repeat.
  vde_classRegistryInit();
  EXPECT_EQ(row.libE, lib);
}

TEST(DetectorInterfaceTableTest, InitTwiceRegistersOnce) {
  base::testing::ExpectInFreshProcess(InitTwiceRegistersOnce);
}

}  // namespace
