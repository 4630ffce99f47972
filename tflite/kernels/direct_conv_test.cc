#include "tflite/kernels/direct_conv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tflite/kernels/kernel_util.h"
#include "tflite/testing/op_tester.h"

namespace tflite {
namespace {

using ops::builtin::BestDirectConvIsa;
using ops::builtin::CpuDirectConvIsa;
using ops::builtin::DirectConvIsa;
using ops::builtin::DirectConvIsaName;
using ops::builtin::ScopedDirectConvIsaCap;
using ops::builtin::DirectConvShape;
using ops::builtin::MultiplyByQuantizedMultiplier;
using ops::builtin::QuantizedDirectConv;
using ops::builtin::QuantizeMultiplier;
using testing::OpTester;

TensorQuantization Q(float scale, int64_t zp) { return {{scale}, {zp}, 0}; }

struct Problem {
  DirectConvShape shape;
  std::vector<uint8_t> input, filter;
  std::vector<int32_t> bias;
  int32_t in_zp, filter_zp, out_zp, act_min, act_max;
  std::vector<int32_t> multiplier;
  std::vector<int> shift;
};

// The reference quantised arithmetic: int64 sum of (x - in_zp) * (w -
// filter_zp) plus the bias, saturated to int32, requantised, offset and
// clamped.
std::vector<uint8_t> Reference(const Problem& p) {
  const DirectConvShape& s = p.shape;
  std::vector<uint8_t> out;
  for (int b = 0; b < s.batches; ++b) {
    for (int oy = 0; oy < s.out_h; ++oy) {
      for (int ox = 0; ox < s.out_w; ++ox) {
        for (int c = 0; c < s.out_c; ++c) {
          int64_t acc = 0;
          for (int ky = 0; ky < s.k_h; ++ky) {
            for (int kx = 0; kx < s.k_w; ++kx) {
              const int x = p.input[(static_cast<size_t>(b) * s.in_h + oy * s.stride_h + ky) *
                                        s.in_w +
                                    ox * s.stride_w + kx];
              const int w = p.filter[(static_cast<size_t>(c) * s.k_h + ky) * s.k_w + kx];
              acc += static_cast<int64_t>(x - p.in_zp) * (w - p.filter_zp);
            }
          }
          acc += p.bias[c];
          acc = std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, acc));
          const int64_t q = static_cast<int64_t>(MultiplyByQuantizedMultiplier(
                                static_cast<int32_t>(acc), p.multiplier[c], p.shift[c])) +
                            p.out_zp;
          out.push_back(static_cast<uint8_t>(
              std::max<int64_t>(p.act_min, std::min<int64_t>(p.act_max, q))));
        }
      }
    }
  }
  return out;
}

struct Geometry {
  int batches, in_h, in_w, k_h, k_w, stride_h, stride_w, out_c;
};

Problem MakeProblem(const Geometry& g, std::mt19937& rng) {
  Problem p;
  DirectConvShape& s = p.shape;
  s.batches = g.batches;
  s.in_h = g.in_h;
  s.in_w = g.in_w;
  s.k_h = g.k_h;
  s.k_w = g.k_w;
  s.stride_h = g.stride_h;
  s.stride_w = g.stride_w;
  s.out_c = g.out_c;
  s.out_h = (g.in_h - g.k_h) / g.stride_h + 1;
  s.out_w = (g.in_w - g.k_w) / g.stride_w + 1;
  std::uniform_int_distribution<int> byte(0, 255), offset(-128, 127);
  p.in_zp = byte(rng);
  p.filter_zp = std::uniform_int_distribution<int>(0, 127)(rng) + 64;
  p.out_zp = byte(rng);
  p.input.resize(static_cast<size_t>(g.batches) * g.in_h * g.in_w);
  for (uint8_t& v : p.input) v = static_cast<uint8_t>(byte(rng));
  p.filter.resize(static_cast<size_t>(g.out_c) * g.k_h * g.k_w);
  for (uint8_t& v : p.filter) {
    v = static_cast<uint8_t>(std::max(0, std::min(255, p.filter_zp + offset(rng))));
  }
  std::uniform_int_distribution<int32_t> bias(-100000, 100000);
  for (int c = 0; c < g.out_c; ++c) {
    p.bias.push_back(bias(rng));
    // Output scales from a fraction of the sums' spread to well beyond it,
    // so that some outputs saturate.
    const double m = std::uniform_real_distribution<double>(1e-6, 1e-2)(rng) /
                     std::max(1, g.k_h * g.k_w / 16);
    int32_t q;
    int sh;
    QuantizeMultiplier(m, &q, &sh);
    p.multiplier.push_back(q);
    p.shift.push_back(sh);
  }
  p.act_min = std::uniform_int_distribution<int>(0, 40)(rng);
  p.act_max = std::uniform_int_distribution<int>(215, 255)(rng);
  return p;
}

