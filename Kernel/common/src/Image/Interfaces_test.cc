/*
 * Checks the image module's plug-in interfaces through small concrete classes: a transform, two
 * maps, a pre-image and a creator. The tests call through interface references or cast to
 * ebs_Object, so that the untyped assignment and comparison are chosen instead of the typed ones.
 * Refusals are compared by their full error text. The pre-image has switches for its grey and
 * chroma planes, which lets the tests cover conversion to several image classes as well as the
 * failures when a plane is absent.
 */
#include <string>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Image/ImageTrafo.h"
#include "Kernel/common/src/Image/ImageVecMap.h"
#include "Kernel/common/src/Image/PreImage.h"
#include "Kernel/common/src/Image/PreImageCreator.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class InterfacesTest : public ::testing::Test {
 protected:
  // Runs before each test, so eim_init() is called repeatedly when the tests share one process.
  void SetUp() override { eim_init(); }
};

// Adds one to every pixel of a byte image; counts its typed assignments.
class PlusOne : public eim_ImageTrafo {
 public:
  int assignedE = 0;
  using eim_ImageTrafo::operator=;
  // Copies nothing, not even the counter, so assignedE tells how often the untyped assignment was
  // dispatched to this override.
  eim_ImageTrafo& operator=(const eim_ImageTrafo&) override {
    ++assignedE;
    return *this;
  }
  bool supports(const ebs_ClassId& inA,
                const ebs_ClassId& outA) const override {
    return inA.idE == eim_BYTE_IMAGE_ID && outA.idE == eim_BYTE_IMAGE_ID;
  }
  void process(const eim_Image& inA, eim_Image& outA) const override {
    // The image assignment gives outA the input's size and pixels before they are changed in
    // place. The cast that follows relies on outA being a byte image, the one output class that
    // supports() accepts.
    outA = inA;
    auto& out = static_cast<eim_ByteImage&>(outA);
    for (int32 i = 0; i < out.size(); ++i) ++out.pixels()[i];
  }
};

// Grey pixels of one value, chroma only when asked for.
class FlatPreImage : public eim_PreImage {
 public:
  bool greyE = true;
  bool chromaE = false;
  int32 width() const override { return 4; }
  int32 height() const override { return 2; }
  bool hasByteImage() const override { return greyE; }
  void getByteImage(eim_ByteImage& imageA) const override {
    imageA.size(4, 2);
    imageA.init(90);
  }
  bool hasUVByteImage() const override { return chromaE; }
  void getUVByteImage(eim_UVByteImage& imageA) const override {
    // The base version throws, so the lines after it run only with chroma switched on.
    if (!chromaE) eim_PreImage::getUVByteImage(imageA);
    imageA.size(2, 1);
    imageA.init(ebs_UVByte(100, 150));
  }
};

class CountMap : public eim_ImageVecMap {
 public:
  using eim_ImageVecMap::map;
  // The result is the number of pixels, which makes the expected value easy to derive from the
  // image's dimensions.
  void map(const eim_Image& imageA, ets_FloatVec& vecA) const override {
    vecA.size(1, false);
    vecA[0] = static_cast<float>(imageA.size());
  }
};
// Adds nothing; it provides a second C++ class for the comparison across classes.
class OtherMap : public CountMap {};

class FlatCreator : public eim_PreImageCreator {
 public:
  const ebs_ClassId& preImageId() const override {
    return ebs_classOf<eim_PRE_IMAGE_ID>();
  }
  // Creation is left empty, as the tests use this class only for comparison and assignment.
  void createPreImage(const eim_Image&, eim_PreImage&) const override {}
  void createPreImage(const char*, eim_PreImage&) const override {}
};

TEST_F(InterfacesTest, TransformAssignsProcessesAndRefusesOtherClasses) {
  PlusOne a, b;
  eim_ImageTrafo& base = a;
  // The cast selects the ebs_Object overload, which recognises b as a transform and forwards to
  // the virtual typed assignment. The count of 1 shows that PlusOne's override was reached.
  base = static_cast<const ebs_Object&>(b);
  EXPECT_EQ(a.assignedE, 1);
  eim_ByteImage grey(3, 1, false);
  grey.init(7);
  EXPECT_EQ(errorText([&] { base = static_cast<const ebs_Object&>(grey); }),
            "ert_Error ebs_Object& eim_ImageTrafo::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'eim_ByteImage&' "
            "into 'eim_ImageTrafo&'");
  // A new image of the input's class, sized by the transform.
  ebs_ObjectRef out = base.process(grey);
  const auto& result = static_cast<const eim_ByteImage&>(*out.get());
  EXPECT_EQ(result.pid().idE, eim_BYTE_IMAGE_ID);
  ASSERT_EQ(result.width(), 3);
  // The input pixels are 7, and the transform adds 1.
  EXPECT_EQ(result.pixels()[2], 8);
  EXPECT_TRUE(base.supports(grey.pid(), grey.pid()));

  // The base supports nothing and compares by class.
  struct Bare : eim_ImageTrafo {
    void process(const eim_Image&, eim_Image&) const override {}
  } bare;
  // The qualified call names the interface's own supports() and bypasses virtual dispatch.
  EXPECT_FALSE(bare.eim_ImageTrafo::supports(grey.pid(), grey.pid()));
  EXPECT_TRUE(a == static_cast<const ebs_Object&>(b));
  EXPECT_FALSE(a == static_cast<const ebs_Object&>(grey));
}

