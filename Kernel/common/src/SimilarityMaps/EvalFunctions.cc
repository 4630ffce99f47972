/*
 * Compares sample vectors and derives error rates, histograms, class groupings and value mappings
 * from them. The vfs_autoCompare overloads store a quantised similarity row in each sample record;
 * the strict fail rate, the threshold fail rates and the similarity histogram read those rows, so
 * the rows must be there first. Functions on two histograms take the within-class one before the
 * between-class one. The class statistics first sort vectors into one array per id. Isotropization
 * runs a histogram, a rough estimate and a refining search for each component and turns the fits
 * into one linear map.
 */
#include "Kernel/common/src/SimilarityMaps/EvalFunctions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Statistics/Kernels.h"

namespace {

// One bin for each int16 value, so stored similarities from -32768 to 32767 map one to one onto
// bins 0 to 65535.
const int32 kHistBins = 65536;

const ebs_ObjectSet& recordAt(const ebs_ObjectCollection& samplesA, int32 iA) {
  const ebs_ObjectSet* sample =
      dynamic_cast<const ebs_ObjectSet*>(&samplesA.object(iA));
  if (sample == nullptr) {
    throw ert_Error("vfs: sample %i is a '%s', not a sample record", iA,
                    samplesA.object(iA).pid().nameE);
  }
  return *sample;
}

// Reuses the checked const lookup. The const_cast removes no more than the const added in this
// call, since the caller's collection is itself mutable.
ebs_ObjectSet& recordAt(ebs_ObjectCollection& samplesA, int32 iA) {
  return const_cast<ebs_ObjectSet&>(
      recordAt(static_cast<const ebs_ObjectCollection&>(samplesA), iA));
}

// Callers that change the returned vector write it back with set(), as the vfs_map overloads do.
ets_FloatVec sampleVec(const ebs_ObjectCollection& samplesA, int32 iA) {
  return ets_FloatVec(recordAt(samplesA, iA).object(vfs_SAMPLE_VECTOR));
}

// The similarity of samples iA < jA from iA's row, as stored (times 32768).
int32 rowValue(const ebs_ObjectCollection& samplesA, int32 iA, int32 jA) {
  const ebs_ShortArr& row = dynamic_cast<const ebs_ShortArr&>(
      recordAt(samplesA, iA).object(vfs_SAMPLE_SIM_ROW));
  // The row of iA starts at sample iA + 1: for iA = 2 and jA = 5 the entry is k = 2. Callers
  // therefore pass the smaller index first.
  const int32 k = jA - iA - 1;
  if (k >= row.size()) {
    throw ert_Error(
        "vfs: the similarity row of sample %i holds %i values, sample %i "
        "needs %i",
        iA, row.size(), jA, k + 1);
  }
  return row[k];
}

// Scales by 32768 and saturates to the int16 range: 0.5 becomes 16384, while 1.0 scales to 32768
// and is cut to 32767. The first test is negated so that a NaN also ends at -32768 and never
// reaches the cast.
int16 rowEntry(float simA) {
  const float scaled = std::nearbyint(simA * 32768.0f);
  if (!(scaled > -32768.0f)) return -32768;
  if (scaled > 32767.0f) return 32767;
  return static_cast<int16>(scaled);
}

// Clamps to [-1, 1] and spreads the result over bins 1 to 65535: -1 gives 1, 0 gives 32768 and 1
// gives 65535. A NaN counts as -1, because std::max keeps its first argument when the comparison
// fails.
int32 corrlBin(float cA) {
  const float c = std::min(1.0f, std::max(-1.0f, cA));
  return static_cast<int32>(std::lround(c * 32767.0f)) + 32768;
}

// Turns a bin back into a similarity, with the middle bin at 0. For 65536 bins, bin 49152 gives
// 16384 / 32768 = 0.5. A histogram of fewer than two bins has no half to divide by and gives 0.
float threshold(int32 binA, int32 binsA) {
  const int32 half = binsA / 2;
  return half > 0 ? static_cast<float>(binA - half) / half : 0.0f;
}

// Indices of the ids in ascending order (the kernel's index sort).
ebs_IntArr ascending(const ebs_IntArr& idArrA) {
  return idArrA.indexArrSorted(ebs_ASCEND);
}

// Runs of equal ids in ascending order: the index-sorted positions and the
// first position of each class (plus the end).
struct Classes {
  ebs_IntArr orderE;
  // Class c covers the positions startsE[c] up to but not including startsE[c + 1] of orderE. For
  // the ids 7, 3, 7 orderE begins with index 1, startsE is 0, 1, 3 and count() is 2.
  std::vector<int32> startsE;
  explicit Classes(const ebs_IntArr& idArrA) : orderE(ascending(idArrA)) {
    for (int32 k = 0; k < orderE.size(); ++k) {
      if (k == 0 || idArrA[orderE[k]] != idArrA[orderE[k - 1]]) {
        startsE.push_back(k);
      }
    }
    // The closing entry gives the last class an end like the others. Without ids it is the sole
    // entry, so count() is 0.
    startsE.push_back(orderE.size());
  }
  int32 count() const { return static_cast<int32>(startsE.size()) - 1; }
};

// Adds up in the histogram's own element type, so the whole total has to fit in that type.
template <class H>
typename H::Element total(const H& histA) {
  typename H::Element sum = 0;
  for (int32 i = 0; i < histA.size(); ++i) sum += histA[i];
  return sum;
}

template <class H>
void checkSameSize(const H& wHistA, const H& bHistA, const char* signatureA) {
  if (wHistA.size() != bHistA.size()) {
    throw ert_Error("%s: histogram size mismatch", signatureA);
  }
}

// Walks down from the top bin until the between-class mass taken reaches the target; the bin i
// below the last one taken is the threshold, and the within-class mass in bins 0 to i counts as
// rejected. With bHistA 4, 3, 2, 1 and a target of 3, it takes 1 and 2 and stops at i = 1. A
// wHistA of 0, 1, 3, 6 then gives 1 / 10 = 0.1, at threshold -0.5.
template <class H, class T>
float frrAt(const H& wHistA, const H& bHistA, float farA, float* thrPtrA,
            T targetA) {
  const int32 n = bHistA.size();
  double taken = 0.0;
  int32 i = n - 1;
  while (i >= 0 && taken < targetA) {
    taken += bHistA[i];
    --i;
  }
  if (thrPtrA != nullptr) *thrPtrA = threshold(i, n);
  (void)farA;
  double genuine = 0.0;
  // The second bound covers a wHistA shorter than bHistA, whose missing bins count as empty.
  for (int32 k = 0; k <= i && k < wHistA.size(); ++k) genuine += wHistA[k];
  const double all = static_cast<double>(total(wHistA));
  return all > 0.0 ? static_cast<float>(genuine / all) : 0.0f;
}

// Gives each bin the share of the mass from one end up to and including that bin. For 1, 1, 2 the
// result is 0.25, 0.5, 1 from the bottom and 1, 0.75, 0.5 from the top. A histogram without mass
// gives zeros.
template <class H>
ebs_FloatArr cumulated(const H& histA, bool fromTopA) {
  const int32 n = histA.size();
  const double all = static_cast<double>(total(histA));
  ebs_FloatArr out;
  out.size(n, false);
  double sum = 0.0;
  for (int32 k = 0; k < n; ++k) {
    const int32 i = fromTopA ? n - 1 - k : k;
    sum += histA[i];
    out[i] = all > 0.0 ? static_cast<float>(sum / all) : 0.0f;
  }
  return out;
}

void append(ets_FloatVecArr& arrA, const ets_FloatVec& vecA) {
  // Elements appended earlier must survive the resize, hence true; arrays that are filled afresh
  // pass false.
  arrA.size(arrA.size() + 1, true);
  arrA[arrA.size() - 1] = vecA;
}

float cosine(const ets_FloatVec& aA, const ets_FloatVec& bA) {
  const float n = aA.norm() * bA.norm();
  // A vector of length zero has no direction, so it gets similarity 0 instead of a division by
  // zero.
  return n > 0.0f ? (aA * bA) / n : 0.0f;
}

const ets_FloatVecArr& classAt(const ebs_ObjectCollection& classesA,
                               int32 cA) {
  const ets_FloatVecArr* vecs =
      dynamic_cast<const ets_FloatVecArr*>(&classesA.object(cA));
  if (vecs == nullptr) {
    throw ert_Error("vfs: class %i is a '%s', not a vector array", cA,
                    classesA.object(cA).pid().nameE);
  }
  return *vecs;
}

// Visits ordered pairs, so each unordered pair is counted twice: a class of 3 adds 6 counts to
// wHistA, and classes of 3 and 2 add 12 to bHistA. Relations outside [-1, 1] land in the end bins
// through corrlBin. The work grows with the square of the number of vectors.
template <class F>
void pairHist(const ebs_ObjectCollection& classesA, ebs_IntArr& wHistA,
              ebs_IntArr& bHistA, F relationA) {
  wHistA.size(kHistBins, false);
  wHistA.init(0);
  bHistA.size(kHistBins, false);
  bHistA.init(0);
  const int32 classes = classesA.size();
  for (int32 a = 0; a < classes; ++a) {
    const ets_FloatVecArr& va = classAt(classesA, a);
    for (int32 b = 0; b < classes; ++b) {
      const ets_FloatVecArr& vb = classAt(classesA, b);
      ebs_IntArr& hist = a == b ? wHistA : bHistA;
      for (int32 i = 0; i < va.size(); ++i) {
        for (int32 j = 0; j < vb.size(); ++j) {
          // A vector compared with itself says nothing about its class and would only inflate the
          // within-class counts.
          if (a == b && i == j) continue;
          ++hist[corrlBin(relationA(va[i], vb[j]))];
        }
      }
    }
  }
}

}  // namespace

