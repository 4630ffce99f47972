/*
 * Evaluates way points by feeding a merge network a 2 x 2 block of tile network outputs. In the
 * precomputed mode initTiling must run first: it lays the outputs of a tile grid into a member
 * map, from which evaluate picks the block nearest to the way point. The 8-bit tracer can instead
 * compute its four tiles inside evaluate. Both ways end in readOut, which turns the merge output
 * into the way point's activity, stage and status. Since evaluate reads the stored map and not the
 * image in the precomputed mode, a new image needs a new initTiling.
 */
#include "Kernel/common/src/NeuralNet/TileMergeScanTracer.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/Functions.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/Alt.h"

// ---- shared

template <class Self, uint32 IdA>
esm_OutStream& vin_TileMergeScanBase<Self, IdA>::writeFields(esm_OutStream& outA, int32 versionA,
                                                             const bool* optimizedA) const {
  // The version is the number times 100: 100 is written as 1.00 and 101 as 1.01.
  ebs_version(outA, this->pid(), versionA, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "tile net =      ", tileNetE);
  esm_writeAligned(outA, "merge net =     ", mergeNetE);
  esm_writeAligned(outA, "vec map =       ", vecMapE);
  esm_writeAligned(outA, "ref graph ref = ", refGraphE);
  esm_writeAligned(outA, "specs ref =     ", specsE);
  esm_writeAligned(outA, "act index =     ", actIndexE);
  esm_writeAligned(outA, "rej thr =       ", rejThrE);
  if (optimizedA != nullptr) esm_writeAligned(outA, "optimized tiling = ", *optimizedA);
  return esm_endKeyedBlock(outA);
}

template <class Self, uint32 IdA>
esm_InStream& vin_TileMergeScanBase<Self, IdA>::readFields(esm_InStream& inA, int32 versionA,
                                                           int32 withOptimizedA,
                                                           bool* optimizedA) {
  const int32 version = ebs_version(inA, this->pid(), versionA, true);
  // Text input is offered the extra key whatever its version; binary input gets it only from
  // withOptimizedA on. The float tracer passes null and takes the shorter list below.
  if (optimizedA != nullptr && (inA.text() || version >= withOptimizedA)) {
    return esm_readKeyedBlock(
        inA, {esm_key("tile net", tileNetE), esm_key("merge net", mergeNetE),
              esm_key("vec map", vecMapE), esm_key("ref graph ref", refGraphE),
              esm_key("specs ref", specsE), esm_key("act index", actIndexE),
              esm_key("rej thr", rejThrE), esm_key("optimized tiling", *optimizedA)});
  }
  return esm_readKeyedBlock(
      inA, {esm_key("tile net", tileNetE), esm_key("merge net", mergeNetE),
            esm_key("vec map", vecMapE), esm_key("ref graph ref", refGraphE),
            esm_key("specs ref", specsE), esm_key("act index", actIndexE),
            esm_key("rej thr", rejThrE)});
}

// Copies the merge output to a float vector, applies the vector map, then lets the activity step
// and the stage rule act on the way point. An actIndexE of -1 skips the activity step but not the
// stage rule, and the result is the status these leave behind.
template <class Self, uint32 IdA>
template <class ImageT>
int32 vin_TileMergeScanBase<Self, IdA>::readOut(const ImageT& outA, vlf_WayPoint& wayPointA,
                                                const char* sigA) const {
  // The vector is borrowed from the way point's own stack and goes back when the scope ends, also
  // when the index check throws.
  vin_StackScratch<ets_FloatVec> scratch(wayPointA.stackE, ets_FLOAT_VEC_ID);
  ets_FloatVec& v = scratch.get();
  outA.copyToVec(v);
  vin_applyVecMap(vecMapE, v, sigA);
  if (actIndexE != -1) {
    // Checked before the way point changes.
    vin_checkOutputIndex("act index", actIndexE, v.size(), sigA);
    vin_activityStep(wayPointA, v[actIndexE], rejThrE);
  }
  vin_stageRule(wayPointA);
  return wayPointA.statusE;
}

namespace {

// A reference cast, so an object of another class throws std::bad_cast here rather than yielding a
// null pointer to test for.
const vin_Net& tileMergeFloatNet(const ebs_ObjectRef& refA) {
  return dynamic_cast<const vin_Net&>(refA.object(ebs_classId(vin_NET_ID)));
}

// A way point whose block cannot be read is rejected as it stands.
int32 rejectAsItStands(vlf_WayPoint& wayPointA) {
  // Only the status is set; activity and stage keep their values.
  wayPointA.statusE = -1;
  return -1;
}

}  // namespace

// ---- float tracer

vin_TileMergeScanTracer& vin_TileMergeScanTracer::operator=(
    const vin_TileMergeScanTracer& tracerA) {
  if (this != &tracerA) assignFields(tracerA);
  return *this;
}

