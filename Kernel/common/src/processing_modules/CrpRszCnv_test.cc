/*
 * Runs the crop step on synthetic 640 x 480 carriers and compares what it leaves there with
 * figures worked out by hand. The helpers build a textured image with an info box; after in() a
 * test reads back the region under the main ROI id, the output image, and the info box, node or
 * points mapped along with it. Expected pixels come from a direct rescale() of the same texture
 * over the same region, so no stored images are needed. Refused input is compared by error text,
 * which also fixes which check speaks first. The last test edits the written text to imitate an
 * older and a newer version.
 */
#include "Kernel/common/src/processing_modules/CrpRszCnv.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "Kernel/common/src/processing_modules/testing/InError.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// Some messages begin with this signature, while those about a missing or empty source, such as
// "bounding box of image info is zero", come without it. It is therefore added per expected text
// and not inside wrapped().
const std::string kSig = "void epi_CrpRszCnv::inProcess() const: ";

// Builds the full text of an error that leaves in(), with the module's class name around the inner
// message, so that a case has to state only the inner part.
std::string wrapped(const std::string& innerA) {
  return epi_inErrorText("epi_CrpRszCnv", innerA);
}

// The values run from 60 to 179, so they fit a byte without wrapping and no pixel is black: x =
// 10, y = 6 gives 60 + (30 + 30) % 120 = 120. Horizontal and vertical neighbours differ, which
// makes a window that is off by one pixel along an axis show up in the comparisons.
eim_ByteImage texture(int32 wA, int32 hA) {
  eim_ByteImage image(wA, hA, false);
  for (int32 y = 0; y < hA; ++y) {
    for (int32 x = 0; x < wA; ++x) {
      image.pixels()[y * wA + x] = uint8(60 + (x * 3 + y * 5) % 120);
    }
  }
  return image;
}

// A 640 x 480 image with its info box.
epi_CommonDCR frame(const ets_FloatRect& boxA) {
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, texture(640, 480));
  eim_ImageInfo info;
  info.boundingBoxE = boxA;
  carrier.set(epi_MAIN_IMAGE_INFO, info);
  return carrier;
}

// The cast to a reference throws std::bad_cast if another class sits under the id, so a wrong
// output type fails the test instead of being misread. Callers use the reference before they run a
// further step on the same carrier.
const eim_ByteImage& mainImage(const epi_CommonDCR& carrierA) {
  return dynamic_cast<const eim_ByteImage&>(
      carrierA.object(epi_MAIN_BYTE_IMAGE));
}

const ets_FloatRect& roi(const epi_CommonDCR& carrierA) {
  return dynamic_cast<const ets_FloatRectObj&>(carrierA.object(epi_MAIN_ROI))
      .rectE;
}

class CrpRszCnvTest : public ::testing::Test {
 protected:
  // Runs before each test, so no test depends on another one having called epi_init().
  void SetUp() override { epi_init(); }
};

TEST_F(CrpRszCnvTest, DefaultCropsTheEnlargedSquareAroundTheInfoBox) {
  epi_CrpRszCnv module;
  EXPECT_FALSE(module.processApprovedOnlyE);
  epi_CommonDCR carrier = frame(ets_FloatRect(200, 100, 300, 240));
  egp_SpatialGraph graph;
  graph.addNode();
  // The node sits at the centre of the info box, (250, 170), and must therefore land in the centre
  // of the output.
  graph.position(0, ets_Float3DVec(250, 170, 10));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graph);
  module.in(carrier);

  // 100 x 140 enlarged by 1 / 0.7 to 142.857 x 200, widened to 200 x 200.
  EXPECT_EQ(roi(carrier), ets_FloatRect(150, 70, 350, 270));
  // Wholly inside the image: a plain resampling, nothing toned down.
  eim_ByteImage expected;
  expected.rescale(texture(640, 480), ets_IntRect(150, 70, 350, 270), 128, 128);
  EXPECT_TRUE(mainImage(carrier).samePixels(expected));
  // The 200 pixel region becomes 128 pixels, a factor of 0.64 after subtracting the region's
  // origin (150, 70): left (200 - 150) * 0.64 = 32, top (100 - 70) * 0.64 = 19.2, right 150 * 0.64
  // = 96, bottom 170 * 0.64 = 108.8. The node follows the same rule, (250 - 150) * 0.64 = 64.
  EXPECT_EQ(carrier.imageInfo(epi_MAIN_IMAGE_INFO).boundingBoxE,
            ets_FloatRect(32, 19.2f, 96, 108.8f));
  const ets_Float3DVec p =
      carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(0);
  EXPECT_EQ(p.xE, 64.0f);
  EXPECT_EQ(p.yE, 64.0f);
}

