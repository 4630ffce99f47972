/*
 * Checks the pixel buffer from the raw bytes up: row padding, bit order, scaling, type conversion,
 * the text and binary object forms, and then the object wrapper, class registry and graphics
 * pointer. Most tests build a bitmap with make, act on it and compare either single pixels or
 * whole bitmaps. Whole comparisons include padding bytes, so make zeroes the array before it sets
 * pixels. Refusals are checked through errorText, often followed by a comparison showing that the
 * target kept its contents.
 */
#include "Kernel/common/src/Graphics/Bitmap.h"

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/common/src/Graphics/BitmapObj.h"
#include "Kernel/common/src/Graphics/ClassRegistry.h"
#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;
using kernel_testing::text;

class BitmapTest : public ::testing::Test {
 protected:
  // Runs before each test body, ahead of the class lookups and egr_create calls that some tests
  // make.
  void SetUp() override { egr_init(); }
};

// A bitmap of the type whose pixel i (row by row) is valuesA[i].
egr_Bitmap make(egr_PixelType typeA, int wA, int hA,
                const std::vector<uint32>& valuesA, int expA = 2) {
  egr_Bitmap b;
  b.init(typeA, wA, hA, expA);
  // init leaves the bytes unspecified and pixel() does not set padding, so without this two
  // bitmaps with equal pixels could compare unequal.
  std::memset(b.arrPtrE, 0, b.sizeE);
  for (int y = 0; y < hA; ++y) {
    // valuesA needs at least wA * hA entries: with wA = 3, pixel (2, 1) takes entry 1 * 3 + 2 = 5.
    for (int x = 0; x < wA; ++x) b.pixel(x, y, valuesA[y * wA + x]);
  }
  return b;
}

TEST_F(BitmapTest, RowsArePaddedToTheAlignment) {
  // The stride is the row's bits rounded up to whole bytes, then up to 2^exponent. 33 mask bits
  // need 5 bytes and stay 5 at exponent 0; three 16-bit pixels need 6 bytes and become 8 at
  // exponent 3; five need 10 and become 32 at exponent 5. Width 0 gives stride 0.
  struct Row {
    egr_PixelType type;
    int width, exponent, bytesPerRow;
  } rows[] = {{egr_BIT_MASK, 3, 2, 4},      {egr_LONG_RGB, 3, 2, 12},
              {egr_BYTE_GRAY, 3, 0, 3},     {egr_BYTE_GRAY, 3, 2, 4},
              {egr_BIT_MASK, 33, 0, 5},     {egr_SHORT_565_RGB, 3, 3, 8},
              {egr_SHORT_555_RGB, 5, 5, 32}, {egr_LONG_ARGB, 0, 2, 0}};
  for (const Row& r : rows) {
    egr_Bitmap b;
    b.init(r.type, r.width, 2, r.exponent);
    EXPECT_EQ(b.bytesPerRowE, r.bytesPerRow) << r.type << " " << r.width;
    EXPECT_EQ(b.sizeE, 2 * r.bytesPerRow);
    EXPECT_EQ(b.clipX1E, r.width);
    EXPECT_EQ(b.clipY1E, 2);
  }
  egr_Bitmap fresh;
  EXPECT_EQ(fresh.pixelTypeE, egr_LONG_RGB);
  EXPECT_EQ(fresh.alignExpE, 2);
  EXPECT_EQ(fresh.sizeE, 0);
  // Sizes that cannot be held are refused before anything changes.
  egr_Bitmap b = make(egr_BYTE_GRAY, 2, 1, {1, 2});
  // 70000 x 70000 pixels of 4 bytes are 19.6 billion bytes, beyond the 2^31 - 1 limit. The next
  // two calls break the rules for negative sizes and for exponents above 16.
  EXPECT_NE(errorText([&] { b.init(egr_LONG_RGB, 70000, 70000, 2); }),
            "no error");
  EXPECT_NE(errorText([&] { b.init(egr_LONG_RGB, -1, 3, 2); }), "no error");
  EXPECT_NE(errorText([&] { b.init(egr_LONG_RGB, 1, 3, 40); }), "no error");
  EXPECT_EQ(b, make(egr_BYTE_GRAY, 2, 1, {1, 2}));
}

