/*
 * Checks the 8-bit grey image through its stored forms, arithmetic, bitmap and file conversions,
 * typed pointer, painting and copies. Small pictures are built from listed values or a seeded
 * generator, sent through an operation, and compared with hand-computed pixels, exact bytes or
 * exact error texts. The compressed form is also held against a slow encoder written here, so a
 * mistake shared by writer and reader cannot hide behind a good round trip. Failure cases reuse a
 * target image and compare it afterwards, because a refused read must leave it as it was.
 */
#include "Kernel/common/src/Image/ByteImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Graphics/BitmapObj.h"
#include "Kernel/common/src/Image/ComplexImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;
using kernel_testing::text;

class ByteImageTest : public ::testing::Test {
 protected:
  // Runs before every test body, so no image is made before eim_init. It is therefore called
  // repeatedly when several tests run in one process.
  void SetUp() override { eim_init(); }
};

// Fills in raster order and starts again at the front of valuesA when the list runs out, so {7}
// gives a flat image and {lo, hi} alternates. The list must not be empty unless the image is,
// since its size is the divisor. Values outside 0..255 keep their low 8 bits.
eim_ByteImage make(int32 wA, int32 hA, std::vector<int> valuesA) {
  eim_ByteImage image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = static_cast<unsigned char>(valuesA[i % valuesA.size()]);
  }
  return image;
}

// An odd seed gives pixels from 100 to 104, an even one the whole byte range. The same arguments
// give the same image again, which lets a test call this twice instead of keeping a copy.
eim_ByteImage random(int32 wA, int32 hA, unsigned seedA) {
  std::mt19937 gen(seedA);
  eim_ByteImage image(wA, hA, false);
  // Blocks of narrow and of full ranges both.
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = static_cast<unsigned char>(
        seedA % 2 != 0 ? 100 + gen() % 5 : gen() % 256);
  }
  return image;
}

// The result starts with width and height as int16 and the number of code bytes as int32; the
// block codes follow from offset 8. The tests patch damage in at these offsets.
std::string compressed(const eim_ByteImage& imageA) {
  ByteOutStream out(esm_IO_BINARY);
  imageA.writeCompressed(out);
  return out.bytes();
}

// Copies the bytes out because an offset into the string need not be aligned for T. The value is
// taken in the machine's byte order, and the caller must keep offsetA + sizeof(T) within the
// string.
template <class T>
T at(const std::string& bytesA, size_t offsetA) {
  T v;
  std::memcpy(&v, bytesA.data() + offsetA, sizeof(T));
  return v;
}

TEST_F(ByteImageTest, CompressedForm) {
  // Width 5 needs two blocks, one of them a single column wide. A flat block is just its bit count
  // 0 and its minimum 7, so two blocks take 4 bytes and the total is 8 + 4 = 12.
  std::string flat = compressed(make(5, 3, {7}));
  ASSERT_EQ(flat.size(), 12u);
  EXPECT_EQ(at<int16>(flat, 0), 5);
  EXPECT_EQ(at<int16>(flat, 2), 3);
  EXPECT_EQ(at<int32>(flat, 4), 4);
  EXPECT_EQ(flat.substr(8), std::string("\0\x07\0\x07", 4));
  // A 4 x 4 block of 10s and 13s: 2 bits a pixel, 4 code bytes.
  std::string two = compressed(make(4, 4, {10, 13, 13, 10}));
  EXPECT_EQ(at<int32>(two, 4), 6);
  EXPECT_EQ(uint8(two[8]), 2);
  EXPECT_EQ(uint8(two[9]), 10);
  EXPECT_EQ(uint8(two[10]), 0x3C);  // 00 11 11 00
  // The bit count is the smallest that holds hi - lo: 128 needs 8 bits while 127 fits in 7, and
  // 5..6 needs 1 although its values are larger. Sixteen pixels of n bits fill exactly 2n bytes,
  // after the two bytes for count and minimum.
  struct Range {
    int lo, hi, bits;
  } ranges[] = {{0, 255, 8}, {0, 128, 8}, {0, 127, 7}, {5, 6, 1}};
  for (const Range& r : ranges) {
    std::string block = compressed(make(4, 4, {r.lo, r.hi}));
    EXPECT_EQ(uint8(block[8]), r.bits);
    EXPECT_EQ(at<int32>(block, 4), 2 + 2 * r.bits);
  }
  // The sizes cover a lone pixel, one exact block, partial blocks at the right and bottom edges,
  // and an empty image.
  for (auto size : {std::make_pair(1, 1), std::make_pair(4, 4),
                    std::make_pair(5, 3), std::make_pair(9, 7),
                    std::make_pair(0, 0)}) {
    for (unsigned seed : {1u, 2u}) {
      eim_ByteImage image = random(size.first, size.second, seed);
      ByteInStream in(compressed(image), esm_IO_BINARY);
      eim_ByteImage back;
      back.readCompressed(in);
      EXPECT_TRUE(back == image) << size.first << "x" << size.second;
    }
  }
}

