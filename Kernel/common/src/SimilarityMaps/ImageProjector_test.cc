/*
 * Feeds small synthetic pictures and landmark graphs to vfs_ImageProjector and compares the
 * resulting vectors with ones worked out by hand. Most expected values come from cutting the frame
 * straight out of the picture, running vfs_convert over it and, where a matrix is set, multiplying
 * by that matrix. With vfs_IdentityMap as the vector map, project returns the converted frame
 * itself, so the warp can be checked alone. The later tests cover refused input, the text and
 * binary stored forms, and assignment. The helpers graph, picture, topLeft and matrix build the
 * inputs, and expectNear does the numeric comparison.
 */
#include "Kernel/common/src/SimilarityMaps/ImageProjector.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/SimilarityMaps/Functions.h"
#include "Kernel/common/src/SimilarityMaps/IdentityMap.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Refusals are compared as whole strings, so the spacing and the closing line break here count;
// the reason follows directly after them.
const char kProjectSig[] =
    "ert_Error void vfs_ImageProjector::project( const eim_ByteImage& imageA, "
    "const egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const:\n";

// Nodes with ids idsA at (10 + 7 i, 5 + 3 i^2): no three on a line.
egp_SpatialGraph graph(std::initializer_list<int32> idsA) {
  // A position depends on the place in the list, not on the id: id 2 sits at (24, 17) in graph({0,
  // 1, 2}) but at (10, 5) in graph({2, 7}). Tests that want matching landmarks must therefore list
  // shared ids in the same order.
  egp_SpatialGraph g;
  int32 i = 0;
  for (int32 id : idsA) {
    g.addNode();
    // Nodes are addressed by index i; the id is what pairs a node with its partner in another
    // graph.
    g.id(i, id);
    g.position(i, ets_Float3DVec(10.0f + 7 * i, 5.0f + 3 * i * i, 0));
    ++i;
  }
  return g;
}

// Pixel (x, y) holds (x * 7 + y * 13 + x * y) mod 256.
eim_ByteImage picture(int32 wA, int32 hA) {
  eim_ByteImage image(wA, hA, false);
  for (int32 y = 0; y < hA; ++y) {
    // The x * y term matters: without it a shifted frame would differ from the unshifted one by a
    // constant (apart from the wrap at 256), which the zero-mean step would largely hide.
    for (int32 x = 0; x < wA; ++x) image.pixels()[y * wA + x] = uint8(x * 7 + y * 13 + x * y);
  }
  return image;
}

eim_ByteImage topLeft(const eim_ByteImage& imageA, int32 wA, int32 hA) {
  // Needs wA and hA no larger than the source picture, as nothing is clipped.
  eim_ByteImage part(wA, hA, false);
  for (int32 y = 0; y < hA; ++y) {
    // Source and part have different row lengths. Cutting 24 columns from a picture 60 wide, pixel
    // (2, 1) is read at 62 and written at 26.
    for (int32 x = 0; x < wA; ++x) part.pixels()[y * wA + x] = imageA.pixels()[y * imageA.widthE + x];
  }
  return part;
}

// rowsA x colsA, element (i, j) = sin(i + 0.37 j).
ets_FloatMat matrix(int32 rowsA, int32 colsA) {
  // The constructor takes the column count first, while indexing is row first: matrix(3, 32)
  // builds m(32, 3) and fills m[0..2][0..31].
  ets_FloatMat m(colsA, rowsA);
  for (int32 i = 0; i < rowsA; ++i) {
    for (int32 j = 0; j < colsA; ++j) m[i][j] = std::sin(i + 0.37f * j);
  }
  return m;
}

// The size check guards the indexing below. A failed ASSERT leaves only this helper, so the
// calling test carries on.
void expectNear(const ets_FloatVec& aA, const ets_FloatVec& bA, float tolA) {
  ASSERT_EQ(aA.size(), bA.size());
  for (int32 i = 0; i < aA.size(); ++i) EXPECT_NEAR(aA[i], bA[i], tolA) << i;
}

