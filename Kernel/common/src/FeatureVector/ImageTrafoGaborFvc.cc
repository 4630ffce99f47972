/*
 * Samples one cue's Gabor jet in a byte image and scales it to unit length, the step the fixed and
 * mapped creators share through getJet.
 */
#include "Kernel/common/src/FeatureVector/ImageTrafoGaborFvc.h"

#include "Kernel/common/src/Runtime/Error.h"

// The frame template reads these texts through Self, so a further creator class must define both.
const char vfv_ImageTrafoFixedGaborFvc::kProcessSig[] =
    VFV_IMAGE_TRAFO_PROCESS_SIG(vfv_ImageTrafoFixedGaborFvc);
const char vfv_ImageTrafoFixedGaborFvc::kJetSig[] = VFV_IMAGE_TRAFO_CUE_SIG(
    vfv_ImageTrafoFixedGaborFvc, "getJet", "const vfv_Gabor& gaborA, ets_FloatVec& jetA");
const char vfv_ImageTrafoMappedGaborFvc::kProcessSig[] =
    VFV_IMAGE_TRAFO_PROCESS_SIG(vfv_ImageTrafoMappedGaborFvc);
const char vfv_ImageTrafoMappedGaborFvc::kJetSig[] = VFV_IMAGE_TRAFO_CUE_SIG(
    vfv_ImageTrafoMappedGaborFvc, "getJet", "const vfv_Gabor& gaborA, ets_FloatVec& jetA");

void vfv_imageTrafoJet(const char* signatureA, const vfv_CueInfo& infoA,
                       const eim_ByteImage& imageA, const vfv_Gabor& gaborA, ets_FloatVec& jetA) {
  if (infoA.sigmaE == 0.0f) throw ert_Error("%s:\nsigma == 0", signatureA);
  const float lp = infoA.lnPrecision(signatureA);
  // Wave vectors are covectors: they go through the inverse transpose.
  const ets_Float2DMat t = vfv_surfaceFrame2D(infoA).inverted().transposed();
  // The depth zE is dropped: sampling needs the image position alone.
  infoA.sampleJet(imageA, t, ets_Float2DVec(infoA.positionE.xE, infoA.positionE.yE), gaborA, lp,
                  jetA);
  // The guard keeps an all-zero jet from being divided by its zero length.
  if (jetA.norm2() > 0.0f) jetA.normalize();
}
