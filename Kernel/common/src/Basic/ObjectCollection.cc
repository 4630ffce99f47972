/*
 * Implements the array and list collections of kernel objects, their conversions into one another,
 * their stored forms and the checked pointers to them. Converting assignments test the source's
 * class id, then pass it to a typed overload; elements move as clones or as shared references. The
 * lists peek at the class id before reading: no id means file names, another class goes through an
 * ebs_ObjectRef and a converting assignment, and their own class is read element by element. Since
 * a source may be the target itself or be held by it, several methods take a copy or shared
 * references before they change the target.
 */
#include "Kernel/common/src/Basic/ObjectCollection.h"

#include "Kernel/common/src/Basic/ElementList.h"

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/Functions.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"

namespace {

// Null when either the id test or the cast fails, so callers can try one class after another.
// Classes derived from the one with id rowA pass as well.
template <class T>
const T* asClass(const ebs_Object& objectA, uint32 rowA) {
  return objectA.is(rowA) ? dynamic_cast<const T*>(&objectA) : nullptr;
}

int32 readElementCount(esm_InStream& inA, const char* classA) {
  int32 count = 0;
  inA.read(count);
  // A loop over a negative count would run zero times and pass damaged data off as an empty
  // collection. Zero itself is valid.
  if (count < 0) {
    inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): negative "
                   "element count %i",
                   classA, count);
  }
  return count;
}

// Whether the stream has ended (white space and comments skipped first in
// text streams).
bool streamAtEnd(esm_InStream& inA) {
  // Without the skip, a newline after the last element would look like more data and start the
  // read of an element that is not there.
  if (inA.text()) esm_cws(inA);
  return inA._eof();
}

// The message gives the last valid index, so an empty collection reports the range as [0, -1].
void checkElementIndex(int32 indexA, int32 sizeA, const char* signatureA) {
  if (indexA < 0 || indexA >= sizeA) {
    throw ert_RangeError("%s: index %i is outside [0, %i]", signatureA, indexA,
                         sizeA - 1);
  }
}

// Reads a list stored under "load" from the named file.
void readFromNamedFile(ebs_Object& objectA, esm_InStream& inA) {
  inA.check("load");
  ebs_String name;
  name.readBlock(inA);
  ebs_String path = ebs_composePath(name.cStr(), "QVM_PATH", 4, nullptr);
  // Stays alive through the nested read, which may itself meet a "load" and come back here for
  // another file.
  ebs_FileChainGuard guard(path.cStr());
  objectA.read(path.cStr());
}

// Reads a stored element count, then that many elements. Elements are
// appended as they are read: a stored count is never trusted with one
// allocation.
template <class C>
void readCountedElements(C& collectionA, esm_InStream& inA,
                         const char* classA) {
  int32 count = readElementCount(inA, classA);
  for (int32 i = 0; i < count; ++i) {
    // Tested before each element, so the message can say where the data stopped: a count of 5 with
    // data for two elements fails at "element 3 of 5".
    if (streamAtEnd(inA)) {
      inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): stored "
                     "data ends before element %i of %i",
                     classA, i + 1, count);
    }
    collectionA.add().read(inA);
  }
}

// Reads the stored form of an object of another class into listA (emptied
// for a null reference).
template <class L>
void readOtherClass(L& listA, esm_InStream& inA) {
  ebs_ObjectRef ref;
  ref.read(inA);
  if (ref.empty()) {
    // Qualified to reach the list base's free, since ebs_Object declares a free of its own.
    listA.L::List::free();
  } else {
    // Dispatches to the list's converting assignment, which throws for a class it cannot take.
    listA = *ref.get();
  }
}

// The stored form of a list's elements: in text one a line, closed by
// "end_of_list"; in binary the count, then the elements.
template <class L>
void writeListElements(const L& listA, esm_OutStream& outA) {
  // The text form carries no count, so the reader depends on the closing word; an empty list is
  // just that word. The binary form has no closing mark, so there the count must come first.
  if (outA.text()) {
    for (int32 i = 0; i < listA.size(); ++i) {
      outA.write('\n');
      listA[i].write(outA);
    }
    outA.write("\nend_of_list\n");
  } else {
    outA.write(listA.size());
    for (int32 i = 0; i < listA.size(); ++i) listA[i].write(outA);
  }
}

}  // namespace

void ebs_ObjectCollection::throwEmptyElement(int32 indexA) {
  throw ert_Error("element %i of the collection is empty", indexA);
}

// ---- ebs_ObjectCollection