// Cuts one float tile. A tile wholly inside the image is copied pixel by pixel; one that crosses
// or misses the border goes through the warp, which writes to the member workE, so one tracer
// cannot run this from two threads at once.
void vin_TileMergeScanTracer::createImage(const eim_ByteImage& srcA, int32 xA, int32 yA,
                                          const vin_ImageSize& sizeA, vin_Image& outA) {
  const int32 w = sizeA.wE, h = sizeA.hE;
  if (w < 0 || h < 0) {
    throw ert_Error("%s:\nnegative tile size (%i,%i)",
                    "void vin_TileMergeScanTracer::createImage( const eim_ByteImage& srcA, int32 "
                    "x, int32 y, const vin_ImageSize& sizeA, vin_Image& outA )",
                    w, h);
  }
  outA.size(w, h);
  float* to = outA.arrPtrE;
  float* const kind = nullptr;
  // The right and lower ends are formed in 64 bits, so a large xA or yA cannot wrap and pass as
  // inside.
  if (xA >= 0 && yA >= 0 && int64(xA) + w <= srcA.widthE && int64(yA) + h <= srcA.heightE) {
    for (int32 r = 0; r < h; ++r) {
      const uint8* from = srcA.arrPtrE + int64(yA + r) * srcA.widthE + xA;
      for (int32 c = 0; c < w; ++c) *to++ = vin_greyValue(from[c], kind);
    }
    return;
  }
  // The shift by (-xA, -yA) brings image pixel (xA, yA) to the tile's top-left: with xA = 17,
  // column 1 of the tile shows image column 18.
  const ets_Float2DMat identity(1.0f, 0.0f, 0.0f, 1.0f);
  eim_filterWarp(workE, srcA, ets_Float2DAlt(ets_Float2DVec(-float(xA), -float(yA)), identity), w,
                 h, 2.0f, true, false);
  // The loop runs over the warp's size while outA was sized to w x h, so the warp must not deliver
  // more pixels than that.
  for (int32 i = 0; i < workE.sizeE; ++i) to[i] = vin_greyValue(workE.arrPtrE[i], kind);
}

// Runs the tile network over tiles 0 .. xStepsA by 0 .. yStepsA, both ends included, starting at
// (x0A, y0A). The checks come before the map is touched, so a refused grid leaves an earlier
// tiling in place.
void vin_TileMergeScanTracer::initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A,
                                         int32 xStepA, int32 yStepA, int32 xStepsA,
                                         int32 yStepsA) {
  const std::string sig = initTilingSig();
  const vin_Net& tile = tileMergeFloatNet(tileNetE);
  const vin_Net& merge = tileMergeFloatNet(mergeNetE);
  const vin_ImageSize f = tile.fArea();
  vin_checkTiling(f, tile.rArea(), merge.fArea(), xStepA, yStepA, sig.c_str());
  // The float form of vin_runNet ignores its stack; this one merely satisfies the shared signature
  // of fill.
  ebs_ObjectStack unused;
  tilingE.fill(
      tile, ets_Int2DVec(x0A, y0A), f, x0A, y0A, xStepsA, yStepsA,
      [&](int32 xA, int32 yA, vin_Image& inA) { createImage(srcA, xA, yA, f, inA); }, tileInE,
      unused, sig.c_str());
}

// The image is left unnamed because the map already holds the tile outputs needed. Calling this
// before initTiling throws, whereas a position whose block leaves the map is an ordinary rejection
// with status -1.
int32 vin_TileMergeScanTracer::evaluate(const eim_ByteImage&, vlf_WayPoint& wayPointA) const {
  const std::string sig = evaluateSig();
  if (!tilingE.ready()) throw ert_Error("%s:\ntiling has not been initialized", sig.c_str());
  const vin_Net& merge = tileMergeFloatNet(mergeNetE);
  vin_Offset fOff;
  if (!tilingE.block(wayPointA.posE.xE, wayPointA.posE.yE, merge.fArea(), fOff)) {
    return rejectAsItStands(wayPointA);
  }
  vin_Image out(merge.rArea(), 0.0f);
  // The offset selects the 2 x 2 tile window inside the map, so nothing is copied out of it first.
  merge.fwdMap(fOff, vin_Offset(0, 0), tilingE.mapE, out);
  return readOut(out, wayPointA, sig.c_str());
}

esm_OutStream& vin_TileMergeScanTracer::writeData(esm_OutStream& outA) const {
  return writeFields(outA, 100, nullptr);
}

// Reads into a copy and assigns it at the end, so input that throws halfway leaves this tracer
// unchanged.
esm_InStream& vin_TileMergeScanTracer::readData(esm_InStream& inA) {
  vin_TileMergeScanTracer r(*this);
  r.readFields(inA, 100, 100, nullptr);
  operator=(r);
  return inA;
}

// ---- 8-bit tracer

vin_TileMergeScanInt8Tracer& vin_TileMergeScanInt8Tracer::operator=(
    const vin_TileMergeScanInt8Tracer& tracerA) {
  if (this == &tracerA) return *this;
  assignFields(tracerA);
  optimizedTilingE = tracerA.optimizedTilingE;
  // Must follow assignFields: tileNet() and mergeNet() look at the networks in use, not at the
  // references just assigned.
  update();
  return *this;
}