TEST_F(BitmapTest, PixelsOfEveryType) {
  egr_Bitmap mask = make(egr_BIT_MASK, 10, 1, {1, 0, 0, 0, 0, 0, 0, 1, 1, 0});
  // The leftmost pixel is the top bit of its byte: pixels 0 and 7 give 0x80 + 0x01 = 0x81, and
  // pixel 8 starts the next byte as 0x80.
  EXPECT_EQ(mask.arrPtrE[0], 0x81);
  EXPECT_EQ(mask.arrPtrE[1], 0x80);
  EXPECT_EQ(mask.pixel(7, 0), 1u);
  EXPECT_EQ(mask.pixel(9, 0), 0u);
  mask.pixel(7, 0, 0);
  EXPECT_EQ(mask.arrPtrE[0], 0x80);

  egr_Bitmap s = make(egr_SHORT_565_RGB, 2, 1, {0x8000, 0x12345});
  EXPECT_EQ(s.pixel(0, 0), 32768u);
  EXPECT_EQ(s.pixel(1, 0), 0x2345u);  // the low 16 bits are stored

  egr_Bitmap argb = make(egr_LONG_ARGB, 2, 2, {0xFF000000, 0x00FFFFFF,
                                               0x80000000, 0xFF123456});
  EXPECT_FALSE(argb.transparent(0, 0));
  EXPECT_TRUE(argb.transparent(1, 0));
  // The upper bounds are exclusive, so only pixel (0, 1) is looked at. Its alpha is 0x80, and only
  // alpha 0 counts as transparent. The next call reaches far outside and is cut to the bitmap,
  // where (1, 0) has alpha 0.
  EXPECT_FALSE(argb.transparent(0, 1, 1, 2));
  EXPECT_TRUE(argb.transparent(-5, -5, 100, 100));
  EXPECT_FALSE(make(egr_LONG_RGB, 1, 1, {0}).transparent(0, 0));
  EXPECT_TRUE(make(egr_BIT_MASK, 2, 1, {1, 0}).transparent(0, 0, 2, 1));
}

