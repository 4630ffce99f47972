/*
 * Supplies the element lookup that the shared array template uses when assigning from a
 * collection, and the float array's operations, which delegate to each image in turn.
 */
#include "Kernel/common/src/NeuralNet/ImageArr.h"

#include <algorithm>

#include "Kernel/common/src/NeuralNet/Int8ImageArr.h"

// Lists and arrays hold entries that may be empty, so these are tested and reported as null; other
// collections return a reference, whose address is passed on.
const ebs_Object* vin_collectionElement(const ebs_ObjectCollection& collectionA,
                                        int32 indexA) {
  if (auto* list = dynamic_cast<const ebs_ObjectList*>(&collectionA)) {
    return (*list)[indexA].empty() ? nullptr : (*list)[indexA].get();
  }
  if (auto* arr = dynamic_cast<const ebs_ObjectArr*>(&collectionA)) {
    return arr->arrPtrE[indexA].empty() ? nullptr : arr->arrPtrE[indexA].get();
  }
  return &collectionA.object(indexA);
}

vin_ImageArr& vin_ImageArr::operator=(const vin_ImageArr& arrA) {
  if (&arrA == this) return *this;
  ert_TmplArr<vin_Image>::operator=(arrA);
  return *this;
}

float vin_ImageArr::min() const {
  if (sizeE == 0) return 0;
  // Starting from image 0 rather than from 0 matters: minima 3 and 5 must give 3.
  float result = arrPtrE[0].min();
  for (int32 i = 1; i < sizeE; ++i) result = std::min(result, arrPtrE[i].min());
  return result;
}

float vin_ImageArr::max() const {
  if (sizeE == 0) return 0;
  float result = arrPtrE[0].max();
  for (int32 i = 1; i < sizeE; ++i) result = std::max(result, arrPtrE[i].max());
  return result;
}

bool vin_ImageArr::hasNan() const {
  for (int32 i = 0; i < sizeE; ++i) {
    if (arrPtrE[i].hasNan()) return true;
  }
  return false;
}

void vin_ImageArr::convertTo(vin_Int8ImageArr& outA) const {
  // Sized first, so that every image has a target element at its own index.
  outA.size(sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) outA.arrPtrE[i].create(arrPtrE[i]);
}
