#ifndef KERNEL_COMMON_SRC_WEIGHTEDMODEL_WGTMODELMANAGER_H_
#define KERNEL_COMMON_SRC_WEIGHTEDMODEL_WGTMODELMANAGER_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/SdkPlugins/Model.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/WeightedModel/ClassRegistry.h"
#include "Kernel/common/src/WeightedModel/ModelSimMap.h"
#include "Kernel/common/src/WeightedModel/WgtModel.h"

class evc_Relator;

// The policy over weighted models. A probe q scores against a model of n
// templates c_i with weights w_i as map.fwdMap((sum v_i s_i^p / sum v_i)^(1/p),
// n), v_i = max(0, w_i), s_i the relator's sim(q, c_i), p the norm exp; two
// models as the same mean over all pairs, with n_A n_B as the size. A new
// template's weight is wgt base ^ x, x an info-target map (chosen by model
// size) of the info vector: the probe's score (its own when above 0, else
// the default) to the score pow arr's powers, then the sim pow moments'
// moments of the s_i (order 0: the geometric mean). A full model gives up
// its first lightest template for a heavier one; a rejected template's
// weights are projected so that the model scores it at the reject target;
// shrinking drops the lightest. Everything a decision needs is computed
// before the model changes.
//
// Stored form, short version header 1.00: a keyed block of "relator =",
// "norm exp =", "max size =", "reject target sim =", "score pow arr =", "sim
// pow moments =", "wgt base =", "info target map set =", "model sim map =",
// "default score =", "score accept filter ="; binary the eleven values in
// this order. The held objects are checked where they are used.
class vmm_WgtModelManager
    : public ebs_Stored<vmm_WgtModelManager, vmm_WGT_MODEL_MANAGER_ID,
                        vcv_ModelManager> {
 public:
  ebs_ObjectRef relatorE;          // an evc_Relator
  float normExpE = 32.0f;          // p
  int32 maxSizeE = 100;
  ebs_ObjectRef rejectTargetSimE;  // an ebs_FloatObj or ets_ScalarOperator
  ebs_FloatArr scorePowArrE;
  ebs_FloatArr simPowMomentsE;
  float wgtBaseE = 2.0f;
  ebs_ObjectISet infoTargetMapSetE;  // ets_ScalarMap by smallest model size
  ebs_ObjectRef modelSimMapE;        // a vmm_ModelSimMap; empty: identity
  float defaultScoreE = 0.85f;
  ebs_ObjectRef scoreAcceptFilterE;  // an ets_FlagOperator, or empty

  vmm_WgtModelManager();
  vmm_WgtModelManager(const vmm_WgtModelManager&) = default;
  explicit vmm_WgtModelManager(const ebs_Object& objectA);
  ~vmm_WgtModelManager() override {}
  using ebs_Stored::operator=;
  vcv_ModelManager& operator=(const vcv_ModelManager& managerA) override {
    operator=(static_cast<const ebs_Object&>(managerA));
    return *this;
  }
  virtual vmm_WgtModelManager& operator=(const vmm_WgtModelManager&) = default;
  // Releases the relator, the reject target and the accept filter and
  // empties the arrays and the info target maps.
  void free() override;

  const ebs_ClassId& modelPid() const override;
  void setRelator(const evc_Relator& relatorA) override;
  void setMaxModelSize(int32 sizeA) override { maxSizeE = sizeA; }
  int32 getMaxModelSize() const override { return maxSizeE; }
  float compare(const evc_Cue& cueA, const vcv_Model& modelA) const override;
  float compare(const vcv_Model& model1A,
                const vcv_Model& model2A) const override;
  bool accept(const ebs_String& keyA, const evc_Cue& cueA,
              vcv_Model& modelA) const override;
  using vcv_ModelManager::accept;
  bool reject(const evc_Cue& cueA, vcv_Model& modelA) const override;
  using vcv_ModelManager::reject;
  bool shrink(int32 sizeA, vcv_Model& modelA) const override;
  // The weighted power mean before root and map; 0 without positive
  // weights.
  virtual float rawSim(const evc_Cue& cueA, const vcv_Model& modelA) const;

  ets_FloatVec infoVec(const evc_Cue& cueA, const vcv_Model& modelA) const;
  double computeWeight(const evc_Cue& cueA, const vmm_WgtModel& modelA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  const evc_Relator& relator(const char* signatureA) const;
  // fwdMap or bwdMap of the model sim map (the identity when empty).
  double mapSim(double simA, double sizeA, bool forwardA) const;
  float probeScore(const evc_Cue& cueA) const;
};

#endif  // KERNEL_COMMON_SRC_WEIGHTEDMODEL_WGTMODELMANAGER_H_
