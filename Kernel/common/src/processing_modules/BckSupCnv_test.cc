/*
 * Runs the background-suppression module on a small synthetic carrier and checks the pixels, the
 * flag in the image info, the error texts and the stored form. Each processing test builds its
 * carrier with scene(), changes a few module fields and calls in(), then reads the slots back
 * through imageAt(). The tests lean on the module's defaults: epi_ENFORCE, the bounding polygon as
 * section, and the main image and main info as both input and output. Several tests reuse one
 * module or carrier, so a later step depends on the fields and slots that earlier steps left
 * behind.
 */
#include "Kernel/common/src/processing_modules/BckSupCnv.h"

#include <string>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/processing_modules/testing/InError.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// An error raised in inProcess() reaches the caller of in() inside a frame that names the module
// class, so the expected texts are built with the same frame.
std::string wrapped(const std::string& innerA) {
  return epi_inErrorText("epi_BckSupCnv", innerA);
}

// A 40 x 40 checker of 40 and 200 with the info polygon (10,10)-(30,30).
epi_CommonDCR scene(bool suppressedA) {
  eim_ByteImage image(40, 40, false);
  for (int32 i = 0; i < 1600; ++i) {
    // Column plus row decides the value: pixel 0 gives 0 and pixel 820 (column 20, row 20) gives
    // 40, both even, so both start at 40.
    image.pixels()[i] = ((i % 40 + i / 40) % 2) != 0 ? 200 : 40;
  }
  eim_ImageInfo info;
  info.boundingBoxE = ets_FloatRect(10, 10, 30, 30);
  info.boundingPolygonE = ets_FloatPolygon(info.boundingBoxE);
  info.backgroundSuppressionE = suppressedA;
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  carrier.set(epi_MAIN_IMAGE_INFO, info);
  return carrier;
}

// The result refers to the object inside the carrier, so a test that compares before and after
// takes a copy first. A slot of another class makes the cast throw.
const eim_ByteImage& imageAt(const epi_CommonDCR& carrierA, uint32 idA) {
  return dynamic_cast<const eim_ByteImage&>(carrierA.object(idA));
}

class BckSupCnvTest : public ::testing::Test {
 protected:
  // Repeated calls return at once, so running this before each test costs nothing.
  void SetUp() override { epi_init(); }
};

TEST_F(BckSupCnvTest, TonesDownOutsideThePolygonInPlace) {
  epi_BckSupCnv module;
  EXPECT_FALSE(module.processApprovedOnlyE);
  epi_CommonDCR carrier = scene(false);
  const eim_ByteImage before = imageAt(carrier, epi_MAIN_BYTE_IMAGE);
  module.in(carrier);
  const eim_ByteImage& after = imageAt(carrier, epi_MAIN_BYTE_IMAGE);
  // Index 20 * 40 + 20 is the centre of the polygon and has to keep its value; index 0 is the
  // image corner, outside it.
  EXPECT_EQ(after.pixels()[20 * 40 + 20], before.pixels()[20 * 40 + 20]);
  EXPECT_NE(after.pixels()[0], before.pixels()[0]);
  EXPECT_TRUE(carrier.imageInfo(epi_MAIN_IMAGE_INFO).backgroundSuppressionE);

  // epi_ENFORCE suppresses again; any other action skips a flagged image.
  const eim_ByteImage once = after;
  // The default action ignores the flag set by the first run, so pixels that are already toned are
  // toned once more and differ from the first result.
  module.in(carrier);
  EXPECT_FALSE(imageAt(carrier, epi_MAIN_BYTE_IMAGE).samePixels(once));
  module.actionTypeE = epi_WAIVE;
  const eim_ByteImage twice = imageAt(carrier, epi_MAIN_BYTE_IMAGE);
  module.in(carrier);
  EXPECT_TRUE(imageAt(carrier, epi_MAIN_BYTE_IMAGE).samePixels(twice));
}

TEST_F(BckSupCnvTest, SeparateOutputsLeaveTheInputs) {
  epi_BckSupCnv module;
  module.outImageIdE = epi_TEMP_IMAGE;
  module.outImageInfoIdE = epi_TEMP_IMAGE_INFO;
  module.imageSectionTypeE = epi_BOUNDING_BOX;
  epi_CommonDCR carrier = scene(false);
  const eim_ByteImage before = imageAt(carrier, epi_MAIN_BYTE_IMAGE);
  module.in(carrier);
  EXPECT_TRUE(imageAt(carrier, epi_MAIN_BYTE_IMAGE).samePixels(before));
  EXPECT_FALSE(imageAt(carrier, epi_TEMP_IMAGE).samePixels(before));
  EXPECT_FALSE(carrier.imageInfo(epi_MAIN_IMAGE_INFO).backgroundSuppressionE);
  EXPECT_TRUE(carrier.imageInfo(epi_TEMP_IMAGE_INFO).backgroundSuppressionE);

  // A flagged input is skipped: the output info is its copy, the output
  // image stays as the slot was made.
  module.actionTypeE = epi_FALLBACK;
  epi_CommonDCR flagged = scene(true);
  module.in(flagged);
  EXPECT_EQ(imageAt(flagged, epi_TEMP_IMAGE).width(), 0);
  EXPECT_TRUE(flagged.imageInfo(epi_TEMP_IMAGE_INFO).backgroundSuppressionE);

  // The whole image with the default sub-box keeps everything.
  module.actionTypeE = epi_ENFORCE;
  module.imageSectionTypeE = epi_WHOLE_IMAGE;
  // The output slot still holds the toned image of the first run. Equality with the input shows
  // that the output starts from a new copy of the input, not from its earlier content.
  module.in(carrier);
  EXPECT_TRUE(imageAt(carrier, epi_TEMP_IMAGE).samePixels(before));
}

