/*
 * Scores two bit-image cues by cutting patches from the first, finding where each fits best in the
 * second, and measuring how far neighbouring patches moved alike. One relator takes its patch
 * positions from a reference graph warped onto the first cue's landmarks; the other uses fixed
 * blocks on word boundaries, so it can compare whole 32-bit words while sliding. Both fill a
 * row-major displacement array and pass it to vfh_coherence for the score. These arrays are
 * mutable members that a const sim overwrites.
 */
#include "Kernel/common/src/BinaryCue/BitImgRelator.h"

#include <algorithm>
#include <functional>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/BinaryCue/Functions.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kRelSig[] =
    "float vfh_BitImgRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
const char kRigidSig[] =
    "float vfh_BitImgRigid32Relator::sim( const vfh_BitImgCue& cue1A, const vfh_BitImgCue& cue2A "
    ") const";
const char kRigidCueSig[] =
    "float vfh_BitImgRigid32Relator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
const ebs_BitField kEveryNode(0xFFFFFFFFu);

// Gives null for any other cue class, so that each caller can throw with its own signature in the
// message.
const vfh_BitImgCue* bitImg(const evc_Cue& cueA) {
  return cueA.is(vfh_BIT_IMG_CUE_ID) ? dynamic_cast<const vfh_BitImgCue*>(&cueA) : nullptr;
}

// A grid position: truncated toward zero, far and undefined values held
// inside the int32 range (the clamp to the image follows).
int64 truncated(float vA) {
  // The negated test also catches NaN, which then fails vA < 0 as well and becomes 2000000000.
  // Casting such a value to int32 directly would be undefined.
  if (!(vA > -2e9f)) return vA < 0.0f ? -2000000000 : 2000000000;
  if (vA > 2e9f) return 2000000000;
  return static_cast<int64>(static_cast<int32>(vA));
}

// An empty reference passes here, so a relator without a graph can be stored and read back; sim is
// where it is refused.
void checkGraphRef(esm_InStream& inA, const char* classA, const ebs_ObjectRef& refA) {
  if (!refA.empty() && dynamic_cast<const egp_SpatialGraph*>(refA.get()) == nullptr) {
    inA.parseError("%s: the ref graph is a %s, not a spatial graph", classA,
                   refA.get()->pid().nameE);
  }
}

}  // namespace

// Groups are connected components under the join test. Joins chain, so two cells at opposite ends
// of a group may differ by more than maxDevA. Without cells the result is 0 and labelsA stays as
// it was.
float vfh_coherence(const std::vector<ets_Int2DVec>& dispA, int32 rowsA, int32 colsA,
                    int32 maxDevA, std::vector<int32>& labelsA) {
  if (rowsA <= 0 || colsA <= 0) return 0.0f;
  const int32 n = rowsA * colsA;
  labelsA.assign(static_cast<size_t>(n), 0);
  // Compared strictly and in 64 bits: with maxDevA 5 a difference of (4, 2) joins, 20 < 25, while
  // (3, 4) gives 25 and does not. Zero joins nothing, not even equal displacements.
  const int64 limit = static_cast<int64>(maxDevA) * maxDevA;
  int32 next = 1;
  auto join = [&](int32 aA, int32 bA) {
    const int64 dx = static_cast<int64>(dispA[aA].xE) - dispA[bA].xE;
    const int64 dy = static_cast<int64>(dispA[aA].yE) - dispA[bA].yE;
    if (!(limit > dx * dx + dy * dy)) return;
    int32& la = labelsA[aA];
    int32& lb = labelsA[bA];
    if (la == 0 && lb == 0) {
      la = lb = next++;
    } else if (la == 0) {
      la = lb;
    } else if (lb == 0) {
      lb = la;
    } else if (la != lb) {
      // A copy is needed because lb refers into labelsA and changes during the loop, which would
      // end the relabelling early.
      const int32 old = lb;
      for (int32& l : labelsA) {
        if (l == old) l = la;
      }
    }
  };
  // Right-hand neighbours first, then the ones below, so each adjacent pair is tested once and
  // diagonal cells are not compared directly.
  for (int32 r = 0; r < rowsA; ++r) {
    for (int32 c = 0; c + 1 < colsA; ++c) join(r * colsA + c, r * colsA + c + 1);
  }
  for (int32 r = 0; r + 1 < rowsA; ++r) {
    for (int32 c = 0; c < colsA; ++c) join(r * colsA + c, (r + 1) * colsA + c);
  }
  // Sorting turns each group into one run and puts the ungrouped zeros last, where the count
  // stops. It also destroys the cell order, so labelsA no longer maps to grid positions
  // afterwards.
  std::sort(labelsA.begin(), labelsA.end(), std::greater<int32>());
  int64 total = 0;
  for (int32 i = 0; i < n && labelsA[i] != 0;) {
    int32 j = i;
    while (j < n && labelsA[j] == labelsA[i]) ++j;
    // Groups of 5 and 3 among 8 cells add 3 + 1, giving 4 / 8 = 0.5.
    total += std::max(0, j - i - 2);
    i = j;
  }
  return std::min(1.0f, static_cast<float>(total) / static_cast<float>(n));
}

