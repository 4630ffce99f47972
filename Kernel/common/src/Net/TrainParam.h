#ifndef KERNEL_COMMON_SRC_NET_TRAINPARAM_H_
#define KERNEL_COMMON_SRC_NET_TRAINPARAM_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Net/ClassRegistry.h"

// The limits of a training run. Negative epoch limits switch that limit
// off; the test fraction and shuffle flag are carried for the trainers that
// hold this record, nothing here reads them.
class enn_TrainParam : public ebs_Stored<enn_TrainParam, enn_TRAIN_PARAM_ID> {
 public:
  int32 noImproveEpochsE = 50;
  int32 maxEpochsE = 100;
  float minErrorE = 0.0f;
  float testFractionE = 0.25f;
  bool shuffleE = true;

  enn_TrainParam() {}
  enn_TrainParam(int32 noImproveEpochsA, int32 maxEpochsA, float minErrorA) {
    init(noImproveEpochsA, maxEpochsA, minErrorA);
  }
  enn_TrainParam(const enn_TrainParam& paramA) : ert_RefCounter(), ebs_Stored() {
    operator=(paramA);
  }
  explicit enn_TrainParam(const ebs_Object& objectA) { operator=(objectA); }
  ~enn_TrainParam() override {}

  // Sets the first three fields; the test fraction and shuffle stay.
  void init(int32 noImproveEpochsA, int32 maxEpochsA, float minErrorA) {
    noImproveEpochsE = noImproveEpochsA;
    maxEpochsE = maxEpochsA;
    minErrorE = minErrorA;
  }
  virtual enn_TrainParam& operator=(const enn_TrainParam& paramA);
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
  bool operator==(const ebs_Object& objectA) const override;

  // Whether a run ends after epochA epochs with errorA, noImproveEpochsA of
  // them without improvement.
  bool terminate(int32 epochA, float errorA, int32 noImproveEpochsA) const;

  // Version 1.01; data of 1.00 end after the min error.
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// How positive and negative samples are placed when net graphs are
// trained; a record only.
class enn_ActivityScheme
    : public ebs_Stored<enn_ActivityScheme, enn_ACTIVITY_SCHEME_ID> {
 public:
  float posDistanceE = 0.0f;
  float negDistanceE = 0.0f;
  int32 patternTypeE = 0;
  int32 positionsE = 0;
  float borderDistanceE = 0.0f;

  enn_ActivityScheme() {}
  enn_ActivityScheme(const enn_ActivityScheme& schemeA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(schemeA);
  }
  explicit enn_ActivityScheme(const ebs_Object& objectA) { operator=(objectA); }
  ~enn_ActivityScheme() override {}

  virtual enn_ActivityScheme& operator=(const enn_ActivityScheme& schemeA);
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA);
  }
  bool operator==(const ebs_Object& objectA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NET_TRAINPARAM_H_
