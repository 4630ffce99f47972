#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_DETECTORCORE_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_DETECTORCORE_H_

#include <functional>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/LocalFeature/Opinion.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"

class vlf_AngleMap;
class vlf_Feature;

// The lowest float: the start of every best-so-far search.
constexpr float vlf_kLowestFloat = -3.40282347e38f;

// What the scanning face detectors (channel and advanced) share around the
// scan: the region and the step of the scan, the outlier limits of a
// cluster merge, the merge itself, the roll refinement and the placement of
// the reference graph. The scans themselves differ (see their process()).

// The region a scan covers: the caller's rectangle clipped to the image; a
// rectangle of no area stands for the whole image and gives (0, 0, 0, 0).
ets_IntRect vlf_scanRegion(const ets_IntRect& regionA, int32 widthA, int32 heightA);

// The step between scan windows for a channel's stride, within [1, 2^20].
int32 vlf_scanStep(int32 strideA);
struct vlf_MergeLimits {
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  float rollDevE = 0;
  float logScaleDevE = 0;
  // In patch widths of the member.
  float centerDevE = 0;
};

// One detection from the cluster order[offset .. offset + size): the
// members within the limits of the strongest one (the first of equals)
// averaged by activity (roll relative to it, wrapped into [-180, 180]; log
// scales; window centres); activity and hits summed; the channel the most
// inliers came from (the smallest of equals). No inlier weight: scale 1 at
// minus half a patch. A cluster beyond the order throws "%s:\noffset + size
// out of range" with signatureA.
vde_DetInfo vlf_weightedAverage(const vde_DetInfoArr& hitsA, const ebs_IntArr& orderA,
                                int32 offsetA, int32 sizeA, const vlf_MergeLimits& limitsA,
                                const char* signatureA);

// The detections from a scan's hits: each cluster of the hits (overlap
// fraction overlapThrA of a patch) with at least minSizeA members, averaged
// by averageA(order, offset, size), moved by the region's corner, given to
// refineA (which returns it as it is when it does not refine), its activity
// squashed to the logit of a ten-thousandth of it, and its pan and tilt
// mapped where a map is given. With no detection, bestA with activity -1
// stands alone (bestA keeps that activity). Returns the detections' count.
struct vlf_MergeStep {
  float overlapThrE = 0;
  int32 minSizeE = 0;
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  ets_IntRect regionE;
  const vlf_AngleMap* panMapE = nullptr;
  const vlf_AngleMap* tiltMapE = nullptr;
};
int32 vlf_mergeHits(
    const vde_DetInfoArr& hitsA, const vlf_MergeStep& stepA,
    const std::function<vde_DetInfo(const ebs_IntArr&, int32, int32)>& averageA,
    const std::function<vde_DetInfo(const vde_DetInfo&)>& refineA, vde_DetInfo& bestA,
    vde_DetInfoArr& infoArrA);

// Re-evaluates a cascade on rotated windows; keeps its work images.
class vlf_RollRefiner {
 public:
  // The cascade's opinion of the window at uls (x, y, scale) of the image
  // turned by rollA degrees about the window's centre.
  vlf_Opinion opinion(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                      const ets_Float3DVec& ulsA, float rollA, int32 patchWidthA,
                      int32 patchHeightA);
  // The detection with the roll offset (-2 .. 2 times 0.4 the cascade's
  // roll deviation) of the best global confidence, the first of equals.
  vde_DetInfo refine(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                     const vde_DetInfo& infoA, int32 patchWidthA, int32 patchHeightA);

 private:
  eim_ByteImage patchE;
  ebs_IntArr sumE;
  ebs_IntArr sqSumE;
  ebs_ByteArr bufferE;
};

// The reference graph placed on a detection: turned by its pose about the
// patch centre, scaled by its scale and moved to its corner; the principal
// axes become the pose.
void vlf_placeGraph(const egp_SpatialGraph& refA, const vde_DetInfo& infoA, int32 patchWidthA,
                    int32 patchHeightA, egp_SpatialGraph& graphA);

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_DETECTORCORE_H_
