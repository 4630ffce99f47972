/*
 * Checks the image base class, the class registry, the pixel store and the image pointers, largely
 * through the exact text of the errors they throw. BareImage and ByteImgArr are minimal derived
 * classes that let the behaviour of their bases show through. The fixture runs eim_init() before
 * each of its tests, because creating by class id or image type needs registered classes. The one
 * test outside the fixture runs in a fresh process, where it can watch the registration happen.
 */
#include "Kernel/common/src/Image/Image.h"

#include <string>

#include "Kernel/common/src/Basic/FloatArrArr.h"
#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ImagePtr.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;
using kernel_testing::text;

class ImageTest : public ::testing::Test {
 protected:
  // Runs once per test, so eim_init() has to tolerate repeated calls within one process.
  void SetUp() override { eim_init(); }
};

// An image class with none of the operations: what every default answers.
class BareImage : public eim_PixelImage<BareImage, int32, eim_INT_IMAGE_ID,
                                        eim_INT_IMAGE> {
 public:
  // Only paint(x, y, w, h), to see the rectangle form reach it.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 wA,
             int32 hA) const override {
    graphicsA.drawRect(xA, yA, wA, hA);
  }
  using eim_Image::paint;
  using eim_Image::operator=;
};

TEST_F(ImageTest, RegistryCreatesAndRefuses) {
  EXPECT_EQ(eim_numberOfClasses(), 33);
  ebs_ObjectPtr made;
  made.adopt(eim_create(16389));
  ASSERT_NE(dynamic_cast<eim_ByteImage*>(made.ptr()), nullptr);
  EXPECT_EQ(static_cast<eim_ByteImage&>(*made).size(), 0);
  // Creation is expected to throw, so delete is reached only when the check is about to fail, and
  // then frees the object. The three refusals differ: a known class without creation, an id whose
  // class is named 'removed', and an id that is not registered at all.
  EXPECT_EQ(errorText([] { delete eim_create(16396); }),
            "ert_Error ebs_Object* eim_create( uint32 classIdA ): creation of "
            "class 'eim_Image' is disabled or not implemented");
  EXPECT_EQ(errorText([] { delete eim_create(16398); }),
            "ert_Error ebs_Object* eim_create( uint32 classIdA ): creation of "
            "class 'removed' is disabled or not implemented");
  EXPECT_EQ(errorText([] { delete eim_create(16417); }),
            "ert_Error ebs_Object* eim_create( uint32 classIdA ): cannot "
            "create class of type number '16417' class is not registred");
  // is() follows base classes as well, so the byte image's class also answers to the general image
  // id.
  EXPECT_TRUE(ebs_classOf<eim_BYTE_IMAGE_ID>().is(eim_IMAGE_ID));
}

void InitTwiceRegistersOnce() {
  uint32 id = 0;
  // The class must be unknown at this point, which holds only if nothing in the process has called
  // eim_init() yet.
  EXPECT_FALSE(ebs_existing("eim_ByteImage", &id));
  eim_init();
  EXPECT_TRUE(ebs_existing("eim_ByteImage", &id));
  EXPECT_EQ(id, 16389u);
  eim_init();  // a second registration would throw
  eim_classRegistryInit();
  // The calls above must also have brought in classes of other modules, here a bitmap and a float
  // vector.
  EXPECT_TRUE(ebs_existing("egr_BitmapObj", &id));
  EXPECT_TRUE(ebs_existing("ets_FloatVec", &id));
}

// The other tests of this binary call eim_init(), so only a fresh process can show the class
// missing first.
TEST(ImageInitTest, OnceAndAfterTheModulesBelow) {
  base::testing::ExpectInFreshProcess(InitTwiceRegistersOnce);
}

