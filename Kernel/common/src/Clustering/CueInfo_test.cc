/*
 * Checks one cluster table record: how two records compare when they share groups, what resetting
 * clears, what its hashes cover and how it is stored. The first test counts calls on a stub
 * relator, so it can tell a similarity that was computed from one settled by the groups alone. The
 * second builds a template by hand in a local array and recomputes the expected digests step by
 * step. The third pins the exact text form, then reads records back from text and binary.
 */
#include "Kernel/common/src/Clustering/CueInfo.h"

#include <string>

#include "Kernel/common/src/Clustering/Functions.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/ExtCue.h"
#include "Kernel/common/src/VisualCue/Relator.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Every pair of templates compares as 0.25; counts its calls.
class CountingRelator : public evc_Relator {
 public:
  // Mutable because sim() is const in the relator interface but still has to count.
  mutable int callsE = 0;
  float sim(const evc_Cue&, const evc_Cue&) const override {
    ++callsE;
    return 0.25f;
  }
  using evc_Relator::sim;
};

// Fields not set here keep their defaults. The cue is only pointed to, so it must outlive the
// record.
vcr_CueInfo record(int32 repelA, int32 attractA, const evc_Cue* cueA) {
  vcr_CueInfo info;
  info.repelIdE = repelA;
  info.attractIdE = attractA;
  info.cuePtrE = cueA;
  return info;
}

TEST(CueInfoTest, SimilarityGroups) {
  vcr_init();
  const evc_ExtCue cue;
  const CountingRelator relator;
  // A shared attract group adds 1.0, even with a shared repel group.
  EXPECT_EQ(record(2, 4, &cue).sim(relator, record(2, 4, &cue)), 1.25f);
  // The attract group wins over the repel group: records sharing both do not repel each other.
  EXPECT_FALSE(record(2, 4, &cue).repels(record(2, 4, &cue)));
  EXPECT_EQ(relator.callsE, 1);
  // A shared repel group alone: 0.0 without asking the relator.
  EXPECT_EQ(record(2, -1, &cue).sim(relator, record(2, 3, &cue)), 0.0f);
  EXPECT_TRUE(record(2, -1, &cue).repels(record(2, 3, &cue)));
  EXPECT_EQ(relator.callsE, 1);
  // No groups (-1 shares nothing): the relator's similarity.
  EXPECT_EQ(record(-1, -1, &cue).sim(relator, record(-1, -1, &cue)), 0.25f);
  EXPECT_FALSE(record(-1, -1, &cue).repels(record(-1, -1, &cue)));
  EXPECT_EQ(relator.callsE, 2);
  // A record without a template cannot be compared, so sim() has to throw; the exact message is
  // left open.
  EXPECT_NE(errorText([&] { record(-1, -1, nullptr).sim(relator, record(-1, -1, &cue)); }),
            "no error");

  vcr_CueInfo info = record(1, 2, &cue);
  info.densityE = 3;
  info.poolToClusterSimE = -1;
  info.bestSimE = 0.5f;
  info.bestIdxE = 7;
  info.idE = 4;
  // reset() clears the working values but keeps the cluster id: idE stays 4, while bestIdxE
  // returns to -1 because 0 would be a valid index.
  info.reset();
  EXPECT_EQ(info.densityE, 0.0f);
  EXPECT_EQ(info.poolToClusterSimE, 0.0f);
  EXPECT_EQ(info.bestSimE, 0.0f);
  EXPECT_EQ(info.bestIdxE, -1);
  EXPECT_EQ(info.idE, 4);
}