// Every level this CPU runs, each taken through the process-wide cap (as
// the convolution operator takes it).
std::vector<DirectConvIsa> Isas() {
  std::vector<DirectConvIsa> isas;
  for (int i = 0; i <= static_cast<int>(CpuDirectConvIsa()); ++i) {
    ScopedDirectConvIsaCap cap(static_cast<DirectConvIsa>(i));
    const DirectConvIsa isa = BestDirectConvIsa();
    EXPECT_EQ(isa, static_cast<DirectConvIsa>(i));
    isas.push_back(isa);
  }
  return isas;
}

// Shapes around the kernel's blocks: widths short of, at and past sixteen
// outputs (blocks of sixteen positions in the portable loop and VNNI, eight
// in AVX2, four in SSE2), filter heights that do and
// do not fill groups of four rows, strides 1 to 8, 16 and 32 (odd ones
// read every row), one to eight channels, outputs one row high and several
// batches.
TEST(QuantizedDirectConvTest, EqualsReferenceOnEveryInstructionSet) {
  const Geometry geometries[] = {
      {1, 9, 9, 1, 1, 1, 1, 1},    {1, 20, 29, 7, 5, 3, 3, 5},  {2, 31, 70, 12, 12, 4, 4, 8},
      {1, 16, 40, 5, 3, 2, 1, 2},  {1, 7, 30, 7, 2, 1, 2, 3},   {1, 40, 41, 22, 22, 4, 4, 4},
      {1, 60, 80, 17, 9, 8, 8, 6}, {1, 11, 200, 3, 4, 5, 7, 7}, {3, 5, 17, 5, 17, 1, 1, 1},
      {1, 48, 33, 9, 33, 3, 8, 2},  {1, 40, 45, 12, 12, 4, 5, 3}, {1, 30, 70, 9, 7, 3, 3, 4},
      {1, 40, 150, 9, 40, 4, 16, 2}, {1, 20, 200, 5, 70, 2, 32, 1},
  };
  std::mt19937 rng(26);
  for (const Geometry& g : geometries) {
    const Problem p = MakeProblem(g, rng);
    ASSERT_TRUE(QuantizedDirectConv::Fits(p.shape, p.filter.data(), p.filter_zp));
    const std::vector<uint8_t> expected = Reference(p);
    for (DirectConvIsa isa : Isas()) {
      QuantizedDirectConv conv;
      conv.Prepare(p.shape, p.filter.data(), p.filter_zp, p.bias.data(), p.in_zp, p.out_zp,
                   p.multiplier.data(), p.shift.data(), p.act_min, p.act_max, isa);
      std::vector<uint8_t> out(expected.size(), 0xAA);
      // Twice: the second run starts from the buffers the first left.
      for (int run = 0; run < 2; ++run) {
        conv.Run(p.input.data(), out.data());
        ASSERT_EQ(out, expected) << g.in_h << "x" << g.in_w << " k" << g.k_h << "x" << g.k_w
                                 << " s" << g.stride_h << "x" << g.stride_w << " c" << g.out_c
                                 << " " << DirectConvIsaName(isa) << " run " << run;
      }
    }
  }
}

// Every level the code dispatches to, this CPU's or not: choosing a loop
// (Prepare) runs no instruction of the level, only Run does.
std::vector<DirectConvIsa> AllLevels() {
  return {DirectConvIsa::kPortable, DirectConvIsa::kSse2, DirectConvIsa::kAvx2,
          DirectConvIsa::kAvx512Vnni};
}

QuantizedDirectConv Prepared(const Problem& p, DirectConvIsa isa) {
  QuantizedDirectConv conv;
  conv.Prepare(p.shape, p.filter.data(), p.filter_zp, p.bias.data(), p.in_zp, p.out_zp,
               p.multiplier.data(), p.shift.data(), p.act_min, p.act_max, isa);
  return conv;
}

