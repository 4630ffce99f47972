#ifndef KERNEL_COMMON_SRC_BASIC_OBJECTSET_H_
#define KERNEL_COMMON_SRC_BASIC_OBJECTSET_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"

// Objects under unique int32 ids in ascending order (class 32). The
// collection operations that take an int take an id here; indexedObject
// is positional. Stored form: text "id = n" and a reference form per
// element, then "end_of_list"; binary the id array object, the count (kind 3
// only) and the reference forms.
class ebs_ObjectSet : public ebs_ObjectCollection,
                      public ert_TmplList<ebs_ObjectRef> {
 public:
  typedef ert_TmplList<ebs_ObjectRef> List;
  using ebs_Object::write;
  using ebs_Object::read;
  using ebs_ObjectCollection::pid;

  ebs_ObjectSet() { rawInit(); }
  ebs_ObjectSet(const ebs_ObjectSet& setA)
      : ert_RefCounter(), ebs_ObjectCollection(), List() {
    rawInit();
    operator=(setA);
  }
  explicit ebs_ObjectSet(const ebs_Object& objectA) {
    rawInit();
    operator=(objectA);
  }
  ~ebs_ObjectSet() override {}
  void rawInit() { idArrE.shrink(false); }

  ebs_ObjectSet& operator=(const ebs_ObjectSet& setA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  void copy(const ebs_Object& objectA) override;
  ebs_ObjectSet& reference(const ebs_ObjectSet& setA);
  bool operator==(const ebs_Object& objectA) const override;
  bool operator!=(const ebs_Object& objectA) const { return !operator==(objectA); }
  const ebs_ClassId& pid() const override;
  ebs_ClassId pid(int32 idA) const override { return object(idA).pid(); }
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void free() override;

  int32 size() const override { return List::size(); }
  // The element at position iA.
  ebs_ObjectRef& at(int32 iA) { return List::operator[](iA); }
  const ebs_ObjectRef& at(int32 iA) const { return List::operator[](iA); }
  const ebs_IntArr& ids() const { return idArrE; }
  bool contains(int32 idA) const;
  // Position of the id, or size() when absent.
  int32 index(int32 idA) const;
  int32 index(const ebs_ClassId& cidA, int32 nA) const override;
  using ebs_ObjectCollection::index;
  int32 count(const ebs_ClassId& cidA) const override;
  int32 newId() const;
  int32 id(const ebs_ClassId& cidA, int32 numberA) const;

  ebs_ObjectRef& objectRef(int32 idA);
  const ebs_ObjectRef& objectRef(int32 idA) const;
  ebs_Object& object(int32 idA) override;
  const ebs_Object& object(int32 idA) const override;
  ebs_ObjectPtr objectPtr(int32 idA) const override { return objectRef(idA).ptr(); }
  ebs_Object& operator[](int32 idA) { return object(idA); }
  const ebs_Object& operator[](int32 idA) const { return object(idA); }
  ebs_Object& indexedObject(int32 iA);
  const ebs_Object& indexedObject(int32 iA) const;

  // A present id throws and changes nothing.
  ebs_ObjectRef& insert(int32 idA);
  ebs_Object& insert(int32 idA, const ebs_Object& objectA);
  ebs_ObjectRef& set(int32 idA);
  ebs_Object& set(int32 idA, const ebs_ClassId& cidA);
  ebs_Object& set(int32 idA, const ebs_Object& objectA);
  void object(int32 idA, const ebs_Object& objectA) override;
  void remove(int32 idA);
  void insertSet(const ebs_ObjectSet& setA);
  ebs_ObjectSet subSet(const ebs_IntArr& idsA) const;

 private:
  int32 search(int32 idA) const;
  int32 addId(int32 idA);

  ebs_IntArr idArrE;
};

class ebs_ObjectSetPtr : public ert_TmplPtr<ebs_ObjectSet> {
 public:
  // Holds a new empty set.
  ebs_ObjectSetPtr();
  void free();
  ebs_ObjectSetPtr& operator=(const ebs_ObjectPtr& ptrA);
  ebs_ObjectSetPtr& load(esm_InStream& inA);
  ebs_ObjectSetPtr& load(const char* fileA);
};

#endif  // KERNEL_COMMON_SRC_BASIC_OBJECTSET_H_