// ---- Pairwise similarities

ets_FloatVecArr vfs_vecArr(const ebs_ObjectCollection& samplesA,
                           int32 lengthA) {
  ets_FloatVecArr out;
  out.size(samplesA.size(), false);
  for (int32 i = 0; i < samplesA.size(); ++i) {
    const ets_FloatVec v = sampleVec(samplesA, i);
    // A length of -1 stands for the whole vector; other values take that many components from the
    // start.
    out[i] = lengthA == -1 ? v : v.subVec(lengthA, 0);
  }
  return out;
}

// Normalises the vectors first, so that each dot product is a cosine. Sample i gets a row of n - 1
// - i values for the samples after it: four samples get rows of 3, 2, 1 and 0 values. Rows refer
// to samples by position, so reordering, inserting or removing samples calls for a new compare.
void vfs_autoCompare(ebs_ObjectCollection& samplesA, int32 lengthA) {
  ets_FloatVecArr vecs = vfs_vecArr(samplesA, lengthA);
  vfs_normalize(vecs);
  const int32 n = vecs.size();
  for (int32 i = 0; i < n; ++i) {
    ebs_ShortArr row;
    row.size(n - 1 - i, false);
    for (int32 j = i + 1; j < n; ++j) row[j - i - 1] = rowEntry(vecs[i] * vecs[j]);
    recordAt(samplesA, i).set(vfs_SAMPLE_SIM_ROW, row);
  }
}

void vfs_blockNormalize(ets_FloatVec& vecA, int32 blockA) {
  // A step below 1 would keep the loop below from moving towards the end of the vector.
  if (blockA < 1) {
    throw ert_Error(
        "void vfs_blockNormalize( ets_FloatVec& vecA, int32 blockA ):\n"
        "blockA (%i) < 1",
        blockA);
  }
  for (int32 start = 0; start < vecA.size(); start += blockA) {
    // The last block may be shorter: 10 components in blocks of 4 give blocks of 4, 4 and 2, each
    // scaled by its own length.
    const int32 end = std::min(vecA.size(), start + blockA);
    double sum = 0.0;
    for (int32 i = start; i < end; ++i) sum += vecA[i] * vecA[i];
    // A block of zeros has no direction and stays as it is.
    if (sum <= 0.0) continue;
    const float scale = static_cast<float>(1.0 / std::sqrt(sum));
    for (int32 i = start; i < end; ++i) vecA[i] *= scale;
  }
}

