/*
 * Checks the 8-bit image and its array against hand-computed values: exponent choice, rounding,
 * statistics, windows, bundle maxima, stored forms and assignments. Small helpers build one-row
 * float images and report the exponent picked for them, while the shared testing helpers turn a
 * thrown error into text and send objects through a stream. Error messages and the text form are
 * mostly compared literally, so a change of wording or spacing in the implementation shows up
 * here.
 */
#include "Kernel/common/src/NeuralNet/Int8Image.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/Image.h"
#include "Kernel/common/src/NeuralNet/ImageArr.h"
#include "Kernel/common/src/NeuralNet/Int8ImageArr.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// vin_init runs before each test body, so a test does not depend on another one having run first.
class NeuralNetInt8ImageTest : public ::testing::Test {
 protected:
  void SetUp() override { vin_init(); }
};

// One row, one column per listed value; an empty list gives a grid of width 0, which stands for
// the empty image in these tests.
vin_Image floats(std::initializer_list<float> valuesA) {
  vin_Image image(static_cast<int32>(valuesA.size()), 1);
  int32 i = 0;
  for (float v : valuesA) image.arrPtrE[i++] = v;
  return image;
}

int32 chosenExponent(std::initializer_list<float> valuesA) {
  vin_Int8Image image;
  image.create(floats(valuesA));
  return image.expE;
}

TEST_F(NeuralNetInt8ImageTest, ExponentChoice) {
  // The magnitude of -1.0 decides: 64 fits at exponent -6, whereas -7 would need 128, one more
  // than the limit of 127.
  EXPECT_EQ(chosenExponent({0.5f, -1.0f}), -6);
  // 0.9 x 128 is 115.2, which still fits, so the exponent goes one lower than for 1.0.
  EXPECT_EQ(chosenExponent({0.9f}), -7);
  EXPECT_EQ(chosenExponent({100.0f}), 0);
  // 200 exceeds 127 and is halved once to 100.
  EXPECT_EQ(chosenExponent({200.0f, -3.0f}), 1);
  // Mend: no exponent reaches an all-zero or empty image; -7, zeros stored.
  vin_Int8Image zero;
  zero.create(floats({0.0f, 0.0f}));
  EXPECT_EQ(zero.expE, -7);
  EXPECT_EQ(*zero[0], 0);
  EXPECT_EQ(chosenExponent({}), -7);
  // The infinity is negative, so this also covers the path through the minimum.
  EXPECT_EQ(errorText([] { chosenExponent({1.0f, -std::numeric_limits<float>::infinity()}); }),
            "ert_Error void vin_Int8Image::create( const vin_Image& imageA ):\n"
            "the image holds an infinite value; no exponent fits it");
}

TEST_F(NeuralNetInt8ImageTest, RoundingAndSaturation) {
  vin_Int8Image image;
  image.create(floats({2.5f, 3.5f, 300.0f, -300.0f, std::nanf(""), -128.4f, 127.4f}), 0);
  // The two ties go to the even neighbour, 300 and -300 saturate, NaN becomes 0, and the last two
  // values pass the limits by a fraction and are clamped.
  const std::vector<int> expected = {2, 4, 127, -128, 0, -128, 127};
  for (int32 i = 0; i < 7; ++i) EXPECT_EQ(*image[i], expected[i]) << i;
  image.create(floats({100.0f, 1.0f}));
  EXPECT_EQ(image.expE, 0);
  EXPECT_EQ(*image[0], 100);

  // 64 x 2^-7 is exactly 0.5, so the comparison needs no tolerance.
  vin_Int8Image half(vin_ImageSize(1, 1), 64, -7);
  ets_FloatVec vec;
  half.copyToVec(vec);
  EXPECT_EQ(vec.arrPtrE[0], 0.5f);
}

