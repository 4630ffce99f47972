/*
 * Fades an image towards an average background grey, the more so the farther a pixel lies from the
 * kept region, with a weight that changes by one factor per pixel. There are three forms: a frame
 * along the image border, the surroundings of a rectangle, and the surroundings of a polygon. Each
 * copies the source to the destination, takes the average from that unfaded copy into avgE, then
 * writes the blend. The polygon form handles one trapezoid per edge through work fields that
 * prepare and computeTrapezoid fill, so these must run before the range and distance methods, and
 * one object must not serve two polygon calls at once.
 */
#include "Kernel/common/src/Image/ToneDownBckSpp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// A line parameter at or above this value is treated as no crossing.
const double kParallel = 3.4028234663852886e38;

// Calls fA with the pixel block of a byte or float image; false for others.
template <class F>
bool withPixels(const eim_Image& imageA, F fA) {
  // The generic callback is compiled for both pixel types. The const is cast away so that the same
  // helper serves averaging and fading; callers that write must pass their destination image.
  switch (imageA.imageType()) {
    case eim_BYTE_IMAGE:
      fA(const_cast<unsigned char*>(
          static_cast<const eim_ByteImage&>(imageA).pixels()));
      return true;
    case eim_FLOAT_IMAGE:
      fA(const_cast<float*>(static_cast<const eim_FloatImage&>(imageA).pixels()));
      return true;
    default:
      return false;
  }
}

// What is wrong with a tone decrease factor, or nullptr. A factor below the
// smallest normal double is refused with those outside (0, 1]: the fading
// divides by it and raises it to negative powers, where it overflows.
const char* factorFault(double factorA) {
  // Written as a negated condition so that NaN, for which both comparisons fail, is refused too.
  if (!(factorA > 0.0 && factorA <= 1.0)) return "outside (0, 1]";
  if (factorA < std::numeric_limits<double>::min()) return "below 2.2250738585072014e-308";
  return nullptr;
}

// p faded with weight w towards avg: bytes truncated toward zero. A weight
// far beyond 1 (a pixel on the inner side of an edge, a tiny factor) can
// carry the value past int32 or to NaN: those saturate, NaN gives avg.
inline void fade(unsigned char& pA, double pixelA, double wA, double avgA) {
  // A linear blend: pixel 200 with weight 0.5 and average 100 gives 150. Weight 1 keeps the pixel,
  // weight 0 gives the average.
  double v = pixelA * wA + (1.0 - wA) * avgA;
  if (std::isnan(v)) v = avgA;
  // The negated comparisons bring the value into a range where the cast to int32 is defined.
  if (!(v > -2147483648.0)) v = -2147483648.0;
  if (!(v < 2147483647.0)) v = 2147483647.0;
  // The second cast keeps the low 8 bits, so a blend of 300 would be stored as 44 and not as 255.
  pA = static_cast<unsigned char>(static_cast<int32>(v));
}
// Float pixels keep the fraction and need no range limits.
inline void fade(float& pA, double pixelA, double wA, double avgA) {
  pA = static_cast<float>(pixelA * wA + (1.0 - wA) * avgA);
}

// The whole image border, corners counted twice.
template <class P>
double borderMean(const P* pA, int32 wA, int32 hA) {
  // The divisor counts the corners twice as well: a 3 by 3 image sums 12 entries from 8 pixels. At
  // least one pixel is required.
  double sum = 0.0;
  for (int32 x = 0; x < wA; ++x) sum += pA[x] + pA[int64(hA - 1) * wA + x];
  for (int32 y = 0; y < hA; ++y) sum += pA[int64(y) * wA] + pA[int64(y) * wA + wA - 1];
  return sum / (2.0 * (wA + hA));
}

[[noreturn]] void unsupported(const char* signatureA, const eim_Image& imageA) {
  throw ert_Error("%s: unsupported image type \"%s\"", signatureA,
                  ebs_string(imageA.imageType()).cStr());
}

}  // namespace

// ---- eim_BackgrSuppr

const ebs_ClassId& eim_BackgrSuppr::pid() const {
  return ebs_classOf<eim_BACKGR_SUPPR_ID>();
}

double eim_BackgrSuppr::toneDecFactor() {
  throw ert_NotImplementedError(
      "double eim_BackgrSuppr::toneDecFactor(): not implemented");
}

