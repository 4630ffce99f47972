/*
 * Searches a colour image for objects with a window that slides over positions and scales, then
 * merges overlapping hits into one result per cluster. process() derives its working values
 * through init(), halves the source as the scale grows, cuts each scale into tiles and lets
 * scanTile() run the cascades. Those receive the detector itself as their sink, and feed() turns
 * an opinion into a window in image coordinates. The const methods write shared working state such
 * as the tile origin, the collected windows and the best window, so one object serves one search
 * at a time. Setters, assignment and reading clear a flag that makes the next search derive its
 * values again.
 */
#include "Kernel/common/src/ColorDetector/PrecisionDetector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/ColorDetector/AngleMap.h"
#include "Kernel/common/src/ColorDetector/Functions.h"
#include "Kernel/common/src/ColorDetector/Patch.h"
#include "Kernel/common/src/ColorDetector/Specs.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kProcess[] =
    "int32 vcf_PrecisionDetector::process( const eim_Image& imageA, const "
    "ets_IntRect& regionA, vde_DetInfoArr& infoArrA ) const";
const char kInit[] = "void vcf_PrecisionDetector::init() const";

// All 32 bits are set, so the graph operations in createGraph() are asked to act on the whole node
// selection.
const ebs_BitField kAllNodes(0xFFFFFFFFu);

// The tiles are counted in int32; a value beyond it (or NaN) is no count.
int32 clampedInt(double valueA) {
  // The negated comparison also catches NaN, for which every ordering test is false; NaN becomes
  // 0. The range must be tested before the cast, because converting a double outside int32 is
  // undefined in C++. A value of 3e9 returns INT32_MAX.
  if (!(valueA > -2147483648.0)) return std::isnan(valueA) ? 0 : INT32_MIN;
  if (valueA >= 2147483647.0) return INT32_MAX;
  return static_cast<int32>(valueA);
}

// A difference of angles brought back into [-180, 180].
float wrapAngle(float angleA) {
  // One turn is added or removed at most, which is enough for the difference of two angles that
  // each lie in [-180, 180]: 179 - (-179) = 358 becomes -2.
  if (angleA > 180) return angleA - 360;
  if (angleA < -180) return angleA + 360;
  return angleA;
}

int32 roundedInt(double valueA) { return clampedInt(std::rint(valueA)); }

// The labels of the stored form, each padded to 30 columns in text.
std::string padded(const char* nameA) {
  std::string label = std::string(nameA) + " =";
  // resize() cuts as well as pads: a name of more than 28 characters would lose part of its " =".
  label.resize(30, ' ');
  return label;
}

template <class T>
void writeModelField(esm_OutStream& outA, const char* nameA, const T& valueA) {
  esm_writeAligned(outA, padded(nameA).c_str(), valueA);
}

}  // namespace

// Takes over the model and its settings but none of the derived values; clearing initialisedE
// makes the next init() compute them afresh. The blind regions of the target stay as they are, so
// reading a model, which ends in this assignment, does not drop them. A new stored field has to be
// added here too, or readData() would lose it.
vcf_PrecisionDetector& vcf_PrecisionDetector::operator=(
    const vcf_PrecisionDetector& detectorA) {
  if (this == &detectorA) return *this;
  patchSizeE = detectorA.patchSizeE;
  minDistanceE = detectorA.minDistanceE;
  maxDistanceE = detectorA.maxDistanceE;
  minRollE = detectorA.minRollE;
  maxRollE = detectorA.maxRollE;
  internalSensitivityE = detectorA.internalSensitivityE;
  externalSensitivityE = detectorA.externalSensitivityE;
  minVarianceE = detectorA.minVarianceE;
  scaleStepE = detectorA.scaleStepE;
  borderWidthE = detectorA.borderWidthE;
  borderHeightE = detectorA.borderHeightE;
  splitSizeE = detectorA.splitSizeE;
  downscaleExpE = detectorA.downscaleExpE;
  borderSofteningE = detectorA.borderSofteningE;
  overlapThrE = detectorA.overlapThrE;
  outlierRollDevE = detectorA.outlierRollDevE;
  outlierLogScaleDevE = detectorA.outlierLogScaleDevE;
  outlierCenterDevE = detectorA.outlierCenterDevE;
  refGraphE = detectorA.refGraphE;
  refDistanceE = detectorA.refDistanceE;
  preChannelsE = detectorA.preChannelsE;
  mainChannelsE = detectorA.mainChannelsE;
  panMapE = detectorA.panMapE;
  tiltMapE = detectorA.tiltMapE;
  maxObjectsE = detectorA.maxObjectsE;
  detectionsPerObjectE = detectorA.detectionsPerObjectE;
  initialisedE = false;
  return *this;
}

const egp_SpatialGraph& vcf_PrecisionDetector::refGraph() const {
  const ebs_Object* graph = refGraphE.get();
  if (graph == nullptr) {
    throw ert_Error(
        "%s:\nthe detector has no reference graph",
        "const egp_SpatialGraph& vcf_PrecisionDetector::refGraph() const");
  }
  // The static_cast checks nothing and relies on the stored object being a graph; readData()
  // verifies this before it accepts a model.
  return static_cast<const egp_SpatialGraph&>(*graph);
}

