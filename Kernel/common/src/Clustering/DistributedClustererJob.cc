/*
 * Describes the computation of one similarity cache, or of a numbered part of it, in a form that
 * can be split, copied, stored and run elsewhere. A job made by create() borrows the caller's
 * table and pool, whereas a copied or read job owns its table; basePtrE addresses the table in use
 * in both cases. createPartialJob and createPartialResult divide the job's own part further, so
 * splits can be nested. Parts keep the id of the whole job, by which their results are recognised.
 * A stored relator that needs a parent must get it through setPlugin before a result is computed.
 */
#include "Kernel/common/src/Clustering/DistributedClustererJob.h"

#include <climits>
#include <cmath>
#include <vector>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Clustering/CueInfoBase.h"
#include "Kernel/common/src/Clustering/DistributedClustererJobResult.h"
#include "Kernel/common/src/Clustering/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/VisualCue/Cue.h"
#include "Kernel/common/src/VisualCue/Relator.h"

namespace {

const char kJobRunSig[] =
    "void vcr_DistributedClustererJob::run( int64 partA, int64 partsA, ebs_JobResult& "
    "resultA ) const";
const char kJobReadSig[] = "esm_InStream& vcr_DistributedClustererJob::read( esm_InStream& inA )";

// A template or relator of a stored job: "NULL" or given inline; a file name
// or file reference would make reading a job open files.
void readInline(esm_InStream& inA, ebs_ObjectRef& refA) {
  // In text, a leading quote would be a file name. The class id is then looked at before the
  // object is read, so a file reference is refused in binary streams as well.
  if (inA.text() && inA.match("\"")) {
    inA.parseError("%s: templates and relator must be given inline, not by file name", kJobReadSig);
  }
  if (!(inA.text() && inA.match("NULL"))) {
    ebs_ClassId cid;
    cid.peek(inA);
    if (cid.idE == ebs_OBJECT_FREF_ID) {
      inA.parseError("%s: templates and relator must be given inline, not by file reference",
                     kJobReadSig);
    }
  }
  refA.read(inA);
}

// Share partA of partsA of part jobPartA of jobPartsA: part jobPartA *
// partsA + partA of jobPartsA * partsA, refused beyond the int64 range (a
// stored job may carry any numbers).
void splitPart(int64 jobPartA, int64 jobPartsA, int64 partA, int64 partsA,
               const char* signatureA, int64& partOutA, int64& partsOutA) {
  // For example, share 2 of 4 of part 1 of 3 becomes part 1 * 4 + 2 = 6 of 12. The builtins report
  // overflow instead of wrapping unnoticed, and callers pass locals, so their job or result is
  // untouched when this throws.
  if (__builtin_mul_overflow(jobPartA, partsA, &partOutA) ||
      __builtin_add_overflow(partOutA, partA, &partOutA) ||
      __builtin_mul_overflow(jobPartsA, partsA, &partsOutA)) {
    throw ert_Error("%s:\npart %lli of %lli cannot be split %lli ways\n", signatureA,
                    (long long)jobPartA, (long long)jobPartsA, (long long)partsA);
  }
}

}  // namespace

// Chains the table's hash, the threshold and the function name into the id by which a result is
// matched to its job.
int64 vcr_DistributedClustererJob::digest(const vcr_CueInfoBase& baseA, float thrA,
                                          const ebs_String& functionA) {
  // The threshold enters as a multiple of 1/65536: 0.7 gives 45875.2, rounded to 45875. Thresholds
  // that round to the same step therefore share an id.
  const double scaled = double(thrA) * 65536.0;
  int32 t = INT32_MIN;
  // The range test keeps the conversion to int32 defined. NaN fails both comparisons and, like any
  // value out of range, is hashed as INT32_MIN.
  if (scaled >= -2147483648.0 && scaled <= 2147483647.0) t = int32(std::nearbyint(scaled));
  return int64(vcr_hashDigest(vcr_hashDigest(baseA.hash(), uint32(t)), functionA));
}