ebs_ObjectPtr ebs_ObjectCollection::objectPtr(int32 indexA) const {
  // The pointer shares the element and does not copy it: changes made through it show in the
  // collection, even though the method is const.
  return ebs_ObjectPtr(const_cast<ebs_Object*>(&object(indexA)));
}

// nA counts the matches from 0, and derived classes match too. With matches at positions 0 and 2
// of three elements, nA = 1 gives 2, while nA = 2 gives 3, the size, which means not found.
int32 ebs_ObjectCollection::index(const ebs_ClassId& cidA, int32 nA) const {
  int32 seen = 0;
  for (int32 i = 0; i < size(); ++i) {
    if (pid(i).is(cidA)) {
      if (seen == nA) return i;
      ++seen;
    }
  }
  return size();
}

// The base has no search by object; ebs_ObjectList has a version that compares addresses.
int32 ebs_ObjectCollection::index(const ebs_Object&) const {
  throw ert_NotImplementedError(
      "int32 ebs_ObjectCollection::index( const ebs_Object& ) const: function "
      "is not implemented in %s",
      pid().nameE);
}

int32 ebs_ObjectCollection::count(const ebs_ClassId& cidA) const {
  int32 n = 0;
  for (int32 i = 0; i < size(); ++i) n += pid(i).is(cidA) ? 1 : 0;
  return n;
}

// The base knows of no files to release, so without recursiveA there is nothing to do. With it,
// the call is passed down to an element that is itself a collection.
void ebs_ObjectCollection::unLoad(int32 indexA, bool recursiveA) const {
  if (!recursiveA) return;
  const ebs_ObjectCollection* nested = asClass<ebs_ObjectCollection>(
      object(indexA), ebs_OBJECT_COLLECTION_ID);
  if (nested != nullptr) nested->unLoad(true);
}

void ebs_ObjectCollection::unLoad(bool recursiveA) const {
  for (int32 i = 0; i < size(); ++i) unLoad(i, recursiveA);
}

// ---- ebs_ObjectArr

ebs_ObjectArr::ebs_ObjectArr(const ebs_ObjectList& listA) { operator=(listA); }

ebs_ObjectArr& ebs_ObjectArr::operator=(const ebs_ObjectList& listA) {
  Arr::size(listA.size(), false);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = listA[i];
  return *this;
}

ebs_Object& ebs_ObjectArr::operator=(const ebs_Object& objectA) {
  if (const ebs_ObjectArr* arr = asClass<ebs_ObjectArr>(objectA, ebs_OBJECT_ARR_ID)) {
    return operator=(*arr);
  }
  if (const ebs_ObjectList* list =
          asClass<ebs_ObjectList>(objectA, ebs_OBJECT_LIST_ID)) {
    return operator=(*list);
  }
  // Must not return: control would otherwise run off the end of a function that has to yield a
  // reference.
  cannotConvert(objectA, true);
}

// Differs from the assignment in using each element's copy. The class test comes before the
// resize, so a wrong class leaves the array unchanged.
void ebs_ObjectArr::copy(const ebs_Object& objectA) {
  const ebs_ObjectArr* arr = asClass<ebs_ObjectArr>(objectA, ebs_OBJECT_ARR_ID);
  if (arr == nullptr) {
    throwCannotConvert(
        "ebs_Object& ebs_ObjectArr::copy( const ebs_Object& objectA ): cannot "
        "convert class '%s&' into '%s&'",
        objectA);
  }
  if (arr == this) return;
  Arr::size(arr->sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) {
    // An empty reference has no object to dereference; freeing the target keeps the gap at the
    // same index.
    if (arr->arrPtrE[i].empty()) {
      arrPtrE[i].free();
    } else {
      arrPtrE[i].copy(*arr->arrPtrE[i].get());
    }
  }
}

// Sets element iA from element jA of the collection. The indices are not checked here, so callers
// must size the array and validate jA first. A type other than clone or reference leaves the
// element as it is.
void ebs_ObjectArr::take(int32 iA, const ebs_ObjectCollection& collectionA,
                         int32 jA, ebs_CopyType typeA) {
  ebs_ObjectPtr source = collectionA.objectPtr(jA);
  if (typeA == ebs_COPY_CLONE) {
    // Tested only for clones, because cloning dereferences the source; the reference branch hands
    // the pointer on as it is.
    if (source.isNull()) {
      arrPtrE[iA].free();
    } else {
      arrPtrE[iA] = *source;
    }
  } else if (typeA == ebs_COPY_REFERENCE) {
    arrPtrE[iA].ptr(source);
  }
}

