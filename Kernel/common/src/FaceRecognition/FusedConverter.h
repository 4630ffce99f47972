#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_FUSEDCONVERTER_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_FUSEDCONVERTER_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Runs its converter modules in list order on its carrier (each sees the
// results of the ones before) and collects the template each leaves under
// epi_MAIN_VISUAL_CUE into one fused cue, stored there in an evc_IdCue with
// the carrier's image id. Any fused converter equals any other.
//
// Stored form: the module part, short version header 1.00, then "converter
// list".
class vfr_FusedConverter
    : public ebs_Stored<vfr_FusedConverter, vfr_FUSED_CONVERTER_ID, epi_Module> {
 public:
  static const int32 kVersion = 100;

  ebs_ObjectList converterListE;  // epi_Module

  vfr_FusedConverter() {}
  vfr_FusedConverter(const vfr_FusedConverter& cnvA) : ert_RefCounter(), ebs_Stored() {
    operator=(cnvA);
  }
  explicit vfr_FusedConverter(const ebs_Object& objectA) { operator=(objectA); }
  ~vfr_FusedConverter() override {}

  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  virtual vfr_FusedConverter& operator=(const vfr_FusedConverter& cnvA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfr_FUSED_CONVERTER_ID);
  }
  void free() override {
    converterListE.free();
    epi_Module::free();
  }
  void collectivate() override { converterListE.collectivate(); }

  void inProcess() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_FUSEDCONVERTER_H_