// The rule for which loop a level runs, at every level: the portable loop
// always across positions; a vector level along rows only where it has a
// row loop for the shape (at most four channels, rows at least as wide as
// its row loop reads: 16 columns for SSE2 and AVX2, any for VNNI); one
// output position under a window as large as the input (where lanes across
// positions would idle) along rows wherever there is a row loop; small
// filters over many positions never.
TEST(QuantizedDirectConvTest, ChoosesItsLoopByOneRuleAtEveryLevel) {
  EXPECT_EQ(QuantizedDirectConv::RowLoopMinColumns(DirectConvIsa::kSse2), 16);
  EXPECT_EQ(QuantizedDirectConv::RowLoopMinColumns(DirectConvIsa::kAvx2), 16);
  EXPECT_EQ(QuantizedDirectConv::RowLoopMinColumns(DirectConvIsa::kAvx512Vnni), 1);
  struct Case {
    Geometry g;
    bool one_window;  // a single output position under the whole input
  } cases[] = {
      {{1, 31, 9, 31, 9, 1, 1, 2}, true},       {{1, 100, 100, 100, 100, 1, 1, 3}, true},
      {{1, 64, 20, 64, 20, 1, 1, 1}, true},     {{1, 12, 130, 12, 130, 1, 1, 2}, true},
      {{1, 9, 193, 9, 193, 1, 1, 4}, true},     {{1, 40, 16, 40, 16, 1, 1, 1}, true},
      {{1, 50, 50, 50, 50, 1, 1, 5}, true},     {{1, 60, 80, 5, 5, 1, 1, 2}, false},
      {{1, 90, 120, 7, 7, 1, 1, 4}, false},     {{1, 70, 64, 50, 64, 10, 1, 3}, false},
      {{1, 40, 100, 30, 70, 5, 15, 4}, false},  {{1, 60, 80, 3, 3, 1, 1, 1}, false},
  };
  std::mt19937 rng(31);
  std::vector<int> along(AllLevels().size(), 0);
  for (const Case& c : cases) {
    const Problem p = MakeProblem(c.g, rng);
    ASSERT_TRUE(QuantizedDirectConv::Fits(p.shape, p.filter.data(), p.filter_zp));
    const bool dense = c.g.k_w <= 7 && c.g.stride_h == 1 && c.g.stride_w == 1;
    for (DirectConvIsa isa : AllLevels()) {
      const bool has = QuantizedDirectConv::HasRowLoop(isa, p.shape);
      EXPECT_EQ(has, isa != DirectConvIsa::kPortable && c.g.out_c <= 4 &&
                         c.g.k_w >= QuantizedDirectConv::RowLoopMinColumns(isa))
          << DirectConvIsaName(isa);
      const QuantizedDirectConv conv = Prepared(p, isa);
      const bool runs = conv.runs_along_rows();
      along[static_cast<int>(isa)] += runs;
      const std::string where = std::string(DirectConvIsaName(isa)) + " " +
                                std::to_string(c.g.in_h) + "x" + std::to_string(c.g.in_w) + " k" +
                                std::to_string(c.g.k_h) + "x" + std::to_string(c.g.k_w) + " c" +
                                std::to_string(c.g.out_c);
      if (!has) {
        EXPECT_FALSE(runs) << where;
      }
      if (c.one_window) {
        EXPECT_EQ(runs, has) << where;
      }
      if (dense) {
        EXPECT_FALSE(runs) << where;
      }
    }
  }
  EXPECT_EQ(along[static_cast<int>(DirectConvIsa::kPortable)], 0);
  for (DirectConvIsa isa : AllLevels()) {
    if (isa != DirectConvIsa::kPortable) {
      EXPECT_GE(along[static_cast<int>(isa)], 4) << DirectConvIsaName(isa);
    }
  }
}

// Few output positions under wide filters run along the filter's rows
// where the rule above says so: filter rows shorter than, equal to and
// longer than 16, 32 and 64 bytes (short last halves, odd halves paired
// across rows, a last one alone), one to four channels, position counts
// that leave partial blocks, several batches. Each level is prepared; the
// levels this CPU has are run too.
TEST(QuantizedDirectConvTest, AlongRowsEqualsReference) {
  const Geometry geometries[] = {
      {1, 179, 199, 120, 120, 32, 32, 1}, {2, 151, 171, 92, 92, 16, 16, 2},
      {1, 70, 64, 50, 64, 10, 1, 3},      {1, 40, 100, 30, 70, 5, 15, 4},
      {1, 30, 45, 25, 45, 1, 1, 1},       {1, 12, 140, 12, 130, 1, 3, 2},
      {3, 9, 200, 9, 193, 1, 1, 4},       {1, 100, 100, 100, 100, 1, 1, 3},
      // Rows of at most 32 taps: two rows per dot product; rows narrower
      // than 32 bytes.
      {1, 200, 20, 200, 20, 1, 1, 1},     {1, 31, 9, 31, 9, 1, 1, 2},
  };
  std::mt19937 rng(126);
  std::vector<int> along(AllLevels().size(), 0);
  for (const Geometry& g : geometries) {
    const Problem p = MakeProblem(g, rng);
    ASSERT_TRUE(QuantizedDirectConv::Fits(p.shape, p.filter.data(), p.filter_zp));
    const std::vector<uint8_t> expected = Reference(p);
    for (DirectConvIsa isa : AllLevels()) {
      QuantizedDirectConv conv = Prepared(p, isa);
      if (!QuantizedDirectConv::HasRowLoop(isa, p.shape)) {
        EXPECT_FALSE(conv.runs_along_rows()) << DirectConvIsaName(isa);
      }
      along[static_cast<int>(isa)] += conv.runs_along_rows();
      if (isa > CpuDirectConvIsa()) continue;
      // The input ends where the last window's last row does: nothing
      // past it may be read.
      std::vector<uint8_t> out(expected.size(), 0xAA);
      conv.Run(p.input.data(), out.data());
      ASSERT_EQ(out, expected) << g.in_h << "x" << g.in_w << " k" << g.k_h << "x" << g.k_w
                               << " c" << g.out_c << " isa " << DirectConvIsaName(isa)
                               << (conv.runs_along_rows() ? " along" : "");
    }
  }
  // Most of these run along rows at every vector level.
  for (DirectConvIsa isa : AllLevels()) {
    if (isa != DirectConvIsa::kPortable) {
      EXPECT_GT(along[static_cast<int>(isa)], 4) << DirectConvIsaName(isa);
    }
  }
}

