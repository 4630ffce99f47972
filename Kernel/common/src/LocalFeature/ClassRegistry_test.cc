#include "Kernel/common/src/LocalFeature/ClassRegistry.h"

#include <memory>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Classifier/ClassRegistry.h"
#include "Kernel/common/src/LocalFeature/ChannelDetector.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

// A topology detector without an id assoc (a default one) refuses to read
// back; its own tests cover its stored forms.
EBS_CLASS_MODULE_TEST_EXCEPT(LocalFeature, vlf_classModuleG,
                             {vlf_LOCAL_TOPOLOGY_LAYER_DETECTOR_ID, esm_IO_ASCII},
                             {vlf_LOCAL_TOPOLOGY_LAYER_DETECTOR_ID, esm_IO_BINARY});

namespace {

using kernel_testing::errorText;

TEST(LocalFeatureTableTest, RowsAndRefusals) {
  vlf_init();
  EXPECT_EQ(vlf_numberOfClasses(), 36);
  EXPECT_EQ(errorText([] { delete vlf_create(0x425006); }),
            "ert_Error ebs_Object* vlf_create( uint32 classIdA ): creation of "
            "class 'vlf_CompactRectData' is disabled or not implemented");
  EXPECT_EQ(errorText([] { delete vlf_create(0x425024); }),
            "ert_Error ebs_Object* vlf_create( uint32 classIdA ): cannot create "
            "class of type number '4345892' class is not registred");
  std::unique_ptr<ebs_Object> specs(vlf_create(0x42500C));
  EXPECT_STREQ(specs->pid().nameE, "vlf_Specs");
  EXPECT_STREQ(vlf_classIdArrG[35].nameE, "vlf_TracerRevisor");
  EXPECT_STREQ(vlf_classIdArrG[35].parentNameE, "vtr_Revisor");
}

// The parents the table names (detector, classifier, tracker rows) are
// registered before it.
TEST(LocalFeatureTableTest, InitRegistersOnceAfterTheParentLibraries) {
  base::testing::ExpectInFreshProcess([] {
    EXPECT_EQ(vlf_classIdArrG[2].libE, nullptr);
    vlf_init();
    const ebs_LibId* lib = vlf_classIdArrG[2].libE;
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(vcl_classIdArrG[1].libE, nullptr);
    EXPECT_NE(vtr_classIdArrG[9].libE, nullptr);
    vlf_init();
    vlf_classRegistryInit();
    vcl_classRegistryInit();
    EXPECT_EQ(vlf_classIdArrG[2].libE, lib);
    // The registry makes a channel detector for 0x42500D, whose class
    // reaches the detector interface through the parent chain.
    std::unique_ptr<ebs_Object> made(ebs_classId(0x42500Du).create());
    ASSERT_NE(dynamic_cast<vlf_ChannelDetector*>(made.get()), nullptr);
    EXPECT_TRUE(made->pid().is(ebs_classOf<vde_DETECTOR_ID>()));
    EXPECT_TRUE(vlf_classIdArrG[0x23].is(ebs_classOf<vtr_REVISOR_ID>()));
  });
}

}  // namespace
