/*
 * Turns an image and its landmark graph into one vector of weighted jets, two for each cue of the
 * model. process() checks its input, normalises the reference graph and warps the face first,
 * because getJet() samples the warped face through the fit and map that this leaves in workE. Cue
 * and twin are then weighted as a pair and appended to outE. The const methods share mutable
 * scratch members, so overlapping process() calls on one object would overwrite each other's data.
 */
#include "Kernel/common/src/FeatureVector/AdvancedFvc.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char kAdvancedProcess[] =
    "float vfv_AdvancedFvc::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
const char kAdvancedDepthLabel[] = "max gabor depth angle";

}  // namespace

vfv_AdvancedFvc& vfv_AdvancedFvc::operator=(const vfv_AdvancedFvc& creatorA) {
  // Assigns the settings alone; outE and the two jets are scratch that process() refills.
  if (this != &creatorA) vfv_FrontalSettings::operator=(creatorA);
  return *this;
}

float vfv_AdvancedFvc::process(const eim_Image& imageA,
                               const egp_SpatialGraph& graphA,
                               ets_FloatVec& vecA) const {
  const vfv_CueModel* model = nullptr;
  const eim_ByteImage& image =
      vfv_checkInput(kAdvancedProcess, imageA, cueModelE, model);
  workE.gaborE.init();
  vfv_SymCueModel twin;
  twin.baseModelE.ptr(cueModelE.ptr());  // shared, not copied
  const int32 n = twin.size() / 2;  // the model's cues; twin.size() checks the count
  workE.normalizeReference(kAdvancedProcess, refGraphE, eyeDistanceE);
  workE.frontalWarp(kAdvancedProcess, image, graphA, twin, borderE, histEqualizationE);

  outE.size(twin.vecSize(), false);
  int32 at = 0;
  vfv_CueInfo a, b;
  for (int32 j = 0; j < n; ++j) {
    // Twins are interleaved: the model's cue 3 is read from index 6 and its mirror from index 7.
    twin.getCueInfo(2 * j, a);
    twin.getCueInfo(2 * j + 1, b);
    getJet(a, workE.faceE, workE.fitE, workE.rbfE, workE.gaborE, jetAE);
    getJet(b, workE.faceE, workE.fitE, workE.rbfE, workE.gaborE, jetBE);
    workE.weighTwins(a, b, weightExpE, jetAE, jetBE);
    for (const ets_FloatVec* jet : {&jetAE, &jetBE}) {
      for (int32 i = 0; i < jet->size() && at < outE.size(); ++i) {
        outE.arrPtrE[at++] = jet->arrPtrE[i];
      }
    }
  }
  vfr_finishVector(kAdvancedProcess, false, vectorMapE, outE);
  // The caller's vector is assigned last, so an exception in any earlier step leaves it unchanged.
  vecA = outE;
  return 1.0f;
}

void vfv_AdvancedFvc::getJet(const vfv_CueInfo& infoA, const eim_ByteImage& faceA,
                             const ets_Float3DAlt& fitA, const ets_VectorMap2D& mapA,
                             const vfv_Gabor& gaborA, ets_FloatVec& vecA) const {
  static const char kJet[] = "void vfv_AdvancedFvc::getJet(....)";
  if (infoA.sigmaE == 0.0f) throw ert_Error("%s:\nsigma == 0", kJet);
  const float lp = infoA.lnPrecision(kJet);
  ets_Float2DMat frame;
  ets_Float2DVec q;
  vfv_surfaceFrame(infoA, fitA, mapA, maxDepthAngleE, frame, q);
  // Wave vectors transform by the inverse transpose: a frame that enlarges by 2 halves the wave
  // number.
  infoA.sampleJet(faceA, frame.inverted().transposed(), q, gaborA, lp, vecA);
  vecA.normalize();
}

esm_OutStream& vfv_AdvancedFvc::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  writeSettings(outA, 26, kAdvancedDepthLabel);
  return outA;
}

esm_InStream& vfv_AdvancedFvc::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vfv_AdvancedFvc read(*this);
  read.readSettings(inA, kAdvancedDepthLabel);
  *this = read;
  return inA;
}
