/*
 * Checks that a bunch answers with its best member, that the fast search looks only at the
 * best-correlated share, that clustering prunes or merges, and that bunches, bunch arrays and
 * bunch graphs survive storing. The helpers build jets from a seed, so equal arguments give equal
 * jets and expected values can come from comparing members directly. The fixture calls egc_init
 * before each test body.
 */
#include "Kernel/common/src/GaborCue/APhBunchCue.h"

#include <cmath>
#include <limits>
#include <string>

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CueArr.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;

// Three levels of four directions give 12 kernels, the jet size that the coefficient counts in the
// stored-form test rest on.
egc_GaborParam bank() {
  egc_GaborParam p;
  p.create(3, 4, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  return p;
}

// Jet seedA scaled by scaleA, the phase of kernel i turned by i x i x turnA
// steps (a large turn scatters them against the unturned jet).
egc_APhCue jet(int32 seedA, float scaleA = 1.0f, int32 turnA = 0) {
  const egc_GaborParam p = bank();
  egc_APhCue j;
  j.gaborParamE = p;
  j.size(p.size());
  for (int32 i = 0; i < j.size(); ++i) {
    // Before scaling, magnitudes lie between 0.5 and 10.5, so none is zero: kernel 1 of seed 2
    // gives (7 + 2) % 11 + 0.5 = 9.5. The int16 cast drops whole turns from the phase.
    j.ptrE[i] = ebs_AbsPhase(
        scaleA * (0.5f + static_cast<float>((i * 7 + seedA) % 11)),
        ebs_Phase(static_cast<int16>(i * 3001 + seedA * 131 + i * i * turnA)));
  }
  return j;
}

egc_APhBunchCue bunch(std::initializer_list<egc_APhCue> membersA) {
  egc_APhBunchCue b;
  b.init(static_cast<int32>(membersA.size()), bank());
  int32 i = 0;
  for (const egc_APhCue& m : membersA) b.cue(i++, m);
  return b;
}

class Bunches : public ::testing::Test {
 protected:
  void SetUp() override { egc_init(); }
};

TEST_F(Bunches, BestMemberAndEmptyOrNegativeBunches) {
  const egc_APhCue query = jet(2);
  const egc_APhBunchCue b = bunch({jet(5), query, jet(9)});
  ets_Float2DVec d(9, 9);
  ets_Float2DVec own;
  // Exact equality: the bunch must hand back the winning member's own value, and d must lose its
  // starting (9, 9).
  EXPECT_EQ(b.disp(query, d), query.disp(query, own));
  EXPECT_TRUE(d == ets_Float2DVec(0, 0));
  EXPECT_EQ(b.sim(query), query.correlation(query));
  EXPECT_EQ(b.sim(static_cast<const evc_Cue&>(query)), b.sim(query));

  // A member whose phases are scattered against the query compares
  // negatively once phases count.
  const egc_APhCue turned = jet(2, 1.0f, 19941);
  // Stops the test if this jet is not negative against the query, as the checks below would then
  // show nothing.
  ASSERT_LT(turned.disp(query, own), 0.0f);
  const egc_APhBunchCue negative = bunch({turned});
  d = ets_Float2DVec(9, 9);
  EXPECT_EQ(negative.disp(query, d), 0.0f);
  EXPECT_TRUE(d == ets_Float2DVec(0, 0));

  const egc_APhBunchCue empty = bunch({});
  ebs_FloatArr values;
  ebs_IntArr indices;
  d = ets_Float2DVec(9, 9);
  EXPECT_EQ(empty.sim(query), 0.0f);
  EXPECT_EQ(empty.fastDisp(query, 0.5f, d, values, indices), 0.0f);
  EXPECT_TRUE(d == ets_Float2DVec(0, 0));

  // Three coefficients do not match jets of 12, so sim throws although it takes this class; disp
  // refuses the class itself.
  egc_AbsCue shortJet;
  shortJet.size(3);
  EXPECT_NE(errorText([&] { b.sim(shortJet); }), "no error");
  EXPECT_EQ(errorText([&] { b.disp(shortJet, d); }),
            "ert_Error float egc_APhBunchCue::disp( const evc_Cue& cueA, "
            "ets_Float2DVec& vecA ) const: cannot compute disparity to cueA "
            "'egc_AbsCue'");
}

TEST_F(Bunches, FastSearchExaminesTheBestCorrelatedFraction) {
  // Member 0 correlates best but matches negatively once phases count;
  // member 1 correlates less and matches well.
  const egc_APhCue query = jet(2);
  const egc_APhBunchCue b = bunch({jet(2, 3.0f, 19941), jet(2, 0.5f)});
  ets_Float2DVec d;
  ebs_FloatArr values;
  ebs_IntArr indices;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Of two members, 0, 0.5 and NaN leave only member 0, whose negative match gives 0; 1 and 7 take
  // in both, and member 1 wins.
  struct Case {
    float fraction;
    bool both;
  } cases[] = {{0.0f, false}, {0.5f, false}, {nan, false},
               {1.0f, true},  {7.0f, true}};
  for (const Case& c : cases) {
    const float s = b.fastDisp(query, c.fraction, d, values, indices);
    EXPECT_EQ(s > 0.0f, c.both) << c.fraction;
  }
  EXPECT_EQ(indices.arrPtrE[0], 0);
  EXPECT_EQ(b.fastDisp(query, 1.0f, d, values, indices), b.disp(query, d));
}

TEST_F(Bunches, ClusterPrunesAndMerges) {
  const egc_APhBunchCue three = bunch({jet(1), jet(2), jet(3)});
  egc_APhBunchCue kept = three;
  // No pair of these jets exceeds 1, so all three stay, but they still come out normalised.
  kept.cluster(1.0f, false, false);
  ASSERT_EQ(kept.size(), 3);
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_NEAR(static_cast<const egc_APhCue&>(kept.cue(i)).norm(), 1.0, 1e-5);
  }
  // A pair always exceeds -10, so pairs go until one member is left, by removal or by merging.
  for (bool combine : {false, true}) {
    egc_APhBunchCue one = three;
    one.cluster(-10.0f, false, combine);
    EXPECT_EQ(one.size(), 1) << combine;
  }
  egc_APhBunchCue single = bunch({jet(4, 3.0f)});
  single.cluster(-10.0f, true, true);
  ASSERT_EQ(single.size(), 1);
  EXPECT_NEAR(static_cast<const egc_APhCue&>(single.cue(0)).norm(), 1.0, 1e-5);
}

