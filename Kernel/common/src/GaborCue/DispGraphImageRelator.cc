/*
 * Computes the similarity and per-node displacements between a bunch graph and a jet image. disp()
 * has two routes: for the assigned graph and image it calls nodeDisp() node by node, which first
 * looks in that node's cache slots; for other objects it fetches bunch and jet itself and stores
 * nothing. Both routes end in imageJet() and compare(), so level band and search fraction act
 * alike in them. Cached results hold only for the parameters, graph and image they were computed
 * with. Both assign() methods, operator= and readData() therefore call resetCache(), and code that
 * sets a public parameter directly on an assigned relator has to call it too.
 */
#include "Kernel/common/src/GaborCue/DispGraphImageRelator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// Tests the class id before casting and throws for a graph of another class, so the caller gets a
// reference it can use without a null test.
const egc_APhBunchGraph& bunchGraph(const evc_CueGraph& graphA) {
  const auto* graph = graphA.is(egc_APH_BUNCH_GRAPH_ID)
                          ? dynamic_cast<const egc_APhBunchGraph*>(&graphA)
                          : nullptr;
  if (graph == nullptr) {
    throw ert_Error(
        "float egc_DispGraphImageRelator::disp( ... ) const: graph '%s' is no "
        "bunch graph",
        graphA.pid().nameE);
  }
  return *graph;
}

// A graph without a cue collection counts as one of 0 nodes, so a null collection and an index
// outside 0 .. size - 1 end in the same range error, before cues->cue(iA) is reached.
const egc_APhBunchCue& nodeBunch(const evc_CueGraph& graphA, int32 iA) {
  const evc_CueCollection* cues = graphA.cueCollection();
  if (cues == nullptr || iA < 0 || iA >= cues->size()) {
    throw ert_RangeError(
        "float egc_DispGraphImageRelator::nodeDisp( int32 iA, ... ) const: "
        "node %i of a graph of %i nodes",
        iA, cues != nullptr ? cues->size() : 0);
  }
  const evc_Cue& cue = cues->cue(iA);
  const auto* bunch = cue.is(egc_APH_BUNCH_CUE_ID)
                          ? dynamic_cast<const egc_APhBunchCue*>(&cue)
                          : nullptr;
  if (bunch == nullptr) {
    throw ert_Error(
        "float egc_DispGraphImageRelator::nodeDisp( int32 iA, ... ) const: "
        "node cue '%s' is no bunch",
        cue.pid().nameE);
  }
  return *bunch;
}

}  // namespace

// Takes over the parameters but not relatorA's assigned graph and image. The reset comes last
// because resetCache() reads the new cachedPositionsE, and results found under the old parameters
// must not be served again.
egc_DispGraphImageRelator& egc_DispGraphImageRelator::operator=(
    const egc_DispGraphImageRelator& relatorA) {
  if (this == &relatorA) return *this;
  fastDispFractionE = relatorA.fastDispFractionE;
  ignoreHighLevelsE = relatorA.ignoreHighLevelsE;
  ignoreLowLevelsE = relatorA.ignoreLowLevelsE;
  cachedPositionsE = relatorA.cachedPositionsE;
  resetCache();
  return *this;
}

// The base comparison has to come first: the static_cast relies on it having turned away objects
// of another class. Assigned graph, image and cache contents play no part in equality.
bool egc_DispGraphImageRelator::operator==(const ebs_Object& objectA) const {
  if (!ebs_Object::operator==(objectA)) return false;
  const auto& other = static_cast<const egc_DispGraphImageRelator&>(objectA);
  return fastDispFractionE == other.fastDispFractionE &&
         ignoreHighLevelsE == other.ignoreHighLevelsE &&
         ignoreLowLevelsE == other.ignoreLowLevelsE &&
         cachedPositionsE == other.cachedPositionsE;
}

