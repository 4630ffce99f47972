/*
 * Checks the scanner against an independent, slow computation of the same bits and against values
 * worked out by hand. Oracle rebuilds a scale from the input image with plain loops, and
 * bandErrors compares the window's packed words with single bits, so the two together tie patch()
 * back to the definition. The other tests cover step sizes and refusals, the end of the scale
 * sequence, window moves, overlap removal, stored forms and new radii. Random images come from
 * fixed seeds, so a failure repeats.
 */
#include "Kernel/common/src/bit_image_detectors/Scanner.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;

class ScannerTest : public ::testing::Test {
 protected:
  // Runs before each test, so vbf_init is called repeatedly within one process.
  void SetUp() override { vbf_init(); }
};

// The generator is passed by reference, so successive calls continue its sequence and give
// different images.
eim_ByteImage randomImage(int32 wA, int32 hA, std::mt19937& rngA) {
  eim_ByteImage image;
  image.size(wA, hA);
  for (int32 i = 0; i < wA * hA; ++i) image.arrPtrE[i] = uint8(rngA() & 255);
  return image;
}

// With one grey value everywhere, bits can be set only where a box reaches past the image.
eim_ByteImage flatImage(int32 wA, int32 hA, uint8 valueA) {
  eim_ByteImage image;
  image.size(wA, hA);
  for (int32 i = 0; i < wA * hA; ++i) image.arrPtrE[i] = valueA;
  return image;
}

// The bits straight from their definition: the image halved while the
// scale exceeds 2^(h+1), resampled at every 16.16 step, and each pixel's
// inner box mean compared with its outer box mean (zero outside).
struct Oracle {
  int32 cw = 0, ch = 0;
  uint32 m = 0;
  std::vector<int32> bits;  // ch rows of cw

  // Works with direct sums instead of running ones, but repeats the scanner's integer shifts
  // exactly, because a rounding difference of one grey level could flip a bit.
  Oracle(const eim_ByteImage& imageA, float scaleA, int32 outerA, int32 innerA) {
    std::vector<int32> p(imageA.arrPtrE, imageA.arrPtrE + imageA.size());
    int32 w = imageA.widthE, h = imageA.heightE, halvings = 0;
    // The comparison is strict: scale 2 is not halved, 2.5 and 3.3 are halved once, and 4 is still
    // halved just once.
    while (scaleA > std::ldexp(1.0f, halvings + 1)) {
      std::vector<int32> q;
      // An odd last row or column is dropped. Adding 2 before the shift rounds to nearest, so a
      // sum of 10 gives 3.
      for (int32 y = 0; y < h / 2; ++y) {
        for (int32 x = 0; x < w / 2; ++x) {
          q.push_back((p[2 * y * w + 2 * x] + p[2 * y * w + 2 * x + 1] +
                       p[(2 * y + 1) * w + 2 * x] +
                       p[(2 * y + 1) * w + 2 * x + 1] + 2) >> 2);
        }
      }
      // The sizes change after the loops, since the indices above still use the old width.
      p = q;
      w /= 2;
      h /= 2;
      ++halvings;
    }
    m = uint32(scaleA / std::ldexp(1.0f, halvings) * 65536.0f);
    cw = int32((uint64(w) << 16) / m);
    ch = int32((uint64(h) << 16) / m);
    // An exact fit loses its last sample, as in the scanner.
    if (uint64(cw) * m == uint64(w) << 16) --cw;
    if (uint64(ch) * m == uint64(h) << 16) --ch;
    std::vector<int32> v(size_t(cw) * ch);
    for (int32 y = 0; y < ch; ++y) {
      const uint64 yy = uint64(y) * m;
      const int32 q = int32(yy >> 16), q1 = std::min(q + 1, h - 1);
      const uint32 f = uint32(yy & 0xFFFF);
      // Blends vertically first and drops 10 bits there; the horizontal blend drops the other 22.
      // Swapping the two directions could truncate differently.
      auto column = [&](int32 cA) {
        return (uint32(p[q1 * w + cA]) * f + uint32(p[q * w + cA]) * (65536 - f)) >> 10;
      };
      for (int32 x = 0; x < cw; ++x) {
        const uint64 xx = uint64(x) * m;
        const int32 c = int32(xx >> 16), c1 = std::min(c + 1, w - 1);
        const uint32 g = uint32(xx & 0xFFFF);
        v[y * cw + x] = int32(((column(c1) * g + column(c) * (65536 - g)) >> 22) & 255);
      }
    }
    // Pixels outside add nothing, yet the areas below stay full, so a box over the edge has a
    // lower mean.
    auto boxSum = [&](int32 xA, int32 yA, int32 rA) {
      uint32 sum = 0;
      for (int32 dy = -rA; dy <= rA; ++dy) {
        for (int32 dx = -rA; dx <= rA; ++dx) {
          const int32 x = xA + dx, y = yA + dy;
          if (x >= 0 && y >= 0 && x < cw && y < ch) sum += uint32(v[y * cw + x]);
        }
      }
      return sum;
    };
    const uint32 outerArea = uint32((2 * outerA + 1) * (2 * outerA + 1));
    const uint32 innerArea = uint32((2 * innerA + 1) * (2 * innerA + 1));
    for (int32 y = 0; y < ch; ++y) {
      for (int32 x = 0; x < cw; ++x) {
        // Cross-multiplying compares the two means without division. For grey 100 and radii 1 and
        // 0, an inner pixel compares 900 with 900 and stays clear, while an edge pixel compares
        // 900 with 600 and is set.
        bits.push_back(boxSum(x, y, innerA) * outerArea >
                       boxSum(x, y, outerA) * innerArea);
      }
    }
  }
};

