/*
 * Checks the class table after vtp_init: its size, a few ids and names, and the errors of
 * vtp_create for ids it cannot build. The second test needs a process in which nothing has called
 * vtp_init yet, because it starts from a null libE.
 */
#include "Kernel/common/src/FaceTopology/ClassRegistry.h"

#include <string>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(FaceTopology, vtp_classModuleG);

namespace {

using kernel_testing::errorText;

TEST(FaceTopologyTableTest, RowsAndRefusals) {
  vtp_init();
  EXPECT_EQ(vtp_numberOfClasses(), 11);
  EXPECT_TRUE(ebs_classId(0x42F003u).is("vde_PoseEstimator"));
  EXPECT_TRUE(ebs_classId(0x42F00Au).is("vde_LocalDetector"));
  EXPECT_TRUE(ebs_classId(0x42F005u).is("vtp_Mesh"));
  const std::string creator =
      "ert_Error ebs_Object* vtp_create( uint32 classIdA ): ";
  struct Case {
    uint32 id;
    const char* text;
  } cases[] = {
      {0x42F009, "creation of class 'vtp_Detector' is disabled or not implemented"},
      {0x42F000, "creation of class 'vtp_NoClass' is disabled or not implemented"},
      {0x42F00B,
       "cannot create class of type number '4386827' class is not registred"},
  };
  // 0x42F00B is 4386827 in decimal, the id after 0x42F00A. Creation is expected to throw, so the
  // delete only matters if an object does come back.
  for (const Case& c : cases) {
    EXPECT_EQ(errorText([&] { delete vtp_create(c.id); }), creator + c.text);
  }
}

void InitTwiceRegistersOnce() {
  const ebs_ClassId& row = vtp_classIdArrG[1];
  EXPECT_EQ(row.libE, nullptr);
  vtp_init();
  // The pointer is kept so that the later calls can be shown to leave the registration unchanged.
  const ebs_LibId* lib = row.libE;
  ASSERT_NE(lib, nullptr);
  // The libraries below first.
  EXPECT_NE(vde_classIdArrG[2].libE, nullptr);
  EXPECT_NE(egp_classIdArrG[14].libE, nullptr);
  vtp_init();  // registering a table twice would throw
  vtp_classRegistryInit();
  EXPECT_EQ(row.libE, lib);
}

TEST(FaceTopologyTableTest, InitTwiceRegistersOnce) {
  base::testing::ExpectInFreshProcess(InitTwiceRegistersOnce);
}

}  // namespace
