/*
 * Checks that a GrayBuffer keeps its view separate from ownership of the pixels, and that its
 * operations reach the kernels with the right arguments. Small arrays give results that can be
 * worked out by hand, while larger frames are compared with source pixels or with a direct kernel
 * call. The ownership tests rely on scopes: buffers die inside a block, and the memory they viewed
 * is used again after it.
 */
#include "frame_buffer/gray_buffer.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "frame_buffer/image_kernels.h"
#include "frame_buffer/test_util.h"
#include "gtest/gtest.h"

namespace brambeth_vision::image {
namespace {

// Both mins must stay 0 even after a crop, because cropping moves the host pointer and restarts
// coordinates at the new corner. The type word 0x00010801 reads from the low end as code 1
// (unsigned), 8 bits and, in the upper half, 1 lane.
void ExpectView(const GrayBuffer& b, const unsigned char* host, int w, int h, int row_stride) {
  EXPECT_EQ(b.data(), host);
  EXPECT_EQ(b.width(), w);
  EXPECT_EQ(b.height(), h);
  EXPECT_EQ(b.buffer().dim[0].stride, 1);
  EXPECT_EQ(b.row_stride(), row_stride);
  EXPECT_EQ(b.buffer().dim[0].min, 0);
  EXPECT_EQ(b.buffer().dim[1].min, 0);
  EXPECT_EQ(b.buffer().type.as_u32(), 0x00010801u);
}

TEST(GrayBufferTest, WrapsAndCropsWithoutCopying) {
  unsigned char data[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  GrayBuffer b(data, 4, 3);
  ExpectView(b, data, 4, 3, 4);

  ASSERT_TRUE(b.Crop(1, 1, 3, 2));
  // The new corner is 1 row of 4 bytes plus 1 column, hence data + 5. Inclusive bounds give 3 - 1
  // + 1 = 3 columns and 2 - 1 + 1 = 2 rows, and the row stride stays 4.
  ExpectView(b, data + 5, 3, 2, 4);

  GrayBuffer out(3, 2);
  ASSERT_TRUE(b.FlipHorizontally(&out));
  EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + 6),
            (std::vector<uint8_t>{7, 6, 5, 11, 10, 9}));
}

TEST(GrayBufferTest, CropOutsideTheViewChangesNothing) {
  unsigned char data[12] = {};
  GrayBuffer b(data, 4, 3);
  // Each rectangle breaks one edge: left, top, right (4 when the last column is 3) and bottom (3
  // when the last row is 2).
  const int bad[][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 4, 2}, {0, 0, 3, 3}};
  for (const auto& r : bad) {
    EXPECT_FALSE(b.Crop(r[0], r[1], r[2], r[3])) << r[0] << r[1] << r[2] << r[3];
    ExpectView(b, data, 4, 3, 4);
  }
  // Reversed bounds are not checked: the view gets a negative width, and
  // kernels refuse it afterwards.
  ASSERT_TRUE(b.Crop(3, 0, 1, 0));
  // 1 - 3 + 1 = -1.
  EXPECT_EQ(b.width(), -1);
  GrayBuffer out(1, 1);
  EXPECT_FALSE(b.Rotate(0, &out));
  EXPECT_FALSE(out.Rotate(0, &b));
}

TEST(GrayBufferTest, ResizePassesExtentRatios) {
  std::vector<uint8_t> frame(640 * 480);
  testing::FillPattern(&frame);
  GrayBuffer src(frame.data(), 640, 480);

  GrayBuffer half(320, 240);
  ASSERT_TRUE(src.Resize(&half));
  for (int y = 0; y < 240; y += 7) {
    for (int x = 0; x < 320; x += 3) {
      // The scale is 640 / 320 = 2 with no fraction, so each output pixel equals one source pixel
      // without blending.
      ASSERT_EQ(half.data()[y * 320 + x], frame[2 * y * 640 + 2 * x]);
    }
  }

  // 300 x 200 to 640 x 480: scales 0.46875 and 200/480 in single precision.
  GrayBuffer small(frame.data(), 300, 200);
  GrayBuffer big(640, 480);
  ASSERT_TRUE(small.Resize(&big));
  testing::Image expected(640, 480);
  testing::Image view(300, 200);
  view.buf()->host = frame.data();
  // 300 / 640 is exact in binary but 200 / 480 is not, so the expected image uses the same float
  // division; a slightly different scale could change some bytes.
  ASSERT_EQ(gray_resize_halide(view.buf(), 0.46875f, 200.0f / 480.0f, expected.buf()), 0);
  EXPECT_EQ(std::vector<uint8_t>(big.data(), big.data() + 640 * 480), expected.pixels);
}