// An 8 x 8 patch lets small images hold many windows, and the negative maximum leaves the image
// size as the limit.
vbf_Scanner scannerFor(float scaleA, int32 borderWA = 0, int32 borderHA = 0) {
  vbf_Scanner scanner;
  scanner.patchWidthE = 8;
  scanner.patchHeightE = 8;
  scanner.minScaleE = scaleA;
  scanner.maxScaleE = -1;
  scanner.borderWidthE = borderWA;
  scanner.borderHeightE = borderHA;
  return scanner;
}

// The scales cover enlarging (0.8), no halving and one halving. Even the smallest case, 40 pixels
// halved to 20 at scale 3.3, leaves 12 samples, more than the widest outer box of 7.
TEST_F(ScannerTest, BitsMatchTheBoxMeanDefinition) {
  std::mt19937 rng(7);
  const float scales[] = {1.0f, 1.1f, 1.37f, 2.5f, 3.3f, 0.8f};
  for (int trial = 0; trial < 24; ++trial) {
    const int32 w = 40 + int32(rng() % 60), h = 40 + int32(rng() % 50);
    const int32 outer = 1 + int32(rng() % 3);
    // The remainder is always below the outer radius, as scaleGeometry requires.
    const int32 inner = int32(rng() % outer);
    const float scale = scales[trial % 6];
    const eim_ByteImage image = randomImage(w, h, rng);
    vbf_Scanner scanner = scannerFor(scale, trial % 3, trial % 5);
    scanner.assign(image, vbf_BitParam(outer, inner));
    const Oracle oracle(image, scale, outer, inner);
    ASSERT_EQ(scanner.bitWidth(), oracle.cw + 2 * (trial % 3));
    ASSERT_EQ(scanner.bitHeight(), oracle.ch + 2 * (trial % 5));
    int32 wrong = 0, set = 0;
    for (int32 y = 0; y < scanner.bitHeight(); ++y) {
      for (int32 x = 0; x < scanner.bitWidth(); ++x) {
        // The oracle knows no border, so its coordinates are shifted by the border sizes. Border
        // pixels must be clear.
        const int32 ox = x - trial % 3, oy = y - trial % 5;
        const bool inside = ox >= 0 && oy >= 0 && ox < oracle.cw && oy < oracle.ch;
        const bool expected = inside && oracle.bits[oy * oracle.cw + ox];
        wrong += scanner.bit(x, y) != expected;
        set += expected;
      }
    }
    // Random pixels set a fair share of the bits.
    EXPECT_GT(set, oracle.cw * oracle.ch / 10);
    // Together with the lower bound this keeps the comparison from passing on an almost uniform
    // bit image.
    EXPECT_LT(set, oracle.cw * oracle.ch * 9 / 10);
    EXPECT_EQ(wrong, 0) << "trial " << trial << ": " << w << "x" << h
                        << " radii " << outer << "/" << inner << " scale "
                        << scale;
  }
}

