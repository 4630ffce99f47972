#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_CHANNELARR_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_CHANNELARR_H_

#include <vector>

#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"
#include "Kernel/common/src/ColorDetector/Opinion.h"
#include "Kernel/common/src/ColorDetector/Types.h"

class vcf_Feature;
class vcf_FeedReceiver;
class vcf_Patch;

// One channel of the detector: the stored features and, after init, the
// active ones for a roll range (each stored feature and its turned and
// mirrored copies whose poses meet the range), which it runs over patches.
// Only the feature list is stored and copied; init rebuilds the rest, and
// assigning or reading a new list drops it (the active features point into
// the lists). Stored form: "feature list = " and the ebs_ObjectList; reading
// requires every element to be a feature.
class vcf_ChannelArr : public ebs_Stored<vcf_ChannelArr, vcf_CHANNEL_ARR_ID> {
 public:
  static constexpr int32 kVersion = 100;

  vcf_ChannelArr() {}
  vcf_ChannelArr(const vcf_ChannelArr& arrA) : ert_RefCounter(), ebs_Stored() {
    operator=(arrA);
  }
  explicit vcf_ChannelArr(const ebs_Object& objectA) { operator=(objectA); }
  ~vcf_ChannelArr() override {}

  vcf_ChannelArr& operator=(const vcf_ChannelArr& arrA);
  using ebs_Stored::operator=;

  const ebs_ObjectList& featureList() const { return featureListE; }
  // Appends a copy of a feature to the stored list (the active features are
  // dropped until the next init).
  void add(const vcf_Feature& featureA);

  // The active features for the roll interval [rollStartA, rollStartA +
  // rollRangeA] (a range of 1 or less counts as 1): every stored feature
  // whose pose meets it, then its copies turned by 90, 180 and 270 degrees
  // that meet it, then for a feature trained with a pan its mirror and the
  // mirror's turns. Every stored feature must have the patch size of the
  // first.
  void init(float rollStartA, float rollRangeA, int32 patchWidthA,
            int32 patchHeightA) const;
  // Every active feature evaluates all but its last stagesA stages.
  void clippedStages(int32 stagesA) const;
  // Selects the active features that pass the patch and returns how many;
  // a patch whose luminance variance is at most minVarianceA is flat: 0,
  // the previous selection kept.
  int32 quickEvaluate(const vcf_Patch& patchA, float minVarianceA) const;
  // Selects the active features whose pose lies inside the pose of a feature
  // selected in preA.
  void associate(const vcf_ChannelArr& preA) const;
  // Runs every active feature over the patch and feeds each opinion, with
  // the feature's pose record and index, to the receiver.
  void evaluate(const vcf_Patch& patchA,
                const vcf_FeedReceiver& receiverA) const;
  // The same for the selected features; the index fed is the position in
  // the selection.
  void assocEvaluate(const vcf_Patch& patchA,
                     const vcf_FeedReceiver& receiverA) const;

  int32 patchWidth() const;
  int32 patchHeight() const;
  vcf_ColorFormat colorFormat() const;
  int32 activeCount() const { return static_cast<int32>(activeE.size()); }
  const vcf_Feature& active(int32 indexA) const { return *activeE[indexA]; }
  int32 selectionCount() const { return selectionCountE; }
  const ebs_IntArr& selection() const { return selectionE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  const vcf_Feature& stored(int32 indexA) const;
  void dropActive() const;
  void feedOne(int32 featureA, int32 indexA, const vcf_Patch& patchA,
               const vcf_FeedReceiver& receiverA) const;

  ebs_ObjectList featureListE;
  mutable ebs_ObjectList derivedE;
  mutable std::vector<vcf_Feature*> activeE;
  mutable ebs_IntArr selectionE;
  mutable int32 selectionCountE = 0;
  mutable float invPatchAreaE = 0;
  mutable vcf_Opinion workE;
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_CHANNELARR_H_