// Scores each block by its dot product, raising negative scores to 0, and averages the best
// fractionA of them. With 8 blocks and a fraction of 0.5 the top 4 count. The number taken is cut
// to a whole number, so 3 blocks at 0.3 take none and the result is 0. On return simArrA holds all
// block scores in descending order.
float vfs_blockCompare(const ets_FloatVec& aA, const ets_FloatVec& bA,
                       int32 blockA, float fractionA, ebs_FloatArr& simArrA) {
  static const char kSignature[] =
      "float vfs_blockCompare( const ets_FloatVec& aA, const ets_FloatVec& "
      "bA, int32 blockA, float fractionA, ebs_FloatArr& simArrA )";
  if (blockA < 1) throw ert_Error("%s:\nblockA (%i) < 1", kSignature, blockA);
  if (aA.size() != bA.size()) {
    throw ert_Error("%s:\nvector sizes differ (%i vs. %i)", kSignature,
                    aA.size(), bA.size());
  }
  // add() appends below, and vfs_autoCompare passes the same array for each pair, so old scores
  // have to go first.
  simArrA.size(0, false);
  for (int32 start = 0; start < aA.size(); start += blockA) {
    const int32 end = std::min(aA.size(), start + blockA);
    float dot = 0.0f;
    for (int32 i = start; i < end; ++i) dot += aA[i] * bA[i];
    simArrA.add(std::max(0.0f, dot));
  }
  std::sort(simArrA.arrPtrE, simArrA.arrPtrE + simArrA.size(),
            [](float xA, float yA) { return xA > yA; });
  const int32 taken = static_cast<int32>(simArrA.size() * fractionA);
  if (taken <= 0) return 0.0f;
  double sum = 0.0;
  // A fraction above 1 asks for more blocks than there are; the loop and the divisor are both
  // limited to the number present.
  for (int32 i = 0; i < taken && i < simArrA.size(); ++i) sum += simArrA[i];
  return static_cast<float>(sum / std::min(taken, simArrA.size()));
}

// Writes the same row layout as the overload above, but scales each block by itself, so
// vfs_blockCompare sees unit blocks and its block scores are cosines. The array sims is scratch
// space whose contents are not used here.
void vfs_autoCompare(ebs_ObjectCollection& samplesA, int32 blockA,
                     float fractionA) {
  ets_FloatVecArr vecs = vfs_vecArr(samplesA, -1);
  for (int32 i = 0; i < vecs.size(); ++i) vfs_blockNormalize(vecs[i], blockA);
  const int32 n = vecs.size();
  ebs_FloatArr sims;
  for (int32 i = 0; i < n; ++i) {
    ebs_ShortArr row;
    row.size(n - 1 - i, false);
    for (int32 j = i + 1; j < n; ++j) {
      row[j - i - 1] =
          rowEntry(vfs_blockCompare(vecs[i], vecs[j], blockA, fractionA, sims));
    }
    recordAt(samplesA, i).set(vfs_SAMPLE_SIM_ROW, row);
  }
}

// ---- Error rates and histograms

float vfs_failRateStrict(const ebs_ObjectCollection& samplesA) {
  const ebs_IntArr ids = vfs_idArr(samplesA);
  const int32 n = samplesA.size();
  if (n == 0) return 0.0f;
  int32 failures = 0;
  for (int32 i = 0; i < n; ++i) {
    // Both start values stand if the sample has no partner of that kind. Without a genuine
    // partner, it fails only against an impostor value of 32767.
    int32 lowestGenuine = 32767;
    int32 highestImpostor = -32767;
    for (int32 j = 0; j < n; ++j) {
      if (j == i) continue;
      // Rows hold later samples only, so the smaller index supplies the value for both orders.
      const int32 s = i < j ? rowValue(samplesA, i, j) : rowValue(samplesA, j, i);
      if (ids[i] == ids[j]) {
        lowestGenuine = std::min(lowestGenuine, s);
      } else {
        highestImpostor = std::max(highestImpostor, s);
      }
    }
    // A tie counts as a failure: the weakest genuine similarity has to lie strictly above the
    // strongest impostor.
    if (lowestGenuine <= highestImpostor) ++failures;
  }
  return static_cast<float>(failures) / n;
}

void vfs_pairFailRateThr(const ebs_ObjectCollection& samplesA, float thrA,
                         float* farPtrA, float* frrPtrA) {
  const ebs_IntArr ids = vfs_idArr(samplesA);
  const int32 n = samplesA.size();
  int32 genuine = 0;
  int32 impostor = 0;
  int32 falseAccepts = 0;
  int32 falseRejects = 0;
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = i + 1; j < n; ++j) {
      // The factor is 1 / 32768 and undoes the scaling of rowEntry, so a stored 16384 is compared
      // as 0.5.
      const float s = rowValue(samplesA, i, j) * 3.0517578125e-05f;
      if (ids[i] == ids[j]) {
        ++genuine;
        // A similarity equal to the threshold is rejected, here and in the impostor branch, so
        // both rates describe the same decision.
        if (s <= thrA) ++falseRejects;
      } else {
        ++impostor;
        if (s > thrA) ++falseAccepts;
      }
    }
  }
  // Either pointer may be null when the caller wants just one rate. A rate without pairs of its
  // kind is 0.
  if (farPtrA != nullptr) {
    *farPtrA = impostor > 0 ? static_cast<float>(falseAccepts) / impostor : 0.0f;
  }
  if (frrPtrA != nullptr) {
    *frrPtrA = genuine > 0 ? static_cast<float>(falseRejects) / genuine : 0.0f;
  }
}

void vfs_pairSimHist(const ebs_ObjectCollection& samplesA, ebs_IntArr& wHistA,
                     ebs_IntArr& bHistA) {
  const ebs_IntArr ids = vfs_idArr(samplesA);
  wHistA.size(kHistBins, false);
  wHistA.init(0);
  bHistA.size(kHistBins, false);
  bHistA.init(0);
  const int32 n = samplesA.size();
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = i + 1; j < n; ++j) {
      // Each unordered pair counts once here, whereas pairHist counts both orders, so the totals
      // of the two kinds of histogram differ.
      ebs_IntArr& hist = ids[i] == ids[j] ? wHistA : bHistA;
      ++hist[rowValue(samplesA, i, j) + 32768];
    }
  }
}

