/*
 * Exercises the ways an image or pre-cue gets into an epi_CommonDCR: raw planes through putImage,
 * image objects and pointers through operator>>, files named by a string, and conversion of a
 * stored pre-cue. The tests load a carrier, then read it back through typed accessors or list its
 * entry ids. Refusals are checked by exact error text and by what the carrier still holds
 * afterwards. Object addresses are compared where sharing and copying must be told apart. The
 * pre-cue fixture builds on the image fixture, so both initialisers run before its tests.
 */
#include <stdlib.h>

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/ImagePtr.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Signature text that starts the errors of the putImage overload without plane lengths. The
// messages are compared whole, so a change to that signature's wording must be repeated here.
const std::string kPut =
    "ert_Error void epi_CommonDCR::putImage( int32 widthA, int32 heightA, "
    "const uint8* yBufferPtrA, int32 yPixelStrideA, int32 yRowStrideA, const "
    "uint8* uBufferPtrA, int32 uPixelStrideA, int32 uRowStrideA, const uint8* "
    "vBufferPtrA, int32 vPixelStrideA, int32 vRowStrideA, epi_ImageFormatType "
    "typeA ):\n";

class ImageInputTest : public ::testing::Test {
 protected:
  void SetUp() override { epi_init(); }

  // The cast is to a reference, so an entry of another type throws std::bad_cast instead of being
  // read as bytes. The same holds for chroma().
  static const eim_ByteImage& luma(const epi_CommonDCR& carrierA) {
    return dynamic_cast<const eim_ByteImage&>(
        carrierA.object(epi_MAIN_BYTE_IMAGE));
  }
  static const eim_UVByteImage& chroma(const epi_CommonDCR& carrierA) {
    return dynamic_cast<const eim_UVByteImage&>(
        carrierA.object(epi_MAIN_UV_IMAGE));
  }
  // Widens the bytes to int, so failed comparisons print numbers rather than characters.
  static std::vector<int> pixels(const eim_ByteImage& imageA) {
    return std::vector<int>(imageA.pixels(), imageA.pixels() + imageA.size());
  }
  // (u, v) of every chroma pixel, row after row.
  static std::vector<std::pair<int, int>> pairs(const eim_UVByteImage& imageA) {
    std::vector<std::pair<int, int>> out;
    for (int32 i = 0; i < imageA.size(); ++i) {
      out.emplace_back(imageA.pixels()[i].uE, imageA.pixels()[i].vE);
    }
    return out;
  }
  // Overwrites all pixels, so the contents do not depend on how the constructor leaves them.
  static eim_ByteImage byteImage(int32 widthA, int32 heightA, uint8 valueA) {
    eim_ByteImage image(widthA, heightA, false);
    for (int32 i = 0; i < image.size(); ++i) image.pixels()[i] = valueA;
    return image;
  }
};

TEST_F(ImageInputTest, Nv21ChromaIsRescaledAboutTheMiddle) {
  // One 4:4:4 row: each pixel carries one (u, v) pair.
  const uint8 y[5] = {1, 2, 3, 4, 5};
  // Worked for u = 0: -128 * 55648 / 65536 = -108.69, rounded to -109, which gives 128 - 109 = 19.
  // The values 0 and 255 test the extremes, and 128 must stay where it is.
  const uint8 u[5] = {0, 255, 128, 100, 200};
  // 0 and 240 force the clamp at both ends: -128 * 79075 / 65536 rounds to -154, giving -26 and so
  // 0, while 112 * 79075 / 65536 rounds to 135, giving 263 and so 255.
  const uint8 v[5] = {0, 240, 128, 255, 60};
  epi_CommonDCR carrier;
  carrier.putImage(5, 1, y, 1, 5, u, 1, 5, v, 1, 5, epi_YUV_444_888_NV21);
  EXPECT_EQ(pixels(luma(carrier)), (std::vector<int>{1, 2, 3, 4, 5}));
  // u - 128 scaled by 55648 / 65536, v - 128 by 79075 / 65536, rounded half
  // up and clamped.
  EXPECT_EQ(pairs(chroma(carrier)),
            (std::vector<std::pair<int, int>>{
                {19, 0}, {236, 255}, {128, 128}, {104, 255}, {189, 46}}));
  // putImage leaves the ready flag unset, whereas operator>> sets it when it stores an image.
  EXPECT_FALSE(carrier.ready());

  carrier.putImage(5, 1, y, 1, 5, u, 1, 5, v, 1, 5, epi_YUV_444_888_NATIVE);
  // The native format takes chroma as it stands. Here u shows the difference, 100 against the 104
  // of the rescaled form; v is 255 either way because of the clamp.
  EXPECT_EQ(pairs(chroma(carrier))[3], std::make_pair(100, 255));
}

