/*
 * Cuts image sections into 8-bit network inputs and computes a merge network's output for one
 * position from the four tiles around it. The cut clamps its coordinates, so a tile may lie partly
 * or wholly outside the image. The on-demand path runs the tile network four times into the
 * quarters of one merge input, then runs the merge network once on the whole.
 */
#include "Kernel/common/src/NeuralNet/TileMerge.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/LocalFeature/TiledDetector.h"
#include "Kernel/common/src/NeuralNet/NetTracer.h"
#include "Kernel/common/src/Tensor/Rect.h"

void vin_int8TileCut(const eim_ByteImage& srcA, int32 xA, int32 yA, const vin_ImageSize& sizeA,
                     vin_Int8Image& outA) {
  outA.size(sizeA);
  outA.expE = -7;
  const int32 w = srcA.widthE, h = srcA.heightE;
  signed char* to = outA.arrPtrE;
  // Without pixels the upper clamp bounds below could be -1 and index before the array, so this
  // case has to return first.
  if (int64(w) * h == 0) {
    std::fill(to, to + outA.sizeE, static_cast<signed char>(0));
    return;
  }
  signed char* const kind = nullptr;
  for (int32 r = 0; r < sizeA.hE; ++r) {
    // The sum is taken in 64 bits so that a start near the int32 limit cannot wrap. With yA = -1,
    // rows 0 and 1 both read image row 0.
    const int64 y = std::min<int64>(std::max<int64>(int64(yA) + r, 0), h - 1);
    const uint8* row = srcA.arrPtrE + y * w;
    for (int32 c = 0; c < sizeA.wE; ++c) {
      const int64 x = std::min<int64>(std::max<int64>(int64(xA) + c, 0), w - 1);
      *to++ = vin_greyValue(row[x], kind);
    }
  }
}

void vin_checkTiling(const vin_ImageSize& tileA, const vin_ImageSize& rTileA,
                     const vin_ImageSize& fMergeA, int32 xStepA, int32 yStepA, const char* sigA) {
  if (xStepA != tileA.wE) {
    throw ert_Error("%s: x-tile mismatch( %i vs. %i)\n", sigA, tileA.wE, xStepA);
  }
  if (yStepA != tileA.hE) {
    throw ert_Error("%s: y-tile mismatch( %i vs. %i)\n", sigA, tileA.hE, yStepA);
  }
  if (int64(fMergeA.wE) != 2 * int64(rTileA.wE) || int64(fMergeA.hE) != 2 * int64(rTileA.hE)) {
    throw ert_Error("%s: tile-merge area mismatch\n", sigA);
  }
}

namespace {

// Positions past int32 all replicate the same edge.
int32 saturated(int64 vA) {
  return static_cast<int32>(std::min<int64>(std::max<int64>(vA, -0x7fffffff), 0x7fffffff));
}

}  // namespace

bool vin_int8MergeOnDemand(const vin_Int8Net& tileNetA, const vin_Int8Net& mergeNetA,
                           const eim_ByteImage& srcA, float xA, float yA,
                           const vin_ImageSize& tileA, vin_Int8Image& outA,
                           ebs_ObjectStack& stackA, const char* sigA) {
  const vin_ImageSize fT = tileNetA.fArea(), rT = tileNetA.rArea();
  const vin_ImageSize fM = mergeNetA.fArea(), rM = mergeNetA.rArea();
  if (int64(rT.wE) * 2 != fM.wE || int64(rT.hE) * 2 != fM.hE) {
    throw ert_Error("%s: tile-merge area mismatch\n", sigA);
  }
  const bool scaled = tileA.wE != fT.wE || tileA.hE != fT.hE;
  // The limit holds for a rescaled tile only; the block copied below has four times this area, so
  // at most 2^28 pixels.
  if (scaled && !(tileA.wE > 0 && tileA.hE > 0 && int64(tileA.wE) * tileA.hE <= (1 << 26))) {
    throw ert_Error("%s: tile size ( %i, %i) out of range\n", sigA, tileA.wE, tileA.hE);
  }
  const float limit = 1 << 30;
  // Written as a negated range test because NaN fails every comparison and so ends up here too.
  if (!(xA > -limit && xA < limit && yA > -limit && yA < limit)) return false;
  // The four tiles meet at the rounded position, so the block starts one tile before it: 100.5
  // rounds to the even 100, and a tile of 16 gives 84.
  const int32 bx = static_cast<int32>(std::nearbyint(xA)) - tileA.wE;
  const int32 by = static_cast<int32>(std::nearbyint(yA)) - tileA.hE;

  vin_StackScratch<vin_Int8Image> tileIn(stackA, vin_INT8_IMAGE_ID);
  vin_StackScratch<vin_Int8Image> mergeIn(stackA, vin_INT8_IMAGE_ID);
  mergeIn.get().init(fM, 0, 0);
  outA.init(rM, 0, 0);
  const eim_ByteImage* source = &srcA;
  int32 x0 = bx, y0 = by;
  eim_ByteImage block, rescaled;
  if (scaled) {
    // The block of 2 x 2 tiles brought to 2 x 2 network inputs.
    block.copy(srcA, ets_IntRect(bx, by, bx + 2 * tileA.wE, by + 2 * tileA.hE));
    vlf_TiledDetector::scale(block, double(tileA.wE) / fT.wE, rescaled);
    source = &rescaled;
    x0 = y0 = 0;
  }
  // k = 0 .. 3 visits (0, 0), (1, 0), (0, 1), (1, 1), filling the merge input row by row.
  for (int32 k = 0; k < 4; ++k) {
    const int32 i = k % 2, j = k / 2;
    vin_int8TileCut(*source, saturated(x0 + int64(i) * fT.wE), saturated(y0 + int64(j) * fT.hE),
                    fT, tileIn.get());
    tileNetA.fwdMap(vin_Offset(0, 0), vin_Offset(i * rT.wE, j * rT.hE), tileIn.get(),
                    mergeIn.get(), stackA);
  }
  mergeNetA.fwdMap(mergeIn.get(), outA, stackA);
  return true;
}
