/*
 * Helpers for array appends, weight scaling, node distances, outlier search, byte-image filtering
 * and 16-bit rounding. They keep no state between calls. Single-element appends end in
 * vde_appendGrowing; the array and repeat forms loop over them, and vbf_outlierArr collects its
 * result the same way. vbf_imageFilter5 runs vbf_imageFilter5X twice, with a buffer between the
 * passes.
 */
#include "Kernel/common/src/bit_image_detectors/Functions.h"

#include <cmath>
#include <vector>

#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/detector_interfaces/Functions.h"

const uint8 vbf_bit8TblG[256] = {
    0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    4, 5, 5, 6, 5, 6, 6, 7, 5, 6, 6, 7, 6, 7, 7, 8,
};

void vbf_add(ebs_FloatArr& arrA, float valueA) {
  vde_appendGrowing(arrA, valueA);
}
void vbf_add(ebs_IntArr& arrA, int32 valueA) { vde_appendGrowing(arrA, valueA); }
void vbf_add(ebs_ShortArr& arrA, int16 valueA) {
  vde_appendGrowing(arrA, valueA);
}
void vbf_add(ebs_ByteArr& arrA, uint8 valueA) {
  vde_appendGrowing(arrA, valueA);
}
void vbf_add(ets_Float3DVecArr& arrA, const ets_Float3DVec& vecA) {
  vde_appendGrowing(arrA, vecA);
}
void vbf_add(ets_Float2DVecArr& arrA, const ets_Float2DVec& vecA) {
  vde_appendGrowing(arrA, vecA);
}
void vbf_add(ets_Int2DVecArr& arrA, const ets_Int2DVec& vecA) {
  vde_appendGrowing(arrA, vecA);
}

void vbf_add(ebs_ObjectArr& arrA, const ebs_Object& objectA) {
  arrA.shrink(false);
  // Cloned before the array can grow, so objectA is read while the old block is still in place.
  const ebs_ObjectRef clone(objectA);
  vde_appendGrowing<ebs_ObjectRef>(arrA, clone);
}

void vbf_add(ebs_FloatArr& arrA, const ebs_FloatArr& moreA) {
  const ebs_FloatArr more(moreA);  // moreA may be arrA
  for (int32 i = 0; i < more.size(); ++i) vbf_add(arrA, more[i]);
}

void vbf_add(ebs_IntArr& arrA, const ebs_IntArr& moreA) {
  // With moreA the same array as arrA, a loop up to moreA.size() would never end, as each step
  // adds an element.
  const ebs_IntArr more(moreA);
  for (int32 i = 0; i < more.size(); ++i) vbf_add(arrA, more[i]);
}

void vbf_add(ebs_ObjectArr& arrA, const ebs_ObjectArr& moreA) {
  // Copied for the same reason. Each entry must hold an object, as the loop dereferences it.
  const ebs_ObjectArr more(moreA);
  for (int32 i = 0; i < more.size(); ++i) vbf_add(arrA, *more[i].get());
}

// A count of 0 or less appends nothing.
void vbf_add(ebs_IntArr& arrA, int32 valueA, int32 countA) {
  for (int32 i = 0; i < countA; ++i) vbf_add(arrA, valueA);
}

float vbf_normalize(ebs_FloatArr& arrA) {
  float sum = 0;
  for (int32 i = 0; i < arrA.size(); ++i) sum += std::fabs(arrA[i]);
  // The test avoids a division by zero; the factor 0 then leaves zeros as zeros.
  const float factor = sum > 0 ? 1.0f / sum : 0.0f;
  for (int32 i = 0; i < arrA.size(); ++i) arrA[i] *= factor;
  return factor;
}

float vbf_refDistance(const egp_SpatialGraph& graphA, int32 idA, int32 idB) {
  bool foundA = false, foundB = false;
  double ax = 0, ay = 0, bx = 0, by = 0;
  // A repeated id overwrites its position until both ids are found: for nodes A, A, B the second A
  // counts, for B, A, A the first.
  for (int32 i = 0; i < graphA.numberOfNodes() && !(foundA && foundB); ++i) {
    const ets_Float3DVec& p = graphA.position(i);
    if (graphA.id(i) == idA) {
      foundA = true;
      ax = p.xE;
      ay = p.yE;
    } else if (graphA.id(i) == idB) {
      foundB = true;
      bx = p.xE;
      by = p.yE;
    }
  }
  if (!(foundA && foundB)) return -1.0f;
  return float(std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by)));
}

