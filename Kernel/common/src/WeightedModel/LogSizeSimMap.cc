/*
 * Turns a raw similarity into a size-dependent score and back along three joined straight pieces.
 * Both directions start from the same offset for the given size. The forward map picks its piece
 * by the input itself, the inverse by the input less the offset. Storing goes through a keyed
 * block.
 */
#include "Kernel/common/src/WeightedModel/LogSizeSimMap.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

double vmm_LogSizeSimMap::offset(double sizeA) const {
  // Sizes below 1 count as 1, where the logarithm is 0 and the offset is a. With a = 0.1, b = 0.05
  // and cap 1000, size 10 gives 0.05, and 1000 or more gives -0.05.
  double n = std::min(sizeA, static_cast<double>(clusterSizeCapE));
  n = std::max(n, 1.0);
  return static_cast<double>(aE) - static_cast<double>(bE) * std::log10(n);
}

double vmm_LogSizeSimMap::fwdMap(double simA, double sizeA) const {
  const double o = offset(sizeA);
  if (tMinE > simA) {
    // The slope makes this piece meet the middle one at t min: offset 0.05 and t min 0.2 give
    // 1.25, so 0.1 becomes 0.125. With t min at 0 there is no such piece, and the guard avoids the
    // division.
    const double factor =
        tMinE > 0.0f ? static_cast<float>(o / tMinE + 1.0) : 1.0;
    return factor * simA;
  }
  if (simA > tMaxE) {
    // Slope 1 - u and intercept u keep 1 at 1: offset 0.05 and t max 0.8 give u = 0.25, so 0.9
    // becomes 0.925.
    const double u =
        tMaxE < 1.0f ? static_cast<float>(o / (1.0 - tMaxE)) : 0.0;
    return (1.0 - u) * simA + u;
  }
  return simA + o;
}

double vmm_LogSizeSimMap::bwdMap(double simA, double sizeA) const {
  const double o = offset(sizeA);
  const double r = simA - o;
  // Testing r against the limit is the same as testing simA against t min + o, the forward image
  // of the limit.
  if (tMinE > r) {
    const double t =
        tMinE > 0.0f ? static_cast<float>(o / tMinE + 1.0) : 1.0;
    // A slope of zero or less has no usable inverse, so the input is returned as it is.
    return t > 0.0 ? simA / t : simA;
  }
  if (r > tMaxE) {
    const double u =
        tMaxE < 1.0f ? static_cast<float>(o / (1.0 - tMaxE)) : 0.0;
    return u < 1.0 ? (simA - u) / (1.0 - u) : simA - u;
  }
  return r;
}

void vmm_LogSizeSimMap::checkConsistency() const {
  static const char kSignature[] =
      "void vmm_LogSizeSimMap::checkConsistency() const";
  if (clusterSizeCapE < 1) {
    throw ert_Error("%s:\nclusterSizeCapE < 1", kSignature);
  }
  if (bE < 0.0f) throw ert_Error("%s:\nbE < 0", kSignature);
  if (tMaxE + aE > 1.0f) throw ert_Error("%s:\ntMaxE + aE > 1.0", kSignature);
  const float sum = aE + tMinE;
  // With b >= 0 the offset is lowest at the cap, so testing that one size covers all others. It
  // relies on the two tests above: cap >= 1 for the logarithm, b >= 0 for the direction.
  if (sum - bE * std::log10(static_cast<double>(clusterSizeCapE)) < 0.0) {
    throw ert_Error(
        "%s:\ntMinE + aE - bE * log10( double( clusterSizeCapE ) ) < 0.0",
        kSignature);
  }
}

esm_OutStream& vmm_LogSizeSimMap::write(esm_OutStream& outA) const {
  // Checked before anything is written: a map that fails leaves the stream
  // as it was.
  checkConsistency();
  return ebs_Stored::write(outA);
}

esm_OutStream& vmm_LogSizeSimMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "cluster size cap = ", clusterSizeCapE);
  esm_writeAligned(outA, "a =                ", aE);
  esm_writeAligned(outA, "b =                ", bE);
  esm_writeAligned(outA, "t min =            ", tMinE);
  esm_writeAligned(outA, "t max =            ", tMaxE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vmm_LogSizeSimMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Reading into a copy keeps this map unchanged if the read throws, and gives a key left out of
  // the block its current value.
  vmm_LogSizeSimMap read = *this;
  esm_readKeyedBlock(inA, {esm_key("cluster size cap", read.clusterSizeCapE),
                           esm_key("a", read.aE), esm_key("b", read.bE),
                           esm_key("t min", read.tMinE),
                           esm_key("t max", read.tMaxE)});
  *this = read;
  return inA;
}
