/*
 * Draws sets of vectors as grey images: scatter plots of one component against another, mosaics of
 * such plots, and histograms. The range functions measure the components first, and their results
 * go into the plot functions as rectangles or as a flat array, so both calls have to use the same
 * components and step. A mosaic asks a callback for each tile at its final size and pastes it into
 * the larger image, which lets the mosaics nest. No state is kept between calls.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/SimilarityMaps/EvalFunctions.h"

namespace {

// A negative width or height counts as 0, so a tile that the gaps leave no room for becomes an
// empty image that paste copies nothing from.
eim_ByteImage filled(int32 widthA, int32 heightA, uint8 valueA) {
  eim_ByteImage image;
  image.size(std::max(widthA, 0), std::max(heightA, 0));
  image.init(valueA);
  return image;
}

// Copies tileA into imageA at (xA, yA), clipped to imageA.
void paste(eim_ByteImage& imageA, const eim_ByteImage& tileA, int32 xA,
           int32 yA) {
  // Clipping is done per pixel, so a tile may start at a negative position or reach past the right
  // or bottom edge and its visible part still lands in place.
  for (int32 y = 0; y < tileA.height(); ++y) {
    const int32 ty = yA + y;
    if (ty < 0 || ty >= imageA.height()) continue;
    for (int32 x = 0; x < tileA.width(); ++x) {
      const int32 tx = xA + x;
      if (tx < 0 || tx >= imageA.width()) continue;
      imageA.arrPtrE[ty * imageA.width() + tx] =
          tileA.arrPtrE[y * tileA.width() + x];
    }
  }
}

// Rounds a position to a pixel index in 0 .. sizeA - 1. With sizeA 100, 99.6 rounds to 100 and
// becomes 99. The caller makes sure that sizeA is at least 1, since 0 would give index -1.
int32 clampTo(double vA, int32 sizeA) {
  // Written as a negation so that NaN, for which each comparison is false, also ends at 0 and does
  // not reach the cast.
  if (!(vA > 0.0)) return 0;
  const double r = std::nearbyint(vA);
  // The comparison is made on the double, before the cast, because converting a value too large
  // for int32 is undefined.
  return r >= sizeA ? sizeA - 1 : static_cast<int32>(r);
}

// A component outside the vector reads as 0, so vectors shorter than the first one can still be
// measured and plotted.
float component(const ets_FloatVec& vA, int32 cA) {
  return cA >= 0 && cA < vA.size() ? vA[cA] : 0.0f;
}

// The first vector alone decides the dimension; an empty array has dimension 0, which makes the
// callers' loops over components or blocks run zero times.
int32 dimension(const ets_FloatVecArr& vecArrA) {
  return vecArrA.size() > 0 ? vecArrA[0].size() : 0;
}

// The result refers to the object inside rectArrA, so it is valid no longer than that array. A
// missing index and an object of another class raise the same error.
const ets_FloatRect& rectAt(const ebs_ObjectArr& rectArrA, int32 kA) {
  const ets_FloatRect* rect =
      kA >= 0 && kA < rectArrA.size()
          ? dynamic_cast<const ets_FloatRect*>(&rectArrA.object(kA))
          : nullptr;
  if (rect == nullptr) {
    throw ert_Error("vfs_scatterPlot: rectangle %i is missing or no ets_FloatRect",
                    kA);
  }
  return *rect;
}

// The mosaic of the plots of tiles 0 .. countA - 1 on backgroundA, the gap a
// 1/gapDivA of the width per column.
template <class F>
eim_ByteImage mosaic(int32 countA, int32 widthA, int32 heightA, int32 gapDivA,
                     uint8 backgroundA, F tileA) {
  eim_ByteImage image = filled(widthA, heightA, backgroundA);
  if (countA <= 0) return image;
  // The column count is the square root rounded down and the row count is rounded up to fit the
  // rest: 5 tiles give 2 columns and 3 rows, with the last cell left as background.
  const int32 cols = std::max(1, static_cast<int32>(std::sqrt(static_cast<double>(countA))));
  const int32 rows = (countA + cols - 1) / cols;
  // For 5 tiles on 200 x 300 pixels with gapDivA 20, the gap is 200 / 40 = 5, a cell is 97 x 98
  // and a tile 92 x 93. Tile 4 then starts at x = 5, y = 5 + 2 * 98 = 201. The same gap, taken
  // from the width, serves both directions.
  const int32 gap = widthA / (cols * gapDivA);
  const int32 cellW = (widthA - gap) / cols;
  const int32 cellH = (heightA - gap) / rows;
  for (int32 k = 0; k < countA; ++k) {
    const eim_ByteImage tile = tileA(k, cellW - gap, cellH - gap);
    paste(image, tile, gap + (k % cols) * cellW, gap + (k / cols) * cellH);
  }
  return image;
}

}  // namespace

// The minimum of component c is at 2 * c and its maximum at 2 * c + 1, the layout the histogram
// grid below reads.
ebs_FloatArr vfs_rangeArr(const ets_FloatVecArr& vecArrA) {
  const int32 d = dimension(vecArrA);
  ebs_FloatArr out;
  out.size(2 * d, false);
  for (int32 c = 0; c < d; ++c) {
    const ebs_FloatArr values = vfs_arr(vecArrA, c);
    out[2 * c] = values.min();
    out[2 * c + 1] = values.max();
  }
  return out;
}

ets_FloatRect vfs_rangeRect(const ets_FloatVecArr& vecArrA, int32 c1A,
                            int32 c2A) {
  // The bounds start inverted at the largest float values, so the first number replaces both.
  // Without vectors the rectangle stays inverted. A NaN component changes no bound, because the
  // comparison inside std::min and std::max is false for it.
  float minX = 3.4028235e38f;
  float minY = 3.4028235e38f;
  float maxX = -3.4028235e38f;
  float maxY = -3.4028235e38f;
  for (int32 i = 0; i < vecArrA.size(); ++i) {
    const float x = component(vecArrA[i], c1A);
    const float y = component(vecArrA[i], c2A);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  return ets_FloatRect(minX, minY, maxX, maxY);
}

// One rectangle per whole block of stepA components; a remainder is left out. Dimension 10 with
// stepA 4 gives two rectangles, the second for c1A + 4 and c2A + 4. A stepA below 1 gives an empty
// array.
ebs_ObjectArr vfs_rangeRectArr(const ets_FloatVecArr& vecArrA, int32 c1A,
                               int32 c2A, int32 stepA) {
  ebs_ObjectArr out;
  const int32 n = stepA > 0 ? dimension(vecArrA) / stepA : 0;
  for (int32 k = 0; k < n; ++k) {
    out.add(vfs_rangeRect(vecArrA, c1A + k * stepA, c2A + k * stepA));
  }
  return out;
}

// Each block gets an array of countA rectangles over neighbouring, overlapping pairs. With stepA
// 4, startA 0 and countA 3, block 1 covers the pairs (4, 5), (5, 6) and (6, 7), the nesting that
// the blockwise vfs_scatterPlots expects.
ebs_ObjectArr vfs_rangeRectArrArr(const ets_FloatVecArr& vecArrA, int32 stepA,
                                  int32 startA, int32 countA) {
  ebs_ObjectArr out;
  const int32 n = stepA > 0 ? dimension(vecArrA) / stepA : 0;
  for (int32 k = 0; k < n; ++k) {
    ebs_ObjectArr rects;
    for (int32 j = 0; j < countA; ++j) {
      const int32 c = startA + k * stepA + j;
      rects.add(vfs_rangeRect(vecArrA, c, c + 1));
    }
    out.add(rects);
  }
  return out;
}

// Each vector darkens one pixel by stepA, so dense regions come out darker. Points outside rectA
// are drawn on the nearest border, and row 0 holds the smallest second component.
eim_ByteImage vfs_scatterPlot(const ets_FloatVecArr& vecArrA,
                              const ets_FloatRect& rectA, int32 c1A, int32 c2A,
                              int32 widthA, int32 heightA, int32 stepA) {
  eim_ByteImage image = filled(widthA, heightA, 255);
  // clampTo needs at least one column and one row, so an empty image returns before any point is
  // placed.
  if (image.width() == 0 || image.height() == 0) return image;
  // Subtracting in double keeps the extent finite even when the two bounds lie at opposite ends of
  // the float range.
  const double dx = static_cast<double>(rectA.vecMaxE.xE) - rectA.vecMinE.xE;
  const double dy = static_cast<double>(rectA.vecMaxE.yE) - rectA.vecMinE.yE;
  for (int32 i = 0; i < vecArrA.size(); ++i) {
    const double x = component(vecArrA[i], c1A) - rectA.vecMinE.xE;
    const double y = component(vecArrA[i], c2A) - rectA.vecMinE.yE;
    // With 100 columns and a range of 0 to 2, x = 0.5 gives column 25, while x = 2 gives 100,
    // which clampTo turns into 99. A range without extent puts the points in column 0 and avoids a
    // division by zero.
    const int32 col = clampTo(dx > 0.0 ? widthA * x / dx : 0.0, image.width());
    const int32 row = clampTo(dy > 0.0 ? y / dy * heightA : 0.0, image.height());
    uint8& pixel = image.arrPtrE[row * image.width() + col];
    // The difference is taken as int and stopped at 0, as a uint8 would wrap round to a light
    // grey. With stepA 100 a pixel goes 255, 155, 55, 0.
    pixel = static_cast<uint8>(std::max(0, pixel - stepA));
  }
  return image;
}

// Tile k plots component startA + k against the next one inside rectangle k, so rectArrA needs
// countA entries; rectAt throws at the first one missing.
eim_ByteImage vfs_scatterPlots(const ets_FloatVecArr& vecArrA,
                               const ebs_ObjectArr& rectArrA, int32 startA,
                               int32 countA, int32 widthA, int32 heightA,
                               int32 stepA) {
  return mosaic(countA, widthA, heightA, 20, 128,
                [&](int32 kA, int32 wA, int32 hA) {
                  return vfs_scatterPlot(vecArrA, rectAt(rectArrA, kA),
                                         startA + kA, startA + kA + 1, wA, hA,
                                         stepA);
                });
}

// One tile per block of dA components, in the order vfs_rangeRectArr builds its rectangles when it
// is given the same c1A, c2A and step.
eim_ByteImage vfs_scatterPlot(const ets_FloatVecArr& vecArrA, int32 dA,
                              const ebs_ObjectArr& rectArrA, int32 c1A,
                              int32 c2A, int32 widthA, int32 heightA,
                              int32 stepA) {
  const int32 n = dA > 0 ? dimension(vecArrA) / dA : 0;
  return mosaic(n, widthA, heightA, 10, 128,
                [&](int32 kA, int32 wA, int32 hA) {
                  return vfs_scatterPlot(vecArrA, rectAt(rectArrA, kA),
                                         c1A + kA * dA, c2A + kA * dA, wA, hA,
                                         stepA);
                });
}

eim_ByteImage vfs_scatterPlots(const ets_FloatVecArr& vecArrA, int32 dA,
                               const ebs_ObjectArr& rectArrArrA, int32 startA,
                               int32 countA, int32 widthA, int32 heightA,
                               int32 stepA) {
  const int32 n = dA > 0 ? dimension(vecArrA) / dA : 0;
  // The darker background of 64 keeps the blocks apart from the gaps of 128 inside each inner
  // mosaic.
  return mosaic(n, widthA, heightA, 10, 64, [&](int32 kA, int32 wA, int32 hA) {
    // Only the upper bound needs a test, since mosaic counts kA up from 0.
    const ebs_ObjectArr* rects =
        kA < rectArrArrA.size()
            ? dynamic_cast<const ebs_ObjectArr*>(&rectArrArrA.object(kA))
            : nullptr;
    if (rects == nullptr) {
      throw ert_Error("vfs_scatterPlots: rectangle array %i is missing", kA);
    }
    return vfs_scatterPlots(vecArrA, *rects, startA + kA * dA, countA, wA, hA,
                            stepA);
  });
}

// Draws black bars from differences of the cumulated counts, so that when there are more bins than
// columns the bins a column steps over are added into its bar and not lost.
eim_ByteImage vfs_plotHist(const ebs_IntArr& histA, int32 widthA,
                           int32 heightA) {
  eim_ByteImage image = filled(widthA, heightA, 255);
  const int32 n = histA.size();
  if (n == 0 || image.width() == 0) return image;
  int32 peak = 0;
  for (int32 i = 0; i < n; ++i) peak = std::max(peak, histA[i]);
  // The count that fills the plot height: the peak bin times the bins per column. With 256 bins,
  // 128 columns and a peak of 50 it is 100. The product is formed in int64 because peak * n can
  // exceed int32.
  const int64 scale = static_cast<int64>(peak) * n / widthA;
  // An empty or low histogram has no scale: no column is drawn.
  if (scale <= 0) return image;
  std::vector<int64> cumulated(static_cast<size_t>(n));
  int64 sum = 0;
  for (int32 i = 0; i < n; ++i) cumulated[i] = sum += histA[i];
  const int32 margin = static_cast<int32>(heightA * 0.1);
  int64 previous = 0;
  for (int32 col = 0; col < widthA; ++col) {
    // With 256 bins on 128 columns, column 3 reads the sum up to bin 6 and column 2 the sum up to
    // bin 4, so the bar of column 3 stands for bins 5 and 6.
    const int64 v = cumulated[std::min(static_cast<int64>(n) * col / widthA,
                                       static_cast<int64>(n - 1))];
    const int64 t = (v - previous) * (heightA - 2 * margin) / scale;
    previous = v;
    // A bar of length 0 still marks its baseline row. Below a height of 10 the margin is 0 and the
    // loop starts one row under the image, which the test on row catches, as it does for bars
    // longer than the plot.
    for (int64 row = heightA - margin; row >= heightA - margin - t; --row) {
      if (row >= 0 && row < heightA) image.arrPtrE[row * widthA + col] = 0;
    }
  }
  return image;
}

eim_ByteImage vfs_plotHist(const ets_FloatVecArr& vecArrA,
                           const ebs_FloatArr& rangeArrA, int32 perRowA,
                           int32 widthA, int32 heightA) {
  const int32 d = dimension(vecArrA);
  // Checked before the division below, which a perRowA of 0 would break.
  if (perRowA < 1) {
    throw ert_Error(
        "eim_ByteImage vfs_plotHist( const ets_FloatVecArr& vecArrA, const "
        "ebs_FloatArr& rangeArrA, int32 perRowA, int32 widthA, int32 heightA "
        "):\nperRowA (%i) < 1",
        perRowA);
  }
  // Only full rows are drawn: 10 components with 4 per row give 2 rows, and the last 2 components
  // do not appear.
  const int32 rows = d / perRowA;
  eim_ByteImage image = filled((widthA + 5) * perRowA + 5,
                               rows * (heightA + 5) + 5, 128);
  for (int32 r = 0; r < rows; ++r) {
    for (int32 k = 0; k < perRowA; ++k) {
      const int32 c = r * perRowA + k;
      // A component without an entry in rangeArrA gets the range 0 to 0 instead of a read past the
      // end of the array.
      const float lo = 2 * c + 1 < rangeArrA.size() ? rangeArrA[2 * c] : 0.0f;
      const float hi = 2 * c + 1 < rangeArrA.size() ? rangeArrA[2 * c + 1] : 0.0f;
      const ebs_FloatArr hist = vfs_hist(vfs_arr(vecArrA, c), lo, hi, 256);
      ebs_IntArr counts;
      counts.size(256, false);
      for (int32 i = 0; i < 256; ++i) counts[i] = static_cast<int32>(hist[i]);
      paste(image, vfs_plotHist(counts, widthA, heightA), 5 + k * (widthA + 5),
            5 + r * (heightA + 5));
    }
  }
  return image;
}
