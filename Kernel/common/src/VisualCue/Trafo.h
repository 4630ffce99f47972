#ifndef KERNEL_COMMON_SRC_VISUALCUE_TRAFO_H_
#define KERNEL_COMMON_SRC_VISUALCUE_TRAFO_H_

#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/VisualCue/CueImage.h"

// Turns an image into a cue image of its class. Stored as its class header.
class evc_Trafo : public ebs_Stored<evc_Trafo, evc_TRAFO_ID> {
 public:
  evc_Trafo() {}
  evc_Trafo(const evc_Trafo& trafoA) : ert_RefCounter(), ebs_Stored(trafoA) {}
  ~evc_Trafo() override {}
  using ebs_Stored::operator=;
  using ebs_Object::operator==;

  // Changes nothing.
  virtual evc_Trafo& operator=(const evc_Trafo&) { return *this; }
  virtual bool operator==(const evc_Trafo& trafoA) const = 0;
  // The class of the cue images this transform fills.
  virtual const ebs_ClassId& cueImagePid() const = 0;
  virtual void transform(const eim_Image& imageA, evc_CueImage& cueImageA) const = 0;

  // A new cue image of cueImagePid() holding the transform of imageA.
  evc_CueImagePtr cueImagePtr(const eim_Image& imageA) const;
};

// Shared pointer to a transform.
class evc_TrafoPtr : public evc_ClassPtr<evc_Trafo, evc_TRAFO_ID> {
 public:
  evc_TrafoPtr() {}
  evc_TrafoPtr(const evc_TrafoPtr& ptrA) : evc_ClassPtr(ptrA) {}
  ~evc_TrafoPtr() override {}
  evc_TrafoPtr& operator=(const evc_TrafoPtr& ptrA) {
    evc_ClassPtr::operator=(ptrA);
    return *this;
  }
  evc_TrafoPtr& operator=(const ebs_ObjectPtr& ptrA) {
    attachChecked(ptrA,
                  "evc_TrafoPtr& evc_TrafoPtr::operator=( const ebs_ObjectPtr& "
                  "objectPtrA ): cannot assign pointer to '%s'");
    return *this;
  }
  evc_TrafoPtr& create(const ebs_ClassId& classIdA) {
    createChecked(classIdA,
                  "evc_TrafoPtr& evc_TrafoPtr::create( const ebs_ClassId& "
                  "classIdA ): classIdA '%s' is not a transform");
    return *this;
  }
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_TRAFO_H_
