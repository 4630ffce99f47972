#ifndef KERNEL_COMMON_SRC_TRACKER_FILTER_H_
#define KERNEL_COMMON_SRC_TRACKER_FILTER_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"

// A pose filter: replaces a track's measured graph by a reference graph
// posed by smoothed pose parameters, and predicts that graph at a later
// time. reset, process and predict are const and change the running state
// (mutable); the configuration does not change. Stored as the class id
// alone; any two filters compare equal.
class vtr_Filter : public ebs_Stored<vtr_Filter, vtr_FILTER_ID> {
 public:
  vtr_Filter() {}
  vtr_Filter(const vtr_Filter&) : ert_RefCounter(), ebs_Stored() {}
  ~vtr_Filter() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vtr_FILTER_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // ---- The filter's own operations, in slot order
  // Copies nothing.
  virtual vtr_Filter& operator=(const vtr_Filter&) { return *this; }
  // Restarts the filtering; the base does nothing.
  virtual void reset() const {}
  // Filters the pose of inGraphA into outGraphA; the confidence given.
  virtual float process(float confidenceA, double timeStampA,
                        const egp_SpatialGraph& inGraphA,
                        egp_SpatialGraph& outGraphA) const = 0;
  // The graph expected at timeA; the last confidence.
  virtual float predict(double timeA, egp_SpatialGraph& outGraphA) const = 0;
  // The base does nothing.
  virtual void setSmoothness(float) {}
};

#endif  // KERNEL_COMMON_SRC_TRACKER_FILTER_H_
