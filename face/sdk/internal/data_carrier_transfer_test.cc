// The face SDK carrier's templates, pre-templates and images.
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <cstdlib>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Toolkit/testing/CarrierImages.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/PreCue/SclPreCue.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/Toolkit/Init.h"
#include "Kernel/common/src/Toolkit/testing/CarrierSamples.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/Toolkit/DCR.h"
#include "face/sdk/internal/data_carrier.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_sdk {
namespace {

using vtk_testing::binaryStream;
using vtk_testing::carriedPixels;
using vtk_testing::pixelBlock;

// A death-test pattern that matches the text literally.
std::string literally(const std::string& text) {
  // Matches each character with a special meaning in a regular expression; static, so it is
  // compiled once.
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  // In the replacement, $& is the matched character, here with a backslash before it: "a.b"
  // becomes "a\.b".
  return std::regex_replace(text, special, R"(\$&)");
}

// The alias below gives the death tests a suite name ending in DeathTest, which GoogleTest runs
// ahead of the other suites.
class DataCarrierTransferTest : public ::testing::Test {
 protected:
  void SetUp() override { vtk_init(); }
};
using DataCarrierTransferDeathTest = DataCarrierTransferTest;

TEST_F(DataCarrierTransferTest, TemplateWordsOfTheCarriedCue) {
  const std::vector<uint32> words = vtk_testing::sealedTemplate(128);
  const vcv_SdkCue plain(words.data(), true);
  // An id cue must answer with the words of the cue it wraps, so both forms go through the same
  // checks and expect the same numbers.
  evc_IdCue labelled;
  labelled.cueCollectionRefE = plain;
  for (const evc_Cue* cue : {static_cast<const evc_Cue*>(&plain),
                             static_cast<const evc_Cue*>(&labelled)}) {
    DataCarrier carrier;
    carrier.dcr().set(epi_MAIN_VISUAL_CUE, *cue);
    // 128 words of 4 bytes each.
    EXPECT_EQ(carrier.TemplateSize(), 512);
    // One word more than the template, filled with 7, to show a write past the end.
    std::vector<uint32> out(129, 7);
    // The size is in bytes but the result in words. 515 is neither exact nor a multiple of 4, and
    // still just 128 words are copied.
    EXPECT_EQ(carrier.GetTemplate(out.data(), 515), 128);
    EXPECT_EQ(std::vector<uint32>(out.begin(), out.begin() + 128), words);
    EXPECT_EQ(out[128], 7u);
    EXPECT_EQ(carrier.GetTemplate(out.data(), 512), 128);
  }
}

TEST_F(DataCarrierTransferTest, PreTemplateBytesCopyOutAndIn) {
  DataCarrier source, target;
  const vpt_SclPreCue made = vtk_testing::sclPreCue();
  source.dcr().set(epi_PRE_CUE, made);
  const int size = source.PreTemplateSize();
  ASSERT_EQ(size, made.binarySize());
  // The extra 'x' at the end must survive the copy, even though the call is told the buffer has
  // size + 1 bytes.
  std::vector<char> bytes(size + 1, 'x');
  EXPECT_EQ(source.GetPreTemplate(bytes.data(), size + 1), size);
  EXPECT_EQ(std::string(bytes.data(), size), binaryStream(made));
  EXPECT_EQ(bytes[size], 'x');
  EXPECT_EQ(target.PutPreTemplate(bytes.data(), size), size);
  // Putting a pre-template leaves the approval as it was, so a new carrier stays unapproved;
  // putting an image would approve it.
  EXPECT_FALSE(target.Approved());
  EXPECT_EQ(binaryStream(target.dcr().preCue(epi_PRE_CUE)), binaryStream(made));
}

TEST_F(DataCarrierTransferDeathTest, TemplateFailuresEndTheProcess) {
  DataCarrier carrier;
  EXPECT_DEATH(carrier.TemplateSize(), "No template available.");
  EXPECT_DEATH(carrier.GetTemplate(nullptr, 0), "No template available.");
  EXPECT_DEATH(carrier.PreTemplateSize(),
               "No pretemplate available.\nThe converter might not be "
               "configured correctly");
  char byte;
  // The same missing pre-cue is reported in other words here than by PreTemplateSize, so the two
  // patterns differ.
  EXPECT_DEATH(carrier.GetPreTemplate(&byte, 1), "No template available.");

  const std::vector<uint32> words = vtk_testing::sealedTemplate(128);
  carrier.dcr().set(epi_MAIN_VISUAL_CUE, vcv_SdkCue(words.data(), true));
  std::vector<uint32> out(128);
  // One byte short of the 512 needed, the closest size that must fail.
  EXPECT_DEATH(carrier.GetTemplate(out.data(), 511),
               "Buffer size is too small! 512 bytes required.");

  vpt_SclPreCue made = vtk_testing::sclPreCue();
  const int size = made.binarySize();
  carrier.dcr().set(epi_PRE_CUE, made);
  std::vector<char> bytes(size + 4);
  EXPECT_DEATH(carrier.GetPreTemplate(bytes.data(), size - 1),
               "Buffer size is too small! " + std::to_string(size) +
                   " bytes required.");
  // A negative size must count as too small and not turn into a huge unsigned one.
  EXPECT_DEATH(carrier.GetPreTemplate(bytes.data(), -1),
               "Buffer size is too small!");
  // The stored size now claims 4 bytes more than the stream has. The buffer is that large too, so
  // the call gets past the buffer check and fails on the mismatch itself.
  made.binarySizeE = size + 4;
  carrier.dcr().set(epi_PRE_CUE, made);
  EXPECT_DEATH(carrier.GetPreTemplate(bytes.data(), size + 4),
               "Size mismatch; pretemplate is corrupt.");

  // A stored size below 0 is no size: neither reported nor returned.
  made.binarySizeE = -3;
  carrier.dcr().set(epi_PRE_CUE, made);
  EXPECT_DEATH(carrier.PreTemplateSize(),
               "Size mismatch; pretemplate is corrupt.");
  // These bytes carry the negative size with them, so the check on the way in is reached through a
  // carrier that holds no pre-cue yet.
  const std::string negative = binaryStream(made);
  DataCarrier other;
  EXPECT_DEATH(other.PutPreTemplate(negative.data(),
                                    static_cast<int>(negative.size())),
               "Size mismatch; pretemplate is corrupt.");

  // The stream of a grey image meets the pre-cue class check.
  eim_ByteImage grey(4, 3, false);
  grey.init(9);
  const std::string image = binaryStream(grey);
  EXPECT_DEATH(carrier.PutPreTemplate(image.data(),
                                      static_cast<int>(image.size())),
               literally("object pid 'eim_ByteImage' does not match "
                         "evc_PreCue"));
}

TEST_F(DataCarrierTransferTest, InterleavedPuts) {
  const int w = 6, h = 5;
  const std::vector<uint8> rgba = pixelBlock(w, h, 4);
  std::vector<uint8> rgb;
  for (int i = 0; i < w * h; ++i) {
    // Takes three bytes of every four: pixel 1 gives bytes 4 to 6, and byte 7 is left out.
    rgb.insert(rgb.end(), rgba.begin() + 4 * i, rgba.begin() + 4 * i + 3);
  }
  DataCarrier from_rgb, from_rgba;
  from_rgb.PutImage(rgb.data(), w, h, 3);
  from_rgba.PutImage(rgba.data(), w, h, 4);
  // Equal contents show that the fourth byte has no effect on the carried image.
  EXPECT_EQ(carriedPixels(from_rgba.dcr()), carriedPixels(from_rgb.dcr()));
  EXPECT_TRUE(from_rgb.dcr().contains(epi_MAIN_UV_IMAGE));

  // The same colour through the toolkit's put gives the same carrier.
  vtk_DCR toolkit;
  toolkit.putImage(rgb.data(), w, h, vtk_RGB_BYTE, 0);
  EXPECT_EQ(carriedPixels(toolkit.dcr()), carriedPixels(from_rgb.dcr()));

  // Grey after colour: the chroma goes, colour reads (Y, Y, Y).
  const std::vector<uint8> grey = pixelBlock(w, h, 1);
  // Goes into the carrier that still holds colour, so chroma left behind would show up in the
  // triples read below.
  from_rgb.PutImage(grey.data(), w, h, 1);
  std::vector<uint8> out(3 * w * h);
  int width = 0, height = 0;
  from_rgb.GetImage(3, &width, &height, out.data(), 3 * w * h);
  EXPECT_EQ(width, w);
  EXPECT_EQ(height, h);
  for (int i = 0; i < w * h; ++i) {
    ASSERT_EQ(out[3 * i], grey[i]);
    ASSERT_EQ(out[3 * i + 1], grey[i]);
    ASSERT_EQ(out[3 * i + 2], grey[i]);
  }
  // Writes just the first 30 bytes of the 90-byte buffer, so only those are compared.
  from_rgb.GetImage(1, nullptr, nullptr, out.data(), w * h);
  EXPECT_EQ(std::vector<uint8>(out.begin(), out.begin() + w * h), grey);

  // The size is plain arithmetic for any channel count, here 4 x 30 = 120, although GetImage
  // itself takes only 1 or 3.
  EXPECT_EQ(from_rgba.ImageSize(4, &width, nullptr), 4 * w * h);
  EXPECT_EQ(from_rgba.ImageSize(3, nullptr, nullptr), 3 * w * h);
  from_rgba.GetImage(3, nullptr, nullptr, out.data(), 3 * w * h);
  EXPECT_EQ(out, vtk_testing::rgbOf(from_rgba.dcr()));
}

TEST_F(DataCarrierTransferTest, PutResetsDetectionsKeepsMetadataAndApproves) {
  DataCarrier carrier;
  carrier.dcr().set(epi_MAIN_VISUAL_CUE, ebs_FloatObj(1));
  carrier.dcr().set(epi_PRE_CUE, vtk_testing::sclPreCue());
  carrier.dcr().set(epi_POSE_INFO, ebs_FloatArr());
  carrier.SetNodePosition(3, 1, 2, 3, true);
  // Track id and acquisition time describe the frame's context and are not detection results, so
  // the put must keep them.
  carrier.dcr().set(epi_TRACK_ID, ebs_IntObj(12));
  carrier.SetAcquisitionTime(4.5);
  // A value other than 1, so that the put's reset of the confidence can be seen.
  carrier.dcr().confidence(0.25f);
  const std::vector<uint8> grey = pixelBlock(4, 4, 1);
  carrier.PutImage(grey.data(), 4, 4, 1);
  for (uint32 id : {uint32(epi_MAIN_VISUAL_CUE), uint32(epi_PRE_CUE),
                    uint32(epi_POSE_INFO), uint32(epi_MAIN_SPATIAL_GRAPH),
                    uint32(epi_TOOLKIT_GRAPH)}) {
    // Prints the id in hexadecimal on failure, to tell which entry of the loop was left.
    EXPECT_FALSE(carrier.dcr().contains(id)) << std::hex << id;
  }
  EXPECT_EQ(carrier.trackID(), 12);
  EXPECT_EQ(carrier.dcr().acquisitionTime(), 4.5);
  EXPECT_TRUE(carrier.Approved());
  EXPECT_EQ(carrier.Confidence(), 1.0f);
}

TEST_F(DataCarrierTransferTest, PlanarPutsAreTheKernelCarriersPut) {
  const int w = 8, h = 6;
  const std::vector<uint8> y = pixelBlock(w, h, 1);
  const std::vector<uint8> vu = pixelBlock(w / 2, h / 2, 2);
  epi_CommonDCR kernel;
  // The kernel carrier's own put is the reference. Chroma has 4 pairs of 2 bytes per row, so its
  // row stride is w = 8, the same as for luminance.
  kernel.putImage(w, h, y.data(), 1, w, vu.data() + 1, 2, w, vu.data(), 2, w,
                  epi_YUV_420_888_NV21);
  DataCarrier carrier;
  // Planted so that the planar put, too, is seen to remove earlier results.
  carrier.dcr().set(epi_POSE_INFO, ebs_FloatArr());
  carrier.PutImage(w, h, y.data(), 1, w, vu.data() + 1, 2, w, vu.data(), 2, w,
                   YUV_420_888_NV21);
  EXPECT_EQ(carriedPixels(carrier.dcr()), carriedPixels(kernel));
  EXPECT_FALSE(carrier.dcr().contains(epi_POSE_INFO));
  EXPECT_TRUE(carrier.Approved());
  EXPECT_EQ(carrier.Confidence(), 1.0f);
  // Odd sides are fine at 4:4:4; grey drops the chroma.
  carrier.PutImage(7, 5, y.data(), 1, w, y.data(), 1, w, y.data(), 1, w,
                   YUV_444_888_NATIVE);
  EXPECT_EQ(carrier.ImageSize(1, nullptr, nullptr), 35);
  // Grey needs no chroma planes, so null pointers with zero strides are accepted.
  carrier.PutImage(w, h, y.data(), 1, w, nullptr, 0, 0, nullptr, 0, 0,
                   GRAY_BYTE);
  EXPECT_FALSE(carrier.dcr().contains(epi_MAIN_UV_IMAGE));
}

TEST_F(DataCarrierTransferTest, APreTemplateAloneRendersItsCrop) {
  DataCarrier carrier;
  const vpt_SclPreCue made = vtk_testing::sclPreCue();
  carrier.dcr().set(epi_PRE_CUE, made);
  int width = 0, height = 0;
  // With no main image the size comes from the pre-cue's crop, 20 x 10 = 200.
  EXPECT_EQ(carrier.ImageSize(1, &width, &height), 200);
  std::vector<uint8> grey(200);
  // Cleared so that the values checked below must come from GetImage and not from ImageSize.
  width = height = 0;
  carrier.GetImage(1, &width, &height, grey.data(), 200);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 10);
  // One-channel output is the crop's pixels, byte for byte.
  EXPECT_EQ(0, std::memcmp(grey.data(), made.imageE.pixels(), 200));
}

