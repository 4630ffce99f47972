#ifndef KERNEL_COMMON_SRC_GABORCUE_GABORPARAM_H_
#define KERNEL_COMMON_SRC_GABORCUE_GABORPARAM_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/GaborCue/ClassRegistry.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"

// A bank of Gabor kernels: per kernel a wave vector (radians per pixel, y
// up), a sigma (the envelope's width relative to the frequency: sigma / |k|
// pixels) and a precision (how far the kernels are cut off). The kernel
// order is the coefficient order of every jet made with the bank.
//
// A compact bank comes from create(levels, directions, ...): level-major,
// all directions of the highest frequency first; it stores only its six
// scalars. An array-form bank is built kernel by kernel and stores its
// arrays. Stored form: short version header 1.00.
// Banks hold a few dozen kernels; stored data (a bank, or a jet-array
// template's levels x directions) claiming more than this is damage.
constexpr int64 egc_MAX_STORED_KERNELS = 1 << 16;

class egc_GaborParam
    : public ebs_Stored<egc_GaborParam, egc_GABOR_PARAM_ID> {
 public:
  ets_Float2DVecArr kArrE;
  ebs_FloatArr sigmaArrE;
  ebs_FloatArr precisionArrE;
  bool compactE = false;
  // Kernels run from the highest to the lowest frequency (level lookups,
  // pyramid jet images and level grouping rely on it).
  bool sortedE = false;
  int32 levelsE = 0;
  int32 directionsE = 0;
  float maximumE = 0.0f;  // |k| of level 0
  float factorE = 0.0f;   // |k| ratio of consecutive levels
  float sigmaE = 0.0f;
  float precisionE = 0.0f;
  ebs_FloatArr kNormArrE;  // |k| per kernel, kept with kArrE, never stored

  egc_GaborParam() {}
  egc_GaborParam(const egc_GaborParam& paramA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(paramA);
  }
  explicit egc_GaborParam(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_GaborParam() override {}
  using ebs_Stored::operator=;

  virtual egc_GaborParam& operator=(const egc_GaborParam& paramA);
  // Equal up to the precision, which does not change the jets.
  virtual bool isEquivalent(const ebs_Object& objectA) const;
  // Same class and compact flag; compact banks compare their scalars
  // (floats within 1e-4 relative), array-form banks the sorted flag and
  // the three arrays.
  bool operator==(const ebs_Object& objectA) const override;
  // Releases the arrays; the flags and scalars stay.
  void free() override;

  int32 size() const { return kArrE.size(); }
  // levelsA x directionsA kernels over the half circle [0, pi), level l of
  // length factorA^l x maximumA; compact, and sorted when factorA <= 1.
  // Negative counts throw ert_RangeError.
  void create(int32 levelsA, int32 directionsA, double maximumA,
              double factorA, double sigmaA, double precisionA);
  // nA kernels of unset contents; both flags cleared.
  void kernels(int32 nA);
  // Sets kernel iA (0 <= iA < size(), else ert_RangeError); both flags
  // cleared.
  void kernel(int32 iA, const ets_Float2DVec& kA, float sigmaA,
              float precisionA);
  // Recomputes the lengths of the wave vectors.
  void validate();
  // No rise of |k| by more than 0.1 % from one kernel to the next.
  bool sortedCheck() const;
  // The first kernel after the skipHighLevelsA highest levels of a sorted
  // bank (size() when there are fewer levels).
  int32 highLevelBeginIndex(int32 skipHighLevelsA) const;
  // The end of the kernels left when the skipHighLevelsA lowest levels are
  // dropped (0 when there are fewer levels).
  int32 lowLevelEndIndex(int32 skipHighLevelsA) const;
  // Finds the six scalars that rebuild this array-form bank and marks it
  // compact; a bank create() cannot rebuild throws ert_Error.
  void convertToCompact();

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  bool sameKernels(const egc_GaborParam& otherA, bool precisionA) const;
  bool levelBoundaryBefore(int32 iA) const;
};

// The six numbers that rebuild a compact Gabor bank.
struct egc_BankScalars {
  int32 levelsE = 0;
  int32 directionsE = 0;
  float maximumE = 0.0f;
  float factorE = 0.0f;
  float sigmaE = 0.0f;
  float precisionE = 0.0f;

  // From paramA's own numbers, or, when they do not count its kernels (an
  // array-form bank), from its kernels: directions up to the next kernel of
  // y = 0, the factor from the first kernel of level 1 (1 for a single
  // level). A kernel count the directions do not divide throws ert_Error.
  void take(const egc_GaborParam& paramA, const char* signatureA);
  egc_GaborParam param() const;
  // Six aligned lines "levels =     " .. "precision =  " (binary: two int32,
  // four floats).
  void write(esm_OutStream& outA) const;
  void read(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_GABORPARAM_H_
