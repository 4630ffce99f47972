/*
 * Trains linear support vector machines, one class against the rest, and packs their weights and
 * thresholds into affine maps. The callers differ in whether two classes share one training,
 * whether the kernel matrix is cached and what is printed. The last function uses only the weight
 * directions: it measures how the vectors scatter around them, whitens that scatter and orders the
 * remaining axes by how far the directions spread. Progress goes to eout during training.
 */
#include "Kernel/common/src/SimilarityMaps/SVMFunctions.h"

#include <cmath>
#include <cstdio>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Sort.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/SimilarityMaps/EvalFunctions.h"
#include "Kernel/common/src/Statistics/Functions.h"
#include "Kernel/common/src/Statistics/Kernels.h"
#include "Kernel/common/src/Statistics/SVM.h"
#include "Kernel/common/src/Statistics/SVMTrain.h"
#include "Kernel/common/src/Stream/StdStream.h"

namespace {

// Returns a reference into the collection, which must outlive its use. An empty class is refused,
// so every class contributes at least one vector.
const ets_FloatVecArr& trainingClass(const ebs_ObjectCollection& classesA,
                                     int32 cA, const char* signatureA) {
  const ets_FloatVecArr* vecs =
      dynamic_cast<const ets_FloatVecArr*>(&classesA.object(cA));
  if (vecs == nullptr) {
    throw ert_Error("%s:\nclass %i is a '%s', not a vector array", signatureA,
                    cA, classesA.object(cA).pid().nameE);
  }
  if (vecs->size() == 0) throw ert_Error("%s:\nclass %i is empty", signatureA, cA);
  return *vecs;
}

void line(const char* formatA, ...) ERT_PRINTF_FORMAT(1, 2);
void line(const char* formatA, ...) {
  // Longer text is cut to 255 characters by vsnprintf.
  char text[256];
  va_list args;
  va_start(args, formatA);
  std::vsnprintf(text, sizeof text, formatA, args);
  va_end(args);
  eout.write(text);
}

// One machine per class against the rest.
struct Machines {
  ets_FloatVecArr weightsE;
  ebs_FloatArr thresholdsE;
};

// Pools all vectors once and then retrains on the same data with new labels for each class. With
// opposeTwoA and exactly two classes only the first machine is trained, and the second is its
// negative.
Machines oneAgainstRest(const ebs_ObjectCollection& classesA,
                        bool cacheMatrixA, int32 maxIterationsA,
                        bool opposeTwoA, bool printThresholdA,
                        const char* signatureA) {
  const int32 classes = classesA.size();
  if (classes == 0) throw ert_Error("%s:\nno classes", signatureA);
  // The vectors in class order, with each vector's class.
  ets_FloatVecArr vecs;
  ebs_IntArr classOf;
  double normSum = 0.0;
  for (int32 c = 0; c < classes; ++c) {
    const ets_FloatVecArr& cls = trainingClass(classesA, c, signatureA);
    for (int32 i = 0; i < cls.size(); ++i) {
      vecs.size(vecs.size() + 1, true);
      vecs[vecs.size() - 1] = cls[i];
      classOf.add(c);
      normSum += cls[i].norm();
    }
  }
  // The divisor cannot be 0, because there is at least one class and none is empty.
  const float avgNorm = static_cast<float>(normSum) / vecs.size();
  eout.write("avg norm = ");
  eout.write(avgNorm);
  esm_endl(eout);

  est_SVMTrainParam param;
  // Bound and tolerance grow with the vectors' scale: an average norm of 2 gives 200 and 0.04.
  param.smbE = 100.0f * avgNorm;
  param.tolE = 0.02f * avgNorm;
  param.epsE = 0.01f;
  param.cacheMatrixE = cacheMatrixA;
  param.maxIterationsE = maxIterationsA;
  est_SVMTrainData data;
  data.init(vecs, est_IdentityKernel(), param);

  Machines out;
  out.weightsE.size(classes, false);
  out.thresholdsE.size(classes, false);
  const int32 trained = opposeTwoA && classes == 2 ? 1 : classes;
  ebs_IntArr labels;
  labels.size(vecs.size(), false);
  for (int32 c = 0; c < trained; ++c) {
    line("class %04i of %04i:", c + 1, classes);
    esm_flush(eout);
    // The current class is 1 and all others -1; classOf runs parallel to vecs.
    for (int32 i = 0; i < labels.size(); ++i) labels[i] = classOf[i] == c ? 1 : -1;
    data.setClass(labels);
    const int32 iterations = data.train();
    est_SVM machine;
    machine.create(data);
    const float err = machine.test(vecs, labels);
    const float mgn = machine.margin(vecs, labels);
    ets_FloatVec w;
    // A machine without vectors gets a zero weight vector of the input's size, so that every row
    // of the later matrix has the same width.
    if (machine.vecArrE.size() > 0) {
      w = machine.vecArrE[0];
    } else {
      w.size(vecs[0].size(), false);
      w.init(0.0f);
    }
    out.weightsE[c] = w;
    out.thresholdsE[c] = machine.thrE;
    if (printThresholdA) {
      line("  i = %4i  err = %6.4f  mgn = %6.4f  nrm = %4.2f  thr = %4.2f",
           iterations, err, mgn, w.norm(), machine.thrE);
    } else {
      line("  i = %4i  err = %6.4f  mgn = %6.4f  nrm = %4.2f", iterations, err,
           mgn, w.norm());
    }
    esm_endl(eout);
  }
  if (trained < classes) {
    line("class %04i of %04i: opposite vector and threshold", 2, 2);
    esm_endl(eout);
    // Swapping the two labels flips the decision's sign: w = (1, -2) with threshold 0.5 becomes
    // (-1, 2) with -0.5.
    out.weightsE[1] = out.weightsE[0] * -1.0f;
    out.thresholdsE[1] = -out.thresholdsE[0];
  }
  return out;
}

// Puts one weight vector in each row and the negated threshold in the translation, so that output
// c is w_c . x - thr_c, positive on the side of class c.
ets_FloatAlt affine(const Machines& machinesA) {
  ets_FloatMat mat;
  ets_FloatVec translation;
  const int32 k = machinesA.weightsE.size();
  mat.size(k > 0 ? machinesA.weightsE[0].size() : 0, k);
  translation.size(k, false);
  for (int32 c = 0; c < k; ++c) {
    mat[c] = machinesA.weightsE[c];
    translation[c] = -machinesA.thresholdsE[c];
  }
  return ets_FloatAlt(translation, mat);
}

}  // namespace