TEST_F(ImageInputTest, Yuv420ChromaFillsTwoByTwoBlocksWithAnyStrides) {
  // A 4 x 2 frame whose luminance has a pixel stride of 2 and padded rows:
  // every second byte is read.
  const uint8 y[] = {10, 0, 11, 0, 12, 0, 13, 0, 99, 99,
                     20, 0, 21, 0, 22, 0, 23, 0, 99, 99};
  // Interleaved chroma as NV21 frames lay it out: v, u, v, u.
  const uint8 vu[] = {40, 30, 41, 31};
  epi_CommonDCR carrier;
  // The u and v planes are two views of one buffer, one byte apart. With a pixel stride of 2, u
  // reads vu[1] and vu[3] (30, 31) and v reads vu[0] and vu[2] (40, 41). Two image rows need just
  // one chroma row, so the row stride of 4 never leads past the buffer.
  carrier.putImage(4, 2, y, 2, 10, vu + 1, 2, 4, vu, 2, 4,
                   epi_YUV_420_888_NATIVE);
  EXPECT_EQ(pixels(luma(carrier)),
            (std::vector<int>{10, 11, 12, 13, 20, 21, 22, 23}));
  const std::pair<int, int> a(30, 40), b(31, 41);
  // Each chroma sample covers two columns and two rows, so a fills columns 0 and 1 of both rows
  // and b fills columns 2 and 3.
  EXPECT_EQ(pairs(chroma(carrier)),
            (std::vector<std::pair<int, int>>{a, a, b, b, a, a, b, b}));

  // Grey drops the chroma image.
  carrier.putImage(4, 2, y, 2, 10, nullptr, 0, 0, nullptr, 0, 0,
                   epi_GRAY_BYTE);
  // Null chroma pointers and strides of 0 are accepted for grey. The chroma of the previous frame
  // must go, or it would be paired with luminance it does not belong to.
  EXPECT_FALSE(carrier.contains(epi_MAIN_UV_IMAGE));
}

TEST_F(ImageInputTest, LateRefusalsKeepTheNewLuminanceAndTheOldChroma) {
  // 1284 bytes cover the 641 * 2 = 1282 luminance samples read below, so the odd width is the sole
  // reason for that refusal.
  std::vector<uint8> plane(642 * 2, 7);
  epi_CommonDCR carrier;
  carrier.putImage(2, 2, plane.data(), 1, 2, plane.data(), 1, 1, plane.data(),
                   1, 1, epi_YUV_420_888_NV21);
  // Kept to show that the refused call leaves the very same chroma object in place, not an equal
  // new one.
  const eim_UVByteImage* before = &chroma(carrier);

  EXPECT_EQ(errorText([&] {
              carrier.putImage(641, 2, plane.data(), 1, 641, plane.data(), 1,
                               320, plane.data(), 1, 320, epi_YUV_420_888_NV21);
            }),
            kPut + "widthA or heightA must be multiple of 2 for format YUV_420");
  // The luminance is stored before the chroma format is checked. After such an error the two
  // images differ in size, 641 against 2 wide, so a caller that catches it must not use them as a
  // pair.
  EXPECT_EQ(luma(carrier).widthE, 641);
  EXPECT_EQ(&chroma(carrier), before);
  EXPECT_EQ(chroma(carrier).widthE, 2);

  // The value 9 is no known format, so the error arises while its name is looked up and carries
  // the signature of epi_name instead of kPut.
  const std::vector<std::pair<epi_ImageFormatType, std::string>> refused = {
      {epi_RGB_BYTE, kPut + "unhandled typeA value 'epi_RGB_BYTE'"},
      {static_cast<epi_ImageFormatType>(9),
       "ert_Error const char* epi_name( epi_ImageFormatType "
       "imageFormatTypeA ): unhandled type value '9'"}};
  for (const auto& c : refused) {
    EXPECT_EQ(errorText([&] {
                carrier.putImage(2, 2, plane.data(), 1, 2, plane.data(), 1, 1,
                                 plane.data(), 1, 1, c.first);
              }),
              c.second);
  }
  EXPECT_EQ(errorText([&] {
              carrier.putImage(2, 2, plane.data(), 1, 2, nullptr, 1, 1,
                               plane.data(), 1, 1, epi_YUV_444_888_NATIVE);
            }),
            kPut + "uBufferPtrA == NULL");
}

