#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_ADVANCEDRELATOR_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_ADVANCEDRELATOR_H_

#include "Kernel/common/src/QuantizedCue/AdvancedCue.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"
#include "Kernel/common/src/QuantizedCue/RelatorCore.h"
#include "Kernel/common/src/VisualCue/Relator.h"

class vqc_Relator;

// The relator of advanced templates (4-bit codes only; RelatorCore.h): s =
// sim delta + sim factor (inv norm1 inv norm2) rawSim, with the logistic map
// F(s) clamped to [0, 1]. No image stamps. It repairs single flipped bits of
// an advanced template in place.
//
// Stored form, short version header 1.00: a keyed block of "data =", "trm
// thr arr =", "unbias exp =", "group fraction =", "apply internal delta =",
// "sim factor =", "sim delta =", "logistic map =", "cue format id ="; binary
// the same values in this order. Reading initialises.
class vqc_AdvancedRelator
    : public vqc_TmplRelator<vqc_AdvancedRelator, vqc_ADVANCED_RELATOR_ID> {
 public:
  static const vqc_TemplateLayout kLayout;

  vqc_AdvancedRelator() {}
  vqc_AdvancedRelator(const vqc_AdvancedRelator& relatorA) = default;
  explicit vqc_AdvancedRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vqc_AdvancedRelator() override {}
  using vqc_TmplRelator::operator=;

  // From an advanced relator the typed assignment; from a vqc_Relator its
  // settings without the image stamp ones (its model must have 4-bit codes).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual vqc_AdvancedRelator& operator=(const vqc_AdvancedRelator& relatorA);
  vqc_AdvancedRelator& operator=(const vqc_Relator& relatorA);

  void init();
  using vqc_TmplRelator::rawSim;
  // Refuses templates with fewer codes than the relator compares.
  float rawSim(const vqc_AdvancedCue& cue1A, const vqc_AdvancedCue& cue2A) const;

  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using vqc_TmplRelator::sim;
  // 4 size not a multiple of 4, 5 below 44 bytes, 6 above 400003, 7 not an
  // advanced template; else vqc_hammingCorrect's answer (0 intact, 1
  // repaired, 2 uncorrectable, 3 bad index).
  int32 repair(void* templatePtrA, int32 sizeInBytesA) const override;
  using evc_Relator::repair;
  // The logistic map with its clamp.
  float mapSim(float sA, const uint32* arr1A, const uint32* arr2A) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_ADVANCEDRELATOR_H_