class ImageProjectorTest : public ::testing::Test {
 protected:
  void SetUp() override { vfs_init(); }
};

TEST_F(ImageProjectorTest, ConvertGivesZeroMeanUnitPixels) {
  eim_ByteImage image(2, 2, false);
  // The mean is 3, leaving -3, -1, 1, 3 with squared length 9 + 1 + 1 + 9 = 20, hence the factor 1
  // / sqrt(20) below.
  const uint8 pixels[4] = {0, 2, 4, 6};
  for (int i = 0; i < 4; ++i) image.pixels()[i] = pixels[i];
  const ets_FloatVec v = vfs_convert(image);
  const ets_FloatVec expected =
      readText<ets_FloatVec>("ets_FloatVec size = 4 ( -3, -1, 1, 3 )") *
      (1 / std::sqrt(20.0f));
  expectNear(v, expected, 1e-6f);
  // A uniform image has length 0 once its mean is removed; the result must be exact zeros of full
  // size, not a division by zero.
  eim_ByteImage flat(3, 2, false);
  flat.init(200);
  const ets_FloatVec zero = vfs_convert(flat);
  ASSERT_EQ(zero.size(), 6);
  for (int32 i = 0; i < 6; ++i) EXPECT_EQ(zero[i], 0.0f);
  EXPECT_EQ(vfs_convert(eim_ByteImage()).size(), 0);
}

TEST_F(ImageProjectorTest, EqualGraphsTakeTheTopLeftFrame) {
  const eim_ByteImage image = picture(60, 50);
  const egp_SpatialGraph g = graph({0, 1, 2, 3});
  // Equal graphs make both kinds of fit the identity, so either setting must copy frame pixel (x,
  // y) from image pixel (x, y).
  for (bool normalize : {true, false}) {
    SCOPED_TRACE(normalize);
    vfs_ImageProjector projector;
    // The frame is smaller than the graph's extent: nodes 2 and 3, at (24, 17) and (31, 32), lie
    // outside 24 x 16 and still take part in the fit.
    projector.widthE = 24;
    projector.heightE = 16;
    projector.graphE = g;
    projector.normalizeLandmarksE = normalize;
    projector.vectorMapRefE = vfs_IdentityMap();
    ets_FloatVec v;
    projector.project(image, g, v);
    expectNear(v, vfs_convert(topLeft(image, 24, 16)), 1e-4f);
  }
}

TEST_F(ImageProjectorTest, LandmarksMovedBySomePixelsMoveTheFrame) {
  const eim_ByteImage image = picture(60, 50);
  egp_SpatialGraph moved = graph({0, 1, 2});
  // Reference nodes stay put while the landmarks move by (5, 3), so the frame has to follow: frame
  // pixel (0, 0) shows image pixel (5, 3), at index 3 * 60 + 5 = 185.
  for (int32 i = 0; i < moved.numberOfNodes(); ++i) {
    moved.position(i, moved.position(i) + ets_Float3DVec(5, 3, 0));
  }
  eim_ByteImage shifted(20, 20, false);
  for (int32 y = 0; y < 20; ++y) {
    for (int32 x = 0; x < 20; ++x) shifted.pixels()[y * 20 + x] = image.pixels()[(y + 3) * 60 + x + 5];
  }
  for (bool normalize : {true, false}) {
    SCOPED_TRACE(normalize);
    vfs_ImageProjector projector;
    projector.widthE = 20;
    projector.heightE = 20;
    projector.graphE = graph({0, 1, 2, 9});  // node 9 has no landmark
    projector.normalizeLandmarksE = normalize;
    projector.vectorMapRefE = vfs_IdentityMap();
    ets_FloatVec v;
    projector.project(image, moved, v);
    // The tolerance is wider than for equal graphs because the fit now has a real translation to
    // recover.
    expectNear(v, vfs_convert(shifted), 1e-3f);
  }
}