TEST_F(ImageInputTest, BadGeometryIsRefusedBeforeAnythingChanges) {
  // Sixteen bytes are enough even for the huge size, since the call must fail before it reads a
  // sample.
  const uint8 bytes[16] = {};
  struct Case {
    int32 width, height, yPixel, yRow, uPixel, uRow;
    std::string message;
  };
  // 65536 * 65536 is 2^32, which does not fit an int32 pixel count and would wrap to 0. A row
  // stride of 0 is allowed, so in that case the size alone is refused. Pixel strides must be at
  // least 1, row strides at least 0.
  const std::vector<Case> cases = {
      {-2, 2, 1, 2, 1, 1, "invalid image size -2 x 2"},
      {2, -2, 1, 2, 1, 1, "invalid image size 2 x -2"},
      {65536, 65536, 1, 0, 1, 0, "invalid image size 65536 x 65536"},
      {2, 2, 0, 2, 1, 1, "yPixelStrideA = 0 is below 1"},
      {2, 2, 1, -2, 1, 1, "yRowStrideA = -2 is negative"},
      {2, 2, 1, 2, -1, 1, "uPixelStrideA = -1 is below 1"},
      {2, 2, 1, 2, 1, -1, "uRowStrideA = -1 is negative"},
  };
  for (const Case& c : cases) {
    // A new carrier for each case, so the entry count of 0 cannot be blurred by an earlier one.
    epi_CommonDCR carrier;
    EXPECT_EQ(errorText([&] {
                carrier.putImage(c.width, c.height, bytes, c.yPixel, c.yRow,
                                 bytes, c.uPixel, c.uRow, bytes, 1, 1,
                                 epi_YUV_420_888_NV21);
              }),
              kPut + c.message)
        << c.message;
    EXPECT_EQ(carrier.entries().size(), 0) << c.message;
  }
  epi_CommonDCR carrier;
  EXPECT_EQ(errorText([&] {
              carrier.putImage(2, 2, nullptr, 1, 2, bytes, 1, 1, bytes, 1, 1,
                               epi_GRAY_BYTE);
            }),
            kPut + "yBufferPtrA == NULL");
  // A size of 0 stores an empty image.
  carrier.putImage(0, 0, bytes, 1, 0, nullptr, 1, 0, nullptr, 1, 0,
                   epi_GRAY_BYTE);
  // The y pointer is still given here, as the call above shows that a null one is refused even for
  // grey.
  EXPECT_EQ(luma(carrier).size(), 0);
}

