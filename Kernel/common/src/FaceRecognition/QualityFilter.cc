/*
 * Computes a quality value for a face from its frequency content and grey-value spread, and marks
 * over-exposed areas. inProcess() takes the grey range and histogram from the input image, then
 * aligns the face to a square work image and measures feature variance, saturation and spectrum
 * there. The band map made by init() assigns each spectrum pixel to one of three sums and must
 * therefore have the work width. Results stay in members, and the info graph and mask are
 * refreshed on request.
 */
#include "Kernel/common/src/FaceRecognition/QualityFilter.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GaborCue/FFT2D.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Tensor/Polygon.h"
#include "Kernel/common/src/FaceRecognition/ModuleFields.h"

namespace {

const char kQfSig[] = "void vfr_QualityFilter::inProcess() const";

// The stored parameters in stream order (all from 1.00).
struct QfFields {
  // F is const when writing and mutable when reading, so one list defines the stored form for both
  // directions.
  template <class F, class Step>
  void operator()(F& fA, Step stepA) const {
    stepA("ref graph =\t\t\t\t", fA.refGraphE, 100);
    stepA("scale factor =\t\t\t\t", fA.scaleFactorE, 100);
    stepA("work width =\t\t\t\t", fA.workWidthE, 100);
    stepA("low frequency band =\t\t", fA.lowFrequencyBandE, 100);
    stepA("middle frequency band =\t", fA.middleFrequencyBandE, 100);
    stepA("high frequency band =\t\t", fA.highFrequencyBandE, 100);
    stepA("saturation range =\t\t\t", fA.saturationRangeE, 100);
    stepA("feature node on/off =\t\t", fA.featureNodeOnOffE, 100);
    stepA("saturation intensity threshold = ", fA.saturationIntensityThresholdE, 100);
    stepA("saturation area threshold = ", fA.saturationAreaThresholdE, 100);
    stepA("output further info = ", fA.outputFurtherInfoE, 100);
  }
};

// The number of halvings that bring nA to 0.
int32 bitLength(int32 nA) {
  int32 bits = 0;
  // Gives 0 for 0, 3 for 5 and 8 for 255. The unsigned type shifts zeros in, so the loop also ends
  // for a negative argument.
  for (uint32 n = static_cast<uint32>(nA); n != 0; n >>= 1) ++bits;
  return bits;
}

// A coordinate truncated toward zero; one that no image holds (beyond the
// int range, or no number) becomes a column far outside every image.
int32 pixelOf(float vA) {
  // The range test comes before the cast because converting a float that does not fit an int is
  // undefined. No number fails both comparisons and takes the fallback.
  return vA > -1e9f && vA < 1e9f ? static_cast<int32>(vA) : -1073741824;
}

// A coordinate truncated toward zero and clamped into [loA, hiA] (no number
// gives loA).
int32 clampedPixel(float vA, int32 loA, int32 hiA) {
  // Written as a negation so that no number lands here too. In [0, 99], -3.7 gives 0, 12.9 gives
  // 12 and 99.5 gives 99.
  if (!(vA > static_cast<float>(loA))) return loA;
  if (vA >= static_cast<float>(hiA)) return hiA;
  return static_cast<int32>(vA);
}

// Calls fA(x, y) for the pixels of the 3x3 neighbourhood of (xA, yA) that
// lie inside a wA x hA image.
template <class F>
void neighbourhood(int32 xA, int32 yA, int32 wA, int32 hA, F fA) {
  for (int32 dy = -1; dy <= 1; ++dy) {
    for (int32 dx = -1; dx <= 1; ++dx) {
      // The sums are formed in 64 bits so that an extreme centre cannot overflow. A centre at (0,
      // 0) leaves 4 of the 9 pixels, and one far outside leaves none.
      const int64 x = static_cast<int64>(xA) + dx, y = static_cast<int64>(yA) + dy;
      if (x >= 0 && x < wA && y >= 0 && y < hA) {
        fA(static_cast<int32>(x), static_cast<int32>(y));
      }
    }
  }
}

}  // namespace

vfr_QualityFilter::vfr_QualityFilter(const vfr_QualityFilter& filterA)
    : vfr_QualityFilter() {
  operator=(filterA);
}

