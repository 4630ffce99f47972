#ifndef KERNEL_COMMON_SRC_BASIC_MATH_H_
#define KERNEL_COMMON_SRC_BASIC_MATH_H_

#include "Kernel/common/src/Runtime/Types.h"

class ebs_Complex;
class ebs_AbsPhase;

// ln Gamma(x), x > 0: a four-term Lanczos series (about 3e-5 absolute).
float ebs_lngamma(float xA);
// ln I_x(a, b) of the regularised incomplete beta function, by a continued
// fraction (modified Lentz); x = 0 gives -1e10, x = 1 gives 0.
float ebs_lnibeta(float xA, float aA, float bA);
float ebs_ibeta(float xA, float aA, float bA);

// Dot products. The integer forms give the exact sum of the products modulo
// 2^32; the float vector forms add in four lanes (products 0-3, then 4-7 of
// every block of 8), combine the lanes as (0 + 2) + (1 + 3) and add the rest
// one by one. The aligned forms need 16-byte aligned arrays. A negative
// count gives 0.
int32 ebs_dotProduct(const int8* aA, const int8* bA, int32 nA);
int32 ebs_dotProduct_uSSE2(const int8* aA, const int8* bA, int32 nA);
int32 ebs_dotProduct_stdc(const int16* aA, const int16* bA, int32 nA);
int32 ebs_dotProduct_SSE2(const int16* aA, const int16* bA, int32 nA);
int32 ebs_dotProduct_uSSE2(const int16* aA, const int16* bA, int32 nA);
void ebs_dotProduct(const int16** rowsA, const int16* vA, int32 nA,
                    int32 rowCountA, int32* outA);
float ebs_dotProduct_SSE(const float* aA, const float* bA, int32 nA);
float ebs_dotProduct_uSSE(const float* aA, const float* bA, int32 nA);
void ebs_dotProduct(const float** rowsA, const float* vA, int32 nA,
                    int32 rowCountA, float* outA);
double ebs_dotProduct(const double* aA, const double* bA, int32 nA);
ebs_Complex ebs_dotProduct(const ebs_Complex* aA, const ebs_Complex* bA,
                           int32 nA);
// dst[i] += factor * src[i].
void ebs_vecAdd_uSSE(const float* srcA, float factorA, float* dstA, int32 nA);
// Sum of the products of the magnitudes.
float ebs_absCorrelation(const ebs_AbsPhase* aA, const ebs_AbsPhase* bA,
                         int32 nA);

// i mod n in [0, n); n <= 0 throws ert_RangeError.
int32 ebs_wrapAround(int32 iA, int32 nA);
// The exponent of a power of two; other widths throw ert_RangeError.
int32 ebs_safeLog2(int32 widthA);
// acos with the argument clamped to [-1, 1].
double ebs_acos(double cA);
// The angle of (x, y) in radians, -pi to pi.
double ebs_angle(float xA, float yA);
void ebs_printMemoryStatistics();

#endif  // KERNEL_COMMON_SRC_BASIC_MATH_H_