// Changes of up to 0.1 against the stored limits are ignored, which spares a new init(). With 500
// stored, 500.05 leaves the old value in place.
bool vcf_PrecisionDetector::setRange(float minA, float maxA) {
  if (std::fabs(minA - minDistanceE) > 0.1f ||
      std::fabs(maxA - maxDistanceE) > 0.1f) {
    minDistanceE = minA;
    maxDistanceE = maxA;
    initialisedE = false;
  }
  return true;
}

// Takes a start and a width but stores both ends: start -30 with range 60 is kept as -30 to 30.
// The width is therefore compared with the difference of the stored ends.
bool vcf_PrecisionDetector::setRollRange(float startA, float rangeA) const {
  if (std::fabs(minRollE - startA) > 0.1f ||
      std::fabs(maxRollE - minRollE - rangeA) > 0.1f) {
    minRollE = startA;
    maxRollE = startA + rangeA;
    initialisedE = false;
  }
  return true;
}

// The value is rounded before it is compared, so going from 2 to 2.4 changes nothing. NaN counts
// as 0 through clampedInt().
bool vcf_PrecisionDetector::setSensitivity(float valueA) const {
  const int32 value = roundedInt(valueA);
  if (value != externalSensitivityE) {
    externalSensitivityE = value;
    initialisedE = false;
  }
  return true;
}

// A negative or NaN value leaves process() without any limit on windows or results.
bool vcf_PrecisionDetector::setMaxObjects(float valueA) const {
  if (valueA != maxObjectsE || std::isnan(valueA) || std::isnan(maxObjectsE)) {
    maxObjectsE = valueA;
    initialisedE = false;
  }
  return true;
}

// Rectangles are in pixels of the input image at full resolution and may overlap or repeat, since
// a position is skipped as soon as one of them covers it. init() does not use them, so
// initialisedE can stay as it is.
bool vcf_PrecisionDetector::addBlindRegion(const ets_IntRect& rectA) const {
  blindRegionsE.push_back(rectA);
  return true;
}

bool vcf_PrecisionDetector::clearBlindRegions() const {
  blindRegionsE.clear();
  return true;
}

// Derives scales, cluster size and roll range from the settings and prepares both channel sets. It
// returns at once while the flag is set, so each change to a setting used here must clear
// initialisedE.
void vcf_PrecisionDetector::init() const {
  if (initialisedE) return;
  // A scale says how many image pixels one patch pixel spans, and it is the distance relative to
  // the reference distance: 250 to 1000 with a reference of 500 gives 0.5 to 2. If the limits are
  // reversed, the minimum drops to the maximum, and process() then finds no scale to scan. Neither
  // limit goes below 0.2.
  float minScale = minDistanceE / refDistanceE;
  float maxScale = maxDistanceE / refDistanceE;
  minScale = std::min(minScale, maxScale);
  minScaleE = std::max(minScale, 0.2f);
  maxScaleE = std::max(maxScale, 0.2f);

  // int64: a stored sensitivity may be anything an int32 holds.
  const int64 sensitivity =
      int64(internalSensitivityE) + int64(externalSensitivityE);
  // The summed sensitivity acts on two sides of zero. At -3 a cluster needs 1 + 3 = 4 windows and
  // clip is 0; at +2 one window is enough and clip is 2. The cluster size never falls below 1.
  minClusterSizeE =
      1 - sensitivity > 0 ? static_cast<int32>(std::min<int64>(
                                1 - sensitivity, INT32_MAX))
                          : 1;
  const int32 clip =
      static_cast<int32>(std::min<int64>(std::max<int64>(sensitivity, 0),
                                         INT32_MAX));

  rollStartE = minRollE;
  rollSpanE = maxRollE - minRollE;
  // A reversed roll range shrinks to the single angle minRollE.
  if (rollSpanE < 0) rollSpanE = 0;

  const int32 w = patchWidth(), h = patchHeight();
  preChannelsE.init(rollStartE, rollSpanE, w, h);
  mainChannelsE.init(rollStartE, rollSpanE, w, h);
  mainChannelsE.clippedStages(clip);
  // The patch size is only compared when the set holds features, so a detector without pre
  // channels passes.
  if (preChannelsE.featureList().size() > 0 &&
      (preChannelsE.patchWidth() != w || preChannelsE.patchHeight() != h)) {
    throw ert_Error("%s:\npatch size mismatch", kInit);
  }
  if (mainChannelsE.featureList().size() > 0 &&
      (mainChannelsE.patchWidth() != w || mainChannelsE.patchHeight() != h)) {
    throw ert_Error("%s:\npatch size mismatch", kInit);
  }
  // A cascade turned by a quarter turn reads a patch of swapped sides: the
  // scan would let a non-square one read beyond the tile.
  for (const vcf_ChannelArr* channels : {&preChannelsE, &mainChannelsE}) {
    for (int32 i = 0; i < channels->activeCount(); ++i) {
      const vcf_Feature& f = channels->active(i);
      if (f.patchWidth() != w || f.patchHeight() != h) {
        throw ert_Error(
            "%s:\npatch size mismatch: a cascade turned for the roll range "
            "reads %i x %i pixels, the patch is %i x %i",
            kInit, f.patchWidth(), f.patchHeight(), w, h);
      }
    }
  }
  // Set last, so that a mismatch thrown above leaves the flag clear and the next call checks
  // again.
  initialisedE = true;
}

