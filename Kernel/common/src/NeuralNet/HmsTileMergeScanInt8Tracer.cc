/*
 * Refines a way point by running a tile network over image tiles, a merge network over a block of
 * their joined outputs, and a row read-out over the merge result. With optimized tiling,
 * initTiling() must first compute the tile outputs for a whole grid of an image; evaluate() then
 * only picks a block and runs the merge network. Without it, evaluate() runs both networks for
 * each way point and initTiling() does nothing. Both paths take their networks from the in-use
 * references that update() derives from the stored ones, and end in the same read-out.
 */
#include "Kernel/common/src/NeuralNet/HmsTileMergeScanInt8Tracer.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/LocalFeature/TiledDetector.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const char kHmsTileEvaluateSig[] =
    "int32 vin_HmsTileMergeScanInt8Tracer::evaluate( const eim_ByteImage& imageA, vlf_WayPoint& "
    "wayPointA ) const";
const char kHmsTileInitSig[] =
    "void vin_HmsTileMergeScanInt8Tracer::initTiling( const eim_ByteImage& srcA, int32 x0A, "
    "int32 y0A, int32 xStepA, int32 yStepA, int32 xStepsA, int32 yStepsA )";

}  // namespace

vin_HmsTileMergeScanInt8Tracer& vin_HmsTileMergeScanInt8Tracer::operator=(
    const vin_HmsTileMergeScanInt8Tracer& tracerA) {
  if (this == &tracerA) return *this;
  tileNetE = tracerA.tileNetE;
  mergeNetE = tracerA.mergeNetE;
  refGraphE = tracerA.refGraphE;
  specsE = tracerA.specsE;
  rejThrE = tracerA.rejThrE;
  optimizedTilingE = tracerA.optimizedTilingE;
  oneActE = tracerA.oneActE;
  zeroActE = tracerA.zeroActE;
  groundActE = tracerA.groundActE;
  wpaSclE = tracerA.wpaSclE;
  diagE = tracerA.diagE;
  offsE = tracerA.offsE;
  fAreaE = tracerA.fAreaE;
  // Without this the in-use references would still lead to the former networks. The tiling is not
  // refreshed here: its map was computed with the networks and f area of that time, so
  // initTiling() has to run again before evaluate() can follow the new ones.
  update();
  return *this;
}

void vin_HmsTileMergeScanInt8Tracer::getRefGraph(egp_SpatialGraph& graphA) const {
  // The cast selects the assignment of the ebs_Object base instead of the one for
  // egp_SpatialGraph; getSpecs() does the same for its class.
  static_cast<ebs_Object&>(graphA) = refGraphE.object(ebs_classId(egp_SPATIAL_GRAPH_ID));
}

void vin_HmsTileMergeScanInt8Tracer::getSpecs(vlf_Specs& specsA) const {
  static_cast<ebs_Object&>(specsA) = specsE.object(ebs_classId(vlf_SPECS_ID));
}

const vin_Int8Net* vin_HmsTileMergeScanInt8Tracer::tileNet() const {
  // Null both when no network is in use and when the object is not a vin_Int8Net, so the callers'
  // "missing" errors cover the two cases.
  return dynamic_cast<const vin_Int8Net*>(tileInUseE.get());
}

const vin_Int8Net* vin_HmsTileMergeScanInt8Tracer::mergeNet() const {
  return dynamic_cast<const vin_Int8Net*>(mergeInUseE.get());
}

vin_ImageSize vin_HmsTileMergeScanInt8Tracer::tileSize(const vin_Int8Net& tileA,
                                                      const char* sigA) const {
  const vin_ImageSize f = tileA.fArea();
  // Width 0 alone selects the network's own input size; the height is then ignored.
  if (fAreaE.wE == 0) return f;
  const vin_ImageSize t = fAreaE;
  // One factor rescales both directions.
  if ((t.wE != f.wE || t.hE != f.hE) &&
      (t.wE <= 0 || t.hE <= 0 || f.wE <= 0 || int64(t.hE) * f.wE != int64(t.wE) * f.hE)) {
    throw ert_Error("%s: f area ( %i, %i) has another aspect ratio than the tile net ( %i, %i)\n",
                    sigA, t.wE, t.hE, f.wE, f.hE);
  }
  return t;
}