// The compressed form's block codes as first written, one pixel and one
// bit window at a time: the oracle of the whole-block paths.
std::string plainBlockCodes(const eim_ByteImage& imageA) {
  // Must stay independent of the image's own encoder; calling into it here would make the
  // comparison prove nothing.
  const int32 w = imageA.width(), h = imageA.height();
  const unsigned char* p = imageA.pixels();
  std::string out;
  for (int32 by = 0; by < h; by += 4) {
    const int32 rows = std::min(4, h - by);
    for (int32 bx = 0; bx < w; bx += 4) {
      const int32 cols = std::min(4, w - bx);
      unsigned char lo = 255, hi = 0;
      for (int32 y = 0; y < rows; ++y) {
        for (int32 x = 0; x < cols; ++x) {
          lo = std::min(lo, p[(by + y) * w + bx + x]);
          hi = std::max(hi, p[(by + y) * w + bx + x]);
        }
      }
      // Counts up until the block's spread shifts away to 0. For 10 and 13 the spread 3 gives 3,
      // 1, 0, so n is 2.
      int32 n = 0;
      while ((hi - lo) >> n) ++n;
      out += char(n);
      out += char(lo);
      // A flat block has no pixel codes; its minimum already says everything.
      if (n == 0) continue;
      uint32 window = 0;
      int32 bits = 0;
      for (int32 y = 0; y < rows; ++y) {
        for (int32 x = 0; x < cols; ++x) {
          // Codes enter at the low end, so the first pixel ends up in the highest bits of the
          // first byte. At most 7 bits wait from before and at most 8 are added, so the unwritten
          // bits fit easily; older ones already written may shift out at the top.
          window = window << n | uint32(p[(by + y) * w + bx + x] - lo);
          bits += n;
          while (bits >= 8) {
            bits -= 8;
            out += char(uint8(window >> bits));
          }
        }
      }
      // Each block ends on a byte boundary, padded with zero bits on the right. Three pixels of 3
      // bits make 9 bits: one full byte, then one bit moved up by 7. Whole 4 x 4 blocks never get
      // here with bits left, as 16n is a multiple of 8.
      if (bits > 0) out += char(uint8(window << (8 - bits)));
    }
  }
  return out;
}