vfr_QualityFilter::vfr_QualityFilter(const ebs_Object& objectA)
    : vfr_QualityFilter() {
  operator=(objectA);
}

vfr_QualityFilter& vfr_QualityFilter::operator=(const vfr_QualityFilter& filterA) {
  if (this == &filterA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(filterA));
  refGraphE = filterA.refGraphE;
  scaleFactorE = filterA.scaleFactorE;
  workWidthE = filterA.workWidthE;
  lowFrequencyBandE = filterA.lowFrequencyBandE;
  middleFrequencyBandE = filterA.middleFrequencyBandE;
  highFrequencyBandE = filterA.highFrequencyBandE;
  saturationRangeE = filterA.saturationRangeE;
  featureNodeOnOffE = filterA.featureNodeOnOffE;
  saturationIntensityThresholdE = filterA.saturationIntensityThresholdE;
  saturationAreaThresholdE = filterA.saturationAreaThresholdE;
  outputFurtherInfoE = filterA.outputFurtherInfoE;
  return *this;
}

void vfr_QualityFilter::collectivate() {
  if (!refGraphE.empty()) refGraphE.get()->collectivate();
}

void vfr_QualityFilter::init() const {
  // A map of another width (the width changed without a reset) would be
  // read outside.
  if (initializedE && bandMapE.widthE == workWidthE) return;
  frequencyMapSetUp();
  // Set after the map is built, so a refused work width does not mark the filter as ready.
  initializedE = true;
}

void vfr_QualityFilter::frequencyMapSetUp() const {
  // Checked before the map is allocated, since the width fixes its size and the loops below.
  if (workWidthE < 1 || workWidthE > vfr_FaceAlignment::kMaxWorkWidth) {
    throw ert_Error("void vfr_QualityFilter::frequencyMapSetUp() const:\nwork width "
                    "%i is outside [1, %i]",
                    workWidthE, vfr_FaceAlignment::kMaxWorkWidth);
  }
  const int32 w = workWidthE;
  const int32 h = w / 2;
  const float low = static_cast<float>(lowFrequencyBandE);
  const float middle = static_cast<float>(middleFrequencyBandE);
  const float high = static_cast<float>(highFrequencyBandE);
  bandMapE.size(w, w);
  for (int32 y = 0; y < w; ++y) {
    for (int32 x = 0; x < w; ++x) {
      // The radius is measured from the pixel (w / 2, w / 2). At width 128 the centre is (64, 64),
      // so pixel (94, 64) has radius 30.
      const double dx = x - h, dy = y - h;
      const float r = static_cast<float>(std::sqrt(dx * dx + dy * dy));
      // Band 2 takes whatever the two rings leave, including radii exactly on a limit, because the
      // comparisons are strict. With limits 5, 20 and 40, radius 10 goes to band 0, 30 to band 1
      // and 20 to band 2.
      uint8 band = 2;
      if (low < r && r < middle) {
        band = 0;
      } else if (middle < r && r < high) {
        band = 1;
      }
      bandMapE.pixels()[y * w + x] = band;
    }
  }
}

