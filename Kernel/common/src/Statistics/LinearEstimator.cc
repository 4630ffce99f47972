/*
 * Fits a linear map between paired float vectors by least squares, either through the normal
 * equations or through a truncated SVD. Both fits begin in start, which checks the shapes, copies
 * the data, centres the copies on request and returns a result with a zero matrix and the offsets
 * filled in. The fit then writes one matrix row per output component. The estimator itself holds
 * no data, so its stored form is just a version line, while a result stores its offsets and
 * matrix.
 */
#include "Kernel/common/src/Statistics/LinearEstimator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Statistics/Fields.h"
#include "Kernel/common/src/Statistics/Functions.h"

namespace {

const int32 kLinEstVersion = 100;

// Used by start and checkLengths, so shape errors from analyzeSVD carry this signature too.
const char* const kLinEstSig =
    "est_LinearEstimator::analyze( const ets_FloatVecArr& inVecArrA, const "
    "ets_FloatVecArr& outVecArrA, bool )";

// Every vector of arrA must have lengthA elements.
void checkLengths(const ets_FloatVecArr& arrA, int32 lengthA, const char* whatA) {
  for (int32 h = 0; h < arrA.size(); ++h) {
    if (arrA[h].size() != lengthA) {
      throw ert_RangeError("%s: %s vector %i has %i elements, vector 0 has %i",
                           kLinEstSig, whatA, h, arrA[h].size(), lengthA);
    }
  }
}

}  // namespace

// ---- est_FloatLinEstResult

est_FloatLinEstResult::est_FloatLinEstResult(int32 pA, int32 qA) {
  inOffsetVecE.size(pA, false);
  inOffsetVecE.init(0);
  outOffsetVecE.size(qA, false);
  outOffsetVecE.init(0);
  // The column count comes first here: pA = 2 and qA = 1 give one row of two elements.
  matE.size(pA, qA);
  matE.init(0);
}

est_FloatLinEstResult& est_FloatLinEstResult::operator=(
    const est_FloatLinEstResult& resultA) {
  if (this == &resultA) return *this;
  inOffsetVecE = resultA.inOffsetVecE;
  outOffsetVecE = resultA.outOffsetVecE;
  matE = resultA.matE;
  rankE = resultA.rankE;
  relSingularValuesE = resultA.relSingularValuesE;
  return *this;
}

ebs_Object& est_FloatLinEstResult::operator=(const ebs_Object& objectA) {
  if (const auto* other = as<est_FloatLinEstResult>(objectA, est_FLOAT_LIN_EST_RESULT_ID)) {
    return operator=(*other);
  }
  throw ert_Error(
      "ebs_Object& est_FloatLinEstResult::operator=( const ebs_Object& objectA ): "
      "cannot assign class '%s'",
      objectA.pid().nameE);
}

// Compares just the stored fields, so a result read back can equal the one written although its
// rank and singular values were not kept.
bool est_FloatLinEstResult::operator==(const est_FloatLinEstResult& resultA) const {
  return inOffsetVecE == resultA.inOffsetVecE && outOffsetVecE == resultA.outOffsetVecE &&
         matE == resultA.matE;
}

bool est_FloatLinEstResult::operator==(const ebs_Object& objectA) const {
  const auto* other = as<est_FloatLinEstResult>(objectA, est_FLOAT_LIN_EST_RESULT_ID);
  return other != nullptr && operator==(*other);
}

void est_FloatLinEstResult::free() {
  inOffsetVecE.free();
  outOffsetVecE.free();
  matE.free();
  relSingularValuesE.free();
}

esm_OutStream& est_FloatLinEstResult::writeData(esm_OutStream& outA) const {
  est_writePadded(outA, "est_FloatLinEstResult version = ", ebs_Version(kLinEstVersion));
  est_writePadded(outA, "in offset vector =  ", inOffsetVecE);
  est_writePadded(outA, "out offset vector = ", outOffsetVecE);
  est_writePadded(outA, "matrix =            ", matE);
  return outA;
}

