#include "Kernel/common/src/Tensor/Map.h"

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const ebs_ClassId& row(uint32 idA) { return ets_classIdArrG[idA & 0xfff]; }

// The interfaces' converting assignment: the typed assignment for the class
// or a descendant, else the class's error.
template <class I>
ebs_Object& assignInterface(I& targetA, const ebs_Object& objectA, uint32 idA,
                            const char* formatA) {
  const I* other = objectA.is(idA) ? dynamic_cast<const I*>(&objectA) : nullptr;
  if (other == nullptr) {
    throw ert_Error(formatA, objectA.pid().nameE, row(idA).nameE);
  }
  targetA = *other;
  return targetA;
}

// The collection a map array refers to, checked to hold maps of kind M
// only; null for an empty reference.
template <class M>
const ebs_ObjectCollection* mapCollection(const ebs_ObjectRef& refA,
                                          uint32 mapIdA, const char* ownerA) {
  if (refA.empty()) return nullptr;
  const ebs_ObjectCollection* collection =
      refA.get()->is(ebs_OBJECT_COLLECTION_ID)
          ? dynamic_cast<const ebs_ObjectCollection*>(refA.get())
          : nullptr;
  if (collection == nullptr) {
    throw ert_Error("%s: the referenced object of class '%s' is no object "
                    "collection",
                    ownerA, refA.get()->pid().nameE);
  }
  for (int32 i = 0; i < collection->size(); ++i) {
    const ebs_Object& element = collection->object(i);
    if (!element.is(mapIdA) || dynamic_cast<const M*>(&element) == nullptr) {
      throw ert_Error("%s: element %i of class '%s' is no '%s'", ownerA, i,
                      element.pid().nameE, row(mapIdA).nameE);
    }
  }
  return collection;
}

}  // namespace

#define ETS_INTERFACE(ClassA, IdA, FormatA)                                  \
  ebs_Object& ClassA::operator=(const ebs_Object& objectA) {                \
    return assignInterface<ClassA>(*this, objectA, IdA, FormatA);           \
  }                                                                         \
  const ebs_ClassId& ClassA::pid() const { return row(IdA); }
#define ETS_EQUAL_BY_KIND(ClassA, IdA)                                       \
  bool ClassA::operator==(const ebs_Object& objectA) const {                \
    return objectA.is(IdA);                                                 \
  }
#define ETS_EQUAL_BY_CLASS(ClassA)                                           \
  bool ClassA::operator==(const ebs_Object& objectA) const {                \
    return objectA.pid().idE == pid().idE;                                  \
  }

ETS_INTERFACE(ets_VectorMap, ets_VECTOR_MAP_ID,
              "ebs_Object& ets_VectorMap::operator=( const ebs_Object& objectA "
              ") : cannot convert class '%s&' into '%s&'")
ETS_EQUAL_BY_KIND(ets_VectorMap, ets_VECTOR_MAP_ID)
ETS_INTERFACE(ets_VectorMap2D, ets_VECTOR_MAP2D_ID,
              "ebs_Object& ets_VectorMap2D::operator=( const ebs_Object& "
              "objectA ): cannot convert class '%s&' into '%s&'")
ETS_EQUAL_BY_CLASS(ets_VectorMap2D)
ETS_EQUAL_BY_CLASS(ets_VectorMap3D)
ETS_INTERFACE(ets_ScalarMap, ets_SCALAR_MAP_ID,
              "ebs_Object& ets_ScalarMap::operator=( const ebs_Object& objectA "
              ") : cannot convert class '%s&' into '%s&'")
ETS_EQUAL_BY_KIND(ets_ScalarMap, ets_SCALAR_MAP_ID)
ETS_INTERFACE(ets_ScalarOperator, ets_SCALAR_OPERATOR_ID,
              "ebs_Object& ets_ScalarOperator::operator=( const ebs_Object& "
              "objectA ) : cannot convert class '%s&' into '%s&'")
ETS_EQUAL_BY_KIND(ets_ScalarOperator, ets_SCALAR_OPERATOR_ID)
ETS_INTERFACE(ets_FlagOperator, ets_FLAG_OPERATOR_ID,
              "ebs_Object& ets_FlagOperator::operator=( const ebs_Object& "
              "objectA ) : cannot convert class '%s&' into '%s&'")
