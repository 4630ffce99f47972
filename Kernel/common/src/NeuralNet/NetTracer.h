#ifndef KERNEL_COMMON_SRC_NEURALNET_NETTRACER_H_
#define KERNEL_COMMON_SRC_NEURALNET_NETTRACER_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/ObjectStack.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/LocalFeature/Tracer.h"
#include "Kernel/common/src/LocalFeature/WayPoint.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/Image.h"
#include "Kernel/common/src/NeuralNet/Int8Image.h"
#include "Kernel/common/src/NeuralNet/Int8Net.h"
#include "Kernel/common/src/NeuralNet/Net.h"
#include "Kernel/common/src/Tensor/Vec.h"

// ---- What the network tracers share

// A grey value as a network input: (p - 128) * 0.0078 in float images (not
// 1/128), p - 128 at exponent -7 in 8-bit images.
inline float vin_greyValue(uint8 pA, float*) {
  return (static_cast<float>(pA) - 128.0f) * 0.0078f;
}
inline signed char vin_greyValue(uint8 pA, signed char*) {
  return static_cast<signed char>(int32(pA) - 128);
}

// The activity step: the way point's activity grows by valueA; with d its
// margin over rejThrA the status becomes 0 for d > 0 and -1 otherwise (no
// number: -1), and the confidence grows by vin_confidenceGain(d).
void vin_activityStep(vlf_WayPoint& wayPointA, float valueA, float rejThrA);

// The stage rule: a way point still alive (status 0) passed one more stage.
inline void vin_stageRule(vlf_WayPoint& wayPointA) {
  if (wayPointA.statusE == 0) ++wayPointA.stageE;
}

// The network a tracer runs: the object its "net" reference holds, or,
// when that is a name (ebs_StringObj), the object a registered string-keyed
// set (ebs_ObjectSSet) holds under that name, not owned (the set must
// outlive its use); none for an empty reference or an unregistered name.
//
// A holder made with a class id takes only objects of that class (or
// derived): another object leaves it empty, and another registered one
// leaves it as it was.
class vin_NetInUse {
 public:
  explicit vin_NetInUse(uint32 classIdA = 0) : classIdE(classIdA) {}
  const ebs_Object* get() const { return netE; }
  // After the reference changed (reading, assignment).
  void update(const ebs_ObjectRef& netRefA);
  void registerShared(const ebs_ObjectRef& netRefA, const ebs_Object& sharedA);
  // Only the network that set registered under the name is dropped.
  void clearShared(const ebs_ObjectRef& netRefA, const ebs_Object& sharedA);

 private:
  // The set's object under the reference's name, or null.
  static const ebs_Object* named(const ebs_ObjectRef& netRefA, const ebs_Object& sharedA);
  bool fits(const ebs_Object& netA) const { return classIdE == 0 || netA.is(classIdE); }
  uint32 classIdE;
  const ebs_Object* netE = nullptr;
};

// The output of netA (a vin_Net or a vin_Int8Net) on the sample that cutA
// cuts at the network's input size, row by row into vA as floats (8-bit
// values as q 2^e). cutA(size, image) is called with a vin_Image or a
// vin_Int8Image; the images and the 8-bit network's scratch come from
// stackA and go back on every exit. Another class throws
// "<sigA>:\ninvalid network".
template <class CutT>
void vin_netOutput(const ebs_Object& netA, ebs_ObjectStack& stackA, CutT cutA,
                   ets_FloatVec& vA, const char* sigA) {
  if (netA.is(vin_NET_ID)) {
    const vin_Net& net = dynamic_cast<const vin_Net&>(netA);
    vin_StackScratch<vin_Image> in(stackA, vin_IMAGE_ID);
    vin_StackScratch<vin_Image> out(stackA, vin_IMAGE_ID);
    out.get().init(net.rArea(), 0.0f);
    cutA(net.fArea(), in.get());
    net.fwdMap(in.get(), out.get());
    out.get().copyToVec(vA);
  } else if (netA.is(vin_INT8_NET_ID)) {
    const vin_Int8Net& net = dynamic_cast<const vin_Int8Net&>(netA);
    vin_StackScratch<vin_Int8Image> in(stackA, vin_INT8_IMAGE_ID);
    vin_StackScratch<vin_Int8Image> out(stackA, vin_INT8_IMAGE_ID);
    out.get().init(net.rArea(), 0, 0);
    cutA(net.fArea(), in.get());
    net.fwdMap(in.get(), out.get(), stackA);
    out.get().copyToVec(vA);
  } else {
    throw ert_Error("%s:\ninvalid network", sigA);
  }
}