// Random shapes at every level, with random codes, with codes at their
// extremes (inputs 0 or 255, weights 128 below or 127 above the zero
// point), where a byte-pair multiply-add into int16 would saturate, and
// with filters mostly (or wholly) at their zero point, whose zero steps
// the vector loops skip.
TEST(QuantizedDirectConvTest, RandomShapesEqualReferenceAtEveryLevel) {
  std::mt19937 rng(56);
  const std::vector<DirectConvIsa> isas = Isas();
  for (int trial = 0; trial < 90; ++trial) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Geometry g;
    g.batches = pick(1, 2);
    g.k_h = pick(1, 40);
    g.k_w = pick(1, 70);
    g.stride_h = pick(1, 9);
    g.stride_w = pick(1, 9);
    g.in_h = std::max(g.k_h + pick(0, 40), g.stride_h);
    g.in_w = std::max(g.k_w + pick(0, 90), g.stride_w);
    g.out_c = pick(1, QuantizedDirectConv::kMaxChannels);
    Problem p = MakeProblem(g, rng);
    if (trial % 3 == 1) {
      for (uint8_t& v : p.input) v = rng() % 2 ? 255 : 0;
      p.filter_zp = 128;
      for (uint8_t& v : p.filter) v = rng() % 4 ? (trial % 2 ? 255 : 0) : static_cast<uint8_t>(rng());
      p.in_zp = pick(0, 255);
    } else if (trial % 3 == 2) {
      // A disc or ring of taps, or (every sixth trial) none at all.
      const double r = std::uniform_real_distribution<double>(0.2, 0.7)(rng);
      for (int c = 0; c < g.out_c; ++c) {
        for (int y = 0; y < g.k_h; ++y) {
          for (int x = 0; x < g.k_w; ++x) {
            const double dy = (y + 0.5) / g.k_h - 0.5, dx = (x + 0.5) / g.k_w - 0.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            const bool on = trial % 6 != 5 && (d < r / 3 || (d > r && d < r + 0.1));
            uint8_t& v = p.filter[(static_cast<size_t>(c) * g.k_h + y) * g.k_w + x];
            if (!on) v = static_cast<uint8_t>(p.filter_zp);
          }
        }
      }
    }
    ASSERT_TRUE(QuantizedDirectConv::Fits(p.shape, p.filter.data(), p.filter_zp));
    const std::vector<uint8_t> expected = Reference(p);
    for (DirectConvIsa isa : isas) {
      QuantizedDirectConv conv;
      conv.Prepare(p.shape, p.filter.data(), p.filter_zp, p.bias.data(), p.in_zp, p.out_zp,
                   p.multiplier.data(), p.shift.data(), p.act_min, p.act_max, isa);
      std::vector<uint8_t> out(expected.size(), 0xAA);
      conv.Run(p.input.data(), out.data());
      ASSERT_EQ(out, expected) << "trial " << trial << " " << g.in_h << "x" << g.in_w << " k"
                               << g.k_h << "x" << g.k_w << " s" << g.stride_h << "x"
                               << g.stride_w << " c" << g.out_c << " b" << g.batches << " "
                               << DirectConvIsaName(isa) << (conv.runs_along_rows() ? " along" : "");
    }
  }
}

// Channels with different supports (the fused members of a layer: a
// small disc, a ring, a whole window, none at all, in either order), whose
// steps with leading zero channels run the later channels only: equal to
// the reference at every level, across positions and along rows.
TEST(QuantizedDirectConvTest, ChannelsWithDifferentSupportsEqualReference) {
  const Geometry geometries[] = {
      {1, 40, 52, 9, 9, 4, 4, 4},         {1, 60, 80, 17, 13, 3, 2, 3},
      {1, 151, 171, 92, 92, 16, 16, 4},   {2, 70, 64, 50, 64, 10, 1, 3},
      {1, 48, 33, 9, 33, 3, 8, 2},        {1, 100, 100, 100, 100, 1, 1, 4},
  };
  enum Support { kDisc, kRing, kWhole, kNone, kLeftHalf };
  const std::vector<Support> orders[] = {
      {kRing, kDisc, kWhole, kWhole}, {kNone, kDisc, kRing, kWhole},
      {kWhole, kNone, kDisc, kRing},  {kLeftHalf, kRing, kNone, kDisc},
  };
  std::mt19937 rng(91);
  int index = 0;
  for (const Geometry& g : geometries) {
    for (const std::vector<Support>& order : orders) {
      Problem p = MakeProblem(g, rng);
      for (int c = 0; c < g.out_c; ++c) {
        for (int y = 0; y < g.k_h; ++y) {
          for (int x = 0; x < g.k_w; ++x) {
            const double dy = (y + 0.5) / g.k_h - 0.5, dx = (x + 0.5) / g.k_w - 0.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            const Support support = order[(c + index) % order.size()];
            const bool on = support == kWhole || (support == kDisc && d < 0.15) ||
                            (support == kRing && d > 0.35 && d < 0.45) ||
                            (support == kLeftHalf && dx < 0);
            if (!on) p.filter[(static_cast<size_t>(c) * g.k_h + y) * g.k_w + x] = p.filter_zp;
          }
        }
      }
      ++index;
      ASSERT_TRUE(QuantizedDirectConv::Fits(p.shape, p.filter.data(), p.filter_zp));
      const std::vector<uint8_t> expected = Reference(p);
      for (DirectConvIsa isa : Isas()) {
        QuantizedDirectConv conv = Prepared(p, isa);
        std::vector<uint8_t> out(expected.size(), 0xAA);
        conv.Run(p.input.data(), out.data());
        ASSERT_EQ(out, expected) << g.in_h << "x" << g.in_w << " k" << g.k_h << "x" << g.k_w
                                 << " c" << g.out_c << " order " << index << " "
                                 << DirectConvIsaName(isa)
                                 << (conv.runs_along_rows() ? " along" : "");
      }
    }
  }
}

