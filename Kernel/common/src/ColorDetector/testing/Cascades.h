#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_TESTING_CASCADES_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_TESTING_CASCADES_H_

#include <cstdint>
#include <vector>

#include "Kernel/common/src/ColorDetector/PrecisionDetector.h"
#include "Kernel/common/src/ColorDetector/RectFeature.h"
#include "Kernel/common/src/Image/SegmLCByteImage.h"
#include "Kernel/common/src/Tensor/Rect.h"

// Hand-built cascades and pictures for the detector's tests and benchmark
// (no trained cascade ships).

// A one-stage 24 x 24 rectangle cascade that accepts a bright square
// exactly filling the patch's centre cell [8, 16) x [8, 16): four edge
// atoms on luminance, each firing only when the square's edge lies on the
// cell's edge (to about a pixel), all four needed. Pose (0, 0, 0) with a
// roll deviation of 45 degrees, colour layout vcf_YUV0, stride
// floor(2 transDevA).
vcf_RectFeature e15_squareCascade(float transDevA = 0.5f);
// A 24 x 24 cascade of stagesA stages that accepts every patch.
vcf_RectFeature e15_acceptAllCascade(int32 stagesA = 1);
// A 24 x 24 cascade of stagesA stages of atomsA random edge and line atoms
// each, a stage passing when one of its atoms sees a strong response of
// its sign (as a trained cascade, it rejects almost every window early).
vcf_RectFeature e15_randomCascade(int32 stagesA, int32 atomsA, uint32 seedA);

// A luminance-and-chroma image (chroma at full resolution) of grey 40 with
// a bright 220 square on each rectangle; chroma (120, 140).
eim_SegmLCByteImage e15_squareImage(int32 widthA, int32 heightA,
                                    const std::vector<ets_IntRect>& squaresA);

// A detector of the 24 x 24 patch around mainA (no pre channel): ref
// distance 8 (the square's side in patch pixels), object sizes 4 to 400,
// scale step 1.1, overlap thr 0.2, outlier deviations 20 degrees, 0.3 and
// 0.5 patch widths; a ref graph of two nodes (id 0 at (8, 12), id 1 at (16,
// 12)).
vcf_PrecisionDetector e15_squareDetector(const vcf_Feature& mainA);

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_TESTING_CASCADES_H_
