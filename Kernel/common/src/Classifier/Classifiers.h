#ifndef KERNEL_COMMON_SRC_CLASSIFIER_CLASSIFIERS_H_
#define KERNEL_COMMON_SRC_CLASSIFIER_CLASSIFIERS_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Classifier/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Tensor/Vec.h"

// What a classifier is for the rest of the kernel. A binary classifier
// answers one float for a face image and its face graph, with a class tag
// naming what it classifies; a multi-class classifier answers one value per
// class, the winning class, a score and a confidence; a switch answers one
// of values() integer outcomes. The interfaces store nothing beyond their
// class header and compare equal to any object of their family.

class vcl_BinClassifier
    : public ebs_Stored<vcl_BinClassifier, vcl_BIN_CLASSIFIER_ID> {
 public:
  vcl_BinClassifier() {}
  vcl_BinClassifier(const vcl_BinClassifier&) : ert_RefCounter(), ebs_Stored() {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcl_BIN_CLASSIFIER_ID);
  }
  void free() override {}
  // Copies nothing.
  virtual vcl_BinClassifier& operator=(const vcl_BinClassifier&) { return *this; }
  // Null or "" without a tag.
  virtual const char* classTag() const = 0;
  virtual float process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const = 0;
};

class vcl_MultiClassifier
    : public ebs_Stored<vcl_MultiClassifier, vcl_MULTI_CLASSIFIER_ID> {
 public:
  vcl_MultiClassifier() {}
  vcl_MultiClassifier(const vcl_MultiClassifier&) : ert_RefCounter(), ebs_Stored() {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcl_MULTI_CLASSIFIER_ID);
  }
  void free() override {}
  virtual vcl_MultiClassifier& operator=(const vcl_MultiClassifier&) { return *this; }
  virtual int32 classes() const = 0;
  virtual const char* classTag(int32 classIndexA) const = 0;
  // classValuesA gets classes() values; bestClassA (when given) the winning
  // class; scoreA (when given) may get a score; returns the confidence.
  virtual float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                        ebs_FloatArr& classValuesA, int32* bestClassA,
                        float* scoreA) const = 0;
};

class vcl_Switch : public ebs_Stored<vcl_Switch, vcl_SWITCH_ID> {
 public:
  vcl_Switch() {}
  vcl_Switch(const vcl_Switch&) : ert_RefCounter(), ebs_Stored() {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcl_SWITCH_ID);
  }
  void free() override {}
  virtual vcl_Switch& operator=(const vcl_Switch&) { return *this; }
  // -1: unknown.
  virtual int32 values() const { return -1; }
  virtual ebs_String name(int32) const { return ebs_String(); }
  // Throws unless a derived switch provides it.
  virtual int32 process(const egp_SpatialGraph& graphA) const;
  // The graph form.
  virtual int32 process(const eim_Image&, const egp_SpatialGraph& graphA) const {
    return process(graphA);
  }
  // The image form; the float is ignored.
  virtual int32 process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                        float) const {
    return process(imageA, graphA);
  }
};

// A two-way decision: 1 when the processor (a switch) gives the decision
// rounded to an integer (ties to even), or when it (a binary classifier)
// scores at least the decision; else 0 (NaN scores give 0).
//
// Stored form 1.00: "processor = ", "decision =  ".
class vcl_BinSwitch
    : public ebs_Stored<vcl_BinSwitch, vcl_BIN_SWITCH_ID, vcl_Switch> {
 public:
  ebs_ObjectRef processorE;
  float decisionE = 0.0f;

  vcl_BinSwitch() {}
  vcl_BinSwitch(const vcl_BinSwitch& switchA) : ert_RefCounter(), ebs_Stored() {
    operator=(switchA);
  }
  explicit vcl_BinSwitch(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  vcl_Switch& operator=(const vcl_Switch& switchA) override {
    operator=(static_cast<const ebs_Object&>(switchA));
    return *this;
  }
  virtual vcl_BinSwitch& operator=(const vcl_BinSwitch& switchA) {
    if (this == &switchA) return *this;
    processorE = switchA.processorE;
    decisionE = switchA.decisionE;
    return *this;
  }
  int32 values() const override { return 2; }
  int32 process(const egp_SpatialGraph& graphA) const override;
  int32 process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const override;
  using vcl_Switch::process;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Several binary classifiers combined by a scalar map of their outputs
// (member i's output is element i). Every member must be a binary
// classifier.
//
// Stored form 1.00: a keyed block "classifier arr = ", "scalar map =     ",
// "class tag = ".
class vcl_MultiBinClassifier
    : public ebs_Stored<vcl_MultiBinClassifier, vcl_MULTI_BIN_CLASSIFIER_ID,
                        vcl_BinClassifier> {
 public:
  ebs_ObjectArr classifierArrE;
  ebs_ObjectRef scalarMapE;
  ebs_String classTagE;

  vcl_MultiBinClassifier() {}
  vcl_MultiBinClassifier(const vcl_MultiBinClassifier& classifierA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(classifierA);
  }
  explicit vcl_MultiBinClassifier(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  vcl_BinClassifier& operator=(const vcl_BinClassifier& classifierA) override {
    operator=(static_cast<const ebs_Object&>(classifierA));
    return *this;
  }
  virtual vcl_MultiBinClassifier& operator=(const vcl_MultiBinClassifier& classifierA);
  const char* classTag() const override {
    return classTagE.cStr() != nullptr ? classTagE.cStr() : "";
  }
  // One element per member: its process(imageA, graphA).
  ets_FloatVec createVec(const eim_Image& imageA, const egp_SpatialGraph& graphA) const;
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_CLASSIFIER_CLASSIFIERS_H_
