/*
 * Checks the patch scanner against the source picture and against the bit-image scanner, which
 * serves as the reference for the bits. The pictures are seeded noise without zero pixels, so a
 * zero in the work image can be taken as frame. The tests follow the scanner through its life:
 * assign builds the images, nextScale or goToScale moves up the pyramid, and bitParam rebuilds the
 * bits alone. The remaining tests pin down the error texts, which name the step that refused, and
 * the copied and stored settings.
 */
#include "Kernel/common/src/integral_image_detectors/Scanner.h"

#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class PatchScannerTest : public ::testing::Test {
 protected:
  void SetUp() override { vpf_init(); }

  static eim_ByteImage randomImage(int32 wA, int32 hA, uint32 seedA) {
    std::mt19937 rng(seedA);
    eim_ByteImage image;
    image.size(wA, hA);
    // No zero pixel, so the zero frame tells itself apart.
    for (int32 i = 0; i < wA * hA; ++i) image.arrPtrE[i] = uint8(1 + rng() % 255);
    return image;
  }

  static uint8 work(const vpf_Scanner& scannerA, int32 xA, int32 yA) {
    const eim_ByteImage& w = scannerA.workImage();
    return w.arrPtrE[int64(yA) * w.widthE + xA];
  }

  // Whether every pixel outside the picture of cw x ch at the borders is 0.
  static bool frameIsZero(const vpf_Scanner& scannerA, int32 cwA, int32 chA) {
    const eim_ByteImage& w = scannerA.workImage();
    for (int32 y = 0; y < w.heightE; ++y) {
      for (int32 x = 0; x < w.widthE; ++x) {
        const bool inside = x >= scannerA.borderWidthE &&
                            x < scannerA.borderWidthE + cwA &&
                            y >= scannerA.borderHeightE &&
                            y < scannerA.borderHeightE + chA;
        if (!inside && work(scannerA, x, y) != 0) return false;
      }
    }
    return true;
  }
};

TEST_F(PatchScannerTest, WorkImageFramesTheResampledPicture) {
  const eim_ByteImage image = randomImage(100, 80, 5);
  vpf_Scanner scanner;
  scanner.borderWidthE = 6;
  scanner.borderHeightE = 8;
  scanner.assign(image, vbf_BitParam());
  // At scale 1 the resampling step is exact: the picture is the image, its
  // last row and column dropped.
  ASSERT_EQ(scanner.workImage().widthE, 111);
  // The picture is 99 x 79, so the borders on both sides give 99 + 2 * 6 = 111 and 79 + 2 * 8 =
  // 95.
  ASSERT_EQ(scanner.workImage().heightE, 95);
  EXPECT_EQ(scanner.bitWidth(), 111);
  EXPECT_EQ(scanner.bitHeight(), 95);
  EXPECT_TRUE(frameIsZero(scanner, 99, 79));
  // The first image pixel lands at the border offsets, column 6 and row 8.
  EXPECT_EQ(work(scanner, 6, 8), image.arrPtrE[0]);
  // Collected in one flag, so a mismatch gives one failure instead of up to 99 * 79 = 7821.
  bool same = true;
  for (int32 i = 0; i < 79; ++i) {
    for (int32 k = 0; k < 99; ++k) {
      same = same && work(scanner, 6 + k, 8 + i) == image.arrPtrE[i * 100 + k];
    }
  }
  EXPECT_TRUE(same);

  // Scale 3 of 640 x 480: one halving, step 1.5, a 213 x 159 picture.
  const eim_ByteImage large = randomImage(640, 480, 6);
  // 640 / 3 is 213.3 and gives 213 columns; 480 / 3 is exactly 160 and gives 159 rows, since an
  // exact division loses its last row, as at scale 1.
  scanner.minScaleE = 3.0f;
  scanner.assign(large, vbf_BitParam());
  EXPECT_EQ(scanner.halvings(), 1);
  ASSERT_EQ(scanner.workImage().widthE, 213 + 12);
  ASSERT_EQ(scanner.workImage().heightE, 159 + 16);
  EXPECT_TRUE(frameIsZero(scanner, 213, 159));
  // The bottom right picture pixel must be set; the frame check alone would also pass if the
  // picture ended early.
  EXPECT_NE(work(scanner, 6 + 212, 8 + 158), 0);
}

