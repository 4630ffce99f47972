#ifndef KERNEL_COMMON_SRC_PRECUE_JPVPRECUECREATOR_H_
#define KERNEL_COMMON_SRC_PRECUE_JPVPRECUECREATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/PreCue/ClassRegistry.h"
#include "Kernel/common/src/PreCue/Jpv.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/VisualCue/PreCue.h"
#include "Kernel/common/src/detector_interfaces/RefDistance.h"

// Makes compressed pre-cues: the reference graph, scaled so that its
// reference nodes lie ref distance apart and centred at minus ref center,
// is fitted rigidly onto the landmarks; the face is resampled into a ref
// width x ref height crop, upright (roll removed) or keeping its roll in a
// crop widened for it; luminance and chroma (reduced by uv scale) are coded
// with the block codec, the luminance quantiser following the face's
// contrast when y ref contrast is positive. Stored form 1.01; 1.00 stores
// the reference distance as one float (nodes 0 and 1).
class vpt_JpvPreCueCreator
    : public ebs_Stored<vpt_JpvPreCueCreator, vpt_JPV_PRE_CUE_CREATOR_ID,
                        evc_PreCueCreator> {
 public:
  static constexpr int32 kVersion = 101;
  ebs_ObjectRef refGraphE;
  bool uprightE = false;
  bool allowColorE = true;
  vde_RefDistance refDistanceE{0, 1, 60.0f};
  ets_Float3DVec refCenterE{0, -24, 12};
  float refWidthE = 200;
  float refHeightE = 240;
  float uvScaleE = 1.0f;
  vpt_JpvParam yParamE;
  vpt_JpvParam uvParamE;
  // 0 or less: no contrast adaptation.
  float yRefContrastE = -1.0f;

  vpt_JpvPreCueCreator() {}
  vpt_JpvPreCueCreator(const vpt_JpvPreCueCreator& creatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(creatorA);
  }
  explicit vpt_JpvPreCueCreator(const ebs_Object& objectA) { *this = objectA; }
  ~vpt_JpvPreCueCreator() override {}
  using ebs_Stored::operator=;
  evc_PreCueCreator& operator=(const evc_PreCueCreator& creatorA) override;
  virtual vpt_JpvPreCueCreator& operator=(const vpt_JpvPreCueCreator& creatorA);

  const ebs_ClassId& preCueId() const override;
  // A reference graph without both reference nodes apart, a ref distance of
  // 0 or less, a uv scale that is not positive and crops out of range are
  // refused before the pre-cue changes.
  void createPreCue(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                    int32 idA, evc_PreCue& preCueA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable eim_ByteImage lumaWorkE;
  mutable eim_UVByteImage chromaWorkE;
};

#endif  // KERNEL_COMMON_SRC_PRECUE_JPVPRECUECREATOR_H_