TEST(GrayBufferTest, RotateAndFlipRunTheirKernels) {
  unsigned char data[6] = {1, 2, 3, 4, 5, 6};  // rows [1 2 3], [4 5 6]
  GrayBuffer src(data, 3, 2);
  GrayBuffer r90(2, 3), r270(2, 3), r180(3, 2), v(3, 2);
  ASSERT_TRUE(src.Rotate(90, &r90));
  ASSERT_TRUE(src.Rotate(270, &r270));
  ASSERT_TRUE(src.Rotate(180, &r180));
  ASSERT_TRUE(src.FlipVertically(&v));
  auto pixels = [](const GrayBuffer& b) {
    return std::vector<uint8_t>(b.data(), b.data() + b.width() * b.height());
  };
  // Pixel 3 at (2, 0) lands at (0, 3 - 1 - 2) = (0, 0) and pixel 6 at (2, 1) lands at (1, 0), so
  // the first row is 3, 6.
  EXPECT_EQ(pixels(r90), (std::vector<uint8_t>{3, 6, 2, 5, 1, 4}));
  EXPECT_EQ(pixels(r270), (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));
  EXPECT_EQ(pixels(r180), (std::vector<uint8_t>{6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(pixels(v), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
  // A destination of the wrong shape is refused.
  GrayBuffer wrong(3, 2);
  // A quarter turn into 3 columns would need 3 source rows, and src has 2.
  EXPECT_FALSE(src.Rotate(90, &wrong));
  EXPECT_FALSE(src.FlipHorizontally(&r90));
}

TEST(GrayBufferTest, CopiesViewTheSamePixelsAndMovesPassOwnership) {
  GrayBuffer owner(2, 2);
  // Allocated pixels start uninitialised, so this rules out a 9 that was there by chance.
  owner.data()[0] = 0;
  {
    GrayBuffer copy(owner);
    EXPECT_EQ(copy.data(), owner.data());
    unsigned char ones[4] = {9, 9, 9, 9};
    GrayBuffer source(ones, 2, 2);
    ASSERT_TRUE(source.Rotate(0, &copy));  // writes through the copy
  }
  EXPECT_EQ(owner.data()[0], 9);  // and the copy freed nothing

  unsigned char* pixels = owner.data();
  GrayBuffer moved(std::move(owner));
  EXPECT_EQ(moved.data(), pixels);
  // The source keeps its view but no longer owns the block.
  EXPECT_EQ(owner.data(), pixels);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(owner.width(), 2);

  GrayBuffer target(8, 8);
  target = std::move(moved);  // frees target's own block, takes moved's
  EXPECT_EQ(target.data(), pixels);
  EXPECT_EQ(target.height(), 2);
  target = target;  // self-assignment changes nothing
  EXPECT_EQ(target.data(), pixels);

  GrayBuffer assigned(4, 4);
  assigned = target;  // copies the view; keeps its own block allocated
  EXPECT_EQ(assigned.data(), pixels);
  EXPECT_EQ(assigned.width(), 2);
}

TEST(GrayBufferTest, WrappedMemoryIsNeverFreed) {
  // Stack memory: freeing it through any of these buffers would abort.
  unsigned char data[16] = {};
  {
    GrayBuffer view(data, 4, 4);
    GrayBuffer copy(view);
    GrayBuffer moved(std::move(copy));
    GrayBuffer owner(4, 4);
    owner = std::move(moved);
    owner.Initialize(data, 2, 8);  // keeps its (empty) owned block
    EXPECT_EQ(owner.data(), data);
  }
  // Writes after every buffer above is destroyed, so the array must still be usable.
  data[15] = 1;
  EXPECT_EQ(data[15], 1);
}

TEST(GrayBufferTest, BadSizesFailWithoutCrashing) {
  unsigned char data[16] = {};
  GrayBuffer good(data, 4, 4);
  GrayBuffer negative(-5, 10);
  GrayBuffer huge(100000, 100000);  // beyond what a descriptor addresses
  GrayBuffer no_pixels(nullptr, 4, 4);
  GrayBuffer empty(data, 0, 0);
  // Each bad buffer is tried both as source and as destination.
  for (GrayBuffer* bad : {&negative, &huge, &no_pixels, &empty}) {
    EXPECT_FALSE(good.Resize(bad));
    EXPECT_FALSE(bad->Resize(&good));
    EXPECT_FALSE(bad->Rotate(90, &good));
    EXPECT_FALSE(good.FlipVertically(bad));
  }
  EXPECT_FALSE(good.Resize(nullptr));
  EXPECT_FALSE(good.Rotate(0, nullptr));
}

}  // namespace
}  // namespace brambeth_vision::image
