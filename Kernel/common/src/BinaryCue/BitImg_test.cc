// Bit-image cues: local-mean binarisation, patches at bit offsets, errors
// and searches, and the stored form; the relators that compare them.
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/BinaryCue/BitImgCue.h"
#include "Kernel/common/src/BinaryCue/BitImgRelator.h"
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

// The cue of an image shifted by (sxA, syA): pixel (x, y) of the new
// image is pixel (x - sxA, y - syA) of the old one (outside: a second
// random image).
vfh_BitImgCue shifted(const eim_ByteImage& imA, int32 sxA, int32 syA) {
  const eim_ByteImage fill = randomImage(imA.widthE, imA.heightE, 99);
  eim_ByteImage out(imA.widthE, imA.heightE, false);
  for (int32 y = 0; y < imA.heightE; ++y) {
    for (int32 x = 0; x < imA.widthE; ++x) {
      const int32 u = x - sxA, v = y - syA;
      const bool inside = u >= 0 && v >= 0 && u < imA.widthE && v < imA.heightE;
      out.pixels()[y * imA.widthE + x] =
          inside ? imA.pixels()[v * imA.widthE + u] : fill.pixels()[y * imA.widthE + x];
    }
  }
  vfh_BitImgCue cue;
  cue.create(out, 2);
  return cue;
}

TEST_F(BitImgTest, CoherenceGroups) {
  std::vector<int32> labels;
  const auto d = [](std::initializer_list<std::pair<int32, int32>> listA) {
    std::vector<ets_Int2DVec> v;
    for (const auto& p : listA) v.emplace_back(p.first, p.second);
    return v;
  };
  // 3 x 3, all equal: one group of 9 adds 7.
  const std::vector<ets_Int2DVec> same(9, ets_Int2DVec(2, -1));
  EXPECT_FLOAT_EQ(vfh_coherence(same, 3, 3, 1, labels), 7.0f / 9.0f);
  EXPECT_EQ(vfh_coherence(same, 3, 3, 0, labels), 0.0f);
  // A group of 2 adds nothing, a group of 3 adds 1 (1 x 5 row: 0 0 | 9 9 9).
  const auto row = d({{0, 0}, {0, 0}, {9, 0}, {9, 0}, {9, 0}});
  EXPECT_FLOAT_EQ(vfh_coherence(row, 1, 5, 3, labels), 1.0f / 5.0f);
  EXPECT_EQ(vfh_coherence(d({{0, 0}, {0, 0}}), 1, 2, 3, labels), 0.0f);
  // Joined when the squared distance is below max dev squared: (3, 0)
  // differs by exactly 3 and stays apart, (2, 2) (8 < 9) joins.
  EXPECT_EQ(vfh_coherence(d({{0, 0}, {3, 0}, {6, 0}}), 1, 3, 3, labels), 0.0f);
  EXPECT_FLOAT_EQ(vfh_coherence(d({{0, 0}, {2, 2}, {4, 4}}), 1, 3, 3, labels), 1.0f / 3.0f);
  // 3 x 3 cells all at least max dev apart: 0.
  std::vector<ets_Int2DVec> apart;
  for (int32 i = 0; i < 9; ++i) apart.emplace_back(5 * i, 0);
  EXPECT_EQ(vfh_coherence(apart, 3, 3, 5, labels), 0.0f);
  // Two groups merged by the vertical pass (a U shape) count as one:
  // 2 x 3, left and right columns joined through the bottom row.
  const auto u = d({{0, 0}, {50, 0}, {1, 0}, {0, 1}, {0, 0}, {1, 1}});
  EXPECT_FLOAT_EQ(vfh_coherence(u, 2, 3, 3, labels), 3.0f / 6.0f);
  // No cells: 0 (instead of 0 / 0).
  EXPECT_EQ(vfh_coherence({}, 0, 4, 3, labels), 0.0f);
}

