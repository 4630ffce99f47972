/*
 * Tests distributed clustering from the bottom up: the similarity cache, the job and its result,
 * then the clusterer driven by different processors. Galleries supply templates and a relator, and
 * a table built over them feeds both the caches and the jobs. Expected values come from a cache
 * computed in one go, from direct relator calls or from the plain template clusterer, and are
 * compared exactly, floats included. Refusals are checked through the error text, in full or by a
 * telling fragment.
 */
#include "Kernel/common/src/Clustering/DistributedClusterer.h"

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Clustering/Clusterer.h"
#include "Kernel/common/src/Clustering/ClustererCache.h"
#include "Kernel/common/src/Clustering/CueInfoBase.h"
#include "Kernel/common/src/Clustering/DistributedClustererJob.h"
#include "Kernel/common/src/Clustering/DistributedClustererJobResult.h"
#include "Kernel/common/src/Clustering/SimCache.h"
#include "Kernel/common/src/Clustering/testing/Gallery.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;
using vcr_testing::Gallery;
using vcr_testing::Op;
using vcr_testing::Pair;
using vcr_testing::kAssign;
using vcr_testing::kCreate;
using vcr_testing::kMerge;
using vcr_testing::run;

// Pairs of partner index and similarity; plain values, so a Row stays valid after the cache it
// came from is emptied.
typedef std::vector<std::pair<int32, float>> Row;

// Element k of the cache's row array as pairs (empty for an empty element).
Row row(const vcr_ClustererCache& cacheA, int32 kA) {
  Row pairs;
  // A null row and a row of size 0 both give an empty Row, so comparisons do not tell them apart.
  if (const vcr_IdxSimArr* r = cacheA.row(kA)) {
    for (int32 j = 0; j < r->size(); ++j) pairs.emplace_back((*r)[j].indexE, (*r)[j].simE);
  }
  return pairs;
}

// Copies the contents out, so a snapshot can be taken before a merge or a symmetrize changes the
// cache.
std::vector<Row> rows(const vcr_ClustererCache& cacheA) {
  std::vector<Row> all;
  for (int32 k = 0; k < cacheA.dataE.size(); ++k) all.push_back(row(cacheA, k));
  return all;
}

// A working table over all templates of a gallery.
struct Table {
  // The base keeps a pointer to the gallery's relator, so the gallery has to outlive the table.
  vcr_CueInfoBase base;
  explicit Table(const Gallery& galleryA, vcr_IdInclusionMode modeA = vcr_ALL_IDS) {
    base.relatorPtrE = &galleryA.relator;
    base.create(galleryA.arr, modeA);
  }
};