void vfs_pairCorrlHist(const ebs_ObjectCollection& classesA,
                       ebs_IntArr& wHistA, ebs_IntArr& bHistA) {
  // The relation is a bare dot product, which is a correlation only if the caller's vectors have
  // unit length.
  pairHist(classesA, wHistA, bHistA,
           [](const ets_FloatVec& aA, const ets_FloatVec& bA) { return aA * bA; });
}

void vfs_pairDistHist(const ebs_ObjectCollection& classesA,
                      ebs_IntArr& wHistA, ebs_IntArr& bHistA) {
  const est_GaussianKernel kernel(500.0f);
  pairHist(classesA, wHistA, bHistA,
           [&kernel](const ets_FloatVec& aA, const ets_FloatVec& bA) {
             return kernel.relation(aA, bA);
           });
}

float vfs_frr(const ebs_IntArr& wHistA, const ebs_IntArr& bHistA, float farA,
              float* thrPtrA) {
  // Counts are whole, so the target is too: a rate of 0.01 over 250 impostor pairs gives 2.5, cut
  // to 2. With 2.5 the walk in frrAt would go on after 2 pairs and exceed the requested rate.
  const double target = std::trunc(farA * static_cast<double>(total(bHistA)));
  return frrAt(wHistA, bHistA, farA, thrPtrA, target);
}

float vfs_frr(const ebs_FloatArr& wHistA, const ebs_FloatArr& bHistA,
              float farA, float* thrPtrA) {
  // Weighted mass need not be whole, so this target keeps its fraction.
  const double target = farA * static_cast<double>(total(bHistA));
  return frrAt(wHistA, bHistA, farA, thrPtrA, target);
}

// Raises the threshold bin by bin until the genuine share at or below it is no smaller than the
// impostor share above it, and returns that impostor share. For wHistA 1, 1, 2 and bHistA 2, 1, 1
// it passes bin 0 (1/4 against 2/4), stops at bin 1 (2/4 against 1/4) and returns 0.25.
float vfs_eer(const ebs_IntArr& wHistA, const ebs_IntArr& bHistA,
              float* thrPtrA) {
  checkSameSize(wHistA, bHistA,
                "float vfs_eer( const ebs_IntArr& wHistA, const ebs_IntArr& "
                "bHistA, float* thrPtrA )");
  const int32 n = wHistA.size();
  const double w = static_cast<double>(total(wHistA));
  const double b = static_cast<double>(total(bHistA));
  double genuineBelow = 0.0;
  double impostorAbove = b;
  int32 k = 0;
  for (; k < n; ++k) {
    genuineBelow += wHistA[k];
    impostorAbove -= bHistA[k];
    // Compares genuineBelow / w with impostorAbove / b, multiplied out so that an empty histogram
    // causes no division by zero.
    if (b * genuineBelow >= w * impostorAbove) break;
  }
  // With no bins k becomes -1 here, and the next line then reports a threshold of 0.
  if (k == n) k = n - 1;
  if (thrPtrA != nullptr) *thrPtrA = n > 0 ? threshold(k, n) : 0.0f;
  return b > 0.0 ? static_cast<float>(impostorAbove / b) : 0.0f;
}

// A bin's reject rate is the mass at or below it and its accept rate, on the next line, the mass
// at or above it, so the bin's own mass is part of both.
ebs_FloatArr vfs_frrArr(const ebs_IntArr& histA) { return cumulated(histA, false); }
ebs_FloatArr vfs_farArr(const ebs_IntArr& histA) { return cumulated(histA, true); }
ebs_FloatArr vfs_frrArr(const ebs_FloatArr& histA) { return cumulated(histA, false); }
ebs_FloatArr vfs_farArr(const ebs_FloatArr& histA) { return cumulated(histA, true); }

// ---- Class statistics and regrouping

float vfs_discrimination(const ebs_ObjectCollection& classesA, float* wPtrA,
                         float* bPtrA) {
  const int32 classes = classesA.size();
  double within = 0.0;
  std::vector<ets_FloatVec> means;
  for (int32 c = 0; c < classes; ++c) {
    const ets_FloatVecArr& vecs = classAt(classesA, c);
    double sum = 0.0;
    for (int32 i = 0; i < vecs.size(); ++i) {
      // Pairs of a vector with itself are included, so a class of one nonzero vector scores 1.
      for (int32 j = 0; j < vecs.size(); ++j) sum += cosine(vecs[i], vecs[j]);
    }
    // Multiplied as double, because size * size exceeds int32 from 46341 vectors on.
    const double pairs = static_cast<double>(vecs.size()) * vecs.size();
    within += pairs > 0.0 ? sum / pairs : 0.0;
    // An empty class still gets an entry, so that means[c] stays in step with class c.
    means.push_back(vecs.size() > 0 ? vecs.avg().normalized() : ets_FloatVec());
  }
  double between = 0.0;
  for (int32 a = 0; a < classes; ++a) {
    for (int32 b = 0; b < classes; ++b) {
      // Means of different lengths have no dot product and add nothing, yet the divisor below
      // still counts their pair.
      if (means[a].size() == means[b].size()) between += means[a] * means[b];
    }
  }
  const float w = classes > 0 ? static_cast<float>(within / classes) : 0.0f;
  const float b =
      classes > 0 ? static_cast<float>(between / (double(classes) * classes)) : 0.0f;
  if (wPtrA != nullptr) *wPtrA = w;
  if (bPtrA != nullptr) *bPtrA = b;
  return w / b;
}

float vfs_discrimination(const ets_FloatVecArr& vecArrA,
                         const ebs_IntArr& idArrA, float* wPtrA, float* bPtrA) {
  return vfs_discrimination(vfs_vecArrArr(vecArrA, idArrA), wPtrA, bPtrA);
}

ebs_ObjectArr vfs_vecArrArr(const ebs_ObjectCollection& samplesA) {
  return vfs_vecArrArr(vfs_vecArr(samplesA, -1), vfs_idArr(samplesA));
}

