/*
 * Keeps local detectors as a list of keyed object sets and gives typed access to their parts.
 * convert builds an entry and add appends it; feature, pos and tag go through entryObject, which
 * checks index and key, and then cast the result to the type they need. Clusters and the printed
 * structure are built on those getters, so a malformed entry raises the same range errors there.
 * Reading fills a temporary set from the current or an older stored layout and assigns it to this
 * one only at the end.
 */
#include "Kernel/common/src/RectFeature/LocalFeatureSet.h"

#include <cstdio>
#include <string>

#include "Kernel/common/src/Basic/StringList.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/RectFeature/CascadeFeature.h"
#include "Kernel/common/src/RectFeature/LocalTreeFeature.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/Functions.h"

namespace {

// convert writes under these keys and the getters read them. Entries from a 1.02 stream are taken
// over without translating keys, so the numbers have to stay as they are.
const int32 kFeatureKey = 0, kVecKey = 1, kTagKey = 2;

// The characters of a kernel string ("" for an empty one).
const char* chars(const ebs_String& textA) {
  // A null character pointer becomes "", so that the stream write in printStructure and the tag
  // passed on by readData get a real string.
  return textA.cStr() != nullptr ? textA.cStr() : "";
}

}  // namespace

erf_LocalFeatureSet& erf_LocalFeatureSet::operator=(
    const erf_LocalFeatureSet& setA) {
  if (this == &setA) return *this;
  refGraphRefE = setA.refGraphRefE;
  localListE = setA.localListE;
  return *this;
}

void erf_LocalFeatureSet::free() {
  refGraphRefE.free();
  localListE.free();
}

ebs_ObjectSet erf_LocalFeatureSet::convert(const erf_Feature& featureA,
                                           const ets_Float3DVec& posA,
                                           const ets_Float3DVec& rngA,
                                           const ets_Float3DVec& stpA,
                                           const char* tagA) {
  ebs_ObjectSet entry;
  // A null tag is stored as empty text rather than left out, so tag() finds an object under its
  // key instead of throwing.
  entry.set(kTagKey, ebs_StringObj(ebs_String(tagA != nullptr ? tagA : "")));
  entry.set(kFeatureKey, featureA);
  ets_Float3DVecArr vecs;
  // The slot order is fixed: pos() takes slot 0 as the position. All three slots are assigned
  // right below.
  vecs.size(3, false);
  vecs[0] = posA;
  vecs[1] = rngA;
  vecs[2] = stpA;
  entry.set(kVecKey, vecs);
  return entry;
}

void erf_LocalFeatureSet::add(const erf_Feature& featureA,
                              const ets_Float3DVec& posA,
                              const ets_Float3DVec& rngA,
                              const ets_Float3DVec& stpA, const char* tagA) {
  localListE.add(convert(featureA, posA, rngA, stpA, tagA));
}

void erf_LocalFeatureSet::add(const ebs_ObjectSet& entryA) {
  // The entry is appended unchecked. One with only key 0 is accepted, and a missing position or
  // tag shows up as a range error when pos() or tag() asks for it.
  localListE.add(entryA);
}

// Common lookup behind feature, pos and tag. The caller passes its own signature so that the error
// text names the public method. The result refers to the object held by the entry, not to a copy
// made here.
const ebs_Object& erf_LocalFeatureSet::entryObject(
    int32 indexA, int32 keyA, const char* signatureA) const {
  if (indexA < 0 || indexA >= size()) {
    throw ert_RangeError("%s:\nindex %i outside the %i entries", signatureA,
                         indexA, size());
  }
  auto* entry = dynamic_cast<const ebs_ObjectSet*>(localListE[indexA].get());
  // The order matters: the cast must have succeeded before contains is called, and the key must be
  // present before its reference is fetched. The last test keeps a null reference from being
  // dereferenced at the return.
  if (entry == nullptr || !entry->contains(keyA) ||
      entry->objectRef(keyA).get() == nullptr) {
    throw ert_RangeError("%s:\nentry %i holds no object under key %i",
                         signatureA, indexA, keyA);
  }
  return *entry->objectRef(keyA).get();
}

const erf_Feature& erf_LocalFeatureSet::feature(int32 indexA) const {
  static const char* kSig =
      "const erf_Feature& erf_LocalFeatureSet::feature( int32 indexA ) const";
  // entryObject guarantees an object under the key but not its type, so the cast can still give
  // null and is tested before use.
  auto* feature = dynamic_cast<const erf_Feature*>(
      &entryObject(indexA, kFeatureKey, kSig));
  if (feature == nullptr) {
    throw ert_RangeError("%s:\nentry %i holds no feature", kSig, indexA);
  }
  return *feature;
}

const ets_Float3DVec& erf_LocalFeatureSet::pos(int32 indexA) const {
  static const char* kSig =
      "const ets_Float3DVec& erf_LocalFeatureSet::pos( int32 indexA ) const";
  auto* vecs = dynamic_cast<const ets_Float3DVecArr*>(
      &entryObject(indexA, kVecKey, kSig));
  // Only slot 0 is needed, so an array with a single vector is enough here.
  if (vecs == nullptr || vecs->size() < 1) {
    throw ert_RangeError("%s:\nentry %i holds no position", kSig, indexA);
  }
  return (*vecs)[0];
}

const ebs_String& erf_LocalFeatureSet::tag(int32 indexA) const {
  static const char* kSig =
      "const ebs_String& erf_LocalFeatureSet::tag( int32 indexA ) const";
  auto* text =
      dynamic_cast<const ebs_StringObj*>(&entryObject(indexA, kTagKey, kSig));
  if (text == nullptr) {
    throw ert_RangeError("%s:\nentry %i holds no tag", kSig, indexA);
  }
  return text->valueE;
}