void vfr_QualityFilter::inProcess() const {
  init();
  const eim_ByteImage& image =
      vfr_FaceAlignment::byteImage(dcrE.image(epi_MAIN_BYTE_IMAGE), kQfSig);
  const egp_SpatialGraph& landmarks = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  const egp_SpatialGraph& reference = vfr_FaceAlignment::reference(refGraphE, kQfSig);
  const int32 nodes = reference.numberOfNodes();
  // The flags are indexed by reference node further down, so the counts must agree.
  if (featureNodeOnOffE.size() != nodes) {
    throw ert_Error("%s:\n%i feature node flags for %i reference nodes", kQfSig,
                    featureNodeOnOffE.size(), nodes);
  }
  // Extra landmarks are accepted, but each reference node needs one, because the saturation flags
  // look landmarks up by node index.
  if (landmarks.numberOfNodes() < nodes) {
    throw ert_Error("%s:\n%i landmarks for %i reference nodes", kQfSig,
                    landmarks.numberOfNodes(), nodes);
  }
  const int32 w = workWidthE;
  alignE.prepare(reference, scaleFactorE, false, w, landmarks, kQfSig);

  // Range and histogram of the input inside the landmark polygon.
  const ets_FloatPolygon landmarkPolygon = landmarks.boundingPolygonXY();
  const int32 iw = image.widthE, ih = image.heightE;
  const uint8* in = image.pixels();
  histogramE.size(256, false);
  histogramE.init(0);
  // Starts as an inverted range, so the first pixel inside the polygon sets both ends.
  int32 faceMin = 255, faceMax = 0;
  for (int32 y = 0; y < ih; ++y) {
    for (int32 x = 0; x < iw; ++x) {
      if (!landmarkPolygon.contains(static_cast<float>(x), static_cast<float>(y))) continue;
      const int32 v = in[y * iw + x];
      ++histogramE[v];
      if (v > faceMax) faceMax = v;
      if (v < faceMin) faceMin = v;
    }
  }
  faceMinE = faceMin;
  faceMaxE = faceMax;
  int32 fullBins = 0;
  // Counts the grey levels from 0 to 254 that occur more than 10 times. 200 such levels need 8
  // bits.
  for (int32 v = 0; v < 255; ++v) fullBins += histogramE[v] > 10 ? 1 : 0;
  histogramBitsE = bitLength(fullBins);

  // The face in the work image; R (the scaled reference) before any bend.
  const egp_SpatialGraph scaled = alignE.refE;
  // When further info is wanted, this call also bends alignE.refE onto the landmarks. The
  // measurements below therefore use the copy taken before it, which makes them independent of
  // that switch.
  alignE.alignAffine(image, landmarks, w, w, outputFurtherInfoE);
  const eim_ByteImage& work = alignE.imageE;
  const uint8* px = work.pixels();
  const ets_FloatPolygon facePolygon = scaled.boundingPolygonXY();
  nodeFlagsE.size(nodes, false);

  float sum = 0.0f, sumSq = 0.0f;
  int32 count = 0;
  for (int32 i = 0; i < nodes; ++i) {
    if (featureNodeOnOffE[i] != 1) continue;
    const ets_Float3DVec& p = scaled.position(i);
    // Neighbourhoods of close nodes may overlap, and a shared pixel then enters the sums once per
    // node. Parts outside the work image are left out.
    neighbourhood(pixelOf(p.xE), pixelOf(p.yE), w, w, [&](int32 x, int32 y) {
      const float v = px[y * w + x];
      sum += v;
      sumSq += v * v;
      ++count;
    });
  }
  featureMeanE = sum / static_cast<float>(count);
  // Mean of the squares minus the square of the mean: for 10 and 20 that is 250 - 225 = 25.
  const float variance = sumSq / static_cast<float>(count) - featureMeanE * featureMeanE;

  // The saturation level in 64 bits: a stored range of any size moves it
  // below or above every grey value instead of wrapping.
  const int64 saturationLevel = static_cast<int64>(faceMax) - saturationRangeE;
  int32 saturated = 0, inside = 0;
  float faceSum = 0.0f;
  for (int32 y = 0; y < w; ++y) {
    for (int32 x = 0; x < w; ++x) {
      if (!facePolygon.contains(static_cast<float>(x), static_cast<float>(y))) continue;
      const int32 v = px[y * w + x];
      // With a face maximum of 250 and a range of 5, grey values from 245 up count as saturated.
      // The level comes from the input image but is applied to the work image here.
      if (v >= saturationLevel) ++saturated;
      faceSum += static_cast<float>(v);
      ++inside;
    }
  }
  saturatedPixelCountE = saturated;
  const float polygonMean = faceSum / static_cast<float>(inside);
  rangeBitsE = bitLength(faceMax - faceMin);
  // Dividing by the squared bit count evens out the contrast of different inputs. A range from 30
  // to 250 spans 220, which is 8 bits, so a variance of 640 becomes 10.
  featureVarianceE = variance / static_cast<float>(rangeBitsE * rangeBitsE);

  // The spectrum of the zero-mean face, summed per band.
  eim_FloatImage face(w, w, false);
  // Subtracting the polygon's own mean and writing 0 outside keeps overall brightness out of the
  // spectrum and avoids a step in mean level at the outline.
  for (int32 y = 0; y < w; ++y) {
    for (int32 x = 0; x < w; ++x) {
      face.pixels()[y * w + x] =
          facePolygon.contains(static_cast<float>(x), static_cast<float>(y))
              ? static_cast<float>(px[y * w + x]) - polygonMean
              : 0.0f;
    }
  }
  eim_FloatImage spectrum;
  egc_FFT2D().transformFwd(face, spectrum);
  float bands[3] = {0.0f, 0.0f, 0.0f};
  // Band map and spectrum are walked with the same flat index, which is why both must be w x w.
  for (int32 i = 0; i < w * w; ++i) {
    bands[bandMapE.pixels()[i]] += std::fabs(spectrum.pixels()[i]);
  }
  // Relates the ring between the middle and high limits to all the rest: sums of 50, 20 and 150
  // give 20 / 200 = 0.1.
  bandRatioE = bands[1] / (bands[0] + bands[2]);

  // Over-exposure, and which landmarks sit next to saturated pixels.
  saturatedE = saturated > saturationAreaThresholdE &&
               faceMax > saturationIntensityThresholdE;
  for (int32 j = 0; j < nodes; ++j) {
    int32 flag = 1;
    // Single bright spots do not clear a flag; the face as a whole must first pass both the area
    // and the intensity threshold.
    if (saturatedE) {
      const ets_Float3DVec& p = landmarks.position(j);
      // Landmarks are in input coordinates, so the test reads the input image and its size rather
      // than the work image. It takes values strictly above the level.
      neighbourhood(pixelOf(p.xE), pixelOf(p.yE), iw, ih, [&](int32 x, int32 y) {
        if (in[y * iw + x] > saturationLevel) flag = 0;
      });
    }
    nodeFlagsE[j] = flag;
  }
  // A larger band ratio raises the value and a larger variance lowers it: 0.1 * 100 / 10 = 1.
  qualityE = static_cast<float>(static_cast<double>(bandRatioE) * 100.0 /
                                static_cast<double>(featureVarianceE));

  // Without the switch, the info graph and mask keep what an earlier run left in them.
  if (!outputFurtherInfoE) return;
  infoGraphE = alignE.refE;  // the reference bent onto the landmarks
  saturationMaskE.size(iw, ih);
  // Starts with 1 everywhere, so pixels outside the box or the polygon, and whole images without
  // over-exposure, count as unsaturated.
  saturationMaskE.init(1);
  if (!saturatedE) return;
  const ets_FloatRect& box = dcrE.boundingBox();
  const int32 x0 = clampedPixel(box.vecMinE.xE, 0, iw - 1);
  const int32 y0 = clampedPixel(box.vecMinE.yE, 0, ih - 1);
  // The lower bound of -1 makes a box entirely left of or above the image end before it starts, so
  // the loops do nothing.
  const int32 x1 = clampedPixel(box.vecMaxE.xE, -1, iw - 1);
  const int32 y1 = clampedPixel(box.vecMaxE.yE, -1, ih - 1);
  for (int32 y = y0; y <= y1; ++y) {
    for (int32 x = x0; x <= x1; ++x) {
      if (!landmarkPolygon.contains(static_cast<float>(x), static_cast<float>(y))) continue;
      saturationMaskE.pixels()[y * iw + x] =
          in[y * iw + x] <= saturationLevel ? 1 : 0;
    }
  }
}

esm_OutStream& vfr_QualityFilter::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  ebs_version(outA, pid(), 100, true);
  vfr_putFields(outA, *this, QfFields());
  return outA;
}

esm_InStream& vfr_QualityFilter::readData(esm_InStream& inA) {
  // Read into a copy, so that a failure leaves the filter as it was.
  vfr_QualityFilter read(*this);
  read.readModuleHeader(inA);
  // The version must be read before the fields, directly after the module header, mirroring
  // writeData().
  vfr_getFields(inA, ebs_version(inA, pid(), 100, true), read, QfFields());
  *this = read;
  // Forces a new band map on the next run: the band limits may have changed while the width, which
  // init() compares, stayed the same.
  initializedE = false;
  return inA;
}
