/*
 * Tests the relator against direct calls of the bunch's own searches and against a count of the
 * jets it requests. Synthetic jets are built so that magnitudes and phases disagree: a fast search
 * can then miss the matching bunch member that the exhaustive one finds. JetImage returns the same
 * jet at every position and counts the requests, which makes cache hits visible as a count of 0.
 * The remaining test covers the stored text, round trips and equality.
 */
#include "Kernel/common/src/GaborCue/DispGraphImageRelator.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;

// 3 levels of 4 directions give 12 kernels, numbered 0 .. 11; the band 4, 8 used below is what
// remains without the first 4.
egc_GaborParam bank() {
  egc_GaborParam p;
  p.create(3, 4, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  return p;
}

// Jet seedA scaled by scaleA, kernel i's phase turned by i x i x turnA.
egc_APhCue jet(int32 seedA, float scaleA = 1.0f, int32 turnA = 0) {
  const egc_GaborParam p = bank();
  egc_APhCue j;
  j.gaborParamE = p;
  j.size(p.size());
  for (int32 i = 0; i < j.size(); ++i) {
    j.ptrE[i] = ebs_AbsPhase(
        scaleA * (0.5f + static_cast<float>((i * 7 + seedA) % 11)),
        ebs_Phase(static_cast<int16>(i * 3001 + seedA * 131 + i * i * turnA)));
  }
  return j;
}

// A cue image whose jet everywhere is jet(2) and that counts its jets.
class JetImage : public evc_CueImage {
 public:
  mutable int32 callsE = 0;
  mutable egc_APhCue jetE = jet(2);
  int32 width() const override { return 100; }
  int32 height() const override { return 100; }
  const evc_Cue& cue(float, float) const override {
    ++callsE;
    jetE = jet(2);
    return jetE;
  }
  using evc_CueImage::cue;
};

// The misleading members come first and the matching one, if wanted, takes the last index. They
// have 3 times the query's magnitudes and the good one half of them, so scale doesn't tell which
// member really fits.
egc_APhBunchCue bunchOf(int32 badA, bool goodA) {
  egc_APhBunchCue b;
  b.init(badA + (goodA ? 1 : 0), bank());
  // Strongly correlated members that match badly once phases count, and
  // one weakly correlated member that matches.
  for (int32 i = 0; i < badA; ++i) b.cue(i, jet(2, 3.0f, 19941));
  if (goodA) b.cue(badA, jet(2, 0.5f));
  return b;
}

// Every node gets the same bunch, so results differ between nodes only through the image or the
// position.
evc_CueGraphPtr bunchGraph(int32 nodesA, const egc_APhBunchCue& bunchA) {
  egp_SpatialGraph g;
  g.numberOfNodes(nodesA);
  egc_APhBunchCueArr arr;
  arr.init(nodesA, bank());
  for (int32 i = 0; i < nodesA; ++i) arr.cue(i, bunchA);
  evc_CueGraphPtr ptr;
  ptr.adopt(new egc_APhBunchGraph());
  ptr->create(g, arr);
  return ptr;
}

// Positions differ in x alone; y is fixed at 10.
ege_Cluster2D at(std::initializer_list<float> xsA) {
  ege_Cluster2D c;
  c.size(static_cast<int32>(xsA.size()));
  int32 i = 0;
  for (float x : xsA) c.arrPtrE[i++] = ets_Float2DVec(x, 10.0f);
  return c;
}

class DispRelator : public ::testing::Test {
 protected:
  void SetUp() override {
    egc_init();
    image.adopt(new JetImage());
  }
  JetImage& counting() { return static_cast<JetImage&>(*image); }
  evc_CueImagePtr image;
};

TEST_F(DispRelator, ExhaustiveFastAndBandedSearches) {
  // 599 misleading members and the one that matches, correlated least: a
  // search over 0.999 of the bunch leaves it out.
  const egc_APhBunchCue bunch = bunchOf(599, true);
  const evc_CueGraphPtr g = bunchGraph(1, bunch);
  const egc_APhCue query = jet(2);
  ets_Float2DVec d;
  ebs_FloatArr values;
  ebs_IntArr indices;
  egc_DispGraphImageRelator relator;
  // These two assertions secure the premise: the exhaustive search finds a match and the fast one
  // does not. Without that, the relator checks below could pass whichever search it ran. 0.999 of
  // 600 members is 599.4, just short of the last one.
  ASSERT_GT(bunch.disp(query, d), 0.0f);
  ASSERT_EQ(bunch.fastDisp(query, 0.999f, d, values, indices), 0.0f);
  EXPECT_EQ(relator.sim(*g, at({10.0f}), *image), bunch.disp(query, d));
  // No graph or image is assigned here, so nothing is cached and parameters can change without
  // resetCache().
  relator.fastDispFractionE = 0.999f;
  EXPECT_EQ(relator.sim(*g, at({10.0f}), *image), 0.0f);

  // Ignoring the highest level compares kernels 4 .. 11 in both searches.
  const egc_APhBunchCue small = bunchOf(2, true);
  const evc_CueGraphPtr g2 = bunchGraph(1, small);
  relator.ignoreHighLevelsE = 1;
  const int32 begin = bank().highLevelBeginIndex(1);
  ASSERT_EQ(begin, 4);
  // The fraction is still 0.999 at this point, so this is the banded fast search; setting it back
  // to 1 below selects the banded exhaustive one.
  EXPECT_EQ(relator.sim(*g2, at({10.0f}), *image),
            small.fastFocusDisp(query, 0.999f, 4, 8, d, values, indices));
  relator.fastDispFractionE = 1.0f;
  EXPECT_EQ(relator.sim(*g2, at({10.0f}), *image),
            small.focusDisp(query, 4, 8, d));
  EXPECT_EQ(relator.resultSims().size(), 1);

  // On a spatial jet image only the band is computed.
  eim_ByteImage pixels;
  pixels.size(64, 64);
  for (int32 i = 0; i < 64 * 64; ++i) {
    pixels.arrPtrE[i] = static_cast<uint8>((i * 37 + (i / 64) * 11) % 251);
  }
  evc_CueImagePtr spatial;
  spatial.adopt(new egc_APhSpcCueImg());
  static_cast<egc_APhSpcCueImg&>(*spatial).init(pixels, bank());
  // Held by value, so the expected jet doesn't depend on what the image does during the later
  // sim() call.
  const egc_APhCue band =
      static_cast<egc_APhSpcCueImg&>(*spatial).cue(30.0f, 30.0f, 4, 8);
  ege_Cluster2D centre;
  centre.size(1);
  centre.arrPtrE[0] = ets_Float2DVec(30.0f, 30.0f);
  EXPECT_EQ(relator.sim(*g2, centre, *spatial), small.focusDisp(band, 4, 8, d));

  // An empty cluster gives 0 without a node being compared, while two positions for a one-node
  // graph are a range error.
  EXPECT_EQ(relator.sim(*g2, ege_Cluster2D(), *image), 0.0f);
  EXPECT_EQ(errorText([&] { relator.sim(*g2, at({1.0f, 2.0f}), *image); })
                .substr(0, 15),
            "ert_RangeError ");
}

TEST_F(DispRelator, PositionCache) {
  const evc_CueGraphPtr g = bunchGraph(1, bunchOf(1, true));
  egc_DispGraphImageRelator relator;
  relator.assign(g);
  relator.assign(image);
  ets_Float2DVecArr disps;
  ebs_FloatArr sims;
  // Returns how many jets one disp() call requested: 0 means the cache answered, 1 that the node
  // was computed.
  auto visit = [&](float xA) {
    counting().callsE = 0;
    relator.disp(*g, at({xA}), *image, disps, sims);
    return counting().callsE;
  };
  // One cached position: A, A, B, A computes A twice.
  EXPECT_EQ(visit(1.0f), 1);
  EXPECT_EQ(visit(1.0f), 0);
  EXPECT_EQ(visit(1.00001f), 0);  // equal within the vectors' tolerance
  EXPECT_EQ(visit(2.0f), 1);
  // Position 2 took the only slot, so position 1 has to be computed again.
  EXPECT_EQ(visit(1.0f), 1);

  // Three: the first two slots keep their positions, the last is replaced.
  relator.cachedPositionsE = 3;
  // Without the reset, slot 0 would still hold position 1 from above and the first visit below
  // would count 0 instead of 1.
  relator.resetCache();
  // Positions 1, 2 and 3 fill slots 0, 1 and 2; position 4 then overwrites slot 2, which is why 3
  // is computed anew at the end.
  for (float x : {1.0f, 2.0f, 3.0f, 4.0f}) EXPECT_EQ(visit(x), 1);
  EXPECT_EQ(visit(1.0f), 0);
  EXPECT_EQ(visit(2.0f), 0);
  EXPECT_EQ(visit(4.0f), 0);
  EXPECT_EQ(visit(3.0f), 1);

  // Another graph object bypasses the cache.
  const evc_CueGraphPtr other = bunchGraph(1, bunchOf(1, true));
  counting().callsE = 0;
  // Position 3 was cached a moment ago for g, so a count of 1 shows that the entry isn't used for
  // a different graph object.
  relator.disp(*other, at({3.0f}), *image, disps, sims);
  EXPECT_EQ(counting().callsE, 1);

  // Only bunch graphs are assigned.
  evc_CueGraphPtr plain;
  plain.adopt(new evc_CueGraph());
  EXPECT_EQ(errorText([&] { relator.assign(plain); }),
            "ert_Error void egc_DispGraphImageRelator::assign( const "
            "evc_CueGraphPtr& cueGraphPtrA ) const: cannot assign graph "
            "'evc_CueGraph' to 'egc_DispGraphImageRelator' for");
  // Still a hit after the rejected assignment: neither the assigned graph nor its cache was
  // touched.
  EXPECT_EQ(visit(3.0f), 0);

  // Positions for nodes the cache was not sized for.
  ets_Float2DVec d;
  EXPECT_EQ(errorText([&] { relator.nodeDisp(1, ets_Float2DVec(1, 1), d); })
                .substr(0, 15),
            "ert_RangeError ");
}

// The values all differ from the defaults, so a field dropped in writing or reading would show up
// in the comparison after the round trip.
TEST_F(DispRelator, StoredFormAndEquality) {
  egc_DispGraphImageRelator relator;
  relator.fastDispFractionE = 0.5f;
  relator.ignoreHighLevelsE = 1;
  relator.ignoreLowLevelsE = 2;
  relator.cachedPositionsE = 3;
  EXPECT_EQ(text(relator),
            "egc_DispGraphImageRelator evc_GraphImageRelator version = 1.00\n"
            "egc_DispGraphImageRelator version = 1.00\n"
            "fast disp fraction = 0.5\nignore high levels = 1\n"
            "ignore low levels =  2\ncached positions =   3\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_TRUE(roundTrip(relator, kind) == relator);
  }
  EXPECT_FALSE(relator == egc_DispGraphImageRelator());
  EXPECT_NE(errorText([&] {
              relator = static_cast<const ebs_Object&>(evc_GraphImageRelator());
            }).find("cannot convert class 'evc_GraphImageRelator&'"),
            std::string::npos);
}

}  // namespace
