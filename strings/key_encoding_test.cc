/*
 * Checks the number keys in three ways: exact bytes for chosen values, order and round trip over
 * sorted lists, and refusal of keys of the wrong length. ExpectOrdered serves integers and
 * floating point alike because the two conversions are passed in. The refusal test indexes the
 * captured log by call order, so its calls and indexes must change together.
 */
#include "strings/key_encoding.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "gtest/gtest.h"

namespace strings {
namespace {

// Appends one byte at a time so that zero bytes are kept; a C string literal would end at the
// first one.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// Keys compare as unsigned bytes in numeric order and read back.
template <typename T, typename ToKey, typename FromKey>
void ExpectOrdered(const std::vector<T>& sorted, ToKey to_key, FromKey from_key,
                   bool descending) {
  for (size_t i = 0; i < sorted.size(); ++i) {
    const std::string key = to_key(sorted[i]);
    EXPECT_EQ(from_key(key), sorted[i]);
    if (i > 0) {
      const std::string previous = to_key(sorted[i - 1]);
      // The comparison is strict, so two values sharing a key fail. std::string compares chars as
      // unsigned, which puts 0x80 after 0x7F.
      EXPECT_EQ(descending ? key < previous : previous < key, true) << i;
    }
  }
}

TEST(KeyEncodingTest, Integers) {
  // The sign bit comes out flipped: -1 is FFFFFFFF and gives 7FFFFFFF, just below the 80000000 of
  // 0.
  EXPECT_EQ(Int32ToOrderedString(-1), Bytes({0x7F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Int32ToOrderedString(0), Bytes({0x80, 0, 0, 0}));
  EXPECT_EQ(Int32ToOrderedString(INT32_MIN), Bytes({0, 0, 0, 0}));
  EXPECT_EQ(Int32ToReverseOrderedString(0), Bytes({0x7F, 0xFF, 0xFF, 0xFF}));
  std::string key;
  KeyFromUint64(1, &key);
  EXPECT_EQ(key, Bytes({0, 0, 0, 0, 0, 0, 0, 1}));
  KeyFromUint32(0x01020304, &key);
  EXPECT_EQ(key, Bytes({1, 2, 3, 4}));

  // 255 and 256 expose a wrong byte order: they end in 00 FF and 01 00, which sort properly only
  // with the high byte first.
  const std::vector<int32_t> i32 = {INT32_MIN, -70000, -1, 0, 1, 255, 256, INT32_MAX};
  // The reader is overloaded, so its bare name could not be deduced as a template argument; the
  // lambda picks the one-argument form.
  ExpectOrdered(i32, Int32ToOrderedString,
                [](const std::string& k) { return OrderedStringToInt32(k); }, false);
  ExpectOrdered(i32, Int32ToReverseOrderedString,
                [](const std::string& k) { return ReverseOrderedStringToInt32(k); }, true);
  const std::vector<int64_t> i64 = {INT64_MIN, -(int64_t{1} << 40), -1, 0, 1, INT64_MAX};
  ExpectOrdered(i64, Int64ToOrderedString,
                [](const std::string& k) { return OrderedStringToInt64(k); }, false);
  ExpectOrdered(i64, Int64ToReverseOrderedString,
                [](const std::string& k) { return ReverseOrderedStringToInt64(k); }, true);
}

TEST(KeyEncodingTest, WrongLengthsAreRefused) {
  base::testing::ScopedLogCapture capture;
  EXPECT_EQ(OrderedStringToInt32("abc"), 0);
  // Starting from 5 rather than 0 shows that a refused read leaves the output untouched.
  int32_t v32 = 5;
  EXPECT_FALSE(OrderedStringToInt32("abcde", &v32));
  EXPECT_EQ(v32, 5);
  int64_t v64 = 5;
  EXPECT_FALSE(ReverseOrderedStringToInt64("abcd", &v64));
  EXPECT_EQ(OrderedStringToInt64(""), 0);
  EXPECT_TRUE(std::isnan(KeyToFloat("ab")));
  EXPECT_TRUE(std::isnan(KeyToDouble("abcd")));
  const std::vector<std::string> errors = capture.Messages(google::ERROR);
  ASSERT_EQ(errors.size(), 6u);
  // The integer readers name the condition the key's length failed.
  EXPECT_EQ(errors[0],
            "Check failed: key.size() == sizeof(ui32): ordered key of 3 bytes "
            "instead of 4");
  EXPECT_EQ(errors[2],
            "Check failed: key.size() == sizeof(ui64): ordered key of 4 bytes "
            "instead of 8");
}

TEST(KeyEncodingTest, Floats) {
  // 1e-40f is below the smallest normal float, so denormals are covered on both sides of zero.
  const std::vector<float> floats = {-std::numeric_limits<float>::infinity(), -1e30f,
                                     -1.5f, -0.5f, -1e-40f, 0.0f, 1e-40f, 0.5f,
                                     1.5f, 1e30f, std::numeric_limits<float>::infinity()};
  ExpectOrdered(floats, FloatToKey, KeyToFloat, false);
  EXPECT_EQ(FloatToKey(-0.0f), FloatToKey(0.0f));
  EXPECT_EQ(FloatToKey(0.0f), Bytes({0x80, 0, 0, 0}));
  // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs its own test.
  EXPECT_FALSE(std::signbit(KeyToFloat(FloatToKey(-0.0f))));
  const std::vector<double> doubles = {-1e300, -2.0, -1e-310, 0.0, 1e-310, 3.0, 1e300};
  ExpectOrdered(doubles, DoubleToKey, KeyToDouble, false);
  std::string key;
  KeyFromDouble(-0.0, &key);
  EXPECT_EQ(key, DoubleToKey(0.0));
}

}  // namespace
}  // namespace strings
