/*
 * Cuts a square grey patch around one placed cue and turns it into feature values, and stores the
 * settings of the two patch creators. A patch passes through one affine warp, an optional
 * mirroring, one image map or the normalisation, and last the cue's vector map. Both readers fill
 * a copy of the settings and hand it over at the end, so a read that throws leaves the creator as
 * it was.
 */
#include "Kernel/common/src/FeatureVector/ImageTrafoPatchFvc.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Image/ImageVecMap.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Map.h"

const char vfv_ImageTrafoFixedPatchFvc::kProcessSig[] =
    VFV_IMAGE_TRAFO_PROCESS_SIG(vfv_ImageTrafoFixedPatchFvc);
const char vfv_ImageTrafoFixedPatchFvc::kDataSig[] =
    VFV_IMAGE_TRAFO_CUE_SIG(vfv_ImageTrafoFixedPatchFvc, "getData", "ets_FloatVec& vecA");
const char vfv_ImageTrafoMappedPatchFvc::kProcessSig[] =
    VFV_IMAGE_TRAFO_PROCESS_SIG(vfv_ImageTrafoMappedPatchFvc);
const char vfv_ImageTrafoMappedPatchFvc::kDataSig[] =
    VFV_IMAGE_TRAFO_CUE_SIG(vfv_ImageTrafoMappedPatchFvc, "getData", "ets_FloatVec& vecA");

namespace {

// Gives null for an empty reference, so the caller can fall back, and throws for an object of
// another class. The pointer is borrowed from refA; whatA names the setting in the error text.
const eim_ImageVecMap* imageVecMap(const char* signatureA, const ebs_ObjectRef& refA,
                                   const char* whatA) {
  const ebs_Object* object = refA.get();
  if (object == nullptr) return nullptr;
  const auto* map = dynamic_cast<const eim_ImageVecMap*>(object);
  if (map == nullptr) {
    throw ert_Error("%s:\ninvalid %s (%s). eim_ImageVecMap expected", signatureA, whatA,
                    object->pid().nameE);
  }
  return map;
}

}  // namespace

void vfv_imageTrafoPatch(const char* signatureA, const vfv_CueInfo& infoA,
                         const eim_ByteImage& imageA, const ebs_ObjectRef& localImgVecMapA,
                         eim_ByteImage& patchA, ebs_ByteArr& bufA, ets_FloatVec& vecA) {
  // Written as a negation so that a NaN radius, which fails every comparison, is refused too.
  if (!(infoA.radiusE >= 1.0f)) throw ert_Error("%s:\nradius < 1", signatureA);
  // A side beyond this would ask for an image larger than any face.
  if (!(infoA.radiusE <= 4096.0f)) {
    throw ert_RangeError("%s:\nradius %g gives no patch", signatureA,
                         static_cast<double>(infoA.radiusE));
  }
  const ets_Float2DMat frame = vfv_surfaceFrame2D(infoA);
  const ets_Float2DVec q(infoA.positionE.xE, infoA.positionE.yE);
  // For example radius 1.5 gives m = 3 and c = 1, the middle pixel; radius 2 gives m = 4 and c =
  // 1.5, between the two middle pixels.
  const int32 m = static_cast<int32>(std::nearbyint(2.0f * infoA.radiusE));
  const float c = static_cast<float>(m - 1) * 0.5f;
  ets_Float2DMat turn;
  // Degrees to radians, negated because the matrix leads from image to patch: at 90 degrees the
  // image offset (0, 1) lands on the patch offset (1, 0).
  turn.setRotation(static_cast<float>(infoA.angleE * 3.14159265358979323846 / -180.0));
  // Image points into patch coordinates, q onto the patch centre (c, c).
  ets_Float2DAlt toPatch;
  // The surface frame is undone first and the turn applied after it; the two do not commute in
  // general.
  toPatch.matE = turn * frame.inverted();
  // With this offset q maps to matE * q + (c, c) - matE * q = (c, c).
  toPatch.vecE = ets_Float2DVec(c, c) - toPatch.matE * q;
  eim_filterWarp(patchA, imageA, toPatch, m, m, bufA, 3.0f, true, false);
  // Mirroring follows the warp, so it swaps the columns of the turned patch and not those of the
  // image.
  if (infoA.spinE < 0) patchA.mirrorX();

  // Both references are resolved before the choice, so a wrong class in either one throws even if
  // the other would have served.
  const eim_ImageVecMap* local = imageVecMap(signatureA, localImgVecMapA, "local img vec map");
  const eim_ImageVecMap* own = imageVecMap(signatureA, infoA.ivMapE, "ivmap in cue info");
  if (local != nullptr && own != nullptr) {
    throw ert_Error(
        "%s:\nlocalImgVecMapE and ivmap in cue info cannot both be "
        "specified at the same time",
        signatureA);
  }
  if (local != nullptr) {
    local->map(patchA, vecA);
  } else if (own != nullptr) {
    own->map(patchA, vecA);
  } else {
    vfv_zeroMeanUnit(patchA, vecA);
  }

  // Checked after the image map has run: when this throws, vecA already holds the unmapped values.
  if (const ebs_Object* object = infoA.vecMapE.get()) {
    const auto* map = dynamic_cast<const ets_VectorMap*>(object);
    if (map == nullptr) {
      throw ert_Error("%s:\ninvalid vector map %s", signatureA, object->pid().nameE);
    }
    vecA = map->map(vecA);
  }
}

