/*
 * Trains a two-class support-vector machine by sequential minimal optimisation on a state that can
 * be stored and resumed. init takes vectors, kernel and parameters, setClass gives each vector a
 * label, a zero multiplier and an error, and train repeats trainStep until a pass changes nothing
 * or the limit is reached. Each pass hands examples to examine, which tests one for optimality and
 * looks for a partner, and step then moves the pair. The error cache must agree with the
 * multipliers throughout, because step only adds differences to it and never recomputes it.
 */
#include "Kernel/common/src/Statistics/SVMTrain.h"

#include <cmath>

#include "Kernel/common/src/Basic/Random.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Statistics/Fields.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

namespace {

const char* const kSvmTrainReadG =
    "esm_InStream& est_SVMTrainData::read( esm_InStream& inA )";

bool svmTrainFinite(float valueA) { return std::isfinite(valueA); }
bool svmTrainFinite(const ebs_FloatArr& arrA) {
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (!std::isfinite(arrA[i])) return false;
  }
  return true;
}
// An empty array counts as finite, so a state without a cached kernel matrix passes.
bool svmTrainFinite(const ets_FloatVecArr& arrA) {
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (!svmTrainFinite(arrA[i])) return false;
  }
  return true;
}

// The first indices of the largest and smallest entries (0 for none).
void svmTrainExtremes(const ebs_FloatArr& arrA, int32& maxIndA,
                      int32& minIndA) {
  maxIndA = 0;
  minIndA = 0;
  for (int32 i = 1; i < arrA.size(); ++i) {
    // Strict comparisons keep the earliest of equal entries: errors -1, 1, -1 give the indices 1
    // and 0.
    if (arrA[i] > arrA[maxIndA]) maxIndA = i;
    if (arrA[i] < arrA[minIndA]) minIndA = i;
  }
}

}  // namespace

// ---- est_SVMTrainParam

esm_OutStream& est_SVMTrainParam::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeField(outA, "smb", smbE);
  esm_writeField(outA, "tol", tolE);
  esm_writeField(outA, "eps", epsE);
  esm_writeField(outA, "cache matrix", cacheMatrixE);
  return esm_writeField(outA, "max iterations", maxIterationsE);
}

esm_InStream& est_SVMTrainParam::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  // Fields go into a separate object that is assigned as a whole, so an exception part-way leaves
  // this object's values as they were.
  est_SVMTrainParam fresh;
  esm_readField(inA, "smb", fresh.smbE);
  esm_readField(inA, "tol", fresh.tolE);
  esm_readField(inA, "eps", fresh.epsE);
  esm_readField(inA, "cache matrix", fresh.cacheMatrixE);
  esm_readField(inA, "max iterations", fresh.maxIterationsE);
  *this = fresh;
  return inA;
}

// ---- est_SVMTrainData: stored form

esm_OutStream& est_SVMTrainData::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  // Names and order must stay in step with readData, which reads the same fields in the same
  // sequence.
  est_writePadded(outA, "kernel ref =    ", kernelRefE);
  est_writePadded(outA, "train param =   ", paramE);
  est_writePadded(outA, "vec arr =       ", vecArrE);
  est_writePadded(outA, "cls arr =       ", clsArrE);
  est_writePadded(outA, "alp arr =       ", alpArrE);
  est_writePadded(outA, "err arr =       ", errArrE);
  est_writePadded(outA, "max err ind =   ", maxErrIndE);
  est_writePadded(outA, "min err ind =   ", minErrIndE);
  est_writePadded(outA, "rnd seed =      ", rndSeedE);
  est_writePadded(outA, "kernel matrix = ", kernelMatE);
  return est_writePadded(outA, "thr = ", thrE);
}

esm_InStream& est_SVMTrainData::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  est_SVMTrainData fresh;
  esm_readField(inA, "kernel ref", fresh.kernelRefE);
  esm_readField(inA, "train param", fresh.paramE);
  esm_readField(inA, "vec arr", fresh.vecArrE);
  esm_readField(inA, "cls arr", fresh.clsArrE);
  esm_readField(inA, "alp arr", fresh.alpArrE);
  esm_readField(inA, "err arr", fresh.errArrE);
  esm_readField(inA, "max err ind", fresh.maxErrIndE);
  esm_readField(inA, "min err ind", fresh.minErrIndE);
  esm_readField(inA, "rnd seed", fresh.rndSeedE);
  esm_readField(inA, "kernel matrix", fresh.kernelMatE);
  esm_readField(inA, "thr", fresh.thrE);
  // The check runs before the assignment, so a refused state never replaces the current one. The
  // training loops index the arrays without further checks and rely on it.
  fresh.validate(inA);
  *this = fresh;
  return inA;
}