// Expected sizes follow from the side shifted left by 16 and divided by the step, minus one when
// the division is exact.
TEST_F(ScannerTest, StepsSizesAndFlatImages) {
  vbf_Scanner scanner = scannerFor(1.0f);
  scanner.assign(flatImage(100, 80, 100), vbf_BitParam());
  // At scale 1 the divisions are exact, so 100 x 80 becomes 99 x 79.
  EXPECT_EQ(scanner.step(), 65536u);
  EXPECT_EQ(scanner.bitWidth(), 99);
  EXPECT_EQ(scanner.bitHeight(), 79);
  // Only the edge pixels, whose outer boxes reach into the zero surround.
  int32 wrong = 0;
  for (int32 y = 0; y < 79; ++y) {
    for (int32 x = 0; x < 99; ++x) {
      const bool edge = x == 0 || y == 0 || x == 98 || y == 78;
      wrong += scanner.bit(x, y) != edge;
    }
  }
  EXPECT_EQ(wrong, 0);

  vbf_Scanner tenth = scannerFor(1.1f);
  tenth.assign(flatImage(100, 80, 1), vbf_BitParam());
  // 1.1 * 65536 is cut to 72089; then 6553600 / 72089 gives 90 and 5242880 / 72089 gives 72,
  // neither exact.
  EXPECT_EQ(tenth.step(), 72089u);
  EXPECT_EQ(tenth.bitWidth(), 90);
  EXPECT_EQ(tenth.bitHeight(), 72);

  vbf_Scanner three = scannerFor(3.0f);
  three.assign(flatImage(640, 480, 1), vbf_BitParam());
  // Scale 3 exceeds 2 but not 4, hence one halving, and the step is 1.5 * 65536 = 98304.
  EXPECT_EQ(three.halvings(), 1);
  EXPECT_EQ(three.step(), 98304u);

  // A border of 31 rows puts the first image row into bit 31 of word row 0.
  vbf_Scanner bordered = scannerFor(1.0f, 0, 31);
  bordered.assign(flatImage(40, 40, 50), vbf_BitParam());
  EXPECT_TRUE(bordered.bit(5, 31));
  EXPECT_FALSE(bordered.bit(5, 30));
  // The setting takes effect at the next assign, whose message names createBitImage as the place
  // of refusal.
  bordered.borderHeightE = 32;
  EXPECT_EQ(errorText([&] { bordered.assign(flatImage(40, 40, 50), vbf_BitParam()); }),
            "ert_Error void vbf_Scanner::createBitImage() const:\n "
            "borderHeightE >= 32");
  EXPECT_EQ(errorText([&] { scanner.assign(flatImage(40, 40, 1), vbf_BitParam(1, 1)); }),
            "ert_Error void vbf_Scanner::createBitImage() const:\n outer "
            "radius <= inner radius");
  // Windows that are no bit patch are refused before anything is built.
  vbf_Scanner odd = scannerFor(1.0f);
  // One height below the range, one just above a word, and one so negative that later size
  // arithmetic must not be reached with it.
  for (int32 height : {0, 33, -2147483640}) {
    odd.patchHeightE = height;
    EXPECT_NE(errorText([&] { odd.assign(flatImage(40, 40, 1), vbf_BitParam()); })
                  .find("is no bit patch"),
              std::string::npos);
  }
  // Three samples are not more than the outer box, which is at least 3 wide for any valid ring.
  // The assign refused above does not hinder this one.
  EXPECT_EQ(errorText([&] { scanner.assign(flatImage(3, 3, 1), vbf_BitParam()); }),
            "ert_Error void vbf_Scanner::createBitImage() const:\n scaled "
            "image is too small");
}

