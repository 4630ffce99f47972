#ifndef KERNEL_COMMON_SRC_NEURALNET_IMAGEARR_H_
#define KERNEL_COMMON_SRC_NEURALNET_IMAGEARR_H_

#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/Image.h"
#include "Kernel/common/src/NeuralNet/ImageArrBase.h"

class vin_Int8ImageArr;

// An owning array of float network images: the weight kernels of a layer
// (collection rule and stored form in ImageArrBase.h).
class vin_ImageArr
    : public vin_TmplImageArr<vin_ImageArr, vin_Image, vin_IMAGE_ARR_ID> {
 public:
  vin_ImageArr() {}
  vin_ImageArr(const vin_ImageArr& arrA)
      : ert_RefCounter(), vin_TmplImageArr() {
    operator=(arrA);
  }
  explicit vin_ImageArr(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_ImageArr() override {}

  virtual vin_ImageArr& operator=(const vin_ImageArr& arrA);
  using vin_TmplImageArr::operator=;

  // 0 for an empty array; else the least (largest) value of the images.
  float min() const;
  float max() const;
  bool hasNan() const;
  // Element i becomes image i converted with vin_Int8Image::create(image)
  // (each with its own exponent).
  void convertTo(vin_Int8ImageArr& outA) const;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_IMAGEARR_H_