TEST(ClustererCacheTest, PartsMergeIntoTheEntireCache) {
  Gallery gallery = vcr_testing::randomGallery(10, 4, false);
  const Table table(gallery);
  vcr_ClustererCache entire;
  // Returns the number of pairs kept; the check after symmetrize relies on it.
  const int64 pairs = entire.createEntireCache(0.3f, table.base);
  EXPECT_TRUE(entire.complete());
  EXPECT_GT(pairs, 10);

  // Offset and row count of each part. Row r holds partners below r, so the 10 rows have 45
  // candidate pairs, and the cuts at 5 and 8 give the parts 10, 18 and 17 of them.
  const std::pair<int32, int32> ranges[] = {{0, 5}, {5, 3}, {8, 2}};
  std::vector<int32> order = {0, 1, 2};
  // next_permutation stops after the last order in sorting sequence, so starting from the sorted
  // one covers all six.
  do {
    vcr_ClustererCache target;
    for (int32 p : order) {
      vcr_ClustererCache part;
      part.createPartialCache(0.3f, table.base, p, 3);
      EXPECT_EQ(part.cachedOffsetE, ranges[p].first);
      EXPECT_EQ(part.cachedRowsE, ranges[p].second);
      target.mergeFrom(part);
      // The target may report completeness only once the last of the three parts is in, whichever
      // part that is.
      EXPECT_EQ(target.complete(), p == order.back());
      EXPECT_EQ(part.rowsE, 0);  // the rows moved
    }
    EXPECT_TRUE(target.complete());
    EXPECT_EQ(rows(target), rows(entire));
  } while (std::next_permutation(order.begin(), order.end()));

  // A part merged twice counts once; a cache without rows changes nothing.
  vcr_ClustererCache target, part, none;
  for (int32 i = 0; i < 2; ++i) {
    // The merge empties part, so it is computed afresh for the second round.
    part.createPartialCache(0.3f, table.base, 0, 3);
    target.mergeFrom(part);
  }
  EXPECT_EQ(target.cachedRowsE, 5);
  target.mergeFrom(none);
  EXPECT_EQ(target.cachedRowsE, 5);
  // Only rows 0 to 4 of 10 are present, and mirroring pairs needs the whole triangle.
  EXPECT_EQ(errorText([&] { target.symmetrize(); }),
            "ert_Error void vcr_ClustererCache::symmetrize():\ncache is incomplete");

  // Symmetric rows: every partner, those below first, each ascending.
  entire.symmetrize();
  // Each pair now stands in the rows of both its templates.
  EXPECT_EQ(entire.cachedValuesE, 2 * pairs);
  for (int32 r = 0; r < 10; ++r) {
    Row expected;
    for (int32 i = 0; i < 10; ++i) {
      // The expectation bypasses the cache and asks the relator directly; a similarity equal to
      // the threshold does not count.
      const float s = table.base[r].sim(gallery.relator, table.base[i]);
      if (i != r && s > 0.3f) expected.emplace_back(i, s);
    }
    EXPECT_EQ(row(entire, r), expected) << r;
  }
  const std::vector<Row> symmetric = rows(entire);
  // Symmetrizing again must not double the pairs a second time.
  entire.symmetrize();
  EXPECT_EQ(rows(entire), symmetric);

  // A symmetric cache merges whole into an empty one.
  vcr_ClustererCache copy;
  // A merge takes the rows out of its source, so the result is compared with the snapshot and not
  // with entire.
  copy.mergeFrom(entire);
  EXPECT_TRUE(copy.complete() && copy.symmetricE);
  EXPECT_EQ(rows(copy), symmetric);
}

