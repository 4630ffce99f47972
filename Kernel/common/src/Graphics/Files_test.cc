/*
 * Checks how egr_Bitmap is read from and written to BMP, PGM, PPM and TIFF: by round trips, by
 * exact bytes and error texts, and against netpbm programs and libtiff. The tests generate pixels
 * with make, turn a bitmap into bytes with text and parse bytes with readBytes; the peers exchange
 * files through a TempDir. Refusal tests feed damaged input to a bitmap that already holds pixels
 * and then compare it with a freshly made twin, so a failed read must leave its target as it was.
 * The fixture calls egr_init before any of this.
 */
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Graphics/Bitmap.h"
#include "Kernel/common/src/Graphics/BitmapObj.h"
#include "Kernel/common/src/Graphics/ClassRegistry.h"
#include "Kernel/common/src/Graphics/Bytes.h"
#include "Kernel/common/src/Graphics/Tiff.h"
#include "Kernel/common/src/Runtime/Simd.h"
#include "Kernel/common/src/Graphics/TiffPeer_test.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;
using kernel_testing::errorText;
using kernel_testing::readFile;
using kernel_testing::TempDir;
using kernel_testing::text;
using kernel_testing::writeFile;

// The macro must expand to a directory path as a string; the tests append "/" and a name
// themselves.
const std::string kTestData = GRAPHICS_TESTDATA;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { egr_init(); }
};

// Equal arguments give equal pixels, which lets a test rebuild a reference instead of keeping a
// copy. Grey uses the top byte of the product; the other types get a 24-bit value with a zero top
// byte, so an RGB bitmap can survive formats that store three bytes per pixel.
egr_Bitmap make(egr_PixelType typeA, int wA, int hA, uint32 seedA) {
  egr_Bitmap b;
  b.init(typeA, wA, hA, 2);
  // Clears all sizeE bytes, so the padding that no pixel write reaches has a known value too.
  std::memset(b.arrPtrE, 0, b.sizeE);
  for (int y = 0; y < hA; ++y) {
    for (int x = 0; x < wA; ++x) {
      uint32 v = (x * 73 + y * 151 + seedA) * 2654435761u;
      b.pixel(x, y, typeA == egr_BYTE_GRAY ? v >> 24 : v >> 8);
    }
  }
  return b;
}

// The reader chooses the pixel type from the data. Errors pass through to the caller, where
// errorText can catch them.
egr_Bitmap readBytes(const std::string& bytesA, esm_IOType kindA) {
  ByteInStream in(bytesA, kindA);
  egr_Bitmap b;
  b.read(in);
  return b;
}

// The pixels a netpbm program prints for a file, as a bitmap of the same
// type (grey for PGM output, 0x00RRGGBB for PPM).
egr_Bitmap netpbmRead(const std::string& commandA) {
  FILE* pipe = popen(commandA.c_str(), "r");
  // An expectation does not end the function, so the uses of pipe below test for null again.
  EXPECT_NE(pipe, nullptr) << commandA;
  std::string out;
  char buf[4096];
  size_t n;
  while (pipe != nullptr && (n = fread(buf, 1, sizeof(buf), pipe)) > 0) {
    out.append(buf, n);
  }
  if (pipe != nullptr) {
    // pclose returns the exit status of the command, so a peer that rejects the file fails the
    // test even if it printed something.
    EXPECT_EQ(pclose(pipe), 0) << commandA;
  }
  EXPECT_GE(out.size(), 2u) << commandA;
  // The second character of the magic decides: "P5" is grey, and the rest is read as PPM. The size
  // test keeps out[1] within the string.
  return readBytes(out, out.size() > 1 && out[1] == '5' ? esm_IO_PGM
                                                         : esm_IO_PPM);
}

// ---- BMP