// Receives the verdict on one window. Status -1 marks a rejected window: it is never collected but
// may still become bestE, which process() reports when no cluster survives. Rejected windows that
// do not beat the best so far leave early, before a vde_DetInfo is built.
void vcf_PrecisionDetector::feed(const vcf_Patch& patchA,
                                 const vcf_Opinion& opinionA,
                                 const vcf_Specs& specsA, int32 indexA) const {
  if (opinionA.statusE == -1 && opinionA.confidenceE <= bestE.actE) return;
  const float s = tileOriginE.zE;
  // Tile coordinates become image coordinates by scale and origin: x = 10 in a tile with scale 2
  // and origin 100 lies at 120. The scale travels as the third component, and the last argument
  // counts this window as one hit.
  const vde_DetInfo d(
      ets_Float3DVec(patchA.xE * s + tileOriginE.xE,
                     patchA.yE * s + tileOriginE.yE, s),
      opinionA.confidenceE, specsA.tiltE, specsA.panE, specsA.rollE, indexA,
      1);
  if (opinionA.statusE != -1) collectedE.add(d);
  if (opinionA.confidenceE > bestE.actE) bestE = d;
}

// Returns tile (xA, yA) of an even division of rectA, enlarged at its inner edges so that
// neighbouring tiles overlap.
ets_IntRect vcf_PrecisionDetector::workRegion(const ets_IntRect& rectA,
                                              int32 xA, int32 yA,
                                              int32 columnsA,
                                              int32 rowsA) const {
  auto span = [](int32 minA, int32 lengthA, int32 iA, int32 nA, int32* x0A,
                 int32* x1A) {
    // The remainder goes to the first tiles, one pixel each, so the parts join without gaps: a
    // length of 10 in 3 parts gives [0, 4), [4, 7) and [7, 10).
    const int32 q = lengthA / nA;
    const int32 e = lengthA % nA;
    *x0A = minA + iA * q + std::min(iA, e);
    *x1A = *x0A + q + (iA < e ? 1 : 0);
  };
  int32 x0, x1, y0, y1;
  span(rectA.vecMinE.xE, rectA.vecMaxE.xE - rectA.vecMinE.xE, xA, columnsA,
       &x0, &x1);
  span(rectA.vecMinE.yE, rectA.vecMaxE.yE - rectA.vecMinE.yE, yA, rowsA, &y0,
       &y1);
  // Each inner edge moves out by half a scaled patch, so the overlap at a seam is as wide as one
  // window. With a 20 pixel patch at scale 1.5 each side gains 15, and a window of 30 across the
  // seam fits into one of the two tiles. Outer edges stay put, as process() has already applied
  // the border there.
  const int32 mx = roundedInt(std::ceil(patchWidth() * scaleE * 0.5));
  const int32 my = roundedInt(std::ceil(patchHeight() * scaleE * 0.5));
  if (xA > 0) x0 -= mx;
  if (xA < columnsA - 1) x1 += mx;
  if (yA > 0) y0 -= my;
  if (yA < rowsA - 1) y1 += my;
  return ets_IntRect(x0, y0, x1, y1);
}

// Halves a rectangle of the image by averaging blocks of 2 x 2 pixels in luminance and chroma.
// Luminance and chroma share one index, so both planes must have the same size and rows without
// padding. An odd last column or row is dropped: a width of 7 gives 3.
void vcf_PrecisionDetector::downscale(const eim_SegmLCByteImage& imageA,
                                      const ets_IntRect& rectA,
                                      eim_SegmLCByteImage& resultA) {
  const int32 w2 = (rectA.vecMaxE.xE - rectA.vecMinE.xE) >> 1;
  const int32 h2 = (rectA.vecMaxE.yE - rectA.vecMinE.yE) >> 1;
  const int32 x0 = rectA.vecMinE.xE, y0 = rectA.vecMinE.yE;
  const int32 width = imageA.width(), height = imageA.height();
  if (w2 < 0 || h2 < 0 || x0 < 0 || y0 < 0 || x0 + 2 * w2 > width ||
      y0 + 2 * h2 > height) {
    throw ert_RangeError(
        "%s:\nrectA (%i, %i, %i, %i) does not lie in the %i x %i image",
        "static void vcf_PrecisionDetector::downscale( const "
        "eim_SegmLCByteImage& imageA, const ets_IntRect& rectA, "
        "eim_SegmLCByteImage& resultA )",
        x0, y0, rectA.vecMaxE.xE, rectA.vecMaxE.yE, width, height);
  }
  // The source's stride and planes are taken before the resize; with
  // shrinking off the result keeps its storage, and every result byte lies
  // at or before the source bytes still to be read, so the two may be one
  // image.
  const int64 stride = width;
  const unsigned char* y = imageA.yImagePtrE->pixels();
  const ebs_UVByte* uv = imageA.uvImagePtrE->pixels();
  resultA.shrink(false);
  resultA.size(w2, h2, 0);
  unsigned char* ry = resultA.yImagePtrE->pixels();
  ebs_UVByte* ruv = resultA.uvImagePtrE->pixels();
  for (int32 j = 0; j < h2; ++j) {
    const int64 row = (int64(y0) + 2 * j) * stride + x0;
    for (int32 i = 0; i < w2; ++i) {
      const int64 a = row + 2 * i, b = a + 1, c = a + stride, d = c + 1;
      const int64 out = int64(j) * w2 + i;
      // Adding 2 before the shift rounds to nearest instead of down: 10, 11, 11 and 11 sum to 43,
      // and 45 >> 2 gives 11.
      ry[out] = static_cast<unsigned char>((y[a] + y[b] + y[c] + y[d] + 2) >> 2);
      const int32 u = (uv[a].uE + uv[b].uE + uv[c].uE + uv[d].uE + 2) >> 2;
      const int32 v = (uv[a].vE + uv[b].vE + uv[c].vE + uv[d].vE + 2) >> 2;
      ruv[out] = ebs_UVByte(static_cast<uint8>(u), static_cast<uint8>(v));
    }
  }
}

