/*
 * Exercises the network engine's float images, image sizes, regions and image arrays on inputs
 * small enough to work out by hand. Most images come from ramp(), so an expected number names its
 * source pixel: 302 is column 2 of row 3. Refused calls are compared by their full message through
 * errorText(), which pins the signature and the numbers in the text, and stored forms go through
 * roundTrip() in both ASCII and binary. The fixture runs vin_init() before each test body, and the
 * tests share no images.
 */
#include "Kernel/common/src/NeuralNet/Image.h"

#include <cmath>
#include <limits>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/ImageArr.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;

// A w x h image whose value (x, y) is 100 y + x.
vin_Image ramp(int32 wA, int32 hA) {
  // Rows are stored one after another without gaps, so value (x, y) sits at y * wA + x. The
  // encoding stays unambiguous only up to a width of 100, since x = 100 would equal the start of
  // the next row.
  vin_Image image(wA, hA);
  for (int32 y = 0; y < hA; ++y) {
    for (int32 x = 0; x < wA; ++x) image.arrPtrE[y * wA + x] = float(100 * y + x);
  }
  return image;
}

class NeuralNetImageTest : public ::testing::Test {
 protected:
  void SetUp() override { vin_init(); }
};

TEST_F(NeuralNetImageTest, SizesAndRegionsContain) {
  // An exact fit counts as inside: 1 + 3 = 4 and 1 + 2 = 3 reach the image's edges. One column
  // further right gives 2 + 3 = 5 > 4, and a negative offset is refused even for a 1 x 1 window.
  EXPECT_TRUE(vin_ImageSize(4, 3).contains(vin_Offset(1, 1), vin_ImageSize(3, 2)));
  EXPECT_FALSE(vin_ImageSize(4, 3).contains(vin_Offset(2, 1), vin_ImageSize(3, 2)));
  EXPECT_FALSE(vin_ImageSize(4, 3).contains(vin_Offset(-1, 0), vin_ImageSize(1, 1)));
  vin_Region region;
  // The negative offset shows that a region is stored as plain numbers; it need not lie inside an
  // image to survive the round trip.
  region.init(vin_Offset(-2, 5), vin_ImageSize(7, 3));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_Region back = roundTrip(region, kind);
    EXPECT_EQ(back.offsetE, vin_Offset(-2, 5));
    EXPECT_EQ(back.sizeE.wE, 7);
    EXPECT_EQ(back.sizeE.hE, 3);
    const vin_ImageSize size = roundTrip(vin_ImageSize(9, 4), kind);
    EXPECT_EQ(size.wE, 9);
    EXPECT_EQ(size.hE, 4);
  }
}

TEST_F(NeuralNetImageTest, StridedBundleSubImage) {
  // Step (2, 1), size (2, 2), bundle 3: the covering window is
  // ((2 - 1) * 2 + 1) * 3 = 9 values wide (the formula governs), 2 high.
  const vin_Image image = ramp(9, 2);
  vin_Image out;
  // The step counts bundles, not values: the second bundle starts at 1 * 2 * 3 = 6, so values 3 to
  // 5 of each row are skipped and the output is 2 * 3 = 6 wide.
  image.getSubImage(vin_Offset(0, 0), ets_Int2DVec(2, 1), vin_ImageSize(2, 2), 3, out);
  ASSERT_EQ(out.widthE, 6);
  ASSERT_EQ(out.heightE, 2);
  const float expected[12] = {0, 1, 2, 6, 7, 8, 100, 101, 102, 106, 107, 108};
  for (int32 i = 0; i < 12; ++i) EXPECT_EQ(out.arrPtrE[i], expected[i]) << i;

  const vin_Image narrow = ramp(8, 2);
  // One value short of the covering width of 9. The refusal has to come before the output is
  // touched, because out still holds the earlier result afterwards.
  EXPECT_EQ(errorText([&] {
              narrow.getSubImage(vin_Offset(0, 0), ets_Int2DVec(2, 1),
                                 vin_ImageSize(2, 2), 3, out);
            }),
            "ert_Error void vin_Image::getSubImage( const vin_Offset& offsetA, "
            "const ets_Int2DVec& stepA, const vin_ImageSize& sizeA, int32 "
            "xBundleA, vin_Image& imageA ) const:\noffset (0,0) and area (9,2) "
            "does not fit into image (8,2)");
  EXPECT_EQ(out.widthE, 6);  // unchanged
}

