#ifndef KERNEL_COMMON_SRC_SEARCH_EXHAUSTIVE_H_
#define KERNEL_COMMON_SRC_SEARCH_EXHAUSTIVE_H_

#include <vector>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Search/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Cue.h"
#include "Kernel/common/src/VisualCue/Searcher.h"

// Keeps the n best (index, similarity) pairs of a search, best first, in
// indicesA / simsA of lengthA entries: a similarity above the last entry's
// goes in behind every entry at least as similar, the rest move back by one
// and the last drops out. A tie with the last entry is not taken.
void vcs_log(int32 indexA, float simA, int32* indicesA, float* simsA,
             int32 lengthA);

// The gallery and relator a search works with: a copy of the relator and
// pointers into the caller's collection, which must outlive the search and
// stay unchanged.
struct vcs_Gallery {
  ebs_ObjectRef relatorE;
  std::vector<const evc_Cue*> cuesE;

  // Every object of galleryA must be a cue (ert_Error otherwise, nothing
  // changed).
  void assign(const ebs_ObjectCollection& galleryA, const evc_Relator& relatorA);
  const evc_Relator* relator() const;
  int32 size() const { return static_cast<int32>(cuesE.size()); }
};

// The frame both searchers share: the stored class over evc_Searcher whose
// searcher assignment converts like the object one, equal to any object of
// its class, with nothing to free.
template <class Self, uint32 IdA>
class vcs_SearcherFrame : public ebs_Stored<Self, IdA, evc_Searcher> {
 public:
  typedef ebs_Stored<Self, IdA, evc_Searcher> Stored;
  using Stored::Stored;
  using Stored::operator=;
  vcs_SearcherFrame() {}
  vcs_SearcherFrame(const vcs_SearcherFrame&) : ert_RefCounter(), Stored() {}
  evc_Searcher& operator=(const evc_Searcher& searcherA) override {
    Stored::operator=(static_cast<const ebs_Object&>(searcherA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(IdA);
  }
  void free() override {}
};

// Compares the probe with every gallery template. Copies carry neither the
// gallery nor the relator. Stored form: the version header (1.00) alone.
class vcs_Exhaustive
    : public vcs_SearcherFrame<vcs_Exhaustive, vcs_EXHAUSTIVE_ID> {
 public:
  vcs_Exhaustive() {}
  vcs_Exhaustive(const vcs_Exhaustive& searcherA)
      : ert_RefCounter(), vcs_SearcherFrame() {
    operator=(searcherA);
  }
  explicit vcs_Exhaustive(const ebs_Object& objectA) { operator=(objectA); }
  ~vcs_Exhaustive() override {}

  vcs_Exhaustive& operator=(const vcs_Exhaustive& searcherA) {
    evc_Searcher::operator=(static_cast<const evc_Searcher&>(searcherA));
    return *this;
  }
  using vcs_SearcherFrame::operator=;

  void assign(const ebs_ObjectCollection& galleryA,
              const evc_Relator& relatorA) override;
  // The min(sizeA, gallery size) most similar gallery templates, best first
  // (equal similarities in gallery order); a negative sizeA asks for none.
  int32 search(const evc_Cue& probeA, int32 sizeA, ebs_IntArr& idxArrA,
               ebs_FloatArr& simArrA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  vcs_Gallery galleryE;
};

#endif  // KERNEL_COMMON_SRC_SEARCH_EXHAUSTIVE_H_