// Merges one cluster, given as sizeA entries of indexArrA from offsetA on. The strongest window
// serves as reference, windows too far from it in roll, scale or centre are left out, and the rest
// are averaged with their activity as weight. The result's activity is the sum, not the mean, of
// those used.
vde_DetInfo vcf_PrecisionDetector::weightedAverage(
    const vde_DetInfoArr& infoArrA, const ebs_IntArr& indexArrA, int32 offsetA,
    int32 sizeA) const {
  const char* const signature =
      "vde_DetInfo vcf_PrecisionDetector::weightedAverage( const "
      "vde_DetInfoArr& infoArrA, const ebs_IntArr& indexArrA, int32 offsetA, "
      "int32 sizeA ) const";
  // The sum is formed in int64, so a large offset cannot wrap around and pass the test. All
  // indices are checked before the first window is read.
  if (offsetA < 0 || sizeA < 1 ||
      int64(offsetA) + sizeA > int64(indexArrA.size())) {
    throw ert_Error("%s:\noffset + size out of range", signature);
  }
  const int32 count = infoArrA.size();
  for (int32 i = offsetA; i < offsetA + sizeA; ++i) {
    if (indexArrA[i] < 0 || indexArrA[i] >= count) {
      throw ert_RangeError("%s:\nindex %i is outside the %i windows",
                           signature, indexArrA[i], count);
    }
  }
  const int32 w = patchWidth(), h = patchHeight();
  const vde_DetInfo* strongest = &infoArrA[indexArrA[offsetA]];
  for (int32 i = offsetA + 1; i < offsetA + sizeA; ++i) {
    const vde_DetInfo& d = infoArrA[indexArrA[i]];
    if (d.actE > strongest->actE) strongest = &d;
  }
  const ets_Float2DVec c0 = vcf_center(*strongest, w, h);
  const float r0 = strongest->rollE;
  const float l0 = std::log(strongest->ulsE.zE);

  float sumA = 0, sumTilt = 0, sumPan = 0, sumRoll = 0, sumLog = 0;
  ets_Float2DVec sumCenter(0, 0);
  int32 hits = 0;
  // Windows per feature index; the most frequent, the smallest on ties.
  std::map<int32, int32> histogram;
  for (int32 i = offsetA; i < offsetA + sizeA; ++i) {
    const vde_DetInfo& d = infoArrA[indexArrA[i]];
    // Rolls are averaged as differences from the strongest, because plain angles fail at the wrap:
    // for 179 and -179 with equal weights the differences are 0 and 2, giving 180, where a direct
    // mean would give 0.
    const float delta = wrapAngle(d.rollE - r0);
    const float l = std::log(d.ulsE.zE);
    const ets_Float2DVec c = vcf_center(d, w, h);
    // Scale is compared by logarithm, so half and double size count as equally far away. The
    // centre limit is a fraction of this window's own scaled width, which lets larger windows
    // deviate by more pixels.
    if (std::fabs(delta) > outlierRollDevE ||
        std::fabs(l - l0) > outlierLogScaleDevE ||
        (c - c0).norm() > outlierCenterDevE * w * d.ulsE.zE) {
      continue;
    }
    const float a = d.actE;
    sumA += a;
    sumCenter += c * a;
    sumTilt += a * d.tiltE;
    sumPan += a * d.panE;
    sumRoll += a * delta;
    sumLog += a * l;
    hits += d.hitE;
    if (d.gdxE >= 0) ++histogram[d.gdxE];
  }
  // Without positive total activity k is 0, and the result falls back to the roll of the
  // strongest, scale 1 and a centre at the origin.
  const float k = sumA > 0 ? 1.0f / sumA : 0.0f;
  const float roll = wrapAngle(r0 + k * sumRoll);
  // Averaging logarithms yields the geometric mean: scales 1 and 4 with equal weights give 2.
  const float s = std::exp(k * sumLog);
  const ets_Float2DVec centre = sumCenter * k;
  int32 gdx = 0, most = 0;
  for (const auto& bin : histogram) {
    // The map runs through its keys in ascending order, so the strict comparison is what keeps the
    // smallest index on a tie. If no window has an index of 0 or more, gdx stays 0.
    if (bin.second > most) {
      most = bin.second;
      gdx = bin.first;
    }
  }
  // Centres were averaged, while a window is stored by its upper left corner: centre 50 with a
  // patch width of 20 at scale 2 gives 30.
  return vde_DetInfo(ets_Float3DVec(centre.xE - w * 0.5f * s,
                                    centre.yE - h * 0.5f * s, s),
                     sumA, k * sumTilt, k * sumPan, roll, gdx, hits);
}