// The vector requantisation against the reference at every level, for
// multipliers from far below one (shifts right up to 31) to far above it
// (shifts left), biases that bring the total close to the int32 limits
// (where the kernel must fall back to 64-bit sums), output zero points and
// clamps outside a byte (which keep the reference's low byte).
TEST(QuantizedDirectConvTest, RequantisesLikeTheReferenceAtEveryScale) {
  struct Case {
    double multiplier;
    int32_t bias;
    int32_t out_zp, act_min, act_max;
  } cases[] = {
      {1e-9, 0, 128, 0, 255},          {3e-7, -5000, 0, 0, 255},
      {1e-4, 123456, 255, 0, 255},     {0.37, 0, -3, -40, 300},
      {1.0, -70000, 128, 0, 255},      {3.7, 900, 1000, 900, 1300},
      {200.0, 0, 128, 0, 255},         {3e5, 0, 128, 0, 255},
      {1e-5, 2147000000, 0, 0, 255},
      {1e-5, -2147000000, 255, 0, 255}, {2e-3, 0, 1 << 30, 0, 255},
  };
  std::mt19937 rng(12);
  const Geometry g{1, 30, 45, 7, 9, 3, 2, 3};
  for (const Case& c : cases) {
    Problem p = MakeProblem(g, rng);
    for (int ch = 0; ch < g.out_c; ++ch) {
      QuantizeMultiplier(c.multiplier * (1 + 0.1 * ch), &p.multiplier[ch], &p.shift[ch]);
      p.bias[ch] = c.bias;
    }
    p.out_zp = c.out_zp;
    p.act_min = c.act_min;
    p.act_max = c.act_max;
    const std::vector<uint8_t> expected = Reference(p);
    for (DirectConvIsa isa : Isas()) {
      QuantizedDirectConv conv = Prepared(p, isa);
      std::vector<uint8_t> out(expected.size(), 0xAA);
      conv.Run(p.input.data(), out.data());
      EXPECT_EQ(out, expected) << c.multiplier << " bias " << c.bias << " zp " << c.out_zp << " "
                               << DirectConvIsaName(isa);
    }
  }
}

// Sibling convolutions of one input fused into one: each member's weight
// zero point, bias, requantisation, output zero point and clamp, its
// channels written into its own output (batches after each other), equal
// to each member's reference at every level, across positions and along
// rows.
TEST(QuantizedDirectConvTest, FusedSiblingsEqualTheirOwnReferences) {
  const Geometry geometries[] = {
      {1, 40, 52, 9, 9, 4, 4, 0},     {2, 31, 70, 12, 12, 4, 4, 0},
      {1, 20, 29, 7, 5, 3, 3, 0},     {1, 100, 100, 100, 100, 1, 1, 0},
      {2, 151, 171, 92, 92, 16, 16, 0}, {1, 31, 9, 31, 9, 1, 1, 0},
  };
  const int channels[][3] = {{1, 1, 2}, {2, 3, 3}, {1, 2, 1}};
  std::mt19937 rng(77);
  int g_index = 0;
  for (Geometry g : geometries) {
    const int* split = channels[g_index++ % 3];
    std::vector<Problem> members;
    for (int m = 0; m < 3; ++m) {
      g.out_c = split[m];
      members.push_back(MakeProblem(g, rng));
      if (m > 0) {
        members[m].input = members[0].input;
        members[m].in_zp = members[0].in_zp;
      }
    }
    // The fused filter and per-channel parameters, members in order.
    DirectConvShape shape = members[0].shape;
    shape.out_c = split[0] + split[1] + split[2];
    std::vector<uint8_t> filter;
    std::vector<int32_t> zp, bias, out_zp, multiplier, act_min, act_max;
    std::vector<int> shift;
    for (const Problem& p : members) {
      filter.insert(filter.end(), p.filter.begin(), p.filter.end());
      for (int c = 0; c < p.shape.out_c; ++c) {
        zp.push_back(p.filter_zp);
        out_zp.push_back(p.out_zp);
        act_min.push_back(p.act_min);
        act_max.push_back(p.act_max);
      }
      bias.insert(bias.end(), p.bias.begin(), p.bias.end());
      multiplier.insert(multiplier.end(), p.multiplier.begin(), p.multiplier.end());
      shift.insert(shift.end(), p.shift.begin(), p.shift.end());
    }
    ASSERT_TRUE(QuantizedDirectConv::Fits(shape, filter.data(), zp.data()));
    for (DirectConvIsa isa : Isas()) {
      QuantizedDirectConv fused;
      fused.Prepare(shape, filter.data(), zp.data(), bias.data(), members[0].in_zp, out_zp.data(),
                    multiplier.data(), shift.data(), act_min.data(), act_max.data(), isa);
      std::vector<std::vector<uint8_t>> outs;
      std::vector<QuantizedDirectConv::ChannelOutput> where;
      for (const Problem& p : members) outs.emplace_back(Reference(p).size(), 0xAA);
      for (size_t m = 0; m < members.size(); ++m) {
        for (int c = 0; c < members[m].shape.out_c; ++c) {
          where.push_back({outs[m].data() + c, members[m].shape.out_c});
        }
      }
      fused.Run(members[0].input.data(), where.data());
      for (size_t m = 0; m < members.size(); ++m) {
        EXPECT_EQ(outs[m], Reference(members[m]))
            << g.in_h << "x" << g.in_w << " k" << g.k_h << "x" << g.k_w << " member " << m << " "
            << DirectConvIsaName(isa) << (fused.runs_along_rows() ? " along" : "");
      }
    }
  }
}