TEST_F(CrpRszCnvTest, EmptyBoxFallsBackToTheWholeImageAndTonesTheBands) {
  epi_CrpRszCnv module;
  epi_CommonDCR carrier = frame(ets_FloatRect());
  module.in(carrier);
  // The whole image is used without the 1 / 0.7 enlargement: its width stays 640 and only the
  // height grows from 480 to 640 to make a square, 80 rows above and 80 below. At 128 / 640 = 0.2
  // each band takes 16 output rows.
  EXPECT_EQ(roi(carrier), ets_FloatRect(0, -80, 640, 560));
  // The image spans output rows 16 to 111; the bands above and below are
  // toned down, the rows between are the plain resampling.
  eim_ByteImage plain;
  plain.rescale(texture(640, 480), ets_IntRect(0, -80, 640, 560), 128, 128);
  const eim_ByteImage& out = mainImage(carrier);
  ASSERT_EQ(out.width(), 128);
  // Row 64 lies in the image part and must match exactly. Row 2 lies in the upper band, where
  // toning may leave single pixels at their old value, so only the number of differing pixels is
  // looked at.
  int32 bandDiffers = 0;
  for (int32 x = 0; x < 128; ++x) {
    EXPECT_EQ(out.pixels()[64 * 128 + x], plain.pixels()[64 * 128 + x]);
    bandDiffers += out.pixels()[2 * 128 + x] != plain.pixels()[2 * 128 + x];
  }
  EXPECT_GT(bandDiffers, 0);

  // Only the fallback action replaces an empty info box by the whole image; the other two actions
  // report it. A new carrier is made for each, since in() writes its results into the one it is
  // given.
  for (epi_ActionType action : {epi_ENFORCE, epi_WAIVE}) {
    module.actionTypeE = action;
    epi_CommonDCR again = frame(ets_FloatRect());
    EXPECT_EQ(errorText([&] { module.in(again); }),
              wrapped("bounding box of image info is zero"));
  }
}

TEST_F(CrpRszCnvTest, SourcesFallBackInTheirOrder) {
  epi_CrpRszCnv module;
  module.imageSectionTypeE = epi_GRAPH_BOUNDING_BOX;
  // With the aspect lock off and a ratio of 1 the region equals the source box unchanged, so the
  // stored region tells directly which source was taken.
  module.lockAspectRatioE = false;
  module.objectSizeRatioE = 1.0f;
  // No graph, no cluster: the info box.
  epi_CommonDCR carrier = frame(ets_FloatRect(10, 20, 110, 120));
  module.in(carrier);
  EXPECT_EQ(roi(carrier), ets_FloatRect(10, 20, 110, 120));

  // A cluster when the graph is missing.
  module.inPoiClusterIdE = epi_MAIN_POI_CLUSTER;
  // The moved points go to another id, which leaves the input cluster under its own.
  module.outPoiClusterIdE = epi_TEMP_POI_CLUSTER;
  carrier = frame(ets_FloatRect(10, 20, 110, 120));
  ege_Cluster2D cluster;
  cluster.add(ets_Float2DVec(40, 40));
  cluster.add(ets_Float2DVec(80, 60));
  carrier.set(epi_MAIN_POI_CLUSTER, cluster);
  module.in(carrier);
  // The cluster and the info box are both present here, so this also shows that the cluster comes
  // before the info box.
  EXPECT_EQ(roi(carrier), ets_FloatRect(40, 40, 80, 60));
  const auto& moved = dynamic_cast<const ege_Cluster2D&>(
      carrier.object(epi_TEMP_POI_CLUSTER));
  // Without the aspect lock each axis has its own factor, 128 / 40 = 3.2 and 128 / 20 = 6.4. The
  // second point is the region's lower right corner: (80 - 40) * 3.2 = 128 and (60 - 40) * 6.4 =
  // 128.
  EXPECT_EQ(moved[1], ets_Float2DVec(128, 128));

  // Without fallback each source reports what it misses.
  module.actionTypeE = epi_ENFORCE;
  // The new carrier has neither graph nor cluster, so the same one serves both missing source
  // messages below.
  carrier = frame(ets_FloatRect(10, 20, 110, 120));
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            wrapped("input graph 'epi_MAIN_SPATIAL_GRAPH' not found in data "
                    "carrier"));
  module.imageSectionTypeE = epi_POI_BOUNDING_BOX;
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            wrapped("input poi cluster 'epi_MAIN_POI_CLUSTER' not found in "
                    "data carrier"));
  // These two types are refused whatever the carrier holds, and the message names the type through
  // epi_name().
  for (epi_ImageSectionType type :
       {epi_SMOOTH_GRAPH_BOUNDING_BOX, epi_BOUNDING_POLYGON}) {
    module.imageSectionTypeE = type;
    EXPECT_EQ(errorText([&] { module.in(carrier); }),
              wrapped(kSig + "unhandled image section type '" +
                      epi_name(type) + "'"));
  }
}

