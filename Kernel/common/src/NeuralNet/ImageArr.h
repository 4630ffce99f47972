#ifndef KERNEL_COMMON_SRC_NEURALNET_IMAGEARR_H_
#define KERNEL_COMMON_SRC_NEURALNET_IMAGEARR_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/Image.h"
#include "Kernel/common/src/Runtime/TmplArr.h"

class ebs_ObjectCollection;

// Element i of a collection (null for an empty entry of an object list or
// array).
const ebs_Object* vin_collectionElement(const ebs_ObjectCollection& collectionA,
                                        int32 indexA);

// An owning array of float network images: the weight kernels of a layer.
// Assigning an object collection (list or array) assigns image i from the
// collection's object i (vin_Image's converting assignment; an empty entry
// leaves image i empty). Any two image arrays compare equal (a class test).
//
// Stored form, short version header 1.00: text "{", each image in its full
// object form and a line break, "}"; binary the image count (int64) and the
// images. The text reader collects the object references up to "}" into a
// list and assigns it (so any image the converting assignment takes).
class vin_ImageArr : public ebs_Stored<vin_ImageArr, vin_IMAGE_ARR_ID>,
                     public ert_TmplArr<vin_Image> {
 public:
  vin_ImageArr() {}
  vin_ImageArr(const vin_ImageArr& arrA)
      : ert_RefCounter(), ebs_Stored(), ert_TmplArr<vin_Image>() {
    operator=(arrA);
  }
  explicit vin_ImageArr(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_ImageArr() override {}

  virtual vin_ImageArr& operator=(const vin_ImageArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vin_IMAGE_ARR_ID);
  }
  using ebs_Object::operator!=;
  void free() override { deletePtrs(); }
  using ert_TmplArr<vin_Image>::size;

  // 0 for an empty array; else the least (largest) value of the images.
  float min() const;
  float max() const;
  bool hasNan() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_IMAGEARR_H_