TEST_F(ImageProjectorTest, MatMapsLinearlyAndUniformImagesGiveZero) {
  vfs_ImageProjector projector;
  projector.widthE = 8;
  projector.heightE = 4;
  projector.graphE = graph({0, 1, 2});
  // The matrix needs one column for each frame pixel, 8 * 4 = 32; its 3 rows set the length of the
  // feature vector.
  const ets_FloatMat m = matrix(3, 32);
  projector.mat(m);
  // Casting to a reference throws std::bad_cast if mat stored another class, which ends the test
  // before alt is used.
  const ets_FloatAlt& alt = dynamic_cast<const ets_FloatAlt&>(*projector.vectorMapRefE.get());
  EXPECT_EQ(alt.vecE.size(), 3);
  for (int32 i = 0; i < 3; ++i) EXPECT_EQ(alt.vecE[i], 0.0f);
  const eim_ByteImage image = picture(30, 30);
  ets_FloatVec v;
  projector.project(image, projector.graphE, v);
  expectNear(v, m * vfs_convert(topLeft(image, 8, 4)), 1e-5f);
  // The uniform frame converts to the zero vector, and with no translation the linear map keeps it
  // zero, so a tolerance of 0 is enough.
  eim_ByteImage uniform(30, 30, false);
  uniform.init(90);
  projector.project(uniform, projector.graphE, v);
  expectNear(v, readText<ets_FloatVec>("ets_FloatVec size = 3 ( 0, 0, 0 )"), 0.0f);
}

