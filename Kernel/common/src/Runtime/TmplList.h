#ifndef KERNEL_COMMON_SRC_RUNTIME_TMPLLIST_H_
#define KERNEL_COMMON_SRC_RUNTIME_TMPLLIST_H_

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/Types.h"

// One element of an ert_TmplList: a value and the links of a circular doubly
// linked ring. An element that belongs to no list links to itself.
template <class T>
class ert_TmplListElement {
 public:
  T valueE;
  ert_TmplListElement* prevE;
  ert_TmplListElement* nextE;

  ert_TmplListElement() : valueE(), prevE(this), nextE(this) {}
  explicit ert_TmplListElement(const T& valueA) : ert_TmplListElement() {
    valueE = valueA;
  }
  ert_TmplListElement(const ert_TmplListElement&) = delete;
  ert_TmplListElement& operator=(const ert_TmplListElement&) = delete;
  ~ert_TmplListElement() { unlink(); }

  bool linked() const { return nextE != this; }

  // Links listElementA into the ring directly before this element.
  void linkFront(ert_TmplListElement& listElementA) {
    if (listElementA.linked()) {
      throw ert_Error(
          "void ert_TmplListElement<Type>::linkFront( "
          "ert_TmplListElement<Type>& listElementA ): listElementA is already "
          "part of a list");
    }
    listElementA.nextE = this;
    listElementA.prevE = prevE;
    prevE->nextE = &listElementA;
    prevE = &listElementA;
  }

  // Joins the neighbours to each other and leaves this element on its own.
  ert_TmplListElement& unlink() {
    prevE->nextE = nextE;
    nextE->prevE = prevE;
    prevE = this;
    nextE = this;
    return *this;
  }
};

// The kernel's list: a circular doubly linked list that caches the element
// last reached by index, so walking by increasing (or decreasing) index costs
// one step per element. Indexed access out of range throws ert_RangeError.
template <class T>
class ert_TmplList {
 public:
  typedef ert_TmplListElement<T> Element;

  ert_TmplList()
      : firstE(nullptr), currentE(nullptr), currentIndexE(0), sizeE(0) {}
  ert_TmplList(const ert_TmplList& listA) : ert_TmplList() { operator=(listA); }
  ~ert_TmplList() { free(); }

  // Elements both lists have are assigned by index; the other list's further
  // elements are appended, or this list's surplus removed from the end.
  ert_TmplList& operator=(const ert_TmplList& listA) {
    if (this == &listA) return *this;
    int32 common = sizeE < listA.sizeE ? sizeE : listA.sizeE;
    for (int32 i = 0; i < common; ++i) (*this)[i] = listA[i];
    for (int32 i = common; i < listA.sizeE; ++i) add(listA[i]);
    while (sizeE > listA.sizeE) remove();
    return *this;
  }

  int32 size() const { return sizeE; }

  T& operator[](int32 indexA) {
    checkIndex(indexA, sizeE - 1,
               "Type& ert_TmplList<Type>::operator[]( int32 indexA )");
    setCurrentPtr(indexA);
    return currentE->valueE;
  }
  const T& operator[](int32 indexA) const {
    checkIndex(indexA, sizeE - 1,
               "const Type& ert_TmplList<Type>::operator[]( int32 indexA ) const");
    setCurrentPtr(indexA);
    return currentE->valueE;
  }

  // Moves the cached position to indexA one link at a time, forward when it
  // is larger and backward when smaller.
  void setCurrentPtr(int32 indexA) const {
    if (currentE == nullptr) return;
    while (currentIndexE < indexA) {
      currentE = currentE->nextE;
      ++currentIndexE;
    }
    while (currentIndexE > indexA) {
      currentE = currentE->prevE;
      --currentIndexE;
    }
  }

  // Inserts a default element before position posA (posA == size appends)
  // and returns it; it becomes the cached position.
  Element& insert(int32 posA) {
    if (firstE == nullptr) {
      Element* element = new Element();
      firstE = element;
      currentE = element;
      currentIndexE = 0;
      sizeE = 1;
      return *element;
    }
    checkIndex(posA, sizeE,
               "ert_TmplListElement<Type>& ert_TmplList<Type>::insert( int32 "
               "posA )");
    Element* element = new Element();
    setCurrentPtr(posA);
    currentE->linkFront(*element);
    currentE = element;
    currentIndexE = posA;
    if (posA == 0) firstE = element;
    ++sizeE;
    return *element;
  }
  Element& insert(int32 posA, const T& valueA) {
    if (firstE != nullptr) {
      checkIndex(posA, sizeE,
                 "ert_TmplListElement<Type>& ert_TmplList<Type>::insert( "
                 "int32 posA, const Type& valueA )");
    }
    T copy = valueA;  // valueA may live in this list
    Element& element = insert(posA);
    element.valueE = copy;
    return element;
  }
  Element& add() { return insert(sizeE); }
  Element& add(const T& valueA) { return insert(sizeE, valueA); }

  // Removes element indexA and returns the new size; an index outside the
  // list changes nothing and returns 0. The successor takes the cached
  // position.
  int32 remove(int32 indexA) {
    if (indexA < 0 || indexA >= sizeE) return 0;
    setCurrentPtr(indexA);
    Element* element = currentE;
    if (sizeE == 1) {
      firstE = nullptr;
      currentE = nullptr;
      currentIndexE = 0;
    } else {
      currentE = element->nextE;
      if (indexA == 0) firstE = currentE;
      if (indexA == sizeE - 1) currentIndexE = 0;
    }
    --sizeE;
    delete element;
    return sizeE;
  }
  int32 remove() { return remove(sizeE - 1); }

  // Appends default elements or removes the last ones until the size is
  // sizeA.
  void size(int32 sizeA) {
    while (sizeE < sizeA) add();
    while (sizeE > sizeA && sizeE > 0) remove();
  }

  // Exchanges elements indexA and indexA + 1 by relinking.
  void swap(int32 indexA) {
    checkIndex(indexA, sizeE - 2,
               "void ert_TmplList<Type>::swap( int32 indexA )");
    setCurrentPtr(indexA);
    Element* element = currentE;
    Element* next = element->nextE;
    next->unlink();
    element->linkFront(*next);
    currentIndexE = indexA + 1;
    if (element == firstE) firstE = next;
  }

  // Removes every element; returns the last result of remove(0).
  int32 free() {
    int32 result = 0;
    while (sizeE > 0) result = remove(0);
    return result;
  }

 private:
  static void checkIndex(int32 indexA, int32 lastA, const char* signatureA) {
    if (indexA < 0 || indexA > lastA) {
      throw ert_RangeError("%s: index %i is outside [0, %i]", signatureA,
                           indexA, lastA);
    }
  }

  Element* firstE;
  mutable Element* currentE;
  mutable int32 currentIndexE;
  int32 sizeE;
};

#endif  // KERNEL_COMMON_SRC_RUNTIME_TMPLLIST_H_