TEST_F(NeuralNetImageTest, PlainWindowsDotProductsAndInsert) {
  const vin_Image image = ramp(5, 4);
  vin_Image window;
  // The window's value 0 is image (1, 2) = 201; its value 5 is column 2 of row 1, thus image (3,
  // 3) = 303.
  image.getSubImage(vin_Offset(1, 2), vin_ImageSize(3, 2), window);
  EXPECT_EQ(window.widthE, 3);
  EXPECT_EQ(window.arrPtrE[0], 201);
  EXPECT_EQ(window.arrPtrE[5], 303);
  EXPECT_EQ(errorText([&] { image.checkContains(vin_Offset(3, 0), vin_ImageSize(3, 1)); }),
            "ert_Error void vin_Image::checkContains( const vin_Offset& offsetA, "
            "const vin_ImageSize& areaA ) const:\noffset (3,0) and area (3,1) "
            "does not fit into image (5,4)");

  // With a kernel of ones the dot product is just the sum of the values it covers, so the terms on
  // the right show which pixels were visited. Step (2, 2) moves the taps to columns 0 and 2 of
  // rows 0 and 2.
  const vin_Image kernel(2, 2, 1.0f);
  EXPECT_EQ(image.dotPrd(vin_Offset(1, 1), kernel), 101 + 102 + 201 + 202);
  EXPECT_EQ(image.dotPrd(vin_Offset(0, 0), ets_Int2DVec(2, 2), kernel), 0 + 2 + 200 + 202);
  EXPECT_EQ(*image.arr(vin_Offset(2, 3), vin_ImageSize()), 302);

  vin_Image target(5, 4, 0.0f);
  // Window value (2, 1) lands at (2 + 2, 1 + 1) = (4, 2), the last column, so the insert also
  // covers a window that touches the right edge.
  target.insert(vin_Offset(2, 1), window);
  EXPECT_EQ(target.arrPtrE[1 * 5 + 2], 201);
  EXPECT_EQ(target.arrPtrE[2 * 5 + 4], 303);
}

TEST_F(NeuralNetImageTest, ArithmeticCountsValues) {
  vin_Image a(2, 3, 1.0f);
  const vin_Image b(3, 2, 2.0f);
  // Shapes 2 x 3 and 3 x 2 are accepted together because only the number of values, 6, has to
  // agree; the 2 x 2 image below has 4 and is refused.
  a += b;  // the same value count
  EXPECT_EQ(a.arrPtrE[5], 3.0f);
  a -= b;
  EXPECT_EQ(a.arrPtrE[0], 1.0f);
  const vin_Image c(2, 2, 1.0f);
  EXPECT_EQ(errorText([&] { a += c; }),
            "ert_Error vin_Image& operator+=( const vin_Image& imageA ):\nimages "
            "differ in size (6 vs. 4)");
  // The subtraction has brought a back to ones, so the product is 6 * 1 * 2 = 12.
  EXPECT_EQ(a * b, 12.0f);
  vin_Image n(2, 1);
  n.arrPtrE[0] = 3;
  n.arrPtrE[1] = 4;
  // norm2() is the squared length, 9 + 16 = 25, while normalize() takes the wanted length itself:
  // from 5 to 10 doubles both values.
  EXPECT_EQ(n.norm2(), 25.0f);
  n.normalize(10);
  EXPECT_FLOAT_EQ(n.arrPtrE[0], 6);
  EXPECT_FLOAT_EQ(n.arrPtrE[1], 8);
  EXPECT_FALSE(n.hasNan());
  n.arrPtrE[1] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(n.hasNan());
}

