/*
 * Exercises the detection record on three ids, 10, 20 and 30, which sit at node indices 0, 1 and
 * 2. The cases follow the counts through adds and resets, then check inversion, averaging and
 * geometry against small hand-worked numbers. The later ones cover merging, id renaming, both
 * stored forms and refused input.
 */
#include "Kernel/common/src/FaceTopology/Detection.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class DetectionTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture; repeating it is allowed, as the classes are registered
  // once.
  void SetUp() override { vtp_init(); }
  const ebs_IntArr ids_ = make<ebs_IntArr>({10, 20, 30});
};

TEST_F(DetectionTest, CountsFollowAddsAndResets) {
  vtp_Detection d(ids_);
  EXPECT_EQ(d.detArrE.size(), 3);
  d.addPrec(1, 1, 2, 1, 0, 1);
  d.addPrec(1, 3, 4, 1, 0, 1);
  EXPECT_EQ(d.detectionsE, 2);
  EXPECT_EQ(d.positionsE, 1);
  // Id 99 is not listed, so nothing changes; resetting id 20 then drops two detections but only
  // one position.
  d.resetId(99);
  EXPECT_EQ(d.detectionsE, 2);
  d.resetId(20);
  EXPECT_EQ(d.detectionsE, 0);
  EXPECT_EQ(d.positionsE, 0);
  EXPECT_EQ(d.detArrE[1].size(), 0);

  // Node indices outside the record are refused.
  for (int32 bad : {-1, 3}) {
    EXPECT_NE(errorText([&] { d.addPrec(bad, 0, 0, 1, 0, 1); }).find(
                  "ert_RangeError"),
              std::string::npos);
    EXPECT_NE(errorText([&] { d.pos(bad); }).find("ert_RangeError"),
              std::string::npos);
    EXPECT_NE(errorText([&] { d.prec(bad); }).find("ert_RangeError"),
              std::string::npos);
  }
  // A refused add must throw before it touches the counts.
  EXPECT_EQ(d.detectionsE, 0);
}

TEST_F(DetectionTest, CovarianceBecomesPrecision) {
  vtp_Detection d(ids_);
  // The determinant is 4, so p11 = 1 / 4 and p22 = 4 / 4.
  d.addCov(0, 5, 6, 4, 0, 1);
  const ets_FloatVec& l = d.detArrE[0];
  ASSERT_EQ(l.size(), 5);
  EXPECT_EQ(l[2], 0.25f);
  EXPECT_EQ(l[3], 0.0f);
  // EXPECT_EQ takes -0 and 0 as equal, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(l[3]));  // -(0 * 1/d)
  EXPECT_EQ(l[4], 1.0f);
  d.addCov(0, 5, 6, 2, 2, 2);  // singular
  EXPECT_EQ(d.detectionsE, 1);
  EXPECT_EQ(d.detArrE[0].size(), 5);
}

TEST_F(DetectionTest, GraphDetectionsWeightedMeanAndGeometry) {
  egp_SpatialGraph g;
  // Only 30 and 10 are listed, so two of the three nodes count. Id 10 belongs to graph node 2 at
  // (2, 4) and lands at record index 0.
  const int32 gids[] = {30, 99, 10};
  for (int32 i = 0; i < 3; ++i) {
    g.addNode();
    g.id(i, gids[i]);
    g.position(i) = ets_Float3DVec(float(i), float(2 * i), 0);
  }
  vtp_Detection d(ids_, g, 2.0f);
  EXPECT_EQ(d.detectionsE, 2);
  EXPECT_EQ(d.positionsE, 2);
  EXPECT_EQ(d.prec(0).xE, 0.25f);
  EXPECT_EQ(d.prec(0).zE, 0.25f);
  EXPECT_EQ(d.pos(0).xE, 2.0f);
  // A zero deviation gives precision 0, yet both detections are still stored.
  vtp_Detection flat(ids_, g, 0.0f);
  EXPECT_EQ(flat.detectionsE, 2);
  EXPECT_EQ(flat.prec(2).xE, 0.0f);

  vtp_Detection w(ids_);
  w.addPrec(0, 0, 0, 1, 0, 1);
  // (1 * 0 + 3 * 10) / 4 = 7.5; the node without detections reports 0.
  w.addPrec(0, 10, 0, 3, 0, 3);
  EXPECT_EQ(w.pos(0).xE, 7.5f);
  EXPECT_EQ(w.pos(1).xE, 0.0f);

  vtp_Detection m(ids_);
  m.addPrec(2, 100, 7, 1, 0.3f, 2);
  m.mirrorX(640);
  EXPECT_EQ(m.detArrE[2][0], 540.0f);
  EXPECT_EQ(m.detArrE[2][1], 7.0f);
  EXPECT_FLOAT_EQ(m.detArrE[2][3], -0.3f);
  EXPECT_FLOAT_EQ(m.detArrE[2][2], 1.0f);

  vtp_Detection t(ids_);
  t.addPrec(0, 3, 4, 4, 8, 12);
  // 2 * 3 + 1 = 7 and 2 * 4 + 1 = 9, while the precisions shrink by 2 * 2.
  t.transform(ets_Float2DAlt(ets_Float2DVec(1, 1), ets_Float2DMat(2, 0, 0, 2)));
  const ets_FloatVec& l = t.detArrE[0];
  EXPECT_FLOAT_EQ(l[0], 7);
  EXPECT_FLOAT_EQ(l[1], 9);
  EXPECT_FLOAT_EQ(l[2], 1);
  EXPECT_FLOAT_EQ(l[3], 2);
  EXPECT_FLOAT_EQ(l[4], 3);
}

