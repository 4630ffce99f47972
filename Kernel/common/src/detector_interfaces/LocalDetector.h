#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_LOCALDETECTOR_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_LOCALDETECTOR_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"

class eim_Image;
class eim_ByteImage;
class egp_SpatialGraph;

// The kernel's abstract landmark detector: refines a face's landmark graph
// on an image into an output graph (which may be the input graph itself) and
// returns a confidence, below 0 when nothing usable was found. It holds no
// data and stores only its class id; any two local detectors compare equal.
//
// A detector overrides at least one process form: the base forms pass byte
// images from one to the other, and a detector overriding neither gets the
// "is not handled" error instead of an endless hand-over.
class vde_LocalDetector
    : public ebs_Stored<vde_LocalDetector, vde_LOCAL_DETECTOR_ID> {
 public:
  vde_LocalDetector() {}
  vde_LocalDetector(const vde_LocalDetector&)
      : ert_RefCounter(), ebs_Stored() {}
  ~vde_LocalDetector() override {}

  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_LOCAL_DETECTOR_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}
  void freeTempData() override {}

  // ---- The detector's own operations, in slot order
  // Copies nothing.
  virtual vde_LocalDetector& operator=(const vde_LocalDetector&) {
    return *this;
  }
  // The (tilt, pan) in degrees the detector is built for.
  virtual ets_Float2DVec refDepthPose() const { return ets_Float2DVec(); }
  // Byte images go to the byte-image form; others are not handled.
  virtual float process(const eim_Image& imageA,
                        const egp_SpatialGraph& inGraphA,
                        egp_SpatialGraph& outGraphA) const;
  // The general form with the image.
  virtual float process(const eim_ByteImage& imageA,
                        const egp_SpatialGraph& inGraphA,
                        egp_SpatialGraph& outGraphA) const;

 private:
  // Set while the general base form hands a byte image on.
  mutable bool forwardingE = false;
};

// Local detectors run on the same input, their results fused: "max conf"
// (or "") the best, "append nodes" the first graph with every other's nodes
// appended and the mean confidence, "fuse graphs" per node id the
// confidence-weighted mean of the positive results. A negative result (for
// "fuse graphs": no positive one) gives the input graph and 0. Stored form 1.01 ("arr = " and a reference to a
// collection of detectors, "fusion method = " and a quoted string); 1.00
// has no fusion method.
class vde_LocalDetectorPrlArr
    : public ebs_Stored<vde_LocalDetectorPrlArr, vde_LOCAL_DETECTOR_PRL_ARR_ID,
                        vde_LocalDetector> {
 public:
  ebs_ObjectRef arrE;
  ebs_String fusionMethodE;

  vde_LocalDetectorPrlArr() {}
  vde_LocalDetectorPrlArr(const vde_LocalDetectorPrlArr& arrA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(arrA);
  }
  explicit vde_LocalDetectorPrlArr(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vde_LocalDetectorPrlArr() override {}

  vde_LocalDetectorPrlArr& operator=(const vde_LocalDetectorPrlArr& arrA);
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  using ebs_Stored::operator=;
  // Releases the collection.
  void free() override { arrE.free(); }

  // The number of detectors; 0 without a collection.
  int32 size() const;
  // The mean of the detectors' reference poses; (0, 0) for none.
  ets_Float2DVec refDepthPose() const override;
  using vde_LocalDetector::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The collection, checked ("array is empty", "wrong array object").
  const ebs_ObjectCollection& collection() const;
};

// Local detectors run one after another, each refining the previous one's
// graph; the confidence is their mean (0 and the input graph for none).
// Stored form 1.00: "sequence = " and the object list.
class vde_LocalDetectorSequence
    : public ebs_Stored<vde_LocalDetectorSequence,
                        vde_LOCAL_DETECTOR_SEQUENCE_ID, vde_LocalDetector> {
 public:
  ebs_ObjectList sequenceE;

  vde_LocalDetectorSequence() {}
  vde_LocalDetectorSequence(const vde_LocalDetectorSequence& sequenceA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(sequenceA);
  }
  explicit vde_LocalDetectorSequence(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vde_LocalDetectorSequence() override {}

  vde_LocalDetectorSequence& operator=(const vde_LocalDetectorSequence& sA) {
    if (this != &sA) sequenceE = sA.sequenceE;
    return *this;
  }
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  using ebs_Stored::operator=;
  void free() override {}

  ets_Float2DVec refDepthPose() const override;
  using vde_LocalDetector::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_LOCALDETECTOR_H_
