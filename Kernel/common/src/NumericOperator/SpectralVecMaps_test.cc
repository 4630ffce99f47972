/*
 * Tests the projection map and the Fourier magnitude map, including their vqc_ twins, for values,
 * error texts and stored forms. Helpers turn literal lists into vectors and matrices, and results
 * back into std::vector so that whole outputs can be compared at once. The Fourier output is also
 * set against oracle, a separate calculation built on dft2; when that returns nothing the
 * comparison is skipped, and the size and unit length checks remain. The fixture initialises both
 * modules before each test.
 */
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/NumericOperator/Fd2AbsVecMap.h"
#include "Kernel/common/src/NumericOperator/PrjVecMap.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"
#include "Kernel/common/src/QuantizedCue/Fd2AbsVecMap.h"
#include "Kernel/common/src/QuantizedCue/PrjVecMap.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/CompactMat.h"
#include "Kernel/common/src/NumericOperator/testing/DftOracle.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

ets_FloatVec vec(std::initializer_list<float> valuesA) {
  ets_FloatVec v;
  v.size(int32(valuesA.size()), false);
  int32 i = 0;
  for (float x : valuesA) v[i++] = x;
  return v;
}

ets_FloatMat rows(std::initializer_list<std::initializer_list<float>> rowsA) {
  ets_FloatMat m;
  // The first row sets the width, so the list must hold at least one row.
  m.size(int32(rowsA.begin()->size()), int32(rowsA.size()));
  int32 r = 0;
  for (const auto& row : rowsA) m.arrPtrE[r++] = vec(row);
  return m;
}

// Copies the elements, so the result stays valid after a temporary vector is gone.
std::vector<float> values(const ets_FloatVec& vA) {
  return std::vector<float>(vA.arrPtrE, vA.arrPtrE + vA.size());
}

class SpectralVecMapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vop_init();
    vqc_init();
  }
};

TEST_F(SpectralVecMapsTest, ProjectionRemovesOrTakesTheComponents) {
  vop_PrjVecMap prj;
  prj.intoSubSpaceE = false;
  prj.subSpaceE = rows({{1, 0, 0}});
  // The coefficient is 3*1 + 4*0 + 5*0 = 3, and taking 3 * (1, 0, 0) away leaves (0, 4, 5).
  EXPECT_EQ(values(prj.map(vec({3, 4, 5}))), (std::vector<float>{0, 4, 5}));
  prj.adjVecE = vec({1, 1, 1});
  EXPECT_EQ(values(prj.map(vec({3, 4, 5}))), (std::vector<float>{1, 5, 6}));
  // Coefficients against the input itself: a repeated row removes twice.
  prj.adjVecE = ets_FloatVec();
  prj.subSpaceE = rows({{1, 0}, {1, 0}});
  // Both rows yield the coefficient 3 from the unchanged input, so the first element becomes 3 - 3
  // - 3 = -3.
  EXPECT_EQ(values(prj.map(vec({3, 4}))), (std::vector<float>{-3, 4}));
  // A compact matrix's rows expand to the same projection.
  prj.subSpaceE = ets_CompactMat(rows({{0.6f, 0.8f}}), 16);
  const std::vector<float> compact = values(prj.map(vec({3, 4})));
  // The coefficient is 3*0.6 + 4*0.8 = 5. The tolerance leaves room for rounding in the compact
  // matrix.
  EXPECT_NEAR(compact[0], 3 - 5 * 0.6f, 1e-3);
  EXPECT_NEAR(compact[1], 4 - 5 * 0.8f, 1e-3);
  // Into the sub space: one coefficient per row, plus adj vec.
  prj.intoSubSpaceE = true;
  prj.subSpaceE = rows({{1, 0, 0}, {0, 0, 1}});
  prj.adjVecE = vec({10, 20});
  // The rows pick out 3 and 5, and the adjustment adds 10 and 20. The vector has two elements here
  // because it must match the output, not the input.
  EXPECT_EQ(values(prj.map(vec({3, 4, 5}))), (std::vector<float>{13, 25}));
  EXPECT_TRUE(vop_PrjVecMap().intoSubSpaceE);

  const std::string sig =
      "ert_Error const ets_VectorMap& vop_PrjVecMap::map( const ets_FloatVec& "
      "inVecA, ets_FloatVec& outVecA ) const:\n";
  EXPECT_EQ(errorText([&] { prj.map(vec({3, 4})); }),
            sig + "row 0 of the sub space has 3 elements for an input of 2");
  // A vector can be stored in the reference, but it is neither of the accepted matrix kinds, so
  // the error comes at map.
  prj.subSpaceE = vec({1});
  EXPECT_EQ(errorText([&] { prj.map(vec({3})); }),
            sig + "invalid sub-space object 'ets_FloatVec'");
  prj.subSpaceE.free();
  EXPECT_EQ(errorText([&] { prj.map(vec({3})); }), sig + "no sub space is set");
  // The twin has no sub space either; its message must carry its own class name, not that of the
  // vop_ map.
  vqc_PrjVecMap twin;
  EXPECT_NE(errorText([&] { twin.map(vec({3})); }).find("vqc_PrjVecMap::map"),
            std::string::npos);
}