TEST_F(InterfacesTest, MapsAndCreatorsCompareByInterfaceOnly) {
  CountMap a;
  OtherMap b;
  eim_ByteImage grey(3, 2, false);
  // The two objects have different C++ classes, yet they are equal because both belong to the map
  // interface.
  EXPECT_TRUE(a == static_cast<const ebs_Object&>(b));
  EXPECT_FALSE(a == static_cast<const ebs_Object&>(grey));
  // A 3x2 image has 6 pixels; the call operator must give the same as map().
  EXPECT_EQ(a.map(grey)[0], 6.0f);
  EXPECT_EQ(a(grey)[0], 6.0f);
  eim_ImageVecMap& aBase = a;
  EXPECT_EQ(errorText([&] { aBase = static_cast<const ebs_Object&>(grey); }),
            "ert_Error ebs_Object& eim_ImageVecMap::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'eim_ByteImage&' "
            "into 'eim_ImageVecMap&'");
  FlatCreator c, d;
  FlatPreImage pre;
  EXPECT_TRUE(c == static_cast<const ebs_Object&>(d));
  EXPECT_FALSE(c == static_cast<const ebs_Object&>(pre));
  EXPECT_TRUE(pre == static_cast<const ebs_Object&>(FlatPreImage()));
  eim_PreImageCreator& cBase = c;
  // The source is named eim_PreImage because FlatPreImage has no class id of its own and reports
  // that of its interface.
  EXPECT_EQ(errorText([&] { cBase = static_cast<const ebs_Object&>(pre); }),
            "ert_Error ebs_Object& eim_PreImageCreator::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'eim_PreImage&' "
            "into 'eim_PreImageCreator&'");
}

TEST_F(InterfacesTest, GreyOnlyPreImageFillsEveryImageKind) {
  FlatPreImage pre;
  eim_RGBByteImage colour;
  colour = static_cast<const ebs_Object&>(pre);
  ASSERT_EQ(colour.width(), 4);
  // Pixel 5 of a 4-wide image lies in the second row. Without chroma, the grey value 90 appears in
  // all three colour components.
  EXPECT_EQ(colour.pixels()[5], ebs_RGBByte(90, 90, 90));

  eim_SegmLCByteImage lc;
  lc = static_cast<const ebs_Object&>(pre);
  eim_ByteImage grey;
  pre.getByteImage(grey);
  eim_SegmLCByteImage expected;
  expected = static_cast<const eim_Image&>(grey);
  // Assigning the pre-image directly must give the same planes as going through its grey image.
  EXPECT_TRUE(lc == expected);

  eim_ByteImage viaObject;
  viaObject = static_cast<const ebs_Object&>(pre);
  EXPECT_TRUE(viaObject == grey);
  eim_ByteImage viaGetImage;
  pre.getImage(viaGetImage);
  EXPECT_TRUE(viaGetImage == grey);

  eim_UVByteImage chroma;
  // Chroma is off, so the request ends in the base getter's error.
  EXPECT_EQ(errorText([&] { chroma = static_cast<const ebs_Object&>(pre); }),
            "ert_Error void eim_PreImage::getUVByteImage( eim_UVByteImage& "
            "imageA ) const:\nFunction is not available in eim_PreImage");
  eim_FloatImage other;
  EXPECT_EQ(errorText([&] { pre.getImage(other); }),
            "ert_Error void eim_PreImage::getImage( eim_Image& imageA ) "
            "const:\ncannot convert to image eim_FloatImage");
}

TEST_F(InterfacesTest, PlanesOfAChromaPreImageKeepTheirRatio) {
  FlatPreImage pre;
  pre.chromaE = true;
  eim_SegmLCByteImage lc;
  pre.getSegmLCByteImage(lc);
  EXPECT_EQ(lc.width(), 4);
  // Grey is 4 wide and chroma 2 wide, a ratio of 2, whose base-2 logarithm is 1.
  EXPECT_EQ(lc.log2SizeRatio(), 1);
  EXPECT_EQ(lc.uvImagePtrE->pixels()[1], ebs_UVByte(100, 150));
  eim_RGBByteImage colour;
  pre.getImage(colour);
  EXPECT_EQ(colour.width(), 4);
  eim_RGBByteImage expected;
  expected = static_cast<const eim_Image&>(lc);
  // The colour image must match the one converted from the separately fetched planes, so both
  // routes have to combine grey and chroma alike.
  EXPECT_TRUE(colour == expected);
}

TEST_F(InterfacesTest, WithoutGreyTheGettersThrowBeforeTouchingTheOutput) {
  FlatPreImage pre;
  pre.greyE = false;
  // The output starts with a size and pixel value unlike those of the pre-image, so any early
  // resize or write would show up below.
  eim_RGBByteImage colour(2, 2, false);
  colour.init(ebs_RGBByte(1, 2, 3));
  EXPECT_EQ(errorText([&] { pre.getRGBByteImage(colour); }),
            "ert_Error virtual void eim_PreImage::getRGBByteImage( "
            "eim_RGBByteImage& imageA ) const:\npre image has no byte image");
  EXPECT_EQ(colour.width(), 2);
  EXPECT_EQ(colour.pixels()[3], ebs_RGBByte(1, 2, 3));
  eim_SegmLCByteImage lc;
  lc = static_cast<const eim_Image&>(colour);
  // Kept for comparing the whole image after the failed call.
  const eim_SegmLCByteImage before(lc);
  EXPECT_EQ(errorText([&] { pre.getSegmLCByteImage(lc); }),
            "ert_Error void eim_PreImage::getSegmLCByteImage( "
            "eim_SegmLCByteImage& imageA ) const:\npre image has no byte "
            "image");
  EXPECT_TRUE(lc == before);
}

}  // namespace
