/*
 * Turns a face into a byte patch of Gabor magnitudes and scores it with one integral-image
 * feature. init() checks the layout and builds the sampling grid, the patch and the filter bank
 * once. calculateGenderScore() then fits the reference graph to the work image, lets
 * vgc_sampleJets() warp the face and extract a jet per grid point, and copies the magnitudes into
 * blocks of the patch. The work buffers are mutable members overwritten by each call, so a const
 * object still cannot serve two callers at the same time.
 */
#include "Kernel/common/src/GenderClassifier/GaborGenderFeature.h"

#include "Kernel/common/src/ColorDetector/Functions.h"
#include "Kernel/common/src/GenderClassifier/StoredFields.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"

namespace {

const char kGaborInit[] = "void vgc_GaborGenderFeature::init() const";
const char kGaborScore[] =
    "float vgc_GaborGenderFeature::calculateGenderScore( const eim_ByteImage& imageA, const "
    "egp_SpatialGraph& graphA ) const";

// One field list for writing and reading: F is the const or the mutable feature and V the visitor.
// The order and the labels are the stored form, so changing either makes existing data unreadable.
template <class F, class V>
void gaborFields(F& featureA, V fieldA) {
  fieldA("feature arr = ", featureA.featureArrE);
  fieldA("patch width = ", featureA.patchWidthE);
  fieldA("patch height = ", featureA.patchHeightE);
  fieldA("ref graph = ", featureA.refGraphE);
  fieldA("levels = ", featureA.levelsE);
  fieldA("orientations = ", featureA.orientationsE);
}

}  // namespace

const vpf_Feature& vgc_feature0(const char* signatureA, const ebs_ObjectArr& arrA) {
  // An empty array and a null first element end in the same error. Further elements are not looked
  // at.
  const ebs_Object* first = arrA.size() > 0 ? arrA.arrPtrE[0].get() : nullptr;
  if (first == nullptr) throw ert_Error("%s:\nfeature arr holds no feature", signatureA);
  const auto* feature =
      first->is(vpf_FEATURE_ID) ? dynamic_cast<const vpf_Feature*>(first) : nullptr;
  if (feature == nullptr) {
    throw ert_Error("%s:\nfeature arr element 0 is '%s', not a vpf_Feature", signatureA,
                    first->pid().nameE);
  }
  return *feature;
}

float vgc_activityScore(float activityA) {
  return static_cast<float>(vcf_logit(0.01f * activityA));
}

// The order matters: the warp fills workA, the cue image is built from workA, and the jets are
// taken from the cue image. All three are buffers of the caller and are overwritten.
void vgc_sampleJets(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA,
                    const egp_SpatialGraph& refA, int32 workSizeA, const egc_GaborParam& paramA,
                    const ege_Cluster2D& pointsA, eim_ByteImage& workA, egc_APhSpcCueImg& cueImageA,
                    egc_APhHomCueArr& jetsA) {
  const ets_Float2DAlt alt = egp_float2DAlt(graphA, refA, ets_RIGID);
  workA.warp(imageA, alt, workSizeA, workSizeA);
  cueImageA.init(workA, paramA);
  cueImageA.extractCues(pointsA, jetsA);
}

vgc_GaborGenderFeature& vgc_GaborGenderFeature::operator=(const vgc_GaborGenderFeature& featureA) {
  if (this == &featureA) return *this;
  featureArrE = featureA.featureArrE;
  patchWidthE = featureA.patchWidthE;
  patchHeightE = featureA.patchHeightE;
  refGraphE = featureA.refGraphE;
  levelsE = featureA.levelsE;
  orientationsE = featureA.orientationsE;
  // Only the stored settings are copied. Clearing the flag makes init() rebuild grid, patch and
  // bank to match them.
  initializedE = false;
  return *this;
}

uint8 vgc_GaborGenderFeature::patchByte(float magnitudeA) {
  const float v = 255.0f * magnitudeA;
  // Written as a negated comparison so that NaN also lands here and gives 255, since converting it
  // or an overflowing value to uint8 is undefined. A magnitude of 0.5 gives 127.5 and is cut to
  // 127; negative ones give 0.
  if (!(v < 255.0f)) return 255;
  return v > 0.0f ? static_cast<uint8>(v) : 0;
}

