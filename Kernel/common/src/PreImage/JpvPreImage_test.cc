/*
 * Checks the compressed pre-image and its creator end to end on small synthetic faces. Most tests
 * build a face, encode it with made(), and then look at the stored fields, the decoded planes or
 * the error text. Others write objects as text and binary and read them back, including altered,
 * shortened and older data. The last ones drive the self-test class with good and deliberately bad
 * creators, and encode an empty image.
 */
#include "Kernel/common/src/PreImage/JpvPreImage.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/PreImage/ByteCoders.h"
#include "Kernel/common/src/PreImage/Jpv.h"
#include "Kernel/common/src/PreImage/JpvPreImageCreator.h"
#include "Kernel/common/src/PreImage/PreImageTest.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;
using ::testing::EndsWith;
using ::testing::HasSubstr;

class JpvPreImageTest : public ::testing::Test {
 protected:
  void SetUp() override { vpi_init(); }
};

// A w x h luminance-chrominance face: a bright ellipse on a darker ground,
// chroma following the luminance.
eim_SegmLCByteImage colourFace(int32 wA, int32 hA) {
  eim_SegmLCByteImage image(wA, hA, 0, false);
  for (int32 y = 0; y < hA; ++y) {
    for (int32 x = 0; x < wA; ++x) {
      // The semi-axes are 0.4 of the width and about 0.45 of the height, so background remains on
      // each side.
      const double dx = (x - wA / 2.0) / (wA / 2.5),
                   dy = (y - hA / 2.0) / (hA / 2.2);
      const int v = dx * dx + dy * dy < 1 ? 170 + (x % 7) * 3 : 70 + y / 4;
      image.yImagePtrE->pixels()[y * wA + x] = uint8(v);
      // Chroma moves in steps of v / 8: luminance 170 gives 121 and 139, while a background of 70
      // gives 108 and 152.
      image.uvImagePtrE->pixels()[y * wA + x] =
          ebs_UVByte(uint8(100 + v / 8), uint8(160 - v / 8));
    }
  }
  return image;
}

vpi_JpvPreImage made(const vpi_JpvPreImageCreator& creatorA,
                     const eim_Image& imageA) {
  vpi_JpvPreImage pre;
  creatorA.createPreImage(imageA, pre);
  return pre;
}

// Compares the nine fields that the copy assignment carries over; a field added to the class needs
// a line here too, or round trips will not notice its loss.
void expectSameFields(const vpi_JpvPreImage& aA, const vpi_JpvPreImage& bA) {
  EXPECT_EQ(aA.widthE, bA.widthE);
  EXPECT_EQ(aA.heightE, bA.heightE);
  EXPECT_EQ(aA.binarySizeE, bA.binarySizeE);
  EXPECT_TRUE(aA.yDataE == bA.yDataE);
  EXPECT_TRUE(aA.uvDataE == bA.uvDataE);
  EXPECT_EQ(aA.uvScaleE, bA.uvScaleE);
  EXPECT_TRUE(aA.yParamE == bA.yParamE);
  EXPECT_TRUE(aA.uvParamE == bA.uvParamE);
  EXPECT_EQ(aA.filterWarpCoordAdjustE, bA.filterWarpCoordAdjustE);
}

TEST_F(JpvPreImageTest, GreyLuminanceChromaAndColourInputs) {
  vpi_JpvPreImageCreator creator;
  // Above 1 on purpose: the chroma stays at full size and the stored scale is clamped to 1, as
  // checked below.
  creator.uvScaleE = 2.0f;
  eim_SegmLCByteImage face = colourFace(40, 48);

  vpi_JpvPreImage grey = made(creator, *face.yImagePtrE);
  EXPECT_FALSE(grey.hasUVByteImage());
  EXPECT_EQ(grey.uvDataE.size(), 0);
  EXPECT_EQ(grey.uvScaleE, 1.0f);
  EXPECT_EQ(grey.width(), 40);
  EXPECT_EQ(grey.height(), 48);

  vpi_JpvPreImage colour = made(creator, face);
  ASSERT_TRUE(colour.hasUVByteImage());
  eim_UVByteImage uv;
  colour.getUVByteImage(uv);
  ASSERT_EQ(uv.widthE, 40);
  ASSERT_EQ(uv.heightE, 48);
  eim_SegmLCByteImage back;
  colour.getSegmLCByteImage(back);
  for (int32 i = 0; i < 40 * 48; ++i) {
    // The codec is lossy, so pixels are compared within a tolerance, wider for the luminance than
    // for the chroma.
    ASSERT_NEAR(back.yImagePtrE->pixels()[i], face.yImagePtrE->pixels()[i], 40)
        << i;
    ASSERT_NEAR(back.uvImagePtrE->pixels()[i].uE,
                face.uvImagePtrE->pixels()[i].uE, 16)
        << i;
  }

  // A colour image goes through its luminance-chrominance form.
  eim_RGBByteImage rgb;
  rgb = face;
  vpi_JpvPreImage fromRgb = made(creator, rgb);
  EXPECT_TRUE(fromRgb.hasUVByteImage());
  EXPECT_EQ(fromRgb.width(), 40);

  // The same colour input now has its chroma dropped, which shows that the switch and not the
  // image class decides.
  creator.allowColorE = false;
  EXPECT_FALSE(made(creator, face).hasUVByteImage());
}

