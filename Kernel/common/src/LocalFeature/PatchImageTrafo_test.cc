/*
 * Warps patches out of a fixed random image and checks pixels, landmark positions, node ids, error
 * texts and stored forms. The fixture places the reference face so that its own coordinates are
 * already patch coordinates at scale one. A test can therefore move that face by a known amount
 * and expect a plain crop, a mirrored crop or the landmarks back on their places. Each test gets a
 * new fixture, but within a test the changes to trafo build up, so the order of the steps matters.
 */
#include "Kernel/common/src/LocalFeature/PatchImageTrafo.h"

#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

egp_SpatialGraph graphOf(const std::vector<std::pair<int32, ets_Float3DVec>>& nodesA) {
  egp_SpatialGraph g;
  for (const auto& n : nodesA) {
    // The count before addNode is the index of the node about to be added.
    const int32 i = g.numberOfNodes();
    g.addNode();
    g.id(i, n.first);
    g.position(i, n.second);
  }
  return g;
}

egp_SpatialGraph moved(egp_SpatialGraph gA, float dxA, float dyA, float scaleA = 1) {
  for (int32 i = 0; i < gA.numberOfNodes(); ++i) {
    const ets_Float3DVec p = gA.position(i);
    gA.position(i, ets_Float3DVec(p.xE * scaleA + dxA, p.yE * scaleA + dyA, p.zE));
  }
  return gA;
}

class PatchImageTrafoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vlf_init();
    // The fixed seed gives the same noise on each run, and noise makes a crop that is off by one
    // pixel show up as many differing pixels.
    std::mt19937 rng(4);
    image.size(120, 100);
    for (int32 i = 0; i < image.size(); ++i) image.arrPtrE[i] = uint8(rng());
    // Left-right pairs (5, 6) and (7, 8), centroid (20, 27.5) -> (20, 20).
    reference = graphOf({{5, {10, 12, 0}}, {6, {30, 12, 0}}, {7, {10, 28, 0}}, {8, {30, 28, 0}}});
    // The four nodes average to (20, 20), which is also the centre of the 40 x 40 output, and
    // nodes 5 and 6 are already 20 apart. The reference is thus neither shifted nor scaled on its
    // way into the patch.
    trafo.refGraphE = reference;
    trafo.refDistanceE = vde_RefDistance(5, 6, 20);  // scale 1
    trafo.depthFitE = false;
    trafo.widthE = 40;
    trafo.heightE = 40;
  }
  eim_ByteImage image;
  egp_SpatialGraph reference;
  vlf_PatchImageTrafo trafo;
};