// A 160 x 120 image with an 8 x 8 patch would allow scales beyond 13, so the maximum of 6 is the
// limit that counts here.
TEST_F(ScannerTest, ScalesRiseUntilTheLargest) {
  vbf_Scanner scanner = scannerFor(1.0f);
  scanner.maxScaleE = 6;
  std::mt19937 rng(3);
  scanner.assign(randomImage(160, 120, rng), vbf_BitParam());
  // 160 / 9 and 120 / 9: the height limits, below the maximum of 6.
  EXPECT_EQ(scanner.largestScale(), 6.0f);  // below 160 / 9 and 120 / 9
  int32 scales = 1;
  float last = scanner.scale();
  while (scanner.nextScale()) {
    EXPECT_GT(scanner.scale(), last);
    last = scanner.scale();
    ++scales;
  }
  EXPECT_GE(last * scanner.scaleStepE, 6.0f);  // the next would reach the limit
  EXPECT_EQ(scales, 19);  // 1.1^18 < 6 <= 1.1^19
  // The present scale is accepted without any rebuild, a smaller one throws, and one beyond the
  // limit merely returns false.
  EXPECT_TRUE(scanner.goToScale(last));
  EXPECT_EQ(errorText([&] { scanner.goToScale(1.0f); }),
            "ert_Error void goToScale( float scaleA ) const:\nscaleA < scaleE: "
            "This function can only handle increasing scales");
  EXPECT_FALSE(scanner.goToScale(7.0f));
  EXPECT_FALSE(scanner.goToScale(std::numeric_limits<float>::infinity()));
  // A refused scale stops goTo before any position is computed, and the present scale stays as it
  // was.
  EXPECT_FALSE(scanner.goTo(ets_Float3DVec(0, 0, 7.0f)));
  EXPECT_EQ(scanner.scale(), last);

  // A step that does not raise the scale ends the pyramid at once.
  scanner.scaleStepE = 1.0f;
  // A new assign returns to the minimum scale although the scanner had already risen and halved
  // its working image.
  scanner.assign(randomImage(160, 120, rng), vbf_BitParam());
  EXPECT_FALSE(scanner.nextScale());
  scanner.minScaleE = std::nanf("");
  EXPECT_NE(errorText([&] { scanner.assign(randomImage(60, 60, rng), vbf_BitParam()); })
                .find("min scale nan is not a finite positive number"),
            std::string::npos);
}

// The window's words against the bits of the image.
int32 bandErrors(const vbf_Scanner& scannerA) {
  int32 wrong = 0;
  for (int32 j = 0; j < scannerA.patchWidthE; ++j) {
    // All 32 bits are compared, including those below the 8-row patch. Past the last row bit()
    // gives false, and the band must hold 0 there too.
    for (int32 k = 0; k < 32; ++k) {
      const bool band = (scannerA.patch()[j] >> k) & 1;
      wrong += band != scannerA.bit(scannerA.x() + j, scannerA.y() + k);
    }
  }
  return wrong;
}