// Null when no network is in use, which the callers turn into their own "missing" errors.
const vin_Int8Net* vin_TileMergeScanInt8Tracer::tileNet() const {
  return dynamic_cast<const vin_Int8Net*>(tileInUseE.get());
}

const vin_Int8Net* vin_TileMergeScanInt8Tracer::mergeNet() const {
  return dynamic_cast<const vin_Int8Net*>(mergeInUseE.get());
}

void vin_TileMergeScanInt8Tracer::initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A,
                                             int32 xStepA, int32 yStepA, int32 xStepsA,
                                             int32 yStepsA) {
  // Without the flag this does nothing, not even check the networks; evaluate then reports a
  // missing one.
  if (!optimizedTilingE) return;
  const std::string sig = initTilingSig();
  const vin_Int8Net* tile = tileNet();
  if (tile == nullptr) throw ert_Error("%s: tile-net missing\n", sig.c_str());
  const vin_Int8Net* merge = mergeNet();
  if (merge == nullptr) throw ert_Error("%s: merge-net missing\n", sig.c_str());
  const vin_ImageSize f = tile->fArea();
  vin_checkTiling(f, tile->rArea(), merge->fArea(), xStepA, yStepA, sig.c_str());
  ebs_ObjectStack stack;
  vin_Int8Image tileIn;
  tilingE.fill(
      *tile, ets_Int2DVec(x0A, y0A), f, x0A, y0A, xStepsA, yStepsA,
      [&](int32 xA, int32 yA, vin_Int8Image& inA) { vin_int8TileCut(srcA, xA, yA, f, inA); },
      tileIn, stack, sig.c_str());
}

// With optimizedTilingE the merge network reads the precomputed map and imageA goes unused;
// without it the four tiles are cut from imageA and no initTiling is needed.
int32 vin_TileMergeScanInt8Tracer::evaluate(const eim_ByteImage& imageA,
                                            vlf_WayPoint& wayPointA) const {
  const std::string sig = evaluateSig();
  const float x = wayPointA.posE.xE, y = wayPointA.posE.yE;
  if (optimizedTilingE) {
    if (!tilingE.ready()) throw ert_Error("%s:\ntiling has not been initialized", sig.c_str());
    const vin_Int8Net* merge = mergeNet();
    if (merge == nullptr) throw ert_Error("%s: merge-net missing\n", sig.c_str());
    vin_Offset fOff;
    // Returns before the scratch image is taken, so a rejected way point has an untouched stack.
    if (!tilingE.block(x, y, merge->fArea(), fOff)) return rejectAsItStands(wayPointA);
    vin_StackScratch<vin_Int8Image> out(wayPointA.stackE, vin_INT8_IMAGE_ID);
    out.get().init(merge->rArea(), 0, 0);
    merge->fwdMap(fOff, vin_Offset(0, 0), tilingE.mapE, out.get(), wayPointA.stackE);
    return readOut(out.get(), wayPointA, sig.c_str());
  }
  const vin_Int8Net* tile = tileNet();
  if (tile == nullptr) throw ert_Error("%s: tile-net missing\n", sig.c_str());
  const vin_Int8Net* merge = mergeNet();
  if (merge == nullptr) throw ert_Error("%s: merge-net missing\n", sig.c_str());
  vin_StackScratch<vin_Int8Image> out(wayPointA.stackE, vin_INT8_IMAGE_ID);
  // Passing the tile network's own input size means the block is not rescaled. This call also
  // sizes the output image, which is why it has no init here as in the branch above.
  if (!vin_int8MergeOnDemand(*tile, *merge, imageA, x, y, tile->fArea(), out.get(),
                             wayPointA.stackE, sig.c_str())) {
    return rejectAsItStands(wayPointA);
  }
  return readOut(out.get(), wayPointA, sig.c_str());
}

esm_OutStream& vin_TileMergeScanInt8Tracer::writeData(esm_OutStream& outA) const {
  return writeFields(outA, 101, &optimizedTilingE);
}

esm_InStream& vin_TileMergeScanInt8Tracer::readData(esm_InStream& inA) {
  vin_TileMergeScanInt8Tracer r(*this);
  // r starts as a copy of this tracer, so binary data of 1.00, which lacks the flag, keeps the
  // value the tracer had before reading.
  r.readFields(inA, 101, 101, &r.optimizedTilingE);
  operator=(r);
  return inA;
}

// The member templates are defined in this source file, so both instantiations have to be made
// here for other files to link against them.
template class vin_TileMergeScanBase<vin_TileMergeScanTracer, vin_TILE_MERGE_SCAN_TRACER_ID>;
template class vin_TileMergeScanBase<vin_TileMergeScanInt8Tracer,
                                     vin_TILE_MERGE_SCAN_INT8_TRACER_ID>;