ets_FloatVecArr vfs_mspArr(const ebs_ObjectCollection& classesA,
                           ebs_FloatArr* thrArrPtrA, bool cacheMatrixA,
                           int32 maxIterationsA) {
  const Machines machines = oneAgainstRest(
      classesA, cacheMatrixA, maxIterationsA, true, true,
      "ets_FloatVecArr vfs_mspArr( const ebs_ObjectCollection& classesA, "
      "ebs_FloatArr* thrArrPtrA, bool cacheMatrixA, int32 maxIterationsA )");
  if (thrArrPtrA != nullptr) *thrArrPtrA = machines.thresholdsE;
  return machines.weightsE;
}

// Trains both machines even for two classes, unlike the functions that go through vfs_mspArr.
ets_FloatAlt vfs_sdaAlt(const ebs_ObjectCollection& classesA) {
  return affine(oneAgainstRest(
      classesA, true, 1000, false, false,
      "ets_FloatAlt vfs_sdaAlt( const ebs_ObjectCollection& classesA )"));
}

ets_FloatAlt vfs_mmdAlt(const ebs_ObjectCollection& classesA) {
  Machines machines;
  machines.weightsE = vfs_mspArr(classesA, &machines.thresholdsE, false, 1000);
  return affine(machines);
}

ets_FloatAlt vfs_mmldaAlt(const ebs_ObjectCollection& classesA) {
  static const char kSignature[] =
      "ets_FloatAlt vfs_ldaAlt( const ebs_ObjectArr& vecArrArrA )";
  if (classesA.size() == 0) {
    throw ert_Error("%s: classArrA is empty", kSignature);
  }
  ets_FloatVecArr directions = vfs_mspArr(classesA, nullptr, false, 1000);
  // The projection below, v * (x . v), is only right for directions of unit length.
  vfs_normalize(directions);
  const int32 classes = classesA.size();
  const int32 d = directions[0].size();

  // Scatter about each class's own discriminant direction.
  ets_FloatMat within(d, d);
  within.init(0.0f);
  ebs_IntArr counts;
  int32 total = 0;
  for (int32 c = 0; c < classes; ++c) {
    // The reference cast relies on vfs_mspArr having already refused elements that are no vector
    // arrays.
    const ets_FloatVecArr& cls = dynamic_cast<const ets_FloatVecArr&>(classesA.object(c));
    const ets_FloatVec& v = directions[c];
    for (int32 k = 0; k < cls.size(); ++k) {
      // Keeps what the direction does not explain: for v = (1, 0) and x = (3, 2) the rest is (0,
      // 2).
      const ets_FloatVec r = cls[k] - v * (cls[k] * v);
      for (int32 i = 0; i < d; ++i) {
        for (int32 j = 0; j < d; ++j) within[i][j] += r[i] * r[j];
      }
    }
    counts.add(cls.size());
    total += cls.size();
  }
  within = within * static_cast<float>(1.0 / total);

  // Scatter of the unit directions about their mean.
  ets_FloatVec mean = directions.sum() * static_cast<float>(1.0 / classes);
  ets_FloatMat between(d, d);
  between.init(0.0f);
  for (int32 c = 0; c < classes; ++c) {
    const ets_FloatVec e = directions[c] - mean;
    // Weights each direction by its class's share of the vectors, e.g. 0.75 and 0.25 for 3 and 1.
    // The mean above is not weighted.
    const float f = static_cast<float>(counts[c]) / total;
    for (int32 i = 0; i < d; ++i) {
      for (int32 j = 0; j < d; ++j) between[i][j] += (e[i] * f) * e[j];
    }
  }

  // Whitening of the within scatter, then the between scatter's axes in the
  // whitened space (the decomposition's singular vectors are columns).
  ets_FloatMat u1;
  ets_FloatMat v1;
  ebs_FloatArr w1;
  est_svd(within, u1, w1, v1);
  ets_FloatMat scale(d, d);
  scale.init(0.0f);
  for (int32 i = 0; i < d; ++i) {
    // Written as a negation so that a value that is no number is refused as well, before the
    // division and root below.
    if (!(w1[i] > 0.0f)) {
      throw ert_Error("%s:\nthe within-class scatter is singular", kSignature);
    }
    // A scatter of 4 along an axis gets the scale 0.5, which brings it to 1.
    scale[i][i] = 1.0f / std::sqrt(w1[i]);
  }
  const ets_FloatMat b = scale * u1.transposed() * between * v1 * scale;
  ets_FloatMat u2;
  ets_FloatMat v2;
  ebs_FloatArr w2;
  est_svd(b, u2, w2, v2);
  // Chains the whitening with the second rotation; the transposition turns the axes from columns
  // into rows, which is how the map applies them.
  ets_FloatMat p = (u1 * scale * v2).transposed();
  ebs_IntArr order;
  order.init(ebs_ASCEND);
  order.size(d, false);
  for (int32 i = 0; i < d; ++i) order[i] = i;
  // Sorts row numbers by falling singular value: (1, 5, 3) gives the order 1, 2, 0, so the axis
  // with the widest spread comes first.
  ebs_heapSortDescend(w2, order, 0, d - 1);
  p.reorderRows(order);
  // The translation sends the mean of the directions, not that of the training vectors, to zero.
  return ets_FloatAlt(p.map(mean) * -1.0f, p);
}
