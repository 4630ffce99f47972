#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_TRACER_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_TRACER_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/LocalFeature/PatchSize.h"
#include "Kernel/common/src/LocalFeature/Specs.h"
#include "Kernel/common/src/LocalFeature/WayPoint.h"

// A pluggable evaluator of face candidates: given a grey image and a way
// point it decides whether the candidate survives and writes what it found
// into the way point (stages, status, activity, confidence, position,
// scale correction, pose); it returns the status. A tracer used as a scan
// tracer is told the tile grid of each image first (initTiling) and then
// asked for announced corners only. The pose record (vlf_Specs), reference
// graph and sample size are the concrete tracer's; the base refuses them
// naming the concrete class. Equal to any tracer; stored as the class
// header alone.
class vlf_Tracer : public ebs_Stored<vlf_Tracer, vlf_TRACER_ID> {
 public:
  vlf_Tracer() {}
  vlf_Tracer(const vlf_Tracer&) : ert_RefCounter(), ebs_Stored() {}
  ~vlf_Tracer() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vlf_TRACER_ID);
  }

  virtual vlf_Tracer& operator=(const vlf_Tracer&) { return *this; }
  // The reference face graph in the tracer's own sampling pixels, origin
  // at the evaluated position.
  virtual void getRefGraph(egp_SpatialGraph& graphA) const;
  virtual void getSpecs(vlf_Specs& specsA) const;
  virtual vlf_PatchSize sampleSize() const;
  virtual void specs(const vlf_Specs& specsA);
  virtual void refGraph(const egp_SpatialGraph& graphA);
  virtual int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const = 0;
  // The corners (x0 + (i + 1) xStep, y0 + (j + 1) yStep), i < xSteps,
  // j < ySteps, will be evaluated on srcA; the base ignores it.
  virtual void initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A,
                          int32 xStepA, int32 yStepA, int32 xStepsA,
                          int32 yStepsA);
  virtual void registerShared(const ebs_Object&) {}
  virtual void clearShared(const ebs_Object&) {}

  vlf_Specs specs() const;
  egp_SpatialGraph refGraph() const;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_TRACER_H_
