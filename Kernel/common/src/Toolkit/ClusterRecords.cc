/*
 * Runs a kernel cluster operation on records whose layout it does not know. The caller supplies
 * callbacks that fetch a template, fill the input ids and take the results, while run builds the
 * kernel's arrays around them. Callers check templates with fault beforehand, since run does not.
 */
#include "Kernel/common/src/Toolkit/ClusterRecords.h"

#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/CueInfoArr.h"
#include "Kernel/common/src/VisualCue/ExtCue.h"
#include "Kernel/common/src/VisualCue/ExtRelator.h"
#include "Kernel/common/src/VisualCue/Functions.h"

namespace vtk_cluster {

Fault fault(const void* templateA) {
  if (templateA == nullptr) return kNullTemplate;
  return evc_consistent(templateA) ? kSound : kCorruptTemplate;
}

evc_Clusterer* clustererIn(const ebs_ObjectRef& refA) {
  ebs_Object* object = refA.get();
  return object != nullptr && object->is(evc_CLUSTERER_ID)
             ? dynamic_cast<evc_Clusterer*>(object)
             : nullptr;
}

int32 run(const evc_Clusterer& clustererA, Operation operationA,
          const evc_Relator& relatorA, float thresholdA, int32 countA,
          const std::function<const uint32*(int32)>& templateOfA,
          const std::function<void(int32, evc_CueInfo&)>& inputOfA,
          const std::function<void(int32, const evc_CueInfo&)>& outputA) {
  ert_TmplArr<evc_ExtCue> cues;
  // Sized once, before addresses are taken: infos points into cues, so a later resize could leave
  // those pointers dangling.
  cues.size(countA, false);
  evc_CueInfoArr infos;
  infos.size(countA, false);
  for (int32 i = 0; i < countA; ++i) {
    cues[i].templatePtrE = templateOfA(i);
    evc_CueInfo& info = infos[i];
    info.cuePtrE = &cues[i];
    inputOfA(i, info);
    info.outClusterIdE = 0;
    info.outConfidenceE = 0.0f;
  }
  evc_ExtRelator relator;
  // The external relator borrows the caller's relator for the length of this call.
  relator.relatorE = &relatorA;
  int32 result = 0;
  switch (operationA) {
    case kCreate:
      result = clustererA.createClusters(relator, thresholdA, infos);
      break;
    case kAssign:
      result = clustererA.assignClusters(relator, thresholdA, infos);
      break;
    case kMerge:
      result = clustererA.mergeClusters(relator, thresholdA, infos);
      break;
  }
  // Guards against the kernel changing the array's length: if five records went in and three
  // remain, outputs 0 to 2 are delivered.
  const int32 n = infos.size() < countA ? infos.size() : countA;
  for (int32 i = 0; i < n; ++i) outputA(i, infos[i]);
  return result;
}

}  // namespace vtk_cluster