TEST_F(ImageProjectorTest, MissingPartsAreRefusedAndNothingChanges) {
  const eim_ByteImage image = picture(40, 40);
  vfs_ImageProjector ready;
  // Frame size and landmark flag keep their defaults, which is why the message for noFrame says 64
  // x 0.
  ready.graphE = graph({0, 1, 2});
  ready.vectorMapRefE = vfs_IdentityMap();
  // The variants are copies of ready with one part broken each; freeing or replacing their map
  // must leave ready usable for the node-count cases.
  vfs_ImageProjector noMap = ready;
  noMap.vectorMapRefE.free();
  vfs_ImageProjector wrongMap = ready;
  wrongMap.vectorMapRefE = ebs_IntObj(2);
  vfs_ImageProjector noFrame = ready;
  noFrame.heightE = 0;
  // The first three cases share two node ids with the reference graph, so only the broken
  // projector can be the cause of the error.
  const struct {
    const vfs_ImageProjector* projector;
    egp_SpatialGraph landmarks;
    std::string error;
  } cases[] = {
      {&noMap, graph({0, 1}), "no vector map (the reference holds nothing)"},
      {&wrongMap, graph({0, 1}), "no vector map (the reference holds ebs_IntObj)"},
      {&noFrame, graph({0, 1}), "no frame of 64 x 0 pixels"},
      {&ready, graph({2, 7}),
       "the reference graph shares 1 node id(s) with the landmark graph; the "
       "fit needs at least 2"},
      {&ready, egp_SpatialGraph(),
       "the reference graph shares 0 node id(s) with the landmark graph; the "
       "fit needs at least 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ets_FloatVec v;
    // One element is put in beforehand, so an output cleared or resized before the throw would
    // show up in the size check.
    v.add(5);
    EXPECT_EQ(errorText([&] { c.projector->project(image, c.landmarks, v); }),
              kProjectSig + c.error);
    EXPECT_EQ(v.size(), 1);
  }
}

TEST_F(ImageProjectorTest, StoredFormsOfEveryVersion) {
  vfs_ImageProjector projector;
  projector.widthE = 8;
  projector.heightE = 4;
  projector.graphE = graph({0, 1, 2});
  projector.normalizeLandmarksE = false;
  projector.mat(matrix(2, 32));
  const std::string stored = text(projector);
  // Position 0 from rfind means the text starts with this header, padding included.
  EXPECT_EQ(stored.rfind("vfs_ImageProjector 1.02\nwidth =  8\nheight = 4\ngraph =  ", 0), 0u)
      << stored;
  EXPECT_NE(stored.find("\nvector map = ebs_ObjectRef to ets_FloatAlt"), std::string::npos);
  EXPECT_NE(stored.find("\nnormalize landmarks = false\n"), std::string::npos);
  const eim_ByteImage image = picture(30, 30);
  ets_FloatVec expected;
  projector.project(image, projector.graphE, expected);
  // Both encodings must give back a projector that maps the same picture to the same vector, which
  // also exercises the restored graph and vector map.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    SCOPED_TRACE(kind);
    const vfs_ImageProjector back = roundTrip(projector, kind);
    EXPECT_EQ(back.widthE, 8);
    EXPECT_FALSE(back.normalizeLandmarksE);
    ets_FloatVec v;
    back.project(image, projector.graphE, v);
    expectNear(v, expected, 1e-5f);  // text keeps six digits
  }

  // 1.00: an affine map under "alt =" becomes the vector map; 10 x 4096
  // takes a 64 x 64 frame to 10 components.
  const ets_FloatMat m = matrix(10, 4096);
  ets_FloatVec zero;
  zero.size(10, false);
  zero.init(0);
  const std::string graphText = text(graph({0, 1, 2}));
  vfs_ImageProjector old;
  // Set to the opposite of the default, so that a reader which resets the flag to true is noticed.
  old.normalizeLandmarksE = false;
  // The affine map comes before width, height and graph here, unlike in later versions; single
  // spaces in the labels show that text reading does not depend on the written padding.
  kernel_testing::ByteInStream in("vfs_ImageProjector 1.00\nalt = " +
                                      text(ets_FloatAlt(zero, m)) +
                                      "width = 64 height = 64 graph = " + graphText,
                                  esm_IO_ASCII);
  old.read(in);
  EXPECT_FALSE(old.normalizeLandmarksE);  // a field 1.00 lacks keeps its value
  const eim_ByteImage big = picture(80, 80);
  ets_FloatVec v;
  old.project(big, old.graphE, v);
  EXPECT_EQ(v.size(), 10);
  expectNear(v, m * vfs_convert(topLeft(big, 64, 64)), 1e-4f);

  // 1.01 has the map but no landmark flag.
  const vfs_ImageProjector v101 = readText<vfs_ImageProjector>(
      "vfs_ImageProjector 1.01 width = 5 height = 6 graph = " + graphText +
      "vector map = ebs_ObjectRef to vfs_IdentityMap 1.00");
  EXPECT_EQ(v101.heightE, 6);
  EXPECT_TRUE(v101.normalizeLandmarksE);
  EXPECT_TRUE(v101.vectorMapRefE.get()->is(vfs_IDENTITY_MAP_ID));

  // The header alone is enough, since the version is refused before a field is read. Version 1.03
  // counts as 103.
  EXPECT_NE(errorText([] { readText<vfs_ImageProjector>("vfs_ImageProjector 1.03"); })
                .find("version number '103' of stream data is newer than version "
                      "number '102' of class"),
            std::string::npos);
}

TEST_F(ImageProjectorTest, AssignmentAndEquality) {
  vfs_ImageProjector projector;
  projector.widthE = 9;
  projector.vectorMapRefE = vfs_IdentityMap();
  vfs_ImageProjector copy;
  // The cast selects the assignment that takes a general ebs_Object, which has to find the real
  // class at run time.
  copy = static_cast<const ebs_Object&>(projector);
  EXPECT_EQ(copy.widthE, 9);
  // The map is copied with the projector, so changing one projector's map does not reach the
  // other.
  EXPECT_NE(copy.vectorMapRefE.get(), projector.vectorMapRefE.get());
  // Widths 9 and 64 still compare equal, since equality looks at the class alone.
  EXPECT_TRUE(copy == vfs_ImageProjector());
  EXPECT_FALSE(copy == vfs_IdentityMap());
  EXPECT_EQ(errorText([&] { copy = ebs_IntObj(1); }),
            "ert_Error ebs_Object& vfs_ImageProjector::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'ebs_IntObj&' into "
            "'vfs_ImageProjector&'");
}

}  // namespace