// Labels and order must match writeData. The rank and the singular values keep whatever this
// object held before.
esm_InStream& est_FloatLinEstResult::readData(esm_InStream& inA) {
  ebs_Version stored;
  esm_readField(inA, "est_FloatLinEstResult version", stored);
  ebs_Version(kLinEstVersion).checkNewer(stored, pid());
  ets_FloatVec in, out;
  ets_FloatMat mat;
  esm_readField(inA, "in offset vector", in);
  esm_readField(inA, "out offset vector", out);
  esm_readField(inA, "matrix", mat);
  inOffsetVecE = in;
  outOffsetVecE = out;
  matE = mat;
  return inA;
}

// ---- est_LinearEstimator

void est_LinearEstimator::zeroMean(ets_FloatVecArr& inA, ets_FloatVecArr& outA,
                                   ets_FloatVec& inMeanA,
                                   ets_FloatVec& outMeanA) const {
  // The sample count comes from the inputs. Further outputs are allowed and have their length
  // checked, but are neither averaged nor centred.
  const int32 n = inA.size();
  if (outA.size() < n) {
    throw ert_RangeError(
        "void est_LinearEstimator::zeroMean( ets_FloatVecArr& inVecArrA, "
        "ets_FloatVecArr& outVecArrA, ets_FloatVec& inMeanA, ets_FloatVec& "
        "outMeanA ) const: %i outputs for %i inputs",
        outA.size(), n);
  }
  // The caller must have sized both mean vectors beforehand, as their sizes are what the vectors
  // are checked against.
  checkLengths(inA, inMeanA.size(), "input");
  checkLengths(outA, outMeanA.size(), "output");
  inMeanA.init(0);
  outMeanA.init(0);
  for (int32 h = 0; h < n; ++h) {
    inMeanA += inA[h];
    outMeanA += outA[h];
  }
  // With no samples the means stay zero, and the division by n below is avoided.
  if (n == 0) return;
  const float f = 1.0f / static_cast<float>(n);
  inMeanA *= f;
  outMeanA *= f;
  // Needs a loop of its own, because the means are complete only after the whole first pass.
  for (int32 h = 0; h < n; ++h) {
    inA[h] -= inMeanA;
    outA[h] -= outMeanA;
  }
}

est_FloatLinEstResult est_LinearEstimator::start(const ets_FloatVecArr& inA,
                                                 const ets_FloatVecArr& outA,
                                                 bool removeMeanA, ets_FloatVecArr& xA,
                                                 ets_FloatVecArr& yA) const {
  const int32 n = inA.size();
  if (outA.size() != n) {
    throw ert_RangeError(
        "%s: input and output vector arrays have different size ( %d != %d )",
        kLinEstSig, n, outA.size());
  }
  // Must precede the next step, which reads vector 0 of both arrays to learn the dimensions.
  if (n <= 0) {
    throw ert_RangeError("%s: cannot estimate mapping with %d examples", kLinEstSig, n);
  }
  const int32 p = inA[0].size(), q = outA[0].size();
  checkLengths(inA, p, "input");
  checkLengths(outA, q, "output");
  est_FloatLinEstResult result(p, q);
  xA = inA;
  yA = outA;
  // Without centring the offsets stay zero, so the same formula, matrix (x - in offset) + out
  // offset, holds for both settings.
  if (removeMeanA) zeroMean(xA, yA, result.inOffsetVecE, result.outOffsetVecE);
  return result;
}

