/*
 * Correlates a disc of grey pixels with a complex wave under a Gaussian envelope, once in integers
 * and twice in floating point. The three versions share one path: envelope() yields the factor a,
 * the squared radius r2 follows from a and the precision, Window cuts the disc's bounding box to
 * the image, and a double loop gathers sums over the disc. The sums hold the weighted cosine and
 * sine, both again times the grey value, and the plain grey value, so the mean can be removed
 * after a single pass. The integer version also needs its tables, which it builds on first use.
 */
#include "Kernel/common/src/FeatureVector/Gabor.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"

namespace {

// The window of a disc of radius rA about (xA, yA): rnd(x - R) .. rnd(x +
// R) (the maximum exclusive) on both axes, intersected with the image.
// Points and radii that are no numbers give an empty window.
struct Window {
  int32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  Window(const eim_ByteImage& imageA, float xA, float yA, float rA)
      : x0(corner(xA - rA, imageA.widthE)),
        y0(corner(yA - rA, imageA.heightE)),
        x1(corner(xA + rA, imageA.widthE)),
        y1(corner(yA + rA, imageA.heightE)) {}
  bool empty() const { return x1 <= x0 || y1 <= y0; }

  static int32 corner(float vA, int32 sizeA) {
    // The order of the tests matters: a NaN fails the first comparison and gives 0, and values
    // beyond the image are cut before the conversion to an integer, which could not hold them.
    if (!(vA > 0.0f)) return 0;
    if (vA >= static_cast<float>(sizeA)) return sizeA;
    const int32 v = static_cast<int32>(std::nearbyint(vA));
    return v < sizeA ? v : sizeA;
  }
};

// a = |k|^2 / sigma^2, or false for a zero wave vector or sigma.
bool envelope(const ets_Float2DVec& kA, float sigmaA, float& aA) {
  const float k2 = kA.xE * kA.xE + kA.yE * kA.yE;
  const float s2 = sigmaA * sigmaA;
  // The squares are tested, not the inputs, because they are what gets divided; a tiny sigma whose
  // square underflows to 0 counts as zero too. A NaN passes here and is stopped by the callers'
  // test of r2.
  if (s2 == 0.0f || k2 == 0.0f) return false;
  aA = k2 / s2;
  return true;
}

int64 round64(double vA) {
  // The negated comparison sends NaN to the negative limit as well. The limit stays well below the
  // 64-bit maximum of about 9.2e18, which leaves room for the small offsets and steps added later.
  if (!(std::fabs(vA) < 4.0e18)) return vA > 0 ? int64(4.0e18) : -int64(4.0e18);
  return static_cast<int64>(std::nearbyint(vA));
}

const double kPhaseUnits = 10430.378;  // 65536 / 2 pi, cut to three decimals

// v^2, saturated: disc coordinates of points far beyond any image would
// overflow; saturated, they lie outside every disc all the same.
inline int64 squared(int64 vA) {
  // 3037000499 is the largest integer whose square still fits into a signed 64-bit number.
  return vA > 3037000499 || vA < -3037000499 ? INT64_MAX : vA * vA;
}

}  // namespace

void vfv_Gabor::free() {
  sineE.deletePtrs();
  gaussE.deletePtrs();
  colWeightE.deletePtrs();
  rowWeightE.deletePtrs();
  initializedE = false;
}

void vfv_Gabor::build() const {
  // A response calls this each time, so a built bank returns at once; free() clears the flag and
  // thereby forces a rebuild.
  if (initializedE) return;
  sineE.size(256, false);
  for (int32 i = 0; i < 256; ++i) {
    sineE.arrPtrE[i] = static_cast<int16>(std::nearbyint(
        static_cast<float>(std::sin(i * M_PI * 0.0078125) * 1024)));
  }
  gaussE.size(1024, false);
  for (int32 i = 0; i < 1024; ++i) {
    const float a = static_cast<float>(i - 512) * 0.0078125f;
    gaussE.arrPtrE[i] = static_cast<int16>(std::nearbyint(std::exp(-a * a) * 1024.0f));
  }
  // Starting sizes; response() resizes both arrays to its window.
  colWeightE.size(256, false);
  rowWeightE.size(256, false);
  initializedE = true;
}

