/*
 * Builds normalised windows from image patches or float vectors and gives them back as vectors,
 * BMP files or streams. Both create() methods fill the byte array first and then derive mean and
 * inverse deviation from the same values, so the three fields belong together and must change
 * together. getVec() relies on that when it normalises the bytes, and writeVecImage() draws what
 * getVec() returns.
 */
#include "Kernel/common/src/integral_image_detectors/Sample.h"

#include <cmath>

#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/StdStream.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"

vpf_Sample& vpf_Sample::operator=(const vpf_Sample& sampleA) {
  if (this == &sampleA) return *this;
  dataE = sampleA.dataE;
  avgE = sampleA.avgE;
  invDevE = sampleA.invDevE;
  return *this;
}

void vpf_Sample::create(const unsigned char* patchA, int stepA, int widthA,
                        int heightA) {
  dataE.size(widthA * heightA, false);
  for (int32 y = 0; y < heightA; ++y) {
    // The row offset is computed in 64 bits, so a tall patch with a wide step does not overflow.
    // Bytes of a row beyond widthA are skipped.
    const unsigned char* line = patchA + int64(y) * stepA;
    for (int32 x = 0; x < widthA; ++x) dataE[y * widthA + x] = line[x];
  }
  // The copied rows are packed, so the step passed here is widthA and no longer stepA.
  vpf_windowStats(dataE.arrPtrE, widthA, widthA, heightA, avgE, invDevE);
}

void vpf_Sample::create(ets_FloatVec& vecA, int widthA, int heightA) {
  const int32 n = widthA * heightA;
  if (n < 0 || n > vecA.size()) {
    throw ert_Error(
        "void vpf_Sample::create( ets_FloatVec& vecA, int widthA, int heightA "
        "):\n%i x %i values wanted from a vector of %i",
        widthA, heightA, vecA.size());
  }
  // The range is taken over the whole vector, not just the n values used. For a 2 x 1 window from
  // the values 2, 4, 6 the range is 2..6, k is 63.75 and the bytes become 0 and 127 (127.5
  // truncated).
  float lo = 0.0f, hi = 0.0f;
  if (vecA.size() > 0) {
    lo = hi = vecA[0];
    for (int32 i = 1; i < vecA.size(); ++i) {
      if (vecA[i] < lo) lo = vecA[i];
      if (vecA[i] > hi) hi = vecA[i];
    }
  }
  const float k = hi > lo ? 255.0f / (hi - lo) : 0.0f;
  dataE.size(n, false);
  // The statistics take the truncated values themselves, as the bytes'
  // low 8 bits hold them.
  uint32 s = 0, q = 0;
  for (int32 i = 0; i < n; ++i) {
    const int32 t = ebs_truncToInt32((vecA[i] - lo) * k);
    dataE[i] = uint8(t);
    s += uint32(t);
    q += uint32(t) * uint32(t);
  }
  vpf_statsFromSums(s, q, n, avgE, invDevE);
}

void vpf_Sample::getVec(ets_FloatVec& vecA) const {
  vecA.size(dataE.size(), false);
  for (int32 i = 0; i < dataE.size(); ++i) {
    vecA[i] = (float(dataE[i]) - avgE) * invDevE;
  }
}

namespace {

// widthA x heightA must cover the bytes exactly.
void checkSides(const char* signatureA, int widthA, int heightA, int32 sizeA) {
  // The sign tests are needed because two negative sides have a positive product: -2 x -3 would
  // match 6 bytes. The product is taken in 64 bits so that large sides cannot wrap to the right
  // size.
  if (widthA < 0 || heightA < 0 || int64(widthA) * heightA != sizeA) {
    throw ert_Error("%s:\n%i x %i does not match the %i bytes of the sample",
                    signatureA, widthA, heightA, sizeA);
  }
}

}  // namespace

void vpf_Sample::writeRawImage(const char* fileA, int widthA,
                               int heightA) const {
  checkSides(
      "void vpf_Sample::writeRawImage( const char* fileNameA, int widthA, int "
      "heightA ) const",
      widthA, heightA, dataE.size());
  eim_ByteImage image;
  // Refers to the sample's bytes: written, never changed.
  image.arr(const_cast<uint8*>(dataE.arrPtrE), widthA, heightA);
  image.write(fileA, esm_IO_BMP);
}

void vpf_Sample::writeVecImage(const char* fileA, int widthA,
                               int heightA) const {
  checkSides(
      "void vpf_Sample::writeVecImage( const char* fileNameA, int widthA, int "
      "heightA ) const",
      widthA, heightA, dataE.size());
  ets_FloatVec vec;
  getVec(vec);
  eout.write(vec.norm());
  eout.write(" ");
  eout.write(float(vec.mean()));
  eout.write(" ");
  eout.write(vec.min());
  eout.write(" ");
  eout.write(vec.max());
  esm_endl(eout);
  eim_ByteImage image(widthA, heightA, false);
  for (int32 i = 0; i < vec.size(); ++i) {
    // A value of 0 becomes 128 and 1 becomes 158; from about -4.3 down and 4.2 up the result is
    // clamped, since converting a float outside 0..255 to uint8 is undefined.
    const float v = vec[i] * 30.0f + 128.0f;
    image.pixels()[i] = uint8(v > 255.0f ? 255.0f : (v > 0.0f ? v : 0.0f));
  }
  image.write(fileA, esm_IO_BMP);
}

esm_OutStream& vpf_Sample::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "data =    ", dataE);
  esm_writeAligned(outA, "avg =     ", avgE);
  esm_writeAligned(outA, "inv dev = ", invDevE);
  return outA;
}

esm_InStream& vpf_Sample::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Reads into a temporary, so an exception part of the way through leaves this sample as it was.
  vpf_Sample read;
  esm_readField(inA, "data", read.dataE);
  esm_readField(inA, "avg", read.avgE);
  esm_readField(inA, "inv dev", read.invDevE);
  *this = read;
  return inA;
}
