/*
 * Checks the class table, the one-time registration and the built-in reference graph. The table
 * and graph tests call vqc_init() themselves, so they do not depend on test order, while the
 * registration test needs a process in which nothing has been registered yet.
 */
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"

#include <memory>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/NumericOperator/ClassRegistry.h"
#include "Kernel/common/src/PreCue/ClassRegistry.h"
#include "Kernel/common/src/QuantizedCue/AdvancedCue.h"
#include "Kernel/common/src/QuantizedCue/RefDepthGraph.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

// A default relator has no model: it refuses to initialise, so its stored
// form does not read back (Relator_test covers the stored forms).
EBS_CLASS_MODULE_TEST_EXCEPT(QuantizedCue, vqc_classModuleG,
                             {vqc_RELATOR_ID, esm_IO_ASCII},
                             {vqc_RELATOR_ID, esm_IO_BINARY},
                             {vqc_ADVANCED_RELATOR_ID, esm_IO_ASCII},
                             {vqc_ADVANCED_RELATOR_ID, esm_IO_BINARY});

namespace {

TEST(QuantizedCueTableTest, RowsAndTheEmptyAdvancedTemplate) {
  vqc_init();
  // The list has 17 classes, numbered from row 1, and row 0 counts as well, which makes 18. The
  // last row is therefore 0x423011, the advanced relator.
  EXPECT_EQ(vqc_numberOfClasses(), 18);
  std::unique_ptr<ebs_Object> made(vqc_create(0x423010));
  const vqc_AdvancedCue& cue = dynamic_cast<const vqc_AdvancedCue&>(*made);
  EXPECT_EQ(cue.size(), 0);
  EXPECT_TRUE(ebs_classId(0x423011).is(ebs_classId("evc_Relator")));
  EXPECT_TRUE(ebs_classId(0x423001).is(ebs_classId("epi_Module")));
  EXPECT_TRUE(ebs_classId(0x42300F).is(ebs_classId("vcv_CueCreator")));
}

TEST(QuantizedCueTableTest, InitTwiceRegistersOnceAfterItsModules) {
  // Other tests in this binary call vqc_init(), which would break the first expectation, that the
  // library pointer is still null.
  base::testing::ExpectInFreshProcess([] {
    EXPECT_EQ(vqc_classIdArrG[2].libE, nullptr);
    vqc_init();
    const ebs_LibId* lib = vqc_classIdArrG[2].libE;
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(vop_classIdArrG[1].libE, nullptr);
    EXPECT_NE(vpt_classIdArrG[1].libE, nullptr);
    // Neither a second vqc_init() nor a direct call of the registration, which bypasses the flag,
    // may replace the library pointer.
    vqc_init();
    vqc_classRegistryInit();
    EXPECT_EQ(vqc_classIdArrG[2].libE, lib);
  });
}

TEST(QuantizedCueTableTest, ReferenceDepthGraph) {
  vqc_init();
  const egp_SpatialGraph graph = vqc_refDepthGraph();
  ASSERT_EQ(graph.numberOfNodes(), 68);
  EXPECT_EQ(graph.numberOfEdges(), 0);
  const struct {
    int32 idE;
    float xE, yE, zE;
  } nodes[] = {{0, -1.00067f, -0.970429f, -0.198377f},
               {6, -0.000666837f, -1.04039f, -0.647401f},
               {241, 2.23356f, 0.0892041f, 2.22975f},
               {8011, 9.58287e-005f, 0.740776f, -0.692191f},
               {8025, 0.945592f, 1.79654f, 0.045824f}};
  for (const auto& n : nodes) {
    // Node ids are sparse, with 8025 among only 68 nodes, so the position is looked up by id. The
    // assertion stops a negative index from reaching position().
    const int32 i = graph.index(n.idE);
    ASSERT_GE(i, 0) << n.idE;
    // The coordinates are compared exactly, so a changed digit in the graph's table shows up here.
    EXPECT_EQ(graph.position(i).xE, n.xE);
    EXPECT_EQ(graph.position(i).yE, n.yE);
    EXPECT_EQ(graph.position(i).zE, n.zE);
  }
  EXPECT_EQ(graph.id(6), 6);
  EXPECT_EQ(graph.groupBF(67).wordE, 0x80000000u);
  // Nodes 0 and 1 lie 2 units apart in x: from -1.00067 to about 0.99933.
  EXPECT_NEAR(graph.position(1).xE - graph.position(0).xE, 2.0f, 1e-5);
}

}  // namespace