void ebs_ObjectArr::copy(const ebs_ObjectCollection& collectionA,
                         ebs_CopyType typeA) {
  // Resizing the target would disturb the source if both were the same array.
  if (&collectionA == this) return;
  Arr::size(collectionA.size(), false);
  for (int32 i = 0; i < sizeE; ++i) take(i, collectionA, i, typeA);
}

bool ebs_ObjectArr::operator==(const ebs_Object& objectA) const {
  // The class must match as well as the elements: an ebs_ObjectList with equal elements compares
  // unequal.
  const ebs_ObjectArr* other = asClass<ebs_ObjectArr>(objectA, ebs_OBJECT_ARR_ID);
  return other != nullptr && ebs_equalElements(*this, *other);
}

esm_OutStream& ebs_ObjectArr::writeData(esm_OutStream& outA) const {
  return ebs_writeElements(
      outA, *this, [](esm_OutStream& streamA, const ebs_ObjectRef& refA) {
        refA.write(streamA);
      });
}

esm_InStream& ebs_ObjectArr::readData(esm_InStream& inA) {
  Arr::size(0, false);
  // Binary data and text that starts with "size =" hold a count. Other text has none and runs to
  // "}" if it opened with "{", else to "end_of_list"; the end of the stream is accepted as well.
  if (!inA.text() || inA.take("size =")) {
    readCountedElements(*this, inA, "ebs_ObjectArr");
    return inA;
  }
  const char* end = inA.take("{") ? "}" : "end_of_list";
  // Without a count the elements are collected in a list first, and the array then takes
  // references to them, so no object is copied.
  ebs_ObjectList list;
  while (!inA.take(end) && !streamAtEnd(inA)) list.add().read(inA);
  reference(list);
  return inA;
}

void ebs_ObjectArr::collectivate() {
  for (int32 i = 0; i < sizeE; ++i) {
    if (!arrPtrE[i].empty()) arrPtrE[i].get()->collectivate();
  }
}

// Appends an element, doubling the storage when it is full. With n = 4 and 4 allocated, the array
// goes to 8 and then to size 5, so the next three calls need no growth. shrinkE is cleared because
// the step from 8 down to 5 is meant to keep the reserve. Growth may move the elements, so do not
// hold the returned reference across another add.
ebs_ObjectRef& ebs_ObjectArr::add() {
  shrinkE = false;
  int32 n = sizeE;
  if (n > 0 && n == allocatedSizeE) {
    // Keeps the objects alive while the array is resized without its contents; they then come back
    // as references, so each element is still the same object.
    ebs_ObjectArr shared;
    shared.reference(*this);
    // Doubling n = 0x40000000 would overflow int32, so from there on the size is capped at the
    // largest int32.
    Arr::size(n > 0x3fffffff ? 0x7fffffff : 2 * n, false);
    copy(shared, ebs_COPY_REFERENCE);
  }
  Arr::size(n + 1, n > 0);
  return arrPtrE[n];
}

void ebs_ObjectArr::init(const ebs_ClassId& classIdA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].create(classIdA);
}

void ebs_ObjectArr::object(int32 indexA, const ebs_Object& objectA) {
  ebs_ObjectRef& element = arrPtrE[indexA];
  // Equal ids are required, not just a related class, because an assignment cannot change the
  // class of an existing object. When they match, the value goes into that object, and others who
  // share it see the change.
  if (!element.empty() && element.get()->pid().idE == objectA.pid().idE) {
    *element.get() = objectA;
  } else {
    element = objectA;
  }
}

// The size stays that of collectionA, and positions beyond indexA keep their own element. Four
// elements with indexA = {2, 0} give elements 2, 0, 2, 3: element 1 is gone and element 2 appears
// twice. Indices beyond the collection's size are ignored.
void ebs_ObjectArr::reorder(const ebs_ObjectCollection& collectionA,
                            const ebs_IntArr& indexA, ebs_CopyType typeA) {
  if (&collectionA == this) {
    // The shared copy keeps the old order readable while the elements are overwritten. Its address
    // differs from this, so the call recurses only once.
    ebs_ObjectArr shared(*this, ebs_COPY_REFERENCE);
    reorder(shared, indexA, typeA);
    return;
  }
  int32 n = collectionA.size();
  int32 m = indexA.size() < n ? indexA.size() : n;
  // All indices in use are checked before the resize, so a bad one throws with the array still
  // unchanged.
  for (int32 i = 0; i < m; ++i) {
    checkElementIndex(indexA[i], n, "void ebs_ObjectArr::reorder( const "
                             "ebs_ObjectCollection&, const ebs_IntArr&, "
                             "ebs_CopyType )");
  }
  Arr::size(n, false);
  for (int32 i = 0; i < sizeE; ++i) {
    take(i, collectionA, i < m ? indexA[i] : i, typeA);
  }
}

