#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_RELATOR_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_RELATOR_H_

#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"
#include "Kernel/common/src/QuantizedCue/Cue.h"
#include "Kernel/common/src/QuantizedCue/RelatorCore.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// The relator of vqc_Cue templates and their exported arrays
// (RelatorCore.h): s = sim delta + sim factor (inv norm1 inv norm2) rawSim;
// with the logistic map s = F(s), then multiplied by the image stamp factor
// for two templates of the same image (equal stamps other than 0, "none"):
// the template form only while s is below the image stamp threshold, the
// array form always, and the array form clamps to [0, 1]. Usable once
// initialised (read, assigned or init()); comparisons never change it, so
// they may run concurrently.
//
// Stored form, short version header 1.02: "data =" (a reference to the model
// set), "trm thr arr =", "unbias exp =", "group fraction =", "apply internal
// delta =" (from 1.02), "sim factor =", "sim delta =", "logistic map =",
// "image stamp factor =", "image stamp thr =" (both from 1.01), "cue format
// id ="; binary the same values. Reading initialises.
class vqc_Relator : public vqc_TmplRelator<vqc_Relator, vqc_RELATOR_ID> {
 public:
  static const vqc_TemplateLayout kLayout;

  float imageStampFactorE = 1.0f;
  float imageStampThrE = 0.98f;

  vqc_Relator() {}
  vqc_Relator(const vqc_Relator& relatorA) = default;
  explicit vqc_Relator(const ebs_Object& objectA) { operator=(objectA); }
  ~vqc_Relator() override {}
  using vqc_TmplRelator::operator=;

  // Copies the stored settings and initialises (a relator without model data
  // cannot be assigned).
  virtual vqc_Relator& operator=(const vqc_Relator& relatorA);

  void init();
  using vqc_TmplRelator::rawSim;
  float rawSim(const vqc_Cue& cue1A, const vqc_Cue& cue2A) const;

  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using vqc_TmplRelator::sim;
  uint32 imageStamp(const evc_Cue& cueA) const override;
  uint32 imageStamp(const uint32* arr1A, int32 arr1SizeA) const override;
  // The logistic map, the image stamp factor and the clamp of the array
  // form.
  float mapSim(float sA, const uint32* arr1A, const uint32* arr2A) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_RELATOR_H_