void vin_HmsTileMergeScanInt8Tracer::initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A,
                                                int32 xStepA, int32 yStepA, int32 xStepsA,
                                                int32 yStepsA) {
  if (!optimizedTilingE) return;
  const char* sig = kHmsTileInitSig;
  const vin_Int8Net* tile = tileNet();
  if (tile == nullptr) throw ert_Error("%s: tile-net missing\n", sig);
  const vin_Int8Net* merge = mergeNet();
  if (merge == nullptr) throw ert_Error("%s: merge-net missing\n", sig);
  const vin_ImageSize f = tile->fArea();
  const vin_ImageSize t = tileSize(*tile, sig);
  // The steps are used for this check only; fill() below gets the origin, the tile size and the
  // step counts, but not the steps.
  vin_checkTiling(t, tile->rArea(), merge->fArea(), xStepA, yStepA, sig);
  ebs_ObjectStack stack;
  vin_Int8Image tileIn;
  // Tiles of the network's own size are cut straight from the source, so the grid origin and the
  // cutting origin are the same point.
  if (t.wE == f.wE && t.hE == f.hE) {
    tilingE.fill(
        *tile, ets_Int2DVec(x0A, y0A), t, x0A, y0A, xStepsA, yStepsA,
        [&](int32 xA, int32 yA, vin_Int8Image& inA) { vin_int8TileCut(srcA, xA, yA, f, inA); },
        tileIn, stack, sig);
    return;
  }
  // The grid cut from the image brought to the tile network's scale.
  const double factor = double(f.wE) / t.wE;
  const double x0 = std::nearbyint(x0A * factor), y0 = std::nearbyint(y0A * factor);
  // Tested while still double, since converting a value outside int32 is undefined. A factor above
  // 1 can get there: an origin of 200000000 times 8 is 1.6e9, beyond the limit of 2^30.
  if (!(std::fabs(x0) < (1 << 30) && std::fabs(y0) < (1 << 30))) {
    throw ert_Error("%s: tile grid origin ( %i, %i) out of range\n", sig, x0A, y0A);
  }
  eim_ByteImage scaled;
  // Takes the inverse of factor: 2 for the 64 to 32 example, where the image is to shrink by half.
  vlf_TiledDetector::scale(srcA, double(t.wE) / f.wE, scaled);
  // The grid origin and tile size stay in image pixels, the units in which evaluate() asks for
  // blocks, while the cutting origin and the f-sized cuts are in pixels of the scaled image.
  tilingE.fill(
      *tile, ets_Int2DVec(x0A, y0A), t, int32(x0), int32(y0), xStepsA, yStepsA,
      [&](int32 xA, int32 yA, vin_Int8Image& inA) { vin_int8TileCut(scaled, xA, yA, f, inA); },
      tileIn, stack, sig);
}

int32 vin_HmsTileMergeScanInt8Tracer::evaluate(const eim_ByteImage& imageA,
                                               vlf_WayPoint& wayPointA) const {
  const char* sig = kHmsTileEvaluateSig;
  const float x = wayPointA.posE.xE, y = wayPointA.posE.yE;
  ebs_ObjectStack& stack = wayPointA.stackE;
  // Scratch objects come from the way point's own stack, so this const method keeps no working
  // state in the tracer.
  vin_StackScratch<vin_Int8Image> out(stack, vin_INT8_IMAGE_ID);
  bool inside;
  if (optimizedTilingE) {
    if (!tilingE.ready()) throw ert_Error("%s:\ntiling has not been initialized", sig);
    const vin_Int8Net* merge = mergeNet();
    if (merge == nullptr) throw ert_Error("%s: merge-net missing\n", sig);
    vin_Offset fOff;
    // Finds the block of the tile map that belongs to (x, y), as large as the merge network's
    // input, and puts its corner into fOff. That corner is used only if the block was found.
    inside = tilingE.block(x, y, merge->fArea(), fOff);
    if (inside) {
      out.get().init(merge->rArea(), 0, 0);
      merge->fwdMap(fOff, vin_Offset(0, 0), tilingE.mapE, out.get(), stack);
    }
  } else {
    const vin_Int8Net* tile = tileNet();
    if (tile == nullptr) throw ert_Error("%s: tile-net missing\n", sig);
    const vin_Int8Net* merge = mergeNet();
    if (merge == nullptr) throw ert_Error("%s: merge-net missing\n", sig);
    // Needs no earlier initTiling(): the tiles are cut from imageA around this position, and
    // tileSize() repeats the aspect test on each call.
    inside = vin_int8MergeOnDemand(*tile, *merge, imageA, x, y, tileSize(*tile, sig), out.get(),
                                   stack, sig);
  }
  if (!inside) {
    // No block to read: rejected as it stands.
    wayPointA.statusE = -1;
    return -1;
  }
  vin_StackScratch<ets_FloatVec> rows(stack, ets_FLOAT_VEC_ID);
  vin_StackScratch<ets_FloatVec> values(stack, ets_FLOAT_VEC_ID);
  out.get().copyToVec(values.get());
  const int32 h = out.get().heightE;
  int32 rowsOf[6];
  // Maps each of the six pose values to its output row, with -1 for a row the merge network does
  // not have. An output of height 4 gives 0, 1, 2, 3, -1, -1, so pan and tilt get no row.
  for (int32 k = 0; k < 6; ++k) rowsOf[k] = k < h ? k : -1;
  const vin_RowReadOut set{zeroActE, groundActE, wpaSclE, rejThrE, &diagE, &offsE};
  return vin_rowReadOut(values.get(), out.get().widthE, h, set, rowsOf, false, rows.get(),
                        wayPointA, sig);
}

