#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_FUNCTIONS_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/GaborCue/FFT2D.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"

// Logistic squashing into (-1, 1): (1 - e^-x) / (1 + e^-x), computed so that
// the exponential never exceeds 1.
double vpf_logit(double xA);

// Fades the image towards its mean outside a central disc of three eighths
// of the width: weight g = 1 / (exp(8 / cx (r - r0)) + 1) for the pixel,
// 1 - g for the mean. Needs an image at least two pixels wide.
void vpf_radialToneDown(eim_FloatImage& imageA);
// Mean 0 and standard deviation 1; a constant image becomes all 0.
void vpf_normalize(eim_FloatImage& imageA);

// The Fourier-magnitude patch of a contiguous byte patch: toned down,
// normalised, transformed, and cut to the upper widthA x (heightA >> 1)
// magnitudes (the lower half mirrors them). The transform wants a square
// patch whose width is a power of two, at least 8.
void vpf_createForierPatch(const unsigned char* patchA, int widthA, int heightA,
                           const egc_FFT2D& fftA, eim_FloatImage& workA,
                           eim_FloatImage& outA);

// The summed-area table of a patch ((widthA + 1) x (heightA + 1) entries,
// row 0 and column 0 zero), in unsigned 32-bit arithmetic. Rows lie stepA
// bytes apart.
void vpf_createIntegralPatch(const unsigned char* patchA, int stepA, int widthA,
                             int heightA, unsigned int* tableA);

// Mean and inverse standard deviation of a widthA x heightA byte window
// (rows stepA bytes apart): sums in unsigned 32 bits, 1 / n in double rounded
// to float, invDev 0 unless the deviation is positive. Features and samples
// share it, so a feature scores a sample as the same bytes in an image.
void vpf_windowStats(const uint8* patchA, int32 stepA, int32 widthA,
                     int32 heightA, float& avgA, float& invDevA);
// The same from the sum and the sum of squares of nA values.
void vpf_statsFromSums(uint32 sumA, uint32 squaresA, int32 nA, float& avgA,
                       float& invDevA);

// The table bin of a value: the nearest integer (halves to even; NaN and
// values beyond int32 give INT_MIN) cut to its low 16 bits as int16, then
// limited to tblSizeA - 1 and to 0.
int32 vpf_bin(float valueA, int32 tblSizeA);

// A reader's refusal of data that does not fit: unless okA, a parse error
// "esm_InStream& <classA>::read( esm_InStream& inA ):\n<whatA>".
void vpf_checkRead(esm_InStream& inA, const char* classA, bool okA,
                   const char* whatA);

// Overlap removal on parallel detection arrays (window of (x, y, s): x to
// x + s widthA, y to y + s heightA): round by round the strongest remaining
// entry (the first on ties) stays and every entry whose window overlaps it
// by more than overlapA of the smaller area goes, its hits added to the
// keeper's. The kept entries come out strongest first; the arrays are cut
// to them (keeping their storage) and their count returned. overlapA >= 1
// changes nothing. Arrays shorter or longer than the position array throw
// ert_Error before anything changes.
int32 vpf_removeOverlaps(float overlapA, int widthA, int heightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA,
                         ebs_IntArr& hitArrA);
// The same with labels: an overlapping entry of another label goes too, but
// its hits are added only when mergeA is set.
int32 vpf_removeOverlaps(float overlapA, int widthA, int heightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA,
                         ebs_IntArr& labelArrA, ebs_IntArr& hitArrA,
                         bool mergeA);

// Keeps, in order, the entries with at least limitA hits; returns how many.
// The other arrays must be as long as the hit array.
int32 vpf_removeBelowHitLimit(int limitA, ets_Float3DVecArr& posArrA,
                              ebs_FloatArr& actArrA, ebs_IntArr& hitArrA);
int32 vpf_removeBelowHitLimit(int limitA, ets_Float3DVecArr& posArrA,
                              ebs_FloatArr& actArrA, ebs_IntArr& labelArrA,
                              ebs_IntArr& hitArrA);

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_FUNCTIONS_H_