// Random images of every block range, whole and partial blocks: the same
// codes as the plain loop, and the same pixels back.
TEST_F(ByteImageTest, CompressedBlocksMatchThePlainLoop) {
  std::mt19937 gen(168);
  for (int trial = 0; trial < 40; ++trial) {
    // Either side can come out as 0, so empty images are among the trials.
    const int32 w = int32(gen() % 40), h = int32(gen() % 30);
    eim_ByteImage image(w, h, false);
    for (int32 by = 0; by < h; by += 4) {
      for (int32 bx = 0; bx < w; bx += 4) {
        // The pixels lie in base .. base + range - 1, which stays within 255 for any range above
        // 0. With range 0 the block is flat; base may then be 256, which the cast turns into 0.
        const int range = int(gen() % 257), base = int(gen() % (257 - range));
        for (int32 y = by; y < std::min(h, by + 4); ++y) {
          for (int32 x = bx; x < std::min(w, bx + 4); ++x) {
            image.pixels()[y * w + x] =
                static_cast<unsigned char>(base + (range == 0 ? 0 : gen() % range));
          }
        }
      }
    }
    const std::string bytes = compressed(image);
    const std::string codes = plainBlockCodes(image);
    // The stored count is checked before the codes, so a wrong length is reported as such and not
    // as a difference in the bytes.
    ASSERT_EQ(at<int32>(bytes, 4), int32(codes.size()));
    ASSERT_EQ(bytes.substr(8), codes) << w << "x" << h;
    ByteInStream in(bytes, esm_IO_BINARY);
    eim_ByteImage back;
    back.readCompressed(in);
    EXPECT_TRUE(back == image) << w << "x" << h;
  }
}

TEST_F(ByteImageTest, DamagedCompressedDataChangesNothing) {
  eim_ByteImage image = random(9, 7, 2);
  std::string good = compressed(image);
  // One target serves all the damaged streams, so the comparison at the end covers every failed
  // read.
  eim_ByteImage held = make(2, 2, {1, 2, 3, 4});
  auto readError = [&](const std::string& bytesA) {
    return errorText([&] {
      ByteInStream in(bytesA, esm_IO_BINARY);
      held.readCompressed(in);
    });
  };
  std::string shortN = good;
  // Both the count and the stream are shortened by 3 bytes. They still agree with each other, so
  // the error has to come from decoding the last block and not from the stream running out.
  int32 n = at<int32>(good, 4) - 3;
  std::memcpy(&shortN[4], &n, 4);
  EXPECT_NE(readError(shortN.substr(0, 8 + n)).find("end inside a block"),
            std::string::npos);
  std::string negative = good;
  int16 w = -9;
  std::memcpy(&negative[0], &w, 2);
  EXPECT_NE(readError(negative).find("invalid image size"), std::string::npos);
  std::string huge = good;
  int32 big = 0x7fffffff;
  // Here the count alone is wrong: it promises far more bytes than the stream has.
  std::memcpy(&huge[4], &big, 4);
  EXPECT_NE(readError(huge).find("unexpected end of data"), std::string::npos);
  // A large image declared over a few block bytes is refused before it is
  // allocated.
  std::string large = good;
  // 32767 x 32767 is about a billion pixels. Even if all were flat, its 8192 x 8192 blocks would
  // need 2 bytes each, far more than the declared count, so the sizes can be refused from the
  // header alone.
  int16 side = 32767;
  std::memcpy(&large[0], &side, 2);
  std::memcpy(&large[2], &side, 2);
  EXPECT_NE(readError(large).find("cannot hold"), std::string::npos);
  std::string wide = good;
  // Offset 8 is the first block's bit count; a byte pixel never needs more than 8.
  wide[8] = 9;  // nine bits a pixel
  EXPECT_NE(readError(wide).find("9 bits"), std::string::npos);
  EXPECT_TRUE(held == make(2, 2, {1, 2, 3, 4}));
}

