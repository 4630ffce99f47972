/*
 * Runs the rotation step on a small made-up scene and checks image, graph and image info against
 * each other. face makes a two-node graph with a chosen centre and axis angle, and scene puts it
 * into a carrier with a patterned image and an empty info. The tests cover the turn in place, the
 * cases that yield plain copies, the refusals and the stored form.
 */
#include "Kernel/common/src/processing_modules/PosCorCnv.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/processing_modules/testing/InError.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// The module's own message sits inside the text that is added on the way out of in(), so whole
// messages can be compared for equality.
std::string wrapped(const std::string& innerA) {
  return epi_inErrorText("epi_PosCorCnv", innerA);
}

// Two nodes around the mean (cxA, cyA); axes turned by angleA about z.
egp_SpatialGraph face(float cxA, float cyA, float angleA) {
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 2; ++i) {
    graph.addNode();
    graph.id(i, i);
    // The nodes lie 8 to the left and right of the centre, so their mean is exactly (cxA, cyA)
    // whatever the angle. The angle goes into the axes alone.
    graph.position(i, ets_Float3DVec(cxA + (i == 0 ? -8.0f : 8.0f), cyA, 2));
  }
  const float c = std::cos(angleA), s = std::sin(angleA);
  graph.principalMatE = ets_Float3DMat(c, -s, 0, s, c, 0, 0, 0, 1);
  return graph;
}

epi_CommonDCR scene(const egp_SpatialGraph& graphA) {
  eim_ByteImage image(64, 48, false);
  // The largest value is 63 * 3 + 47 = 236, so nothing wraps in a uint8. Values change along both
  // x and y, which makes a rotation visible.
  for (int32 i = 0; i < 64 * 48; ++i) image.pixels()[i] = uint8(i % 64 * 3 + i / 64);
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  carrier.set(epi_MAIN_IMAGE_INFO, eim_ImageInfo());
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graphA);
  return carrier;
}

const eim_ByteImage& imageOf(const epi_CommonDCR& carrierA) {
  return dynamic_cast<const eim_ByteImage&>(carrierA.object(epi_MAIN_BYTE_IMAGE));
}

class PosCorCnvTest : public ::testing::Test {
 protected:
  void SetUp() override { epi_init(); }
};

TEST_F(PosCorCnvTest, TurnsImageAndGraphUpright) {
  epi_PosCorCnv module;
  EXPECT_FALSE(module.processApprovedOnlyE);
  const egp_SpatialGraph graph = face(30.4f, 20.5f, 0.3f);
  epi_CommonDCR carrier = scene(graph);
  // A real copy, because the module writes its result into the same slot.
  const eim_ByteImage before = imageOf(carrier);
  module.in(carrier);
  // The pixel at the rounded centre (30, 21) stays, the rest turns.
  EXPECT_EQ(imageOf(carrier).pixels()[21 * 64 + 30], before.pixels()[21 * 64 + 30]);
  EXPECT_FALSE(imageOf(carrier).samePixels(before));
  // The nodes turn by minus the slant about (30, 21).
  const float slant = egp_slant(graph);
  const egp_SpatialGraph& out = carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  for (int32 i = 0; i < 2; ++i) {
    const ets_Float3DVec p = graph.position(i), q = out.position(i);
    // Measured about (30, 21), the rounded form of (30.4, 20.5), and not about the mean.
    const double before = std::atan2(p.yE - 21.0, p.xE - 30.0);
    const double after = std::atan2(q.yE - 21.0, q.xE - 30.0);
    // remainder folds the difference into -pi to pi. Node 0 starts near -pi, at (-7.6, -0.5) from
    // the pivot, so its angle may jump by a full turn.
    EXPECT_NEAR(std::remainder(after - before + slant, 2 * M_PI), 0.0, 1e-5) << i;
    EXPECT_NEAR(std::hypot(q.xE - 30.0, q.yE - 21.0),
                std::hypot(p.xE - 30.0, p.yE - 21.0), 1e-4);
  }
  const eim_ImageInfo& info = carrier.imageInfo(epi_MAIN_IMAGE_INFO);
  EXPECT_EQ(info.boundingBoxE, out.boundingBoxXY(ebs_BitField(0xFFFFFFFFu)));
  EXPECT_EQ(info.boundingPolygonE.size(), out.boundingPolygonXY().size());
}

