#ifndef KERNEL_COMMON_SRC_NEURALNET_INT8NETDETECTOR_H_
#define KERNEL_COMMON_SRC_NEURALNET_INT8NETDETECTOR_H_

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/FaceTopology/Detector.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/Int8Image.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

// A landmark detector of one 8-bit network: the face is cut upright into a
// sample of the network's input size (the reference graph, scaled to "ref
// distance" and turned to the head's tilt and pan, fitted rigidly onto the
// input graph, its detected nodes centred), the network gives one map per
// detected node (a channel bundle in "id arr" order), and each map is
// turned into a position and a 2x2 precision in image coordinates, which
// are appended to the detection record under the node's index there.
//
// A map pixel weighs max(0, a - "zero act") * 9 / (16 ("one act" - "zero
// act")); a prior of weight "input activity" and variance "input std
// dev"^2 at the node's expected map position ("alt arr" applied to its
// sample position) joins them.
//
// Besides the model data the class checks what the process would otherwise
// read past: a net reference that holds no 8-bit network, fewer maps
// ("alt arr") than detected nodes or maps that are no ets_Float2DAlt, no
// reference graph, a reference graph without a detected node or without
// two measurable reference-distance nodes. Each is refused before the
// record changes.
//
// Stored form, short version header 1.01: a keyed block of "name",
// "pose estimator", "ref graph", "ref distance", "net", "one act", "zero
// act", "id arr", "alt arr", "input std dev", "input activity",
// "precision", "allow mirroring", "filter warp coord adjust" (the last
// absent from 1.00 binary data).
class vin_Int8NetDetector
    : public ebs_Stored<vin_Int8NetDetector, vin_INT8_NET_DETECTOR_ID, vtp_Detector> {
 public:
  ebs_String nameE;
  ebs_ObjectRef poseEstimatorE;
  ebs_ObjectRef refGraphE;
  vde_RefDistance refDistanceE;
  ebs_ObjectRef netE;
  float oneActE = 0.6f;
  float zeroActE = -0.6f;
  ebs_IntArr idArrE;
  ebs_ObjectArr altArrE;
  float inputStdDevE = 1.0f;
  float inputActivityE = 1.0f;
  float precisionE = 1.0f;
  bool allowMirroringE = false;
  bool filterWarpCoordAdjustE = false;

  vin_Int8NetDetector() {}
  vin_Int8NetDetector(const vin_Int8NetDetector& detectorA) : ert_RefCounter(), ebs_Stored() {
    operator=(detectorA);
  }
  explicit vin_Int8NetDetector(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_Int8NetDetector() override {}

  // Another detector of this class, or an ebs_ObjectSSet of settings: "input
  // std dev", "input activity", "precision" (numbers) and "allow mirroring"
  // (a bool), absent keys kept.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vtp_Detector& operator=(const vtp_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  bool allowMirroring() const override { return allowMirroringE; }
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                vtp_Detection& detectionA) const override;
  virtual vin_Int8NetDetector& operator=(const vin_Int8NetDetector& detectorA);
  virtual int32 nodes() const { return idArrE.size(); }
  // Entry indexA of "id arr"; an index outside it throws.
  virtual int32 id(int32 indexA) const;
  void free() override {}

  // The sample of sizeA (an eim_ByteImage source only) and the sample
  // position of every detected node; returns the map from image to sample
  // coordinates. matA turns the reference graph in the sample plane.
  ets_Float2DAlt createSample(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                              const vin_ImageSize& sizeA, const ets_Float2DMat& matA,
                              eim_ByteImage& sampleA, ege_Cluster2D& clusterA) const;
  // The sizeA section of sampleA at the offset as an 8-bit network image
  // (b - 128 at exponent -7).
  static vin_Int8Image& createFImage(const eim_ByteImage& sampleA, int32 xOffsA, int32 yOffsA,
                                     const vin_ImageSize& sizeA, vin_Int8Image& fImageA);
  // The weighted position (map pixels) and precision (p11, p22, p12) of
  // map indexA of nodesA in imageA; returns the total weight, prior
  // included. posA and precA may be null.
  static float estimate(const vin_Int8Image& imageA, int32 nodesA, int32 indexA,
                        const ets_Float2DVec& expectedA, float zeroActA, float oneActA,
                        float priorWeightA, float priorVarianceA, float precisionA,
                        ets_Float2DVec* posA, ets_Float3DVec* precA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_INT8NETDETECTOR_H_