TEST_F(ByteImageTest, TextForm) {
  eim_ByteImage image = make(2, 1, {0, 255});
  EXPECT_EQ(text(image),
            "eim_ByteImage eim_ByteImage version = 1.01\n"
            "compression type = eim_4x4_PATCH\n"
            "width = 2\n"
            "height = 1\n"
            "0 255 \n");
  eim_ByteImage back;
  // Set to the other type first, so that the check below shows the type came from the stream and
  // was not simply the default.
  back.compressionTypeE = eim_UNCOMPRESSED;
  ByteInStream in(text(random(5, 3, 2)));
  back.read(in);
  EXPECT_TRUE(back == random(5, 3, 2));
  EXPECT_EQ(back.compressionTypeE, eim_4x4_PATCH);
  // Values are read as int16 and keep their low 8 bits.
  ByteInStream wide(
      "eim_ByteImage eim_ByteImage version = 1.00\nwidth = 2\nheight = 1\n"
      "-1 257\n");
  // The 1.00 text has no compression type line and is still accepted. -1 becomes 255 and 257
  // becomes 1.
  back.read(wide);
  EXPECT_TRUE(back == make(2, 1, {255, 1}));
  // Newer data, a cut pixel list, a negative or too large size: errors, and
  // the image stays as it was.
  eim_ByteImage held = make(1, 1, {42});
  // The sizes fail in different ways: 100000 x 100000 is 10^10 pixels, beyond int32; 2^32 x 2^32
  // is 2^64, which a 64-bit product would see as 0; and the twenty-digit width does not fit 64
  // bits at all.
  for (const char* bad :
       {"eim_ByteImage eim_ByteImage version = 1.02\n",
        "eim_ByteImage eim_ByteImage version = 1.01\ncompression type = "
        "eim_4x4_PATCH\nwidth = 2\nheight = 1\n3 \n",
        "eim_ByteImage eim_ByteImage version = 1.01\ncompression type = "
        "eim_4x4_PATCH\nwidth = -2\nheight = 1\n3 4\n",
        "eim_ByteImage eim_ByteImage version = 1.01\ncompression type = "
        "eim_4x4_PATCH\nwidth = 100000\nheight = 100000\n3 4\n",
        // Sides whose product wraps to 0 in 64 bits.
        "eim_ByteImage eim_ByteImage version = 1.01\ncompression type = "
        "eim_4x4_PATCH\nwidth = 4294967296\nheight = 4294967296\n3 4\n",
        "eim_ByteImage eim_ByteImage version = 1.01\ncompression type = "
        "eim_4x4_PATCH\nwidth = 99999999999999999999\nheight = 1\n3 4\n",
        "eim_ByteImage eim_ByteImage version = 1.01\ncompression type = "
        "eim_8x8_PATCH\nwidth = 1\nheight = 1\n3\n"}) {
    // Any error will do here; the wording is not pinned, unlike in the tests that compare whole
    // texts.
    EXPECT_NE(errorText([&] {
                ByteInStream in(bad);
                held.read(in);
              }),
              "no error")
        << bad;
    EXPECT_TRUE(held == make(1, 1, {42}));
  }
}

TEST_F(ByteImageTest, BinaryForms) {
  eim_ByteImage image = random(9, 7, 2);
  for (eim_CompressionType type : {eim_UNCOMPRESSED, eim_4x4_PATCH}) {
    image.compressionTypeE = type;
    std::string bytes = text(image, esm_IO_BINARY);
    // In this binary object form the byte at offset 10 is the compression type, stored as the
    // enum's number.
    EXPECT_EQ(uint8(bytes[10]), type);
    eim_ByteImage back;
    ByteInStream in(bytes, esm_IO_BINARY);
    back.read(in);
    EXPECT_TRUE(back == image);
    EXPECT_EQ(back.compressionTypeE, type);
  }
  // A side beyond the compressed form's int16 is stored uncompressed.
  eim_ByteImage wide(40000, 1, false);
  wide.init(3);
  std::string bytes = text(wide, esm_IO_BINARY);
  EXPECT_EQ(uint8(bytes[10]), eim_UNCOMPRESSED);
  eim_ByteImage back;
  ByteInStream in(bytes, esm_IO_BINARY);
  back.read(in);
  EXPECT_TRUE(back == wide);
  // A compression type of no name.
  image.compressionTypeE = static_cast<eim_CompressionType>(3);
  EXPECT_EQ(errorText([&] { text(image, esm_IO_BINARY); }),
            "ert_Error ebs_String& operator<<( ebs_String& stringA, "
            "eim_CompressionType compressionTypeA ): undefined compression "
            "type");
  eim_ByteImage one;
  // The round trips elsewhere leave the field at its default. With eim_UNCOMPRESSED in it, a
  // direct call to readCompressed is refused and the message names the type.
  one.compressionTypeE = eim_UNCOMPRESSED;
  ByteInStream legacy(std::string("\x02\x00", 2), esm_IO_BINARY);
  EXPECT_EQ(errorText([&] { one.readCompressed(legacy); }),
            "ert_Error esm_InStream& eim_ByteImage::readCompressed( "
            "esm_InStream& inA ): unsupported compression type "
            "'eim_UNCOMPRESSED'");
}