void eim_BackgrSuppr::toneDecFactor(double) {
  throw ert_NotImplementedError(
      "void eim_BackgrSuppr::toneDecFactor( double ): not implemented");
}

// ---- eim_ToneDownBckSpp

eim_ToneDownBckSpp::eim_ToneDownBckSpp()
    : toneDecFactorE(0.8),
      pixelAvgTypeE(eim_PIXEL_AVG_BACKGROUND),
      logWeightLimitE(std::log(0.1)),
      toleranceE(0.1),
      avgE(0.0),
      widthE(0),
      heightE(0),
      vertexCountE(0),
      edgeLengthE(0.0),
      crossingKindsE{0, 0} {}

// The default constructor first gives the work fields and limits their start values, since the
// assignment does not touch them.
eim_ToneDownBckSpp::eim_ToneDownBckSpp(const eim_ToneDownBckSpp& otherA)
    : eim_ToneDownBckSpp() {
  operator=(otherA);
}

eim_ToneDownBckSpp::eim_ToneDownBckSpp(const ebs_Object& objectA)
    : eim_ToneDownBckSpp() {
  operator=(objectA);
}

const ebs_ClassId& eim_ToneDownBckSpp::pid() const {
  return ebs_classOf<eim_TONE_DOWN_BCK_SPP_ID>();
}

ebs_Object& eim_ToneDownBckSpp::operator=(const ebs_Object& objectA) {
  // The class id and the actual C++ type must both fit before the settings are taken.
  if (objectA.is(eim_TONE_DOWN_BCK_SPP_ID)) {
    if (auto* other = dynamic_cast<const eim_ToneDownBckSpp*>(&objectA)) {
      return operator=(*other);
    }
  }
  throwCannotConvert(
      "ebs_Object& eim_ToneDownBckSpp::operator=( const ebs_Object& objectA ) "
      ": cannot convert class '%s&' into '%s&'",
      objectA);
}

// Copies just the two settings; averages, lines and crossings are working data of a call.
eim_ToneDownBckSpp& eim_ToneDownBckSpp::operator=(
    const eim_ToneDownBckSpp& otherA) {
  toneDecFactorE = otherA.toneDecFactorE;
  pixelAvgTypeE = otherA.pixelAvgTypeE;
  return *this;
}

void eim_ToneDownBckSpp::toneDecFactor(double factorA) {
  // Checked before the member is written, so a refused factor leaves the old one in force.
  if (const char* fault = factorFault(factorA)) {
    throw ert_RangeError(
        "void eim_ToneDownBckSpp::toneDecFactor( double ): factor %g %s", factorA, fault);
  }
  toneDecFactorE = factorA;
}

// Repeats the setter's test at the time of use, before a destination is touched.
void eim_ToneDownBckSpp::checkFactor() const {
  if (const char* fault = factorFault(toneDecFactorE)) {
    throw ert_RangeError("eim_ToneDownBckSpp::suppress: tone decrease factor %g %s",
                         toneDecFactorE, fault);
  }
}

// Shared start of the frame and rectangle forms. False means there is nothing to fade, and the
// destination is then already the finished plain copy.
bool eim_ToneDownBckSpp::begin(const eim_Image& srcA, int32 bandA,
                               eim_Image& dstA, int32& depthA) const {
  checkFactor();
  widthE = srcA.width();
  heightE = srcA.height();
  // With the same object on both sides the fading works in place.
  if (&dstA != &srcA) dstA = srcA;
  if (bandA <= 0 || srcA.size() == 0) return false;
  // The distance at which the weight falls to 0.1, over the square root of
  // two.
  const double r =
      (logWeightLimitE / std::log(toneDecFactorE)) * 0.7071067811865476;
  // Factor 0.8 gives a distance of 10.3 and, over the root of two, 7.3, so depth 7 unless the band
  // is narrower. Factor 1 has logarithm 0 and makes r minus infinity, which must become 0 before
  // the cast.
  depthA = static_cast<int32>(r < 0 ? 0.0 : r > bandA ? double(bandA) : r);
  return true;
}

