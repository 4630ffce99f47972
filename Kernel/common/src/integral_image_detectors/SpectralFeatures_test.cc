/*
 * Checks both table-driven features against values worked out by hand or recomputed in the test.
 * The first three tests cover binning, correlation and the conversion of templates to bytes on
 * small inputs. The last one builds both features, scores a window inside a larger image against a
 * sample of it, stores and rereads them in both stream kinds, and then damages the stored text to
 * see reading refuse it.
 */
#include "Kernel/common/src/integral_image_detectors/SpectralFeatures.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"
#include "Kernel/common/src/integral_image_detectors/Sample.h"
#include "Kernel/common/src/integral_image_detectors/testing/Rects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using vpf_testing::arr;

class SpectralFeaturesTest : public ::testing::Test {
 protected:
  // Runs before each test, so vpf_init has to bear repeated calls in one process.
  void SetUp() override { vpf_init(); }
};

TEST_F(SpectralFeaturesTest, FourierMagnitudesPickTheirBins) {
  vpf_FourierFeature f;
  f.init(16, 16, 4);
  EXPECT_EQ(f.size(), 128);
  EXPECT_EQ(f.facArrE.size(), 128);
  EXPECT_EQ(f.actArrE.size(), 512);
  // Scale 0, offset 0: every magnitude in bin 0.
  for (int32 i = 0; i < 128; ++i) {
    f.set(i, 0.0f, 0.0f, arr<ebs_FloatArr>(std::vector<float>{1, 0, 0, 0}));
  }
  std::mt19937 rng(4);
  std::vector<uint8> window(256);
  for (uint8& p : window) p = uint8(rng());
  // With scale 0 the magnitudes drop out and each of the 128 coefficients adds the 1 of its bin 0.
  EXPECT_EQ(f.activity(window.data(), 16), 128.0f);
  // Scale 1, offset 0.5: 2.0 gives 1.5, bin 2 (halves to even); 10 bin 3.
  EXPECT_EQ(vpf_bin(2.0f * 1.0f - 0.5f, 4), 2);
  EXPECT_EQ(vpf_bin(10.0f * 1.0f - 0.5f, 4), 3);

  // Each magnitude of the window scores through its own table.
  egc_FFT2D fft;
  eim_FloatImage work, magnitudes;
  // The expected magnitudes come from the same transform function that activity() uses, so this
  // pins the scaling and table lookup, not the transform itself.
  vpf_createForierPatch(window.data(), 16, 16, fft, work, magnitudes);
  float expected = 0.0f;
  for (int32 i = 0; i < 128; ++i) {
    // The entries are whole numbers and the sum is at most 12800, so float adds them exactly and
    // EXPECT_EQ is fair.
    f.set(i, 0.5f, 1.0f, arr<ebs_FloatArr>(std::vector<float>{0, 1, 10, 100}));
    const float g = magnitudes.pixels()[i];
    expected += std::vector<float>{0, 1, 10, 100}[size_t(vpf_bin(g - 0.5f, 4))];
  }
  EXPECT_EQ(f.activity(window.data(), 16), expected);

  vpf_FourierFeature oblong;
  oblong.init(16, 8, 2);
  // init() accepts the 16 x 8 size; the error comes only on scoring. The 256 bytes are more than
  // such a window needs.
  EXPECT_NE(errorText([&] { oblong.activity(window.data(), 16); }), "no error");
}

