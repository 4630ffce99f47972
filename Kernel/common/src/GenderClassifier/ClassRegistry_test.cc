/*
 * Checks the class table of the gender library: which ids can be created, what the refused ones
 * report, and that initialisation registers once. The first test works on whatever registration
 * state the process has, since vgc_init() may be repeated. The second needs a process where
 * nothing is registered yet and so runs in a fresh one.
 */
#include "Kernel/common/src/GenderClassifier/ClassRegistry.h"

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/GenderClassifier/RectGenderFeature.h"
#include "Kernel/common/src/GenderClassifier/VclClassifier.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(GenderClassifier, vgc_classModuleG);

namespace {

using kernel_testing::errorText;
using kernel_testing::text;

TEST(GenderClassifierTableTest, RowsCreationAndRefusals) {
  vgc_init();
  // Five real classes plus row 0, the 'vgc_NoClass' placeholder that the next check refuses to
  // create.
  EXPECT_EQ(vgc_numberOfClasses(), 6);
  EXPECT_EQ(errorText([] { delete vgc_create(0x424000); }),
            "ert_Error ebs_Object* vgc_create( uint32 classIdA ): creation of class "
            "'vgc_NoClass' is disabled or not implemented");
  // One past the last row: 0x424006 is the 4341766 in the message.
  EXPECT_EQ(errorText([] { delete vgc_create(0x424006); }),
            "ert_Error ebs_Object* vgc_create( uint32 classIdA ): cannot create class of type "
            "number '4341766' class is not registred");
  ebs_Object* rect = vgc_create(0x424002);
  ASSERT_NE(dynamic_cast<vgc_RectGenderFeature*>(rect), nullptr);
  EXPECT_EQ(text(*rect), text(vgc_RectGenderFeature()));
  delete rect;
  ebs_Object* vcl = vgc_create(0x424005);
  EXPECT_NE(dynamic_cast<vgc_VclClassifier*>(vcl), nullptr);
  EXPECT_TRUE(vcl->is(ebs_classId("epi_Module")));
  delete vcl;
  for (uint32 id = 0x424001; id <= 0x424005; ++id) {
    ebs_Object* object = vgc_create(id);
    EXPECT_EQ(object->pid().idE, id);
    delete object;
  }
}

TEST(GenderClassifierTableTest, InitTwiceRegistersOnceAfterItsModules) {
  base::testing::ExpectInFreshProcess([] {
    // A null libE marks a row that is not registered yet.
    EXPECT_EQ(vgc_classIdArrG[1].libE, nullptr);
    vgc_init();
    const ebs_LibId* lib = vgc_classIdArrG[1].libE;
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(vfr_classIdArrG[0].libE, nullptr);
    vgc_init();
    // Called directly, this bypasses the guard flag in vgc_init(), so the registration itself must
    // also tolerate a repeat.
    vgc_classRegistryInit();
    EXPECT_EQ(vgc_classIdArrG[1].libE, lib);
  });
}

}  // namespace