TEST_F(NeuralNetInt8ImageTest, StatisticsAndExtrema) {
  vin_Int8Image empty;
  // An empty grid returns the starting values of the searches.
  EXPECT_EQ(empty.min(), 127);
  EXPECT_EQ(empty.max(), -128);
  vin_Int8Image image(vin_ImageSize(3, 2), -128, 0);
  vin_Region region;
  region.init(vin_Offset(0, 0), vin_ImageSize(3, 2));
  // Even when every value is the lowest possible one, a position inside the region must be
  // reported.
  EXPECT_EQ(image.maxPos(region), vin_Offset(0, 0));
  *image[4] = 5;
  *image[5] = 5;
  // Indices 4 and 5 are (1,1) and (2,1) in a grid 3 wide; of two equal maxima the first one
  // counts.
  EXPECT_EQ(image.maxPos(region), vin_Offset(1, 1));
  EXPECT_EQ(image.max(region), 5);
  EXPECT_EQ(image.min(), -128);
  // Four values of -128 and two of 5 remain, and 2 x 25 is 50.
  EXPECT_EQ(image.norm2(), 4 * 128 * 128 + 50);
  EXPECT_EQ(image * image, image.norm2());
  vin_Int8Image kernel(vin_ImageSize(2, 1), 1, 0);
  // The kernel of two ones covers both fives, 5 + 5.
  EXPECT_EQ(image.dotPrd(vin_Offset(1, 1), kernel), 10);
  // A horizontal step of 2 takes columns 0 and 2 of row 1, hence -128 and 5.
  EXPECT_EQ(image.dotPrd(vin_Offset(0, 1), ets_Int2DVec(2, 1), kernel), -128 + 5);
}

TEST_F(NeuralNetInt8ImageTest, WindowsAndWidening) {
  vin_Int8Image image(vin_ImageSize(20, 5), 0, -3);
  // The 100 values run from -50 to 49 without repeats, so a value identifies the place it came
  // from.
  for (int32 i = 0; i < image.sizeE; ++i) *image[i] = static_cast<signed char>(i - 50);
  vin_Int8Image out;
  // Bundles of 4 values are taken at every second bundle and every second row. The second output
  // bundle therefore starts at x = 8, and the second output row comes from row 2, index 40. The
  // sampled area spans (2 x 2 + 1) x 4 = 20 columns and 5 rows, which fills the image exactly, so
  // the offset of 1 below must fail.
  image.getSubImage(vin_Offset(0, 0), ets_Int2DVec(2, 2), vin_ImageSize(3, 3), 4, out);
  EXPECT_EQ(out.widthE, 12);
  EXPECT_EQ(out.heightE, 3);
  EXPECT_EQ(out.expE, -3);
  EXPECT_EQ(*out[4], *image[8]);
  EXPECT_EQ(*out[12], *image[40]);
  EXPECT_EQ(errorText([&] {
              image.getSubImage(vin_Offset(1, 0), ets_Int2DVec(2, 2),
                                vin_ImageSize(3, 3), 4, out);
            }),
            "ert_Error void vin_Int8Image::getSubImage( const vin_Offset& "
            "offsetA, const ets_Int2DVec& stepA, const vin_ImageSize& sizeA, "
            "int32 xBundleA, vin_Int8Image& imageA ) const:\noffset (1,0) and "
            "area (20,5) does not fit into image (20,5)");
  // Width 4 has a branch of its own in the widening copy, and width 3 takes the general loop. The
  // second value of the second row lies at (3,2), index 43.
  for (int32 w : {3, 4}) {
    std::vector<int16> wide(w * 2);
    image.getSubImage(vin_Offset(2, 1), vin_ImageSize(w, 2), wide.data());
    EXPECT_EQ(wide[0], *image[22]);
    EXPECT_EQ(wide[w + 1], *image[43]);
  }
  vin_Int8Image target(vin_ImageSize(4, 4), 0, 2);
  vin_Int8Image part;
  image.getSubImage(vin_Offset(1, 1), vin_ImageSize(2, 2), part);
  target.insert(vin_Offset(2, 2), part);
  EXPECT_EQ(*target[2 * 4 + 2], *image[21]);
  // insert copies raw values and leaves the target's exponent alone, although the part carries -3.
  EXPECT_EQ(target.expE, 2);
}

