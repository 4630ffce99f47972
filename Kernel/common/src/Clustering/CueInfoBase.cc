/*
 * Builds, checks and streams the table on which a clustering call works. create() counts the
 * caller's ids, turns them into dense indices and places the records so that each repel group is
 * one contiguous run. The repel queries rely on that run and only walk outwards from a record, so
 * code that moves records or edits repelIdE must keep the order that checkConsistency() tests. The
 * id-frequency set links dense cluster indices back to the caller's ids, for getIdMap() and
 * newIdOffset(). The relator pointer has to be set before create(), because its final check throws
 * without one.
 */
#include "Kernel/common/src/Clustering/CueInfoBase.h"

#include <map>
#include <set>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Clustering/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/SdkPlugins/SdkCueRelator.h"
#include "Kernel/common/src/Stream/StdStream.h"
#include "Kernel/common/src/Tensor/VecList.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/ExtRelator.h"
#include "Kernel/common/src/VisualCue/Relator.h"

namespace {

const char kCheck[] = "void vcr_CueInfoBase::checkConsistency() const";

// Counts of the non-zero ids, keys in one ascending block.
void countIds(ebs_ObjectISet& setA, int64 idA) {
  if (idA != 0) ++setA.setInt32(idA);
}

}  // namespace

// Templates and relator are shared with the source table, so both must outlive the copy.
vcr_CueInfoBase& vcr_CueInfoBase::operator=(const vcr_CueInfoBase& baseA) {
  if (this == &baseA) return *this;
  srcIdFrqE = baseA.srcIdFrqE;
  Arr::size(baseA.sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = baseA.arrPtrE[i];
  relatorPtrE = baseA.relatorPtrE;
  return *this;
}

void vcr_CueInfoBase::create(const evc_CueInfoArr& cueInfoArrA,
                             vcr_IdInclusionMode modeA) {
  const int32 n = cueInfoArrA.size();
  // The mode is tested before the first change, so an invalid one leaves the table as it was.
  if (modeA != vcr_ALL_IDS && modeA != vcr_EMPTY_IDS && modeA != vcr_VALID_IDS) {
    throw ert_Error("%s:\ninvalid modeA",
                    "void vcr_CueInfoBase::create( const evc_CueInfoArr& "
                    "cueInfoArrA, vcr_IdInclusionMode modeA )");
  }
  srcIdFrqE.free();
  // Counting covers the whole array, whatever the mode, because newIdOffset() must also avoid ids
  // of templates that the mode leaves out.
  for (int32 i = 0; i < n; ++i) countIds(srcIdFrqE, cueInfoArrA[i].inClusterIdE);
  std::vector<int32> included;
  for (int32 i = 0; i < n; ++i) {
    const bool clustered = cueInfoArrA[i].inClusterIdE != 0;
    // For the two filtering modes the comparison acts as an exclusive or: vcr_EMPTY_IDS takes a
    // template when clustered is false, vcr_VALID_IDS when it is true.
    if (modeA == vcr_ALL_IDS || (modeA == vcr_EMPTY_IDS) != clustered) {
      included.push_back(i);
    }
  }
  // Unlike the cluster ids, these are counted over the included templates only, so a group whose
  // other members were filtered out shrinks or disappears.
  ebs_ObjectISet attract, repel;
  for (int32 i : included) {
    countIds(attract, cueInfoArrA[i].inAttractIdE);
    countIds(repel, cueInfoArrA[i].inRepelIdE);
  }
  // An id that only one template carries joins it with nobody.
  for (ebs_ObjectISet* set : {&attract, &repel}) {
    // Keys are collected first and removed afterwards, since removing one inside the indexed loop
    // would shift the positions still to be visited.
    std::vector<int64> once;
    for (int32 k = 0; k < set->size(); ++k) {
      if (set->indexedToInt32(k) == 1) once.push_back(set->key(k));
    }
    for (int64 key : once) set->remove(key);
  }
  // Positions in these sets become the dense indices, so they are taken only after the removals
  // and merges. With repel id 9 twice, 4 twice and 7 once, 7 is dropped, 4 becomes index 0 and 9
  // becomes index 1.
  srcIdFrqE.mergeBlocks();
  attract.mergeBlocks();
  repel.mergeBlocks();

  Arr::size(int32(included.size()), false);
  // Start of every repel group, then of the block without one.
  std::vector<int32> next(size_t(repel.size()) + 1, 0);
  // A running sum of the group sizes: two groups of two give the starts 0, 2 and 4, the last one
  // for the records without a group.
  for (int32 k = 0; k < repel.size(); ++k) next[k + 1] = next[k] + repel.indexedToInt32(k);
  for (int32 i : included) {
    const evc_CueInfo& source = cueInfoArrA[i];
    auto position = [](const ebs_ObjectISet& setA, int64 idA) {
      return idA == 0 ? -1 : setA.index(idA);
    };
    const int32 repelId = position(repel, source.inRepelIdE);
    // The slot is a reference, so the increment below advances the start of this block. Each block
    // therefore fills in the caller's order without a sort.
    int32& slot = next[repelId >= 0 ? repelId : repel.size()];
    vcr_CueInfo& record = arrPtrE[slot++];
    // Assigning a default record first clears whatever the slot held before, so no field of an
    // earlier table remains.
    record = vcr_CueInfo();
    record.reset();
    record.cuePtrE = source.cuePtrE;
    record.sourceIndexE = i;
    // Single-use cluster ids were not removed from this set, so a cluster with one template still
    // has an index.
    record.idE = position(srcIdFrqE, source.inClusterIdE);
    record.attractIdE = position(attract, source.inAttractIdE);
    record.repelIdE = repelId;
    record.confidenceE = source.outConfidenceE;
  }
  checkConsistency();
}

void vcr_CueInfoBase::checkConsistency() const {
  if (relatorPtrE == nullptr) throw ert_Error("%s:\nrelator not defined\n", kCheck);
  for (int32 i = 0; i < sizeE; ++i) {
    if (arrPtrE[i].cuePtrE == nullptr) {
      throw ert_Error("%s:\ncue pointer is NULL at index position %i", kCheck, i);
    }
  }
  // Starting at 0 accepts 0, a higher index or -1 as the first value and rejects anything below
  // -1. Gaps between groups pass. Once -1 has been seen, only -1 may follow: 0, -1, 0 throws at
  // position 2.
  int32 current = 0;
  for (int32 i = 0; i < sizeE; ++i) {
    const int32 r = arrPtrE[i].repelIdE;
    if (r != current && (current == -1 || (r != -1 && r < current))) {
      throw ert_Error("%s:\nincorrect repel id (%i) at position %i", kCheck, r, i);
    }
    current = r;
  }
}

// Only reports and never throws for a conflict. Each pass handles one run of equal repel indices,
// so a group split into separate runs would be counted in parts.
void vcr_CueInfoBase::checkRepelConsistency() const {
  for (int32 first = 0; first < sizeE;) {
    const int32 r = arrPtrE[first].repelIdE;
    int32 end = first + 1;
    while (end < sizeE && arrPtrE[end].repelIdE == r) ++end;
    if (r >= 0) {
      std::map<int32, int32> members;
      for (int32 i = first; i < end; ++i) {
        // Records with cluster index -1 belong to no cluster and cannot conflict.
        if (arrPtrE[i].idE >= 0) ++members[arrPtrE[i].idE];
      }
      for (const auto& m : members) {
        if (m.second < 2) continue;
        const ebs_String line = ebs_sprintf(
            "%s:\n%i cases of repel id %i in cluster %i",
            "void vcr_CueInfoBase::checkRepelConsistency() const", m.second, r, m.first);
        eout.write(line.cStr());
        esm_endl(eout);
      }
    }
    first = end;
  }
}

// The cluster index alone does not make a member here; the record must also carry the -1.0 mark in
// poolToClusterSimE. Records of a shared attract group are passed over, because repels() is false
// for them.
bool vcr_CueInfoBase::clusterRepelsIndexedInfo(int32 clusterA, int32 indexA) const {
  if (indexA < 0 || indexA >= sizeE) {
    throw ert_RangeError("%s:\nindexA = %i is no record (%i)",
                         "bool vcr_CueInfoBase::clusterRepelsIndexedInfo( int32 "
                         "clusterA, int32 indexA ) const",
                         indexA, sizeE);
  }
  const vcr_CueInfo& record = arrPtrE[indexA];
  if (record.repelIdE == -1) return false;
  auto member = [&](int32 iA) {
    const vcr_CueInfo& other = arrPtrE[iA];
    return other.poolToClusterSimE < -0.5f && other.idE == clusterA && other.repels(record);
  };
  // Both walks stop at the first record of another group, which is why the groups must be
  // contiguous. The indexed record itself is not tested.
  for (int32 i = indexA + 1; i < sizeE && arrPtrE[i].repelIdE == record.repelIdE; ++i) {
    if (member(i)) return true;
  }
  for (int32 i = indexA - 1; i >= 0 && arrPtrE[i].repelIdE == record.repelIdE; --i) {
    if (member(i)) return true;
  }
  return false;
}

// The output arguments are written only on success. With repel indices 0, 0, 1, 1, -1, -1, index 3
// gives first 2 and size 2.
bool vcr_CueInfoBase::repelRange(int32 indexA, int32& firstA, int32& sizeA) const {
  if (indexA < 0 || indexA >= sizeE || arrPtrE[indexA].repelIdE == -1) return false;
  const int32 r = arrPtrE[indexA].repelIdE;
  int32 first = indexA, end = indexA + 1;
  while (first > 0 && arrPtrE[first - 1].repelIdE == r) --first;
  while (end < sizeE && arrPtrE[end].repelIdE == r) ++end;
  firstA = first;
  sizeA = end - first;
  return true;
}

bool vcr_CueInfoBase::repelling() const {
  for (int32 i = 0; i < sizeE; ++i) {
    if (arrPtrE[i].repelIdE != -1) return true;
  }
  return false;
}

int32 vcr_CueInfoBase::maxId() const {
  int32 most = -1;
  for (int32 i = 0; i < sizeE; ++i) {
    if (arrPtrE[i].idE > most) most = arrPtrE[i].idE;
  }
  return most;
}

// Can be smaller than maxId() + 1, since indices may have gaps: 0 and 2 alone give two clusters
// but a maximum of 2.
int32 vcr_CueInfoBase::clusters() const {
  std::set<int32> ids;
  for (int32 i = 0; i < sizeE; ++i) {
    if (arrPtrE[i].idE >= 0) ids.insert(arrPtrE[i].idE);
  }
  return int32(ids.size());
}

// Walks the ascending keys and moves the offset behind each one until the gap before the next key
// is wide enough.
int64 vcr_CueInfoBase::newIdOffset(int64 gA) const {
  int64 offset = 1;
  for (int32 k = 0; k < srcIdFrqE.size(); ++k) {
    const int64 key = srcIdFrqE.key(k);
    // Ids below 1 never collide with new ids, which start at 1; following
    // them would drive the offset to 0 or below.
    if (key < 1) continue;
    // The range needed runs from offset to gA + 1 + offset inclusive. With keys 1, 2, 5 and gA = 0
    // the offset moves to 3, and 4 < 5 accepts it; with 1, 2, 4 the test 4 < 4 fails and the
    // result is 5.
    if (gA + 1 + offset < key) return offset;
    offset = key + 1;
  }
  return offset;
}

void vcr_CueInfoBase::getIdMap(ebs_Int64Arr& idMapA) const {
  idMapA.size(srcIdFrqE.size(), false);
  for (int32 k = 0; k < srcIdFrqE.size(); ++k) idMapA[k] = srcIdFrqE.key(k);
}

// Index -1 passes, as it stands for no cluster. A map value of 0 is refused because 0 is the
// caller's mark for a template not yet clustered.
void vcr_CueInfoBase::testIdMap(const ebs_Int64Arr& idMapA) const {
  const char* const signature =
      "void vcr_CueInfoBase::testIdMap( const ebs_Int64Arr& idMapA ) const";
  for (int32 i = 0; i < sizeE; ++i) {
    const int32 id = arrPtrE[i].idE;
    if (id < -1 || id >= idMapA.size()) {
      throw ert_Error("%s:\nid %i is out of range\n", signature, id);
    }
    if (id >= 0 && idMapA[id] == 0) {
      throw ert_Error("%s:\nid %i is mapped to zero\n", signature, id);
    }
  }
}

// Covers the records in table order; the id-frequency set and the relator do not enter. An empty
// table gives the seed 1234.
uint32 vcr_CueInfoBase::hash() const {
  uint32 h = 1234;
  for (int32 i = 0; i < sizeE; ++i) h = vcr_hashDigest(h, arrPtrE[i].hash());
  return h;
}

ebs_ObjectRef vcr_CueInfoBase::streamableRelator() const {
  ebs_ObjectRef ref;
  if (relatorPtrE == nullptr) return ref;
  if (dynamic_cast<const evc_ExtRelator*>(relatorPtrE) != nullptr) {
    vcv_SdkCueRelator sdk;
    sdk = static_cast<const ebs_Object&>(*relatorPtrE);
    ref = sdk;
  } else {
    ref = *relatorPtrE;
  }
  return ref;
}

esm_OutStream& vcr_CueInfoBase::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  if (outA.text()) {
    outA.write("{");
    esm_endl(outA);
    esm_ind(outA);
    outA.write("src id frq = ");
  }
  srcIdFrqE.write(outA);
  if (outA.text()) outA.write("size = ");
  outA.write(sizeE);
  if (outA.text()) esm_endl(outA);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].write(outA);
  if (outA.text()) {
    esm_uind(outA);
    outA.write("}");
    esm_endl(outA);
  }
  return outA;
}

esm_InStream& vcr_CueInfoBase::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  ebs_ObjectISet set;
  if (inA.text()) {
    inA.check("{");
    // Without this entry the set stays empty, and that empty set then replaces the table's own.
    if (inA.take("src id frq =")) set.read(inA);
    inA.check("size =");
  } else {
    set.read(inA);
  }
  int32 count = 0;
  inA.read(count);
  if (count < 0) {
    inA.parseError("esm_InStream& vcr_CueInfoBase::read( esm_InStream& inA ): "
                   "negative count %i",
                   count);
  }
  // The records are read before the table is resized, so a count larger than the input can supply
  // fails while the table is still intact.
  const std::vector<vcr_CueInfo> records = ets_readVecList<vcr_CueInfo>(
      inA, pid(), count, nullptr, nullptr, "record", inA.text() ? "}" : nullptr);
  srcIdFrqE = set;
  Arr::size(count, false);
  for (int32 i = 0; i < count; ++i) arrPtrE[i] = records[size_t(i)];
  // The stored form has no relator, so checkConsistency() throws until the caller sets one again.
  relatorPtrE = nullptr;
  return inA;
}