void est_SVMTrainData::validate(esm_InStream& inA) const {
  const int32 n = vecArrE.size();
  const int32 labels = clsArrE.size();
  if (!kernelRefE.empty() && !kernelRefE.get()->is(ets_SCALAR_RELATION_ID)) {
    inA.parseError("%s: kernel of class '%s' is no ets_ScalarRelation",
                   kSvmTrainReadG, kernelRefE.get()->pid().nameE);
  }
  if (n > 0 && kernelRefE.empty()) {
    inA.parseError("%s: %i vectors without a kernel", kSvmTrainReadG, n);
  }
  // Vectors without labels are accepted, as that is the state between init and setClass;
  // multipliers and errors must then be empty too.
  if ((labels != 0 && labels != n) || alpArrE.size() != labels ||
      errArrE.size() != labels) {
    inA.parseError(
        "%s: %i vectors, %i labels, %i multipliers and %i errors disagree",
        kSvmTrainReadG, n, labels, alpArrE.size(), errArrE.size());
  }
  // Without labels both indices rest at 0, so 0 has to stay in range although the arrays are
  // empty.
  const int32 bound = labels > 0 ? labels : 1;
  if (maxErrIndE < 0 || maxErrIndE >= bound || minErrIndE < 0 ||
      minErrIndE >= bound) {
    inA.parseError("%s: error indices %i and %i outside [0, %i]",
                   kSvmTrainReadG, maxErrIndE, minErrIndE, bound - 1);
  }
  // Written as a negated range so that a seed that is not a number fails as well.
  if (!(rndSeedE >= 0.0f && rndSeedE <= 1.0f)) {
    inA.parseError("%s: random seed %g outside [0, 1]", kSvmTrainReadG,
                   static_cast<double>(rndSeedE));
  }
  // Values that are not a number would make every step count as one, so
  // that training without a pass limit would never end.
  if (!svmTrainFinite(vecArrE) || !svmTrainFinite(alpArrE) ||
      !svmTrainFinite(errArrE) || !svmTrainFinite(kernelMatE) ||
      !svmTrainFinite(thrE) || !svmTrainFinite(paramE.smbE) ||
      !svmTrainFinite(paramE.tolE) || !svmTrainFinite(paramE.epsE)) {
    inA.parseError("%s: a value is not a finite number", kSvmTrainReadG);
  }
  // An empty matrix means kernel values are computed on demand. Otherwise row i needs n - i
  // entries, so 3 vectors need rows of 3, 2 and 1, because kernelValue indexes them unchecked.
  if (kernelMatE.size() != 0) {
    bool fits = kernelMatE.size() == n;
    for (int32 i = 0; fits && i < n; ++i) fits = kernelMatE[i].size() == n - i;
    if (!fits) {
      inA.parseError("%s: kernel matrix is no upper triangle over %i vectors",
                     kSvmTrainReadG, n);
    }
  }
}

void est_SVMTrainData::free() {
  kernelRefE.free();
  vecArrE.size(0, false);
  clsArrE.size(0, false);
  alpArrE.size(0, false);
  errArrE.size(0, false);
  kernelMatE.size(0, false);
  maxErrIndE = 0;
  minErrIndE = 0;
  rndSeedE = 0.0f;
  thrE = 0.0f;
  paramE.free();
}

// ---- est_SVMTrainData: training

const ets_ScalarRelation* est_SVMTrainData::kernel() const {
  return dynamic_cast<const ets_ScalarRelation*>(kernelRefE.get());
}

void est_SVMTrainData::init(const ets_FloatVecArr& vecArrA,
                            const ets_ScalarRelation& kernelA,
                            const est_SVMTrainParam& paramA) {
  // This drops earlier labels too, so train returns 0 until setClass has been called again.
  free();
  vecArrE = vecArrA;
  kernelRefE = static_cast<const ebs_Object&>(kernelA);
  paramE = paramA;
  if (!paramE.cacheMatrixE) return;
  const int32 n = vecArrE.size();
  // Only pairs with i <= i + j are evaluated: 3 vectors cost 3 + 2 + 1 = 6 kernel calls instead of
  // 9.
  kernelMatE.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    ets_FloatVec& row = kernelMatE[i];
    row.size(n - i, false);
    for (int32 j = 0; j < n - i; ++j) {
      row[j] = kernelA.relation(vecArrE[i], vecArrE[i + j]);
    }
  }
}