TEST(CueInfoTest, HashesAndStreamableCue) {
  vcr_init();
  vcv_init();  // the SDK cue's module, which the toolkit starts as well
  vcr_CueInfo info;
  // With no template the hash is just its seed, 5678, and there is no cue to store.
  EXPECT_EQ(info.tmplHash(), 5678u);
  EXPECT_FALSE(info.streamableCue().get() != nullptr);
  const uint32 base = info.infoHash();
  info.idE = 3;
  EXPECT_NE(info.infoHash(), base);
  info.densityE = 9;  // the working values take no part
  info.confidenceE = 0.5f;
  // The expected digest starts from 1234, takes in the id 3 and then three fields still at -1. Had
  // densityE or confidenceE taken part, this chain would not match.
  EXPECT_EQ(info.infoHash(), vcr_hashDigest(vcr_hashDigest(vcr_hashDigest(vcr_hashDigest(
                                 1234u, 3u), uint32(-1)), uint32(-1)), uint32(-1)));

  // A template in caller memory: its size/4 words from the size word on.
  const uint32 cid = 0x41C003;
  // The size word 12 gives 12 / 4 = 3 words to hash. The third is chosen so that the three add up
  // to 0xFFFFFFFF; the 99 lies past the end and must not change the hash.
  uint32 words[4] = {12, cid, 0xFFFFFFFFu - 12 - cid, 99};
  evc_ExtCue ext;
  ext.templatePtrE = words;
  info.cuePtrE = &ext;
  EXPECT_EQ(info.tmplHash(),
            vcr_hashDigest(vcr_hashDigest(vcr_hashDigest(5678u, 12u), cid), words[2]));
  EXPECT_EQ(info.hash(), vcr_hashDigest(info.infoHash(), info.tmplHash()));
  const ebs_ObjectRef stored = info.streamableCue();
  const auto* sdk = dynamic_cast<const vcv_SdkCue*>(stored.get());
  ASSERT_NE(sdk, nullptr);
  EXPECT_EQ(sdk->dataPtr()[2], words[2]);
  // A cue whose template pointer is null is an error, unlike a record with no cue at all, which
  // hashes to the seed.
  ext.templatePtrE = nullptr;
  EXPECT_EQ(errorText([&] { info.tmplHash(); }),
            "ert_Error uint32 vcr_CueInfo::tmplHash() const:\nevc_ExtCue::dataPtrE is NULL");
  // The size word now claims 262144 bytes, or 65536 words, in an array of four, so the call must
  // throw instead of hashing that far.
  words[0] = 0x40000;
  ext.templatePtrE = words;
  EXPECT_NE(errorText([&] { info.tmplHash(); }), "no error");
}

TEST(CueInfoTest, StoredForm) {
  vcr_init();
  vcr_CueInfo info;
  // The nine values are all different, so two fields swapped in the stored form would show up in
  // the text below.
  info.idE = 2;
  info.densityE = 1.5f;
  info.poolToClusterSimE = -1;
  info.bestSimE = 0.75f;
  info.bestIdxE = 9;
  info.repelIdE = 0;
  info.attractIdE = 1;
  info.sourceIndexE = 12;
  info.confidenceE = 0.5f;
  EXPECT_EQ(kernel_testing::text(info),
            "vcr_CueInfo vcr_CueInfo version = 1.00\n{\n"
            "\tid =                  2\n\tdensity =             1.5\n"
            "\tpool to cluster sim = -1\n\tbest sim =            0.75\n"
            "\tbest idx =            9\n\trepel id =            0\n"
            "\tattract id =          1\n\tsource index =        12\n"
            "\tconfidence =          0.5\n}\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcr_CueInfo back = kernel_testing::roundTrip(info, kind);
    EXPECT_EQ(kernel_testing::text(back, kind), kernel_testing::text(info, kind));
  }
  // Keys may come in any order, a repeated key takes its last value (id ends as 6), and a missing
  // key leaves the default, here -1 for the repel id.
  const vcr_CueInfo keyed = kernel_testing::readText<vcr_CueInfo>(
      "vcr_CueInfo vcr_CueInfo version = 1.00\n{ source index = 4 id = 1 id = 6 }\n");
  EXPECT_EQ(keyed.idE, 6);
  EXPECT_EQ(keyed.sourceIndexE, 4);
  EXPECT_EQ(keyed.repelIdE, -1);
  // An unknown key is not skipped: the reader stops at it and reports that it expected the closing
  // brace.
  EXPECT_NE(errorText([] {
              kernel_testing::readText<vcr_CueInfo>(
                  "vcr_CueInfo vcr_CueInfo version = 1.00\n{ id = 1 cluster = 2 }\n");
            }).find("'}' expected"),
            std::string::npos);
}

}  // namespace