TEST_F(ByteImageTest, Arithmetic) {
  eim_ByteImage p = make(2, 1, {250, 200});
  p += static_cast<unsigned char>(10);
  // 250 + 10 = 260, which wraps to 4.
  EXPECT_TRUE(p == make(2, 1, {4, 210}));
  eim_ByteImage q = make(2, 1, {200, 3});
  q *= 1.5f;
  // 200 * 1.5 = 300 wraps to 44, and 4.5 is cut to 4, not rounded.
  EXPECT_TRUE(q == make(2, 1, {44, 4}));
  EXPECT_TRUE(make(1, 1, {9}) * 1e10f == make(1, 1, {0}));  // beyond int32
  eim_ByteImage a = make(2, 1, {250, 3}), b = make(2, 1, {10, 5});
  // With a = {250, 3} and b = {10, 5}: the sums are 260 and 8, so 4 and 8; the differences 240 and
  // -2, so 240 and 254; the products 2500 and 15, where 2500 - 9 * 256 = 196.
  EXPECT_TRUE(a + b == make(2, 1, {4, 8}));
  EXPECT_TRUE(a - b == make(2, 1, {240, 254}));
  EXPECT_TRUE(a * b == make(2, 1, {196, 15}));
  a -= b;
  EXPECT_TRUE(a == make(2, 1, {240, 254}));
  eim_ByteImage small(1, 1, false);
  EXPECT_EQ(errorText([&] { a += small; }),
            "ert_RangeError eim_Image& eim_ByteImage::operator+=( const "
            "eim_Image& imageA ): sizes do not fit");
  EXPECT_EQ(errorText([&] { a * small; }),
            "ert_RangeError eim_ByteImage eim_ByteImage::operator*( const "
            "eim_Image& imageA ) const: sizes do not fit");
  // The refused += must not have touched any pixel of its left side.
  EXPECT_TRUE(a == make(2, 1, {240, 254}));

  // Collects the warnings from here on; the comparison below expects exactly these three, in call
  // order.
  kernel_testing::WarningCollector warnings;
  eim_ByteImage empty;
  EXPECT_EQ(empty.max(), 0);
  EXPECT_EQ(empty.min(), 0);
  unsigned char lo = 7, hi = 8;
  empty.range(lo, hi);
  EXPECT_EQ(lo, 7);
  EXPECT_EQ(warnings.texts, (std::vector<std::string>{
                                "max: image is empty", "min: image is empty",
                                "range: image is empty"}));
  make(3, 1, {5, 1, 9}).range(lo, hi);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 9);
}

