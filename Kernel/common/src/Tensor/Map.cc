/*
 * Gives the abstract map, operator and relation classes their converting assignment, class ids and
 * equality, and builds the by-value calls on one virtual map(). Map arrays run the maps of a
 * referenced collection in a chain, each output being the next input. Assignment takes a
 * collection without looking at its elements, so these are checked when a stored array is read and
 * again before each mapping. The normalizer at the end is a concrete map without state.
 */
#include "Kernel/common/src/Tensor/Map.h"

#include <string>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// The low 12 bits of a class id are its row in the table: 4138 & 0xfff = 42.
const ebs_ClassId& row(uint32 idA) { return ets_classIdArrG[idA & 0xfff]; }

// The interfaces' converting assignment: the typed assignment for the class
// or a descendant, else the class's error.
template <class I>
ebs_Object& assignInterface(I& targetA, const ebs_Object& objectA, uint32 idA,
                            const char* formatA) {
  // The registered class and the C++ type must both fit; an object passing only one of the two
  // tests is refused.
  const I* other = objectA.is(idA) ? dynamic_cast<const I*>(&objectA) : nullptr;
  if (other == nullptr) {
    throw ert_Error(formatA, objectA.pid().nameE, row(idA).nameE);
  }
  // Selects the overload for const I&. The ebs_Object overload is the one that led here, and
  // choosing it again would recurse without end.
  targetA = *other;
  return targetA;
}

// The collection a map array refers to, checked to hold maps of kind M
// only; null for an empty reference.
template <class M>
const ebs_ObjectCollection* mapCollection(const ebs_ObjectRef& refA,
                                          uint32 mapIdA, const char* ownerA) {
  // Empty is a valid state and not an error; callers have to test for null.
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
  // The whole collection is walked before it is handed out, so a wrong last element stops a chain
  // before its first map runs.
  for (int32 i = 0; i < collection->size(); ++i) {
    // A stored collection may hold empty slots; the maps are used unchecked
    // afterwards, so an empty one is refused here like any other non-map.
    if (collection->objectPtr(i).isNull()) {
      throw ert_Error("%s: element %i is empty, no '%s'", ownerA, i,
                      row(mapIdA).nameE);
    }
    const ebs_Object& element = collection->object(i);
    if (!element.is(mapIdA) || dynamic_cast<const M*>(&element) == nullptr) {
      throw ert_Error("%s: element %i of class '%s' is no '%s'", ownerA, i,
                      element.pid().nameE, row(mapIdA).nameE);
    }
  }
  return collection;
}

}  // namespace

// FormatA needs two %s: the class of the source object comes first, the target class second.
#define ETS_INTERFACE(ClassA, IdA, FormatA)                                  \
  ebs_Object& ClassA::operator=(const ebs_Object& objectA) {                \
    return assignInterface<ClassA>(*this, objectA, IdA, FormatA);           \
  }                                                                         \
  const ebs_ClassId& ClassA::pid() const { return row(IdA); }
// Objects of the kind are equal whatever they compute: an add-one map equals a doubling map.
#define ETS_EQUAL_BY_KIND(ClassA, IdA)                                       \
  bool ClassA::operator==(const ebs_Object& objectA) const {                \
    return objectA.is(IdA);                                                 \
  }
// pid() is virtual on both sides, so the most derived classes are compared and a descendant
// differs from its base.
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
  // The class test is the whole assignment: the interface has no fields, and its typed operator=
  // copies nothing either.
  if (!objectA.is(ets_VECTOR_MAP3D_ID)) {
    throw ert_Error(
        "ebs_Object& ets_VectorMap3D::operator=( const ebs_Object& objectA ): "
        "cannot convert class '%s&' into '%s&'",
        objectA.pid().nameE, row(ets_VECTOR_MAP3D_ID).nameE);
  }
  return *this;
}

const ebs_ClassId& ets_VectorMap3D::pid() const { return row(ets_VECTOR_MAP3D_ID); }

// The by-value forms run the pure virtual two-argument map(), so a concrete map has to define just
// that one. Declaring it hides this overload in the derived class, which therefore needs a using
// declaration to keep it callable.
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

template <class Self, uint32 IdA, class MapI, uint32 MapIdA>
ebs_Object& ets_MapArr<Self, IdA, MapI, MapIdA>::operator=(
    const ebs_Object& objectA) {
  // Tried before the collection case. self() has the type Self, so the assignment inside selects
  // the one for Self and does not come back here.
  if (const Self* other = this->template as<Self>(objectA, IdA)) {
    return this->self() = *other;
  }
  if (objectA.is(ebs_OBJECT_COLLECTION_ID)) {
    // The elements are not looked at here. A collection holding something other than maps is
    // accepted and then refused by maps() at the first mapping.
    mapArrRefE = objectA;
    return *this;
  }
  this->cannotConvert(objectA);
}

