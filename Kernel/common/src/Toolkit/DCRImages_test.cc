// The toolkit carrier's image transfer.
#include <cstdlib>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/DCR.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/testing/CarrierImages.h"
#include "Kernel/common/src/Toolkit/testing/CarrierSamples.h"
#include "Kernel/common/src/Toolkit/testing/VtkErrorText.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "gtest/gtest.h"

namespace {

using vtk_testing::carriedPixels;
using vtk_testing::pixelBlock;
using vtk_testing::vtkErrorText;

// Exercises the carrier's image puts, file reads and image queries, comparing both the carried
// pixels and the full error texts. Each test builds its own carriers, often plants objects
// directly in the kernel carrier behind dcr(), calls one of the toolkit operations, then looks at
// the object set again. vtkErrorText turns a call into text, "no error" when nothing is thrown, so
// messages are pinned down to signature and line breaks. carriedPixels flattens a carrier into
// luminance bytes, "WxH|" and the chroma bytes, with "-" in place of missing chroma. Colour output
// is checked against rgbOf, which works from the same carrier.
const std::string kPutImage =
    "vtk_Error void vtk_DCR::putImage( const void* bufferPtrA, uint32 widthA, "
    "uint32 heightA, vtk_ImageType typeA, uint32 rowStrideA ):\n";
// This prefix and the one for imageSize end in a colon and a line break, so a test appends only
// the message. getImage and imageSize word similar failures differently, some with a closing line
// break and some without, which is why each expectation spells out its own ending.
const std::string kGetImage =
    "vtk_Error void vtk_DCR::getImage( vtk_ImageType typeA, int* widthPtrA, "
    "int* heightPtrA, void* bufferPtrA, int bufferSizeA ) const:\n";
const std::string kImageSize =
    "vtk_Error int vtk_DCR::imageSize( vtk_ImageType typeA, int* widthPtrA, "
    "int* heightPtrA ) const:\n";
const std::string kTooLarge =
    "Image is too large.\nImages bigger than 2 Gigabytes are currently not "
    "supported by the SDK.";

class DCRImagesTest : public ::testing::Test {
 protected:
  // Runs before each test body, so the toolkit is initialised however the tests are filtered or
  // ordered.
  void SetUp() override { vtk_init(); }
};

// The limit is 2147483647 bytes. 65535 x 32768 is 2147450880 and fits; 46341 x 46341 is 2147488281
// and does not, while a side of 46340 still would. With three channels 715827882 pixels give
// 2147483646 bytes, and one pixel more gives 2147483649. A width of 0 does not excuse a height of
// 0xFFFFFFFF, although the product is 0, and zero channels must pass without trouble such as a
// division by zero.
TEST_F(DCRImagesTest, SizeCheckBoundaries) {
  const struct {
    uint32 width, height, channels;
    bool fits;
  } cases[] = {
      {65535, 32768, 1, true},       {46341, 46341, 1, false},
      {715827882, 1, 3, true},       {2, 357913941, 3, true},
      {715827883, 1, 3, false},      {23170, 23170, 4, true},
      {0, 0xFFFFFFFFu, 1, false},    {0, 5, 0, true},
  };
  for (const auto& c : cases) {
    // The signature is passed in by the caller and comes back after "vtk_Error " with a colon and
    // a line break added, which is how the puts get their own names into the shared message.
    const std::string text = vtkErrorText([&] {
      vtk_DCR::checkImageSize(c.width, c.height, c.channels, "SIG");
    });
    EXPECT_EQ(text, c.fits ? "no error" : "vtk_Error SIG:\n" + kTooLarge)
        << c.width << " x " << c.height << " x " << c.channels;
  }
  // The puts check before the carrier changes.
  vtk_DCR dcr;
  // The pose entry serves as a marker: a put that gets as far as removing detection results would
  // take it away, so its presence below shows that the size was refused first.
  dcr.dcr().set(epi_POSE_INFO, ebs_FloatArr());
  // A single byte stands behind the claimed 46341 x 46341 pixels, so the refusal also has to come
  // before the buffer is read.
  const uint8 byte = 0;
  EXPECT_EQ(vtkErrorText([&] { dcr.putImage(&byte, 46341, 46341, vtk_GRAY_BYTE, 0); }),
            kPutImage + kTooLarge);
  // The size counts the three input channels, not the one that is kept: 26755 x 26755 x 3 is
  // 2147490075 and too large, while the luminance alone would be 715830025 bytes. A side of 26754
  // would still fit.
  EXPECT_EQ(vtkErrorText([&] { dcr.putRGBInGrayscaleImage(&byte, 26755, 26755, 0); }),
            "vtk_Error void vtk_DCR::putRGBInGrayscaleImage( const void* "
            "bufferPtrA, uint32 widthA, uint32 heightA, uint32 rowStrideA "
            "):\n" + kTooLarge);
  EXPECT_TRUE(dcr.dcr().contains(epi_POSE_INFO));
  EXPECT_FALSE(dcr.dcr().contains(epi_MAIN_BYTE_IMAGE));
}

// Follows one colour image through the split into a luminance image and a chroma image, then
// checks that later puts leave no chroma of an earlier image behind.
TEST_F(DCRImagesTest, ColourPutSplitsIntoLuminanceAndChroma) {
  vtk_DCR dcr;
  const uint8 red[3] = {255, 0, 0};
  dcr.putImage(red, 1, 1, vtk_RGB_BYTE, 0);
  // (19596 * 255 + 32768) >> 16, and the chroma of pure red about 128.
  EXPECT_EQ(carriedPixels(dcr.dcr()), std::string("\x4c", 1) + "1x1|" +
                                          std::string("\x5b\xff", 2));
  uint8 back[3];
  dcr.getImage(vtk_RGB_BYTE, nullptr, nullptr, back, 3);
  EXPECT_EQ(std::vector<uint8>(back, back + 3), vtk_testing::rgbOf(dcr.dcr()));

  // A grey put removes the chroma: colour reads back as (Y, Y, Y).
  const std::vector<uint8> grey = pixelBlock(5, 4, 1);
  // If the old chroma stayed, the new grey pixels would be read back tinted, or fail the size
  // comparison, since the old chroma is 1 x 1 and the new image 5 x 4.
  dcr.putGrayByteImage(grey.data(), 5, 4, 0);
  EXPECT_FALSE(dcr.dcr().contains(epi_MAIN_UV_IMAGE));
  std::vector<uint8> rgb(60);
  dcr.getImage(vtk_RGB_BYTE, nullptr, nullptr, rgb.data(), 60);
  for (int32 i = 0; i < 20; ++i) {
    EXPECT_EQ(rgb[3 * i], grey[i]);
    EXPECT_EQ(rgb[3 * i + 1], grey[i]);
    EXPECT_EQ(rgb[3 * i + 2], grey[i]);
  }

  // Luminance only from colour input.
  const std::vector<uint8> colour = pixelBlock(5, 4, 3);
  dcr.putImage(colour.data(), 5, 4, vtk_RGB_BYTE, 0);
  const std::string split = carriedPixels(dcr.dcr());
  dcr.putRGBInGrayscaleImage(colour.data(), 5, 4, 0);
  // The first 20 characters of split are the 5 x 4 luminance bytes, so this demands the same
  // luminance from both colour puts; only the chroma part differs.
  EXPECT_EQ(carriedPixels(dcr.dcr()), split.substr(0, 20) + "5x4|-");
}

// The images are set directly in the kernel carrier instead of being put as RGB, so the test
// chooses luminance and chroma independently of each other. 256 x 256 pixels are just enough for
// the 65536 chroma pairs.
TEST_F(DCRImagesTest, RgbOutIsTheKernelConversionForEveryChromaPair) {
  // Every chroma pair once, under dark, bright and mixed luminance.
  vtk_DCR dcr;
  eim_UVByteImage chroma(256, 256, false);
  for (int32 i = 0; i < 65536; ++i) {
    // The row number becomes the first chroma byte and the column the second; i = 515 gives the
    // pair (2, 3).
    chroma.pixels()[i] = ebs_UVByte(static_cast<uint8>(i / 256),
                                    static_cast<uint8>(i % 256));
  }
  dcr.dcr().set(epi_MAIN_UV_IMAGE, chroma);
  std::vector<uint8> out(3 * 65536);
  for (int32 pattern = 0; pattern < 3; ++pattern) {
    eim_ByteImage luma(256, 256, false);
    for (int32 i = 0; i < 65536; ++i) {
      // The third pattern equals (7 * column + row) % 256. As 7 is odd, each row runs through all
      // 256 luminance values once, and the next row is shifted by one: i = 257 gives 1800 % 256 =
      // 8.
      luma.pixels()[i] = static_cast<uint8>(
          pattern == 0 ? 0 : (pattern == 1 ? 255 : (7 * i + i / 256) % 256));
    }
    dcr.dcr().set(epi_MAIN_BYTE_IMAGE, luma);
    dcr.getImage(vtk_RGB_BYTE, nullptr, nullptr, out.data(), 3 * 65536);
    // An ASSERT ends the test at the first differing pattern, so a broken conversion does not
    // print three buffers of 196608 bytes.
    ASSERT_EQ(out, vtk_testing::rgbOf(dcr.dcr())) << "pattern " << pattern;
  }
}

// A row has 7 x 3 = 21 colour bytes. Strides of 0 and 21 both mean unpadded rows, and 26 skips
// five bytes after each row; all three must carry identical pixels.
TEST_F(DCRImagesTest, RowStrides) {
  const int32 w = 7, h = 5;
  const std::vector<uint8> rgb = pixelBlock(w, h, 3);
  const std::vector<uint8> padded = pixelBlock(w, h, 3, 3 * w + 5);
  vtk_DCR plain, strided, skipping;
  plain.putImage(rgb.data(), w, h, vtk_RGB_BYTE, 0);
  strided.putImage(rgb.data(), w, h, vtk_RGB_BYTE, 3 * w);
  skipping.putImage(padded.data(), w, h, vtk_RGB_BYTE, 3 * w + 5);
  EXPECT_EQ(carriedPixels(strided.dcr()), carriedPixels(plain.dcr()));
  EXPECT_EQ(carriedPixels(skipping.dcr()), carriedPixels(plain.dcr()));

  const std::vector<uint8> grey = pixelBlock(w, h, 1);
  const std::vector<uint8> greyPadded = pixelBlock(w, h, 1, w + 3);
  plain.putGrayByteImage(grey.data(), w, h, 0);
  strided.putGrayByteImage(grey.data(), w, h, w);
  skipping.putGrayByteImage(greyPadded.data(), w, h, w + 3);
  EXPECT_EQ(carriedPixels(strided.dcr()), carriedPixels(plain.dcr()));
  EXPECT_EQ(carriedPixels(skipping.dcr()), carriedPixels(plain.dcr()));

  // A stride below the row's bytes is refused; nothing changes.
  vtk_DCR dcr;
  // Gives the carrier a valid image and a pose entry first, so the refused puts below have
  // something they could wrongly replace or remove.
  dcr.putImage(rgb.data(), w, h, vtk_RGB_BYTE, 0);
  dcr.dcr().set(epi_POSE_INFO, ebs_FloatArr());
  const std::string before = carriedPixels(dcr.dcr());
  // The stride is one byte short, 20 against 21. Accepting it would make each row start on the
  // last byte of the row before.
  EXPECT_EQ(vtkErrorText([&] {
              dcr.putImage(rgb.data(), w, h, vtk_RGB_BYTE, 3 * w - 1);
            }),
            kPutImage + "rowStrideA (20) is below the 21 bytes of a row");
  EXPECT_NE(vtkErrorText([&] { dcr.putGrayByteImage(grey.data(), w, h, w - 1); }),
            "no error");
  EXPECT_NE(vtkErrorText([&] {
              dcr.putRGBInGrayscaleImage(rgb.data(), w, h, 3 * w - 1);
            }),
            "no error");
  // Covers the three refusals together: neither the pixels nor the detection results may have been
  // touched by any of them.
  EXPECT_EQ(carriedPixels(dcr.dcr()), before);
  EXPECT_TRUE(dcr.dcr().contains(epi_POSE_INFO));
}

// Fills the carrier with detection results and with metadata, so one put shows which entries go
// and which stay. New entries that describe the old image belong in the first group; the track id,
// the acquisition time and the confidence belong in the second.
TEST_F(DCRImagesTest, PutResetsDetectionsKeepsMetadataAndApproves) {
  vtk_DCR dcr;
  dcr.dcr().set(epi_MAIN_VISUAL_CUE, ebs_FloatObj(1));
  dcr.dcr().set(epi_PRE_CUE, vtk_testing::sclPreCue());
  dcr.dcr().set(epi_POSE_INFO, ebs_FloatArr());
  dcr.dcr().set(epi_MAIN_SPATIAL_GRAPH, egp_SpatialGraph());
  dcr.dcr().set(epi_TOOLKIT_GRAPH, egp_SpatialGraph());
  dcr.dcr().set(epi_TRACK_ID, ebs_IntObj(12));
  dcr.setAcquisitionTime(4.5);
  dcr.confidence(0.25f);
  const std::vector<uint8> rgb = pixelBlock(3, 2, 3);
  dcr.putImage(rgb.data(), 3, 2, vtk_RGB_BYTE, 0);
  for (uint32 id : {uint32(epi_MAIN_VISUAL_CUE), uint32(epi_PRE_CUE),
                    uint32(epi_POSE_INFO), uint32(epi_MAIN_SPATIAL_GRAPH),
                    uint32(epi_TOOLKIT_GRAPH)}) {
    EXPECT_FALSE(dcr.dcr().contains(id)) << std::hex << id;
  }
  EXPECT_EQ(dcr.trackID(), 12);
  // Both 4.5 and 0.25 are exact in binary floating point, so exact comparison holds here.
  EXPECT_EQ(dcr.acquisitionTime(), 4.5);
  EXPECT_TRUE(dcr.approved());
  EXPECT_EQ(dcr.confidence(), 0.25f);

  // Another type is refused after the detection results went.
  dcr.dcr().set(epi_POSE_INFO, ebs_FloatArr());
  EXPECT_EQ(vtkErrorText([&] {
              dcr.putImage(rgb.data(), 3, 2, static_cast<vtk_ImageType>(7), 0);
            }),
            kPutImage + "invalid type value '7'");
  EXPECT_FALSE(dcr.dcr().contains(epi_POSE_INFO));
}

// The planar put is compared with the kernel carrier's own put on the same planes, so the expected
// pixels are not spelled out here. The toolkit's part is the size check, the error wrapping and
// the approval.
TEST_F(DCRImagesTest, PlanarPutsAreTheKernelCarriersPut) {
  const int32 w = 8, h = 6;
  const std::vector<uint8> y = pixelBlock(w, h, 1);
  // Half-size chroma for an 8 x 6 image: 4 x 3 pairs of two interleaved bytes, 24 in all. V comes
  // first, so the U plane starts one byte later; both have a pixel stride of 2 and a row stride of
  // 8.
  const std::vector<uint8> vu = pixelBlock(w / 2, h / 2, 2);
  epi_CommonDCR kernel;
  kernel.putImage(w, h, y.data(), 1, w, vu.data() + 1, 2, w, vu.data(), 2, w,
                  epi_YUV_420_888_NV21);
  vtk_DCR dcr;
  dcr.putImage(w, h, y.data(), 1, w, vu.data() + 1, 2, w, vu.data(), 2, w,
               static_cast<vtk_ImageType>(5));
  EXPECT_EQ(carriedPixels(dcr.dcr()), carriedPixels(kernel));
  EXPECT_TRUE(dcr.approved());

  // Two signatures in a row: the toolkit's, then that of the kernel error it wraps. Messages that
  // follow this whole prefix were raised by the kernel.
  const std::string kPlanar =
      "vtk_Error void vtk_DCR::putImage( int widtA, int heightA, const void* "
      "yBufferPtrA, int yPixelStrideA, int yRowStrideA, const void* "
      "uBufferPtrA, int uPixelStrideA, int uRowStrideA, const void* "
      "vBufferPtrA, int vPixelStrideA, int vRowStrideA, vtk_ImageType typeA "
      "):\nert_Error void epi_CommonDCR::putImage( int32 widthA, int32 "
      "heightA, const uint8* yBufferPtrA, int32 yPixelStrideA, int32 "
      "yRowStrideA, const uint8* uBufferPtrA, int32 uPixelStrideA, int32 "
      "uRowStrideA, const uint8* vBufferPtrA, int32 vPixelStrideA, int32 "
      "vRowStrideA, epi_ImageFormatType typeA ):\n";
  EXPECT_EQ(vtkErrorText([&] {
              dcr.putImage(7, 5, y.data(), 1, w, vu.data() + 1, 2, w,
                           vu.data(), 2, w, static_cast<vtk_ImageType>(5));
            }),
            kPlanar + "widthA or heightA must be multiple of 2 for format "
                      "YUV_420");
  // The same odd size 7 x 5 that format 5 refuses is accepted by format 6. The luminance block
  // serves as all three planes, with a row stride of 8 for rows of 7 pixels; 5 rows stay within
  // its 48 bytes.
  EXPECT_EQ(vtkErrorText([&] {
              dcr.putImage(7, 5, y.data(), 1, w, y.data(), 1, w, y.data(), 1,
                           w, static_cast<vtk_ImageType>(6));
            }),
            "no error");
  EXPECT_EQ(dcr.imageWidth(), 7);
  // Only the start of the message is compared, up to the opening quote of the value.
  EXPECT_NE(vtkErrorText([&] {
              dcr.putImage(w, h, y.data(), 1, w, y.data(), 1, w, y.data(), 1,
                           w, vtk_RGB_BYTE);
            }).find(kPlanar + "unhandled typeA value '"),
            std::string::npos);
  // The prefix is cut just after the first line break, leaving the toolkit signature alone: the
  // size is refused by the toolkit's own check, before the kernel put is reached and before the
  // 48-byte block could be overrun.
  EXPECT_EQ(vtkErrorText([&] {
              dcr.putImage(46341, 46341, y.data(), 1, w, y.data(), 1, w,
                           y.data(), 1, w, static_cast<vtk_ImageType>(1));
            }),
            kPlanar.substr(0, kPlanar.find("\nert_Error") + 1) + kTooLarge);
}

// The outputs start at -7 and the buffer at 0xA5, values the test can recognise afterwards. The
// buffer has 73 bytes for a 72-byte image, so the last one reveals a write past the end.
TEST_F(DCRImagesTest, GetImageWritesOnlyOnSuccess) {
  vtk_DCR dcr;
  const int32 w = 6, h = 4;
  const std::vector<uint8> rgb = pixelBlock(w, h, 3);
  dcr.putImage(rgb.data(), w, h, vtk_RGB_BYTE, 0);
  std::vector<uint8> out(3 * w * h + 1, 0xA5);
  int width = -7, height = -7;
  // 71 is one byte short. The -1 guards the signed comparison: converted to unsigned it would look
  // like a huge buffer and pass.
  for (int size : {3 * w * h - 1, -1}) {
    EXPECT_EQ(vtkErrorText([&] {
                dcr.getImage(vtk_RGB_BYTE, &width, &height, out.data(), size);
              }),
              kGetImage + "Buffer size (" + std::to_string(size) +
                  ") too small. 72 bytes required.\n");
  }
  // The claimed 1000 bytes exceed the real buffer, so the type has to be refused before anything
  // is written.
  EXPECT_EQ(vtkErrorText([&] {
              dcr.getImage(static_cast<vtk_ImageType>(3), &width, &height,
                           out.data(), 1000);
            }),
            kGetImage + "Invalid typeA (3). Use vtk_GRAY_BYTE or "
                        "vtk_RGB_BYTE.\n");
  EXPECT_EQ(width, -7);
  EXPECT_EQ(height, -7);
  EXPECT_EQ(out, std::vector<uint8>(3 * w * h + 1, 0xA5));

  dcr.getImage(vtk_RGB_BYTE, &width, &height, out.data(), 3 * w * h);
  EXPECT_EQ(width, w);
  EXPECT_EQ(height, h);
  EXPECT_EQ(std::vector<uint8>(out.begin(), out.end() - 1),
            vtk_testing::rgbOf(dcr.dcr()));
  EXPECT_EQ(out.back(), 0xA5);
  dcr.getImage(vtk_GRAY_BYTE, nullptr, nullptr, out.data(), w * h);
  EXPECT_EQ(std::string(out.begin(), out.begin() + w * h),
            carriedPixels(dcr.dcr()).substr(0, w * h));

  EXPECT_EQ(dcr.imageSize(vtk_RGB_BYTE, nullptr, nullptr), 72);
  EXPECT_EQ(dcr.imageSize(vtk_GRAY_BYTE, &width, nullptr), 24);
  width = height = 0;
  // In contrast to getImage, imageSize has already filled in the sides when it refuses the type.
  // They are zeroed first so that 6 and 4 can only come from this call.
  EXPECT_EQ(vtkErrorText([&] {
              dcr.imageSize(static_cast<vtk_ImageType>(3), &width, &height);
            }),
            kImageSize + "Invalid typeA (3). Use vtk_GRAY_BYTE or "
                         "vtk_RGB_BYTE");
  EXPECT_EQ(width, w);
  EXPECT_EQ(height, h);
}

// The faults are planted one after another in the same carrier, so each step also shows which
// check comes first. The single output byte is too small for the 2 x 2 images used later, yet the
// image faults are reported and not the buffer size.
TEST_F(DCRImagesTest, OutputFaults) {
  vtk_DCR dcr;
  uint8 byte = 0;
  EXPECT_EQ(vtkErrorText([&] { dcr.imageSize(vtk_GRAY_BYTE, nullptr, nullptr); }),
            kImageSize + "data carrier contains no image or pretemplate");
  EXPECT_EQ(vtkErrorText([&] {
              dcr.getImage(vtk_GRAY_BYTE, nullptr, nullptr, &byte, 1);
            }),
            kGetImage + "data carrier contains no image or pretemplate");

  // An object of another class in the pre-template's place is reported with its class name instead
  // of being rendered.
  dcr.dcr().set(epi_PRE_CUE, ebs_FloatObj(1));
  EXPECT_EQ(vtkErrorText([&] { dcr.imageSize(vtk_GRAY_BYTE, nullptr, nullptr); }),
            kImageSize + "data carrier contains invalid pretremplate "
                         "(ebs_FloatObj)");
  EXPECT_EQ(vtkErrorText([&] {
              dcr.getImage(vtk_GRAY_BYTE, nullptr, nullptr, &byte, 1);
            }),
            kGetImage + "data carrier contains invalid pretremplate "
                        "(ebs_FloatObj)\n");

  // The bad pre-template is still there, but the main image takes precedence, so the message is
  // now about the image.
  dcr.dcr().set(epi_MAIN_BYTE_IMAGE, eim_FloatImage(2, 2, false));
  // Strips the leading "vtk_Error " (10 characters) and the closing colon and line break (2
  // characters). The bare signature is needed because imageSize reports this fault as a kernel
  // error nested in its own, with the same signature in both.
  const std::string sig = kImageSize.substr(10, kImageSize.size() - 12);
  EXPECT_EQ(vtkErrorText([&] { dcr.imageSize(vtk_GRAY_BYTE, nullptr, nullptr); }),
            kImageSize + "Internal Error\nert_Error " + sig +
                ":\ndata carrier contains invalid image (eim_FloatImage)");
  EXPECT_EQ(vtkErrorText([&] {
              dcr.getImage(vtk_GRAY_BYTE, nullptr, nullptr, &byte, 1);
            }),
            kGetImage + "Data carrier contains invalid y-image "
                        "(eim_FloatImage).\n");

  // Grey output needs no chroma, yet a wrong chroma image still makes the call fail: first by its
  // class, then, with 2 x 3 against 2 x 2, by its size.
  dcr.dcr().set(epi_MAIN_BYTE_IMAGE, eim_ByteImage(2, 2, false));
  dcr.dcr().set(epi_MAIN_UV_IMAGE, eim_ByteImage(2, 2, false));
  EXPECT_EQ(vtkErrorText([&] {
              dcr.getImage(vtk_GRAY_BYTE, nullptr, nullptr, &byte, 1);
            }),
            kGetImage + "Data carrier contains invalid uv-image "
                        "(eim_ByteImage).\n");
  dcr.dcr().set(epi_MAIN_UV_IMAGE, eim_UVByteImage(2, 3, false));
  EXPECT_EQ(vtkErrorText([&] {
              dcr.getImage(vtk_GRAY_BYTE, nullptr, nullptr, &byte, 1);
            }),
            kGetImage + "Size mismatch between y-image and uv-image.\n");
}

// Without a main image the crop inside the pre-template is the source. It is 20 x 10, so grey
// takes 200 bytes and colour 600, and the grey bytes must equal the stored crop unchanged.
TEST_F(DCRImagesTest, APreTemplateAloneRendersItsCrop) {
  vtk_DCR dcr;
  const vpt_SclPreCue made = vtk_testing::sclPreCue();
  dcr.dcr().set(epi_PRE_CUE, made);
  int width = 0, height = 0;
  EXPECT_EQ(dcr.imageSize(vtk_RGB_BYTE, &width, &height), 600);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 10);
  std::vector<uint8> grey(200), rgb(600);
  width = height = 0;
  dcr.getImage(vtk_GRAY_BYTE, &width, &height, grey.data(), 200);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 10);
  EXPECT_EQ(std::string(grey.begin(), grey.end()),
            std::string(reinterpret_cast<const char*>(made.imageE.pixels()), 200));
  dcr.getImage(vtk_RGB_BYTE, nullptr, nullptr, rgb.data(), 600);
  // Samples the third colour byte of pixel 57, index 173. The crop has no chroma, so it equals the
  // grey value.
  EXPECT_EQ(rgb[3 * 57 + 2], grey[57]);
  EXPECT_EQ(vtkErrorText([&] {
              dcr.getImage(vtk_RGB_BYTE, nullptr, nullptr, rgb.data(), 599);
            }),
            kGetImage + "Buffer size (599) too small. 600 bytes required.\n");
  // This message has no closing line break, whereas the same refusal for a main image ends with
  // one.
  EXPECT_EQ(vtkErrorText([&] {
              dcr.getImage(static_cast<vtk_ImageType>(0), nullptr, nullptr,
                           rgb.data(), 600);
            }),
            kGetImage + "Invalid typeA (0). Use vtk_GRAY_BYTE or vtk_RGB_BYTE\n");
  // The toolkit's own queries read only images.
  EXPECT_NE(vtkErrorText([&] { dcr.imageWidth(); }), "no error");
}

