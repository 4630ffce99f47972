/*
 * Compares a cue graph with a cue image node by node, and can search around each node for a better
 * match. The base relator measures similarity or displacement at given positions, either for a
 * graph and image passed in or for the assigned pair. The scanning relator replaces the
 * displacement step with a window search, and its assign calls end in reset(), which decides
 * whether the cache can be used. With the cache on, the displacement calls for the assigned pair
 * go to cachedDisp, which shifts the similarities of the previous window and computes just the
 * cells that are new. Settings changed after an assign reach the cached search only through
 * another reset().
 */
#include "Kernel/common/src/VisualCue/GraphImageRelator.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/CueCollection.h"

namespace {

// Larger window caches are not kept (the search then runs uncached).
const int64 kMaxCacheFloats = int64(1) << 24;

// How many whole cells a window moved: the difference of the two origins,
// rounded. Rounding each origin on its own (ties to even) would count a
// one-pixel move between half-pixel origins as 0 or 2 cells and reuse the
// wrong cached values.
int32 cellShift(float toA, float fromA) {
  // Origins 10.5 and 11.5 differ by 1, but rounded separately they become 10 and 12, a shift of 2.
  double r = std::nearbyint(static_cast<double>(toA) - fromA);
  // A NaN difference becomes a shift far beyond any window, so no cached cell is reused. The
  // limits below keep the cast in range and leave room to add a cell index without overflow.
  if (!(r == r)) return 1000000000;
  if (r > 1e9) r = 1e9;
  if (r < -1e9) r = -1e9;
  return static_cast<int32>(r);
}

// A positive width needs a positive step, or the window never ends.
bool soundScan(float widthA, float stepA) { return !(widthA > 0) || stepA > 0; }

}  // namespace

// ------------------------------------------------------------ base

bool evc_GraphImageRelator::cue1(const ebs_ClassId& classIdA) const {
  return classIdA.is(evc_CUE_GRAPH_ID);
}

bool evc_GraphImageRelator::cue2(const ebs_ClassId& classIdA) const {
  return classIdA.is(evc_CUE_IMAGE_ID);
}

const evc_Cue& evc_GraphImageRelator::nodeCue(const evc_CueGraph& graphA,
                                              int32 iA) {
  const evc_CueCollection* cues = graphA.cueCollection();
  if (cues == nullptr) {
    throw ert_Error(
        "const evc_Cue& evc_GraphImageRelator::nodeCue( const evc_CueGraph& "
        "graphA, int32 iA ): the graph holds no cues");
  }
  return cues->cue(iA);
}

const evc_CueGraph& evc_GraphImageRelator::assignedGraph() const {
  if (graphE.isNull()) {
    throw ert_Error("evc_GraphImageRelator: no cue graph assigned");
  }
  return *graphE;
}

const evc_CueImage& evc_GraphImageRelator::assignedImage() const {
  if (imageE.isNull()) {
    throw ert_Error("evc_GraphImageRelator: no cue image assigned");
  }
  return *imageE;
}

float evc_GraphImageRelator::sim(const evc_Cue& graphA,
                                 const evc_Cue& imageA) const {
  const auto* graph = graphA.is(evc_CUE_GRAPH_ID)
                          ? dynamic_cast<const evc_CueGraph*>(&graphA)
                          : nullptr;
  const auto* image = imageA.is(evc_CUE_IMAGE_ID)
                          ? dynamic_cast<const evc_CueImage*>(&imageA)
                          : nullptr;
  if (graph == nullptr || image == nullptr) {
    throw ert_Error(
        "float evc_GraphImageRelator::sim( const evc_Cue& cue1A, const "
        "evc_Cue& cue2A ) const: '%s' and '%s' are no cue graph and cue image",
        graphA.pid().nameE, imageA.pid().nameE);
  }
  // A graph without a cluster leaves the positions empty instead of throwing.
  ege_Cluster2D positions;
  if (const ege_Cluster3D* points = graph->cluster()) positions = *points;
  return sim(*graph, positions, *image);
}