TEST_F(ByteImageTest, Bitmaps) {
  // Each row puts one pixel in a given format and names the grey expected. The alpha 0x7F has no
  // influence on the blue pixel's 29, a set mask bit becomes 255, and 5- and 6-bit channels are
  // widened with zero low bits, so 31 becomes 248 and 63 becomes 252.
  struct Row {
    egr_PixelType type;
    uint32 pixel;
    int grey;
  } rows[] = {{egr_LONG_RGB, 0x00FF0000, 76},
              {egr_LONG_ARGB, 0x7F0000FF, 29},
              {egr_BIT_MASK, 1, 255},
              {egr_SHORT_565_RGB, 0xFFFF, egr_gray(248, 252, 248)},
              {egr_SHORT_555_RGB, 0x7C00, egr_gray(248, 0, 0)},
              {egr_BYTE_GRAY, 77, 77}};
  for (const Row& r : rows) {
    egr_Bitmap bitmap;
    bitmap.init(r.type, 2, 1, 2);
    // Pixel 0 is never set, so it must be cleared for the expected 0 to hold.
    bitmap.clearPixels();
    bitmap.pixel(1, 0, r.pixel);
    eim_ByteImage image;
    image = bitmap;
    EXPECT_TRUE(image == make(2, 1, {0, r.grey})) << r.type;
  }
  // Grey 128 in each format. In 5 bits it is 16 and in 6 bits 32, so 565 gives 16 << 11 | 32 << 5
  // | 16 = 0x8410 and 555 gives 0x4210. The ARGB form gets full alpha, and the mask bit is set.
  struct Out {
    egr_PixelType type;
    uint32 pixel;
  } outs[] = {{egr_LONG_ARGB, 0xFF808080},   {egr_LONG_RGB, 0x808080},
              {egr_SHORT_565_RGB, 0x8410},   {egr_SHORT_555_RGB, 0x4210},
              {egr_BYTE_GRAY, 128},          {egr_BIT_MASK, 1}};
  for (const Out& o : outs) {
    egr_Bitmap bitmap;
    // Starts at 1 x 1 on purpose: convertTo must keep the pixel type but take the image's size, 3
    // x 2.
    bitmap.init(o.type, 1, 1, 2);
    make(3, 2, {128}).convertTo(bitmap);
    EXPECT_EQ(bitmap.widthE, 3);
    EXPECT_EQ(bitmap.pixel(2, 1), o.pixel) << o.type;
  }
  // An image object converts from a bitmap object.
  egr_BitmapObj object;
  object.init(egr_LONG_RGB, 1, 1, 2);
  object.pixel(0, 0, 0x00FF0000);
  eim_ByteImage image(object);
  EXPECT_TRUE(image == make(1, 1, {76}));
  ebs_FloatArr floats;
  // The cast selects the assignment from a general object, which decides by the object's actual
  // class at run time.
  EXPECT_EQ(errorText([&] { image = static_cast<const ebs_Object&>(floats); }),
            "ert_Error ebs_Object& eim_ByteImage::operator=( const ebs_Object& "
            "objectA ):\ncannot convert ebs_FloatArr into eim_ByteImage");
}

TEST_F(ByteImageTest, ImageFilesAndTheirKinds) {
  eim_ByteImage image = random(5, 3, 2);
  // PGM through the bitmap; a peer reads it back to the same pixels.
  std::string pgm = text(image, esm_IO_PGM);
  EXPECT_EQ(pgm.substr(0, 5), "P5\n#\n");
  kernel_testing::TempDir dir;
  kernel_testing::writeFile(dir.file("x.pgm"), pgm);
  // Needs Netpbm's pgmtopgm on the path. If it is absent the shell exits with a nonzero status,
  // which the pclose check reports.
  FILE* pipe = popen(("pgmtopgm < " + dir.file("x.pgm")).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string peer;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) peer.append(buf, n);
  // Called after the output has been read to its end; pclose then waits for the tool and returns
  // its status.
  EXPECT_EQ(pclose(pipe), 0);
  eim_ByteImage back;
  ByteInStream fromPeer(peer, esm_IO_PGM);
  back.read(fromPeer);
  EXPECT_TRUE(back == image);
  // A BMP through the typed pointer; the untyped pointer refuses files.
  kernel_testing::writeFile(dir.file("x.bmp"), text(image, esm_IO_BMP));
  // The typed pointer already holds a byte image, so a file that carries no class name can be read
  // into it. An untyped one cannot tell which class to make.
  eim_ByteImagePtr typed;
  typed.load(dir.file("x.bmp").c_str());
  EXPECT_TRUE(*typed == image);
  eim_ImagePtr untyped;
  EXPECT_EQ(errorText([&] { untyped.load(dir.file("x.bmp").c_str()); }),
            "ert_Error esm_InStream& eim_ImagePtr::load( esm_InStream& inA ): "
            "unsupported file format");
  // The PPM kind: written as the object form, read back as one; a real P6
  // file is read as colour turned grey.
  std::string object = text(image, esm_IO_PPM);
  EXPECT_EQ(object.substr(0, 2), std::string("\0\x10", 2));  // class header
  ByteInStream ppmObject(object, esm_IO_PPM);
  back.read(ppmObject);
  EXPECT_TRUE(back == image);
  // The explicit length of 14 is needed because the pixel's green and blue bytes are zero and
  // would end a plain C string early.
  ByteInStream p6(std::string("P6\n1 1\n255\n\xFF\x00\x00", 14), esm_IO_PPM);
  back.read(p6);
  EXPECT_TRUE(back == make(1, 1, {76}));
}

