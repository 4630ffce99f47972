/*
 * Builds a feature vector straight from the grey values of an aligned face. process() hands the
 * image and landmarks to the shared normaliser normE, flattens its work image into floats while
 * summing the pixels as integers, subtracts the mean and passes the result to vfr_finishVector.
 * The settings are streamed by writeData and readData, which have to agree on field order, and
 * readData commits through operator=. Since normE is mutable work state rewritten even by the
 * const process(), one object serves one caller at a time.
 */
#include "Kernel/common/src/FaceRecognition/DirectFeatureVectorCreator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const char kDirectProcess[] =
    "void vfr_DirectFeatureVectorCreator::process( const eim_Image& imageA, "
    "const egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";

}  // namespace

// The copy constructor and readData both go through here, so a new setting must be added to this
// list or it is lost in both. normE is left out because process() sets it up again on each call.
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
  // The reference is centred before either alignment runs; a width of 128 gives the point (64,
  // 64).
  normE.center(static_cast<float>(w / 2), static_cast<float>(w / 2));
  if (normalizeLandmarksE) {
    normE.alignElastic(image, graphA, w, w);
  } else {
    normE.alignAffine(image, graphA, w, w, false);
  }
  const eim_ByteImage& work = normE.imageE;
  // The vector's length follows the work image the normaliser produced, not imageWidthE directly.
  const int32 width = work.widthE;
  const int32 height = work.heightE;
  vecA.size(width * height, false);
  float* out = vecA.arrPtrE;
  const uint8* pixels = work.arrPtrE;
  const int32 n = width * height;
  // The grey values are whole numbers, so their sum in double (the vector's
  // mean) is exact in any order: it is taken as an integer sum here.
  int64 total = 0;
  if (!separateSymmetricHalvesE) {
    int32 i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (; i + 16 <= n; i += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
      // Against zero, the sum of absolute differences is the plain sum of eight bytes in each
      // 64-bit lane, at most 2040 per step, so the lanes have ample headroom.
      sums = _mm_add_epi64(sums, _mm_sad_epu8(b, zero));
      // Interleaving with zero widens unsigned bytes to 16 and then 32 bits without sign
      // extension, so 200 stays 200, and keeps pixel order.
      const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
      _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
      _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
      _mm_storeu_ps(out + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
      _mm_storeu_ps(out + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
    }
    total = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
#endif
    // Takes the tail, or all pixels without SSE2: for n = 100 the vector loop stops at 96 and four
    // remain.
    for (; i < n; ++i) {
      out[i] = pixels[i];
      total += pixels[i];
    }
  } else {
    for (int32 i = 0; i < n; ++i) total += pixels[i];
    // With an odd width the halves would differ in length and positions would no longer pair up:
    // width 5 gives 2 columns on the left and 3 on the right.
    if (width % 2 != 0) {
      throw ert_Error("%s:\nwidth of working image (imageWidthE) must be even",
                      kDirectProcess);
    }
    const int32 c = width / 2;
    for (int32 y = 0; y < height; ++y) {
      for (int32 x = 0; x < c; ++x) *out++ = pixels[y * width + x];
    }
    // Reading each row from its outer edge inwards mirrors the right half: a row a b c d puts a b
    // in the first half and d c in the second.
    for (int32 y = 0; y < height; ++y) {
      for (int32 x = width - 1; x >= c; --x) *out++ = pixels[y * width + x];
    }
  }
  if (n > 0) {
    const float mean = static_cast<float>(static_cast<double>(total)) /
                       static_cast<float>(n);
    // Restarts from the vector's beginning, since out has been advanced to the end in the split
    // layout.
    float* values = vecA.arrPtrE;
    int32 i = 0;
#if defined(__SSE2__)
    const __m128 m = _mm_set1_ps(mean);
    for (; i + 4 <= n; i += 4) {
      _mm_storeu_ps(values + i, _mm_sub_ps(_mm_loadu_ps(values + i), m));
    }
#endif
    for (; i < n; ++i) values[i] -= mean;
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
  // Fields are read into a copy and assigned only after the reference check, so an exception on
  // the way leaves this object as it was.
  vfr_DirectFeatureVectorCreator read(*this);
  esm_readField(inA, "ref graph", read.refGraphE);
  esm_readField(inA, "eye distance", read.eyeDistanceE);
  esm_readField(inA, "image width", read.imageWidthE);
  esm_readField(inA, "normalize landmarks", read.normalizeLandmarksE);
  // Version 100 streams have no such field; the copy then keeps the value this object already
  // held.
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
