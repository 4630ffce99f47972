#ifndef KERNEL_COMMON_SRC_GENDERCLASSIFIER_CLASSIFIER_H_
#define KERNEL_COMMON_SRC_GENDERCLASSIFIER_CLASSIFIER_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/GenderClassifier/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/Module.h"

class eim_ByteImage;

// Writes the two class confidences of a gender score s under
// epi_CLASS_INFO of dcrA (an empty object set made there when it holds
// none): key 1 gets key1A, key 2 key2A; other keys stay.
void vgc_storeClassInfo(epi_CommonDCR& dcrA, float key1A, float key2A);

// The grey image under epi_MAIN_BYTE_IMAGE; another class throws.
const eim_ByteImage& vgc_mainByteImage(const char* signatureA, const epi_CommonDCR& dcrA);

// The weighted mean of the gender features' scores on the carrier's grey
// image and landmark graph, written as (1 - s) / 2 under key 1 and (1 + s)
// / 2 under key 2 of epi_CLASS_INFO. Weights missing or of the wrong count
// become equal ones; a feature of another class is skipped while its
// weight counts.
//
// Stored form 1.00 after the module header (long version line; the bare
// one reads too): "gender feature arr", "weight arr".
class vgc_Classifier : public ebs_Stored<vgc_Classifier, vgc_CLASSIFIER_ID, epi_Module> {
 public:
  static const int32 kVersion = 100;

  ebs_ObjectArr genderFeatureArrE;
  // Completed by init() (mutable for that reason).
  mutable ebs_FloatArr weightArrE;

  vgc_Classifier() {}
  vgc_Classifier(const vgc_Classifier& classifierA) : ert_RefCounter(), ebs_Stored() {
    operator=(classifierA);
  }
  explicit vgc_Classifier(const ebs_Object& objectA) { operator=(objectA); }
  ~vgc_Classifier() override {}
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  virtual vgc_Classifier& operator=(const vgc_Classifier& classifierA);
  void collectivate() override {}

  // Completes the weights and sums them once.
  void init() const;
  void inProcess() const override;
  void reset() const override { initializedE = false; }
  // The score of the last run.
  float score() const { return scoreE; }
  float weightSum() const { return weightSumE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable float scoreE = 0.0f;
  mutable bool initializedE = false;
  mutable float weightSumE = 1.0f;
};

#endif  // KERNEL_COMMON_SRC_GENDERCLASSIFIER_CLASSIFIER_H_