// Converts the blind regions that meet this tile into ranges of window origins in tile
// coordinates. It reads tileOriginE, so the tile image must have been created first.
void vcf_PrecisionDetector::createBlindRegionArr(
    const ets_IntRect& tileA) const {
  tileBlindE.clear();
  const float inv = tileOriginE.zE > 0 ? 1.0f / tileOriginE.zE : 0.0f;
  const float ox = tileOriginE.xE, oy = tileOriginE.yE;
  const int32 w = patchWidth(), h = patchHeight();
  for (const ets_IntRect& r : blindRegionsE) {
    const ets_IntRect overlap = r.intersection(tileA);
    if (int64(overlap.vecMaxE.xE) - overlap.vecMinE.xE <= 0 ||
        int64(overlap.vecMaxE.yE) - overlap.vecMinE.yE <= 0) {
      continue;
    }
    // The minimum moves back by one patch because a window starting before the region can still
    // reach into it. With region x from 100 to 140, origin 60, scale 2 and patch width 20, the
    // origins 0 to 39 are blind.
    tileBlindE.push_back(
        ets_IntRect(roundedInt((r.vecMinE.xE - ox) * inv - w),
                    roundedInt((r.vecMinE.yE - oy) * inv - h),
                    roundedInt((r.vecMaxE.xE - ox) * inv),
                    roundedInt((r.vecMaxE.yE - oy) * inv)));
  }
}

bool vcf_PrecisionDetector::createBlindRow(int32 yA) const {
  bool any = false;
  for (const ets_IntRect& r : tileBlindE) {
    if (r.vecMinE.yE <= yA && yA < r.vecMaxE.yE) {
      // The intervals are cleared only when a region covers this row; otherwise those of an
      // earlier row remain. blindPosition() may therefore be asked only after this method returned
      // true for the current row.
      if (!any) rowIntervalsE.clear();
      any = true;
      rowIntervalsE.push_back(r.vecMinE.xE);
      rowIntervalsE.push_back(r.vecMaxE.xE);
    }
  }
  return any;
}

bool vcf_PrecisionDetector::blindPosition(int32 xA) const {
  // The list holds pairs of start and end, the end being exclusive.
  for (size_t i = 0; i + 1 < rowIntervalsE.size(); i += 2) {
    if (rowIntervalsE[i] <= xA && xA < rowIntervalsE[i + 1]) return true;
  }
  return false;
}

int32 vcf_PrecisionDetector::positions() const {
  const int64 dx = int64(tileWidthE) - patchWidth();
  const int64 dy = int64(tileHeightE) - patchHeight();
  // Returns 0 if the patch is larger than the tile, and the product below is also 0 if one side is
  // equal; process() then skips the tile.
  if (dx < 0 || dy < 0) return 0;
  return static_cast<int32>(std::min<int64>(dx * dy, INT32_MAX));
}

// Walks the current tile on a grid of strideA. With active pre channels each grid point is first
// screened, and only the survivors have their neighbourhood examined by the main channels. linE,
// sqrE and the tile size must belong to the same tile. strideA must be at least 1, or the loops
// would not advance.
void vcf_PrecisionDetector::scanTile(int32 strideA, int32 halfA) const {
  const int32 w = patchWidth(), h = patchHeight();
  const int32 intWidth = linE.width();
  const uint32* lin = reinterpret_cast<const uint32*>(linE.pixels());
  const uint32* sqr = reinterpret_cast<const uint32*>(sqrE.pixels());
  vcf_Patch patch;
  patch.widthE = w;
  patch.heightE = h;
  patch.imgWidthE = tileWidthE;
  patch.imgHeightE = tileHeightE;
  patch.intWidthE = intWidth;
  vcf_Patch neighbour = patch;
  auto place = [&](vcf_Patch& patchA, int64 xA, int64 yA) {
    patchA.xE = static_cast<int32>(xA);
    patchA.yE = static_cast<int32>(yA);
    // The integral images interleave four 32-bit values per position, hence the factor 4 on x;
    // intWidth already counts single values per row.
    const int64 offset = yA * intWidth + 4 * xA;
    patchA.linE = lin + offset;
    patchA.sqrE = sqr + offset;
  };
  const bool proposals = preChannelsE.activeCount() > 0;
  // Grid points keep halfA away from all edges, so that the neighbours visited below stay inside
  // the tile.
  const int64 lastX = int64(tileWidthE) - w - halfA;
  const int64 lastY = int64(tileHeightE) - h - halfA;
  for (int64 y = halfA; y <= lastY; y += strideA) {
    const bool blindRow = createBlindRow(static_cast<int32>(y));
    for (int64 x = halfA; x <= lastX; x += strideA) {
      if (blindRow && blindPosition(static_cast<int32>(x))) continue;
      place(patch, x, y);
      if (!proposals) {
        mainChannelsE.evaluate(patch, *this);
        continue;
      }
      if (preChannelsE.quickEvaluate(patch, minVarianceE) < 1) continue;
      // The main channels are tied to the pre channels' outcome for this grid point, so this must
      // happen before each round of assocEvaluate().
      mainChannelsE.associate(preChannelsE);
      // Covers the pixels the grid skipped: stride 4 gives half 2 and 25 positions. Adjacent grid
      // points then share an edge column, so a window may be collected twice; clustering brings
      // such copies together.
      for (int64 y2 = y - halfA; y2 <= y + halfA; ++y2) {
        for (int64 x2 = x - halfA; x2 <= x + halfA; ++x2) {
          place(neighbour, x2, y2);
          mainChannelsE.assocEvaluate(neighbour, *this);
        }
      }
    }
  }
}