TEST_F(ImageInputTest, PlaneLengthsMustCoverEveryAddressedSample) {
  // 4 x 2 pixels, y rows of 6 bytes: the last sample sits at 6 + 3.
  const std::vector<uint8> y(10, 1), u(2, 2), v(2, 3);
  // This overload also takes the plane lengths as int64, so its errors start with a different
  // signature from kPut.
  const std::string prefix =
      "ert_Error void epi_CommonDCR::putImage( int32 widthA, int32 heightA, "
      "const uint8* yBufferPtrA, int64 yLengthA, int32 yPixelStrideA, int32 "
      "yRowStrideA, const uint8* uBufferPtrA, int64 uLengthA, int32 "
      "uPixelStrideA, int32 uRowStrideA, const uint8* vBufferPtrA, int64 "
      "vLengthA, int32 vPixelStrideA, int32 vRowStrideA, epi_ImageFormatType "
      "typeA ):\n";
  epi_CommonDCR carrier;
  // The last y sample is at 1 * 6 + 3 * 1 = 9, so ten bytes are needed and nine are one short.
  EXPECT_EQ(errorText([&] {
              carrier.putImage(4, 2, y.data(), 9, 1, 6, u.data(), 2, 1, 2,
                               v.data(), 2, 1, 2, epi_YUV_420_888_NV21);
            }),
            prefix + "the y plane holds 9 bytes; the image addresses 10");
  // Chroma is 2 x 1 here. A pixel stride of 2 puts the second u sample at index 2, so three bytes
  // are needed.
  EXPECT_EQ(errorText([&] {
              carrier.putImage(4, 2, y.data(), 10, 1, 6, u.data(), 2, 2, 2,
                               v.data(), 2, 1, 2, epi_YUV_420_888_NV21);
            }),
            prefix + "the u plane holds 2 bytes; the image addresses 3");
  // Lengths are checked before anything is stored, unlike the late refusals above, which leave new
  // luminance behind.
  EXPECT_FALSE(carrier.contains(epi_MAIN_BYTE_IMAGE));

  carrier.putImage(4, 2, y.data(), 10, 1, 6, u.data(), 2, 1, 2, v.data(), 2,
                   1, 2, epi_YUV_420_888_NATIVE);
  // Pair 7 is the last pixel, column 3 of row 1, and so reads the last byte of both chroma planes.
  EXPECT_EQ(pairs(chroma(carrier))[7], std::make_pair(2, 3));
}

TEST_F(ImageInputTest, APointerIsSharedAndMarksTheCarrierReady) {
  epi_CommonDCR carrier;
  // Put in beforehand so that the grey image has chroma to displace.
  carrier.set(epi_MAIN_UV_IMAGE, eim_UVByteImage(2, 2, false));
  eim_ImagePtr image;
  image.create(ebs_classOf<eim_BYTE_IMAGE_ID>());
  image->size(2, 2);
  image >> carrier;
  EXPECT_TRUE(carrier.ready());
  EXPECT_FALSE(carrier.contains(epi_MAIN_UV_IMAGE));
  EXPECT_EQ(&carrier.object(epi_MAIN_BYTE_IMAGE),
            static_cast<ebs_Object*>(image.ptr()));
  // Written through the pointer and read through the carrier: both refer to one image, so later
  // changes to it show up in the carrier.
  dynamic_cast<eim_ByteImage&>(*image).pixels()[3] = 42;
  EXPECT_EQ(luma(carrier).pixels()[3], 42);
  EXPECT_EQ(carrier.imageID(), 0);
  EXPECT_EQ(carrier.imageTag(), ebs_String(""));

  // Existing id and tag entries keep their values.
  carrier.set(epi_IMAGE_ID, ebs_IntObj(7));
  carrier.set(epi_IMAGE_TAG, ebs_StringObj(ebs_String("front")));
  image >> carrier;
  EXPECT_EQ(carrier.imageID(), 7);
  EXPECT_EQ(carrier.imageTag(), ebs_String("front"));
}

