#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_EVALFUNCTIONS_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_EVALFUNCTIONS_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/SimilarityMaps/Functions.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SparseMat.h"
#include "Kernel/common/src/Tensor/VecArr.h"

class epi_Module;

// Offline evaluation of face recognition over a labelled collection of
// sample records (object sets, Functions.h): every sample i carries its
// feature vector or template under key 514 and, once compared, under key
// 1024 a row of 16-bit similarities with the later samples (entry k: sample
// i + 1 + k), each similarity times 32768, rounded and clamped. Similarity
// histograms have 65536 bins; bin i of n stands for the threshold (i - n/2)
// / (n/2). Histogram pairs are passed genuine (within-class) first.
// Class-grouped vectors: an object array of ets_FloatVecArr, one per person
// id in ascending order, the vectors of a class in the order of an
// ascending index sort of the ids.
enum vfs_EvalKey : int32 {
  vfs_SAMPLE_GRAPH = 2,          // the landmark graph
  vfs_SAMPLE_CONFIDENCE = 513,   // ebs_FloatObj: the carrier's confidence
  vfs_SAMPLE_VECTOR = 514,       // ets_FloatVec or a template cue
  vfs_SAMPLE_SIM_ROW = 1024,     // ebs_ShortArr: similarities to later samples
};

// ---- Running modules over a collection (files resolved along QVM_PATH)
// A face finder with the range (minSizeA, 1000): graph to key 2, confidence
// to 513.
void vfs_processFF(ebs_ObjectCollection& samplesA, const char* moduleFileA,
                   float minSizeA);
// A landmarker fed with each sample's key 2 graph.
void vfs_processLM(ebs_ObjectCollection& samplesA, const char* moduleFileA);
// A converter: the unit magnitude vector of its template to key 514 (each
// file name written to eout); key 2 removed.
void vfs_processCV(ebs_ObjectCollection& samplesA, const epi_Module& moduleA);
void vfs_processCV(ebs_ObjectCollection& samplesA, const char* moduleFileA);
// A converter: its template itself to key 514; key 2 removed.
void vfs_processCVDisp(ebs_ObjectCollection& samplesA,
                       const epi_Module& moduleA);
void vfs_processCVDisp(ebs_ObjectCollection& samplesA,
                       const char* moduleFileA);
// The magnitude vector of an id cue (through its cue), a cue collection (its
// absolute and magnitude-phase Gabor members, in order), a float cue or a
// compact cue; other classes throw "Cannot convert cue of type %s".
ets_FloatVec vfs_absVec(const ebs_Object& cueA);

// ---- Pairwise similarities into the rows
// The key 514 vectors (only their first lengthA components unless -1).
ets_FloatVecArr vfs_vecArr(const ebs_ObjectCollection& samplesA,
                           int32 lengthA);
// Rows of the dot products of the unit vectors.
void vfs_autoCompare(ebs_ObjectCollection& samplesA, int32 lengthA);
// Scales every block of blockA components (the last may be shorter) to unit
// length; a zero block stays zero.
void vfs_blockNormalize(ets_FloatVec& vecA, int32 blockA);
// The block dot products (negatives as 0) into simArrA, sorted descending;
// the mean of the first trunc(blocks * fractionA) of them.
float vfs_blockCompare(const ets_FloatVec& aA, const ets_FloatVec& bA,
                       int32 blockA, float fractionA, ebs_FloatArr& simArrA);
void vfs_autoCompare(ebs_ObjectCollection& samplesA, int32 blockA,
                     float fractionA);
// Rows by a default displacement relator over the key 514 jet templates.
void vfs_autoCompareDisp(ebs_ObjectCollection& samplesA);

// ---- Error rates and histograms
float vfs_failRateStrict(const ebs_ObjectCollection& samplesA);
void vfs_pairFailRateThr(const ebs_ObjectCollection& samplesA, float thrA,
                         float* farPtrA, float* frrPtrA);
