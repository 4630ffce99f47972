/*
 * Checks detection lists end to end: overlap removal, hit merging, clustering, sorting, appending
 * and both stored forms. The tests build small lists of square boxes and use the graph index as a
 * name tag, so one comparison of tags shows both which records survived and in what order. Box
 * sizes are chosen so that the overlap areas can be worked out by hand.
 */
#include "Kernel/common/src/detector_interfaces/DetInfo.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class DetInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { vde_init(); }
};

// A record of a 10 x 10 pattern at (x, y), scale s; gdx tells records apart.
vde_DetInfo rec(float xA, float yA, float actA, int32 gdxA, float sA = 1,
                float rollA = 0) {
  // Tilt and pan are 0 and the hit count is 1, so records differ in pose or hits only where a test
  // changes them afterwards.
  return vde_DetInfo(ets_Float3DVec(xA, yA, sA), actA, 0, 0, rollA, gdxA, 1);
}

vde_DetInfoArr list(std::initializer_list<vde_DetInfo> recordsA) {
  vde_DetInfoArr arr;
  for (const vde_DetInfo& r : recordsA) arr.add(r);
  return arr;
}

std::vector<int32> gdxOf(const vde_DetInfoArr& arrA) {
  std::vector<int32> g;
  for (int32 i = 0; i < arrA.size(); ++i) g.push_back(arrA[i].gdxE);
  return g;
}

// At scale 1 each box has area 100, so the fraction times 100 is the area to exceed. At fraction 0
// the box at (9, 9) shares 1 with the first and goes, while the one at (10, 0) shares 0 and stays.
// At -0.5 the limit is -50, which even distant boxes exceed with 0; with a zero-area box the limit
// is 0 and is not exceeded.
TEST_F(DetInfoTest, RemoveOverlapsKeepsTheStrongest) {
  struct Case {
    const char* what;
    float frac;
    vde_DetInfoArr in;
    std::vector<int32> kept;
  } cases[] = {
      {"fraction 1 leaves the list as it is", 1.0f,
       list({rec(0, 0, 0.1f, 0), rec(0, 0, 0.9f, 1)}), {0, 1}},
      {"0.9 sorts even without overlaps", 0.9f,
       list({rec(0, 0, 0.1f, 0), rec(50, 0, 0.9f, 1), rec(100, 0, 0.5f, 2)}),
       {1, 2, 0}},
      {"0 removes any overlap, keeps touching boxes", 0.0f,
       list({rec(0, 0, 0.5f, 0), rec(10, 0, 0.4f, 1), rec(9, 9, 0.3f, 2)}),
       {0, 1}},
      {"a negative fraction keeps only the strongest", -0.5f,
       list({rec(0, 0, 0.5f, 0), rec(200, 0, 0.9f, 1), rec(0, 90, 0.1f, 2)}),
       {1}},
      {"a box of zero area never overlaps", -0.5f,
       list({rec(0, 0, 0.5f, 0), rec(0, 0, 0.9f, 1, 0)}), {1, 0}},
      {"on equal activity the earlier stays", 0.5f,
       list({rec(0, 0, 0.5f, 0), rec(1, 1, 0.5f, 1)}), {0}},
      {"a record meets only the records kept before it", 0.3f,
       // 2 overlaps 1 but 1 goes (overlapping 0), so 2 stays
       list({rec(0, 0, 0.9f, 0), rec(5, 0, 0.5f, 1), rec(11, 0, 0.4f, 2)}),
       {0, 2}},
  };
  for (Case& c : cases) {
    vde_DetInfoArr arr = c.in;
    EXPECT_EQ(arr.removeOverlaps(c.frac, 10, 10), int32(c.kept.size())) << c.what;
    EXPECT_EQ(gdxOf(arr), c.kept) << c.what;
  }
}

TEST_F(DetInfoTest, HitsMergeOnlyWithEqualGraphIndexAndRoll) {
  vde_DetInfoArr arr = list({rec(0, 0, 0.9f, 0), rec(1, 0, 0.8f, 0),
                             rec(2, 0, 0.7f, 1), rec(3, 0, 0.6f, 0, 1, 5),
                             rec(60, 0, 0.5f, 0)});
  // A count other than 1 tells adding hits (1 + 3 = 4) from counting merged records, which would
  // give 2. The boxes shifted by 1, 2 and 3 share 90, 80 and 70 with the first, above the limit of
  // 50, so just the box at x = 60 survives beside it.
  arr[1].hitE = 3;
  EXPECT_EQ(arr.removeOverlaps(0.5f, 10, 10), 2);
  EXPECT_EQ(arr[0].hitE, 4);  // 1 + 3; the other gdx and the other roll vanish
  EXPECT_EQ(arr[1].hitE, 1);
  EXPECT_EQ(arr.removeBelowHitLimit(2), 1);
  EXPECT_EQ(arr[0].actE, 0.9f);

  vde_DetInfoArr poses = list({rec(0, 0, 0.9f, 0), rec(0, 0, 0.8f, 1),
                               rec(0, 0, 0.7f, 2)});
  // The smallest difference in pan is enough to keep a record, as angles are compared exactly; the
  // third record still has the first one's pan and goes.
  poses[1].panE = 0.001f;
  EXPECT_EQ(poses.removeOverlapsOfSamePanTilt(0.5f, 10, 10), 2);
  EXPECT_EQ(gdxOf(poses), (std::vector<int32>{0, 1}));
}