// The order of these lines is the order readData expects, in text as in binary.
esm_OutStream& vfv_ImageTrafoFixedPatchFvc::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "image trafo =       ", imageTrafoE);
  esm_writeAligned(outA, "cue model =         ", cueModelE);
  esm_writeAligned(outA, "symmetrize model =  ", symmetrizeModelE);
  esm_writeAligned(outA, "local img vec map = ", localImgVecMapE);
  esm_writeAligned(outA, "local vector map =  ", localVectorMapE);
  esm_writeAligned(outA, "conf map =          ", confMapE);
  esm_writeAligned(outA, "global vector map = ", globalVectorMapE);
  return outA;
}

esm_InStream& vfv_ImageTrafoFixedPatchFvc::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  vfv_ImageTrafoSettings s;
  // Starting from the present settings lets a field absent from the stream keep its value.
  s.copySettings(*this);
  if (inA.text()) {
    const bool braced = inA.take("{");
    // Labels are tried once each in the written order, so any of them may be missing but none may
    // come out of turn.
    auto optional = [&inA](const char* labelA, auto& valueA) {
      if (inA.take(labelA)) esm_readValue(inA, valueA);
    };
    optional("image trafo =", s.imageTrafoE);
    optional("cue model =", s.cueModelE);
    optional("symmetrize model =", s.symmetrizeModelE);
    optional("local img vec map =", s.localImgVecMapE);
    optional("local vector map =", s.localVectorMapE);
    optional("conf map =", s.confMapE);
    optional("global vector map =", s.globalVectorMapE);
    // The closing brace is demanded only if an opening one was taken.
    if (braced) inA.check("}");
  } else {
    esm_readValue(inA, s.imageTrafoE);
    esm_readValue(inA, s.cueModelE);
    // Reading the bool from an older binary stream would take bytes of the next reference and
    // shift all that follows.
    if (version >= 101) esm_readValue(inA, s.symmetrizeModelE);
    esm_readValue(inA, s.localImgVecMapE);
    esm_readValue(inA, s.localVectorMapE);
    esm_readValue(inA, s.confMapE);
    esm_readValue(inA, s.globalVectorMapE);
  }
  copySettings(s);
  return inA;
}

esm_OutStream& vfv_ImageTrafoMappedPatchFvc::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  // The two flags choose the block's fields and must be the same here as in readData.
  vfv_writeImageTrafoBlock(outA, *this, true, true);
  return outA;
}

esm_InStream& vfv_ImageTrafoMappedPatchFvc::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vfv_ImageTrafoSettings read;
  read.copySettings(*this);
  vfv_readImageTrafoBlock(inA, read, true, true);
  copySettings(read);
  return inA;
}
