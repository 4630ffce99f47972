// Every kernel's output on pseudo-random frames of odd and even sizes,
// dense and padded rows, planar and interleaved chroma, against checksums
// taken from the scalar implementation before any vector path existed. A
// faster path that changes one byte anywhere in a destination (including
// the padding it must not touch) fails here.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frame_buffer/descriptor.h"
#include "frame_buffer/image_kernels.h"
#include "frame_buffer/kernel_dispatch.h"
#include "frame_buffer/simd_rows.h"
#include "frame_buffer/test_util.h"
#include "gtest/gtest.h"

namespace brambeth_vision::image {
namespace {

using testing::FillPattern;
using testing::Image;

// Xor then multiply, modulo 2^64, so a byte's value and its position both count. The start value
// and multiplier are baked into the golden table; changing either invalidates its entries.
uint64_t Fnv(const std::vector<uint8_t>& bytes, uint64_t h = 1469598103934665603ull) {
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// A frame with pseudo-random pixels; destinations are filled with a
// constant so that stray writes show.
Image Source(int w, int h, int channels, int pad, uint32_t seed) {
  // Zero channels means a two-dimensional grey image with one byte per pixel. A pad of 0 asks for
  // dense rows; otherwise the row stride is given in bytes, such as 37 * 3 + 5 = 116.
  const int k = channels == 0 ? 1 : channels;
  Image image(w, h, channels, pad == 0 ? 0 : w * k + pad);
  FillPattern(&image.pixels, seed);
  return image;
}
Image Dest(int w, int h, int channels, int pad) {
  const int k = channels == 0 ? 1 : channels;
  // The padding keeps this byte and is part of the checksum, so a write past the end of a row
  // changes the sum.
  return Image(w, h, channels, pad == 0 ? 0 : w * k + pad, 0x5A);
}

// Luma plus chroma of ((w + 1) / 2) x ((h + 1) / 2) x 2 in one block:
// interleaved V, U pairs, or a V plane followed by a U plane.
struct Yuv {
  Yuv(int w, int h, bool interleaved, uint32_t seed, bool random) {
    // Rounding up gives the last odd column and row a chroma sample: 641 x 479 has 321 x 240
    // chroma, and the block takes 307039 + 154080 = 461119 bytes.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    pixels.assign(static_cast<size_t>(w) * h + 2 * cw * ch, 0x5A);
    if (random) FillPattern(&pixels, seed);
    uint8_t* chroma = pixels.data() + w * h;
    // Sizing the vector comes first, since the descriptors keep pointers into it. Each triple is
    // min, extent, stride.
    y.Reset(pixels.data(), {{0, w, 1}, {0, h, w}});
    if (interleaved) {
      // The two channels of a pixel are neighbouring bytes, so a step in x skips 2. In the planar
      // form below, the second channel starts cw * ch bytes after the first.
      uv.Reset(chroma, {{0, cw, 2}, {0, ch, 2 * cw}, {0, 2, 1}});
    } else {
      uv.Reset(chroma, {{0, cw, 1}, {0, ch, cw}, {0, 2, cw * ch}});
    }
  }
  // Owns the memory that y and uv point into; resizing it after construction would leave them
  // dangling.
  std::vector<uint8_t> pixels;
  internal::Descriptor<2> y;
  internal::Descriptor<3> uv;
};

struct Case {
  std::string name;
  // Images are created inside the call, so building the list allocates no frames, and one case's
  // frames are gone before the next begins.
  std::function<uint64_t()> run;  // checksum of every destination byte
};

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Position in this list is the key into kGolden. Adding, dropping or moving a case shifts the
// later entries, and moving a seed increment changes their pixels, so new cases disturb least at
// the end.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  struct Shape {
    int w, h, pad;
  };
  // 641 x 479 exercises chroma rounding, 37 x 23 adds row padding, and 16 x 9 is just wide enough
  // for the three- and four-channel yuv_rgb outputs.
  const Shape shapes[] = {{640, 480, 0}, {641, 479, 0}, {37, 23, 5}, {16, 9, 0}};
  uint32_t seed = 1;

