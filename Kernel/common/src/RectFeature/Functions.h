#ifndef KERNEL_COMMON_SRC_RECTFEATURE_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_FUNCTIONS_H_

#include <cmath>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/IntImage.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"

class erf_Feature;
class erf_ScanFeature;
class erf_ScanParam;

// ---- Appending

// One element: a full array doubles its allocation first (1 when empty).
void erf_add(ebs_FloatArr& arrA, float valueA);
void erf_add(ebs_IntArr& arrA, int32 valueA);
void erf_add(ets_Float2DVecArr& arrA, const ets_Float2DVec& vecA);
void erf_add(ets_Float3DVecArr& arrA, const ets_Float3DVec& vecA);
// Clears the exact-size flag, then appends a copy of the object.
void erf_add(ebs_ObjectArr& arrA, const ebs_Object& objectA);
// Every element of the second array, in order.
void erf_add(ebs_FloatArr& arrA, const ebs_FloatArr& otherA);
void erf_add(ebs_IntArr& arrA, const ebs_IntArr& otherA);
void erf_add(ebs_ObjectArr& arrA, const ebs_ObjectArr& otherA);

// vA rounded to the nearest integer (ties to even) and cut to its low 16
// bits, sign-extended; NaN and values beyond int32 give 0, as the
// processor's conversion (the integer 0x80000000) cut to 16 bits does.
inline int32 erf_round16(double vA) {
  if (!(vA > -2147483648.5 && vA < 2147483647.5)) return 0;
  uint32 bits = static_cast<uint32>(static_cast<int32>(std::nearbyint(vA)));
  return static_cast<int16>(static_cast<uint16>(bits & 0xffffu));
}

// ---- Integral images
//
// II(x, y) is the sum of the pixels p(i, j) with i <= x and j <= y, kept in
// 32 bits (sums wrap; 8,421,504 pixels cannot overflow). A box (x0, y0, x1,
// y1) covers x0 < i <= x1, y0 < j <= y1; its sum is II(x1, y1) + II(x0, y0)
// - II(x1, y0) - II(x0, y1).

void erf_integrate(const eim_ByteImage& imageA, eim_IntImage& intImageA);
// The integral image of the input with its rows extended by borderX copies
// of their end pixels on either side and borderY copies of the first and
// last (extended) row above and below. An input without pixels gives an
// output of zeros; negative borders throw ert_RangeError.
void erf_integrate(const eim_ByteImage& imageA, eim_IntImage& intImageA,
                   int32 borderXA, int32 borderYA);
// With the squared table: sums of (p x p + 8) >> 4.
void erf_integrate(const eim_ByteImage& imageA, eim_IntImage& intImageA,
                   eim_IntImage& squareImageA);
// The inverse of erf_integrate, each pixel kept as its low 8 bits.
void erf_difference(const eim_IntImage& intImageA, eim_ByteImage& imageA);
// The standard deviation of the box plus 0.001 (0 for a box without area).
// A variance that the rounded squares make negative counts as 0. A box
// corner outside either table, or tables of different sizes, throw
// ert_RangeError.
float erf_contrast(const eim_IntImage& intImageA,
                   const eim_IntImage& squareImageA, int32 x0A, int32 y0A,
                   int32 x1A, int32 y1A);

// ---- Window geometry
//
// Window vectors (x, y, s): upper-left corner (or centre) in image pixels and
// scale; a window covers widthA x s by heightA x s pixels.

// Upper-left to centre form: the half sizes are integer halves.
ets_Float3DVec erf_convertRdsVec(const ets_Float3DVec& ulsA, int32 widthA,
                                 int32 heightA);
// Centre to upper-left form.
ets_Float3DVec erf_convertUlsVec(const ets_Float3DVec& rdsA, int32 widthA,
                                 int32 heightA);
// An upper-left vector re-expressed for an image transformed by altA: the
// scale divided by sqrt(det) (when det > 0), the translation times the new
// scale subtracted.
ets_Float3DVec erf_convertUlsVec(const ets_Float3DVec& ulsA,
                                 const ets_Float2DAlt& altA);
// The area common to two windows over the smaller window's area (0 when
// they do not overlap).
float erf_overlapUls(const ets_Float3DVec& aA, const ets_Float3DVec& bA,
                     int32 widthA, int32 heightA);