// The work buffers and the comparison count stay those of the target.
vfh_BitImgRelator& vfh_BitImgRelator::operator=(const vfh_BitImgRelator& relatorA) {
  if (this == &relatorA) return *this;
  patchWidthE = relatorA.patchWidthE;
  searchWidthE = relatorA.searchWidthE;
  maxDevE = relatorA.maxDevE;
  refGraphE = relatorA.refGraphE;
  patchBitE = relatorA.patchBitE;
  colsE = relatorA.colsE;
  return *this;
}

float vfh_BitImgRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const vfh_BitImgCue* c1 = bitImg(cue1A);
  const vfh_BitImgCue* c2 = bitImg(cue2A);
  if (c1 == nullptr || c2 == nullptr) throw ert_Error("%s: cues must be vfh_BitImgCue", kRelSig);
  if (patchWidthE != 16 && patchWidthE != 32) {
    throw ert_Error("%s:\npatch width %i is not supported", kRelSig, patchWidthE);
  }
  if (colsE < 1) throw ert_Error("%s:\ncols %i is below 1", kRelSig, colsE);
  const auto* reference = dynamic_cast<const egp_SpatialGraph*>(refGraphE.get());
  if (reference == nullptr) throw ert_Error("%s:\nno reference graph", kRelSig);
  const auto* landmarks = dynamic_cast<const egp_SpatialGraph*>(c1->refGraphE.get());
  if (landmarks == nullptr) throw ert_Error("%s:\nthe first cue has no landmark graph", kRelSig);

  // Work on a copy, as the warp moves nodes and the reference must stay unchanged for the next
  // comparison. The map is fitted before the nodes are transformed, and the patch nodes are picked
  // out only once they have moved.
  graphE = *reference;
  egp_rbfMap2D(graphE, *landmarks, rbfE, ets_RIGID_MIRROR, ege_RBF_THIN_PLATE_SPLINE);
  graphE.transformXY(rbfE, kEveryNode);
  const ege_Cluster2D nodes = graphE.clusterXY(vfr_nodeMask(patchBitE));
  const int32 n = nodes.size();
  const int32 rows = n / colsE;
  // The integer division drops a remainder, so 9 nodes in rows of 4 give 2 * 4 = 8 and are
  // refused.
  if (rows * colsE != n) throw ert_Error("%s:\ncols, rows mismatch", kRelSig);

  // Margin that keeps patch and search window inside the image. Patch 32 and search 96 give t =
  // 64, so in a 256 pixel wide cue x is held to 65..191 and the search starts at columns 1..127.
  const int64 t = (static_cast<int64>(patchWidthE) + searchWidthE) / 2;
  const int64 w = c1->widthE, h = c1->height();
  const int32 half = patchWidthE / 2, s = searchWidthE / 2;
  posE.resize(static_cast<size_t>(n));
  dispE.resize(static_cast<size_t>(n));
  for (int32 k = 0; k < n; ++k) {
    int64 x = truncated(nodes[k].xE), y = truncated(nodes[k].yE);
    // The lower bound is applied last and wins when the image is too small for both; cutting the
    // patch then throws.
    x = std::max(std::min(x, w - t - 1), t + 1);
    y = std::max(std::min(y, h - t - 1), t + 1);
    posE[k] = ets_Int2DVec(static_cast<int32>(x), static_cast<int32>(y));
  }
  uint32 patch[32];
  for (int32 k = 0; k < n; ++k) {
    const int32 px = posE[k].xE - half, py = posE[k].yE - half;
    // An empty search leaves the patch where it was cut.
    int32 bx = px, by = py;
    if (patchWidthE == 32) {
      c1->getPatch32(px, py, patch);
      c2->bestPos32(px - s, py - s, searchWidthE, searchWidthE, patch, bx, by);
    } else {
      c1->getPatch16(px, py, patch);
      c2->bestPos16(px - s, py - s, searchWidthE, searchWidthE, patch, bx, by);
    }
    dispE[k] = ets_Int2DVec(bx - px, by - py);
  }
  const float result = vfh_coherence(dispE, rows, colsE, maxDevE, labelsE);
  // Only completed comparisons count, and the counter stops at the int32 maximum instead of
  // overflowing.
  if (countE < 2147483647) ++countE;
  return result;
}