TEST_F(FilesTest, BmpWriterSizesPaddingAndPeerReading) {
  TempDir dir;
  egr_Bitmap grey = make(egr_BYTE_GRAY, 3, 2, 1);
  std::string g = text(grey, esm_IO_BMP);
  // 14 + 40 header bytes, 256 palette entries of 4 bytes and two rows padded from 3 to 4 bytes:
  // 1078 + 8 = 1086.
  ASSERT_EQ(g.size(), 1086u);
  EXPECT_EQ(g.substr(0, 2), "BM");
  EXPECT_EQ(g[1078 + 3], 0);  // one padding byte after each 3-byte row
  EXPECT_EQ(static_cast<uint8>(g[1078]), grey.pixel(0, 1));  // bottom row first
  egr_Bitmap rgb = make(egr_LONG_RGB, 3, 2, 2);
  std::string c = text(rgb, esm_IO_BMP);
  // Without a palette the pixels start at 54. Three pixels take 9 bytes, padded to 12, and two
  // rows give 54 + 24 = 78.
  ASSERT_EQ(c.size(), 78u);
  EXPECT_EQ(c.substr(54 + 9, 3), std::string(3, '\0'));
  EXPECT_EQ(readBytes(g, esm_IO_BMP), grey);
  EXPECT_EQ(readBytes(c, esm_IO_BMP), rgb);
  // netpbm reads both to the same pixels.
  writeFile(dir.file("g.bmp"), g);
  writeFile(dir.file("c.bmp"), c);
  egr_Bitmap peerGrey = netpbmRead("bmptopnm " + dir.file("g.bmp") + " 2>/dev/null");
  EXPECT_EQ(peerGrey, grey);
  EXPECT_EQ(netpbmRead("bmptopnm " + dir.file("c.bmp") + " 2>/dev/null"), rgb);
  egr_Bitmap wider = make(egr_LONG_RGB, 9, 2, 7);  // whole words and a tail
  writeFile(dir.file("w.bmp"), text(wider, esm_IO_BMP));
  EXPECT_EQ(netpbmRead("bmptopnm " + dir.file("w.bmp") + " 2>/dev/null"), wider);
  EXPECT_EQ(readBytes(readFile(dir.file("w.bmp")), esm_IO_BMP), wider);
  // The 16- and 32-bit colour types go out as 24-bit.
  egr_Bitmap s = make(egr_SHORT_565_RGB, 5, 3, 3);
  egr_Bitmap wide;
  // The expected picture comes from the bitmap's own conversion to egr_LONG_RGB, since the file
  // can hold no 16-bit pixels to compare with directly.
  wide.import(s, egr_LONG_RGB, 2, false);
  EXPECT_EQ(readBytes(text(s, esm_IO_BMP), esm_IO_BMP), wide);
  EXPECT_EQ(errorText([] { text(make(egr_BIT_MASK, 3, 2, 0), esm_IO_BMP); }),
            "ert_NotImplementedError void egr_Bmp::write( esm_OutStream& outA, "
            "const egr_Bitmap& bitmapA ): pixel type 'egr_BIT_MASK' not yet "
            "implemented");
}

// The 24-bit row packing at every vector level the CPU runs, against the
// byte-by-byte loop it replaces, on random rows of every width up to 100
// (whole vector steps and every tail); then whole files: the same bytes out
// and the same bitmap back at every level.
TEST_F(FilesTest, BgrRowsAgreeWithTheByteLoopAtEveryLevel) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(168);
  // Starts at the portable level and stops at what this CPU supports, because a higher level would
  // run instructions it lacks.
  for (int level = ert_SIMD_PORTABLE; level <= ert_cpuSimdLevel(); ++level) {
    ert_ScopedSimdLevel cap(static_cast<ert_SimdLevel>(level));
    for (int32 w = 0; w <= 100; ++w) {
      // Each buffer has one byte more than the row needs. In the outputs it must still be 0xA5
      // afterwards, so writing past 3 * w or 4 * w bytes is caught, even for width 0.
      std::vector<uint8> pixels(4 * w + 1), bgr(3 * w + 1);
      for (uint8& b : pixels) b = uint8(rng());
      for (uint8& b : bgr) b = uint8(rng());
      std::vector<uint8> packed(3 * w + 1, 0xA5), expectPacked(3 * w + 1, 0xA5);
      std::vector<uint8> unpacked(4 * w + 1, 0xA5), expectUnpacked(4 * w + 1, 0xA5);
      for (int32 x = 0; x < w; ++x) {
        expectPacked[3 * x] = pixels[4 * x];
        expectPacked[3 * x + 1] = pixels[4 * x + 1];
        expectPacked[3 * x + 2] = pixels[4 * x + 2];
        expectUnpacked[4 * x] = bgr[3 * x];
        expectUnpacked[4 * x + 1] = bgr[3 * x + 1];
        expectUnpacked[4 * x + 2] = bgr[3 * x + 2];
        // Packing drops the fourth byte of a pixel, which is random here, and unpacking has to
        // write a zero in its place.
        expectUnpacked[4 * x + 3] = 0;
      }
      egr_packBgr(pixels.data(), w, packed.data());
      egr_unpackBgr(bgr.data(), w, unpacked.data());
      ASSERT_EQ(packed, expectPacked) << "level " << level << " width " << w;
      ASSERT_EQ(unpacked, expectUnpacked) << "level " << level << " width " << w;
    }
  }
  // The widths lie below, at and above 16, with some longer rows. Width 53 also needs padding in
  // the file: 159 bytes become 160.
  for (int w : {1, 15, 16, 17, 53, 640}) {
    egr_Bitmap picture = make(egr_LONG_RGB, w, 7, uint32(w));
    std::string portable;
    {
      ert_ScopedSimdLevel cap(ert_SIMD_PORTABLE);
      portable = text(picture, esm_IO_BMP);
    }
    ASSERT_EQ(readBytes(portable, esm_IO_BMP), picture);
    // Begins one level above the portable one, which supplied the reference bytes.
    for (int level = ert_SIMD_SSE2; level <= ert_cpuSimdLevel(); ++level) {
      ert_ScopedSimdLevel cap(static_cast<ert_SimdLevel>(level));
      EXPECT_EQ(text(picture, esm_IO_BMP), portable) << "level " << level;
      EXPECT_EQ(readBytes(portable, esm_IO_BMP), picture) << "level " << level;
    }
  }
}

TEST_F(FilesTest, BmpFilesOfOtherWritersReadRight) {
  for (const char* name : {"bpp1", "bpp4", "bpp8", "bpp24", "short_palette"}) {
    egr_Bitmap bmp = readBytes(readFile(kTestData + "/" + name + ".bmp"),
                               esm_IO_BMP);
    egr_Bitmap expected =
        readBytes(readFile(kTestData + "/" + name + ".ppm"), esm_IO_PPM);
    // The files with a palette are expected as RGB as well; the palettes that give a grey bitmap
    // are tested separately below.
    EXPECT_EQ(bmp.pixelTypeE, egr_LONG_RGB) << name;
    EXPECT_EQ(bmp, expected) << name;
  }
}

