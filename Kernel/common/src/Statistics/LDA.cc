/*
 * Computes a linear discriminant analysis by whitening. One pass over the classes builds their
 * means and the within-class scatter, a second builds the between-class scatter, and two eigen
 * decompositions turn the scatters into directions and eigenvalues. analyze checks the shapes
 * first, fills a local object and assigns it to *this as its last step, so a throw leaves the
 * earlier result in place. readData works the same way, and its labels and field order must stay
 * in step with writeData.
 */
#include "Kernel/common/src/Statistics/LDA.h"

#include <cmath>
#include <vector>

#include "Kernel/common/src/Basic/Sort.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Statistics/Fields.h"

namespace {

const char* const kLdaSig =
    "bool est_LDA::analyze( const ebs_ObjectCollection& classArrA )";

// The n x n diagonal matrix of valuesA.
ets_FloatMat ldaDiagonal(const ebs_FloatArr& valuesA) {
  const int32 n = valuesA.size();
  ets_FloatMat m(n, n);
  m.init(0);
  for (int32 i = 0; i < n; ++i) m[i][i] = valuesA[i];
  return m;
}

}  // namespace

est_LDA& est_LDA::operator=(const est_LDA& ldaA) {
  if (this == &ldaA) return *this;
  sizeArrE = ldaA.sizeArrE;
  avgE = ldaA.avgE;
  avgArrE = ldaA.avgArrE;
  sbMatE = ldaA.sbMatE;
  swMatE = ldaA.swMatE;
  eigenVectorMatE = ldaA.eigenVectorMatE;
  eigenValueArrE = ldaA.eigenValueArrE;
  return *this;
}

void est_LDA::free() {
  sizeArrE.free();
  avgE.free();
  avgArrE.free();
  sbMatE.free();
  swMatE.free();
  eigenVectorMatE.free();
  eigenValueArrE.free();
}

