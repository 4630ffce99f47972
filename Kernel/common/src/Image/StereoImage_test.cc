/*
 * Checks the pair of images from outside: type codes, creation on first use, arithmetic on both
 * sides, painting positions and the stored form. The two sides get different values wherever
 * mixing them up must show. Drawing is observed through the call texts of a recording graphics
 * object, and errors through their literal message, so rewording a message breaks these tests.
 */
#include "Kernel/common/src/Image/StereoImage.h"

#include <string>

#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class StereoImageTest : public ::testing::Test {
 protected:
  void SetUp() override { eim_init(); }
};

// A uniform image lets a test check one pixel for the whole side.
eim_ByteImage bytes(int32 wA, int32 hA, unsigned char valueA) {
  eim_ByteImage image(wA, hA, false);
  image.init(valueA);
  return image;
}

TEST_F(StereoImageTest, TypeCodesAndLazyComponents) {
  eim_StereoImage pair;
  EXPECT_EQ(pair.imageType(), 0x201);
  EXPECT_EQ(pair.imageGrpType(), 0x200);
  // This query is what creates the left image; the next two lines depend on it having run while
  // nothing has touched the right one.
  EXPECT_EQ(pair.width(), 0);
  EXPECT_FALSE(pair.leftImageE.isNull());
  EXPECT_TRUE(pair.rightImageE.isNull());
  EXPECT_EQ(pair.leftImage().pid().idE, eim_BYTE_IMAGE_ID);

  // A code that is already stereo is kept, whereas the plain type 6 below is raised to 0x206.
  EXPECT_EQ(eim_StereoImage(eim_STEREO_SEGM_LC_BYTE_IMAGE).imageType(), 0x209);
  eim_StereoImage colour(eim_RGB_BYTE_IMAGE);
  EXPECT_EQ(colour.imageType(), 0x206);
  EXPECT_EQ(colour.imagePtr(eim_RIGHT_IMAGE)->pid().idE, eim_RGB_BYTE_IMAGE_ID);

  // Resizing reaches the right side too, which did not exist until now.
  pair.size(320, 240);
  EXPECT_EQ(pair.rightImage().width(), 320);
  // Both sides are released at once; the float image appears with the leftImage() call below.
  pair.imageSubType(eim_FLOAT_IMAGE);
  EXPECT_TRUE(pair.leftImageE.isNull());
  EXPECT_EQ(pair.leftImage().pid().idE, eim_FLOAT_IMAGE_ID);
  EXPECT_EQ(pair.imageType(), 0x202);

  eim_ImagePtr made;
  made.create(eim_STEREO_RGB_BYTE_IMAGE);
  EXPECT_EQ(made->imageType(), 0x206);
}

TEST_F(StereoImageTest, ArithmeticAssignmentAndComparison) {
  eim_StereoImage pair;
  pair.size(2, 1);
  pair.leftImage() = bytes(2, 1, 10);
  pair.rightImage() = bytes(2, 1, 20);
  // A plain image acts on both sides: 10 + 1 = 11 and 20 + 1 = 21.
  pair += bytes(2, 1, 1);
  EXPECT_EQ(static_cast<eim_ByteImage&>(pair.leftImage()).pixels()[0], 11);
  EXPECT_EQ(static_cast<eim_ByteImage&>(pair.rightImage()).pixels()[0], 21);
  eim_StereoImage other;
  other.leftImage() = bytes(2, 1, 1);
  other.rightImage() = bytes(2, 1, 2);
  // Another pair acts side by side: 11 - 1 = 10 and 21 - 2 = 19.
  pair -= other;
  EXPECT_EQ(static_cast<eim_ByteImage&>(pair.leftImage()).pixels()[1], 10);
  EXPECT_EQ(static_cast<eim_ByteImage&>(pair.rightImage()).pixels()[1], 19);

  eim_StereoImage copy(pair);
  EXPECT_TRUE(copy.rightImage() == pair.rightImage());
  // The components convert as their classes do; the component type stays.
  eim_StereoImage floats(eim_FLOAT_IMAGE);
  floats = pair;
  EXPECT_EQ(floats.leftImage().pid().idE, eim_FLOAT_IMAGE_ID);
  EXPECT_EQ(static_cast<eim_FloatImage&>(floats.rightImage()).pixels()[0], 19);

  EXPECT_EQ(errorText([&] { pair = bytes(1, 1, 0); }),
            "ert_Error operator=( const eim_Image& ) cannot copy image of type "
            "'ByteImage'into StereoImage");
  // Byte and float pairs already differ for the base class, so false is returned; the equal copy
  // below gets as far as the comparison that throws.
  EXPECT_FALSE(pair == static_cast<const eim_Image&>(floats));
  EXPECT_EQ(errorText([&] { (void)(pair == static_cast<const eim_Image&>(copy)); }),
            "ert_NotImplementedError bool eim_StereoImage::operator==( const "
            "eim_StereoImage& /* stereoImageA */ ) const: not impleneted");
}

