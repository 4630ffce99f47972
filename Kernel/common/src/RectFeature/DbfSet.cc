#include "Kernel/common/src/RectFeature/DbfSet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/RectFeature/DbfCentipede.h"
#include "Kernel/common/src/RectFeature/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

inline uint32 word(int32 vA) { return static_cast<uint32>(vA); }

// A box's four table offsets for a row stride.
inline void boxOffsets(int32 leftA, int32 rightA, int32 topA, int32 bottomA,
                       int64 strideA, int32* outA) {
  outA[0] = static_cast<int32>(leftA + strideA * topA);
  outA[1] = static_cast<int32>(rightA + strideA * topA);
  outA[2] = static_cast<int32>(leftA + strideA * bottomA);
  outA[3] = static_cast<int32>(rightA + strideA * bottomA);
}

// 0xFFFFFF over the area taken as an unsigned 32-bit number (a box with
// one side reversed has a huge area and so the norm 0, as an empty one).
inline uint32 boxNorm(int32 leftA, int32 rightA, int32 topA, int32 bottomA) {
  uint32 area = static_cast<uint32>((int64(bottomA) - topA) *
                                    (int64(rightA) - leftA));
  return area == 0 ? 0u : 0xFFFFFFu / area;
}

// A box coordinate (or its mirror) scaled and rounded to 16 bits.
inline int32 scaled(int64 coordA, float scaleA) {
  return erf_round16(
      double(static_cast<float>(static_cast<uint32>(coordA)) * scaleA));
}

// An operation's signature with the class name put in for every "%s".
std::string named(const char* signatureA, const char* nameA) {
  char text[512];
  std::snprintf(text, sizeof(text), signatureA, nameA, nameA);
  return text;
}

}  // namespace

template <class Self, uint32 IdA>
void erf_DbfT<Self, IdA>::assignDbf(const erf_DbfT& otherA) {
  patchWidthE = otherA.patchWidthE;
  patchHeightE = otherA.patchHeightE;
  rctArrE = otherA.rctArrE;
  ffcArrE = otherA.ffcArrE;
  rawFfcArrE = otherA.rawFfcArrE;
  cacheE.reset();
}

template <class Self, uint32 IdA>
void erf_DbfT<Self, IdA>::addComparison(const ebs_IntArr& rectArrA,
                                        float ffcA) {
  const char* name = this->pid().nameE;
  if (size() == 0 && (patchWidthE == 0 || patchHeightE == 0)) {
    throw ert_Error(
        "void %s::add( const ebs_ObjectArr& featureA, float ffcA ):\nPatch "
        "size not specified",
        name);
  }
  bool inside = rectArrA.size() == 8;
  for (int32 i = 0; inside && i < 8; ++i) {
    int32 limit = (i & 1) == 0 ? patchWidthE : patchHeightE;
    inside = rectArrA[i] >= 0 && rectArrA[i] < limit;
  }
  if (!inside) {
    throw ert_RangeError(
        "void %s::add( const ebs_ObjectArr& featureA, float ffcA ):\na "
        "comparison needs 8 corner values inside the %i x %i patch, got %i "
        "values",
        name, patchWidthE, patchHeightE, rectArrA.size());
  }
  rctArrE.add(rectArrA);
  rawFfcArrE.add(ffcA);
  float sum = 0.0f;
  {
    double total = 0.0;
    for (int32 i = 0; i < rawFfcArrE.size(); ++i) total += rawFfcArrE[i];
    sum = static_cast<float>(total);
  }
  float factor = 1.0f / sum;
  ffcArrE.size(rawFfcArrE.size(), false);
  for (int32 i = 0; i < rawFfcArrE.size(); ++i) {
    ffcArrE[i] = rawFfcArrE[i] * factor;
  }
  cacheE.reset();
}

template <class Self, uint32 IdA>
void erf_DbfT<Self, IdA>::checkComparisons(const char* signatureA) const {
  int32 n = size();
  if (int64(rctArrE.size()) < 8 * int64(n) || !self().extraCovers(n)) {
    throw ert_Error(
        "%s:\n%s holds %i box corners for %i comparisons: not a comparison "
        "set",
        named(signatureA, this->pid().nameE).c_str(), this->pid().nameE,
        rctArrE.size(), n);
  }
}

