#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Graphics/testing/RecordingGraphics.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

class ByteGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override { eim_init(); }
};

eim_ByteImage make(int32 wA, int32 hA, std::vector<int> valuesA) {
  eim_ByteImage image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = static_cast<unsigned char>(valuesA[i % valuesA.size()]);
  }
  return image;
}

std::vector<int> pixels(const eim_ByteImage& imageA) {
  return std::vector<int>(imageA.pixels(), imageA.pixels() + imageA.size());
}

eim_ByteImage random(int32 wA, int32 hA, unsigned seedA) {
  std::mt19937 gen(seedA);
  eim_ByteImage image(wA, hA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = static_cast<unsigned char>(gen());
  }
  return image;
}

TEST_F(ByteGeometryTest, SectionCopiesRepeatTheEdges) {
  eim_ByteImage src(4, 4, false);
  for (int32 i = 0; i < 16; ++i) src.pixels()[i] = static_cast<unsigned char>(i);
  eim_ByteImage dst = make(4, 4, {99});
  dst.copy(-2, -2, src, ets_IntRect(0, 0, 3, 3));
  EXPECT_EQ(pixels(dst)[0], 10);  // from (2, 2)
  EXPECT_EQ(pixels(dst)[1], 99);
  EXPECT_EQ(pixels(dst)[4], 99);
  eim_ByteImage row = make(3, 1, {0});
  row.copy(0, 0, make(2, 1, {10, 20}), ets_IntRect(-1, 0, 2, 1));
  EXPECT_EQ(pixels(row), (std::vector<int>{10, 10, 20}));
  eim_ByteImage right;
  right.copy(make(2, 2, {1, 2, 3, 4}), ets_IntRect(5, 0, 7, 2));
  EXPECT_EQ(pixels(right), (std::vector<int>{2, 2, 4, 4}));
  row.copy(0, 0, eim_ByteImage());  // an empty source: nothing
  EXPECT_EQ(pixels(row), (std::vector<int>{10, 10, 20}));
  row.copy(1, 0, row);  // from itself: a copy is read
  EXPECT_EQ(pixels(row), (std::vector<int>{10, 10, 10}));
  EXPECT_EQ(errorText([&] { row.copy(row, ets_IntRect(0, 0, 1, 1)); }),
            "ert_Error void eim_ByteImage::copy( const eim_Image& imageA, "
            "const ets_IntRect& sectionA ): destination and source is the "
            "same image");
  EXPECT_EQ(errorText([&] { row.copy(0, 0, eim_IntImage(1, 1, false)); }),
            "ert_NotImplementedError void eim_ByteImage::copy( int32 xA, int32 "
            "yA, const eim_Image& imageA, const ets_IntRect& sectionA ): "
            "cannot copy from 'eim_IntImage'");
  EXPECT_NE(errorText([&] { right.copy(src, ets_IntRect(3, 0, 1, 2)); })
                .find("ert_RangeError"),
            std::string::npos);
}

TEST_F(ByteGeometryTest, Rescaling) {
  eim_ByteImage out;
  out.rescale(make(3, 1, {10, 20, 30}), 2, 1);
  EXPECT_EQ(pixels(out), (std::vector<int>{10, 25}));
  out.rescale(make(2, 1, {0, 100}), 3, 1);
  EXPECT_EQ(pixels(out), (std::vector<int>{0, 50, 100}));
  EXPECT_EQ(out.rescale(make(8, 1, {10, 30}), 2, 1), ets_IntRect(0, 0, 8, 1));
  EXPECT_EQ(pixels(out), (std::vector<int>{20, 20}));
  EXPECT_EQ(out.rescale(make(9, 1, {10, 30}), 2, 1), ets_IntRect(0, 0, 8, 1));
  ets_IntRect empty(2, 2, 2, 5);
  EXPECT_EQ(out.rescale(make(4, 4, {7}), empty, 3, 2), empty);
  EXPECT_EQ(pixels(out), (std::vector<int>(6, 0)));
  out.rescale(make(4, 4, {7}), 3, 0);
  EXPECT_EQ(out.size(), 0);
  // The work image is kept between calls and the halvings end in it.
  eim_ByteImage big = random(640, 480, 5);
  out.rescale(big, 160, 120);
  EXPECT_EQ(out.width(), 160);
  ASSERT_FALSE(out.rescaleImageE.isNull());
  eim_Image* work = out.rescaleImageE.ptr();
  out.rescale(big, 100, 75);
  EXPECT_EQ(out.rescaleImageE.ptr(), work);
  // paint with a size goes through the rescaling.
  kernel_testing::RecordingGraphics g;
  make(4, 2, {1, 2}).paint(g, 1, 2, 2, 1);
  EXPECT_EQ(g.calls,
            std::vector<std::string>{"blit 1 2 2 1 <bitmap 2 x 1> 0 0 2 1"});
  EXPECT_NE(errorText([&] { out.rescale(big, -1, 2); }).find("ert_RangeError"),
            std::string::npos);
}

