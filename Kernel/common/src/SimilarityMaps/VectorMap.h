#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_VECTORMAP_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_VECTORMAP_H_

#include <string>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/SimilarityMaps/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/processing_modules/CnvFields.h"

// The frame every vector map of this module shares: Self is the class, IdA
// its row. It gives the stored class header and the converting assignment
// (ebs_Stored), the vector-map assignment routed to the converting one, and
// equality of class only. Self writes a short version header and its fields
// in writeData / readData (labels padded when written, checked bare when
// read; epi_cnv::put / get), and supplies its typed assignment, which copies
// the stored fields and never the work buffers.
template <class Self, uint32 IdA>
class vfs_VectorMap : public ebs_Stored<Self, IdA, ets_VectorMap> {
 public:
  using ebs_Stored<Self, IdA, ets_VectorMap>::operator=;
  using ets_VectorMap::map;

  ets_VectorMap& operator=(const ets_VectorMap& mapA) override {
    this->operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return ebs_Object::operator==(objectA);
  }

 protected:
  // For maps that read their input after they began to write the output:
  // when outA is inA, maps into a vector of its own, copies the result over
  // and says so.
  bool mappedInPlace(const ets_FloatVec& inA, ets_FloatVec& outA) const {
    if (&outA != &inA) return false;
    ets_FloatVec result;
    this->map(inA, result);
    outA = result;
    return true;
  }
};

namespace vfs_mapping {

// A field's label without its padding and equals sign ("map 1").
inline std::string fieldName(const char* labelA) {
  std::string name = epi_cnv::bareLabel(labelA);
  if (name.size() >= 2 && name.compare(name.size() - 2, 2, " =") == 0) {
    name.resize(name.size() - 2);
  }
  return name;
}

// The object a reference holds as a U when it is registered as idA (or
// derives from it); null for an empty reference or another class.
template <class U>
const U* held(const ebs_ObjectRef& refA, uint32 idA) {
  const ebs_Object* object = refA.get();
  if (object == nullptr || !object->is(idA)) return nullptr;
  return dynamic_cast<const U*>(object);
}

// Reads a reference field that must be empty or hold an object registered
// as IdA; anything else is a parse error of inA naming the field, and refA
// keeps what it held.
template <uint32 IdA>
void readRef(esm_InStream& inA, const char* labelA, ebs_ObjectRef& refA) {
  ebs_ObjectRef ref;
  epi_cnv::get(inA, labelA, ref);
  if (!ref.empty() && !ref.get()->is(IdA)) {
    inA.parseError("'%s' holds a '%s', not a '%s'",
                   fieldName(labelA).c_str(), ref.get()->pid().nameE,
                   ebs_classOf<IdA>().nameE);
  }
  refA.swap(ref);
}

// Reads an object-array field whose elements must all hold objects
// registered as IdA; an empty element or one of another class is a parse
// error of inA naming the field, and arrA keeps what it held.
template <uint32 IdA>
void readArr(esm_InStream& inA, const char* labelA, ebs_ObjectArr& arrA) {
  ebs_ObjectArr arr;
  epi_cnv::get(inA, labelA, arr);
  for (int32 i = 0; i < arr.size(); ++i) {
    const ebs_Object* element = arr[i].get();
    if (element == nullptr || !element->is(IdA)) {
      inA.parseError("element %i of '%s' holds %s%s%s, not a '%s'", i,
                     fieldName(labelA).c_str(), element == nullptr ? "nothing" : "a '",
                     element == nullptr ? "" : element->pid().nameE,
                     element == nullptr ? "" : "'", ebs_classOf<IdA>().nameE);
    }
  }
  arrA.reference(arr);
}

// Element iA of arrA as a U registered as IdA; an empty element or one of
// another class throws ert_Error with signatureA in front.
template <class U, uint32 IdA>
const U& element(const ebs_ObjectArr& arrA, int32 iA, const char* signatureA) {
  const ebs_Object* object = arrA[iA].get();
  const U* value = object != nullptr && object->is(IdA)
                       ? dynamic_cast<const U*>(object)
                       : nullptr;
  if (value == nullptr) {
    throw ert_Error("%s:\nelement %i holds %s, not a '%s'", signatureA, iA,
                    object == nullptr ? "nothing" : object->pid().nameE,
                    ebs_classOf<IdA>().nameE);
  }
  return *value;
}

// Maps sizeA elements of inA from offsA (a window on them, not a copy) by
// mapA into workA and appends the result to outA at posA, which then moves
// past it. The caller has checked that the window lies inside inA.
void mapWindow(const ets_VectorMap& mapA, const ets_FloatVec& inA, int32 offsA,
               int32 sizeA, ets_FloatVec& workA, ets_FloatVec& outA,
               int32& posA);

}  // namespace vfs_mapping

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_VECTORMAP_H_
