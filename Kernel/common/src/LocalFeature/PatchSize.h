#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_PATCHSIZE_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_PATCHSIZE_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"

// Width and height of the window a cascade was trained for. Any two patch
// sizes compare equal. Stored form 1.00: "width =           ",
// "height =          " (binary two int32); text streams also take the
// short form "( width, height )" without a class header, which is never
// written.
class vlf_PatchSize : public ebs_Stored<vlf_PatchSize, vlf_PATCH_SIZE_ID> {
 public:
  static constexpr int32 kVersion = 100;
  int32 widthE = 0;
  int32 heightE = 0;

  vlf_PatchSize() {}
  vlf_PatchSize(int32 widthA, int32 heightA)
      : widthE(widthA), heightE(heightA) {}
  explicit vlf_PatchSize(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;
  virtual vlf_PatchSize& operator=(const vlf_PatchSize& sizeA) {
    widthE = sizeA.widthE;
    heightE = sizeA.heightE;
    return *this;
  }
  vlf_PatchSize(const vlf_PatchSize& sizeA) : ert_RefCounter(), ebs_Stored() {
    operator=(sizeA);
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vlf_PATCH_SIZE_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Stored::read;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_PATCHSIZE_H_