ebs_Complex vfv_Gabor::response(const eim_ByteImage& imageA,
                                const ets_Float2DVec& posA,
                                const ets_Float2DVec& kA, float sigmaA,
                                float lnPrecisionA) const {
  build();
  float a = 0.0f;
  if (!envelope(kA, sigmaA, a)) return ebs_Complex(0.0f, 0.0f);
  // The envelope exp(-a d^2 / 2) falls to 1 / precision at d^2 = 2 ln(precision) / a. For |k| =
  // 0.8, sigma = 2 pi and precision 100, a is about 0.0162 and r2 about 568, a radius of 23.8
  // pixels; about x = 32 the window then runs from 8 to 56.
  const float r2 = static_cast<float>(2.0 * lnPrecisionA / a);
  // Written so that a NaN is turned away together with zero and negative values.
  if (!(r2 > 0.0f)) return ebs_Complex(0.0f, 0.0f);
  const Window win(imageA, posA.xE, posA.yE, std::sqrt(r2));
  if (win.empty()) return ebs_Complex(0.0f, 0.0f);
  const int32 nx = win.x1 - win.x0;
  const int32 ny = win.y1 - win.y0;
  colWeightE.size(nx, false);
  rowWeightE.size(ny, false);
  // Offset from the point to the centre of the window's first pixel; the weights, the phase and
  // the disc test all start from it.
  const float dx0 = static_cast<float>(win.x0) - posA.xE + 0.5f;
  const float dy0 = static_cast<float>(win.y0) - posA.yE + 0.5f;

  // Envelope weights: the argument in units of 1/32768 (with the rounding
  // offset), looked up in steps of 1/128 of the Gaussian table.
  const int16* gauss = gaussE.arrPtrE;
  // The table holds exp(-u^2), so u = d sqrt(a / 2). With a = 0.5 the step is 16384; two pixels
  // from the point the sum is 32768, which shifts down to 128 and reads entry 640, 377 / 1024 =
  // 0.368 = exp(-1).
  const int64 step = round64(static_cast<float>(std::sqrt(a * 0.5) * 32768));
  auto weights = [&](float d0A, int32 nA, int16* outA) {
    int64 acc = round64(d0A * static_cast<float>(step)) + 128;
    for (int32 j = 0; j < nA; ++j) {
      int64 t = acc >> 8;
      // Offsets beyond the table are held at its first or last entry, where the rounded weight is
      // 0.
      if (acc > 131071) {
        t = 511;
      } else if (t <= -513) {
        t = -512;
      }
      outA[j] = gauss[t + 512];
      // Past the table's end the weight stays; stop before the sum overflows.
      if (acc <= (int64(1) << 40)) acc += step;
    }
  };
  weights(dx0, nx, colWeightE.arrPtrE);
  weights(dy0, ny, rowWeightE.arrPtrE);

  // Phase in units of 1/65536 turn; only its low 16 bits matter, so it
  // wraps as an unsigned number.
  const uint32 p0 = static_cast<uint32>(round64(
      static_cast<float>((kA.xE * dx0 + kA.yE * dy0) * kPhaseUnits)));
  // Conversion to unsigned keeps the value modulo 2^32 and so modulo a whole turn, for negative
  // wave components too. A component of 0.8 gives 8344 units per column.
  const uint32 dpx = static_cast<uint32>(round64(static_cast<float>(kA.xE * kPhaseUnits)));
  const uint32 dpy = static_cast<uint32>(round64(static_cast<float>(kA.yE * kPhaseUnits)));
  // Disc test in units of 1/64 pixel.
  const int64 x0 = round64(dx0 * 64.0f);
  int64 y = round64(dy0 * 64.0f);
  // The square of 64 units per pixel is 4096: r2 = 100 becomes 409600, reached at x = 640, ten
  // pixels out.
  const int64 l = round64(r2 * 4096.0f);

  const int16* sine = sineE.arrPtrE;
  const int16* colW = colWeightE.arrPtrE;
  const int16* rowW = rowWeightE.arrPtrE;
  int64 sc = 0, scv = 0, ss = 0, ssv = 0, sv = 0, n = 0;
  // The table index is the phase shifted right by 8, so adding half an index step once makes each
  // lookup round to the nearest entry.
  uint32 rowPhase = p0 + 128u;
  for (int32 r = 0; r < ny; ++r) {
    // What x^2 must stay below in this row. In a row that misses the disc it is zero or negative,
    // and the first loop runs to the end of the row.
    const int64 lim = l - squared(y);
    int64 x = x0;
    uint32 phase = rowPhase;
    int32 j = 0;
    // Skips to the disc's left edge. The phase must advance along with x and j, or the wave would
    // be shifted in the pixels that follow.
    while (j < nx && squared(x) >= lim) {
      x += 64;
      phase += dpx;
      ++j;
    }
    const uint8* row = imageA.arrPtrE + static_cast<int64>(win.y0 + r) * imageA.widthE + win.x0;
    while (j < nx && squared(x) < lim) {
      const int64 w = static_cast<int64>(colW[j]) * rowW[r];
      const int32 t = static_cast<int32>(phase >> 8);
      // A quarter turn is 64 entries, which makes the sine table serve as a cosine table.
      const int64 c = sine[(t + 64) & 255];
      const int64 s = sine[t & 255];
      // The weight w has 1.0 at 2^20, so the shift returns to units of 1/1024, and 524288 is the
      // half that rounds. Two weights of 724 and a cosine of 1024 give 512, that is 0.5.
      const int64 gc = (c * w + 524288) >> 20;
      const int64 gs = (s * w + 524288) >> 20;
      const int64 v = row[j];
      sc += gc;
      scv += gc * v;
      ss += gs;
      ssv += gs * v;
      sv += v;
      ++n;
      x += 64;
      phase += dpx;
      ++j;
    }
    y += 64;
    rowPhase += dpy;
  }
  const float inv = 1.0f / 1024.0f;
  // The sum of g (v - mean) equals the sum of g v less mean times the sum of g. The factor inv is
  // already inside m, so sc is not scaled again. Without pixels all sums are 0, and so is the
  // result.
  const float m = n > 0 ? static_cast<float>(sv) * inv / static_cast<float>(n) : 0.0f;
  const float re = (static_cast<float>(scv) * inv - static_cast<float>(sc) * m) * a;
  // The phase here grows with pixel minus point; the minus sign brings the result to the
  // convention of vfv_gaborResponseSlow, which measures point minus pixel.
  const float im = -((static_cast<float>(ssv) * inv - static_cast<float>(ss) * m) * a);
  return ebs_Complex(re, im);
}