// Returns one vector array per distinct id, in ascending order of the ids. For the ids 5, 2, 5 the
// first array holds vector 1 and the second holds vectors 0 and 2. The ids themselves are not
// kept.
ebs_ObjectArr vfs_vecArrArr(const ets_FloatVecArr& vecArrA,
                            const ebs_IntArr& idArrA) {
  if (vecArrA.size() != idArrA.size()) {
    throw ert_Error(
        "ebs_ObjectArr vfs_vecArrArr( const ets_FloatVecArr& vecArrA, const "
        "ebs_IntArr& idArrA ):\n%i vectors, %i ids",
        vecArrA.size(), idArrA.size());
  }
  const Classes classes(idArrA);
  ebs_ObjectArr out;
  for (int32 c = 0; c < classes.count(); ++c) {
    ets_FloatVecArr vecs;
    for (int32 k = classes.startsE[c]; k < classes.startsE[c + 1]; ++k) {
      append(vecs, vecArrA[classes.orderE[k]]);
    }
    out.add(vecs);
  }
  return out;
}

// Groups like the overload above, but the result shares memory with vecArrA: changing a component
// through objArrA changes the caller's vector. The groups are valid only while vecArrA keeps its
// elements in place, so it must outlive them and not be resized meanwhile.
void vfs_vecArrArr(ets_FloatVecArr& vecArrA, const ebs_IntArr& idArrA,
                   ebs_ObjectArr& objArrA) {
  if (vecArrA.size() != idArrA.size()) {
    throw ert_Error(
        "void vfs_vecArrArr( ets_FloatVecArr& vecArrA, const ebs_IntArr& "
        "idArrA, ebs_ObjectArr& objArrA ):\n%i vectors, %i ids",
        vecArrA.size(), idArrA.size());
  }
  const Classes classes(idArrA);
  objArrA.size(0);
  for (int32 c = 0; c < classes.count(); ++c) {
    // Works through the reference that add() returns, so that the views are set up in the element
    // objArrA holds.
    ets_FloatVecArr& vecs =
        dynamic_cast<ets_FloatVecArr&>(objArrA.add(ets_FloatVecArr()));
    vecs.size(classes.startsE[c + 1] - classes.startsE[c], false);
    for (int32 k = classes.startsE[c]; k < classes.startsE[c + 1]; ++k) {
      // A view of the caller's elements: borrowed, not owned.
      ets_FloatVec& view = vecs[k - classes.startsE[c]];
      const ets_FloatVec& source = vecArrA[classes.orderE[k]];
      // Has to come before arrPtrE is overwritten, since the view's earlier pointer is lost after
      // that.
      view.deletePtrs();
      view.arrPtrE = source.arrPtrE;
      view.sizeE = source.sizeE;
    }
  }
}

// Deals whole classes to the two lists in turn, in ascending order of the ids, so that no class
// ends up in both. Samples with the ids 1, 1, 2, 3 put 1, 1, 3 into list1A and 2 into list2A. Both
// lists are emptied first.
void vfs_split(const ebs_ObjectCollection& samplesA, ebs_ObjectList& list1A,
               ebs_ObjectList& list2A) {
  list1A.free();
  list2A.free();
  const ebs_IntArr ids = vfs_idArr(samplesA);
  const ebs_IntArr order = ascending(ids);
  bool first = true;
  for (int32 k = 0; k < order.size(); ++k) {
    if (k > 0 && ids[order[k]] != ids[order[k - 1]]) first = !first;
    (first ? list1A : list2A).add(samplesA.object(order[k]));
  }
}

ets_FloatVecArr vfs_avgVecArr(const ebs_ObjectCollection& samplesA) {
  return vfs_avgVecArr(vfs_vecArr(samplesA, -1), vfs_idArr(samplesA));
}

// Gives one mean per class in ascending order of the ids, so entry c belongs to the class that
// vfs_classIdxArr numbers c.
ets_FloatVecArr vfs_avgVecArr(const ets_FloatVecArr& vecArrA,
                              const ebs_IntArr& idArrA) {
  const ebs_ObjectArr classes = vfs_vecArrArr(vecArrA, idArrA);
  ets_FloatVecArr out;
  for (int32 c = 0; c < classes.size(); ++c) append(out, classAt(classes, c).avg());
  return out;
}

// Replaces arbitrary ids by class numbers without gaps, starting at 0 and keeping the input order:
// 9, 4, 9 becomes 1, 0, 1.
ebs_IntArr vfs_classIdxArr(const ebs_IntArr& idArrA) {
  const Classes classes(idArrA);
  ebs_IntArr out;
  out.size(idArrA.size(), false);
  for (int32 c = 0; c < classes.count(); ++c) {
    for (int32 k = classes.startsE[c]; k < classes.startsE[c + 1]; ++k) {
      out[classes.orderE[k]] = c;
    }
  }
  return out;
}

// Subtracts from each vector the mean of its class, which leaves the spread within classes. The
// result is ordered by class, not by sample, and the only member of a class becomes a zero vector.
ets_FloatVecArr vfs_wcVecArr(const ebs_ObjectCollection& samplesA) {
  const ebs_ObjectArr classes = vfs_vecArrArr(samplesA);
  ets_FloatVecArr out;
  for (int32 c = 0; c < classes.size(); ++c) {
    const ets_FloatVecArr& vecs = classAt(classes, c);
    const ets_FloatVec mean = vecs.avg();
    for (int32 i = 0; i < vecs.size(); ++i) append(out, vecs[i] - mean);
  }
  return out;
}

ets_FloatVecArr vfs_subVecArr(const ets_FloatVecArr& vecArrA, int32 lengthA,
                              int32 startA) {
  ets_FloatVecArr out;
  vfs_subVecArr(vecArrA, lengthA, startA, out);
  return out;
}

// Replaces the whole content of outA, so one array can serve several calls.
void vfs_subVecArr(const ets_FloatVecArr& vecArrA, int32 lengthA,
                   int32 startA, ets_FloatVecArr& outA) {
  outA.size(vecArrA.size(), false);
  for (int32 i = 0; i < vecArrA.size(); ++i) {
    outA[i] = vecArrA[i].subVec(lengthA, startA);
  }
}

ebs_ObjectArr vfs_subVecArrArr(const ebs_ObjectArr& arrA, int32 lengthA,
                               int32 startA) {
  ebs_ObjectArr out;
  for (int32 c = 0; c < arrA.size(); ++c) {
    out.add(vfs_subVecArr(classAt(arrA, c), lengthA, startA));
  }
  return out;
}

