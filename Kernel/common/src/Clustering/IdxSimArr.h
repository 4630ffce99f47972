#ifndef KERNEL_COMMON_SRC_CLUSTERING_IDXSIMARR_H_
#define KERNEL_COMMON_SRC_CLUSTERING_IDXSIMARR_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Clustering/ClassRegistry.h"
#include "Kernel/common/src/Runtime/TmplArr.h"

// One (index, similarity) pair: the other template of a cache row and its
// similarity. A plain value; text "( index, sim) ", binary int32 and float.
class vcr_IdxSim {
 public:
  int32 indexE = 0;
  float simE = 0;

  vcr_IdxSim() {}
  vcr_IdxSim(int32 indexA, float simA) : indexE(indexA), simE(simA) {}
  bool operator==(const vcr_IdxSim& otherA) const {
    return indexE == otherA.indexE && simE == otherA.simE;
  }
  bool operator!=(const vcr_IdxSim& otherA) const { return !operator==(otherA); }

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
};

// An array of index-similarity pairs: a cache row, or a small buffer of the
// best candidates ordered by ascending similarity (the weakest first).
// Any such array equals any other.
//
// Stored form (vcr_IdxSimArr version = 1.00): text "{", "size = " and the
// count, the pairs, "}"; binary the int32 count and the pairs. The pairs are
// gathered before the array changes (a stored count is never trusted with
// one allocation).
class vcr_IdxSimArr : public ebs_Stored<vcr_IdxSimArr, vcr_IDX_SIM_ARR_ID>,
                      public ert_TmplArr<vcr_IdxSim> {
 public:
  typedef ert_TmplArr<vcr_IdxSim> Arr;
  static const int32 kVersion = 100;
  using Arr::arrPtrE;
  using Arr::size;
  using Arr::sizeE;

  vcr_IdxSimArr() { Arr::shrinkE = false; }
  vcr_IdxSimArr(const vcr_IdxSimArr& arrA) : ert_RefCounter(), ebs_Stored(), Arr() {
    Arr::shrinkE = false;
    operator=(arrA);
  }
  explicit vcr_IdxSimArr(const ebs_Object& objectA) {
    Arr::shrinkE = false;
    operator=(objectA);
  }
  ~vcr_IdxSimArr() override {}

  virtual vcr_IdxSimArr& operator=(const vcr_IdxSimArr& arrA);
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vcr_IDX_SIM_ARR_ID);
  }
  void free() override { Arr::deletePtrs(); }

  // Appends; a full array doubles its capacity (1 when empty), keeping the
  // elements.
  void add(const vcr_IdxSim& elementA);
  // At least capacityA places, keeping elements and count.
  void allocate(int32 capacityA);
  void swap(int32 iA, int32 jA);
  void swapPrevious(int32 iA) { swap(iA, iA - 1); }
  // The position of the first element with the index, or the count.
  int32 firstIndexEqual(int32 indexA) const;

  // ---- The candidate buffer of at most maxA elements, weakest first.
  // Takes e when there is room (after the equal ones) or when it beats the
  // weakest, which it then replaces (before the equal ones).
  void fillUpdateBuf(const vcr_IdxSim& eA, int32 maxA);
  // A similarity that grew: the held element is overwritten and moves back;
  // otherwise as fillUpdateBuf. Nothing for an empty buffer or e no stronger
  // than the weakest.
  void testUpdateIncreasedSimBuf(const vcr_IdxSim& eA, int32 maxA);
  // A similarity that changed either way: a held element moves back or
  // front, or leaves when it falls below the weakest.
  void testUpdateChangedSimBuf(const vcr_IdxSim& eA, int32 maxA);
  // Removes and returns the strongest (last) element; an empty buffer
  // throws ert_RangeError.
  vcr_IdxSim popBuf();

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Element iA moves towards the back past strictly smaller similarities,
  // or towards the front past strictly greater ones.
  void moveBack(int32 iA);
  void moveFront(int32 iA);
};

#endif  // KERNEL_COMMON_SRC_CLUSTERING_IDXSIMARR_H_