TEST_F(ImageTest, DefaultsNameTheirClass) {
  BareImage bare;
  eim_ByteImage source(3, 2, false);
  // Each case pairs a call with the full expected text. The texts are not uniform, for example
  // warp names the class without quotes, and they must match to the character.
  struct Case {
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {[&] { bare += source; },
       "ert_NotImplementedError operator+=( const eim_Image& ) not "
       "implemented for 'eim_IntImage'"},
      {[&] { bare.mirrorY(); },
       "ert_NotImplementedError mirrorY() not implemented for "
       "'eim_IntImage'"},
      {[&] { bare.paint(kernel_testing::RecordingGraphics(), 1, 2); },
       "ert_NotImplementedError eim_Image::paint( const egr_Graphics& "
       "graphicsA, int32, int32 ) not implemented for 'eim_IntImage'"},
      {[&] {
         egr_Bitmap b;
         bare.convertTo(b);
       },
       "ert_NotImplementedError egr_Bitmap& eim_Image::convertTo( egr_Bitmap& "
       "bitmapA ) const: not implemented for 'eim_IntImage'"},
      {[&] { bare.warp(source, ets_Float2DAlt(), 1, 1); },
       "ert_NotImplementedError eim_Image::warp( const eim_Image&, const "
       "ets_Float2Alt&, int32, int32 ) not implemented for eim_IntImage"},
      {[&] { bare.copy(ets_Int2DVec(0, 0), source, ets_IntRect()); },
       "ert_NotImplementedError copy( const ets_Int2DVec&, const eim_Image&, "
       "const ets_IntRect& ) not implemented for 'eim_IntImage'"},
      {[&] { bare.rotate(source, 1.0f, ets_Int2DVec()); },
       "ert_NotImplementedError rotate( const eim_Image&, float, const "
       "ets_Int2DVec& ) not implemented for 'eim_IntImage'"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorText(c.call), c.text);
  // rescale names the source image's class, not this one's.
  EXPECT_EQ(errorText([&] { bare.rescale(source, 2, 2); }),
            "ert_Error rescale( const eim_Image&, int32, int32 ) not "
            "implementd for 'eim_ByteImage'");
  kernel_testing::RecordingGraphics g;
  // The rectangle holds two corners, so (1, 2, 11, 7) arrives as position 1, 2 with width 11 - 1 =
  // 10 and height 7 - 2 = 5.
  bare.paint(g, ets_IntRect(1, 2, 11, 7));
  EXPECT_EQ(g.calls, std::vector<std::string>{"rect 1 2 10 5"});
  // Assignment from a non-image object.
  ebs_FloatArr floats;
  // The cast selects the overload for ebs_Object, which can judge the class of its operand only at
  // run time.
  EXPECT_EQ(errorText([&] { bare = static_cast<const ebs_Object&>(floats); }),
            "ert_Error ebs_Object& eim_Image::operator=( const ebs_Object& "
            "objectA ): cannot convert class 'ebs_FloatArr&' into "
            "'eim_IntImage&'");
}

TEST_F(ImageTest, PixelArrayAndBoundingBox) {
  eim_ByteImage image;
  EXPECT_EQ(image.boundingBox(), ets_IntRect(0, 0, 0, 0));
  image.size(640, 480);
  // Right and bottom are exclusive: a width of 640 gives a right edge of 640, not 639.
  EXPECT_EQ(image.boundingBox(), ets_IntRect(0, 0, 640, 480));
  EXPECT_EQ(image.size(), 640 * 480);
  EXPECT_TRUE(image.ownData());
  unsigned char block[6] = {1, 2, 3, 4, 5, 6};
  // The image now points at the caller's block without owning it, so the allocated size is 0 and
  // the block must outlive its use here.
  image.arr(block, 3, 2);
  EXPECT_FALSE(image.ownData());
  EXPECT_EQ(image.allocatedSize(), 0);
  // Pixels lie row by row: index 4 in an image 3 wide is row 1, column 1, which holds 5.
  EXPECT_EQ(image.pixels()[4], 5);
  image.size(2, 2);  // a block of its own; the caller's is never freed
  EXPECT_NE(image.pixels(), block);
  image.arr(block, 3, 2);
  // The block is on the stack, so free() may only detach from it and reset the sizes.
  image.free();
  EXPECT_EQ(image.width(), 0);
  EXPECT_EQ(image.size(), 0);
  EXPECT_NE(errorText([&] { image.size(-1, 4); }), "no error");
  // 70000 x 70000 is 4,900,000,000 pixels, more than an int32 can count, so the size must be
  // refused rather than wrapped.
  EXPECT_NE(errorText([&] { image.size(70000, 70000); }), "no error");
  // Both refused calls leave the image as free() left it.
  EXPECT_EQ(image.width(), 0);
}

// ---- pointers

// An array of byte images, the way the float, complex and amplitude-phase
// arrays derive from the pointer array.
class ByteImgArr : public eim_ImgPtrArr {
 public:
  ByteImgArr() {}
  // The base copy constructor takes over no elements, so they are assigned here. This has to
  // happen in this body, where imageType() already resolves to this class; during the base
  // constructor it is still pure virtual.
  ByteImgArr(const ByteImgArr& arrA) : eim_ImgPtrArr(arrA) { operator=(arrA); }
  using eim_ImgPtrArr::operator=;
  eim_ImageType imageType() const override { return eim_BYTE_IMAGE; }
};

TEST_F(ImageTest, ImagePointers) {
  eim_ImagePtr p;
  p.create(eim_BYTE_IMAGE);
  ASSERT_FALSE(p.isNull());
  EXPECT_EQ(p->pid().idE, 16389u);
  ebs_ObjectPtr floats;
  floats.adopt(new ebs_FloatArr);
  // Kept to show that the refused assignment below leaves the pointer on the very same object.
  eim_Image* held = p.ptr();
  EXPECT_EQ(errorText([&] { p = floats; }),
            "ert_Error eim_ImagePtr& eim_ImagePtr::operator=( const "
            "ebs_ObjectPtr& objectPtrA ): pointer references wrong object "
            "'ebs_FloatArr'");
  EXPECT_EQ(p.ptr(), held);
  // Having an image type does not make a class creatable through the pointer: these two types are
  // refused by name.
  EXPECT_EQ(errorText([&] { p.create(eim_UV_BYTE_IMAGE); }),
            "ert_Error eim_ImagePtr& eim_ImagePtr::create( eim_ImageType "
            "typeA ): unhandled type 'UVByteImage'");
  EXPECT_EQ(errorText([&] { p.create(eim_JET_IMAGE); }),
            "ert_Error eim_ImagePtr& eim_ImagePtr::create( eim_ImageType "
            "typeA ): unhandled type 'JetImage'");
  // Creation by class id is limited to classes derived from eim_Image, so a camera is refused.
  EXPECT_EQ(errorText([&] { p.create(ebs_classOf<eim_CAMERA_ID>()); }),
            "ert_Error eim_ImagePtr::create( const ebs_ClassId& classIdA ): "
            "request to create a class 'eim_Camera' that is not derived from "
            "eim_Image");
  p.create(ebs_classOf<eim_BYTE_IMAGE_ID>());
  EXPECT_EQ(p->imageType(), eim_BYTE_IMAGE);

  // load: stored images yes, image files no.
  eim_ByteImage image(2, 1, false);
  image.init(9);
  ByteInStream stored(text(image));
  p.load(stored);
  EXPECT_TRUE(*p == image);
  // The same image written as BMP has no class name in front, so load() cannot tell which class to
  // create.
  ByteInStream bmp(text(image, esm_IO_BMP), esm_IO_BMP);
  EXPECT_EQ(errorText([&] { p.load(bmp); }),
            "ert_Error esm_InStream& eim_ImagePtr::load( esm_InStream& inA ): "
            "unsupported file format");
}

TEST_F(ImageTest, FileReferencedPointers) {
  eim_ImageFRPtr named("faces/one.bmp");
  ByteOutStream out;
  named.write(out);
  EXPECT_EQ(out.bytes(), "faces/one.bmp\n");
  eim_ImageFRPtr back;
  // The leading blank is skipped and the line end is not part of the name.
  ByteInStream in(" faces/one.bmp\n");
  back.read(in);
  EXPECT_EQ(std::string(back.file().cStr()), "faces/one.bmp");
  // Reading only records the file name; no file is opened, so the image counts as not loaded.
  EXPECT_FALSE(back.loaded());
  EXPECT_EQ(errorText([&] { back.load(); }),
            "ert_NotImplementedError void eim_ImageFRPtr::load() const: not "
            "implemented");
  eim_ImageFRPtr typed(eim_BYTE_IMAGE);
  // A pointer created from an image type counts as loaded although no file was named.
  EXPECT_TRUE(typed.loaded());
  ebs_ObjectFRPtr plain = typed;
  // The conversion shares the image instead of copying it, so both pointers give the same address.
  EXPECT_EQ(plain.objectPtr().ptr(), typed.objectPtr().ptr());
  ebs_ObjectPtr floats;
  floats.adopt(new ebs_FloatArr);
  EXPECT_EQ(errorText([&] { typed = floats; }),
            "ert_Error eim_ImageFRPtr& eim_ImageFRPtr::operator=( const "
            "ebs_ObjectPtr& objectPtrA ): pointer references wrong object "
            "'ebs_FloatArr'");
}

TEST_F(ImageTest, PointerArrays) {
  ByteImgArr a;
  a.size(3);
  ASSERT_EQ(a.size(), 3);
  EXPECT_EQ(a[2]->imageType(), eim_BYTE_IMAGE);
  // ByteImgArr does not override pid(), so the id comes from the pointer array base.
  EXPECT_EQ(a.pid().idE, 16399u);
  for (int i = 0; i < 3; ++i) {
    a[i]->size(2, 1);
    // The cast is valid because size(3) created each element from imageType(), here a byte image.
    // The three images are filled with 0, 10 and 20.
    static_cast<eim_ByteImage&>(*a[i]).init(uint8(10 * i));
  }
  ByteImgArr b(a);
  // Copying an array copies the images: the addresses differ while the pixels are equal.
  EXPECT_NE(b[1].ptr(), a[1].ptr());
  EXPECT_TRUE(*b[1] == *a[1]);
  b += a;
  // Element 2 held 20 in both arrays, so the sum is 40.
  EXPECT_EQ(static_cast<eim_ByteImage&>(*b[2]).pixels()[0], 40);
  ByteImgArr shorter;
  shorter.size(2);
  // b has three elements and shorter only two, so the third has no partner.
  EXPECT_NE(errorText([&] { b -= shorter; }).find("ert_RangeError"),
            std::string::npos);
  a.size(0);
  EXPECT_EQ(a.size(), 0);
}

}  // namespace
