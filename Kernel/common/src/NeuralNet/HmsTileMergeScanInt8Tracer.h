#ifndef KERNEL_COMMON_SRC_NEURALNET_HMSTILEMERGESCANINT8TRACER_H_
#define KERNEL_COMMON_SRC_NEURALNET_HMSTILEMERGESCANINT8TRACER_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/Tracer.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/HmsTracer.h"
#include "Kernel/common/src/NeuralNet/NetTracer.h"
#include "Kernel/common/src/NeuralNet/TileMerge.h"

// The 8-bit tile-merge scan whose merge output is read as row profiles: the
// tiling, the block choice and the per-way-point tiles of the 8-bit
// tile-merge scan tracer, over tiles of "f area" image pixels (0 width: the
// tile network's input) that are rescaled to the tile network's input when
// they differ from it; the merge output's rows 0 to 5 (as far as it has
// them) set x and y (added), log scale, roll, pan and tilt through the row
// read-out of the row-profile tracer. An f area of another aspect ratio
// than the tile network's input is refused when the tracer runs.
//
// Stored form, short version header 1.01: a keyed block of "tile net",
// "merge net", "ref graph ref", "specs ref", "rej thr", "optimized tiling",
// "one act", "zero act", "ground act", "wpa scl", "diag", "offs", "f area"
// (labels padded to 19); binary data of 1.00 ends before "f area".
class vin_HmsTileMergeScanInt8Tracer
    : public ebs_Stored<vin_HmsTileMergeScanInt8Tracer, vin_HMS_TILE_MERGE_SCAN_INT8_TRACER_ID,
                        vlf_Tracer> {
 public:
  ebs_ObjectRef tileNetE;
  ebs_ObjectRef mergeNetE;
  ebs_ObjectRef refGraphE;
  ebs_ObjectRef specsE;
  float rejThrE = 0.0f;
  bool optimizedTilingE = true;
  float oneActE = 1.0f;
  float zeroActE = 0.0f;
  float groundActE = 0.1f;
  float wpaSclE = 1.0f;
  ets_FloatVec diagE;
  ets_FloatVec offsE;
  vin_ImageSize fAreaE;

  vin_HmsTileMergeScanInt8Tracer() {}
  // The tiling starts empty.
  vin_HmsTileMergeScanInt8Tracer(const vin_HmsTileMergeScanInt8Tracer& tracerA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(tracerA);
  }
  explicit vin_HmsTileMergeScanInt8Tracer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_HmsTileMergeScanInt8Tracer() override {}

  using ebs_Stored::operator=;
  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override {
    operator=(static_cast<const ebs_Object&>(tracerA));
    return *this;
  }
  // The stored fields (cloned), then update(); the receiver's tiling stays.
  virtual vin_HmsTileMergeScanInt8Tracer& operator=(const vin_HmsTileMergeScanInt8Tracer& tracerA);
  void free() override {}

  void getRefGraph(egp_SpatialGraph& graphA) const override;
  void getSpecs(vlf_Specs& specsA) const override;
  int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const override;
  void initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A, int32 xStepA, int32 yStepA,
                  int32 xStepsA, int32 yStepsA) override;
  void registerShared(const ebs_Object& sharedA) override {
    tileInUseE.registerShared(tileNetE, sharedA);
    mergeInUseE.registerShared(mergeNetE, sharedA);
  }
  void clearShared(const ebs_Object& sharedA) override {
    tileInUseE.clearShared(tileNetE, sharedA);
    mergeInUseE.clearShared(mergeNetE, sharedA);
  }
  void update() {
    tileInUseE.update(tileNetE);
    mergeInUseE.update(mergeNetE);
  }
  const vin_Int8Net* tileNet() const;
  const vin_Int8Net* mergeNet() const;

  static vin_Int8Image& createImage(const eim_ByteImage& srcA, int32 xA, int32 yA,
                                    const vin_ImageSize& sizeA, vin_Int8Image& outA) {
    vin_int8TileCut(srcA, xA, yA, sizeA, outA);
    return outA;
  }
  const vin_Tiling<vin_Int8Image>& tiling() const { return tilingE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The tile size in image pixels for the tile network tileA.
  vin_ImageSize tileSize(const vin_Int8Net& tileA, const char* sigA) const;

  vin_Tiling<vin_Int8Image> tilingE;
  vin_NetInUse tileInUseE{vin_INT8_NET_ID};
  vin_NetInUse mergeInUseE{vin_INT8_NET_ID};
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_HMSTILEMERGESCANINT8TRACER_H_
