#ifndef KERNEL_COMMON_SRC_IMAGE_IMAGEVECMAP_H_
#define KERNEL_COMMON_SRC_IMAGE_IMAGEVECMAP_H_

#include "Kernel/common/src/Image/Image.h"
#include "Kernel/common/src/Image/Interface.h"
#include "Kernel/common/src/Tensor/Vec.h"

// A map from an image to a float vector. An implementation gives
// map(image, vec), sizing the vector itself. Any two maps compare equal.
class eim_ImageVecMap
    : public eim_Interface<eim_ImageVecMap, eim_IMAGE_VEC_MAP_ID, true> {
 public:
  eim_ImageVecMap() {}
  eim_ImageVecMap(const eim_ImageVecMap& mapA)
      : ert_RefCounter(), eim_Interface(mapA) {}
  ~eim_ImageVecMap() override {}

  using eim_Interface::operator=;
  virtual eim_ImageVecMap& operator=(const eim_ImageVecMap&) { return *this; }
  // The vector of imageA, through map(image, vec).
  virtual ets_FloatVec map(const eim_Image& imageA) const;
  virtual void map(const eim_Image& imageA, ets_FloatVec& vecA) const = 0;
  virtual ets_FloatVec operator()(const eim_Image& imageA) const;
};

#endif  // KERNEL_COMMON_SRC_IMAGE_IMAGEVECMAP_H_
