/*
 * Exercises pasting, assignment, mirroring and the stored forms on small images whose pixel values
 * reveal their source index. Warnings are collected and error texts compared in full, so wording
 * counts as behaviour. Reads that must fail go into an image with known content, which is then
 * checked to be unchanged.
 */
#include "Kernel/common/src/Image/UVByteImage.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::text;

class UVByteImageTest : public ::testing::Test {
 protected:
  // The image library is initialised before each test body creates its images.
  void SetUp() override { eim_init(); }
};

// Pixel i is (i, 100 + i).
eim_UVByteImage numbered(int32 wA, int32 hA) {
  eim_UVByteImage image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i].uE = static_cast<uint8>(i);
    // The v values stay distinct from wrapping up to pixel 155, where 100 + 155 is 255.
    image.pixels()[i].vE = static_cast<uint8>(100 + i);
  }
  return image;
}

TEST_F(UVByteImageTest, PastesRepeatEdgesAndWarnWhenApart) {
  eim_UVByteImage src = numbered(4, 4);
  eim_UVByteImage dst = numbered(4, 4);
  dst.init(ebs_UVByte(128, 128));
  // Destination (0, 0) takes source (1, 1), index 1 * 4 + 1 = 5. Column 2 would need source column
  // 3, which the exclusive bound leaves out, so it keeps 128.
  dst.copy(-1, -1, src, ets_IntRect(0, 0, 3, 3));
  EXPECT_EQ(dst.pixels()[0].uE, 5);  // (1, 1)
  EXPECT_EQ(dst.pixels()[5].uE, 10);  // (2, 2)
  EXPECT_EQ(dst.pixels()[2].uE, 128);
  eim_UVByteImage row = numbered(3, 1);
  // Destination columns 0, 1 and 2 map to source columns -2, -1 and 0; the two outside the source
  // repeat column 0.
  row.copy(0, 0, numbered(2, 1), ets_IntRect(-2, 0, 1, 1));
  EXPECT_EQ(row.pixels()[0].uE, 0);
  EXPECT_EQ(row.pixels()[1].uE, 0);
  kernel_testing::WarningCollector warnings;
  eim_UVByteImage before = dst;
  // The rectangle starts at column 4, just past the last column 3. Merely touching the edge writes
  // nothing and gives no warning; one column further on, the warning appears.
  dst.copy(4, 0, src, ets_IntRect(0, 0, 2, 2));
  EXPECT_TRUE(warnings.texts.empty());
  dst.copy(5, 0, src, ets_IntRect(0, 0, 2, 2));
  ASSERT_EQ(warnings.texts.size(), 1u);
  EXPECT_EQ(warnings.texts[0],
            "void eim_UVByteImage::copy( int32 xA, int32 yA, const eim_Image& "
            "imageA, const ets_IntRect& sectionA ):\nno section shared by "
            "destination and source rectangle");
  dst.copy(0, 0, eim_UVByteImage());  // empty source: silent
  EXPECT_TRUE(dst == before);
  EXPECT_EQ(errorText([&] { dst.copy(0, 0, dst); }),
            "ert_Error void eim_UVByteImage::copy( int32 xA, int32 yA, const "
            "eim_Image& imageA, const ets_IntRect& sectionA ):\ndestination "
            "and source is the same image");
  EXPECT_EQ(errorText([&] { dst.copy(0, 0, eim_ByteImage(1, 1, false)); }),
            "ert_Error void eim_UVByteImage::copy( int32 xA, int32 yA, const "
            "eim_Image& imageA, const ets_IntRect& sectionA ):\n: source image "
            "(eim_ByteImage) not handled");
  // Assignment reports the type's text name, "ByteImage", whereas the paste above reports the
  // class name.
  EXPECT_EQ(errorText([&] { dst = eim_ByteImage(1, 1, false); }),
            "ert_Error eim_Image& eim_UVByteImage::operator=( const eim_Image& "
            "imageA ): attempt to copy an unhandled type \"ByteImage\"");
  eim_UVByteImage m = numbered(3, 1);
  m.mirrorX();
  EXPECT_EQ(m.pixels()[0].uE, 2);
  EXPECT_EQ(m.pixels()[1].uE, 1);
}

TEST_F(UVByteImageTest, StoredForms) {
  eim_UVByteImage image(2, 1, false);
  image.pixels()[0] = ebs_UVByte(1, 2);
  image.pixels()[1] = ebs_UVByte(3, 4);
  EXPECT_EQ(text(image),
            "eim_UVByteImage 1.00 width = 2\nheight = 1\n"
            "[u = 1, v = 2], [u = 3, v = 4]\n");
  std::string binary = text(image, esm_IO_BINARY);
  // Ten bytes of object head come first. Width 2 and height 1 follow, low byte first, then the
  // pairs. The explicit length 12 is needed because the literal contains zero bytes.
  EXPECT_EQ(binary.substr(10), std::string("\x02\0\0\0\x01\0\0\0\x01\x02\x03\x04", 12));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteInStream in(text(numbered(3, 2), kind), kind);
    eim_UVByteImage back;
    back.read(in);
    EXPECT_TRUE(back == numbered(3, 2));
  }
  std::string newer = text(image);
  // A stored version above the current 1.00 must be refused.
  newer.replace(newer.find("1.00"), 4, "1.01");
  eim_UVByteImage held = numbered(1, 1);
  EXPECT_NE(errorText([&] {
              ByteInStream in(newer);
              held.read(in);
            }),
            "no error");
  EXPECT_NE(errorText([&] {
              // With the last byte cut off, 3 of the 4 pixel bytes remain, so the read takes the
              // staged path and fails before resizing.
              ByteInStream in(binary.substr(0, binary.size() - 1), esm_IO_BINARY);
              held.read(in);
            }),
            "no error");
  // Neither failed read may have touched the image.
  EXPECT_TRUE(held == numbered(1, 1));
}

}  // namespace