TEST_F(BitImgTest, RigidDispFindsTheShiftOfACopy) {
  const eim_ByteImage im = randomImage(160, 160, 11);
  vfh_BitImgCue a;
  a.create(im, 2);
  const vfh_BitImgRigid32Relator rel;
  for (const auto& s : {std::pair<int32, int32>{5, -7}, {-32, 32}, {0, 0}, {-13, 20}}) {
    const vfh_BitImgCue b = shifted(im, s.first, s.second);
    const auto* p1 = reinterpret_cast<const uint32*>(a.imageE.pixels());
    const auto* p2 = reinterpret_cast<const uint32*>(b.imageE.pixels());
    int32 dx = 99, dy = 99;
    const uint32 e = rel.disp(2, 2, p1, p2, a.words(), dx, dy);
    // The pixel oracle: every shift in x-major order, the first smallest.
    uint32 best = 0xFFFFFFFFu;
    int32 ox = 0, oy = 0;
    for (int32 hx = -32; hx <= 32; ++hx) {
      for (int32 hy = -32; hy <= 32; ++hy) {
        uint32 count = 0;
        for (int32 y = 0; y < 32; ++y) {
          for (int32 x = 0; x < 32; ++x) count += bit(a, 64 + x, 64 + y) != bit(b, 64 + hx + x, 64 + hy + y);
        }
        if (count < best) best = count, ox = hx, oy = hy;
      }
    }
    EXPECT_EQ(e, best);
    EXPECT_EQ(dx, ox);
    EXPECT_EQ(dy, oy);
    EXPECT_EQ(dx, s.first);
    EXPECT_EQ(dy, s.second);
    EXPECT_EQ(e, 0u);
  }
  // Column and row 0 mean 1.
  const vfh_BitImgCue b = shifted(im, 3, 4);
  const auto* p1 = reinterpret_cast<const uint32*>(a.imageE.pixels());
  const auto* p2 = reinterpret_cast<const uint32*>(b.imageE.pixels());
  int32 dx0 = 0, dy0 = 0, dx1 = 0, dy1 = 0;
  EXPECT_EQ(rel.disp(0, -4, p1, p2, a.words(), dx0, dy0), rel.disp(1, 1, p1, p2, a.words(), dx1, dy1));
  EXPECT_EQ(dx0, 3);
  EXPECT_EQ(dy0, 4);
}

TEST_F(BitImgTest, RigidSimilarity) {
  const eim_ByteImage im = randomImage(192, 192, 12);  // W 6, H 192
  vfh_BitImgCue a;
  a.create(im, 2);
  vfh_BitImgRigid32Relator rel;
  rel.xbE = 1;
  rel.ybE = 1;
  rel.colsE = 4;
  rel.rowsE = 4;
  rel.maxDevE = 2;
  EXPECT_FLOAT_EQ(rel.sim(a, a), 14.0f / 16.0f);
  // A shifted copy: every block moves alike.
  const vfh_BitImgCue b = shifted(im, 6, -3);
  EXPECT_FLOAT_EQ(rel.sim(static_cast<const evc_Cue&>(a), b), 14.0f / 16.0f);
  rel.maxDevE = 0;
  EXPECT_EQ(rel.sim(a, a), 0.0f);
  // Symmetric: the mean of both directions.
  const vfh_BitImgCue noise = randomCue(192, 192, 13);
  rel.maxDevE = 20;
  const float ab = rel.sim(a, noise), ba = rel.sim(noise, a);
  rel.symmetricE = true;
  EXPECT_FLOAT_EQ(rel.sim(static_cast<const evc_Cue&>(a), noise), (ab + ba) * 0.5f);
  // The grid must fit.
  const std::string sig =
      "ert_Error float vfh_BitImgRigid32Relator::sim( const vfh_BitImgCue& cue1A, const "
      "vfh_BitImgCue& cue2A ) const: ";
  rel.colsE = 5;
  EXPECT_EQ(errorText([&] { rel.sim(a, a); }),
            sig + "grid does not fit into image: xb = 1, cols = 5, width = 6");
  rel.colsE = 4;
  rel.ybE = 0;
  EXPECT_EQ(errorText([&] { rel.sim(a, a); }),
            sig + "grid does not fit into image: yb = 0, rows = 4, height = 192");
  rel.ybE = 1;
  rel.rowsE = 5;
  EXPECT_EQ(errorText([&] { rel.sim(a, a); }),
            sig + "grid does not fit into image: yb = 1, rows = 5, height = 192");
  rel.rowsE = 2000000000;
  EXPECT_NE(errorText([&] { rel.sim(a, a); }).find("rows = 2000000000"), std::string::npos);
  rel.rowsE = 4;
  EXPECT_EQ(errorText([&] { rel.sim(a, randomCue(160, 192, 1)); }), sig + "cues have different size");
  EXPECT_EQ(errorText([&] { rel.sim(a, evc_Cue()); }),
            "ert_Error float vfh_BitImgRigid32Relator::sim( const evc_Cue& cue1A, const evc_Cue& "
            "cue2A ) const: cues must be vfh_BitImgCue");
  // An empty grid that fits scores 0.
  rel.colsE = 0;
  EXPECT_EQ(rel.sim(a, a), 0.0f);
}

