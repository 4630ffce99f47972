#ifndef KERNEL_COMMON_SRC_NEURALNET_IMAGEARRBASE_H_
#define KERNEL_COMMON_SRC_NEURALNET_IMAGEARRBASE_H_

#include <vector>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

// Element i of a collection (null for an empty entry of an object list or
// array).
const ebs_Object* vin_collectionElement(const ebs_ObjectCollection& collectionA,
                                        int32 indexA);

// What the float and the 8-bit image arrays share: an owning array of E.
// Assigning an object collection (list or array) assigns element i from the
// collection's object i through E's converting assignment (an empty entry
// leaves element i empty; a refused object changes nothing). Any two arrays
// of the class compare equal (a class test).
//
// Stored form, short version header 1.00: text "{", each element in its full
// object form and a line break, "}"; binary the element count (int64) and
// the elements. The text reader collects the object references up to "}"
// into a list and assigns it; the binary reader gathers the elements aside
// (a stored count is never trusted with one allocation) and takes them only
// once all are read.
template <class Self, class E, uint32 IdA>
class vin_TmplImageArr : public ebs_Stored<Self, IdA>, public ert_TmplArr<E> {
 public:
  using ert_TmplArr<E>::size;
  using ebs_Stored<Self, IdA>::operator=;

  ebs_Object& operator=(const ebs_Object& objectA) override {
    if (const Self* other = this->template as<Self>(objectA, IdA)) {
      return this->self() = *other;
    }
    auto* collection = objectA.is(ebs_OBJECT_COLLECTION_ID)
                           ? dynamic_cast<const ebs_ObjectCollection*>(&objectA)
                           : nullptr;
    if (collection == nullptr) this->cannotConvert(objectA);
    std::vector<E> elements(collection->size());
    for (int32 i = 0; i < collection->size(); ++i) {
      if (const ebs_Object* element = vin_collectionElement(*collection, i)) {
        elements[i] = *element;
      }
    }
    take(elements);
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(IdA);
  }
  using ebs_Object::operator!=;
  void free() override { this->deletePtrs(); }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    ebs_version(outA, this->pid(), 100, true);
    if (!outA.text()) {
      outA.write(int64(this->sizeE));
      for (int32 i = 0; i < this->sizeE; ++i) this->arrPtrE[i].write(outA);
      return outA;
    }
    esm_beginKeyedBlock(outA);
    for (int32 i = 0; i < this->sizeE; ++i) {
      this->arrPtrE[i].write(outA);
      esm_endl(outA);
    }
    esm_endKeyedBlock(outA);
    return outA;
  }

  esm_InStream& readData(esm_InStream& inA) {
    const char* name = this->pid().nameE;
    ebs_version(inA, this->pid(), 100, true);
    if (inA.text()) {
      inA.check("{");
      ebs_ObjectList list;
      while (!inA.take("}")) {
        if (inA._eof()) {
          inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): '}' expected",
                         name);
        }
        list.add().read(inA);
      }
      operator=(static_cast<const ebs_Object&>(list));
      return inA;
    }
    int64 count = 0;
    inA.read(count);
    if (count < 0 || count > 0x7fffffff) {
      inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): element count "
                     "%lli outside [0, 2147483647]",
                     name, static_cast<long long>(count));
    }
    std::vector<E> elements;
    for (int64 i = 0; i < count; ++i) {
      if (inA._eof()) {
        inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): stored data "
                       "ends before element %lli of %lli",
                       name, static_cast<long long>(i + 1),
                       static_cast<long long>(count));
      }
      elements.emplace_back();
      elements.back().read(inA);
    }
    take(elements);
    return inA;
  }

 protected:
  void take(const std::vector<E>& elementsA) {
    size(static_cast<int32>(elementsA.size()), false);
    for (int32 i = 0; i < this->sizeE; ++i) this->arrPtrE[i] = elementsA[i];
  }
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_IMAGEARRBASE_H_