TEST_F(NeuralNetInt8ImageTest, BundleMaximaAgree) {
  // A fixed seed gives the same images on every run.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(-128, 127);
  // Lengths 1 to 40 reach each path of the vector code and their combinations: 7 runs singly, 31
  // splits into 16, 8 and 7, and 40 into 16, 16 and 8.
  for (int32 n = 1; n <= 40; ++n) {
    // With the offset (1,1) a window of 3 x 3 bundles leaves a spare column on either side and a
    // spare row above, filled with random values that must not leak into the result.
    vin_Int8Image image(vin_ImageSize(3 * n + 2, 4), 0, 0);
    for (int32 i = 0; i < image.sizeE; ++i) *image[i] = static_cast<signed char>(value(random));
    const vin_Offset off(1, 1);
    std::vector<signed char> full(n), two(n), three(n), full3(n);
    image.maxBundle(off, n, vin_ImageSize(2, 2), full.data());
    image.maxBundle2x2(off, n, two.data());
    EXPECT_EQ(full, two) << n;
    image.maxBundle(off, n, vin_ImageSize(3, 3), full3.data());
    image.maxBundle3x3(off, n, three.data());
    EXPECT_EQ(full3, three) << n;
    for (int32 c = 0; c < n; ++c) {
      // The reference maximum is gathered value by value, independent of the bundled code.
      signed char best = -128;
      for (int32 r = 0; r < 3; ++r) {
        for (int32 k = 0; k < 3; ++k) best = std::max(best, *image.arr(vin_Offset(1 + k * n + c, 1 + r), vin_ImageSize()));
      }
      EXPECT_EQ(three[c], best);
    }
  }
}

TEST_F(NeuralNetInt8ImageTest, StreamForms) {
  vin_Int8Image image(vin_ImageSize(3, 2), 0, -7);
  *image[0] = -128;
  *image[1] = 5;
  *image[5] = 127;
  // Pins the exact layout: padded keys, right-aligned values and a space at the end of each row.
  EXPECT_EQ(text(image),
            "vin_Int8Image 1.00\n{\n\twidth =  3\n\theight = 2\n\texp =    -7\n"
            "\t-128    5    0 \n\t   0    0  127 \n}\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(image, kind) == static_cast<const ebs_Object&>(image));
  }
  // Keys may come in any order as long as the values follow them. 200 does not fit a signed byte
  // and keeps its low 8 bits, 200 - 256 = -56.
  const vin_Int8Image wrapped = readText<vin_Int8Image>(
      "vin_Int8Image 1.00 { exp = 2 height = 1 width = 2 200 -1 }");
  EXPECT_EQ(wrapped.expE, 2);
  EXPECT_EQ(*wrapped[0], -56);
  EXPECT_EQ(*wrapped[1], -1);
  // Missing keys keep their values; a pass that takes nothing is refused,
  // and keys match whole ("steps" is not "step", "widths" not "width").
  EXPECT_EQ(errorText([] { readText<vin_Int8Image>("vin_Int8Image 1.00 { }"); }),
            "no error");
  EXPECT_EQ(errorText([] { readText<vin_Int8Image>("vin_Int8Image 1.00 { exp = 1 }"); }),
            "no error");
  // With a 0 x 0 grid no value is wanted, so the pass takes nothing and the number is refused.
  EXPECT_EQ(errorText([] { readText<vin_Int8Image>("vin_Int8Image 1.00 { 1 }"); }),
            "ert_Error esm_InStream parse error in line 1:\n'}' expected\n");
  EXPECT_NE(errorText([] { readText<vin_Int8Image>("vin_Int8Image 1.00 { widths = 1 }"); })
                .find("'}' expected"),
            std::string::npos);
  EXPECT_NE(errorText([] {
              readText<vin_Int8Image>("vin_Int8Image 1.00 { width = -1 height = 1 }");
            }).find("size -1 x 1 refused"),
            std::string::npos);
  // 65536 x 65536 is 2^32, which would be 0 in 32 bits.
  EXPECT_NE(errorText([] {
              readText<vin_Int8Image>(
                  "vin_Int8Image 1.00 { width = 65536 height = 65536 }");
            }).find("refused"),
            std::string::npos);
}

