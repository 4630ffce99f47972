/*
 * Keeps kernel objects in order behind one index-based interface, with an array, a list and a list
 * of file names as storage, plus counted pointers that load a whole collection. Elements are
 * references rather than objects, so an element can be empty and two collections can share one
 * object. Code that works through the interface asks objectPtr first where an element may be
 * empty, and then object or pid. Copying takes a choice between cloning and sharing, while adding
 * an object clones it. The file list differs in when it reads: its objects come from disk at first
 * use.
 */
#ifndef KERNEL_COMMON_SRC_BASIC_OBJECTCOLLECTION_H_
#define KERNEL_COMMON_SRC_BASIC_OBJECTCOLLECTION_H_

#include "Kernel/common/src/Basic/Arrays.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/StringList.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/TmplList.h"

// How a collection copies elements from another: clone or share.
enum ebs_CopyType : int32 { ebs_COPY_CLONE = 0, ebs_COPY_REFERENCE = 1 };

// Abstract ordered collection of kernel objects (class 33).
class ebs_ObjectCollection : public ebs_Object {
 public:
  ebs_ObjectCollection() {}
  // Copies no elements, since this base holds none. ert_RefCounter is a virtual base and is
  // default-constructed here, so a copied collection does not take over the reference count of its
  // source.
  ebs_ObjectCollection(const ebs_ObjectCollection&)
      : ert_RefCounter(), ebs_Object() {}
  virtual ebs_ObjectCollection& operator=(const ebs_ObjectCollection&) {
    return *this;
  }
  using ebs_Object::operator=;
  using ebs_Object::operator!=;
  virtual ebs_ClassId pid(int32 indexA) const = 0;
  const ebs_ClassId& pid() const override = 0;
  virtual const ebs_Object& object(int32 indexA) const = 0;
  // The array and the list return a null pointer for an empty element here instead of throwing, so
  // this is the call to test an element with before object or pid.
  virtual ebs_ObjectPtr objectPtr(int32 indexA) const;
  // nA counts the matches from zero: if the first elements are all of class cidA, nA = 1 gives
  // index 1.
  virtual int32 index(const ebs_ClassId& cidA, int32 nA) const;
  // Not provided by the base: throws ert_NotImplementedError.
  virtual int32 index(const ebs_Object& objectA) const;
  virtual int32 size() const = 0;
  virtual int32 count(const ebs_ClassId& cidA) const;
  virtual void object(int32 indexA, const ebs_Object& objectA) = 0;
  virtual ebs_Object& object(int32 indexA) = 0;
  // With recursiveA, a nested collection drops its loaded file objects.
  virtual void unLoad(int32 indexA, bool recursiveA) const;
  void unLoad(bool recursiveA) const;

 protected:
  // An element's object. Stored collections may hold empty elements
  // ("NULL"); reaching into one is refused instead of followed, so a reader
  // that forgets to check objectPtr first fails with an error, not a crash.
  template <class T>
  static T& present(T* objectA, int32 indexA) {
    // indexA goes into the error text and is not checked against the size here.
    if (objectA == nullptr) throwEmptyElement(indexA);
    return *objectA;
  }
  // Kept out of the template so that one body serves each T. Being noreturn, it also tells the
  // compiler that the dereference after the check is reached with a non-null pointer alone.
  [[noreturn]] static void throwEmptyElement(int32 indexA);
};

// Declared ahead because the array converts from a list and the list from a file list, which are
// defined further down.
class ebs_ObjectList;
class ebs_ObjectFList;