TEST_F(NeuralNetImageTest, VectorViews) {
  ets_FloatVec v;
  v.size(5, false);
  vin_Image image;
  // A vector must match the image exactly; 5 values cannot back 3 x 2 = 6.
  EXPECT_EQ(errorText([&] { image.refFromVec(3, 2, v); }),
            "ert_Error vin_Image& vin_Image::refFromVec( int32 wA, int32 hA, "
            "const ets_FloatVec& vecA ):\n vector size (5) differs from "
            "required size (3x2)");
  v.size(6, false);
  for (int32 i = 0; i < 6; ++i) v.arrPtrE[i] = float(i);
  // From here image and v share one buffer, so the write through the image shows up in the vector.
  // The copy made further down has its own buffer and may even use another shape of 6 values.
  image.refFromVec(vin_ImageSize(3, 2), v);
  EXPECT_EQ(image.arrPtrE, v.arrPtrE);
  image.arrPtrE[4] = 40;
  EXPECT_EQ(v.arrPtrE[4], 40);

  vin_Image copy;
  copy.copyFromVec(2, 3, v);
  EXPECT_NE(copy.arrPtrE, v.arrPtrE);
  EXPECT_EQ(copy.arrPtrE[4], 40);
  ets_FloatVec out;
  copy.copyToVec(out);
  // Appending keeps the 6 values already copied, so index 10 is value 4 of the second run, the 40
  // written through the view.
  copy.appendToVec(out);
  ASSERT_EQ(out.sizeE, 12);
  EXPECT_EQ(out.arrPtrE[10], 40);
  vin_Image part(2, 1);
  // Reading starts at index 3 of the vector, so the part receives 3 and 40.
  part.readFromVec(out, 3);
  EXPECT_EQ(part.arrPtrE[1], 40);
  ets_FloatVec view;
  part.refToVec(view);
  EXPECT_EQ(view.arrPtrE, part.arrPtrE);
  EXPECT_EQ(view.sizeE, 2);
}

TEST_F(NeuralNetImageTest, MoveForms) {
  const vin_Image src = ramp(4, 2);
  vin_Image dst(4, 2, 1.0f);
  // A move adds the scaled source to what the target holds: value 5 is source (1, 1) = 101, giving
  // 1 + 0.5 * 101.
  dst.move(src, 0.5f);
  EXPECT_EQ(dst.arrPtrE[5], 1 + 50.5f);

  vin_Image big(6, 3, 0.0f);
  // Source (3, 1) = 103 lands at (4, 2) and is doubled to 206.
  big.move(vin_Offset(1, 1), src, 2.0f);
  EXPECT_EQ(big.arrPtrE[1 * 6 + 1], 0);
  EXPECT_EQ(big.arrPtrE[2 * 6 + 4], 206);

  vin_Image strided(8, 4, 0.0f);
  const vin_Image small = ramp(2, 2);
  // Here the step spreads the source over the target: source (1, 1) goes to (1 + 1 * 3, 0 + 1 * 2)
  // = (4, 2).
  strided.move(vin_Offset(1, 0), ets_Int2DVec(3, 2), small, 1.0f);
  EXPECT_EQ(strided.arrPtrE[2 * 8 + 4], 101);

  // Bundles of 2: bundle j of the source row lands at off.x + j * 2 * step.x.
  vin_Image bundled(10, 2, 0.0f);
  bundled.move(vin_Offset(0, 0), ets_Int2DVec(2, 1), 2, src, 1.0f);
  EXPECT_EQ(bundled.arrPtrE[4], 2);
  EXPECT_EQ(bundled.arrPtrE[5], 3);
  EXPECT_EQ(bundled.arrPtrE[10 + 1], 101);

  vin_Image pulled(2, 1, 0.0f);
  // With the offset after the source, the window is taken from the source instead: target value 1
  // reads source (2, 1) = 102. The two forms differ only in argument order.
  pulled.move(src, vin_Offset(1, 1), 1.0f);
  EXPECT_EQ(pulled.arrPtrE[1], 102);
  vin_Image pulledBundles(4, 1, 0.0f);
  // Gathers with the same step and bundle that scattered into bundled above, so the second bundle
  // is fetched from columns 4 and 5 and yields 2 and 3 again.
  pulledBundles.move(bundled, vin_Offset(0, 0), ets_Int2DVec(2, 1), 2, 1.0f);
  EXPECT_EQ(pulledBundles.arrPtrE[2], 2);
  EXPECT_EQ(pulledBundles.arrPtrE[3], 3);
  vin_Image pulledStrided(2, 1, 0.0f);
  pulledStrided.move(src, vin_Offset(0, 1), ets_Int2DVec(2, 1), 1.0f);
  EXPECT_EQ(pulledStrided.arrPtrE[1], 102);

  vin_Image unchanged(2, 1, 7.0f);
  unchanged.move(src, vin_Offset(0, 0), 0.0f);
  EXPECT_EQ(unchanged.arrPtrE[0], 7);
}

