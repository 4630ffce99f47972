/*
 * Runs a relator's clusterer over templates and ids that stay in the caller's memory. A clustering
 * run wraps the template pointers in external cues, sets up an external relator that compares two
 * of them, lays a kernel int array over the ids, calls the clusterer and then brings the ids back.
 * The relator must have a clusterer and the templates must be readable before a run starts, since
 * the steps here rely on both.
 */
#include "Kernel/common/src/Toolkit/RelatorInputs.h"

#include <algorithm>
#include <limits>

#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"
#include "Kernel/common/src/VisualCue/Functions.h"

namespace vtk_relator {

// The scan stops at the first failure. The int64 result keeps -1 apart from each uint32 index.
int64 firstCorrupt(const void* const* templatesA, uint32 nA) {
  for (uint32 i = 0; i < nA; ++i) {
    if (!evc_consistent(templatesA[i])) return i;
  }
  return -1;
}

// Word 0 of both templates is read for the length, so a size word of 8 passes 2 words on.
float similarity(const evc_Relator* relatorA, const void* template1A,
                 const void* template2A) {
  const uint32* t1 = static_cast<const uint32*>(template1A);
  const uint32* t2 = static_cast<const uint32*>(template2A);
  if (relatorA != nullptr) {
    return relatorA->sim(t1, wordCount(t1), t2, wordCount(t2));
  }
  return evc_sim(t1, wordCount(t1), t2, wordCount(t2));
}

void extCues(const void* const* templatesA, uint32 nA, ebs_ObjectArr& cuesA) {
  cuesA.size(static_cast<int32>(nA));
  // The elements must be evc_ExtCue objects before the loop, which casts each one by reference and
  // would throw on another class.
  cuesA.init(ebs_classOf<evc_EXT_CUE_ID>());
  for (uint32 i = 0; i < nA; ++i) {
    pointAt(dynamic_cast<evc_ExtCue&>(cuesA.object(static_cast<int32>(i))),
            templatesA[i]);
  }
}

void extRelator(const evc_Relator* relatorA,
                evc_ExtRelator::SimFunction simFunctionA, void* contextA,
                evc_ExtRelator& extA) {
  extA.simFunctionE = simFunctionA;
  extA.contextE = contextA;
  extA.relatorE = relatorA;
}

IdView::IdView(int32* idsA, uint32 nA) : idsE(idsA), nE(nA) {
  // Whatever the array held is released first, because the next lines overwrite its pointer.
  arrE.deletePtrs();
  arrE.arrPtrE = idsA;
  arrE.sizeE = static_cast<int32>(nA);
  // No allocated size and no ownership mark the block as borrowed.
  arrE.allocatedSizeE = 0;
  arrE.ownDataE = false;
}

IdView::~IdView() { detach(); }

void IdView::finish() {
  // Same pointer: the results already stand in the caller's array.
  if (arrE.arrPtrE == idsE) return;
  // The smaller size wins, so 5 results for 3 ids copy only 3.
  const int32 n = std::min(arrE.sizeE, static_cast<int32>(nE));
  for (int32 i = 0; i < n; ++i) idsE[i] = arrE.arrPtrE[i];
}

void IdView::detach() {
  // Lets go of the caller's block before arrE is destroyed; a replacement block stays with arrE.
  if (arrE.arrPtrE == idsE) {
    arrE.arrPtrE = nullptr;
    arrE.sizeE = 0;
    arrE.ownDataE = false;
  }
}

namespace {

// runA(clusterer, cues, relator, ids) over the caller's templates and ids,
// the ids copied back once the clusterer is done.
template <class Run>
int32 runOverIds(const evc_Relator& relatorA, const void* const* templatesA, int32* idsA,
                 uint32 nA, evc_ExtRelator::SimFunction simFunctionA, void* contextA,
                 Run runA) {
  ebs_ObjectArr cues;
  extCues(templatesA, nA, cues);
  evc_ExtRelator ext;
  extRelator(&relatorA, simFunctionA, contextA, ext);
  // If the run throws, finish() is skipped but the destructor still detaches the ids.
  IdView ids(idsA, nA);
  const int32 result = runA(*relatorA.clustererPtr(), cues, ext, ids.arr());
  ids.finish();
  return result;
}

}  // namespace

int32 createClusters(const evc_Relator& relatorA, const void* const* templatesA,
                     int32* idsA, uint32 nA, float thresholdA, int32 maxClusterSizeA,
                     evc_ExtRelator::SimFunction simFunctionA, void* contextA) {
  return runOverIds(relatorA, templatesA, idsA, nA, simFunctionA, contextA,
                    [&](const evc_Clusterer& clustererA, const ebs_ObjectArr& cuesA,
                        const evc_ExtRelator& extA, ebs_IntArr& idArrA) {
                      return clustererA.createClusters(cuesA, extA, idArrA, thresholdA,
                                                       maxClusterSizeA);
                    });
}

int32 assignClusters(const evc_Relator& relatorA, const void* const* templatesA,
                     int32* idsA, uint32 nA, float thresholdA,
                     evc_ExtRelator::SimFunction simFunctionA, void* contextA) {
  return runOverIds(relatorA, templatesA, idsA, nA, simFunctionA, contextA,
                    [&](const evc_Clusterer& clustererA, const ebs_ObjectArr& cuesA,
                        const evc_ExtRelator& extA, ebs_IntArr& idArrA) {
                      return clustererA.assignClusters(cuesA, extA, idArrA, thresholdA);
                    });
}

uint32 clusterSubSet(const evc_Relator& relatorA, const void* const* templatesA, uint32 nA,
                     uint32 maxSizeA, ebs_IntArr& chosenA) {
  ebs_ObjectArr cues;
  extCues(templatesA, nA, cues);
  evc_ExtRelator ext;
  extRelator(&relatorA, nullptr, nullptr, ext);
  // A limit such as 4000000000 becomes 2147483647 instead of turning negative.
  const int32 maxSize =
      static_cast<int32>(std::min<uint32>(maxSizeA, std::numeric_limits<int32>::max()));
  relatorA.clustererPtr()->createClusterSubSet(cues, ext, maxSize, chosenA);
  // chosenA itself is not shortened, so callers must go by this count.
  return std::min(static_cast<uint32>(std::max(chosenA.size(), 0)), nA);
}

}  // namespace vtk_relator
