/*
 * Computes three similarity measures between float vectors: a plain scalar product, a Gaussian
 * looked up in a table, and a logistic function of the scalar product. The shared template handles
 * storage and the length check, and calls writeFields and readFields of the concrete kernel for
 * its parameters. Each two-vector relation checks the lengths before touching elements, since its
 * sum runs over the first vector.
 */
#include "Kernel/common/src/Statistics/Kernels.h"

#include <cmath>
#include <limits>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Statistics/Fields.h"

namespace {

// exp(-k / 8) to six significant digits, k = 0 ... 79.
const float kGaussTableG[80] = {
    1.0f, 0.882497f, 0.778801f, 0.687289f, 0.606531f, 0.535261f,
    0.472367f, 0.416862f, 0.367879f, 0.324652f, 0.286505f, 0.25284f,
    0.22313f, 0.196912f, 0.173774f, 0.153355f, 0.135335f, 0.119433f,
    0.105399f, 0.0930145f, 0.082085f, 0.0724398f, 0.0639279f, 0.0564161f,
    0.0497871f, 0.0439369f, 0.0387742f, 0.0342181f, 0.0301974f, 0.0266491f,
    0.0235177f, 0.0207543f, 0.0183156f, 0.0161635f, 0.0142642f, 0.0125881f,
    0.011109f, 0.00980366f, 0.0086517f, 0.00763509f, 0.00673795f, 0.00594622f,
    0.00524752f, 0.00463092f, 0.00408677f, 0.00360656f, 0.00318278f, 0.00280879f,
    0.00247875f, 0.00218749f, 0.00193045f, 0.00170362f, 0.00150344f, 0.00132678f,
    0.00117088f, 0.0010333f, 0.000911882f, 0.000804733f, 0.000710174f, 0.000626727f,
    0.000553084f, 0.000488095f, 0.000430743f, 0.000380129f, 0.000335463f, 0.000296045f,
    0.000261259f, 0.00023056f, 0.000203468f, 0.00017956f, 0.000158461f, 0.000139842f,
    0.00012341f, 0.000108909f, 9.61117e-05f, 8.48182e-05f, 7.48518e-05f, 6.60565e-05f,
    5.82947e-05f, 5.14449e-05f,
};

}  // namespace

template <class Self, uint32 IdA>
esm_OutStream& est_KernelT<Self, IdA>::writeData(esm_OutStream& outA) const {
  ebs_version(outA, this->pid(), 100, false);
  return this->self().writeFields(outA);
}

template <class Self, uint32 IdA>
esm_InStream& est_KernelT<Self, IdA>::readData(esm_InStream& inA) {
  ebs_version(inA, this->pid(), 100, false);
  // A throw while reading leaves the current kernel untouched. The final assignment also carries
  // values derived during the read, such as the Gaussian's inverse square.
  Self fresh;
  fresh.readFields(inA);
  this->self() = fresh;
  return inA;
}

template <class Self, uint32 IdA>
void est_KernelT<Self, IdA>::checkSizes(const ets_FloatVec& aA,
                                        const ets_FloatVec& bA) const {
  // Only a shorter second vector is refused; surplus elements are ignored. Sizes 2 and 3 pass, 2
  // and 1 throw.
  if (bA.size() < aA.size()) {
    throw ert_RangeError(
        "float %s::relation( const ets_FloatVec& vec1A, const ets_FloatVec& "
        "vec2A ) const: vec2A has %i elements, fewer than the %i of vec1A",
        this->pid().nameE, bA.size(), aA.size());
  }
}

// The template's members are defined in this source file, so other files can link only against the
// instantiations listed here. A new kernel needs its own line.
template class est_KernelT<est_IdentityKernel, est_IDENTITY_KERNEL_ID>;
template class est_KernelT<est_GaussianKernel, est_GAUSSIAN_KERNEL_ID>;
template class est_KernelT<est_FermiKernel, est_FERMI_KERNEL_ID>;

// ---- est_IdentityKernel

float est_IdentityKernel::relation(const ets_FloatVec& aA,
                                   const ets_FloatVec& bA) const {
  checkSizes(aA, bA);
  return aA * bA;
}

// ---- est_GaussianKernel

void est_GaussianKernel::sigma(float sigmaA) {
  if (sigmaA == 0.0f) {
    throw ert_Error(
        "void est_GaussianKernel::sigma( float sigmaA ): sigmaA = 0 is not "
        "allowed");
  }
  sigmaE = sigmaA;
  // Squaring makes the sign of sigma irrelevant. For a tiny sigma such as 1e-30 the square
  // underflows to 0 and the inverse becomes infinite.
  invSquareE = 1.0f / (sigmaA * sigmaA);
}

float est_GaussianKernel::relation(const ets_FloatVec& aA,
                                   const ets_FloatVec& bA) const {
  checkSizes(aA, bA);
  float d2 = 0.0f;
  for (int32 i = 0; i < aA.size(); ++i) {
    const float d = aA[i] - bA[i];
    d2 += d * d;
  }
  // A zero distance is the table's first entry even where a tiny sigma made
  // the inverse square infinite.
  const float x = d2 == 0.0f ? 0.0f : d2 * invSquareE * 8.0f;
  // Must come before the range tests: comparisons with not-a-number are false, so it would
  // otherwise reach the table index.
  if (std::isnan(x)) return x;
  if (x >= 79.0f) return 0.0f;
  // Rounding x - 0.49999 acts as a floor: x = 8.5 gives k = 8 and f = 0.5. An x just below 79 can
  // still round to 79, where entry k + 1 would lie outside the table, hence the next test.
  const long k = std::lrint(static_cast<double>(x) - 0.49999);
  if (k > 78) return 0.0f;
  const float f = x - static_cast<float>(k);
  return static_cast<float>((1.0 - f) * kGaussTableG[k] +
                            f * kGaussTableG[k + 1]);
}

esm_OutStream& est_GaussianKernel::writeFields(esm_OutStream& outA) const {
  return esm_writeField(outA, "sigma", sigmaE);
}

esm_InStream& est_GaussianKernel::readFields(esm_InStream& inA) {
  float value = 0.0f;
  esm_readField(inA, "sigma", value);
  // Going through the setter refuses 0 and recomputes the inverse square, which is not stored.
  sigma(value);
  return inA;
}

// ---- est_FermiKernel

float est_FermiKernel::relation(const ets_FloatVec& aA,
                                const ets_FloatVec& bA) const {
  checkSizes(aA, bA);
  const float s = aA * bA;
  // A product equal to the threshold gives e = 1 and the result 0.5. If the exponential overflows
  // to infinity, the result is 0.
  const float e = std::exp(-(s - thresholdE) * factorE);
  return static_cast<float>(1.0 / (1.0 + e));
}

esm_OutStream& est_FermiKernel::writeFields(esm_OutStream& outA) const {
  esm_writeField(outA, "threshold", thresholdE);
  return est_writePadded(outA, "factor =    ", factorE);
}

esm_InStream& est_FermiKernel::readFields(esm_InStream& inA) {
  esm_readField(inA, "threshold", thresholdE);
  return esm_readField(inA, "factor", factorE);
}