// The table and pool are borrowed and must stay alive while this job uses them. The id is taken
// now and not recomputed if the table changes later.
void vcr_DistributedClustererJob::create(float thrA, const vcr_CueInfoBase& baseA,
                                         const ebs_String& functionA, vcr_ThreadPool& poolA,
                                         int threadsA) {
  jobIdE = digest(baseA, thrA, functionA);
  functionNameE = functionA;
  thrE = thrA;
  threadsE = threadsA;
  jobPartE = 0;
  jobPartsE = 1;
  // Objects owned from earlier use are released, so that pointToOwned cannot mix them with the new
  // table.
  ownedBaseE.free();
  ownedCuesE.free();
  ownedRelatorE.free();
  basePtrE = &baseA;
  poolPtrE = &poolA;
}

// Grows with the square of the record count and is shared among the parts: 1000 records in 4 parts
// cost 250000. Without a table it is -1.
float vcr_DistributedClustererJob::cost() const {
  if (basePtrE == nullptr) return -1.0f;
  const double n = basePtrE->size();
  return float(n * n / double(jobPartsE));
}

const ebs_ClassId& vcr_DistributedClustererJob::resultPid() const {
  return ebs_classOf<vcr_DISTRIBUTED_CLUSTERER_JOB_RESULT_ID>();
}

void vcr_DistributedClustererJob::createPartialJob(int64 partA, int64 partsA,
                                                   ebs_Job& jobA) const {
  const char* const signature =
      "void vcr_DistributedClustererJob::createPartialJob( int64 partA, int64 partsA, "
      "ebs_Job& jobA ) const";
  auto* target = jobA.is(vcr_DISTRIBUTED_CLUSTERER_JOB_ID)
                     ? dynamic_cast<vcr_DistributedClustererJob*>(&jobA)
                     : nullptr;
  if (target == nullptr) {
    throw ert_Error("%s:\njobA (%s) must be %s\n", signature, jobA.pid().nameE,
                    "vcr_DistributedClustererJob");
  }
  // Computed into locals before the assignment, so an overflow leaves the target as it was and the
  // numbers are right even if jobA is this job.
  int64 part = 0, parts = 0;
  splitPart(jobPartE, jobPartsE, partA, partsA, signature, part, parts);
  *target = *this;
  // The assignment copied this job's own part numbers, which are replaced here; the job id stays
  // that of the whole.
  target->jobPartE = part;
  target->jobPartsE = parts;
}

// Computes one share of this job's part into the cache of resultA. The arguments, the relator and
// the table are checked before the result is written to.
void vcr_DistributedClustererJob::createPartialResult(int64 partA, int64 partsA,
                                                      ebs_JobResult& resultA) const {
  auto* result = resultA.is(vcr_DISTRIBUTED_CLUSTERER_JOB_RESULT_ID)
                     ? dynamic_cast<vcr_DistributedClustererJobResult*>(&resultA)
                     : nullptr;
  if (result == nullptr) {
    throw ert_Error("%s:\nresultA (%s) must be '%s'", kJobRunSig, resultA.pid().nameE,
                    resultPid().nameE);
  }
  if (partsA <= 0) throw ert_Error("%s:\npartsA '%i' <= 0", kJobRunSig, int32(partsA));
  if (partA < 0 || partA >= partsA) {
    throw ert_Error("%s:\npartA '%i' out of range [0, %i]", kJobRunSig, int32(partA),
                    int32(partsA - 1));
  }
  // Looks at the owned relator, so this concerns jobs that were read or copied from such a job;
  // create() leaves ownedRelatorE empty.
  const auto* relator = dynamic_cast<const evc_Relator*>(ownedRelatorE.get());
  if (relator != nullptr && relator->needsParent()) {
    throw ert_Error(
        "%s:\nThis job needs re-registration of a plugin to compute the result. Use "
        "function 'setPlugin'.",
        kJobRunSig);
  }
  if (basePtrE == nullptr) throw ert_Error("%s:\nthe job has no cue-info base\n", kJobRunSig);
  // The table may come from a stream, so it is checked before its records are used.
  basePtrE->checkConsistency();
  int64 part = 0, parts = 0;
  // The caller's split applies on top of the job's own part: part 1 of 2 run as share 0 of 3
  // computes part 3 of 6.
  splitPart(jobPartE, jobPartsE, partA, partsA, kJobRunSig, part, parts);
  // createCache compares both values with its own job and refuses a result that differs.
  result->jobIdE = jobIdE;
  result->functionNameE = functionNameE;
  vcr_ClustererCache& cache = result->cache();
  const ebs_String name = functionNameE;
  // Creation needs all pairs, assignment leaves out those already clustered on both sides, and
  // merging those in different clusters. Each branch sets all three flags, because the cache may
  // arrive with other values from the clusterer's settings.
  if (name == ebs_String("createClusters")) {
    cache.skipBothClusteredE = cache.skipEqualClusterIdE = cache.skipUnequalClusterIdE = false;
  } else if (name == ebs_String("assignClusters")) {
    cache.skipBothClusteredE = true;
    cache.skipEqualClusterIdE = cache.skipUnequalClusterIdE = false;
  } else if (name == ebs_String("mergeClusters")) {
    cache.skipUnequalClusterIdE = true;
    cache.skipBothClusteredE = cache.skipEqualClusterIdE = false;
  } else {
    throw ert_Error("%s:\ninvalid cluster function (%s)", kJobRunSig, name.cStr());
  }
  cache.reset();
  if (threadsE == 0) {
    cache.createPartialCache(thrE, *basePtrE, part, parts);
  } else {
    // Copied and read jobs have no borrowed pool and use their own.
    cache.createPartialCache(poolPtrE != nullptr ? *poolPtrE : ownPoolE, threadsE, thrE,
                             *basePtrE, part, parts);
  }
}

