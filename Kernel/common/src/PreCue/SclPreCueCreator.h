#ifndef KERNEL_COMMON_SRC_PRECUE_SCLPRECUECREATOR_H_
#define KERNEL_COMMON_SRC_PRECUE_SCLPRECUECREATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/PreCue/ClassRegistry.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/VisualCue/PreCue.h"

// Makes scaled pre-cues: the face's crop frame comes from a reference graph
// (its nodes 0 and 1 lie ref distance crop units apart; the crop centre is
// ref center crop units from the graph's centre; the crop is ref width x ref
// height units, widened for the face's roll) fitted rigidly onto the
// landmarks. Below the scale threshold the crop is cut out as it is; with a
// threshold below 2 it is resampled to crop units; otherwise it is reduced by
// whole n x n box means. Stored form 1.00: "ref graph =    " (reference),
// "ref distance = ", "ref center =   ", "ref width =    ", "ref height =   ",
// "scl thr =      "; a reference that is no spatial graph is refused when
// read.
class vpt_SclPreCueCreator
    : public ebs_Stored<vpt_SclPreCueCreator, vpt_SCL_PRE_CUE_CREATOR_ID,
                        evc_PreCueCreator> {
 public:
  static constexpr int32 kVersion = 100;
  ebs_ObjectRef refGraphE;
  float refDistanceE = 0;
  ets_Float3DVec refCenterE;
  float refWidthE = 0;
  float refHeightE = 0;
  float sclThrE = 0;

  vpt_SclPreCueCreator() {}
  vpt_SclPreCueCreator(const vpt_SclPreCueCreator& creatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(creatorA);
  }
  explicit vpt_SclPreCueCreator(const ebs_Object& objectA) { *this = objectA; }
  ~vpt_SclPreCueCreator() override {}
  using ebs_Stored::operator=;
  evc_PreCueCreator& operator=(const evc_PreCueCreator& creatorA) override;
  virtual vpt_SclPreCueCreator& operator=(const vpt_SclPreCueCreator& creatorA);

  const ebs_ClassId& preCueId() const override;
  // The pre-cue of a grey image (or the luminance of a luminance-and-chroma
  // image) and its landmarks. A reference graph without nodes 0 and 1 apart,
  // and a ref distance of 0 or less, give no scale and are refused.
  void createPreCue(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                    int32 idA, evc_PreCue& preCueA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_PRECUE_SCLPRECUECREATOR_H_
