#ifndef KERNEL_COMMON_SRC_IMAGE_IMAGEINFO_H_
#define KERNEL_COMMON_SRC_IMAGE_IMAGEINFO_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Basic/Test.h"
#include "Kernel/common/src/Image/Camera.h"
#include "Kernel/common/src/Image/ImagePtr.h"
#include "Kernel/common/src/Tensor/Polygon.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallMat.h"

// The metadata that travels beside an image through the processing chain:
// where it came from, its region of interest, the camera, a matrix, a
// confidence and which of background suppression and histogram
// equalisation were already applied. No pixels, no link to the image.
class eim_ImageInfo : public ebs_Stored<eim_ImageInfo, eim_IMAGE_INFO_ID> {
 public:
  int32 idE;
  int32 sequenceNrE;  // -1: no sequence
  int32 sequenceCounterE;
  int32 imageNrE;
  ets_FloatRect boundingBoxE;
  ets_FloatPolygon boundingPolygonE;
  eim_Camera cameraE;
  ebs_String imageTagE;
  ets_Float3DMat principalMatE;
  ebs_Time acquisitionTimeE;  // the clock at construction
  double confidenceE;
  bool backgroundSuppressionE;
  bool histogramEqualizationE;

  eim_ImageInfo();
  eim_ImageInfo(const eim_ImageInfo& infoA);
  explicit eim_ImageInfo(const ebs_Object& objectA);
  ~eim_ImageInfo() override {}

  void rawInit();
  eim_ImageInfo& operator=(const eim_ImageInfo& infoA);
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }
  // Another record whose every field agrees (times exactly, the confidence
  // within 1e-4 relative).
  bool operator==(const ebs_Object& objectA) const override;
  void free() override;
  // Not the stored version.
  virtual int32 versionNr() const { return 106; }

  // Text streams put the acquisition time before the tag, binary streams the
  // tag before the time.
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A counted pointer to a record; a new pointer holds a new default record.
class eim_ImageInfoPtr
    : public eim_TypedPtr<eim_ImageInfo, eim_IMAGE_INFO_ID> {
 public:
  using eim_TypedPtr::eim_TypedPtr;
  eim_ImageInfoPtr& operator=(const eim_ImageInfoPtr& ptrA) {
    eim_TypedPtr::operator=(ptrA);
    return *this;
  }
  // Empty gives empty; a record is shared; anything else throws ert_Error
  // and keeps what was held.
  eim_ImageInfoPtr& operator=(const ebs_ObjectPtr& objectPtrA);
  // As above with the referenced object, loaded from its file when needed.
  eim_ImageInfoPtr& operator=(const ebs_ObjectFRPtr& objectFRPtrA);
};

#endif  // KERNEL_COMMON_SRC_IMAGE_IMAGEINFO_H_
