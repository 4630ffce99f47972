#include "face/util/carrier_landmarks.h"

#include "gtest/gtest.h"

namespace brambeth_vision_face_util {
namespace {

TEST(CarrierLandmarksTest, SdkCarrierKeepsZ) {
  brambeth_vision_face_sdk::DataCarrier carrier;
  EXPECT_TRUE(GetFaceLandmarksFromDataCarrier(carrier).empty());
  carrier.SetNodePosition(0, 1, 2, 3, /*reset=*/true);
  carrier.SetNodePosition(45, 4, 5, 6, /*reset=*/false);
  const auto map = GetFaceLandmarksFromDataCarrier(carrier);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(0).x, 1);
  EXPECT_EQ(map.at(0).z, 3);
  EXPECT_EQ(map.at(45).y, 5);
  EXPECT_EQ(map.at(45).z, 6);
}

TEST(CarrierLandmarksTest, ToolkitCarrierIsPlanarAndLaterNodesWin) {
  vtk_DCR dcr;
  EXPECT_TRUE(GetFaceLandmarksFromLegacyDataCarrier(dcr).empty());
  auto* graph = dcr.dcr().mutable_landmark_graph();
  graph->push_back({1, 10, 20, 30});
  graph->push_back({9, 11, 21, 31});
  graph->push_back({1, 12, 22, 32});
  const auto map = GetFaceLandmarksFromLegacyDataCarrier(dcr);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(1).x, 12);
  EXPECT_EQ(map.at(1).y, 22);
  EXPECT_EQ(map.at(1).z, 0);
  EXPECT_EQ(map.at(9).x, 11);
}

}  // namespace
}  // namespace brambeth_vision_face_util
