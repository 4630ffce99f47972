#include "strings/numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace strings {
namespace {

TEST(RoundTripDtoaTest, ShortestOfFifteenAndSeventeenDigits) {
  const struct {
    double value;
    const char* text;
  } kCases[] = {
      {0.1, "0.1"},
      {1.0 / 3, "0.33333333333333331"},
      {1e21, "1e+21"},
      {1e-5, "1e-05"},
      {-0.0, "-0"},
      {3.0, "3"},
      {2.5, "2.5"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
      // Beyond the 15-digit limit: the 17-digit text without a first try.
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RoundTripDtoa(c.value), c.text) << c.text;
    char buffer[kDoubleToBufferSize];
    EXPECT_EQ(DoubleToBuffer(c.value, buffer), buffer);
    EXPECT_STREQ(buffer, c.text);
  }
  EXPECT_EQ(RoundTripDtoa(std::nan("")), "nan");
}

TEST(RoundTripDtoaTest, ReadsBackExactly) {
  // Values spread over the whole range, including ones whose 15-digit text
  // does not read back.
  double values[] = {0.1 + 0.2, M_PI, 1e-300, 6.02214076e23, 0.3,
                     std::nextafter(1.0, 2.0), std::nextafter(0.0, 1.0),
                     std::nextafter(std::numeric_limits<double>::max(), 0.0),
                     -1234567.891};
  for (double v : values) {
    std::string text = RoundTripDtoa(v);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    EXPECT_LE(text.size(), 24u) << text;
  }
}

}  // namespace
}  // namespace strings