void est_SVMTrainData::setClass(const ebs_IntArr& clsArrA) {
  if (clsArrA.size() != vecArrE.size()) {
    throw ert_Error(
        "%s:\nvector array and class array differ in size",
        "void est_SVMTrainData::setClass( const ebs_IntArr& clsArrA )");
  }
  const int32 n = clsArrA.size();
  clsArrE = clsArrA;
  alpArrE.size(n, false);
  alpArrE.init(0.0f);
  errArrE.size(n, false);
  // With all multipliers at zero the kernel sum vanishes and the error is just -y. The cast comes
  // before the negation, so the smallest int32 cannot overflow.
  for (int32 i = 0; i < n; ++i) errArrE[i] = -static_cast<float>(clsArrE[i]);
  svmTrainExtremes(errArrE, maxErrIndE, minErrIndE);
  rndSeedE = 0.0f;
}

float est_SVMTrainData::kernelValue(int32 aA, int32 bA) const {
  if (kernelMatE.size() > 0) {
    // Relies on a symmetric kernel: the pair (2, 1) is read from row 1, entry 1.
    return aA <= bA ? kernelMatE[aA][bA - aA] : kernelMatE[bA][aA - bA];
  }
  const ets_ScalarRelation& k = *kernel();
  return aA == bA ? k.relation(vecArrE[aA])
                  : k.relation(vecArrE[aA], vecArrE[bA]);
}

void est_SVMTrainData::checkIndex(int32 iA, const char* signatureA) const {
  if (iA < 0 || iA >= clsArrE.size()) {
    throw ert_RangeError("%s: index %i is outside the %i labelled examples",
                         signatureA, iA, clsArrE.size());
  }
  // A cached matrix answers every kernel lookup, so a kernel object is only required without one.
  if (kernelMatE.size() == 0 && kernel() == nullptr) {
    throw ert_Error("%s: no kernel", signatureA);
  }
}

bool est_SVMTrainData::smoUpdate(int32 i1A, int32 i2A) {
  const char* sig = "bool est_SVMTrainData::smoUpdate( int32 i1A, int32 i2A )";
  checkIndex(i1A, sig);
  checkIndex(i2A, sig);
  return step(i1A, i2A);
}

bool est_SVMTrainData::smoUpdate(int32 i2A) {
  checkIndex(i2A, "bool est_SVMTrainData::smoUpdate( int32 i2A )");
  return examine(i2A);
}

// Solves the two-variable subproblem exactly: a2 moves to its optimum within the bounds and a1
// follows so that y1 a1 + y2 a2 stays constant, apart from the snapping of a1. Nothing is written
// before the last early return, so false means an unchanged state.
bool est_SVMTrainData::step(int32 i1A, int32 i2A) {
  if (i1A == i2A) return false;
  const float smb = paramE.smbE;
  const float tol = paramE.tolE;
  const float eps = paramE.epsE;
  const float a1 = alpArrE[i1A];
  const float a2 = alpArrE[i2A];
  const int32 y1 = clsArrE[i1A];
  const int32 y2 = clsArrE[i2A];
  const float e1 = errArrE[i1A];
  const float e2 = errArrE[i2A];
  float low;
  float high;
  if (y1 == y2) {
    // Equal labels fix the sum of the multipliers. With smb = 1, a1 = 0.75 and a2 = 0.5 the sum is
    // 1.25, so a2 may range from 0.25 to 1.
    low = a1 + a2 - smb;
    if (low < 0.0f) low = 0.0f;
    high = smb < a1 + a2 ? smb : a1 + a2;
  } else {
    // Opposite labels fix the difference. With smb = 1, a1 = 0.75 and a2 = 0.5, a2 may range from
    // 0 to 0.75.
    low = a2 - a1;
    if (low < 0.0f) low = 0.0f;
    const float h = smb + a2 - a1;
    high = smb < h ? smb : h;
  }
  // The squared distance of the two examples in the kernel's feature space; it is 0 for equal
  // vectors, which would make the division below impossible.
  const float eta = kernelValue(i1A, i1A) + kernelValue(i2A, i2A) -
                    2.0f * kernelValue(i1A, i2A);
  float a2new;
  if (eta > 0.0f) {
    // For x = 1 and x = -1 with labels +1 and -1, a first step has e1 = -1, e2 = 1 and eta = 4, so
    // a2 becomes -1 * -2 / 4 = 0.5.
    a2new = a2 + static_cast<float>(y2) * (e1 - e2) / eta;
    // The negated test also sends a result that is not a number to the lower bound.
    if (!(a2new > low)) a2new = low;
    if (high < a2new) a2new = high;
  } else {
    // Without positive curvature the best point lies at an end of the segment, chosen by the sign
    // of the slope.
    a2new = static_cast<float>(y2) * (e1 - e2) > 0.0f ? high : low;
  }
  if (std::fabs(a2new - a2) < eps * (a2 + a2new + eps)) return false;
  // Labels multiply as floats: a stored state may hold any int32.
  float a1new =
      a1 + static_cast<float>(y1) * static_cast<float>(y2) * (a2 - a2new);
  // Snapping to the exact bounds matters because other code tests with strict comparisons whether
  // a multiplier lies between them.
  if (a1new < tol) a1new = 0.0f;
  if (a1new > smb - tol) a1new = smb;

  // The changes are taken after clipping and snapping, so the error cache matches the multipliers
  // actually stored.
  const float t1 = static_cast<float>(y1) * (a1new - a1);
  const float t2 = static_cast<float>(y2) * (a2new - a2);
  // The extremes are found afresh in the same loop, since every error may have moved.
  float largest = -FLT_MAX;
  float smallest = FLT_MAX;
  const int32 n = clsArrE.size();
  for (int32 k = 0; k < n; ++k) {
    float& e = errArrE[k];
    e += t1 * kernelValue(i1A, k) + t2 * kernelValue(i2A, k);
    if (e > largest) {
      largest = e;
      maxErrIndE = k;
    }
    if (e < smallest) {
      smallest = e;
      minErrIndE = k;
    }
  }
  alpArrE[i1A] = a1new;
  alpArrE[i2A] = a2new;
  // An example strictly between the bounds lies on the margin, where its error equals the
  // threshold. If neither multiplier does, the old threshold stays.
  if (a1new > 0.0f && a1new < smb) {
    thrE = errArrE[i1A];
  } else if (a2new > 0.0f && a2new < smb) {
    thrE = errArrE[i2A];
  }
  return true;
}

