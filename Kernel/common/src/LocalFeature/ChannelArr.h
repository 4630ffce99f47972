#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_CHANNELARR_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_CHANNELARR_H_

#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/LocalFeature/Opinion.h"

class vlf_Feature;
class vlf_Patch;
class vlf_Specs;

// Where a channel array sends each channel's opinion of a window: the
// advanced detector, which keeps the hits and the best window.
class vlf_OpinionSink {
 public:
  virtual void feed(const vlf_Patch& patchA, const vlf_Opinion& opinionA,
                    const vlf_Specs& specsA, int32 channelA) const = 0;

 protected:
  ~vlf_OpinionSink() = default;
};

// The channels of a list of cascades for one roll range: each cascade, its
// 90, 180 and 270 degree rolls, and for a cascade of a turned head (pan not
// 0) its mirror and the mirror's rolls, each when its roll interval
// overlaps the range by more than 0.01 degrees. quickEvaluate passes a
// window through every channel behind a variance test, associate selects
// the channels whose pose lies within a channel selected in another array,
// and the evaluations hand every channel's opinion to the advanced
// detector.
//
// Reading or assigning the feature list empties the channels (they would
// point into the old list); init builds them again.
//
// Stored form 1.00: "feature list = " and the object list of vlf_Features.
class vlf_ChannelArr : public ebs_Stored<vlf_ChannelArr, vlf_CHANNEL_ARR_ID> {
 public:
  static constexpr int32 kVersion = 100;

  ebs_ObjectList featureListE;

  vlf_ChannelArr() {}
  vlf_ChannelArr(const vlf_ChannelArr& arrA) : ert_RefCounter(), ebs_Stored() {
    operator=(arrA);
  }
  explicit vlf_ChannelArr(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  virtual vlf_ChannelArr& operator=(const vlf_ChannelArr& arrA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vlf_CHANNEL_ARR_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  void init(float rollStartA, float rollRangeA, int32 patchWidthA, int32 patchHeightA) const;
  int32 quickEvaluate(const vlf_Patch& patchA, float minVarianceA) const;
  void associate(const vlf_ChannelArr& otherA) const;
  void assocEvaluate(const vlf_Patch& patchA, const vlf_OpinionSink& sinkA) const;
  void evaluate(const vlf_Patch& patchA, const vlf_OpinionSink& sinkA) const;
  void clippedStages(int32 nA) const;
  int32 patchWidth() const;
  int32 patchHeight() const;

  int32 channels() const { return int32(channelsE.size()); }
  const vlf_Feature& channel(int32 iA) const { return *channelsE[size_t(iA)]; }
  int32 selected() const { return selectedE; }
  const ebs_IntArr& selection() const { return selectionE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void evaluateChannel(int32 iA, const vlf_Patch& patchA,
                       const vlf_OpinionSink& sinkA) const;

  mutable ebs_ObjectList variantsE;
  mutable std::vector<vlf_Feature*> channelsE;
  mutable ebs_IntArr selectionE;
  mutable int32 selectedE = 0;
  mutable float invAreaE = 0;
  mutable vlf_Opinion opinionE;
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_CHANNELARR_H_