esm_OutStream& vin_HmsTileMergeScanInt8Tracer::writeData(esm_OutStream& outA) const {
  // Binary data is read back by position, so this order must match the list of reads in
  // readData(). A new field belongs at the end, with a higher version, as was done for the f area.
  ebs_version(outA, pid(), 101, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "tile net =         ", tileNetE);
  esm_writeAligned(outA, "merge net =        ", mergeNetE);
  esm_writeAligned(outA, "ref graph ref =    ", refGraphE);
  esm_writeAligned(outA, "specs ref =        ", specsE);
  esm_writeAligned(outA, "rej thr =          ", rejThrE);
  esm_writeAligned(outA, "optimized tiling = ", optimizedTilingE);
  esm_writeAligned(outA, "one act =          ", oneActE);
  esm_writeAligned(outA, "zero act =         ", zeroActE);
  esm_writeAligned(outA, "ground act =       ", groundActE);
  esm_writeAligned(outA, "wpa scl =          ", wpaSclE);
  esm_writeAligned(outA, "diag =             ", diagE);
  esm_writeAligned(outA, "offs =             ", offsE);
  esm_writeAligned(outA, "f area =           ", fAreaE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vin_HmsTileMergeScanInt8Tracer::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), 101, true);
  // Reading goes into a full copy, so an error thrown midway leaves this tracer unchanged, and
  // fields that are not read keep their present values.
  vin_HmsTileMergeScanInt8Tracer r(*this);
  if (inA.text()) {
    esm_readKeyedBlock(
        inA, {esm_key("tile net", r.tileNetE), esm_key("merge net", r.mergeNetE),
              esm_key("ref graph ref", r.refGraphE), esm_key("specs ref", r.specsE),
              esm_key("rej thr", r.rejThrE), esm_key("optimized tiling", r.optimizedTilingE),
              esm_key("one act", r.oneActE), esm_key("zero act", r.zeroActE),
              esm_key("ground act", r.groundActE), esm_key("wpa scl", r.wpaSclE),
              esm_key("diag", r.diagE), esm_key("offs", r.offsE), esm_key("f area", r.fAreaE)});
  } else {
    esm_readValue(inA, r.tileNetE);
    esm_readValue(inA, r.mergeNetE);
    esm_readValue(inA, r.refGraphE);
    esm_readValue(inA, r.specsE);
    esm_readValue(inA, r.rejThrE);
    esm_readValue(inA, r.optimizedTilingE);
    esm_readValue(inA, r.oneActE);
    esm_readValue(inA, r.zeroActE);
    esm_readValue(inA, r.groundActE);
    esm_readValue(inA, r.wpaSclE);
    esm_readValue(inA, r.diagE);
    esm_readValue(inA, r.offsE);
    // Reading this from version 1.00 data would consume bytes that follow the tracer; there the
    // copy keeps the f area it started with.
    if (version > 100) esm_readValue(inA, r.fAreaE);
  }
  // Goes through the assignment rather than setting members, because that also runs update() and
  // brings the networks just read into use.
  operator=(r);
  return inA;
}
