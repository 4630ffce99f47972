#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_RECTFEATURE_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_RECTFEATURE_H_

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/integral_image_detectors/Feature.h"

// A boosted chain of weak classifiers on rectangle sums of a W x H window.
// Classifier k adds up its cnt[k] weighted rectangle sums times the
// window's inverse deviation, subtracts its offset, rounds the value into
// one of T bins (ties to even; the integer wraps to int16 before it is
// clamped to 0..T-1) and looks the bin up in its table. Rectangles are four
// corner indices into the window's own summed-area table of (W + 1) x
// (H + 1) entries. With rejection thresholds the chain stops early and
// returns -1 / (stage + 1); a window that passes scores 0 or more.
//
// Stored form: bare version 1.01, "patch width =  ", "patch height = ",
// "tbl size =     ", "idx arr =      ", "cnt arr =      ", "wgt arr =      ",
// "thr arr =      ", "act arr =      ", "rej arr =      ", and the four
// training statistics "prp trn fpr = " ... (not in 1.00). Reading is all or
// nothing and takes only consistent features: array lengths that fit the
// counts, T >= 1, corner indices inside the table, (W + 1)(H + 1) < 32768,
// and a rejection array that is empty or has one entry per classifier
// ending in a real threshold. Scoring refuses the same faults (ert_Error),
// so a feature edited into an inconsistent state never reads past its
// arrays or the caller's window. Fields changed directly (not through the
// member functions) must be followed by invalidate().
class vpf_RectFeature
    : public ebs_Stored<vpf_RectFeature, vpf_RECT_FEATURE_ID, vpf_Feature> {
 public:
  static const int32 kVersion = 101;
  // Thresholds at or below this mark a classifier without a stage end.
  static constexpr double kNoThreshold = -1e20;

  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  int32 tblSizeE = 0;
  ebs_ShortArr idxArrE;
  ebs_ShortArr cntArrE;
  ebs_FloatArr wgtArrE;
  ebs_FloatArr thrArrE;
  ebs_FloatArr actArrE;
  ebs_FloatArr rejArrE;
  float prpTrnFprE = 1.0f;
  float prpTrnFnrE = 0.0f;
  float prpTstFprE = 1.0f;
  float prpTstFnrE = 0.0f;

  vpf_RectFeature() {}
  vpf_RectFeature(const vpf_RectFeature& featureA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(featureA);
  }
  explicit vpf_RectFeature(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_RectFeature() override {}

  using ebs_Stored::operator=;
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  // The stored fields and the working caches.
  virtual vpf_RectFeature& operator=(const vpf_RectFeature& featureA);

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  // The window at iPatchA of a summed-area table with rows of iWidthA
  // entries.
  float activity(const uint32* iPatchA, int32 iWidthA,
                 float invDevA) const override;
  // avgA is not used: the window's own summed-area table is built.
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  using vpf_Feature::activity;
  // The window's own summed-area table (rows of W + 1 entries).
  virtual float activity(const uint32* iPatchA, float invDevA) const;

  void rotateRight90() override;
  void rotateLeft90() override;
  void mirrorX() override;
  void mirrorY() override;

  // The number of weak classifiers N.
  int32 size() const { return cntArrE.size(); }
  // W, H and T; the arrays stay.
  void init(int32 widthA, int32 heightA, int32 tblSizeA);
  // Appends a weak classifier (4 rectsA corner indices, rectsA weights, its
  // offset and T table values); the rejection array stays.
  void add(int32 rectsA, const ebs_ShortArr& idxArrA,
           const ebs_FloatArr& wgtArrA, float thrA,
           const ebs_FloatArr& actArrA);
  // Deletes weak classifier indexA; the rejection array stays.
  void remove(int32 indexA);
  // The first sizeA weak classifiers of featureA.
  void subFeature(const vpf_RectFeature& featureA, int32 sizeA);
  // Weak classifier indexA of featureA alone.
  void singleFeature(const vpf_RectFeature& featureA, int32 indexA);
  // Drops the caches after a direct change of the fields.
  void invalidate() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The packing reads the source's consistency and rectangle offsets.
  friend class vpf_CompactRectFeature;

  // Empty when the fields are consistent (the rejection array too with
  // withRejA), else what is wrong.
  std::string fault(bool withRejA) const;
  // Throws with signatureA when the fields are not consistent (checked
  // once after each change).
  void checkConsistent(const char* signatureA) const;
  // Sum of the rectangle counts of classifiers before kA.
  int32 firstRect(int32 kA) const;
  float output(int32 kA, const uint32* tableA, const int32* idxA,
               int32 firstRectA, float invDevA, bool groupedA) const;
  // Applies mapA to each corner quadruple (tl, tr, bl, br) in place.
  template <class Map>
  void transformCorners(Map mapA);

  mutable bool checkedE = false;
  mutable int32 cachedWidthE = -1;
  mutable std::vector<int32> transIdxE;
  mutable std::vector<int32> ownIdxE;
  mutable std::vector<int32> firstRectE;
  mutable bool stagesValidE = false;
  mutable std::vector<int32> stageCountE;
  mutable std::vector<float> stageThrE;
  mutable std::vector<uint32> iPatchE;
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_RECTFEATURE_H_
