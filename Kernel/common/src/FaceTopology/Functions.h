#ifndef KERNEL_COMMON_SRC_FACETOPOLOGY_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_FACETOPOLOGY_FUNCTIONS_H_

#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

class eim_Image;

// Bilinear sampling at a sub-pixel position (pixel k covers [k, k + 1)).
// The position is clamped to [0.51, side - 0.51] so that every sample has
// two neighbours on each axis; images narrower or lower than 2 give 0
// whatever their type. Byte and RGB byte images only (matched exactly by
// class); an RGB image gives 0.33333 of the channels' sum.
float vtp_floatPixel(const eim_Image& imageA, const ets_Float2DVec& posA);
// The colour (red, green, blue in 0..255); a grey image in all three.
ets_Float3DVec vtp_rgbVec(const eim_Image& imageA, const ets_Float2DVec& posA);

// The mirror partner of every node id whose name has a "Left" / "Right"
// counterpart in the registry (both directions), as int32 entries.
ebs_ObjectISet vtp_symmetryMap(const ebs_IntAssoc& nodeRegistryA);
// Renames every node whose id is a key of the map.
void vtp_mapGraphIds(egp_SpatialGraph& graphA, const ebs_ObjectISet& mapA);
// Mirrors a face graph about the vertical axis of an image of the width
// (x -> width - x), swaps left and right ids and conjugates the principal
// matrix with diag(-1, 1, 1).
void vtp_mirrorX(egp_SpatialGraph& graphA, int32 widthA,
                 const ebs_ObjectISet& mapA);
void vtp_mirrorX(egp_SpatialGraph& graphA, int32 widthA,
                 const ebs_IntAssoc& nodeRegistryA);

#endif  // KERNEL_COMMON_SRC_FACETOPOLOGY_FUNCTIONS_H_