TEST_F(DetectionTest, AddMatchesIdsAndMapRenames) {
  vtp_Detection other(make<ebs_IntArr>({30, 10, 77}));
  other.addPrec(0, 3, 3, 1, 0, 1);
  other.addPrec(0, 4, 4, 1, 0, 1);
  other.addPrec(2, 9, 9, 1, 0, 1);
  vtp_Detection d(ids_);
  // Id 30 is index 2 here and index 0 in the other record: 1 + 2 detections make 15 floats, with
  // the appended ones starting at offset 5. Id 77 has no match and is dropped.
  d.addPrec(2, 1, 1, 1, 0, 1);
  d.add(other);
  EXPECT_EQ(d.detectionsE, 3);
  EXPECT_EQ(d.positionsE, 1);
  EXPECT_EQ(d.detArrE[2].size(), 15);
  EXPECT_EQ(d.detArrE[2][5], 3.0f);

  ebs_ObjectISet map;
  // The two entries swap ids 10 and 30; the 15 floats stay at index 2, now under id 10.
  map.set(10, ebs_IntObj(30));
  map.set(30, ebs_IntObj(10));
  d.mapNodeIds(map);
  EXPECT_EQ(d.idArrE[0], 30);
  EXPECT_EQ(d.idArrE[2], 10);
  EXPECT_EQ(d.detArrE[2].size(), 15);
}

TEST_F(DetectionTest, StoredFormsRoundTripAndMismatchedListsAreRefused) {
  vtp_Detection d(ids_);
  d.addPrec(1, 1.5f, 2, 1, 0.25f, 3);
  const std::string stored = text(d);
  EXPECT_EQ(stored.substr(0, 20), "vtp_Detection 1.00\n{");
  EXPECT_NE(stored.find("detections = 1"), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vtp_Detection back = roundTrip(d, kind);
    EXPECT_EQ(text(back, kind), text(d, kind));
  }
  // Labels in any order; a missing one keeps its value.
  const vtp_Detection partial = readText<vtp_Detection>(
      "vtp_Detection 1.00 { positions = 4 id arr = ebs_IntArr size = 1 ( 5 ) "
      "det arr = ets_FloatVecArr ets_FloatVecArr version = 1.00 size = 1 ( "
      "ets_FloatVec size = 0 ( ) ) }");
  EXPECT_EQ(partial.positionsE, 4);
  EXPECT_EQ(partial.idArrE[0], 5);
  EXPECT_EQ(partial.detectionsE, 0);
  // An unknown label ends the run of keys, so the reader asks for the closing brace.
  EXPECT_NE(errorText([] {
              readText<vtp_Detection>("vtp_Detection 1.00 { bogus = 1 }");
            }).find("'}' expected"),
            std::string::npos);

  // One list too few, and a list of four floats.
  const char* bad[] = {
      "vtp_Detection 1.00 { id arr = ebs_IntArr size = 2 ( 5, 6 ) det arr = "
      "ets_FloatVecArr ets_FloatVecArr version = 1.00 size = 1 ( "
      "ets_FloatVec size = 0 ( ) ) }",
      "vtp_Detection 1.00 { id arr = ebs_IntArr size = 1 ( 5 ) det arr = "
      "ets_FloatVecArr ets_FloatVecArr version = 1.00 size = 1 ( "
      "ets_FloatVec size = 4 ( 1, 2, 3, 4 ) ) }"};
  // Each read starts from a filled record whose text must come out unchanged. The colon in the
  // expected text picks out the messages of readData's own checks.
  for (const char* b : bad) {
    vtp_Detection kept(d);
    EXPECT_NE(errorText([&] {
                esm_IOType k = esm_IO_ASCII;
                kernel_testing::ByteInStream in(b, k);
                kept.read(in);
              }).find("vtp_Detection: "),
              std::string::npos)
        << b;
    EXPECT_EQ(text(kept), stored);
  }
}

TEST_F(DetectionTest, ConversionIsClassChecked) {
  vtp_Detection d;
  EXPECT_EQ(errorText([&] { d = static_cast<const ebs_Object&>(ebs_IntObj(1)); }),
            "ert_Error ebs_Object& vtp_Detection::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ebs_IntObj&' into "
            "'vtp_Detection&'");
}

}  // namespace