void eim_ToneDownBckSpp::suppress(const eim_Image& srcImageA, int32 widthA,
                                  eim_Image& dstImageA) const {
  const int32 w = srcImageA.width(), h = srcImageA.height();
  // Half of each side limits the band, so opposite sides do not overlap: a 10 by 6 image with
  // width 8 gets a band of 3.
  const int32 b = std::max(0, std::min({w >> 1, widthA, h >> 1}));
  int32 depth = 0;
  if (!begin(srcImageA, b, dstImageA, depth)) return;
  // Must come before the fading, which overwrites the pixels being averaged. It also throws for a
  // destination type other than byte or float, after the copy was made.
  computeAvgBackgroundGrayValue(dstImageA, depth);
  const double f = toneDecFactorE, avg = avgE;
  withPixels(dstImageA, [&](auto* p) {
    // The outermost row has the smallest weight, and dividing by the factor steps inward: factor
    // 0.5 and band 3 give 0.125, 0.25 and 0.5.
    double weight = std::pow(f, b);
    for (int32 k = 0; k < b; ++k, weight /= f) {
      auto* top = p + int64(k) * w;
      auto* bottom = p + int64(h - 1 - k) * w;
      // Each row is cut by k at both ends, leaving the corner triangles to the column pass.
      for (int32 x = k; x <= w - 1 - k; ++x) {
        fade(top[x], top[x], weight, avg);
        fade(bottom[x], bottom[x], weight, avg);
      }
    }
    for (int32 y = 0; y < h; ++y) {
      auto* row = p + int64(y) * w;
      // Stopping at column y, or the matching distance from the bottom, excludes the diagonal and
      // what the row pass has done; otherwise corner pixels would be faded twice.
      const int32 n = std::min({y, b, h - 1 - y});
      double wj = std::pow(f, b);
      for (int32 j = 0; j < n; ++j, wj /= f) {
        fade(row[j], row[j], wj, avg);
        fade(row[w - 1 - j], row[w - 1 - j], wj, avg);
      }
    }
  });
}

void eim_ToneDownBckSpp::suppress(const eim_Image& srcImageA,
                                  const ets_IntRect& rectA, int32 widthA,
                                  eim_Image& dstImageA) const {
  // Here the band is taken off the rectangle on each side, so it is limited by half the rectangle
  // and not by half the image.
  const int32 b = std::max(
      0, std::min({(rectA.vecMaxE.xE - rectA.vecMinE.xE) >> 1, widthA,
                   (rectA.vecMaxE.yE - rectA.vecMinE.yE) >> 1}));
  int32 depth = 0;
  if (!begin(srcImageA, b, dstImageA, depth)) return;
  computeAvgBackgroundGrayValue(dstImageA, rectA, depth);
  const int32 w = widthE, h = heightE;
  // Corners of the inner rectangle. Fading starts on its outline and goes on beyond the given
  // rectangle to the image border.
  const int32 x0 = rectA.vecMinE.xE + b, x1 = rectA.vecMaxE.xE - b;
  const int32 y0 = rectA.vecMinE.yE + b, y1 = rectA.vecMaxE.yE - b;
  const double f = toneDecFactorE, avg = avgE;
  withPixels(dstImageA, [&](auto* p) {
    auto at = [&](int32 xA, int32 yA) -> auto& { return p[int64(yA) * w + xA]; };
    // Each band steps away from the inner rectangle with weight f^(c + 1),
    // from firstA towards the image border, until lineA reports that it left
    // the image. Steps before the image (an inner rectangle partly outside)
    // only advance the weight: the first step inside, nearA, starts at its
    // power.
    auto band = [&](int32 firstA, int32 stepA, int32 nearA, auto lineA) {
      int64 c = 0, pos = firstA;
      if ((stepA < 0 && pos > nearA) || (stepA > 0 && pos < nearA)) {
        // For a top band with 100 rows and y0 = 105, nearA is 99: c becomes 6 and the first weight
        // is f^7, as if the six rows outside had been walked.
        c = stepA < 0 ? pos - nearA : nearA - pos;
        pos = nearA;
      }
      double weight = std::pow(f, double(c + 1));
      for (;; pos += stepA, ++c, weight *= f) {
        if (!lineA(static_cast<int32>(pos), c, weight)) break;
      }
    };
    // Top band: rows y0 down to 0.
    band(y0, -1, h - 1, [&](int32 y, int64 c, double weight) {
      if (y < 0) return false;
      // The row grows by one column at each end per step, which cuts the corners diagonally. The
      // 64-bit c keeps the subtraction from overflowing before the clipping.
      const int32 xs = static_cast<int32>(std::max<int64>(0, x0 - c));
      const int32 xe = static_cast<int32>(std::min<int64>(w - 1, x1 + c));
      for (int32 x = xs; x <= xe; ++x) fade(at(x, y), at(x, y), weight, avg);
      return true;
    });
    // Bottom band: rows y1 down to the last one.
    band(y1, 1, 0, [&](int32 y, int64 c, double weight) {
      if (y > h - 1) return false;
      const int32 xs = static_cast<int32>(std::max<int64>(0, x0 - c));
      const int32 xe = static_cast<int32>(std::min<int64>(w - 1, x1 + c));
      for (int32 x = xs; x <= xe; ++x) fade(at(x, y), at(x, y), weight, avg);
      return true;
    });
    // Left band: columns x0 down to 0.
    band(x0, -1, w - 1, [&](int32 x, int64 c, double weight) {
      if (x < 0) return false;
      // The +1, and the -1 in the next line, leave the diagonal pixels to the top and bottom
      // bands, which have already faded them.
      const int32 ys = static_cast<int32>(std::max<int64>(0, y0 - c + 1));
      const int32 ye = static_cast<int32>(std::min<int64>(h - 1, y1 + c - 1));
      for (int32 y = ys; y <= ye; ++y) fade(at(x, y), at(x, y), weight, avg);
      return true;
    });
    // Right band: columns x1 up to the last one.
    band(x1, 1, 0, [&](int32 x, int64 c, double weight) {
      if (x > w - 1) return false;
      const int32 ys = static_cast<int32>(std::max<int64>(0, y0 - c + 1));
      const int32 ye = static_cast<int32>(std::min<int64>(h - 1, y1 + c - 1));
      for (int32 y = ys; y <= ye; ++y) fade(at(x, y), at(x, y), weight, avg);
      return true;
    });
  });
}