TEST_F(ByteImageTest, TypedPointerAndPaint) {
  eim_ByteImagePtr p;
  ASSERT_FALSE(p.isNull());
  eim_ByteImage* first = p.ptr();
  ebs_FloatArr* floats = new ebs_FloatArr;
  ebs_ObjectPtr keep;
  // keep holds the array from here on, so floats stays valid through the refused assignment and is
  // released when the test ends.
  keep.adopt(floats);
  EXPECT_EQ(errorText([&] { p = floats; }),
            "ert_Error eim_ByteImagePtr& eim_ByteImagePtr::operator=( "
            "ebs_Object* byteImageCPtrA ): referenced object 'ebs_FloatArr' "
            "is not eim_ByteImage");
  // A refused assignment leaves the former image in place, at the same address.
  EXPECT_EQ(p.ptr(), first);
  p = static_cast<ebs_Object*>(nullptr);
  EXPECT_TRUE(p.isNull());
  // On a null pointer, free() puts a fresh image in place, so the load below starts from an
  // object.
  p.free();
  EXPECT_FALSE(p.isNull());
  ByteInStream cut("eim_ByteImage eim_ByteImage version = 1.01\n");
  eim_ByteImage* before = p.ptr();
  EXPECT_NE(errorText([&] { p.load(cut); }), "no error");
  // The address is compared, not the pixels: the failed load must not have swapped in another
  // object.
  EXPECT_EQ(p.ptr(), before);

  kernel_testing::RecordingGraphics g;
  make(4, 3, {1}).paint(g, 10, 20);
  eim_ByteImage().paint(g, 0, 0);  // an empty image paints nothing
  EXPECT_EQ(g.calls,
            std::vector<std::string>{"blit 10 20 4 3 <bitmap 4 x 3> 0 0 4 3"});
}

// The fuzz target's seeds are good stored images.
TEST_F(ByteImageTest, FuzzSeedsRead) {
  // IMAGE_SOURCE_DIR has to be defined by the build as a string literal.
  const std::string corpus = std::string(IMAGE_SOURCE_DIR) +
                             "/Kernel_common_src_Image_read_fuzzer_corpus/";
  struct Seed {
    const char* name;
    esm_IOType kind;
    int32 width;
  } seeds[] = {{"byte_image.txt", esm_IO_ASCII, 3},
               {"byte_image_raw.bin", esm_IO_BINARY, 3},
               {"byte_image_4x4.bin", esm_IO_BINARY, 5},
               {"byte_image_bits.bin", esm_IO_BINARY, 4},
               {"grey.pgm", esm_IO_PGM, 3},
               {"bpp8.bmp", esm_IO_BMP, 7}};
  for (const Seed& s : seeds) {
    // The kind must match the file, since read() picks the format from the stream's kind.
    ByteInStream in(kernel_testing::readFile(corpus + s.name), s.kind);
    eim_ByteImage image;
    EXPECT_EQ(errorText([&] { image.read(in); }), "no error") << s.name;
    EXPECT_EQ(image.width(), s.width) << s.name;
  }
}

}  // namespace

