#ifndef KERNEL_COMMON_SRC_BINARYCUE_ADVANCEDCONVERTER_H_
#define KERNEL_COMMON_SRC_BINARYCUE_ADVANCEDCONVERTER_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"
#include "Kernel/common/src/BinaryCue/FaceLayout.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/processing_modules/Module.h"

// Turns the carrier's face into a float template of grey patches: the face
// is laid out as for the binary-cue converter, the square patch around each
// selected landmark becomes a zero-mean unit vector (optionally mapped by
// the local vec map, then centred and normalised again), the landmark
// vectors are concatenated, optionally mapped by the global vec map, and
// the unit-length result is stored as an evc_FloatCue (format 0, Fermi
// centre 0, factor 4) inside an evc_IdCue with the carrier's image id.
//
// Stored form: the module part, short version header 1.00, then the eight
// parameters.
class vfh_AdvancedConverter
    : public ebs_Stored<vfh_AdvancedConverter, vfh_ADVANCED_CONVERTER_ID, epi_Module> {
 public:
  ebs_ObjectRef lmRefE;
  ebs_ObjectRef refGraphE;
  float eyeDistanceE = 0.0f;
  int32 patchWidthE = 0;
  int32 patchBitE = -1;
  bool warpImageE = false;
  ebs_ObjectRef localVecMapE;
  ebs_ObjectRef globalVecMapE;

  vfh_AdvancedConverter() {}
  vfh_AdvancedConverter(const vfh_AdvancedConverter& cnvA) : ert_RefCounter(), ebs_Stored() {
    operator=(cnvA);
  }
  explicit vfh_AdvancedConverter(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_AdvancedConverter() override {}
  using ebs_Stored::operator=;
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfh_ADVANCED_CONVERTER_ID);
  }
  // The module part and the parameters.
  virtual vfh_AdvancedConverter& operator=(const vfh_AdvancedConverter& cnvA);

  // A missing reference graph, and a map reference that holds no vector
  // map, throw.
  void inProcess() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable vfh_FaceLayout layoutE;
  mutable eim_ByteImage patchE;
  mutable ets_FloatVec vecE;
};

#endif  // KERNEL_COMMON_SRC_BINARYCUE_ADVANCEDCONVERTER_H_