float evc_GraphImageRelator::sim(const evc_CueGraph& graphA,
                                 const ege_Cluster2D& positionsA,
                                 const evc_CueImage& imageA) const {
  const evc_CueCollection* cues = graphA.cueCollection();
  if (cues == nullptr) {
    throw ert_Error(
        "float evc_GraphImageRelator::sim( const evc_CueGraph& graphA, const "
        "ege_Cluster2D& positionsA, const evc_CueImage& imageA ) const: the "
        "graph holds no cues");
  }
  // The similarities go into a member that the next call overwrites, so nodeSims() shows the
  // latest sim() call and concurrent calls on one relator would clash. The displacement methods
  // fill the caller's array instead and leave this one alone.
  imageA.simArr(*cues, positionsA, nodeSimArrE);
  if (const evc_Integrator* integrator = graphA.integrator()) {
    return integrator->sim(nodeSimArrE);
  }
  return nodeSimArrE.mean();
}

float evc_GraphImageRelator::disp(const evc_CueGraph& graphA,
                                  const ege_Cluster2D& positionsA,
                                  const evc_CueImage& imageA,
                                  ets_Float2DVecArr& dispsA,
                                  ebs_FloatArr& simsA) const {
  // The positions set the count, not the graph: fewer positions than nodes handle just the first
  // nodes, while more make nodeCue throw.
  const int32 n = positionsA.size();
  dispsA.size(n, false);
  simsA.size(n, false);
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    const ets_Float2DVec& p = positionsA.arrPtrE[i];
    simsA.arrPtrE[i] =
        nodeCue(graphA, i).disp(imageA.cue(p.xE, p.yE), dispsA.arrPtrE[i]);
    sum += simsA.arrPtrE[i];
  }
  // Avoids dividing 0 by 0 when there are no positions.
  return n > 0 ? sum / static_cast<float>(n) : 0.0f;
}

void evc_GraphImageRelator::assign(const evc_CueGraphPtr& graphA) const {
  graphE = graphA;
}

void evc_GraphImageRelator::assign(const evc_CueImagePtr& imageA) const {
  imageE = imageA;
}

float evc_GraphImageRelator::sim(const ege_Cluster2D& positionsA) const {
  return sim(assignedGraph(), positionsA, assignedImage());
}

float evc_GraphImageRelator::disp(const ege_Cluster2D& positionsA,
                                  ets_Float2DVecArr& dispsA,
                                  ebs_FloatArr& simsA) const {
  return disp(assignedGraph(), positionsA, assignedImage(), dispsA, simsA);
}

float evc_GraphImageRelator::disp(ets_Float2DVecArr& dispsA,
                                  ebs_FloatArr& simsA) const {
  ege_Cluster2D positions;
  if (const ege_Cluster3D* points = assignedGraph().cluster()) {
    positions = *points;
  }
  // A virtual call, so in the scanning relator the graph's own positions also go through the
  // window search or its cache.
  return disp(positions, dispsA, simsA);
}

float evc_GraphImageRelator::nodeSim(int32 iA,
                                     const ets_Float2DVec& posA) const {
  const evc_Cue& image = assignedImage().cue(posA.xE, posA.yE);
  return nodeCue(assignedGraph(), iA).sim(image);
}

float evc_GraphImageRelator::nodeDisp(int32 iA, const ets_Float2DVec& posA,
                                      ets_Float2DVec& dispA) const {
  const evc_Cue& image = assignedImage().cue(posA.xE, posA.yE);
  return nodeCue(assignedGraph(), iA).disp(image, dispA);
}

esm_OutStream& evc_GraphImageRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, ebs_classOf<evc_GRAPH_IMAGE_RELATOR_ID>(), 100, false);
  return outA;
}

esm_InStream& evc_GraphImageRelator::readData(esm_InStream& inA) {
  ebs_version(inA, ebs_classOf<evc_GRAPH_IMAGE_RELATOR_ID>(), 100, false);
  return inA;
}

// ------------------------------------------------------------ scanning

