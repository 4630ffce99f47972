/*
 * Checks the operator library's class table: its size, the parent links of three of its rows, and
 * that a repeated init changes nothing. The links can be asked for once vop_init has run, which
 * also brings in the parents' libraries.
 */
#include "Kernel/common/src/NumericOperator/ClassRegistry.h"

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(NumericOperator, vop_classModuleG);

namespace {

TEST(NumericOperatorTableTest, RowsLinkToTheInterfacesOfTheirParents) {
  vop_init();
  // The list has 22 rows numbered from 1, so its last row is 0x42C016; row 0 makes the count 23.
  EXPECT_EQ(vop_numberOfClasses(), 23);
  // Each row answers is() for the interface it is used through, which lives
  // in the tensor, image or graph library.
  EXPECT_TRUE(ebs_classId(0x42C00F).is(ebs_classId(eim_IMAGE_VEC_MAP_ID)));
  EXPECT_TRUE(ebs_classId(0x42C010).is(ebs_classId(egp_SPATIAL_MAP_ID)));
  EXPECT_TRUE(ebs_classId(0x42C016).is(ebs_classId(egp_GRAPH_OPERATOR_ID)));
  EXPECT_FALSE(ebs_classId(0x42C016).is(ebs_classId(egp_SPATIAL_MAP_ID)));
}

TEST(NumericOperatorTableTest, InitTwiceRegistersOnceWithTheParentLibraries) {
  // The test needs libE still null at its start, and another test in this process may already have
  // run vop_init.
  base::testing::ExpectInFreshProcess([] {
    EXPECT_EQ(vop_classIdArrG[1].libE, nullptr);
    vop_init();
    const ebs_LibId* lib = vop_classIdArrG[1].libE;
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(eim_classIdArrG[0].libE, nullptr);
    EXPECT_NE(egp_classIdArrG[0].libE, nullptr);
    vop_init();
    vop_classRegistryInit();
    EXPECT_EQ(vop_classIdArrG[1].libE, lib);
  });
}

}  // namespace