// The bit image is 64 x 88: 61 x 83 pixels give 60 x 82 samples, plus borders of 2 columns and 3
// rows on each side. Its rows span three word rows, so the walk crosses word boundaries.
TEST_F(ScannerTest, WalkedBandsAreTheImageBits) {
  std::mt19937 rng(11);
  vbf_Scanner scanner = scannerFor(1.0f, 2, 3);
  scanner.assign(randomImage(61, 83, rng), vbf_BitParam(2, 1));
  // Step 3 does not divide 32, and the tops 1 and 5 start inside a word, so bands have to be
  // joined from two word rows at varying shifts.
  for (uint32 step = 1; step <= 4; ++step) {
    for (int32 top : {0, 1, 5}) {
      scanner.scanRegion(ets_IntRect(1, top, scanner.bitWidth(), scanner.bitHeight()));
      int32 windows = 0, wrong = bandErrors(scanner);
      while (scanner.next(step)) {
        wrong += bandErrors(scanner);
        ++windows;
      }
      EXPECT_EQ(wrong, 0) << "step " << step << " from row " << top;
      EXPECT_GT(windows, 0);
    }
  }
  EXPECT_FALSE(scanner.next(0));
  EXPECT_NE(errorText([&] { scanner.goTo(0, 0); })
                .find("may not be used when a (sub-) scan region"),
            std::string::npos);
  // Clipping makes this the whole bit image again, which permits goTo once more.
  scanner.scanRegion(ets_IntRect(-5, -5, 1000, 1000));  // clipped: whole
  const int32 bw = scanner.bitWidth(), bh = scanner.bitHeight();
  // Column 56 is the last one allowed for a patch of 8 in 64 columns. Rows 40 and 41 both need
  // words from two word rows.
  EXPECT_TRUE(scanner.goTo(bw - 8, 40));
  EXPECT_EQ(bandErrors(scanner), 0);
  EXPECT_TRUE(scanner.goTo(3, 41));
  EXPECT_EQ(bandErrors(scanner), 0);
  // The limits differ: x may equal width minus patch width, but y must stay below height minus
  // patch height, so row 80 is refused.
  EXPECT_FALSE(scanner.goTo(bw - 7, 41));
  EXPECT_FALSE(scanner.goTo(0, bh - 8));
  EXPECT_FALSE(scanner.goTo(-1, 5));
  EXPECT_TRUE(scanner.goTo(5 + 7 * bw));
  EXPECT_EQ(scanner.x(), 5);
  EXPECT_EQ(scanner.y(), 7);
  EXPECT_EQ(scanner.scanIndex(), 5 + 7 * bw);
  // Removing the border gives (5 - 2, 7 - 3) = (3, 4) at scale 1, and scanIndex must lead back to
  // the same index.
  const ets_Float3DVec corner = scanner.pos(5 + 7 * bw);
  EXPECT_EQ(corner.xE, 3.0f);  // border 2 columns, 3 rows
  EXPECT_EQ(corner.yE, 4.0f);
  EXPECT_EQ(scanner.scanIndex(ets_Float2DVec(corner.xE, corner.yE)), 5 + 7 * bw);
  // The scale equals the present one, so only the borders are added: 10 + 2 and 12 + 3.
  EXPECT_TRUE(scanner.goTo(ets_Float3DVec(10, 12, 1)));
  EXPECT_EQ(scanner.x(), 12);
  EXPECT_EQ(scanner.y(), 15);
  eim_ByteImage patch;
  scanner.getPatch(patch);
  ASSERT_EQ(patch.widthE, 8);
  for (int32 i = 0; i < 8; ++i) {
    for (int32 j = 0; j < 8; ++j) {
      EXPECT_EQ(patch.arrPtrE[i * 8 + j] == 255, scanner.bit(12 + j, 15 + i));
    }
  }

  // Three positions each way around an index.
  scanner.scanRegion(20 + 30 * bw, 3, 3);
  // Three columns times three rows of positions; the region starts at 20 - 3 / 2 = 19.
  EXPECT_EQ(scanner.positions(), 9);
  EXPECT_EQ(scanner.scanRegion().vecMinE.xE, 19);
  // A region exactly as wide as the patch has (8 - 8) * (40 - 8) = 0 positions.
  scanner.scanRegion(ets_IntRect(0, 0, 8, 40));
  EXPECT_EQ(scanner.positions(), 0);
}

// In row 10 the three windows cover columns 10 to 17, 17 to 24 and 25 to 32. The first two share 8
// of 64 pixels.
TEST_F(ScannerTest, RemoveOverlapsKeepsTheStrongerWindow) {
  vbf_Scanner scanner = scannerFor(1.0f);
  std::mt19937 rng(5);
  scanner.assign(randomImage(80, 80, rng), vbf_BitParam());
  const int32 bw = scanner.bitWidth();
  ebs_IntArr index;
  ebs_FloatArr act;
  // a and b share one pixel column; c only touches b.
  for (int32 i : {10 + 10 * bw, 17 + 10 * bw, 25 + 10 * bw}) index.add(i);
  for (float a : {0.2f, 0.9f, 0.5f}) act.add(a);
  // The call edits its arrays in place, so the first run works on copies.
  ebs_IntArr sameIndex(index);
  ebs_FloatArr sameAct(act);
  // No pair can share more than a whole patch, so all three hits stay, here in their given order.
  EXPECT_EQ(scanner.removeOverlaps(1.0f, sameIndex, sameAct), 3);
  EXPECT_EQ(kernel_testing::values(sameIndex), kernel_testing::values(index));
  // The hit of 0.9 removes the one of 0.2 and leaves the one of 0.5; the survivors come back
  // strongest first.
  EXPECT_EQ(scanner.removeOverlaps(0.0f, index, act), 2);
  EXPECT_EQ(kernel_testing::values(index),
            (std::vector<int32>{17 + 10 * bw, 25 + 10 * bw}));
  EXPECT_EQ(kernel_testing::values(act), (std::vector<float>{0.9f, 0.5f}));
  // Now three activities face two indices, which must be refused.
  act.add(1.0f);
  EXPECT_NE(errorText([&] { scanner.removeOverlaps(0.0f, index, act); })
                .find("actArrA has 3 entries for 2 hits"),
            std::string::npos);
}

