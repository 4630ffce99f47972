/*
 * Checks epi_HstEquCnv on 16 by 16 images: the pixels and flags that come out in place and with
 * separate output slots, the messages for refused input, and both stored forms. scene() builds a
 * carrier with an image and its info, in() runs the converter on it, and imageAt() reads the
 * result back from the same carrier. The skipping tests rest on the equalised flag that scene()
 * puts into the info.
 */
#include "Kernel/common/src/processing_modules/HstEquCnv.h"

#include <string>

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

// An error from inProcess() reaches the caller of in() with further text around it, so the
// expected strings go through this helper.
std::string wrapped(const std::string& innerA) {
  return epi_inErrorText("epi_HstEquCnv", innerA);
}

// pixelA maps a pixel index from 0 to 255 to its grey value. The bounding box covers the whole
// image, so the default section and epi_WHOLE_IMAGE count the same pixels.
epi_CommonDCR scene(uint8 (*pixelA)(int32), bool equalizedA) {
  eim_ByteImage image(16, 16, false);
  for (int32 i = 0; i < 256; ++i) image.pixels()[i] = pixelA(i);
  eim_ImageInfo info;
  info.boundingBoxE = ets_FloatRect(0, 0, 16, 16);
  info.histogramEqualizationE = equalizedA;
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  carrier.set(epi_MAIN_IMAGE_INFO, info);
  return carrier;
}

uint8 uniform(int32) { return 77; }
// Eight grey values from 100 to 107, each on 32 pixels. Pixel 7 has the brightest, 107, which
// equalisation raises to 255.
uint8 dim(int32 iA) { return uint8(100 + iA % 8); }

// The cast to a reference throws if the slot holds another class, so a lookup checks the type of
// the output as well.
const eim_ByteImage& imageAt(const epi_CommonDCR& carrierA, uint32 idA) {
  return dynamic_cast<const eim_ByteImage&>(carrierA.object(idA));
}

class HstEquCnvTest : public ::testing::Test {
 protected:
  void SetUp() override { epi_init(); }
};

TEST_F(HstEquCnvTest, EqualisesInPlaceAndRecordsIt) {
  epi_HstEquCnv module;
  EXPECT_FALSE(module.processApprovedOnlyE);
  module.imageSectionTypeE = epi_WHOLE_IMAGE;
  epi_CommonDCR carrier = scene(uniform, false);
  module.in(carrier);
  // Fetched after in(), because the run may put a new object into the slot.
  const eim_ByteImage& out = imageAt(carrier, epi_MAIN_BYTE_IMAGE);
  // All pixels share the value 77, so the cumulative count is already complete there and 77 maps
  // to the top value.
  for (int32 i = 0; i < 256; ++i) ASSERT_EQ(out.pixels()[i], 255) << i;
  EXPECT_TRUE(carrier.imageInfo(epi_MAIN_IMAGE_INFO).histogramEqualizationE);

  // epi_ENFORCE equalises a flagged image again; epi_WAIVE leaves it.
  epi_CommonDCR flagged = scene(dim, true);
  // The same flagged carrier goes through twice: the skipped run must leave pixel 7 at 107, so the
  // 255 after the second run can come only from epi_ENFORCE.
  module.actionTypeE = epi_WAIVE;
  module.in(flagged);
  EXPECT_EQ(imageAt(flagged, epi_MAIN_BYTE_IMAGE).pixels()[7], 107);
  module.actionTypeE = epi_ENFORCE;
  module.in(flagged);
  EXPECT_EQ(imageAt(flagged, epi_MAIN_BYTE_IMAGE).pixels()[7], 255);
}

