/*
 * Scores a grey window from its pixels, their mean and their inverse deviation, in three ways: a
 * thresholded vote, a table look-up per pixel, and a squashed projection on byte weights. The
 * first two add one term per pixel through a shared loop; the third sums integers and normalises
 * once at the end. A feature is filled by init and set, by create, or by readData. The scoring
 * loops index the arrays without a check, so array sizes and patch size must agree beforehand;
 * readData therefore fills a local object and assigns it after the checks pass.
 */
#include "Kernel/common/src/integral_image_detectors/PixelFeatures.h"

#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"

namespace {

// Pixel count of a window, refused on reading when negative or when an
// array does not fit.
int64 pixels(int32 widthA, int32 heightA) {
  // Widened before multiplying, so no pair of int32 sizes overflows: 65536 * 65536 gives 2^32 and
  // not 0. Two negative sizes give a positive count, which is why the readers test the signs
  // separately.
  return int64(widthA) * int64(heightA);
}

// Calls termA(i, v) for pixel i of the window in index order, v its
// normalised value; rows lie imageWidthA bytes apart. Returns the sum of the
// terms, added in that order.
template <class Term>
float sumOverWindow(const uint8* patchA, int32 imageWidthA, int32 widthA,
                    int32 heightA, float avgA, float invDevA, Term termA) {
  // Float addition depends on its order, so the fixed row by row order is what makes a window in a
  // wide image and the same bytes in a sample give identical sums.
  float sum = 0.0f;
  int32 i = 0;
  for (int32 y = 0; y < heightA; ++y) {
    const uint8* row = patchA + int64(y) * imageWidthA;
    // i runs on across the rows without the gap between them, so it indexes the feature's arrays,
    // while x and the row pointer index the image.
    for (int32 x = 0; x < widthA; ++x, ++i) {
      // With an inverse deviation of 0 the value is 0 for every pixel, whatever its grey level.
      sum += termA(i, (float(row[x]) - avgA) * invDevA);
    }
  }
  return sum;
}

}  // namespace

// ---- Pixel vote

vpf_PixelFeature& vpf_PixelFeature::operator=(
    const vpf_PixelFeature& featureA) {
  // The copy constructor and the end of readData both go through this operator, so a field added
  // to the class must be assigned here too or copies and read features lose it.
  if (this == &featureA) return *this;
  thrArrE = featureA.thrArrE;
  wgtArrE = featureA.wgtArrE;
  patchWidthE = featureA.patchWidthE;
  patchHeightE = featureA.patchHeightE;
  return *this;
}

float vpf_PixelFeature::activity(const uint8* patchA, int32 imageWidthA,
                                 float avgA, float invDevA) const {
  return sumOverWindow(patchA, imageWidthA, patchWidthE, patchHeightE, avgA,
                       invDevA, [this](int32 iA, float vA) {
                         // The comparison is strict: with threshold 0.5 and weight 2, v = 0.6 adds
                         // 2 but v = 0.5 subtracts 2.
                         return thrArrE[iA] < vA ? wgtArrE[iA] : -wgtArrE[iA];
                       });
}

void vpf_PixelFeature::init(int32 widthA, int32 heightA) {
  patchWidthE = widthA;
  patchHeightE = heightA;
  thrArrE.size(widthA * heightA, false);
  wgtArrE.size(widthA * heightA, false);
  // With all weights 0 the activity is 0 until set fills in pixels.
  for (int32 i = 0; i < thrArrE.size(); ++i) thrArrE[i] = wgtArrE[i] = 0.0f;
}

void vpf_PixelFeature::set(int32 indexA, float thrA, float wgtA) {
  // Both arrays have the same size after init, so one check covers both writes. A feature without
  // pixels refuses every index.
  if (indexA < 0 || indexA >= thrArrE.size()) {
    throw ert_RangeError(
        "void vpf_PixelFeature::set( int32 indexA, float thrA, float wgtA "
        "):\nindexA = %i is out of range [0,%i]",
        indexA, thrArrE.size() - 1);
  }
  thrArrE[indexA] = thrA;
  wgtArrE[indexA] = wgtA;
}

// Fields are written in the order readData asks for them; the padding in the labels is for
// alignment, and the reader names the fields without it.
esm_OutStream& vpf_PixelFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "thr arr = ", thrArrE);
  esm_writeAligned(outA, "wgt arr = ", wgtArrE);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  return outA;
}

esm_InStream& vpf_PixelFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // A separate object takes the fields, so a stream that fails half way or holds unfitting arrays
  // leaves this feature as it was.
  vpf_PixelFeature read;
  esm_readField(inA, "thr arr", read.thrArrE);
  esm_readField(inA, "wgt arr", read.wgtArrE);
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  const int64 n = pixels(read.patchWidthE, read.patchHeightE);
  vpf_checkRead(inA, "vpf_PixelFeature",
                read.patchWidthE >= 0 && read.patchHeightE >= 0 &&
                    read.thrArrE.size() == n && read.wgtArrE.size() == n,
                "thr arr and wgt arr need one value per pixel");
  *this = read;
  return inA;
}