TEST_F(Bunches, ArraysGraphsAndStoredForms) {
  egc_APhBunchCueArr arr;
  arr.init(2, bank());
  arr.cue(0, bunch({jet(1)}));
  arr.cue(1, bunch({jet(2), jet(3)}));
  const evc_Cue& first = arr.cue(0);
  // This call repoints the one shared view, so first shows node 1 as well from here on.
  const evc_Cue& second = arr.cue(1);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(static_cast<const egc_APhBunchCue&>(second).size(), 2);

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const egc_APhBunchCueArr back = roundTrip(arr, kind);
    EXPECT_EQ(static_cast<const egc_APhBunchCue&>(back.cue(1)).size(), 2);
    const egc_APhBunchCue b = roundTrip(bunch({jet(5), jet(6)}), kind);
    EXPECT_EQ(b.size(), 2);
  }
  // Node 1 stores 2 x 12 = 24 coefficients, while 3 members would need 36, so reading must refuse
  // the changed size.
  std::string bad = text(arr);
  bad.replace(bad.find("size = 2 ( 1, 2 )"), 17, "size = 2 ( 1, 3 )");
  EXPECT_NE(errorText([&] { kernel_testing::readText<egc_APhBunchCueArr>(bad); })
                .find("node 1 holds 24 coefficients for 3 jets of 12"),
            std::string::npos);

  egp_SpatialGraph g;
  g.numberOfNodes(2);
  egc_APhBunchGraph graph;
  graph.create(g, arr);
  EXPECT_EQ(graph.gaborParam().size(), 12);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const egc_APhBunchGraph back = roundTrip(graph, kind);
    EXPECT_TRUE(back == graph);
  }
  // createTrafo needs the bank, which gaborParam() finds only in a bunch array, so its error is
  // the one that surfaces.
  egc_APhBunchGraph plain;
  plain.create(g, evc_CueArr());
  EXPECT_EQ(errorText([&] { plain.createTrafo(0); }),
            "ert_Error const egc_GaborParam& egc_APhBunchGraph::gaborParam() "
            "const: cannot extract gabor parameter form cue data collection "
            "'evc_CueArr'");
}

}  // namespace
