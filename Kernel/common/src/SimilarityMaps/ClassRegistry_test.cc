/*
 * Checks the class table of the similarity map library: its rows, the kinship test between them,
 * the errors for ids that cannot be created, and its registration. The table test calls vfs_init
 * before it reads rows. The registration test must begin before anything is registered, so its
 * body is a plain function handed to ExpectInFreshProcess.
 */
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"

#include <string>

#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Statistics/ClassRegistry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

// A default LDP map has no basis, which reading refuses; its stored forms
// are tested with a basis.
EBS_CLASS_MODULE_TEST_EXCEPT(SimilarityMaps, vfs_classModuleG,
                             {vfs_LDP_MAP_ID, esm_IO_ASCII},
                             {vfs_LDP_MAP_ID, esm_IO_BINARY});

namespace {

using kernel_testing::errorText;

TEST(SimilarityMapsTableTest, RowsAndRefusals) {
  vfs_init();
  EXPECT_EQ(vfs_numberOfClasses(), 27);
  EXPECT_EQ(vfs_classIdArrG[18].idE, 0x413012u);
  EXPECT_STREQ(vfs_classIdArrG[18].nameE, "vfs_AvgSimNormer");
  EXPECT_STREQ(vfs_classIdArrG[26].nameE, "vfs_RelatorSimNormerArrRelator");
  // The relation has a direction: row 25 counts as a kind of row 17, but not the reverse.
  EXPECT_TRUE(vfs_classIdArrG[25].is(vfs_classIdArrG[17]));
  EXPECT_FALSE(vfs_classIdArrG[17].is(vfs_classIdArrG[25]));
  const std::string creator = "ert_Error ebs_Object* vfs_create( uint32 classIdA ): ";
  // These ids are known by name yet refuse creation, so the message names the class.
  for (const auto& refused :
       {std::make_pair(0x413000u, "vfs_NoClass"), std::make_pair(0x41300Fu, "vfs_LdcScalarMap"),
        std::make_pair(0x413011u, "vfs_SimNormer")}) {
    EXPECT_EQ(errorText([&] { delete vfs_create(refused.first); }),
              creator + "creation of class '" + refused.second +
                  "' is disabled or not implemented");
  }
  // 0x41301B is 4272155 in decimal. No class is known for it, so the message gives the number.
  EXPECT_EQ(errorText([] { delete vfs_create(0x41301B); }),
            creator + "cannot create class of type number '4272155' class is not registred");
}

void InitTwiceRegistersOnceAfterItsDependencies() {
  const ebs_ClassId& row = vfs_classIdArrG[1];
  // Null pointers show that neither this table nor the two it depends on is registered yet.
  EXPECT_EQ(row.libE, nullptr);
  EXPECT_EQ(est_classIdArrG[1].libE, nullptr);
  EXPECT_EQ(epi_classIdArrG[1].libE, nullptr);
  vfs_init();
  const ebs_LibId* lib = row.libE;
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(est_classIdArrG[1].libE, nullptr);
  EXPECT_NE(epi_classIdArrG[1].libE, nullptr);
  vfs_init();
  vfs_classRegistryInit();
  EXPECT_EQ(row.libE, lib);
}

TEST(SimilarityMapsTableTest, InitTwiceRegistersOnceAfterItsDependencies) {
  base::testing::ExpectInFreshProcess(InitTwiceRegistersOnceAfterItsDependencies);
}

}  // namespace