TEST_F(DCRImagesTest, ByteCountsBeyondAnIntAreRefusedNotWrapped) {
  // A 40000 x 40000 grey image (as a module or a stored carrier may hold
  // one) over a block that is never read.
  static uint8 unread;
  eim_ByteImagePtr huge;
  // Makes an image that claims 40000 x 40000 pixels over one byte, so nothing near that size is
  // allocated. It works only as long as no call reads the pixels. The byte is static and so
  // outlives the carrier.
  huge->arr(&unread, 40000, 40000);
  vtk_DCR dcr;
  // Hands the image over through an object pointer instead of by value as elsewhere; a copy of the
  // pixels would read far beyond the single byte.
  dcr.dcr().set(epi_MAIN_BYTE_IMAGE).ptr(ebs_ObjectPtr(*huge));
  // 1600000000 still fits an int. As colour the count is 4800000000, which cut to 32 bits would be
  // 505032704, a plausible size that the buffer claimed below would satisfy.
  EXPECT_EQ(dcr.imageSize(vtk_GRAY_BYTE, nullptr, nullptr), 1600000000);
  // The refusal is a failing query: the outputs keep what they held.
  int width = -5, height = -6;
  EXPECT_EQ(vtkErrorText([&] { dcr.imageSize(vtk_RGB_BYTE, &width, &height); }),
            kImageSize + "4800000000 bytes are more than an int can count");
  EXPECT_EQ(width, -5);
  EXPECT_EQ(height, -6);
  EXPECT_EQ(vtkErrorText([&] {
              dcr.getImage(vtk_RGB_BYTE, nullptr, nullptr, &unread,
                           2147483647);
            }),
            kGetImage + "Buffer size (2147483647) too small. 4800000000 bytes "
                        "required.\n");
}