// For the same image, settings and scale the bits are the bit-image
// scanner's, at every scale of the pyramid and after new radii; new radii
// leave the work image as it was.
TEST_F(PatchScannerTest, BitsEqualTheBitImageScanner) {
  // The cases vary the borders, the filter and the first scale, including one below 1 and a border
  // height of 31.
  struct Case {
    int32 w, h, borderW, borderH;
    bool filter;
    float minScale;
  };
  for (const Case& c : {Case{90, 70, 0, 0, false, 1.0f},
                        Case{120, 96, 6, 8, true, 1.3f},
                        Case{75, 101, 3, 31, false, 0.8f}}) {
    SCOPED_TRACE(c.w);
    const eim_ByteImage image = randomImage(c.w, c.h, uint32(c.w));
    vbf_Scanner bits;
    bits.patchWidthE = 12;
    bits.patchHeightE = 16;
    bits.borderWidthE = c.borderW;
    bits.borderHeightE = c.borderH;
    bits.preFilterE = c.filter;
    bits.minScaleE = c.minScale;
    bits.scaleStepE = 1.25f;
    vpf_Scanner patch;
    // Copies the settings but no images, so both scanners are assigned the picture separately
    // below.
    patch = bits;
    EXPECT_EQ(patch.borderHeightE, c.borderH);
    const vbf_BitParam param;
    bits.assign(image, param);
    patch.assign(image, param);
    // Reads both scanners at the time of the call, so the same check serves each scale and the new
    // radii.
    auto differing = [&] {
      int32 n = 0;
      for (int32 y = 0; y < bits.bitHeight(); ++y) {
        for (int32 x = 0; x < bits.bitWidth(); ++x) {
          n += patch.bit(x, y) != bits.bit(x, y);
        }
      }
      return n;
    };
    int32 scales = 0;
    bool more = true;
    while (more) {
      ++scales;
      ASSERT_EQ(patch.bitWidth(), bits.bitWidth());
      ASSERT_EQ(patch.bitHeight(), bits.bitHeight());
      ASSERT_EQ(patch.workImage().widthE, bits.bitWidth());
      EXPECT_EQ(differing(), 0) << "scale " << bits.scale();
      // Stops at the first scale above 2.5 without stepping further; the radii are then changed at
      // that scale.
      if (bits.scale() > 2.5f) break;
      more = bits.nextScale();
      // Both scanners must run out of scales at the same step.
      ASSERT_EQ(patch.nextScale(), more);
    }
    EXPECT_GT(scales, 2);

    // The bits under the old radii are kept row by row, to show later that the new radii had an
    // effect.
    std::vector<bool> old;
    for (int32 y = 0; y < bits.bitHeight(); ++y) {
      for (int32 x = 0; x < bits.bitWidth(); ++x) old.push_back(bits.bit(x, y));
    }
    vbf_BitParam wide;
    wide.outerRadiusE = 3;
    wide.innerRadiusE = 1;
    // A copy is needed: workImage() returns a reference to the scanner's own image, which would
    // only be compared with itself.
    const eim_ByteImage before = patch.workImage();
    patch.bitParam(wide);
    bits.bitParam(wide);
    EXPECT_EQ(differing(), 0);
    int32 changed = 0;
    for (int32 y = 0; y < bits.bitHeight(); ++y) {
      for (int32 x = 0; x < bits.bitWidth(); ++x) {
        changed += old[size_t(y) * bits.bitWidth() + x] != bits.bit(x, y);
      }
    }
    // Without this check, two scanners that both ignored the new radii would pass as equal.
    EXPECT_GT(changed, 0);
    EXPECT_TRUE(before.samePixels(patch.workImage()));
  }
}