TEST_F(ImageInputTest, ColourImagesGiveLuminanceAndChroma) {
  eim_RGBByteImage rgb(2, 1, false);
  rgb.pixels()[0] = ebs_RGBByte(255, 0, 0);
  rgb.pixels()[1] = ebs_RGBByte(0, 0, 255);
  epi_CommonDCR carrier;
  eim_ImagePtr(rgb) >> carrier;
  // The usual luminance weights give 0.299 * 255 = 76.2 for red and 0.114 * 255 = 29.1 for blue.
  EXPECT_EQ(pixels(luma(carrier)), (std::vector<int>{76, 29}));
  EXPECT_EQ(chroma(carrier).size(), 2);
  EXPECT_TRUE(carrier.ready());

  // A luminance-and-chroma image shares both of its parts.
  eim_SegmLCByteImage lc(rgb);
  epi_CommonDCR other;
  // The parts stay owned by lc, which is declared before the carrier and so is destroyed after it.
  eim_ImagePtr(lc) >> other;
  EXPECT_EQ(&other.object(epi_MAIN_BYTE_IMAGE),
            static_cast<ebs_Object*>(lc.yImagePtrE.ptr()));
  EXPECT_EQ(&other.object(epi_MAIN_UV_IMAGE),
            static_cast<ebs_Object*>(lc.uvImagePtrE.ptr()));

  // The image form copies.
  epi_CommonDCR copied;
  rgb >> copied;
  EXPECT_EQ(pixels(luma(copied)), (std::vector<int>{76, 29}));
  eim_ByteImage grey = byteImage(1, 1, 5);
  grey >> copied;
  // Changing the source after the assignment must not reach the carrier, which still holds 5.
  grey.pixels()[0] = 6;
  EXPECT_EQ(luma(copied).pixels()[0], 5);
  // The colour image assigned first had left chroma here; the grey one removes it.
  EXPECT_FALSE(copied.contains(epi_MAIN_UV_IMAGE));
}

TEST_F(ImageInputTest, OtherImagesAreRefusedAndChangeNothing) {
  eim_FloatImage floats(2, 2, false);
  // Outlives the carrier that comes to share it below.
  eim_ByteImage grey = byteImage(1, 1, 9);
  epi_CommonDCR carrier;
  // The pointer form and the image form refuse the same image with different texts, so both are
  // checked.
  EXPECT_EQ(errorText([&] { eim_ImagePtr(floats) >> carrier; }),
            "ert_Error epi_CommonDCR& operator>>( const eim_ImagePtr& "
            "imagePtrA, epi_CommonDCR& commonDCRA ): cannot assign "
            "'eim_FloatImage' to data carrier");
  EXPECT_EQ(errorText([&] { floats >> carrier; }),
            "ert_Error epi_CommonDCR& operator>>( const eim_Image& imageA, "
            "epi_CommonDCR& commonDCRA ): unhandled image type "
            "'eim_FloatImage'");
  EXPECT_EQ(carrier.entries().size(), 0);
  EXPECT_FALSE(carrier.ready());

  // Turned into grey bytes first, any image goes in.
  floats.init(3.0f);
  epi_setMainByteImage(carrier, floats);
  EXPECT_EQ(pixels(luma(carrier)), (std::vector<int>{3, 3, 3, 3}));
  // Given a pointer to a byte image, no conversion is needed and the image itself is shared, as
  // the address shows.
  epi_setMainByteImage(carrier, eim_ImagePtr(grey));
  EXPECT_EQ(&carrier.object(epi_MAIN_BYTE_IMAGE),
            static_cast<ebs_Object*>(&grey));
}

TEST_F(ImageInputTest, FilesAreFoundAlongTheSearchPath) {
  kernel_testing::TempDir dir;
  byteImage(3, 2, 11).write(dir.file("face.txt").c_str(), esm_IO_ASCII);
  ebs_IntObj(4).write(dir.file("number.txt").c_str(), esm_IO_ASCII);
  const char* old = getenv("QVM_PATH");
  // Copied into a string because the setenv below may invalidate the pointer getenv returned.
  // Afterwards that pointer is just compared with null.
  const std::string saved = old != nullptr ? old : "";
  // The first directory does not exist, so the file is found only if the search goes on to the
  // second entry after the semicolon.
  setenv("QVM_PATH", ("/nonexistent;" + dir.path()).c_str(), 1);

  epi_CommonDCR carrier;
  "face.txt" >> carrier;
  EXPECT_EQ(pixels(luma(carrier)), std::vector<int>(6, 11));
  EXPECT_TRUE(carrier.ready());
  // The text is captured now and compared after the environment is restored, so that the changed
  // path does not leak into other tests.
  const std::string refused = errorText([&] { "number.txt" >> carrier; });

  if (old != nullptr) {
    setenv("QVM_PATH", saved.c_str(), 1);
  } else {
    // A variable that was not set before is removed again, since setting it to an empty string
    // would not be the same state.
    unsetenv("QVM_PATH");
  }
  EXPECT_EQ(refused,
            "ert_Error operator>>( const char* fileA, epi_CommonDCR& "
            "commonDCRA )file represents an unhandled object 'ebs_IntObj'");
}

