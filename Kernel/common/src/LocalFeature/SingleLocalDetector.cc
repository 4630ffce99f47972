/*
 * Finds an object's place and size as a weighted mean over all scanned patches instead of picking
 * a best one. process() checks the settings, lets the image trafo fill pyramidE and calls
 * setScale() for each scale, which prepares the work image and its sum tables. The weighted
 * patches give a mean centre and scale, at which the reference graph is placed, carried back to
 * the input image and, if set, merged with the input graph. The const methods share the images,
 * tables, scaleE and halvingsE, so one detector must not run two calls at once.
 */
#include "Kernel/common/src/LocalFeature/SingleLocalDetector.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphs/ClassRegistry.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/GraphMerger.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/LocalFeature/Feature.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/Opinion.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"

namespace {

const char kSingleProcess[] =
    "float vlf_SingleLocalDetector::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const";

}  // namespace

// Takes over the settings only. Images, tables, scaleE and halvingsE are working state that
// process() sets up anew.
vlf_SingleLocalDetector& vlf_SingleLocalDetector::operator=(
    const vlf_SingleLocalDetector& detectorA) {
  if (this == &detectorA) return *this;
  imageTrafoE = detectorA.imageTrafoE;
  featureE = detectorA.featureE;
  stageBaseE = detectorA.stageBaseE;
  minScaleE = detectorA.minScaleE;
  maxScaleE = detectorA.maxScaleE;
  scaleStepE = detectorA.scaleStepE;
  strideE = detectorA.strideE;
  denseStageDropE = detectorA.denseStageDropE;
  refGraphE = detectorA.refGraphE;
  confMapE = detectorA.confMapE;
  graphMergerE = detectorA.graphMergerE;
  return *this;
}

// Halves pyramidE in both directions by averaging blocks of 2 x 2 pixels; an odd last row or
// column is dropped. The added 2 rounds to nearest: 10, 11, 12 and 14 sum to 47, and 49 >> 2 is
// 12.
void vlf_SingleLocalDetector::downscale() const {
  const int32 w = pyramidE.width(), h = pyramidE.height();
  const int32 w2 = w / 2, h2 = h / 2;
  unsigned char* p = pyramidE.pixels();
  for (int32 i = 0; i < h2; ++i) {
    for (int32 j = 0; j < w2; ++j) {
      const int64 a = int64(2 * i) * w + 2 * j;
      p[int64(i) * w2 + j] = static_cast<unsigned char>(
          (p[a] + p[a + 1] + p[a + w] + p[a + w + 1] + 2) >> 2);
    }
  }
  // Every result byte lies at or before the source bytes still to be
  // read; keeping the storage makes the halving in place.
  pyramidE.shrink(false);
  pyramidE.size(w2, h2);
  // createWorkImage() divides the scale by this many doublings, so the count must stay in step
  // with the image size.
  ++halvingsE;
}

// Resamples pyramidE to scaleE with bilinear weights in 16.16 fixed point. Only the part of the
// scale that the halvings have not covered is left to do: scale 3 after one halving gives a ratio
// of 1.5 and a step of 98304.
void vlf_SingleLocalDetector::createWorkImage() const {
  const int32 w = pyramidE.width(), h = pyramidE.height();
  const float r = float(double(scaleE) * std::ldexp(1.0, -halvingsE));
  const uint32 step = uint32(r * 65536.0f);
  // A step of 0 would divide by zero below. The empty work image leaves the scan with no patch to
  // visit.
  if (step == 0 || w < 1 || h < 1) {
    workImageE.size(0, 0);
    return;
  }
  // The minus 1 keeps the sample positions inside the image: 50 columns at step 98304 give 33, the
  // last one at 32 * 1.5 = 48. At ratio 1 the result is one pixel smaller than the source, 99 for
  // 100. The 32-bit products hold for sides up to 65536.
  const int32 ww = int32((uint32(w) * 65536u - 1) / step);
  const int32 wh = int32((uint32(h) * 65536u - 1) / step);
  workImageE.size(ww, wh);
  rowBufferE.size(w, false);
  const unsigned char* p = pyramidE.pixels();
  int16* b = rowBufferE.arrPtrE;
  // Sampling past the last row or column repeats it.
  for (int32 i = 0; i < wh; ++i) {
    const uint32 y = uint32(i) * step;
    const int32 y0 = std::min(int32(y >> 16), h - 1);
    // Below ratio 1 a sample can fall on the last row, which then has no row after it.
    const int32 y1 = std::min(y0 + 1, h - 1);
    const uint32 fy = y & 0xFFFF;
    for (int32 c = 0; c < w; ++c) {
      // Blends the two rows once per source column and keeps 6 fraction bits: 255 becomes 255 * 64
      // = 16320, which fits an int16.
      b[c] = int16((uint32(p[int64(y0) * w + c]) * (65536 - fy) +
                    uint32(p[int64(y1) * w + c]) * fy) >> 10);
    }
    unsigned char* out = workImageE.pixels() + int64(i) * ww;
    for (int32 j = 0; j < ww; ++j) {
      const uint32 x = uint32(j) * step;
      const int32 x0 = std::min(int32(x >> 16), w - 1);
      const int32 x1 = std::min(x0 + 1, w - 1);
      const uint32 fx = x & 0xFFFF;
      // The shift by 22 removes the 6 bits from the row buffer and the 16 of the column weight, so
      // a flat area of 200 stays 200.
      out[j] = static_cast<unsigned char>(
          (uint64(uint16(b[x0])) * (65536 - fx) + uint64(uint16(b[x1])) * fx) >> 22);
    }
  }
}