// Replaces the vectors but not the similarity rows, which describe the old vectors until
// vfs_autoCompare runs again.
void vfs_map(ebs_ObjectCollection& samplesA, const ets_VectorMap& mapA) {
  for (int32 i = 0; i < samplesA.size(); ++i) {
    recordAt(samplesA, i).set(vfs_SAMPLE_VECTOR, mapA.map(sampleVec(samplesA, i)));
  }
}

void vfs_map(ets_FloatVecArr& vecArrA, const ets_VectorMap& mapA) {
  for (int32 i = 0; i < vecArrA.size(); ++i) vecArrA[i] = mapA.map(vecArrA[i]);
}

// Applies the maps in collection order, each to the result of the one before. An element that is
// no vector map throws when its turn comes, by which time the earlier maps have already changed
// vecArrA.
void vfs_map(ets_FloatVecArr& vecArrA, const ebs_ObjectCollection& mapsA) {
  for (int32 m = 0; m < mapsA.size(); ++m) {
    const ets_VectorMap* map = dynamic_cast<const ets_VectorMap*>(&mapsA.object(m));
    if (map == nullptr) {
      throw ert_Error(
          "void vfs_map( ets_FloatVecArr& vecArrA, const ebs_ObjectCollection& "
          "mapsA ):\nelement %i is a '%s', not a vector map",
          m, mapsA.object(m).pid().nameE);
    }
    vfs_map(vecArrA, *map);
  }
}

void vfs_normalize(ebs_ObjectCollection& samplesA) {
  for (int32 i = 0; i < samplesA.size(); ++i) {
    recordAt(samplesA, i).set(vfs_SAMPLE_VECTOR,
                              sampleVec(samplesA, i).normalize());
  }
}

void vfs_normalize(ets_FloatVecArr& vecArrA) {
  for (int32 i = 0; i < vecArrA.size(); ++i) vecArrA[i].normalize();
}

// Changes component iA in each sample. An index outside a vector leaves that vector's values as
// they are, so samples of different lengths can be mixed.
void vfs_map(ebs_ObjectCollection& samplesA, float aA, float bA, int32 iA) {
  for (int32 s = 0; s < samplesA.size(); ++s) {
    ets_FloatVec v = sampleVec(samplesA, s);
    if (iA >= 0 && iA < v.size()) v[iA] = vfs_map(v[iA], aA, bA);
    recordAt(samplesA, s).set(vfs_SAMPLE_VECTOR, v);
  }
}

// Shifts by aA and then divides by bA, so 7 with aA = 3 and bA = 2 gives 2. The caller has to
// supply a bA other than 0.
float vfs_map(float xA, float aA, float bA) { return (xA - aA) / bA; }

// ---- Conversions and matrix similarities

eim_ByteImage vfs_convert(const ets_FloatVec& vecA, int32 widthA) {
  if (widthA < 1) {
    throw ert_Error(
        "eim_ByteImage vfs_convert( const ets_FloatVec& vecA, int32 widthA "
        "):\nwidthA (%i) < 1",
        widthA);
  }
  const int32 height = vecA.size() / widthA;
  eim_ByteImage image;
  image.size(widthA, height);
  const float lo = vecA.size() > 0 ? vecA.min() : 0.0f;
  const float hi = vecA.size() > 0 ? vecA.max() : 0.0f;
  for (int32 i = 0; i < widthA * height; ++i) {
    image.arrPtrE[i] =
        hi > lo ? static_cast<uint8>((vecA[i] - lo) * 255.0f / (hi - lo)) : 0;
  }
  return image;
}

// Multiplies over the rows of aA, so a single row that bA maps to zero makes the result 0. A
// matrix without rows gives 1.
float vfs_volSim(const ets_FloatMat& aA, const ets_FloatMat& bA) {
  float product = 1.0f;
  for (int32 r = 0; r < aA.height(); ++r) product *= bA.map(aA[r]).norm2();
  return product;
}

// Averages over the rows instead of multiplying as vfs_volSim does, so a row that bA maps to zero
// lowers the result without wiping out the others.
float vfs_statSim(const ets_FloatMat& aA, const ets_FloatMat& bA) {
  if (aA.height() == 0) return 0.0f;
  double sum = 0.0;
  for (int32 r = 0; r < aA.height(); ++r) sum += bA.map(aA[r]).norm2();
  return static_cast<float>(std::sqrt(sum / aA.height()));
}

// ---- Histograms, Gaussian fits, equalisation and isotropization

namespace {

// Bin of xA among binsA over [loA, hiA]; -1 for a value that is no number.
int32 histBin(float xA, float loA, float hiA, int32 binsA) {
  // A range without width has no bins to tell apart, so each number goes to bin 0.
  if (!(hiA > loA)) return std::isnan(xA) ? -1 : 0;
  const float t = binsA * (xA - loA) / (hiA - loA);
  // Has to precede the negated comparison below, which is also true for a NaN and would put it in
  // the last bin.
  if (std::isnan(t)) return -1;
  if (!(t < static_cast<float>(binsA))) return binsA - 1;
  if (!(t > 0.0f)) return 0;
  // Rounds to the nearest bin, so bin k is centred on loA + k * width. With 4 bins over [0, 1],
  // 0.3 gives t = 1.2 and bin 1, while 0.4 gives t = 1.6 and bin 2. From 3.5 on rounding yields 4,
  // hence the limit.
  return std::min(binsA - 1, static_cast<int32>(std::lround(t)));
}

ebs_FloatArr histogram(const ebs_FloatArr& valuesA, const ebs_FloatArr* weightsA,
                       float loA, float hiA, int32 binsA) {
  if (binsA < 1) {
    throw ert_Error(
        "ebs_FloatArr vfs_hist( const ebs_FloatArr& valuesA, float loA, float "
        "hiA, int32 binsA ):\nbinsA (%i) < 1",
        binsA);
  }
  if (weightsA != nullptr && weightsA->size() != valuesA.size()) {
    throw ert_Error(
        "ebs_FloatArr vfs_hist( const ebs_FloatArr& valuesA, const "
        "ebs_FloatArr& weightsA, float loA, float hiA, int32 binsA ):\n%i "
        "values, %i weights",
        valuesA.size(), weightsA->size());
  }
  ebs_FloatArr hist;
  hist.size(binsA, false);
  hist.init(0.0f);
  for (int32 i = 0; i < valuesA.size(); ++i) {
    const int32 bin = histBin(valuesA[i], loA, hiA, binsA);
    // Without weights each value counts 1. Values that are not numbers drop out, so the mass can
    // be less than the number of values.
    if (bin >= 0) hist[bin] += weightsA != nullptr ? (*weightsA)[i] : 1.0f;
  }
  return hist;
}

// The integral of exp(-t^2) from 0 to k * 3/64, k = 0 .. 63.
const float* igaussTable() {
  // The static initialiser fills the table on the first call, and the language guarantees that
  // this happens once even with several threads.
  static const float* table = [] {
    static float values[64];
    for (int32 k = 0; k < 64; ++k) {
      // 0.886226925452758 is sqrt(pi) / 2, which turns erf into the plain integral, and 0.046875
      // is 3/64.
      values[k] = static_cast<float>(0.886226925452758 * std::erf(k * 0.046875));
    }
    return values;
  }();
  return table;
}

}  // namespace

