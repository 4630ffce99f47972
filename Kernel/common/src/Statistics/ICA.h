#ifndef KERNEL_COMMON_SRC_STATISTICS_ICA_H_
#define KERNEL_COMMON_SRC_STATISTICS_ICA_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Statistics/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/VecArr.h"

// Independent component analysis by the fixed-point algorithm: the data are
// whitened by principal components, a separating matrix is iterated with
// one of three contrasts (0 cubic, 1 tanh, 2 Gaussian) and symmetric
// orthogonalisation, and the basis is kept. The six parameters are the
// stored form (short version header 1.00, then labelled lines); the
// analysis state is not stored, copied or compared.
//
// Data with fewer than two vectors, vectors of different lengths and a zero
// variance among the kept components throw ert_RangeError before the state
// changes; more independent components than kept components are refused
// before iterating. Random starts are drawn from one sequence per call,
// seeded from the clock once, so that every try starts elsewhere.
class est_ICA : public ebs_Stored<est_ICA, est_ICA_ID> {
 public:
  int32 numBasisE = -1;   // kept whitened components k (-1: all)
  int32 numIcaE = -1;     // independent components m (-1: k)
  int32 methodE = 1;
  int32 maxIterationsE = 500;
  int32 maxTriesE = 5;
  float epsilonE = 1e-4f;

  // The clock the starts are seeded from (whole seconds); tests replace it.
  static int32 (*clockG)();

  est_ICA() {}
  // Copies take the parameters only.
  est_ICA(const est_ICA& icaA) : ert_RefCounter(), ebs_Stored() { operator=(icaA); }
  explicit est_ICA(const ebs_Object& objectA) { operator=(objectA); }
  ~est_ICA() override {}
  void rawInit() {}

  using ebs_Stored::operator=;
  virtual est_ICA& operator=(const est_ICA& icaA);
  // Empties the analysis state; the parameters stay.
  void free() override;

  // Whitens, then (runIcaA) iterates and forms the basis; the two outputs
  // receive the successful try's count and last convergence measure.
  void analyze(const ets_FloatVecArr& dataA, int32& iterationsA, float& convergenceA,
               bool runIcaA) const;
  // As analyze on k whitened components drawn at random (seedA in [0, 1]
  // advances with every draw). k must be below the dimension d; the
  // whitening of all d components is made first when there is none.
  void analyzeRandomSubSpace(const ets_FloatVecArr& dataA, int32& iterationsA,
                             float& convergenceA, float& seedA, bool runIcaA) const;
  void pcaBySvd(const ets_FloatVecArr& dataA, ets_FloatVec& meanA,
                ets_FloatVec& variancesA, ets_FloatMat& eigenvectorsA) const;
  void whitenByPCA(const ets_FloatVecArr& dataA) const;
  bool fixedPointICA(int32& iterationsA, float& convergenceA) const;
  static void gramSchmidtOrthogonalization(const ets_FloatMat& aA, ets_FloatMat& bA);
  static void symmetricOrthogonalization(const ets_FloatMat& aA, ets_FloatMat& bA);

  const ets_FloatMat& icaBasis() const { return basisE; }
  const ets_FloatVec& mean() const { return meanE; }
  const ets_FloatVec& variances() const { return variancesE; }
  const ets_FloatMat& whiteningMat() const { return whiteningE; }
  const ets_FloatMat& separatingMat() const { return separatingE; }
  bool whitened() const { return whitenedE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable bool whitenedE = false;
  mutable ets_FloatVec meanE;
  mutable ets_FloatVec variancesE;
  mutable ets_FloatMat eigenvectorsE;
  mutable ets_FloatMat whiteningE;
  mutable ets_FloatMat whiteDataE;
  mutable ets_FloatMat separatingE;
  mutable ets_FloatMat basisE;

  // The whitening state keeping numBasisA components (-1: all).
  void whiten(const ets_FloatVecArr& dataA, int32 numBasisA) const;
  // whiteDataE from whiteningA applied to the centred data.
  void whitenData(const ets_FloatVecArr& dataA, const ets_FloatMat& whiteningA) const;
  // The fixed-point run and the basis over whiteningA, with the warning on
  // failure.
  void separate(const ets_FloatMat& whiteningA, int32& iterationsA,
                float& convergenceA, const char* warningA) const;
};

#endif  // KERNEL_COMMON_SRC_STATISTICS_ICA_H_
