#ifndef KERNEL_COMMON_SRC_RUNTIME_TMPLARR_H_
#define KERNEL_COMMON_SRC_RUNTIME_TMPLARR_H_

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Runtime/Types.h"

// The kernel's dynamic array: one contiguous block of elements.
//
// The element block and the size are read directly by the classes built on
// it. Element access has no bounds check (callers keep 0 <= i < sizeE); the
// arrays sit in the inner loops of the image and cue code.
//
// An owned block is always allocated with array new, so class elements
// between sizeE and allocatedSizeE stay constructed and keep their values.
// A class may lend the array a caller's buffer: deletePtrs(), then set
// arrPtrE and sizeE, leaving allocatedSizeE 0 and ownDataE false; nothing
// releases such a block, and the next size(n, keep) with n >= 1 replaces it.
template <class T>
class ert_TmplArr {
 public:
  T* arrPtrE;            // first element; null when nothing is held
  int32 sizeE;           // elements in use
  int32 allocatedSizeE;  // elements of an owned block; 0 for a borrowed one
  bool shrinkE;          // reallocate to exactly the requested size
  bool ownDataE;         // the array allocated the block and releases it

  ert_TmplArr()
      : arrPtrE(nullptr),
        sizeE(0),
        allocatedSizeE(0),
        shrinkE(false),
        ownDataE(false) {}
  explicit ert_TmplArr(int32 sizeA) : ert_TmplArr() { size(sizeA, false); }
  ert_TmplArr(const ert_TmplArr& arrA) : ert_TmplArr() { operator=(arrA); }
  virtual ~ert_TmplArr() { deletePtrs(); }

  // Sizes this array like arrA and assigns its elements one by one.
  ert_TmplArr& operator=(const ert_TmplArr& arrA) {
    if (this == &arrA) return *this;
    size(arrA.sizeE, false);
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = arrA.arrPtrE[i];
    return *this;
  }

  // Sets the element count to sizeA. A new block of exactly sizeA elements is
  // made when the allocation is too small, or when the shrink flag is set and
  // the allocation differs; otherwise only the count changes. With keepA the
  // first min(sizeA, old size) elements are carried over; without it the old
  // elements are released before the new block is made. A negative size
  // throws ert_RangeError and changes nothing.
  void size(int32 sizeA, bool keepA) {
    if (sizeA < 0) {
      throw ert_RangeError(
          "void ert_TmplArr< T >::size( int32 sizeA, bool keepA ): "
          "negative size %i",
          sizeA);
    }
    if (allocatedSizeE < sizeA || (shrinkE && allocatedSizeE != sizeA)) {
      if (!keepA) deletePtrs();
      T* block = sizeA >= 1 ? new T[sizeA] : nullptr;
      if (keepA) {
        int32 keep = sizeA < sizeE ? sizeA : sizeE;
        try {
          for (int32 i = 0; i < keep; ++i) block[i] = arrPtrE[i];
        } catch (...) {
          delete[] block;
          throw;
        }
        deletePtrs();
      }
      arrPtrE = block;
      allocatedSizeE = sizeA;
      ownDataE = true;
    }
    sizeE = sizeA;
  }

  // Releases an owned block and leaves the array empty with nothing
  // allocated. The shrink flag keeps its value.
  void deletePtrs() {
    if (ownDataE && arrPtrE != nullptr) delete[] arrPtrE;
    arrPtrE = nullptr;
    sizeE = 0;
    allocatedSizeE = 0;
    ownDataE = false;
  }

  int32 size() const { return sizeE; }
  int32 allocatedSize() const { return allocatedSizeE; }
  bool shrink() const { return shrinkE; }
  void shrink(bool shrinkA) { shrinkE = shrinkA; }
  bool ownData() const { return ownDataE; }

  T& operator[](int32 indexA) { return arrPtrE[indexA]; }
  const T& operator[](int32 indexA) const { return arrPtrE[indexA]; }

 protected:
  // The kernel's append rule, for the add() of the arrays built on this
  // template: when the block is full and the shrink flag is clear the
  // allocation doubles (1 for an empty array, then 2, 4, 8, ...); with the
  // shrink flag set every append reallocates to exactly the new size.
  // The value may be an element of this array itself.
  void addElement(const T& valueA) {
    if (arrPtrE != nullptr && &valueA >= arrPtrE && &valueA < arrPtrE + sizeE) {
      T copy = valueA;
      addElement(copy);
      return;
    }
    int32 n = sizeE;
    if (!shrinkE && allocatedSizeE == n) {
      size(n == 0 ? 1 : (n > kMaxSize / 2 ? kMaxSize : 2 * n), true);
    }
    size(n + 1, true);
    arrPtrE[n] = valueA;
  }

 private:
  static const int32 kMaxSize = 0x7fffffff;
};

#endif  // KERNEL_COMMON_SRC_RUNTIME_TMPLARR_H_
