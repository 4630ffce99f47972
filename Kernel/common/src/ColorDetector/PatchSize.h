#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_PATCHSIZE_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_PATCHSIZE_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/ColorDetector/ClassRegistry.h"

// Width and height of a trained patch. Stored form: "width =  ",
// "height = " (binary two int32); text streams also take the short form
// "( width, height )" without a class header, which is never written.
class vcf_PatchSize : public ebs_Stored<vcf_PatchSize, vcf_PATCH_SIZE_ID> {
 public:
  static constexpr int32 kVersion = 100;
  int32 widthE = 0;
  int32 heightE = 0;

  vcf_PatchSize() {}
  vcf_PatchSize(int32 widthA, int32 heightA)
      : widthE(widthA), heightE(heightA) {}
  explicit vcf_PatchSize(const ebs_Object& objectA) { operator=(objectA); }
  using ebs_Stored::operator=;

  esm_InStream& read(esm_InStream& inA) override;
  using ebs_Stored::read;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_PATCHSIZE_H_