// The side queries and getGrayByteImage fall back to the toolkit image, not to the pre-template.
// Their message follows the colon after a space, not a line break.
TEST_F(DCRImagesTest, ToolkitSidesAndGreyBytes) {
  vtk_DCR dcr;
  uint8 bytes[10];
  const std::string none = " data carrier does not contain proper image";
  EXPECT_EQ(vtkErrorText([&] { dcr.imageWidth(); }),
            "vtk_Error int32 vtk_DCR::imageWidth() const:" + none);
  EXPECT_EQ(vtkErrorText([&] { dcr.getGrayByteImage(bytes, 10); }),
            "vtk_Error uint32 vtk_DCR::getGrayByteImage( void* bufferPtrA, "
            "uint32 bufferSizeA ):" + none);
  // The toolkit image stands in for a missing main image.
  eim_ByteImage toolkit(3, 2, false);
  toolkit.init(4);
  dcr.dcr().set(epi_TOOLKIT_IMAGE, toolkit);
  EXPECT_EQ(dcr.imageHeight(), 2);
  // The buffer holds 10 bytes but the 3 x 2 image has 6, so 6 is both copied and returned; with
  // the 100 x 100 image further down the buffer is the limit and 10 is returned.
  EXPECT_EQ(dcr.getGrayByteImage(bytes, 10), 6u);
  EXPECT_EQ(bytes[5], 4);

  const std::vector<uint8> grey = pixelBlock(100, 100, 1);
  dcr.putGrayByteImage(grey.data(), 100, 100, 0);
  // Clears the bytes left by the earlier call, so the comparison cannot pass on old contents.
  std::fill(bytes, bytes + 10, 0);
  EXPECT_EQ(dcr.getGrayByteImage(bytes, 10), 10u);
  EXPECT_EQ(std::vector<uint8>(bytes, bytes + 10),
            std::vector<uint8>(grey.begin(), grey.begin() + 10));
  EXPECT_EQ(dcr.imageWidth(), 100);

  // Another image class is never read as grey bytes.
  dcr.dcr().set(epi_MAIN_BYTE_IMAGE, eim_FloatImage(2, 2, false));
  EXPECT_EQ(vtkErrorText([&] { dcr.getGrayByteImage(bytes, 10); }),
            "vtk_Error uint32 vtk_DCR::getGrayByteImage( void* bufferPtrA, "
            "uint32 bufferSizeA ):\nert_Error const ebs_Object& "
            "ebs_ObjectRef::object( const ebs_ClassId& cidA ) const: cannot "
            "cast 'eim_FloatImage&' to 'eim_ByteImage&'");
  // The sides are still available for another image class; only access to the bytes insists on a
  // byte image.
  EXPECT_EQ(dcr.imageWidth(), 2);
}