// Averages along a frame that lies borderDistanceA pixels inside the image border.
void eim_ToneDownBckSpp::computeAvgBackgroundGrayValue(
    const eim_Image& imageA, int32 borderDistanceA) const {
  const int32 w = imageA.width(), h = imageA.height(), d = borderDistanceA;
  const bool known = withPixels(imageA, [&](auto* p) {
    double sum = 0.0;
    int64 count = 0;
    for (int32 x = d; x <= w - 2 - d; ++x, count += 2) {
      sum += p[int64(d) * w + x] + p[int64(h - 1 - d) * w + x];
    }
    for (int32 y = d + 1; y <= h - 3 - d; ++y, count += 2) {
      sum += p[int64(y) * w + d] + p[int64(y) * w + w - 1 - d];
    }
    // A small image can leave no frame pixels: 3 by 3 with distance 1 runs neither loop. The
    // border mean then replaces a division by zero.
    avgE = count > 0 ? sum / double(count) : borderMean(p, w, h);
  });
  if (!known) {
    unsupported(
        "void eim_ToneDownBckSpp::computeAvgBackgroundGrayValue( const "
        "eim_Image& imageA, int32 borderDistanceA ) const",
        imageA);
  }
}

// Averages the outline of the rectangle shrunk by distanceA on each side; its corners belong to a
// row and a column and count twice.
void eim_ToneDownBckSpp::computeAvgBackgroundGrayValue(
    const eim_Image& imageA, const ets_IntRect& rectA, int32 distanceA) const {
  const int32 w = imageA.width(), h = imageA.height();
  const int32 ya = rectA.vecMinE.yE + distanceA, yb = rectA.vecMaxE.yE - distanceA;
  const int32 xa = rectA.vecMinE.xE + distanceA, xb = rectA.vecMaxE.xE - distanceA;
  const bool known = withPixels(imageA, [&](auto* p) {
    // The rectangle may reach beyond the image: the spans are clipped here, and outline lines
    // wholly outside are skipped below. If nothing is left, the image border supplies the mean.
    const int32 xs = std::max(0, xa), xe = xb >= w ? w - 1 : xb;
    const int32 ys = std::max(0, ya), ye = yb >= h ? h - 1 : yb;
    double sum = 0.0;
    int64 count = 0;
    for (int32 y : {ya, yb}) {
      if (y < 0 || y >= h) continue;
      for (int32 x = xs; x <= xe; ++x, ++count) sum += p[int64(y) * w + x];
    }
    for (int32 x : {xa, xb}) {
      if (x < 0 || x >= w) continue;
      for (int32 y = ys; y <= ye; ++y, ++count) sum += p[int64(y) * w + x];
    }
    avgE = count > 0 ? sum / double(count) : borderMean(p, w, h);
  });
  if (!known) {
    unsupported(
        "void eim_ToneDownBckSpp::computeAvgBackgroundGrayValue( const "
        "eim_Image& imageA, const ets_IntRect& rectA, int32 distanceA ) const",
        imageA);
  }
}