TEST_F(DetInfoTest, ClustersAndSortedIndices) {
  // P overlaps Q, Q overlaps R, R does not overlap P.
  const vde_DetInfoArr pqr = list({rec(0, 0, 0.9f, 0), rec(6, 0, 0.5f, 1),
                                   rec(12, 0, 0.7f, 2)});
  // Both arrays are reused for the later calls, which shows that createClusters resizes them, down
  // to zero for an empty list.
  ebs_IntArr index, sizes;
  // The limit is 20. P and Q share 4 x 10 = 40, as do Q and R, but P is the strongest and takes Q
  // first, which leaves R as a cluster of its own.
  EXPECT_EQ(pqr.createClusters(0.2f, 10, 10, index, sizes), 2);
  EXPECT_EQ(kernel_testing::values(index), (std::vector<int32>{0, 1, 2}));
  EXPECT_EQ(kernel_testing::values(sizes), (std::vector<int32>{2, 1}));
  EXPECT_EQ(vde_DetInfoArr().createClusters(0.2f, 10, 10, index, sizes), 0);
  EXPECT_EQ(index.size(), 0);
  EXPECT_EQ(list({rec(0, 0, 1, 0)}).createClusters(0.2f, 10, 10, index, sizes), 1);
  EXPECT_EQ(kernel_testing::values(sizes), (std::vector<int32>{1}));

  const vde_DetInfoArr acts = list({rec(0, 0, 0.2f, 0), rec(0, 0, 0.8f, 0),
                                    rec(0, 0, 0.5f, 0)});
  EXPECT_EQ(kernel_testing::values(acts.indexArrSorted(ebs_DESCEND)),
            (std::vector<int32>{1, 2, 0}));
  EXPECT_EQ(kernel_testing::values(acts.indexArrSorted(ebs_ASCEND)),
            (std::vector<int32>{0, 2, 1}));
  EXPECT_EQ(kernel_testing::values(acts.indexArrSorted(ebs_SortDir(7))),
            (std::vector<int32>{0, 1, 2}));
}

TEST_F(DetInfoTest, AddGrowsAndAppendsItself) {
  vde_DetInfoArr arr = list({rec(0, 0, 1, 0), rec(0, 0, 1, 1), rec(0, 0, 1, 2)});
  // Three single appends leave room for four, so the six records after the self-append cannot fit:
  // the source has to grow while it is being appended.
  EXPECT_EQ(arr.allocatedSize(), 4);
  arr.add(arr);
  EXPECT_EQ(gdxOf(arr), (std::vector<int32>{0, 1, 2, 0, 1, 2}));
  const vde_DetInfo info;
  EXPECT_EQ(info.hitE, 1);
  EXPECT_EQ(info.ulsE.zE, 0);
  EXPECT_TRUE(info == rec(1, 2, 3, 4));  // kernel equality: the class only
}

TEST_F(DetInfoTest, StoredForms) {
  vde_DetInfo info = rec(1.5f, 2, 0.25f, 3, 2);
  info.tiltE = -4;
  info.hitE = 3;
  EXPECT_EQ(text(info),
            "vde_DetInfo 1.00\n"
            "uls =  ( 1.5, 2, 2 )\ntilt = -4\npan =  0\nroll = 0\n"
            "act =  0.25\ngdx =  3\nhit =  3\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // The second record has a negative activity, to show that storing does not filter out records
    // that are no detections.
    const vde_DetInfoArr back = roundTrip(list({info, rec(7, 8, -1, 9)}), kind);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].hitE, 3);
    EXPECT_EQ(back[0].tiltE, -4);
    EXPECT_EQ(back[0].ulsE.zE, 2);
    EXPECT_EQ(back[1].actE, -1);
    EXPECT_EQ(back[1].gdxE, 9);
  }
}

TEST_F(DetInfoTest, BrokenListsChangeNothing) {
  // Cutting three bytes leaves the count at two but the second record incomplete, so the failure
  // comes after one record was read well.
  const std::string full = text(list({rec(1, 1, 1, 1), rec(2, 2, 2, 2)}),
                                esm_IO_BINARY);
  for (const std::string& bytes :
       {full.substr(0, full.size() - 3),
        text(list({rec(1, 1, 1, 1)}), esm_IO_ASCII)
            .replace(text(list({rec(1, 1, 1, 1)})).find("size = 1"), 8,
                     "size = -2")}) {
    // The text form begins with the class name, which is how the loop tells the two broken inputs
    // apart.
    const esm_IOType kind =
        bytes.compare(0, 3, "vde") == 0 ? esm_IO_ASCII : esm_IO_BINARY;
    vde_DetInfoArr arr = list({rec(5, 5, 5, 5)});
    EXPECT_NE(errorText([&] {
                kernel_testing::ByteInStream in(bytes, kind);
                arr.read(in);
              }),
              "no error");
    // The old record must still be there, although the input had a different tag.
    EXPECT_EQ(gdxOf(arr), (std::vector<int32>{5}));
  }
  vde_DetInfo info;
  // The conversion throws while the temporary is being built, so the assignment to info is never
  // reached.
  EXPECT_EQ(errorText([&] { info = vde_DetInfo(vde_DetInfoArr()); }),
            "ert_Error ebs_Object& vde_DetInfo::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vde_DetInfoArr&' into "
            "'vde_DetInfo&'");
}

}  // namespace
