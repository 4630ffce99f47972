/*
 * Makes pre-images by creating an object of class preImageId() and passing it to the
 * implementation's createPreImage() to be filled; an exception there means that no reference is
 * returned.
 */
#include "Kernel/common/src/Image/PreImageCreator.h"

namespace {

eim_PreImage& preImageOf(ebs_ObjectRef& refA) {
  return static_cast<eim_PreImage&>(
      refA.object(ebs_classOf<eim_PRE_IMAGE_ID>()));
}

}  // namespace

ebs_ObjectRef eim_PreImageCreator::preImage(const eim_Image& imageA) const {
  ebs_ObjectRef ref(preImageId());
  createPreImage(imageA, preImageOf(ref));
  return ref;
}

ebs_ObjectRef eim_PreImageCreator::preImage(const char* fileNameA) const {
  ebs_ObjectRef ref(preImageId());
  createPreImage(fileNameA, preImageOf(ref));
  return ref;
}
