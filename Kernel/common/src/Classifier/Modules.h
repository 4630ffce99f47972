#ifndef KERNEL_COMMON_SRC_CLASSIFIER_MODULES_H_
#define KERNEL_COMMON_SRC_CLASSIFIER_MODULES_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Classifier/ClassRegistry.h"
#include "Kernel/common/src/processing_modules/Module.h"

// A binary classifier in a module chain: its answer on the carrier's face
// image and graph (vcl_getImageGraph) becomes the carrier's confidence and,
// under the classifier's non-empty class tag, an ebs_FloatObj of the
// carrier's attribute set (epi_ATTRIBUTES, kept when it is one). Command
// "get class tag" (argument null or an int32 0).
//
// Stored form 1.00 after the module header: "classifier =" and the
// reference, then "pass color image =" (optional in text) and the flag.
class vcl_BinClassifierModule
    : public ebs_Stored<vcl_BinClassifierModule, vcl_BIN_CLASSIFIER_MODULE_ID, epi_Module> {
 public:
  ebs_ObjectRef classifierE;
  bool passColorImageE = false;

  vcl_BinClassifierModule() {}
  vcl_BinClassifierModule(const vcl_BinClassifierModule& moduleA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(moduleA);
  }
  explicit vcl_BinClassifierModule(const ebs_Object& objectA) { operator=(objectA); }
  ~vcl_BinClassifierModule() override {}
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  virtual vcl_BinClassifierModule& operator=(const vcl_BinClassifierModule& moduleA);

  void inProcess() const override;
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;
  void collectivate() override;
  void freeTempData() override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A multi-class classifier in a module chain: the winning score (also under
// class value dcr id when that is not negative), the winning class's type,
// every class's value keyed by its type (epi_CLASS_INFO, extended) and the
// confidence. The type of class i is i + 0x8000 without a class type assoc,
// else the integer the assoc gives its tag (i + 0x8000 for a tag it lacks).
// Commands "get number of classes", "get class tag" and "get class type"
// (argument an int32 class index, required for the last two; a tag index
// must lie within the classes); the answer field they point to is neither
// copied nor stored.
//
// Stored form 1.00 after the module header: "classifier =", "class type
// assoc =", "pass color image =", "class value dcr id =" (optional in text,
// a quoted carrier id name or an integer).
class vcl_MultiClassifierModule
    : public ebs_Stored<vcl_MultiClassifierModule, vcl_MULTI_CLASSIFIER_MODULE_ID, epi_Module> {
 public:
  ebs_ObjectRef classifierE;
  ebs_ObjectRef classTypeAssocE;
  bool passColorImageE = false;
  int32 classValueDcrIdE = -1;

  vcl_MultiClassifierModule() {}
  vcl_MultiClassifierModule(const vcl_MultiClassifierModule& moduleA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(moduleA);
  }
  explicit vcl_MultiClassifierModule(const ebs_Object& objectA) { operator=(objectA); }
  ~vcl_MultiClassifierModule() override {}
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  virtual vcl_MultiClassifierModule& operator=(const vcl_MultiClassifierModule& moduleA);

  int32 classType(int32 classIdxA) const;

  void inProcess() const override;
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;
  void collectivate() override;
  void freeTempData() override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  int32 answerE = 0;
};

// Scores the attributes gathered from the carrier (vcl_getAllAttributes,
// convention 0): the selection makes a feature vector (vcl_attrVec), the
// scalar map its score, which becomes the confidence and, under a
// non-empty score tag, an attribute. Attributes of an older expression
// generation ("<joy>", "<surprise>", "<sorrow>") are refused before
// anything is computed. No commands; assignment through the module base
// copies the module part only.
//
// Stored form 1.00 after the module header: text a keyed block of "attr
// selection", "scalar map" and "score tag"; binary the two references and
// the tag.
class vcl_ScorerModule
    : public ebs_Stored<vcl_ScorerModule, vcl_SCORER_MODULE_ID, epi_Module> {
 public:
  ebs_ObjectRef attrSelectionE;
  ebs_ObjectRef scalarMapE;
  ebs_String scoreTagE;

  vcl_ScorerModule() {}
  vcl_ScorerModule(const vcl_ScorerModule& moduleA) : ert_RefCounter(), ebs_Stored() {
    operator=(moduleA);
  }
  explicit vcl_ScorerModule(const ebs_Object& objectA) { operator=(objectA); }
  ~vcl_ScorerModule() override {}
  using ebs_Stored::operator=;
  // The module part only, as the framework assigns it.
  epi_Module& operator=(const epi_Module& moduleA) override {
    return epi_Module::operator=(moduleA);
  }
  virtual vcl_ScorerModule& operator=(const vcl_ScorerModule& moduleA);

  void inProcess() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_CLASSIFIER_MODULES_H_
