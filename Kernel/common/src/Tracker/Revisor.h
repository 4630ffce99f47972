#ifndef KERNEL_COMMON_SRC_TRACKER_REVISOR_H_
#define KERNEL_COMMON_SRC_TRACKER_REVISOR_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"

class eim_Image;
class vde_Detector;

// Re-detects a tracked face near its current graph so that a drifting track
// is put right: process writes a fresh graph and returns its confidence.
// Other modules derive their own revisors, so the slot order is fixed.
// Stored as the class id alone; any two revisors compare equal.
class vtr_Revisor : public ebs_Stored<vtr_Revisor, vtr_REVISOR_ID> {
 public:
  vtr_Revisor() {}
  vtr_Revisor(const vtr_Revisor&) : ert_RefCounter(), ebs_Stored() {}
  explicit vtr_Revisor(const ebs_Object& objectA) { operator=(objectA); }
  ~vtr_Revisor() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vtr_REVISOR_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // ---- The revisor's own operations, in slot order
  // Copies nothing.
  virtual vtr_Revisor& operator=(const vtr_Revisor&) { return *this; }
  // Whether the owner must hand over a detector through detectorPtr.
  virtual bool requiresExternalDetector() const { return false; }
  virtual vde_Detector* detectorPtr() const { return nullptr; }
  // A detector the owner keeps alive while the revisor may use it.
  virtual void detectorPtr(vde_Detector*) {}
  virtual float process(const eim_Image& imageA,
                        const egp_SpatialGraph& inGraphA,
                        egp_SpatialGraph& outGraphA) const = 0;
  virtual bool setSensitivity(float) { return false; }
  virtual void registerShared(const ebs_Object&) {}
  virtual void clearShared(const ebs_Object&) {}
};

#endif  // KERNEL_COMMON_SRC_TRACKER_REVISOR_H_