TEST_F(PosCorCnvTest, NoSlantOrACentreOutsideGivesCopies) {
  struct Case {
    // The first face has no slant. The other centres round to x = 64, one past the last column,
    // and to x = -1.
    float cx, cy, angle;
  } cases[] = {{30, 20, 0.0f}, {63.6f, 20, 0.3f}, {-0.6f, 20, 0.3f}};
  for (const Case& c : cases) {
    epi_PosCorCnv module;
    // Separate output slots leave the inputs in place for comparison.
    module.outImageIdE = epi_TEMP_IMAGE;
    module.outSpatialGraphIdE = epi_TEMP_SPATIAL_GRAPH;
    module.outImageInfoIdE = epi_TEMP_IMAGE_INFO;
    const egp_SpatialGraph graph = face(c.cx, c.cy, c.angle);
    epi_CommonDCR carrier = scene(graph);
    module.in(carrier);
    EXPECT_TRUE(dynamic_cast<const eim_ByteImage&>(carrier.object(epi_TEMP_IMAGE))
                    .samePixels(imageOf(carrier)))
        << c.cx;
    const egp_SpatialGraph& out = carrier.spatialGraph(epi_TEMP_SPATIAL_GRAPH);
    EXPECT_EQ(out.position(0).xE, graph.position(0).xE);
    const eim_ImageInfo& info = carrier.imageInfo(epi_TEMP_IMAGE_INFO);
    EXPECT_EQ(info.boundingBoxE, graph.boundingBoxXY(ebs_BitField(0xFFFFFFFFu)));
    EXPECT_EQ(info.principalMatE, graph.principalMatE);
    // The inputs stay.
    EXPECT_FALSE(carrier.imageInfo(epi_MAIN_IMAGE_INFO).boundingBoxE ==
                 info.boundingBoxE);
  }
}

TEST_F(PosCorCnvTest, Refusals) {
  epi_PosCorCnv module;
  epi_CommonDCR carrier = scene(face(30, 20, 0.3f));
  carrier.remove(epi_MAIN_SPATIAL_GRAPH);
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            wrapped("void epi_PosCorCnv::inProcess() const: input graph "
                    "'epi_MAIN_SPATIAL_GRAPH' not found in data carrier"));
  // A float image in place: held while the byte output replaces it, then
  // refused by the rotation.
  carrier = scene(face(30, 20, 0.3f));
  carrier.set(epi_MAIN_BYTE_IMAGE, eim_FloatImage(64, 48, false));
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            wrapped("rotate: only eim_ByteImage allowed as first argument"));
  // The image output still has its default id, so two outputs now share one slot. The input check
  // runs first and passes, since the failed run above left all three input slots filled.
  module.outImageInfoIdE = epi_MAIN_BYTE_IMAGE;
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            wrapped("void epi_PosCorCnv::inProcess() const: the three output "
                    "ids must differ"));
}

TEST_F(PosCorCnvTest, StoredForm) {
  epi_PosCorCnv module;
  module.outImageIdE = epi_TEMP_IMAGE;
  EXPECT_NE(text(module).find("epi_PosCorCnv version = 2.00 \n"
                              "in image id =           epi_MAIN_BYTE_IMAGE\n"),
            std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // The one id that differs from its default, so a reader that skipped it would be noticed.
    EXPECT_EQ(roundTrip(module, kind).outImageIdE, epi_TEMP_IMAGE);
  }
}

}  // namespace
