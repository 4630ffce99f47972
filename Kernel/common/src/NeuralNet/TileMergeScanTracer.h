#ifndef KERNEL_COMMON_SRC_NEURALNET_TILEMERGESCANTRACER_H_
#define KERNEL_COMMON_SRC_NEURALNET_TILEMERGESCANTRACER_H_

#include <string>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/Tracer.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/NetTracer.h"
#include "Kernel/common/src/NeuralNet/TileMerge.h"

// The fields and behaviour both tile-merge scan tracers share: the tile
// and merge networks, the optional vector map on the merge output, the
// reference graph and specs reported to the detector, the output index of
// the activity increment (-1: none) and the rejection threshold. Neither
// tracer moves the way point or estimates its pose: the merge output feeds
// the activity step and the stage rule of the network tracer.
template <class Self, uint32 IdA>
class vin_TileMergeScanBase : public ebs_Stored<Self, IdA, vlf_Tracer> {
 public:
  ebs_ObjectRef tileNetE;
  ebs_ObjectRef mergeNetE;
  ebs_ObjectRef vecMapE;
  ebs_ObjectRef refGraphE;
  ebs_ObjectRef specsE;
  int32 actIndexE = -1;
  float rejThrE = 0.0f;

  vin_TileMergeScanBase() {}
  vin_TileMergeScanBase(const vin_TileMergeScanBase&)
      : ert_RefCounter(), ebs_Stored<Self, IdA, vlf_Tracer>() {}
  using ebs_Stored<Self, IdA, vlf_Tracer>::operator=;
  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override {
    this->operator=(static_cast<const ebs_Object&>(tracerA));
    return *this;
  }
  void free() override {}

  void getRefGraph(egp_SpatialGraph& graphA) const override {
    if (refGraphE.empty()) {
      throw ert_Error("%s:\nno ref graph specified",
                      signature("void ", "::getRefGraph( egp_SpatialGraph& graphA ) const").c_str());
    }
    static_cast<ebs_Object&>(graphA) = *refGraphE.get();
  }
  void getSpecs(vlf_Specs& specsA) const override {
    if (specsE.empty()) {
      throw ert_Error("%s:\nno specs specified",
                      signature("void ", "::getSpecs( vlf_Specs& specsA ) const").c_str());
    }
    static_cast<ebs_Object&>(specsA) = *specsE.get();
  }

 protected:
  static std::string signature(const char* beforeA, const char* afterA) {
    return std::string(beforeA) + ebs_classOf<IdA>().nameE + afterA;
  }
  static std::string evaluateSig() {
    return signature("int32 ",
                     "::evaluate( const eim_ByteImage& imageA, vlf_WayPoint& wayPointA ) const");
  }
  static std::string initTilingSig() {
    return signature("void ",
                     "::initTiling( const eim_ByteImage& srcA, int32 x0A, int32 y0A, int32 "
                     "xStepA, int32 yStepA, int32 xStepsA, int32 yStepsA )");
  }
  void assignFields(const vin_TileMergeScanBase& otherA) {
    tileNetE = otherA.tileNetE;
    mergeNetE = otherA.mergeNetE;
    vecMapE = otherA.vecMapE;
    refGraphE = otherA.refGraphE;
    specsE = otherA.specsE;
    actIndexE = otherA.actIndexE;
    rejThrE = otherA.rejThrE;
  }
  // The keyed block (labels padded to 16) with "optimized tiling" last
  // when optimizedA is given.
  esm_OutStream& writeFields(esm_OutStream& outA, int32 versionA, const bool* optimizedA) const;
  // Into a copy first; binary data older than withOptimizedA ends before
  // "optimized tiling", which then keeps its value.
  esm_InStream& readFields(esm_InStream& inA, int32 versionA, int32 withOptimizedA,
                           bool* optimizedA);
  // The activity step and stage rule on the merge output outA.
  template <class ImageT>
  int32 readOut(const ImageT& outA, vlf_WayPoint& wayPointA, const char* sigA) const;
};

