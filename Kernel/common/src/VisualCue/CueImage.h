#ifndef KERNEL_COMMON_SRC_VISUALCUE_CUEIMAGE_H_
#define KERNEL_COMMON_SRC_VISUALCUE_CUEIMAGE_H_

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/VisualCue/CueCollection.h"

// A cue at every position of an image, filled by a transform: cues are read
// at points, compared in place with given cues, or copied out into a cue
// array. With the position first the image's cue performs a comparison,
// with the cue first the given cue does, which matters for cues that
// compare asymmetrically. The array forms take cue i of the collection for
// point i; a collection with fewer cues than points is refused with
// ert_RangeError before any output changes.
class evc_CueImage : public ebs_Stored<evc_CueImage, evc_CUE_IMAGE_ID, evc_Cue> {
 public:
  evc_CueImage() {}
  evc_CueImage(const evc_CueImage& imageA) : ert_RefCounter(), ebs_Stored(imageA) {}
  ~evc_CueImage() override {}
  using ebs_Stored::operator=;

  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  // Changes nothing.
  virtual evc_CueImage& operator=(const evc_CueImage&) { return *this; }
  virtual int32 width() const = 0;
  virtual int32 height() const = 0;
  // The cue at (xA, yA), held by the image and valid until the next call.
  virtual const evc_Cue& cue(float xA, float yA) const = 0;
  // Whether cues of the class are of the kind this image holds: any cue.
  virtual bool cue(const ebs_ClassId& classIdA) const;
  // The collection class extractCues makes: the cue array.
  virtual const ebs_ClassId& cueCollectionPid() const;
  virtual bool subPixelPrecision() const { return false; }
  // The cues at the points, copied into outA, which must be a cue array;
  // every element becomes an object of the image's cue class.
  virtual evc_CueCollection& extractCues(const ege_Cluster2D& pointsA,
                                         evc_CueCollection& outA) const;
  virtual float sim(float xA, float yA, const evc_Cue& cueA) const;
  virtual float sim(const evc_Cue& cueA, float xA, float yA) const;
  using evc_Cue::sim;
  virtual float disp(float xA, float yA, const evc_Cue& cueA,
                     ets_Float2DVec& vecA) const;
  virtual float disp(const evc_Cue& cueA, float xA, float yA,
                     ets_Float2DVec& vecA) const;
  using evc_Cue::disp;
  virtual void simArr(const ege_Cluster2D& pointsA,
                      const evc_CueCollection& cuesA, ebs_FloatArr& outA) const;
  virtual void simArr(const evc_CueCollection& cuesA,
                      const ege_Cluster2D& pointsA, ebs_FloatArr& outA) const;
  virtual void dispArr(const ege_Cluster2D& pointsA,
                       const evc_CueCollection& cuesA, ebs_FloatArr& simsA,
                       ets_Float2DVecArr& dispsA) const;
  virtual void dispArr(const evc_CueCollection& cuesA,
                       const ege_Cluster2D& pointsA, ebs_FloatArr& simsA,
                       ets_Float2DVecArr& dispsA) const;

  // A new collection of cueCollectionPid() filled by extractCues.
  evc_CueCollectionPtr extractCues(const ege_Cluster2D& pointsA) const;

  // No data of its own: the class header alone.
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }

 private:
  // simsA[i] = compareA(point i, cue i) and, with dispsA, its displacement.
  template <class Compare>
  void compareAll(const ege_Cluster2D& pointsA, const evc_CueCollection& cuesA,
                  ebs_FloatArr& simsA, ets_Float2DVecArr* dispsA,
                  Compare compareA) const;
};

// Shared pointer to a cue image.
class evc_CueImagePtr : public evc_ClassPtr<evc_CueImage, evc_CUE_IMAGE_ID> {
 public:
  evc_CueImagePtr() {}
  explicit evc_CueImagePtr(const ebs_ClassId& classIdA) { create(classIdA); }
  evc_CueImagePtr(const evc_CueImagePtr& ptrA) : evc_ClassPtr(ptrA) {}
  ~evc_CueImagePtr() override {}
  evc_CueImagePtr& operator=(const evc_CueImagePtr& ptrA) {
    evc_ClassPtr::operator=(ptrA);
    return *this;
  }
  evc_CueImagePtr& operator=(const ebs_ObjectPtr& ptrA) {
    attachChecked(ptrA,
                  "evc_CueImagePtr& evc_CueImagePtr::operator=( const "
                  "ebs_ObjectPtr& objectPtrA ): cannot assign pointer to '%s'");
    return *this;
  }
  evc_CueImagePtr& create(const ebs_ClassId& classIdA) {
    createChecked(classIdA,
                  "evc_CueImagePtr& evc_CueImagePtr::create( const "
                  "ebs_ClassId& classIdA ): classIdA '%s' is not a cue image");
    return *this;
  }
  // One stored cue image of any cue-image class, held once read whole.
  esm_InStream& load(esm_InStream& inA) {
    return loadChecked(inA,
                       "esm_InStream& evc_CueImagePtr::load( esm_InStream& "
                       "inA ): '%s' is not a cue image");
  }
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_CUEIMAGE_H_