TEST_F(JpvPreImageTest, CreatorRefusals) {
  vpi_JpvPreImageCreator creator;
  eim_SegmLCByteImage face = colourFace(16, 16);
  vpi_JpvPreImage pre;
  // Each copy breaks one condition of vpi_fullChroma. The size is compared first, so the shifted
  // copy keeps its full chroma size in order to reach the offset check.
  eim_SegmLCByteImage narrow(face);
  narrow.uvImagePtrE->size(15, 16);
  eim_SegmLCByteImage shifted(face);
  shifted.uvOffsetXE = 1;
  struct Case {
    std::function<void()> call;
    const char* error;
  };
  const Case cases[] = {
      {[&] { creator.createPreImage(narrow, pre); },
       ":\nLuminance and crominance images differ in size."},
      {[&] { creator.createPreImage(shifted, pre); },
       ":\nOffset between luminance and crominance image."},
      {[&] { creator.createPreImage(eim_FloatImage(4, 4, false), pre); },
       ":\nunsupported imageA (eim_FloatImage)"},
      {[&] {
         // Needs the colour face, since a grey input never has its chroma scale checked.
         vpi_JpvPreImageCreator zero;
         zero.uvScaleE = 0.0f;
         zero.createPreImage(face, pre);
       },
       ":\nuv scale 0 is not positive"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(errorText(c.call), EndsWith(c.error));
  }
  EXPECT_THAT(errorText([&] {
                vpi_JpvPreImage stored = made(creator, face);
                // The scale is changed after encoding, so this error comes from the decoding
                // side's own check.
                stored.uvScaleE = -1.0f;
                eim_UVByteImage uv;
                stored.getUVByteImage(uv);
              }),
              EndsWith(":\nuv scale -1 is not positive"));
  EXPECT_THAT(errorText([&] {
                vpi_JpvPreImageCreator half;
                half.uvScaleE = 0.5f;
                vpi_JpvPreImage stored = made(half, face);
                // The chroma was stored as 8 x 8, but a width of 30000 at scale 0.5 calls for
                // 15000 x 8, so decoding must refuse.
                stored.widthE = 30000;
                eim_UVByteImage uv;
                stored.getUVByteImage(uv);
              }),
              EndsWith(":\nstored chroma of 8 x 8 does not match 30000 x 16 at "
                       "uv scale 0.5"));
  // A creator hands its pre-images only to its own class.
  struct Other : eim_PreImage {
    int32 width() const override { return 0; }
    int32 height() const override { return 0; }
  };
  // The struct defines no class id of its own, which is why the message names eim_PreImage.
  Other other;
  EXPECT_THAT(
      errorText([&] { creator.createPreImage(face, other); }),
      EndsWith("createPreImage( const eim_Image& imageA, eim_PreImage& "
               "preImageA ) const:\nincorrect preImageA (eim_PreImage)"));
}

TEST_F(JpvPreImageTest, ContrastAdaptsTheLuminanceQuantiser) {
  // Odd width: every counted pixel i of a row has its partner w - i, one
  // side 60 and the other 140, so the ellipse holds mean 100 and deviation
  // exactly 40.
  const int32 w = 63, h = 64;
  eim_ByteImage image(w, h, false);
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x)
      image.pixels()[y * w + x] = x < w / 2.0 ? 60 : 140;
  }
  vpi_JpvPreImageCreator creator;
  // The default reference of -1 gives a factor of 1, so the stored parameters equal the creator's.
  EXPECT_TRUE(made(creator, image).yParamE == creator.yParamE);
  // The deviation of 40 over a reference of 20 gives the factor 2. It scales the factor and base
  // of the quantiser, to 14 and 80, while the floor stays at 10.
  creator.yRefContrastE = 20.0f;
  EXPECT_EQ(creator.contrastFactor(image), 2.0f);
  vpi_JpvPreImage pre = made(creator, image);
  EXPECT_EQ(pre.yParamE.factorE, 14.0f);
  EXPECT_EQ(pre.yParamE.baseE, 80.0f);
  EXPECT_EQ(pre.yParamE.floorE, 10.0f);
  // A uniform face switches the quantiser to rint(floor) everywhere.
  image.init(90);
  EXPECT_EQ(creator.contrastFactor(image), 0.0f);
  ebs_IntArr q;
  made(creator, image).yParamE.createTbl(q);
  for (int32 i = 0; i < 64; ++i) ASSERT_EQ(q[i], 10);
}