namespace {

// The scalar copy of a complex-valued image: the image takes the source's
// size before the conversion type and then the source's kind are tested.
TEST_F(ByteImageTest, ScalarCopyOfComplexValuedImage) {
  eim_ComplexImage c(2, 1, false);
  c.pixels()[0] = ebs_Complex(3, 4);
  c.pixels()[1] = ebs_Complex(-1.5f, 300);
  // Starts at 1 x 1 so that taking over the source's 2 x 1 can be seen.
  eim_ByteImage b = make(1, 1, {9});
  b.copy(ebs_MAGNITUDE, c);
  ASSERT_EQ(b.width(), 2);
  // The magnitude of 3 + 4i is 5.
  EXPECT_EQ(b.pixels()[0], 5);
  b.copy(ebs_IMAG_PART, c);
  EXPECT_EQ(b.pixels()[1], 300 % 256);
  b.copy(ebs_REAL_PART, c);
  EXPECT_EQ(b.pixels()[1], 255);  // -1.5 truncated to -1, modulo 256

  const std::string sig =
      "ert_Error void eim_ByteImage::copy( ebs_CmplConvType typeA, const "
      "eim_Image& imageA ): ";
  struct Case {
    const char* what;
    const eim_Image* source;
    int type;
    std::string text;
  };
  // Its pixels stay unset; the copy is refused before their values could matter.
  eim_IntImage ints(3, 2, false);
  // Type 7 and type 0 are not conversion types, while 1 is. The middle case is wrong in both
  // respects and gets the type's message, which fixes the order of the two tests.
  const Case cases[] = {
      {"bad type, complex source", &c, 7, sig + "conversion type not supported"},
      {"bad type, int source", &ints, 0, sig + "conversion type not supported"},
      {"good type, int source", &ints, 1,
       sig + "this copy function is only allowed for comlex and absPhase "
             "image arguments"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    eim_ByteImage target = make(1, 1, {9});
    EXPECT_EQ(errorText([&] {
                target.copy(static_cast<ebs_CmplConvType>(k.type), *k.source);
              }),
              k.text);
    // Despite the error the target has already been resized, unlike after a failed read, so its
    // former pixels are lost.
    EXPECT_EQ(target.width(), k.source->width());
    EXPECT_EQ(target.height(), k.source->height());
  }

  kernel_testing::WarningCollector warnings;
  eim_ByteImage untouched = make(1, 1, {9});
  // An empty source returns before the resize, so here the target keeps both size and pixels.
  untouched.copy(ebs_REAL_PART, eim_ComplexImage());
  EXPECT_EQ(untouched.width(), 1);
  EXPECT_EQ(untouched.pixels()[0], 9);
  EXPECT_EQ(warnings.texts,
            (std::vector<std::string>{
                "void eim_ByteImage::copy( ebs_CmplConvType typeA, const "
                "eim_Image& imageA ): source image is empty"}));
}

TEST_F(ByteImageTest, SectionCopiesRefuseBadSectionsAndThemselves) {
  eim_ByteImage image(3, 2, false);
  const std::string sig =
      "void eim_ByteImage::copy( const eim_Imag"
      "e& imageA, const ets_IntRect& sectionA )";
  EXPECT_EQ(errorText([&] { image.copy(image, ets_IntRect(0, 0, 1, 1)); }),
            "ert_Error " + sig + ": destination and source is the same image");
  eim_ByteImage other(3, 2, false);
  // The rectangle is given by its corners, (3, 0) and (1, 2), so the width is 1 - 3 = -2 and the
  // height 2.
  EXPECT_EQ(errorText([&] { other.copy(image, ets_IntRect(3, 0, 1, 2)); }),
            "ert_RangeError " + sig + ": invalid section of -2 x 2 pixels");
  // The section is checked before the target is resized.
  EXPECT_EQ(other.width(), 3);
}

}  // namespace
