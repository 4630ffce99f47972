#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_SCANWALK_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_SCANWALK_H_

#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// The scale pyramid and the window walk that the scanners share. A scanner
// resamples its (halved) source at scales that only rise, and walks a
// patch-sized window over a scan region of its work image (max corner
// exclusive; positions x0 <= x < x1 - pw, y0 <= y < y1 - ph).

// Finite and positive.
bool vbf_usableScale(float scaleA);
// min(wA / (pwA + 1), hA / (phA + 1)), capped by a non-negative maxScaleA.
float vbf_largestScale(int32 wA, int32 hA, int32 pwA, int32 phA,
                       float maxScaleA);
// The scale after scaleA, or 0 when the pyramid ends: at or past the
// largest scale, or when the step does not raise the scale (a step of 1 or
// less, or one that is not finite, would otherwise repeat or shrink).
float vbf_nextScale(float scaleA, float stepA, float largestA);
// Whether goToScale(targetA) moves: false for the present scale (nothing to
// do) and, through refusedA, for a target that is not usable or beyond the
// largest scale; a smaller target throws.
bool vbf_scaleMoves(float targetA, float scaleA, float largestA,
                    bool& refusedA);
// Halves the row-major pixels (w x h) in place while scaleA > 2^(h + 1):
// each pixel the rounded mean of its 2 x 2 block, an odd last row or
// column dropped.
void vbf_halveTo(float scaleA, std::vector<uint8>& pixelsA, int32& wA,
                 int32& hA, int32& halvingsA);
// Window positions of the region.
int32 vbf_positions(const ets_IntRect& regionA, int32 pwA, int32 phA);
// Along the row by stepA, then down by stepA to the region's left edge: 1
// within the row, 2 onto a new row, 0 (position kept) past the region or
// for a step of 0.
int32 vbf_next(const ets_IntRect& regionA, int32 pwA, int32 phA, uint32 stepA,
               int32& xA, int32& yA);
// A jump on the whole work image (w x h): x up to w - pw, y below h - ph.
bool vbf_canGoTo(int32 xA, int32 yA, int32 wA, int32 hA, int32 pwA, int32 phA);
// rectA clipped to the work image.
ets_IntRect vbf_clipRegion(const ets_IntRect& rectA, int32 wA, int32 hA);
// The windows within widthA x heightA positions from the work-image index's
// position on (widthA / 2 columns and heightA / 2 rows before it).
ets_IntRect vbf_regionAround(int32 indexA, int32 widthA, int32 heightA,
                             int32 pwA, int32 phA, int32 wA, int32 hA);
bool vbf_wholeRegion(const ets_IntRect& regionA, int32 wA, int32 hA);
// Row-major index of a position in the region.
int32 vbf_scanIndex(const ets_IntRect& regionA, int32 xA, int32 yA);
// The window of a region index: upper-left corner in input pixels (relative
// to the scanned region) and scale.
ets_Float3DVec vbf_pos(const ets_IntRect& regionA, int32 indexA, int32 bwA,
                       int32 bhA, float scaleA);
// Non-maximum suppression of hits at one scale (work-image indices x + y w
// and their activities): the strongest stays, windows sharing more than
// maxOverlapA of a patch with it go; kept hits strongest first.
int32 vbf_removeOverlaps(float maxOverlapA, int32 wA, int32 pwA, int32 phA,
                         ebs_IntArr& indexArrA, ebs_FloatArr& actArrA);

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_SCANWALK_H_