// Float tile and merge networks (vin_Net); the tiling is always
// precomputed. A tile outside the image is warped (bilinear, the warp
// deciding the values outside).
//
// Stored form, short version header 1.00: a keyed block of "tile net",
// "merge net", "vec map", "ref graph ref", "specs ref", "act index",
// "rej thr".
class vin_TileMergeScanTracer
    : public vin_TileMergeScanBase<vin_TileMergeScanTracer, vin_TILE_MERGE_SCAN_TRACER_ID> {
 public:
  vin_TileMergeScanTracer() {}
  vin_TileMergeScanTracer(const vin_TileMergeScanTracer& tracerA)
      : ert_RefCounter(), vin_TileMergeScanBase() {
    operator=(tracerA);
  }
  explicit vin_TileMergeScanTracer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_TileMergeScanTracer() override {}
  using vin_TileMergeScanBase::operator=;
  // The stored fields (cloned); the tiling is not copied.
  virtual vin_TileMergeScanTracer& operator=(const vin_TileMergeScanTracer& tracerA);

  int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const override;
  void initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A, int32 xStepA, int32 yStepA,
                  int32 xStepsA, int32 yStepsA) override;
  // The tile of sizeA at (xA, yA) (copied inside the image, warped
  // otherwise through the work image).
  void createImage(const eim_ByteImage& srcA, int32 xA, int32 yA, const vin_ImageSize& sizeA,
                   vin_Image& outA);
  const vin_Tiling<vin_Image>& tiling() const { return tilingE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vin_Tiling<vin_Image> tilingE;
  vin_Image tileInE;
  eim_ByteImage workE;
};

// 8-bit tile and merge networks (vin_Int8Net, held or named in a shared
// set); with "optimized tiling" the tiling is precomputed by initTiling,
// without it every way point computes its four tiles itself. Tiles outside
// the image repeat its nearest edge.
//
// Stored form, short version header 1.01: the float tracer's keyed block
// and "optimized tiling"; binary data of 1.00 ends before it.
class vin_TileMergeScanInt8Tracer
    : public vin_TileMergeScanBase<vin_TileMergeScanInt8Tracer,
                                   vin_TILE_MERGE_SCAN_INT8_TRACER_ID> {
 public:
  bool optimizedTilingE = true;

  vin_TileMergeScanInt8Tracer() {}
  vin_TileMergeScanInt8Tracer(const vin_TileMergeScanInt8Tracer& tracerA)
      : ert_RefCounter(), vin_TileMergeScanBase() {
    operator=(tracerA);
  }
  explicit vin_TileMergeScanInt8Tracer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_TileMergeScanInt8Tracer() override {}
  using vin_TileMergeScanBase::operator=;
  // The stored fields (cloned), then update(); the tiling is not copied.
  virtual vin_TileMergeScanInt8Tracer& operator=(const vin_TileMergeScanInt8Tracer& tracerA);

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
  // The networks in use follow the references (8-bit networks only).
  void update() {
    tileInUseE.update(tileNetE);
    mergeInUseE.update(mergeNetE);
  }
  const vin_Int8Net* tileNet() const;
  const vin_Int8Net* mergeNet() const;

  static void createImage(const eim_ByteImage& srcA, int32 xA, int32 yA,
                          const vin_ImageSize& sizeA, vin_Int8Image& outA) {
    vin_int8TileCut(srcA, xA, yA, sizeA, outA);
  }
  const vin_Tiling<vin_Int8Image>& tiling() const { return tilingE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vin_Tiling<vin_Int8Image> tilingE;
  vin_NetInUse tileInUseE{vin_INT8_NET_ID};
  vin_NetInUse mergeInUseE{vin_INT8_NET_ID};
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_TILEMERGESCANTRACER_H_