TEST(ClustererCacheTest, SkipRulesRefusalsAndStoredForm) {
  Gallery gallery(4);
  gallery.sim(0, 1, 0.9f);
  gallery.sim(2, 3, 0.8f);
  gallery.sim(1, 2, 0.6f);
  // Templates 0 and 1 sit in different clusters, 2 and 3 in none.
  gallery.inIds({3, 5, 0, 0});
  const Table table(gallery);
  vcr_ClustererCache cache;
  cache.skipBothClusteredE = true;
  gallery.relator.callsE = 0;
  cache.createEntireCache(0.5f, table.base);
  // Four templates make 6 pairs, and a skipped pair must not even reach the relator, which leaves
  // 5 calls.
  EXPECT_EQ(gallery.relator.callsE, 5);  // 0 and 1 are both clustered
  EXPECT_EQ(row(cache, 1), Row());
  cache.skipBothClusteredE = false;
  cache.skipUnequalClusterIdE = true;
  cache.createEntireCache(0.5f, table.base);
  // Two unclustered templates count as having equal cluster ids, so the pair (2, 3) is kept.
  EXPECT_EQ(row(cache, 3), (Row{{2, 0.8f}}));  // both unclustered (-1)
  // Pair (1, 2) is at 0.6, above the threshold, but joins a clustered and an unclustered template
  // and is skipped.
  EXPECT_EQ(row(cache, 2), Row());

  const std::string raw =
      "ert_Error void vcr_ClustererCache::createRawCache( const vcr_CueInfoBase& baseA, "
      "int32 rowOffsA, int32 rowsA ):\n";
  // Rows 2 to 4 are asked for, but the source ends at row 3.
  EXPECT_EQ(errorText([&] { cache.createRawCache(0.5f, table.base, 2, 3); }),
            raw + "row range outside source data range\n");
  vcr_ClustererCache part;
  part.createPartialCache(0.5f, table.base, 1, 2);  // rows [2, 4)
  // The range is valid in the source, but row 1 lies before the part's first row 2.
  EXPECT_EQ(errorText([&] { part.createRawCache(0.5f, table.base, 1, 2); }),
            raw + "row range outside target data range\n");
  const std::string partial =
      "ert_Error void vcr_ClustererCache::createPartialCache( float thrA, const "
      "vcr_CueInfoBase& baseA, int64 partIndexA, int64 partsA ):\n";
  // Part indices count from 0, so 3 parts allow 0 to 2.
  EXPECT_EQ(errorText([&] { cache.createPartialCache(0.5f, table.base, 3, 3); }),
            partial + "partIndexA (3) >= partsA (3)\n");
  EXPECT_EQ(errorText([&] { cache.createPartialCache(0.5f, table.base, -1, 3); }),
            partial + "partIndexA (-1) < 0\n");
  cache.createEntireCache(0.5f, table.base);
  cache.symmetrize();
  // Raw rows hold only partners below the row, which cannot be mixed into rows that already list
  // both sides.
  EXPECT_EQ(errorText([&] { cache.createRawCache(0.5f, table.base, 0, 1); }),
            raw + "symmetricE == true\n");
  vcr_ClustererCache other;
  Gallery small(3);
  // The temporary table lives until the end of this statement, long enough for the cache to be
  // computed.
  other.createEntireCache(0.5f, Table(small).base);
  EXPECT_EQ(errorText([&] { other.mergeFrom(part); }),
            "ert_Error void vcr_ClustererCache::mergeFrom( vcr_ClustererCache& partialCacheA "
            "):\nRows size mismatch (rowsE = 3, partialCacheA.rows() = 4)\n");

  // A partial cache must keep its offset and the total row count when stored, or it could not be
  // merged at its place later.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vcr_ClustererCache back = kernel_testing::roundTrip(part, kind);
    EXPECT_EQ(back.cachedOffsetE, 2);
    EXPECT_EQ(back.cachedRowsE, 2);
    EXPECT_EQ(back.rowsE, 4);
    EXPECT_EQ(rows(back), rows(part));
  }
  EXPECT_EQ(text(vcr_ClustererCache()),
            "vcr_ClustererCache vcr_ClustererCache version = 1.00\n{\n"
            "\tskip both clustered =     false\n\tskip equal cluster id =   false\n"
            "\tskip unequal cluster id = false\n\trows =                    0\n"
            "\tcached offset =           0\n\tcached rows =             0\n"
            "\tcached values =           0\n\tmerging =                 false\n"
            "\tsymmetric =               false\n\tdata =                    " +
                text(ebs_ObjectArr()) + "\n}\n");
  // Rows that are no rows are refused.
  ebs_ObjectArr threads;
  threads.add(vcr_Thread());
  // The block gives only the data key, so the refusal comes from the element's class and not from
  // a row count.
  EXPECT_NE(errorText([&] {
              readText<vcr_ClustererCache>(
                  "vcr_ClustererCache vcr_ClustererCache version = 1.00\n{ data = " +
                  text(threads) + " }\n");
            }).find("is no vcr_IdxSimArr"),
            std::string::npos);
  // A row count beyond the bound is refused before a merge could lay out
  // that many rows.
  const std::string header = "vcr_ClustererCache vcr_ClustererCache version = 1.00\n{ rows = ";
  // The bound itself is accepted: 16777216 rows pass, 16777217 are refused below.
  EXPECT_EQ(readText<vcr_ClustererCache>(header + std::to_string(vcr_ClustererCache::kMaxRows) +
                                         " }\n")
                .rowsE,
            vcr_ClustererCache::kMaxRows);
  EXPECT_NE(errorText([&] {
              readText<vcr_ClustererCache>(header +
                                           std::to_string(vcr_ClustererCache::kMaxRows + 1) + " }\n");
            }).find("more than 16777216 rows"),
            std::string::npos);
}