TEST_F(ByteGeometryTest, RotationWarpsAndMirrors) {
  eim_ByteImage image = random(9, 6, 1);
  eim_ByteImage out;
  out.rotate(image, 0.0f, 4, 3);
  EXPECT_TRUE(out == image);
  ets_Float2DAlt identity;
  identity.matE = ets_Float2DMat(1.0f, 0.0f, 0.0f, 1.0f);
  out.warp(image, identity, 9, 6);
  EXPECT_TRUE(out == image);
  // Points left of the image take column 0 of the nearest row.
  ets_Float2DAlt shift = identity;
  shift.vecE = ets_Float2DVec(5.0f, 0.0f);  // source moved 5 to the right
  out.warp(image, shift, 9, 6);
  for (int32 y = 0; y < 6; ++y) {
    for (int32 x = 0; x < 5; ++x) {
      EXPECT_EQ(out.pixels()[y * 9 + x], image.pixels()[y * 9]) << x << "," << y;
    }
    EXPECT_EQ(out.pixels()[y * 9 + 5], image.pixels()[y * 9]);
  }
  // warpInverse with a map shifting by (1, 0): left shift, last column kept.
  ets_Float2DAlt plusOne = identity;
  plusOne.vecE = ets_Float2DVec(1.0f, 0.0f);
  out.warpInverse(image, plusOne, 9, 6);
  for (int32 y = 0; y < 6; ++y) {
    for (int32 x = 0; x < 8; ++x) {
      EXPECT_EQ(out.pixels()[y * 9 + x], image.pixels()[y * 9 + x + 1]);
    }
    EXPECT_EQ(out.pixels()[y * 9 + 8], image.pixels()[y * 9 + 8]);
  }
  EXPECT_EQ(errorText([&] { out.warp(eim_IntImage(2, 2, false), shift, 2, 2); }),
            "ert_Error warp: only eim_RGBByteImage or eim_ByteImage allowed as "
            "first argument");
  // Large angles on a wide image read only inside the source (sanitizers
  // watch this loop).
  eim_ByteImage wide = random(300, 4, 2);
  for (float angle : {0.5f, 1.3f, 2.8f, -1.9f}) {
    out.rotate(wide, angle, 299, 3);
    EXPECT_EQ(out.size(), 1200);
  }
  eim_ByteImage m = make(5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  m.mirrorX();
  m.mirrorX();
  EXPECT_EQ(pixels(m), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  m.mirrorY();
  EXPECT_EQ(pixels(m), (std::vector<int>{6, 7, 8, 9, 10, 1, 2, 3, 4, 5}));
}

// Labels by a flood fill: components numbered by their last pixel, from 1
// for the component that holds the image's last foreground pixel.
std::vector<int> floodLabels(const eim_ByteImage& imageA, int& countA) {
  const int w = imageA.width(), h = imageA.height();
  std::vector<int> comp(w * h, -1);
  std::vector<int> last;
  for (int i = 0; i < w * h; ++i) {
    if (imageA.pixels()[i] == 0 || comp[i] >= 0) continue;
    int id = static_cast<int>(last.size()), maxIndex = i;
    std::queue<int> q;
    q.push(i);
    comp[i] = id;
    while (!q.empty()) {
      int p = q.front();
      q.pop();
      maxIndex = std::max(maxIndex, p);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          int x = p % w + dx, y = p / w + dy;
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          int n = y * w + x;
          if (imageA.pixels()[n] != 0 && comp[n] < 0) {
            comp[n] = id;
            q.push(n);
          }
        }
      }
    }
    last.push_back(maxIndex);
  }
  std::vector<int> order(last.size());
  for (size_t k = 0; k < last.size(); ++k) {
    int rank = 1;
    for (size_t j = 0; j < last.size(); ++j) rank += last[j] > last[k];
    order[k] = rank;
  }
  std::vector<int> labels(w * h, 0);
  for (int i = 0; i < w * h; ++i) labels[i] = comp[i] < 0 ? 0 : order[comp[i]];
  countA = static_cast<int>(last.size()) + 1;
  return labels;
}

TEST_F(ByteGeometryTest, ClusterLabelling) {
  eim_ByteImage diagonal = make(3, 3, {0});
  diagonal.pixels()[0] = diagonal.pixels()[2] = diagonal.pixels()[4] = 1;
  eim_IntImage labels;
  ebs_IntArr counts;
  EXPECT_EQ(eim_findCluster(diagonal, labels, counts), 2);
  ASSERT_EQ(counts.size(), 2);
  EXPECT_EQ(counts[0], 6);
  EXPECT_EQ(counts[1], 3);
  eim_ByteImage corners = make(3, 3, {0});
  corners.pixels()[0] = corners.pixels()[8] = 1;
  EXPECT_EQ(eim_findCluster(corners, labels, counts), 3);
  EXPECT_EQ(labels.pixels()[8], 1);
  EXPECT_EQ(labels.pixels()[0], 2);
  EXPECT_EQ(eim_findCluster(eim_ByteImage(), labels, counts), 1);
  ASSERT_EQ(counts.size(), 1);
  EXPECT_EQ(counts[0], 0);
  std::mt19937 gen(9);
  for (int round = 0; round < 200; ++round) {
    int w = 1 + gen() % 12, h = 1 + gen() % 9, density = 2 + gen() % 5;
    eim_ByteImage mask(w, h, false);
    for (int i = 0; i < w * h; ++i) {
      mask.pixels()[i] = gen() % density == 0 ? 0 : 1;
    }
    int expectedCount = 0;
    std::vector<int> expected = floodLabels(mask, expectedCount);
    ASSERT_EQ(eim_findCluster(mask, labels, counts), expectedCount) << round;
    EXPECT_EQ(std::vector<int>(labels.pixels(), labels.pixels() + w * h),
              expected)
        << round;
    int total = 0;
    for (int k = 0; k < counts.size(); ++k) total += counts[k];
    EXPECT_EQ(total, w * h);
  }
}

}  // namespace