TEST_F(CrpRszCnvTest, CropOnlyCutsTheWindowWithoutScaling) {
  epi_CrpRszCnv module;
  module.cropOnlyE = true;
  module.widthE = 16;
  module.heightE = 8;
  // The box is 41 x 21, larger than the output. In crop only mode it gives just the centre, and
  // neither its size nor the default ratio affects the 16 x 8 window.
  epi_CommonDCR carrier = frame(ets_FloatRect(100, 100, 141, 121));
  module.in(carrier);
  // Centre (120.5, 110.5): x0 = trunc(112.5), y0 = trunc(106.5).
  EXPECT_EQ(roi(carrier), ets_FloatRect(112, 106, 128, 114));
  eim_ByteImage window;
  window.rescale(texture(640, 480), ets_IntRect(112, 106, 128, 114), 16, 8);
  EXPECT_TRUE(mainImage(carrier).samePixels(window));
  // Checks the corner against the source itself, column 112 of row 106, so the test does not rest
  // on rescale() alone.
  EXPECT_EQ(mainImage(carrier).pixels()[0], texture(640, 480).pixels()[106 * 640 + 112]);
}

TEST_F(CrpRszCnvTest, ZeroHeightRegionWarnsAndTakesTenPixels) {
  epi_CrpRszCnv module;
  module.imageSectionTypeE = epi_POI_BOUNDING_BOX;
  module.inPoiClusterIdE = epi_MAIN_POI_CLUSTER;
  module.srcWidthE = 0.25f;
  module.srcHeightE = 0.0f;  // not active: the cluster's own box
  module.actionTypeE = epi_ENFORCE;
  epi_CommonDCR carrier = frame(ets_FloatRect());
  ege_Cluster2D flat;
  flat.add(ets_Float2DVec(100, 50));
  // Two equal points span a box without width or height, although the cluster is not empty.
  flat.add(ets_Float2DVec(100, 50));
  carrier.set(epi_MAIN_POI_CLUSTER, flat);
  // An empty box from the cluster is refused without fallback...
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            wrapped("bounding box of selected poi is zero"));
  // ...while a region turned inside out by the sub-box warns.
  module.imageSectionTypeE = epi_BOUNDING_BOX;
  // Top and bottom are shares of the box height 20: 40 + 0.6 * 20 = 52 and 40 + 0.4 * 20 = 48, so
  // the bottom lies above the top. The result is a 10 x 10 region around the centre (100, 50); the
  // width of 40 is not kept either.
  module.subBoundingBoxE = ets_FloatRect(0, 0.6f, 1, 0.4f);
  carrier = frame(ets_FloatRect(80, 40, 120, 60));
  kernel_testing::WarningCollector warnings;
  module.in(carrier);
  // Stops the test here when the count differs, because texts[0] is read below.
  ASSERT_EQ(warnings.texts.size(), 1u);
  EXPECT_EQ(roi(carrier), ets_FloatRect(95, 45, 105, 55));
  EXPECT_EQ(warnings.texts[0],
            "epi_CrpRszCnv::inProcess(): height of region of interest is zero");
  EXPECT_EQ(mainImage(carrier).width(), 128);
}

