#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_TRACKER_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_TRACKER_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/detector_interfaces/ClassRegistry.h"

class eim_Image;

// One tracked face: its landmark graph (the axes carry the pose), a track
// id that stays with the face from frame to frame, and a confidence (above
// 0: usable). Made in code and kept in track lists; not creatable by id.
// Any two records compare equal. Stored form 1.00: "graph = ", "id =    ",
// "conf = ".
class vde_TrackInfo : public ebs_Stored<vde_TrackInfo, vde_TRACK_INFO_ID> {
 public:
  egp_SpatialGraph graphE;
  int32 idE = 0;
  float confE = 0;

  vde_TrackInfo() {}
  vde_TrackInfo(const vde_TrackInfo& infoA) : ert_RefCounter(), ebs_Stored() {
    operator=(infoA);
  }
  explicit vde_TrackInfo(const ebs_Object& objectA) { operator=(objectA); }
  ~vde_TrackInfo() override {}

  vde_TrackInfo& operator=(const vde_TrackInfo& infoA) {
    if (this == &infoA) return *this;
    graphE = infoA.graphE;
    idE = infoA.idE;
    confE = infoA.confE;
    return *this;
  }
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_TRACK_INFO_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A frame's track records, held by value. Stored form 1.00: "size = n" and
// each record's own form on a line; read whole before the list changes (a
// negative count, or one the stream cannot hold, is a read error).
class vde_TrackInfoArr
    : public ebs_Stored<vde_TrackInfoArr, vde_TRACK_INFO_ARR_ID>,
      public ert_TmplArr<vde_TrackInfo> {
 public:
  typedef ert_TmplArr<vde_TrackInfo> Arr;
  using ebs_Object::write;
  using ebs_Object::read;

  vde_TrackInfoArr() {}
  vde_TrackInfoArr(const vde_TrackInfoArr& arrA)
      : ert_RefCounter(), ebs_Stored(), Arr() {
    operator=(arrA);
  }
  explicit vde_TrackInfoArr(const ebs_Object& objectA) { operator=(objectA); }
  ~vde_TrackInfoArr() override {}
  void rawInit() {}

  vde_TrackInfoArr& operator=(const vde_TrackInfoArr& arrA);
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_TRACK_INFO_ARR_ID);
  }
  using ebs_Object::operator!=;
  void free() override { Arr::deletePtrs(); }
  // Appends a record (the kernel's growth rule).
  void add(const vde_TrackInfo& infoA) { addElement(infoA); }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// The kernel's abstract face tracker: fed frame after frame with the
// frame's time, it reports one record per tracked face. A tracker supplies
// reset and process and the setters it supports (true when applied); the
// base setters do nothing and answer false. Any two trackers compare equal.
class vde_Tracker : public ebs_Stored<vde_Tracker, vde_TRACKER_ID> {
 public:
  vde_Tracker() {}
  vde_Tracker(const vde_Tracker&) : ert_RefCounter(), ebs_Stored() {}
  ~vde_Tracker() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vde_TRACKER_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // ---- The tracker's own operations, in slot order
  // Copies nothing.
  virtual vde_Tracker& operator=(const vde_Tracker&) { return *this; }
  // Forgets every track.
  virtual void reset() const = 0;
  // Tracks the faces of one frame into tracksA (sized by the tracker).
  virtual int32 process(const eim_Image& imageA, double timeA,
                        vde_TrackInfoArr& tracksA) const = 0;
  virtual bool setRegion(const ets_IntRect&) { return false; }
  virtual bool setScaleRange(float, float) { return false; }
  virtual bool setRollRange(float, float) { return false; }
  virtual bool setPanRange(float, float) { return false; }
  virtual bool setTiltRange(float, float) { return false; }
  virtual bool setSensitivity(float) { return false; }
  virtual bool setSmoothness(float) { return false; }
  virtual bool setQuality(float) { return false; }
  virtual bool setMaxTracks(float) { return false; }
  virtual void registerShared(const ebs_Object&) {}
  virtual void clearShared(const ebs_Object&) {}
};

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_TRACKER_H_