template <class Self, uint32 IdA, class MapI, uint32 MapIdA>
esm_OutStream& ets_MapArr<Self, IdA, MapI, MapIdA>::writeData(
    esm_OutStream& outA) const {
  // The version goes ahead of the reference in both forms and readData() takes them in the same
  // order; 100 appears in text as 1.00.
  ebs_version(outA, this->pid(), 100, true);
  if (outA.text()) {
    outA.write("map arr ref = ");
    mapArrRefE.write(outA);
    outA.write('\n');
  } else {
    mapArrRefE.write(outA);
  }
  return outA;
}

// A reference to anything but a collection of maps of the array's kind is a
// parse error of inA.
template <class Self, uint32 IdA, class MapI, uint32 MapIdA>
esm_InStream& ets_MapArr<Self, IdA, MapI, MapIdA>::readData(esm_InStream& inA) {
  ebs_version(inA, this->pid(), 100, true);
  if (inA.text()) inA.check("map arr ref =");
  // Read into a local that replaces mapArrRefE only after the check, so refused input leaves the
  // old reference in place.
  ebs_ObjectRef ref;
  ref.read(inA);
  try {
    mapCollection<MapI>(ref, MapIdA,
                        (std::string("esm_InStream& ") + ebs_classOf<IdA>().nameE +
                         "::read( esm_InStream& inA )")
                            .c_str());
  } catch (const ert_Error& errorA) {
    // The message goes through %s because it is finished text; a percent sign in it must not be
    // taken as a format.
    inA.parseError("%s", errorA.text());
  }
  mapArrRefE = ref;
  return inA;
}

template <class Self, uint32 IdA, class MapI, uint32 MapIdA>
void ets_MapArr<Self, IdA, MapI, MapIdA>::collectivate() {
  // An empty reference has no object to pass the call on to.
  if (!mapArrRefE.empty()) mapArrRefE.get()->collectivate();
}

template <class Self, uint32 IdA, class MapI, uint32 MapIdA>
const ebs_ObjectCollection* ets_MapArr<Self, IdA, MapI, MapIdA>::maps(
    const char* ownerA) const {
  return mapCollection<MapI>(mapArrRefE, MapIdA, ownerA);
}

// The member templates are defined in this source and not in the header, so a further kind of map
// array needs its own instantiation here or it fails to link.
template class ets_MapArr<ets_VectorMapArr, ets_VECTOR_MAP_ARR_ID,
                          ets_VectorMap, ets_VECTOR_MAP_ID>;
template class ets_MapArr<ets_VectorMap2DArr, ets_VECTOR_MAP2D_ARR_ID,
                          ets_VectorMap2D, ets_VECTOR_MAP2D_ID>;

void ets_VectorMapArr::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  // Runs before outA is written, so a refused collection leaves the caller's output as it was.
  const ebs_ObjectCollection* maps = this->maps(
      "void ets_VectorMapArr::map( const ets_FloatVec& inA, ets_FloatVec& outA "
      ") const");
  outA = inA;
  // Without a collection the loop does not run and outA stays a copy of inA, the identity.
  int32 n = maps == nullptr ? 0 : maps->size();
  for (int32 i = 0; i < n; ++i) {
    const ets_VectorMap& m = dynamic_cast<const ets_VectorMap&>(maps->object(i));
    // Each map gets the previous result: (1, 2) through add-one and then double is (2, 3), then
    // (4, 6).
    ets_FloatVec next = m.map(outA);
    outA = next;
  }
}

ets_Float2DVec ets_VectorMap2DArr::map(const ets_Float2DVec& inA) const {
  ets_Float2DVec result;
  map(inA, result);
  return result;
}

void ets_VectorMap2DArr::map(const ets_Float2DVec& inA,
                             ets_Float2DVec& outA) const {
  const ebs_ObjectCollection* maps = this->maps(
      "void ets_VectorMap2DArr::map( const ets_Float2DVec& inA, "
      "ets_Float2DVec& outA ) const");
  outA = inA;
  int32 n = maps == nullptr ? 0 : maps->size();
  for (int32 i = 0; i < n; ++i) {
    const ets_VectorMap2D& m =
        dynamic_cast<const ets_VectorMap2D&>(maps->object(i));
    // The by-value form returns a separate vector, so m does not write into the one it is reading.
    outA = m.map(outA);
  }
}

// ---- ets_Normalizer

ebs_Object& ets_Normalizer::operator=(const ebs_Object& objectA) {
  // There is no state to copy, so accepting the class completes the assignment.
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
  // The class header has to come before the version, the order in which read() expects them.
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
  // Copied first and then scaled in place: (3, 4) has length 5 and becomes (0.6, 0.8).
  outA = inA;
  outA.normalize();
}