TEST_F(CrpRszCnvTest, BadSettingsFailBeforeTheCarrierChanges) {
  struct Case {
    int32 width, height;
    float ratio;
    std::string message;
  } cases[] = {
      {0, 0, 0.7f, kSig + "heightE = 0 is smaller or equal zero"},
      {-3, 128, 0.7f, kSig + "widthE = -3 is smaller or equal zero"},
      {1 << 20, 128, 0.7f,
       kSig + "output size 1048576 x 128 exceeds 16777216 pixels"},
      {128, 128, 0.0f, kSig + "objectSizeRatioE = 0 is not a positive share"},
      {128, 128, -1.0f, kSig + "objectSizeRatioE = -1 is not a positive share"},
  };
  for (const Case& c : cases) {
    epi_CrpRszCnv module;
    module.widthE = c.width;
    module.heightE = c.height;
    module.objectSizeRatioE = c.ratio;
    // Writing to an id that frame() leaves empty lets contains() tell whether anything was stored
    // before the error.
    module.outImageIdE = epi_TEMP_IMAGE;
    epi_CommonDCR carrier = frame(ets_FloatRect(200, 100, 300, 240));
    EXPECT_EQ(errorText([&] { module.in(carrier); }), wrapped(c.message));
    EXPECT_FALSE(carrier.contains(epi_TEMP_IMAGE));
    EXPECT_FALSE(carrier.contains(epi_MAIN_ROI));
  }

  // Regions that no integer rectangle can hold are refused.
  {
    epi_CrpRszCnv far;
    // A side of 100 / 1e-30 = 1e32 pixels is beyond the range of int32, so the region must be
    // refused before it is converted.
    far.objectSizeRatioE = 1e-30f;
    epi_CommonDCR carrier = frame(ets_FloatRect(200, 100, 300, 240));
    EXPECT_EQ(errorText([&] { far.in(carrier); }),
              wrapped(kSig + "region of interest is out of range"));
    // Here the coordinates still fit an integer: 140 / 1e-4 = 1400000 a side, squared
    // 1960000000000 pixels, so the separate limit on the area has to catch it.
    far.objectSizeRatioE = 1e-4f;  // 1.4 million pixels a side
    EXPECT_EQ(errorText([&] { far.in(carrier); }),
              wrapped(kSig + "region of interest of 1960000000000 pixels "
                             "exceeds 67108864"));
    far.objectSizeRatioE = 0.7f;
    far.imageSectionTypeE = epi_WHOLE_IMAGE;
    // The right edge is a share of the image width, 640 * 1e12, far outside the integer range.
    far.subBoundingBoxE = ets_FloatRect(0, 0, 1e12f, 1);
    EXPECT_EQ(errorText([&] { far.in(carrier); }),
              wrapped(kSig + "sub bounding box is out of range"));
  }

  // A point cluster of another class is refused, not read as a cluster.
  epi_CrpRszCnv module;
  module.imageSectionTypeE = epi_POI_BOUNDING_BOX;
  module.inPoiClusterIdE = epi_MAIN_POI_CLUSTER;
  epi_CommonDCR carrier = frame(ets_FloatRect(200, 100, 300, 240));
  carrier.set(epi_MAIN_POI_CLUSTER, ebs_IntObj(3));
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            wrapped(kSig + "input poi cluster 'epi_MAIN_POI_CLUSTER' of type "
                           "'ebs_IntObj' is not a point cluster"));
  // The main image is also the default output, so its old width of 640 shows that the refusal came
  // before any output was written.
  EXPECT_EQ(mainImage(carrier).width(), 640);
}