TEST(JobTest, PartsIdsAndResults) {
  Gallery gallery = vcr_testing::randomGallery(10, 5, false);
  const Table table(gallery);
  vcr_ThreadPool pool;
  const vcr_DistributedClustererJob job(0.5f, table.base, "createClusters", pool, 0);
  // Id 0 marks an empty result, so a job with a base must not get it; the shift shows that the id
  // fits into 32 unsigned bits.
  EXPECT_NE(job.jobId(), 0);
  EXPECT_EQ(job.jobId() >> 32, 0);
  // 10 records squared over 1 part; the quarter below costs 100 / 4 = 25.
  EXPECT_EQ(job.cost(), 100.0f);
  EXPECT_EQ(job.supportedPartialJobs(), -1);
  vcr_DistributedClustererJob quarter, part;
  job.createPartialJob(2, 4, quarter);
  quarter.createPartialJob(1, 3, part);
  // Share 1 of 3 within part 2 of 4 is part 2 * 3 + 1 = 7 of 4 * 3 = 12.
  EXPECT_EQ(part.jobPart(), 7);
  EXPECT_EQ(part.jobParts(), 12);
  EXPECT_EQ(part.jobId(), job.jobId());
  EXPECT_EQ(quarter.cost(), 25.0f);
  // Splitting beyond the int64 range is refused.
  vcr_DistributedClustererJob huge, beyond;
  // 2^62 parts cut 4 ways would be 2^64, beyond what int64 can count.
  job.createPartialJob(0, int64(1) << 62, huge);
  EXPECT_NE(errorText([&] { huge.createPartialJob(1, 4, beyond); }).find("cannot be split 4 ways"),
            std::string::npos);

  const std::string runText =
      "ert_Error void vcr_DistributedClustererJob::run( int64 partA, int64 partsA, "
      "ebs_JobResult& resultA ) const:\n";
  vcr_DistributedClustererJobResult result;
  EXPECT_EQ(errorText([&] { job.createPartialResult(3, 3, result); }),
            runText + "partA '3' out of range [0, 2]");
  EXPECT_EQ(errorText([&] { job.createPartialResult(0, 0, result); }),
            runText + "partsA '0' <= 0");
  // Both refusals came before the result took the job's id, so it still counts as empty.
  EXPECT_EQ(result.jobId(), 0);
  // An unknown function name passes construction and is refused only when the job runs.
  const vcr_DistributedClustererJob odd(0.5f, table.base, "sortClusters", pool, 0);
  EXPECT_EQ(errorText([&] { odd.createResult(result); }),
            runText + "invalid cluster function (sortClusters)");
  EXPECT_EQ(errorText([&] { vcr_DistributedClustererJob().createResult(result); }),
            runText + "the job has no cue-info base\n");
  EXPECT_EQ(vcr_DistributedClustererJob().cost(), -1.0f);
  // The original only refers to the caller's base, while its copy owns one, which is what
  // cueInfoBase() needs.
  EXPECT_EQ(errorText([&] { vcr_DistributedClustererJob(job).cueInfoBase(); }), "no error");
  EXPECT_EQ(errorText([] { vcr_DistributedClustererJob().cueInfoBase(); }),
            "ert_Error vcr_CueInfoBase& vcr_DistributedClustererJob::cueInfoBase(): "
            "cueInfoBaseRefE not defined\n");

  // Parts merge into an empty result, which takes the job's id and name.
  vcr_ClustererCache entire;
  entire.createEntireCache(0.5f, table.base);
  vcr_DistributedClustererJobResult whole, first, second;
  job.createPartialResult(0, 2, first);
  job.createPartialResult(1, 2, second);
  // Goes into an empty result; the migrateTo further down has to match the id and name taken over
  // here.
  first.mergeTo(whole);
  EXPECT_EQ(whole.jobId(), job.jobId());
  EXPECT_EQ(whole.functionNameE, ebs_String("createClusters"));
  EXPECT_EQ(first.jobId(), job.jobId());  // merging keeps the source
  second.migrateTo(whole);
  EXPECT_EQ(second.jobId(), 0);
  EXPECT_EQ(second.functionNameE, ebs_String());
  EXPECT_EQ(second.cache().rowsE, 0);
  EXPECT_TRUE(whole.complete());
  EXPECT_EQ(rows(whole.cache()), rows(entire));

  // The threshold enters the job id in steps of 1/65536, so 0.5 (32768 steps) and 0.6 (about
  // 39322) give different jobs over the same table.
  const vcr_DistributedClustererJob other(0.6f, table.base, "createClusters", pool, 0);
  vcr_DistributedClustererJobResult foreign;
  other.createResult(foreign);
  EXPECT_EQ(errorText([&] { foreign.mergeTo(whole); }),
            "ert_Error void vcr_DistributedClustererJobResult::mergeTo( ebs_JobResult& "
            "resultA ) const:\njob ids differ (" +
                std::to_string(other.jobId()) + " vs. " + std::to_string(job.jobId()) + ")\n");
  // Here only the function differs, and that alone must change the id.
  const vcr_DistributedClustererJob assign(0.5f, table.base, "assignClusters", pool, 0);
  EXPECT_NE(assign.jobId(), job.jobId());

  // A result over the caller's cache computes into it.
  vcr_ClustererCache mine;
  vcr_DistributedClustererJobResult shared(mine);
  job.createResult(shared);
  EXPECT_EQ(rows(mine), rows(entire));
}