esm_OutStream& vfv_Gabor::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  return outA;
}

esm_InStream& vfv_Gabor::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  return inA;
}

ebs_Complex vfv_gaborResponse(const eim_ByteImage& imageA,
                              const ets_Float2DVec& posA,
                              const ets_Float2DVec& kA, float sigmaA,
                              float precisionA) {
  float a = 0.0f;
  if (!envelope(kA, sigmaA, a)) return ebs_Complex(0.0f, 0.0f);
  const float r2 = static_cast<float>(2.0 * std::log(precisionA) / a);
  if (!(r2 > 0.0f)) return ebs_Complex(0.0f, 0.0f);
  const Window win(imageA, posA.xE, posA.yE, std::sqrt(r2));
  if (win.empty()) return ebs_Complex(0.0f, 0.0f);
  const float dx0 = static_cast<float>(win.x0) - posA.xE + 0.5f;
  const float dy0 = static_cast<float>(win.y0) - posA.yE + 0.5f;
  // Envelope factors exp(-h d^2) stepped as exp(-h (d + 1)^2) = exp(-h d^2)
  // exp(-2 h d) exp(-h); kept in double so that the far side of a wide
  // window does not overflow.
  const double h = 0.5 * a;
  const double e1 = std::exp(-h), e2 = e1 * e1;
  double gy = std::exp(-h * dy0 * dy0), ry = std::exp(-2 * h * dy0);
  const double gx0 = std::exp(-h * dx0 * dx0), rx0 = std::exp(-2 * h * dx0);
  // The wave at the first pixel, rotated by kx per column and ky per row.
  const float th0 = kA.xE * dx0 + kA.yE * dy0;
  const float ckx = std::cos(kA.xE), skx = std::sin(kA.xE);
  const float cky = std::cos(kA.yE), sky = std::sin(kA.yE);
  float rowC = std::cos(th0), rowS = std::sin(th0);
  float sc = 0, scv = 0, ss = 0, ssv = 0, sv = 0;
  int64 n = 0;
  float dy = dy0;
  for (int32 j = win.y0; j < win.y1; ++j) {
    double gx = gx0, rx = rx0;
    float c = rowC, s = rowS;
    float dx = dx0;
    const uint8* row = imageA.arrPtrE + static_cast<int64>(j) * imageA.widthE;
    for (int32 i = win.x0; i < win.x1; ++i) {
      if (dx * dx < r2 - dy * dy) {
        double g = gx * gy;
        // Far from the point one factor can underflow to 0 while its step ratio overflows, and
        // their product is no number; the exponential is then evaluated directly.
        if (!std::isfinite(g)) g = std::exp(-h * (double(dx) * dx + double(dy) * dy));
        const float gf = static_cast<float>(g);
        const float v = row[i];
        sc += gf * c;
        scv += gf * c * v;
        ss += gf * s;
        ssv += gf * s * v;
        sv += v;
        ++n;
      }
      // These steps also run for pixels outside the disc, to keep the recurrence in place, and gx
      // must move before rx, since it needs the ratio of the old column. With h = 0.5 from d = 0,
      // gx goes 1, 0.607, 0.135.
      gx *= e1 * rx;
      rx *= e2;
      // The temporary keeps the old cosine for the sine's update.
      const float cn = c * ckx - s * skx;
      s = s * ckx + c * skx;
      c = cn;
      dx += 1.0f;
    }
    gy *= e1 * ry;
    ry *= e2;
    const float cn = rowC * cky - rowS * sky;
    rowS = rowS * cky + rowC * sky;
    rowC = cn;
    dy += 1.0f;
  }
  const float mean = n > 0 ? sv / static_cast<float>(n) : 0.0f;
  return ebs_Complex((scv - sc * mean) * a, -((ssv - ss * mean) * a));
}