// The largest filter: every product at its extreme, summed without
// overflow, and a bias that pushes the total past int32 saturates as the
// reference does.
TEST(QuantizedDirectConvTest, LargestFilterSumsExactlyAndSaturates) {
  std::mt19937 rng(7);
  Problem p = MakeProblem({1, 256, 256, 256, 256, 1, 1, 2}, rng);
  std::fill(p.input.begin(), p.input.end(), 255);
  p.in_zp = 0;
  p.filter_zp = 128;
  std::fill(p.filter.begin(), p.filter.begin() + 65536, 0);    // -128 each
  std::fill(p.filter.begin() + 65536, p.filter.end(), 255);    // +127 each
  p.bias = {-100000000, 100000000};
  for (int c = 0; c < 2; ++c) QuantizeMultiplier(2e-8, &p.multiplier[c], &p.shift[c]);
  p.act_min = 0;
  p.act_max = 255;
  p.out_zp = 128;
  const std::vector<uint8_t> expected = Reference(p);
  ASSERT_TRUE(QuantizedDirectConv::Fits(p.shape, p.filter.data(), p.filter_zp));
  for (DirectConvIsa isa : Isas()) {
    QuantizedDirectConv conv;
    conv.Prepare(p.shape, p.filter.data(), p.filter_zp, p.bias.data(), p.in_zp, p.out_zp,
                 p.multiplier.data(), p.shift.data(), p.act_min, p.act_max, isa);
    std::vector<uint8_t> out(2);
    conv.Run(p.input.data(), out.data());
    EXPECT_EQ(out, expected) << DirectConvIsaName(isa);
  }
}

// A convolution that takes another's packed rows: right while the other
// packed this very input since it last took them, and right again (packing
// for itself) when the other did not run on the new input or ran no more.
TEST(QuantizedDirectConvTest, TakesAnothersPackedRowsOnlyWhenTheyAreCurrent) {
  std::mt19937 rng(9);
  const Geometry g{1, 40, 52, 9, 9, 4, 4, 2};
  const Problem p = MakeProblem(g, rng);
  Problem q = MakeProblem(g, rng);  // other weights and quantisation
  std::vector<uint8_t> second(p.input.size());
  for (uint8_t& v : second) v = static_cast<uint8_t>(rng() % 256);
  Problem p2 = p, q2 = q;
  p2.input = q2.input = second;
  q.input = p.input;
  for (DirectConvIsa isa : Isas()) {
    QuantizedDirectConv packer, taker;
    packer.Prepare(p.shape, p.filter.data(), p.filter_zp, p.bias.data(), p.in_zp, p.out_zp,
                   p.multiplier.data(), p.shift.data(), p.act_min, p.act_max, isa);
    taker.Prepare(q.shape, q.filter.data(), q.filter_zp, q.bias.data(), q.in_zp, q.out_zp,
                  q.multiplier.data(), q.shift.data(), q.act_min, q.act_max, isa);
    ASSERT_TRUE(taker.SharesPacking(packer));
    std::vector<uint8_t> out(Reference(q).size());
    packer.Run(p.input.data(), out.data());
    EXPECT_EQ(Reference(p), out);
    taker.Run(p.input.data(), out.data(), &packer);  // takes the rows
    EXPECT_EQ(Reference(q), out);
    taker.Run(second.data(), out.data(), &packer);  // packer never saw this input
    EXPECT_EQ(Reference(q2), out);
    packer.Run(second.data(), out.data());
    EXPECT_EQ(Reference(p2), out);
    taker.Run(second.data(), out.data(), &packer);
    EXPECT_EQ(Reference(q2), out);
    // The caller rewrote the input in place without running the packer.
    const std::vector<uint8_t> kept = second;
    for (uint8_t& v : second) v = static_cast<uint8_t>(255 - v);
    Problem q3 = q2;
    q3.input = second;
    taker.Run(second.data(), out.data(), &packer);
    EXPECT_EQ(Reference(q3), out);
    second = kept;
  }
}