TEST_F(ScannerTest, StoredFormsAndOlderVersions) {
  vbf_Scanner scanner = scannerFor(1.5f, 4, 5);
  scanner.preFilterE = true;
  scanner.minWidthE = 30;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vbf_Scanner back = roundTrip(scanner, kind);
    EXPECT_EQ(back.minScaleE, 1.5f);
    EXPECT_EQ(back.borderHeightE, 5);
    EXPECT_TRUE(back.preFilterE);
    EXPECT_EQ(back.minWidthE, 30);
    EXPECT_EQ(back.maxScaleE, -1.0f);
  }
  std::string text = kernel_testing::text(scanner);
  EXPECT_NE(text.find("\npatch width =   8\n"), std::string::npos);
  // Builds a version 1.00 text by cutting everything from the borders on and changing the version
  // number.
  text = text.substr(0, text.find("border width")).replace(text.find("1.03"), 4, "1.00");
  vbf_Scanner old;
  // Values unlike the defaults show that absent fields are left alone and not reset.
  old.borderWidthE = 9;
  old.minHeightE = 12;
  kernel_testing::ByteInStream in(text, esm_IO_ASCII);
  old.read(in);
  EXPECT_EQ(old.minScaleE, 1.5f);
  EXPECT_EQ(old.borderWidthE, 9);
  EXPECT_EQ(old.minHeightE, 12);

  const vbf_BitParam param(3, 1);
  EXPECT_TRUE(roundTrip(param, esm_IO_BINARY) == param);
  // The older form holds a single radius, which replaces the outer one; the inner radius keeps its
  // 2.
  vbf_BitParam older(1, 2);
  kernel_testing::ByteInStream oldParam("vbf_BitParam 1.00\nradius = 4\n",
                                        esm_IO_ASCII);
  older.read(oldParam);
  EXPECT_EQ(older.outerRadiusE, 4);
  EXPECT_EQ(older.innerRadiusE, 2);
  EXPECT_FALSE(param == vbf_BitParam());
}

// Both scanners get the same image, scale and radii, so differing bits can come only from the
// filter.
TEST_F(ScannerTest, PreFilterAndNewRadii) {
  std::mt19937 rng(9);
  const eim_ByteImage image = randomImage(50, 40, rng);
  vbf_Scanner plain = scannerFor(1.0f);
  vbf_Scanner filtered = scannerFor(1.0f);
  filtered.preFilterE = true;
  plain.assign(image, vbf_BitParam());
  filtered.assign(image, vbf_BitParam());
  int32 differ = 0;
  for (int32 y = 0; y < plain.bitHeight(); ++y) {
    for (int32 x = 0; x < plain.bitWidth(); ++x) {
      differ += plain.bit(x, y) != filtered.bit(x, y);
    }
  }
  EXPECT_GT(differ, 0);
  // Changes the radii without a new assign, so the bit image must be rebuilt from the kept working
  // image. At scale 1, unfiltered, that equals the input, and the oracle can start from the
  // original.
  plain.bitParam(vbf_BitParam(2, 0));
  const Oracle oracle(image, 1.0f, 2, 0);
  EXPECT_EQ(plain.bit(10, 10), oracle.bits[10 * oracle.cw + 10] != 0);
  int32 wrong = 0;
  for (int32 y = 0; y < oracle.ch; ++y) {
    for (int32 x = 0; x < oracle.cw; ++x) {
      wrong += plain.bit(x, y) != (oracle.bits[y * oracle.cw + x] != 0);
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