// A reference grid: four landmarks (ids 0 to 3, bit 0) and, with
// patchesA, 3 x 3 patch nodes (ids 10 to 18, bit 12) 30 pixels apart.
egp_SpatialGraph gridGraph(bool patchesA, float dxA = 0, float dyA = 0) {
  egp_SpatialGraph g;
  const float corners[4][2] = {{30, 30}, {130, 30}, {30, 130}, {130, 130}};
  for (int32 i = 0; i < 4; ++i) {
    g.addNode();
    g.id(i, i);
    g.groupBF(i, ebs_BitField(1u));
    g.position(i, ets_Float3DVec(corners[i][0] + dxA, corners[i][1] + dyA, 0));
  }
  for (int32 k = 0; patchesA && k < 9; ++k) {
    g.addNode();
    g.id(4 + k, 10 + k);
    g.groupBF(4 + k, ebs_BitField(1u << 12));
    g.position(4 + k, ets_Float3DVec(50.0f + 30 * (k % 3) + dxA, 50.0f + 30 * (k / 3) + dyA, 0));
  }
  return g;
}

TEST_F(BitImgTest, WarpedGridSimilarity) {
  const eim_ByteImage im = randomImage(160, 160, 14);
  vfh_BitImgCue a;
  a.create(im, 2);
  a.refGraphE = gridGraph(false);
  vfh_BitImgRelator rel;
  rel.refGraphE = gridGraph(true);
  rel.colsE = 3;
  rel.searchWidthE = 16;
  rel.maxDevE = 1;
  // Identical cues: every patch found in place, one group of 9.
  EXPECT_FLOAT_EQ(rel.sim(a, a), 7.0f / 9.0f);
  // A copy shifted by (3, -2) with the landmarks where they were: every
  // patch found displaced alike; 16-pixel patches as well.
  const vfh_BitImgCue b = shifted(im, 3, -2);
  EXPECT_FLOAT_EQ(rel.sim(a, b), 7.0f / 9.0f);
  rel.patchWidthE = 16;
  EXPECT_FLOAT_EQ(rel.sim(a, b), 7.0f / 9.0f);
  EXPECT_EQ(rel.count(), 3);
  // Against noise the displacements scatter.
  EXPECT_LT(rel.sim(a, randomCue(160, 160, 15)), 0.3f);
  // The grid follows the first cue's landmarks.
  vfh_BitImgCue moved = shifted(im, 4, 4);
  moved.refGraphE = gridGraph(false, 4, 4);
  EXPECT_FLOAT_EQ(rel.sim(moved, b), 7.0f / 9.0f);

  const std::string sig =
      "ert_Error float vfh_BitImgRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const:";
  // The patch width is checked before anything else.
  vfh_BitImgRelator bad;
  bad.patchWidthE = 24;
  EXPECT_EQ(errorText([&] { bad.sim(a, a); }), sig + "\npatch width 24 is not supported");
  EXPECT_EQ(errorText([&] { bad.sim(a, evc_Cue()); }), sig + " cues must be vfh_BitImgCue");
  bad.patchWidthE = 32;
  EXPECT_EQ(errorText([&] { bad.sim(a, a); }), sig + "\ncols 0 is below 1");
  bad.colsE = 3;
  EXPECT_EQ(errorText([&] { bad.sim(a, a); }), sig + "\nno reference graph");
  bad.refGraphE = gridGraph(true);
  EXPECT_EQ(errorText([&] { bad.sim(randomCue(160, 160, 2), a); }),
            sig + "\nthe first cue has no landmark graph");
  bad.colsE = 4;
  EXPECT_EQ(errorText([&] { bad.sim(a, a); }), sig + "\ncols, rows mismatch");
  // A cue smaller than patch and search: the patch operations refuse.
  bad.colsE = 3;
  vfh_BitImgCue tiny = randomCue(40, 40, 3);
  tiny.refGraphE = gridGraph(false);
  EXPECT_NE(errorText([&] { bad.sim(tiny, tiny); }).find("is out of range"), std::string::npos);
}

