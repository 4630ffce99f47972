#ifndef KERNEL_COMMON_SRC_NEURALNET_TILEMERGE_H_
#define KERNEL_COMMON_SRC_NEURALNET_TILEMERGE_H_

// What the tile-merge tracers share: a tile network runs once per tile of
// a regular grid and its outputs are laid side by side into a tile map; a
// merge network reads the 2 x 2 block of tile outputs nearest to a way
// point. Or, without a map, the four tiles of one way point are computed
// on demand.
#include "Kernel/common/src/Basic/ObjectStack.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/NeuralNet/Image.h"
#include "Kernel/common/src/NeuralNet/Int8Image.h"
#include "Kernel/common/src/NeuralNet/Int8Net.h"
#include "Kernel/common/src/NeuralNet/Net.h"

// The sizeA section of srcA with its top-left at (xA, yA) as an 8-bit
// network input (p - 128 at exponent -7): the nearest edge pixel repeats
// outside the image; an image without pixels gives zeros.
void vin_int8TileCut(const eim_ByteImage& srcA, int32 xA, int32 yA, const vin_ImageSize& sizeA,
                     vin_Int8Image& outA);

// The checks of a grid: the steps must be the tile size in image pixels
// (tileA), and the merge network must read exactly 2 x 2 tile outputs
// (rTileA). The messages follow sigA with ": ".
void vin_checkTiling(const vin_ImageSize& tileA, const vin_ImageSize& rTileA,
                     const vin_ImageSize& fMergeA, int32 xStepA, int32 yStepA, const char* sigA);

inline void vin_runNet(const vin_Net& netA, const vin_Offset& fOffA, const vin_Offset& rOffA,
                       const vin_Image& inA, vin_Image& outA, ebs_ObjectStack&) {
  netA.fwdMap(fOffA, rOffA, inA, outA);
}
inline void vin_runNet(const vin_Int8Net& netA, const vin_Offset& fOffA, const vin_Offset& rOffA,
                       const vin_Int8Image& inA, vin_Int8Image& outA, ebs_ObjectStack& stackA) {
  netA.fwdMap(fOffA, rOffA, inA, outA, stackA);
}
inline void vin_zero(vin_Image& imageA, const vin_ImageSize& sizeA) { imageA.init(sizeA, 0.0f); }
inline void vin_zero(vin_Int8Image& imageA, const vin_ImageSize& sizeA) {
  imageA.init(sizeA, 0, 0);
}

// The tiling of one image: the grid's origin and tile size in image pixels
// and the map of the tile outputs (ImageT: vin_Image or vin_Int8Image).
template <class ImageT>
class vin_Tiling {
 public:
  ets_Int2DVec originE;
  vin_ImageSize tileSizeE;
  ImageT mapE;

  bool ready() const { return mapE.sizeE > 0; }

  // Tiles i = 0 .. xStepsA, j = 0 .. yStepsA, cut by cutA(x, y, tile) at
  // (cutX0A + i fTile.w, cutY0A + j fTile.h) of the tile network's input
  // size, each run into the map at (i rTile.w, j rTile.h). The origin and
  // tile size are set first. A grid whose map would not fit int32 sides
  // (or holds more than 2^28 values) is refused.
  template <class NetT, class CutT>
  void fill(const NetT& tileNetA, const ets_Int2DVec& originA, const vin_ImageSize& tileSizeA,
            int32 cutX0A, int32 cutY0A, int32 xStepsA, int32 yStepsA, CutT cutA,
            ImageT& tileInA, ebs_ObjectStack& stackA, const char* sigA) {
    const vin_ImageSize f = tileNetA.fArea();
    const vin_ImageSize r = tileNetA.rArea();
    const int64 w = (int64(xStepsA) + 1) * r.wE;
    const int64 h = (int64(yStepsA) + 1) * r.hE;
    if (xStepsA < 0 || yStepsA < 0 || w > 0x7fffffff || h > 0x7fffffff ||
        w * h > (int64(1) << 28)) {
      throw ert_Error("%s: tile grid ( %i, %i) out of range\n", sigA, xStepsA, yStepsA);
    }
    originE = originA;
    tileSizeE = tileSizeA;
    vin_zero(mapE, vin_ImageSize(int32(w), int32(h)));
    for (int32 j = 0; j <= yStepsA; ++j) {
      for (int32 i = 0; i <= xStepsA; ++i) {
        cutA(int32(cutX0A + int64(i) * f.wE), int32(cutY0A + int64(j) * f.hE), tileInA);
        vin_runNet(tileNetA, vin_Offset(0, 0), vin_Offset(i * r.wE, j * r.hE), tileInA, mapE,
                   stackA);
      }
    }
  }

  // The merge network's window for a way point at (xA, yA): the block of
  // tiles kx, kx + 1 and ky, ky + 1 whose common corner lies nearest
  // (halves to even). False, with nothing read, when that window leaves
  // the map or the position is no usable number.
  bool block(float xA, float yA, const vin_ImageSize& fMergeA, vin_Offset& fOffA) const {
    const int32 tw = tileSizeE.wE, th = tileSizeE.hE;
    if (tw <= 0 || th <= 0) return false;
    const float qx = (xA - float(originE.xE) - float(tw)) / float(tw);
    const float qy = (yA - float(originE.yE) - float(th)) / float(th);
    const float limit = 1 << 30;
    if (!(qx > -limit && qx < limit && qy > -limit && qy < limit)) return false;
    const int64 kx = static_cast<int64>(std::nearbyint(qx));
    const int64 ky = static_cast<int64>(std::nearbyint(qy));
    const int64 fx = kx * (fMergeA.wE / 2), fy = ky * (fMergeA.hE / 2);
    if (fx < 0 || fy < 0 || fx + fMergeA.wE > mapE.widthE || fy + fMergeA.hE > mapE.heightE) {
      return false;
    }
    fOffA = vin_Offset(int32(fx), int32(fy));
    return true;
  }
};

// The per-way-point form: the 2 x 2 tiles around (xA, yA), each tileA
// pixels of the image (tileA may differ from the tile network's input; the
// block is then rescaled to it), run into a merge input and through the
// merge network into outA (sized here). The tile and merge inputs come
// from stackA and go back on every exit. False, with nothing run, for a
// position that is no usable number.
bool vin_int8MergeOnDemand(const vin_Int8Net& tileNetA, const vin_Int8Net& mergeNetA,
                           const eim_ByteImage& srcA, float xA, float yA,
                           const vin_ImageSize& tileA, vin_Int8Image& outA,
                           ebs_ObjectStack& stackA, const char* sigA);

#endif  // KERNEL_COMMON_SRC_NEURALNET_TILEMERGE_H_