TEST_F(SpectralFeaturesTest, GlpCorrelationCoefficient) {
  // A 3 x 2 template at (1, 1) of a 5 x 4 window, bins -1 .. 1 -> 0 .. 2.
  vpf_GlpFeature f;
  f.init(5, 4, 3, 2, 3);
  const std::vector<uint8> w{0, 40, 100, 7, 60, 20};
  // The arrays are filled directly, so the template keeps these very bytes instead of being spread
  // by add().
  f.ptcArrE = arr<ebs_ByteArr>(w);
  // Row 1, column 1 of a window 5 wide: 1 * 5 + 1 = 6.
  f.idxArrE = arr<ebs_ShortArr>(std::vector<int16>{6});
  f.facArrE = arr<ebs_FloatArr>(std::vector<float>{1});
  // Subtracting -1 shifts the coefficients -1, 0 and 1 to bins 0, 1 and 2, whose entries are -5, 0
  // and 5.
  f.thrArrE = arr<ebs_FloatArr>(std::vector<float>{-1});
  f.actArrE = arr<ebs_FloatArr>(std::vector<float>{-5, 0, 5});
  // A linear change with positive slope correlates as 1, an inversion as -1, and a constant block
  // has no variance and counts as 0. The brightest template byte, 100, becomes 210 and so still
  // fits a byte.
  struct Case {
    const char* name;
    std::function<int(int)> block;
    float expected;
  } cases[] = {
      {"brighter, higher contrast", [](int v) { return 2 * v + 10; }, 5},
      {"inverted", [](int v) { return 255 - v; }, -5},
      {"constant", [](int) { return 77; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bytes around the block are 200, so a block read from the wrong place would mix them in.
    std::vector<uint8> window(20, 200);
    for (int32 i = 0; i < 6; ++i) {
      // Value 4 of the template, for one, goes to row 2, column 2, which is index 12.
      window[size_t((1 + i / 3) * 5 + 1 + i % 3)] =
          uint8(c.block(w[size_t(i)]));
    }
    EXPECT_EQ(f.activity(window.data(), 5), c.expected);
  }
  // Without templates the loop does not run, so the sizes of 0 are never divided by.
  EXPECT_EQ(vpf_GlpFeature().activity(w.data(), 3), 0.0f);
}

TEST_F(SpectralFeaturesTest, GlpAddSpreadsTheTemplateOverTheBytes) {
  vpf_GlpFeature f;
  f.init(6, 6, 2, 2, 2);
  f.add(7, arr<ebs_FloatArr>(std::vector<float>{3, 0, 0, 4}), 2.0f, 0.25f,
        arr<ebs_FloatArr>(std::vector<float>{1, 2}));
  EXPECT_EQ(std::vector<int>(f.ptcArrE.arrPtrE, f.ptcArrE.arrPtrE + 4),
            (std::vector<int>{191, 0, 0, 255}));
  EXPECT_FLOAT_EQ(f.facArrE[0], 10.0f);  // norm 5 times 2
  f.add(0, arr<ebs_FloatArr>(std::vector<float>{1, 1, 1, 1}), 1.0f, 0.0f,
        arr<ebs_FloatArr>(std::vector<float>{1, 2}));
  // The second template starts at byte 4, after the 2 x 2 bytes of the first. Its values are
  // equal, so they have no spread.
  EXPECT_EQ(std::vector<int>(f.ptcArrE.arrPtrE + 4, f.ptcArrE.arrPtrE + 8),
            std::vector<int>(4, 0));
  // A block reaching out of the window is refused.
  EXPECT_NE(errorText([&] {
              // Offset 5 is the last column of the first row, and a block 2 wide would cross the
              // right edge.
              f.add(5, arr<ebs_FloatArr>(std::vector<float>{1, 2, 3, 4}), 1, 0,
                    arr<ebs_FloatArr>(std::vector<float>{1, 2}));
            }),
            "no error");
  // Still the two accepted templates: the refused call appended nothing.
  EXPECT_EQ(f.idxArrE.size(), 2);
}

TEST_F(SpectralFeaturesTest, WindowInsideAnImageScoresAsTheSampleAndReads) {
  std::mt19937 rng(8);
  vpf_FourierFeature fourier;
  fourier.init(8, 8, 3);
  for (int32 i = 0; i < fourier.size(); ++i) {
    // The first table entry is the index itself, so a coefficient scored through another one's
    // table would tend to show in the sum.
    fourier.set(i, 0.1f * float(i % 5), 0.5f,
                arr<ebs_FloatArr>(std::vector<float>{float(i), 1, -1}));
  }
  vpf_GlpFeature glp;
  glp.init(8, 8, 3, 3, 4);
  // Rows and columns (0, 0), (1, 5) and (5, 5); the last 3 x 3 block ends flush with the corner of
  // the 8 x 8 window.
  for (int32 offset : {0, 13, 45}) {
    std::vector<float> t;
    for (int32 i = 0; i < 9; ++i) t.push_back(float(int32(rng() % 17)));
    glp.add(offset, arr<ebs_FloatArr>(t), 1.5f, -0.5f,
            arr<ebs_FloatArr>(std::vector<float>{-2, -1, 1, 2}));
  }
  std::vector<uint8> image(23 * 12);
  for (uint8& p : image) p = uint8(rng());
  // Row 2, column 9 of an image 23 wide and 12 high: the window ends at row 10 and column 17,
  // inside the image.
  const uint8* window = image.data() + 2 * 23 + 9;
  vpf_Sample sample;
  sample.create(window, 23, 8, 8);
  for (const vpf_Feature* f : std::vector<const vpf_Feature*>{&fourier, &glp}) {
    SCOPED_TRACE(f->pid().nameE);
    EXPECT_EQ(f->activity(window, 23), f->activity(sample));
    for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
      const std::string stored = kernel_testing::text(*f, kind);
      kernel_testing::ByteInStream in(stored, kind);
      ebs_ObjectPtr read(in);
      // Writing the reread object again must give the same bytes, which compares the stored fields
      // without listing them.
      EXPECT_EQ(kernel_testing::text(*read, kind), stored);
    }
  }
  // Blocks outside the window, tables of no bins and arrays that do not fit
  // are refused on reading.
  struct Case {
    // Offset 46 is column 6, and 6 + 3 exceeds 8. A tbl size of 0 leaves three templates without
    // bins. Patch height 10 asks for 8 * 5 = 40 magnitudes where 32 are stored.
    const vpf_Feature* feature;
    std::string from, to;
  } cases[] = {
      {&glp, "idx arr =      ebs_ShortArr size = 3 ( 0, 13, 45 )",
       "idx arr =      ebs_ShortArr size = 3 ( 0, 13, 46 )"},
      {&glp, "tbl size =     4", "tbl size =     0"},
      {&fourier, "patch height = 8", "patch height = 10"},
  };
  for (const Case& c : cases) {
    std::string text = kernel_testing::text(*c.feature);
    const size_t at = text.find(c.from);
    // Makes sure the text to damage is there; otherwise the case would not test its refusal.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    kernel_testing::ByteInStream in(text, esm_IO_ASCII);
    ebs_ObjectPtr kept;
    kept.create(c.feature->pid());
    EXPECT_NE(errorText([&] { kept->read(in); }), "no error") << c.to;
  }
}

}  // namespace
