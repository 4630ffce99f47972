/*
 * Checks both conversions on an empty carrier and then on a few hand-made nodes, calling
 * vtk_init() first in each test. The values differ per axis and node, so a swapped coordinate or a
 * wrong node shows up.
 */
#include "face/util/carrier_landmarks.h"

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_util {
namespace {

TEST(CarrierLandmarksTest, SdkCarrierKeepsZ) {
  vtk_init();
  brambeth_vision_face_sdk::DataCarrier carrier;
  EXPECT_TRUE(GetFaceLandmarksFromDataCarrier(carrier).empty());
  carrier.SetNodePosition(0, 1, 2, 3, /*reset=*/true);
  // Ids 0 and 45 leave a gap, so keys taken from the loop index would fail.
  carrier.SetNodePosition(45, 4, 5, 6, /*reset=*/false);
  const auto map = GetFaceLandmarksFromDataCarrier(carrier);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(0).x, 1);
  EXPECT_EQ(map.at(0).z, 3);
  EXPECT_EQ(map.at(45).y, 5);
  EXPECT_EQ(map.at(45).z, 6);
}

TEST(CarrierLandmarksTest, ToolkitCarrierIsPlanarAndLaterNodesWin) {
  vtk_init();
  vtk_DCR dcr;
  EXPECT_TRUE(GetFaceLandmarksFromLegacyDataCarrier(dcr).empty());
  egp_SpatialGraph graph;
  // Each row is id, x, y, z. Id 1 occurs twice, so the last row's 12 and 22 win, while its z of 32
  // is dropped.
  const float nodes[3][4] = {{1, 10, 20, 30}, {9, 11, 21, 31}, {1, 12, 22, 32}};
  for (int i = 0; i < 3; ++i) {
    graph.addNode();
    graph.id(i, static_cast<int32>(nodes[i][0]));
    graph.position(i, ets_Float3DVec(nodes[i][1], nodes[i][2], nodes[i][3]));
  }
  dcr.dcr().set(epi_TOOLKIT_GRAPH, graph);
  const auto map = GetFaceLandmarksFromLegacyDataCarrier(dcr);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(1).x, 12);
  EXPECT_EQ(map.at(1).y, 22);
  EXPECT_EQ(map.at(1).z, 0);
  EXPECT_EQ(map.at(9).x, 11);
}

}  // namespace
}  // namespace brambeth_vision_face_util
