/*
 * Derives vector sizes and spatial graphs from an ordered sequence of cue infos, and supplies two
 * such sequences: a stored list, and a wrapper that doubles another model with mirror images. The
 * shared code reaches the cues through the virtual size, getCueInfo and vecSize, so it works for
 * both. List access goes through element and wrapper access through base, which turn a bad index,
 * an empty reference or a foreign class into an error carrying the signature passed in. Reading
 * fills a local object first, so a failed read leaves the target as it was.
 */
#include "Kernel/common/src/FeatureVector/CueModel.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// Appends one node and fills it through its index, which is the node count minus one after the
// append.
void addNode(egp_SpatialGraph& graphA, const ets_Float3DVec& positionA) {
  graphA.addNode();
  const int32 last = graphA.numberOfNodes() - 1;
  graphA.spatialNode(last).idE = -1;
  graphA.position(last) = positionA;
}

}  // namespace

int32 vfv_CueModel::vecSize() const {
  // Summed in 64 bits so that an excessive total is detected by the check below instead of
  // overflowing int32.
  int64 sum = 0;
  for (int32 i = 0; i < size(); ++i) sum += vecSize(i);
  if (sum > 0x7fffffff) {
    throw ert_RangeError("int32 vfv_CueModel::vecSize() const:\n%lld values are too many",
                         static_cast<long long>(sum));
  }
  return static_cast<int32>(sum);
}

egp_SpatialGraph vfv_CueModel::spatialGraph() const {
  egp_SpatialGraph graph;
  vfv_CueInfo info;
  for (int32 i = 0; i < size(); ++i) {
    // info is one buffer reused across the loop; getCueInfo overwrites it for each cue.
    getCueInfo(i, info);
    addNode(graph, info.positionE);
  }
  return graph;
}

egp_SpatialGraph vfv_CueModel::spatialGraph(float kMinA, float kMaxA) const {
  egp_SpatialGraph graph;
  vfv_CueInfo info;
  for (int32 i = 0; i < size(); ++i) {
    getCueInfo(i, info);
    // The upper bound is exclusive, so adjoining bands such as [0.5, 1) and [1, 2) share no cue.
    // Skipped cues leave no gap, so node indices no longer equal cue indices.
    if (kMinA <= info.kE && info.kE < kMaxA) addNode(graph, info.positionE);
  }
  return graph;
}

egp_SpatialGraph vfv_CueModel::symmetricSpatialGraph() const {
  egp_SpatialGraph graph;
  vfv_CueInfo info;
  for (int32 i = 0; i < size(); ++i) {
    getCueInfo(i, info);
    addNode(graph, info.positionE);
    // Cue i ends up at nodes 2i and 2i + 1. The mirror is at x = 0 even when the model is a
    // vfv_SymCueModel with another x center.
    addNode(graph, info.xMirrored().positionE);
  }
  return graph;
}

// ---- vfv_CueInfoList

vfv_CueInfoList& vfv_CueInfoList::operator=(const vfv_CueInfoList& listA) {
  if (this != &listA) listE = listA.listE;
  return *this;
}

// Returns a reference to the list's own element, so it must not be kept across a change of the
// list. The index is tested before the access, and an empty slot before the class.
const vfv_CueInfo& vfv_CueInfoList::element(int32 iA, const char* sigA) const {
  if (iA < 0 || iA >= listE.size()) {
    throw ert_RangeError("%s:\nindex %i is outside the list of %i cue infos", sigA,
                         iA, listE.size());
  }
  const ebs_Object* object = listE[iA].get();
  if (object == nullptr) {
    throw ert_Error("%s:\nelement %i of the list is empty", sigA, iA);
  }
  const auto* info = dynamic_cast<const vfv_CueInfo*>(object);
  if (info == nullptr) {
    vfv_CueInfo converted;
    // info is null on this path, so the return below relies on this assignment throwing.
    converted = *object;  // throws the conversion error naming both classes
  }
  return *info;
}

vfv_CueInfo vfv_CueInfoList::cueInfo(int32 indexA) const {
  return element(indexA, "vfv_CueInfo vfv_CueInfoList::cueInfo( int32 indexA ) const");
}

void vfv_CueInfoList::getCueInfo(int32 indexA, vfv_CueInfo& infoA) const {
  infoA = element(indexA,
                  "void vfv_CueInfoList::getCueInfo( int32 indexA, vfv_CueInfo& "
                  "infoA ) const");
}

int32 vfv_CueInfoList::vecSize(int32 indexA) const {
  return element(indexA, "int32 vfv_CueInfoList::vecSize( int32 indexA ) const")
      .vecSize();
}

