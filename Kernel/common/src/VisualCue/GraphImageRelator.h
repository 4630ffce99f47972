#ifndef KERNEL_COMMON_SRC_VISUALCUE_GRAPHIMAGERELATOR_H_
#define KERNEL_COMMON_SRC_VISUALCUE_GRAPHIMAGERELATOR_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/VisualCue/CueGraph.h"
#include "Kernel/common/src/VisualCue/CueImage.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// Places a cue graph on a cue image: node i's cue is compared with the
// image's cue at position i, and the node similarities become one (the
// graph's integrator, or their mean). A graph and an image may be assigned
// once and then only positions given. The assigned pointers and the node
// similarities are scratch: not stored, copied or compared.
//
// Stored form: the long version header "evc_GraphImageRelator version =
// 1.00", no fields; derived relators write it first.
class evc_GraphImageRelator
    : public ebs_Stored<evc_GraphImageRelator, evc_GRAPH_IMAGE_RELATOR_ID,
                        evc_Relator> {
 public:
  evc_GraphImageRelator() {}
  evc_GraphImageRelator(const evc_GraphImageRelator&)
      : ert_RefCounter(), ebs_Stored() {}
  explicit evc_GraphImageRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~evc_GraphImageRelator() override {}
  using ebs_Stored::operator=;

  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  // Copies nothing.
  virtual evc_GraphImageRelator& operator=(const evc_GraphImageRelator&) {
    return *this;
  }

  // A cue graph first, a cue image second.
  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  // The graph at its own node positions (x and y of its 3D points); the
  // cues must be a cue graph and a cue image.
  float sim(const evc_Cue& graphA, const evc_Cue& imageA) const override;

  // Node cues compared at exactly the given positions.
  virtual float sim(const evc_CueGraph& graphA, const ege_Cluster2D& positionsA,
                    const evc_CueImage& imageA) const;
  // Each node cue's displacement to the image cue at its position; returns
  // the mean similarity (0 for no positions).
  virtual float disp(const evc_CueGraph& graphA, const ege_Cluster2D& positionsA,
                     const evc_CueImage& imageA, ets_Float2DVecArr& dispsA,
                     ebs_FloatArr& simsA) const;
  virtual void assign(const evc_CueGraphPtr& graphA) const;
  virtual void assign(const evc_CueImagePtr& imageA) const;
  // The forms above with the assigned graph and image (both must be set).
  virtual float sim(const ege_Cluster2D& positionsA) const;
  virtual float disp(const ege_Cluster2D& positionsA, ets_Float2DVecArr& dispsA,
                     ebs_FloatArr& simsA) const;
  // At the assigned graph's own positions.
  virtual float disp(ets_Float2DVecArr& dispsA, ebs_FloatArr& simsA) const;
  virtual float nodeSim(int32 iA, const ets_Float2DVec& posA) const;
  virtual float nodeDisp(int32 iA, const ets_Float2DVec& posA,
                         ets_Float2DVec& dispA) const;
  using evc_Relator::disp;

  void free() override {}
  const ebs_FloatArr& nodeSims() const { return nodeSimArrE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 protected:
  // The assigned graph and image; throws when either is missing.
  const evc_CueGraph& assignedGraph() const;
  const evc_CueImage& assignedImage() const;
  // Node iA's cue; a graph without cues, or with fewer, throws.
  static const evc_Cue& nodeCue(const evc_CueGraph& graphA, int32 iA);

  mutable evc_CueGraphPtr graphE;
  mutable evc_CueImagePtr imageE;
  mutable ebs_FloatArr nodeSimArrE;
};

// Searches a square window (scan width, scan step) around each node
// position for the best image cue and reports the displacement to it.
// With use cache, whole-pixel searches over one image reuse the window
// similarities of the previous call where the windows overlap.
//
// Stored form: the base's, then the long version header 1.01 and "scan
// width", "scan step", "use cache" (1.00 has no use cache). A positive
// scan width needs a positive step: reading, assignment and the search
// refuse anything else.
class evc_ScanDispGraphImageRelator
    : public ebs_Stored<evc_ScanDispGraphImageRelator,
                        evc_SCAN_DISP_GRAPH_IMAGE_RELATOR_ID,
                        evc_GraphImageRelator> {
 public:
  float scanWidthE = 0.0f;
  float scanStepE = 0.0f;
  bool useCacheE = false;

  evc_ScanDispGraphImageRelator() {}
  evc_ScanDispGraphImageRelator(const evc_ScanDispGraphImageRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit evc_ScanDispGraphImageRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~evc_ScanDispGraphImageRelator() override {}
  using ebs_Stored::operator=;

  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  evc_GraphImageRelator& operator=(
      const evc_GraphImageRelator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  // Copies the three settings; the cache stays as it is.
  virtual evc_ScanDispGraphImageRelator& operator=(
      const evc_ScanDispGraphImageRelator& relatorA);

  // The window search at every position, without the cache.
  float disp(const evc_CueGraph& graphA, const ege_Cluster2D& positionsA,
             const evc_CueImage& imageA, ets_Float2DVecArr& dispsA,
             ebs_FloatArr& simsA) const override;
  // Both store the pointer, then reset().
  void assign(const evc_CueGraphPtr& graphA) const override;
  void assign(const evc_CueImagePtr& imageA) const override;
  // The cached search when the cache is active, else the window search.
  float disp(const ege_Cluster2D& positionsA, ets_Float2DVecArr& dispsA,
             ebs_FloatArr& simsA) const override;
  using evc_GraphImageRelator::disp;
  float nodeDisp(int32 iA, const ets_Float2DVec& posA,
                 ets_Float2DVec& dispA) const override;
  // The window search of node iA around posA: rows from the smallest y,
  // each from the smallest x; only a strictly better cue moves the best,
  // so the start position wins ties.
  float nodeDisp(const evc_CueGraph& graphA, int32 iA,
                 const ets_Float2DVec& posA, const evc_CueImage& imageA,
                 ets_Float2DVec& dispA) const;
  // Switches the cache on for the assigned graph and image when asked for
  // and sound: use cache, step exactly 1, a whole positive width, no
  // sub-pixel image. Otherwise off. Every node starts with nothing cached.
  void reset() const;
  bool cacheActive() const { return cacheActiveE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  float cachedDisp(const ege_Cluster2D& positionsA, ets_Float2DVecArr& dispsA,
                   ebs_FloatArr& simsA) const;

  mutable bool cacheActiveE = false;
  // The window at the last reset: W cells a row and a column.
  mutable int32 cacheCellsE = 0;
  mutable int32 cacheNodesE = 0;
  mutable float cacheWidthE = 0.0f;
  mutable ege_Cluster2D cacheOriginE;
  mutable ebs_FloatArr cacheBestE;
  mutable ege_Cluster2D cacheDispE;
  mutable ebs_FloatArr cacheGridE;
};

// Shared pointer to a graph-image relator.
class evc_GraphImageRelatorPtr : public ert_TmplPtr<evc_GraphImageRelator> {
 public:
  evc_GraphImageRelatorPtr() {}
  evc_GraphImageRelatorPtr(const evc_GraphImageRelatorPtr& ptrA)
      : ert_TmplPtr<evc_GraphImageRelator>(ptrA) {}
  evc_GraphImageRelatorPtr& operator=(const evc_GraphImageRelatorPtr& ptrA) {
    ert_TmplPtr<evc_GraphImageRelator>::operator=(ptrA);
    return *this;
  }
  // Null stays null; another class throws and this pointer keeps its own.
  evc_GraphImageRelatorPtr& operator=(const ebs_ObjectPtr& objectPtrA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_GRAPHIMAGERELATOR_H_
