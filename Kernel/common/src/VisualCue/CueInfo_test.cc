/*
 * Tests the cue info record and its array: the stored forms, the conversions to and from id
 * arrays, and the counts and indices. Records are written and read back in both text and binary,
 * and damaged text must raise an error. Several tests also check the target after a refusal, since
 * a failed conversion or read must not change it.
 */
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::make;
using kernel_testing::readText;
using kernel_testing::text;
using kernel_testing::values;

class CueInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { e28_init(); }
};

// Builds an array whose records differ only in their in cluster ids, in the order given.
evc_CueInfoArr withInIds(std::initializer_list<int64> idsA) {
  evc_CueInfoArr arr;
  arr.size(static_cast<int32>(idsA.size()), false);
  int32 i = 0;
  for (int64 id : idsA) arr[i++].inClusterIdE = id;
  return arr;
}

int32 count(const ebs_ObjectISet& setA, int64 keyA) {
  return const_cast<ebs_ObjectISet&>(setA).setInt32(keyA);
}

TEST_F(CueInfoTest, KeyedBlockTakesKeysInAnyOrderAndTheLastWins) {
  evc_CueInfo info;
  info.inClusterIdE = 3;
  info.inRepelIdE = -4;
  // Too large for 32 bits, so the round trip proves that ids are stored with 64.
  info.outClusterIdE = 5000000000LL;
  info.outConfidenceE = 0.25f;
  EXPECT_EQ(text(info),
            "evc_CueInfo 1.00\n{\n\tin cluster id =     3\n\tin repel id =       "
            "-4\n\tin attract id =     0\n\tout cluster id =    5000000000\n\t"
            "out confidence =    0.25\n}\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const evc_CueInfo back = readText<evc_CueInfo>(text(info, kind), kind);
    EXPECT_EQ(back.inRepelIdE, -4);
    EXPECT_EQ(back.outClusterIdE, 5000000000LL);
    EXPECT_EQ(back.outConfidenceE, 0.25f);
    EXPECT_EQ(back.cuePtrE, nullptr);
  }
  // The keys come in another order than they are written, one appears twice and three are missing:
  // the later 7 replaces 2, and a missing id stays at its default of 0.
  const evc_CueInfo partial = readText<evc_CueInfo>(
      "evc_CueInfo 1.00 { out confidence = 0.5 in attract id = 2 in attract id = 7 }");
  EXPECT_EQ(partial.outConfidenceE, 0.5f);
  EXPECT_EQ(partial.inAttractIdE, 7);
  EXPECT_EQ(partial.inClusterIdE, 0);
  // An unknown key and an early end of data are reported alike, as a missing closing brace.
  for (const char* bad : {"evc_CueInfo 1.00 { in cluster id = 1 colour = 2 }",
                          "evc_CueInfo 1.00 { in cluster id = 1"}) {
    EXPECT_NE(errorText([&] { readText<evc_CueInfo>(bad); }).find("'}' expected"),
              std::string::npos)
        << bad;
  }
  // Equality is the class test alone.
  EXPECT_TRUE(info == evc_CueInfo());
}

TEST_F(CueInfoTest, IdArraysConvertWithTheirOffsetOfOne) {
  ebs_ObjectArr cues;
  for (int32 v : {1, 2, 3}) cues.add(e28_FixedCue(11, v));
  // The ids -1, 0 and 4 become 0, 1 and 5, so -1 for none turns into the record's 0.
  evc_CueInfoArr infos(cues, make<ebs_IntArr>({-1, 0, 4}));
  ASSERT_EQ(infos.size(), 3);
  EXPECT_EQ(infos[0].inClusterIdE, 0);
  EXPECT_EQ(infos[2].inClusterIdE, 5);
  EXPECT_EQ(infos[1].cuePtrE, &cues.object(1));
  // Feeding the in ids back as out ids makes the second conversion undo the first. The fourth 9
  // lies beyond the records and must survive.
  for (int32 i = 0; i < 3; ++i) infos[i].outClusterIdE = infos[i].inClusterIdE;
  ebs_IntArr out = make<ebs_IntArr>({9, 9, 9, 9});
  infos.convertOutClusterIdTo(out);
  EXPECT_EQ(values(out), (std::vector<int32>{-1, 0, 4, 9}));

  ebs_IntArr shorter = make<ebs_IntArr>({9, 9});
  EXPECT_EQ(errorText([&] { infos.convertOutClusterIdTo(shorter); }).rfind("ert_RangeError", 0), 0u);
  EXPECT_EQ(values(shorter), (std::vector<int32>{9, 9}));
  EXPECT_EQ(errorText([&] { infos.convertInClusterIdFrom(shorter); }),
            "ert_Error void evc_CueInfoArr::convertInClusterIdFrom( const "
            "ebs_IntArr& idArrA ):\nsize mismatch");
  // The refused conversion wrote nothing, not even for the two ids it was given.
  EXPECT_EQ(infos[2].inClusterIdE, 5);
}

TEST_F(CueInfoTest, CountsIndicesAndFrequencies) {
  evc_CueInfoArr infos = withInIds({0, 2, 0, 5});
  // Record 0 is the only one counted: record 1 already had cluster 2, record 2 received none, and
  // record 3 had cluster 5.
  infos[0].outClusterIdE = 3;  // assigned
  infos[1].outClusterIdE = 3;  // had a cluster
  EXPECT_EQ(infos.assignedCues(), 1);
  ebs_IntArr index;
  infos.createIndexArrForValidInClusterId(index);
  EXPECT_EQ(values(index), (std::vector<int32>{1, 3}));
  // The same index array is passed again without clearing, so {0, 2} also shows that the old
  // entries are dropped.
  infos.createIndexArrForEmptyInClusterId(index);
  EXPECT_EQ(values(index), (std::vector<int32>{0, 2}));
  const ebs_ObjectISet frequencies = infos.inClusterIdFrq();
  EXPECT_EQ(count(frequencies, 0), 2);
  EXPECT_EQ(count(frequencies, 2), 1);
  EXPECT_EQ(count(frequencies, 5), 1);
  // No repel id was set, so all four records fall under 0.
  EXPECT_EQ(count(infos.inRepelIdFrq(), 0), 4);
}

TEST_F(CueInfoTest, ArraysStoreTheirRecordsWholeOrNotAtAll) {
  const evc_CueInfoArr infos = withInIds({7, 0});
  // The nested tabs show that a record is indented one level deeper inside the array's braces.
  EXPECT_EQ(text(infos).rfind("evc_CueInfoArr 1.00\n{\n\tsize = 2\n\tevc_CueInfo 1.00\n\t{\n", 0), 0u)
      << text(infos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const evc_CueInfoArr back = readText<evc_CueInfoArr>(text(infos, kind), kind);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].inClusterIdE, 7);
    EXPECT_EQ(readText<evc_CueInfoArr>(text(evc_CueInfoArr(), kind), kind).size(), 0);
  }
  evc_CueInfoArr target = withInIds({1});
  std::string overcounted = text(infos);
  // Announces far more records than the two that follow, so reading has to fail where the data
  // ends, without first making room for the announced count.
  overcounted.replace(overcounted.find("size = 2"), 8, "size = 2000000000");
  EXPECT_NE(errorText([&] {
              kernel_testing::ByteInStream in(overcounted);
              target.read(in);
            }),
            "no error");
  // The failed read left the single old record as it was.
  ASSERT_EQ(target.size(), 1);
  EXPECT_EQ(target[0].inClusterIdE, 1);
  EXPECT_TRUE(infos == evc_CueInfoArr());
}

}  // namespace