TEST(JobTest, StoredJobComputesTheSameResult) {
  Gallery gallery = vcr_testing::randomGallery(12, 6, true);
  e24_PluginMatrixRelator plugin;
  static_cast<e24_MatrixRelator&>(plugin) = gallery.relator;
  // The relator serves as its own parent here, so the original job can compute; a job read back
  // has lost that link.
  plugin.setParent(&plugin);
  vcr_CueInfoBase base;
  base.relatorPtrE = &plugin;
  // Two clusters of two templates and eight unclustered ones let the functions choose different
  // pairs: of 66 pairs, "assignClusters" leaves out the 6 among the four clustered templates, and
  // "mergeClusters" keeps those with one cluster index. The ids are set before create so that the
  // table sees them.
  gallery.inIds({0, 0, 4, 4, 0, 0, 0, 9, 9, 0, 0, 0});
  base.create(gallery.arr, vcr_ALL_IDS);
  vcr_ThreadPool pool;
  for (const char* function : {"createClusters", "assignClusters", "mergeClusters"}) {
    const vcr_DistributedClustererJob job(0.4f, base, function, pool, 2);
    vcr_DistributedClustererJobResult expected;
    job.createResult(expected);
    for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
      SCOPED_TRACE(testing::Message() << function << " " << kind);
      vcr_DistributedClustererJob back = readText<vcr_DistributedClustererJob>(text(job, kind), kind);
      EXPECT_EQ(back.jobId(), job.jobId());
      EXPECT_EQ(back.cueInfoBase().hash(), base.hash());
      vcr_DistributedClustererJobResult result;
      // Without its plug-in the relator cannot compute, and the job has to say so and not deliver
      // similarities.
      EXPECT_EQ(errorText([&] { back.createResult(result); }),
                "ert_Error void vcr_DistributedClustererJob::run( int64 partA, int64 partsA, "
                "ebs_JobResult& resultA ) const:\nThis job needs re-registration of a plugin "
                "to compute the result. Use function 'setPlugin'.");
      // A copy owns its templates and relator (which needs its plug-in again).
      vcr_DistributedClustererJob copy(back);
      // Overwriting the source shows that the copy's records do not point into the templates or
      // the relator of back.
      back = vcr_DistributedClustererJob();
      // The pool is passed as the parent object; it is declared outside the loops and outlives
      // copy.
      copy.setPlugin(&pool);
      copy.createResult(result);
      EXPECT_EQ(rows(result.cache()), rows(expected.cache()));
      const vcr_DistributedClustererJobResult resultBack = readText<vcr_DistributedClustererJobResult>(text(result, kind), kind);
      EXPECT_EQ(resultBack.jobId(), job.jobId());
      EXPECT_EQ(rows(resultBack.cache()), rows(expected.cache()));
    }
  }
}

TEST(JobTest, StoredJobTakesTemplatesInlineOnly) {
  Gallery gallery(1);
  vcr_CueInfoBase base;
  base.relatorPtrE = &gallery.relator;
  base.create(gallery.arr, vcr_ALL_IDS);
  vcr_ThreadPool pool;
  const std::string stored =
      text(vcr_DistributedClustererJob(0.5f, base, "createClusters", pool, 0));
  const std::string cue = text(ebs_ObjectRef(gallery.cues[0]));
  // The first 20 characters find the template, but the replacements below span cue.size()
  // characters, so the stored reference must be as long as cue.
  const size_t at = stored.find(cue.substr(0, 20));
  // Has to stop the test: replace() at npos would throw std::out_of_range.
  ASSERT_NE(at, std::string::npos) << stored;
  // A bare file name and an explicit file reference are two ways to name a template kept
  // elsewhere, and the reader must refuse both.
  for (const char* instead : {"\"cue.txt\"", "ebs_ObjectFRef \"cue.txt\""}) {
    std::string changed = stored;
    changed.replace(at, cue.size(), instead);
    EXPECT_NE(errorText([&] { readText<vcr_DistributedClustererJob>(changed); }).find("inline"),
              std::string::npos)
        << instead;
  }
  // A template of another class is refused.
  std::string changed = stored;
  // This reference is well formed and inline, so only the class check can refuse it.
  changed.replace(at, cue.size(), text(ebs_ObjectRef(vcr_Thread())));
  EXPECT_NE(errorText([&] { readText<vcr_DistributedClustererJob>(changed); })
                .find("template 0 is a vcr_Thread"),
            std::string::npos);
}

