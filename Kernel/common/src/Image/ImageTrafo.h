#ifndef KERNEL_COMMON_SRC_IMAGE_IMAGETRAFO_H_
#define KERNEL_COMMON_SRC_IMAGE_IMAGETRAFO_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/Interface.h"

// An operation that turns one image into another. An implementation gives
// process(in, out), sizing the output itself, and supports() for every pair
// of classes it handles; it assigns and stores its own settings.
class eim_ImageTrafo
    : public eim_Interface<eim_ImageTrafo, eim_IMAGE_TRAFO_ID, false> {
 public:
  eim_ImageTrafo() {}
  eim_ImageTrafo(const eim_ImageTrafo& trafoA)
      : ert_RefCounter(), eim_Interface(trafoA) {}
  ~eim_ImageTrafo() override {}

  using eim_Interface::operator=;
  // The typed assignment: the base has nothing to copy.
  virtual eim_ImageTrafo& operator=(const eim_ImageTrafo&) { return *this; }
  // Whether an image of class inA can be turned into one of class outA; the
  // base handles none.
  virtual bool supports(const ebs_ClassId& inA, const ebs_ClassId& outA) const;
  virtual void process(const eim_Image& inA, eim_Image& outA) const = 0;
  // Into a new image of inA's class.
  virtual ebs_ObjectRef process(const eim_Image& inA) const;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_IMAGETRAFO_H_