TEST_F(PatchScannerTest, FailuresNameTheirStep) {
  const eim_ByteImage image = randomImage(60, 50, 7);
  vpf_Scanner scanner;
  // 32 is the first border height refused; the comparison of the bits above runs with 31.
  scanner.borderHeightE = 32;
  EXPECT_EQ(errorText([&] { scanner.assign(image, vbf_BitParam()); }),
            "ert_Error void vpf_Scanner::createWorkImage() const:\n "
            "borderHeightE >= 32");
  // Too small for the outer box: refused by the bit image, after the work
  // image was built.
  scanner.borderHeightE = 0;
  // A width of 3 leaves a picture 2 columns wide at scale 1.
  const eim_ByteImage tiny = randomImage(3, 50, 8);
  scanner.patchWidthE = 2;
  EXPECT_EQ(errorText([&] { scanner.assign(tiny, vbf_BitParam()); }),
            "ert_Error void vpf_Scanner::createBitImage() const:\n scaled "
            "image is too small");
  // The width of 2 shows that the work image of this picture was finished before the bit image was
  // refused.
  EXPECT_EQ(scanner.workImage().widthE, 2);

  // A border so wide that twice it overflows the bit width is refused by
  // both scanners before anything is allocated.
  for (int32 border : {0x40000000, 100000000}) {
    vpf_Scanner wide;
    wide.borderWidthE = border;
    EXPECT_EQ(errorText([&] { wide.assign(image, vbf_BitParam()); }),
              "ert_Error void vpf_Scanner::createWorkImage() const:\n scaled "
              "image is too large");
    vbf_Scanner bits;
    bits.borderWidthE = border;
    EXPECT_EQ(errorText([&] { bits.assign(image, vbf_BitParam()); }),
              "ert_Error void vbf_Scanner::createBitImage() const:\n scaled "
              "image is too large");
  }

  scanner.patchWidthE = 24;
  // The scanner that failed above is used again: after a refusal, new settings and a new assign
  // are enough.
  scanner.assign(image, vbf_BitParam());
  EXPECT_TRUE(scanner.goToScale(1.5f));
  // Scales only go up within one assign, so going from 1.5 back to 1.2 throws.
  EXPECT_NE(errorText([&] { scanner.goToScale(1.2f); })
                .find("scaleA < scaleE: This function can only handle "
                      "increasing scales"),
            std::string::npos);
  // Once a sub-region is set, goTo refuses even a small position such as (1, 1).
  scanner.scanRegion(ets_IntRect(2, 2, 30, 30));
  EXPECT_EQ(errorText([&] { scanner.goTo(1, 1); }),
            "ert_Error void vpf_Scanner::goTo( int32 xA, int32 yA ) const:\n"
            "This function may not be used when a (sub-) scan region was "
            "specified");
}

TEST_F(PatchScannerTest, AssignmentsAndStoredForm) {
  vbf_Scanner bits;
  bits.patchWidthE = 20;
  bits.minScaleE = 1.5f;
  bits.borderWidthE = 4;
  bits.preFilterE = true;
  bits.minHeightE = 40;
  // The braces matter: with vpf_Scanner() as the argument this line would declare a function.
  vpf_Scanner scanner(vpf_Scanner{});
  // The typed overload accepts a bit-image scanner; the same object passed as an ebs_Object is
  // refused below.
  scanner = bits;
  EXPECT_EQ(scanner.patchWidthE, 20);
  EXPECT_EQ(scanner.minHeightE, 40);
  EXPECT_EQ(errorText([&] { scanner = static_cast<const ebs_Object&>(bits); }),
            "ert_Error ebs_Object& vpf_Scanner::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vbf_Scanner&' into "
            "'vpf_Scanner&'");
  EXPECT_FALSE(bits == scanner);
  // Equality looks at the class alone, so a default scanner equals this one in spite of its other
  // settings.
  EXPECT_TRUE(scanner == vpf_Scanner());

  const std::string text = kernel_testing::text(scanner);
  EXPECT_NE(text.find("1.00"), std::string::npos);
  // The newlines tie each label to the start of a line, and the padding after the equals sign is
  // part of the format.
  for (const char* line :
       {"\npatch width =   20\n", "\nmin scale =     1.5", "\nborder width =  4\n",
        "\npre filter = true\n", "\nmin height = 40\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vpf_Scanner back = kernel_testing::roundTrip(scanner, kind);
    EXPECT_EQ(back.patchWidthE, 20);
    EXPECT_EQ(back.minScaleE, 1.5f);
    EXPECT_EQ(back.borderWidthE, 4);
    EXPECT_TRUE(back.preFilterE);
    EXPECT_EQ(back.minHeightE, 40);
  }
  // Raises the stored version by one step and leaves the rest of the text valid, so the version
  // alone causes the refusal.
  std::string newer = text;
  newer.replace(newer.find("1.00"), 4, "1.01");
  EXPECT_NE(errorText([&] { kernel_testing::readText<vpf_Scanner>(newer); }),
            "");
}

}  // namespace
