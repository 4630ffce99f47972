#include "Kernel/common/src/Image/ToneDownBckSpp.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class ToneDownTest : public ::testing::Test {
 protected:
  void SetUp() override { eim_init(); }
  eim_ToneDownBckSpp tone;
};

eim_FloatImage flat(int32 wA, int32 hA, float valueA) {
  eim_FloatImage image(wA, hA, false);
  image.init(valueA);
  return image;
}

float at(const eim_FloatImage& imageA, int32 xA, int32 yA) {
  return imageA.pixels()[yA * imageA.width() + xA];
}

ets_IntPolygon polygon(std::vector<ets_Int2DVec> pointsA) {
  ets_IntPolygon p;
  p.size(static_cast<int32>(pointsA.size()), false);
  for (size_t i = 0; i < pointsA.size(); ++i) p[static_cast<int32>(i)] = pointsA[i];
  return p;
}

TEST_F(ToneDownTest, BorderBandFadesRingByRing) {
  // The averaging ring at depth 7 holds 336 pixels; one of them is raised by
  // 336, so the average is 11.
  eim_FloatImage image = flat(100, 100, 10.0f);
  image.pixels()[7 * 100 + 7] = 346.0f;
  image.pixels()[7 * 100 + 92] = 1000.0f;  // not sampled
  eim_FloatImage out;
  tone.suppress(image, 20, out);
  EXPECT_NEAR(tone.avgE, 11.0, 1e-9);
  EXPECT_NEAR(at(out, 19, 50), 10.0 * 0.8 + 0.2 * 11.0, 1e-5);
  const double w20 = std::pow(0.8, 20);
  EXPECT_NEAR(at(out, 0, 50), 10.0 * w20 + (1 - w20) * 11.0, 1e-5);
  EXPECT_NEAR(at(out, 50, 99), 10.0 * w20 + (1 - w20) * 11.0, 1e-5);
  EXPECT_EQ(at(out, 20, 50), 10.0f);
  EXPECT_EQ(at(out, 79, 79), 10.0f);

  // In place equals the copy; no band or no room leaves a copy.
  tone.suppress(image, 20);
  EXPECT_TRUE(image == out);
  for (int32 band : {0, -3}) {
    tone.suppress(flat(9, 9, 4.0f), band, out);
    EXPECT_TRUE(out == flat(9, 9, 4.0f));
  }
  tone.suppress(flat(1, 9, 4.0f), 5, out);
  EXPECT_TRUE(out == flat(1, 9, 4.0f));
}

TEST_F(ToneDownTest, RectangleFormFadesOutsideTheInnerRectangle) {
  eim_FloatImage image = flat(40, 30, 20.0f);
  eim_FloatImage out;
  // Height 2b: the middle row is faded by the top and the bottom band.
  tone.suppress(image, ets_IntRect(10, 10, 30, 20), 5, out);
  const double avg = tone.avgE;
  EXPECT_NEAR(avg, 20.0, 1e-9);
  EXPECT_EQ(at(out, 20, 15), 20.0f);
  image = flat(40, 30, 20.0f);
  image.pixels()[15 * 40 + 20] = 0.0f;  // on the twice-faded row
  tone.suppress(image, ets_IntRect(10, 10, 30, 20), 5, out);
  const double once = 0.0 * 0.8 + 0.2 * tone.avgE;
  EXPECT_NEAR(at(out, 20, 15), once * 0.8 + 0.2 * tone.avgE, 1e-5);
  // A pixel two rows above the inner rectangle: weight f^3.
  image = flat(40, 30, 20.0f);
  image.pixels()[13 * 40 + 20] = 50.0f;
  tone.suppress(image, ets_IntRect(10, 10, 30, 20), 5, out);
  const double w3 = std::pow(0.8, 3);
  EXPECT_NEAR(at(out, 20, 13), 50.0 * w3 + (1 - w3) * tone.avgE, 1e-4);

  // A ring outside the image falls back to the image border.
  image = flat(40, 30, 20.0f);
  for (int32 x = 0; x < 40; ++x) image.pixels()[x] = 80.0f;
  tone.suppress(image, ets_IntRect(-100, -100, 200, 200), 50, out);
  EXPECT_NEAR(tone.avgE, (40 * 80.0 + 40 * 20 + 2 * 30 * 20 + 2 * 60) / 140.0,
              1e-9);
  // A rectangle far outside touches nothing outside the image.
  tone.suppress(image, ets_IntRect(1000000, 1000000, 1000040, 1000040), 5, out);
  EXPECT_EQ(out.width(), 40);
}