evc_ScanDispGraphImageRelator& evc_ScanDispGraphImageRelator::operator=(
    const evc_ScanDispGraphImageRelator& relatorA) {
  if (this == &relatorA) return *this;
  // Checked before any member changes, so a refused source leaves the settings as they were. A
  // width that is zero, negative or NaN passes, because then no window is searched.
  if (!soundScan(relatorA.scanWidthE, relatorA.scanStepE)) {
    throw ert_Error(
        "evc_ScanDispGraphImageRelator& evc_ScanDispGraphImageRelator::"
        "operator=( const evc_ScanDispGraphImageRelator& relatorA ): scan "
        "width %g needs a positive scan step, not %g",
        relatorA.scanWidthE, relatorA.scanStepE);
  }
  // The assigned graph and image are not copied. An active cache keeps the width it was built
  // with, so call reset() on this relator for new settings to reach the cached search.
  scanWidthE = relatorA.scanWidthE;
  scanStepE = relatorA.scanStepE;
  useCacheE = relatorA.useCacheE;
  return *this;
}

float evc_ScanDispGraphImageRelator::nodeDisp(const evc_CueGraph& graphA,
                                              int32 iA,
                                              const ets_Float2DVec& posA,
                                              const evc_CueImage& imageA,
                                              ets_Float2DVec& dispA) const {
  const evc_Cue& c = nodeCue(graphA, iA);
  ets_Float2DVec best = posA;
  // The start position is scored before the window, so it counts even when no window cell falls on
  // it. With no positive width it is the whole search and the displacement is 0; the cue's own
  // displacement estimate is not used.
  float sBest = c.sim(imageA.cue(posA.xE, posA.yE));
  const float w = scanWidthE;
  const float step = scanStepE;
  if (w > 0) {
    // The window includes its lower edge and excludes its upper one: width 4, step 1 around x = 10
    // visits 8, 9, 10 and 11, which makes 16 cells in two dimensions.
    const double h = static_cast<double>(w) * 0.5;
    const float xMin = static_cast<float>(posA.xE - h);
    const float xMax = static_cast<float>(posA.xE + h);
    const float yMin = static_cast<float>(posA.yE - h);
    const float yMax = static_cast<float>(posA.yE + h);
    // A step that cannot move past the window's start would never end it.
    if (!(step > 0) || !(xMin + step > xMin) || !(yMin + step > yMin)) {
      // Near x = 1e8 neighbouring floats are 8 apart, so a step of 1 rounds back to xMin and ends
      // here. A NaN position ends here too, as its comparisons are false.
      throw ert_Error(
          "float evc_ScanDispGraphImageRelator::nodeDisp( ... ) const: scan "
          "step %g does not advance a window of width %g at (%g, %g)",
          step, w, posA.xE, posA.yE);
    }
    for (float y = yMin; y < yMax; y += step) {
      for (float x = xMin; x < xMax; x += step) {
        const float s = c.sim(imageA.cue(x, y));
        if (s > sBest) {
          sBest = s;
          best = ets_Float2DVec(x, y);
        }
      }
    }
  }
  // The displacement is relative to posA and is zero when no cell beat the start position.
  dispA = best - posA;
  return sBest;
}

float evc_ScanDispGraphImageRelator::nodeDisp(int32 iA,
                                              const ets_Float2DVec& posA,
                                              ets_Float2DVec& dispA) const {
  return nodeDisp(assignedGraph(), iA, posA, assignedImage(), dispA);
}

float evc_ScanDispGraphImageRelator::disp(const evc_CueGraph& graphA,
                                          const ege_Cluster2D& positionsA,
                                          const evc_CueImage& imageA,
                                          ets_Float2DVecArr& dispsA,
                                          ebs_FloatArr& simsA) const {
  const int32 n = positionsA.size();
  dispsA.size(n, false);
  simsA.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    // Goes straight to the search that takes the graph and image, so the assigned pair and the
    // cache play no part.
    simsA.arrPtrE[i] =
        nodeDisp(graphA, i, positionsA.arrPtrE[i], imageA, dispsA.arrPtrE[i]);
  }
  return simsA.mean();
}

void evc_ScanDispGraphImageRelator::assign(const evc_CueGraphPtr& graphA) const {
  // The pointer must be stored first, because reset() reads it. Cached similarities belong to one
  // graph and one image, so a new one of either must drop them; changing the assigned objects in
  // place needs a reset() by the caller for the same reason.
  evc_GraphImageRelator::assign(graphA);
  reset();
}

void evc_ScanDispGraphImageRelator::assign(const evc_CueImagePtr& imageA) const {
  // Graph and image may be assigned in either order: the cache stays off until both are set.
  evc_GraphImageRelator::assign(imageA);
  reset();
}

