#include "face/sdk/internal/data_carrier.h"

#include <string>

#include "face/sdk/internal/vtk_dcr.h"
#include "face/sdk/internal/vtk_error.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_sdk {
namespace {

TEST(DataCarrierTest, CarrierWithoutGraphAnswersEmpty) {
  DataCarrier carrier;
  EXPECT_EQ(carrier.NumberOfNodes(), 0);
  EXPECT_EQ(carrier.NodeID(0), -1);
  float x = 7.0f;
  EXPECT_FALSE(carrier.GetNodePosition(0, &x, nullptr, nullptr));
  EXPECT_EQ(x, 7.0f);
}

TEST(DataCarrierTest, NodeQueries) {
  DataCarrier carrier;
  carrier.SetNodePosition(7, 1.0f, 2.0f, 3.0f, /*reset=*/true);
  carrier.SetNodePosition(45, 4.0f, 5.0f, 6.0f, /*reset=*/false);
  carrier.SetNodePosition(7, 8.0f, 9.0f, 10.0f, /*reset=*/false);  // moves 7

  EXPECT_EQ(carrier.NumberOfNodes(), 2);
  EXPECT_EQ(carrier.NodeID(0), 7);
  EXPECT_EQ(carrier.NodeID(1), 45);
  EXPECT_EQ(carrier.NodeID(-1), -1);
  EXPECT_EQ(carrier.NodeID(2), -1);

  float x = 0, y = 0, z = 0;
  ASSERT_TRUE(carrier.GetNodePosition(7, &x, &y, &z));
  EXPECT_EQ(x, 8.0f);
  EXPECT_EQ(y, 9.0f);
  EXPECT_EQ(z, 10.0f);
  // Null outputs are skipped.
  EXPECT_TRUE(carrier.GetNodePosition(45, nullptr, &y, nullptr));
  EXPECT_EQ(y, 5.0f);
  x = -1.0f;
  EXPECT_FALSE(carrier.GetNodePosition(3, &x, nullptr, nullptr));
  EXPECT_EQ(x, -1.0f);

  carrier.SetNodePosition(1, 0.0f, 0.0f, 0.0f, /*reset=*/true);
  EXPECT_EQ(carrier.NumberOfNodes(), 1);
}

TEST(DataCarrierDeathTest, SettingWithoutResetNeedsAGraph) {
  DataCarrier carrier;
  EXPECT_DEATH(carrier.SetNodePosition(1, 0, 0, 0, /*reset=*/false),
               "No landmark graph");
}

TEST(VtkDcrTest, NodeQueries) {
  vtk_DCR dcr;
  EXPECT_EQ(dcr.numberOfNodes(), 0);
  try {
    dcr.nodeID(0);
    FAIL() << "nodeID without a graph must throw";
  } catch (const vtk_Error& e) {
    EXPECT_STREQ(e.message(),
                 "vtk_Error int32 vtk_DCR::nodeID( int32 indexA ) const: no "
                 "node ID information available");
  }
  try {
    dcr.nodeYPosition(0);
    FAIL() << "nodeYPosition without a graph must throw";
  } catch (const vtk_Error& e) {
    EXPECT_STREQ(e.message(),
                 "vtk_Error float vtk_DCR::nodeYPosition( int32 indexA ) "
                 "const: no position information available");
  }

  dcr.dcr().mutable_landmark_graph()->push_back({240, 1.5f, 2.5f, 3.5f});
  EXPECT_EQ(dcr.numberOfNodes(), 1);
  EXPECT_EQ(dcr.nodeID(0), 240);
  EXPECT_EQ(dcr.nodeXPosition(0), 1.5f);
  EXPECT_EQ(dcr.nodeYPosition(0), 2.5f);
  // An index outside the graph throws instead of reading past it.
  EXPECT_THROW(dcr.nodeXPosition(1), vtk_Error);
  EXPECT_THROW(dcr.nodeID(-1), vtk_Error);
}

TEST(VtkErrorTest, MessageIsNamePrefixedAndCut) {
  EXPECT_STREQ(vtk_Error().message(), "");
  EXPECT_STREQ(vtk_Error("%s:\n%d", "f()", 3).message(), "vtk_Error f():\n3");
  const std::string long_text(5000, 'a');
  const vtk_Error error("%s", long_text.c_str());
  EXPECT_EQ(std::string(error.message()).size(), 1022u);
  EXPECT_EQ(std::string(error.message()).rfind("vtk_Error aaa", 0), 0u);
}

}  // namespace
}  // namespace brambeth_vision_face_sdk