ETS_EQUAL_BY_KIND(ets_FlagOperator, ets_FLAG_OPERATOR_ID)
ETS_INTERFACE(ets_ScalarRelation, ets_SCALAR_RELATION_ID,
              "ebs_Object& ets_ScalarRelation::operator=( const ebs_Object& "
              "objectA ) : cannot convert class '%s&' into '%s&'")
ETS_EQUAL_BY_KIND(ets_ScalarRelation, ets_SCALAR_RELATION_ID)
ETS_INTERFACE(ets_VectorRelation, ets_VECTOR_RELATION_ID,
              "ebs_Object& ets_VectorRelation::operator=( const ebs_Object& "
              "objectA ) : cannot convert class '%s&' into '%s&'")
ETS_EQUAL_BY_KIND(ets_VectorRelation, ets_VECTOR_RELATION_ID)

ebs_Object& ets_VectorMap3D::operator=(const ebs_Object& objectA) {
  if (!objectA.is(ets_VECTOR_MAP3D_ID)) {
    throw ert_Error(
        "ebs_Object& ets_VectorMap3D::operator=( const ebs_Object& objectA ): "
        "cannot convert class '%s&' into '%s&'",
        objectA.pid().nameE, row(ets_VECTOR_MAP3D_ID).nameE);
  }
  return *this;
}

const ebs_ClassId& ets_VectorMap3D::pid() const { return row(ets_VECTOR_MAP3D_ID); }

ets_FloatVec ets_VectorMap::map(const ets_FloatVec& inA) const {
  ets_FloatVec result;
  map(inA, result);
  return result;
}

ets_FloatVec ets_VectorMap::operator()(const ets_FloatVec& inA) const {
  ets_FloatVec result;
  map(inA, result);
  return result;
}

ets_Float2DVec ets_VectorMap2D::map(const ets_Float2DVec& inA) const {
  ets_Float2DVec result;
  map(inA, result);
  return result;
}

ets_Float2DVec ets_VectorMap2D::operator()(const ets_Float2DVec& inA) const {
  ets_Float2DVec result;
  map(inA, result);
  return result;
}

ets_Float3DVec ets_VectorMap3D::map(const ets_Float3DVec& inA) const {
  ets_Float3DVec result;
  map(inA, result);
  return result;
}

// ---- map arrays

namespace {

template <class Arr, class Map>
ebs_Object& assignMapArr(Arr& targetA, const ebs_Object& objectA, uint32 ownIdA,
                         const char* formatA) {
  if (const Arr* other =
          objectA.is(ownIdA) ? dynamic_cast<const Arr*>(&objectA) : nullptr) {
    targetA = *other;
    return targetA;
  }
  if (objectA.is(ebs_OBJECT_COLLECTION_ID)) {
    targetA.mapArrRefE = objectA;
    return targetA;
  }
  throw ert_Error(formatA, objectA.pid().nameE, row(ownIdA).nameE);
}

// Reads the stored reference after the version header; a reference to
// anything but a collection of Map is a parse error of inA.
template <class Map>
ebs_ObjectRef readMapArrRef(esm_InStream& inA, uint32 mapIdA,
                            const char* signatureA) {
  if (inA.text()) inA.check("map arr ref =");
  ebs_ObjectRef ref;
  ref.read(inA);
  try {
    mapCollection<Map>(ref, mapIdA, signatureA);
  } catch (const ert_Error& errorA) {
    inA.parseError("%s", errorA.text());
  }
  return ref;
}

void writeMapArr(esm_OutStream& outA, const ebs_Object& arrA,
                 const ebs_ObjectRef& refA) {
  arrA.ebs_Object::write(outA);
  ebs_version(outA, arrA.pid(), 100, true);
  if (outA.text()) {
    outA.write("map arr ref = ");
    refA.write(outA);
    outA.write('\n');
  } else {
    refA.write(outA);
  }
}

}  // namespace

ets_VectorMapArr& ets_VectorMapArr::operator=(const ets_VectorMapArr& arrA) {
  if (this != &arrA) mapArrRefE = arrA.mapArrRefE;
  return *this;
}

ebs_Object& ets_VectorMapArr::operator=(const ebs_Object& objectA) {
  return assignMapArr<ets_VectorMapArr, ets_VectorMap>(
      *this, objectA, ets_VECTOR_MAP_ARR_ID,
      "ebs_Object& ets_VectorMapArr::operator=( const ebs_Object& objectA ) : "
      "cannot convert class '%s&' into '%s&'");
}