// The field order must match readData, because the binary form carries no labels to tell the
// fields apart.
esm_OutStream& vfh_BitImgRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "search width = ", searchWidthE);
  esm_writeAligned(outA, "max dev =      ", maxDevE);
  esm_writeAligned(outA, "ref graph =    ", refGraphE);
  esm_writeAligned(outA, "patch bit =    ", patchBitE);
  esm_writeAligned(outA, "cols =         ", colsE);
  return outA;
}

esm_InStream& vfh_BitImgRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Fields go into a copy that is assigned only after the graph check, so a throwing read leaves
  // this relator unchanged.
  vfh_BitImgRelator r(*this);
  esm_readField(inA, "patch width", r.patchWidthE);
  esm_readField(inA, "search width", r.searchWidthE);
  esm_readField(inA, "max dev", r.maxDevE);
  esm_readField(inA, "ref graph", r.refGraphE);
  esm_readField(inA, "patch bit", r.patchBitE);
  esm_readField(inA, "cols", r.colsE);
  checkGraphRef(inA, "vfh_BitImgRelator", r.refGraphE);
  *this = r;
  return inA;
}

vfh_BitImgRigid32Relator& vfh_BitImgRigid32Relator::operator=(
    const vfh_BitImgRigid32Relator& relatorA) {
  xbE = relatorA.xbE;
  ybE = relatorA.ybE;
  colsE = relatorA.colsE;
  rowsE = relatorA.rowsE;
  maxDevE = relatorA.maxDevE;
  symmetricE = relatorA.symmetricE;
  return *this;
}

uint32 vfh_BitImgRigid32Relator::disp(int32 colA, int32 rowA, const uint32* img1A,
                                      const uint32* img2A, int32 wA, int32& dxA,
                                      int32& dyA) const {
  // Raised to 1 because the search reads one word column to the left and 32 rows above the block.
  const int64 c = std::max(colA, 1), r = std::max(rowA, 1), w = wA;
  uint32 ref[32];
  for (int32 k = 0; k < 32; ++k) ref[k] = img1A[(32 * r + k) * w + c];
  // The 96 rows around the block as pairs of neighbouring word columns;
  // shifting a pair right one bit moves the 32-bit window one pixel on.
  const uint32* base = img2A + (32 * r - 32) * w;
  uint64 pairs[96];
  uint32 window[96];
  uint32 best = 0xFFFFFFFFu;
  for (int32 hx = -32; hx <= 32; ++hx) {
    // Two loads cover all 65 column shifts. The pair (c - 1, c) serves -32 to -1; by 0 its upper
    // word is used up, so (c, c + 1) takes over and reaches 32 after 32 single-bit moves. At hx =
    // 5 the low half holds pixels 32c + 5 to 32c + 36.
    if (hx == -32 || hx == 0) {
      const int64 left = hx == -32 ? c - 1 : c;
      for (int32 j = 0; j < 96; ++j) {
        pairs[j] = static_cast<uint64>(base[j * w + left]) |
                   (static_cast<uint64>(base[j * w + left + 1]) << 32);
      }
    }
    for (int32 j = 0; j < 96; ++j) window[j] = static_cast<uint32>(pairs[j]);
    for (int32 hy = -32; hy <= 32; ++hy) {
      const uint32 e = static_cast<uint32>(vfh_bitErrCount32SSE2(ref, window + 32 + hy));
      // Strict, so the earliest of equal shifts stays. An error is at most 1024, so the first
      // shift tried already sets dxA and dyA.
      if (e < best) {
        best = e;
        dxA = hx;
        dyA = hy;
      }
    }
    for (int32 j = 0; j < 96; ++j) pairs[j] >>= 1;
  }
  return best;
}

