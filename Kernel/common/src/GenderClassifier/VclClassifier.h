#ifndef KERNEL_COMMON_SRC_GENDERCLASSIFIER_VCLCLASSIFIER_H_
#define KERNEL_COMMON_SRC_GENDERCLASSIFIER_VCLCLASSIFIER_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/GenderClassifier/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Gender through one binary classifier of the local-feature cascades: its
// output s on the carrier's grey image (or, when asked and the carrier
// holds chroma, a colour image sharing both planes) and landmark graph is
// the confidence of key 2 when "class type" is 2, else of key 1; the other
// key gets 1 minus it.
//
// Stored form 1.00 after the module header, bare version line: "bin
// classifier", "class type", "pass color image".
class vgc_VclClassifier : public ebs_Stored<vgc_VclClassifier, vgc_VCL_CLASSIFIER_ID, epi_Module> {
 public:
  static const int32 kVersion = 100;

  ebs_ObjectRef binClassifierE;  // vcl_BinClassifier
  int32 classTypeE = 0;
  bool passColorImageE = false;

  vgc_VclClassifier() {}
  vgc_VclClassifier(const vgc_VclClassifier& classifierA) : ert_RefCounter(), ebs_Stored() {
    operator=(classifierA);
  }
  explicit vgc_VclClassifier(const ebs_Object& objectA) { operator=(objectA); }
  ~vgc_VclClassifier() override {}
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  virtual vgc_VclClassifier& operator=(const vgc_VclClassifier& classifierA);
  void collectivate() override;
  void freeTempData() override;
  bool executes(const ebs_String&) const override { return false; }

  void inProcess() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GENDERCLASSIFIER_VCLCLASSIFIER_H_
