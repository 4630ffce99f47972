#ifndef KERNEL_COMMON_SRC_BINARYCUE_BITIMGCONVERTER_H_
#define KERNEL_COMMON_SRC_BINARYCUE_BITIMGCONVERTER_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"
#include "Kernel/common/src/BinaryCue/FaceLayout.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Cuts the normalised face section between two reference nodes (ulc id,
// llc id) out of the carrier's image and makes it a bit-image cue: the
// reference graph, scaled to the eye distance, is either the target of a
// linear radial-basis warp of the face, or the target of a rigid alignment
// (first bent onto the landmarks with warp graph). The carrier then holds an
// evc_IdCue with its image id and the cue (with the working graph when
// store graph is set). Faces below the minimum confidence or eye distance
// lose their visual cue instead. A missing reference graph or corner node,
// an empty section and a negative filter radius throw.
//
// Stored form: the module part, short version header 1.02, then the eleven
// parameters; 1.00 lacks min eye distance and min confidence, 1.01 min
// confidence (fields older data lacks keep their values).
class vfh_BitImgConverter
    : public ebs_Stored<vfh_BitImgConverter, vfh_BIT_IMG_CONVERTER_ID, epi_Module> {
 public:
  ebs_ObjectRef lmRefE;
  ebs_ObjectRef refGraphE;
  float eyeDistanceE = 0.0f;
  bool warpImageE = false;
  bool warpGraphE = true;
  int32 ulcIdE = 0;
  int32 llcIdE = 0;
  int32 filterRadiusE = 0;
  bool storeGraphE = true;
  float minEyeDistanceE = -1.0f;
  float minConfidenceE = -1.0f;

  vfh_BitImgConverter() {}
  vfh_BitImgConverter(const vfh_BitImgConverter& cnvA) : ert_RefCounter(), ebs_Stored() {
    operator=(cnvA);
  }
  explicit vfh_BitImgConverter(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_BitImgConverter() override {}
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfh_BIT_IMG_CONVERTER_ID);
  }
  // The module part and the parameters.
  virtual vfh_BitImgConverter& operator=(const vfh_BitImgConverter& cnvA);

  void inProcess() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable vfh_FaceLayout layoutE;
};

#endif  // KERNEL_COMMON_SRC_BINARYCUE_BITIMGCONVERTER_H_