// An 8-bit BMP built byte by byte: 2 x 1 pixels, indices 0 and 1, palette
// entries (blue, green, red) given, colours-used 0 (256 entries).
std::string bmp8(const std::vector<uint32>& paletteA, int colorsUsedA = 0,
                 int gapA = 0) {
  std::vector<uint8> h;
  // Emits the low byte first whatever the byte order of the host, as BMP fields require.
  auto p16 = [&](uint32 v) { h.push_back(uint8(v)); h.push_back(uint8(v >> 8)); };
  auto p32 = [&](uint32 v) { p16(v & 0xFFFF); p16(v >> 16); };
  int entries = colorsUsedA != 0 ? colorsUsedA : 256;
  // With 256 entries and no gap the pixels start at 54 + 1024 = 1078; the file size field adds the
  // 4 bytes of the single row.
  uint32 offset = 54 + 4 * entries + gapA;
  // 19778 is 0x4D42, which comes out as 'B' followed by 'M'.
  p16(19778); p32(offset + 4); p32(0); p32(offset);
  p32(40); p32(2); p32(1); p16(1); p16(8); p32(0); p32(0); p32(0); p32(0);
  p32(colorsUsedA); p32(0);
  // Entries beyond the given palette are black. An entry 0x00102030 is stored as 30 20 10 00, that
  // is blue, green, red and an unused byte.
  for (int i = 0; i < entries; ++i) p32(i < int(paletteA.size()) ? paletteA[i] : 0);
  // Filler between palette and pixels: a reader that ignores the data offset would take 0xEE for
  // an index.
  for (int i = 0; i < gapA; ++i) h.push_back(0xEE);
  // Two index bytes and two bytes of padding to fill the row to 4.
  h.push_back(0); h.push_back(1); h.push_back(0); h.push_back(0);
  return std::string(h.begin(), h.end());
}

TEST_F(FilesTest, BmpPalettesAndTheirGreyRule) {
  std::vector<uint32> unsorted;
  // A grey ramp running backwards, so an index differs from its grey value: index 0 must give 255
  // and index 1 must give 254. Returning raw indices would fail.
  for (uint32 i = 0; i < 256; ++i) unsorted.push_back((255 - i) * 0x010101);
  egr_Bitmap b = readBytes(bmp8(unsorted), esm_IO_BMP);
  EXPECT_EQ(b.pixelTypeE, egr_BYTE_GRAY);
  EXPECT_EQ(b.pixel(0, 0), 255u);
  EXPECT_EQ(b.pixel(1, 0), 254u);
  // No pixel uses entry 7, yet it turns the whole bitmap into RGB: the rule looks at the palette,
  // not at the colours in use.
  unsorted[7] = 0x00010203;  // one entry with red != green
  b = readBytes(bmp8(unsorted), esm_IO_BMP);
  EXPECT_EQ(b.pixelTypeE, egr_LONG_RGB);
  EXPECT_EQ(b.pixel(1, 0), 0xFEFEFEu);
  // Colours-used and the data offset are honoured.
  b = readBytes(bmp8({0x00102030, 0x00405060}, 2, 5), esm_IO_BMP);
  EXPECT_EQ(b.pixel(0, 0), 0x102030u);
  EXPECT_EQ(b.pixel(1, 0), 0x405060u);
}

TEST_F(FilesTest, BmpRefusalsChangeNothing) {
  egr_Bitmap held = make(egr_BYTE_GRAY, 2, 2, 5);
  std::string good = text(make(egr_LONG_RGB, 3, 2, 1), esm_IO_BMP);
  // Each case overwrites a few bytes of a good file at the given offset and names a part of the
  // expected message. The two cases with four bytes set width and height, low byte first, to
  // 0x7FFFFFFF and 0x0FFFFFFF, where the missing data must be reported.
  struct Case {
    int offset;
    std::vector<uint8> bytes;
    const char* text;
  } cases[] = {
      {0, {'X'}, "wrong magic number, file is not bmp type"},
      {14, {41}, "wrong size of info header (41 != 40)"},
      {26, {2}, "more than one color plane (2)"},
      {30, {1}, "compressed bitmaps are not supported"},
      {28, {16}, "egr_Bmp::read24Bit( esm_InStream& inA, egr_Bitmap& bitmapA "
                 "): wrong color depth (16)"},
      {28, {32}, "wrong color depth (32)"},
      {18, {0xFF, 0xFF, 0xFF, 0x7F}, "unexpected end of data"},
      {22, {0xFF, 0xFF, 0xFF, 0x0F}, "unexpected end of data"},
      {10, {0}, "points into the headers"},
  };
  for (const Case& k : cases) {
    std::string bad = good;
    for (size_t i = 0; i < k.bytes.size(); ++i) bad[k.offset + i] = k.bytes[i];
    std::string error = errorText([&] {
      ByteInStream in(bad, esm_IO_BMP);
      held.read(in);
    });
    // rfind with position 0 tests for a prefix, here the class of the error.
    EXPECT_EQ(error.rfind("esm_Error ", 0), 0u) << error;
    EXPECT_NE(error.find(k.text), std::string::npos) << error;
    EXPECT_EQ(held, make(egr_BYTE_GRAY, 2, 2, 5));
  }
  // The cuts leave nothing, part of the file header, a few pixel bytes after the 54 header bytes,
  // and all but the last byte. That last byte is row padding, and its absence must be an error
  // too.
  for (size_t cut : {size_t(0), size_t(10), size_t(60), good.size() - 1}) {
    EXPECT_NE(errorText([&] {
                ByteInStream in(good.substr(0, cut), esm_IO_BMP);
                held.read(in);
              }),
              "no error");
  }
  EXPECT_EQ(held, make(egr_BYTE_GRAY, 2, 2, 5));
  // A negative height stores the rows top-down.
  std::string topDown = good;
  // The height field is at offset 22. The memcpy stores -2 in host byte order, which matches the
  // file on a little-endian machine.
  int32 h = -2;
  std::memcpy(&topDown[22], &h, 4);
  egr_Bitmap flipped = readBytes(topDown, esm_IO_BMP);
  egr_Bitmap upright = readBytes(good, esm_IO_BMP);
  // The same stored rows are now counted from the top, so row 0 of one bitmap is row 1 of the
  // other.
  EXPECT_EQ(flipped.pixel(1, 0), upright.pixel(1, 1));
}

