/*
 * Tests the clustering table on small hand-made arrays of cluster, repel and attract ids. Gallery
 * owns the template, the relator and the caller's array, and its table() runs create() on them.
 * The tests then compare whole columns of the result, or edit single records to provoke errors and
 * conflicts. Tables keep pointers into their Gallery, so it has to stay alive as long as they are
 * used.
 */
#include "Kernel/common/src/Clustering/CueInfoBase.h"

#include <string>
#include <vector>

#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/Stream/StdStream.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/ExtRelator.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/ExtCue.h"
#include "Kernel/common/src/VisualCue/Relator.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// A caller's array: record i holds (in-cluster, in-repel, in-attract) ids.
struct Gallery {
  // A three-word flat template in caller memory.
  uint32 words[3] = {12, 0x41C003, 0xFFFFFFFFu - 12 - 0x41C003};
  // The records of the array all point to this one cue, so the tests differ only in their ids.
  evc_ExtCue cue;
  evc_Relator relator;
  evc_CueInfoArr arr;

  explicit Gallery(const std::vector<std::vector<int64>>& idsA) {
    vcr_init();
    vcv_init();  // the SDK relator's module, which the toolkit starts as well
    cue.templatePtrE = words;
    arr.size(int32(idsA.size()), false);
    for (size_t i = 0; i < idsA.size(); ++i) {
      arr[int32(i)].cuePtrE = &cue;
      arr[int32(i)].inClusterIdE = idsA[i][0];
      arr[int32(i)].inRepelIdE = idsA[i][1];
      arr[int32(i)].inAttractIdE = idsA[i][2];
      arr[int32(i)].outConfidenceE = 0.5f;
    }
  }

  // The relator is set before create(), which ends with a check that throws without one.
  vcr_CueInfoBase table(vcr_IdInclusionMode modeA) const {
    vcr_CueInfoBase base;
    base.relatorPtrE = &relator;
    base.create(arr, modeA);
    return base;
  }
};

// Takes a pointer to member, so one helper can list whichever int32 field a test wants in table
// order.
std::vector<int32> column(const vcr_CueInfoBase& baseA, int32 vcr_CueInfo::*fieldA) {
  std::vector<int32> out;
  for (int32 i = 0; i < baseA.size(); ++i) out.push_back(baseA[i].*fieldA);
  return out;
}