bool egc_DispGraphImageRelator::cue1(const ebs_ClassId& classIdA) const {
  return classIdA.is(egc_APH_BUNCH_GRAPH_ID);
}

const egc_APhCue& egc_DispGraphImageRelator::imageJet(
    const evc_CueImage& imageA, const ets_Float2DVec& posA,
    const egc_GaborParam& paramA) const {
  const evc_Cue* cue = nullptr;
  // With a band active, a spatial jet image is asked for kernels begin .. end - 1 alone. Other
  // image classes leave cue null and deliver their whole jet below, which compare() then restricts
  // to the same band. With 3 levels of 4 kernels and one high level ignored, begin is 4 and end -
  // begin is 8.
  if (bandActive()) {
    const int32 begin = paramA.highLevelBeginIndex(ignoreHighLevelsE);
    const int32 end = paramA.lowLevelEndIndex(ignoreLowLevelsE);
    if (const auto* spatial = dynamic_cast<const egc_APhSpcCueImg*>(&imageA)) {
      cue = &spatial->cue(posA.xE, posA.yE, begin, end - begin);
    }
  }
  if (cue == nullptr) cue = &imageA.cue(posA.xE, posA.yE);
  const auto* jet = cue->is(egc_APH_CUE_ID)
                        ? dynamic_cast<const egc_APhCue*>(cue)
                        : nullptr;
  if (jet == nullptr) {
    throw ert_Error(
        "float egc_DispGraphImageRelator::disp( ... ) const: the image's cue "
        "'%s' is no magnitude-and-phase jet",
        cue->pid().nameE);
  }
  return *jet;
}

// Picks one of four bunch searches, from band or whole jet and exhaustive or fast. The band is
// derived from paramA exactly as in imageJet(), and the two must stay in step, since a jet from a
// spatial image was requested for that band. The fast searches share workValuesE and workIndicesE
// as scratch space, which each such call may overwrite.
float egc_DispGraphImageRelator::compare(const egc_APhBunchCue& bunchA,
                                         const egc_APhCue& jetA,
                                         const egc_GaborParam& paramA,
                                         ets_Float2DVec& dispA) const {
  // Exactly 1 is the exhaustive search; anything else (NaN too) the fast.
  const bool exhaustive = fastDispFractionE == 1.0f;
  if (!bandActive()) {
    return exhaustive ? bunchA.disp(jetA, dispA)
                      : bunchA.fastDisp(jetA, fastDispFractionE, dispA,
                                        workValuesE, workIndicesE);
  }
  const int32 begin = paramA.highLevelBeginIndex(ignoreHighLevelsE);
  const int32 count = paramA.lowLevelEndIndex(ignoreLowLevelsE) - begin;
  return exhaustive
             ? bunchA.focusDisp(jetA, begin, count, dispA)
             : bunchA.fastFocusDisp(jetA, fastDispFractionE, begin, count,
                                    dispA, workValuesE, workIndicesE);
}

// Keeps the per-node results in the members behind resultDisps() and resultSims(), so they
// describe the latest sim() call and the next one replaces them.
float egc_DispGraphImageRelator::sim(const evc_CueGraph& graphA,
                                     const ege_Cluster2D& positionsA,
                                     const evc_CueImage& imageA) const {
  return disp(graphA, positionsA, imageA, resultDispsE, resultSimsE);
}

