#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_DETECTOR_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_DETECTOR_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/DetInfo.h"

class eim_Image;
class eim_ByteImage;
class egp_SpatialGraph;

// The kernel's abstract face detector: finds faces in an image (within a
// region; one of zero area is the whole image) and builds the landmark graph
// of a detection. It holds no data and stores only its class id.
//
// A detector supplies patchWidth/patchHeight, one of the two region forms
// of process (the base forms pass byte images from one to the other), one
// of setRange/setScaleRange (the base versions forward to each other), and
// refGraph and createGraph when it builds graphs. A detector that supplies
// neither of a forwarding pair gets an error from process and false from
// the range setters, not an endless forwarding loop.
//
// Range setters take a lower end and an extent in degrees. Setters a
// detector does not support return false and change nothing. The const
// setters change parameters concrete detectors keep for that purpose.
class vde_Detector : public ebs_Stored<vde_Detector, vde_DETECTOR_ID> {
 public:
  vde_Detector() {}
  vde_Detector(const vde_Detector& detectorA)
      : ert_RefCounter(), ebs_Stored(detectorA) {}
  ~vde_Detector() override {}

  using ebs_Stored::operator=;
  // True for any detector.
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_DETECTOR_ID);
  }
  void free() override {}
  void freeTempData() override {}

  // ---- The detector's own operations, in slot order
  // Copies nothing; derived detectors route it to their converting
  // assignment.
  virtual vde_Detector& operator=(const vde_Detector&) { return *this; }
  virtual int32 patchWidth() const = 0;
  virtual int32 patchHeight() const = 0;
  virtual const egp_SpatialGraph& refGraph() const;
  // The graph of a graph index; the base ignores the index.
  virtual const egp_SpatialGraph& refGraph(int32) const { return refGraph(); }
  virtual void createHeatMap(const eim_Image& inImageA,
                             eim_Image& outImageA) const;
  // The number of records written into infoArrA.
  virtual int32 process(const eim_Image& imageA, const ets_IntRect& regionA,
                        vde_DetInfoArr& infoArrA) const;
  virtual int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                        vde_DetInfoArr& infoArrA) const;
  // The whole image.
  virtual int32 process(const eim_ByteImage& imageA,
                        vde_DetInfoArr& infoArrA) const;
  virtual bool setRange(float minA, float maxA);
  virtual bool setScaleRange(float minA, float maxA);
  virtual bool setRollRange(float, float) const { return false; }
  virtual bool setPanRange(float, float) { return false; }
  virtual bool setTiltRange(float, float) { return false; }
  virtual bool setSensitivity(float) const { return false; }
  virtual bool setMaxObjects(float) const { return false; }
  virtual bool addBlindRegion(const ets_IntRect&) const { return false; }
  virtual bool clearBlindRegions() const { return false; }
  // The graph class callers should make for createGraph.
  virtual const ebs_ClassId& createGraphPreferredCid() const;
  virtual bool createGraph(const vde_DetInfo&, egp_SpatialGraph&) const {
    return false;
  }
  // The graph-only form, then the detection's activity as the confidence
  // (when confidenceA is given).
  virtual bool createGraph(const vde_DetInfo& infoA, const eim_Image& imageA,
                           egp_SpatialGraph& graphA, float* confidenceA) const;
  virtual float convertConfidence(float confidenceA, float, float) const {
    return confidenceA;
  }
  virtual void registerShared(const ebs_Object&) {}
  virtual void clearShared(const ebs_Object&) {}

 private:
  // Set while a base form forwards to its partner, so that a partner not
  // overridden either is recognised instead of calling back. Working state
  // of one call: neither stored nor copied.
  struct Loop {
    bool forwardingE = false;
    bool loopedE = false;
  };
  class Forwarding;
  mutable Loop processLoopE;
  mutable Loop rangeLoopE;
};

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_DETECTOR_H_