float vfv_CueInfoList::averageScore() const {
  // Avoids dividing 0 by 0.
  if (listE.size() == 0) return 0.0f;
  float sum = 0.0f;
  for (int32 i = 0; i < listE.size(); ++i) {
    sum += element(i, "float vfv_CueInfoList::averageScore() const").scoreE;
  }
  return sum / static_cast<float>(listE.size());
}

void vfv_CueInfoList::sortByScore(ebs_SortDir dirA) {
  ebs_FloatArr scores;
  for (int32 i = 0; i < listE.size(); ++i) {
    // Scores are collected in list order before anything moves, so index i in the sorted result
    // refers to element i, and a foreign element throws with the list still in its old order.
    scores.add(element(i, "void vfv_CueInfoList::sortByScore( ebs_SortDir dirA )").scoreE);
  }
  listE.reorder(scores.indexArrSorted(dirA));
}

esm_OutStream& vfv_CueInfoList::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "list = ", listE);
  return outA;
}

esm_InStream& vfv_CueInfoList::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  ebs_ObjectList list;
  esm_readField(inA, "list", list);
  listE = list;
  return inA;
}

// ---- vfv_SymCueModel

vfv_SymCueModel& vfv_SymCueModel::operator=(const vfv_SymCueModel& modelA) {
  if (this == &modelA) return *this;
  baseModelE = modelA.baseModelE;
  xCenterE = modelA.xCenterE;
  return *this;
}

const vfv_CueModel& vfv_SymCueModel::base(const char* sigA) const {
  // A cast of a null pointer yields null, so an empty reference and an object of another class
  // share the branch below; the message tells them apart.
  const auto* model = dynamic_cast<const vfv_CueModel*>(baseModelE.get());
  if (model == nullptr) {
    throw ert_Error("%s:\nthe base model is %s, not a vfv_CueModel", sigA,
                    baseModelE.empty() ? "empty" : baseModelE.get()->pid().nameE);
  }
  return *model;
}

void vfv_SymCueModel::checkIndex(int32 indexA, const char* sigA) const {
  // size() looks up the base model itself, so a missing base is reported here under the signature
  // of size(), not under sigA.
  const int32 n = size();
  if (indexA < 0 || indexA >= n) {
    throw ert_RangeError("%s:\nindex %i is outside the model of %i cue infos", sigA,
                         indexA, n);
  }
}

int32 vfv_SymCueModel::size() const {
  // Doubled in 64 bits: a base of 1073741823 cues still fits as 2147483646, one more throws.
  const int64 n = 2 * static_cast<int64>(base("int32 vfv_SymCueModel::size() const").size());
  if (n > 0x7fffffff) {
    throw ert_RangeError("int32 vfv_SymCueModel::size() const:\n%lld cue infos are too many",
                         static_cast<long long>(n));
  }
  return static_cast<int32>(n);
}

vfv_CueInfo vfv_SymCueModel::cueInfo(int32 indexA) const {
  vfv_CueInfo info;
  getCueInfo(indexA, info);
  return info;
}

void vfv_SymCueModel::getCueInfo(int32 indexA, vfv_CueInfo& infoA) const {
  static const char kSig[] =
      "void vfv_SymCueModel::getCueInfo( int32 indexA, vfv_CueInfo& infoA ) const";
  checkIndex(indexA, kSig);
  // Index 5 takes base cue 2 and, being odd, is then mirrored in place. checkIndex has already
  // excluded negative values, so the shift is a plain halving.
  base(kSig).getCueInfo(indexA >> 1, infoA);
  if (indexA & 1) infoA.xMirror(xCenterE);
}

int32 vfv_SymCueModel::vecSize(int32 indexA) const {
  static const char kSig[] = "int32 vfv_SymCueModel::vecSize( int32 indexA ) const";
  checkIndex(indexA, kSig);
  // Mirroring flips the sign of spin but not the number of values, so both cues of a pair have the
  // base cue's size.
  return base(kSig).vecSize(indexA >> 1);
}

int32 vfv_SymCueModel::vecSize() const {
  const int64 n = 2 * static_cast<int64>(base("int32 vfv_SymCueModel::vecSize() const").vecSize());
  if (n > 0x7fffffff) {
    throw ert_RangeError("int32 vfv_SymCueModel::vecSize() const:\n%lld values are too many",
                         static_cast<long long>(n));
  }
  return static_cast<int32>(n);
}

esm_OutStream& vfv_SymCueModel::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "base model = ", baseModelE);
  esm_writeAligned(outA, "x center = ", xCenterE);
  return outA;
}

esm_InStream& vfv_SymCueModel::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vfv_SymCueModel read;
  esm_readField(inA, "base model", read.baseModelE);
  // Both fields are read before the assignment below, so a failure at the second cannot leave a
  // new base model with the old center.
  esm_readField(inA, "x center", read.xCenterE);
  *this = read;
  return inA;
}
