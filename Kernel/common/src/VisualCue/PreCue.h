#ifndef KERNEL_COMMON_SRC_VISUALCUE_PRECUE_H_
#define KERNEL_COMMON_SRC_VISUALCUE_PRECUE_H_

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/PreImage.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"

// A prepared image patch with the id it was made with and, optionally, a
// landmark graph. Equal to any pre-cue.
class evc_PreCue : public eim_PreImage {
 public:
  evc_PreCue() {}
  evc_PreCue(const evc_PreCue& preCueA) : ert_RefCounter(), eim_PreImage(preCueA) {}
  ~evc_PreCue() override {}

  const ebs_ClassId& pid() const override { return ebs_classOf<evc_PRE_CUE_ID>(); }
  // A pre-cue by the typed assignment; anything else throws ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  eim_PreImage& operator=(const eim_PreImage& preImageA) override {
    operator=(static_cast<const ebs_Object&>(preImageA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(evc_PRE_CUE_ID);
  }
  // Changes nothing.
  virtual evc_PreCue& operator=(const evc_PreCue&) { return *this; }
  // The size of the pre-cue's binary data.
  virtual int32 binarySize() const = 0;
  virtual int32 id() const = 0;
  virtual bool hasGraph() const { return false; }
  // The base has none: ert_Error naming the class.
  virtual void getGraph(egp_SpatialGraph& graphA) const;
};

// Makes pre-cues of one class from an image, a landmark graph and an id.
// Equal to any pre-cue creator; stored as its class header.
class evc_PreCueCreator
    : public ebs_Stored<evc_PreCueCreator, evc_PRE_CUE_CREATOR_ID> {
 public:
  evc_PreCueCreator() {}
  evc_PreCueCreator(const evc_PreCueCreator& creatorA)
      : ert_RefCounter(), ebs_Stored(creatorA) {}
  ~evc_PreCueCreator() override {}
  using ebs_Stored::operator=;

  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(evc_PRE_CUE_CREATOR_ID);
  }
  // Changes nothing.
  virtual evc_PreCueCreator& operator=(const evc_PreCueCreator&) { return *this; }
  // A new pre-cue of preCueId() filled by createPreCue.
  virtual ebs_ObjectRef preCue(const eim_Image& imageA,
                               const egp_SpatialGraph& graphA, int32 idA) const;
  virtual const ebs_ClassId& preCueId() const = 0;
  virtual void createPreCue(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                            int32 idA, evc_PreCue& preCueA) const = 0;
  // preCue(imageA, graphA, idA).
  virtual ebs_ObjectRef operator()(const eim_Image& imageA,
                                   const egp_SpatialGraph& graphA,
                                   int32 idA) const {
    return preCue(imageA, graphA, idA);
  }
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_PRECUE_H_
