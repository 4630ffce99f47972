#ifndef KERNEL_COMMON_SRC_NEURALNET_HMSTRACER_H_
#define KERNEL_COMMON_SRC_NEURALNET_HMSTRACER_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/Tracer.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/ImageSize.h"
#include "Kernel/common/src/NeuralNet/NetTracer.h"
#include "Kernel/common/src/Tensor/Vec.h"

// ---- The row read-out the row-profile tracers share

// Every row of an output of wA x hA values (row by row in valuesA) as a
// profile over [-1, +1]: each row's estimate is its weighted centre, the
// weights max(0, v - zeroActA) plus the prior groundActA at 0 (an empty
// weight leaves the sum of weighted positions). Returns the sum of all row
// weights, priors included.
double vin_rowEstimate(const ets_FloatVec& valuesA, int32 wA, int32 hA, float zeroActA,
                       float groundActA, ets_FloatVec& rowArrA);

// The settings of the read-out.
struct vin_RowReadOut {
  float zeroActE;
  float groundActE;
  float wpaSclE;
  float rejThrE;
  const ets_FloatVec* diagE;  // per-row factor when not empty
  const ets_FloatVec* offsE;  // per-row offset after it when not empty
};

// The read-out of an output of wA x hA values: row estimates (diag, offs),
// activity += wpa scl S, status and confidence, the rows rowsA (x, y, log
// scale, roll, pan, tilt; -1: none) applied, log scale and roll added with
// relativeA, and the stage rule. rowArrA is the caller's scratch. A diag or
// offs shorter than the rows, or a row index the output does not have, is
// refused first with sigA, the way point unchanged.
int32 vin_rowReadOut(const ets_FloatVec& valuesA, int32 wA, int32 hA, const vin_RowReadOut& setA,
                     const int32 (&rowsA)[6], bool relativeA, ets_FloatVec& rowArrA,
                     vlf_WayPoint& wayPointA, const char* sigA);

// ---- The tracer

// A tracer reading every row of its network's output as a profile: a
// sample around the way point (cut directly, rescaled from an "f area" crop
// or warped; with "warp input" turned by -roll and scaled by 10^-(log
// scale)) goes through one float or 8-bit network; the rows named by "net
// row idx arr" move x and y and set (with warp input: correct) the log
// scale and roll, and set pan and tilt; the summed weights decide the
// activity. The network may be named in a shared set (vin_NetInUse).
// evaluate keeps its scratch on the way point's stack and pops it on every
// exit; a missing or unknown network, an f area of another aspect ratio
// than the network input, a diag, offs or row index the output does not
// reach leave the way point as it was.
//
// Stored form, short version header 1.02: a keyed block of "warp input",
// "net", "one act", "zero act", "ground act", "wpa scl", "ref graph ref",
// "specs ref", "diag", "offs", "net row idx arr", "rej thr", "f area",
// "filter warp coord adjust" (labels padded to 18); binary data of 1.00
// ends before "f area", of 1.01 before the last flag.
class vin_HmsTracer : public ebs_Stored<vin_HmsTracer, vin_HMS_TRACER_ID, vlf_Tracer> {
 public:
  bool warpInputE = false;
  ebs_ObjectRef netE;
  float oneActE = 1.0f;
  float zeroActE = 0.0f;
  float groundActE = 0.1f;
  float wpaSclE = 1.0f;
  ebs_ObjectRef refGraphE;
  ebs_ObjectRef specsE;
  ets_FloatVec diagE;
  ets_FloatVec offsE;
  ebs_IntArr netRowIdxArrE;
  float rejThrE = 0.0f;
  vin_ImageSize fAreaE;
  bool filterWarpCoordAdjustE = false;

  vin_HmsTracer() {}
  vin_HmsTracer(const vin_HmsTracer& tracerA) : ert_RefCounter(), ebs_Stored() {
    operator=(tracerA);
  }
  explicit vin_HmsTracer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_HmsTracer() override {}

  using ebs_Stored::operator=;
  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override {
    operator=(static_cast<const ebs_Object&>(tracerA));
    return *this;
  }
  virtual vin_HmsTracer& operator=(const vin_HmsTracer& tracerA);
  void free() override {}

  int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const override;
  void registerShared(const ebs_Object& sharedA) override {
    netInUseE.registerShared(netE, sharedA);
  }
  void clearShared(const ebs_Object& sharedA) override { netInUseE.clearShared(netE, sharedA); }
  void update() { netInUseE.update(netE); }
  const ebs_Object* netInUse() const { return netInUseE.get(); }

  static double estimate(const vin_Image& imageA, float zeroActA, float groundActA,
                         ets_FloatVec& rowArrA);
  static double estimate(const vin_Int8Image& imageA, float zeroActA, float groundActA,
                         ets_FloatVec& rowArrA);
  // The network input of sizeA cut around the way point.
  vin_Image& createImage(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                         const vin_ImageSize& sizeA, vin_Image& outA) const;
  vin_Int8Image& createImage(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                             const vin_ImageSize& sizeA, vin_Int8Image& outA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  template <class ImageT>
  void cut(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
           const vin_ImageSize& sizeA, ImageT& outA) const;

  vin_NetInUse netInUseE;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_HMSTRACER_H_
