#ifndef KERNEL_COMMON_SRC_PROCESSING_MODULES_POSEEST_H_
#define KERNEL_COMMON_SRC_PROCESSING_MODULES_POSEEST_H_

#include <vector>

#include "Kernel/common/src/Basic/BitField.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Tensor/SmallMat.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"
#include "Kernel/common/src/processing_modules/Module.h"

class egp_SpatialGraph;

// Head pose of a landmark graph: every stored reference triangle whose
// corners the input graph holds gives a weak-perspective pose and its
// mirror in depth, scored by the rms image distance of the evaluation
// nodes; the best one (or, with a positive deviation limit, the weighted
// mean of those within it) becomes the output graph's principal matrix, a
// scaled rotation from reference offsets to image offsets. Without any
// usable hypothesis a least-squares fit over all matched nodes is taken.
class epi_PoseEst : public ebs_Stored<epi_PoseEst, epi_POSE_EST_ID, epi_Module> {
 public:
  static const int32 kVersion = 202;

  epi_DCRID inGraphIdE;
  epi_DCRID outGraphIdE;
  ebs_BitField selectGroupBfE;
  epi_PoseEstMode modeE;
  ebs_ObjectFRef refGraphRefE;
  ets_Int3DVecArr triangleArrE;
  ebs_BitField evalGroupBfE;
  float maxAvgNodeDevE;

  EPI_CONVERTER_MEMBERS(epi_PoseEst);

  // The eight stored parameters, in their stored order; working data and
  // the module part do not count.
  bool operator==(const ebs_Object& objectA) const override;
  void referenceGraphFRef(const ebs_ObjectFRef& refA);
  void triangleArr(const ets_Int3DVecArr& arrA);
  // The reference made to hold its graph, written inline from then on.
  void collectivate() override;
  void free() override;

 private:
  // Working data, prepared on the first run after a change.
  mutable bool initializedE = false;
  mutable std::vector<ets_Float2DVec> frontalEdge1ArrE;
  mutable std::vector<ets_Float2DVec> frontalEdge2ArrE;
  mutable std::vector<ets_Float3DMat> frontalMatArrE;
  mutable float sumScaleE = 0, sumAngle1E = 0, sumAngle2E = 0, sumAngle3E = 0,
                sumWeightE = 0;
  mutable std::vector<int32> nodeLookupE;
  // The input node ids the lookup was built for.
  mutable std::vector<int32> lookupIdsE;
  mutable bool poseSetE = false;
  // Per frame: the model positions and observed image positions of the
  // evaluation nodes, in model order, so that scoring a hypothesis is one
  // pass over plain arrays.
  mutable std::vector<ets_Float3DVec> evalRefE;
  mutable std::vector<ets_Float2DVec> evalSeenE;
  mutable const egp_SpatialGraph* refE = nullptr;

  void init() const;
  void initIndexLookup(const egp_SpatialGraph& graphA) const;
  void linearRansacInit() const;
  void linearRansacProcess(egp_SpatialGraph& outA) const;
  bool triangleValid(const ets_Int3DVec& tA, const egp_SpatialGraph& gA) const;
  float avgNodeDeviation(const egp_SpatialGraph& gA, const ets_Float3DMat& tA,
                         const ets_Float3DVec& p0A,
                         const ets_Float2DVec& q0A) const;
  void accumulateTrafo(const ets_Float3DMat& nA, float sA, float devA) const;
  void computeAvgTrafo(ets_Float3DMat& mA) const;
  void computeTransformMat(egp_SpatialGraph& outA) const;

 public:
  static void computeFrontalMatrix(ets_Float3DMat& fA, const ets_Float3DVec& e1A,
                                   const ets_Float3DVec& e2A);
  static void flipAmbiguousSign(ets_Float3DMat& mA);
  static void extractAngles(const ets_Float3DMat& mA, float& aA, float& bA,
                            float& cA);
};

using epi_PoseEstPtr = epi_CnvPtr<epi_PoseEst, epi_POSE_EST_ID>;

#endif  // KERNEL_COMMON_SRC_PROCESSING_MODULES_POSEEST_H_