void vfs_pairSimHist(const ebs_ObjectCollection& samplesA, ebs_IntArr& wHistA,
                     ebs_IntArr& bHistA);
// Over class-grouped vectors: every ordered pair of distinct vectors.
void vfs_pairCorrlHist(const ebs_ObjectCollection& classesA,
                       ebs_IntArr& wHistA, ebs_IntArr& bHistA);
void vfs_pairDistHist(const ebs_ObjectCollection& classesA,
                      ebs_IntArr& wHistA, ebs_IntArr& bHistA);
float vfs_frr(const ebs_IntArr& wHistA, const ebs_IntArr& bHistA, float farA,
              float* thrPtrA);
float vfs_frr(const ebs_FloatArr& wHistA, const ebs_FloatArr& bHistA,
              float farA, float* thrPtrA);
float vfs_eer(const ebs_IntArr& wHistA, const ebs_IntArr& bHistA,
              float* thrPtrA);
ebs_FloatArr vfs_frrArr(const ebs_IntArr& histA);
ebs_FloatArr vfs_farArr(const ebs_IntArr& histA);
ebs_FloatArr vfs_frrArr(const ebs_FloatArr& histA);
ebs_FloatArr vfs_farArr(const ebs_FloatArr& histA);

// ---- Class statistics and regrouping
float vfs_discrimination(const ebs_ObjectCollection& classesA, float* wPtrA,
                         float* bPtrA);
float vfs_discrimination(const ets_FloatVecArr& vecArrA,
                         const ebs_IntArr& idArrA, float* wPtrA, float* bPtrA);
ebs_ObjectArr vfs_vecArrArr(const ebs_ObjectCollection& samplesA);
ebs_ObjectArr vfs_vecArrArr(const ets_FloatVecArr& vecArrA,
                            const ebs_IntArr& idArrA);
// The same sharing vecArrA's data: vecArrA must outlive objArrA's vectors.
void vfs_vecArrArr(ets_FloatVecArr& vecArrA, const ebs_IntArr& idArrA,
                   ebs_ObjectArr& objArrA);
void vfs_split(const ebs_ObjectCollection& samplesA, ebs_ObjectList& list1A,
               ebs_ObjectList& list2A);
ets_FloatVecArr vfs_avgVecArr(const ebs_ObjectCollection& samplesA);
ets_FloatVecArr vfs_avgVecArr(const ets_FloatVecArr& vecArrA,
                              const ebs_IntArr& idArrA);
ebs_IntArr vfs_classIdxArr(const ebs_IntArr& idArrA);
ets_FloatVecArr vfs_wcVecArr(const ebs_ObjectCollection& samplesA);
ets_FloatVecArr vfs_subVecArr(const ets_FloatVecArr& vecArrA, int32 lengthA,
                              int32 startA);
void vfs_subVecArr(const ets_FloatVecArr& vecArrA, int32 lengthA,
                   int32 startA, ets_FloatVecArr& outA);
ebs_ObjectArr vfs_subVecArrArr(const ebs_ObjectArr& arrA, int32 lengthA,
                               int32 startA);
void vfs_map(ebs_ObjectCollection& samplesA, const ets_VectorMap& mapA);
void vfs_map(ets_FloatVecArr& vecArrA, const ets_VectorMap& mapA);
void vfs_map(ets_FloatVecArr& vecArrA, const ebs_ObjectCollection& mapsA);
// Magnitudes of the transformed real and imaginary parts of the key 514
// magnitude-phase jet arrays, normalised.
void vfs_mapAPhAbs(ebs_ObjectCollection& samplesA, const ets_FloatAlt& altA);
void vfs_normalize(ebs_ObjectCollection& samplesA);
void vfs_normalize(ets_FloatVecArr& vecArrA);
// Component iA of every key 514 vector becomes (x - aA) / bA.
void vfs_map(ebs_ObjectCollection& samplesA, float aA, float bA, int32 iA);
float vfs_map(float xA, float aA, float bA);