TEST_F(StereoImageTest, PaintsSideBySide) {
  eim_StereoImage pair;
  pair.size(100, 10);
  kernel_testing::RecordingGraphics g;
  pair.paint(g, 10, 20);
  ASSERT_EQ(g.calls.size(), 2u);
  // rfind with position 0 tests just the start of the text, so the rest of the recorded call may
  // vary. The right image stands at 10 + 100 + 4.
  EXPECT_EQ(g.calls[1].rfind("blit 114 20 ", 0), 0u) << g.calls[1];
  g.calls.clear();
  // Half of 200 is 100, less 2 on each side of the gap: two widths of 98, at 0 and 102.
  pair.paint(g, ets_IntRect(0, 0, 200, 50));
  ASSERT_EQ(g.calls.size(), 2u);
  EXPECT_EQ(g.calls[0].rfind("blit 0 0 98 50 ", 0), 0u) << g.calls[0];
  EXPECT_EQ(g.calls[1].rfind("blit 102 0 98 50 ", 0), 0u) << g.calls[1];
}

TEST_F(StereoImageTest, StoredFormHoldsBothComponents) {
  eim_StereoImage pair(eim_FLOAT_IMAGE);
  pair.size(2, 1);
  // 1.5 and -2 are exact in binary, so the text form can give back identical pixels.
  static_cast<eim_FloatImage&>(pair.leftImage()).init(1.5f);
  static_cast<eim_FloatImage&>(pair.rightImage()).init(-2.0f);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    eim_StereoImage back = roundTrip(pair, kind);
    EXPECT_EQ(back.imageType(), 0x202);
    EXPECT_TRUE(back.leftImage() == pair.leftImage());
    EXPECT_TRUE(back.rightImage() == pair.rightImage());
  }
  // Writing an untouched pair creates its components, so two empty byte images appear in the text.
  EXPECT_EQ(text(eim_StereoImage()), "eim_StereoImage 1.00 " +
                                         text(eim_ByteImage()) +
                                         text(eim_ByteImage()));

  // The sides are 2 and 1 pixels wide, which each load accepts and the final comparison refuses.
  ByteInStream in("eim_StereoImage 1.00 " + text(bytes(2, 1, 5)) +
                      text(bytes(1, 1, 5)),
                  esm_IO_ASCII);
  eim_StereoImage target;
  EXPECT_EQ(errorText([&] { target.read(in); }),
            "ert_Error esm_InStream& eim_StereoImage::read( esm_InStream& inA "
            "): left and right image have different settings ");
  EXPECT_EQ(target.imageType(), 0x201);

  // Pairs nested in pairs are bounded.
  std::string nested;
  // The limit is met on the fifth header, after its class and version were read; six headers keep
  // the stream from ending before that.
  for (int i = 0; i < 6; ++i) nested += "eim_StereoImage 1.00 ";
  ByteInStream deep(nested, esm_IO_ASCII);
  EXPECT_NE(errorText([&] { target.read(deep); }).find("nested more than 4"),
            std::string::npos);
}

}  // namespace
