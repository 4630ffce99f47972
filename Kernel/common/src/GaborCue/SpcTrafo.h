#ifndef KERNEL_COMMON_SRC_GABORCUE_SPCTRAFO_H_
#define KERNEL_COMMON_SRC_GABORCUE_SPCTRAFO_H_

#include "Kernel/common/src/GaborCue/APhCue.h"
#include "Kernel/common/src/GaborCue/SpcKernel.h"
#include "Kernel/common/src/Image/PyramidalImage.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"

// Gabor jets where they are asked for: one spatial kernel per Gabor kernel,
// each correlated with a periodic window of its pyramid level by two 16-bit
// dot products, the response turned to the exact position by the kernel's
// phase tables. Every lookup writes the one result jet and returns it.
// Optional cache slots keep raw responses keyed by window origin; a caller
// moving to another image resets them. Never stored.
class egc_SpcTrafo : public ebs_Stored<egc_SpcTrafo, egc_SPC_TRAFO_ID> {
 public:
  int32 imageWidthE = 0;
  ert_TmplArr<egc_SpcKernel> kernelsE;
  mutable egc_APhCue jetE;
  mutable eim_ShortImage sectionE;
  mutable ert_TmplArr<ets_Int2DVecArr> cachePosE;
  mutable ert_TmplArr<ebs_ComplexArr> cacheResE;

  egc_SpcTrafo() {}
  egc_SpcTrafo(const egc_SpcTrafo& trafoA) : ert_RefCounter(), ebs_Stored() {
    operator=(trafoA);
  }
  explicit egc_SpcTrafo(const ebs_Object& objectA) { operator=(objectA); }
  ~egc_SpcTrafo() override {}
  using ebs_Stored::operator=;
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }

  // Width and kernels; the copy's cache starts empty.
  virtual egc_SpcTrafo& operator=(const egc_SpcTrafo& trafoA);
  // Same class and image width.
  bool operator==(const ebs_Object& objectA) const override;
  void free() override;

  // One kernel per Gabor kernel for images of width imageWidthA and levels
  // up to maxLevelA (kernels whose arguments did not change are kept); the
  // result jet takes the parameters; the cache is cleared.
  void create(const egc_GaborParam& gaborParamA, int32 imageWidthA,
              int32 maxLevelA);
  int32 kernels() const { return kernelsE.size(); }

  // Raw coefficients of kernels [firstA, firstA + countA) at an integer
  // position (wrapped into the image); the others are 0. cacheSlotA < 0
  // uses no cache. Before create, a range or slot outside the transform, or
  // a pyramid without the kernels' levels throws.
  const egc_APhCue& cue(int32 xA, int32 yA, const eim_PyramidalImage& pyramidA,
                        int32 firstA, int32 countA, int32 cacheSlotA) const;
  // The whole jet at a sub-pixel position, unit length.
  const egc_APhCue& cue(float xA, float yA, const eim_PyramidalImage& pyramidA,
                        int32 cacheSlotA) const;
  // Kernels [firstA, firstA + countA) at a sub-pixel position, not
  // normalised.
  const egc_APhCue& cue(float xA, float yA, const eim_PyramidalImage& pyramidA,
                        int32 firstA, int32 countA, int32 cacheSlotA) const;
  // The magnitudes of kernels [firstA, firstA + countA) at the rounded
  // position into outA[0 .. countA); no phase, no cache, the jet untouched.
  void getAbsValues(float* outA, const eim_PyramidalImage& pyramidA, float xA,
                    float yA, int32 firstA, int32 countA) const;

  int32 numberOfCachedCues() const { return cachePosE.size(); }
  void numberOfCachedCues(int32 nA);
  void resetCache();
  void resetCache(int32 slotA) const;
  // False when slotA holds kernelA's response for this window origin;
  // otherwise records the origin and returns true (compute and store).
  bool evaluateCache(int32 kernelA, const ets_Int2DVec& originA,
                     int32 slotA) const;
  // The section image becomes the wA x hA window of srcA (8-bit pixels) at
  // (xA, yA), continued periodically past the right and bottom edges.
  void copyImageSection(const eim_Image& srcA, int32 xA, int32 yA, int32 wA,
                        int32 hA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void checkLookup(const eim_PyramidalImage& pyramidA, int32 firstA,
                   int32 countA, int32 cacheSlotA, const char* signatureA) const;
  // The two integer dot products of kernel jA at its window for position
  // (xA, yA) of level 0; the window is copied only when it changed.
  void respond(int32 jA, int32 xA, int32 yA, const eim_PyramidalImage& pyramidA,
               int32 cacheSlotA, int32* lastA, ebs_Complex& outA) const;
  void shiftPhases(float dxA, float dyA, int32 firstA, int32 countA) const;
};

#endif  // KERNEL_COMMON_SRC_GABORCUE_SPCTRAFO_H_