// An output index indexA (named keyA) must lie in [0, nA): else
// "<sigA>:\n<keyA> <indexA> is outside the network output (<nA> values)".
void vin_checkOutputIndex(const char* keyA, int32 indexA, int32 nA, const char* sigA);

// vA through the vector map mapRefA holds (nothing when it is empty); a
// held object that is no ets_VectorMap throws "<sigA>:\nvec map (<class>)
// is no ets_VectorMap".
void vin_applyVecMap(const ebs_ObjectRef& mapRefA, ets_FloatVec& vA, const char* sigA);

// ---- The tracer

// A tracer of one network: it cuts a sample of the network's input size
// centred on the way point (with "warp input" scaled by 10^-(log scale)
// and turned by -roll), runs the float or 8-bit network, passes the output
// through the optional vector map and reads the values its indices select
// (-1: none) as the activity increment, a position correction in image
// pixels, the log scale, roll, tilt and pan, and a roll-consistency value;
// the limits (negative: none) only reject. The upright sample inside the
// image is copied directly (its corner rounded half to even); any other is
// warped bilinearly.
//
// The network may be named (vin_NetInUse). evaluate keeps every scratch
// object on the way point's stack and pops it on every exit; an index that
// the output does not reach, a vector map that is none, a missing or
// unknown network and the network's own errors leave the way point as it
// was.
//
// Stored form, short version header 1.00: a keyed block of "warp input",
// "net", "vec map", "ref graph ref", "specs ref", the seven indices "act
// index" ... "pan index", "rej thr", "trans limit", "l scale limit", "roll
// limit", "cos roll index", "cos roll limit" (labels padded to 17).
class vin_NetTracer : public ebs_Stored<vin_NetTracer, vin_NET_TRACER_ID, vlf_Tracer> {
 public:
  bool warpInputE = false;
  ebs_ObjectRef netE;
  ebs_ObjectRef vecMapE;
  ebs_ObjectRef refGraphE;
  ebs_ObjectRef specsE;
  int32 actIndexE = -1;
  int32 xIndexE = -1;
  int32 yIndexE = -1;
  int32 lScaleIndexE = -1;
  int32 rollIndexE = -1;
  int32 tiltIndexE = -1;
  int32 panIndexE = -1;
  float rejThrE = -1.0f;
  float transLimitE = -1.0f;
  float lScaleLimitE = -1.0f;
  float rollLimitE = -1.0f;
  int32 cosRollIndexE = -1;
  float cosRollLimitE = -1.0f;

  vin_NetTracer() {}
  vin_NetTracer(const vin_NetTracer& tracerA) : ert_RefCounter(), ebs_Stored() {
    operator=(tracerA);
  }
  explicit vin_NetTracer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_NetTracer() override {}

  using ebs_Stored::operator=;
  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override {
    operator=(static_cast<const ebs_Object&>(tracerA));
    return *this;
  }
  virtual vin_NetTracer& operator=(const vin_NetTracer& tracerA);
  void free() override;

  void getRefGraph(egp_SpatialGraph& graphA) const override;
  void getSpecs(vlf_Specs& specsA) const override;
  vlf_PatchSize sampleSize() const override;
  void specs(const vlf_Specs& specsA) override { specsE = specsA; }
  void refGraph(const egp_SpatialGraph& graphA) override { refGraphE = graphA; }
  using vlf_Tracer::refGraph;
  using vlf_Tracer::specs;
  int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const override;
  void registerShared(const ebs_Object& sharedA) override {
    netInUseE.registerShared(netE, sharedA);
  }
  void clearShared(const ebs_Object& sharedA) override { netInUseE.clearShared(netE, sharedA); }

  // The sample of sizeA around the way point.
  void createImage(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                   const vin_ImageSize& sizeA, vin_Image& outA) const;
  void createImage(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                   const vin_ImageSize& sizeA, vin_Int8Image& outA) const;
  // The network in use follows "net".
  void update() { netInUseE.update(netE); }
  const ebs_Object* netInUse() const { return netInUseE.get(); }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  template <class ImageT>
  void cut(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
           const vin_ImageSize& sizeA, ImageT& outA) const;
  // Every index the output of nA values must reach.
  void checkIndices(int32 nA, const char* sigA) const;

  vin_NetInUse netInUseE;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_NETTRACER_H_
