#ifndef KERNEL_COMMON_SRC_NEURALNET_TRACERSEQUENCE_H_
#define KERNEL_COMMON_SRC_NEURALNET_TRACERSEQUENCE_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/PatchSize.h"
#include "Kernel/common/src/LocalFeature/Tracer.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"

// A chain of tracers run in order on one way point: the first that rejects
// it ends the chain, so activity, confidence and stage accumulate along the
// tracers that passed. Tiling and shared-data calls go to every tracer in
// order. The sequence holds the reference graph, pose specs and sample size
// its detector asks for, and optionally a shared object (normally a
// string-keyed set of networks) that it registers with its tracers after
// every read and assignment, so tracers naming a network find it without
// a copy of their own.
//
// Every element must hold a tracer: reading refuses an empty element or
// another class, and evaluation checks again (the array is public).
//
// Stored form, short version header 1.01: a keyed block of "tracer arr",
// "ref graph ref", "specs ref", "sample size", "shared data" (labels padded
// to 16); binary data of 1.00 ends after the sample size.
class vin_TracerSequence
    : public ebs_Stored<vin_TracerSequence, vin_TRACER_SEQUENCE_ID, vlf_Tracer> {
 public:
  ebs_ObjectArr tracerArrE;
  ebs_ObjectRef refGraphE;
  ebs_ObjectRef specsE;
  vlf_PatchSize sampleSizeE;
  ebs_ObjectRef sharedDataE;

  vin_TracerSequence() {}
  vin_TracerSequence(const vin_TracerSequence& sequenceA) : ert_RefCounter(), ebs_Stored() {
    operator=(sequenceA);
  }
  explicit vin_TracerSequence(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_TracerSequence() override {}

  using ebs_Stored::operator=;
  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override {
    operator=(static_cast<const ebs_Object&>(tracerA));
    return *this;
  }
  virtual vin_TracerSequence& operator=(const vin_TracerSequence& sequenceA);
  // The tracers, the reference graph and the specs go; the sample size
  // and the shared data stay.
  void free() override;

  void getRefGraph(egp_SpatialGraph& graphA) const override;
  void getSpecs(vlf_Specs& specsA) const override;
  vlf_PatchSize sampleSize() const override { return sampleSizeE; }
  int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const override;
  void initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A, int32 xStepA, int32 yStepA,
                  int32 xStepsA, int32 yStepsA) override;
  void registerShared(const ebs_Object& sharedA) override;
  void clearShared(const ebs_Object& sharedA) override;
  // Registers the held shared data with every tracer.
  void update();

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Element iA as a tracer; an empty element or another class throws with
  // sigA.
  vlf_Tracer& tracer(int32 iA, const char* sigA) const;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_TRACERSEQUENCE_H_