// Processors: the kernel's (the job computes its result), one that splits
// the job into parts passed through memory streams and merges their results
// in shuffled order, one that declines and one that does nothing.
class SplittingProcessor : public ebs_Processor {
 public:
  SplittingProcessor(int32 partsA, esm_IOType kindA) : partsE(partsA), kindE(kindA) {}
  // Jobs and results both travel as stored text, so a part can use nothing that its stored form
  // does not carry.
  bool process(const ebs_Job& jobA, ebs_JobResult& resultA) const override {
    std::vector<std::string> results;
    for (int32 p = 0; p < partsE; ++p) {
      vcr_DistributedClustererJob part;
      jobA.createPartialJob(p, partsE, part);
      // The job read back owns its base, so it computes without the caller's table or pool.
      const vcr_DistributedClustererJob shipped =
          readText<vcr_DistributedClustererJob>(text(part, kindE), kindE);
      vcr_DistributedClustererJobResult result;
      shipped.createResult(result);
      results.push_back(text(result, kindE));
    }
    // Seeding with the part count keeps the order the same from run to run.
    std::shuffle(results.begin(), results.end(), std::mt19937(uint32(partsE)));
    for (size_t k = 0; k < results.size(); ++k) {
      vcr_DistributedClustererJobResult back =
          readText<vcr_DistributedClustererJobResult>(results[k], kindE);
      // Even positions copy and odd ones hand over; with 3 parts that is mergeTo, migrateTo,
      // mergeTo, so both ways feed one target.
      if (k % 2 == 0) {
        back.mergeTo(resultA);
      } else {
        back.migrateTo(resultA);
      }
    }
    return true;
  }

 private:
  int32 partsE;
  esm_IOType kindE;
};

class AnswerProcessor : public ebs_Processor {
 public:
  explicit AnswerProcessor(bool answerA) : answerE(answerA) {}
  // Leaves the result untouched: false declines the job, while true claims success with a result
  // that is still empty.
  bool process(const ebs_Job&, ebs_JobResult&) const override { return answerE; }

 private:
  bool answerE;
};

// Without repel groups the clusters grow through the buffer; with them
// (and attract pairs) through the grow step both clusterers share.
TEST(DistributedClustererTest, AgreesWithTheTemplateClustererUnderEveryProcessor) {
  for (bool groups : {false, true}) {
    SCOPED_TRACE(groups);
    const int32 n = groups ? 72 : 150;
    Gallery gallery = vcr_testing::randomGallery(n, 7, groups);
    const vcr_Clusterer reference;
    const ebs_Processor direct;
    const SplittingProcessor text3(3, esm_IO_ASCII), binary4(4, esm_IO_BINARY);
    // The null entry runs the clusterer with no processor set.
    const ebs_Processor* processors[] = {nullptr, &direct, &text3, &binary4};
    // The order matters: kAssign and kMerge build their input ids from the output of the operation
    // before.
    for (Op op : {kCreate, kAssign, kMerge}) {
      SCOPED_TRACE(op);
      if (op == kAssign) {
        std::vector<int64> ids = gallery.outIds();
        // Every second template loses its cluster, while the others keep theirs as the clusters to
        // assign to.
        for (int32 i = 0; i < n; i += 2) ids[size_t(i)] = 0;
        gallery.inIds(ids);
      }
      if (op == kMerge) {
        std::vector<int64> ids = gallery.outIds();
        // Splits each cluster by even and odd position: id 3 becomes 6 or 7, which merging may
        // join again. Unclustered templates stay 0 at even positions and get id 1 at odd ones,
        // which no real cluster takes, since those start at 2.
        for (int32 i = 0; i < n; ++i) ids[size_t(i)] = ids[size_t(i)] * 2 + i % 2;
        gallery.inIds(ids);
      }
      const int32 result = run(reference, op, gallery, 0.75f);
      // Guards against a gallery with so few clusters that agreement would mean little.
      EXPECT_GT(result, 10);
      const std::vector<int64> ids = gallery.outIds();
      const std::vector<float> confidences = gallery.confidences();
      for (const ebs_Processor* processor : processors) {
        vcr_DistributedClusterer clusterer;
        // setProcessor takes a non-const pointer, hence the cast; process itself is const.
        clusterer.setProcessor(const_cast<ebs_Processor*>(processor));
        EXPECT_EQ(run(clusterer, op, gallery, 0.75f), result);
        EXPECT_EQ(gallery.outIds(), ids);
        EXPECT_EQ(gallery.confidences(), confidences);
        EXPECT_GT(clusterer.getMemoryUsed(), 0);
      }
      // Puts the reference output back into the gallery, so the next operation starts from it even
      // if a clusterer above went wrong.
      run(reference, op, gallery, 0.75f);
    }
  }
}