ebs_IntArr vbf_outlierArr(const ege_Cluster2D& srcA, const ege_Cluster2D& dstA,
                          float maxDistA) {
  const int32 n = dstA.size();
  // Points pair up by index, so srcA may be longer; its points from n on are ignored.
  if (srcA.size() < n) {
    throw ert_Error(
        "ebs_IntArr vbf_outlierArr( const ege_Cluster2D& srcA, const "
        "ege_Cluster2D& dstA, float maxDistA ):\nsrcA has %i points for %i",
        srcA.size(), n);
  }
  std::vector<int32> work;
  for (int32 i = 0; i < n; ++i) work.push_back(i);
  ebs_IntArr result;
  // Squared once, to compare squared distances without a root.
  const float limit = maxDistA * maxDistA;
  // A pass repeats only after a removal, so there are at most n + 1 passes.
  for (bool removed = true; removed;) {
    removed = false;
    ege_Cluster2D from, to;
    for (int32 index : work) {
      from.add(srcA[index]);
      to.add(dstA[index]);
    }
    const ets_Float2DAlt alt = from.alt(to, ets_RIGID_MIRROR);
    // Runs downwards because a dropped entry is replaced by the last one, which this pass has
    // already tested. Entries below i are untouched, so work[i] still belongs to from[i] and
    // to[i]. Dropping 4 and then 1 from {0, 1, 2, 3, 4, 5} leaves {0, 5, 2, 3} and reports 4, 1.
    for (int32 i = int32(work.size()) - 1; i >= 0; --i) {
      const ets_Float2DVec mapped = alt * from[i];
      const double dx = double(mapped.xE) - to[i].xE;
      const double dy = double(mapped.yE) - to[i].yE;
      if (float(dx * dx + dy * dy) > limit) {
        vbf_add(result, work[i]);
        work[i] = work.back();
        work.pop_back();
        removed = true;
      }
    }
  }
  return result;
}

// dstA must not overlap srcA: each output needs the two samples before it unfiltered. Line offsets
// are 64-bit so that large images do not overflow.
void vbf_imageFilter5X(const uint8* srcA, int32 countA, int32 linesA,
                       int32 lineStrideA, int32 stepA, uint8* dstA) {
  for (int32 k = 0; k < linesA; ++k) {
    const int64 base = int64(k) * lineStrideA;
    const uint8* s = srcA + base;
    uint8* d = dstA + base;
    if (countA < 5) {
      // Too short for the filter: the samples pass unchanged.
      for (int32 j = 0; j < countA; ++j) d[int64(j) * stepA] = s[int64(j) * stepA];
      continue;
    }
    auto at = [&](int32 jA) { return int32(s[int64(jA) * stepA]); };
    for (int32 j = 2; j <= countA - 3; ++j) {
      // The weights sum to 8, so a flat area keeps its value. The sum can reach 10 * 255 = 2550,
      // hence the cap at 2040 = 8 * 255; the shift cuts fractions off, as in 1530 >> 3 = 191.
      int32 e = 6 * at(j) + 2 * (at(j - 1) + at(j + 1)) - at(j - 2) - at(j + 2);
      if (e < 0) e = 0;
      d[int64(j) * stepA] = e >= 2040 ? 255 : uint8(e >> 3);
    }
    // Read back from the output, so this must follow the loop. With 5 samples both are d[2], and
    // all five outputs are equal.
    const uint8 first = d[int64(2) * stepA];
    const uint8 last = d[int64(countA - 3) * stepA];
    d[0] = first;
    d[stepA] = first;
    d[int64(countA - 2) * stepA] = last;
    d[int64(countA - 1) * stepA] = last;
  }
}

void vbf_imageFilter5(const uint8* srcA, int32 widthA, int32 heightA,
                      int32 rowStrideA, uint8* dstA) {
  // Also keeps negative sizes from turning into a huge buffer size.
  if (widthA <= 0 || heightA <= 0) return;
  std::vector<uint8> buffer(size_t(rowStrideA) * size_t(heightA), 0);
  vbf_imageFilter5X(srcA, widthA, heightA, rowStrideA, 1, buffer.data());
  // Swapped roles make this the column pass: widthA lines one byte apart, samples a row stride
  // apart. The source was fully read into the buffer before, so dstA may be srcA. Bytes beyond
  // widthA in a row are not written.
  vbf_imageFilter5X(buffer.data(), heightA, widthA, 1, rowStrideA, dstA);
}

int32 vbf_round16(float valueA) {
  const double r = std::nearbyint(double(valueA));
  // Catches NaN, infinities and magnitudes from 9.0e15 up before the conversion to int64, which is
  // undefined for values out of range.
  if (!(std::fabs(r) < 9.0e15)) return 0;
  // Wraps rather than clamps: 40000 becomes 40000 - 65536 = -25536.
  return int16(uint16(int64(r) & 0xFFFF));
}