// ---- PGM and PPM

TEST_F(FilesTest, NetpbmHeadersAndPixels) {
  egr_Bitmap grey = make(egr_BYTE_GRAY, 3, 2, 9);
  std::string pgm = text(grey, esm_IO_PGM);
  EXPECT_EQ(pgm.substr(0, 13), "P5\n#\n3 2\n255\n");
  // The rows follow the 13 header bytes without padding, although the bitmap in memory pads 3
  // pixels to 4 bytes.
  EXPECT_EQ(pgm.size(), 13u + 6);
  EXPECT_EQ(readBytes(pgm, esm_IO_PGM), grey);
  egr_Bitmap rgb = make(egr_LONG_RGB, 2, 2, 4);
  std::string ppm = text(rgb, esm_IO_PPM);
  EXPECT_EQ(ppm.substr(0, 13), "P6\n#\n2 2\n255\n");
  // PPM stores red first, and red sits in bits 16 to 23 of the pixel.
  EXPECT_EQ(static_cast<uint8>(ppm[13]), rgb.pixel(0, 0) >> 16);
  EXPECT_EQ(readBytes(ppm, esm_IO_PPM), rgb);
  TempDir dir;
  writeFile(dir.file("x.ppm"), ppm);
  EXPECT_EQ(netpbmRead("ppmtoppm < " + dir.file("x.ppm")), rgb);

  // Comments, "\r\n" and a lower-case magic.
  egr_Bitmap b = readBytes(std::string("p5\n# made by hand\n2 #w\n2\r\n255\r\n") +
                               "\x01\x02\x03\x04",
                           esm_IO_PGM);
  EXPECT_EQ(b.widthE, 2);
  EXPECT_EQ(b.pixel(1, 1), 4u);
  EXPECT_EQ(errorText([] { text(make(egr_LONG_RGB, 1, 1, 0), esm_IO_PGM); }),
            "ert_Error esm_OutStream& egr_Bitmap::write( esm_OutStream& outA "
            ") const: pgm format does not support writing bitmap of pixeltype "
            "'egr_LONG_RGB'");
  egr_Bitmap rgb4 = make(egr_LONG_RGB, 1, 1, 0);
  // Initialised again with exponent 3, because make uses 2, the one alignment the PPM writer
  // accepts.
  rgb4.init(egr_LONG_RGB, 1, 1, 3);
  EXPECT_EQ(errorText([&] { text(rgb4, esm_IO_PPM); }),
            "ert_NotImplementedError esm_OutStream& egr_Ppm::write( "
            "esm_OutStream& outA, const egr_Bitmap& bitmapA ) const: Handling "
            "of alignment exponents != 2 not implemented");
}