TEST_F(JpvPreImageTest, ReducedChromaComesBackAtFullSize) {
  vpi_JpvPreImageCreator creator;
  creator.uvScaleE = 0.5f;
  eim_SegmLCByteImage face = colourFace(64, 64);
  vpi_JpvPreImage pre = made(creator, face);
  EXPECT_EQ(pre.uvScaleE, 0.5f);
  eim_UVByteImage stored, full;
  // Decodes the stored bytes directly, without getUVByteImage, to see the reduced 32 x 32 chroma
  // before it is resampled.
  vpi_Jpv(pre.uvParamE).decode(pre.uvDataE, stored);
  EXPECT_EQ(stored.widthE, 32);
  EXPECT_EQ(stored.heightE, 32);
  pre.getUVByteImage(full);
  ASSERT_EQ(full.widthE, 64);
  ASSERT_EQ(full.heightE, 64);
  // The middle of the face keeps its chroma.
  EXPECT_NEAR(full.pixels()[32 * 64 + 32].uE,
              face.uvImagePtrE->pixels()[32 * 64 + 32].uE, 6);
}

TEST_F(JpvPreImageTest, StoredFormsWithChecksum) {
  vpi_JpvPreImageCreator creator;
  // Set away from its default, so a reader that lost the flag would fail the field comparison.
  creator.filterWarpCoordAdjustE = true;
  creator.uvScaleE = 0.75f;
  vpi_JpvPreImage pre = made(creator, colourFace(24, 20));
  // The stored binary size is that of the binary form.
  const std::string binary = text(pre, esm_IO_BINARY);
  // update() measured the form with a size of 0 written in it; equality here shows that the real
  // value takes up the same number of bytes.
  EXPECT_EQ(pre.binarySize(), int32(binary.size()));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    expectSameFields(readText<vpi_JpvPreImage>(text(pre, kind), kind), pre);
  }
  EXPECT_THAT(text(pre),
              HasSubstr("vpi_JpvPreImage version = 1.01\nwidth =       24\n"
                        "height =      20\nbinary size = "));
  EXPECT_THAT(text(pre), EndsWith("filter warp coord adjust = true\n"));

  // One changed byte inside the block; a block or sum cut short.
  std::string changed = binary;
  // The last four bytes are the sum, so this position falls inside the block. Flipping one bit
  // changes the byte by 16, and the sum can no longer match.
  changed[changed.size() - 20] ^= 0x10;
  EXPECT_THAT(
      errorText([&] { readText<vpi_JpvPreImage>(changed, esm_IO_BINARY); }),
      EndsWith("read( esm_InStream& inA ):\nchecksum test failed"));
  // Cutting 2 bytes leaves half the sum, cutting 30 also reaches into the block, and the last case
  // keeps just the first two bytes. Any error will do here, since the place of failure differs.
  for (size_t cut : {size_t(2), size_t(30), binary.size() - 2}) {
    EXPECT_NE(errorText([&] {
                readText<vpi_JpvPreImage>(binary.substr(0, binary.size() - cut),
                                          esm_IO_BINARY);
              }),
              "no error");
  }

  // Data of version 1.00 has no flag line.
  std::string old = text(pre);
  // The first match is the pre-image's own version, which comes ahead of the nested parameters.
  old.replace(old.find("1.01"), 4, "1.00");
  // The flag is the last line, so erasing from its label to the end removes nothing else.
  old.erase(old.find("filter warp coord adjust"));
  vpi_JpvPreImage oldRead = readText<vpi_JpvPreImage>(old);
  // The source had the flag set, so false can only come from the default of the object being read.
  EXPECT_FALSE(oldRead.filterWarpCoordAdjustE);
  EXPECT_TRUE(oldRead.yDataE == pre.yDataE);
}

