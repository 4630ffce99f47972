/*
 * Both by-value forms end in the derived class's map(image, vec), which fills a local vector.
 */
#include "Kernel/common/src/Image/ImageVecMap.h"

ets_FloatVec eim_ImageVecMap::map(const eim_Image& imageA) const {
  ets_FloatVec vec;
  map(imageA, vec);
  return vec;
}

ets_FloatVec eim_ImageVecMap::operator()(const eim_Image& imageA) const {
  return map(imageA);
}