bool est_LDA::analyze(const ebs_ObjectCollection& classArrA) {
  const int32 k = classArrA.size();
  if (k == 0) throw ert_Error("%s: classArrA is empty", kLdaSig);
  // Shapes first: nothing changes on bad input.
  std::vector<const ets_FloatVecArr*> classes(k);
  // The common vector length; -1 means not known yet, until the first vector of class 0 supplies
  // it.
  int32 n = -1;
  for (int32 c = 0; c < k; ++c) {
    classes[c] = dynamic_cast<const ets_FloatVecArr*>(&classArrA.object(c));
    if (classes[c] == nullptr) {
      throw ert_RangeError("%s: element %i is a '%s', not an ets_FloatVecArr",
                           kLdaSig, c, classArrA.object(c).pid().nameE);
    }
    // Has to come before vector 0 is read for its length, and keeps nc above zero for the division
    // by nc below.
    if (classes[c]->size() == 0) {
      throw ert_RangeError("%s: class %i holds no vector", kLdaSig, c);
    }
    if (n < 0) n = (*classes[c])[0].size();
    for (int32 h = 0; h < classes[c]->size(); ++h) {
      if ((*classes[c])[h].size() != n) {
        throw ert_RangeError("%s: vector %i of class %i has %i elements, not %i",
                             kLdaSig, h, c, (*classes[c])[h].size(), n);
      }
    }
  }
  est_LDA r;
  r.sizeArrE.size(k, false);
  r.avgArrE.size(k, false);
  r.swMatE.size(n, n);
  r.swMatE.init(0);
  r.avgE.size(n, false);
  r.avgE.init(0);
  int32 total = 0;
  for (int32 c = 0; c < k; ++c) {
    const ets_FloatVecArr& x = *classes[c];
    const int32 nc = x.size();
    ets_FloatVec m = x[0];
    for (int32 h = 1; h < nc; ++h) m += x[h];
    m *= static_cast<float>(1.0 / nc);
    // Sums the products of deviations from the class's own mean; the division by the total count
    // follows after the loop. For {0, 2} and {4, 6} the means are 1 and 5, the sum is 4 and the
    // scatter 4 / 4 = 1.
    for (int32 h = 0; h < nc; ++h) {
      const ets_FloatVec d = x[h] - m;
      for (int32 a = 0; a < n; ++a) {
        for (int32 b = 0; b < n; ++b) r.swMatE[a][b] += d[a] * d[b];
      }
    }
    r.sizeArrE[c] = nc;
    r.avgArrE[c] = m;
    total += nc;
  }
  r.swMatE *= static_cast<float>(1.0 / total);
  r.sbMatE.size(n, n);
  r.sbMatE.init(0);
  // Each class mean counts once, whatever the class size: {0} and {4, 6, 8} give (0 + 6) / 2 = 3,
  // while the mean of the four vectors would be 4.5.
  ets_FloatVec mean = r.avgArrE[0];
  for (int32 c = 1; c < k; ++c) mean += r.avgArrE[c];
  mean *= static_cast<float>(1.0 / k);
  for (int32 c = 0; c < k; ++c) {
    const ets_FloatVec d = r.avgArrE[c] - mean;
    // The class's share of the vectors, so here large classes do weigh more. Means 1 and 5 around
    // 3 with shares of 0.5 give 0.5 * 4 + 0.5 * 4 = 4.
    const float w = static_cast<float>(r.sizeArrE[c]) / static_cast<float>(total);
    for (int32 a = 0; a < n; ++a) {
      for (int32 b = 0; b < n; ++b) r.sbMatE[a][b] += (d[a] * w) * d[b];
    }
  }
  r.avgE = mean;
  // Whitening by the within-class scatter's eigen decomposition.
  ets_FloatMat sw(r.swMatE), e;
  ebs_FloatArr l;
  sw.extractOrthonormalEigenspace(e, l);
  // The negated comparison below also rejects a NaN eigenvalue, which a plain l[i] <= 0 would let
  // through.
  for (int32 i = 0; i < l.size(); ++i) {
    // A zero or negative value would turn every direction into NaN.
    if (!(l[i] > 0)) {
      throw ert_RangeError(
          "%s: the within-class scatter is singular (eigenvalue %g): fewer "
          "independent samples than dimensions",
          kLdaSig, l[i]);
    }
    l[i] = 1.0f / std::sqrt(l[i]);
  }
  const ets_FloatMat b = ldaDiagonal(l);
  // The columns of e are the eigenvectors of the within-class scatter, so e * b maps that scatter
  // to the identity. What remains is an ordinary symmetric eigenproblem for the between-class
  // scatter in the whitened coordinates.
  ets_FloatMat s = (((b * e.transposed()) * r.sbMatE) * e) * b;
  ets_FloatMat f;
  s.extractOrthonormalEigenspace(f, r.eigenValueArrE);
  // Maps the whitened eigenvectors back to the input space. The transpose puts one direction in
  // each row, which lets the sort below move a row together with its eigenvalue.
  r.eigenVectorMatE = ((e * b) * f).transposed();
  if (n > 1) {
    ebs_heapSortDescend(r.eigenValueArrE, r.eigenVectorMatE, 0, n - 1);
  }
  *this = r;
  return true;
}

esm_OutStream& est_LDA::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  est_writePadded(outA, "size arr =        ", sizeArrE);
  est_writePadded(outA, "avg =             ", avgE);
  est_writePadded(outA, "avg arr =         ", avgArrE);
  est_writePadded(outA, "sb mat =          ", sbMatE);
  est_writePadded(outA, "sw mat =          ", swMatE);
  est_writePadded(outA, "eigen value arr = ", eigenValueArrE);
  est_writePadded(outA, "eigen vector mat = ", eigenVectorMatE);
  return outA;
}

// Reads into a local object, so an exception in the middle of the fields does not leave a mixture
// of old and new values.
esm_InStream& est_LDA::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  est_LDA r;
  esm_readField(inA, "size arr", r.sizeArrE);
  esm_readField(inA, "avg", r.avgE);
  esm_readField(inA, "avg arr", r.avgArrE);
  esm_readField(inA, "sb mat", r.sbMatE);
  esm_readField(inA, "sw mat", r.swMatE);
  esm_readField(inA, "eigen value arr", r.eigenValueArrE);
  esm_readField(inA, "eigen vector mat", r.eigenVectorMatE);
  *this = r;
  return inA;
}
