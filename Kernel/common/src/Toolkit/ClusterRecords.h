#ifndef KERNEL_COMMON_SRC_TOOLKIT_CLUSTERRECORDS_H_
#define KERNEL_COMMON_SRC_TOOLKIT_CLUSTERRECORDS_H_

#include <functional>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/VisualCue/Clusterer.h"
#include "Kernel/common/src/VisualCue/CueInfo.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// The cluster operations of the toolkit's and the face SDK's clusterer
// handles over the caller's cluster records, once for both layers: every
// record's template is wrapped in place as an external cue that the kernel
// compares through the relator handle's relator, the kernel runs its
// cue-info operation, and only once it has returned are the out fields
// copied back. Kernel errors pass through as ert_Error.
namespace vtk_cluster {

enum Operation { kCreate, kAssign, kMerge };

// What the record check finds in a record's template.
enum Fault { kSound, kNullTemplate, kCorruptTemplate };
Fault fault(const void* templateA);

// The clusterer a reference holds, null when it holds none (or another
// object).
evc_Clusterer* clustererIn(const ebs_ObjectRef& refA);

// The kernel's operationA over countA (at least 0) records: templateOfA(i)
// is record i's template, inputOfA(i, info) copies its in ids, and outputA
// (i, info) takes the out fields of every record afterwards. Returns the
// kernel's result.
int32 run(const evc_Clusterer& clustererA, Operation operationA,
          const evc_Relator& relatorA, float thresholdA, int32 countA,
          const std::function<const uint32*(int32)>& templateOfA,
          const std::function<void(int32, evc_CueInfo&)>& inputOfA,
          const std::function<void(int32, const evc_CueInfo&)>& outputA);

}  // namespace vtk_cluster

#endif  // KERNEL_COMMON_SRC_TOOLKIT_CLUSTERRECORDS_H_
