/*
 * Evaluates, stores and builds a support vector machine. The machine is a list of vectors with one
 * coefficient each, a kernel and a threshold; activity() combines them into a signed value, from
 * which test() and margin() derive their figures. The create() overloads fill the machine from
 * training data, the second one running the training first.
 */
#include "Kernel/common/src/Statistics/SVM.h"

#include <cfloat>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Statistics/Fields.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

esm_OutStream& est_SVM::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  est_writePadded(outA, "vec arr =    ", vecArrE);
  est_writePadded(outA, "cff arr =    ", cffArrE);
  est_writePadded(outA, "thr =        ", thrE);
  return est_writePadded(outA, "kernel ref = ", kernelRefE);
}

esm_InStream& est_SVM::readData(esm_InStream& inA) {
  const char* sig = "esm_InStream& est_SVM::read( esm_InStream& inA )";
  ebs_version(inA, pid(), 100, false);
  // Fields are read and checked in a separate object, so this machine is unchanged if a read or
  // check fails.
  est_SVM fresh;
  esm_readField(inA, "vec arr", fresh.vecArrE);
  esm_readField(inA, "cff arr", fresh.cffArrE);
  esm_readField(inA, "thr", fresh.thrE);
  esm_readField(inA, "kernel ref", fresh.kernelRefE);
  // activity() indexes both arrays with the same counter, so their sizes must agree.
  if (fresh.cffArrE.size() != fresh.vecArrE.size()) {
    inA.parseError("%s: %i vectors but %i coefficients", sig,
                   fresh.vecArrE.size(), fresh.cffArrE.size());
  }
  const ebs_Object* kernel = fresh.kernelRefE.get();
  // A missing kernel is accepted, because activity() then uses the plain dot product.
  if (kernel != nullptr && !kernel->is(ets_SCALAR_RELATION_ID)) {
    inA.parseError("%s: kernel of class '%s' is no ets_ScalarRelation", sig,
                   kernel->pid().nameE);
  }
  *this = fresh;
  return inA;
}

void est_SVM::free() {
  vecArrE.size(0, false);
  cffArrE.size(0, false);
  kernelRefE.free();
  thrE = 0.0f;
}

float est_SVM::activity(const ets_FloatVec& vecA) const {
  const ets_ScalarRelation* kernel =
      dynamic_cast<const ets_ScalarRelation*>(kernelRefE.get());
  float sum = 0.0f;
  for (int32 i = 0; i < vecArrE.size(); ++i) {
    const ets_FloatVec& v = vecArrE[i];
    if (v.size() != vecA.size()) {
      throw ert_RangeError(
          "float est_SVM::activity( const ets_FloatVec& vecA ) const: vector "
          "of %i elements, the machine's vector %i has %i",
          vecA.size(), i, v.size());
    }
    // Without a kernel the term is the dot product of the two vectors times the coefficient.
    sum += kernel != nullptr ? cffArrE[i] * kernel->relation(vecA, v)
                             : (vecA * cffArrE[i]) * v;
  }
  return sum - thrE;
}

void est_SVM::checkLabels(const ets_FloatVecArr& vecArrA,
                          const ebs_IntArr& clsArrA,
                          const char* signatureA) const {
  if (vecArrA.size() != clsArrA.size()) {
    throw ert_RangeError("%s: %i vectors but %i labels", signatureA,
                         vecArrA.size(), clsArrA.size());
  }
}

float est_SVM::test(const ets_FloatVecArr& vecArrA,
                    const ebs_IntArr& clsArrA) const {
  checkLabels(vecArrA, clsArrA,
              "float est_SVM::test( const ets_FloatVecArr& vecArrA, const "
              "ebs_IntArr& clsArrA ) const");
  int32 errors = 0;
  for (int32 i = 0; i < vecArrA.size(); ++i) {
    // A label and an activity of opposite sign give a negative product, for example -1 * 0.5. An
    // activity of exactly 0 counts as an error too.
    if (static_cast<float>(clsArrA[i]) * activity(vecArrA[i]) <= 0.0f) {
      ++errors;
    }
  }
  return static_cast<float>(errors) / static_cast<float>(vecArrA.size());
}

float est_SVM::margin(const ets_FloatVecArr& vecArrA,
                      const ebs_IntArr& clsArrA) const {
  checkLabels(vecArrA, clsArrA,
              "float est_SVM::margin( const ets_FloatVecArr& vecArrA, const "
              "ebs_IntArr& clsArrA ) const");
  // Without vectors this start value is returned. Otherwise the result is the smallest label times
  // activity, negative if some vector lies on the wrong side.
  float smallest = FLT_MAX;
  for (int32 i = 0; i < vecArrA.size(); ++i) {
    const float m = static_cast<float>(clsArrA[i]) * activity(vecArrA[i]);
    if (m < smallest) smallest = m;
  }
  return smallest;
}

void est_SVM::create(const est_SVMTrainData& dataA) {
  thrE = dataA.thrE;
  kernelRefE = dataA.kernelRefE;
  vecArrE.size(0, false);
  cffArrE.size(0, false);
  const ets_FloatVecArr& x = dataA.vecArrE;
  if (x.size() == 0) return;
  const ebs_FloatArr& a = dataA.alpArrE;
  const ebs_IntArr& y = dataA.clsArrE;
  const ets_ScalarRelation* kernel = dataA.kernel();
  // With a linear kernel the weighted sum of the vectors can be folded into one vector w, so
  // evaluation needs a single kernel call. For {1, 2} and {3, 4} with labels 1 and -1 and weights
  // 0.5, w is {-1, -1}, stored with coefficient 1.
  if (kernel != nullptr && kernel->linear()) {
    const int32 d = x[0].size();
    ets_FloatVec w;
    w.size(d, false);
    w.init(0.0f);
    for (int32 i = 0; i < a.size(); ++i) {
      if (!(a[i] > 0.0f)) continue;
      if (x[i].size() != d) {
        throw ert_RangeError(
            "void est_SVM::create( const est_SVMTrainData& dataA ): vector %i "
            "has %i elements, the first %i",
            i, x[i].size(), d);
      }
      w += x[i] * (static_cast<float>(y[i]) * a[i]);
    }
    vecArrE.size(1, false);
    vecArrE[0] = w;
    cffArrE.size(1, false);
    cffArrE[0] = 1.0f;
    return;
  }
  for (int32 i = 0; i < a.size(); ++i) {
    // Vectors without a positive weight contribute nothing and are dropped. Weights 0, 0.5 and 0.2
    // with labels 1, -1 and 1 leave two vectors with coefficients -0.5 and 0.2.
    if (!(a[i] > 0.0f)) continue;
    const int32 k = vecArrE.size();
    vecArrE.size(k + 1, true);
    vecArrE[k] = x[i];
    cffArrE.size(k + 1, true);
    cffArrE[k] = static_cast<float>(y[i]) * a[i];
  }
}

void est_SVM::create(const ets_FloatVecArr& vecArrA, const ebs_IntArr& clsArrA,
                     const ets_ScalarRelation& kernelA,
                     const est_SVMTrainParam& paramA) {
  est_SVMTrainData data;
  // The vectors, kernel and parameters go in first, then the labels, and only then can training
  // produce the weights and threshold that create() takes over.
  data.init(vecArrA, kernelA, paramA);
  data.setClass(clsArrA);
  data.train();
  create(data);
}
