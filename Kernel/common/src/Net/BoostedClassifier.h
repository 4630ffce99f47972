#ifndef KERNEL_COMMON_SRC_NET_BOOSTEDCLASSIFIER_H_
#define KERNEL_COMMON_SRC_NET_BOOSTEDCLASSIFIER_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Net/Net.h"

// Sample iA of a sample set: an array of an ebs_FloatArrArr, an object of an
// ebs_ObjectList or ebs_ObjectArr, a vector of an ets_FloatVecArr (exact
// classes). Other classes and indices outside the set throw.
const ebs_Object& enn_getElement(const ebs_Object& arrA, int32 indexA);
// The summed weights of the samples the net puts on the other side of
// thresholdA than their reference values.
float enn_ccError(const enn_Net& netA, const ebs_Object& inObjA,
                  const ebs_FloatArr& refArrA, const ebs_FloatArr& weightArrA,
                  float thresholdA);

// The training parameters of a boosted classifier: at most max classifiers
// rounds, a round whose weight falls below min weight ends training, each
// round trains a copy of the seed network with the seed learn parameters.
// Stored form: long version header 1.00, "max classifiers =",
// "min weight =", "seed network =", "seed learn param =".
class enn_AdaBoostParam
    : public ebs_Stored<enn_AdaBoostParam, enn_ADA_BOOST_PARAM_ID> {
 public:
  int32 maxClassifiersE = 0;
  float minWeightE = 0.0f;
  ebs_ObjectRef seedNetworkE;
  ebs_ObjectRef seedLearnParamE;

  enn_AdaBoostParam() {}
  enn_AdaBoostParam(const enn_AdaBoostParam& paramA) : ert_RefCounter(), ebs_Stored() {
    operator=(paramA);
  }
  explicit enn_AdaBoostParam(const ebs_Object& objectA) { operator=(objectA); }
  ~enn_AdaBoostParam() override {}
  using ebs_Stored::operator=;

  virtual enn_AdaBoostParam& operator=(const enn_AdaBoostParam& paramA);
  // The class test alone: fields are not compared.
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(enn_ADA_BOOST_PARAM_ID);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A two-class classifier by discrete AdaBoost: copies of a seed net trained
// on re-weighted samples, each kept with a weight from its weighted error;
// the activity is the summed weight of the nets that vote positive (above
// 0.5). A sample is positive when its reference exceeds 0.5.
//
// Stored form: the net header, long version header 1.01, then
// "classifiers =", "classifier weights =", "sample weights ="; version 1.00
// held none of them and reads as an empty classifier.
class enn_BoostedClassifier
    : public ebs_Stored<enn_BoostedClassifier, enn_BOOSTED_CLASSIFIER_ID, enn_Net> {
 public:
  ebs_ObjectArr classifiersE;
  ebs_FloatArr classifierWeightsE;
  ebs_FloatArr sampleWeightsE;

  enn_BoostedClassifier() {}
  enn_BoostedClassifier(const enn_BoostedClassifier& netA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(netA);
  }
  explicit enn_BoostedClassifier(const ebs_Object& objectA) { operator=(objectA); }
  ~enn_BoostedClassifier() override {}
  using ebs_Stored::operator=;

  // Copies the trained nets and weights too, so a copy votes the same.
  virtual enn_BoostedClassifier& operator=(const enn_BoostedClassifier& netA);

  int32 inNodes() const override;
  int32 outNodes() const override { return 1; }
  float activity(const ebs_Object& inObjA) const override;
  using enn_Net::batchLearn;
  // Each class carries half the weight.
  float batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA,
                   const ebs_Object& learnParamA) override;
  // AdaBoost with an enn_AdaBoostParam; returns the vote's weighted error.
  float batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA,
                   const ebs_FloatArr& weightArrA,
                   const ebs_Object& learnParamA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  const enn_Net& classifier(int32 iA) const;
};

#endif  // KERNEL_COMMON_SRC_NET_BOOSTEDCLASSIFIER_H_
