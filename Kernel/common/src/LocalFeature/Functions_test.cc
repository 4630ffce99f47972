/*
 * Checks the table builders, the byte coordinate helpers, the left-right lookup and the small
 * numeric functions against values worked out by hand. boxSum() reads a rectangle back from a
 * table by its four corners, which shows that tables whose entries have wrapped still give exact
 * window sums.
 */
#include "Kernel/common/src/LocalFeature/Functions.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// All terms are uint32, so wraps in the single corners cancel. The result is right while the
// rectangle's own sum is below 2^32.
uint32 boxSum(const std::vector<uint32>& tA, int32 rowA, int32 x0A, int32 y0A,
              int32 x1A, int32 y1A) {
  return tA[y0A * rowA + x0A] + tA[y1A * rowA + x1A] - tA[y0A * rowA + x1A] -
         tA[y1A * rowA + x0A];
}

TEST(IntegralTablesTest, SumsAndWrappedSquares) {
  // One pixel needs a 2 x 2 table, whose first row and column are zero.
  const uint8 one = 255;
  std::vector<uint32> sum(4), sq(4);
  vlf_createIntegralPatch(&one, 1, 1, 1, sum.data(), sq.data());
  EXPECT_EQ(sum, (std::vector<uint32>{0, 0, 0, 255}));
  EXPECT_EQ(sq, (std::vector<uint32>{0, 0, 0, 65025}));

  // 300 x 300 of 255: the squared table passes 2^32 (300^2 * 65025), a
  // 100 x 100 window's difference stays exact.
  const std::vector<uint8> bright(300 * 300, 255);
  std::vector<uint32> s(301 * 301), q(301 * 301);
  vlf_createIntegralPatch(bright.data(), 300, 300, 300, s.data(), q.data());
  EXPECT_EQ(q[301 * 301 - 1], 1557282704u);  // 300^2 * 65025 mod 2^32
  // 100 * 100 * 65025, although the table's last entry has wrapped.
  EXPECT_EQ(boxSum(q, 301, 150, 170, 250, 270), 650250000u);
  EXPECT_EQ(boxSum(s, 301, 150, 170, 250, 270), 2550000u);

  // A row step wider than the row; the image forms agree with the tables.
  eim_ByteImage image;
  image.size(5, 3);
  // The largest value is 14 * 17 = 238, so no pixel wraps.
  for (int32 i = 0; i < 15; ++i) image.arrPtrE[i] = static_cast<uint8>(i * 17);
  // Two filler bytes of 99 end each row; a builder that ignored the row step would add them to the
  // sums.
  std::vector<uint8> padded(7 * 3, 99);
  for (int32 y = 0; y < 3; ++y) {
    for (int32 x = 0; x < 5; ++x) padded[y * 7 + x] = image.arrPtrE[y * 5 + x];
  }
  std::vector<uint32> ps(24), pq(24);
  vlf_createIntegralPatch(padded.data(), 7, 5, 3, ps.data(), pq.data());
  eim_IntImage sat, sqSat;
  vlf_createSatImages(image, sat, sqSat);
  ASSERT_EQ(sat.widthE, 6);
  ASSERT_EQ(sat.heightE, 4);
  for (int32 i = 0; i < 24; ++i) {
    EXPECT_EQ(static_cast<uint32>(sat.arrPtrE[i]), ps[i]) << i;
    EXPECT_EQ(static_cast<uint32>(sqSat.arrPtrE[i]), pq[i]) << i;
  }
  // The last entry is the sum of all 15 pixels: 17 * 105 = 1785.
  EXPECT_EQ(ps[23], 17u * (14 * 15 / 2));
}

TEST(ByteCoordinatesTest, MirrorsAndQuarterTurnsWrapInEightBits) {
  uint8 x = 3;
  vlf_mirrorX(&x, 10, 24);
  EXPECT_EQ(x, 11);
  uint8 y = 30;
  vlf_mirrorY(&y, 10, 24);
  EXPECT_EQ(y, 240);  // 24 - 10 - 30 modulo 256
  uint8 rx = 2, ry = 5;
  vlf_rotateRight(&rx, &ry, 4, 24);
  // 24 - 4 - 5 = 15 comes from the old y, and the new y is the old x.
  EXPECT_EQ(rx, 15);
  EXPECT_EQ(ry, 2);
  uint8 lx = 2, ly = 5;
  vlf_rotateLeft(&lx, &ly, 4, 24);
  EXPECT_EQ(lx, 5);
  // 24 - 4 - 2 = 18, from the old x.
  EXPECT_EQ(ly, 18);
}

TEST(LandmarkPairsTest, LeftAndRightNamesPair) {
  vlf_init();
  ebs_IntAssoc assoc;
  assoc.add("LeftEye", 3);
  assoc.add("RightEye", 4);
  assoc.add("Nose", 5);
  assoc.add("LeftEar", 8);  // no right ear
  const ebs_IntArr pairs = vlf_leftRightIdMap(assoc);
  ASSERT_EQ(pairs.size(), 2);
  EXPECT_EQ(pairs[0], 3);
  EXPECT_EQ(pairs[1], 4);
  EXPECT_EQ(vlf_mirrorId(assoc, 3), 4);
  EXPECT_EQ(vlf_mirrorId(assoc, 4), 3);
  // Three ways to get the id itself back: no side in the name, no partner, and an unknown id.
  EXPECT_EQ(vlf_mirrorId(assoc, 5), 5);
  EXPECT_EQ(vlf_mirrorId(assoc, 8), 8);
  EXPECT_EQ(vlf_mirrorId(assoc, 77), 77);

  ebs_IntAssoc marked;
  marked.add("Left####", 1);
  marked.add("Right####", 2);
  EXPECT_EQ(errorText([&] { vlf_leftRightIdMap(marked); }),
            "ert_Error ebs_IntArr vlf_leftRightIdMap( const ebs_IntAssoc& "
            "assocA ):\npartial string '####' is used as indentifier in node "
            "registry");
  // Id 2 is the "Right####" name: this lookup refuses the marker on either side, while the map
  // above tests only "Left" names.
  EXPECT_EQ(errorText([&] { vlf_mirrorId(marked, 2); }),
            "ert_Error int32 vlf_mirrorId( const ebs_IntAssoc& assocA, int32 "
            "idA ):\npartial string '####' is used as identifier in node "
            "registry");

}

TEST(SmallFunctionsTest, LogitAndCentre) {
  EXPECT_EQ(vlf_logit(0), 0);
  // tanh(500) rounds to exactly 1 in double, while a plain exp(1000) would overflow on the way.
  EXPECT_EQ(vlf_logit(1000), 1);
  EXPECT_EQ(vlf_logit(-1000), -1);
  EXPECT_NEAR(vlf_logit(1.3), std::tanh(0.65), 1e-15);
  const vde_DetInfo det(ets_Float3DVec(10, 20, 2), 1, 0, 0, 0, 0, 1);
  const ets_Float2DVec c = vlf_center(det, 24, 30);
  // 10 + 2 * 24 / 2 = 34, and below 20 + 2 * 30 / 2 = 50.
  EXPECT_EQ(c.xE, 34);
  EXPECT_EQ(c.yE, 50);
}

}  // namespace
