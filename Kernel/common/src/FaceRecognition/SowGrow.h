#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_SOWGROW_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_SOWGROW_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutStream.h"
#include "Kernel/common/src/VisualCue/Cue.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// The sow-and-grow clustering shared by the clusterers and the deprecated
// advanced relator. Templates are linked when their similarity exceeds the
// threshold t; cluster-number arrays hold one entry per template (-1 free,
// 0 and above a cluster). createClusters sows seeds by a weighted
// neighbourhood score, grows the clusters along the strongest links, fuses
// densely linked clusters (fuse thr below 1), dissolves single-template
// clusters and splits clusters above a maximum size, in blocks of about
// sqrt(pairs cap) templates; assignClusters only grows the existing
// clusters.
//
// With image stamps (the relator's imageStamp of each template), two
// templates of one source image are linked only as near-duplicates
// (similarity above max sim thr), and a template joins neither by growing
// nor by cleaning a cluster that holds a template of its image that is no
// near-duplicate of it. Stamp 0 means none; a relator without stamps gives
// the plain clustering.

// The settings, with their defaults.
struct vfr_SowGrowSettings {
  float simThrE = 0.7f;
  float maxSimThrE = 0.98f;
  float fuseThrE = 1.0f;
  int32 createClustersPairsCapE = 25000000;
  int32 assignClustersPairsCapE = 25000000;

  // The five fields, text labels padded to labelWidthA columns.
  void write(esm_OutStream& outA, int32 labelWidthA) const;
  // Refuses pairs caps other than -1 or positive (signatureA names the
  // reader).
  void read(esm_InStream& inA, const char* signatureA);
  // The same refusal for settings made in code.
  void checkCaps(const char* signatureA) const;
};

namespace vfr_sowGrow {

// The collection's element as a template (anything else throws).
const evc_Cue& cueAt(const ebs_ObjectCollection& cuesA, int32 indexA);

// An id array of another length than the collection throws (signatureA
// names the caller).
void checkLength(const char* signatureA, const ebs_ObjectCollection& cuesA,
                 const ebs_IntArr& idArrA);

// signatureA names the calling operation in errors. An id array whose
// length differs from the collection's throws; any negative entry counts
// as free.
int32 createClusters(const vfr_SowGrowSettings& settingsA, bool stampsA,
                     const char* signatureA,
                     const ebs_ObjectCollection& cueArrA,
                     const evc_Relator& relatorA, ebs_IntArr& idArrA,
                     float thrA, int32 maxClusterSizeA);
int32 assignClusters(const vfr_SowGrowSettings& settingsA, bool stampsA,
                     const char* signatureA,
                     const ebs_ObjectCollection& cueArrA,
                     const evc_Relator& relatorA, ebs_IntArr& idArrA,
                     float thrA);
// countA well-spread templates: the one of largest summed squared
// similarity, then each time the one whose highest similarity to those
// chosen is closest to the mean of those highest similarities.
int32 createClusterSubSet(const ebs_ObjectCollection& cueArrA,
                          const evc_Relator& relatorA, int32 countA,
                          ebs_IntArr& indexArrA);

}  // namespace vfr_sowGrow

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_SOWGROW_H_