// Convolutions on one input in a graph, run twice on different frames:
// each gives what it gives alone. Consecutive ones run fused, whatever
// their weight zero points, output quantisation and activations; one whose
// channels would take the fused set past eight runs on its own and takes
// the packed rows.
TEST(QuantizedDirectConvTest, ConvolutionsOnOneInputShareItsPackingCorrectly) {
  std::mt19937 rng(4);
  const int h = 37, w = 45, k = 9, stride = 4, oh = (h - k) / stride + 1, ow = (w - k) / stride + 1;
  struct Sibling {
    int channels, filter_zp;
    ActivationFunctionType act;
  } siblings[] = {{2, 128, ActivationFunctionType_NONE},
                  {1, 100, ActivationFunctionType_RELU},
                  {3, 140, ActivationFunctionType_RELU6},
                  {4, 128, ActivationFunctionType_NONE}};
  std::vector<std::vector<uint8_t>> weights;
  for (const Sibling& s : siblings) {
    weights.emplace_back(s.channels * k * k);
    for (uint8_t& v : weights.back()) v = static_cast<uint8_t>(60 + rng() % 140);
  }
  std::vector<std::vector<uint8_t>> frames(2, std::vector<uint8_t>(h * w));
  for (auto& f : frames) {
    for (uint8_t& v : f) v = static_cast<uint8_t>(rng() % 256);
  }
  auto add_conv = [&](OpTester& t, int in, int which) {
    const Sibling& s = siblings[which];
    int f = t.Const<uint8_t>(TensorType_UINT8, {s.channels, k, k, 1}, weights[which],
                             Q(0.01f, s.filter_zp));
    std::vector<int32_t> bias(s.channels);
    for (int c = 0; c < s.channels; ++c) bias[c] = 100 * which - 50 * c;
    int b = t.Const<int32_t>(TensorType_INT32, {s.channels}, bias, Q(0.0001f, 0));
    int out = t.Output(TensorType_UINT8, {1, oh, ow, s.channels},
                       Q(0.2f + 0.1f * which, 90 + 10 * which));
    t.writer().AddConv2D(in, f, b, out, Padding_VALID, stride, stride, s.act);
  };
  for (DirectConvIsa isa : Isas()) {
    ScopedDirectConvIsaCap cap(isa);
    OpTester fused;
    int x = fused.Input(TensorType_UINT8, {1, h, w, 1}, Q(0.01f, 7));
    for (int which = 0; which < 4; ++which) add_conv(fused, x, which);
    ASSERT_TRUE(fused.Build()) << fused.errors();
    for (const auto& frame : frames) {
      fused.SetInput<uint8_t>(0, frame);
      ASSERT_TRUE(fused.Invoke());
      for (int which = 0; which < 4; ++which) {
        OpTester alone;
        int y = alone.Input(TensorType_UINT8, {1, h, w, 1}, Q(0.01f, 7));
        add_conv(alone, y, which);
        ASSERT_TRUE(alone.Build()) << alone.errors();
        alone.SetInput<uint8_t>(0, frame);
        ASSERT_TRUE(alone.Invoke());
        EXPECT_EQ(fused.GetOutput<uint8_t>(which), alone.GetOutput<uint8_t>(0))
            << which << " " << DirectConvIsaName(isa);
      }
    }
  }
}

TEST(QuantizedDirectConvTest, RefusesWhatItCannotRunExactly) {
  DirectConvShape s;
  s.in_h = s.in_w = 10;
  s.k_h = s.k_w = 3;
  s.out_h = s.out_w = 8;
  s.out_c = 2;
  std::vector<uint8_t> filter(2 * 9, 100);
  EXPECT_TRUE(QuantizedDirectConv::Fits(s, filter.data(), 100));
  // A weight 128 or more above the zero point has no int8 code.
  filter[5] = 228;
  EXPECT_FALSE(QuantizedDirectConv::Fits(s, filter.data(), 100));
  filter[5] = 227;
  EXPECT_TRUE(QuantizedDirectConv::Fits(s, filter.data(), 100));
  filter[5] = 0;
  EXPECT_TRUE(QuantizedDirectConv::Fits(s, filter.data(), 128));
  EXPECT_FALSE(QuantizedDirectConv::Fits(s, filter.data(), 129));
  filter[5] = 100;
  DirectConvShape wrong = s;
  wrong.out_w = 9;  // does not follow from the input
  EXPECT_FALSE(QuantizedDirectConv::Fits(wrong, filter.data(), 100));
  DirectConvShape wide = s;
  wide.out_c = QuantizedDirectConv::kMaxChannels + 1;
  std::vector<uint8_t> big(wide.out_c * 9, 100);
  EXPECT_FALSE(QuantizedDirectConv::Fits(wide, big.data(), 100));
  DirectConvShape huge;
  huge.in_h = huge.in_w = huge.k_h = huge.k_w = 257;  // more taps than an int32 sum holds
  huge.out_h = huge.out_w = huge.out_c = 1;
  std::vector<uint8_t> many(257 * 257, 0);
  EXPECT_FALSE(QuantizedDirectConv::Fits(huge, many.data(), 0));
  // A stride past the input would pack mostly padding.
  DirectConvShape far = s;
  far.stride_w = 11;
  far.out_w = 1;
  EXPECT_FALSE(QuantizedDirectConv::Fits(far, filter.data(), 100));
  // A packed copy beyond the bound.
  DirectConvShape tall;
  tall.in_h = 1 << 16;
  tall.in_w = 1 << 12;
  tall.k_h = tall.k_w = 1;
  tall.out_h = tall.in_h;
  tall.out_w = tall.in_w;
  tall.out_c = 1;
  std::vector<uint8_t> one(1, 100);
  EXPECT_FALSE(QuantizedDirectConv::Fits(tall, one.data(), 100));
  tall.in_h = tall.out_h = 1 << 10;
  EXPECT_TRUE(QuantizedDirectConv::Fits(tall, one.data(), 100));
}