TEST_F(FilesTest, NetpbmRefusals) {
  egr_Bitmap held = make(egr_BYTE_GRAY, 2, 2, 5);
  auto read = [&](const std::string& bytesA, esm_IOType kindA) {
    return errorText([&] {
      ByteInStream in(bytesA, kindA);
      held.read(in);
    });
  };
  // The stream kind fits, but the magic names the plain text variant of the format, which is
  // refused.
  EXPECT_EQ(read("P3\n1 1\n255\n1 2 3\n", esm_IO_PPM),
            "ert_NotImplementedError esm_InStream& egr_Bitmap::read( "
            "esm_InStream& inA ): not implemented for io type esm_IO_PPM");
  EXPECT_EQ(read("P2\n1 1\n255\n1\n", esm_IO_PGM),
            "ert_NotImplementedError esm_InStream& egr_Bitmap::read( "
            "esm_InStream& inA ): not implemented for io type esm_IO_PGM");
  const std::string corrupt =
      "ert_NotImplementedError esm_InStream& egr_Pgm::read( esm_InStream& "
      "inA, egr_Bitmap& bitmapA ) const ): Corrupt PGM header";
  // The corrupt headers are a size with a letter in it, a number of 1024 digits, a number too
  // large for 32 bits and a header that ends before the maxval.
  EXPECT_EQ(read("P5 2x2 255\n", esm_IO_PGM), corrupt);
  EXPECT_EQ(read("P5 " + std::string(1024, '1') + " 1 255\n", esm_IO_PGM),
            corrupt);
  EXPECT_EQ(read("P5 99999999999 1 255\n", esm_IO_PGM), corrupt);
  EXPECT_EQ(read("P5 2 2", esm_IO_PGM), corrupt);
  // A maxval that parses but cannot be handled is reported with its value and not as a corrupt
  // header.
  EXPECT_NE(read("P5 2 2 0\n1234", esm_IO_PGM).find("maxval 0"),
            std::string::npos);
  EXPECT_NE(read("P5 2 2 65535\n1234", esm_IO_PGM).find("maxval 65535"),
            std::string::npos);
  EXPECT_EQ(read("P6 2 2x 255\n123", esm_IO_PPM),
            "ert_NotImplementedError esm_InStream& egr_Ppm::read( "
            "esm_InStream& inA, egr_Bitmap& bitmapA ) const ): Corrupt PPM "
            "header");
  // Three bytes are present where 2 x 2 pixels of 3 bytes need 12.
  EXPECT_NE(read("P6 2 2 255\n123", esm_IO_PPM).find("unexpected end of data"),
            std::string::npos);
  // 40000 * 40000 = 1600000000 still fits in 32 bits, so the complaint is about missing data
  // rather than the size.
  EXPECT_NE(read("P5 40000 40000 255\n12", esm_IO_PGM)
                .find("unexpected end of data"),
            std::string::npos);
  EXPECT_EQ(held, make(egr_BYTE_GRAY, 2, 2, 5));
}

// ---- TIFF

std::string u16(int v) { return std::string{char(v), char(v >> 8)}; }
// Low half first, matching the "II" byte order mark used by the hand-made files.
std::string u32(uint32 v) { return u16(v & 0xFFFF) + u16(v >> 16); }
// One directory entry of 12 bytes: 2 for the tag, 2 for the type, 4 for the count and 4 for the
// value. Writing a single 16-bit value as 32 bits works because the low bytes come first.
std::string entry(int tag, int type, uint32 count, uint32 value) {
  return u16(tag) + u16(type) + u32(count) + u32(value);
}

TEST_F(FilesTest, TiffWriterLayout) {
  egr_Bitmap grey = make(egr_BYTE_GRAY, 3, 2, 1);
  std::string g = text(grey, esm_IO_TIFF);
  // 8 header bytes, a 2-byte count, 9 entries of 12 bytes and a 4-byte link to the next directory
  // make 122; 6 pixels without padding follow.
  ASSERT_EQ(g.size(), 122u + 6);
  EXPECT_EQ(g.substr(0, 8), "II" + u16(42) + u32(8));
  EXPECT_EQ(g.substr(8, 2), u16(9));
  EXPECT_EQ(g.substr(10, 12), entry(256, 4, 1, 3));
  // The sixth entry points at the pixels, directly behind the directory.
  EXPECT_EQ(g.substr(10 + 5 * 12, 12), entry(273, 4, 1, 122));
  // The ninth entry holds the length of the whole file, 122 + 6 = 128.
  EXPECT_EQ(g.substr(10 + 8 * 12, 12), entry(37502, 4, 1, 128));
  EXPECT_EQ(g.substr(118, 4), u32(0));
  EXPECT_EQ(readBytes(g, esm_IO_TIFF), grey);
  egr_Bitmap rgb = make(egr_LONG_RGB, 3, 2, 2);
  std::string c = text(rgb, esm_IO_TIFF);
  // Ten entries end at 134. The 18 pixel bytes follow, then 6 bytes for the three sample sizes,
  // 158 in all.
  ASSERT_EQ(c.size(), 140u + 18);
  EXPECT_EQ(c.substr(8, 2), u16(10));
  // Three 16-bit sizes do not fit into the 4-byte value field, so it holds their offset, 134 + 18
  // = 152, behind the pixels.
  EXPECT_EQ(c.substr(10 + 2 * 12, 12), entry(258, 3, 3, 134 + 18));
  EXPECT_EQ(c.substr(10 + 6 * 12, 12), entry(277, 3, 1, 3));
  EXPECT_EQ(c.substr(134 + 18), u16(8) + u16(8) + u16(8));
  EXPECT_EQ(readBytes(c, esm_IO_TIFF), rgb);
  EXPECT_EQ(errorText([] { text(make(egr_LONG_ARGB, 1, 1, 0), esm_IO_TIFF); }),
            "ert_NotImplementedError egr_Tiff::write: pixel type "
            "'egr_LONG_ARGB' not implemented");
  EXPECT_EQ(errorText([&] {
              ByteOutStream out(esm_IO_TIFF);
              grey.writeTiff(out, true);
            }),
            "esm_Error esm_OutStream& egr_Bitmap::writeTiff( esm_OutStream& "
            "outA, bool lzwCmprA ) const:\nCreation of LZW image types is "
            "diabled");
}