void vlf_SingleLocalDetector::createIntImages() const {
  vlf_createSatImages(workImageE, satE, sqSatE);
}

// Prepares the work image and sum tables for one scale. Halvings are not undone, so within one
// image the scales should come in rising order, as process() calls them.
bool vlf_SingleLocalDetector::setScale(float scaleA, int32, int32) const {
  // Halves until the remaining ratio is at most 2: scale 2 needs no halving, 3 needs one, 4.1
  // needs two and leaves 1.025. It stops once a side is down to 1 pixel, as another halving would
  // leave nothing.
  while (double(scaleA) > std::ldexp(1.0, halvingsE + 1) &&
         pyramidE.width() > 1 && pyramidE.height() > 1) {
    downscale();
  }
  scaleE = scaleA;
  // The sum tables are computed from the work image, so it has to be made first.
  createWorkImage();
  createIntImages();
  return true;
}

float vlf_SingleLocalDetector::process(const eim_Image& imageA,
                                       const egp_SpatialGraph& inGraphA,
                                       egp_SpatialGraph& outGraphA) const {
  const ebs_Object* trafoObject = imageTrafoE.get();
  const auto* trafo = trafoObject != nullptr && trafoObject->is(vde_IMAGE_TRAFO_ID)
                          ? dynamic_cast<const vde_ImageTrafo*>(trafoObject)
                          : nullptr;
  if (trafo == nullptr) {
    throw ert_Error("%s:\nmissing or invalid image trafo", kSingleProcess);
  }
  const ebs_Object* featureObject = featureE.get();
  const auto* feature = featureObject != nullptr && featureObject->is(vlf_FEATURE_ID)
                            ? dynamic_cast<const vlf_Feature*>(featureObject)
                            : nullptr;
  if (feature == nullptr) {
    throw ert_Error("%s:\nmissing or invalid feature", kSingleProcess);
  }
  // The confidence map and the graph merger may be absent, but an object of the wrong class is an
  // error; trafo, feature and reference graph are required.
  const ets_ScalarOperator* confMap = nullptr;
  if (const ebs_Object* map = confMapE.get()) {
    confMap = dynamic_cast<const ets_ScalarOperator*>(map);
    if (confMap == nullptr) {
      throw ert_Error("%s:\ninvalid confidence map", kSingleProcess);
    }
  }
  const ebs_Object* refObject = refGraphE.get();
  if (refObject == nullptr || !refObject->is(egp_SPATIAL_GRAPH_ID)) {
    throw ert_Error("%s:\nthe detector has no reference graph", kSingleProcess);
  }
  const egp_GraphMerger* merger = nullptr;
  if (const ebs_Object* m = graphMergerE.get()) {
    merger = dynamic_cast<const egp_GraphMerger*>(m);
    if (merger == nullptr) {
      throw ert_Error("%s:\ngraph merger of class '%s'", kSingleProcess,
                      m->pid().nameE);
    }
  }
  // The scan settings matter only if the scan runs at all; with the maximum at or below the
  // minimum they are not looked at.
  if (maxScaleE > minScaleE) {
    // Multiplying by the step would never raise a scale of 0 to the maximum. The negated
    // comparison also refuses a value that is not a number; the same holds for the scale step
    // below.
    if (!(minScaleE > 0)) {
      throw ert_Error("%s:\nmin scale %g must be positive", kSingleProcess,
                      double(minScaleE));
    }
    if (!(scaleStepE > 1)) {
      throw ert_Error("%s:\nscale step %g must be above 1", kSingleProcess,
                      double(scaleStepE));
    }
    if (strideE < 1) {
      throw ert_Error("%s:\nstride %i is below 1", kSingleProcess, strideE);
    }
  }

  egp_SpatialGraph guide;
  trafo->process(imageA, inGraphA, pyramidE, guide);
  // The rigid fit between the graph as the trafo moved it and the input graph, used at the end to
  // bring the placed graph back to the input image.
  const ets_Float2DAlt a = egp_float2DAlt(guide, inGraphA, ets_RIGID);
  scaleE = 1.0f;
  // pyramidE now holds a new image at full size; a count left from the previous call would make
  // setScale() work with the wrong ratio.
  halvingsE = 0;
  const int32 pw = feature->patchWidth(), ph = feature->patchHeight();
  const int32 active = feature->activeStages();
  const int32 half = strideE / 2;

  double sumX = 0, sumY = 0, sumW = 0, sumLog = 0;
  int64 count = 0;
  vlf_Opinion opinion;
  // Evaluates one patch and returns its weight. The opinion is reset first because evaluation
  // continues from whatever it holds.
  auto weigh = [&](const vlf_Patch& patchA) {
    opinion.activityE = 0;
    opinion.stageE = 0;
    opinion.stagesE = 0;
    opinion.statusE = -1;
    opinion.confidenceE = 0;
    feature->evaluate(patchA, opinion);
    ++count;
    // Each active stage not reached multiplies the confidence by the stage base once more: with
    // base 0.5, 10 active stages and 7 reached, the factor is 0.125. The cast keeps the difference
    // signed.
    return float(double(opinion.confidenceE) *
                 std::pow(double(stageBaseE),
                          double(active - int32(opinion.stageE))));
  };
  // The maximum itself is excluded: from 1 to 2 with step 1.25 the scales are 1, 1.25, 1.5625 and
  // 1.953125.
  for (float s = minScaleE; maxScaleE > s; s *= scaleStepE) {
    setScale(s, 0, 0);
    const int32 w = workImageE.width(), h = workImageE.height();
    double scaleX = 0, scaleY = 0, scaleW = 0;
    auto add = [&](const vlf_Patch& patchA) {
      const float weight = weigh(patchA);
      // Adds the patch centre in the coordinates of the trafo's image: x 10, width 24 and scale
      // 1.5 give (10 + 12) * 1.5 = 33.
      scaleX += double(weight) * (patchA.xE + pw * 0.5) * s;
      scaleY += double(weight) * (patchA.yE + ph * 0.5) * s;
      scaleW += weight;
      return active - int32(opinion.stageE);
    };
    vlf_Patch patch(pw, ph, w, h, w + 1);
    // The margin of half a stride is at least 1 whenever the ring below is used, so its one-pixel
    // steps stay inside the image. If the patch does not fit, the loops are empty and the scale
    // adds nothing.
    for (int32 y = half; y <= h - ph - half; y += strideE) {
      for (int32 x = half; x <= w - pw - half; x += strideE) {
        patch.xE = x;
        patch.yE = y;
        patch.pixelsE = workImageE.pixels() + int64(y) * w + x;
        // The tables hold 32-bit sums in rows of w + 1 entries, one more than the work image has
        // columns.
        patch.sumE = reinterpret_cast<const uint32*>(satE.pixels()) +
                     int64(y) * (w + 1) + x;
        patch.sqSumE = reinterpret_cast<const uint32*>(sqSatE.pixels()) +
                       int64(y) * (w + 1) + x;
        const int32 shortfall = add(patch);
        // Only patches that came within denseStageDropE stages of the end get their neighbours
        // examined too. With stride 1 the scan visits the neighbours anyway.
        if (strideE < 2 || shortfall > denseStageDropE) continue;
        vlf_Patch ring = patch;
        // Relative moves that start at the upper left and go once around the patch, visiting its 8
        // neighbours and not the centre, which is already counted.
        const int32 steps[8][2] = {{-1, -1}, {1, 0}, {1, 0}, {0, 1},
                                   {0, 1},  {-1, 0}, {-1, 0}, {0, -1}};
        for (const auto& d : steps) {
          ring.move(d[0], d[1]);
          add(ring);
        }
      }
    }
    sumX += scaleX;
    sumY += scaleY;
    sumW += scaleW;
    // Averaging logarithms gives the geometric mean: equal weights at scales 1 and 4 result in 2,
    // not 2.5.
    sumLog += double(std::log(s)) * scaleW;
  }
  // Without any weight the sums are 0, so this yields scale 1 and centre (0, 0) instead of a
  // division by zero.
  const float inv = sumW > 0 ? float(1.0 / sumW) : 1.0f;
  const float scale = std::exp(float(sumLog) * inv);
  const float cx = float(sumX) * inv, cy = float(sumY) * inv;

  egp_SpatialGraph placed(*refObject);
  const ebs_BitField all(0xFFFFFFFFu);
  // Scaling about the origin has to come before the move, whose offset is computed for the scaled
  // patch. With centre 33, width 24 and scale 1.5 the offset is 33 - 18 = 15, and a node at the
  // patch centre 12 lands on 12 * 1.5 + 15 = 33.
  placed.scale(scale, ets_Float3DVec(0, 0, 0), all);
  placed.move(ets_Float3DVec(cx - float(pw) * 0.5f * scale,
                             cy - float(ph) * 0.5f * scale, 0),
              all);
  placed.transformXY(a, all);
  if (merger != nullptr) {
    outGraphA = merger->merge(inGraphA, placed);
  } else {
    outGraphA = placed;
  }
  // The mean weight over all evaluated patches, ring neighbours included. If none was evaluated it
  // is 0, which still goes through the confidence map.
  const float confidence = float(sumW / double(count > 0 ? count : 1));
  return confMap != nullptr ? confMap->map(confidence) : confidence;
}