TEST_F(BckSupCnvTest, SectionsItCannotUse) {
  epi_BckSupCnv module;
  epi_CommonDCR carrier = scene(false);
  eim_ImageInfo& info =
      const_cast<eim_ImageInfo&>(carrier.imageInfo(epi_MAIN_IMAGE_INFO));
  // Just the polygon is emptied. The bounding box stays in the info, and the error shows that it
  // is not used in the polygon's place.
  info.boundingPolygonE = ets_FloatPolygon();
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            wrapped("void epi_BckSupCnv::inProcess() const: no bounding "
                    "polygon available"));
  module.imageSectionTypeE = epi_GRAPH_BOUNDING_BOX;
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            wrapped("void epi_BckSupCnv::inProcess() const: unhandled image "
                    "section type epi_GRAPH_BOUNDING_BOX"));
  // The skip test comes first.
  module.actionTypeE = epi_WAIVE;
  // The module still has the section type that failed above, so the absence of an error proves
  // that a flagged image is skipped before the section is looked at.
  epi_CommonDCR flagged = scene(true);
  EXPECT_EQ(errorText([&] { module.in(flagged); }), "no error");

  // The output image and its info cannot share a slot.
  epi_BckSupCnv oneSlot;
  oneSlot.outImageInfoIdE = epi_MAIN_BYTE_IMAGE;
  epi_CommonDCR untouched = scene(false);
  EXPECT_EQ(errorText([&] { oneSlot.in(untouched); }),
            wrapped("void epi_BckSupCnv::inProcess() const: out image id and "
                    "out image info id are both 'epi_MAIN_BYTE_IMAGE'"));
  // The slot still holds the byte image, so the clash of ids was found before anything was written
  // to the carrier.
  EXPECT_EQ(imageAt(untouched, epi_MAIN_BYTE_IMAGE).width(), 40);

  // Without image infos the steps that need one are skipped.
  epi_BckSupCnv bare;
  bare.inImageInfoIdE = epi_UNUSED;
  bare.outImageInfoIdE = epi_UNUSED;
  epi_CommonDCR plain = scene(true);
  const eim_ByteImage before = imageAt(plain, epi_MAIN_BYTE_IMAGE);
  bare.in(plain);  // bounding polygon: nothing to keep, nothing toned
  EXPECT_TRUE(imageAt(plain, epi_MAIN_BYTE_IMAGE).samePixels(before));
  bare.imageSectionTypeE = epi_WHOLE_IMAGE;
  // The sub-box is relative: on a 40 x 40 image 0.25 to 0.75 spans about 10 to 30 on each axis,
  // which leaves a border to tone down.
  bare.subBoundingBoxE = ets_FloatRect(0.25f, 0.25f, 0.75f, 0.75f);
  bare.in(plain);
  EXPECT_FALSE(imageAt(plain, epi_MAIN_BYTE_IMAGE).samePixels(before));
}

TEST_F(BckSupCnvTest, StoredForms) {
  epi_BckSupCnv module;
  module.imageSectionTypeE = epi_WHOLE_IMAGE;
  module.subBoundingBoxE = ets_FloatRect(0.1f, 0.2f, 0.9f, 0.8f);
  module.backgroundSuppressionE.toneDecFactor(0.5);
  const std::string written = text(module);
  // The expected text stops at the heading of the nested object, whose own lines are not pinned
  // here.
  EXPECT_NE(written.find("epi_BckSupCnv version = 2.00 \n"
                         "action type =        epi_ENFORCE\n"
                         "image section type = epi_WHOLE_IMAGE\n"
                         "background suppression:\n"),
            std::string::npos);
  EXPECT_NE(written.find("in image id =       epi_MAIN_BYTE_IMAGE\n"),
            std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const epi_BckSupCnv back = roundTrip(module, kind);
    // Comparing the written forms covers the stored fields together, including rectangle values
    // such as 0.1f that have no exact binary form. The factor 0.5 is exact, so it can be compared
    // directly.
    EXPECT_EQ(text(back, kind), text(module, kind)) << kind;
    EXPECT_EQ(back.backgroundSuppressionE.toneDecFactorE, 0.5);
  }
}

}  // namespace
