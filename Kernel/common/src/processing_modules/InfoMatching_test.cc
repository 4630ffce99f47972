/*
 * Checks the pairing of info records by graph similarity and by box, using small triangle graphs
 * whose distances can be worked out by hand. Two helpers build a graph and wrap it in a record,
 * and the tests then compare returned indices or the lists as the calls refill them. Object
 * addresses noted before a call tell shared records from copies.
 */
#include "Kernel/common/src/processing_modules/InfoMatching.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/processing_modules/ClassRegistry.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// A triangle of three nodes (ids 1 to 3) at (x, y), scaled by s.
egp_SpatialGraph triangle(float xA, float yA, float sA = 1) {
  egp_SpatialGraph g;
  const float px[] = {0, 10, 5};
  const float py[] = {0, 0, 8};
  for (int32 i = 0; i < 3; ++i) {
    egp_RawNode& node = g.addNode();
    node.idE = i + 1;
    // The position belongs to the spatial node type while addNode returns the raw one, so the cast
    // relies on a spatial graph making spatial nodes.
    static_cast<egp_SpatialNode&>(node).positionE =
        ets_Float3DVec(xA + sA * px[i], yA + sA * py[i], 0);
  }
  return g;
}

// A null argument leaves its key out, which is how the tests get records that cannot be paired.
ebs_ObjectSet record(const egp_SpatialGraph* graphA,
                     const ets_FloatRect* boxA = nullptr) {
  ebs_ObjectSet r;
  if (graphA != nullptr) r.insert(2) = *graphA;
  if (boxA != nullptr) r.insert(1) = *boxA;
  return r;
}

class InfoMatchingTest : public ::testing::Test {
 protected:
  void SetUp() override { epi_init(); }
};

TEST_F(InfoMatchingTest, BestRecord) {
  const egp_SpatialGraph g = triangle(0, 0);
  const egp_SpatialGraph near = triangle(1, 0);
  const egp_SpatialGraph far = triangle(50, 50);
  ebs_ObjectList records;
  records.add(record(&far));
  records.add(ebs_FloatObj(1));  // not a record: skipped
  records.add(record(&near));
  records.add(record(&near));
  records.add(record(nullptr));
  // Indices 2 and 3 hold equal graphs; the skipped element at 1 still counts as a position.
  EXPECT_EQ(epi_bestInfoIndex(g, records, 0), 3);  // the later of equals
  EXPECT_EQ(epi_bestInfoIndex(g, records, 0.99f), -1);
}

TEST_F(InfoMatchingTest, GreedyListPairs) {
  // Two records against five that all match: two pairs, best first.
  ebs_ObjectList a, b;
  const egp_SpatialGraph g0 = triangle(0, 0), g1 = triangle(100, 0);
  a.add(record(&g0));
  a.add(record(&g1));
  // The triangle at 0.5 (index 2) is nearest to g0 and the one at 101 (index 1) is 1 away from g1.
  // The one at 2 (index 4) also suits g0, but g0 is taken by then.
  for (float x : {300.0f, 101.0f, 0.5f, 200.0f, 2.0f}) {
    const egp_SpatialGraph g = triangle(x, 0);
    b.add(record(&g));
  }
  const ebs_IntArr pairs = epi_matchedIndexArr(a, b, -5);
  ASSERT_EQ(pairs.size(), 4);
  EXPECT_EQ(pairs[0], 0);  // (0, 2) scores highest
  EXPECT_EQ(pairs[1], 2);
  EXPECT_EQ(pairs[2], 1);
  EXPECT_EQ(pairs[3], 1);
  // The record at x = 101 forms the second pair, so it has index 1 both before and after the
  // refill.
  const ebs_Object* second = &b.object(1);
  epi_matchInfoLists(a, b, -5);
  ASSERT_EQ(a.size(), 2);
  ASSERT_EQ(b.size(), 2);
  EXPECT_EQ(&b.object(1), second);  // shared, not copied

  // A minimum of -5 acts as 0: pairs of similarity 0 are accepted.
  ebs_ObjectList c, d;
  // Scale 0 puts all three nodes on one point, which gives a graph of similarity 0 to g1.
  const egp_SpatialGraph point = triangle(0, 0, 0);
  c.add(record(&point));
  d.add(record(&g1));
  epi_matchInfoLists(c, d, -5);
  EXPECT_EQ(c.size(), 1);

  // Records without a graph are never paired; an empty side empties both.
  ebs_ObjectList e, f;
  e.add(record(nullptr));
  f.add(record(&g0));
  epi_matchInfoLists(e, f, -1);
  EXPECT_EQ(e.size(), 0);
  EXPECT_EQ(f.size(), 0);
  ebs_ObjectList empty, one;
  one.add(record(&g0));
  epi_matchInfoLists(empty, one, 0);
  EXPECT_EQ(one.size(), 0);
  EXPECT_EQ(epi_matchedIndexArr(empty, one, 0).size(), 0);

  ebs_ObjectList wrong;
  wrong.add(ebs_FloatObj(2));
  EXPECT_EQ(errorText([&] { epi_matchInfoLists(wrong, a, 0); }),
            "ert_Error void epi_matchInfoLists( ebs_ObjectList& listAA, "
            "ebs_ObjectList& listBA, float minSimA ):\nelement 0 is "
            "ebs_FloatObj (must be ebs_ObjectSet)");
}

TEST_F(InfoMatchingTest, BoxPairs) {
  // The centre of triangle(0, 0) is (5, 8/3).
  const egp_SpatialGraph g = triangle(0, 0);
  // The box centres are (10, 10) for wide and (5, 3) for tight, so tight lies only 1/3 from the
  // graph centre.
  const ets_FloatRect wide(0, 0, 20, 20), tight(4, 2, 6, 4), edge(0, 0, 5, 5);
  ebs_ObjectList graphs, boxes;
  graphs.add(record(&g));
  boxes.add(record(nullptr, &edge));  // centre x on the max edge: outside
  boxes.add(record(nullptr, &wide));
  boxes.add(record(nullptr, &tight));
  const ebs_Object* tightRecord = &boxes.object(2);
  epi_boxMatchInfoLists(graphs, boxes);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(&boxes.object(0), tightRecord);  // the closer centre wins

  ebs_ObjectList onlyEdge, again;
  onlyEdge.add(record(nullptr, &edge));
  again.add(record(&g));
  epi_boxMatchInfoLists(again, onlyEdge);
  EXPECT_EQ(again.size(), 0);
  EXPECT_EQ(onlyEdge.size(), 0);
}

}  // namespace
