#ifndef KERNEL_COMMON_SRC_TOOLKIT_RELATORINPUTS_H_
#define KERNEL_COMMON_SRC_TOOLKIT_RELATORINPUTS_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/VisualCue/ExtCue.h"
#include "Kernel/common/src/VisualCue/ExtRelator.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// What the toolkit's and the face SDK's relator handles (and the handles
// that use their relator) hand the kernel for the caller's templates: the
// templates stay in the caller's memory and are only pointed at, for the
// length of one call. Both layers check their preconditions first and build
// these only afterwards.
namespace vtk_relator {

// The words of a flat template: its word 0 (its size in bytes) / 4.
inline int32 wordCount(const void* templateA) {
  return static_cast<int32>(static_cast<const uint32*>(templateA)[0] / 4);
}

// The index of the first of the nA templates that fails the flat-template
// test (evc_consistent), -1 when all pass.
int64 firstCorrupt(const void* const* templatesA, uint32 nA);

// The similarity of two templates: relatorA's template similarity, or the
// kernel's generic one (evc_sim) without a relator.
float similarity(const evc_Relator* relatorA, const void* template1A,
                 const void* template2A);

// An external cue over the caller's template.
inline void pointAt(evc_ExtCue& cueA, const void* templateA) {
  cueA.templatePtrE = static_cast<const uint32*>(templateA);
}

// cuesA becomes nA external cues over the caller's templates, in order.
void extCues(const void* const* templatesA, uint32 nA, ebs_ObjectArr& cuesA);

// The relator a clusterer or cluster relator compares two external cues
// with: the caller's callback when given, else relatorA's template
// similarity.
void extRelator(const evc_Relator* relatorA,
                evc_ExtRelator::SimFunction simFunctionA, void* contextA,
                evc_ExtRelator& extA);

// A kernel int array over the caller's nA ids, used in place while it
// lives; the caller's array is never released through it.
class IdView {
 public:
  IdView(int32* idsA, uint32 nA);
  ~IdView();
  IdView(const IdView&) = delete;
  IdView& operator=(const IdView&) = delete;

  ebs_IntArr& arr() { return arrE; }
  // Once the kernel is done: when it replaced the array's block, the
  // results are copied into the caller's array (at most its nA entries).
  void finish();

 private:
  void detach();

  ebs_IntArr arrE;
  int32* idsE;
  uint32 nE;
};

// relatorA's clusterer (the caller checked there is one) run over the
// caller's nA templates, comparing with simFunctionA (relatorA's own
// similarity when null); the caller's ids are read and written in place.
// Return the clusterer's result.
int32 createClusters(const evc_Relator& relatorA, const void* const* templatesA,
                     int32* idsA, uint32 nA, float thresholdA, int32 maxClusterSizeA,
                     evc_ExtRelator::SimFunction simFunctionA, void* contextA);
int32 assignClusters(const evc_Relator& relatorA, const void* const* templatesA,
                     int32* idsA, uint32 nA, float thresholdA,
                     evc_ExtRelator::SimFunction simFunctionA, void* contextA);

// The indices of at most maxSizeA templates standing for the nA given ones,
// chosen by relatorA's clusterer, in chosenA; returns how many of them the
// caller takes (never more than nA, its room).
uint32 clusterSubSet(const evc_Relator& relatorA, const void* const* templatesA, uint32 nA,
                     uint32 maxSizeA, ebs_IntArr& chosenA);

}  // namespace vtk_relator

#endif  // KERNEL_COMMON_SRC_TOOLKIT_RELATORINPUTS_H_
