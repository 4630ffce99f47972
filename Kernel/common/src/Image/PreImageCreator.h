#ifndef KERNEL_COMMON_SRC_IMAGE_PREIMAGECREATOR_H_
#define KERNEL_COMMON_SRC_IMAGE_PREIMAGECREATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/Interface.h"
#include "Kernel/common/src/Image/PreImage.h"

// A maker of pre-images of class preImageId() from an image or a file. Any
// two creators compare equal.
class eim_PreImageCreator
    : public eim_Interface<eim_PreImageCreator, eim_PRE_IMAGE_CREATOR_ID,
                           true> {
 public:
  eim_PreImageCreator() {}
  eim_PreImageCreator(const eim_PreImageCreator& creatorA)
      : ert_RefCounter(), eim_Interface(creatorA) {}
  ~eim_PreImageCreator() override {}

  using eim_Interface::operator=;
  virtual eim_PreImageCreator& operator=(const eim_PreImageCreator&) {
    return *this;
  }
  virtual const ebs_ClassId& preImageId() const = 0;
  virtual void createPreImage(const eim_Image& imageA,
                              eim_PreImage& preImageA) const = 0;
  // A new pre-image of class preImageId() filled from imageA.
  virtual ebs_ObjectRef preImage(const eim_Image& imageA) const;
  virtual void createPreImage(const char* fileNameA,
                              eim_PreImage& preImageA) const = 0;
  virtual ebs_ObjectRef preImage(const char* fileNameA) const;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_PREIMAGECREATOR_H_