TEST_F(ToneDownTest, PolygonFadesByDistanceFromTheFacingEdge) {
  tone.pixelAvgTypeE = eim_PIXEL_AVG_NODES;
  eim_FloatImage image = flat(100, 100, 10.0f);
  const std::vector<ets_Int2DVec> corners = {
      ets_Int2DVec(30, 30), ets_Int2DVec(70, 30), ets_Int2DVec(70, 70),
      ets_Int2DVec(30, 70)};
  for (const ets_Int2DVec& c : corners) image.pixels()[c.yE * 100 + c.xE] = 50.0f;
  eim_FloatImage clockwise, counter;
  tone.suppress(image, polygon(corners), clockwise);
  EXPECT_NEAR(tone.avgE, 50.0, 1e-9);
  tone.suppress(image, polygon({corners[3], corners[2], corners[1], corners[0]}),
                counter);
  EXPECT_TRUE(clockwise == counter);
  for (int32 k : {0, 1, 2, 5, 29}) {
    const double w = std::pow(0.8, k);
    EXPECT_NEAR(at(clockwise, 50, 70 + k), 10.0 * w + (1 - w) * 50.0, 1e-4) << k;
    EXPECT_NEAR(at(clockwise, 30 - k, 50), 10.0 * w + (1 - w) * 50.0, 1e-4) << k;
  }
  EXPECT_EQ(at(clockwise, 50, 50), 10.0f);
  // Beyond a corner the 45-degree bisector splits the trapezoids.
  const double w = std::pow(0.8, 10);
  EXPECT_NEAR(at(clockwise, 75, 80), 10.0 * w + (1 - w) * 50.0, 1e-4);

  // Fewer than three vertices: an unchanged copy.
  tone.suppress(image, polygon({corners[0], corners[1]}), counter);
  EXPECT_TRUE(counter == image);
  // A repeated vertex adds an edge without direction, which is skipped.
  tone.suppress(image, polygon({corners[0], corners[1], corners[2], corners[2],
                                corners[3]}),
                counter);
  EXPECT_EQ(at(counter, 50, 72), at(clockwise, 50, 72));
  EXPECT_EQ(at(counter, 50, 50), 10.0f);
}

TEST_F(ToneDownTest, PolygonInPlaceAndAverages) {
  eim_ByteImage grey(60, 50, false);
  grey.init(100);
  const ets_IntPolygon face = polygon({ets_Int2DVec(20, 15), ets_Int2DVec(40, 15),
                                       ets_Int2DVec(40, 35), ets_Int2DVec(20, 35)});
  eim_ByteImage copy;
  tone.suppress(grey, face, copy);
  eim_ByteImage inPlace(grey);
  tone.suppress(inPlace, face);
  EXPECT_TRUE(inPlace == copy);
  eim_FloatImage floats(grey);
  EXPECT_EQ(errorText([&] { tone.suppress(floats, face); }),
            "ert_Error void eim_ToneDownBckSpp::suppress( eim_Image& imageA, "
            "const ets_IntPolygon& polygonA ) const: image type "
            "\"FloatImage\" not supported");
  // Vertices all outside: the nodes' average is 0.
  tone.pixelAvgTypeE = eim_PIXEL_AVG_NODES;
  tone.compAvgNodesGrayValue(grey, polygon({ets_Int2DVec(-1, 0), ets_Int2DVec(60, 3),
                                            ets_Int2DVec(5, 50)}));
  EXPECT_EQ(tone.avgE, 0.0);
  eim_IntImage ints(4, 4, false), intsOut;
  ints.init(1);
  EXPECT_EQ(errorText([&] { tone.suppress(ints, face, intsOut); }),
            "ert_Error eim_ToneDownBckSpp::compAvgNodesGrayValue( const "
            "eim_Image&, const ets_IntPolygon& ): image type \"IntImage\" "
            "not supported");
  EXPECT_TRUE(intsOut == ints);
}

