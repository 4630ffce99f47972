#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_WAYPOINT_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_WAYPOINT_H_

#include "Kernel/common/src/Basic/ObjectStack.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// What a tracer knows of one face candidate: its position in the evaluated
// image, the stages it passed and whether it was rejected (status not 0),
// the accumulated activity and confidence, a scale correction (decimal
// logarithm) and the pose it found. A tracer keeps scratch objects on the
// way point's stack during an evaluation and pops them before it returns;
// a reset while objects are on the stack is refused. Copies carry the
// values, never the stack. Equal to any way point.
//
// Stored form: version 1.00, a keyed block "pos", "activity", "stage",
// "status", "confidence", "l scale", "roll", "tilt", "pan" (labels padded
// to 13 columns).
class vlf_WayPoint : public ebs_Stored<vlf_WayPoint, vlf_WAY_POINT_ID> {
 public:
  ets_Float2DVec posE;
  float activityE = 0.0f;
  int32 stageE = 0;
  int32 statusE = 0;
  float confidenceE = 0.0f;
  float lScaleE = 0.0f;
  float rollE = 0.0f;
  float tiltE = 0.0f;
  float panE = 0.0f;
  ebs_ObjectStack stackE;  // scratch, never stored or copied

  vlf_WayPoint() {}
  vlf_WayPoint(const vlf_WayPoint& pointA) : ert_RefCounter(), ebs_Stored() {
    operator=(pointA);
  }
  explicit vlf_WayPoint(const ebs_Object& objectA) { operator=(objectA); }
  ~vlf_WayPoint() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vlf_WAY_POINT_ID);
  }
  virtual vlf_WayPoint& operator=(const vlf_WayPoint& pointA);
  void free() override {}

  // Position (0, 0), activity, stage, status and confidence 0; the scale
  // correction and the pose stay.
  void reset();
  // The same at posA.
  void reset(const ets_Float2DVec& posA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_WAYPOINT_H_