// Does nothing unless the job owns a relator that still needs a parent, so it can be called for
// any job.
void vcr_DistributedClustererJob::setPlugin(ebs_Object* pluginA) {
  auto* relator = dynamic_cast<evc_Relator*>(ownedRelatorE.get());
  if (relator != nullptr && relator->needsParent()) relator->setParent(pluginA);
}

// The copy gets its own table whether the source borrowed or owned its table. The job id and part
// numbers are kept.
vcr_DistributedClustererJob& vcr_DistributedClustererJob::operator=(
    const vcr_DistributedClustererJob& jobA) {
  if (this == &jobA) return *this;
  jobIdE = jobA.jobIdE;
  functionNameE = jobA.functionNameE;
  ownedCuesE = jobA.ownedCuesE;
  ownedRelatorE = jobA.ownedRelatorE;
  thrE = jobA.thrE;
  threadsE = jobA.threadsE;
  jobPartE = jobA.jobPartE;
  jobPartsE = jobA.jobPartsE;
  // The pool belongs to whoever created the source job and may not live as long as this copy.
  poolPtrE = nullptr;
  if (jobA.basePtrE == nullptr) {
    ownedBaseE.free();
    basePtrE = nullptr;
    return *this;
  }
  ownedBaseE = *jobA.basePtrE;
  // Must follow the assignment above, as it has to address the new table and not the source's.
  basePtrE = dynamic_cast<const vcr_CueInfoBase*>(ownedBaseE.get());
  // A copy must not point into the templates of a job that may go first.
  pointToOwned();
  return *this;
}

// Sets the table's template and relator pointers to the objects this job owns. Equal sizes are the
// sign that the templates are owned, template k belonging to record k; otherwise the records keep
// the pointers that came with the table.
void vcr_DistributedClustererJob::pointToOwned() {
  auto* base = dynamic_cast<vcr_CueInfoBase*>(ownedBaseE.get());
  if (base == nullptr) return;
  if (ownedCuesE.size() == base->size()) {
    for (int32 k = 0; k < base->size(); ++k) {
      (*base)[k].cuePtrE = dynamic_cast<const evc_Cue*>(ownedCuesE[k].get());
    }
  }
  // With owned templates but no relator this sets null, so that no pointer to another job's
  // relator remains.
  if (!ownedRelatorE.empty() || ownedCuesE.size() == base->size()) {
    base->relatorPtrE = dynamic_cast<const evc_Relator*>(ownedRelatorE.get());
  }
}

// Gives write access to an owned table only. A job that borrows its table throws here, although
// basePtrE is set.
vcr_CueInfoBase& vcr_DistributedClustererJob::cueInfoBase() {
  auto* base = dynamic_cast<vcr_CueInfoBase*>(ownedBaseE.get());
  if (base == nullptr) {
    throw ert_Error(
        "vcr_CueInfoBase& vcr_DistributedClustererJob::cueInfoBase(): cueInfoBaseRefE not "
        "defined\n");
  }
  return *base;
}