float vfh_BitImgRigid32Relator::sim(const vfh_BitImgCue& cue1A, const vfh_BitImgCue& cue2A) const {
  if (cue1A.imageE.size() != cue2A.imageE.size()) {
    throw ert_Error("%s: cues have different size", kRigidSig);
  }
  const int32 w = cue1A.words(), h = cue1A.height();
  // The last block's right neighbour, word column xb + cols, must exist too: with w = 8 and xb =
  // 2, cols may be at most 5. The sum is 64-bit so that huge stored values cannot wrap past the
  // test.
  if (xbE <= 0 || static_cast<int64>(xbE) + colsE + 1 > w) {
    throw ert_Error("%s: grid does not fit into image: xb = %i, cols = %i, width = %i", kRigidSig,
                    xbE, colsE, w);
  }
  // Leaves a band of 32 rows below the last block for downward shifts: h = 256 and yb = 2 allow 5
  // rows.
  if (ybE <= 0 || (static_cast<int64>(ybE) + rowsE) * 32 + 32 > h) {
    throw ert_Error("%s: grid does not fit into image: yb = %i, rows = %i, height = %i", kRigidSig,
                    ybE, rowsE, h);
  }
  // Must precede the resize, where a negative count would convert to a huge size.
  if (rowsE <= 0 || colsE <= 0) return 0.0f;
  dispE.resize(static_cast<size_t>(rowsE) * colsE);
  const auto* img1 = reinterpret_cast<const uint32*>(cue1A.imageE.pixels());
  const auto* img2 = reinterpret_cast<const uint32*>(cue2A.imageE.pixels());
  for (int32 r = 0; r < rowsE; ++r) {
    for (int32 c = 0; c < colsE; ++c) {
      ets_Int2DVec& d = dispE[static_cast<size_t>(r) * colsE + c];
      disp(xbE + c, ybE + r, img1, img2, w, d.xE, d.yE);
    }
  }
  return vfh_coherence(dispE, rowsE, colsE, maxDevE, labelsE);
}

float vfh_BitImgRigid32Relator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const vfh_BitImgCue* c1 = bitImg(cue1A);
  const vfh_BitImgCue* c2 = bitImg(cue2A);
  if (c1 == nullptr || c2 == nullptr) {
    throw ert_Error("%s: cues must be vfh_BitImgCue", kRigidCueSig);
  }
  // The arguments are vfh_BitImgCue references, which selects the one-direction overload rather
  // than this method again.
  const float a = sim(*c1, *c2);
  if (!symmetricE) return a;
  // The reverse search overwrites dispE, so only its displacements remain. Scores of 0.5 and 0.25
  // average to 0.375.
  const float b = sim(*c2, *c1);
  return (a + b) * 0.5f;
}

esm_OutStream& vfh_BitImgRigid32Relator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 101, true);
  esm_writeAligned(outA, "xb =    ", xbE);
  esm_writeAligned(outA, "yb =    ", ybE);
  esm_writeAligned(outA, "cols = ", colsE);
  esm_writeAligned(outA, "rows = ", rowsE);
  esm_writeAligned(outA, "max dev = ", maxDevE);
  esm_writeAligned(outA, "symmetric = ", symmetricE);
  return outA;
}

esm_InStream& vfh_BitImgRigid32Relator::readData(esm_InStream& inA) {
  const int32 v = ebs_version(inA, pid(), 101, true);
  // Starting from a copy keeps this relator intact if a read throws, and supplies symmetricE when
  // the stored version has none.
  vfh_BitImgRigid32Relator r(*this);
  esm_readField(inA, "xb", r.xbE);
  esm_readField(inA, "yb", r.ybE);
  esm_readField(inA, "cols", r.colsE);
  esm_readField(inA, "rows", r.rowsE);
  esm_readField(inA, "max dev", r.maxDevE);
  if (v > 100) esm_readField(inA, "symmetric", r.symmetricE);
  *this = r;
  return inA;
}