template <class Self, uint32 IdA>
void erf_DbfT<Self, IdA>::update(int32 widthA, float scaleA,
                                 uint32 mirrorA) const {
  erf_DbfCache& c = cacheE;
  c.widthE = widthA;
  c.scaleE = scaleA;
  c.mirrorE = mirrorA;
  int32 boxes = rctArrE.size() / 4;
  c.offsetArrE.resize(size_t(boxes) * 4);
  c.normArrE.resize(size_t(boxes));
  c.minXE = c.minYE = 0x7fffffff;
  c.maxXE = c.maxYE = -0x7fffffff - 1;
  int64 mx = int64(patchWidthE) - 1, my = int64(patchHeightE) - 1;
  for (int32 k = 0; k < boxes; ++k) {
    const int32* r = rctArrE.arrPtrE + 4 * k;
    int64 x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
    if (mirrorA & 1) {
      int64 t = mx - x1;
      x1 = mx - x0;
      x0 = t;
    }
    if (mirrorA & 2) {
      int64 t = my - y1;
      y1 = my - y0;
      y0 = t;
    }
    if (mirrorA & 4) {
      std::swap(x0, y0);
      std::swap(x1, y1);
    }
    int32 left = scaled(x0, scaleA), right = scaled(x1, scaleA);
    int32 top = scaled(y0, scaleA), bottom = scaled(y1, scaleA);
    boxOffsets(left, right, top, bottom, widthA, &c.offsetArrE[4 * size_t(k)]);
    c.normArrE[k] = boxNorm(left, right, top, bottom);
    c.minXE = std::min({c.minXE, left, right});
    c.maxXE = std::max({c.maxXE, left, right});
    c.minYE = std::min({c.minYE, top, bottom});
    c.maxYE = std::max({c.maxYE, top, bottom});
  }
  c.validE = true;
}

template <class Self, uint32 IdA>
float erf_DbfT<Self, IdA>::evaluate(const int32* baseA, const int32* offsetA,
                                    const uint32* normA) const {
  auto mean = [=](int32 kA) {
    const int32* o = offsetA + 4 * kA;
    uint32 s = word(baseA[o[0]]) - word(baseA[o[1]]) - word(baseA[o[2]]) +
               word(baseA[o[3]]);
    return (s * normA[kA]) >> 24;
  };
  const float* ffc = ffcArrE.arrPtrE;
  float sum = 0.0f;
  for (int32 i = 0, n = size(); i < n; ++i) {
    uint32 a = mean(2 * i), b = mean(2 * i + 1);
    // The vote +w, -w or 0 without branches, which the comparisons of
    // random boxes would mispredict half the time: w with its sign bit
    // flipped when b is brighter, all bits cleared when they tie.
    uint32 bits;
    std::memcpy(&bits, ffc + i, sizeof(bits));
    bits = (bits ^ (uint32(a < b) << 31)) & (0u - uint32(a != b));
    float vote;
    std::memcpy(&vote, &bits, sizeof(vote));
    sum = sum + vote;
    float result;
    if (self().exitAfter(i, sum, result)) return result;
  }
  return self().finish(sum);
}

template <class Self, uint32 IdA>
float erf_DbfT<Self, IdA>::gridActivity(const eim_IntImage& imageA, int32 xA,
                                        int32 yA, float scaleA,
                                        uint32 mirrorA) const {
  static const char* kSig =
      "float %s::activity( const eim_IntImage& imageA, int32 xA, "
      "int32 yA, float scaleA ) const";
  checkComparisons(kSig);
  int32 width = imageA.width();
  const erf_DbfCache& c = cacheE;
  if (!c.validE || c.widthE != width || !(c.scaleE == scaleA) ||
      c.mirrorE != mirrorA) {
    update(width, scaleA, mirrorA);
  }
  if (size() == 0) return self().finish(0.0f);
  if (int64(xA) + c.minXE < 0 || int64(xA) + c.maxXE >= width ||
      int64(yA) + c.minYE < 0 || int64(yA) + c.maxYE >= imageA.height()) {
    throw ert_RangeError(
        "%s:\nthe window at ( %i, %i ), scale %g, reaches outside the %i x %i "
        "integral image",
        named(kSig, this->pid().nameE).c_str(), xA, yA, double(scaleA), width, imageA.height());
  }
  const int32* base = imageA.pixels() + (xA + int64(yA) * width);
  return evaluate(base, c.offsetArrE.data(), c.normArrE.data());
}