esm_OutStream& vcr_DistributedClustererJob::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  // A job without a table is written with an empty one, so the stored form has the same keys
  // either way.
  const vcr_CueInfoBase none;
  const vcr_CueInfoBase& base = basePtrE != nullptr ? *basePtrE : none;
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "job id =        ", jobIdE);
  esm_writeAligned(outA, "function name = ", functionNameE);
  esm_writeAligned(outA, "cue info base = ", base);
  // The templates follow the table without a key of their own; the reader takes their number from
  // the table's size.
  for (int32 k = 0; k < base.size(); ++k) esm_writeAligned(outA, "", base[k].streamableCue());
  esm_writeAligned(outA, "relator =   ", base.streamableRelator());
  esm_writeAligned(outA, "thr =       ", thrE);
  esm_writeAligned(outA, "threads =   ", threadsE);
  esm_writeAligned(outA, "job part =  ", jobPartE);
  esm_writeAligned(outA, "job parts = ", jobPartsE);
  esm_endKeyedBlock(outA);
  return outA;
}

// Reads into locals and takes them over once the whole block has passed its checks, so a parse
// error leaves the job as it was. Absent keys keep the present numbers and name, but the table,
// templates and relator start out empty.
esm_InStream& vcr_DistributedClustererJob::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  int64 id = jobIdE, part = jobPartE, parts = jobPartsE;
  ebs_String name = functionNameE;
  float thr = thrE;
  int32 threads = threadsE;
  ebs_ObjectRef base;
  base.create(ebs_classOf<vcr_CUE_INFO_BASE_ID>());
  // Gathered one by one: the count is the read base's, bounded by the stream.
  std::vector<ebs_ObjectRef> cues;
  ebs_ObjectRef relator;
  esm_readKeyedBlock(
      inA, {esm_key("job id", id), esm_key("function name", name),
            esm_Key{"cue info base",
                    [&](esm_InStream& in) {
                      base.get()->read(in);
                      const int32 n = static_cast<const vcr_CueInfoBase&>(*base.get()).size();
                      // If the key is repeated, the later table replaces the earlier one together
                      // with its templates.
                      cues.clear();
                      for (int32 k = 0; k < n; ++k) {
                        cues.emplace_back();
                        readInline(in, cues.back());
                        const ebs_Object* cue = cues.back().get();
                        // A null template is accepted; the record's pointer is then null.
                        if (cue != nullptr && !cue->is(evc_CUE_ID)) {
                          in.parseError("%s: template %i is a %s", kJobReadSig, k, cue->pid().nameE);
                        }
                      }
                    }},
            esm_Key{"relator", [&](esm_InStream& in) { readInline(in, relator); }},
            esm_key("thr", thr), esm_key("threads", threads), esm_key("job part", part),
            esm_key("job parts", parts)});
  // pointToOwned relies on one template per record and would leave the pointers alone if the
  // counts differed.
  const int32 n = static_cast<const vcr_CueInfoBase&>(*base.get()).size();
  if (int32(cues.size()) != n) {
    inA.parseError("%s: %i templates for %i records", kJobReadSig, int32(cues.size()), n);
  }
  if (relator.get() != nullptr && !relator.get()->is(evc_RELATOR_ID)) {
    inA.parseError("%s: the relator is a %s", kJobReadSig, relator.get()->pid().nameE);
  }
  jobIdE = id;
  functionNameE = name;
  thrE = thr;
  threadsE = threads;
  jobPartE = part;
  jobPartsE = parts;
  ownedBaseE = ebs_ObjectRef();
  ownedBaseE.ptr(base.ptr());
  ownedCuesE.free();
  ownedCuesE.size(n);
  for (int32 k = 0; k < n; ++k) ownedCuesE[k].ptr(cues[size_t(k)].ptr());
  ownedRelatorE.ptr(relator.ptr());
  // basePtrE may still address the table replaced above, so it has to be set anew before the job
  // is used.
  basePtrE = dynamic_cast<const vcr_CueInfoBase*>(ownedBaseE.get());
  poolPtrE = nullptr;
  // Comes last, as it needs the table, the templates and the relator all in place.
  pointToOwned();
  return inA;
}
