/*
 * Builds small fixed cascades, a test picture and a detector around one geometry: a 24 x 24 patch
 * with a square of side 8 at its centre. Atoms go in stage order to a common assembler, which adds
 * a reject threshold for each stage and the pose record. The detector wraps a finished cascade and
 * takes its patch size from the same constant, so the two agree.
 */
#include "Kernel/common/src/ColorDetector/testing/Cascades.h"

#include <random>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"

namespace {

const int32 kPatch = 24;

// Gives 16 activities, 1 in bins firstA to lastA inclusive and -1 elsewhere: binActs(11, 15)
// yields eleven times -1, then five times 1.
ebs_FloatArr binActs(int32 firstA, int32 lastA) {
  ebs_FloatArr acts;
  for (int32 i = 0; i < 16; ++i) acts.add(i >= firstA && i <= lastA ? 1 : -1);
  return acts;
}

// An atom of the given shape on luminance whose value (response times the
// patch normaliser, about 2^27 x the cells' mean difference over the
// luminance deviation) is offset by offsetA x 2^24 before it is binned;
// positive activity in bins firstA .. lastA.
vcf_RectData atom(int32 xA, int32 yA, int32 wA, int32 hA, int32 shapeA,
                  float offsetA, int32 firstA, int32 lastA) {
  vcf_RectData atom;
  // The shape sits above the two low bits, which stay zero: shape 3 becomes 12.
  atom.create(kPatch, kPatch, xA, yA, wA, hA, uint32(shapeA) << 2);
  atom.setWgtOffs(1, offsetA);
  atom.actArr(binActs(firstA, lastA));
  return atom;
}

// rejThrA needs an entry for each stage size. The callers keep the sum of the sizes equal to the
// number of atoms.
vcf_RectFeature cascade(const std::vector<vcf_RectData>& atomsA,
                        const std::vector<int16>& stageSizesA,
                        const std::vector<float>& rejThrA, float transDevA) {
  vcf_RectFeature feature;
  feature.patchWidthE = kPatch;
  feature.patchHeightE = kPatch;
  feature.invAreaE = 1.0f / (kPatch * kPatch);
  feature.atomArrE = atomsA;
  for (size_t i = 0; i < stageSizesA.size(); ++i) {
    feature.stageSizeArrE.add(stageSizesA[i]);
    feature.rejThrArrE.add(rejThrA[i]);
    feature.fprArrE.add(0.5f);
  }
  feature.specsE.rollDevE = 45;
  feature.specsE.transDevE = transDevA;
  feature.specsE.colorFormatE = vcf_YUV0;
  feature.resetActiveStages();
  return feature;
}

}  // namespace

// Each atom gives 1 or -1, so four firing atoms sum to 4 and a single miss leaves 2; the threshold
// 3.5 lies between. In units of 2^24, offset 17 puts values below -16 into bin 0, and offset -1
// puts values from 16 up into bin 15.
vcf_RectFeature e15_squareCascade(float transDevA) {
  // Outside minus inside across the left and top edges, inside minus
  // outside across the right and bottom edges, must exceed twice the
  // luminance deviation (value beyond 16 x 2^24): an edge a pixel off the
  // cell's edge halves it.
  return cascade({atom(6, 8, 2, 8, 0, 17, 0, 0), atom(14, 8, 2, 8, 0, -1, 15, 15),
                  atom(8, 6, 8, 2, 3, 17, 0, 0), atom(8, 14, 8, 2, 3, -1, 15, 15)},
                 {4}, {3.5f}, transDevA);
}

vcf_RectFeature e15_acceptAllCascade(int32 stagesA) {
  std::vector<vcf_RectData> atoms;
  std::vector<int16> sizes;
  std::vector<float> thresholds;
  for (int32 i = 0; i < stagesA; ++i) {
    // Positive in all 16 bins, so the response does not matter; the two 12-wide columns cover the
    // whole patch.
    atoms.push_back(atom(0, 0, 12, 24, 0, 8, 0, 15));
    sizes.push_back(1);
    thresholds.push_back(-1e30f);
  }
  return cascade(atoms, sizes, thresholds, 0.5f);
}

vcf_RectFeature e15_randomCascade(int32 stagesA, int32 atomsA, uint32 seedA) {
  std::mt19937 gen(seedA);
  std::vector<vcf_RectData> atoms;
  std::vector<int16> sizes;
  std::vector<float> thresholds;
  for (int32 s = 0; s < stagesA; ++s) {
    for (int32 a = 0; a < atomsA; ++a) {
      const int32 shape = int32(gen() % 6);
      // Shapes 0 to 2 have 2 to 4 columns and shapes 3 to 5 have 2 to 4 rows. The ranges below
      // keep the atom inside the patch: shape 4 has 3 rows, so h is at most 8, and h = 8 leaves y
      // = 0.
      const int32 cols = shape < 3 ? shape + 2 : 1;
      const int32 rows = shape < 3 ? 1 : shape - 1;
      const int32 w = 1 + int32(gen() % uint32(kPatch / cols));
      const int32 h = 1 + int32(gen() % uint32(kPatch / rows));
      const int32 x = int32(gen() % uint32(kPatch - cols * w + 1));
      const int32 y = int32(gen() % uint32(kPatch - rows * h + 1));
      const int32 first = gen() % 2 == 0 ? 0 : 11;  // strong responses
      atoms.push_back(atom(x, y, w, h, shape, 8, first, first + 4));
    }
    sizes.push_back(int16(atomsA));
    thresholds.push_back(0);
  }
  return cascade(atoms, sizes, thresholds, 1.0f);
}

eim_SegmLCByteImage e15_squareImage(int32 widthA, int32 heightA,
                                    const std::vector<ets_IntRect>& squaresA) {
  eim_SegmLCByteImage image(widthA, heightA, 0, false);
  image.init(40, ebs_UVByte(120, 140));
  unsigned char* y = image.yImagePtrE->pixels();
  // Rectangles are half-open and not clipped, so they must lie inside the image.
  for (const ets_IntRect& r : squaresA) {
    for (int32 j = r.vecMinE.yE; j < r.vecMaxE.yE; ++j) {
      for (int32 i = r.vecMinE.xE; i < r.vecMaxE.xE; ++i) {
        y[int64(j) * widthA + i] = 220;
      }
    }
  }
  return image;
}

vcf_PrecisionDetector e15_squareDetector(const vcf_Feature& mainA) {
  vcf_PrecisionDetector detector;
  detector.patchSizeE = vcf_PatchSize(kPatch, kPatch);
  detector.minDistanceE = 4;
  detector.maxDistanceE = 400;
  detector.refDistanceE = 8;
  detector.scaleStepE = 1.1f;
  detector.overlapThrE = 0.2f;
  detector.outlierRollDevE = 20;
  detector.outlierLogScaleDevE = 0.3f;
  detector.outlierCenterDevE = 0.5f;
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 2; ++i) {
    graph.addNode();
    // The nodes lie at x = 8 and x = 16, which makes their distance equal refDistanceE.
    graph.id(i, i);
    graph.position(i, ets_Float3DVec(8.0f + 8 * i, 12, 0));
  }
  detector.refGraphE = graph;
  detector.mainChannelsE.add(mainA);
  return detector;
}