// Packs the pixels without row padding, one byte for grey and red, green, blue for other types.
// libtiffRead does the reverse.
tiff_peer::Image toPeer(const egr_Bitmap& bA) {
  tiff_peer::Image image;
  image.width = bA.widthE;
  image.height = bA.heightE;
  image.samples = bA.pixelTypeE == egr_BYTE_GRAY ? 1 : 3;
  for (int y = 0; y < bA.heightE; ++y) {
    for (int x = 0; x < bA.widthE; ++x) {
      uint32 v = bA.pixel(x, y);
      if (image.samples == 1) {
        image.pixels.push_back(uint8(v));
      } else {
        image.pixels.push_back(uint8(v >> 16));
        image.pixels.push_back(uint8(v >> 8));
        image.pixels.push_back(uint8(v));
      }
    }
  }
  return image;
}

egr_Bitmap libtiffRead(const std::string& pathA) {
  tiff_peer::Image image;
  EXPECT_TRUE(tiff_peer::read(pathA, image)) << pathA;
  egr_Bitmap b;
  b.init(image.samples == 1 ? egr_BYTE_GRAY : egr_LONG_RGB, image.width,
         image.height, 2);
  std::memset(b.arrPtrE, 0, b.sizeE);
  const uint8* p = image.pixels.data();
  for (int y = 0; y < image.height; ++y) {
    // p runs on from one row to the next without a skip, because the peer's pixels have no
    // padding.
    for (int x = 0; x < image.width; ++x, p += image.samples) {
      b.pixel(x, y, image.samples == 1 ? p[0]
                                       : uint32(p[0]) << 16 |
                                             uint32(p[1]) << 8 | p[2]);
    }
  }
  return b;
}

void libtiffWrite(const std::string& pathA, const egr_Bitmap& bA,
                  const tiff_peer::Options& oA) {
  tiff_peer::write(pathA, toPeer(bA), oA);
}

TEST_F(FilesTest, TiffWithLibtiff) {
  TempDir dir;
  egr_Bitmap grey = make(egr_BYTE_GRAY, 7, 5, 3);
  egr_Bitmap rgb = make(egr_LONG_RGB, 6, 5, 4);
  // libtiff reads ours.
  writeFile(dir.file("g.tif"), text(grey, esm_IO_TIFF));
  writeFile(dir.file("c.tif"), text(rgb, esm_IO_TIFF));
  EXPECT_EQ(libtiffRead(dir.file("g.tif")), grey);
  EXPECT_EQ(libtiffRead(dir.file("c.tif")), rgb);
  // We read libtiff's: either byte order, one strip or many.
  for (bool bigEndian : {false, true}) {
    // For a picture of 5 rows, two rows per strip leave a last strip with a single row.
    for (int rows : {0, 1, 2}) {
      tiff_peer::Options o;
      o.bigEndian = bigEndian;
      o.rowsPerStrip = rows;
      libtiffWrite(dir.file("p.tif"), grey, o);
      EXPECT_EQ(readBytes(readFile(dir.file("p.tif")), esm_IO_TIFF), grey)
          << bigEndian << rows;
      libtiffWrite(dir.file("p.tif"), rgb, o);
      EXPECT_EQ(readBytes(readFile(dir.file("p.tif")), esm_IO_TIFF), rgb)
          << bigEndian << rows;
    }
  }
  tiff_peer::Options pal;
  // The grey values now serve as palette indices, so the file reads as RGB and a pixel must equal
  // the colour the peer assigned to its index.
  pal.palette = true;
  libtiffWrite(dir.file("pal.tif"), grey, pal);
  egr_Bitmap fromPalette = readBytes(readFile(dir.file("pal.tif")), esm_IO_TIFF);
  ASSERT_EQ(fromPalette.pixelTypeE, egr_LONG_RGB);
  uint32 i = grey.pixel(3, 2);
  EXPECT_EQ(fromPalette.pixel(3, 2), tiff_peer::paletteColour(int(i)));
  // The kernel's file read detects the kind from the name.
  egr_Bitmap fromFile;
  fromFile.read(dir.file("g.tif").c_str());
  EXPECT_EQ(fromFile, grey);
}