TEST_F(HstEquCnvTest, SeparateOutputsAndSkippedImages) {
  epi_HstEquCnv module;
  module.outImageIdE = epi_TEMP_IMAGE;
  module.outImageInfoIdE = epi_TEMP_IMAGE_INFO;
  module.actionTypeE = epi_FALLBACK;
  epi_CommonDCR carrier = scene(dim, true);
  module.in(carrier);
  // The skipped run has made the output image without filling it, so its width is 0, while the
  // output info has received the input's flag.
  EXPECT_EQ(imageAt(carrier, epi_TEMP_IMAGE).width(), 0);
  EXPECT_TRUE(carrier.imageInfo(epi_TEMP_IMAGE_INFO).histogramEqualizationE);
  EXPECT_EQ(imageAt(carrier, epi_MAIN_BYTE_IMAGE).pixels()[7], 107);

  // A zero box copies the image and still records the step.
  epi_HstEquCnv zero;
  // Only the image is redirected; the info stays in its main slot, where the flag is checked
  // below.
  zero.outImageIdE = epi_TEMP_IMAGE;
  epi_CommonDCR boxless = scene(dim, false);
  // The box runs from 3 to 3 in x, so it has a height but no width. The cast is needed because
  // imageInfo() returns a const reference.
  const_cast<eim_ImageInfo&>(boxless.imageInfo(epi_MAIN_IMAGE_INFO))
      .boundingBoxE = ets_FloatRect(3, 3, 3, 9);
  zero.in(boxless);
  EXPECT_TRUE(imageAt(boxless, epi_TEMP_IMAGE)
                  .samePixels(imageAt(boxless, epi_MAIN_BYTE_IMAGE)));
  EXPECT_TRUE(boxless.imageInfo(epi_MAIN_IMAGE_INFO).histogramEqualizationE);
}

TEST_F(HstEquCnvTest, Refusals) {
  epi_HstEquCnv module;
  // Image and info are both absent here, and the message names the image, since that is checked
  // first.
  epi_CommonDCR empty;
  EXPECT_EQ(errorText([&] { module.in(empty); }),
            wrapped("input image 'epi_MAIN_BYTE_IMAGE' not found in data "
                    "carrier"));
  epi_CommonDCR carrier = scene(dim, false);
  carrier.remove(epi_MAIN_IMAGE_INFO);
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            wrapped("input image info 'epi_MAIN_IMAGE_INFO' not found in data "
                    "carrier"));

  // A fresh scene, because the info was removed from the last one.
  carrier = scene(dim, false);
  module.imageSectionTypeE = epi_BOUNDING_POLYGON;
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            wrapped("void epi_HstEquCnv::inProcess() const: no bounding "
                    "polygon available"));
  EXPECT_FALSE(carrier.imageInfo(epi_MAIN_IMAGE_INFO).histogramEqualizationE);
  // A valid section type for which inProcess() has no case, so it ends in the default branch.
  module.imageSectionTypeE = epi_GRAPH_BOUNDING_BOX;
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            wrapped("void epi_HstEquCnv::inProcess() const: unhandled image "
                    "section type epi_GRAPH_BOUNDING_BOX"));

  epi_HstEquCnv oneSlot;
  oneSlot.outImageInfoIdE = epi_TEMP_IMAGE;
  oneSlot.outImageIdE = epi_TEMP_IMAGE;
  EXPECT_EQ(errorText([&] { oneSlot.in(carrier); }),
            wrapped("void epi_HstEquCnv::inProcess() const: out image id and "
                    "out image info id are both 'epi_TEMP_IMAGE'"));
  // The clash of ids is found before an output slot is made, so the carrier gains no entry.
  EXPECT_FALSE(carrier.contains(epi_TEMP_IMAGE));

  // A float image under the in-place ids is replaced in its slot by the
  // byte output but stays readable; the equaliser refuses its type.
  epi_HstEquCnv inPlace;
  epi_CommonDCR floats = scene(dim, false);
  eim_FloatImage image(4, 4, false);
  floats.set(epi_MAIN_BYTE_IMAGE, image);
  EXPECT_NE(errorText([&] { inPlace.in(floats); }).find("not supported"),
            std::string::npos);
}

TEST_F(HstEquCnvTest, StoredForms) {
  epi_HstEquCnv module;
  // This and the output id differ from their defaults, so a reader that merely kept the defaults
  // would fail the comparison below.
  module.actionTypeE = epi_WAIVE;
  module.outImageIdE = epi_TEMP_IMAGE;
  const std::string written = text(module);
  EXPECT_NE(written.find("epi_HstEquCnv version = 2.00 \n"
                         "action type =           epi_WAIVE\n"
                         "image section type =    epi_BOUNDING_BOX\n"),
            std::string::npos);
  EXPECT_NE(written.find("histogram equalization:\n"), std::string::npos);
  EXPECT_NE(written.find("#### END OF epi_HstEquCnv ####\n"), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const epi_HstEquCnv back = roundTrip(module, kind);
    // Comparing the written forms covers every stored field, the equaliser's included, in one
    // check.
    EXPECT_EQ(text(back, kind), text(module, kind)) << kind;
    EXPECT_EQ(back.outImageIdE, epi_TEMP_IMAGE);
  }
}

}  // namespace