TEST_F(PatchImageTrafoTest, ReferenceFaceAtScaleOneIsTheCrop) {
  const egp_SpatialGraph face = moved(reference, 37, 25);
  eim_ByteImage patch;
  egp_SpatialGraph out;
  trafo.process(image, face, patch, out);
  ASSERT_EQ(patch.width(), 40);
  ASSERT_EQ(patch.height(), 40);
  int32 differing = 0;
  for (int32 y = 0; y < 40; ++y) {
    for (int32 x = 0; x < 40; ++x) {
      // The face shift of (37, 25) puts patch pixel (x, y) at column x + 37 and row y + 25 of the
      // 120 wide image. The comparison is exact, so the warp must not blend neighbouring pixels
      // here.
      differing += patch.arrPtrE[y * 40 + x] != image.arrPtrE[(y + 25) * 120 + x + 37];
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_NEAR(out.position(0).xE, 10, 1e-3);
  EXPECT_NEAR(out.position(3).yE, 28, 1e-3);
  // With the depth fit (a flat face, no turn) the same.
  trafo.depthFitE = true;
  eim_ByteImage fitted;
  trafo.process(image, face, fitted);
  EXPECT_TRUE(fitted.samePixels(patch));
  // Width -1 keeps the output's own size.
  trafo.widthE = trafo.heightE = -1;
  eim_ByteImage own;
  own.size(24, 30);
  trafo.process(image, face, own);
  EXPECT_EQ(own.width(), 24);
  EXPECT_EQ(own.height(), 30);
}

TEST_F(PatchImageTrafoTest, NegativePanMirrorsThroughTheIdMap) {
  // With the pairs (5, 6) and (7, 8) set below, 5 and 6 change places, 8 becomes 7 although no
  // node 7 is present, and 9 is in no pair and stays.
  egp_SpatialGraph ids = graphOf({{5, {0, 0, 0}}, {6, {0, 0, 0}}, {8, {0, 0, 0}}, {9, {0, 0, 0}}});
  EXPECT_EQ(errorText([&] { trafo.flipGraph(ids); }),
            "ert_Error void vlf_PatchImageTrafo::flipGraph( egp_SpatialGraph& graphA ) "
            "const:\nnodeIdMapE not set");
  ebs_IntArr map;
  for (int32 id : {5, 6, 7, 8}) map.add(id);
  trafo.nodeIdMapE = map;
  trafo.flipGraph(ids);
  EXPECT_EQ(ids.id(0), 6);
  EXPECT_EQ(ids.id(1), 5);
  EXPECT_EQ(ids.id(2), 7);
  EXPECT_EQ(ids.id(3), 9);
  map.size(3, true);  // (5, 6, 7): 7 has no partner
  trafo.nodeIdMapE = map;
  egp_SpatialGraph odd = graphOf({{7, {0, 0, 0}}});
  trafo.flipGraph(odd);
  EXPECT_EQ(odd.id(0), 7);

  // Growing back to four entries keeps the first three, and the new last entry completes the pair
  // (7, 8) again.
  map.size(4, true);
  map[3] = 8;
  trafo.nodeIdMapE = map;
  trafo.enforcePositivePanE = true;
  egp_SpatialGraph face = moved(reference, 37, 25);
  // The second angle is the pan; its negative value is what triggers the mirroring.
  face.principalMatE = vde_poseMat(ets_Float3DVec(0, -10, 0), vde_EULER_CONVENTION_1);
  eim_ByteImage patch;
  egp_SpatialGraph out;
  trafo.process(image, face, patch, out);
  EXPECT_EQ(out.id(0), 6);  // the swapped ids
  // The patch is the crop mirrored left to right.
  bool mirrored = false;
  // Column x of the patch should show crop column k - x. The loop accepts any one axis k from 38
  // to 41, but for that k all 36 * 36 = 1296 inner pixels must agree; the two-pixel rim is left
  // out because mirrored columns there can fall outside the crop.
  for (int32 k = 38; k <= 41 && !mirrored; ++k) {
    int32 same = 0;
    for (int32 y = 2; y < 38; ++y) {
      for (int32 x = 2; x < 38; ++x) {
        same += patch.arrPtrE[y * 40 + x] == image.arrPtrE[(y + 25) * 120 + 37 + k - x];
      }
    }
    mirrored = same == 36 * 36;
  }
  EXPECT_TRUE(mirrored);
  // A pan of 0 is not mirrored.
  face.principalMatE.setIdentity();
  trafo.process(image, face, patch, out);
  EXPECT_EQ(out.id(0), 5);
}

TEST_F(PatchImageTrafoTest, ElasticWarpOfLargeFacesGoesThroughTheWorkImage) {
  trafo.fullWarpE = true;
  eim_ByteImage patch;
  egp_SpatialGraph out;
  // At 1.9 times the reference size the face is warped directly and no work image is made. At 2.1
  // it passes the limit of two, and the work image is 2 * 40 = 80 wide while the patch stays at
  // 40.
  trafo.process(image, moved(reference, 5, 4, 1.9f), patch, out);
  EXPECT_EQ(trafo.workImage(), nullptr);
  EXPECT_NEAR(out.position(1).xE, 30, 0.05);  // every landmark on its place
  trafo.process(image, moved(reference, 5, 4, 2.1f), patch, out);
  ASSERT_NE(trafo.workImage(), nullptr);
  EXPECT_EQ(static_cast<const eim_ByteImage&>(*trafo.workImage()).width(), 80);
  EXPECT_NEAR(out.position(2).yE, 28, 0.05);
  EXPECT_EQ(patch.width(), 40);
}

TEST_F(PatchImageTrafoTest, ImageClassesAndRefusals) {
  const egp_SpatialGraph face = moved(reference, 37, 25);
  eim_UVByteImage uvIn, uvOut;
  uvIn.size(120, 100);
  trafo.process(uvIn, face, uvOut);
  EXPECT_EQ(uvOut.width(), 40);
  trafo.fullWarpE = true;
  EXPECT_NE(errorText([&] { trafo.process(uvIn, face, uvOut); })
                .find("fullWarpE = true on combination in-image (eim_UVByteImage)"),
            std::string::npos);
  EXPECT_NE(errorText([&] { trafo.process(image, face, uvOut); })
                .find("combination in-image (eim_ByteImage) and out-image "
                      "(eim_UVByteImage) is not yet supported"),
            std::string::npos);
  // supports answers false for the chroma pair that process accepted above without full warp.
  EXPECT_FALSE(trafo.supports(uvIn.pid(), uvOut.pid(), true));
  EXPECT_TRUE(trafo.supports(image.pid(), image.pid(), false));
  vlf_PatchImageTrafo empty;
  eim_ByteImage patch;
  EXPECT_NE(errorText([&] { empty.process(image, face, patch); }).find("refGraphE not set"),
            std::string::npos);
  empty.refGraphE = reference;  // nodes 0 and 1 are not in it
  EXPECT_NE(errorText([&] { empty.process(image, face, patch); })
                .find("no distance between the reference nodes 0 and 1"),
            std::string::npos);
  // A stored size whose double-size work image would overflow is refused.
  vlf_PatchImageTrafo huge = trafo;
  // Twice this width is 2751463388, more than the int32 maximum of 2147483647.
  huge.widthE = 1375731694;
  EXPECT_NE(errorText([&] { huge.process(image, face, patch); })
                .find("output size 1375731694 x"),
            std::string::npos);
}

TEST_F(PatchImageTrafoTest, StoredFormsAndOlderVersions) {
  trafo.poseVecE = ets_Float3DVec(1, 2, 3);
  trafo.filterWarpCoordAdjustE = true;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_PatchImageTrafo back = kernel_testing::roundTrip(trafo, kind);
    EXPECT_EQ(back.poseVecE.yE, 2.0f);
    EXPECT_TRUE(back.filterWarpCoordAdjustE);
    EXPECT_EQ(back.refDistanceE.valueE, 20.0f);
    EXPECT_EQ(back.widthE, 40);
  }
  // 1.00 text: the ref distance is a bare number between nodes 0 and 1;
  // absent optional lines keep their values.
  std::string text = kernel_testing::text(trafo);
  // The edits rely on the field order of the stored form: cutting from "pose vec" up to "full
  // warp" also removes the node id map, the positive pan flag and the depth fit. The 7s set before
  // reading show that a missing line leaves its member alone.
  text.replace(text.find("1.05"), 4, "1.00");
  const size_t d = text.find("ref distance =");
  text.replace(d, text.find("offset =") - d, "ref distance = 42\n");
  text.erase(text.find("pose vec"), text.find("full warp") - text.find("pose vec"));
  vlf_PatchImageTrafo older;
  older.poseVecE = ets_Float3DVec(7, 7, 7);
  kernel_testing::ByteInStream in(text, esm_IO_ASCII);
  older.read(in);
  EXPECT_EQ(older.refDistanceE.valueE, 42.0f);
  EXPECT_EQ(older.refDistanceE.id2E, 1);
  EXPECT_EQ(older.poseVecE.xE, 7.0f);
}

}  // namespace