float erf_overlapRds(const ets_Float3DVec& aA, const ets_Float3DVec& bA,
                     int32 widthA, int32 heightA);
// Removes every detection that overlaps a stronger one by more than overlapA
// of the smaller window (ties remove the lower index); the last detection
// moves into each hole. Returns the number left; the parallel arrays are
// resized to it. Arrays of unequal length throw ert_RangeError first.
int32 erf_removeOverlaps(float overlapA, int32 widthA, int32 heightA,
                         ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA);
int32 erf_removeOverlaps(float overlapA, int32 widthA, int32 heightA,
                         ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                         ebs_IntArr& idArrA);
int32 erf_removeOverlaps(float overlapA, int32 widthA, int32 heightA,
                         ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                         ebs_FloatArr& valArrA);
// Patch pixel (u, v) samples the image at (x + s u, y + s v).
void erf_extractPatch(const eim_ByteImage& imageA, const ets_Float3DVec& ulsA,
                      int32 widthA, int32 heightA, eim_ByteImage& patchA);
eim_ByteImage erf_extractPatch(const eim_ByteImage& imageA,
                               const ets_Float3DVec& ulsA, int32 widthA,
                               int32 heightA);

// ---- Multi-scale scans
//
// Scan features: the scales follow from the feature's reference distance d
// and the caller's range of reference distances, on the feature's preferred
// scale grid; windows are upper-left vectors. Scale parameters that cannot
// grow (a preferred step factor <= 1, a start scale <= 0, NaN) throw
// ert_Error before anything is scanned.

ets_Float3DVec erf_singleScan(const eim_IntImage& imageA,
                              const erf_ScanFeature& featureA,
                              const erf_ScanParam& paramA, float* actA);
int32 erf_multiScan(const eim_IntImage& imageA,
                    const erf_ScanFeature& featureA,
                    const erf_ScanParam& paramA, ets_Float3DVecArr& ulsArrA,
                    ebs_FloatArr& actArrA, float overlapA);
int32 erf_bestMultiScan(const eim_IntImage& imageA,
                        const erf_ScanFeature& featureA,
                        const erf_ScanParam& paramA,
                        ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                        float overlapA, bool refineA);
int32 erf_bestMultiScan(const eim_IntImage& imageA,
                        const erf_ScanFeature& featureA,
                        const erf_ScanParam& paramA,
                        const ebs_IntArr& mirrorArrA,
                        ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                        ebs_IntArr& mirrorOutArrA, float overlapA,
                        bool refineA);

// Centred scans of any feature: a box around the centre whose size follows
// the scale. The single scan returns the best window's centre (grid, then
// hill climbing when the step exceeds 1); the multi scan collects every
// positive window over the scales s / a .. s x a (a, g: third components of
// range and step), refusing g <= 1, a <= 0 or a centre scale <= 0 (or NaN).
ets_Float3DVec erf_singleScan(const eim_IntImage& imageA,
                              const erf_Feature& featureA,
                              const ets_Float3DVec& centreA,
                              const ets_Float2DVec& rangeA,
                              const ets_Float2DVec& stepA, float* actA);
int32 erf_multiScan(const eim_IntImage& imageA, const erf_Feature& featureA,
                    const ets_Float3DVec& centreA,
                    const ets_Float3DVec& rangeA,
                    const ets_Float3DVec& stepA, ets_Float3DVecArr& ulsArrA,
                    ebs_FloatArr& actArrA);

// ---- Decision stumps

// A value v is called positive when v x signE - thresholdE > 0.
struct erf_SgnThr {
  float signE = 1.0f;
  float thresholdE = 0.0f;
};

// Weights that give each class (target > 0, others) the total 0.5.
void erf_createWeights(const ebs_FloatArr& targetArrA,
                       ebs_FloatArr& weightArrA);
// The weight of the samples the stump misclassifies.
float erf_err(const ebs_FloatArr& targetArrA, const ebs_FloatArr& valArrA,
              const ebs_FloatArr& weightArrA, erf_SgnThr sgnThrA);
// The best stump over 10,000 bins of [-1, 1] (values outside fall into the
// end bins) and its weighted error; the stump goes to *sgnThrA when given.
float erf_err(const ebs_FloatArr& targetArrA, const ebs_FloatArr& valArrA,
              const ebs_FloatArr& weightArrA, erf_SgnThr* sgnThrA);

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_FUNCTIONS_H_