// Fills infoArrA with the objects found in regionA and returns their number. At least one entry
// comes back on normal return, since the best single window stands in when no cluster remains.
int32 vcf_PrecisionDetector::process(const eim_Image& imageA,
                                     const ets_IntRect& regionA,
                                     vde_DetInfoArr& infoArrA) const {
  init();
  const eim_SegmLCByteImage* image =
      imageA.is(eim_SEGM_LC_BYTE_IMAGE_ID)
          ? dynamic_cast<const eim_SegmLCByteImage*>(&imageA)
          : nullptr;
  if (image == nullptr) {
    throw ert_Error(
        "%s:\nColor image required.\nInput image (%s) must be "
        "eim_SegmLCByteImage",
        kProcess, imageA.pid().nameE);
  }
  // Tiles and halvings read the chroma plane pixel for pixel with the
  // luminance.
  if (image->log2SizeRatioE != 0 || image->uvOffsetXE != 0 ||
      image->uvOffsetYE != 0 ||
      image->uvImagePtrE->width() != image->width() ||
      image->uvImagePtrE->height() != image->height()) {
    throw ert_Error(
        "%s:\nthe chroma of the input image is not at full resolution "
        "(log2SizeRatio = %i)",
        kProcess, image->log2SizeRatioE);
  }

  const ets_IntRect box = image->boundingBox();
  ets_IntRect region = regionA.intersection(box);
  if (int64(region.vecMaxE.xE - region.vecMinE.xE) *
          (region.vecMaxE.yE - region.vecMinE.yE) <=
      0) {
    // A region that misses the image means that the whole image is searched.
    region = box;
  }
  // source, workRect, ox, oy and levelE describe one state and must change together. At level 0
  // the source is the full image with origin 0; from the first halving on it holds the region
  // alone, and the origin moves to the region's corner.
  const eim_SegmLCByteImage* source = image;
  ets_IntRect workRect = region;
  int32 ox = 0, oy = 0;
  levelE = 0;

  const int32 w = patchWidth(), h = patchHeight();
  scaleE = minScaleE;
  const float regionWidth = float(region.vecMaxE.xE - region.vecMinE.xE);
  const float regionHeight = float(region.vecMaxE.yE - region.vecMinE.yE);

  int64 keep = -1, limit = -1;
  // keep bounds the results and limit bounds the raw windows, with -1 for no bound: 3 objects at
  // 20 detections each give 3 and 60. At 0 nothing is scanned.
  if (maxObjectsE >= 0) {
    keep = roundedInt(maxObjectsE);
    limit = roundedInt(double(maxObjectsE) * detectionsPerObjectE);
  }
  collectedE.size(0, false);
  bestE.actE = -FLT_MAX;

  // Must come before the choice of the first feature below, which reads active(0).
  if (mainChannelsE.activeCount() == 0) {
    throw ert_Error("%s:\nno active channels", kProcess);
  }
  // A scale that does not grow, or tiles of no size, would scan forever.
  if (!(scaleStepE > 1)) {
    throw ert_Error("%s:\nscale step %g must be above 1", kProcess,
                    double(scaleStepE));
  }
  if (splitSizeE <= 0) {
    throw ert_Error("%s:\nsplit size %i must be positive", kProcess,
                    splitSizeE);
  }
  // A border wider than the patch would let windows lie wholly outside the
  // image, and tiles grow without bound.
  if (std::abs(int64(borderWidthE)) > w || std::abs(int64(borderHeightE)) > h) {
    throw ert_Error("%s:\nborder %i x %i exceeds the %i x %i patch", kProcess,
                    borderWidthE, borderHeightE, w, h);
  }
  // The largest scale at which a window still fits the region plus its border, which itself grows
  // with the scale. A region of 200 with patch 20 and border 2 allows 200 / 17, about 11.8. Half
  // the patch is the smallest divisor, since a wide border would otherwise bring it to zero or
  // below.
  float largest = std::min(
      regionWidth /
          float(std::max<int64>(w - 2 * int64(borderWidthE) + 1, w >> 1)),
      regionHeight /
          float(std::max<int64>(h - 2 * int64(borderHeightE) + 1, h >> 1)));
  largest = std::min(largest, maxScaleE);

  const vcf_ColorFormat format = mainChannelsE.colorFormat();
  const vcf_Feature& first = preChannelsE.activeCount() > 0
                                 ? preChannelsE.active(0)
                                 : mainChannelsE.active(0);
  // A stride below 1 would never leave its position.
  const int32 stride = std::max(first.stride(), 1);
  const int32 half = stride >> 1;

  // Asked only between tiles and scales, so a tile is always finished and the collection may end
  // up above the limit.
  auto below = [&](int64 limitA) {
    return limitA < 0 || int64(collectedE.size()) < limitA;
  };
  while (scaleE < largest && below(limit)) {
    // Halves until the reduction left for the tile is at most 2^downscaleExpE. With an exponent of
    // 1, scale 1.9 uses the full image, while 2.5 exceeds 2 and moves to level 1, which lasts up
    // to scale 4. Scales only grow, so a level once left is not needed again.
    while (double(scaleE) > std::ldexp(1.0, levelE + downscaleExpE)) {
      if (levelE >= 30) {
        throw ert_Error("%s:\nscale %g needs more than 30 halvings", kProcess,
                        double(scaleE));
      }
      // From the second halving on, source and result are the same image, which downscale() is
      // written to allow.
      downscale(*source, workRect, downscaledE);
      ox = region.vecMinE.xE;
      oy = region.vecMinE.yE;
      workRect = downscaledE.boundingBox();
      source = &downscaledE;
      ++levelE;
    }
    const int32 bw = roundedInt(double(borderWidthE) * scaleE);
    const int32 bh = roundedInt(double(borderHeightE) * scaleE);
    const ets_IntRect extended(region.vecMinE.xE - bw, region.vecMinE.yE - bh,
                               region.vecMaxE.xE + bw, region.vecMaxE.yE + bh);
    // A tile spans splitSizeE pixels after scaling, so its side in the image grows with the scale:
    // 200 at scale 1.5 is 300, and a width of 1000 needs 4 columns.
    const double tileSide = double(splitSizeE) * scaleE;
    const int32 columns = roundedInt(std::ceil(
        double(int64(extended.vecMaxE.xE) - extended.vecMinE.xE) / tileSide));
    const int32 rows = roundedInt(std::ceil(
        double(int64(extended.vecMaxE.yE) - extended.vecMinE.yE) / tileSide));
    for (int32 ty = 0; ty < rows && below(limit); ++ty) {
      for (int32 tx = 0; tx < columns && below(limit); ++tx) {
        const ets_IntRect tile = workRegion(extended, tx, ty, columns, rows);
        // This call sets the origin and scale that createBlindRegionArr() and feed() use, so it
        // has to come first for each tile.
        tileOriginE = tileImageE.create(*source, levelE, ox, oy, tile, scaleE,
                                        format, borderSofteningE, rowBufferE);
        createBlindRegionArr(tile);
        tileImageE.createIntImages(linE, sqrE);
        tileWidthE = tileImageE.widthE;
        tileHeightE = tileImageE.heightE;
        if (positions() >= 1) scanTile(stride, half);
      }
    }
    scaleE *= scaleStepE;
  }

  infoArrA.size(0, false);
  if (collectedE.size() > 0) {
    ebs_IntArr order, sizes;
    // order lists the window indices cluster after cluster, and sizes gives the length of each
    // run.
    const int32 clusters =
        collectedE.createClusters(overlapThrE, w, h, order, sizes);
    const auto* panMap = dynamic_cast<const vcf_AngleMap*>(panMapE.get());
    const auto* tiltMap = dynamic_cast<const vcf_AngleMap*>(tiltMapE.get());
    int32 offset = 0;
    for (int32 c = 0; c < clusters; ++c) {
      const int32 n = sizes[c];
      if (n >= minClusterSizeE) {
        vde_DetInfo d = weightedAverage(collectedE, order, offset, n);
        // The activity is a sum over the cluster; a sum of 7000 enters vcf_logit() as 0.7.
        d.actE = static_cast<float>(vcf_logit(double(d.actE) * 0.0001));
        if (panMap != nullptr) d.panE = panMap->map(d.panE);
        if (tiltMap != nullptr) d.tiltE = tiltMap->map(d.tiltE);
        infoArrA.add(d);
      }
      // Advances past rejected clusters too: sizes 3, 1 and 4 start at 0, 3 and 4, and a skipped
      // step would mix windows of different clusters.
      offset += n;
    }
  }
  // Cuts from the end without sorting, so the order in which createClusters() delivers the
  // clusters decides which ones stay.
  if (keep >= 0 && infoArrA.size() > keep) {
    infoArrA.size(static_cast<int32>(keep), true);
  }
  // Also reached when the cut above leaves nothing. The substitute carries activity -1 in place of
  // its own confidence.
  if (infoArrA.size() == 0) {
    bestE.actE = -1;
    infoArrA.add(bestE);
  }
  return infoArrA.size();
}