TEST_F(NeuralNetInt8ImageTest, AssignmentsAndArrays) {
  const vin_Image floatImage = floats({1.0f, -0.5f});
  vin_Int8Image converted(static_cast<const ebs_Object&>(floatImage));
  EXPECT_EQ(converted.expE, -6);
  EXPECT_EQ(*converted[0], 64);
  // An object of an unrelated class must raise the conversion error.
  EXPECT_EQ(errorText([] { vin_Int8Image x(static_cast<const ebs_Object&>(vin_Region())); }),
            "ert_Error ebs_Object& vin_Int8Image::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vin_Region&' into 'vin_Int8Image&'");
  vin_Int8Image other(converted);
  EXPECT_TRUE(other == static_cast<const ebs_Object&>(converted));
  // The bytes still agree; the exponent alone makes the images unequal.
  other.expE = -5;
  EXPECT_FALSE(other == static_cast<const ebs_Object&>(converted));

  vin_ImageArr floatsArr;
  floatsArr.size(2, false);
  floatsArr[0] = floats({1.0f});
  floatsArr[1] = floats({200.0f});
  vin_Int8ImageArr arr;
  floatsArr.convertTo(arr);
  ASSERT_EQ(arr.sizeE, 2);
  EXPECT_EQ(arr[0].expE, -6);
  EXPECT_EQ(arr[1].expE, 1);
  // Raw values are compared: 64 stands for 1.0 and 100 for 200.0, yet the exponents play no part.
  EXPECT_EQ(arr.min(), 64);
  EXPECT_EQ(arr.max(), 100);
  EXPECT_EQ(vin_Int8ImageArr().min(), 0);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_Int8ImageArr back = roundTrip(arr, kind);
    ASSERT_EQ(back.sizeE, 2);
    EXPECT_TRUE(back[1] == static_cast<const ebs_Object&>(arr[1]));
  }
  // The text form collects any images the elements' assignment takes: a
  // float image is converted.
  const vin_Int8ImageArr mixed = readText<vin_Int8ImageArr>(
      "vin_Int8ImageArr 1.00\n{\n\tvin_Int8Image 1.00\n\t{\n\t\twidth =  2\n"
      "\t\theight = 1\n\t\texp =    -6\n\t\t  64  -32 \n\t}\n\n\tvin_Image "
      "1.00 width = 1\n\theight = 1\n\t200\n\n}\n");
  ASSERT_EQ(mixed.sizeE, 2);
  EXPECT_EQ(*mixed[0][1], -32);
  // The float 200 is stored as 100 at exponent 1, while the first element keeps its stored
  // exponent.
  EXPECT_EQ(mixed[1].expE, 1);
  EXPECT_EQ(*mixed[1][0], 100);
  ebs_ObjectList list;
  list.add(arr[0]);
  list.add(floats({0.9f}));
  // An entry added without an object becomes an empty image, so positions in the array still match
  // the list.
  list.add();
  vin_Int8ImageArr fromList(list);
  ASSERT_EQ(fromList.sizeE, 3);
  EXPECT_EQ(fromList[0].expE, -6);
  EXPECT_EQ(fromList[1].expE, -7);
  EXPECT_EQ(fromList[2].sizeE, 0);
  EXPECT_EQ(errorText([&] { fromList = static_cast<const ebs_Object&>(vin_Region()); }),
            "ert_Error ebs_Object& vin_Int8ImageArr::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vin_Region&' into 'vin_Int8ImageArr&'");
}

}  // namespace