// Both files are written to the second directory only, so the lookup has to go on after failing in
// the first. The path also has a space after the semicolon, which must not spoil the second entry.
TEST_F(DCRImagesTest, ImageFilesAlongQvmPath) {
  kernel_testing::TempDir first, second;
  eim_ByteImage grey(4, 3, false);
  for (int32 i = 0; i < 12; ++i) grey.pixels()[i] = static_cast<uint8>(20 * i);
  grey.write(second.file("grey.pgm").c_str(), esm_IO_PGM);
  eim_RGBByteImage colour(2, 2, false);
  const ebs_RGBByte pixels[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
  for (int32 i = 0; i < 4; ++i) colour.pixels()[i] = pixels[i];
  colour.write(second.file("colour.ppm").c_str(), esm_IO_PPM);

  setenv("QVM_PATH", (first.path() + "; " + second.path()).c_str(), 1);
  vtk_DCR dcr;
  dcr.dcr().set(epi_POSE_INFO, ebs_FloatArr());
  dcr.confidence(0.5f);
  // Reading a file has the same effects as a put: detection results go, the carrier is approved
  // and the confidence stays.
  dcr.readImage("colour.ppm");
  EXPECT_FALSE(dcr.dcr().contains(epi_POSE_INFO));
  EXPECT_TRUE(dcr.approved());
  EXPECT_EQ(dcr.confidence(), 0.5f);
  std::vector<uint8> rgb(12);
  dcr.getImage(vtk_RGB_BYTE, nullptr, nullptr, rgb.data(), 12);
  EXPECT_EQ(rgb, vtk_testing::rgbOf(dcr.dcr()));
  EXPECT_GT(rgb[0], 200);  // red stays red through luminance and chroma
  EXPECT_LT(rgb[1], 60);

  dcr.readGrayByteImage("grey.pgm");
  EXPECT_FALSE(dcr.dcr().contains(epi_MAIN_UV_IMAGE));
  EXPECT_EQ(carriedPixels(dcr.dcr()),
            std::string(reinterpret_cast<const char*>(grey.pixels()), 12) +
                "4x3|-");
  const std::string missing =
      vtkErrorText([&] { dcr.readImage("missing.ppm"); });
  // The variable belongs to the whole process, so it is removed once the last read is done, before
  // it can affect other tests. The failing read above still needed it, to search the path and find
  // nothing.
  unsetenv("QVM_PATH");
  EXPECT_EQ(missing.find("vtk_Error void vtk_DCR::readImage( const char* "
                         "fileA ):\n"),
            0u)
      << missing;
  // The failed read left the grey image in place: the width is still 4.
  EXPECT_EQ(dcr.imageWidth(), 4);
}

}  // namespace
