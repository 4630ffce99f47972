#ifndef KERNEL_COMMON_SRC_RECTFEATURE_DBFSET_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_DBFSET_H_

#include <vector>

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/RectFeature/Feature.h"

// The evaluation cache of a comparison set for one integral-image width,
// scale and mirror code: the four table offsets and the normalisation factor
// of every box, and how far the boxes reach from the window's corner.
// Working state of the const activities: never copied, compared or stored
// (a copy or an assignment leaves the cache empty).
struct erf_DbfCache {
  bool validE = false;
  int32 widthE = 0;
  float scaleE = 1.0f;
  uint32 mirrorE = 0;
  std::vector<int32> offsetArrE;  // per box: top-left, top-right,
                                  // bottom-left, bottom-right
  std::vector<uint32> normArrE;   // per box: 0xFFFFFF / area (0 for none)
  int32 minXE = 0, maxXE = 0, minYE = 0, maxYE = 0;

  erf_DbfCache() {}
  erf_DbfCache(const erf_DbfCache&) {}
  erf_DbfCache& operator=(const erf_DbfCache&) {
    reset();
    return *this;
  }
  void reset() {
    validE = false;
    widthE = 0;
    scaleE = 1.0f;
    mirrorE = 0;
  }
};

// What the comparison set and the centipede share: the boxes, the weights
// and their evaluation. Each comparison votes +weight when the mean of its
// box A is larger than that of its box B, -weight when smaller and 0 when
// equal; Self decides after each vote whether to exit early
// (exitAfter(i, sum, result)) and what the full sum gives (finish(sum)).
//
// Boxes (x0, y0, x1, y1) cover x0 < x <= x1, y0 < y <= y1, corners inside
// the patch; a comparison set holds 8 ints per comparison, a raw set (one
// box per entry, for training) 4 per box. Box means are read with 32-bit
// sums and a 24-bit fixed-point normalisation (the box average rounded down
// for 8-bit images).
template <class Self, uint32 IdA>
class erf_DbfT : public ebs_Stored<Self, IdA, erf_Feature> {
 public:
  typedef ebs_Stored<Self, IdA, erf_Feature> Stored;

  int32 patchWidthE = 0;   // also the row stride of patch integral images
  int32 patchHeightE = 0;
  ebs_IntArr rctArrE;      // box corners
  ebs_FloatArr ffcArrE;    // weights, normalised to sum 1 (raw set: zeros)
  ebs_FloatArr rawFfcArrE; // the weights as added

  erf_DbfT() {}
  ~erf_DbfT() override {}

  using Stored::operator=;
  using erf_Feature::activity;
  erf_Feature& operator=(const erf_Feature& featureA) override {
    this->operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  // Pixel (x, y) of a patchWidth() x patchHeight() image: the sum of +weight
  // over the A boxes and -weight over the B boxes that contain it (x0 <= x <
  // x1, y0 <= y < y1).
  void paint(eim_FloatImage& imageA) const override;
  // The window at (xA, yA) of the integral image. A window whose boxes reach
  // outside the image throws ert_RangeError; a set whose boxes do not make
  // up its comparisons (a raw set) throws ert_Error.
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                 float scaleA) const override;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                 uint32 mirrorA) const override;
  // Corners read unscaled with the patch width as row stride, each box
  // normalised by its area at scaleA.
  float activity(const eim_IntImage& patchA, float scaleA) const override;

  // The number of comparisons (of boxes, in a raw set).
  int32 size() const { return ffcArrE.size(); }
  // The 4 ints of each listed box of a raw set, in order.
  ebs_IntArr rectArr(const ebs_IntArr& indexArrA) const;
  // A set of this patch size comparing the two listed raw boxes.
  Self feature(const ebs_IntArr& indexArrA) const;
  // A set of this patch size holding comparison indexA alone.
  Self feature(int32 indexA) const;
  // Makes this the raw set of every box of at least minWidthA x minHeightA
  // (and less than the patch in both sides) and returns a copy.
  Self createRawSet(int32 widthA, int32 heightA, int32 minWidthA,
                    int32 minHeightA);
  // The mean of every box of a raw set (low 8 bits) in a patch integral
  // image, each normalised by its area at scaleA.
  void rawActivityArr(const eim_IntImage& patchA, float scaleA,
                      ebs_ByteArr& valArrA) const;
  // Rebuilds the cache for integral images of width widthA.
  void update(int32 widthA, float scaleA) const { update(widthA, scaleA, 0); }
  void update(int32 widthA, float scaleA, uint32 mirrorA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  // A stored set is read whole and checked (8 ints a comparison or 4 a raw
  // box, corners inside the patch, parallel arrays as long as the weights)
  // before the set changes; a faulty one is a parse error.
  esm_InStream& readData(esm_InStream& inA);

 protected:
  mutable erf_DbfCache cacheE;

  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }

  // The typed assignment's shared part.
  void assignDbf(const erf_DbfT& otherA);
  // Appends one comparison (exactly 8 ints, corners inside the patch) and
  // renormalises the weights.
  void addComparison(const ebs_IntArr& rectArrA, float ffcA);

 private:
  float gridActivity(const eim_IntImage& imageA, int32 xA, int32 yA,
                     float scaleA, uint32 mirrorA) const;
  float evaluate(const int32* baseA, const int32* offsetA,
                 const uint32* normA) const;
  // Throws unless the boxes make up the comparisons.
  void checkComparisons(const char* signatureA) const;
  // Throws unless patchA holds every unscaled corner; fills the offsets
  // (stride: the patch width) and norms (scaled areas) of the first boxes.
  void patchEntries(const char* signatureA, const eim_IntImage& patchA,
                    float scaleA, int32 boxesA, std::vector<int32>& offsetA,
                    std::vector<uint32>& normA) const;
  // The stored-form checks; faults are parse errors of inA.
  void checkStored(esm_InStream& inA) const;
};

// A weighted vote of box comparisons: the activity is the sum of the votes.
class erf_DbfSet : public erf_DbfT<erf_DbfSet, erf_DBF_SET_ID> {
 public:
  erf_DbfSet() {}
  erf_DbfSet(const erf_DbfSet& setA) : ert_RefCounter(), erf_DbfT(setA) {}
  explicit erf_DbfSet(const ebs_Object& objectA) { operator=(objectA); }
  ~erf_DbfSet() override {}

  using erf_DbfT::operator=;
  virtual erf_DbfSet& operator=(const erf_DbfSet& setA) {
    if (this != &setA) assignDbf(setA);
    return *this;
  }

  // Appends a comparison (8 ints: box A, then box B) with its weight. The
  // first needs a patch size (ert_Error); corners outside the patch throw
  // ert_RangeError.
  void add(const ebs_IntArr& rectArrA, float ffcA) {
    addComparison(rectArrA, ffcA);
  }

  // ---- the comparison loop's hooks
  bool exitAfter(int32, float, float&) const { return false; }
  float finish(float sumA) const { return sumA; }
  void addUnit(const ebs_IntArr& rectArrA) { add(rectArrA, 1.0f); }
  void writeExtra(esm_OutStream&) const {}
  void readExtra(esm_InStream&) {}
  // The arrays beyond the weights that every comparison needs.
  bool extraCovers(int32) const { return true; }
  bool extraMatches(int32) const { return true; }
};

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_DBFSET_H_
