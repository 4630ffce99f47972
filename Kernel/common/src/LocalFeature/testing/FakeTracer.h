#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_TESTING_FAKETRACER_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_TESTING_FAKETRACER_H_

#include <vector>

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/LocalFeature/Tracer.h"

// A tracer for tests, in library 18 of the kernel branch (which no kernel
// module uses), so that detectors can clone and stream it, and a tracer
// class that overrides nothing but evaluate.
#define E18_CLASS_LIST(CLASS, ROW)                    \
  CLASS(e18_FAKE_TRACER_ID, e18_FakeTracer, vlf_Tracer) \
  CLASS(e18_BARE_TRACER_ID, e18_BareTracer, vlf_Tracer)

// e18_init: once only, vlf_init(), then the registration.
EBS_DECLARE_CLASS_MODULE(e18, 18 << 12, E18_CLASS_LIST);

// Looks for the brightest pixel of the image it evaluates (the planted
// target; the first one in row order): a way point within radius pixels of
// it passes all stages, moves onto it and gets confidence stages + 1 -
// distance / radius; any other is rejected after no stage with confidence
// -distance. Its reference graph holds the eyes (ids 0 and 1) at (-5, -3)
// and (5, -3); its reference distance and sample size are fields. It
// records the grids announced to it and counts its evaluations (neither
// stored nor copied).
class e18_FakeTracer : public ebs_Stored<e18_FakeTracer, e18_FAKE_TRACER_ID, vlf_Tracer> {
 public:
  float radiusE = 3.0f;
  int32 stagesE = 4;
  float refDistanceE = 20.0f;
  float rollE = 0.0f;

  struct Tiling {
    int32 x0, y0, xStep, yStep, xSteps, ySteps, width, height;
  };
  std::vector<Tiling> tilingsE;
  mutable int32 evaluationsE = 0;

  e18_FakeTracer() {}
  e18_FakeTracer(const e18_FakeTracer& tracerA) : ert_RefCounter(), ebs_Stored() {
    operator=(tracerA);
  }
  using ebs_Stored::operator=;
  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override {
    operator=(static_cast<const ebs_Object&>(tracerA));
    return *this;
  }
  e18_FakeTracer& operator=(const e18_FakeTracer& tracerA);
  void getRefGraph(egp_SpatialGraph& graphA) const override;
  void getSpecs(vlf_Specs& specsA) const override;
  vlf_PatchSize sampleSize() const override { return vlf_PatchSize(24, 24); }
  int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const override;
  void initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A, int32 xStepA,
                  int32 yStepA, int32 xStepsA, int32 yStepsA) override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Passes every candidate; overrides nothing else.
class e18_BareTracer : public ebs_Stored<e18_BareTracer, e18_BARE_TRACER_ID, vlf_Tracer> {
 public:
  using ebs_Stored::operator=;
  int32 evaluate(const eim_ByteImage&, vlf_WayPoint& wayPointA) const override {
    return wayPointA.statusE;
  }
  // The class header alone.
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_TESTING_FAKETRACER_H_