TEST_F(SpectralVecMapsTest, ProjectionStoredForms) {
  vqc_PrjVecMap prj;
  prj.intoSubSpaceE = false;
  prj.subSpaceE = rows({{1, 0, 0}});
  prj.adjVecE = vec({1, 1, 1});
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vqc_PrjVecMap back = kernel_testing::roundTrip(prj, kind);
    EXPECT_FALSE(back.intoSubSpaceE);
    // Comparing mapped values checks the matrix and the adjustment together: 3 - 3 + 1 = 1, 4 + 1
    // = 5 and 5 + 1 = 6.
    EXPECT_EQ(values(back.map(vec({3, 4, 5}))), (std::vector<float>{1, 5, 6}));
  }
  std::string text = kernel_testing::text(prj);
  EXPECT_NE(text.find("\ninto sub space = false"), std::string::npos);
  // Builds the older form from the current text by changing the version and appending the extra
  // key. The first "1.01" found must be the one in the header.
  text.replace(text.find("1.01"), 4, "1.00");
  const vqc_PrjVecMap older = kernel_testing::readText<vqc_PrjVecMap>(text + "sub space dim = -1\n");
  EXPECT_EQ(values(older.map(vec({3, 4, 5}))), (std::vector<float>{1, 5, 6}));
  EXPECT_EQ(errorText([&] { kernel_testing::readText<vqc_PrjVecMap>(text + "sub space dim = 4\n"); }),
            "ert_Error esm_InStream& vqc_PrjVecMap::read( esm_InStream& inA "
            "):subSpaceDim != -1 no longer supported");
}

// The same ring of radius-weighted magnitudes from OpenCV's DFT of the
// faded image; empty without OpenCV.
std::vector<float> oracle(const std::vector<float>& inA, int32 wA, float fMaxA) {
  // For side 32 the centre a is 16 and the fade radius r0 is 12.
  const int32 a = wA / 2, r0 = a - wA / 8;
  double mean = 0;
  for (float p : inA) mean += p;
  mean /= double(inA.size());
  std::vector<double> image(inA.size());
  for (int32 j = 0; j < wA; ++j) {
    for (int32 k = 0; k < wA; ++k) {
      const double r = std::hypot(a - k, a - j);
      // A smooth disc mask, exactly 1/2 at r = r0. For side 32 the centre gives 1 / (1 + e^-6),
      // about 0.998, and the corner at r = 22.6 about 0.005, so the corners become almost the
      // mean.
      const double g = 1 / (1 + std::exp(8.0 / a * (r - r0)));
      image[size_t(j * wA + k)] = g * inA[size_t(j * wA + k)] + (1 - g) * mean;
    }
  }
  std::vector<std::complex<double>> spectrum;
  if (!vop_testing::dft2(image, wA, wA, spectrum)) return {};
  std::vector<float> out;
  // The bound as the map rounds it (16 exactly for pi as a float).
  const float rMax = float(fMaxA / 3.141592653589793 * a);
  // Stops before the centre row a, so only the upper half of the centred spectrum counts.
  for (int32 l = 0; l < a; ++l) {
    for (int32 c = 0; c < wA; ++c) {
      const double r = std::hypot(a - c, a - l);
      if (!(r < rMax)) continue;
      // Here l and c are centred positions, while the transform has frequency zero at index 0. For
      // side 32, c = 16 maps to 0 and c = 15 to 31; adding wA before the modulo keeps the operand
      // from going negative.
      out.push_back(float(r * std::abs(spectrum[size_t(((l - a + wA) % wA) * wA +
                                                       (c - a + wA) % wA)])));
    }
  }
  // Holds the squared length until the root is taken in the division below.
  double len = 0;
  for (float v : out) len += double(v) * v;
  for (float& v : out) v = float(v / std::sqrt(len));
  return out;
}

