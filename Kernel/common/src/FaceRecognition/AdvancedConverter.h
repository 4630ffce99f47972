#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_ADVANCEDCONVERTER_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_ADVANCEDCONVERTER_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Makes a face template from a feature vector: the creator's vector of the
// carrier's image and landmarks, through the cue mapper's maps, cut to out
// dim, optionally scaled to unit length, becomes a float cue (quantised
// unless cue bits is 32) or an object cue of the vector and its length
// before normalisation, stored under epi_MAIN_VISUAL_CUE in an evc_IdCue
// with the carrier's image id. The Fermi fields, when not -1, win over the
// mapper's. Optionally the creator's value becomes the carrier's
// confidence. Answers "get template id" with the cue format id. Any such
// converter equals any other.
//
// Stored form: the module part, short version header 1.03, then (labels
// padded to 25 columns) "lm ref", "feature vector creator", "cue mapper
// ref", "out dim", "cue bits", "cue format id", "fermi center", "fermi
// factor", "set confidence" (from 1.01), "normalize vec", "create object
// cue" (from 1.03) and "create conf cue" (from 1.02; always last).
class vfr_AdvancedConverter
    : public ebs_Stored<vfr_AdvancedConverter, vfr_ADVANCED_CONVERTER_ID, epi_Module> {
 public:
  static const int32 kVersion = 103;

  ebs_ObjectRef lmRefE;                 // epi_Module run first
  ebs_ObjectRef featureVectorCreatorE;  // vfr_FeatureVectorCreator
  ebs_ObjectRef cueMapperRefE;          // ebs_ObjectSet
  int32 outDimE = -1;
  int32 cueBitsE = 8;
  int32 cueFormatIdE = 0;
  float fermiCenterE = -1.0f;
  float fermiFactorE = -1.0f;
  bool setConfidenceE = false;
  bool normalizeVecE = true;
  bool createObjectCueE = false;
  bool createConfCueE = false;  // obsolete: conversion fails

  vfr_AdvancedConverter() {}
  vfr_AdvancedConverter(const vfr_AdvancedConverter& cnvA) : ert_RefCounter(), ebs_Stored() {
    operator=(cnvA);
  }
  explicit vfr_AdvancedConverter(const ebs_Object& objectA) { operator=(objectA); }
  ~vfr_AdvancedConverter() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  virtual vfr_AdvancedConverter& operator=(const vfr_AdvancedConverter& cnvA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfr_ADVANCED_CONVERTER_ID);
  }

  void inProcess() const override;
  ebs_ObjectPtr execute(const ebs_String& commandA, const ebs_ObjectList& objectListA) override;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  int32 templateIdE = 0;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_ADVANCEDCONVERTER_H_
