#ifndef KERNEL_COMMON_SRC_BINARYCUE_BITIMGRELATOR_H_
#define KERNEL_COMMON_SRC_BINARYCUE_BITIMGRELATOR_H_

#include <vector>

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/BinaryCue/BitImgCue.h"
#include "Kernel/common/src/BinaryCue/ClassRegistry.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/SmallVec.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// Two bit-image cues compare by how coherently the first face's local bit
// patterns reappear, displaced, in the second: square patches cut on a grid
// of the first cue are sought in the second, neighbouring cells whose
// displacements differ by less than max dev (squared length below max dev
// squared) are joined into groups, and every group of g cells adds
// max(0, g - 2). The similarity is min(1, total / cells); no cells, or max
// dev 0, give 0. dispA holds the rows x cols displacements row by row;
// labelsA is the work array of the grouping.
float vfh_coherence(const std::vector<ets_Int2DVec>& dispA, int32 rowsA, int32 colsA,
                    int32 maxDevA, std::vector<int32>& labelsA);

// The grid is the reference graph's patch nodes (group bit patch bit, all
// for -1), warped onto the first cue's landmarks by a thin-plate map and
// read in rows of cols nodes; each 16 or 32 pixel patch is sought over
// search width positions in each direction. A relator serves one
// comparison at a time (it reuses its work members).
//
// Stored form: short version header 1.00, "patch width =  ", "search width = ",
// "max dev =      ", "ref graph =    " (a reference, empty or a spatial
// graph), "patch bit =    ", "cols =         "; binary three int32, the
// reference, two int32.
class vfh_BitImgRelator
    : public ebs_Stored<vfh_BitImgRelator, vfh_BIT_IMG_RELATOR_ID, evc_Relator> {
 public:
  int32 patchWidthE = 32;
  int32 searchWidthE = 96;
  int32 maxDevE = 0;
  ebs_ObjectRef refGraphE;
  int32 patchBitE = 12;
  int32 colsE = 0;

  vfh_BitImgRelator() {}
  vfh_BitImgRelator(const vfh_BitImgRelator& relatorA) : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfh_BitImgRelator(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_BitImgRelator() override {}
  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfh_BIT_IMG_RELATOR_ID);
  }
  // The stored fields only.
  virtual vfh_BitImgRelator& operator=(const vfh_BitImgRelator& relatorA);
  void free() override {}

  // Both must be bit-image cues; a patch width other than 16 or 32, cols
  // below 1, no reference graph or a first cue without a landmark graph
  // throw before any work.
  using evc_Relator::sim;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  // Similarities computed so far.
  int32 count() const { return countE; }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable egp_SpatialGraph graphE;
  mutable ege_RBFMap2D rbfE;
  mutable std::vector<ets_Int2DVec> posE;
  mutable std::vector<ets_Int2DVec> dispE;
  mutable std::vector<int32> labelsE;
  mutable int32 countE = 0;
};

// A fixed grid of rows x cols blocks of 32 x 32 pixels on word boundaries,
// from word column xb and row band yb: each block of the first cue is
// sought over 65 x 65 shifts (-32 to 32 pixels each way) in the second,
// both directions averaged when symmetric is set.
//
// Stored form: short version header 1.01, "xb =    ", "yb =    ", "cols = ",
// "rows = ", "max dev = ", "symmetric = " (version 1.00 lacks symmetric,
// which then keeps its value); binary five int32 and the bool.
class vfh_BitImgRigid32Relator
    : public ebs_Stored<vfh_BitImgRigid32Relator, vfh_BIT_IMG_RIGID32_RELATOR_ID, evc_Relator> {
 public:
  int32 xbE = 0;
  int32 ybE = 0;
  int32 colsE = 0;
  int32 rowsE = 0;
  int32 maxDevE = 0;
  bool symmetricE = false;

  vfh_BitImgRigid32Relator() {}
  vfh_BitImgRigid32Relator(const vfh_BitImgRigid32Relator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfh_BitImgRigid32Relator(const ebs_Object& objectA) { operator=(objectA); }
  ~vfh_BitImgRigid32Relator() override {}
  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfh_BIT_IMG_RIGID32_RELATOR_ID);
  }
  virtual vfh_BitImgRigid32Relator& operator=(const vfh_BitImgRigid32Relator& relatorA);
  void free() override {}

  // One direction, or the mean of both when symmetric.
  using evc_Relator::sim;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  // One direction: the cues must hold the same number of words and the grid
  // must fit (xb, yb above 0, xb + cols + 1 <= W, (yb + rows) 32 + 32 <= H).
  float sim(const vfh_BitImgCue& cue1A, const vfh_BitImgCue& cue2A) const;
  using evc_Relator::disp;
  // The shift (dxA, dyA) with the fewest differing bits of block (colA,
  // rowA) (each at least 1) of the first image within the second, wA words
  // per row in both; the first smallest in order of x, then y shifts. The
  // caller guarantees word columns col - 1 to col + 1 and rows 32 row - 32
  // to 32 row + 63 of both images.
  uint32 disp(int32 colA, int32 rowA, const uint32* img1A, const uint32* img2A, int32 wA,
              int32& dxA, int32& dyA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable std::vector<ets_Int2DVec> dispE;
  mutable std::vector<int32> labelsE;
};

#endif  // KERNEL_COMMON_SRC_BINARYCUE_BITIMGRELATOR_H_