// A pre-cue with a 2 x 1 grey image (5, 6), a one-node graph at (1, 0)
// and, when asked, a 2 x 1 chroma image.
e28_FakePreCue preCue(bool chromaA) {
  e28_FakePreCue pre;
  pre.widthE = 2;
  pre.heightE = 1;
  pre.idE = 3;
  pre.hasByteE = pre.hasGraphE = true;
  pre.byteImageE = eim_ByteImage(2, 1, true);
  pre.byteImageE.pixels()[0] = 5;
  pre.byteImageE.pixels()[1] = 6;
  pre.graphE.addNode();
  pre.graphE.position(0, ets_Float3DVec(1, 0, 0));
  pre.hasUVE = chromaA;
  // Sized whether or not chroma is wanted; hasUVE decides if it is offered.
  pre.uvImageE.size(2, 1);
  return pre;
}

// Ids come in the set's own order, so comparing them checks order as well as membership.
std::vector<int32> ids(const epi_CommonDCR& carrierA) {
  std::vector<int32> out;
  const ebs_ObjectSet& set = carrierA.entries();
  for (int32 i = 0; i < set.size(); ++i) out.push_back(set.ids()[i]);
  return out;
}

class PreCueInputTest : public ImageInputTest {
 protected:
  void SetUp() override {
    // This override replaces the base SetUp, so it must call it or epi_init would not run.
    ImageInputTest::SetUp();
    e28_init();
  }
};

TEST_F(PreCueInputTest, PreCueGoesOnlyIntoACarrierWithoutImage) {
  const e28_FakePreCue pre = preCue(false);
  epi_CommonDCR empty;
  pre >> empty;
  const evc_PreCue& held = empty.preCue(epi_PRE_CUE);
  // The carrier holds a copy of the pre-cue, not the caller's object.
  EXPECT_NE(&held, &pre);
  EXPECT_EQ(held.id(), 3);
  // A pre-cue alone does not make the carrier ready; that comes with the conversion into a
  // detection.
  EXPECT_FALSE(empty.ready());

  epi_CommonDCR withImage;
  withImage.set(epi_MAIN_BYTE_IMAGE, byteImage(1, 1, 0));
  EXPECT_EQ(errorText([&] { pre >> withImage; }),
            "ert_Error epi_CommonDCR& operator>>( const evc_PreCue& preCueA, "
            "epi_CommonDCR& commonDCRA ):\nRegular image and pre-cue "
            "conflict.\nA pre cue can only be externally assigned when data "
            "carrier contains no image.");
  EXPECT_FALSE(withImage.contains(epi_PRE_CUE));

  // Setting the id stores an ebs_IntObj under epi_IMAGE_ID, which gives the accessor an entry of
  // the wrong type to refuse.
  withImage.imageID(4);
  EXPECT_EQ(
      errorText([&] { withImage.preCue(epi_IMAGE_ID); }),
      "ert_Error const evc_PreCue& epi_CommonDCR::preCue( uint32 dcrIdA ) "
      "constobject pid 'ebs_IntObj' does not match evc_PreCue");
}

