#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_TESTING_FAKETRACER_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_TESTING_FAKETRACER_H_

#include <vector>

#include "Kernel/common/src/Basic/ClassModule.h"
#include "Kernel/common/src/LocalFeature/Feature.h"
#include "Kernel/common/src/LocalFeature/Opinion.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/LocalFeature/Tracer.h"

// A tracer for tests, in library 18 of the kernel branch (which no kernel
// module uses), so that detectors can clone and stream it, and a tracer
// class that overrides nothing but evaluate.
#define E18_CLASS_LIST(CLASS, ROW)                    \
  CLASS(e18_FAKE_TRACER_ID, e18_FakeTracer, vlf_Tracer) \
  CLASS(e18_BARE_TRACER_ID, e18_BareTracer, vlf_Tracer)  \
  CLASS(e18_FIXED_FEATURE_ID, e18_FixedFeature, vlf_Feature)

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

// A cascade with a fixed outcome: confidence confidenceE + xStepE (x + 10 y)
// at patch position (x, y), status statusE, stages passed passedE; it
// counts its evaluations (not stored or copied).
class e18_FixedFeature
    : public ebs_Stored<e18_FixedFeature, e18_FIXED_FEATURE_ID, vlf_Feature> {
 public:
  float confidenceE = 0;
  float xStepE = 0;
  int32 statusE = 0;
  int32 passedE = 0;
  int32 activeE = 10;
  mutable int32 callsE = 0;

  e18_FixedFeature() {}
  e18_FixedFeature(float confidenceA, int32 statusA, int32 passedA)
      : confidenceE(confidenceA), statusE(statusA), passedE(passedA) {}
  e18_FixedFeature(const e18_FixedFeature& otherA) : ert_RefCounter(), ebs_Stored() {
    operator=(otherA);
  }
  e18_FixedFeature& operator=(const e18_FixedFeature& otherA) {
    confidenceE = otherA.confidenceE;
    xStepE = otherA.xStepE;
    statusE = otherA.statusE;
    passedE = otherA.passedE;
    activeE = otherA.activeE;
    return *this;
  }
  using ebs_Stored::operator=;
  int32 stages() const override { return activeE; }
  int32 activeStages() const override { return activeE; }
  int32 patchWidth() const override { return 8; }
  int32 patchHeight() const override { return 8; }
  float activity(const vlf_Patch&) const override { return confidenceE; }
  int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const override {
    ++callsE;
    opinionA.confidenceE = confidenceE + xStepE * float(patchA.xE + 10 * patchA.yE);
    opinionA.statusE = statusE;
    opinionA.stageE = uint32(passedE);
    return statusE;
  }
  using vlf_Feature::evaluate;
  void roll(float) override {}
  void mirror(float) override {}
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_TESTING_FAKETRACER_H_
