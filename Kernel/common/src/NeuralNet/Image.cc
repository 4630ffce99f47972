/*
 * Implements the float image's conversions, whole-image arithmetic, exchange with float vectors
 * and scaled accumulation over windows. The loops run over one row-major block, arrPtrE with sizeE
 * values, where value (x, y) sits at y * widthE + x. Counts are compared before a vector becomes
 * an image and before += and -=, while the dot product and the move overloads rely on the caller
 * for fitting extents. In move, an offset given before the image places the window in the
 * destination; an offset given after it places the window in the source.
 */
#include "Kernel/common/src/NeuralNet/Image.h"

#include <cmath>
#include <cstring>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32 bits and match an
// empty vector. The sign tests are needed too: -2 x -3 gives 6 and would match a vector of six
// values.
void checkVecSize(const char* signatureA, const ets_FloatVec& vecA, int32 wA,
                  int32 hA) {
  if (wA < 0 || hA < 0 || int64(vecA.sizeE) != int64(wA) * hA) {
    throw ert_Error("%s:\n vector size (%i) differs from required size (%ix%i)",
                    signatureA, vecA.sizeE, wA, hA);
  }
}

void checkSameCount(const char* signatureA, int32 ownA, int32 otherA) {
  if (ownA != otherA) {
    throw ert_Error("%s:\nimages differ in size (%i vs. %i)", signatureA, ownA,
                    otherA);
  }
}

}  // namespace

const ebs_ClassId& vin_Image::pid() const { return ebs_classOf<vin_IMAGE_ID>(); }

// Tries the closest class first: another vin_Image goes to the typed assignment, a plain
// eim_FloatImage to the base class's, and anything else ends in the conversion error. The id test
// alone is not enough, since the cast must also succeed before the object is used.
ebs_Object& vin_Image::operator=(const ebs_Object& objectA) {
  if (objectA.is(vin_IMAGE_ID)) {
    if (auto* image = dynamic_cast<const vin_Image*>(&objectA)) return operator=(*image);
  }
  if (objectA.is(eim_FLOAT_IMAGE_ID)) {
    if (auto* image = dynamic_cast<const eim_FloatImage*>(&objectA)) {
      eim_FloatImage::operator=(static_cast<const eim_Image&>(*image));
      return *this;
    }
  }
  throwCannotConvert(
      "ebs_Object& vin_Image::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

bool vin_Image::operator==(const ebs_Object& objectA) const {
  if (!objectA.is(vin_IMAGE_ID)) return false;
  auto* image = dynamic_cast<const vin_Image*>(&objectA);
  // The qualified call bypasses virtual dispatch, so the comparison does not come back to this
  // override.
  return image != nullptr &&
         eim_FloatImage::operator==(static_cast<const eim_FloatImage&>(*image));
}

void vin_Image::free() { eim_FloatImage::free(); }

vin_Image& vin_Image::operator=(const vin_Image& imageA) {
  if (&imageA == this) return *this;
  eim_FloatImage::operator=(static_cast<const eim_Image&>(imageA));
  return *this;
}

float vin_Image::operator*(const vin_Image& imageA) const {
  return ebs_dotProduct_uSSE(arrPtrE, imageA.arrPtrE, sizeE);
}

vin_Image& vin_Image::operator+=(const vin_Image& imageA) {
  // Only the counts are compared, not the shapes: a 2x6 and a 3x4 image both hold 12 values and
  // are combined in storage order.
  checkSameCount("vin_Image& operator+=( const vin_Image& imageA )", sizeE,
                 imageA.sizeE);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] += imageA.arrPtrE[i];
  return *this;
}

vin_Image& vin_Image::operator-=(const vin_Image& imageA) {
  checkSameCount("vin_Image& operator-=( const vin_Image& imageA )", sizeE,
                 imageA.sizeE);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] -= imageA.arrPtrE[i];
  return *this;
}

// ---- vectors

void vin_Image::copyToVec(ets_FloatVec& vecA) const {
  vecA.size(sizeE, false);
  // The guard keeps memcpy from being given a null pointer when the image is empty.
  if (sizeE > 0) std::memcpy(vecA.arrPtrE, arrPtrE, sizeof(float) * sizeE);
}

// Hands over the pointer instead of copying, so a write through the vector changes this image. The
// vector's earlier storage is given up first, before its pointer is overwritten.
void vin_Image::refToVec(ets_FloatVec& vecA) {
  vecA.deletePtrs();
  vecA.arrPtrE = arrPtrE;
  vecA.sizeE = sizeE;
}

void vin_Image::appendToVec(ets_FloatVec& vecA) const {
  // Read before size() changes it, as this is the write position: with 5 values present, an image
  // of 4 fills indices 5 to 8.
  const int32 start = vecA.sizeE;
  vecA.size(start + sizeE, true);
  if (sizeE > 0) std::memcpy(vecA.arrPtrE + start, arrPtrE, sizeof(float) * sizeE);
}

// Keeps the image's current size, which decides how many values are read; startA plus that count
// must lie within the vector.
void vin_Image::readFromVec(const ets_FloatVec& vecA, int32 startA) {
  if (sizeE > 0) std::memcpy(arrPtrE, vecA.arrPtrE + startA, sizeof(float) * sizeE);
}

vin_Image& vin_Image::copyFromVec(int32 wA, int32 hA, const ets_FloatVec& vecA) {
  // Checked before the resize, so a refused vector leaves this image unchanged.
  checkVecSize(
      "vin_Image& vin_Image::copyFromVec( int32 wA, int32 hA, const "
      "ets_FloatVec& vecA )",
      vecA, wA, hA);
  eim_FloatImage::size(wA, hA);
  if (sizeE > 0) std::memcpy(arrPtrE, vecA.arrPtrE, sizeof(float) * sizeE);
  return *this;
}