// ---- polygon forms

void eim_ToneDownBckSpp::prepare(const eim_Image& imageA) const {
  widthE = imageA.width();
  heightE = imageA.height();
  const double w = widthE, h = heightE;
  borderLinesE[0].create(ets_Double2DVec(0, 0), ets_Double2DVec(1, 0));
  borderLinesE[1].create(ets_Double2DVec(0, 0), ets_Double2DVec(0, 1));
  borderLinesE[2].create(ets_Double2DVec(0, h - 1), ets_Double2DVec(1, 0));
  borderLinesE[3].create(ets_Double2DVec(w - 1, 0), ets_Double2DVec(0, 1));
}

ets_IntPolygon eim_ToneDownBckSpp::correctOrientation(
    const ets_IntPolygon& polygonA) const {
  const int32 n = polygonA.size();
  // Sums the cross products of successive vertices, twice the signed area. The square (0,0),
  // (0,1), (1,1), (1,0) gives -2 and is kept. In this order an edge running towards larger y has
  // the outside at smaller x, which getXRange and the outward normals rely on.
  double s = 0.0;
  for (int32 i = 0; i < n; ++i) {
    const ets_Int2DVec& a = polygonA[i];
    const ets_Int2DVec& b = polygonA[(i + 1) % n];
    s += double(a.xE) * (double(b.yE) - a.yE) - double(a.yE) * (double(b.xE) - a.xE);
  }
  if (s < 0) return polygonA;
  ets_IntPolygon reversed;
  reversed.size(n, false);
  for (int32 i = 0; i < n; ++i) reversed[i] = polygonA[n - 1 - i];
  return reversed;
}

// Sets up the region outside the edge from p1E to p2E, bounded by the edge and by a line leaving
// each end midway between the normals of the adjoining edges. Following start line, edge and end
// line, it records where this boundary meets the image border. The result is the number of
// crossings; suppress uses the edge only for 2.
int32 eim_ToneDownBckSpp::computeTrapezoid(int32 indexA,
                                           const ets_IntPolygon& polygonA) const {
  const int32 n = polygonA.size();
  p0E = polygonA[ebs_wrapAround(indexA - 1, n)];
  p1E = polygonA[indexA];
  p2E = polygonA[ebs_wrapAround(indexA + 1, n)];
  p3E = polygonA[ebs_wrapAround(indexA + 2, n)];
  ets_Double2DVec d = ets_Double2DVec(p2E) - ets_Double2DVec(p1E);
  ets_Double2DVec a = ets_Double2DVec(p1E) - ets_Double2DVec(p0E);
  ets_Double2DVec b = ets_Double2DVec(p3E) - ets_Double2DVec(p2E);
  edgeLengthE = d.norm();
  if (edgeLengthE == 0.0) return 0;  // an edge without direction
  d.normalize();
  a.normalize();
  b.normalize();
  baseLineE.create(ets_Double2DVec(p1E), d);
  startLineE.create(ets_Double2DVec(p1E), rotQuartRight(a + d));
  endLineE.create(ets_Double2DVec(p2E), rotQuartRight(d + b));
  int32 found = 0;
  const struct {
    const ets_Line* line;
    double lo;
    bool open;  // lo < t rather than lo <= t
    double hi;
    // The edge excludes both its ends because the start and end lines include them with t = 0; a
    // vertex on the border is thus not counted for two lines.
    int32 kind;
  } phases[3] = {{&startLineE, 0.0, false, kParallel, 1},
                 {&baseLineE, 0.0, true, edgeLengthE, 2},
                 {&endLineE, 0.0, false, kParallel, 3}};
  for (const auto& phase : phases) {
    if (found == 2) break;
    for (const ets_Line& border : borderLinesE) {
      const double t = phase.line->intersection(border);
      const bool inRange = (phase.open ? t > phase.lo : t >= phase.lo) && t < phase.hi;
      if (inRange) {
        const ets_Double2DVec q = phase.line->point(t);
        // Border lines are endless, so a meeting point may lie beyond the image side.
        if (inImage(ets_Int2DVec(q))) {
          crossingsE[found] = q;
          crossingKindsE[found] = phase.kind;
          ++found;
          // One crossing per line is enough; going on would record a line through an image corner
          // twice, once for each side meeting there.
          break;
        }
      }
      if (found == 2) break;
    }
  }
  return found;
}