ebs_Complex vfv_gaborResponseSlow(const eim_ByteImage& imageA,
                                  const ets_Float2DVec& posA,
                                  const ets_Float2DVec& kA, float sigmaA,
                                  float precisionA) {
  float a = 0.0f;
  if (!envelope(kA, sigmaA, a)) return ebs_Complex(0.0f, 0.0f);
  const float r2 = 2.0f * std::log(precisionA) / a;
  if (!(r2 > 0.0f)) return ebs_Complex(0.0f, 0.0f);
  const Window win(imageA, posA.xE, posA.yE, std::sqrt(r2));
  if (win.empty()) return ebs_Complex(0.0f, 0.0f);
  float sc = 0, scv = 0, ss = 0, ssv = 0, sv = 0;
  int64 n = 0;
  for (int32 j = win.y0; j < win.y1; ++j) {
    const float dy = posA.yE - static_cast<float>(j) - 0.5f;
    // Half the chord of the disc in this row. A row just outside would give a negative root; cut
    // to 0, it makes i0 and i1 meet and the row empty.
    const float w = std::sqrt(std::fmax(0.0f, r2 - dy * dy));
    // Rounding the chord's ends selects pixels by their centres: an end at 8.2 rounds to 8 because
    // 8.5 lies inside, one at 8.7 rounds to 9.
    const int32 i0 = std::max(win.x0, Window::corner(posA.xE - w, imageA.widthE));
    const int32 i1 = std::min(win.x1, Window::corner(posA.xE + w, imageA.widthE));
    const uint8* row = imageA.arrPtrE + static_cast<int64>(j) * imageA.widthE;
    for (int32 i = i0; i < i1; ++i) {
      const float dx = posA.xE - static_cast<float>(i) - 0.5f;
      // The factor a is applied per pixel here, so the return statement has none.
      const long double g =
          std::exp(-static_cast<long double>(dx * dx + dy * dy) * a * 0.5L) * a;
      const float gf = static_cast<float>(g);
      const float th = dx * kA.xE + dy * kA.yE;
      const float v = row[i];
      sc += gf * std::cos(th);
      scv += gf * std::cos(th) * v;
      ss += gf * std::sin(th);
      ssv += gf * std::sin(th) * v;
      sv += v;
      ++n;
    }
  }
  const float mean = n > 0 ? sv / static_cast<float>(n) : 0.0f;
  return ebs_Complex(scv - sc * mean, ssv - ss * mean);
}
