/*
 * Checks the SDK carrier's landmark graph, its copies and memory blocks, its answers when data is
 * absent and its fatal preconditions. The tests plant and inspect entries through dcr(), so that
 * what the public calls report can be held against the kernel carrier's own state. The toolkit
 * runtime is initialised before each test body, ahead of the first carrier.
 */
#include "face/sdk/internal/data_carrier.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_sdk {
namespace {

class DataCarrierTest : public ::testing::Test {
 protected:
  void SetUp() override { vtk_init(); }
};
using DataCarrierDeathTest = DataCarrierTest;

TEST_F(DataCarrierTest, NewCarrierAnswersEmpty) {
  DataCarrier carrier;
  EXPECT_EQ(carrier.NumberOfNodes(), 0);
  EXPECT_EQ(carrier.NodeID(0), -1);
  EXPECT_EQ(carrier.trackID(), -1);
  EXPECT_FALSE(carrier.Approved());
  float v = 7;
  EXPECT_FALSE(carrier.GetNodePosition(0, &v, nullptr, nullptr));
  // A missing node must leave the output alone, so the 7 put there beforehand has to survive.
  EXPECT_EQ(v, 7);
  EXPECT_FALSE(carrier.GetPoseAngles(&v, &v, &v));
  EXPECT_FALSE(carrier.GetPoseMatrix(&v, &v, &v, &v, &v, &v, &v, &v, &v));
  EXPECT_FALSE(carrier.GetLightInfo(&v, &v, &v, &v));
  EXPECT_EQ(carrier.ClassConfidence(2), -1);
}

TEST_F(DataCarrierTest, SetNodePositionResetsAndKeepsBothGraphs) {
  DataCarrier carrier;
  ebs_FloatArr pose;
  for (float a : {1.0f, 2.0f, 3.0f}) pose.add(a);
  carrier.dcr().set(epi_POSE_INFO, pose);
  // A plain float object is enough under the cue's id, since only its removal is checked.
  carrier.dcr().set(epi_MAIN_VISUAL_CUE, ebs_FloatObj(1));
  carrier.SetNodePosition(7, 1, 2, 3, /*reset=*/true);
  EXPECT_FALSE(carrier.dcr().contains(epi_POSE_INFO));
  EXPECT_FALSE(carrier.dcr().contains(epi_MAIN_VISUAL_CUE));
  for (uint32 id : {uint32(epi_MAIN_SPATIAL_GRAPH), uint32(epi_TOOLKIT_GRAPH)}) {
    const egp_SpatialGraph& g = carrier.dcr().spatialGraph(id);
    ASSERT_EQ(g.numberOfNodes(), 1);
    EXPECT_EQ(g.id(0), 7);
    EXPECT_EQ(g.position(0).zE, 3);
  }
  // Id 7 exists and is moved in place, while 45 is new and appended at index 1, so the count is 2
  // and not 3.
  carrier.SetNodePosition(7, 4, 5, 6, /*reset=*/false);
  carrier.SetNodePosition(45, 8, 9, 10, /*reset=*/false);
  EXPECT_EQ(carrier.NumberOfNodes(), 2);
  EXPECT_EQ(carrier.NodeID(1), 45);
  EXPECT_EQ(carrier.NodeID(2), -1);
  EXPECT_EQ(carrier.NodeID(-1), -1);
  float x = 0, z = 0;
  EXPECT_TRUE(carrier.GetNodePosition(7, &x, nullptr, &z));
  EXPECT_EQ(x, 4);
  EXPECT_EQ(z, 6);
  EXPECT_EQ(carrier.dcr().spatialGraph(epi_MAIN_SPATIAL_GRAPH).numberOfNodes(), 2);

  DataCarrier copy;
  copy.CopyFrom(carrier);
  EXPECT_EQ(copy.NumberOfNodes(), 0);  // the toolkit graph is temporary
  EXPECT_EQ(copy.dcr().spatialGraph(epi_MAIN_SPATIAL_GRAPH).numberOfNodes(), 2);
  // Copying a carrier onto itself must not lose its temporary toolkit graph, so the count stays 2.
  carrier.CopyFrom(carrier);
  EXPECT_EQ(carrier.NumberOfNodes(), 2);
}

TEST_F(DataCarrierTest, BlocksRoundTrip) {
  DataCarrier carrier;
  carrier.SetNodePosition(3, 1, 2, 3, true);
  const int size = carrier.writeToMemBufferSize();
  std::vector<char> block(size);
  EXPECT_EQ(carrier.writeToMem(block.data(), size), size);
  DataCarrier back;
  back.readFromMem(block.data(), size);
  EXPECT_EQ(back.dcr().spatialGraph(epi_MAIN_SPATIAL_GRAPH).id(0), 3);
}

TEST_F(DataCarrierDeathTest, BrokenPreconditionsEndTheProcess) {
  DataCarrier carrier;
  // A new carrier has no main graph, and without a reset none is started.
  EXPECT_DEATH(carrier.SetNodePosition(1, 0, 0, 0, /*reset=*/false),
               "not contained");
  EXPECT_DEATH(carrier.Age(),
               "No age object in data carrier.\nYou probably missed a "
               "preceding age estimator module.");
  // An object of the wrong type must fail with another message than a missing one. EXPECT_DEATH
  // runs its statement in a child process, so this carrier lives on and keeps its entries for the
  // next check.
  carrier.dcr().set(epi_AGE, ebs_IntObj(4));
  EXPECT_DEATH(carrier.Age(), "Invalid age object in data carrier.");
  EXPECT_DEATH(carrier.GetBoundingBox(nullptr, nullptr, nullptr, nullptr),
               "No bounding box information available in data carrier.");
  ets_FloatVec light;
  // Three values are too few for the four outputs x, y, z and ambient.
  light.size(3, false);
  carrier.dcr().set(epi_LIGHT_INFO, light);
  float f;
  EXPECT_DEATH(carrier.GetLightInfo(&f, &f, &f, &f), "Light info is invalid");
  std::vector<char> junk(16, 1);
  EXPECT_DEATH(carrier.readFromMem(junk.data(), 16), "ert_");
}

}  // namespace
}  // namespace brambeth_vision_face_sdk