TEST_F(BitImgTest, RelatorStoredForms) {
  vfh_BitImgRelator rel;
  rel.refGraphE = gridGraph(true);
  rel.colsE = 3;
  rel.maxDevE = 4;
  const std::string t = text(rel);
  EXPECT_NE(t.find("vfh_BitImgRelator 1.00\npatch width =  32\nsearch width = 96\nmax dev =      4\n"
                   "ref graph =    "),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("patch bit =    12\ncols =         3\n"), std::string::npos) << t;
  vfh_BitImgRigid32Relator rigid;
  rigid.xbE = 1;
  rigid.ybE = 2;
  rigid.colsE = 3;
  rigid.rowsE = 4;
  rigid.maxDevE = 5;
  rigid.symmetricE = true;
  EXPECT_EQ(text(rigid),
            "vfh_BitImgRigid32Relator 1.01\nxb =    1\nyb =    2\ncols = 3\nrows = 4\nmax dev = 5\n"
            "symmetric = true\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(rel, kind), kind), text(rel, kind));
    EXPECT_EQ(text(roundTrip(rigid, kind), kind), text(rigid, kind));
  }
  // Version 1.00 has no symmetric line: the value read into stays.
  vfh_BitImgRigid32Relator old;
  old.symmetricE = true;
  kernel_testing::ByteInStream in(
      "vfh_BitImgRigid32Relator 1.00\nxb =    1\nyb =    2\ncols = 3\nrows = 4\nmax dev = 5\n",
      esm_IO_ASCII);
  old.read(in);
  EXPECT_TRUE(old.symmetricE);
  EXPECT_EQ(old.rowsE, 4);
  // A ref graph that is no spatial graph is refused.
  std::string wrong = t;
  const size_t at = wrong.find("ref graph =    ") + 15;
  wrong.replace(at, wrong.find("patch bit") - at, "ebs_FloatObj 1.00\nvalue = 1\n");
  EXPECT_NE(errorText([&] { readText<vfh_BitImgRelator>(wrong); }), "no error");
  // Copies keep the stored fields; other classes are refused.
  const vfh_BitImgRelator copy(rel);
  EXPECT_EQ(text(copy), t);
  EXPECT_EQ(errorText([&] { rigid = rel; }),
            "ert_Error ebs_Object& vfh_BitImgRigid32Relator::operator=( const ebs_Object& objectA ) "
            ": cannot convert class 'vfh_BitImgRelator&' into 'vfh_BitImgRigid32Relator&'");
}

}  // namespace