TEST(DistributedClustererTest, WorkedCasesAndProcessorsThatDeclineOrDoNothing) {
  // Two templates at 0.9 and a third dissimilar one.
  Gallery gallery(3);
  gallery.sim(0, 1, 0.9f);
  vcr_DistributedClusterer clusterer;
  // A threshold of -1 is not taken literally: the dissimilar third template stays out, with id 0
  // and confidence 0.
  EXPECT_EQ(run(clusterer, kCreate, gallery, -1.0f), 1);
  EXPECT_EQ(gallery.outIds(), (std::vector<int64>{1, 1, 0}));
  EXPECT_EQ(gallery.confidences(), (std::vector<float>{1, 0.9f, 0}));
  EXPECT_EQ(clusterer.getMemoryUsed(), 16);
  EXPECT_EQ(run(clusterer, kCreate, gallery, 1.5f), 0);  // used as 1.0
  // Assigning only adds to existing clusters, so templates 0 and 1 stay apart although their 0.9
  // is above 0.7.
  EXPECT_EQ(run(clusterer, kAssign, gallery, 0.7f), 0);  // nothing clustered
  EXPECT_EQ(gallery.outIds(), (std::vector<int64>{0, 0, 0}));

  gallery.inIds({5, 0, 0});
  const AnswerProcessor declining(false), lazy(true);
  clusterer.setProcessor(const_cast<AnswerProcessor*>(&declining));
  for (Op op : {kCreate, kAssign, kMerge}) {
    // A declined job makes the call return -1, and the ids come out as they went in; the clustered
    // template has confidence 1, the others 0.
    EXPECT_EQ(run(clusterer, op, gallery, 0.7f), -1);
    EXPECT_EQ(gallery.outIds(), (std::vector<int64>{5, 0, 0}));
    EXPECT_EQ(gallery.confidences(), (std::vector<float>{1, 0, 0}));
  }
  clusterer.setProcessor(const_cast<AnswerProcessor*>(&lazy));
  // Nothing was filled in, so the result still has id 0 and cannot match the job's id.
  EXPECT_NE(errorText([&] { run(clusterer, kCreate, gallery, 0.7f); })
                .find("createCache( float thrA, const vcr_CueInfoBase& cueInfoBaseA, const "
                      "ebs_String& cacheFunctionA, vcr_ClustererCache& cacheA ) const:\njob ids "
                      "differ (0 vs. "),
            std::string::npos);
}

// A processor whose result does not fit the table: a row naming a template
// beyond it, or a complete cache of another table.
class TamperingProcessor : public ebs_Processor {
 public:
  explicit TamperingProcessor(int32 kindA) : kindE(kindA) {}
  bool process(const ebs_Job& jobA, ebs_JobResult& resultA) const override {
    // Computing the true result first sets the right job id and name, so the checks on those pass
    // and only the cache is wrong.
    jobA.createResult(resultA);
    vcr_ClustererCache& cache = static_cast<vcr_DistributedClustererJobResult&>(resultA).cache();
    if (kindE == 0) {
      // The table has templates 0 to 3, so index 99 would lead past its end if it were used.
      const_cast<vcr_IdxSimArr*>(cache.row(2))->add(vcr_IdxSim(99, 0.9f));
    } else {
      Gallery small(2);
      vcr_CueInfoBase base;
      base.relatorPtrE = &small.relator;
      base.create(small.arr, vcr_ALL_IDS);
      // The new cache is complete for its own 2 templates, so completeness alone does not show
      // that it belongs to another table.
      cache.createEntireCache(0.7f, base);
    }
    return true;
  }

 private:
  int32 kindE;
};