TEST_F(PreCueInputTest, ConvertingAPreCueLeavesOnlyTheDetection) {
  epi_CommonDCR carrier;
  carrier.imageID(8);
  carrier.statusE.setBit(3, true);
  // Without a pre-cue the conversion returns false instead of throwing and leaves the entries
  // alone. The one imageID call accounts for both of them.
  EXPECT_FALSE(carrier.convertPreCueIntoDetection());
  EXPECT_EQ(ids(carrier),
            (std::vector<int32>{epi_MAIN_IMAGE_INFO, epi_IMAGE_ID}));

  for (bool chroma : {false, true}) {
    SCOPED_TRACE(chroma);
    epi_CommonDCR shared;
    shared.imageID(8);
    shared.statusE.setBit(3, true);
    preCue(chroma) >> shared;
    // The copy shares the entry set, so converting in place would also take the pre-cue away from
    // this carrier.
    epi_CommonDCR other(shared);
    ASSERT_TRUE(shared.convertPreCueIntoDetection());
    std::vector<int32> expected{epi_MAIN_BYTE_IMAGE, epi_MAIN_SPATIAL_GRAPH,
                                epi_TOOLKIT_GRAPH};
    // Inserted second, since chroma comes between the byte image and the graph in the set.
    if (chroma) expected.insert(expected.begin() + 1, epi_MAIN_UV_IMAGE);
    EXPECT_EQ(ids(shared), expected);
    EXPECT_TRUE(shared.ready());
    // 0x8 is bit 3 set above, which must survive the conversion. 0x01000000 is the bit the stream
    // reader takes as the mark of the current stored form. The mask leaves bit 31 out of the
    // comparison.
    EXPECT_EQ(shared.statusE.wordE & 0x7FFFFFFFu, 0x01000008u);
    EXPECT_EQ(pixels(luma(shared)), (std::vector<int>{5, 6}));
    EXPECT_EQ(shared.nodePosition(0).xE, 1.0f);
    EXPECT_EQ(shared.spatialGraph(epi_TOOLKIT_GRAPH).numberOfNodes(), 1);
    // The old set is left to the carriers that still share it.
    EXPECT_TRUE(other.contains(epi_PRE_CUE));
  }

  // A pre-cue that cannot give its image changes nothing.
  e28_FakePreCue noImage = preCue(false);
  noImage.hasByteE = false;
  epi_CommonDCR kept;
  kept.imageID(8);
  noImage >> kept;
  // Any error will do here; errorText gives "no error" when nothing is thrown.
  EXPECT_NE(errorText([&] { kept.convertPreCueIntoDetection(); }), "no error");
  EXPECT_EQ(ids(kept), (std::vector<int32>{epi_MAIN_IMAGE_INFO, epi_IMAGE_ID,
                                           epi_PRE_CUE}));
  EXPECT_FALSE(kept.ready());

  // set() stores any object under any id, so it gets past the checks of operator>> and leaves a
  // non-pre-cue for the conversion to find.
  kept.set(epi_PRE_CUE, ebs_IntObj(1));
  EXPECT_EQ(errorText([&] { kept.convertPreCueIntoDetection(); }),
            "ert_Error bool epi_CommonDCR::convertPreCueIntoDetection():\n"
            "invalid pre cue object 'ebs_IntObj'");
}

TEST_F(PreCueInputTest, SetMainImageGraphTakesWhatThePreCueHas) {
  epi_CommonDCR carrier;
  // Old graph and chroma entries that the pre-cue below cannot replace. They must be removed, as
  // they would not belong to the new image.
  carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_SpatialGraph());
  carrier.set(epi_MAIN_UV_IMAGE, eim_UVByteImage());
  carrier.ready(true);
  e28_FakePreCue pre = preCue(false);
  pre.hasGraphE = false;
  carrier.setMainImageGraph(pre);
  EXPECT_EQ(ids(carrier), (std::vector<int32>{epi_MAIN_BYTE_IMAGE}));
  EXPECT_EQ(pixels(luma(carrier)), (std::vector<int>{5, 6}));
  // The flag was set before the call and must come through it unchanged.
  EXPECT_TRUE(carrier.ready());
  carrier.setMainImageGraph(preCue(true));
  EXPECT_EQ(ids(carrier),
            (std::vector<int32>{epi_MAIN_BYTE_IMAGE, epi_MAIN_UV_IMAGE,
                                epi_MAIN_SPATIAL_GRAPH}));
}

}  // namespace