bool est_SVMTrainData::examine(int32 i2A) {
  const float smb = paramE.smbE;
  const float tol = paramE.tolE;
  const float a2 = alpArrE[i2A];
  const float e2 = errArrE[i2A];
  // Equals y times the output minus 1 for labels of +1 or -1. A positive value with a2 above 0, or
  // a negative one with a2 below the bound, breaks optimality by more than tol.
  const float r2 = static_cast<float>(clsArrE[i2A]) * (e2 - thrE);
  if (!((a2 > 0.0f && r2 > tol) || (a2 < smb && r2 < -tol))) return false;
  // The move in step grows with |e1 - e2|, so the extreme error farther from e2 is tried first.
  const int32 first = errArrE[maxErrIndE] - e2 > e2 - errArrE[minErrIndE]
                          ? maxErrIndE
                          : minErrIndE;
  if (step(first, i2A)) return true;
  const int32 n = clsArrE.size();
  rndSeedE = ebs_random(rndSeedE);
  // A seed of 1 gives start = n, which the modulo below wraps to 0.
  const int32 start = static_cast<int32>(static_cast<float>(n) * rndSeedE);
  for (int32 k = 0; k < n; ++k) {
    // Multipliers strictly inside the bounds are tried before the rest, starting at a varying
    // place.
    const int32 j = (start + k) % n;
    if (alpArrE[j] > 0.0f && alpArrE[j] < smb && step(j, i2A)) return true;
  }
  for (int32 k = 0; k < n; ++k) {
    if (step((start + k) % n, i2A)) return true;
  }
  return false;
}

float est_SVMTrainData::trainStep() {
  const int32 n = clsArrE.size();
  if (n == 0) return 0.0f;
  checkIndex(0, "float est_SVMTrainData::trainStep()");
  const float smb = paramE.smbE;
  int32 changed = 0;
  for (int32 i = 0; i < n; ++i) {
    if (alpArrE[i] > 0.0f && alpArrE[i] < smb && examine(i)) ++changed;
  }
  // The full sweep runs only when the examples between the bounds gave no step, so a result of 0
  // means that every example was examined in vain.
  if (changed == 0) {
    for (int32 i = 0; i < n; ++i) {
      if (examine(i)) ++changed;
    }
  }
  return static_cast<float>(static_cast<double>(changed) /
                            static_cast<double>(n));
}

int32 est_SVMTrainData::train() {
  if (clsArrE.size() == 0) return 0;
  const int32 limit = paramE.maxIterationsE;
  int32 calls = 0;
  if (limit == -1) {
    do {
      ++calls;
    } while (trainStep() != 0.0f);
    // The last, unchanged pass is not counted here, whereas the limited loop below counts it.
    return calls - 1;
  }
  // A limit of 0, or a negative one other than -1, makes no pass.
  while (calls < limit) {
    ++calls;
    if (trainStep() == 0.0f) break;
  }
  return calls;
}