ebs_FloatArr vfs_hist(const ebs_FloatArr& valuesA, float loA, float hiA,
                      int32 binsA) {
  return histogram(valuesA, nullptr, loA, hiA, binsA);
}

ebs_FloatArr vfs_hist(const ebs_FloatArr& valuesA,
                      const ebs_FloatArr& weightsA, float loA, float hiA,
                      int32 binsA) {
  return histogram(valuesA, &weightsA, loA, hiA, binsA);
}

ebs_FloatArr vfs_heqMap(const ebs_FloatArr& valuesA, float loA, float hiA,
                        int32 binsA, int32 sizeA) {
  // This call throws for binsA below 1, so the index binsA - 1 used further down exists.
  const ebs_FloatArr hist = vfs_hist(valuesA, loA, hiA, binsA);
  ebs_FloatArr cumulated = hist;
  for (int32 k = 1; k < binsA; ++k) cumulated[k] += cumulated[k - 1];
  const float all = cumulated[binsA - 1];
  ebs_FloatArr table;
  table.size(std::max(sizeA, 0), false);
  for (int32 i = 0; i < table.size(); ++i) {
    const int32 k = std::min(
        binsA - 1, static_cast<int32>(std::lround(static_cast<double>(i) * binsA / sizeA)));
    table[i] = all > 0.0f ? loA + cumulated[k] * (hiA - loA) / all : loA;
  }
  return table;
}

// Interpolates between entries that lie (hiA - loA) / n apart; the last stretch runs from the last
// entry to hiA. With the table 0.25, 1 over [0, 1], x = 0.25 gives t = 0.5, halfway between the
// entries: 0.625.
float vfs_map(float xA, const ebs_FloatArr& tableA, float loA, float hiA) {
  const int32 n = tableA.size();
  if (n == 0 || !(hiA > loA)) return xA;
  const float t = (xA - loA) * n / (hiA - loA);
  // Values outside the range, hiA itself and NaN come back unchanged; the negated form is what
  // catches the NaN.
  if (!(t >= 0.0f && t < static_cast<float>(n))) return xA;
  const int32 k = static_cast<int32>(std::floor(t));
  const float f = t - k;
  if (k < n - 1) return f * tableA[k + 1] + (1.0f - f) * tableA[k];
  return f * hiA + (1.0f - f) * tableA[n - 1];
}

ebs_FloatArr vfs_map(const ebs_FloatArr& valuesA, const ebs_FloatArr& tableA,
                     float loA, float hiA) {
  ebs_FloatArr out = valuesA;
  for (int32 i = 0; i < out.size(); ++i) out[i] = vfs_map(out[i], tableA, loA, hiA);
  return out;
}

void vfs_map(ebs_ObjectCollection& samplesA, const ebs_FloatArr& tableA,
             float loA, float hiA, int32 iA) {
  for (int32 s = 0; s < samplesA.size(); ++s) {
    ets_FloatVec v = sampleVec(samplesA, s);
    if (iA >= 0 && iA < v.size()) v[iA] = vfs_map(v[iA], tableA, loA, hiA);
    recordAt(samplesA, s).set(vfs_SAMPLE_VECTOR, v);
  }
}

// Measures a fit by the squared differences between two running sums, the Gaussian curve and the
// histogram. The curve is exp(-z * z), without the usual factor 1/2, so sigmaA is sqrt(2) times
// the standard deviation. It is a divisor and must not be 0.
float vfs_error(const ebs_FloatArr& histA, float loA, float hiA, float muA,
                float sigmaA) {
  const int32 n = histA.size();
  double mass = 0.0;
  for (int32 i = 0; i < n; ++i) mass += histA[i];
  const double width = (static_cast<double>(hiA) - loA) / n;
  double g = 0.0;
  double h = 0.0;
  double error = 0.0;
  for (int32 i = 0; i < n; ++i) {
    const double x = loA + i * width;
    const double z = (x - muA) / sigmaA;
    g += width * std::exp(-z * z);
    // 1.77245 is about sqrt(pi), the area under exp(-z * z). Times sigmaA it is the area of the
    // fitted curve, so both sums head for the same height whatever the mass of the histogram.
    if (mass > 0.0) h += histA[i] * 1.77245 / mass * sigmaA;
    error += (g - h) * (g - h);
  }
  return static_cast<float>(error);
}

void vfs_estimate(const ebs_FloatArr& histA, float loA, float hiA, float& muA,
                  float& sigmaA) {
  const int32 n = histA.size();
  double mass = 0.0;
  for (int32 i = 0; i < n; ++i) mass += histA[i];
  int32 median = 0;
  double best = -1.0;
  double below = 0.0;
  for (int32 i = 0; i < n; ++i) {
    // The mass from bin i up minus the mass below it; the bin where this is closest to 0 is taken
    // as the median. For 1, 2, 5 the differences are 8, 6 and 2, so bin 2 wins. On a tie the lower
    // bin stays.
    const double d = (mass - below) - below;
    if (best < 0.0 || d * d < best) {
      best = d * d;
      median = i;
    }
    below += histA[i];
  }
  const double width = (static_cast<double>(hiA) - loA) / n;
  muA = static_cast<float>(loA + median * width);
  int32 k = 0;
  for (; k < n; ++k) {
    double inside = 0.0;
    for (int32 i = std::max(0, median - k); i <= std::min(n - 1, median + k); ++i) {
      inside += histA[i];
    }
    // The limit is close to erf(1), the share of mass within one sigma of exp(-z * z), so k bins
    // match the sigma that vfs_error expects. An empty histogram never passes the test, which
    // leaves k at n and sigma at the full range.
    if (inside > 0.84273 * mass) break;
  }
  // A histogram with all its mass in one bin would give a spread of 0, on
  // which the fit divides: half a bin is the narrowest spread taken.
  sigmaA = static_cast<float>(std::max(static_cast<double>(k), 0.5) * width);
}

