#ifndef KERNEL_COMMON_SRC_CLASSIFIER_TESTING_FAKECLASSIFIERS_H_
#define KERNEL_COMMON_SRC_CLASSIFIER_TESTING_FAKECLASSIFIERS_H_

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/Basic/StringArr.h"
#include "Kernel/common/src/Classifier/Classifiers.h"

// Classifiers and a switch for tests, in test library 17 (names "e17_"),
// registered so references and arrays clone and read them.
#define E17_CLASS_LIST(CLASS, ROW)                                  \
  CLASS(e17_CONSTANT_CLASSIFIER_ID, e17_ConstantClassifier, vcl_BinClassifier) \
  CLASS(e17_CONSTANT_SWITCH_ID, e17_ConstantSwitch, vcl_Switch)              \
  CLASS(e17_CONSTANT_MULTI_CLASSIFIER_ID, e17_ConstantMultiClassifier,        \
        vcl_MultiClassifier)

// e17_init: once only, vcl_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(e17, 17 << 12, E17_CLASS_LIST);

// Answers valueE under the class tag tagE; counts its calls (not stored or
// copied). Only the value is stored; the tag is copied.
class e17_ConstantClassifier
    : public ebs_Stored<e17_ConstantClassifier, e17_CONSTANT_CLASSIFIER_ID,
                        vcl_BinClassifier> {
 public:
  float valueE = 0;
  ebs_String tagE = "constant";
  mutable int32 callsE = 0;

  e17_ConstantClassifier() {}
  explicit e17_ConstantClassifier(float valueA) : valueE(valueA) {}
  e17_ConstantClassifier(float valueA, const char* tagA) : valueE(valueA), tagE(tagA) {}
  e17_ConstantClassifier(const e17_ConstantClassifier& otherA)
      : ert_RefCounter(), ebs_Stored(), valueE(otherA.valueE), tagE(otherA.tagE) {}
  e17_ConstantClassifier& operator=(const e17_ConstantClassifier& otherA) {
    valueE = otherA.valueE;
    tagE = otherA.tagE;
    return *this;
  }
  using ebs_Stored::operator=;
  const char* classTag() const override { return tagE.cStr() != nullptr ? tagE.cStr() : ""; }
  float process(const eim_Image&, const egp_SpatialGraph&) const override {
    ++callsE;
    return valueE;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Gives outcomeE in both forms (the graph form alone when graphOnlyE).
class e17_ConstantSwitch
    : public ebs_Stored<e17_ConstantSwitch, e17_CONSTANT_SWITCH_ID, vcl_Switch> {
 public:
  int32 outcomeE = 0;

  e17_ConstantSwitch() {}
  explicit e17_ConstantSwitch(int32 outcomeA) : outcomeE(outcomeA) {}
  e17_ConstantSwitch(const e17_ConstantSwitch& otherA)
      : ert_RefCounter(), ebs_Stored(), outcomeE(otherA.outcomeE) {}
  e17_ConstantSwitch& operator=(const e17_ConstantSwitch& otherA) {
    outcomeE = otherA.outcomeE;
    return *this;
  }
  using ebs_Stored::operator=;
  int32 values() const override { return 100; }
  int32 process(const egp_SpatialGraph&) const override { return outcomeE; }
  using vcl_Switch::process;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Classes tagged tagsE with the values valuesE; writes bestE and scoreE
// only when leavesBestE is false, and answers confE. Only the confidence
// is stored; the rest is copied.
class e17_ConstantMultiClassifier
    : public ebs_Stored<e17_ConstantMultiClassifier, e17_CONSTANT_MULTI_CLASSIFIER_ID,
                        vcl_MultiClassifier> {
 public:
  ebs_StringArr tagsE;
  ebs_FloatArr valuesE;
  int32 bestE = -1;
  float scoreE = 0;
  bool leavesBestE = false;
  float confE = 0;
  e17_ConstantMultiClassifier() {}
  e17_ConstantMultiClassifier(const e17_ConstantMultiClassifier& otherA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(otherA);
  }
  e17_ConstantMultiClassifier& operator=(const e17_ConstantMultiClassifier& otherA) {
    tagsE = otherA.tagsE;
    valuesE = otherA.valuesE;
    bestE = otherA.bestE;
    scoreE = otherA.scoreE;
    leavesBestE = otherA.leavesBestE;
    confE = otherA.confE;
    return *this;
  }
  using ebs_Stored::operator=;
  int32 classes() const override { return tagsE.size(); }
  const char* classTag(int32 classIndexA) const override {
    return classIndexA >= 0 && classIndexA < tagsE.size() ? tagsE[classIndexA].cStr() : "";
  }
  float process(const eim_Image&, const egp_SpatialGraph&, ebs_FloatArr& classValuesA,
                int32* bestClassA, float* scoreA) const override {
    classValuesA = valuesE;
    if (!leavesBestE) {
      if (bestClassA != nullptr) *bestClassA = bestE;
      if (scoreA != nullptr) *scoreA = scoreE;
    }
    return confE;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_CLASSIFIER_TESTING_FAKECLASSIFIERS_H_