// ---- NDP look-up

vpf_NdpFeature& vpf_NdpFeature::operator=(const vpf_NdpFeature& featureA) {
  // As with the vote, copying and reading rely on this list of fields being complete.
  if (this == &featureA) return *this;
  hSizeE = featureA.hSizeE;
  thrE = featureA.thrE;
  facE = featureA.facE;
  patchWidthE = featureA.patchWidthE;
  patchHeightE = featureA.patchHeightE;
  wgtArrE = featureA.wgtArrE;
  return *this;
}

float vpf_NdpFeature::activity(const uint8* patchA, int32 imageWidthA,
                               float avgA, float invDevA) const {
  return sumOverWindow(
      patchA, imageWidthA, patchWidthE, patchHeightE, avgA, invDevA,
      [this](int32 iA, float vA) {
        // The table is flat, h size entries per pixel. With h size 4, thr -2 and fac 1, pixel 2 at
        // v = 0.5 gives 2.5, bin 2, and so entry 2 * 4 + 2 = 10.
        return wgtArrE[iA * hSizeE + vpf_bin((vA - thrE) * facE, hSizeE)];
      });
}

void vpf_NdpFeature::init(int32 widthA, int32 heightA, int32 hSizeA, float thrA,
                          float facA) {
  patchWidthE = widthA;
  patchHeightE = heightA;
  hSizeE = hSizeA;
  thrE = thrA;
  facE = facA;
  // The patch size and h size used here must stay as they are afterwards, since activity and set
  // compute their offsets from them.
  wgtArrE.size(widthA * heightA * hSizeA, false);
  for (int32 i = 0; i < wgtArrE.size(); ++i) wgtArrE[i] = 0.0f;
}

void vpf_NdpFeature::set(int32 indexA, const ebs_FloatArr& tableA) {
  const int32 n = patchWidthE * patchHeightE;
  // A longer table is accepted and its surplus ignored; a shorter one is refused because the copy
  // below reads h size values.
  if (indexA < 0 || indexA >= n || tableA.size() < hSizeE) {
    throw ert_RangeError(
        "void vpf_NdpFeature::set( int32 indexA, const ebs_FloatArr& tableA "
        "):\nindexA = %i of %i pixels, a table of %i values for %i bins",
        indexA, n, tableA.size(), hSizeE);
  }
  // Overwrites the pixel's own block alone, so pixels can be set in any order and more than once.
  for (int32 b = 0; b < hSizeE; ++b) wgtArrE[indexA * hSizeE + b] = tableA[b];
}

esm_OutStream& vpf_NdpFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "h size =       ", hSizeE);
  esm_writeAligned(outA, "thr =          ", thrE);
  esm_writeAligned(outA, "fac =          ", facE);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  esm_writeAligned(outA, "wgt arr =      ", wgtArrE);
  return outA;
}

esm_InStream& vpf_NdpFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Filled apart from this object for the same reason as in the vote: a refused stream must change
  // nothing.
  vpf_NdpFeature read;
  esm_readField(inA, "h size", read.hSizeE);
  esm_readField(inA, "thr", read.thrE);
  esm_readField(inA, "fac", read.facE);
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "wgt arr", read.wgtArrE);
  const int64 n = pixels(read.patchWidthE, read.patchHeightE);
  // The order of the conditions matters: && stops at a pixel count above 2^31 - 1 before the
  // multiplication by h size is reached. An h size of 0 passes for an empty window, so a
  // default-constructed feature can be read back.
  vpf_checkRead(inA, "vpf_NdpFeature",
                read.patchWidthE >= 0 && read.patchHeightE >= 0 &&
                    read.hSizeE >= 0 && (n == 0 || read.hSizeE >= 1) &&
                    // n at most 2^31 keeps the product within int64.
                    n <= 0x7fffffff &&
                    read.wgtArrE.size() == n * int64(read.hSizeE),
                "h size must be at least 1 and wgt arr hold h size values per "
                "pixel");
  *this = read;
  return inA;
}

// ---- Logistic projection

vpf_LogisticFeature& vpf_LogisticFeature::operator=(
    const vpf_LogisticFeature& featureA) {
  // postFacE belongs in this list as much as the weights; leaving any field out would alter the
  // score of a copy.
  if (this == &featureA) return *this;
  dataE = featureA.dataE;
  ffcE = featureA.ffcE;
  sumE = featureA.sumE;
  thrE = featureA.thrE;
  patchWidthE = featureA.patchWidthE;
  patchHeightE = featureA.patchHeightE;
  postFacE = featureA.postFacE;
  return *this;
}