TEST_F(NeuralNetImageTest, WindowExtrema) {
  vin_Image image(3, 1);
  image.arrPtrE[0] = 1;
  image.arrPtrE[1] = 5;
  image.arrPtrE[2] = 5;
  vin_Region region;
  region.init(vin_Offset(0, 0), vin_ImageSize(3, 1));
  EXPECT_EQ(image.max(region), 5);
  // Of the two equal maxima at columns 1 and 2, the first one is reported.
  EXPECT_EQ(image.maxPos(region), vin_Offset(1, 0));
  EXPECT_EQ(image.min(region), 1);
  EXPECT_EQ(image.minPos(region), vin_Offset(0, 0));
  EXPECT_EQ(image.max(vin_Offset(0, 0), ets_Int2DVec(2, 1), vin_ImageSize(2, 1)), 5);
  // The stepped search visits columns 0 and 2, and the position comes back in image coordinates,
  // (2, 0), not as grid index (1, 0).
  EXPECT_EQ(image.maxPos(vin_Offset(0, 0), ets_Int2DVec(2, 1), vin_ImageSize(2, 1)),
            vin_Offset(2, 0));
  EXPECT_EQ(image.max(), 5);  // the float image's whole-image maximum
}

TEST_F(NeuralNetImageTest, AssignmentsAndComparison) {
  const vin_Image image = ramp(3, 2);
  eim_FloatImage plain(3, 2, true);
  plain.init(4.0f);
  // The casts to ebs_Object pick the overloads that decide by class at run time. A plain float
  // image converts with its values, whereas an image size is refused with both class names in the
  // message.
  vin_Image fromPlain(static_cast<const ebs_Object&>(plain));
  EXPECT_EQ(fromPlain.arrPtrE[5], 4);
  EXPECT_FALSE(image == static_cast<const ebs_Object&>(plain));
  EXPECT_TRUE(image == static_cast<const ebs_Object&>(vin_Image(image)));
  EXPECT_EQ(errorText([] { vin_Image x(static_cast<const ebs_Object&>(vin_ImageSize(1, 1))); }),
            "ert_Error ebs_Object& vin_Image::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vin_ImageSize&' into 'vin_Image&'");
}

TEST_F(NeuralNetImageTest, ImagesRoundTrip) {
  const vin_Image image = ramp(3, 2);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_Image back = roundTrip(image, kind);
    // Checks the class id besides the pixels, so that the value read back is a network image in
    // its own right.
    EXPECT_EQ(back.pid().idE, uint32(vin_IMAGE_ID));
    EXPECT_TRUE(back.samePixels(image));
  }
}

TEST_F(NeuralNetImageTest, ImageArrays) {
  vin_ImageArr arr;
  // An empty array has no extrema to report and answers 0 for both.
  EXPECT_EQ(arr.min(), 0);
  EXPECT_EQ(arr.max(), 0);
  arr.size(2, false);
  arr[0] = ramp(2, 2);
  arr[1] = vin_Image(1, 1, -3.0f);
  // The extrema span the whole array: -3 comes from the second image, 101 from the last pixel of
  // the ramp in the first.
  EXPECT_EQ(arr.min(), -3);
  EXPECT_EQ(arr.max(), 101);
  EXPECT_FALSE(arr.hasNan());
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vin_ImageArr back = roundTrip(arr, kind);
    ASSERT_EQ(back.sizeE, 2);
    EXPECT_TRUE(back[0].samePixels(arr[0]));
    EXPECT_TRUE(back[1].samePixels(arr[1]));
  }
  ebs_ObjectList list;
  list.add(vin_Image(2, 1, 1.0f));
  // An entry without an object becomes an empty image, so list positions and array positions stay
  // aligned; the plain float image after it is converted.
  list.add();
  eim_FloatImage plain(1, 2, true);
  plain.init(2.0f);
  list.add(plain);
  vin_ImageArr fromList(list);
  ASSERT_EQ(fromList.sizeE, 3);
  EXPECT_EQ(fromList[0].widthE, 2);
  EXPECT_EQ(fromList[1].sizeE, 0);
  EXPECT_EQ(fromList[2].arrPtrE[1], 2);
  list.add(vin_ImageSize(1, 1));
  // The fourth entry cannot become an image, so the error is raised by vin_Image's assignment, and
  // the array keeps its former 3 images. Assigning an object that is no list at all fails in
  // vin_ImageArr's own assignment instead, as the last message shows.
  EXPECT_EQ(errorText([&] { fromList = static_cast<const ebs_Object&>(list); }),
            "ert_Error ebs_Object& vin_Image::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vin_ImageSize&' into 'vin_Image&'");
  EXPECT_EQ(fromList.sizeE, 3);
  EXPECT_EQ(errorText([&] { fromList = static_cast<const ebs_Object&>(vin_ImageSize()); }),
            "ert_Error ebs_Object& vin_ImageArr::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vin_ImageSize&' into 'vin_ImageArr&'");
}

}  // namespace