// The result has one element for each index, in that order; a repeated index repeats the element.
void ebs_ObjectArr::subArr(const ebs_ObjectCollection& collectionA,
                           const ebs_IntArr& indexA, ebs_CopyType typeA) {
  if (&collectionA == this) {
    ebs_ObjectArr shared(*this, ebs_COPY_REFERENCE);
    subArr(shared, indexA, typeA);
    return;
  }
  for (int32 i = 0; i < indexA.size(); ++i) {
    checkElementIndex(indexA[i], collectionA.size(),
               "void ebs_ObjectArr::subArr( const ebs_ObjectCollection&, const "
               "ebs_IntArr&, ebs_CopyType )");
  }
  Arr::size(indexA.size(), false);
  for (int32 i = 0; i < sizeE; ++i) take(i, collectionA, indexA[i], typeA);
}

void ebs_ObjectArr::subArr(const ebs_ObjectCollection& collectionA,
                           int32 firstA, int32 countA, ebs_CopyType typeA) {
  if (&collectionA == this) {
    ebs_ObjectArr shared(*this, ebs_COPY_REFERENCE);
    subArr(shared, firstA, countA, typeA);
    return;
  }
  int32 n = collectionA.size();
  // A negative argument or a start past the end gives an empty array, not an error.
  if (firstA < 0 || countA < 0 || n <= firstA) {
    Arr::size(0, false);
    return;
  }
  // Written as n - firstA because firstA + countA could overflow for a large countA. With n = 5,
  // firstA = 3 and countA = 4, two elements remain.
  Arr::size(n - firstA < countA ? n - firstA : countA, false);
  for (int32 i = 0; i < sizeE; ++i) take(i, collectionA, firstA + i, typeA);
}

// ---- ebs_ObjectList

ebs_ObjectList::ebs_ObjectList(const ebs_ObjectFList& listA) { operator=(listA); }

ebs_ObjectList& ebs_ObjectList::operator=(const ebs_ObjectList& listA) {
  if (this != &listA) List::operator=(listA);
  return *this;
}

ebs_ObjectList& ebs_ObjectList::operator=(const ebs_ObjectFList& listA) {
  // Filled completely before the old elements go, so an exception while fetching an object leaves
  // this list unchanged. The second loop then shares the pointers instead of copying again.
  ebs_ObjectList result;
  for (int32 i = 0; i < listA.size(); ++i) result.add(listA.object(i));
  List::free();
  for (int32 i = 0; i < result.size(); ++i) add().ptr(result[i].ptr());
  return *this;
}