// Solves G w = b for each output component, where G sums the products of input elements over the
// samples and b the products of input and output. One sample 2 -> 6 gives G = 4, b = 12 and w = 3.
// Centred, that sample becomes 0, G is 0 and the solve fails.
est_FloatLinEstResult est_LinearEstimator::analyze(const ets_FloatVecArr& inA,
                                                   const ets_FloatVecArr& outA,
                                                   bool removeMeanA,
                                                   bool* successA) const {
  ets_FloatVecArr x, y;
  est_FloatLinEstResult result = start(inA, outA, removeMeanA, x, y);
  bool localFlag = false;
  // The loop below reads the flag after each solve, so it needs a valid target even when the
  // caller passes null.
  bool* flag = successA != nullptr ? successA : &localFlag;
  const int32 n = x.size(), p = x[0].size(), q = y[0].size();
  // Set to the input length without being measured; analyzeSVD counts the rank instead.
  result.rankE = static_cast<float>(p);
  ets_FloatMat g(p, p);
  g.init(0);
  for (int32 h = 0; h < n; ++h) {
    const float* xh = x[h].arrPtrE;
    for (int32 i = 0; i < p; ++i) {
      // G is symmetric, so the lower triangle is summed here and mirrored into the upper one
      // below.
      for (int32 j = 0; j <= i; ++j) g[i][j] += xh[i] * xh[j];
    }
  }
  for (int32 i = 0; i < p; ++i) {
    for (int32 j = 0; j < i; ++j) g[j][i] = g[i][j];
  }
  ets_FloatVec b;
  b.size(p, false);
  for (int32 o = 0; o < q; ++o) {
    b.init(0);
    for (int32 h = 0; h < n; ++h) {
      for (int32 j = 0; j < p; ++j) b[j] += x[h][j] * y[h][o];
    }
    const ets_FloatVec w = g.solve(b, flag);
    // Stopping here keeps the failure in the flag, which a later solve would write again, and
    // leaves this row and the following ones zero.
    if (!*flag) break;
    result.matE.row(o, w);
  }
  return result;
}

est_FloatLinEstResult est_LinearEstimator::analyzeSVD(
    const ets_FloatVecArr& inA, const ets_FloatVecArr& outA, bool removeMeanA,
    bool* successA, float thresholdA, int32 maxRankA) const {
  ets_FloatVecArr x, y;
  est_FloatLinEstResult result = start(inA, outA, removeMeanA, x, y);
  const int32 n = x.size(), q = y[0].size();
  ets_FloatMat a;
  // Fills the matrix through its vector-array base, one sample per row, giving n rows and p
  // columns.
  static_cast<ets_FloatVecArr&>(a) = x;
  ets_FloatMat u, v;
  ebs_FloatArr s;
  est_svd(a, u, s, v);
  // The ordering is done on a copy, because s has to stay matched to the columns of u and v for
  // est_solution.
  ebs_FloatArr sorted(s);
  const ebs_IntArr position = sorted.sortIndex(ebs_DESCEND);
  const int32 ns = sorted.size();
  const float largest = ns > 0 ? sorted[0] : 0.0f;
  result.relSingularValuesE.size(ns, false);
  for (int32 i = 0; i < ns; ++i) {
    // If the largest singular value is 0, the relative values are set to 0 instead of dividing by
    // it.
    result.relSingularValuesE[i] = largest > 0 ? sorted[i] / largest : 0.0f;
  }
  // Counts the leading values to keep. Values 2 and 1 with a threshold of 0.6 keep 2 (>= 1.2) and
  // drop 1, giving rank 1. A threshold of 0 drops nothing by size, so even a zero value counts
  // then, up to maxRankA.
  int32 r = 0;
  while (r < maxRankA && r < ns && sorted[r] >= thresholdA * largest) ++r;
  result.rankE = static_cast<float>(r);
  // position maps a rank in the sorted order back to the index in s, so the dropped values are
  // zeroed where u and v expect them.
  for (int32 i = r; i < ns; ++i) s[position[i]] = 0;
  ets_FloatVec column;
  column.size(n, false);
  for (int32 o = 0; o < q; ++o) {
    // Gathers component o of all samples as the right-hand side; the decomposition is computed
    // once and reused for each component.
    for (int32 h = 0; h < n; ++h) column[h] = y[h][o];
    result.matE.row(o, est_solution(column, u, s, v, 1e-6f));
  }
  // This fit has no failing solve to report; bad shapes have already thrown in start.
  if (successA != nullptr) *successA = true;
  return result;
}

esm_OutStream& est_LinearEstimator::writeData(esm_OutStream& outA) const {
  est_writePadded(outA, "est_LinearEstimator version = ", ebs_Version(kLinEstVersion));
  return outA;
}

esm_InStream& est_LinearEstimator::readData(esm_InStream& inA) {
  ebs_Version stored;
  esm_readField(inA, "est_LinearEstimator version", stored);
  ebs_Version(kLinEstVersion).checkNewer(stored, pid());
  return inA;
}
