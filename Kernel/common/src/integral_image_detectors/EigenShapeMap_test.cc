/*
 * These tests run the shape map on four-node graphs whose expected result can be worked out by
 * hand. A full orthonormal basis must give back the input's points, while a unit basis cut to one
 * component shows which coordinates survive the projection. The last test covers storing, reading
 * back and the error texts. There is no fixture, so graph() and shapeMap() each call vpf_init()
 * before building anything.
 */
#include "Kernel/common/src/integral_image_detectors/EigenShapeMap.h"

#include <cmath>
#include <vector>

#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/integral_image_detectors/LocalScanner.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Builds a graph without edges whose nodes follow the order of idsA; pointsA must be at least as
// long. The z values 0.5, 1.5 and so on differ per node.
egp_SpatialGraph graph(const std::vector<int32>& idsA,
                       const std::vector<ets_Float2DVec>& pointsA) {
  vpf_init();
  egp_SpatialGraph g;
  for (size_t i = 0; i < idsA.size(); ++i) {
    egp_SpatialNode& node = static_cast<egp_SpatialNode&>(g.addNode());
    node.idE = idsA[i];
    node.positionE = ets_Float3DVec(pointsA[i].xE, pointsA[i].yE, float(i) + 0.5f);
  }
  return g;
}

const std::vector<ets_Float2DVec> kRef{{10, 10}, {30, 12}, {20, 25}, {12, 34}};

// The 8 x 8 normalised Hadamard matrix: orthonormal and of full rank.
ets_FloatMat hadamard() {
  ets_FloatMat mat;
  mat.size(8, 8);
  for (int32 r = 0; r < 8; ++r) {
    for (int32 c = 0; c < 8; ++c) {
      // The sign is the parity of the bits that row and column share. Row 3 and column 5 share one
      // bit and give a minus; row 3 and column 7 share two and give a plus. Dividing by the root
      // of 8 gives each row length 1.
      mat[r][c] = __builtin_popcount(r & c) % 2 ? -1 / std::sqrt(8.0f)
                                                : 1 / std::sqrt(8.0f);
    }
  }
  return mat;
}

// The basis needs 8 columns, an x and a y for each of the four reference nodes.
vpf_EigenShapeMap shapeMap(const ets_FloatMat& basisA, int32 subDimA) {
  vpf_init();
  vpf_EigenShapeMap map;
  map.refGraphE = graph({10, 11, 12, 13}, kRef);
  for (size_t i = 0; i < kRef.size(); ++i) {
    // The mean is shifted away from the reference by a different x per node, so the two cannot be
    // confused: node 0 at (10, 10) has the mean (11, 8), and node 3 at (12, 34) has (16, 32).
    map.avgE.add(kRef[i].xE + 1.0f + float(i));
    map.avgE.add(kRef[i].yE - 2.0f);
  }
  map.eigenMatE = basisA;
  map.subDimE = subDimA;
  return map;
}

// The reference graph turned by 30 degrees, scaled by 1.5 and moved, its
// nodes nudged, with an extra node and in another order.
egp_SpatialGraph input() {
  std::vector<ets_Float2DVec> points;
  // 0.5235988 is 30 degrees in radians; the factor 1.5 is folded into both the cosine and the
  // sine.
  const float c = std::cos(0.5235988f) * 1.5f, s = std::sin(0.5235988f) * 1.5f;
  const std::vector<ets_Float2DVec> nudges{{0.7f, -0.4f}, {-0.3f, 0.9f},
                                           {0.5f, 0.2f}, {-0.6f, -0.8f}};
  // Running backwards puts reference node i at input index 3 - i, which the first test relies on
  // when it compares positions.
  for (int32 i = 3; i >= 0; --i) {
    const ets_Float2DVec p = kRef[i];
    points.push_back(ets_Float2DVec(c * p.xE - s * p.yE + 40 + nudges[i].xE,
                                    s * p.xE + c * p.yE - 7 + nudges[i].yE));
  }
  // Id 77 does not occur in the reference graph, so this point must not appear in the output.
  points.push_back(ets_Float2DVec(99, 99));
  return graph({13, 12, 11, 10, 77}, points);
}

TEST(EigenShapeMapTest, AFullBasisResamplesTheInputAtTheReferenceNodes) {
  const egp_SpatialGraph in = input();
  // -1 and 0 both mean all 8 rows. With a full orthonormal basis, projecting about the mean and
  // back changes nothing, whatever the mean is.
  for (int32 subDim : {-1, 0, 8}) {
    const egp_SpatialGraph out = shapeMap(hadamard(), subDim)(in);
    // The reference graph's nodes, ids and order, at the input's places.
    ASSERT_EQ(out.numberOfNodes(), 4) << subDim;
    for (int32 i = 0; i < 4; ++i) {
      EXPECT_EQ(out.id(i), 10 + i);
      EXPECT_NEAR(out.position(i).xE, in.position(3 - i).xE, 2e-3) << subDim;
      EXPECT_NEAR(out.position(i).yE, in.position(3 - i).yE, 2e-3) << subDim;
    }
  }
}

TEST(EigenShapeMapTest, KeptComponentsMoveTheMeanShape) {
  // Unit basis vectors: keeping the first component keeps x0 only.
  ets_FloatMat unit;
  unit.identity(8);
  const vpf_EigenShapeMap map = shapeMap(unit, 1);
  // The reference graph itself: no fit, no bend.
  egp_SpatialGraph out = map.refGraphE;
  // Passing one graph as input and output also checks that the input is not overwritten while
  // still needed.
  map.map(out, out);
  ASSERT_EQ(out.numberOfNodes(), 4);
  // Only x0 keeps its own value, 10. The other coordinates fall back to the mean, so y0 becomes 8
  // and node 1 lands at (32, 10).
  EXPECT_NEAR(out.position(0).xE, kRef[0].xE, 1e-3);
  EXPECT_NEAR(out.position(0).yE, map.avgE[1], 1e-3);
  for (int32 i = 1; i < 4; ++i) {
    EXPECT_NEAR(out.position(i).xE, map.avgE[2 * i], 1e-3) << i;
    EXPECT_NEAR(out.position(i).yE, map.avgE[2 * i + 1], 1e-3) << i;
  }
}

TEST(EigenShapeMapTest, StoredFormAndRefusals) {
  const vpf_EigenShapeMap map = shapeMap(hadamard(), 3);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vpf_EigenShapeMap back = kernel_testing::roundTrip(map, kind);
    EXPECT_EQ(back.subDimE, 3);
    EXPECT_EQ(kernel_testing::values(back.avgE), kernel_testing::values(map.avgE));
    EXPECT_EQ(back.eigenMatE.height(), 8);
    EXPECT_EQ(back.refGraphE.numberOfNodes(), 4);
  }
  const std::string text = kernel_testing::text(map);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("vpf_EigenShapeMap 1.00\nref graph = ", 0), 0u);
  EXPECT_NE(text.find("\nsub dim =   3\n"), std::string::npos);

  vpf_EigenShapeMap wrong = map;
  // Six values cannot describe four nodes, which need eight.
  wrong.avgE.size(6, true);
  EXPECT_NE(errorText([&] { wrong(input()); })
                .find("the shape vectors do not have twice the mean graph's 4 "
                      "nodes"),
            std::string::npos);
  // The scanner is a different class, so the assignment goes through the general object overload,
  // which refuses it.
  EXPECT_EQ(errorText([&] { wrong = vpf_LocalScanner(); }),
            "ert_Error ebs_Object& vpf_EigenShapeMap::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'vpf_LocalScanner&' "
            "into 'vpf_EigenShapeMap&'");
}

}  // namespace