float egc_DispGraphImageRelator::disp(const evc_CueGraph& graphA,
                                      const ege_Cluster2D& positionsA,
                                      const evc_CueImage& imageA,
                                      ets_Float2DVecArr& dispsA,
                                      ebs_FloatArr& simsA) const {
  const int32 n = positionsA.size();
  const evc_CueCollection* cues = graphA.cueCollection();
  // Checked before the output arrays are resized, so a rejected call leaves them as they were.
  // Fewer positions than nodes are accepted; the first n nodes are then compared.
  if (n > 0 && (cues == nullptr || cues->size() < n)) {
    throw ert_RangeError(
        "float egc_DispGraphImageRelator::disp( const evc_CueGraph& graphA, "
        "const ege_Cluster2D& clusterA, const evc_CueImage& imageA, "
        "ets_Float2DVecArr& dispArrA, ebs_FloatArr& simArrA ) const: %i "
        "positions for a graph of %i nodes",
        n, cues != nullptr ? cues->size() : 0);
  }
  dispsA.size(n, false);
  simsA.size(n, false);
  float sum = 0.0f;
  // Identity of the objects decides here, not equality: a graph with the same contents at another
  // address must not use the cache, whose entries belong to the assigned pair.
  if (!graphE.isNull() && !imageE.isNull() && &graphA == graphE.ptr() &&
      &imageA == imageE.ptr()) {
    for (int32 i = 0; i < n; ++i) {
      simsA.arrPtrE[i] = nodeDisp(i, positionsA.arrPtrE[i], dispsA.arrPtrE[i]);
      sum += simsA.arrPtrE[i];
    }
  } else if (n > 0) {
    const egc_GaborParam& param = bunchGraph(graphA).gaborParam();
    for (int32 i = 0; i < n; ++i) {
      const egc_APhBunchCue& bunch = nodeBunch(graphA, i);
      const egc_APhCue& jet = imageJet(imageA, positionsA.arrPtrE[i], param);
      simsA.arrPtrE[i] = compare(bunch, jet, param, dispsA.arrPtrE[i]);
      sum += simsA.arrPtrE[i];
    }
  }
  // The mean over the positions given; with no positions the sum is still 0 and is returned
  // without dividing by zero.
  return n >= 1 ? sum / static_cast<float>(n) : sum;
}

// The class test precedes the base assignment, so a rejected graph leaves the previous graph and
// its cache in use. A null pointer passes the test and goes to the base class.
void egc_DispGraphImageRelator::assign(const evc_CueGraphPtr& graphA) const {
  if (!graphA.isNull() && !graphA->is(egc_APH_BUNCH_GRAPH_ID)) {
    throw ert_Error(
        "void egc_DispGraphImageRelator::assign( const evc_CueGraphPtr& "
        "cueGraphPtrA ) const: cannot assign graph '%s' to '%s' for",
        graphA->pid().nameE, pid().nameE);
  }
  evc_GraphImageRelator::assign(graphA);
  resetCache();
}

void egc_DispGraphImageRelator::assign(const evc_CueImagePtr& imageA) const {
  evc_GraphImageRelator::assign(imageA);
  resetCache();
}

float egc_DispGraphImageRelator::nodeSim(int32 iA,
                                         const ets_Float2DVec& posA) const {
  ets_Float2DVec dispA;
  return nodeDisp(iA, posA, dispA);
}

