#ifndef KERNEL_COMMON_SRC_BINARYCUE_FUNCTIONS_H_
#define KERNEL_COMMON_SRC_BINARYCUE_FUNCTIONS_H_

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Tensor/Vec.h"

// Hamming distances of bit strings held in 32-bit words: all give the same
// count of differing bits; they differ in speed and in the number of words
// they read (the caller guarantees the arrays hold them). A word count of 0
// or less gives 0.
int32 vfh_bitErrCount(const uint32* arr1A, const uint32* arr2A, int32 nA);
int32 vfh_bitErrCountX(const uint32* arr1A, const uint32* arr2A, int32 nA);
// The set bits of one word.
int32 vfh_bitSum32(uint32 wordA);
// Exactly 32 words (1024 bits) or 8 words (256 bits).
int32 vfh_bitErrCount32(const uint32* arr1A, const uint32* arr2A);
int32 vfh_bitErrCount08(const uint32* arr1A, const uint32* arr2A);
// Exactly 32 words, four 32-bit lanes at a time.
int32 vfh_bitErrCount32SSE2(const uint32* arr1A, const uint32* arr2A);

// The face-recognition module's patch operations, which these are.
void vfh_radialToneDown(eim_FloatImage& imageA);
void vfh_normalize(eim_FloatImage& imageA);
void vfh_createAbsImg(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 wA,
                      int32 hA, eim_FloatImage& outA, float fMinA, float fMaxA);
void vfh_createCue(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 wA,
                   int32 hA, ets_FloatVec& vecA, float fMinA, float fMaxA);

// Block means: factor level 1 copies, level k >= 2 averages 2^(k-1)
// squares (rounded, halves to even). The same image as input and output,
// or a level below 1, throws ert_Error with outA unchanged.
void vfh_filteredDownScale(const eim_ByteImage& inA, int32 factorA, eim_ByteImage& outA);

#endif  // KERNEL_COMMON_SRC_BINARYCUE_FUNCTIONS_H_