TEST_F(JpvPreImageTest, CreatorStoredFormAndFileInput) {
  vpi_JpvPreImageCreator creator;
  // Values differ from the defaults so that a field skipped in writing or reading would show up as
  // a different text.
  creator.allowColorE = false;
  creator.uvScaleE = 0.5f;
  creator.yRefContrastE = 30.0f;
  creator.filterWarpCoordAdjustE = true;
  creator.yParamE.radiusE = 90;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vpi_JpvPreImageCreator back =
        readText<vpi_JpvPreImageCreator>(text(creator, kind), kind);
    EXPECT_EQ(text(back, kind), text(creator, kind));
  }
  EXPECT_THAT(text(creator),
              HasSubstr("version = 1.01\nallow color =  false\nuv scale = 0.5\n"
                        "y param =  vpi_JpvParam"));
  // The flag line may be missing; the flag keeps its value.
  std::string noFlag = text(creator);
  // The text still says version 1.01, so it is the absent label that makes the reader leave the
  // flag alone.
  noFlag.erase(noFlag.find("filter warp coord adjust"));
  vpi_JpvPreImageCreator keeps;
  // Starts as true, against the default, to tell a kept value from a reset one.
  keeps.filterWarpCoordAdjustE = true;
  kernel_testing::ByteInStream in(noFlag);
  keeps.read(in);
  EXPECT_TRUE(keeps.filterWarpCoordAdjustE);
  // Confirms that the fields before the absent line were really taken over.
  EXPECT_EQ(keeps.yRefContrastE, 30.0f);

  kernel_testing::TempDir dir;
  const std::string file = dir.file("face.lc");
  eim_SegmLCByteImage face = colourFace(16, 12);
  face.write(file.c_str(), esm_IO_BINARY);
  vpi_JpvPreImageCreator colour;
  // The reference must stay in scope while fromFile is used, because fromFile points at the object
  // it holds.
  ebs_ObjectRef ref = colour.preImage(file.c_str());
  const vpi_JpvPreImage& fromFile =
      dynamic_cast<const vpi_JpvPreImage&>(*ref.get());
  EXPECT_TRUE(fromFile.hasUVByteImage());
  EXPECT_EQ(fromFile.width(), 16);
  EXPECT_EQ(fromFile.height(), 12);
}

TEST_F(JpvPreImageTest, SelfTestWithADefaultCreator) {
  vpi_PreImageTest test;
  test.logStream(nullptr);
  EXPECT_THAT(errorText([&] { test.run(); }),
              EndsWith("run() const:\nmissing or incorrect pre image creator"));
  // The same test object ran without a creator just above and failed; supplying one is enough to
  // make it pass.
  test.preImageCreatorE = vpi_JpvPreImageCreator();
  EXPECT_EQ(errorText([&] { test.run(); }), "no error");
  // A creator whose quantiser wipes out the picture fails.
  vpi_JpvPreImageCreator coarse;
  // Both planes get the huge floor, so neither brightness nor colour survives quantising.
  coarse.yParamE.floorE = 4000;
  coarse.uvParamE.floorE = 4000;
  test.preImageCreatorE = coarse;
  EXPECT_THAT(errorText([&] { test.run(); }),
              EndsWith(":\nimages deviate significantly"));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vpi_PreImageTest back = readText<vpi_PreImageTest>(text(test, kind), kind);
    EXPECT_TRUE(back == test);
  }
  EXPECT_THAT(text(test),
              HasSubstr("vpi_PreImageTest 1.00\n1.00\npre image creator = "));
}

TEST_F(JpvPreImageTest, SelfTestComparesSizesBeforePixels) {
  // A creator that drops the last column: its pre-images decode one pixel
  // narrower, which the test reports instead of reading past the rows.
  struct Narrowing : vpi_JpvPreImageCreator {
    void createPreImage(const eim_Image& imageA,
                        eim_PreImage& preImageA) const override {
      eim_RGBByteImage rgb;
      rgb = imageA;
      eim_RGBByteImage cut;
      // The width is guarded so that an empty image gives 0 instead of -1.
      cut.copy(rgb, ets_IntRect(0, 0, rgb.widthE > 0 ? rgb.widthE - 1 : 0,
                                rgb.heightE));
      // The qualified call reaches the base encoder; a plain call would enter this override again
      // and never end.
      vpi_JpvPreImageCreator::createPreImage(eim_SegmLCByteImage(cut),
                                             preImageA);
    }
  };
  ebs_ObjectPtr creator;
  creator.adopt(new Narrowing());
  vpi_PreImageTest test;
  test.logStream(nullptr);
  test.preImageCreatorE.ptr(creator);
  EXPECT_THAT(errorText([&] { test.run(); }),
              EndsWith("run() const:\nsize mismatch"));
}

TEST_F(JpvPreImageTest, EmptyLuminanceCodesAsTheBareHeader) {
  vpi_JpvPreImage pre = made(vpi_JpvPreImageCreator(), eim_ByteImage());
  // No blocks follow for a 0 x 0 image, so the decoded stream is just the 8 header bytes.
  EXPECT_EQ(vpi_huffmanDecode(pre.yDataE).size(), 8);
  eim_ByteImage back;
  // getByteImage passes on only the coded bytes, so the zero size found below was recovered from
  // that header.
  pre.getByteImage(back);
  EXPECT_EQ(back.widthE, 0);
  EXPECT_EQ(back.heightE, 0);
}

}  // namespace
