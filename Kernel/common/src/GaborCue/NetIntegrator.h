#ifndef KERNEL_COMMON_SRC_GABORCUE_NETINTEGRATOR_H_
#define KERNEL_COMMON_SRC_GABORCUE_NETINTEGRATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Net/LearnParam.h"
#include "Kernel/common/src/Net/MlpNet.h"
#include "Kernel/common/src/Net/TrainParam.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/VisualCue/CueGraph.h"

// Combines the node similarities of a graph comparison with a trained net
// (its activity on the similarity array). It takes a copy of any net
// assigned to it. Stored form: long version header 1.00, "net ref =".
class egc_NetIntegrator
    : public ebs_Stored<egc_NetIntegrator, egc_NET_INTEGRATOR_ID, evc_Integrator> {
 public:
  ebs_ObjectRef netRefE;

  egc_NetIntegrator() {}
  egc_NetIntegrator(const egc_NetIntegrator& integratorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(integratorA);
  }
  explicit egc_NetIntegrator(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_NetIntegrator() override {}
  evc_Integrator& operator=(const evc_Integrator& integratorA) override {
    operator=(static_cast<const ebs_Object&>(integratorA));
    return *this;
  }
  virtual egc_NetIntegrator& operator=(const egc_NetIntegrator& integratorA) {
    if (&integratorA != this) netRefE = integratorA.netRefE;
    return *this;
  }
  // Another net integrator, or a net (cloned).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.pid().idE == egc_NET_INTEGRATOR_ID;
  }
  // Releases the net.
  void free() override { netRefE.free(); }
  // Without a net: ert_Error.
  float sim(const ebs_FloatArr& nodeSimArrA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The layout of net-graph training data: a record with its stored form
// (long version header 1.00; enumerations by name in text, as int32 in
// binary).
class egc_TrainDataParam
    : public ebs_Stored<egc_TrainDataParam, egc_TRAIN_DATA_PARAM_ID> {
 public:
  int32 imageWidthE = 128;
  int32 imageHeightE = 128;
  ets_AltType gtAltTypeE = ets_RIGID_MIRROR;
  ets_AltType pgAltTypeE = ets_RIGID_MIRROR;
  ege_RBFType pgRbfTypeE = ege_RBF_LINEAR;
  float scaleFactorE = 1.0f;
  egc_GaborParam gaborParamE;

  egc_TrainDataParam() {}
  egc_TrainDataParam(const egc_TrainDataParam& paramA) : ert_RefCounter(), ebs_Stored() {
    operator=(paramA);
  }
  explicit egc_TrainDataParam(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_TrainDataParam() override {}
  using ebs_Stored::operator=;
  virtual egc_TrainDataParam& operator=(const egc_TrainDataParam& paramA);
  bool operator==(const ebs_Object& objectA) const override;
  void free() override {}

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The configuration of a net-graph training run: five member records.
// Stored form: long version header 1.00, each member a whole object.
class egc_NetGraphTrainParam
    : public ebs_Stored<egc_NetGraphTrainParam, egc_NET_GRAPH_TRAIN_PARAM_ID,
                        evc_GraphTrainParam> {
 public:
  egc_TrainDataParam trainDataParamE;
  enn_ActivityScheme activitySchemeE;
  enn_TrainParam trainParamE;
  enn_MlpLearnParam learnParamE;
  enn_MlpNet rawNodeNetE;

  egc_NetGraphTrainParam() {}
  egc_NetGraphTrainParam(const egc_NetGraphTrainParam& paramA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(paramA);
  }
  explicit egc_NetGraphTrainParam(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_NetGraphTrainParam() override {}
  using ebs_Stored::operator=;
  evc_GraphTrainParam& operator=(const evc_GraphTrainParam& paramA) override {
    operator=(static_cast<const ebs_Object&>(paramA));
    return *this;
  }
  virtual egc_NetGraphTrainParam& operator=(const egc_NetGraphTrainParam& paramA);
  bool operator==(const ebs_Object& objectA) const override;
  void free() override {}

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_NETINTEGRATOR_H_
