// Bit-image cues: local-mean binarisation, patches at bit offsets, errors
// and searches, and the stored form.
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/BinaryCue/BitImgCue.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class BitImgTest : public ::testing::Test {
 protected:
  void SetUp() override { vfh_init(); }
};

eim_ByteImage randomImage(int32 wA, int32 hA, uint32 seedA) {
  std::mt19937 random(seedA);
  eim_ByteImage im(wA, hA, false);
  for (int32 i = 0; i < wA * hA; ++i) im.pixels()[i] = static_cast<uint8>(random());
  return im;
}

bool bit(const vfh_BitImgCue& cueA, int32 xA, int32 yA) {
  return ((cueA.row(yA)[xA >> 5] >> (xA & 31)) & 1u) != 0;
}

// The cue of a random image, filter radius 2.
vfh_BitImgCue randomCue(int32 wA, int32 hA, uint32 seedA) {
  vfh_BitImgCue cue;
  cue.create(randomImage(wA, hA, seedA), 2);
  return cue;
}

TEST_F(BitImgTest, CreateEqualsTheWindowSum) {
  for (int32 r = 0; r <= 3; ++r) {
    for (int32 w : {1, 7, 33, 65}) {
      const int32 h = 9 + r;
      const eim_ByteImage im = randomImage(w, h, static_cast<uint32>(w * 10 + r));
      vfh_BitImgCue cue;
      cue.create(im, r);
      ASSERT_EQ(cue.widthE, w);
      ASSERT_EQ(cue.words(), (w + 31) / 32);
      ASSERT_EQ(cue.height(), h);
      for (int32 y = 0; y < h; ++y) {
        for (int32 x = 0; x < 32 * cue.words(); ++x) {
          bool expected = false;
          if (x < w) {
            int64 sum = 0;
            for (int32 dy = -r; dy <= r; ++dy) {
              for (int32 dx = -r; dx <= r; ++dx) {
                if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h) {
                  sum += im.pixels()[(y + dy) * w + x + dx];
                }
              }
            }
            expected = im.pixels()[y * w + x] * (2 * r + 1) * (2 * r + 1) > sum;
          }
          ASSERT_EQ(bit(cue, x, y), expected) << "r " << r << " w " << w << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(BitImgTest, UniformImagesAndRadii) {
  eim_ByteImage flat(40, 20, false);
  flat.init(90);
  vfh_BitImgCue cue;
  for (int32 r : {0, 1, 3}) {
    cue.create(flat, r);
    for (int32 y = 0; y < 20; ++y) {
      for (int32 x = 0; x < 40; ++x) {
        const bool nearBorder = x < r || y < r || x >= 40 - r || y >= 20 - r;
        ASSERT_EQ(bit(cue, x, y), nearBorder) << r << " at " << x << "," << y;
      }
    }
  }
  // A radius far beyond the image sets every non-zero pixel.
  cue.create(randomImage(5, 4, 3), 2000000000);
  EXPECT_EQ(cue.row(0)[0] & 0x1Fu, 0x1Fu);
  // A negative radius is refused with the cue unchanged.
  const std::string before = text(cue);
  EXPECT_EQ(errorText([&] { cue.create(flat, -1); }),
            "ert_Error void vfh_BitImgCue::create( const eim_ByteImage& imageA, int32 radiusA ):\n"
            "radiusA = -1 is negative");
  EXPECT_EQ(text(cue), before);
}

TEST_F(BitImgTest, ExportIt) {
  const eim_ByteImage im = randomImage(33, 5, 4);
  vfh_BitImgCue cue;
  cue.create(im, 1);
  eim_ByteImage out;
  cue.exportIt(out);
  ASSERT_EQ(out.widthE, 33);
  ASSERT_EQ(out.heightE, 5);
  for (int32 y = 0; y < 5; ++y) {
    for (int32 x = 0; x < 33; ++x) EXPECT_EQ(out.pixels()[y * 33 + x], bit(cue, x, y) ? 255 : 0);
  }
}

TEST_F(BitImgTest, PatchesAtBitOffsets) {
  const vfh_BitImgCue cue = randomCue(70, 40, 5);  // W = 3, H = 40
  uint32 p[32];
  for (int32 x : {0, 5, 16, 17, 31, 32, 64}) {
    cue.getPatch32(x, 8 - x % 8, p);
    for (int32 r = 0; r < 32; ++r) {
      for (int32 i = 0; i < 32; ++i) {
        ASSERT_EQ(((p[r] >> i) & 1u) != 0, bit(cue, x + i, 8 - x % 8 + r)) << x;
      }
    }
  }
  for (int32 x : {16, 17, 0, 31, 80}) {
    cue.getPatch16(x, 3, p);
    for (int32 k = 0; k < 8; ++k) {
      for (int32 i = 0; i < 16; ++i) {
        ASSERT_EQ(((p[k] >> i) & 1u) != 0, bit(cue, x + i, 3 + 2 * k)) << x;
        ASSERT_EQ(((p[k] >> (16 + i)) & 1u) != 0, bit(cue, x + i, 3 + 2 * k + 1)) << x;
      }
    }
  }
  // Pixels between the width and the padded row read as 0.
  cue.getPatch32(64, 0, p);
  for (int32 r = 0; r < 32; ++r) EXPECT_EQ(p[r] >> 6, 0u);
}

TEST_F(BitImgTest, RangeChecks) {
  const vfh_BitImgCue cue = randomCue(70, 40, 6);
  uint32 p[32];
  const std::string sig32 = "ert_Error void vfh_BitImgCue::getPatch32( int32 xA, int32 yA, uint32* arrA ) const:";
  EXPECT_EQ(errorText([&] { cue.getPatch32(64, 8, p); }), "no error");
  EXPECT_EQ(errorText([&] { cue.getPatch32(65, 8, p); }), sig32 + "xA (65) is out of range");
  EXPECT_EQ(errorText([&] { cue.getPatch32(-1, 8, p); }), sig32 + "xA (-1) is out of range");
  EXPECT_EQ(errorText([&] { cue.getPatch32(0, 9, p); }), sig32 + "yA (9) is out of range");
  EXPECT_EQ(errorText([&] { cue.getPatch32(65, -1, p); }), sig32 + "yA (-1) is out of range");
  EXPECT_EQ(errorText([&] { cue.getPatch16(80, 25, p); }),
            "ert_Error void vfh_BitImgCue::getPatch16( int32 xA, int32 yA, uint32* arrA ) const:"
            "yA (25) is out of range");
  EXPECT_EQ(errorText([&] { cue.getPatch16(81, 24, p); }),
            "ert_Error void vfh_BitImgCue::getPatch16( int32 xA, int32 yA, uint32* arrA ) const:"
            "xA (81) is out of range");
  EXPECT_EQ(errorText([&] { cue.err32(65, 0, p); }),
            "ert_Error uint32 vfh_BitImgCue::err32( int32 xA, int32 yA, const uint32* patchA ) const:"
            "xA (65) is out of range");
  // err16 reports through getPatch16.
  EXPECT_EQ(errorText([&] { cue.err16(0, 25, p); }),
            "ert_Error void vfh_BitImgCue::getPatch16( int32 xA, int32 yA, uint32* arrA ) const:"
            "yA (25) is out of range");
}

TEST_F(BitImgTest, ErrorsAndSearch) {
  const vfh_BitImgCue cue = randomCue(96, 64, 7);
  const vfh_BitImgCue other = randomCue(96, 64, 8);
  uint32 p[32], q[32], p16[8], q16[8];
  other.getPatch32(13, 9, p);
  cue.getPatch32(21, 4, q);
  int32 expected = 0;
  for (int32 r = 0; r < 32; ++r) expected += __builtin_popcount(p[r] ^ q[r]);
  EXPECT_EQ(cue.err32(21, 4, p), static_cast<uint32>(expected));
  other.getPatch16(40, 30, p16);
  cue.getPatch16(45, 31, q16);
  expected = 0;
  for (int32 k = 0; k < 8; ++k) expected += __builtin_popcount(p16[k] ^ q16[k]);
  EXPECT_EQ(cue.err16(45, 31, p16), static_cast<uint32>(expected));

  // A patch cut from the cue is found where it was cut.
  cue.getPatch32(37, 20, p);
  int32 bx = -5, by = -5;
  EXPECT_EQ(cue.bestPos32(30, 15, 10, 10, p, bx, by), 0u);
  EXPECT_EQ(bx, 37);
  EXPECT_EQ(by, 20);
  cue.getPatch16(50, 11, p16);
  EXPECT_EQ(cue.bestPos16(44, 5, 9, 9, p16, bx, by), 0u);
  EXPECT_EQ(bx, 50);
  EXPECT_EQ(by, 11);
  // The best of a brute-force scan, the first in row order on ties.
  other.getPatch32(3, 3, p);
  uint32 best = 0xFFFFFFFFu;
  int32 ex = 0, ey = 0;
  for (int32 v = 2; v < 12; ++v) {
    for (int32 u = 5; u < 25; ++u) {
      const uint32 e = cue.err32(u, v, p);
      if (e < best) best = e, ex = u, ey = v;
    }
  }
  EXPECT_EQ(cue.bestPos32(5, 2, 20, 10, p, bx, by), best);
  EXPECT_EQ(bx, ex);
  EXPECT_EQ(by, ey);

  // Empty searches: nothing tried, the outputs untouched.
  bx = by = 77;
  EXPECT_EQ(cue.bestPos32(5, 2, 0, 10, p, bx, by), 4294967295u);
  EXPECT_EQ(cue.bestPos32(64, 2, 10, 10, p, bx, by), 4294967295u);  // 96 - 64 - 32 = 0 columns
  EXPECT_EQ(cue.bestPos16(5, 48, 10, 10, p16, bx, by), 4294967295u);
  EXPECT_EQ(bx, 77);
  EXPECT_EQ(by, 77);
  // The right and bottom limits are exclusive: 63 is the last column tried.
  cue.getPatch32(64, 32, q);
  EXPECT_EQ(cue.bestPos32(60, 28, 100, 100, q, bx, by), cue.bestPos32(60, 28, 4, 4, q, bx, by));

  // A negative start searches from 0 over the window sized from there,
  // never past the last position, instead of failing.
  cue.getPatch32(0, 0, p);
  bx = by = 77;
  EXPECT_EQ(cue.bestPos32(-20, -20, 1000, 1000, p, bx, by), 0u);
  EXPECT_EQ(bx, 0);
  EXPECT_EQ(by, 0);
  cue.getPatch16(0, 0, p16);
  EXPECT_EQ(cue.bestPos16(-3, -4, 200, 200, p16, bx, by), 0u);
}

TEST_F(BitImgTest, StoredForm) {
  vfh_BitImgCue cue = randomCue(45, 7, 9);
  egp_SpatialGraph g;
  g.addNode();
  g.id(0, 4);
  g.position(0, ets_Float3DVec(3, 4, 0));
  cue.refGraphE = g;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfh_BitImgCue back = roundTrip(cue, kind);
    EXPECT_EQ(text(back, kind), text(cue, kind));
    EXPECT_EQ(back.widthE, 45);
  }
  const std::string t = text(vfh_BitImgCue());
  EXPECT_NE(t.find("vfh_BitImgCue 1.00\nwidth = 0\nimage = "), std::string::npos) << t;
  EXPECT_NE(t.find("\nref graph = "), std::string::npos) << t;
  // A width that disagrees with the image's words is refused.
  std::string bad = text(cue);
  bad.replace(bad.find("width = 45"), 10, "width = 99");
  EXPECT_NE(errorText([&] { readText<vfh_BitImgCue>(bad); }).find("width 99 does not fill"),
            std::string::npos);
  // Another class converts to nothing; copies keep everything.
  EXPECT_EQ(errorText([&] { cue = evc_Cue(); }),
            "ert_Error ebs_Object& vfh_BitImgCue::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'evc_Cue&' into 'vfh_BitImgCue&'");
  const vfh_BitImgCue copy(cue);
  EXPECT_EQ(text(copy), text(cue));
  EXPECT_EQ(cue.exportArrSize(), 0);
  EXPECT_EQ(cue.formatId(), -1);
}

}  // namespace