ebs_Object& ebs_ObjectList::operator=(const ebs_Object& objectA) {
  if (const ebs_ObjectList* list =
          asClass<ebs_ObjectList>(objectA, ebs_OBJECT_LIST_ID)) {
    return operator=(*list);
  }
  if (const ebs_ObjectArr* arr = asClass<ebs_ObjectArr>(objectA, ebs_OBJECT_ARR_ID)) {
    // Taken before List::free, because the array may itself be held by an element of this list.
    ebs_ObjectArr copy(*arr);
    List::free();
    for (int32 i = 0; i < copy.size(); ++i) add().ptr(copy[i].ptr());
    return *this;
  }
  if (const ebs_ObjectFList* files =
          asClass<ebs_ObjectFList>(objectA, ebs_OBJECT_FLIST_ID)) {
    return operator=(*files);
  }
  if (const ebs_StringListObj* names =
          asClass<ebs_StringListObj>(objectA, ebs_STRING_LIST_OBJ_ID)) {
    // The strings are taken as file names: the file list turns them into objects, and this list
    // takes those.
    ebs_ObjectFList files;
    files.fileList(names->valueE);
    return operator=(files);
  }
  throwCannotConvert(
      "ebs_Object& ebs_ObjectList::operator=( const ebs_Object& objectA ): "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

void ebs_ObjectList::copy(const ebs_Object& objectA) {
  const ebs_ObjectList* list = asClass<ebs_ObjectList>(objectA, ebs_OBJECT_LIST_ID);
  if (list == nullptr) {
    throwCannotConvert(
        "ebs_Object& ebs_ObjectList::copy( const ebs_Object& objectA ): cannot "
        "convert class '%s&' into '%s&'",
        objectA);
  }
  if (list == this) return;
  List::free();
  for (int32 i = 0; i < list->size(); ++i) {
    // An empty source element still adds one here, so that positions agree.
    ebs_ObjectRef& element = add();
    if (!(*list)[i].empty()) element.copy(*(*list)[i].get());
  }
}

void ebs_ObjectList::copy(const ebs_ObjectCollection& collectionA,
                          ebs_CopyType typeA) {
  if (&collectionA == this) return;
  // Only the length is set here; a typeA that is neither clone nor reference changes nothing else.
  List::size(collectionA.size());
  for (int32 i = 0; i < size(); ++i) {
    ebs_ObjectPtr source = collectionA.objectPtr(i);
    ebs_ObjectRef& element = (*this)[i];
    if (typeA == ebs_COPY_CLONE) {
      if (source.isNull()) {
        element.free();
      } else {
        element = *source;
      }
    } else if (typeA == ebs_COPY_REFERENCE) {
      element.ptr(source);
    }
  }
}

bool ebs_ObjectList::operator==(const ebs_Object& objectA) const {
  const ebs_ObjectList* other = asClass<ebs_ObjectList>(objectA, ebs_OBJECT_LIST_ID);
  if (other == nullptr || other->size() != size()) return false;
  for (int32 i = 0; i < size(); ++i) {
    if ((*this)[i] != (*other)[i]) return false;
  }
  return true;
}

const ebs_ClassId& ebs_ObjectList::pid() const {
  return ebs_classOf<ebs_OBJECT_LIST_ID>();
}

esm_OutStream& ebs_ObjectList::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  writeListElements(*this, outA);
  return outA;
}

esm_InStream& ebs_ObjectList::read(esm_InStream& inA) {
  ebs_ClassId cid;
  cid.peek(inA);
  // No class id at the front: files.read peeks again, finds none either and reads the text as a
  // block of file names.
  if (cid.idE == 0) {
    ebs_ObjectFList files;
    files.read(inA);
    return operator=(files), inA;
  }
  if (!cid.is(ebs_OBJECT_LIST_ID)) {
    readOtherClass(*this, inA);
    return inA;
  }
  // The old elements go before the header is checked, so a failed read does not restore them.
  List::free();
  readChecked(inA);
  if (!inA.text()) {
    readCountedElements(*this, inA, "ebs_ObjectList");
    return inA;
  }
  // match only tests for the word; readFromNamedFile then consumes it with check.
  if (inA.match("load")) {
    readFromNamedFile(*this, inA);
    return inA;
  }
  const char* end = inA.take("{") ? "}" : "end_of_list";
  while (!inA.take(end) && !streamAtEnd(inA)) add().read(inA);
  return inA;
}

void ebs_ObjectList::collectivate() {
  for (int32 i = 0; i < size(); ++i) {
    if (!(*this)[i].empty()) (*this)[i].get()->collectivate();
  }
}

void ebs_ObjectList::insert(int32 positionA, const ebs_Object& objectA) {
  List::insert(positionA).valueE = objectA;
}

void ebs_ObjectList::insertList(int32 positionA, const ebs_ObjectList& listA) {
  // listA may be this very list, so its elements are secured before the first insertion.
  ebs_ObjectList copy(listA);
  // Runs backwards because each insertion uses the same position: putting {x, y} at 1 into {p, q}
  // gives p, y, q and then p, x, y, q.
  for (int32 i = copy.size() - 1; i >= 0; --i) {
    List::insert(positionA).valueE.ptr(copy[i].ptr());
  }
}

void ebs_ObjectList::init(const ebs_ClassId& classIdA) {
  for (int32 i = 0; i < size(); ++i) (*this)[i].create(classIdA);
}

// Searches by address, not by value, so an equal but separate object is not found and the size is
// returned.
int32 ebs_ObjectList::index(const ebs_Object& objectA) const {
  for (int32 i = 0; i < size(); ++i) {
    if ((*this)[i].get() == &objectA) return i;
  }
  return size();
}

void ebs_ObjectList::reorder(const ebs_ObjectCollection& collectionA,
                             const ebs_IntArr& indexA, ebs_CopyType typeA) {
  // For its own elements the list follows the other overload: it takes the length of indexA and
  // shares the objects whatever typeA says. From another collection it takes the length of that
  // collection.
  if (&collectionA == this) {
    reorder(indexA);
    return;
  }
  ebs_ObjectArr arr;
  arr.reorder(collectionA, indexA, typeA);
  reference(arr);
}

// The list ends up with exactly one element per index. From {x, y, z}, the indices {2, 0} give {z,
// x} and remove the rest, while {1, 1, 0, 2} grow the list to {y, y, x, z}.
void ebs_ObjectList::reorder(const ebs_IntArr& indexA) {
  // Holds the objects while positions are overwritten; otherwise an object still needed by a later
  // index could be released.
  ebs_ObjectArr shared(*this, ebs_COPY_REFERENCE);
  for (int32 i = 0; i < indexA.size(); ++i) {
    checkElementIndex(indexA[i], shared.size(),
               "void ebs_ObjectList::reorder( const ebs_IntArr& )");
  }
  for (int32 i = 0; i < indexA.size(); ++i) {
    if (i >= size()) add();
    (*this)[i].ptr(shared[indexA[i]].ptr());
  }
  while (size() > indexA.size()) List::remove(indexA.size());
}

void ebs_ObjectList::subList(const ebs_ObjectCollection& collectionA,
                             const ebs_IntArr& indexA, ebs_CopyType typeA) {
  // The selection is finished in a separate array before this list changes, so collectionA may be
  // this list.
  ebs_ObjectArr arr;
  arr.subArr(collectionA, indexA, typeA);
  reference(arr);
}

void ebs_ObjectList::subList(const ebs_ObjectCollection& collectionA,
                             int32 firstA, int32 countA, ebs_CopyType typeA) {
  ebs_ObjectArr arr;
  arr.subArr(collectionA, firstA, countA, typeA);
  reference(arr);
}

// ---- ebs_ObjectFList

ebs_ObjectFList& ebs_ObjectFList::operator=(const ebs_ObjectFList& listA) {
  if (this != &listA) List::operator=(listA);
  return *this;
}

ebs_ObjectFList& ebs_ObjectFList::operator=(const ebs_ObjectList& listA) {
  ebs_ObjectList copy(listA);
  List::free();
  for (int32 i = 0; i < copy.size(); ++i) {
    ebs_ObjectFRef& element = add();
    // An empty source element is left as a fresh, unset one.
    if (!copy[i].empty()) element.ptr() = copy[i].ptr();
  }
  return *this;
}

ebs_Object& ebs_ObjectFList::operator=(const ebs_Object& objectA) {
  if (const ebs_ObjectFList* files =
          asClass<ebs_ObjectFList>(objectA, ebs_OBJECT_FLIST_ID)) {
    return operator=(*files);
  }
  if (const ebs_ObjectList* list =
          asClass<ebs_ObjectList>(objectA, ebs_OBJECT_LIST_ID)) {
    return operator=(*list);
  }
  if (const ebs_StringListObj* names =
          asClass<ebs_StringListObj>(objectA, ebs_STRING_LIST_OBJ_ID)) {
    fileList(names->valueE);
    return *this;
  }
  throwCannotConvert(
      "ebs_Object& ebs_ObjectFList::operator=( const ebs_Object& objectA ): "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

// Existing objects are copied into in place, so those who share them see the new values. Only the
// surplus of the source is created, by its class. With 3 elements here and 5 in the source, 3 are
// overwritten and 2 are created; with 2 in the source, one is removed.
void ebs_ObjectFList::copy(const ebs_Object& objectA) {
  const ebs_ObjectFList* source =
      asClass<ebs_ObjectFList>(objectA, ebs_OBJECT_FLIST_ID);
  if (source == nullptr) {
    throwCannotConvert(
        "ebs_Object& ebs_ObjectFList::copy( const ebs_Object& objectA ): "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  if (source == this) return;
  int32 common = size() < source->size() ? size() : source->size();
  for (int32 i = 0; i < common; ++i) object(i).copy(source->object(i));
  for (int32 i = common; i < source->size(); ++i) {
    ebs_ObjectFRef& element = add();
    element.create(source->object(i).pid()).copy(source->object(i));
  }
  while (size() > source->size()) List::remove();
}

// Carries over both the file name and the object pointer, so the elements share their objects and
// stay tied to the same files.
void ebs_ObjectFList::reference(const ebs_ObjectFList& listA) {
  if (&listA == this) return;
  List::size(listA.size());
  for (int32 i = 0; i < size(); ++i) {
    ebs_ObjectFRPtr& target = (*this)[i].ptr();
    const ebs_ObjectFRPtr& source = listA[i].ptr();
    target.file(source.file());
    target.objectPtr(source.objectPtr().ptr());
  }
}

void ebs_ObjectFList::reference(const ebs_ObjectCollection& collectionA) {
  if (const ebs_ObjectFList* files =
          asClass<ebs_ObjectFList>(collectionA, ebs_OBJECT_FLIST_ID)) {
    reference(*files);
    return;
  }
  List::size(collectionA.size());
  for (int32 i = 0; i < size(); ++i) {
    ebs_ObjectFRPtr& target = (*this)[i].ptr();
    target.file("");
    target.objectPtr(collectionA.objectPtr(i).ptr());
  }
}

void ebs_ObjectFList::fileList(const ebs_StringList& namesA) {
  // Copied first, since namesA may belong to an object held by this list, which List::free would
  // release.
  ebs_StringList names(namesA);
  List::free();
  for (int32 i = 0; i < names.size(); ++i) add(names[i]);
}

ebs_StringList ebs_ObjectFList::fileList() const {
  ebs_StringList names;
  for (int32 i = 0; i < size(); ++i) names.add((*this)[i].ptr().file());
  return names;
}

// Compares the objects and ignores the file names: two lists naming different files are equal if
// the objects are.
bool ebs_ObjectFList::operator==(const ebs_Object& objectA) const {
  const ebs_ObjectFList* other =
      asClass<ebs_ObjectFList>(objectA, ebs_OBJECT_FLIST_ID);
  if (other == nullptr || other->size() != size()) return false;
  for (int32 i = 0; i < size(); ++i) {
    if (!(object(i) == other->object(i))) return false;
  }
  return true;
}

const ebs_ClassId& ebs_ObjectFList::pid() const {
  return ebs_classOf<ebs_OBJECT_FLIST_ID>();
}

esm_OutStream& ebs_ObjectFList::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  writeListElements(*this, outA);
  return outA;
}

esm_InStream& ebs_ObjectFList::read(esm_InStream& inA) {
  ebs_ClassId cid;
  cid.peek(inA);
  // Data without a class id is a plain block of file names, one element for each name.
  if (cid.idE == 0) {
    ebs_StringList names;
    names.readBlock(inA);
    fileList(names);
    return inA;
  }
  if (!cid.is(ebs_OBJECT_FLIST_ID)) {
    readOtherClass(*this, inA);
    return inA;
  }
  // From here the steps match those of ebs_ObjectList::read, except that text has no "{" form and
  // ends only at "end_of_list" or the end of the stream.
  List::free();
  readChecked(inA);
  if (!inA.text()) {
    readCountedElements(*this, inA, "ebs_ObjectFList");
    return inA;
  }
  if (inA.match("load")) {
    readFromNamedFile(*this, inA);
    return inA;
  }
  while (!inA.take("end_of_list") && !streamAtEnd(inA)) add().read(inA);
  return inA;
}

void ebs_ObjectFList::collectivate() {
  for (int32 i = 0; i < size(); ++i) (*this)[i].ptr().collectivate();
}

ebs_ObjectFRef& ebs_ObjectFList::add(const ebs_String& nameA) {
  ebs_ObjectFRef& element = add();
  element.ptr().file(nameA);
  return element;
}

void ebs_ObjectFList::insert(int32 positionA, const ebs_Object& objectA) {
  List::insert(positionA).valueE = objectA;
}

void ebs_ObjectFList::insertList(int32 positionA, const ebs_ObjectFList& listA) {
  // Collected apart from this list because listA may be this list, whose size and positions change
  // with every insertion.
  ebs_ObjectFList copy;
  for (int32 i = 0; i < listA.size(); ++i) copy.add(listA.object(i));
  for (int32 i = copy.size() - 1; i >= 0; --i) {
    List::insert(positionA).valueE.ptr() = copy[i].ptr();
  }
}

const ebs_Object& ebs_ObjectFList::object(int32 indexA) const {
  return *(*this)[indexA].ptr();
}

ebs_Object& ebs_ObjectFList::object(int32 indexA) {
  return *(*this)[indexA].ptr();
}

ebs_ObjectPtr ebs_ObjectFList::objectPtr(int32 indexA) const {
  return ebs_ObjectPtr((*this)[indexA].ptr().get());
}

// A negative firstA uses up part of countA: with five elements, firstA = -1 and countA = 3 give
// end = 2, hence elements 0 and 1. ebs_ObjectArr::subArr returns nothing in that case.
ebs_ObjectFList ebs_ObjectFList::subList(int32 firstA, int32 countA) const {
  ebs_ObjectFList result;
  int32 end = firstA + countA < size() ? firstA + countA : size();
  for (int32 i = firstA < 0 ? 0 : firstA; i < end; ++i) {
    result.add() = (*this)[i];
  }
  return result;
}

void ebs_ObjectFList::unLoad(int32 indexA, bool recursiveA) const {
  const ebs_ObjectFRPtr& element = (*this)[indexA].ptr();
  // An object that came from a file can be dropped, as the name remains to fetch it again. One
  // without a file would be lost, so it is kept and only collections nested in it are visited.
  if (!element.file().empty()) {
    element.unLoad();
  } else if (element.loaded()) {
    ebs_ObjectCollection::unLoad(indexA, recursiveA);
  }
}

// ---- pointers

template <class T, uint32 IdA>
ebs_CollectionPtrT<T, IdA>& ebs_CollectionPtrT<T, IdA>::operator=(
    const ebs_ObjectPtr& ptrA) {
  if (ptrA.isNull()) {
    this->free();
    return *this;
  }
  // The pointer is changed only after this test, so a wrong class throws and leaves what it held.
  T* object = ptrA->is(IdA) ? dynamic_cast<T*>(ptrA.ptr()) : nullptr;
  if (object == nullptr) {
    const char* name = ebs_classOf<IdA>().nameE;
    throw ert_Error(
        "%sPtr& %sPtr::operator=( const ebs_ObjectPtr& objectPtrA ): cannot "
        "convert class '%s*' to '%s*'",
        name, name, ptrA->pid().nameE, name);
  }
  this->ptr(object);
  return *this;
}

template <class T, uint32 IdA>
ebs_CollectionPtrT<T, IdA>& ebs_CollectionPtrT<T, IdA>::load(
    const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  return load(in);
}

// The bodies above are visible only in this source file, so each pointer type needs its
// instantiation here; a new one without it would not link.
template class ebs_CollectionPtrT<ebs_ObjectArr, ebs_OBJECT_ARR_ID>;
template class ebs_CollectionPtrT<ebs_ObjectList, ebs_OBJECT_LIST_ID>;
template class ebs_CollectionPtrT<ebs_ObjectFList, ebs_OBJECT_FLIST_ID>;

ebs_ObjectCollectionPtr& ebs_ObjectCollectionPtr::operator=(
    const ebs_ObjectPtr& ptrA) {
  if (ptrA.isNull()) {
    free();
    return *this;
  }
  ebs_ObjectCollection* object =
      ptrA->is(ebs_OBJECT_COLLECTION_ID)
          ? dynamic_cast<ebs_ObjectCollection*>(ptrA.ptr())
          : nullptr;
  if (object == nullptr) {
    throw ert_Error(
        "ebs_ObjectCollectionPtr& ebs_ObjectCollectionPtr::operator=( const "
        "ebs_ObjectPtr& objectPtrA ): cannot convert class '%s*' to '%s*'",
        ptrA->pid().nameE, "ebs_ObjectCollection");
  }
  ptr(object);
  return *this;
}

ebs_ObjectCollectionPtr& ebs_ObjectCollectionPtr::create(
    const ebs_ClassId& classIdA) {
  // Refuses other classes before an object is made. The name may be null, which %s must not be
  // given.
  if (!classIdA.is(ebs_OBJECT_COLLECTION_ID)) {
    throw ert_Error(
        "ebs_ObjectCollectionPtr& ebs_ObjectCollectionPtr::create( const "
        "ebs_ClassId& classIdA ):request to create a class '%s' that is not "
        "derived from ebs_ObjectCollection",
        classIdA.nameE == nullptr ? "" : classIdA.nameE);
  }
  ebs_ObjectPtr made;
  made.create(classIdA);
  return operator=(made);
}

ebs_ObjectCollectionPtr& ebs_ObjectCollectionPtr::load(esm_InStream& inA) {
  ebs_ClassId cid;
  // Peeking leaves the class id in the stream, because read below expects the header as well. The
  // id selects the concrete class, and create throws if that is not a collection.
  cid.peek(inA);
  // Held only once read, as the typed pointers do.
  ebs_ObjectCollectionPtr made;
  made.create(cid);
  made->read(inA);
  ptr(made.ptr());
  return *this;
}

ebs_ObjectCollectionPtr& ebs_ObjectCollectionPtr::load(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  return load(in);
}