// Through the CONV_2D operator: constant weights take the direct path,
// weights fed at run time the portable loop; both give the same bytes, with
// fused activations, and a filter whose weights stray too far from the zero
// point still runs (on another path) within one step. 1x1 filters (a lookup
// table over the input codes) see every input code at stride 1.
TEST(QuantizedDirectConvTest, ConvolutionOperatorMatchesItsPortableLoop) {
  struct Case {
    int in_h, in_w, k, stride, out_c;
    ActivationFunctionType act;
    int spread;  // weights within zero point +- spread
  } cases[] = {
      {30, 41, 7, 3, 5, ActivationFunctionType_NONE, 120},
      {60, 80, 22, 4, 1, ActivationFunctionType_RELU, 127},
      {25, 25, 1, 1, 2, ActivationFunctionType_RELU6, 100},
      {33, 47, 9, 2, 8, ActivationFunctionType_NONE, 128},
      {20, 20, 5, 1, 3, ActivationFunctionType_NONE, 200},
      // 1x1 filters run on a table of every input code's results.
      {16, 16, 1, 1, 1, ActivationFunctionType_NONE, 127},
      {13, 17, 1, 2, 8, ActivationFunctionType_RELU, 128},
      {20, 31, 1, 1, 5, ActivationFunctionType_RELU6, 90},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    const int out_h = (c.in_h - c.k) / c.stride + 1, out_w = (c.in_w - c.k) / c.stride + 1;
    const int wzp = c.spread > 127 ? 128 : 130;
    std::vector<uint8_t> x(c.in_h * c.in_w), w(c.out_c * c.k * c.k);
    std::vector<int32_t> bias(c.out_c);
    for (uint8_t& v : x) v = static_cast<uint8_t>(rng() % 256);
    for (size_t i = 0; i < x.size() && i < 256; ++i) x[i] = static_cast<uint8_t>(i);
    for (uint8_t& v : w) {
      v = static_cast<uint8_t>(std::max(
          0, std::min(255, wzp + static_cast<int>(rng() % (2 * c.spread + 1)) - c.spread)));
    }
    for (int32_t& b : bias) b = static_cast<int32_t>(rng() % 20001) - 10000;
    auto run = [&](bool constant) {
      OpTester t;
      int in = t.Input(TensorType_UINT8, {1, c.in_h, c.in_w, 1}, Q(0.02f, 120));
      int f = constant ? t.Const<uint8_t>(TensorType_UINT8, {c.out_c, c.k, c.k, 1}, w,
                                          Q(0.01f, wzp))
                       : t.Input(TensorType_UINT8, {c.out_c, c.k, c.k, 1}, Q(0.01f, wzp));
      int b = t.Const<int32_t>(TensorType_INT32, {c.out_c}, bias, Q(0.0002f, 0));
      int out = t.Output(TensorType_UINT8, {1, out_h, out_w, c.out_c}, Q(0.05f * c.k, 100));
      t.writer().AddConv2D(in, f, b, out, Padding_VALID, c.stride, c.stride, c.act);
      EXPECT_TRUE(t.Build()) << t.errors();
      t.SetInput<uint8_t>(0, x);
      if (!constant) t.SetInput<uint8_t>(1, w);
      EXPECT_TRUE(t.Invoke()) << t.errors();
      return t.GetOutput<uint8_t>(0);
    };
    // Constant weights at each level, through the cap, against the loop.
    std::vector<std::vector<uint8_t>> results;
    for (DirectConvIsa isa : Isas()) {
      ScopedDirectConvIsaCap cap(isa);
      results.push_back(run(true));
    }
    results.push_back(run(false));
    // Each level's constant-weight result against the loop's (the last).
    const std::vector<uint8_t>& loop = results.back();
    for (size_t r = 0; r + 1 < results.size(); ++r) {
      ASSERT_EQ(results[r].size(), loop.size());
      if (c.spread <= 128) {
        EXPECT_EQ(results[r], loop) << c.in_h << "x" << c.in_w << " k" << c.k << " level " << r;
      } else {
        for (size_t i = 0; i < loop.size(); ++i) ASSERT_NEAR(results[r][i], loop[i], 1) << i;
      }
    }
  }
}

}  // namespace
}  // namespace tflite
