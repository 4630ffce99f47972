#ifndef KERNEL_COMMON_SRC_NET_LEARNPARAM_H_
#define KERNEL_COMMON_SRC_NET_LEARNPARAM_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Net/ClassRegistry.h"

// Base of the learning parameters handed to every learning operation of a
// net. No fields; registered, but the creator refuses it (a plain base is of
// no use to any net). Stored form: "enn_LearnParam version = 1.00".
class enn_LearnParam : public ebs_Stored<enn_LearnParam, enn_LEARN_PARAM_ID> {
 public:
  enn_LearnParam() {}
  enn_LearnParam(const enn_LearnParam& paramA)
      : ert_RefCounter(), ebs_Stored(paramA) {}
  explicit enn_LearnParam(const ebs_Object& objectA) { operator=(objectA); }
  ~enn_LearnParam() override {}
  // Copies nothing.
  enn_LearnParam& operator=(const enn_LearnParam&) { return *this; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The factors of a back-propagation step: step size, weight decay per step
// (0: none) and the share of the previous step added (0: no momentum).
class enn_MlpLearnParam
    : public ebs_Stored<enn_MlpLearnParam, enn_MLP_LEARN_PARAM_ID,
                        enn_LearnParam> {
 public:
  float learnFactorE = 0.01f;
  float decayFactorE = 0.0f;
  float momentumFactorE = 0.0f;

  enn_MlpLearnParam() {}
  enn_MlpLearnParam(float learnFactorA, float decayFactorA,
                    float momentumFactorA) {
    init(learnFactorA, decayFactorA, momentumFactorA);
  }
  enn_MlpLearnParam(const enn_MlpLearnParam& paramA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(paramA);
  }
  explicit enn_MlpLearnParam(const ebs_Object& objectA) { operator=(objectA); }
  ~enn_MlpLearnParam() override {}

  void init(float learnFactorA, float decayFactorA, float momentumFactorA) {
    learnFactorE = learnFactorA;
    decayFactorE = decayFactorA;
    momentumFactorE = momentumFactorA;
  }
  enn_MlpLearnParam& operator=(const enn_MlpLearnParam& paramA) {
    init(paramA.learnFactorE, paramA.decayFactorE, paramA.momentumFactorE);
    return *this;
  }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
  bool operator==(const ebs_Object& objectA) const override;

  // The base's version line, then this class's own and the three factors.
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NET_LEARNPARAM_H_