TEST_F(SpectralVecMapsTest, FourierMagnitudesOfTheUpperHalfDisc) {
  // The fixed seed gives the same picture in each run.
  std::mt19937 rng(13);
  std::vector<float> input(1024);
  for (float& v : input) v = float(rng() % 256);
  ets_FloatVec in;
  in.size(1024, false);
  for (int32 i = 0; i < 1024; ++i) in[i] = input[size_t(i)];
  // The width stays at -1, so the map has to derive the side 32 from the 1024 values.
  const vop_Fd2AbsVecMap map;
  const ets_FloatVec out = map.map(in);
  // Counts the points with radius below 16 in the upper half. The five rows nearest the centre row
  // give 31 each and the one at distance 15 gives 11; the row at distance 16 gives none, as the
  // bound is strict. Together they make 381.
  ASSERT_EQ(out.size(), 381);
  double len = 0;
  for (int32 i = 0; i < out.size(); ++i) len += double(out[i]) * out[i];
  EXPECT_NEAR(len, 1.0, 1e-5);
  const std::vector<float> want = oracle(input, 32, 3.1415927f);
  if (!want.empty()) {
    ASSERT_EQ(want.size(), 381u);
    for (int32 i = 0; i < 381; ++i) EXPECT_NEAR(out[i], want[size_t(i)], 2e-4) << i;
  }
  // The same with the width given, and the twin.
  vqc_Fd2AbsVecMap twin;
  twin.widthE = 32;
  // Exact equality is meant: a given width of 32 and a derived one must lead to the same
  // calculation.
  EXPECT_EQ(values(twin.map(in)), values(out));

  const std::string sig =
      "ert_Error const ets_VectorMap& vop_Fd2AbsVecMap::map( const ets_FloatVec& "
      "inVecA, ets_FloatVec& outVecA ) const:\n";
  in.size(1000, true);
  // The root of 1000 is about 31.6 and the message names side 32, which would need 1024 values.
  EXPECT_EQ(errorText([&] { map.map(in); }), sig + "1000 values do not fill a 32 x 32 image");
  in.size(100, true);
  // Here and below only the presence of an error is checked, not its wording.
  EXPECT_NE(errorText([&] { map.map(in); }), "");  // side 10: no power of two
  in.size(16, true);
  EXPECT_NE(errorText([&] { map.map(in); }), "");  // side 4: below 8
}

TEST_F(SpectralVecMapsTest, FourierMapStoredForm) {
  vop_Fd2AbsVecMap map;
  map.fMinE = 0.5f;
  EXPECT_EQ(kernel_testing::text(map).find("width"), std::string::npos);
  // The text leaves the width out, so reading it back must end with -1 again.
  EXPECT_EQ(kernel_testing::readText<vop_Fd2AbsVecMap>(kernel_testing::text(map)).widthE, -1);
  map.widthE = 64;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vop_Fd2AbsVecMap back = kernel_testing::roundTrip(map, kind);
    EXPECT_EQ(back.widthE, 64);
    EXPECT_EQ(back.fMinE, 0.5f);
    // Unlike 0.5, this value has no short exact decimal form, so the text form may round it
    // slightly.
    EXPECT_NEAR(back.fMaxE, 3.1415927f, 1e-5f);
  }
}

}  // namespace
