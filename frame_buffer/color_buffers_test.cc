// RgbBuffer and YuvBuffer: layouts, crops, ownership and the checks they
// make before running a kernel.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "frame_buffer/gray_buffer.h"
#include "frame_buffer/image_kernels.h"
#include "frame_buffer/rgb_buffer.h"
#include "frame_buffer/yuv_buffer.h"
#include "gtest/gtest.h"

namespace brambeth_vision::image {
namespace {

// Each entry is {min, extent, stride}, in the order x, y and, where there is one, channel. The
// ASSERT on the count ends this helper before the loop could index past the descriptor's
// dimensions.
void ExpectDims(const halide_buffer_t& b, std::vector<halide_dimension_t> dims) {
  ASSERT_EQ(b.dimensions, static_cast<int>(dims.size()));
  for (size_t d = 0; d < dims.size(); ++d) {
    EXPECT_EQ(b.dim[d].min, dims[d].min) << d;
    EXPECT_EQ(b.dim[d].extent, dims[d].extent) << d;
    EXPECT_EQ(b.dim[d].stride, dims[d].stride) << d;
  }
}

TEST(RgbBufferTest, Layouts) {
  unsigned char data[64] = {};
  RgbBuffer rgb(data, 5, 3, false);
  // Pixels are interleaved: 3 bytes to the next pixel, 5 * 3 = 15 to the next row, 1 to the next
  // channel.
  ExpectDims(rgb.buffer(), {{0, 5, 3}, {0, 3, 15}, {0, 3, 1}});
  RgbBuffer rgba(data, 2, 4, true);
  ExpectDims(rgba.buffer(), {{0, 2, 4}, {0, 4, 8}, {0, 4, 1}});
  RgbBuffer strided(data, 2, 2, 8, false);
  ExpectDims(strided.buffer(), {{0, 2, 3}, {0, 2, 8}, {0, 3, 1}});
  EXPECT_EQ(strided.data(), data);

  // Crop edges are inclusive, so columns 1 to 3 and rows 1 to 2 leave 3 x 2 pixels. The start
  // moves by one row of 15 bytes and one pixel of 3, while the strides stay as they were.
  ASSERT_TRUE(rgb.Crop(1, 1, 3, 2));
  EXPECT_EQ(rgb.data(), data + 15 + 3);
  ExpectDims(rgb.buffer(), {{0, 3, 3}, {0, 2, 15}, {0, 3, 1}});
  EXPECT_FALSE(rgb.Crop(0, 0, 3, 0));  // right beyond the narrowed width
}

TEST(RgbBufferTest, ResizeRefusesAddingChannels) {
  RgbBuffer rgba(4, 4, true), rgb(2, 2, false);
  for (int i = 0; i < 64; ++i) rgba.data()[i] = static_cast<unsigned char>(i);
  ASSERT_TRUE(rgba.Resize(&rgb));  // alpha dropped
  EXPECT_EQ(std::vector<int>(rgb.data(), rgb.data() + 3), (std::vector<int>{0, 1, 2}));
  // The second output pixel comes from source column 2, at byte 2 * 4 = 8; byte 11, its alpha, is
  // dropped.
  EXPECT_EQ(std::vector<int>(rgb.data() + 3, rgb.data() + 6), (std::vector<int>{8, 9, 10}));

  unsigned char out[16];
  // The marker bytes show that the refused call wrote nothing.
  std::fill(out, out + 16, 0xEE);
  RgbBuffer rgba_out(out, 2, 2, true);
  EXPECT_FALSE(rgb.Resize(&rgba_out));
  EXPECT_EQ(std::vector<int>(out, out + 16), std::vector<int>(16, 0xEE));
}

TEST(RgbBufferTest, OperationsRunTheirKernels) {
  // 2 x 2 pixels: red, green / blue, white.
  unsigned char data[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  RgbBuffer src(data, 2, 2, false);
  RgbBuffer flipped(2, 2, false), rotated(2, 2, false);
  ASSERT_TRUE(src.FlipHorizontally(&flipped));
  EXPECT_EQ(std::vector<int>(flipped.data(), flipped.data() + 3), (std::vector<int>{0, 255, 0}));
  ASSERT_TRUE(src.FlipVertically(&flipped));
  EXPECT_EQ(std::vector<int>(flipped.data(), flipped.data() + 3), (std::vector<int>{0, 0, 255}));
  ASSERT_TRUE(src.Rotate(90, &rotated));  // the right column becomes the top row
  EXPECT_EQ(std::vector<int>(rotated.data(), rotated.data() + 6),
            (std::vector<int>{0, 255, 0, 255, 255, 255}));

  GrayBuffer gray(2, 2);
  ASSERT_TRUE(src.Convert(&gray));
  // Luma weights of about 0.299, 0.587 and 0.114 times 255 give 76, 150 and 29 for red, green and
  // blue.
  EXPECT_EQ(std::vector<int>(gray.data(), gray.data() + 4), (std::vector<int>{76, 150, 29, 255}));

  YuvBuffer yuv(2, 2, YuvBuffer::kNV21);
  // A 2 x 2 image has one chroma pair for its four pixels. The values are those of the top-left
  // red pixel alone; an average with the other three would give a lower V.
  ASSERT_TRUE(src.Convert(&yuv));
  EXPECT_EQ(yuv.y_buffer().host[0], 76);
  EXPECT_EQ(yuv.uv_buffer().host[0], 255);  // V of red
  EXPECT_EQ(yuv.uv_buffer().host[1], 84);   // U of red
}

TEST(YuvBufferTest, SingleBlockLayouts) {
  unsigned char data[64] = {};
  YuvBuffer nv21(data, 5, 3, YuvBuffer::kNV21);
  ExpectDims(nv21.y_buffer(), {{0, 5, 1}, {0, 3, 5}});
  // Chroma sizes round up, so 5 x 3 luma has 3 x 2 pairs, V first, in rows of 6 bytes after the 15
  // luma bytes.
  ExpectDims(nv21.uv_buffer(), {{0, 3, 2}, {0, 2, 6}, {0, 2, 1}});
  EXPECT_EQ(nv21.y_buffer().host, data);
  EXPECT_EQ(nv21.uv_buffer().host, data + 15);

  // YV12 4 x 4: 16 bytes of Y, a 2 x 2 V plane, then the U plane: 24 bytes.
  YuvBuffer yv12(data, 4, 4, YuvBuffer::kYV12);
  ExpectDims(yv12.uv_buffer(), {{0, 2, 1}, {0, 2, 2}, {0, 2, 4}});
  EXPECT_EQ(yv12.uv_buffer().host, data + 16);
}

TEST(YuvBufferTest, CropNeedsEvenOrigin) {
  unsigned char data[64] = {};
  YuvBuffer yuv(data, 5, 3, YuvBuffer::kNV21);
  // One chroma sample covers two columns and two rows, so an odd origin would split it. The
  // refusal comes before any change, as the next two checks show.
  EXPECT_FALSE(yuv.Crop(1, 0, 4, 2));
  ExpectDims(yuv.y_buffer(), {{0, 5, 1}, {0, 3, 5}});
  EXPECT_EQ(yuv.y_buffer().host, data);

  // Chroma edges are the luma edges halved: columns 2 to 4 become 1 to 2, and the chroma start
  // moves by one pair, 2 bytes.
  ASSERT_TRUE(yuv.Crop(2, 0, 4, 2));
  ExpectDims(yuv.y_buffer(), {{0, 3, 1}, {0, 3, 5}});
  EXPECT_EQ(yuv.y_buffer().host, data + 2);
  ExpectDims(yuv.uv_buffer(), {{0, 2, 2}, {0, 2, 6}, {0, 2, 1}});  // columns 1..2, rows 0..1
  EXPECT_EQ(yuv.uv_buffer().host, data + 15 + 2);
}

TEST(YuvBufferTest, ThreePlanesWithUBeforeV) {
  // 4 x 2 luma; 2 x 1 chroma with U stored before V.
  unsigned char y[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  unsigned char u[2] = {200, 201};
  unsigned char v[2] = {100, 101};
  unsigned char* const chroma_u = u;
  unsigned char* const chroma_v = v;
  YuvBuffer src(y, chroma_u, chroma_v, 4, 2, 4, 2, 1);
  // V is channel 0, so the descriptor starts at the V plane and reaches U through the channel
  // stride. That stride is the distance between the planes and is negative when U lies lower in
  // memory.
  EXPECT_EQ(src.uv_buffer().host, v);
  EXPECT_EQ(src.uv_buffer().dim[2].stride, static_cast<int32_t>(u - v));

  YuvBuffer flipped(4, 2, YuvBuffer::kNV21);
  ASSERT_TRUE(src.FlipHorizontally(&flipped));
  const unsigned char* out_uv = flipped.uv_buffer().host;
  // Flipping swaps the two chroma columns but keeps V before U in each pair.
  EXPECT_EQ(std::vector<int>(out_uv, out_uv + 4), (std::vector<int>{101, 201, 100, 200}));
  EXPECT_EQ(flipped.y_buffer().host[0], 40);
}

TEST(YuvBufferTest, AllocatesOneExactBlock) {
  // The owned block holds Y and both chroma planes back to back.
  YuvBuffer yv12(4, 4, YuvBuffer::kYV12);
  const halide_buffer_t& uv = yv12.uv_buffer();
  EXPECT_EQ(uv.host, yv12.y_buffer().host + 16);
  EXPECT_EQ(uv.host + uv.dim[2].stride + 3, yv12.y_buffer().host + 23);  // last U byte
  YuvBuffer nv21(5, 5, YuvBuffer::kNV21);
  // 25 bytes of luma and 3 * 3 pairs of 2 bytes make 43, so the last byte has index 42.
  EXPECT_EQ(nv21.uv_buffer().host + 2 * 9 - 1, nv21.y_buffer().host + 42);  // 43 bytes
}

TEST(YuvBufferTest, OperationsRunTheirKernels) {
  YuvBuffer src(16, 4, YuvBuffer::kYV12);
  unsigned char* y = const_cast<unsigned char*>(src.y_buffer().host);
  for (int i = 0; i < 64; ++i) y[i] = static_cast<unsigned char>(i);
  unsigned char* uv = src.uv_buffer().host;
  // 128 is neutral chroma, so the RGB conversion below gives grey pixels equal to their luma.
  for (int i = 0; i < 32; ++i) uv[i] = 128;

  YuvBuffer half(8, 2, YuvBuffer::kNV21), turned(4, 16, YuvBuffer::kNV21);
  ASSERT_TRUE(src.Resize(&half));
  // Output pixel (3, 1) is source pixel (6, 2), at index 2 * 16 + 6 = 38.
  EXPECT_EQ(half.y_buffer().host[8 + 3], src.y_buffer().host[32 + 6]);
  ASSERT_TRUE(src.Rotate(270, &turned));
  // A turn by 270 degrees brings the bottom-left pixel, index 3 * 16 = 48, to the top left.
  EXPECT_EQ(turned.y_buffer().host[0], src.y_buffer().host[48]);
  ASSERT_TRUE(src.FlipVertically(&half) == false);  // wrong size

  RgbBuffer rgb(16, 4, true);
  ASSERT_TRUE(src.Convert(false, &rgb));
  EXPECT_EQ(std::vector<int>(rgb.data() + 4 * 5, rgb.data() + 4 * 6),
            (std::vector<int>{5, 5, 5, 255}));
  RgbBuffer narrow(8, 2, false);  // 3-channel outputs need 16 pixels
  EXPECT_FALSE(src.Convert(true, &narrow));
}

TEST(YuvBufferTest, UnknownFormatFailsEveryOperation) {
  unsigned char data[64] = {};
  const auto unknown = static_cast<YuvBuffer::Format>(0x34325258);
  YuvBuffer bad(data, 4, 4, unknown);
  EXPECT_EQ(bad.uv_buffer().host, nullptr);
  EXPECT_EQ(bad.uv_buffer().dimensions, 0);

  YuvBuffer good(4, 4, YuvBuffer::kNV21);
  RgbBuffer rgb(16, 4, false);
  EXPECT_FALSE(bad.Resize(&good));
  EXPECT_FALSE(good.Resize(&bad));
  EXPECT_FALSE(bad.Rotate(180, &good));
  EXPECT_FALSE(bad.FlipHorizontally(&good));
  EXPECT_FALSE(good.FlipVertically(&bad));
  EXPECT_FALSE(bad.Convert(false, &rgb));
  EXPECT_FALSE(rgb.Convert(&bad));
  // Its crop narrows luma, then fails on the chroma.
  EXPECT_FALSE(bad.Crop(0, 0, 1, 1));
  // A false result here does not mean an untouched buffer: the width is already 2, so the check
  // below needs a fresh one.
  EXPECT_EQ(bad.width(), 2);

  // Handed to a kernel directly, the empty chroma would be a bounds query:
  // success without computing. That is what the buffers refuse.
  YuvBuffer bad2(data, 4, 4, unknown);
  EXPECT_EQ(yuv_flip_halide(const_cast<halide_buffer_t*>(&good.y_buffer()),
                            const_cast<halide_buffer_t*>(&good.uv_buffer()), false,
                            const_cast<halide_buffer_t*>(&bad2.y_buffer()),
                            const_cast<halide_buffer_t*>(&bad2.uv_buffer())),
            0);
}

// Re-initialising over new pixels with an unknown format must not leave the
// chroma pointing at the previous block: the operations would then run on
// stale (possibly freed) chroma and report success.
TEST(YuvBufferTest, ReinitialisingWithUnknownFormatDropsTheOldChroma) {
  std::vector<unsigned char> old_block(24, 7);
  unsigned char fresh[24] = {};
  YuvBuffer buffer(old_block.data(), 4, 4, YuvBuffer::kNV21);
  buffer.Initialize(fresh, 4, 4, static_cast<YuvBuffer::Format>(0x34325258));
  EXPECT_EQ(buffer.y_buffer().host, fresh);
  EXPECT_EQ(buffer.uv_buffer().host, nullptr);
  EXPECT_EQ(buffer.uv_buffer().dimensions, 0);

  YuvBuffer out(4, 4, YuvBuffer::kNV21);
  const unsigned char* out_chroma = out.uv_buffer().host;
  // A 4 x 4 NV21 image has 2 x 2 chroma pairs, 8 bytes; the marker value shows that the refused
  // operations wrote none of them.
  std::fill_n(const_cast<unsigned char*>(out_chroma), 8, 99);
  EXPECT_FALSE(buffer.Resize(&out));
  EXPECT_FALSE(buffer.Rotate(0, &out));
  EXPECT_FALSE(buffer.FlipVertically(&out));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out_chroma[i], 99) << i;
}

TEST(ColorBuffersTest, CopiesViewAndMovesTransferOwnership) {
  RgbBuffer owner(2, 2, false);
  // A copy shares the pixels without owning them, so it must not be used after the owner is gone.
  RgbBuffer copy(owner);
  EXPECT_EQ(copy.data(), owner.data());
  RgbBuffer moved(std::move(owner));
  EXPECT_EQ(moved.data(), copy.data());
  // The source of the move keeps its pointer but has given up ownership, so it is now a view like
  // the copy.
  EXPECT_EQ(owner.data(), copy.data());  // NOLINT(bugprone-use-after-move)

  YuvBuffer yuv(4, 4, YuvBuffer::kYV12);
  const unsigned char* y = yuv.y_buffer().host;
  YuvBuffer yuv_copy(yuv);
  YuvBuffer yuv_moved(8, 8, YuvBuffer::kNV21);
  yuv_moved = std::move(yuv);
  EXPECT_EQ(yuv_moved.y_buffer().host, y);
  EXPECT_EQ(yuv_copy.uv_buffer().host, yuv_moved.uv_buffer().host);
  EXPECT_EQ(yuv_copy.uv_buffer().dim[2].stride, 4);

  // 100000 * 100000 * 4 bytes is far above INT32_MAX, so no block is allocated, yet the
  // constructor still returns. The missing pixels show in later operations, whichever side the
  // buffer is on.
  RgbBuffer huge(100000, 100000, true);  // cannot be described: no pixels
  RgbBuffer small(2, 2, false);
  EXPECT_FALSE(huge.Rotate(0, &small));
  EXPECT_FALSE(small.Rotate(0, &huge));
}

}  // namespace
}  // namespace brambeth_vision::image
