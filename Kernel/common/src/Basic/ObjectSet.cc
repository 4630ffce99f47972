/*
 * Keeps kernel objects under int32 ids in two parallel sequences: the ascending array idArrE and
 * the inherited list of references, where position i of one belongs to position i of the other. A
 * lookup by id finds the position by binary search in idArrE and then takes the list element
 * there. Insertions go through addId, and removal and reading likewise change both sequences,
 * since lookups fail once order or lengths differ. An element may be empty, so code that touches
 * its object tests for that first. ebs_ObjectSetPtr at the end holds such a set by pointer.
 */
#include "Kernel/common/src/Basic/ObjectSet.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"

namespace {

const ebs_ObjectSet* asSet(const ebs_Object& objectA) {
  return objectA.is(ebs_OBJECT_SET_ID) ? dynamic_cast<const ebs_ObjectSet*>(&objectA)
                                       : nullptr;
}

}  // namespace

ebs_ObjectSet& ebs_ObjectSet::operator=(const ebs_ObjectSet& setA) {
  if (this == &setA) return *this;
  List::operator=(setA);
  idArrE = setA.idArrE;
  return *this;
}

ebs_Object& ebs_ObjectSet::operator=(const ebs_Object& objectA) {
  const ebs_ObjectSet* other = asSet(objectA);
  if (other == nullptr) {
    throwCannotConvert(
        "ebs_Object& ebs_ObjectSet::operator=( const ebs_Object& objectA ): "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  return operator=(*other);
}

// Clones element by element. The self test comes before List::free because freeing would otherwise
// destroy the source. An empty source element still gets its place in the list, which keeps
// positions in line with the ids.
void ebs_ObjectSet::copy(const ebs_Object& objectA) {
  const ebs_ObjectSet* other = asSet(objectA);
  if (other == nullptr) {
    throwCannotConvert(
        "ebs_Object& ebs_ObjectSet::copy( const ebs_Object& objectA ): cannot "
        "convert class '%s&' into '%s&'",
        objectA);
  }
  if (other == this) return;
  List::free();
  for (int32 i = 0; i < other->size(); ++i) {
    ebs_ObjectRef& element = List::add().valueE;
    const ebs_ObjectRef& source = other->at(i);
    if (!source.empty()) element.copy(*source.get());
  }
  idArrE = other->idArrE;
}

// Hands over the object pointers themselves instead of cloning, so a change made to an object
// through one set shows in the other.
ebs_ObjectSet& ebs_ObjectSet::reference(const ebs_ObjectSet& setA) {
  if (this == &setA) return *this;
  idArrE = setA.idArrE;
  List::size(setA.size());
  for (int32 i = 0; i < size(); ++i) at(i).ptr(setA.at(i).ptr());
  return *this;
}

bool ebs_ObjectSet::operator==(const ebs_Object& objectA) const {
  const ebs_ObjectSet* other = asSet(objectA);
  // Equal id arrays imply equal lengths, so the loop can index both lists with one bound.
  if (other == nullptr || !(idArrE == other->idArrE)) return false;
  for (int32 i = 0; i < size(); ++i) {
    if (at(i) != other->at(i)) return false;
  }
  return true;
}

const ebs_ClassId& ebs_ObjectSet::pid() const {
  return ebs_classOf<ebs_OBJECT_SET_ID>();
}

// The result is where idA stands or would have to be inserted, possibly one past the end. Callers
// therefore test the bound and the id before using it as a hit.
int32 ebs_ObjectSet::search(int32 idA) const { return ebs_binSearch(idA, idArrE); }

bool ebs_ObjectSet::contains(int32 idA) const {
  int32 p = search(idA);
  return p < idArrE.size() && idArrE[p] == idA;
}

int32 ebs_ObjectSet::index(int32 idA) const {
  int32 p = search(idA);
  return p < idArrE.size() && idArrE[p] == idA ? p : size();
}

// nA counts matches from zero: with matches at positions 1 and 4, nA = 1 gives 4 and nA = 2 gives
// size(). Empty elements are passed over.
int32 ebs_ObjectSet::index(const ebs_ClassId& cidA, int32 nA) const {
  int32 seen = 0;
  for (int32 i = 0; i < size(); ++i) {
    const ebs_ObjectRef& element = at(i);
    if (!element.empty() && element.get()->pid().is(cidA)) {
      if (seen == nA) return i;
      ++seen;
    }
  }
  return size();
}

int32 ebs_ObjectSet::count(const ebs_ClassId& cidA) const {
  int32 n = 0;
  for (int32 i = 0; i < size(); ++i) {
    const ebs_ObjectRef& element = at(i);
    if (!element.empty() && element.get()->pid().is(cidA)) ++n;
  }
  return n;
}

// The last id is the largest because the array ascends. Ids 3 and 7 give 8, so gaps are not
// refilled; an empty set starts at 0.
int32 ebs_ObjectSet::newId() const {
  return idArrE.size() == 0 ? 0 : idArrE[idArrE.size() - 1] + 1;
}

int32 ebs_ObjectSet::id(const ebs_ClassId& cidA, int32 numberA) const {
  int32 i = index(cidA, numberA);
  if (i == size()) {
    throw ert_Error(
        "int32 ebs_ObjectSet::id( const ebs_ClassId& classIdA, int32 numberA ) "
        "const: could not find object with class id const ebs_ClassId& "
        "classIdA '%s' in order number '%i'",
        cidA.nameE, numberA);
  }
  return idArrE[i];
}

ebs_ObjectRef& ebs_ObjectSet::objectRef(int32 idA) {
  int32 p = index(idA);
  if (p == size()) {
    throw ert_Error(
        "ebs_ObjectRef& ebs_ObjectSet::objectRef( int32 idA ): id '%i' is not "
        "contained",
        idA);
  }
  return at(p);
}

const ebs_ObjectRef& ebs_ObjectSet::objectRef(int32 idA) const {
  int32 p = index(idA);
  if (p == size()) {
    throw ert_Error(
        "const ebs_ObjectRef& ebs_ObjectSet::objectRef( int32 idA ) const: id "
        "'%i' is not contained",
        idA);
  }
  return at(p);
}

namespace {

// The object of a set element; an empty element is reported like a missing
// id instead of being dereferenced.
template <class Ref>
auto& heldObject(Ref& refA, int32 idA) {
  if (refA.empty()) {
    throw ert_Error("ebs_Object& ebs_ObjectSet::object( int32 idA ): id '%i' "
                    "holds no object",
                    idA);
  }
  return *refA.get();
}

}  // namespace

ebs_Object& ebs_ObjectSet::object(int32 idA) {
  return heldObject(objectRef(idA), idA);
}

const ebs_Object& ebs_ObjectSet::object(int32 idA) const {
  return heldObject(objectRef(idA), idA);
}

ebs_Object& ebs_ObjectSet::indexedObject(int32 iA) {
  return heldObject(at(iA), iA);
}

const ebs_Object& ebs_ObjectSet::indexedObject(int32 iA) const {
  return heldObject(at(iA), iA);
}

// Makes room for a new id in both sequences and returns its position, leaving the new element
// empty. With ids 2, 5, 9 and idA = 6, p is 2: 9 moves to position 3, 6 goes to 2, and the list
// gets an element at 2. A duplicate throws before anything is changed.
int32 ebs_ObjectSet::addId(int32 idA) {
  int32 p = search(idA);
  if (p < idArrE.size() && idArrE[p] == idA) {
    throw ert_Error(
        "int32 ebs_ObjectSet::addId( int32 idA ): id = %i is already in use",
        idA);
  }
  int32 n = idArrE.size();
  if (n == idArrE.allocatedSize()) {
    // The ids are saved and written back around the resize, so nothing here depends on the resize
    // keeping them.
    ebs_IntArr old(idArrE);
    idArrE.size(n + 64, false);
    for (int32 i = 0; i < n; ++i) idArrE[i] = old[i];
  }
  idArrE.size(n + 1, true);
  // Runs from the top down so that no id is overwritten before it has moved.
  for (int32 i = n; i > p; --i) idArrE[i] = idArrE[i - 1];
  idArrE[p] = idA;
  List::insert(p);
  return p;
}

ebs_ObjectRef& ebs_ObjectSet::insert(int32 idA) { return at(addId(idA)); }

ebs_Object& ebs_ObjectSet::insert(int32 idA, const ebs_Object& objectA) {
  // Cloned before the id is added, so a clone that throws does not leave an empty element behind.
  ebs_ObjectPtr copy = objectA.clone();
  ebs_ObjectRef& element = insert(idA);
  element.ptr(copy);
  return *copy;
}

ebs_ObjectRef& ebs_ObjectSet::set(int32 idA) {
  int32 p = search(idA);
  if (p < idArrE.size() && idArrE[p] == idA) return at(p);
  return insert(idA);
}

ebs_Object& ebs_ObjectSet::set(int32 idA, const ebs_ClassId& cidA) {
  ebs_ObjectRef& element = set(idA);
  // An existing object whose class satisfies cidA is kept with its contents; otherwise a new one
  // is created.
  if (element.empty() || !element.get()->pid().is(cidA)) element.create(cidA);
  return *element.get();
}

ebs_Object& ebs_ObjectSet::set(int32 idA, const ebs_Object& objectA) {
  ebs_ObjectRef& element = set(idA);
  // With a matching class the value is assigned into the existing object, so other holders of that
  // object see the change. Otherwise the reference takes a new object.
  if (!element.empty() && element.get()->pid().is(objectA.pid())) {
    *element.get() = objectA;
    return *element.get();
  }
  return element = objectA;
}

// Unlike set, this throws when the id is absent.
void ebs_ObjectSet::object(int32 idA, const ebs_Object& objectA) {
  objectRef(idA) = objectA;
}

void ebs_ObjectSet::remove(int32 idA) {
  int32 p = index(idA);
  if (p == size()) return;
  for (int32 i = p; i + 1 < idArrE.size(); ++i) idArrE[i] = idArrE[i + 1];
  idArrE.size(idArrE.size() - 1, true);
  List::remove(p);
}

// An id present in both sets makes insert throw; as the walk runs from the highest id down, larger
// ids have been added by then.
void ebs_ObjectSet::insertSet(const ebs_ObjectSet& setA) {
  ebs_ObjectSet copy;
  copy.reference(setA);
  for (int32 i = copy.size() - 1; i >= 0; --i) {
    ebs_ObjectRef& element = insert(copy.idArrE[i]);
    if (!copy.at(i).empty()) element = *copy.at(i).get();
  }
}

// Ids not in this set are skipped, while an id listed twice throws in insert. The order of idsA
// does not matter: 9, 2, 4 taken from 2, 5, 9 gives 2, 9.
ebs_ObjectSet ebs_ObjectSet::subSet(const ebs_IntArr& idsA) const {
  ebs_ObjectSet result;
  for (int32 i = 0; i < idsA.size(); ++i) {
    if (!contains(idsA[i])) continue;
    const ebs_ObjectRef& source = objectRef(idsA[i]);
    ebs_ObjectRef& element = result.insert(idsA[i]);
    if (!source.empty()) element = *source.get();
  }
  return result;
}

void ebs_ObjectSet::free() {
  List::free();
  idArrE.deletePtrs();
}

void ebs_ObjectSet::collectivate() {
  for (int32 i = 0; i < size(); ++i) {
    if (!at(i).empty()) at(i).get()->collectivate();
  }
}

esm_OutStream& ebs_ObjectSet::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  if (outA.text()) {
    for (int32 i = 0; i < size(); ++i) {
      outA.write("id = ");
      outA.write(idArrE[i]);
      outA.write('\n');
      at(i).write(outA);
      outA.write('\n');
    }
    outA.write("end_of_list\n");
    return outA;
  }
  idArrE.write(outA);
  // The condition must match the one in read, which consumes this count and ignores it because the
  // id array already gives the length.
  if (outA.ioType() != esm_IO_BINARY2 && outA.ioType() != esm_IO_BINARY3) {
    outA.write(size());
  }
  for (int32 i = 0; i < size(); ++i) at(i).write(outA);
  return outA;
}

esm_InStream& ebs_ObjectSet::read(esm_InStream& inA) {
  free();
  readChecked(inA);
  if (!inA.text()) {
    ebs_IntArr ids;
    ids.read(inA);
    // Elements are appended in stored order without sorting, so the ids must already ascend
    // strictly for binary search to work.
    for (int32 i = 1; i < ids.size(); ++i) {
      if (ids[i] <= ids[i - 1]) {
        inA.parseError("esm_InStream& ebs_ObjectSet::read( esm_InStream& inA "
                       "): stored ids are not strictly ascending at position "
                       "%i (%i after %i)",
                       i, ids[i], ids[i - 1]);
      }
    }
    if (inA.ioType() != esm_IO_BINARY2 && inA.ioType() != esm_IO_BINARY3) {
      int32 ignored = 0;
      inA.read(ignored);
    }
    for (int32 i = 0; i < ids.size(); ++i) {
      if (inA._eof()) {
        inA.parseError("esm_InStream& ebs_ObjectSet::read( esm_InStream& inA "
                       "): stored data ends before element %i of %i",
                       i + 1, ids.size());
      }
      // Read into a local first: if that throws, neither the list nor idArrE has grown, and the
      // two still match.
      ebs_ObjectRef element;
      element.read(inA);
      List::add().valueE.ptr(element.ptr());
      idArrE.add(ids[i]);
    }
    return inA;
  }
  // Text takes a braced list or one closed by end_of_list; the end of input also ends it. Entries
  // may come in any id order because insert sorts them, but a repeated id throws.
  const char* end = inA.take("{") ? "}" : "end_of_list";
  while (!inA.take(end)) {
    esm_cws(inA);
    if (inA._eof()) break;
    inA.check("id =");
    int32 id = 0;
    inA.read(id);
    ebs_ObjectRef element;
    element.read(inA);
    insert(id).ptr(element.ptr());
  }
  return inA;
}

ebs_ObjectSetPtr::ebs_ObjectSetPtr() { adopt(new ebs_ObjectSet()); }

// Replaces the set with a new empty one, so the pointer is usable right after free.
void ebs_ObjectSetPtr::free() {
  ert_TmplPtr<ebs_ObjectSet>::free();
  adopt(new ebs_ObjectSet());
}

ebs_ObjectSetPtr& ebs_ObjectSetPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // Assigning null does leave this pointer null, unlike free.
  if (ptrA.isNull()) {
    ert_TmplPtr<ebs_ObjectSet>::free();
    return *this;
  }
  ebs_ObjectSet* set = ptrA->is(ebs_OBJECT_SET_ID)
                           ? dynamic_cast<ebs_ObjectSet*>(ptrA.ptr())
                           : nullptr;
  if (set == nullptr) {
    throw ert_Error(
        "ebs_ObjectSetPtr& ebs_ObjectSetPtr::operator=( const ebs_ObjectPtr& "
        "objectPtrA ): cannot convert class '%s*' to '%s*'",
        ptrA->pid().nameE, "ebs_ObjectSet");
  }
  ptr(set);
  return *this;
}

ebs_ObjectSetPtr& ebs_ObjectSetPtr::load(esm_InStream& inA) {
  readFresh(inA);
  return *this;
}

ebs_ObjectSetPtr& ebs_ObjectSetPtr::load(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  return load(in);
}