// Finds the rows the trapezoid can cover, using the crossings just stored by computeTrapezoid.
void eim_ToneDownBckSpp::getYRange(int32& y0A, int32& y1A) const {
  const ets_Double2DVec& q0 = crossingsE[0];
  const ets_Double2DVec& q1 = crossingsE[1];
  const int32 k0 = crossingKindsE[0], k1 = crossingKindsE[1];
  y0A = static_cast<int32>(std::min(q0.yE, q1.yE));
  y1A = static_cast<int32>(std::max(q0.yE, q1.yE));
  // The boundary passes p1E when it enters on the start line and leaves on a later one, so that
  // vertex may extend the range; the next test does the same for p2E.
  if (k0 == 1 && k1 >= 2) {
    y0A = std::min(y0A, p1E.yE);
    y1A = std::max(y1A, p1E.yE);
  }
  if (k0 <= 2 && k1 == 3) {
    y0A = std::min(y0A, p2E.yE);
    y1A = std::max(y1A, p2E.yE);
  }
  const double lastX = (widthE - 1) - toleranceE;
  // Crossings on opposite sides leave the region open to the bottom or the top, depending on which
  // side comes first, so the range must run to that border.
  if (q0.xE < toleranceE && q1.xE > lastX) {
    y1A = heightE - 1;
  } else if (q1.xE < toleranceE && q0.xE > lastX) {
    y0A = 0;
  }
}

// Starts with the full row and narrows it by each boundary line between the two crossings; the
// sign of the line's y direction tells which end it limits. The result may be empty, with x0A
// above x1A, which the caller must test.
void eim_ToneDownBckSpp::getXRange(int32 yA, int32& x0A, int32& x1A) const {
  const ets_Line scan(ets_Double2DVec(0, yA), ets_Double2DVec(1, 0));
  double left = 0.0, right = widthE - 1;
  const int32 k0 = crossingKindsE[0], k1 = crossingKindsE[1];
  const double eps = toleranceE;
  if (k0 == 1) {
    const double t = startLineE.intersection(scan);
    // The small negative allowance keeps a row through the vertex from being missed by rounding.
    if (t < kParallel && t >= -eps) {
      const double px = startLineE.point(t).xE;
      if (startLineE.directionE.yE < 0) {
        right = std::min(right, px);
      } else {
        left = std::max(0.0, px);
      }
    }
  }
  if (k0 <= 2 && k1 >= 2) {
    const double t = baseLineE.intersection(scan);
    // Rows beyond the ends of the edge are limited by the other two lines, not by its extension.
    if (t >= -eps && t <= edgeLengthE + eps) {
      const double px = baseLineE.point(t).xE;
      if (baseLineE.directionE.yE > 0) {
        right = std::min(right, px);
      } else {
        left = std::max(left, px);
      }
    }
  }
  if (k1 == 3) {
    const double t = endLineE.intersection(scan);
    if (t < kParallel && t >= -eps) {
      const double px = endLineE.point(t).xE;
      if (endLineE.directionE.yE > 0) {
        right = std::min(right, px);
      } else {
        left = std::max(left, px);
      }
    }
  }
  auto clampX = [this](double vA) {
    // Casting a double outside the int32 range is undefined, so such values go straight to a
    // border column; NaN gives 0.
    const int32 v = vA >= -2147483648.0 && vA < 2147483648.0
                        ? static_cast<int32>(vA)
                        : (vA > 0 ? widthE - 1 : 0);
    return std::min(std::max(v, 0), widthE - 1);
  };
  x0A = clampX(left);
  x1A = clampX(right);
}

// Projects the offset from p1E onto the edge normal: positive outside the polygon, negative on its
// inner side.
double eim_ToneDownBckSpp::distanceToBase(int32 xA, int32 yA) const {
  const ets_Double2DVec v = ets_Double2DVec(xA, yA) - ets_Double2DVec(p1E);
  return v * rotQuartRight(baseLineE.directionE);
}