vin_Image& vin_Image::refFromVec(int32 wA, int32 hA, ets_FloatVec& vecA) {
  checkVecSize(
      "vin_Image& vin_Image::refFromVec( int32 wA, int32 hA, const "
      "ets_FloatVec& vecA )",
      vecA, wA, hA);
  eim_TmplImage<float>::arr(vecA.arrPtrE, wA, hA);
  return *this;
}

// ---- statistics

float vin_Image::norm2() const {
  // Summing in double keeps small squares that float would drop: 4096, 1, 1 gives 16777218, where
  // a float sum would stay at 16777216.
  double sum = 0;
  for (int32 i = 0; i < sizeE; ++i) sum += double(arrPtrE[i]) * arrPtrE[i];
  return static_cast<float>(sum);
}

void vin_Image::normalize(float targetA) {
  const float n2 = norm2();
  // Written as a negated test so that NaN returns here as well as zero; the values then stay as
  // they are. Otherwise 3, 4 with target 10 has n2 = 25 and factor 2, giving 6, 8.
  if (!(n2 > 0)) return;
  const float factor = targetA / std::sqrt(n2);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] *= factor;
}

bool vin_Image::hasNan() const {
  for (int32 i = 0; i < sizeE; ++i) {
    if (std::isnan(arrPtrE[i])) return true;
  }
  return false;
}

// The row kernel that the unstrided dotPrd of ImageOps.h calls; each row yields a float, and the
// rows are added up in double.
float vin_Image::rowDot(const float* aA, const float* bA, int32 nA) {
  return ebs_dotProduct_uSSE(aA, bA, nA);
}

// ---- scaled accumulation

void vin_Image::move(const vin_Image& imageA, float xA) {
  if (xA == 0) return;
  ebs_vecAdd_uSSE(imageA.arrPtrE, xA, arrPtrE, sizeE);
}

void vin_Image::move(const vin_Offset& offA, const vin_Image& imageA, float xA) {
  if (xA == 0) return;
  for (int32 r = 0; r < imageA.heightE; ++r) {
    ebs_vecAdd_uSSE(imageA.arrPtrE + int64(r) * imageA.widthE, xA,
                    arr(vin_Offset(offA.xE, offA.yE + r), vin_ImageSize()),
                    imageA.widthE);
  }
}

// Spreads the source out: with offset (1, 0) and step (2, 1), source value (3, 2) is added at (7,
// 2).
void vin_Image::move(const vin_Offset& offA, const ets_Int2DVec& stepA,
                     const vin_Image& imageA, float xA) {
  if (xA == 0) return;
  for (int32 r = 0; r < imageA.heightE; ++r) {
    for (int32 c = 0; c < imageA.widthE; ++c) {
      arrPtrE[int64(offA.yE + r * stepA.yE) * widthE + offA.xE + c * stepA.xE] +=
          xA * imageA.arrPtrE[int64(r) * imageA.widthE + c];
    }
  }
}

void vin_Image::move(const vin_Offset& offA, const ets_Int2DVec& stepA, int32 nA,
                     const vin_Image& imageA, float xA) {
  // Besides skipping empty work, this protects the division by nA below.
  if (xA == 0 || nA <= 0) return;
  for (int32 r = 0; r < imageA.heightE; ++r) {
    // Whole bundles of nA adjacent values move together, and the x step counts bundles. With nA =
    // 3, x step 2 and offset 1, bundle 1 lands at x = 7 to 9. A width of 7 gives two bundles,
    // leaving the last value out.
    for (int32 j = 0; j < imageA.widthE / nA; ++j) {
      ebs_vecAdd_uSSE(imageA.arrPtrE + int64(r) * imageA.widthE + int64(j) * nA, xA,
                      arrPtrE + int64(offA.yE + r * stepA.yE) * widthE + offA.xE +
                          int64(j) * nA * stepA.xE,
                      nA);
    }
  }
}

// The reverse direction: this image's own size sets the window, which is read from imageA at the
// offset.
void vin_Image::move(const vin_Image& imageA, const vin_Offset& offA, float xA) {
  if (xA == 0) return;
  for (int32 r = 0; r < heightE; ++r) {
    ebs_vecAdd_uSSE(imageA.arrPtrE + int64(offA.yE + r) * imageA.widthE + offA.xE,
                    xA, arrPtrE + int64(r) * widthE, widthE);
  }
}

void vin_Image::move(const vin_Image& imageA, const vin_Offset& offA,
                     const ets_Int2DVec& stepA, int32 nA, float xA) {
  if (xA == 0 || nA <= 0) return;
  for (int32 r = 0; r < heightE; ++r) {
    for (int32 j = 0; j < widthE / nA; ++j) {
      ebs_vecAdd_uSSE(imageA.arrPtrE + int64(offA.yE + r * stepA.yE) * imageA.widthE +
                          offA.xE + int64(j) * nA * stepA.xE,
                      xA, arrPtrE + int64(r) * widthE + int64(j) * nA, nA);
    }
  }
}

// Gathers single values: each one here takes its share from the stepped position in imageA,
// mirroring the spreading overload.
void vin_Image::move(const vin_Image& imageA, const vin_Offset& offA,
                     const ets_Int2DVec& stepA, float xA) {
  if (xA == 0) return;
  for (int32 r = 0; r < heightE; ++r) {
    for (int32 c = 0; c < widthE; ++c) {
      arrPtrE[int64(r) * widthE + c] +=
          xA * imageA.arrPtrE[int64(offA.yE + r * stepA.yE) * imageA.widthE +
                              offA.xE + c * stepA.xE];
    }
  }
}
