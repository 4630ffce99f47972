/*
 * Checks how a window moves over an image and its two integral tables, its inverse deviation, and
 * the stored forms of windows and patch sizes. create fills tables owned by the caller and makes
 * the window cover the whole image; a test then sets a smaller width and height before moving it.
 * The window holds bare pointers into the image and tables, so these must outlive it.
 */
#include "Kernel/common/src/LocalFeature/Patch.h"

#include <string>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/LocalFeature/PatchSize.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

eim_ByteImage ramp(int32 wA, int32 hA) {
  eim_ByteImage image;
  image.size(wA, hA);
  for (int32 i = 0; i < wA * hA; ++i) {
    // Values stay within 0 to 250 and repeat only after 251 pixels, so neighbouring rows differ
    // and a wrong row offset is noticed.
    image.arrPtrE[i] = static_cast<uint8>((i * 7) % 251);
  }
  return image;
}

TEST(PatchTest, CreateCoversTheImageAndMovesStayInside) {
  vlf_init();
  const eim_ByteImage image = ramp(24, 24);
  ebs_IntArr sum, sqSum;
  vlf_Patch p;
  p.create(image, sum, sqSum);
  EXPECT_EQ(p.widthE, 24);
  EXPECT_EQ(p.imgWidthE, 24);
  EXPECT_EQ(p.intWidthE, 25);
  // The tables have one more row and column than the image: 25 * 25 = 625.
  EXPECT_EQ(sum.size(), 625);
  EXPECT_EQ(sqSum.size(), 625);
  EXPECT_EQ(p.xE, 0);
  EXPECT_EQ(p.pixelsE, image.arrPtrE);

  p.widthE = 10;
  p.heightE = 8;
  EXPECT_FALSE(p.move(-1, 0));
  EXPECT_TRUE(p.move(3, 2));
  EXPECT_EQ(p.xE, 3);
  EXPECT_EQ(p.yE, 2);
  // Pixel rows are 24 apart but table rows 25, so the place (3, 2) is offset 51 in the image and
  // 53 in both tables.
  EXPECT_EQ(p.pixelsE, image.arrPtrE + 3 + 2 * 24);
  EXPECT_EQ(p.sumE, reinterpret_cast<const uint32*>(sum.arrPtrE) + 3 + 2 * 25);
  EXPECT_EQ(p.sqSumE, reinterpret_cast<const uint32*>(sqSum.arrPtrE) + 53);
  EXPECT_FALSE(p.move(12, 0));  // 3 + 12 + 10 > 24
  // 2 + 15 + 8 = 25 exceeds the height of 24; a refused move leaves the place as it was.
  EXPECT_FALSE(p.move(0, 15));
  EXPECT_EQ(p.xE, 3);
  int32 steps = 0;
  while (p.moveRight()) ++steps;
  EXPECT_EQ(steps, 11);
  EXPECT_EQ(p.xE, 14);  // img width - width
  EXPECT_EQ(p.pixelsE, image.arrPtrE + 14 + 2 * 24);
  EXPECT_EQ(p.slack(), 2);

  // The window's sum from the tables.
  const int64 down = int64(p.heightE) * p.intWidthE;
  uint32 direct = 0;
  for (int32 y = 0; y < 8; ++y) {
    for (int32 x = 0; x < 10; ++x) direct += image.arrPtrE[(y + 2) * 24 + x + 14];
  }
  // Top left plus bottom right, minus top right and bottom left; the bottom corners lie 8 * 25 =
  // 200 entries further on.
  EXPECT_EQ(p.sumE[0] + p.sumE[10 + down] - p.sumE[10] - p.sumE[down], direct);
}

TEST(PatchTest, InverseDeviation) {
  vlf_init();
  eim_ByteImage two;
  two.size(2, 1);
  two.arrPtrE[0] = 0;
  two.arrPtrE[1] = 2;
  ebs_IntArr sum, sqSum;
  vlf_Patch p;
  p.create(two, sum, sqSum);
  // Pixels 0 and 2 have mean 1 and mean square 2, so the variance is 2 - 1 = 1.
  EXPECT_EQ(p.explicitInvDev(), 1.0f);
  eim_ByteImage flat;
  flat.size(4, 4);
  for (int32 i = 0; i < 16; ++i) flat.arrPtrE[i] = 77;
  p.create(flat, sum, sqSum);
  // A flat window has no variance, and the result is 0 instead of a division by zero.
  EXPECT_EQ(p.explicitInvDev(), 0.0f);
  EXPECT_EQ(vlf_Patch().explicitInvDev(), 0.0f);  // no tables
}

TEST(PatchTest, StoredFormsLeaveThePointersOut) {
  vlf_init();
  const eim_ByteImage image = ramp(30, 20);
  ebs_IntArr sum, sqSum;
  vlf_Patch p;
  p.create(image, sum, sqSum);
  p.widthE = 12;
  p.heightE = 10;
  ASSERT_TRUE(p.move(5, 4));
  const std::string t = text(p);
  EXPECT_NE(t.find("vlf_Patch 1.00\nwidth =     12\nheight =    10\nimg width = "
                   "30\nimg height = 20\nint width = 31\nx =         5\ny =  "
                   "       4\nstride =    1\n"),
            std::string::npos)
      << t;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_Patch back = roundTrip(p, kind);
    EXPECT_EQ(back.xE, 5);
    EXPECT_EQ(back.yE, 4);
    EXPECT_EQ(back.intWidthE, 31);
    EXPECT_EQ(back.pixelsE, nullptr);
    EXPECT_EQ(back.sumE, nullptr);
  }
  const vlf_Patch copy(p);
  EXPECT_EQ(copy.sumE, p.sumE);  // copies view the same tables
  // The cast selects the assignment from ebs_Object, which checks the class at run time.
  EXPECT_EQ(errorText([&] { vlf_Patch q; q = static_cast<const ebs_Object&>(vlf_PatchSize()); }),
            "ert_Error ebs_Object& vlf_Patch::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vlf_PatchSize&' into "
            "'vlf_Patch&'");
}

TEST(PatchSizeTest, LabelledAndShortForms) {
  vlf_init();
  const vlf_PatchSize size(24, 30);
  EXPECT_NE(text(size).find("vlf_PatchSize 1.00\nwidth =           24\nheight = "
                            "         30\n"),
            std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vlf_PatchSize back = roundTrip(size, kind);
    EXPECT_EQ(back.widthE, 24);
    EXPECT_EQ(back.heightE, 30);
  }
  const vlf_PatchSize brief = readText<vlf_PatchSize>(" ( 32, 40 )");
  EXPECT_EQ(brief.widthE, 32);
  EXPECT_EQ(brief.heightE, 40);
  // The short form needs its comma.
  EXPECT_NE(errorText([] { readText<vlf_PatchSize>("(32 40)"); }), "no error");
  EXPECT_TRUE(vlf_PatchSize(1, 2) == vlf_PatchSize(3, 4));
}

}  // namespace