void eim_ToneDownBckSpp::compAvgGrayValue(const eim_Image& imageA,
                                          const ets_IntPolygon& polygonA) const {
  switch (pixelAvgTypeE) {
    case eim_PIXEL_AVG_BACKGROUND:
      computeAvgBackgroundGrayValue(imageA, polygonA);
      return;
    case eim_PIXEL_AVG_NODES:
      compAvgNodesGrayValue(imageA, polygonA);
      return;
  }
  // Reached for a value outside the two cases, such as another number taken over by a binary read.
  throw ert_Error(
      "eim_ToneDownBckSpp::compAvgGrayValue( const eim_Image&, const "
      "ets_IntPolygon& ): cannot process pixel average type '%s'",
      ebs_string(pixelAvgTypeE).cStr());
}

void eim_ToneDownBckSpp::computeAvgBackgroundGrayValue(
    const eim_Image& imageA, const ets_IntPolygon& polygonA) const {
  const int32 w = imageA.width(), h = imageA.height(), n = polygonA.size();
  // The distance at which the weight falls to 0.1, about 10.3 pixels for factor 0.8. One pixel is
  // sampled that far out from each vertex, along the normal of the edge leading to it.
  const double r = logWeightLimitE / std::log(toneDecFactorE);
  const bool known = withPixels(imageA, [&](auto* p) {
    double sum = 0.0;
    for (int32 i = 0; i < n; ++i) {
      const ets_Double2DVec v(polygonA[i]);
      ets_Double2DVec normal =
          rotQuartRight(v - ets_Double2DVec(polygonA[ebs_wrapAround(i - 1, n)]));
      normal.normalize();
      const ets_Double2DVec s = v + normal * r;
      // NaN (a vertex repeated, no weight limit) counts as the low border.
      const int32 x = s.xE >= 0 ? (s.xE >= w ? w - 1 : static_cast<int32>(s.xE)) : 0;
      const int32 y = s.yE >= 0 ? (s.yE >= h ? h - 1 : static_cast<int32>(s.yE)) : 0;
      sum += p[int64(y) * w + x];
    }
    avgE = n > 0 ? sum * (1.0 / n) : 0.0;
  });
  if (!known) {
    throw ert_Error(
        "eim_ToneDownBckSpp::computeAvgBackgroundGrayValue( const eim_Image&, "
        "const ets_IntPolygon& ): image type \"%s\" not supported",
        ebs_string(imageA.imageType()).cStr());
  }
}

void eim_ToneDownBckSpp::compAvgNodesGrayValue(
    const eim_Image& imageA, const ets_IntPolygon& polygonA) const {
  const int32 w = imageA.width(), h = imageA.height();
  const bool known = withPixels(imageA, [&](auto* p) {
    double sum = 0.0;
    int32 count = 0;
    for (int32 i = 0; i < polygonA.size(); ++i) {
      const ets_Int2DVec& v = polygonA[i];
      // Vertices may lie outside the image and are then left out; with none inside the average is
      // 0, so the surroundings fade to black.
      if (v.xE >= 0 && v.xE < w && v.yE >= 0 && v.yE < h) {
        sum += p[int64(v.yE) * w + v.xE];
        ++count;
      }
    }
    avgE = count > 0 ? sum / count : 0.0;
  });
  if (!known) {
    throw ert_Error(
        "eim_ToneDownBckSpp::compAvgNodesGrayValue( const eim_Image&, const "
        "ets_IntPolygon& ): image type \"%s\" not supported",
        ebs_string(imageA.imageType()).cStr());
  }
}