void vgc_GaborGenderFeature::init() const {
  if (initializedE) return;
  // Bounds that keep the bank and the patch small enough to build.
  if (levelsE < 1 || levelsE > 64 || orientationsE < 1 || orientationsE > 64 ||
      patchWidthE > 1024 || patchHeightE > 1024) {
    throw ert_Error("%s:\nlevels %i, orientations %i or patch %i x %i out of range", kGaborInit,
                    levelsE, orientationsE, patchWidthE, patchHeightE);
  }
  // The range check above rules out division by zero here. With the defaults (width 32, 8 levels,
  // 8 orientations) n = 4 points per side, g = 128 / 4 = 32 pixels apart, blocks of d = 4 and t =
  // 4. A width below the level count gives n = 0, and more than 128 points per side give g = 0;
  // both are refused below.
  const int32 n = patchWidthE / levelsE;
  const int32 g = n > 0 ? kWorkSize / n : 0;
  const int32 d = patchWidthE / orientationsE;
  const int32 t = g > 0 ? kWorkSize / g : 0;
  // The grid needs a point; the blocks must stay inside the patch and
  // index grid points only.
  if (n < 1 || g < 1 || d < 1 || levelsE * d > patchWidthE || orientationsE * d > patchHeightE ||
      d > t || d > n) {
    throw ert_Error(
        "%s:\npatch %i x %i does not fit %i levels and %i orientations on a grid of %i points",
        kGaborInit, patchWidthE, patchHeightE, levelsE, orientationsE, n);
  }
  patchE.size(patchWidthE * patchHeightE, false);
  // Blocks need not cover the whole patch, and scoring writes only the blocks, so the rest has to
  // be 0 from the start. With width 32, 4 levels and 8 orientations, d is 4 and columns 16 to 31
  // stay 0.
  for (int32 i = 0; i < patchE.size(); ++i) patchE.arrPtrE[i] = 0;
  gridE = n;
  spacingE = g;
  workE.size(kWorkSize, kWorkSize);
  pointsE.size(n * n);
  for (int32 j = 0; j < n; ++j) {
    for (int32 i = 0; i < n; ++i) {
      // Points sit in the middle of their g x g cells, row by row: with g = 32 the coordinates are
      // 16, 48, 80 and 112.
      pointsE.arrPtrE[j * n + i] =
          ets_Float2DVec(static_cast<float>(i * g + g / 2), static_cast<float>(j * g + g / 2));
    }
  }
  paramE.create(levelsE, orientationsE, 1.4, 0.8333, 4.63, 6.0);
  // Set last, so a layout that throws is checked again on the next call.
  initializedE = true;
}

float vgc_GaborGenderFeature::calculateGenderScore(const eim_ByteImage& imageA,
                                                   const egp_SpatialGraph& graphA) const {
  init();
  const vpf_Feature& feature = vgc_feature0(kGaborScore, featureArrE);
  // The feature is evaluated on the patch buffer, so its window has to fit inside.
  if (feature.patchWidth() > patchWidthE || feature.patchHeight() > patchHeightE) {
    throw ert_Error("%s:\nfeature of %i x %i exceeds the patch of %i x %i", kGaborScore,
                    feature.patchWidth(), feature.patchHeight(), patchWidthE, patchHeightE);
  }
  const ebs_BitField all(0xFFFFFFFFu);
  // Works on a copy because refGraphE is a stored field. The copy is centred on the origin, scaled
  // from patch to work image size and moved to the middle: at width 32 the factor is 4, so a node
  // 5 right of the centre ends up at x = 64 + 20 = 84.
  egp_SpatialGraph ref(refGraphE);
  ref.move(ets_Float3DVec() - ref.center(all), all);
  ref.scale(static_cast<float>(kWorkSize) / static_cast<float>(patchWidthE), all);
  ref.move(
      ets_Float3DVec(static_cast<float>(kWorkSize / 2), static_cast<float>(kWorkSize / 2), 0.0f),
      all);
  vgc_sampleJets(imageA, graphA, ref, kWorkSize, paramE, pointsE, workE, cueImageE, jetsE);

  const int32 d = patchWidthE / orientationsE;
  const int32 jet = jetsE.jetSize();
  const ebs_AbsPhase* coef = jetsE.arrE.arrPtrE;
  for (int32 l = 0; l < levelsE; ++l) {
    for (int32 o = 0; o < orientationsE; ++o) {
      const int32 k = o * levelsE + l;
      for (int32 r = 0; r < d; ++r) {
        for (int32 c = 0; c < d; ++c) {
          // Each coefficient fills a d x d block, with the level choosing the block column and the
          // orientation the block row. With the defaults, l = 1, o = 2, r = 3, c = 0 writes byte
          // (2 * 4 + 3) * 32 + 4 = 356 from coefficient k = 17 of point 12.
          patchE.arrPtrE[(o * d + r) * patchWidthE + l * d + c] =
              patchByte(coef[(c + r * d) * jet + k].absE);
        }
      }
    }
  }
  return vgc_activityScore(feature.activity(patchE.arrPtrE, patchWidthE));
}

esm_OutStream& vgc_GaborGenderFeature::writeData(esm_OutStream& outA) const {
  return vgc_writeFields(outA, *this, [](const auto& fA, auto visitA) { gaborFields(fA, visitA); });
}

esm_InStream& vgc_GaborGenderFeature::readData(esm_InStream& inA) {
  vgc_readFields(inA, *this, [](auto& fA, auto visitA) { gaborFields(fA, visitA); });
  // Building at once makes a layout that does not fit fail during reading and not at the first
  // score.
  init();
  return inA;
}