template <class Self, uint32 IdA>
float erf_DbfT<Self, IdA>::activity(const eim_IntImage& imageA, int32 xA,
                                    int32 yA, float scaleA) const {
  return gridActivity(imageA, xA, yA, scaleA, 0);
}

template <class Self, uint32 IdA>
float erf_DbfT<Self, IdA>::activity(const eim_IntImage& imageA, int32 xA,
                                    int32 yA, float scaleA,
                                    uint32 mirrorA) const {
  return gridActivity(imageA, xA, yA, scaleA, mirrorA);
}

template <class Self, uint32 IdA>
void erf_DbfT<Self, IdA>::patchEntries(const char* signatureA,
                                       const eim_IntImage& patchA,
                                       float scaleA, int32 boxesA,
                                       std::vector<int32>& offsetA,
                                       std::vector<uint32>& normA) const {
  int32 pw = patchWidthE, ph = patchHeightE;
  bool inside = int64(patchA.size()) >= int64(pw) * ph;
  for (int32 i = 0; inside && i < 4 * boxesA; ++i) {
    int32 v = rctArrE[i];
    inside = v >= 0 && v < ((i & 1) == 0 ? pw : ph);
  }
  if (!inside) {
    throw ert_RangeError(
        "%s:\nthe boxes of the %i x %i patch do not lie inside the %i x %i "
        "patch image",
        named(signatureA, this->pid().nameE).c_str(), pw, ph, patchA.width(),
        patchA.height());
  }
  offsetA.resize(size_t(boxesA) * 4);
  normA.resize(size_t(boxesA));
  for (int32 k = 0; k < boxesA; ++k) {
    const int32* r = rctArrE.arrPtrE + 4 * k;
    boxOffsets(r[0], r[2], r[1], r[3], pw, &offsetA[4 * size_t(k)]);
    normA[k] = boxNorm(scaled(r[0], scaleA), scaled(r[2], scaleA),
                       scaled(r[1], scaleA), scaled(r[3], scaleA));
  }
}

template <class Self, uint32 IdA>
float erf_DbfT<Self, IdA>::activity(const eim_IntImage& patchA,
                                    float scaleA) const {
  static const char* kSig =
      "float %s::activity( const eim_IntImage& patchA, float scaleA "
      ") const";
  checkComparisons(kSig);
  std::vector<int32> offsets;
  std::vector<uint32> norms;
  patchEntries(kSig, patchA, scaleA, 2 * size(), offsets, norms);
  return evaluate(patchA.pixels(), offsets.data(), norms.data());
}

template <class Self, uint32 IdA>
void erf_DbfT<Self, IdA>::rawActivityArr(const eim_IntImage& patchA,
                                         float scaleA,
                                         ebs_ByteArr& valArrA) const {
  static const char* kSig =
      "void %s::rawActivityArr( const eim_IntImage& patchA, float "
      "scaleA, ebs_ByteArr& valArrA ) const";
  int32 n = size();
  if (int64(rctArrE.size()) < 4 * int64(n)) {
    throw ert_Error("%s:\n%i boxes need %i corners, the set holds %i",
                    named(kSig, this->pid().nameE).c_str(), n, 4 * n,
                    rctArrE.size());
  }
  std::vector<int32> offsets;
  std::vector<uint32> norms;
  patchEntries(kSig, patchA, scaleA, n, offsets, norms);
  valArrA.size(n, false);
  const int32* base = patchA.pixels();
  for (int32 k = 0; k < n; ++k) {
    const int32* o = &offsets[4 * size_t(k)];
    uint32 s = word(base[o[0]]) - word(base[o[1]]) - word(base[o[2]]) +
               word(base[o[3]]);
    valArrA[k] = static_cast<uint8>(((s * norms[k]) >> 24) & 0xffu);
  }
}