void evc_ScanDispGraphImageRelator::reset() const {
  const float w = scanWidthE;
  // Cells of consecutive windows coincide only for whole-pixel windows.
  if (!useCacheE || graphE.isNull() || imageE.isNull() || scanStepE != 1.0f ||
      imageE->subPixelPrecision() || !(w > 0) || w != std::floor(w) ||
      w > 4096.0f) {
    // The null tests in the condition come before the image is asked for its precision. The width
    // limit of 4096 keeps one block at no more than 2^24 cells, so the cell arithmetic below fits
    // its types.
    cacheActiveE = false;
    return;
  }
  const ege_Cluster3D* points = graphE->cluster();
  const int32 n = points != nullptr ? points->size() : 0;
  const int32 cells = static_cast<int32>(w);
  // One block of similarities per node plus one scratch block: 48 nodes with width 16 need 49 *
  // 256 = 12544 floats. The product is formed in 64 bits so that a large graph is refused rather
  // than wrapped.
  const int64 floats = (static_cast<int64>(n) + 1) * cells * cells;
  if (floats > kMaxCacheFloats) {
    cacheActiveE = false;
    return;
  }
  cacheOriginE.size(n);
  cacheBestE.size(n, false);
  // A best similarity of 0 marks a node with nothing cached, which is why the grid and the origins
  // need no starting values. A node whose true best is 0 is simply searched again on every call.
  cacheBestE.init(0.0f);
  cacheDispE.size(n);
  cacheGridE.size(static_cast<int32>(floats), false);
  cacheCellsE = cells;
  cacheNodesE = n;
  cacheWidthE = w;
  cacheActiveE = true;
}

float evc_ScanDispGraphImageRelator::disp(const ege_Cluster2D& positionsA,
                                          ets_Float2DVecArr& dispsA,
                                          ebs_FloatArr& simsA) const {
  if (cacheActiveE) return cachedDisp(positionsA, dispsA, simsA);
  return disp(assignedGraph(), positionsA, assignedImage(), dispsA, simsA);
}

float evc_ScanDispGraphImageRelator::cachedDisp(const ege_Cluster2D& positionsA,
                                                ets_Float2DVecArr& dispsA,
                                                ebs_FloatArr& simsA) const {
  const evc_CueGraph& graph = assignedGraph();
  const evc_CueImage& image = assignedImage();
  const int32 n = positionsA.size();
  // Fewer positions than cached nodes are fine, as the remaining blocks are left alone. More would
  // index past the per-node arrays.
  if (n > cacheNodesE) {
    throw ert_RangeError(
        "float evc_ScanDispGraphImageRelator::disp( const ege_Cluster2D& "
        "positionsA, ets_Float2DVecArr& dispsA, ebs_FloatArr& simsA ) const: "
        "%i positions for a cache of %i nodes",
        n, cacheNodesE);
  }
  const int32 cells = cacheCellsE;
  const int32 block = cells * cells;
  // The scratch block sits behind the blocks of all cached nodes.
  float* scratch = cacheGridE.arrPtrE + static_cast<int64>(cacheNodesE) * block;
  dispsA.size(n, false);
  simsA.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    const ets_Float2DVec& p = positionsA.arrPtrE[i];
    // Uses the width from the last reset, not the current setting, so that window and block size
    // agree.
    const float x0 = static_cast<float>(p.xE - cacheWidthE * 0.5);
    const float y0 = static_cast<float>(p.yE - cacheWidthE * 0.5);
    const ets_Float2DVec& origin = cacheOriginE.arrPtrE[i];
    // New cell k covers what was cell k + dx. If a window of width 8 moves right by 2, cells 0 to
    // 5 take the old cells 2 to 7, and columns 6 and 7 are computed.
    const int32 dx = cellShift(x0, origin.xE);
    const int32 dy = cellShift(y0, origin.yE);
    const float cachedBest = cacheBestE.arrPtrE[i];
    float* nodeBlock = cacheGridE.arrPtrE + static_cast<int64>(i) * block;
    // A window that moved by less than half a cell reuses its stored result whole. The origin
    // changes only on a refill, so small moves add up: 0.3 and then another 0.3 make 0.6, which
    // rounds to 1 and refills.
    if (!(cachedBest != 0.0f && dx == 0 && dy == 0)) {
      const evc_Cue& c = nodeCue(graph, i);
      ets_Float2DVec best = p;
      // The start position is scored afresh on each refill, since it need not coincide with a
      // cached cell.
      float sBest = c.sim(image.cue(p.xE, p.yE));
      for (int32 m = 0; m < cells; ++m) {
        for (int32 k = 0; k < cells; ++k) {
          const bool kept = cachedBest != 0.0f && k + dx >= 0 &&
                            k + dx < cells && m + dy >= 0 && m + dy < cells;
          const float x = x0 + static_cast<float>(k);
          const float y = y0 + static_cast<float>(m);
          // Indices are row-major, with both the row and the column shifted into the old window.
          const float s = kept ? nodeBlock[(m + dy) * cells + (k + dx)]
                               : c.sim(image.cue(x, y));
          // Written to scratch because old cells are still being read: with dx = -1, new cell 1
          // needs old cell 0, which an in-place update would already have replaced.
          scratch[m * cells + k] = s;
          // The same row order and strict comparison as in nodeDisp, so ties resolve the same way.
          if (s > sBest) {
            sBest = s;
            best = ets_Float2DVec(x, y);
          }
        }
      }
      // Displacement, best value, origin and block describe one window and must be updated
      // together, or the next call would shift the cells by the wrong amount.
      cacheDispE.arrPtrE[i] = best - p;
      cacheBestE.arrPtrE[i] = sBest;
      cacheOriginE.arrPtrE[i] = ets_Float2DVec(x0, y0);
      for (int32 k = 0; k < block; ++k) nodeBlock[k] = scratch[k];
    }
    dispsA.arrPtrE[i] = cacheDispE.arrPtrE[i];
    simsA.arrPtrE[i] = cacheBestE.arrPtrE[i];
  }
  return simsA.mean();
}

