#ifndef KERNEL_COMMON_SRC_NEURALNET_INT8IMAGEARR_H_
#define KERNEL_COMMON_SRC_NEURALNET_INT8IMAGEARR_H_

#include "Kernel/common/src/NeuralNet/ImageArrBase.h"
#include "Kernel/common/src/NeuralNet/Int8Image.h"

// An owning array of 8-bit network images (collection rule and stored form
// in ImageArrBase.h: int8 images are copied, float images converted).
class vin_Int8ImageArr
    : public vin_TmplImageArr<vin_Int8ImageArr, vin_Int8Image, vin_INT8_IMAGE_ARR_ID> {
 public:
  vin_Int8ImageArr() {}
  vin_Int8ImageArr(const vin_Int8ImageArr& arrA)
      : ert_RefCounter(), vin_TmplImageArr() {
    operator=(arrA);
  }
  explicit vin_Int8ImageArr(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_Int8ImageArr() override {}

  virtual vin_Int8ImageArr& operator=(const vin_Int8ImageArr& arrA) {
    if (&arrA != this) ert_TmplArr<vin_Int8Image>::operator=(arrA);
    return *this;
  }
  using vin_TmplImageArr::operator=;

  // 0 for an empty array; else the least (largest) raw value of the
  // elements (exponents not applied).
  float min() const;
  float max() const;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_INT8IMAGEARR_H_
