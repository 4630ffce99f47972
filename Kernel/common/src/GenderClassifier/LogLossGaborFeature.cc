/*
 * Scores a face as a weighted sum over Gabor magnitudes, in three stages: init() validates the
 * parameters and builds the bank once, the jets are sampled and flattened into one magnitude
 * array, and score() sums the terms. The built flag, bank, work image and buffers are mutable
 * members reused from call to call. Only assignment from another object clears the flag, so fields
 * must be set before the first init(); later changes to them are not rechecked. Reading ends in
 * such an assignment and therefore validates again.
 */
#include "Kernel/common/src/GenderClassifier/LogLossGaborFeature.h"

#include "Kernel/common/src/GenderClassifier/GaborGenderFeature.h"
#include "Kernel/common/src/GenderClassifier/StoredFields.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char kLogLossInit[] = "void vgc_LogLossGaborFeature::init() const";

// Writing and reading both walk this list, so its order and labels are the stored format. No field
// names a starting version, so each is read from every accepted stream.
template <class F, class V>
void logLossFields(F& featureA, V fieldA) {
  fieldA("feature dimension = ", featureA.featureDimensionE);
  fieldA("feature indices = ", featureA.featureIndicesE);
  fieldA("feature weights = ", featureA.featureWeightsE);
  fieldA("gabor locations = ", featureA.gaborLocationsE);
  fieldA("ref graph = ", featureA.refGraphE);
  fieldA("levels = ", featureA.levelsE);
  fieldA("orientations = ", featureA.orientationsE);
  fieldA("maximum = ", featureA.maximumE);
  fieldA("factor = ", featureA.factorE);
  fieldA("sigma = ", featureA.sigmaE);
  fieldA("precision = ", featureA.precisionE);
  fieldA("work size = ", featureA.workSizeE);
  fieldA("score adjust factor = ", featureA.scoreAdjustFactorE);
}

}  // namespace

// Copies the parameters but none of the buffers. Reading fills a copy and assigns it back through
// here, so a field left out would be lost on every read.
vgc_LogLossGaborFeature& vgc_LogLossGaborFeature::operator=(
    const vgc_LogLossGaborFeature& featureA) {
  if (this == &featureA) return *this;
  featureDimensionE = featureA.featureDimensionE;
  featureIndicesE = featureA.featureIndicesE;
  featureWeightsE = featureA.featureWeightsE;
  gaborLocationsE = featureA.gaborLocationsE;
  refGraphE = featureA.refGraphE;
  levelsE = featureA.levelsE;
  orientationsE = featureA.orientationsE;
  maximumE = featureA.maximumE;
  factorE = featureA.factorE;
  sigmaE = featureA.sigmaE;
  precisionE = featureA.precisionE;
  workSizeE = featureA.workSizeE;
  scoreAdjustFactorE = featureA.scoreAdjustFactorE;
  initializedE = false;
  return *this;
}

void vgc_LogLossGaborFeature::init() const {
  if (initializedE) return;
  // Bounds that keep the work image and the bank small enough to build.
  if (workSizeE < 1 || workSizeE > 4096 || levelsE < 0 || levelsE > 64 || orientationsE < 0 ||
      orientationsE > 64) {
    throw ert_Error("%s:\nwork size %i, levels %i or orientations %i out of range", kLogLossInit,
                    workSizeE, levelsE, orientationsE);
  }
  if (workE.width() != workSizeE || workE.height() != workSizeE) {
    workE.size(workSizeE, workSizeE);
  }
  paramE.create(levelsE, orientationsE, maximumE, factorE, sigmaE, precisionE);
  // Widened before multiplying: 64 x 64 coefficients at 524288 locations is already 2^31, one
  // beyond int32.
  const int64 dimension = int64(levelsE) * orientationsE * gaborLocationsE.size();
  if (int64(featureDimensionE) != dimension) {
    throw ert_Error("%s:\nvgc_LogLossGaborFeature:: parameters dimension do not match\n",
                    kLogLossInit);
  }
  if (featureIndicesE.size() != featureWeightsE.size()) {
    throw ert_Error(
        "%s:\nvgc_LogLossGaborFeature:: featureIndicesE.size() != featureWeightsE.size() \n",
        kLogLossInit);
  }
  for (int32 i = 0; i < featureIndicesE.size(); ++i) {
    const int32 j = featureIndicesE.arrPtrE[i].xE;
    const int32 k = featureIndicesE.arrPtrE[i].yE;
    // score() indexes without checks and relies on this test. Only the second index may be -1.
    if (j < 0 || j >= featureDimensionE || k < -1 || k >= featureDimensionE) {
      throw ert_Error("%s:\nvgc_LogLossGaborFeature:: featureIndicesE contains invalid index\n",
                      kLogLossInit);
    }
  }
  // Set last, so that after any throw the next call runs all the checks again.
  initializedE = true;
}

float vgc_LogLossGaborFeature::score(const float* magnitudesA) const {
  float sum = 0.0f;
  for (int32 i = 0; i < featureIndicesE.size(); ++i) {
    const int32 k = featureIndicesE.arrPtrE[i].yE;
    // Magnitudes 3 and 4 with weight 0.5 give 3 x 0.5 x 4 = 6, or 0.6 after the default factor
    // 0.1. An empty index list scores 0.
    float term = magnitudesA[featureIndicesE.arrPtrE[i].xE] * featureWeightsE.arrPtrE[i];
    if (k != -1) term = term * magnitudesA[k];
    sum = sum + term;
  }
  return sum * scoreAdjustFactorE;
}

float vgc_LogLossGaborFeature::calculateGenderScore(const eim_ByteImage& imageA,
                                                    const egp_SpatialGraph& graphA) const {
  init();
  vgc_sampleJets(imageA, graphA, refGraphE, workSizeE, paramE, gaborLocationsE, workE, cueImageE,
                 jetsE);
  const int32 per = levelsE * orientationsE;
  magnitudesE.size(featureDimensionE, false);
  // With 64 coefficients per jet, k = 130 is coefficient 2 at location 2. init() has tied the
  // dimension to per x locations, so the location stays in range, and when per is 0 the loop never
  // runs and nothing is divided by it.
  for (int32 k = 0; k < featureDimensionE; ++k) {
    magnitudesE.arrPtrE[k] = jetsE.arrE.arrPtrE[(k / per) * jetsE.jetSize() + k % per].absE;
  }
  return score(magnitudesE.arrPtrE);
}

// Does not call init(), so an inconsistent object can still be written.
esm_OutStream& vgc_LogLossGaborFeature::writeData(esm_OutStream& outA) const {
  return vgc_writeFields(outA, *this,
                         [](const auto& fA, auto visitA) { logLossFields(fA, visitA); });
}

esm_InStream& vgc_LogLossGaborFeature::readData(esm_InStream& inA) {
  vgc_readFields(inA, *this, [](auto& fA, auto visitA) { logLossFields(fA, visitA); });
  // The fields are already assigned at this point. If this throws, the object keeps the values
  // read, unbuilt, and a later score fails the same check.
  init();
  return inA;
}