esm_OutStream& evc_ScanDispGraphImageRelator::writeData(
    esm_OutStream& outA) const {
  // The base's version header comes first and readData expects that order.
  evc_GraphImageRelator::writeData(outA);
  ebs_version(outA, pid(), 101, false);
  esm_writeField(outA, "scan width", scanWidthE);
  esm_writeAligned(outA, "scan step =  ", scanStepE);
  esm_writeField(outA, "use cache", useCacheE);
  return outA;
}

esm_InStream& evc_ScanDispGraphImageRelator::readData(esm_InStream& inA) {
  evc_GraphImageRelator::readData(inA);
  const int32 version = ebs_version(inA, pid(), 101, false);
  // Values are read into locals and checked before any setting is stored.
  float width = 0.0f, step = 0.0f;
  // A version 1.00 record has no such field, so the relator keeps its current choice.
  bool useCache = useCacheE;
  esm_readField(inA, "scan width", width);
  esm_readField(inA, "scan step", step);
  if (version >= 101) esm_readField(inA, "use cache", useCache);
  if (!soundScan(width, step)) {
    inA.parseError(
        "esm_InStream& evc_ScanDispGraphImageRelator::read( esm_InStream& inA "
        "): scan width %g needs a positive scan step, not %g",
        width, step);
  }
  // Reading does not rebuild the cache; a relator with an active one needs reset() or a new assign
  // before the search uses these values.
  scanWidthE = width;
  scanStepE = step;
  useCacheE = useCache;
  return inA;
}

evc_GraphImageRelatorPtr& evc_GraphImageRelatorPtr::operator=(
    const ebs_ObjectPtr& objectPtrA) {
  if (objectPtrA.isNull()) {
    free();
    return *this;
  }
  // The null case has returned by now, so the object can be asked for its class. Derived relators,
  // such as the scanning one, are accepted as well.
  auto* relator = objectPtrA->is(evc_GRAPH_IMAGE_RELATOR_ID)
                      ? dynamic_cast<evc_GraphImageRelator*>(objectPtrA.ptr())
                      : nullptr;
  if (relator == nullptr) {
    throw ert_Error(
        "evc_GraphImageRelatorPtr& evc_GraphImageRelatorPtr::operator=( const "
        "ebs_ObjectPtr& objectPtrA ): cannot assign pointer to '%s'",
        objectPtrA->pid().nameE);
  }
  ptr(relator);
  return *this;
}