TEST_F(FilesTest, TiffRefusals) {
  TempDir dir;
  egr_Bitmap held = make(egr_BYTE_GRAY, 2, 2, 5);
  egr_Bitmap rgb = make(egr_LONG_RGB, 6, 4, 4);
  // All cases read into the same held bitmap, so the single comparison near the end of the test
  // covers them together.
  auto readError = [&](const std::string& bytesA) {
    return errorText([&] {
      ByteInStream in(bytesA, esm_IO_TIFF);
      held.read(in);
    });
  };
  // Each set of options departs from the defaults in one point, so the message can be tied to that
  // point.
  auto peer = [&](tiff_peer::Options oA) {
    libtiffWrite(dir.file("x.tif"), rgb, oA);
    return readFile(dir.file("x.tif"));
  };
  tiff_peer::Options lzw;
  lzw.lzw = true;
  EXPECT_EQ(readError(peer(lzw)),
            "ert_Error egr_Tiff::parseEntry: image is compressed using "
            "compression type 5");
  tiff_peer::Options two;
  two.directories = 2;
  EXPECT_NE(readError(peer(two)).find(
                "stream contains more than one image file directory"),
            std::string::npos);
  tiff_peer::Options zero;
  zero.photometric = 0;
  EXPECT_EQ(readError(peer(zero)),
            "ert_Error egr_Tiff::parseEntry: TIFF photometric interpretation "
            "type (0) not implemented");
  tiff_peer::Options planar;
  planar.planar = true;
  EXPECT_NE(readError(peer(planar)).find("planar configuration 2"),
            std::string::npos);
  // Both inputs stop after the 8 header bytes: the magic has to be refused before the directory is
  // looked for.
  EXPECT_EQ(readError("XX" + u16(42) + u32(8)),
            "ert_Error egr_Tiff::readHeader: wrong magic number, file is not "
            "in TIFF format");
  EXPECT_EQ(readError("II" + u16(43) + u32(8)),
            "ert_Error egr_Tiff::readHeader: wrong magic number, file is not "
            "in TIFF format");

  // Hand-made directories around one grey 2 x 2 strip at offset 8.
  auto file = [](std::vector<std::string> entriesA, uint32 dirA = 12) {
    std::string f = "II" + u16(42) + u32(dirA) + "\x01\x02\x03\x04";
    f += u16(int(entriesA.size()));
    for (const std::string& e : entriesA) f += e;
    return f + u32(0);
  };
  // The order matters to the cases below, which replace or drop entries by index: width, height,
  // bits per sample, photometric type, strip offset, rows per strip.
  std::vector<std::string> base = {
      entry(256, 3, 1, 2), entry(257, 3, 1, 2), entry(258, 3, 1, 8),
      entry(262, 3, 1, 1), entry(273, 4, 1, 8), entry(278, 3, 1, 2)};
  egr_Bitmap ok = readBytes(file(base), esm_IO_TIFF);
  EXPECT_EQ(ok.pixel(1, 1), 4u);
  // Stops before index 5, the rows per strip, so the loop makes no claim about that tag.
  for (int drop = 0; drop < 5; ++drop) {  // each required tag
    std::vector<std::string> less = base;
    less.erase(less.begin() + drop);
    EXPECT_NE(readError(file(less)).find("required tag"), std::string::npos);
  }
  std::vector<std::string> shortStrip = base;
  shortStrip[5] = entry(278, 3, 1, 1);  // one strip of one row for two rows
  EXPECT_NE(readError(file(shortStrip)).find("do not cover"), std::string::npos);
  std::vector<std::string> farStrip = base;
  // The file is 12 + 2 + 72 + 4 = 90 bytes long, so offset 4000 points far behind its end.
  farStrip[4] = entry(273, 4, 1, 4000);
  EXPECT_NE(readError(file(farStrip)).find("unresolvable"), std::string::npos);
  std::vector<std::string> huge = base;
  // 60000 * 60000 = 3600000000 exceeds a signed 32-bit integer. The rows per strip are raised too,
  // so one strip covers the height and the size itself must be refused.
  huge[0] = entry(256, 4, 1, 60000);
  huge[1] = entry(257, 4, 1, 60000);
  huge[5] = entry(278, 4, 1, 60000);
  EXPECT_NE(readError(file(huge)).find("do not fit in the file"),
            std::string::npos);
  std::vector<std::string> noMap = base;
  // Photometric type 3 stands for palette colours, which need a colormap entry that base does not
  // have.
  noMap[3] = entry(262, 3, 1, 3);
  EXPECT_NE(readError(file(noMap)).find("without a colormap"), std::string::npos);
  std::vector<std::string> samples = base;
  // Inserted before tag 278 to keep the tags in ascending order, leaving the sample count as the
  // point at fault.
  samples.insert(samples.begin() + 5, entry(277, 3, 1, 2));
  EXPECT_NE(readError(file(samples)).find("samples per pixel"), std::string::npos);
  // Offset 4 lies inside the 8-byte header and 400 behind the end of the file.
  EXPECT_NE(readError(file(base, 4)).find("directory offset 4"), std::string::npos);
  EXPECT_NE(readError(file(base, 400)).find("directory offset 400"),
            std::string::npos);
  // A stated file length past the end is ignored.
  std::vector<std::string> longer = base;
  longer.push_back(entry(37502, 4, 1, 1000000));
  EXPECT_EQ(readBytes(file(longer), esm_IO_TIFF), ok);
  // Cut anywhere: an error, never a crash or a changed bitmap.
  std::string whole = file(base);
  // Even the longest cut, which loses just the last byte of the link to the next directory, has to
  // fail.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    EXPECT_NE(readError(whole.substr(0, cut)), "no error") << cut;
  }
  EXPECT_EQ(held, make(egr_BYTE_GRAY, 2, 2, 5));
  // A rational is a pair of 32-bit numbers, hence 8 bytes. A type outside the known ones raises an
  // error instead of returning a guessed length.
  EXPECT_EQ(egr_Tiff::getTypeLength(egr_TIFF_RATIONAL), 8);
  EXPECT_EQ(errorText([] { egr_Tiff::getTypeLength(egr_TiffType(13)); }),
            "ert_Error int32 egr_Tiff::getTypeLength( egr_TiffType typeA ): "
            "unhandled data type (13) detected, detected type length may be "
            "wrong");
}