// Refines muA and sigmaA, which are both starting point and result, so vfs_estimate goes first.
// Each round tries one step up and down in mu and then in sigma, and keeps a move only if it
// lowers the error. The step starts at 1% of the range and halves after a round without gain; ten
// halvings or 100 rounds end the search.
void vfs_optimize(const ebs_FloatArr& histA, float loA, float hiA, float& muA,
                  float& sigmaA) {
  const float range = hiA - loA;
  float step = 0.01f * range;
  float mu = muA;
  float sigma = sigmaA;
  float error = vfs_error(histA, loA, hiA, mu, sigma);
  for (int32 round = 0; round < 100 && step > 1e-5f * range; ++round) {
    const float start = error;
    const float muUp = vfs_error(histA, loA, hiA, mu + step, sigma);
    const float muDown = vfs_error(histA, loA, hiA, mu - step, sigma);
    if (muUp < error && muUp <= muDown) {
      mu += step;
      error = muUp;
    } else if (muDown < error) {
      mu -= step;
      error = muDown;
    }
    // Uses the mu just chosen, so a round can move both values.
    const float sigmaUp = vfs_error(histA, loA, hiA, mu, sigma + step);
    const float sigmaDown = vfs_error(histA, loA, hiA, mu, sigma - step);
    if (sigmaUp < error && sigmaUp <= sigmaDown) {
      sigma += step;
      error = sigmaUp;
    } else if (sigmaDown < error) {
      sigma -= step;
      error = sigmaDown;
    }
    // Negated so that a NaN error halves the step too and the search still runs out.
    if (!(error < start)) step *= 0.5f;
  }
  muA = mu;
  sigmaA = sigma;
}

// Reads the integral of exp(-t * t) from 0 to |xA| out of the table by linear interpolation and
// restores the sign at the end. For xA = 0.1, t is about 2.13, so the value lies between entries 2
// and 3.
float vfs_igaussd(float xA) {
  const float* table = igaussTable();
  const float t = std::fabs(xA) / 0.046875f;
  float value;
  // Up to t = 62 the entry k + 1 is at most 63, the last one. Larger arguments, from about 2.906
  // on, and NaN take a constant just below the limit sqrt(pi) / 2.
  if (!(t <= 62.0f)) {
    value = 0.886204f;
  } else {
    const int32 k = static_cast<int32>(t);
    value = table[k] + (t - k) * (table[k + 1] - table[k]);
  }
  return xA < 0.0f ? -value : value;
}

// Fits each component separately and returns a map that takes x to (x - mu) / sigma. The first
// vector sets the number of components; vfs_arr supplies 0 where another vector is shorter.
ets_SparseAlt vfs_isotropization(const ets_FloatVecArr& vecArrA,
                                 const ebs_FloatArr* weightsA) {
  const int32 d = vecArrA.size() > 0 ? vecArrA[0].size() : 0;
  ets_SparseMat diagonal;
  diagonal.size(d, d);
  ets_FloatVec translation;
  translation.size(d, false);
  for (int32 c = 0; c < d; ++c) {
    const ebs_FloatArr values = vfs_arr(vecArrA, c);
    const float lo = values.min();
    const float hi = values.max();
    const ebs_FloatArr hist = weightsA != nullptr
                                  ? vfs_hist(values, *weightsA, lo, hi, 256)
                                  : vfs_hist(values, lo, hi, 256);
    float mu = lo;
    float sigma = 1.0f;
    // If all values are equal there is nothing to fit: mu stays at that value and sigma at 1, so
    // the component maps to 0.
    if (hi > lo) {
      vfs_estimate(hist, lo, hi, mu, sigma);
      vfs_optimize(hist, lo, hi, mu, sigma);
    }
    // A component without spread (or a fit without one) is only centred.
    if (!(sigma > 0.0f) || !std::isfinite(sigma)) sigma = 1.0f;
    ets_FloatVec run;
    run.size(1, false);
    run[0] = 1.0f / sigma;
    // A matrix row is stored as a run of values with the column where it starts; a run of one
    // value at column c makes the matrix diagonal.
    diagonal.vecArrE[c] = run;
    diagonal.offsArrE[c] = c;
    // The translation is added after the scaling, so mu has to be divided too: with mu = 3 and
    // sigma = 2, 7 becomes 3.5 - 1.5 = 2.
    translation[c] = -mu / sigma;
  }
  return ets_SparseAlt(translation, diagonal);
}

// Row r holds a single 1 in column nA - 1 - r, so mapping a vector reverses its components: for nA
// = 3, a, b, c becomes c, b, a.
ets_SparseMat vfs_reverseMat(int32 nA) {
  ets_SparseMat mat;
  mat.size(nA, nA);
  ets_FloatVec one;
  one.size(1, false);
  one[0] = 1.0f;
  for (int32 r = 0; r < nA; ++r) {
    mat.vecArrE[r] = one;
    mat.offsArrE[r] = nA - 1 - r;
  }
  return mat;
}

// A vector without this component yields 0 instead of being skipped, so that the result keeps one
// value per vector and stays in step with a weight array.
ebs_FloatArr vfs_arr(const ets_FloatVecArr& vecArrA, int32 componentA) {
  ebs_FloatArr out;
  out.size(vecArrA.size(), false);
  for (int32 i = 0; i < vecArrA.size(); ++i) {
    const ets_FloatVec& v = vecArrA[i];
    out[i] = componentA >= 0 && componentA < v.size() ? v[componentA] : 0.0f;
  }
  return out;
}
