/*
 * Checks the module's class table, the ids that creation refuses, and that initialising is
 * repeatable. The registration check runs in a process of its own because registration lasts as
 * long as the process.
 */
#include "Kernel/common/src/FeatureVector/ClassRegistry.h"

#include <string>
#include <utility>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FeatureVector/Gabor.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(FeatureVector, vfv_classModuleG);

namespace {

using kernel_testing::errorText;

TEST(FeatureVectorTableTest, RowsAndRefusals) {
  vfv_init();
  // The 14 entries of VFV_CLASS_LIST plus row 0, "vfv_NoClass", so the last index is 14.
  EXPECT_EQ(vfv_numberOfClasses(), 15);
  EXPECT_STREQ(vfv_classIdArrG[14].nameE, "vfv_ImageTrafoCueModelFvc");
  EXPECT_EQ(vfv_classIdArrG[14].idE, 0x42800Eu);
  EXPECT_TRUE(vfv_classIdArrG[4].is(ebs_classId("vcv_FeatureVectorCreator")));
  EXPECT_TRUE(vfv_classIdArrG[8].is(vfv_classIdArrG[4]));
  ebs_Object* gabor = vfv_create(0x428007);
  EXPECT_TRUE(gabor->is(ebs_classId("ebs_Object")));
  EXPECT_TRUE(gabor->is(vfv_GABOR_ID));
  delete gabor;
  const std::string creator = "ert_Error ebs_Object* vfv_create( uint32 classIdA ): ";
  // Row 0 and the two ROW entries of the list exist in the table but cannot be created; the CLASS
  // entries can.
  for (const auto& refused : {std::make_pair(0x428000u, "vfv_NoClass"),
                              std::make_pair(0x428002u, "vfv_CueModel"),
                              std::make_pair(0x428004u, "vfv_CueModelFvc")}) {
    EXPECT_EQ(errorText([&] { delete vfv_create(refused.first); }),
              creator + "creation of class '" + refused.second +
                  "' is disabled or not implemented");
  }
  // One past the last row: 0x42800F is 4358159 in decimal, the form the message prints.
  EXPECT_EQ(errorText([] { delete vfv_create(0x42800F); }),
            creator + "cannot create class of type number '4358159' class is not registred");
}

void InitRegistersTheModuleAndItsBaseOnce() {
  const ebs_ClassId& row = vfv_classIdArrG[1];
  // Null before initialisation, which holds only if nothing in this process has registered the
  // modules yet.
  EXPECT_EQ(row.libE, nullptr);
  EXPECT_EQ(vfr_classIdArrG[1].libE, nullptr);
  vfv_init();
  const ebs_LibId* lib = row.libE;
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(vfr_classIdArrG[1].libE, nullptr);
  vfv_init();
  // Registering directly, past the flag in vfv_init(), must also keep the same library pointer.
  vfv_classRegistryInit();
  EXPECT_EQ(row.libE, lib);
}

TEST(FeatureVectorTableTest, InitRegistersTheModuleAndItsBaseOnce) {
  base::testing::ExpectInFreshProcess(InitRegistersTheModuleAndItsBaseOnce);
}

}  // namespace