// The fuzz target's seeds are good files of their kinds.
TEST_F(FilesTest, FuzzSeedsRead) {
  // The corpus is a sibling of the test data directory, reached through "..".
  const std::string corpus =
      kTestData + "/../Kernel_common_src_Graphics_read_fuzzer_corpus/";
  struct Seed {
    const char* name;
    esm_IOType kind;
    int width, height;
  } seeds[] = {{"grey.pgm", esm_IO_PGM, 3, 2},  {"grey.tif", esm_IO_TIFF, 3, 2},
               {"rgb_mm.tif", esm_IO_TIFF, 3, 2}, {"bpp8.bmp", esm_IO_BMP, 7, 4},
               {"object.txt", esm_IO_ASCII, 2, 1}, {"object.bin", esm_IO_BINARY, 3, 2}};
  for (const Seed& s : seeds) {
    ByteInStream in(readFile(corpus + s.name), s.kind);
    // An egr_BitmapObj reads all the kinds in the table, among them the ASCII and binary object
    // forms.
    egr_BitmapObj b;
    EXPECT_EQ(errorText([&] { b.read(in); }), "no error") << s.name;
    EXPECT_EQ(b.widthE, s.width) << s.name;
    EXPECT_EQ(b.heightE, s.height) << s.name;
  }
  ByteInStream in(readFile(corpus + "rgb_mm.tif"), esm_IO_TIFF);
  egr_Bitmap mm;
  mm.read(in);
  EXPECT_EQ(mm.pixel(1, 1), 0x0C0D0Eu);  // big-endian file, SHORT sizes
}

// A bitmap of no rows may be very wide: writing it costs no row buffer of
// that width (found by fuzzing).
TEST_F(FilesTest, WideBitmapsWithoutRowsWriteCheaply) {
  egr_Bitmap empty;
  empty.init(egr_LONG_RGB, 352387072, 0, 2);
  // 140 is the RGB layout without pixels: 134 bytes up to the end of the directory and 6 for the
  // sample sizes.
  EXPECT_EQ(text(empty, esm_IO_TIFF).size(), 140u);
  EXPECT_EQ(text(empty, esm_IO_BMP).size(), 54u);
  EXPECT_EQ(text(empty, esm_IO_PPM).size(), 21u);  // the header alone
  // And the other way round: no columns, many rows (found by fuzzing).
  egr_Bitmap tall = readBytes("P6 0 422222222 255\n", esm_IO_PPM);
  EXPECT_EQ(tall.heightE, 422222222);
  EXPECT_EQ(tall.sizeE, 0);
  for (esm_IOType kind : {esm_IO_TIFF, esm_IO_BMP, esm_IO_PPM}) {
    // The limit fails a writer that emits anything per row, since there are 422222222 of them.
    EXPECT_LT(text(tall, kind).size(), 200u) << kind;
  }
}

// ---- Stream kinds

TEST_F(FilesTest, KindsWithoutAFormat) {
  egr_Bitmap b = make(egr_BYTE_GRAY, 1, 1, 0);
  // The kinds are plain numbers that are cast to esm_IOType in the loop. The texts are compared in
  // full, so their uneven spacing and spelling are part of what is checked.
  struct Case {
    int kind;
    const char* write;
    const char* read;
  } cases[] = {
      {4, "esm_Error egr_Bitmap::write( esm_OutStream& outA ) const: "
          "unsupported io type",
       "ert_NotImplementedError esm_InStream& egr_Bitmap::read(  "
       "esm_InStream& inA ): not implemented for given io type"},
      {8, "ert_NotImplementedError esm_OutStream& egr_Bitmap::writeJpg( "
          "esm_OutStream& outA, int32 qualityA ) const: not implemented for "
          "given io type",
       "ert_NotImplementedError esm_InStream& egr_Bitmap::read(  "
       "esm_InStream& inA ): not implemented for given io type"},
      {9, "esm_Error egr_Bitmap::write( esm_OutStream& outA ) const:\n"
          "Creation of LZW image types is diabled",
       "ert_NotImplementedError esm_InStream& egr_Bitmap::read(  "
       "esm_InStream& inA ): not implemented for given io type"},
      {10, "ert_NotImplementedError esm_OutStream& egr_Bitmap::write("
           "esm_OutStream& outA ) const: GIF format is not supported yet ",
       "ert_NotImplementedError esm_InStream& egr_Bitmap::read(  "
       "esm_InStream& inA ): not implemented for GIF format"},
      {13, "esm_Error egr_Bitmap::write( esm_OutStream& outA ) const: "
           "unsupported io type",
       "ert_NotImplementedError esm_InStream& egr_Bitmap::read(  "
       "esm_InStream& inA ): not implemented for given io type"},
      {14, "ert_NotImplementedError esm_OutStream& egr_Bitmap::write("
           "esm_OutStream& outA ) const: PNG format is not supported yet ",
       "ert_NotImplementedError esm_InStream& egr_Bitmap::read( "
       "esm_InStream& inA ): not implemented for PNG format"},
  };
  for (const Case& k : cases) {
    esm_IOType kind = static_cast<esm_IOType>(k.kind);
    EXPECT_EQ(errorText([&] { text(b, kind); }), k.write) << k.kind;
    // The bytes are a valid PGM picture, which shows that the stream's kind decides the outcome
    // and not the content.
    EXPECT_EQ(errorText([&] { readBytes("P5 1 1 255\n\x01", kind); }), k.read)
        << k.kind;
  }
}

}  // namespace