// Places a copy of the reference graph on a detected window. The pose is applied first, while the
// nodes are still in patch coordinates and the patch centre is valid; scaling and moving follow.
// Leaving rotation aside, node (10, 10) at scale 2 with corner (30, 40) lands on (50, 60).
bool vcf_PrecisionDetector::createGraph(const vde_DetInfo& infoA,
                                        egp_SpatialGraph& graphA) const {
  if (refGraphE.empty()) {
    throw ert_Error(
        "%s:\nthe detector has no reference graph",
        "virtual bool vcf_PrecisionDetector::createGraph( const vde_DetInfo& "
        "infoA, egp_SpatialGraph& graphA ) const");
  }
  graphA = refGraph();
  const ets_Float3DMat m = infoA.poseMat(vde_EULER_CONVENTION_0);
  graphA.transform(
      m, ets_Float3DVec(patchWidth() * 0.5f, patchHeight() * 0.5f, 0),
      kAllNodes);
  graphA.scale(infoA.ulsE.zE, ets_Float3DVec(0, 0, 0), kAllNodes);
  graphA.move(ets_Float3DVec(infoA.ulsE.xE, infoA.ulsE.yE, 0), kAllNodes);
  graphA.principalMatE = m;
  return true;
}

// Labels and order must match readData() exactly. A new field belongs at the end, together with a
// higher kVersion and a version test on reading.
esm_OutStream& vcf_PrecisionDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  writeModelField(outA, "patch size", patchSizeE);
  writeModelField(outA, "min distance", minDistanceE);
  writeModelField(outA, "max distance", maxDistanceE);
  writeModelField(outA, "min roll", minRollE);
  writeModelField(outA, "max roll", maxRollE);
  writeModelField(outA, "internal sensitivity", internalSensitivityE);
  writeModelField(outA, "external sensitivity", externalSensitivityE);
  writeModelField(outA, "min variance", minVarianceE);
  writeModelField(outA, "scale step", scaleStepE);
  writeModelField(outA, "border width", borderWidthE);
  writeModelField(outA, "border height", borderHeightE);
  writeModelField(outA, "split size", splitSizeE);
  writeModelField(outA, "downscale exp", downscaleExpE);
  writeModelField(outA, "border softening", borderSofteningE);
  writeModelField(outA, "overlap thr", overlapThrE);
  writeModelField(outA, "outlier roll dev", outlierRollDevE);
  writeModelField(outA, "outlier log scale dev", outlierLogScaleDevE);
  writeModelField(outA, "outlier center dev", outlierCenterDevE);
  writeModelField(outA, "ref graph", refGraphE);
  writeModelField(outA, "ref distance", refDistanceE);
  writeModelField(outA, "pre channels", preChannelsE);
  writeModelField(outA, "main channels", mainChannelsE);
  writeModelField(outA, "pan map", panMapE);
  writeModelField(outA, "tilt map", tiltMapE);
  writeModelField(outA, "max objects", maxObjectsE);
  writeModelField(outA, "detections per object", detectionsPerObjectE);
  return outA;
}

