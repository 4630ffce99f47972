#ifndef KERNEL_COMMON_SRC_TRACKER_FLOW_H_
#define KERNEL_COMMON_SRC_TRACKER_FLOW_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tracker/ClassRegistry.h"

class eim_Image;

// Moves a tracked face's graph from frame to frame without a detector:
// init fixes the frame and graph where the face was found, each process
// writes the graph moved into the next frame and returns a confidence.
// Both are const and change the flow's running state. Stored as the class
// id alone; any two flows compare equal.
class vtr_Flow : public ebs_Stored<vtr_Flow, vtr_FLOW_ID> {
 public:
  vtr_Flow() {}
  vtr_Flow(const vtr_Flow&) : ert_RefCounter(), ebs_Stored() {}
  ~vtr_Flow() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vtr_FLOW_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // ---- The flow's own operations, in slot order
  // Copies nothing.
  virtual vtr_Flow& operator=(const vtr_Flow&) { return *this; }
  virtual void init(const eim_Image& imageA,
                    const egp_SpatialGraph& inGraphA) const = 0;
  virtual float process(const eim_Image& imageA,
                        egp_SpatialGraph& outGraphA) const = 0;
  virtual void registerShared(const ebs_Object&) {}
  virtual void clearShared(const ebs_Object&) {}
};

#endif  // KERNEL_COMMON_SRC_TRACKER_FLOW_H_