// Array of object references (class 22). Stored form: text
// "size = n" and one reference form a line (also "{ ... }" or a list ending
// in "end_of_list"), binary the count and the reference forms.
class ebs_ObjectArr
    : public ebs_Stored<ebs_ObjectArr, ebs_OBJECT_ARR_ID, ebs_ObjectCollection>,
      public ert_TmplArr<ebs_ObjectRef> {
 public:
  typedef ert_TmplArr<ebs_ObjectRef> Arr;
  using ebs_ObjectCollection::object;
  using ebs_Stored::pid;

  ebs_ObjectArr() {}
  explicit ebs_ObjectArr(const ebs_ObjectList& listA);
  // Any object is accepted at compile time; whether its class fits is decided during the
  // assignment. An ebs_ObjectFList, for instance, is refused with ert_Error.
  explicit ebs_ObjectArr(const ebs_Object& objectA) { operator=(objectA); }
  ebs_ObjectArr(const ebs_ObjectCollection& collectionA, ebs_CopyType typeA) {
    copy(collectionA, typeA);
  }
  ~ebs_ObjectArr() override {}

  ebs_ObjectArr& operator=(const ebs_ObjectList& listA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  void copy(const ebs_Object& objectA) override;
  // After ebs_COPY_REFERENCE both collections hold the same objects, so a change made through one
  // shows in the other. After ebs_COPY_CLONE later changes stay apart.
  void copy(const ebs_ObjectCollection& collectionA, ebs_CopyType typeA);
  void reference(const ebs_ObjectCollection& collectionA) {
    copy(collectionA, ebs_COPY_REFERENCE);
  }
  bool operator==(const ebs_Object& objectA) const override;
  bool operator!=(const ebs_Object& objectA) const { return !operator==(objectA); }
  // Goes through object, so asking for the class of an empty element throws instead of giving an
  // empty class ID.
  ebs_ClassId pid(int32 indexA) const override { return object(indexA).pid(); }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void collectivate() override;
  void free() override { Arr::deletePtrs(); }

  void size(int32 sizeA) { Arr::size(sizeA, false); }
  // Counts the elements in use, not the capacity: five calls of add on a new array give 5 here,
  // while allocatedSize gives 8.
  int32 size() const override { return sizeE; }
  // Appends an empty element; the capacity doubles when full and no object
  // is cloned when it does.
  ebs_ObjectRef& add();
  // Appends an empty reference and then clones objectA into it. The returned object is the clone,
  // so later changes to objectA do not reach the array.
  ebs_Object& add(const ebs_Object& objectA) { return add() = objectA; }
  // An ID that is not derived from ebs_Object makes create throw after the element was appended,
  // which leaves an empty element at the end.
  ebs_Object& add(const ebs_ClassId& classIdA) { return add().create(classIdA); }
  void init(const ebs_ClassId& classIdA);
  // Neither overload compares indexA with the size; the caller keeps it from 0 to size() - 1.
  const ebs_Object& object(int32 indexA) const override {
    return present(arrPtrE[indexA].get(), indexA);
  }
  ebs_Object& object(int32 indexA) override {
    return present(arrPtrE[indexA].get(), indexA);
  }
  ebs_ObjectPtr objectPtr(int32 indexA) const override {
    return arrPtrE[indexA].ptr();
  }
  // Clones rather than shares, because assigning one ebs_ObjectRef to another copies its object.
  // An empty refA empties the element.
  void objectRef(int32 indexA, const ebs_ObjectRef& refA) { arrPtrE[indexA] = refA; }
  void object(int32 indexA, const ebs_Object& objectA) override;

  // Element i of the result is element indexA[i] of collectionA: with the indexes 2, 0, 1 the
  // former third element comes first. When the array reorders itself, elements beyond the length
  // of indexA stay where they are.
  void reorder(const ebs_ObjectCollection& collectionA, const ebs_IntArr& indexA,
               ebs_CopyType typeA);
  void subArr(const ebs_ObjectCollection& collectionA, const ebs_IntArr& indexA,
              ebs_CopyType typeA);
  void subArr(const ebs_ObjectCollection& collectionA, int32 firstA,
              int32 countA, ebs_CopyType typeA);

 private:
  void take(int32 iA, const ebs_ObjectCollection& collectionA, int32 jA,
            ebs_CopyType typeA);
};

// List of object references (class 21); its text form ends in
// "end_of_list".
class ebs_ObjectList : public ebs_ObjectCollection,
                       public ert_TmplList<ebs_ObjectRef> {
 public:
  typedef ert_TmplList<ebs_ObjectRef> List;
  using ebs_Object::write;
  using ebs_Object::read;
  using ebs_ObjectCollection::object;
  using ebs_ObjectCollection::pid;

  ebs_ObjectList() {}
  // Builds an empty list first and leaves the copying to operator=, so the constructor and the
  // assignment follow the same rules.
  ebs_ObjectList(const ebs_ObjectList& listA)
      : ert_RefCounter(), ebs_ObjectCollection(), List() {
    operator=(listA);
  }
  explicit ebs_ObjectList(const ebs_Object& objectA) { operator=(objectA); }
  explicit ebs_ObjectList(const ebs_ObjectFList& listA);
  ebs_ObjectList(const ebs_ObjectCollection& collectionA, ebs_CopyType typeA) {
    copy(collectionA, typeA);
  }
  ~ebs_ObjectList() override {}

  ebs_ObjectList& operator=(const ebs_ObjectList& listA);
  ebs_ObjectList& operator=(const ebs_ObjectFList& listA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  void copy(const ebs_Object& objectA) override;
  void copy(const ebs_ObjectCollection& collectionA, ebs_CopyType typeA);
  void reference(const ebs_ObjectCollection& collectionA) {
    copy(collectionA, ebs_COPY_REFERENCE);
  }
  bool operator==(const ebs_Object& objectA) const override;
  bool operator!=(const ebs_Object& objectA) const { return !operator==(objectA); }
  const ebs_ClassId& pid() const override;
  ebs_ClassId pid(int32 indexA) const override { return object(indexA).pid(); }
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void free() override { List::free(); }

  int32 size() const override { return List::size(); }
  ebs_ObjectRef& add() { return List::add().valueE; }
  ebs_Object& add(const ebs_Object& objectA) { return add() = objectA; }
  ebs_Object& add(const ebs_ClassId& classIdA) { return add().create(classIdA); }
  void insert(int32 positionA, const ebs_Object& objectA);
  // The first inserted element lands at positionA and the rest move back: 1, 2 inserted at
  // position 1 into 0, 9 gives 0, 1, 2, 9.
  void insertList(int32 positionA, const ebs_ObjectList& listA);
  void init(const ebs_ClassId& classIdA);
  const ebs_Object& object(int32 indexA) const override {
    return present((*this)[indexA].get(), indexA);
  }
  ebs_Object& object(int32 indexA) override {
    return present((*this)[indexA].get(), indexA);
  }
  ebs_ObjectPtr objectPtr(int32 indexA) const override {
    return (*this)[indexA].ptr();
  }
  // Assigns into the object already held, so an empty element throws, and collections that share
  // the object see the new value too.
  void object(int32 indexA, const ebs_Object& objectA) override {
    object(indexA) = objectA;
  }
  // Looks for the very same object, not an equal one, and gives size() if it is not in the list.
  // This override hides the lookup by class ID, which the using-declaration brings back.
  int32 index(const ebs_Object& objectA) const override;
  using ebs_ObjectCollection::index;

  void reorder(const ebs_ObjectCollection& collectionA, const ebs_IntArr& indexA,
               ebs_CopyType typeA);
  void reorder(const ebs_IntArr& indexA);
  void subList(const ebs_ObjectCollection& collectionA, const ebs_IntArr& indexA,
               ebs_CopyType typeA);
  void subList(const ebs_ObjectCollection& collectionA, int32 firstA,
               int32 countA, ebs_CopyType typeA);
};

// List of file references (class 30): elements stay unloaded file names
// until their objects are first used.
class ebs_ObjectFList : public ebs_ObjectCollection,
                        public ert_TmplList<ebs_ObjectFRef> {
 public:
  typedef ert_TmplList<ebs_ObjectFRef> List;
  using ebs_Object::write;
  using ebs_Object::read;
  using ebs_ObjectCollection::object;
  using ebs_ObjectCollection::pid;
  using ebs_ObjectCollection::unLoad;

  ebs_ObjectFList() {}
  ebs_ObjectFList(const ebs_ObjectFList& listA)
      : ert_RefCounter(), ebs_ObjectCollection(), List() {
    operator=(listA);
  }
  explicit ebs_ObjectFList(const ebs_ObjectList& listA) { operator=(listA); }
  explicit ebs_ObjectFList(const ebs_Object& objectA) { operator=(objectA); }
  ~ebs_ObjectFList() override {}

  ebs_ObjectFList& operator=(const ebs_ObjectFList& listA);
  ebs_ObjectFList& operator=(const ebs_ObjectList& listA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  void copy(const ebs_Object& objectA) override;
  void reference(const ebs_ObjectFList& listA);
  void reference(const ebs_ObjectCollection& collectionA);
  void fileList(const ebs_StringList& namesA);
  ebs_StringList fileList() const;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  // Asks the object itself and so may read its file first. ebs_ObjectFRPtr::pid can answer from
  // the file name's extension without loading.
  ebs_ClassId pid(int32 indexA) const override { return object(indexA).pid(); }
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void free() override { List::free(); }

  int32 size() const override { return List::size(); }
  ebs_ObjectFRef& add() { return List::add().valueE; }
  // The new element holds a clone of objectA and has no file name, since assigning an object
  // clears the name.
  ebs_Object& add(const ebs_Object& objectA) { return add() = objectA; }
  ebs_ObjectFRef& add(const ebs_String& nameA);
  void insert(int32 positionA, const ebs_Object& objectA);
  void insertList(int32 positionA, const ebs_ObjectFList& listA);
  // Element i's object, read from its file on first use.
  const ebs_Object& object(int32 indexA) const override;
  ebs_Object& object(int32 indexA) override;
  // Passes the result of index straight on, so the list has to hold at least nA + 1 elements of
  // class cidA.
  const ebs_Object& object(const ebs_ClassId& cidA, int32 nA) const {
    return object(index(cidA, nA));
  }
  ebs_ObjectPtr objectPtr(int32 indexA) const override;
  // Fetches the object before assigning, so an element not loaded yet has its file read first. The
  // new value then lives in memory; nothing is written to the file here.
  void object(int32 indexA, const ebs_Object& objectA) override {
    object(indexA) = objectA;
  }
  // countA is cut off at the end of the list: subList(1, 5) of three elements gives two.
  ebs_ObjectFList subList(int32 firstA, int32 countA) const;
  void unLoad(int32 indexA, bool recursiveA) const override;
};

// Typed pointers.
template <class T, uint32 IdA>
class ebs_CollectionPtrT : public ert_TmplPtr<T> {
 public:
  ebs_CollectionPtrT() {}
  // Shares the object of ptrA, which must be of class T (or derived).
  ebs_CollectionPtrT& operator=(const ebs_ObjectPtr& ptrA);
  // A read that throws leaves the pointer with the object it held before. The call needs this->
  // because the base class depends on T.
  ebs_CollectionPtrT& load(esm_InStream& inA) {
    this->readFresh(inA);
    return *this;
  }
  ebs_CollectionPtrT& load(const char* fileA);
};
// T and IdA are separate arguments that nothing here ties together, so each typedef has to pair a
// class with its own ID.
typedef ebs_CollectionPtrT<ebs_ObjectArr, ebs_OBJECT_ARR_ID> ebs_ObjectArrPtr;
typedef ebs_CollectionPtrT<ebs_ObjectList, ebs_OBJECT_LIST_ID> ebs_ObjectListPtr;
typedef ebs_CollectionPtrT<ebs_ObjectFList, ebs_OBJECT_FLIST_ID> ebs_ObjectFListPtr;

// Points to whichever collection class was created or found in the stream, where the typed
// pointers above are bound to one class.
class ebs_ObjectCollectionPtr : public ert_TmplPtr<ebs_ObjectCollection> {
 public:
  ebs_ObjectCollectionPtr& operator=(const ebs_ObjectPtr& ptrA);
  ebs_ObjectCollectionPtr& create(const ebs_ClassId& classIdA);
  // If loading throws, the earlier collection stays, even when the stream named a different
  // collection class.
  ebs_ObjectCollectionPtr& load(esm_InStream& inA);
  ebs_ObjectCollectionPtr& load(const char* fileA);
};

#endif  // KERNEL_COMMON_SRC_BASIC_OBJECTCOLLECTION_H_