TEST(CueInfoBaseTest, CreateGroupsRepelledTemplates) {
  // Repel ids 9 (twice), 4 (twice), 7 (once: no group); attract id 3 twice.
  const Gallery gallery({{0, 9, 0}, {5, 0, 3}, {0, 4, 0}, {8, 9, 3}, {5, 4, 0}, {0, 7, 0}});
  const vcr_CueInfoBase base = gallery.table(vcr_ALL_IDS);
  // Group of id 4 (index 0), then of id 9, then the rest, each in array order.
  EXPECT_EQ(column(base, &vcr_CueInfo::sourceIndexE), (std::vector<int32>{2, 4, 0, 3, 1, 5}));
  EXPECT_EQ(column(base, &vcr_CueInfo::repelIdE), (std::vector<int32>{0, 0, 1, 1, -1, -1}));
  // Attract id 3 belongs to array entries 1 and 3, which the repel grouping has placed at
  // positions 4 and 3.
  EXPECT_EQ(column(base, &vcr_CueInfo::attractIdE), (std::vector<int32>{-1, -1, -1, 0, 0, -1}));
  // Cluster indices: positions among the in-cluster ids 5 and 8.
  EXPECT_EQ(column(base, &vcr_CueInfo::idE), (std::vector<int32>{-1, 0, -1, 1, 0, -1}));
  EXPECT_EQ(base[0].confidenceE, 0.5f);
  EXPECT_EQ(base.srcIdFrqE.toInt32(5), 2);
  EXPECT_EQ(base.maxId(), 1);
  EXPECT_EQ(base.clusters(), 2);
  EXPECT_TRUE(base.repelling());
  int32 first = -1, size = -1;
  // Record 3 is array entry 3 with repel id 9, whose group fills positions 2 and 3.
  ASSERT_TRUE(base.repelRange(3, first, size));
  EXPECT_EQ(first, 2);
  EXPECT_EQ(size, 2);
  // Record 5 carries repel id 7, which was dropped as a single use, so it has no range.
  EXPECT_FALSE(base.repelRange(5, first, size));
  ebs_Int64Arr idMap;
  base.getIdMap(idMap);
  EXPECT_EQ(kernel_testing::values(idMap), (std::vector<int64>{5, 8}));
  EXPECT_EQ(errorText([&] { base.testIdMap(idMap); }), "no error");
  // With one entry left only index 0 is valid, and the scan stops at record 3, the first with
  // index 1.
  idMap.size(1, false);
  EXPECT_EQ(errorText([&] { base.testIdMap(idMap); }),
            "ert_Error void vcr_CueInfoBase::testIdMap( const ebs_Int64Arr& idMapA ) "
            "const:\nid 1 is out of range\n");

  // Only unclustered templates: none of a fully clustered array, while the
  // id counts still cover the whole array.
  const Gallery clustered({{1, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  const vcr_CueInfoBase empty = clustered.table(vcr_EMPTY_IDS);
  EXPECT_EQ(empty.size(), 0);
  EXPECT_EQ(empty.srcIdFrqE.size(), 2);
  EXPECT_EQ(empty.clusters(), 0);
  EXPECT_EQ(clustered.table(vcr_VALID_IDS).size(), 3);
  EXPECT_NE(errorText([&] {
              vcr_CueInfoBase base2;
              base2.relatorPtrE = &clustered.relator;
              // The enum has a fixed int32 base, so 3 is a representable value and reaches the
              // mode check.
              base2.create(clustered.arr, vcr_IdInclusionMode(3));
            }).find("invalid modeA"),
            std::string::npos);
}

TEST(CueInfoBaseTest, ConsistencyAndRepelledClusters) {
  const Gallery gallery({{0, 9, 0}, {0, 9, 0}, {0, 9, 0}, {0, 0, 0}});
  vcr_CueInfoBase base = gallery.table(vcr_ALL_IDS);
  // Records 0 and 1 are members of cluster 4; record 2 is repelled by it.
  for (int32 i : {0, 1}) {
    // Cluster 4 is set by hand, together with the -1 mark, because clusterRepelsIndexedInfo()
    // needs both to see a member.
    base[i].idE = 4;
    base[i].poolToClusterSimE = -1;
  }
  EXPECT_TRUE(base.clusterRepelsIndexedInfo(4, 2));
  EXPECT_FALSE(base.clusterRepelsIndexedInfo(3, 2));
  EXPECT_FALSE(base.clusterRepelsIndexedInfo(4, 3));  // no repel group

  const std::string prefix = "ert_Error void vcr_CueInfoBase::checkConsistency() const:\n";
  // The indices now read 0, -1, 0, -1. The -1 at position 1 is accepted, and the error falls on
  // the 0 behind it.
  base[1].repelIdE = -1;
  EXPECT_EQ(errorText([&] { base.checkConsistency(); }),
            prefix + "incorrect repel id (0) at position 2");
  base[1].repelIdE = 0;
  base[3].cuePtrE = nullptr;
  EXPECT_EQ(errorText([&] { base.checkConsistency(); }),
            prefix + "cue pointer is NULL at index position 3");
  // Record 3 still has no cue, yet the relator is reported, because it is checked first.
  base.relatorPtrE = nullptr;
  EXPECT_EQ(errorText([&] { base.checkConsistency(); }), prefix + "relator not defined\n");
}

TEST(CueInfoBaseTest, RepelConsistencyReportAndStorableRelator) {
  const Gallery gallery({{0, 9, 0}, {0, 9, 0}, {0, 9, 0}, {0, 4, 0}, {0, 4, 0}});
  vcr_CueInfoBase base = gallery.table(vcr_ALL_IDS);
  // Records 2 to 4 (group of id 9) all in cluster 1; group of id 4 split.
  base[0].idE = 0;
  base[1].idE = 2;
  // Repel id 4 sorts before 9, so the group of 9 has index 1 and starts at record 2. The 1 in the
  // expected line is thus the dense repel index, not the caller's id.
  for (int32 i : {2, 3, 4}) base[i].idE = 1;
  testing::internal::CaptureStdout();
  base.checkRepelConsistency();
  // Flushes eout before the captured output is fetched; otherwise the line could still be in the
  // buffer.
  eout.sync();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "void vcr_CueInfoBase::checkRepelConsistency() const:\n"
            "3 cases of repel id 1 in cluster 1\n");

  // The wrapper stands in for a caller's external relator, which must be turned into an SDK
  // relator for storing.
  evc_ExtRelator ext;
  ext.relatorE = &gallery.relator;
  base.relatorPtrE = &ext;
  const ebs_ObjectRef stored = base.streamableRelator();
  ASSERT_NE(stored.get(), nullptr);
  EXPECT_TRUE(stored.get()->is(vcv_SDK_CUE_RELATOR_ID));
  base.relatorPtrE = nullptr;
  EXPECT_EQ(base.streamableRelator().get(), nullptr);
}

TEST(CueInfoBaseTest, NewIdOffsetAndHash) {
  const Gallery a({{1, 0, 0}, {2, 0, 0}, {5, 0, 0}});
  // Ids 3 and 4 are free, and gA = 0 needs two consecutive ids.
  EXPECT_EQ(a.table(vcr_ALL_IDS).newIdOffset(0), 3);
  const Gallery b({{1, 0, 0}, {2, 0, 0}, {4, 0, 0}});
  // Only id 3 is free below 4, one too few, so the offset moves behind the last id.
  EXPECT_EQ(b.table(vcr_ALL_IDS).newIdOffset(0), 5);
  // Caller ids below 1 are passed over: new ids stay at 1 and above.
  const Gallery c({{1, 0, 0}, {-7, 0, 0}, {2, 0, 0}, {5, 0, 0}});
  EXPECT_EQ(c.table(vcr_ALL_IDS).newIdOffset(0), 3);
  const Gallery d({{-7, 0, 0}});
  // The only key is skipped, so the offset keeps its starting value of 1.
  EXPECT_EQ(d.table(vcr_ALL_IDS).newIdOffset(3), 1);

  vcr_CueInfoBase base = a.table(vcr_ALL_IDS);
  const uint32 before = base.hash();
  // Record 1 had index 1, the position of id 2; the cluster index is part of the record's digest.
  base[1].idE = 0;
  EXPECT_NE(base.hash(), before);
}

TEST(CueInfoBaseTest, StoredForm) {
  const Gallery gallery({{3, 9, 0}, {0, 9, 0}, {3, 0, 0}});
  const vcr_CueInfoBase base = gallery.table(vcr_ALL_IDS);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcr_CueInfoBase back = kernel_testing::roundTrip(base, kind);
    // The written forms are compared because operator== holds for two tables whatever their
    // contents.
    EXPECT_EQ(kernel_testing::text(back, kind), kernel_testing::text(base, kind));
    EXPECT_EQ(back.relatorPtrE, nullptr);
    EXPECT_EQ(back.size(), 3);
  }
  // The id-frequency set is optional in text; the records are required.
  const vcr_CueInfoBase bare = kernel_testing::readText<vcr_CueInfoBase>(
      "vcr_CueInfoBase vcr_CueInfoBase version = 1.00\n{ size = 0 }\n");
  EXPECT_EQ(bare.size(), 0);
  vcr_CueInfoBase target(base);
  kernel_testing::ByteInStream in(
      "vcr_CueInfoBase vcr_CueInfoBase version = 1.00\n{ size = 900000000 }\n");
  // The count promises records that the input does not hold, so reading fails before the target is
  // changed and its three records remain.
  EXPECT_NE(errorText([&] { target.read(in); }), "no error");
  EXPECT_EQ(target.size(), 3);
}

}  // namespace
