#include "Kernel/common/src/FaceRecognition/DirectFeatureVectorCreator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kDirectProcess[] =
    "void vfr_DirectFeatureVectorCreator::process( const eim_Image& imageA, "
    "const egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";

}  // namespace

vfr_DirectFeatureVectorCreator& vfr_DirectFeatureVectorCreator::operator=(
    const vfr_DirectFeatureVectorCreator& creatorA) {
  if (this == &creatorA) return *this;
  refGraphE = creatorA.refGraphE;
  eyeDistanceE = creatorA.eyeDistanceE;
  imageWidthE = creatorA.imageWidthE;
  normalizeLandmarksE = creatorA.normalizeLandmarksE;
  separateSymmetricHalvesE = creatorA.separateSymmetricHalvesE;
  vectorMapE = creatorA.vectorMapE;
  normalizeVectorE = creatorA.normalizeVectorE;
  return *this;
}

float vfr_DirectFeatureVectorCreator::process(const eim_Image& imageA,
                                              const egp_SpatialGraph& graphA,
                                              ets_FloatVec& vecA) const {
  const eim_ByteImage& image =
      normE.start(kDirectProcess, imageA, refGraphE, eyeDistanceE);
  const int32 w = imageWidthE;
  normE.center(static_cast<float>(w / 2), static_cast<float>(w / 2));
  if (normalizeLandmarksE) {
    normE.alignElastic(image, graphA, w, w);
  } else {
    normE.alignAffine(image, graphA, w, w, false);
  }
  const eim_ByteImage& work = normE.imageE;
  const int32 width = work.widthE;
  const int32 height = work.heightE;
  vecA.size(width * height, false);
  float* out = vecA.arrPtrE;
  const uint8* pixels = work.arrPtrE;
  if (!separateSymmetricHalvesE) {
    for (int32 i = 0; i < width * height; ++i) out[i] = pixels[i];
  } else {
    if (width % 2 != 0) {
      throw ert_Error("%s:\nwidth of working image (imageWidthE) must be even",
                      kDirectProcess);
    }
    const int32 c = width / 2;
    for (int32 y = 0; y < height; ++y) {
      for (int32 x = 0; x < c; ++x) *out++ = pixels[y * width + x];
    }
    for (int32 y = 0; y < height; ++y) {
      for (int32 x = width - 1; x >= c; --x) *out++ = pixels[y * width + x];
    }
  }
  if (vecA.size() > 0) {
    const float mean = vecA.mean();
    for (int32 i = 0; i < vecA.size(); ++i) vecA.arrPtrE[i] -= mean;
  }
  vfr_finishVector(kDirectProcess, normalizeVectorE, vectorMapE, vecA);
  return 1.0f;
}

esm_OutStream& vfr_DirectFeatureVectorCreator::writeData(
    esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "ref graph =           ", refGraphE);
  esm_writeAligned(outA, "eye distance =        ", eyeDistanceE);
  esm_writeAligned(outA, "image width =         ", imageWidthE);
  esm_writeAligned(outA, "normalize landmarks = ", normalizeLandmarksE);
  esm_writeAligned(outA, "separate symmetric halves = ",
                   separateSymmetricHalvesE);
  esm_writeAligned(outA, "normalize vector = ", normalizeVectorE);
  esm_writeAligned(outA, "vector map =      ", vectorMapE);
  return outA;
}

esm_InStream& vfr_DirectFeatureVectorCreator::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  vfr_DirectFeatureVectorCreator read(*this);
  esm_readField(inA, "ref graph", read.refGraphE);
  esm_readField(inA, "eye distance", read.eyeDistanceE);
  esm_readField(inA, "image width", read.imageWidthE);
  esm_readField(inA, "normalize landmarks", read.normalizeLandmarksE);
  if (version >= 101) {
    esm_readField(inA, "separate symmetric halves",
                  read.separateSymmetricHalvesE);
  }
  esm_readField(inA, "normalize vector", read.normalizeVectorE);
  esm_readField(inA, "vector map", read.vectorMapE);
  vfr_checkReadRefs(
      inA, "esm_InStream& vfr_DirectFeatureVectorCreator::read( esm_InStream& inA )",
      read.refGraphE, read.vectorMapE);
  *this = read;
  return inA;
}