template <class Self, uint32 IdA>
void erf_DbfT<Self, IdA>::paint(eim_FloatImage& imageA) const {
  checkComparisons("void %s::paint( eim_FloatImage& imageA ) const");
  int32 w = this->patchWidth(), h = this->patchHeight();
  imageA.size(w, h);
  imageA.init(0.0f);
  float* p = imageA.pixels();
  auto addBox = [&](const int32* rA, float valueA) {
    int32 x0 = std::max(rA[0], 0), x1 = std::min(rA[2], w);
    int32 y0 = std::max(rA[1], 0), y1 = std::min(rA[3], h);
    for (int32 y = y0; y < y1; ++y) {
      for (int32 x = x0; x < x1; ++x) p[x + int64(y) * w] += valueA;
    }
  };
  for (int32 i = 0, n = size(); i < n; ++i) {
    addBox(rctArrE.arrPtrE + 8 * i, ffcArrE[i]);
    addBox(rctArrE.arrPtrE + 8 * i + 4, -ffcArrE[i]);
  }
}

template <class Self, uint32 IdA>
ebs_IntArr erf_DbfT<Self, IdA>::rectArr(const ebs_IntArr& indexArrA) const {
  ebs_IntArr out;
  int32 boxes = rctArrE.size() / 4;
  for (int32 i = 0; i < indexArrA.size(); ++i) {
    int32 k = indexArrA[i];
    if (k < 0 || k >= boxes) {
      throw ert_RangeError(
          "ebs_IntArr %s::rectArr( const ebs_IntArr& indexArrA ) const:\nbox "
          "%i outside the %i boxes",
          this->pid().nameE, k, boxes);
    }
    for (int32 j = 0; j < 4; ++j) out.add(rctArrE[4 * k + j]);
  }
  return out;
}

template <class Self, uint32 IdA>
Self erf_DbfT<Self, IdA>::feature(const ebs_IntArr& indexArrA) const {
  Self out;
  out.patchWidthE = patchWidthE;
  out.patchHeightE = patchHeightE;
  out.addUnit(rectArr(indexArrA));
  return out;
}

template <class Self, uint32 IdA>
Self erf_DbfT<Self, IdA>::feature(int32 indexA) const {
  const char* name = this->pid().nameE;
  if (indexA < 0 || indexA >= size() ||
      int64(rctArrE.size()) < 8 * (int64(indexA) + 1)) {
    throw ert_Error("%s:\nindexA exceeds feature size",
                    named("%s %s::feature( int32 indexA ) const", name).c_str());
  }
  ebs_IntArr rect;
  for (int32 j = 0; j < 8; ++j) rect.add(rctArrE[8 * indexA + j]);
  Self out;
  out.patchWidthE = patchWidthE;
  out.patchHeightE = patchHeightE;
  out.addUnit(rect);
  return out;
}