esm_OutStream& vlf_SingleLocalDetector::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "image trafo = ", imageTrafoE);
  esm_writeAligned(outA, "feature =     ", featureE);
  esm_writeAligned(outA, "stage base =  ", stageBaseE);
  esm_writeAligned(outA, "min scale =   ", minScaleE);
  esm_writeAligned(outA, "max scale =   ", maxScaleE);
  esm_writeAligned(outA, "scale step =  ", scaleStepE);
  esm_writeAligned(outA, "stride =      ", strideE);
  esm_writeAligned(outA, "dense stage drop = ", denseStageDropE);
  esm_writeAligned(outA, "ref graph =    ", refGraphE);
  esm_writeAligned(outA, "graph merger = ", graphMergerE);
  esm_writeAligned(outA, "conf map =     ", confMapE);
  return outA;
}

esm_InStream& vlf_SingleLocalDetector::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Reads into a copy, so an error on the way leaves this detector unchanged and an optional line
  // that is absent keeps its present value.
  vlf_SingleLocalDetector read(*this);
  esm_readField(inA, "image trafo", read.imageTrafoE);
  esm_readField(inA, "feature", read.featureE);
  esm_readField(inA, "stage base", read.stageBaseE);
  esm_readField(inA, "min scale", read.minScaleE);
  esm_readField(inA, "max scale", read.maxScaleE);
  esm_readField(inA, "scale step", read.scaleStepE);
  esm_readField(inA, "stride", read.strideE);
  // Text may omit this line and the graph merger; binary data has no labels to test, so there both
  // values must be present.
  if (!inA.text() || inA.take("dense stage drop =")) {
    esm_readValue(inA, read.denseStageDropE);
  }
  esm_readField(inA, "ref graph", read.refGraphE);
  if (!inA.text() || inA.take("graph merger =")) {
    esm_readValue(inA, read.graphMergerE);
  }
  esm_readField(inA, "conf map", read.confMapE);
  *this = read;
  return inA;
}