// Resizes the cluster to one point per entry and drops the third component, so (10, 20, 1) becomes
// (10, 20). If pos() throws part way, clusterA keeps its new size and the points filled so far.
void erf_LocalFeatureSet::getCluster(ege_Cluster2D& clusterA) const {
  int32 n = size();
  clusterA.size(n);
  for (int32 i = 0; i < n; ++i) {
    const ets_Float3DVec& p = pos(i);
    clusterA[i] = ets_Float2DVec(p.xE, p.yE);
  }
}

ege_Cluster2D erf_LocalFeatureSet::cluster() const {
  ege_Cluster2D out;
  getCluster(out);
  return out;
}

void erf_LocalFeatureSet::printStructure(esm_OutStream& streamA) const {
  for (int32 i = 0; i < size(); ++i) {
    streamA.write("\n");
    streamA.write(chars(tag(i)));
    streamA.write(":\n");
    const erf_Feature& local = feature(i);
    if (local.is(erf_LOCAL_TREE_FEATURE_ID)) {
      if (auto* tree = dynamic_cast<const erf_LocalTreeFeature*>(&local)) {
        tree->printTree(streamA, 0);
      }
    } else if (local.is(erf_LOCAL_CASCADE_FEATURE_ID)) {
      if (auto* cascade = dynamic_cast<const erf_LocalCascadeFeature*>(&local)) {
        // A cascade is assigned to a temporary tree first, so both kinds of feature are printed by
        // the same printTree.
        erf_LocalTreeFeature tree;
        tree = *cascade;
        tree.printTree(streamA, 0);
      }
    }
  }
  esm_endl(streamA);
}

void erf_LocalFeatureSet::writeNodes(const char* dirA) const {
  // 488 is octal 0750: 7 * 64 + 5 * 8.
  esm_createDir(dirA, 488);
  for (int32 i = 0; i < size(); ++i) {
    const ebs_Object* entry = localListE[i].get();
    // Tested because the entry is dereferenced below. Files of earlier entries have been written
    // by the time this throws.
    if (entry == nullptr) {
      throw ert_RangeError(
          "void erf_LocalFeatureSet::writeNodes( const char* dirA ) "
          "const:\nentry %i is empty",
          i);
    }
    char name[32];
    // Two digits are a minimum: entry 3 gives /Node03.txt and entry 100 gives /Node100.txt. Even a
    // ten-digit index needs only 20 bytes with the terminator, so the buffer suffices.
    std::snprintf(name, sizeof(name), "/Node%02i.txt", i);
    entry->write((std::string(dirA) + name).c_str(), esm_IO_ASCII);
  }
}

esm_OutStream& erf_LocalFeatureSet::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 102, true);
  // Both labels are 16 characters long, padding included, so the values line up. readData reads
  // the fields by the same names and in the same order.
  esm_writeAligned(outA, "ref graph ref = ", refGraphRefE);
  return esm_writeAligned(outA, "local list =    ", localListE);
}

esm_InStream& erf_LocalFeatureSet::readData(esm_InStream& inA) {
  int32 version = ebs_version(inA, pid(), 102, true);
  if (version < 100) {
    inA.parseError("erf_LocalFeatureSet::read: version %i is older than 1.00",
                   version);
  }
  // Reference graphs are graphs of the graph module, which nothing else
  // here starts.
  egp_init();
  // Fields are collected here and assigned to this set last, so a stream that fails part way
  // leaves the old contents in place.
  erf_LocalFeatureSet fresh;
  if (version == 102) {
    esm_readField(inA, "ref graph ref", fresh.refGraphRefE);
    esm_readField(inA, "local list", fresh.localListE);
    *this = fresh;
    return inA;
  }
  // The older parallel layout.
  egp_SpatialGraph graph;
  // Here the parts of entry i are spread over parallel arrays at index i, and the graph is stored
  // directly instead of through a reference.
  ebs_ObjectArr features;
  ets_Float3DVecArr posArr, rngArr, stpArr;
  ebs_StringList tags;
  esm_readField(inA, "ref graph", graph);
  esm_readField(inA, "feature arr", features);
  esm_readField(inA, "pos arr", posArr);
  esm_readField(inA, "rng arr", rngArr);
  esm_readField(inA, "stp arr", stpArr);
  int32 n = features.size();
  if (version == 101) {
    // Only text streams carry the label, and it has to be consumed before the block itself is
    // read.
    if (inA.text()) inA.check("tag list =");
    tags.readBlock(inA);
  } else {
    // Version 1.00 has no tags; n empty ones let the loop below treat both old versions alike.
    tags.size(n);
  }
  // The loop below indexes these arrays up to n - 1, so shorter ones are refused first: 3 features
  // with 2 positions would reach posArr[2]. Longer arrays pass and their surplus is ignored.
  if (posArr.size() < n || rngArr.size() < n || stpArr.size() < n ||
      tags.size() < n) {
    inA.parseError(
        "erf_LocalFeatureSet::read: %i features but %i positions, %i ranges, "
        "%i steps and %i tags",
        n, posArr.size(), rngArr.size(), stpArr.size(), tags.size());
  }
  for (int32 i = 0; i < n; ++i) {
    auto* local = dynamic_cast<const erf_Feature*>(features[i].get());
    // The error call has to leave the function, since the pointer is dereferenced right after this
    // block.
    if (local == nullptr) {
      inA.parseError("erf_LocalFeatureSet::read: feature %i is no erf_Feature",
                     i);
    }
    fresh.add(*local, posArr[i], rngArr[i], stpArr[i], chars(tags[i]));
  }
  fresh.refGraphRefE = graph;
  *this = fresh;
  return inA;
}
