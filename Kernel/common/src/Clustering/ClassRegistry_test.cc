/*
 * Checks the clustering class table: its row order, which ids can be created, the exact refusal
 * texts, and that repeated initialisation leaves the registration unchanged.
 */
#include "Kernel/common/src/Clustering/ClassRegistry.h"

#include <memory>
#include <string>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Clustering/ThreadPool.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(Clustering, vcr_classModuleG);

namespace {

using kernel_testing::errorText;

TEST(ClusteringTableTest, RowsAndRefusals) {
  vcr_init();
  // Twelve listed classes plus the vcr_NoClass row 0, so the last valid row is 12. Inserting a
  // class in the middle of the list shifts the ids checked below.
  EXPECT_EQ(vcr_numberOfClasses(), 13);
  EXPECT_STREQ(vcr_classIdArrG[12].nameE, "vcr_DistributedClusterer");
  EXPECT_EQ(vcr_classIdArrG[7].idE, 0x431007u);
  std::unique_ptr<ebs_Object> pool(vcr_create(0x431002));
  EXPECT_TRUE(pool->is(vcr_THREAD_POOL_ID));
  const std::string creator = "ert_Error ebs_Object* vcr_create( uint32 classIdA ): ";
  EXPECT_EQ(errorText([] { delete vcr_create(0x431000); }),
            creator + "creation of class 'vcr_NoClass' is disabled or not implemented");
  EXPECT_EQ(errorText([] { delete vcr_create(0x431007); }),
            creator + "creation of class 'vcr_IdxSim' is disabled or not implemented");
  // Row 13 is one past the end; 0x43100D is 4395021 in decimal, as the message prints it.
  EXPECT_EQ(errorText([] { delete vcr_create(0x43100D); }),
            creator + "cannot create class of type number '4395021' class is not registred");
}

void InitTwiceRegistersOnce() {
  const ebs_ClassId& row = vcr_classIdArrG[1];
  // Null only while nothing in the process has registered the module, hence the fresh process.
  EXPECT_EQ(row.libE, nullptr);
  vcr_init();
  const ebs_LibId* lib = row.libE;
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(evc_classIdArrG[1].libE, nullptr);  // the cue module first
  vcr_init();
  vcr_classRegistryInit();
  EXPECT_EQ(row.libE, lib);
}

TEST(ClusteringTableTest, InitTwiceRegistersOnce) {
  base::testing::ExpectInFreshProcess(InitTwiceRegistersOnce);
}

}  // namespace