const ebs_ClassId& ets_VectorMapArr::pid() const {
  return row(ets_VECTOR_MAP_ARR_ID);
}

esm_OutStream& ets_VectorMapArr::write(esm_OutStream& outA) const {
  writeMapArr(outA, *this, mapArrRefE);
  return outA;
}

esm_InStream& ets_VectorMapArr::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_version(inA, pid(), 100, true);
  mapArrRefE = readMapArrRef<ets_VectorMap>(
      inA, ets_VECTOR_MAP_ID,
      "esm_InStream& ets_VectorMapArr::read( esm_InStream& inA )");
  return inA;
}

void ets_VectorMapArr::collectivate() {
  if (!mapArrRefE.empty()) mapArrRefE.get()->collectivate();
}

void ets_VectorMapArr::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const ebs_ObjectCollection* maps = mapCollection<ets_VectorMap>(
      mapArrRefE, ets_VECTOR_MAP_ID,
      "void ets_VectorMapArr::map( const ets_FloatVec& inA, ets_FloatVec& outA "
      ") const");
  outA = inA;
  int32 n = maps == nullptr ? 0 : maps->size();
  for (int32 i = 0; i < n; ++i) {
    const ets_VectorMap& m = dynamic_cast<const ets_VectorMap&>(maps->object(i));
    ets_FloatVec next = m.map(outA);
    outA = next;
  }
}

ets_VectorMap2DArr& ets_VectorMap2DArr::operator=(const ets_VectorMap2DArr& arrA) {
  if (this != &arrA) mapArrRefE = arrA.mapArrRefE;
  return *this;
}

ebs_Object& ets_VectorMap2DArr::operator=(const ebs_Object& objectA) {
  return assignMapArr<ets_VectorMap2DArr, ets_VectorMap2D>(
      *this, objectA, ets_VECTOR_MAP2D_ARR_ID,
      "ebs_Object& ets_VectorMap2DArr::operator=( const ebs_Object& objectA ) : "
      "cannot convert class '%s&' into '%s&'");
}

const ebs_ClassId& ets_VectorMap2DArr::pid() const {
  return row(ets_VECTOR_MAP2D_ARR_ID);
}

esm_OutStream& ets_VectorMap2DArr::write(esm_OutStream& outA) const {
  writeMapArr(outA, *this, mapArrRefE);
  return outA;
}

esm_InStream& ets_VectorMap2DArr::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_version(inA, pid(), 100, true);
  mapArrRefE = readMapArrRef<ets_VectorMap2D>(
      inA, ets_VECTOR_MAP2D_ID,
      "esm_InStream& ets_VectorMap2DArr::read( esm_InStream& inA )");
  return inA;
}

void ets_VectorMap2DArr::collectivate() {
  if (!mapArrRefE.empty()) mapArrRefE.get()->collectivate();
}

ets_Float2DVec ets_VectorMap2DArr::map(const ets_Float2DVec& inA) const {
  ets_Float2DVec result;
  map(inA, result);
  return result;
}

void ets_VectorMap2DArr::map(const ets_Float2DVec& inA,
                             ets_Float2DVec& outA) const {
  const ebs_ObjectCollection* maps = mapCollection<ets_VectorMap2D>(
      mapArrRefE, ets_VECTOR_MAP2D_ID,
      "void ets_VectorMap2DArr::map( const ets_Float2DVec& inA, "
      "ets_Float2DVec& outA ) const");
  outA = inA;
  int32 n = maps == nullptr ? 0 : maps->size();
  for (int32 i = 0; i < n; ++i) {
    const ets_VectorMap2D& m =
        dynamic_cast<const ets_VectorMap2D&>(maps->object(i));
    outA = m.map(outA);
  }
}

// ---- ets_Normalizer

ebs_Object& ets_Normalizer::operator=(const ebs_Object& objectA) {
  if (!objectA.is(ets_NORMALIZER_ID)) {
    throwCannotConvert(
        "ebs_Object& ets_Normalizer::operator=( const ebs_Object& objectA ) : "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  return *this;
}

const ebs_ClassId& ets_Normalizer::pid() const { return row(ets_NORMALIZER_ID); }

esm_OutStream& ets_Normalizer::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), 100, true);
  return outA;
}

esm_InStream& ets_Normalizer::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_version(inA, pid(), 100, true);
  return inA;
}

void ets_Normalizer::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  outA = inA;
  outA.normalize();
}