  for (const Shape& s : shapes) {
    const std::string at = Size(s.w, s.h) + (s.pad ? "+pad" : "");
    // Resize targets: exact halves, a non-integer ratio, odd, enlarged.
    const Shape targets[] = {{s.w / 2, s.h / 2, 0},
                             {s.w * 5 / 8 + 1, s.h * 5 / 8 + 1, 0},
                             {s.w / 3 + 1, s.h / 3 + 2, 3},
                             {s.w * 3 / 2 + 1, s.h * 3 / 2, 0}};
    // For 640 x 480 the targets are 320 x 240, 401 x 301, 214 x 162 and 961 x 720.
    for (const Shape& t : targets) {
      const float sx = static_cast<float>(s.w) / t.w, sy = static_cast<float>(s.h) / t.h;
      for (int k : {0, 3, 4}) {
        const std::string name = (k == 0 ? "gray_resize " : "rgb_resize/" + std::to_string(k) +
                                                                 " ") +
                                 at + "->" + Size(t.w, t.h);
        // Capture by value copies the shapes themselves, although s and t are references, and
        // freezes the current seed. The cases can then outlive these local arrays and ignore later
        // increments.
        cases.push_back({name, [=] {
                           Image src = Source(s.w, s.h, k, s.pad, seed);
                           Image dst = Dest(t.w, t.h, k, t.pad);
                           const int r = k == 0 ? gray_resize_halide(src.buf(), sx, sy, dst.buf())
                                                : rgb_resize_halide(src.buf(), sx, sy, dst.buf());
                           // EXPECT rather than ASSERT: a fatal check returns without a value,
                           // which a lambda that returns the checksum does not allow.
                           EXPECT_EQ(r, 0);
                           return Fnv(dst.pixels);
                         }});
      }
      for (bool nv21 : {true, false}) {
        cases.push_back({std::string("yuv_resize ") + (nv21 ? "nv21 " : "yv12 ") + at + "->" +
                             Size(t.w, t.h),
                         [=] {
                           Yuv src(s.w, s.h, nv21, seed, true);
                           Yuv dst(t.w, t.h, nv21, 0, false);
                           EXPECT_EQ(yuv_resize_halide(src.y.get(), src.uv.get(), sx, sy,
                                                       dst.y.get(), dst.uv.get()),
                                     0);
                           return Fnv(dst.pixels);
                         }});
      }
      ++seed;
    }
    // Four channels resized into three.
    cases.push_back({"rgb_resize/4->3 " + at, [=] {
                       Image src = Source(s.w, s.h, 4, s.pad, seed);
                       Image dst = Dest(s.w / 2 + 1, s.h / 2 + 1, 3, 0);
                       // The target width w / 2 + 1 equals (w + 2) / 2 for even w, so this scale
                       // is source over target: 1280 / 642 for 640 into 321. For odd w it is
                       // slightly smaller than that ratio and stays inside the source.
                       EXPECT_EQ(rgb_resize_halide(src.buf(), 2.0f * s.w / (s.w + 2),
                                                   2.0f * s.h / (s.h + 2), dst.buf()),
                                 0);
                       return Fnv(dst.pixels);
                     }});

    for (int angle : {0, 90, 180, 270, 45}) {
      const bool turn = angle == 90 || angle == 270;
      // Other angles copy like 0 but read the union of every rotation's
      // region: only a square output fits.
      const int side = std::min(s.w, s.h);
      // A quarter turn swaps the sides: 640 x 480 becomes 480 x 640, and angle 45 gets 480 x 480.
      const int dw = angle == 45 ? side : turn ? s.h : s.w;
      const int dh = angle == 45 ? side : turn ? s.w : s.h;
      for (int k : {0, 3, 4}) {
        cases.push_back({(k == 0 ? "gray_rotate " : "rgb_rotate/" + std::to_string(k) + " ") +
                             std::to_string(angle) + " " + at,
                         [=] {
                           Image src = Source(s.w, s.h, k, s.pad, seed);
                           // 7 bytes of padding against the source's 5, so code that used one
                           // padding for both images would fail.
                           Image dst = Dest(dw, dh, k, s.pad ? 7 : 0);
                           const int r = k == 0 ? gray_rotate_halide(src.buf(), angle, dst.buf())
                                                : rgb_rotate_halide(src.buf(), angle, dst.buf());
                           EXPECT_EQ(r, 0);
                           return Fnv(dst.pixels);
                         }});
      }
      for (bool nv21 : {true, false}) {
        if (angle == 45) continue;  // the chroma's region would not match
        cases.push_back({std::string("yuv_rotate ") + (nv21 ? "nv21 " : "yv12 ") +
                             std::to_string(angle) + " " + at,
                         [=] {
                           Yuv src(s.w, s.h, nv21, seed, true);
                           // The seed of 0 is not used: random is false, so the block keeps its
                           // constant fill.
                           Yuv dst(dw, dh, nv21, 0, false);
                           EXPECT_EQ(yuv_rotate_halide(src.y.get(), src.uv.get(), angle,
                                                       dst.y.get(), dst.uv.get()),
                                     0);
                           return Fnv(dst.pixels);
                         }});
      }
      ++seed;
    }

    for (bool vertical : {false, true}) {
      const std::string how = vertical ? "v " : "h ";
      for (int k : {0, 3, 4}) {
        cases.push_back({(k == 0 ? "gray_flip " : "rgb_flip/" + std::to_string(k) + " ") + how +
                             at,
                         [=] {
                           Image src = Source(s.w, s.h, k, s.pad, seed);
                           Image dst = Dest(s.w, s.h, k, s.pad ? 2 : 0);
                           const int r = k == 0 ? gray_flip_halide(src.buf(), vertical, dst.buf())
                                                : rgb_flip_halide(src.buf(), vertical, dst.buf());
                           EXPECT_EQ(r, 0);
                           return Fnv(dst.pixels);
                         }});
      }
      for (bool nv21 : {true, false}) {
        cases.push_back({std::string("yuv_flip ") + (nv21 ? "nv21 " : "yv12 ") + how + at, [=] {
                           Yuv src(s.w, s.h, nv21, seed, true);
                           Yuv dst(s.w, s.h, nv21, 0, false);
                           EXPECT_EQ(yuv_flip_halide(src.y.get(), src.uv.get(), vertical,
                                                     dst.y.get(), dst.uv.get()),
                                     0);
                           return Fnv(dst.pixels);
                         }});
      }
      ++seed;
    }

    for (int k : {3, 4}) {
      const std::string ch = std::to_string(k) + " ";
      cases.push_back({"rgb_gray/" + ch + at, [=] {
                         Image src = Source(s.w, s.h, k, s.pad, seed);
                         Image dst = Dest(s.w, s.h, 0, s.pad ? 3 : 0);
                         EXPECT_EQ(rgb_gray_halide(src.buf(), dst.buf()), 0);
                         return Fnv(dst.pixels);
                       }});
      for (bool nv21 : {true, false}) {
        cases.push_back({"rgb_yuv/" + ch + (nv21 ? "nv21 " : "yv12 ") + at, [=] {
                           Image src = Source(s.w, s.h, k, s.pad, seed);
                           Yuv dst(s.w, s.h, nv21, 0, false);
                           EXPECT_EQ(rgb_yuv_halide(src.buf(), dst.y.get(), dst.uv.get()), 0);
                           return Fnv(dst.pixels);
                         }});
      }
      ++seed;
    }
    for (int k : {2, 3, 4}) {
      for (bool nv21 : {true, false}) {
        for (bool halve : {false, true}) {
          // Rounds up like the chroma size: 37 x 23 halves to 19 x 12.
          const int dw = halve ? (s.w + 1) / 2 : s.w, dh = halve ? (s.h + 1) / 2 : s.h;
          // In this list that drops just the halved 16 x 9, whose output is 8 wide; with k of 2 it
          // stays.
          if (k != 2 && dw < 16) continue;  // refused: covered by the kernel's own tests
          cases.push_back({"yuv_rgb/" + std::to_string(k) + (nv21 ? " nv21 " : " yv12 ") +
                               (halve ? "halve " : "") + at,
                           [=] {
                             Yuv src(s.w, s.h, nv21, seed, true);
                             Image dst = Dest(dw, dh, k, s.pad ? 5 : 0);
                             EXPECT_EQ(yuv_rgb_halide(src.y.get(), src.uv.get(), halve, dst.buf()),
                                       0);
                             return Fnv(dst.pixels);
                           }});
        }
      }
      ++seed;
    }
  }
  return cases;
}

// Checksums of the scalar implementation, in the order of Cases().
const std::vector<uint64_t> kGolden = {
#include "frame_buffer/kernel_checksums.inc"
};

class KernelChecksumsTest : public ::testing::TestWithParam<internal::SimdLevel> {};

TEST_P(KernelChecksumsTest, EveryKernelKeepsItsOutput) {
  // On a CPU without AVX2 the cap leaves the narrower level in use, so that run repeats sums
  // already checked rather than failing.
  internal::ScopedSimdLevel level(GetParam());
  const std::vector<Case> cases = Cases();
  const size_t golden = kGolden.size();
  // Not fatal, so that the loop still runs and builds a full table when the counts differ.
  EXPECT_EQ(cases.size(), golden);
  std::string table;
  for (size_t i = 0; i < cases.size(); ++i) {
    const uint64_t sum = cases[i].run();
    char line[160];
    std::snprintf(line, sizeof(line), "0x%016llxull,  // %s\n",
                  static_cast<unsigned long long>(sum), cases[i].name.c_str());
    // Each line is a valid entry of the golden list, with the case name as its comment.
    table += line;
    if (i < golden) {
      EXPECT_EQ(sum, kGolden[i]) << cases[i].name;
    }
  }
  // With a changed case list, the new table is printed for review.
  if (HasFailure()) std::fputs(table.c_str(), stdout);
}

// Resize prepares its columns in runs of outputs. A last run whose every
// tap falls on a whole source column (4033 outputs from 3970: step 63/64,
// and 4032 * 63/64 is whole) must still be interpolated with its own taps,
// not those of the run before it.
TEST(ResizeRunsTest, LastRunOfWholeColumnsGivesTheSameBytesAtEveryLevel) {
  const int sw = 3970, dw = 4033;
  for (int k : {0, 4}) {
    // Two source rows go into three output rows, so rows are resized along with columns.
    Image src = Source(sw, 2, k, 0, 77);
    // Filled by the portable pass, which therefore has to come first in the list of levels.
    std::vector<uint8_t> reference;
    for (auto level : {internal::SimdLevel::kPortable, internal::SimdLevel::kSse2,
                       internal::SimdLevel::kAvx2}) {
      internal::ScopedSimdLevel scoped(level);
      Image dst = Dest(dw, 3, k, 0);
      const float sx = static_cast<float>(sw) / dw;
      const int r = k == 0 ? gray_resize_halide(src.buf(), sx, 2.0f / 3, dst.buf())
                           : rgb_resize_halide(src.buf(), sx, 2.0f / 3, dst.buf());
      // Fatal, so a refused call cannot supply its untouched fill bytes as the reference.
      ASSERT_EQ(r, 0);
      if (level == internal::SimdLevel::kPortable) {
        reference = dst.pixels;
      } else {
        EXPECT_EQ(dst.pixels, reference) << "channels " << k << " at "
                                         << internal::SimdLevelName(level);
      }
    }
  }
}

// A cap lowers the level the kernels use, never raises it above the CPU's,
// and is undone when its scope ends.
TEST(SimdLevelTest, CapsLowerTheActiveLevelAndRestore) {
  using internal::SimdLevel;
  // Taken outside the loop, since each pass destroys its cap at the closing brace; the final check
  // then sees the restored level.
  const SimdLevel before = internal::ActiveSimdLevel();
  for (SimdLevel cap : {SimdLevel::kPortable, SimdLevel::kSse2, SimdLevel::kAvx2}) {
    internal::ScopedSimdLevel scoped(cap);
    EXPECT_EQ(internal::ActiveSimdLevel(), std::min(cap, internal::CpuSimdLevel()))
        << internal::SimdLevelName(cap);
    // The portable level has no row table. The result is null at each cap because the argument,
    // not the active level, selects the table.
    EXPECT_EQ(internal::RowKernelsFor(SimdLevel::kPortable), nullptr);
  }
  EXPECT_EQ(internal::ActiveSimdLevel(), before);
}

INSTANTIATE_TEST_SUITE_P(Levels, KernelChecksumsTest,
                         ::testing::Values(internal::SimdLevel::kPortable,
                                           internal::SimdLevel::kSse2,
                                           internal::SimdLevel::kAvx2),
                         [](const auto& info) {
                           // GoogleTest builds test names from this, so the strings must be unique
                           // and limited to letters, digits and underscores.
                           return std::string(internal::SimdLevelName(info.param));
                         });

}  // namespace
}  // namespace brambeth_vision::image
