#include "Kernel/common/src/SimilarityMaps/VectorMap.h"

#include <algorithm>

namespace vfs_mapping {

namespace {

// A vector that borrows elements of another and never releases them (its
// block is not its own).
class Window {
 public:
  Window(const ets_FloatVec& inA, int32 offsA, int32 sizeA) {
    vecE.deletePtrs();
    vecE.arrPtrE = const_cast<float*>(inA.arrPtrE) + offsA;
    vecE.sizeE = sizeA;
  }
  ~Window() {
    vecE.arrPtrE = nullptr;
    vecE.sizeE = 0;
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  const ets_FloatVec& vec() const { return vecE; }

 private:
  ets_FloatVec vecE;
};

}  // namespace

void mapWindow(const ets_VectorMap& mapA, const ets_FloatVec& inA, int32 offsA,
               int32 sizeA, ets_FloatVec& workA, ets_FloatVec& outA,
               int32& posA) {
  {
    const Window window(inA, offsA, sizeA);
    mapA.map(window.vec(), workA);
  }
  const int32 length = workA.size();
  outA.size(posA + length, true);
  std::copy(workA.arrPtrE, workA.arrPtrE + length, outA.arrPtrE + posA);
  posA += length;
}

}  // namespace vfs_mapping