// ---- Ranges, plots and histograms
ebs_FloatArr vfs_arr(const ets_FloatVecArr& vecArrA, int32 componentA);
ebs_FloatArr vfs_rangeArr(const ets_FloatVecArr& vecArrA);
ets_FloatRect vfs_rangeRect(const ets_FloatVecArr& vecArrA, int32 c1A,
                            int32 c2A);
ebs_ObjectArr vfs_rangeRectArr(const ets_FloatVecArr& vecArrA, int32 c1A,
                               int32 c2A, int32 stepA);
ebs_ObjectArr vfs_rangeRectArrArr(const ets_FloatVecArr& vecArrA, int32 stepA,
                                  int32 startA, int32 countA);
eim_ByteImage vfs_scatterPlot(const ets_FloatVecArr& vecArrA,
                              const ets_FloatRect& rectA, int32 c1A, int32 c2A,
                              int32 widthA, int32 heightA, int32 stepA);
eim_ByteImage vfs_scatterPlots(const ets_FloatVecArr& vecArrA,
                               const ebs_ObjectArr& rectArrA, int32 startA,
                               int32 countA, int32 widthA, int32 heightA,
                               int32 stepA);
eim_ByteImage vfs_scatterPlot(const ets_FloatVecArr& vecArrA, int32 dA,
                              const ebs_ObjectArr& rectArrA, int32 c1A,
                              int32 c2A, int32 widthA, int32 heightA,
                              int32 stepA);
eim_ByteImage vfs_scatterPlots(const ets_FloatVecArr& vecArrA, int32 dA,
                               const ebs_ObjectArr& rectArrArrA, int32 startA,
                               int32 countA, int32 widthA, int32 heightA,
                               int32 stepA);
ebs_FloatArr vfs_hist(const ebs_FloatArr& valuesA, float loA, float hiA,
                      int32 binsA);
ebs_FloatArr vfs_hist(const ebs_FloatArr& valuesA,
                      const ebs_FloatArr& weightsA, float loA, float hiA,
                      int32 binsA);
eim_ByteImage vfs_plotHist(const ebs_IntArr& histA, int32 widthA,
                           int32 heightA);
eim_ByteImage vfs_plotHist(const ets_FloatVecArr& vecArrA,
                           const ebs_FloatArr& rangeArrA, int32 perRowA,
                           int32 widthA, int32 heightA);

// ---- Gaussian fits, equalisation and isotropization
ebs_FloatArr vfs_heqMap(const ebs_FloatArr& valuesA, float loA, float hiA,
                        int32 binsA, int32 sizeA);
float vfs_map(float xA, const ebs_FloatArr& tableA, float loA, float hiA);
ebs_FloatArr vfs_map(const ebs_FloatArr& valuesA, const ebs_FloatArr& tableA,
                     float loA, float hiA);
void vfs_map(ebs_ObjectCollection& samplesA, const ebs_FloatArr& tableA,
             float loA, float hiA, int32 iA);
float vfs_error(const ebs_FloatArr& histA, float loA, float hiA, float muA,
                float sigmaA);
void vfs_estimate(const ebs_FloatArr& histA, float loA, float hiA,
                  float& muA, float& sigmaA);
void vfs_optimize(const ebs_FloatArr& histA, float loA, float hiA,
                  float& muA, float& sigmaA);
// The integral of exp(-t^2) from 0 to xA, from a 64-entry table.
float vfs_igaussd(float xA);
ets_SparseAlt vfs_isotropization(const ets_FloatVecArr& vecArrA,
                                 const ebs_FloatArr* weightsA);
ets_SparseMat vfs_reverseMat(int32 nA);

// ---- Conversions and matrix similarities
eim_ByteImage vfs_convert(const ets_FloatVec& vecA, int32 widthA);
float vfs_volSim(const ets_FloatMat& aA, const ets_FloatMat& bA);
float vfs_statSim(const ets_FloatMat& aA, const ets_FloatMat& bA);

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_EVALFUNCTIONS_H_
