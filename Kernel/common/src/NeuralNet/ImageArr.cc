#include "Kernel/common/src/NeuralNet/ImageArr.h"

#include <vector>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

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

ebs_Object& vin_ImageArr::operator=(const ebs_Object& objectA) {
  if (const vin_ImageArr* other = as<vin_ImageArr>(objectA, vin_IMAGE_ARR_ID)) {
    return operator=(*other);
  }
  if (auto* collection = objectA.is(ebs_OBJECT_COLLECTION_ID)
                             ? dynamic_cast<const ebs_ObjectCollection*>(&objectA)
                             : nullptr) {
    // Converted aside first: a refused element changes nothing.
    std::vector<vin_Image> images(collection->size());
    for (int32 i = 0; i < collection->size(); ++i) {
      if (const ebs_Object* element = vin_collectionElement(*collection, i)) {
        images[i] = *element;
      }
    }
    size(static_cast<int32>(images.size()), false);
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = images[i];
    return *this;
  }
  cannotConvert(objectA);
}

float vin_ImageArr::min() const {
  if (sizeE == 0) return 0;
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

esm_OutStream& vin_ImageArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  if (!outA.text()) {
    outA.write(int64(sizeE));
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].write(outA);
    return outA;
  }
  esm_beginKeyedBlock(outA);
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i].write(outA);
    esm_endl(outA);
  }
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_ImageArr::readData(esm_InStream& inA) {
  const char* const signature =
      "esm_InStream& vin_ImageArr::read( esm_InStream& inA )";
  ebs_version(inA, pid(), 100, true);
  if (inA.text()) {
    inA.check("{");
    ebs_ObjectList list;
    while (!inA.take("}")) {
      if (inA._eof()) inA.parseError("%s: '}' expected", signature);
      list.add().read(inA);
    }
    operator=(static_cast<const ebs_Object&>(list));
    return inA;
  }
  int64 count = 0;
  inA.read(count);
  if (count < 0 || count > 0x7fffffff) {
    inA.parseError("%s: image count %lli outside [0, 2147483647]", signature,
                   static_cast<long long>(count));
  }
  std::vector<vin_Image> images;
  for (int64 i = 0; i < count; ++i) {
    if (inA._eof()) {
      inA.parseError("%s: stored data ends before image %lli of %lli", signature,
                     static_cast<long long>(i + 1), static_cast<long long>(count));
    }
    images.emplace_back();
    images.back().read(inA);
  }
  size(static_cast<int32>(images.size()), false);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = images[i];
  return inA;
}
