/*
 * Converts a vector to angles plus length and back in one pass each, carrying a running product of
 * cosines (squared and inverted on the way to polar) so that no angle needs the earlier ones
 * again.
 */
#include "Kernel/common/src/SimilarityMaps/PolarMap.h"

#include <cmath>

namespace {

const char kPolarToPolar[] = "to polar = ";
const double kPolarPi = 3.14159265358979323846;

}  // namespace

void vfs_PolarMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  if (mappedInPlace(inA, outA)) return;
  const int32 n = inA.size();
  if (toPolarE) {
    const float r2 = inA.norm2();
    if (r2 == 0.0f) {
      outA = inA;
      return;
    }
    const float q = 1.0f / r2;
    outA.size(n, false);
    // Holds 1 / (cos^2 of the angles so far), so e * m is sin^2 of the next angle. For (0, 3, 4)
    // the second step gives 0.36, hence asin(0.6).
    float e = 1.0f;
    for (int32 i = 0; i < n; ++i) {
      const float m = inA[i] * inA[i] * q;
      const float o = e * m;
      const float u = o < 1.0f ? o : 1.0f;  // a value that is no number gives 1
      e = o < 1.0f ? static_cast<float>(static_cast<double>(e) / (1.0 - u)) : 0.0f;
      const double angle = std::asin(static_cast<double>(std::sqrt(u)));
      outA[i] = static_cast<float>(inA[i] < 0.0f ? -angle : angle);
    }
    // The last slot still carries the last element's sign here, so this must precede storing the
    // length.
    if (n >= 2 && outA[n - 1] < 0.0f) {
      const double a = outA[n - 2];
      outA[n - 2] = static_cast<float>(a >= 0.0 ? kPolarPi - a : -kPolarPi - a);
    }
    outA[n - 1] = std::sqrt(r2);
    return;
  }
  outA.size(n, false);
  if (n == 0) return;
  const float r = inA[n - 1];
  float b = 1.0f;
  for (int32 i = 0; i < n - 1; ++i) {
    const float s = std::sin(inA[i]);
    const float c = std::cos(inA[i]);
    outA[i] = s * r * b;
    b *= c;
  }
  outA[n - 1] = r * b;
}

esm_OutStream& vfs_PolarMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  epi_cnv::put(outA, kPolarToPolar, toPolarE);
  return outA;
}

esm_InStream& vfs_PolarMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  epi_cnv::get(inA, kPolarToPolar, toPolarE);
  return inA;
}
