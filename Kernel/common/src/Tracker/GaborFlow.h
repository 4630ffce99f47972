#ifndef KERNEL_COMMON_SRC_TRACKER_GABORFLOW_H_
#define KERNEL_COMMON_SRC_TRACKER_GABORFLOW_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/APhSpcCueImg.h"
#include "Kernel/common/src/GaborCue/GaborParam.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tracker/Flow.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

// Follows a face by Gabor jets in a normalised square work image. Every
// frame is warped into work width x work width pixels, where the reference
// graph (turned by the face's tilt and pan, scaled to the reference
// distance, centred y offs below the middle) fixes the face's size and
// place. The points of the init cluster are followed from frame to frame
// by jet displacement; their motion is fitted, the warp is re-locked onto
// the init cluster, and the start graph is mapped by the image motion since
// the start frame. Byte images and the luminance of luminance-chrominance
// images are taken; other images throw ert_Error.
//
// Configuration (stored, copied): gabor param, ref graph, ref distance,
// work width, y offs, init cluster, disp iterations, sim thr, conf offset,
// track type, filter warp coord adjust. Running state (work image and warp
// buffer, cue image, transforms, start graph, jets, points) belongs to the
// one track that uses the flow; copies carry the configuration only.
// init refuses a configuration it cannot normalise by: no ref graph or one
// without nodes, a ref graph without both reference nodes, an empty init
// cluster or a work width that is not positive. process before init throws.
//
// Stored form 1.02: "gabor param =     ", "ref graph =       ",
// "ref distance =    ", "work width =      ", "y offs =          ",
// "init cluster =    ", "disp iterations = ", "sim thr =         ",
// "conf offset =     ", "track type =      ", "filter warp coord adjust = ".
// 1.01 lacks the flag; 1.00 also the track type, and holds the ref
// distance as one number (nodes 0 and 1 at that distance), with a second
// version word in binary data.
class vtr_GaborFlow
    : public ebs_Stored<vtr_GaborFlow, vtr_GABOR_FLOW_ID, vtr_Flow> {
 public:
  static constexpr int32 kVersion = 102;

  egc_GaborParam gaborParamE;
  ebs_ObjectRef refGraphE;
  vde_RefDistance refDistanceE;
  int32 workWidthE = 0;
  int32 yOffsE = 0;
  ege_Cluster2D initClusterE;
  int32 dispIterationsE = 0;
  float simThrE = 0;
  float confOffsetE = 0;
  ets_AltType trackTypeE = ets_RIGID;
  bool filterWarpCoordAdjustE = false;

  vtr_GaborFlow() {}
  vtr_GaborFlow(const vtr_GaborFlow& flowA) : ert_RefCounter(), ebs_Stored() {
    operator=(flowA);
  }
  explicit vtr_GaborFlow(const ebs_Object& objectA) { operator=(objectA); }
  ~vtr_GaborFlow() override {}
  using ebs_Stored::operator=;
  vtr_Flow& operator=(const vtr_Flow& flowA) override {
    operator=(static_cast<const ebs_Object&>(flowA));
    return *this;
  }
  // The configuration; the running state stays.
  virtual vtr_GaborFlow& operator=(const vtr_GaborFlow& flowA);

  void init(const eim_Image& imageA,
            const egp_SpatialGraph& inGraphA) const override;
  float process(const eim_Image& imageA,
                egp_SpatialGraph& outGraphA) const override;

  // The running state, for inspection.
  const eim_ByteImage& workImage() const { return workImageE; }
  const ege_Cluster2D& points() const { return pointsE; }
  const ets_Float2DAlt& currentAlt() const { return currentAltE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Warps the frame by the current transform and prepares the jets.
  void warp(const eim_ByteImage& imageA) const;

  mutable eim_ByteImage workImageE;
  mutable ebs_ByteArr warpBufE;
  mutable egc_APhSpcCueImg cueImageE;
  mutable ets_Float2DAlt initAltE;
  mutable ets_Float2DAlt currentAltE;
  mutable egp_SpatialGraph startGraphE;
  mutable egc_APhHomCueArr initJetsE;
  mutable egc_APhHomCueArr prevJetsE;
  mutable ege_Cluster2D pointsE;
  mutable ege_Cluster2D matchedStartE;
  mutable ege_Cluster2D matchedMovedE;
};

#endif  // KERNEL_COMMON_SRC_TRACKER_GABORFLOW_H_
