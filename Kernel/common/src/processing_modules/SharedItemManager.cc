/*
 * Keeps named objects in one list and finds them by a linear search on the name. Both insert
 * overloads and insertTrainableData end in the same insert, which overwrites an item whose name is
 * already there. readData replaces the list as a whole after checking the class of its elements,
 * but not whether names repeat. The lookups cast elements without a test, so code that changes the
 * list must keep other classes out of it.
 */
#include "Kernel/common/src/processing_modules/SharedItemManager.h"

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const int32 kManagerVersion = 100;

const char kInsertSignature[] =
    "void epi_SharedItemManager::insertTrainableData( const ebs_ObjectList& "
    "trainableDataA )";

// The string of a string object at a position, or null.
const ebs_String* stringAt(const ebs_ObjectList& listA, int32 indexA) {
  // insertTrainableData looks up to three places past the current object, so a position beyond the
  // end counts as "no string here", like an element of another class.
  if (indexA >= listA.size()) return nullptr;
  const ebs_Object& object = listA.object(indexA);
  const ebs_StringObj* text = object.is(ebs_STRING_OBJ_ID)
                                  ? dynamic_cast<const ebs_StringObj*>(&object)
                                  : nullptr;
  return text != nullptr ? &text->valueE : nullptr;
}

}  // namespace

epi_SharedItemManager& epi_SharedItemManager::operator=(
    const epi_SharedItemManager& managerA) {
  if (this != &managerA) itemListE = managerA.itemListE;
  return *this;
}

// index() gives -1 for an unknown name; that value must be caught before it gets here, as the
// lookups by name do.
const epi_SharedItem& epi_SharedItemManager::item(int32 indexA) const {
  // readData lets items only into the list.
  return static_cast<const epi_SharedItem&>(itemListE.object(indexA));
}

int32 epi_SharedItemManager::index(const ebs_String& nameA) const {
  for (int32 i = 0; i < itemListE.size(); ++i) {
    // The first match wins, which matters for a list that was read with repeated names.
    if (item(i).nameE == nameA) return i;
  }
  return -1;
}

const ebs_Object& epi_SharedItemManager::shared(int32 indexA) const {
  return *item(indexA).objectE.get();
}

const ebs_Object& epi_SharedItemManager::shared(const ebs_String& nameA) const {
  const int32 i = index(nameA);
  if (i < 0) {
    throw ert_Error(
        "const epi_SharedItemManager::ebs_Object& shared( const ebs_String& "
        "nameA ) const:\nItem of name '%s' not found",
        nameA.cStr() != nullptr ? nameA.cStr() : "");
  }
  return shared(i);
}

ebs_ObjectPtr epi_SharedItemManager::sharedPtr(const ebs_String& nameA) const {
  const int32 i = index(nameA);
  return i < 0 ? ebs_ObjectPtr() : item(i).objectE.ptr();
}

const epi_SharedItem& epi_SharedItemManager::insert(
    const epi_SharedItem& itemA) {
  const int32 i = index(itemA.nameE);
  if (i < 0) {
    return static_cast<const epi_SharedItem&>(itemListE.add(itemA));
  }
  epi_SharedItem& stored =
      static_cast<epi_SharedItem&>(itemListE.object(i));
  // Assigning into the stored element keeps its position: after inserting a, b and a again the
  // order is still a, b, with the newer object under a.
  stored = itemA;
  return stored;
}

const epi_SharedItem& epi_SharedItemManager::insert(
    const ebs_String& nameA, const ebs_Object& objectA,
    const ebs_String& maintenanceNameA) {
  return insert(epi_SharedItem(nameA, objectA, maintenanceNameA));
}

ebs_ObjectList epi_SharedItemManager::trainableData() const {
  throw ert_Error(
      "ebs_ObjectList epi_SharedItemManager::trainableData() const:\nFunction "
      "was disabled because of change in trainable data format");
}

void epi_SharedItemManager::insertTrainableData(
    const ebs_ObjectList& trainableDataA) {
  const ebs_ObjectList& list = trainableDataA;
  int32 p = 0;
  while (p < list.size()) {
    const ebs_Object& object = list.object(p);
    if (object.is(ebs_STRING_LIST_OBJ_ID)) {
      ++p;
      continue;
    }
    // An object at the very end has no room for a name. Groups handled before it stay inserted,
    // since nothing is rolled back.
    if (p + 1 >= list.size()) {
      throw ert_Error("%s:\nIncorrect format of object list", kInsertSignature);
    }
    const ebs_String* name = stringAt(list, p + 1);
    // The message gives the class of the element at p + 1, but the position p of the object that
    // lacks a name.
    if (name == nullptr) {
      throw ert_Error(
          "%s:\nIncorrect object '%s' at position '%i', ebs_StringObj expected",
          kInsertSignature, list.object(p + 1).pid().nameE, p);
    }
    // Null both at the end of the list and when the next group begins, so either one closes a
    // group of two.
    if (const ebs_String* maintenance = stringAt(list, p + 2)) {
      insert(*name, object, *maintenance);
      // One further string after the maintenance name is passed over without being stored: 1, "a",
      // "m", "x" moves p by 4, while 1, "a", "m" moves it by 3. Otherwise "x" would be taken for
      // the object of the next group.
      p += stringAt(list, p + 3) != nullptr ? 4 : 3;
      continue;
    }
    // A graph named without a maintenance name is a landmark graph of the
    // training data, not a shared object.
    if (!object.is(egp_SPATIAL_GRAPH_ID)) insert(*name, object, ebs_String());
    p += 2;
  }
}

esm_OutStream& epi_SharedItemManager::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kManagerVersion, false);
  esm_writeField(outA, "shared item list", itemListE);
  return outA;
}

esm_InStream& epi_SharedItemManager::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kManagerVersion, false);
  // Read into a local list first, so that an error in reading or checking leaves itemListE as it
  // was.
  ebs_ObjectList items;
  esm_readField(inA, "shared item list", items);
  // Lookups take every element for an item: anything else is refused here.
  for (int32 i = 0; i < items.size(); ++i) {
    const ebs_Object* element = items[i].get();
    // Null is tested first because the other tests follow the pointer. The cast is tested besides
    // the id because item() later relies on the real type.
    if (element == nullptr || !element->is(epi_SHARED_ITEM_ID) ||
        dynamic_cast<const epi_SharedItem*>(element) == nullptr) {
      throw ert_Error(
          "esm_InStream& epi_SharedItemManager::read( esm_InStream& inA ): "
          "element %i of the shared item list is '%s', not an epi_SharedItem",
          i, element != nullptr ? element->pid().nameE : "NULL");
    }
  }
  itemListE = items;
  return inA;
}