TEST_F(CrpRszCnvTest, InPlaceInputOfAnotherClassStaysReadable) {
  // A float image under the main byte image id: the byte output replaces it
  // in its slot while it is still being resampled.
  epi_CommonDCR carrier = frame(ets_FloatRect(200, 100, 300, 240));
  eim_FloatImage input(640, 480, false);
  // With one value everywhere a weighted mean is 90 too, so the expected pixel does not depend on
  // the resampling weights.
  for (int32 i = 0; i < 640 * 480; ++i) input.pixels()[i] = 90.0f;
  carrier.set(epi_MAIN_BYTE_IMAGE, input);
  epi_CrpRszCnv().in(carrier);
  const eim_ByteImage& out = mainImage(carrier);
  ASSERT_EQ(out.width(), 128);
  EXPECT_EQ(out.pixels()[64 * 128 + 64], 90);

  // The output image in the point cluster's slot: the cluster is read as
  // the step found it, for the region and for its own output.
  epi_CrpRszCnv module;
  module.imageSectionTypeE = epi_POI_BOUNDING_BOX;
  module.inPoiClusterIdE = epi_MAIN_POI_CLUSTER;
  module.outImageIdE = epi_MAIN_POI_CLUSTER;
  module.outPoiClusterIdE = epi_TEMP_POI_CLUSTER;
  epi_CommonDCR shared = frame(ets_FloatRect(200, 100, 300, 240));
  ege_Cluster2D cluster;
  cluster.add(ets_Float2DVec(100, 100));
  cluster.add(ets_Float2DVec(170, 170));
  shared.set(epi_MAIN_POI_CLUSTER, cluster);
  module.in(shared);
  EXPECT_EQ(dynamic_cast<const eim_ByteImage&>(
                shared.object(epi_MAIN_POI_CLUSTER)).width(), 128);
  // By now the image has taken the cluster's place in the carrier, yet both points must arrive
  // under the other id.
  EXPECT_EQ(dynamic_cast<const ege_Cluster2D&>(
                shared.object(epi_TEMP_POI_CLUSTER)).size(), 2);
}

TEST_F(CrpRszCnvTest, StoredFormsAndOlderVersions) {
  epi_CrpRszCnv module;
  module.inPoiClusterIdE = epi_MAIN_POI_CLUSTER;
  module.srcWidthE = 0.5f;
  module.cropOnlyE = true;
  module.lockAspectRatioE = false;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const epi_CrpRszCnv back = roundTrip(module, kind);
    // Comparing the two written forms covers each stored field at once, including those set away
    // from their defaults above.
    EXPECT_EQ(text(back, kind), text(module, kind)) << kind;
  }
  const std::string written = text(module);
  EXPECT_NE(written.find("epi_CrpRszCnv version = 2.03 \n"
                         "action type =           epi_FALLBACK\n"),
            std::string::npos);
  EXPECT_NE(written.find("lock aspect ratio =  "), std::string::npos);
  EXPECT_NE(written.find("#### END OF epi_CrpRszCnv ####\n"),
            std::string::npos);

  // Version 2.00: no poi ids, nothing after the out graph id; the poi ids
  // keep what they were and the aspect lock is set.
  std::string old = written;
  old.replace(old.find("2.03"), 4, "2.00");
  // Erases from the first label up to, but not including, the second, so whole fields disappear
  // and the text after them stays valid.
  auto cut = [&](const std::string& fromA, const std::string& toA) {
    const size_t from = old.find(fromA);
    old.erase(from, old.find(toA, from) - from);
  };
  cut("in poi cluster id", "out image id");
  cut("out poi cluster id", "#### END");
  epi_CrpRszCnv reader;
  // Both fields start with values other than the defaults, so the checks can tell a field that
  // reading sets, the aspect lock, from one that it leaves alone, the out poi id.
  reader.lockAspectRatioE = false;
  reader.outPoiClusterIdE = epi_TEMP_POI_CLUSTER;
  ByteInStream in(old, esm_IO_ASCII);
  reader.read(in);
  EXPECT_EQ(reader.inPoiClusterIdE, epi_UNUSED);
  EXPECT_EQ(reader.outPoiClusterIdE, epi_TEMP_POI_CLUSTER);
  EXPECT_TRUE(reader.lockAspectRatioE);
  // The written module had crop only set, but that field was cut out with the rest, so the reader
  // keeps its own false.
  EXPECT_FALSE(reader.cropOnlyE);

  // Newer data is refused.
  std::string newer = written;
  newer.replace(newer.find("2.03"), 4, "2.04");
  // Only the presence of some error is asked for, so the wording of the version message may
  // change.
  EXPECT_NE(errorText([&] { readText<epi_CrpRszCnv>(newer); }), "no error");
}

}  // namespace