TEST_F(BitmapTest, AssignmentAdoptionAndEquality) {
  egr_Bitmap a = make(egr_BYTE_GRAY, 3, 2, {1, 2, 3, 4, 5, 6});
  egr_Bitmap b(a);
  EXPECT_EQ(a, b);
  // Three grey bytes are padded to a stride of 4, so index 3 is the padding of row 0; changing it
  // alone makes the bitmaps unequal.
  b.arrPtrE[3] = 9;  // padding byte
  EXPECT_NE(a, b);

  unsigned char block[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  {
    egr_Bitmap adopted;
    adopted.init(block, egr_BYTE_GRAY, 3, 2, 2);
    EXPECT_EQ(adopted.arrPtrE, block);
    EXPECT_FALSE(adopted.ownDataE);
    // The second row starts at byte 4 of the block, so pixel (2, 1) is block[6].
    EXPECT_EQ(adopted.pixel(2, 1), 6u);
    // Writes straight through to the caller's block, as the check after the scope shows.
    adopted.pixel(0, 0, 7);
  }  // never frees the caller's block
  EXPECT_EQ(block[0], 7);

  egr_Bitmap c = a;
  c.pixelType(egr_BYTE_GRAY);  // unchanged type: pixels stay
  EXPECT_EQ(c, a);
  // A changed size goes through init: 4 grey bytes already fill the 4-byte alignment, so 4 rows
  // take 16 bytes.
  c.size(4, 4);
  EXPECT_EQ(c.widthE, 4);
  EXPECT_EQ(c.sizeE, 16);
}

TEST_F(BitmapTest, ScalingByType) {
  egr_Bitmap mask = make(egr_BIT_MASK, 3, 1, {1, 0, 1});
  // The mask 1, 0, 1 is stored as 0xA0, whose inverse is 0x5F. A factor of 0.5, tried below,
  // leaves the mask alone.
  mask *= 0.4f;  // every byte inverted, padding included
  EXPECT_EQ(mask.arrPtrE[0], 0x5F);
  EXPECT_EQ(mask.arrPtrE[1], 0xFF);
  EXPECT_EQ(mask.arrPtrE[3], 0xFF);
  mask *= 0.5f;
  EXPECT_EQ(mask.arrPtrE[0], 0x5F);

  egr_Bitmap grey = make(egr_BYTE_GRAY, 3, 1, {100, 200, 7});
  // 200 * 1.5 = 300 wraps to 44 rather than stopping at 255, and 7 * 1.5 = 10.5 is cut to 10.
  grey *= 1.5f;  // low 8 bits of the truncated product
  EXPECT_EQ(grey.pixel(0, 0), 150u);
  EXPECT_EQ(grey.pixel(1, 0), 300u & 0xFF);
  EXPECT_EQ(grey.pixel(2, 0), 10u);

  egr_Bitmap rgb = make(egr_LONG_RGB, 2, 1, {0x00102030, 0x00FFFFFF});
  egr_Bitmap same = rgb;
  rgb *= 1.9f;  // the factor's integer part: 1
  EXPECT_EQ(rgb, same);
  rgb *= 2.0f;
  EXPECT_EQ(rgb.pixel(0, 0), 0x00204060u);
  egr_Bitmap argb = make(egr_LONG_ARGB, 1, 1, {0x7F102030});
  // The alpha byte 0x7F is kept while each colour byte is tripled: 0x10, 0x20, 0x30 become 0x30,
  // 0x60, 0x90.
  argb *= 3.0f;
  EXPECT_EQ(argb.pixel(0, 0), 0x7F306090u);
  egr_Bitmap s555 = make(egr_SHORT_555_RGB, 1, 1, {(1 << 10) | (2 << 5) | 3});
  s555 *= 2.0f;
  EXPECT_EQ(s555.pixel(0, 0), uint32((2 << 10) | (4 << 5) | 6));
}

TEST_F(BitmapTest, ImportConvertsBetweenTypes) {
  egr_Bitmap grey = make(egr_BYTE_GRAY, 2, 1, {0x7F, 0});
  egr_Bitmap out;
  out.import(grey, egr_LONG_RGB, 2, false);
  EXPECT_EQ(out.pixel(0, 0), 0x7F7F7Fu);
  EXPECT_EQ(out.pixel(1, 0), 0u);

  // Widening a 5-bit channel shifts it left by 3, so 31 becomes 0xF8 and not 0xFF; the 6-bit green
  // shifts by 2 and ends at 0xFC. From egr_LONG_ARGB to egr_LONG_RGB, alpha false copies the whole
  // word, top byte included, while alpha true spreads the alpha as grey: 0x80 gives 0x808080.
  struct Row {
    egr_PixelType from, to;
    bool alpha;
    uint32 in, out;
  } rows[] = {
      {egr_BYTE_GRAY, egr_BIT_MASK, false, 3, 1},
      {egr_LONG_RGB, egr_BIT_MASK, false, 0xFF000000, 0},
      {egr_LONG_ARGB, egr_BIT_MASK, true, 0x01000000, 1},
      {egr_BIT_MASK, egr_SHORT_565_RGB, false, 1, 0xFFFF},
      {egr_BYTE_GRAY, egr_SHORT_565_RGB, false, 0xFF, 0xFFFF},
      {egr_LONG_RGB, egr_SHORT_565_RGB, false, 0x00F8FCF8, 0xFFFF},
      {egr_LONG_ARGB, egr_SHORT_565_RGB, true, 0xFF000000, 0xFFFF},
      {egr_BIT_MASK, egr_LONG_RGB, false, 1, 0xFFFFFF},
      {egr_SHORT_555_RGB, egr_LONG_RGB, false, 0x7FFF, 0xF8F8F8},
      {egr_SHORT_565_RGB, egr_LONG_RGB, false, 0xFFFF, 0xF8FCF8},
      {egr_LONG_ARGB, egr_LONG_RGB, false, 0x80123456, 0x80123456},
      {egr_LONG_ARGB, egr_LONG_RGB, true, 0x80123456, 0x808080},
  };
  for (const Row& r : rows) {
    egr_Bitmap from = make(r.from, 1, 1, {r.in});
    egr_Bitmap to;
    to.import(from, r.to, 0, r.alpha);
    EXPECT_EQ(to.pixelTypeE, r.to);
    EXPECT_EQ(to.alignExpE, 0);
    EXPECT_EQ(to.pixel(0, 0), r.out) << r.from << " -> " << r.to;
  }
  // import has no same-type copy: grey to grey is refused like other unsupported pairs.
  EXPECT_EQ(errorText([&] { out.import(grey, egr_BYTE_GRAY, 0, false); }),
            "ert_NotImplementedError import( const egr_Bitmap&, "
            "egr_PixelType, int32, bool ): conversion of bitmap from type "
            "'egr_BYTE_GRAY' to 'egr_BYTE_GRAY' not implemented");
  EXPECT_NE(errorText([&] { out.import(out, egr_LONG_ARGB, 2, true); }),
            "no error");
  EXPECT_EQ(out.pixel(0, 0), 0x7F7F7Fu);  // a refused import changes nothing
  // In place: the source is copied first.
  grey.import(grey, egr_LONG_RGB, 3, false);
  EXPECT_EQ(grey.pixel(0, 0), 0x7F7F7Fu);
}

TEST_F(BitmapTest, ColourAndAlphaCombine) {
  // The top byte of a colour pixel is ignored: 0xFF112233 with alpha 0x80 gives 0x80112233. Where
  // alpha is 0 the colour bits are still kept.
  egr_Bitmap colour = make(egr_LONG_RGB, 2, 1, {0xFF112233, 0x00445566});
  egr_Bitmap alpha = make(egr_BYTE_GRAY, 2, 1, {0x80, 0});
  egr_Bitmap argb;
  argb.import(colour, alpha, egr_LONG_ARGB, 2);
  EXPECT_EQ(argb.pixel(0, 0), 0x80112233u);
  EXPECT_EQ(argb.pixel(1, 0), 0x00445566u);
  egr_Bitmap small = make(egr_BYTE_GRAY, 1, 1, {0});
  EXPECT_EQ(errorText([&] { argb.import(colour, small, egr_LONG_ARGB, 2); }),
            "ert_RangeError import( const egr_Bitmap&, const egr_Bitmap&, "
            "egr_PixelType, int32 ): color and alpha bitmaps have different "
            "sizes: [ 2 x 1 ] != [ 1 x 1 ]");
  // The sizes match here, so the refusal comes from the pixel types.
  EXPECT_EQ(errorText([&] { argb.import(alpha, alpha, egr_LONG_ARGB, 2); }),
            "ert_NotImplementedError import( const egr_Bitmap&, const "
            "egr_Bitmap&, egr_PixelType, int32 ): import of color pixel type "
            "'egr_BYTE_GRAY' and alpha pixel type 'egr_BYTE_GRAY' into "
            "destination pixel type 'egr_LONG_ARGB' not implemented");
}

TEST_F(BitmapTest, TextObjectForm) {
  // The stride is 4 bytes, yet the expected text lists just the two pixel values: the text form
  // leaves padding out.
  egr_Bitmap b = make(egr_BYTE_GRAY, 2, 1, {5, 250});
  EXPECT_EQ(text(b),
            "egr_Bitmap version = 1.00 \n"
            "width =              2\n"
            "height =             1\n"
            "pixel type =         egr_BYTE_GRAY\n"
            "alignment exponent = 2\n"
            "array =              5 250 \n");
  egr_Bitmap rgb = make(egr_LONG_RGB, 2, 2, {1, 2, 0xFFFFFF, 4});
  ByteInStream in(text(rgb));
  egr_Bitmap back;
  back.read(in);
  EXPECT_EQ(back, rgb);
  // Newer data is refused; the bitmap keeps what it held.
  std::string newer = text(b);
  newer.replace(newer.find("1.00"), 4, "1.01");
  EXPECT_NE(errorText([&] {
              ByteInStream bad(newer);
              back.read(bad);
            }).find("1.01"),
            std::string::npos);
  EXPECT_EQ(back, rgb);
  // Too few values: an error, never unset pixels.
  std::string cut = text(rgb);
  cut.resize(cut.size() - 4);
  EXPECT_NE(errorText([&] {
              ByteInStream bad(cut);
              back.read(bad);
            }),
            "no error");
  EXPECT_EQ(back, rgb);
  // No columns but two billion rows: read at once as an empty bitmap,
  // without visiting each empty row.
  std::string tall =
      "egr_Bitmap version = 1.00 \nwidth = 0\nheight = 2147483647\n"
      "pixel type = egr_BYTE_GRAY\nalignment exponent = 4\narray = \n";
  // With width 0 the stride is 0, so the array is empty whatever the height, even at INT32_MAX.
  ByteInStream tallIn(tall);
  back.read(tallIn);
  EXPECT_EQ(back.widthE, 0);
  EXPECT_EQ(back.heightE, INT32_MAX);
  EXPECT_EQ(back.sizeE, 0);
}

TEST_F(BitmapTest, BinaryObjectFormKeepsPadding) {
  for (egr_PixelType t : {egr_BIT_MASK, egr_BYTE_GRAY, egr_SHORT_555_RGB,
                          egr_SHORT_565_RGB, egr_LONG_RGB, egr_LONG_ARGB}) {
    // Exponent 4 gives the egr_LONG_RGB rows real padding: 12 pixel bytes in a stride of 16. At
    // exponent 2 they would have none.
    egr_Bitmap b = make(t, 3, 2, {1, 0, 1, 0, 1, 1}, t == egr_LONG_RGB ? 4 : 2);
    // Alters padding as well as pixels, so equality after reading back shows that the binary form
    // carries the array byte for byte.
    for (int32 i = 0; i < b.sizeE; ++i) b.arrPtrE[i] ^= uint8(i * 37);
    std::string bytes = text(b, esm_IO_BINARY);
    // The fixed part is the version and four int32 fields: 4 + 16 = 20 bytes.
    EXPECT_EQ(bytes.size(), 20u + b.sizeE);
    ByteInStream in(bytes, esm_IO_BINARY);
    egr_Bitmap back;
    back.read(in);
    EXPECT_EQ(back, b) << t;
    // A cut block is refused before anything is allocated or changed.
    ByteInStream cut(bytes.substr(0, bytes.size() - 1), esm_IO_BINARY);
    EXPECT_NE(errorText([&] { back.read(cut); }), "no error");
    EXPECT_EQ(back, b);
  }
  // A stored size far beyond the bytes that follow (1.6 GB, within what a
  // bitmap may hold) costs nothing.
  ByteOutStream out(esm_IO_BINARY);
  egr_Bitmap::version().write(out);
  // 20000 * 20000 * 4 is 1.6 billion bytes, under the 2^31 - 1 limit, so the refusal must come
  // from comparing with the 3 bytes that follow.
  for (int32 v : {20000, 20000, int32(egr_LONG_RGB), 2}) out.write(v);
  ByteInStream huge(out.bytes() + "abc", esm_IO_BINARY);
  egr_Bitmap b;
  EXPECT_NE(errorText([&] { b.read(huge); }).find("unexpected end of data"),
            std::string::npos);
  // A size whose byte count overflows is refused as too large, unread.
  for (int32 height : {2, 1819044972}) {
    ByteOutStream wide(esm_IO_BINARY);
    egr_Bitmap::version().write(wide);
    for (int32 v : {INT32_MAX, height, int32(egr_LONG_ARGB), 5}) wide.write(v);
    ByteInStream in(wide.bytes() + "abc", esm_IO_BINARY);
    EXPECT_NE(errorText([&] { b.read(in); }).find("pixels is too large"),
              std::string::npos)
        << height;
    // The fields were consumed but none of the pixel bytes were.
    EXPECT_EQ(in.rest(), "abc");
  }
}

TEST_F(BitmapTest, ObjectWrapperAndRegistry) {
  egr_BitmapObj obj(make(egr_BYTE_GRAY, 2, 1, {5, 6}));
  EXPECT_EQ(obj.pid().idE, 0x200Au);
  std::string bytes = text(obj);
  // rfind with position 0 can match only at the start, so this is a prefix test for the class
  // header.
  EXPECT_EQ(bytes.rfind("egr_BitmapObj ", 0), 0u);
  ByteInStream in(bytes);
  ebs_ObjectPtr made(in);
  ASSERT_FALSE(made.isNull());
  EXPECT_TRUE(*made == obj);
  egr_BitmapObj other;
  // The cast selects the ebs_Object overload, which checks the class at run time, instead of the
  // direct egr_BitmapObj one.
  other = static_cast<const ebs_Object&>(obj);
  EXPECT_TRUE(other == static_cast<const ebs_Object&>(obj));
  ebs_Object plain;
  // A foreign class compares as unequal without an error, whereas assigning from it throws.
  EXPECT_FALSE(obj == plain);
  EXPECT_EQ(errorText([&] { other = plain; }),
            "ert_Error ebs_Object& egr_BitmapObj::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'ebs_Object&' into "
            "'egr_BitmapObj&'");
  // In an image-file stream it is a plain image file.
  EXPECT_EQ(text(obj, esm_IO_PGM).rfind("P5\n", 0), 0u);

  // Adding or removing a class in the graphics table changes this count.
  EXPECT_EQ(egr_numberOfClasses(), 11);
  EXPECT_EQ(egr_Bitmap().pid().idE, 0x2001u);
  // 8193 is 0x2001, the id of egr_Bitmap itself: it has a class entry but cannot be created by id.
  // 8203, tried next, is 0x200B, one past egr_BitmapObj, and has no entry at all.
  EXPECT_EQ(errorText([] { delete egr_create(8193); }),
            "ert_Error ebs_Object* egr_create( uint32 classIdA ): creation of "
            "class 'egr_Bitmap' is disabled or not implemented");
  EXPECT_EQ(errorText([] { delete egr_create(8203); }),
            "ert_Error ebs_Object* egr_create( uint32 classIdA ): cannot "
            "create class of type number '8203' class is not registred");
}

TEST_F(BitmapTest, GraphicsPointerAndForwardingCalls) {
  ebs_ObjectPtr none;
  egr_GraphicsPtr g(none);
  EXPECT_TRUE(g.isNull());
  kernel_testing::RecordingGraphics* rec = new kernel_testing::RecordingGraphics;
  ebs_ObjectPtr held;
  // rec stays a plain pointer for the checks below, valid while held keeps the object.
  held.adopt(rec);
  g = held;
  EXPECT_EQ(g.ptr(), rec);
  ebs_ObjectPtr bitmap;
  bitmap.adopt(new egr_BitmapObj);
  EXPECT_EQ(errorText([&] { g = bitmap; }),
            "ert_Error egr_GraphicsPtr& egr_GraphicsPtr::operator=( const "
            "ebs_ObjectPtr& objectPtrA ): cannot convert class "
            "'egr_BitmapObj*' to 'egr_Graphics*'");
  // The refused assignment left g on the earlier object, so the calls below still reach it.
  EXPECT_EQ(g.ptr(), rec);
  // The rectangle is given by two corners but recorded as position and size: 11 - 1 = 10 wide and
  // 7 - 2 = 5 high. The source rectangle of the blit turns from 1, 1, 3, 3 into 1 1 2 2 in the
  // same way.
  g->drawRect(ets_IntRect(1, 2, 11, 7));
  egr_Bitmap b = make(egr_BYTE_GRAY, 4, 3, std::vector<uint32>(12, 0));
  g->blit(ets_IntRect(0, 0, 8, 6), b, ets_IntRect(1, 1, 3, 3));
  g->flush();
  EXPECT_EQ(rec->calls, (std::vector<std::string>{
                            "rect 1 2 10 5",
                            "blit 0 0 8 6 <bitmap 4 x 3> 1 1 2 2", "flush"}));
  EXPECT_TRUE(rec->is(ebs_classOf<egr_GRAPHICS_ID>()));
}

}  // namespace