TEST_F(DataCarrierTransferTest, ReadImageAlongQvmPath) {
  kernel_testing::TempDir first, second;
  eim_ByteImage grey(4, 3, false);
  // The largest value is 20 x 11 = 220, so no pixel wraps.
  for (int i = 0; i < 12; ++i) grey.pixels()[i] = static_cast<uint8>(20 * i);
  grey.write(second.file("grey.pgm").c_str(), esm_IO_PGM);
  // Directories are separated by a space. The first one lacks the file, so the lookup has to go on
  // to the second.
  setenv("QVM_PATH", (first.path() + " " + second.path()).c_str(), 1);
  DataCarrier carrier;
  const std::vector<uint8> rgb = pixelBlock(2, 2, 3);
  // A colour image comes first, so that reading the grey file must also drop the chroma.
  carrier.PutImage(rgb.data(), 2, 2, 3);
  carrier.dcr().set(epi_POSE_INFO, ebs_FloatArr());
  carrier.dcr().confidence(0.5f);
  carrier.ReadImage("grey.pgm");
  // The variable belongs to the whole process and would otherwise reach later tests.
  unsetenv("QVM_PATH");
  EXPECT_EQ(carriedPixels(carrier.dcr()),
            std::string(reinterpret_cast<const char*>(grey.pixels()), 12) +
                "4x3|-");
  EXPECT_FALSE(carrier.dcr().contains(epi_POSE_INFO));
  EXPECT_EQ(carrier.Confidence(), 1.0f);
}