TEST(DistributedClustererTest, ResultsThatDoNotFitTheTableAreRefused) {
  Gallery gallery(4);
  gallery.sim(0, 1, 0.9f);
  vcr_DistributedClusterer clusterer;
  const TamperingProcessor beyond(0), other(1);
  clusterer.setProcessor(const_cast<TamperingProcessor*>(&beyond));
  EXPECT_NE(errorText([&] { run(clusterer, kCreate, gallery, 0.7f); })
                .find("row 2 names template 99 outside [0, 3]"),
            std::string::npos);
  clusterer.setProcessor(const_cast<TamperingProcessor*>(&other));
  EXPECT_NE(errorText([&] { run(clusterer, kCreate, gallery, 0.7f); })
                .find("cache holds 2 of 2 rows for 4 templates"),
            std::string::npos);
  // Had a refused cache been used, the 0.9 pair would have produced a cluster and nonzero ids.
  EXPECT_EQ(gallery.outIds(), (std::vector<int64>{0, 0, 0, 0}));
}

TEST(DistributedClustererTest, SettingsStoredFormAndRefusals) {
  e24_init();
  vcr_DistributedClusterer clusterer;
  EXPECT_TRUE(clusterer.supportsCueInfoInterface());
  EXPECT_TRUE(clusterer.supportsProcessor());
  EXPECT_EQ(clusterer.getMinEfficiency(), 1.0f);
  EXPECT_EQ(clusterer.getEfficiency(), 1.0f);
  EXPECT_EQ(clusterer.getMemoryLimit(), -1);
  // A negative count is kept as given and must also survive storing, as checked further down.
  clusterer.setThreads(-5);
  EXPECT_EQ(clusterer.getThreads(), -5);
  // The limit stays at -1 and the efficiency at 1.0; trying to set other values raises an error.
  EXPECT_NE(errorText([&] { clusterer.setMemoryLimit(100); }), "no error");
  EXPECT_NE(errorText([&] { clusterer.setMinEfficiency(0.5f); }), "no error");
  EXPECT_TRUE(clusterer == vcr_Clusterer());  // any clusterer
  EXPECT_EQ(text(vcr_DistributedClusterer()),
            "vcr_DistributedClusterer vcr_DistributedClusterer version = 1.00\n{\n"
            "\tmin sim thr =        0.7\n\tmax sim thr =        0.98\n"
            "\tthreads =            0\n\tcache =              ebs_ObjectRef to NULL \n"
            "\tfallback clusterer = ebs_ObjectRef to NULL \n}\n");
  clusterer.minSimThrE = 0.6f;
  clusterer.cacheE = vcr_ClustererCache();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcr_DistributedClusterer back = kernel_testing::roundTrip(clusterer, kind);
    EXPECT_EQ(back.minSimThrE, 0.6f);
    EXPECT_EQ(back.threadsE, -5);
    EXPECT_FALSE(back.cacheE.empty());
    // Since == holds between any two clusterers, only the stored text can show a difference.
    EXPECT_EQ(text(back, kind), text(clusterer, kind));
  }
  const ebs_Processor direct;
  clusterer.setProcessor(const_cast<ebs_Processor*>(&direct));
  // The copy refers to the same processor object, which must therefore outlive both clusterers.
  EXPECT_EQ(vcr_DistributedClusterer(clusterer).processor(), &direct);

  Gallery gallery(2);
  // The member can hold objects of other classes, so the class is checked when a cache is needed,
  // not on assignment.
  clusterer.cacheE = vcr_SimCache();
  EXPECT_EQ(errorText([&] { run(clusterer, kCreate, gallery, 0.7f); }),
            "ert_Error bool vcr_DistributedClusterer::createCache( float thrA, const "
            "vcr_CueInfoBase& cueInfoBaseA, const ebs_String& cacheFunctionA, "
            "vcr_ClustererCache& cacheA ) const:\ninvalid cache object (vcr_SimCache)");
  ebs_ObjectArr cues;
  ebs_IntArr index;
  // No fallback clusterer is set by default, so the call is refused for that reason even with
  // empty input.
  EXPECT_EQ(errorText([&] { clusterer.createClusterSubSet(cues, gallery.relator, 1, index); }),
            "ert_Error int32 vcr_DistributedClusterer::createClusterSubSet( .... ) const:\nNo "
            "fallback clusterer was defined. Function is not available with this clusterer "
            "module.");
}

}  // namespace