template <class Self, uint32 IdA>
Self erf_DbfT<Self, IdA>::createRawSet(int32 widthA, int32 heightA,
                                       int32 minWidthA, int32 minHeightA) {
  int64 count = 0;
  if (widthA >= 0 && heightA >= 0 && minWidthA >= 0 && minHeightA >= 0) {
    for (int64 bh = minHeightA; bh <= heightA; ++bh) {
      for (int64 bw = minWidthA; bw <= widthA; ++bw) {
        count += (heightA - bh) * (widthA - bw);
      }
    }
  }
  if (widthA < 0 || heightA < 0 || minWidthA < 0 || minHeightA < 0 ||
      4 * count > 0x7fffffff) {
    throw ert_RangeError(
        "%s %s::createRawSet( int32 widthA, int32 heightA, int32 minWidthA, "
        "int32 minHeightA ): no raw set of boxes from %i x %i in a %i x %i "
        "patch",
        this->pid().nameE, this->pid().nameE, minWidthA, minHeightA, widthA,
        heightA);
  }
  patchWidthE = widthA;
  patchHeightE = heightA;
  rctArrE.size(int32(4 * count), false);
  int32* r = rctArrE.arrPtrE;
  for (int32 bh = minHeightA; bh <= heightA; ++bh) {
    for (int32 bw = minWidthA; bw <= widthA; ++bw) {
      for (int32 y = 0; y < heightA - bh; ++y) {
        for (int32 x = 0; x < widthA - bw; ++x) {
          *r++ = x;
          *r++ = y;
          *r++ = x + bw;
          *r++ = y + bh;
        }
      }
    }
  }
  ffcArrE.size(int32(count), false);
  ffcArrE.init(0.0f);
  cacheE.reset();
  return self();
}

template <class Self, uint32 IdA>
esm_OutStream& erf_DbfT<Self, IdA>::writeData(esm_OutStream& outA) const {
  ebs_version(outA, this->pid(), 100, false);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  esm_writeAligned(outA, "rct arr = ", rctArrE);
  esm_writeAligned(outA, "ffc arr = ", ffcArrE);
  esm_writeAligned(outA, "raw ffc arr = ", rawFfcArrE);
  self().writeExtra(outA);
  return outA;
}

template <class Self, uint32 IdA>
esm_InStream& erf_DbfT<Self, IdA>::readData(esm_InStream& inA) {
  ebs_version(inA, this->pid(), 100, false);
  Self fresh;
  esm_readField(inA, "patch width", fresh.patchWidthE);
  esm_readField(inA, "patch height", fresh.patchHeightE);
  esm_readField(inA, "rct arr", fresh.rctArrE);
  esm_readField(inA, "ffc arr", fresh.ffcArrE);
  esm_readField(inA, "raw ffc arr", fresh.rawFfcArrE);
  fresh.readExtra(inA);
  fresh.checkStored(inA);
  self() = fresh;
  return inA;
}

template <class Self, uint32 IdA>
void erf_DbfT<Self, IdA>::checkStored(esm_InStream& inA) const {
  const char* name = this->pid().nameE;
  int32 n = size(), corners = rctArrE.size();
  if (patchWidthE < 0 || patchHeightE < 0) {
    inA.parseError("%s::read: negative patch size %i x %i", name,
                   patchWidthE, patchHeightE);
  }
  bool comparisons = int64(corners) == 8 * int64(n);
  if (!comparisons && int64(corners) != 4 * int64(n)) {
    inA.parseError(
        "%s::read: %i box corners for %i weights (8 a comparison, 4 a raw "
        "box)",
        name, corners, n);
  }
  for (int32 i = 0; i < corners; ++i) {
    int32 limit = (i & 1) == 0 ? patchWidthE : patchHeightE;
    if (rctArrE[i] < 0 || rctArrE[i] >= limit) {
      inA.parseError("%s::read: box corner %i = %i outside the %i x %i patch",
                     name, i, rctArrE[i], patchWidthE, patchHeightE);
    }
  }
  if (comparisons && n > 0 &&
      (rawFfcArrE.size() != n || !self().extraMatches(n))) {
    inA.parseError("%s::read: the weight arrays of %i comparisons differ in "
                   "length",
                   name, n);
  }
}

void erf_DbfCentipede::writeExtra(esm_OutStream& outA) const {
  esm_writeAligned(outA, "uth arr = ", uthArrE);
  esm_writeAligned(outA, "lth arr = ", lthArrE);
}

void erf_DbfCentipede::readExtra(esm_InStream& inA) {
  esm_readField(inA, "uth arr", uthArrE);
  esm_readField(inA, "lth arr", lthArrE);
}

template class erf_DbfT<erf_DbfSet, erf_DBF_SET_ID>;
template class erf_DbfT<erf_DbfCentipede, erf_DBF_CENTIPEDE_ID>;