TEST_F(DataCarrierTransferDeathTest, ImageFailuresEndTheProcess) {
  const std::string too_large =
      "DataCarrier::PutImage:\nImage is too large.\nImages bigger than 2 "
      "Gigabytes arecurrently not supported by the SDK.\n";
  // 65535 x 32768 = 2147450880, just under the limit of 2147483647, so the call returns.
  DataCarrier::CheckImageSize(65535, 32768, 1, "X");
  // 3 x 715827882 = 2147483646 still passes; one pixel more gives 2147483649 and must fail, which
  // also needs a product that does not wrap at 32 bits.
  DataCarrier::CheckImageSize(715827882, 1, 3, "X");
  EXPECT_DEATH(DataCarrier::CheckImageSize(715827883, 1, 3, "X"),
               "X:\nImage is too large.");
  DataCarrier carrier;
  const uint8 byte = 0;
  // 46341 is the smallest square side over the limit: 46341 x 46341 = 2147488281. A single byte
  // will do as the image, because the size is checked before pixels are read.
  EXPECT_DEATH(carrier.PutImage(&byte, 46341, 46341, 1), literally(too_large));
  EXPECT_DEATH(carrier.PutImage(46341, 46341, &byte, 1, 1, &byte, 1, 1, &byte,
                                1, 1, GRAY_BYTE),
               literally(too_large));
  // 0 and 2 lie on either side of the valid 1; the message must name the count that was passed.
  for (int channels : {0, 2}) {
    EXPECT_DEATH(carrier.PutImage(&byte, 1, 1, channels),
                 literally("channels == " + std::to_string(channels) +
                           " is not supported! Use value 1 (gray), 3 (RGB), "
                           "or 4 (RGBA)."));
  }
  const std::vector<uint8> y = pixelBlock(7, 5, 1);
  // Both sides are odd, which 4:2:0 chroma can't halve; the 4:4:4 put in an earlier test accepts
  // the same 7 x 5.
  EXPECT_DEATH(carrier.PutImage(7, 5, y.data(), 1, 7, y.data(), 1, 7,
                                y.data(), 1, 7, YUV_420_888_NV21),
               "widthA or heightA must be multiple of 2 for format YUV_420");
  // RGB_BYTE is in the enum but is not one of the planar formats (1, 3 to 6), so the kernel
  // carrier rejects it.
  EXPECT_DEATH(carrier.PutImage(7, 5, y.data(), 1, 7, y.data(), 1, 7,
                                y.data(), 1, 7, RGB_BYTE),
               "unhandled typeA value");

  int width = 0;
  uint8 out[64];
  EXPECT_DEATH(carrier.ImageSize(1, &width, nullptr),
               literally("Data carrier contains no image or pretemplate."));
  EXPECT_DEATH(carrier.GetImage(1, nullptr, nullptr, out, 64),
               literally("Data carrier contains no image or pretemplate."));
  // An entry that is present but not a pre-cue gets its own message. The size and the pixel call
  // word it differently, so each has its own pattern.
  carrier.dcr().set(epi_PRE_CUE, ebs_FloatObj(1));
  EXPECT_DEATH(carrier.ImageSize(1, &width, nullptr),
               literally("Data carrier contains invalid pretemplate."));
  EXPECT_DEATH(carrier.GetImage(1, nullptr, nullptr, out, 64),
               literally("Data carrier contains invalid pretremplate."));
  // The main image is looked up before the pre-template, so a main image of the wrong type is the
  // error reported, even with the bad pre-cue still in place.
  carrier.dcr().set(epi_MAIN_BYTE_IMAGE, eim_FloatImage(2, 2, false));
  EXPECT_DEATH(carrier.ImageSize(1, &width, nullptr),
               literally("Data carrier contains invalid image."));
  EXPECT_DEATH(carrier.GetImage(1, nullptr, nullptr, out, 64),
               literally("Data carrier contains invalid y-image\n"));
  const std::vector<uint8> rgb = pixelBlock(2, 2, 3);
  // The put replaces the wrongly typed image, so the checks below start from a valid 2 x 2 colour
  // carrier.
  carrier.PutImage(rgb.data(), 2, 2, 3);
  // 2 x 2 x 3 = 12 bytes are needed, and 11 is one short.
  EXPECT_DEATH(carrier.GetImage(3, nullptr, nullptr, out, 11),
               literally("Buffer size too small. 12 bytes needed."));
  EXPECT_DEATH(carrier.GetImage(3, nullptr, nullptr, out, -1),
               literally("Buffer size too small. 12 bytes needed."));
  // 64 bytes would hold four channels of 2 x 2, so the channel count is the only thing wrong.
  EXPECT_DEATH(carrier.GetImage(4, nullptr, nullptr, out, 64),
               literally("Invalid number of channels (use 1 or 3).\n"));
  // The luminance is 2 x 2 and this chroma 1 x 2. The pair is checked even for a grey request,
  // which needs no chroma.
  carrier.dcr().set(epi_MAIN_UV_IMAGE, eim_UVByteImage(1, 2, false));
  EXPECT_DEATH(carrier.GetImage(1, nullptr, nullptr, out, 64),
               literally("Size mismatch between y-image and uv-image.\n"));
  carrier.dcr().set(epi_MAIN_UV_IMAGE, eim_FloatImage(2, 2, false));
  EXPECT_DEATH(carrier.GetImage(1, nullptr, nullptr, out, 64),
               literally("Data carrier contains invalid uv-image.\n"));
}

}  // namespace
}  // namespace brambeth_vision_face_sdk