esm_InStream& vcf_PrecisionDetector::readData(esm_InStream& inA) {
  const char* const signature =
      "virtual esm_InStream& vcf_PrecisionDetector::read( esm_InStream& inA )";
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Everything is read into a copy, so an error in the stream or a wrong object type leaves this
  // detector unchanged.
  vcf_PrecisionDetector read(*this);
  esm_readField(inA, "patch size", read.patchSizeE);
  esm_readField(inA, "min distance", read.minDistanceE);
  esm_readField(inA, "max distance", read.maxDistanceE);
  esm_readField(inA, "min roll", read.minRollE);
  esm_readField(inA, "max roll", read.maxRollE);
  esm_readField(inA, "internal sensitivity", read.internalSensitivityE);
  esm_readField(inA, "external sensitivity", read.externalSensitivityE);
  esm_readField(inA, "min variance", read.minVarianceE);
  esm_readField(inA, "scale step", read.scaleStepE);
  esm_readField(inA, "border width", read.borderWidthE);
  esm_readField(inA, "border height", read.borderHeightE);
  esm_readField(inA, "split size", read.splitSizeE);
  esm_readField(inA, "downscale exp", read.downscaleExpE);
  esm_readField(inA, "border softening", read.borderSofteningE);
  esm_readField(inA, "overlap thr", read.overlapThrE);
  esm_readField(inA, "outlier roll dev", read.outlierRollDevE);
  esm_readField(inA, "outlier log scale dev", read.outlierLogScaleDevE);
  esm_readField(inA, "outlier center dev", read.outlierCenterDevE);
  esm_readField(inA, "ref graph", read.refGraphE);
  esm_readField(inA, "ref distance", read.refDistanceE);
  esm_readField(inA, "pre channels", read.preChannelsE);
  esm_readField(inA, "main channels", read.mainChannelsE);
  esm_readField(inA, "pan map", read.panMapE);
  esm_readField(inA, "tilt map", read.tiltMapE);
  // Streams before version 101 lack these two fields; the values the copy started with then
  // remain.
  if (version >= 101) {
    esm_readField(inA, "max objects", read.maxObjectsE);
    esm_readField(inA, "detections per object", read.detectionsPerObjectE);
  }
  // An absent reference is accepted, as graph and maps are optional. Otherwise both the class id
  // and the C++ type must fit, because refGraph() later casts without a test.
  auto check = [&](const ebs_ObjectRef& refA, uint32 idA, bool graphA,
                   const char* whatA) {
    const ebs_Object* object = refA.get();
    if (object == nullptr) return;
    const bool ok = object->is(idA) &&
                    (graphA ? dynamic_cast<const egp_SpatialGraph*>(object) !=
                                  nullptr
                            : dynamic_cast<const vcf_AngleMap*>(object) !=
                                  nullptr);
    if (!ok) {
      throw ert_Error("%s:\n%s (%s) must be %s", signature, whatA,
                      object->pid().nameE, ebs_classId(idA).nameE);
    }
  };
  check(read.refGraphE, egp_SPATIAL_GRAPH_ID, true, "ref graph");
  check(read.panMapE, vcf_ANGLE_MAP_ID, false, "pan map");
  check(read.tiltMapE, vcf_ANGLE_MAP_ID, false, "tilt map");
  *this = read;
  return inA;
}