TEST_F(ToneDownTest, SettingsStoredFormAndRefusals) {
  tone.toneDecFactor(0.5);
  tone.pixelAvgTypeE = eim_PIXEL_AVG_NODES;
  EXPECT_EQ(text(tone),
            "eim_ToneDownBckSpp 1.00 tone decrease factor per pixel = "
            "0.5\npixel average type = PixelAvgNodes\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    eim_ToneDownBckSpp back = roundTrip(tone, kind);
    EXPECT_EQ(back.toneDecFactorE, 0.5);
    EXPECT_EQ(back.pixelAvgTypeE, eim_PIXEL_AVG_NODES);
  }
  for (double bad : {0.0, -0.5, 1.5}) {
    EXPECT_NE(errorText([&] { tone.toneDecFactor(bad); }).find("outside (0, 1]"),
              std::string::npos);
  }
  EXPECT_EQ(tone.toneDecFactorE, 0.5);
  EXPECT_EQ(errorText([&] { tone.toneDecFactor(); }),
            "ert_NotImplementedError double eim_BackgrSuppr::toneDecFactor(): "
            "not implemented");

  // Another class in the stream: a warning, nothing consumed or changed.
  ByteInStream old("eim_ByteImage 1.01 ", esm_IO_ASCII);
  kernel_testing::WarningCollector warnings;
  tone.read(old);
  ASSERT_EQ(warnings.texts.size(), 1u);
  EXPECT_EQ(warnings.texts[0],
            "esm_InStream& eim_ToneDownBckSpp::read( esm_InStream& inA ): old "
            "format detected");
  EXPECT_EQ(tone.toneDecFactorE, 0.5);
  ByteInStream zero(
      "eim_ToneDownBckSpp 1.00 tone decrease factor per pixel = 0\npixel "
      "average type = PixelAvgNodes\n",
      esm_IO_ASCII);
  EXPECT_NE(errorText([&] { tone.read(zero); }).find("outside (0, 1]"),
            std::string::npos);
  EXPECT_EQ(tone.toneDecFactorE, 0.5);

  // A subnormal factor lies in (0, 1] but its reciprocal overflows, so the
  // fading would turn into inf and NaN: refused wherever it can come in.
  EXPECT_EQ(errorText([&] { tone.toneDecFactor(4.83e-312); }),
            "ert_RangeError void eim_ToneDownBckSpp::toneDecFactor( double ): factor "
            "4.83e-312 below 2.2250738585072014e-308");
  ByteInStream tiny(
      "eim_ToneDownBckSpp 1.00 tone decrease factor per pixel = 4.83e-312\npixel "
      "average type = PixelAvgNodes\n",
      esm_IO_ASCII);
  EXPECT_EQ(errorText([&] { tone.read(tiny); }),
            "ert_Error esm_InStream& eim_ToneDownBckSpp::read( esm_InStream& inA ): "
            "tone decrease factor 4.83e-312 below 2.2250738585072014e-308");
  EXPECT_EQ(tone.toneDecFactorE, 0.5);
  tone.toneDecFactorE = 4.83e-312;
  eim_ByteImage bytes, faded;
  bytes.size(16, 16);
  bytes.init(100);
  EXPECT_NE(errorText([&] { tone.suppress(bytes, polygon({{2, 2}, {12, 3}, {8, 12}}), faded); })
                .find("tone decrease factor 4.83e-312 below"),
            std::string::npos);
  // The smallest normal factor is carried: a flat image stays flat, however
  // far the weights run (an infinite one fades to the average).
  tone.toneDecFactor(2.2250738585072014e-308);
  tone.suppress(bytes, polygon({{2, 2}, {12, 3}, {8, 12}}), faded);
  ASSERT_EQ(faded.size(), 256);
  for (int32 i = 0; i < 256; ++i) ASSERT_EQ(faded.pixels()[i], 100) << i;
}

}  // namespace
