#ifndef KERNEL_COMMON_SRC_TRACKER_TRACK_H_
#define KERNEL_COMMON_SRC_TRACKER_TRACK_H_

#include "Kernel/common/src/Basic/ListSort.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"
#include "Kernel/common/src/detector_interfaces/Tracker.h"

class eim_Image;
class vde_Detector;

// One tracked face as a tracker sees it: its graph, confidence (above 0
// active, else lost or dormant), time stamp and id, and the steps that
// start, follow and correct it. The interface holds nothing; every
// operation a track must supply throws "<signature>:\nfunction is not
// implemented in <class>" here, naming the class of the object it was
// called on. Stored as the class id alone; any two tracks compare equal.
// Trackers rank their tracks with ebs_bubbleSortDescend (Basic/ListSort.h)
// by operator>, highest confidence first, equal ones keeping their order.
class vtr_Track : public ebs_Stored<vtr_Track, vtr_TRACK_ID> {
 public:
  vtr_Track() {}
  vtr_Track(const vtr_Track&) : ert_RefCounter(), ebs_Stored() {}
  ~vtr_Track() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vtr_TRACK_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // Strictly greater confidence.
  bool operator>(const vtr_Track& trackA) const {
    return confidence() > trackA.confidence();
  }

  // ---- The track's own operations, in slot order
  // Copies nothing.
  virtual vtr_Track& operator=(const vtr_Track&) { return *this; }
  virtual const egp_SpatialGraph& graph() const;
  virtual float confidence() const;
  // The time of the last re-detection or injection.
  virtual float timestamp() const;
  virtual int32 trackId() const;
  virtual vde_TrackInfo trackInfo() const;
  virtual void quality(float qualityA);
  virtual void smoothness(float smoothnessA);
  virtual void timestamp(float timeA);
  virtual void init(vde_Detector* detectorPtrA, const eim_Image& imageA,
                    const egp_SpatialGraph& graphA, float confidenceA,
                    double timeA, int32 idA);
  virtual void initDormant(vde_Detector* detectorPtrA, const eim_Image& imageA,
                           const egp_SpatialGraph& graphA, float confidenceA,
                           double timeA, int32 idA);
  // Follows the face into a new frame; the new confidence.
  virtual float process(const eim_Image& imageA, double timeA);
  // Hands the track a matching detection.
  virtual void inject(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                      float confidenceA, double timeA);
  virtual void registerShared(const ebs_Object&) {}
  virtual void clearShared(const ebs_Object&) {}

 private:
  [[noreturn]] void notImplemented(const char* signatureA) const;
};

#endif  // KERNEL_COMMON_SRC_TRACKER_TRACK_H_