// Looks for posA in the node's slots and on a miss computes and stores the result. With
// cachedPositionsE below 1 the cache is neither read nor written, and the index is checked by
// nodeBunch() alone.
float egc_DispGraphImageRelator::nodeDisp(int32 iA, const ets_Float2DVec& posA,
                                          ets_Float2DVec& dispA) const {
  const bool caching = cachedPositionsE >= 1;
  if (caching && (iA < 0 || iA >= lastSlotE.size())) {
    throw ert_RangeError(
        "float egc_DispGraphImageRelator::nodeDisp( int32 iA, const "
        "ets_Float2DVec& posA, ets_Float2DVec& dispA ) const: node %i, the "
        "cache holds %i",
        iA, lastSlotE.size());
  }
  // Slots 0 .. last are filled; last is -1 for a fresh node, so the loop is skipped. Positions
  // match by the vector's own ==, which lets nearly equal ones share an entry.
  if (caching) {
    const int32 last = lastSlotE.arrPtrE[iA];
    for (int32 k = 0; k <= last; ++k) {
      if (cachePosE[iA].arrPtrE[k] == posA) {
        dispA = cacheDispE[iA].arrPtrE[k];
        return cacheSimE[iA].arrPtrE[k];
      }
    }
  }
  const egc_APhBunchCue& bunch = nodeBunch(assignedGraph(), iA);
  const egc_GaborParam& param = bunch.gaborParam();
  const egc_APhCue& jet = imageJet(assignedImage(), posA, param);
  ets_Float2DVec found;
  const float s = compare(bunch, jet, param, found);
  if (caching) {
    // Slots fill in order, and once the last is reached it is overwritten again and again. With 3
    // cached positions, visits to A, B, C, D go to slots 0, 1, 2, 2: A and B stay, D replaces C.
    int32 slot = lastSlotE.arrPtrE[iA] + 1;
    if (slot > cachedPositionsE - 1) slot = cachedPositionsE - 1;
    // Growing by one slot has to preserve the earlier ones, which the search above still reads.
    if (cachePosE[iA].size() <= slot) {
      cachePosE[iA].size(slot + 1, true);
      cacheDispE[iA].size(slot + 1, true);
      cacheSimE[iA].size(slot + 1, true);
    }
    cachePosE[iA].arrPtrE[slot] = posA;
    cacheDispE[iA].arrPtrE[slot] = found;
    cacheSimE[iA].arrPtrE[slot] = s;
    lastSlotE.arrPtrE[iA] = slot;
  }
  // Written only after the comparison and the cache update, so dispA is untouched if one of them
  // throws.
  dispA = found;
  return s;
}

// Sizes the per-node arrays by the graph's cluster and marks the nodes empty. It returns early
// until both graph and image are assigned, so either order of the two assign() calls works: the
// second one sets up the cache.
void egc_DispGraphImageRelator::resetCache() const {
  if (cachedPositionsE < 1 || graphE.isNull() || imageE.isNull()) return;
  const ege_Cluster3D* points = graphE->cluster();
  const int32 m = points != nullptr ? points->size() : 0;
  // Each node's slots grow as they fill, up to cached positions.
  cachePosE.size(m, false);
  cacheDispE.size(m, false);
  cacheSimE.size(m, false);
  for (int32 i = 0; i < m; ++i) {
    cachePosE[i].size(0, false);
    cacheDispE[i].size(0, false);
    cacheSimE[i].size(0, false);
  }
  // These marks are what empties the cache, and the array's size is the node count that nodeDisp()
  // checks its index against.
  lastSlotE.size(m, false);
  lastSlotE.init(-1);
}

esm_OutStream& egc_DispGraphImageRelator::writeData(esm_OutStream& outA) const {
  evc_GraphImageRelator::writeData(outA);
  ebs_version(outA, pid(), 100, false);
  esm_writeField(outA, "fast disp fraction", fastDispFractionE);
  esm_writeField(outA, "ignore high levels", ignoreHighLevelsE);
  esm_writeAligned(outA, "ignore low levels =  ", ignoreLowLevelsE);
  esm_writeAligned(outA, "cached positions =   ", cachedPositionsE);
  return outA;
}

// Reads the fields in the order writeData() writes them. They go into locals first, so if a field
// read throws, the four parameters keep their old values.
esm_InStream& egc_DispGraphImageRelator::readData(esm_InStream& inA) {
  evc_GraphImageRelator::readData(inA);
  ebs_version(inA, pid(), 100, false);
  float fraction = 1.0f;
  int32 high = 0, low = 0, cached = 1;
  esm_readField(inA, "fast disp fraction", fraction);
  esm_readField(inA, "ignore high levels", high);
  esm_readField(inA, "ignore low levels", low);
  esm_readField(inA, "cached positions", cached);
  fastDispFractionE = fraction;
  ignoreHighLevelsE = high;
  ignoreLowLevelsE = low;
  cachedPositionsE = cached;
  resetCache();
  return inA;
}