float vpf_LogisticFeature::activity(const uint8* patchA, int32 imageWidthA,
                                    float avgA, float invDevA) const {
  // The products are added as integers, exactly and independent of order. One is at most 255 * 255
  // = 65025, so the sum fits 32 bits for windows of up to 66051 pixels.
  uint32 e = 0;
  int32 i = 0;
  for (int32 y = 0; y < patchHeightE; ++y) {
    const uint8* row = patchA + int64(y) * imageWidthA;
    for (int32 x = 0; x < patchWidthE; ++x, ++i) {
      e += uint32(dataE[i]) * uint32(row[x]);
    }
  }
  // Taking the mean off once replaces subtracting it from each pixel. The smallest weight, missing
  // from the bytes, drops out because deviations from the window's mean add up to 0. Weights 0, 1,
  // 2, 3 on pixels 10, 20, 30, 40 give e = 17000 and a byte sum of 510, so (17000 - 25 * 510) * 3
  // / 256 = 49.8 against an exact 50.
  const float avgSum = avgA * sumE;
  // Double, because e can need more than the 24 bits a float holds exactly, and the two terms may
  // nearly cancel.
  const float x =
      float(double(invDevA) * (double(ffcE) * double(e) - double(avgSum)));
  return float(double(postFacE) * vpf_logit(double(x - thrE)));
}

void vpf_LogisticFeature::create(ets_FloatVec& weightsA, float thrA,
                                 float postFacA, int32 widthA, int32 heightA) {
  // Checked before any field is written, so a refused vector leaves the earlier weights in use.
  if (int64(weightsA.size()) != int64(widthA) * heightA) {
    throw ert_Error(
        "%s:\nVector size mismatch",
        "void vpf_LogisticFeature::create( ets_FloatVec& vecA, float thrA, "
        "int32 patchWidthA, int32 patchHeightA )");
  }
  const int32 n = weightsA.size();
  // An empty vector keeps both at 0 and so takes the same path as a constant one.
  float lo = 0.0f, hi = 0.0f;
  if (n > 0) {
    lo = hi = weightsA[0];
    for (int32 i = 1; i < n; ++i) {
      if (weightsA[i] < lo) lo = weightsA[i];
      if (weightsA[i] > hi) hi = weightsA[i];
    }
  }
  // Bytes per unit of weight. A range of 3 gives 85.33, so a weight 2 above the smallest is
  // truncated from 170.67 to 170.
  const float c = hi > lo ? 256.0f / (hi - lo) : 0.0f;
  dataE.size(n, false);
  float s = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    int32 q = ebs_truncToInt32((weightsA[i] - lo) * c);
    // The largest weight maps to 256, one more than a byte holds; without the clamp it would be
    // stored as 0.
    if (q >= 256) q = 255;
    dataE[i] = uint8(q);
    // Adds the clamped value, so the sum matches the stored bytes that activity multiplies.
    s += float(q);
  }
  // A constant vector has no steps: weight 0 throughout, not an infinite
  // step times zero.
  ffcE = c > 0.0f ? 1.0f / c : 0.0f;
  // Needs ffcE from the line before: it is the byte sum scaled back to weight units.
  sumE = ffcE * s;
  thrE = thrA;
  postFacE = postFacA;
  patchWidthE = widthA;
  patchHeightE = heightA;
}

void vpf_LogisticFeature::writeImage(const char* fileA) const {
  // The fields are public and can be changed separately, so the size is checked before the image
  // is laid over the bytes.
  if (int64(dataE.size()) != pixels(patchWidthE, patchHeightE)) {
    throw ert_Error(
        "void vpf_LogisticFeature::writeImage( const char* fileNameA ) "
        "const:\n%i weight bytes for a %i x %i patch",
        dataE.size(), patchWidthE, patchHeightE);
  }
  eim_ByteImage image;
  // Refers to the weight bytes: written, never changed.
  image.arr(const_cast<uint8*>(dataE.arrPtrE), patchWidthE, patchHeightE);
  image.write(fileA, esm_IO_BMP);
}

// The derived ffc and sum are stored along with the bytes; readData takes them as they are, since
// the original weights cannot be recovered from the bytes.
esm_OutStream& vpf_LogisticFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "data =         ", dataE);
  esm_writeAligned(outA, "ffc =          ", ffcE);
  esm_writeAligned(outA, "sum =          ", sumE);
  esm_writeAligned(outA, "thr =          ", thrE);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  esm_writeAligned(outA, "post fac =     ", postFacE);
  return outA;
}

esm_InStream& vpf_LogisticFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vpf_LogisticFeature read;
  esm_readField(inA, "data", read.dataE);
  esm_readField(inA, "ffc", read.ffcE);
  esm_readField(inA, "sum", read.sumE);
  esm_readField(inA, "thr", read.thrE);
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "post fac", read.postFacE);
  // The byte count is compared in 64 bits, and the sign tests come first because two negative
  // sizes would give a plausible product.
  vpf_checkRead(
      inA, "vpf_LogisticFeature",
      read.patchWidthE >= 0 && read.patchHeightE >= 0 &&
          read.dataE.size() == pixels(read.patchWidthE, read.patchHeightE),
      "data needs one byte per pixel");
  *this = read;
  return inA;
}