// Fades what lies outside the polygon and leaves the inside as copied. Fewer than three vertices
// enclose nothing and give a plain copy.
void eim_ToneDownBckSpp::suppress(const eim_Image& srcImageA,
                                  const ets_IntPolygon& polygonA,
                                  eim_Image& dstImageA) const {
  // The in-place form builds its result in a separate image, so one object passed twice is sent
  // there and takes on its restriction to byte images.
  if (&srcImageA == &dstImageA) {
    suppress(dstImageA, polygonA);
    return;
  }
  checkFactor();
  prepare(srcImageA);
  vertexCountE = polygonA.size();
  const ets_IntPolygon q = correctOrientation(polygonA);
  dstImageA = srcImageA;
  if (srcImageA.size() == 0 || vertexCountE < 3) return;
  compAvgGrayValue(dstImageA, q);
  const double f = toneDecFactorE, avg = avgE;
  const int32 w = widthE, h = heightE;
  withPixels(dstImageA, [&](auto* p) {
    // Values are read from the unfaded copy, so overlapping trapezoids take
    // the later edge's value.
    using P = std::remove_pointer_t<decltype(p)>;
    const std::vector<P> source(p, p + int64(w) * h);
    for (int32 i = 0; i < vertexCountE; ++i) {
      if (computeTrapezoid(i, q) != 2) continue;
      int32 y0 = 0, y1 = 0;
      getYRange(y0, y1);
      for (int32 y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y) {
        int32 x0 = 0, x1 = 0;
        getXRange(y, x0, x1);
        // getXRange truncates the left end, which can put it one pixel inside the polygon; there
        // the weight would exceed 1.
        if (x1 > x0 && distanceToBase(x0, y) < 0) ++x0;
        if (x1 < x0) continue;
        const double d0 = distanceToBase(x0, y);
        // Distance changes linearly along a row, so two evaluations give the slope and two powers
        // replace one per pixel. With factor 0.8, d0 = 2 and slope 1 the weights are 0.64, 0.512,
        // 0.4096. A single pixel has no slope.
        const double s = x1 == x0 ? 0.0 : (distanceToBase(x1, y) - d0) / (x1 - x0);
        double weight = std::pow(f, d0);
        const double step = std::pow(f, s);
        const P* in = source.data() + int64(y) * w;
        P* out = p + int64(y) * w;
        for (int32 x = x0; x <= x1; ++x, weight *= step) {
          fade(out[x], in[x], weight, avg);
        }
      }
    }
  });
}

void eim_ToneDownBckSpp::suppress(eim_Image& imageA,
                                  const ets_IntPolygon& polygonA) const {
  if (imageA.imageType() != eim_BYTE_IMAGE) {
    throw ert_Error(
        "void eim_ToneDownBckSpp::suppress( eim_Image& imageA, const "
        "ets_IntPolygon& polygonA ) const: image type \"%s\" not supported",
        ebs_string(imageA.imageType()).cStr());
  }
  // The separate result leaves the given image unchanged if the fading throws.
  eim_ByteImage result;
  suppress(imageA, polygonA, result);
  imageA = result;
}

esm_OutStream& eim_ToneDownBckSpp::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_Version(100).write(outA);
  // The labels must agree with those read checks; the binary form stores the bare factor and the
  // type as an int32.
  if (outA.text()) {
    outA.write("tone decrease factor per pixel = ");
    outA.write(toneDecFactorE);
    outA.write("\npixel average type = ");
    outA << pixelAvgTypeE;
    outA.write("\n");
  } else {
    outA.write(toneDecFactorE);
    outA.write(static_cast<int32>(pixelAvgTypeE));
  }
  return outA;
}

esm_InStream& eim_ToneDownBckSpp::read(esm_InStream& inA) {
  ebs_ClassId next;
  next.peek(inA);
  // Without this class header the method warns and returns with the present settings unchanged.
  if (!next.is(eim_TONE_DOWN_BCK_SPP_ID)) {
    ert_warning(
        "esm_InStream& eim_ToneDownBckSpp::read( esm_InStream& inA ): old "
        "format detected");
    return inA;
  }
  readChecked(inA);
  ebs_Version(inA, ebs_Version(100), pid());
  // Read into locals first, so a factor that is refused below leaves both settings as they were.
  double factor = 0.0;
  eim_PixelAvgType type = eim_PIXEL_AVG_BACKGROUND;
  if (inA.text()) {
    inA.check("tone decrease factor per pixel =");
    inA.read(factor);
    inA.check("pixel average type =");
    inA >> type;
  } else {
    int32 raw = 0;
    inA.read(factor);
    inA.read(raw);
    type = static_cast<eim_PixelAvgType>(raw);
  }
  if (const char* fault = factorFault(factor)) {
    throw ert_Error(
        "esm_InStream& eim_ToneDownBckSpp::read( esm_InStream& inA ): tone "
        "decrease factor %g %s",
        factor, fault);
  }
  toneDecFactorE = factor;
  pixelAvgTypeE = type;
  return inA;
}
