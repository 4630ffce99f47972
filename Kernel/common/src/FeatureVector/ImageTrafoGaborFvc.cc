#include "Kernel/common/src/FeatureVector/ImageTrafoGaborFvc.h"

#include "Kernel/common/src/Runtime/Error.h"

const char vfv_ImageTrafoFixedGaborFvc::kProcessSig[] =
    "float vfv_ImageTrafoFixedGaborFvc::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
const char vfv_ImageTrafoFixedGaborFvc::kJetSig[] =
    "void vfv_ImageTrafoFixedGaborFvc::getJet( const vfv_CueInfo& infoA, const eim_ByteImage& "
    "imageA, const vfv_Gabor& gaborA, ets_FloatVec& jetA ) const";
const char vfv_ImageTrafoMappedGaborFvc::kProcessSig[] =
    "float vfv_ImageTrafoMappedGaborFvc::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
const char vfv_ImageTrafoMappedGaborFvc::kJetSig[] =
    "void vfv_ImageTrafoMappedGaborFvc::getJet( const vfv_CueInfo& infoA, const eim_ByteImage& "
    "imageA, const vfv_Gabor& gaborA, ets_FloatVec& jetA ) const";

void vfv_imageTrafoJet(const char* signatureA, const vfv_CueInfo& infoA,
                       const eim_ByteImage& imageA, const vfv_Gabor& gaborA, ets_FloatVec& jetA) {
  if (infoA.sigmaE == 0.0f) throw ert_Error("%s:\nsigma == 0", signatureA);
  const float lp = infoA.lnPrecision(signatureA);
  // Wave vectors are covectors: they go through the inverse transpose.
  const ets_Float2DMat t = vfv_surfaceFrame2D(infoA).inverted().transposed();
  infoA.sampleJet(imageA, t, ets_Float2DVec(infoA.positionE.xE, infoA.positionE.yE), gaborA, lp,
                  jetA);
  if (jetA.norm2() > 0.0f) jetA.normalize();
}
