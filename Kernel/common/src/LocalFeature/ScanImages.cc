/*
 * Prepares the pixels and integral tables for a sliding-window search, one scale at a time. assign
 * cuts out the region, brings it to a power-of-two level, resamples that into the work image and
 * sums it; nextScale repeats the later steps from the same level image for a larger scale. levelE,
 * levelNoE and scaleE must therefore stay in step, and the tables fit the current work image only.
 * blindListE has to be filled before assign, which moves it into region coordinates once; window
 * positions are derived from it again at each scale.
 */
#include "Kernel/common/src/LocalFeature/ScanImages.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Level image sides at or beyond this overflow the 16.16 arithmetic.
const int32 kMaxSide = 65536;

double powerOf2(double exponentA) {
  return double(std::pow(2.0L, static_cast<long double>(exponentA)));
}

}  // namespace

// Reads the owner from settingsE, so assign stores the settings before it builds its first
// message.
std::string vlf_ScanImages::signature(const char* functionA) const {
  return "void " + settingsE.ownerE + "::" + functionA + "() const";
}

void vlf_ScanImages::assign(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                            const vlf_ScanSettings& settingsA) {
  settingsE = settingsA;
  const std::string sig = signature("assign");
  // Written as a negated comparison so that NaN is refused too.
  if (!(settingsE.minScaleE > 0) || !std::isfinite(settingsE.minScaleE)) {
    throw ert_Error("%s:\nminimum scale %g is not positive", sig.c_str(),
                    double(settingsE.minScaleE));
  }
  if (!(settingsE.scaleStepE > 1.0f)) {
    throw ert_Error("%s:\nscale step %g is not greater than 1", sig.c_str(),
                    double(settingsE.scaleStepE));
  }
  // Multiplied in 64 bits: a 65536 x 65536 region would wrap to 0 in 32 bits and be taken for the
  // whole image.
  const int64 area = int64(regionA.vecMaxE.xE - regionA.vecMinE.xE) *
                     (regionA.vecMaxE.yE - regionA.vecMinE.yE);
  if (area != 0) {
    levelE.copy(imageA, regionA);
  } else {
    levelE = imageA;
  }
  scaleE = settingsE.minScaleE;
  const int32 pw = settingsE.patchWidthE, ph = settingsE.patchHeightE;
  // Stored borders may be huge: the widths are taken in 64 bits.
  int64 a = int64(pw) + 1, b = int64(ph) + 1;
  if (settingsE.useBorderInEffMaxScaleE) {
    // The border lets a window hang over the edge, so less of the patch has to fit. A patch 24
    // wide with border 4 needs 24 - 8 + 1 = 17 pixels, and never less than half the patch, 12.
    a = std::max<int64>(pw >> 1, pw - 2 * int64(settingsE.borderWidthE) + 1);
    b = std::max<int64>(ph >> 1, ph - 2 * int64(settingsE.borderHeightE) + 1);
  }
  // Must come before the loops below, while levelE still has the region's own size. A region 640
  // wide and a patch 24 wide give 640 / 25 = 25.6.
  effMaxScaleE = std::min(float(levelE.widthE) / float(a), float(levelE.heightE) / float(b));
  if (settingsE.maxScaleE >= 0) effMaxScaleE = std::min(settingsE.maxScaleE, effMaxScaleE);
  // The loops leave scaleE between about 2^level and 2^(level + 1): 0.7 ends at level -1, 3.0 at
  // level 1, and 2.0 stays at level 0. The 0.001 keeps a scale just under a power of two from
  // causing another doubling.
  levelNoE = 0;
  while (powerOf2(levelNoE - 0.001) > double(scaleE)) upscale();
  while (double(scaleE) > powerOf2(levelNoE + 1)) downscale();
  createWorkImage();
  createIntImages();
  createBlindRegionArr(area != 0 ? regionA
                                 : ets_IntRect(0, 0, imageA.widthE, imageA.heightE));
  createAdjustedBlindRegionArr();
}

// Doubles both sides and lowers the level by one. Source pixels land unchanged on even
// coordinates, which downscale relies on to undo the step exactly. An empty image only changes its
// level number.
void vlf_ScanImages::upscale() {
  const int32 w = levelE.widthE, h = levelE.heightE;
  if (int64(w) * h > 0) {
    if (2 * int64(w) >= kMaxSide || 2 * int64(h) >= kMaxSide) {
      throw ert_Error("%s:\ndoubling a %i x %i level image exceeds %i pixels a side",
                      signature("upscale").c_str(), w, h, kMaxSide - 1);
    }
    tempE = levelE;
    levelE.size(2 * w, 2 * h);
    const uint8* src = tempE.arrPtrE;
    uint8* dst = levelE.arrPtrE;
    const int32 w2 = 2 * w;
    for (int32 y = 0; y < h; ++y) {
      const uint8* s = src + int64(y) * w;
      uint8* d = dst + int64(2 * y) * w2;
      // Odd columns take the rounded-up mean of their neighbours and the last one repeats: 10, 13
      // becomes 10, 12, 13, 13.
      for (int32 x = 0; x < w; ++x) {
        d[2 * x] = s[x];
        d[2 * x + 1] = x + 1 < w ? uint8((s[x] + s[x + 1] + 1) >> 1) : s[x];
      }
    }
    // Odd rows are averaged from finished even rows, so this pass has to follow the one above.
    for (int32 y = 0; y < h - 1; ++y) {
      const uint8* above = dst + int64(2 * y) * w2;
      const uint8* below = above + 2 * int64(w2);
      uint8* d = dst + int64(2 * y + 1) * w2;
      for (int32 x = 0; x < w2; ++x) d[x] = uint8((above[x] + below[x] + 1) >> 1);
    }
    std::copy(dst + int64(2 * h - 2) * w2, dst + int64(2 * h - 1) * w2,
              dst + int64(2 * h - 1) * w2);
  }
  --levelNoE;
}

// Halves both sides, dropping an odd last row or column, and raises the level by one.
void vlf_ScanImages::downscale() {
  const int32 w = levelE.widthE, h = levelE.heightE;
  const int32 w2 = w >> 1, h2 = h >> 1;
  uint8* p = levelE.arrPtrE;
  // Works in place because the write position y * w2 + x never passes the read position 2 * y * w
  // + 2 * x of pixels still needed.
  for (int32 y = 0; y < h2; ++y) {
    const uint8* r0 = p + int64(2 * y) * w;
    const uint8* r1 = r0 + w;
    uint8* d = p + int64(y) * w2;
    for (int32 x = 0; x < w2; ++x) {
      // From level 0 up, four pixels are averaged. Below 0 the level came from upscale, so taking
      // the even pixel restores the earlier image without blurring it.
      d[x] = levelNoE >= 0
                 ? uint8((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 2) >> 2)
                 : r0[2 * x];
    }
  }
  // In place: the pixels stay at the front of the buffer.
  levelE.shrink(false);
  levelE.size(w2, h2);
  ++levelNoE;
}

void vlf_ScanImages::createWorkImage() {
  const int32 bw = settingsE.borderWidthE, bh = settingsE.borderHeightE;
  if (bh >= 32) {
    throw ert_Error("%s:\n borderHeightE >= 32", signature("createWorkImage").c_str());
  }
  const int32 w = levelE.widthE, h = levelE.heightE;
  if (w >= kMaxSide || h >= kMaxSide || bw < 0 || bh < 0 || bw > kMaxSide) {
    throw ert_Error("%s:\nthe %i x %i level image (border %i x %i) overflows the "
                    "16.16 resampling",
                    signature("createWorkImage").c_str(), w, h, bw, bh);
  }
  // The factor left after the level: scale 3.0 at level 1 gives 1.5, so t is 98304.
  const float s = float(std::ldexp(double(scaleE), -levelNoE));
  const uint32 t = uint32(s * 65536.0f);
  // Counts the output samples whose source position lies inside the side. 100 pixels at step 1.5
  // give 66, the last at 97.5; an exact division gives one less, so step 2 yields 49. Positions
  // stay below side * 65536, which fits 32 bits because sides are under 65536.
  const auto outSide = [t](int32 sideA) -> int32 {
    const uint64 num = uint64(sideA) * 65536u;
    if (num < t) return 0;
    const uint64 q = num / t;
    return int32(num % t == 0 ? q - 1 : q);
  };
  const int32 outW = outSide(w), outH = outSide(h);
  workWidthE = outW + 2 * bw;
  workHeightE = outH + 2 * bh;
  workE.size(workWidthE, workHeightE);
  rowBufferE.assign(size_t(std::max(w, 1)), 0);
  const uint8* lv = levelE.arrPtrE;
  for (int32 k = 0; k < outH; ++k) {
    const uint32 y = uint32(k) * t;
    const int32 r = int32(y >> 16);
    const uint32 f = y & 0xFFFF;
    // The last level row repeats below itself.
    const int32 r1 = std::min(r + 1, h - 1);
    const uint8* row0 = lv + int64(r) * w;
    const uint8* row1 = lv + int64(r1) * w;
    for (int32 x = 0; x < w; ++x) {
      // Keeps 6 fraction bits: at most 255 * 64 = 16320, which fits the 16-bit buffer.
      rowBufferE[x] = uint16((row0[x] * (65536u - f) + row1[x] * f) >> 10);
    }
    uint8* out = workE.arrPtrE + int64(bh + k) * workWidthE + bw;
    for (int32 m = 0; m < outW; ++m) {
      const uint32 p = uint32(m) * t;
      const int32 i = int32(p >> 16);
      const uint32 g = p & 0xFFFF;
      const int32 i1 = std::min(i + 1, w - 1);
      // Drops the 16 bits of the weight and the 6 kept in the row buffer together, so a flat area
      // of 200 goes through 12800 and back to 200.
      out[m] = uint8(((65536u - g) * rowBufferE[i] + g * rowBufferE[i1]) >> 22);
    }
  }
  const float a = settingsE.borderSofteningE;
  if (outH >= 2 && outW >= 2 && a != 0.0f) {
    softBorder();
    return;
  }
  for (int32 y = 0; y < workHeightE; ++y) {
    uint8* row = workE.arrPtrE + int64(y) * workWidthE;
    if (y < bh || y >= bh + outH) {
      std::fill(row, row + workWidthE, uint8(128));
    } else {
      std::fill(row, row + bw, uint8(128));
      std::fill(row + bw + outW, row + workWidthE, uint8(128));
    }
  }
}

// Grows the border outwards ring by ring, each pixel made from the ring inside it and drawn
// towards grey 128. With softening 0.5, an edge pixel of 200 continues as 164, then 146.
void vlf_ScanImages::softBorder() {
  const int32 bw = settingsE.borderWidthE, bh = settingsE.borderHeightE;
  const int32 outW = workWidthE - 2 * bw, outH = workHeightE - 2 * bh;
  // Beyond +-256 every softened pixel saturates anyway; no number counts as
  // 0. Either would otherwise convert out of the int64 range.
  float a = settingsE.borderSofteningE;
  if (!(a >= -256.0f)) a = a < 0.0f ? -256.0f : 0.0f;
  if (a > 256.0f) a = 256.0f;
  // g is the pixel's weight and f the grey's share, both in 16.16, so one() computes v * a + 128 *
  // (1 - a). two() shifts by 17 to average its two pixels as well.
  const int64 g = int64(a * 65536.0f);
  const int64 f = int64((1.0 - double(a)) * 128.0 * 65536.0);
  // Kept within bytes for softening factors outside (0, 1].
  const auto one = [g, f](uint8 vA) {
    return uint8(std::min<int64>(255, std::max<int64>(0, (vA * g + f) >> 16)));
  };
  const auto two = [g, f](uint8 lA, uint8 rA) {
    return uint8(std::min<int64>(255, std::max<int64>(0, ((lA + rA) * g + 2 * f) >> 17)));
  };
  const int32 ww = workWidthE;
  uint8* px = workE.arrPtrE;
  const auto at = [px, ww](int32 xA, int32 yA) -> uint8& { return px[int64(yA) * ww + xA]; };
  const auto rowFrom = [&](int32 dstA, int32 srcA) {
    for (int32 x = bw; x < bw + outW; ++x) {
      at(x, dstA) = x == bw || x == bw + outW - 1 ? one(at(x, srcA))
                                                   : two(at(x - 1, srcA), at(x + 1, srcA));
    }
  };
  // Starts next to the image and moves away, since each row reads the one before it.
  for (int32 j = 0; j < bh; ++j) rowFrom(bh - 1 - j, bh - j);
  for (int32 j = 0; j < bh; ++j) rowFrom(bh + outH + j, bh + outH - 1 + j);
  const int32 wh = workHeightE;
  const auto columnFrom = [&](int32 dstA, int32 srcA) {
    for (int32 y = 0; y < wh; ++y) {
      at(dstA, y) = y == 0 || y == wh - 1 ? one(at(srcA, y))
                                          : two(at(srcA, y - 1), at(srcA, y + 1));
    }
  };
  // Columns run over the full height and read the border rows just built, which is how the corners
  // get filled; they must come after the rows.
  for (int32 j = 0; j < bw; ++j) columnFrom(bw - 1 - j, bw - j);
  for (int32 j = 0; j < bw; ++j) columnFrom(bw + outW + j, bw + outW - 1 + j);
}

// Fills table row rowA from table row rowA - 1 and one work row, so rowA must be at least 1 and
// the row above already valid.
void vlf_ScanImages::integralRow(int32 rowA, int32 workRowA) {
  const int32 iw = workWidthE + 1;
  const uint8* src = workE.arrPtrE + int64(workRowA) * workWidthE;
  uint32* s = sumE.data() + int64(rowA) * iw;
  uint32* q = sqSumE.data() + int64(rowA) * iw;
  const uint32* sa = s - iw;
  const uint32* qa = q - iw;
  s[0] = q[0] = 0;
  uint32 r = 0, r2 = 0;
  for (int32 c = 0; c < workWidthE; ++c) {
    r += src[c];
    r2 += uint32(src[c]) * src[c];
    s[c + 1] = sa[c + 1] + r;
    q[c + 1] = qa[c + 1] + r2;
  }
}

void vlf_ScanImages::createIntImages() {
  const int32 sectionHeight = settingsE.sectionHeightE;
  // A negative height (read from a stored model) would size the tables
  // beyond any memory; refuse it before sizing.
  if (sectionHeight < 0) {
    throw ert_Error("%s:\nsectionHeightE (%i) too low",
                    signature("createSectionIntImages").c_str(), sectionHeight);
  }
  const int32 rows = sectionHeight == 0 ? workHeightE
                                        : std::min(sectionHeight, workHeightE);
  const size_t n = size_t(workWidthE + 1) * size_t(rows + 1);
  // Zeroing also provides row 0, the base that integralRow adds the first work row to.
  sumE.assign(n, 0);
  sqSumE.assign(n, 0);
  sectionStartE = 0;
  if (sectionHeight != 0 && sectionHeight < settingsE.patchHeightE) {
    throw ert_Error("%s:\nsectionHeightE (%i) too low",
                    signature("createSectionIntImages").c_str(), sectionHeight);
  }
  for (int32 r = 0; r < rows; ++r) integralRow(r + 1, r);
}

// Table row r holds the sums down to work row sectionStartE + r - 1, counted from the top of the
// work image. The move keeps that running total, so window differences stay right across old and
// new rows.
void vlf_ScanImages::moveIntImageSection(int32 shiftA) {
  const int32 S = settingsE.sectionHeightE;
  if (S <= 0 || shiftA == 0) return;  // the tables hold the whole image
  const int64 start = int64(sectionStartE) + shiftA;
  if (shiftA < 0 || start > workHeightE) {
    throw ert_Error("%s:\nsection shift (%i) outside the work image",
                    "blf_ChannelDetector_moveIntImageSection", shiftA);
  }
  const int64 iw = workWidthE + 1;
  const auto copyRow = [this, iw](int32 fromA, int32 toA) {
    std::copy(sumE.begin() + fromA * iw, sumE.begin() + (fromA + 1) * iw,
              sumE.begin() + toA * iw);
    std::copy(sqSumE.begin() + fromA * iw, sqSumE.begin() + (fromA + 1) * iw,
              sqSumE.begin() + toA * iw);
  };
  // Rows 1 .. held of the tables are valid now; rows 1 .. n are after the move.
  const int32 held = std::min<int32>(S, workHeightE - sectionStartE);
  const int32 n = int32(std::min<int64>(S, workHeightE - start));
  int32 kept = 0;
  if (shiftA <= held) {
    // The rows both sections share keep their running sums.
    kept = std::min(held, shiftA + n) - shiftA;
    // Row shiftA becomes the new base row 0. Going upwards is safe for the copy, as each target
    // lies before its source. With 40 rows held and a shift of 10, rows 10 to 40 move to 0 to 30
    // and rows 31 to 40 are summed below from work rows 40 to 49.
    for (int32 r = shiftA; r <= shiftA + kept; ++r) copyRow(r, r - shiftA);
  } else {
    // A jump past the rows held: carry the running sums on through the rows
    // jumped over in rows 0 and 1, then fill the section as a new one.
    copyRow(held, 0);
    for (int32 w = sectionStartE + held; w < start; ++w) {
      integralRow(1, w);
      copyRow(1, 0);
    }
  }
  for (int32 r = kept + 1; r <= n; ++r) integralRow(r, int32(start) + r - 1);
  sectionStartE = int32(start);
}

// Makes sure work rows rowA to rowA + rowsA - 1 are in the tables, sliding the section down if
// needed.
void vlf_ScanImages::updateIntImageSection(int32 rowA, int32 rowsA) {
  const int32 S = settingsE.sectionHeightE;
  if (S == 0) return;
  const char kWhere[] = "blf_ChannelDetector_updateIntImageSection";
  if (S < rowsA) throw ert_Error("%s:\nsectionHeightE (%i) too low", kWhere, S);
  // A row above the section start also returns here with nothing moved, so rows have to be asked
  // for from top to bottom within a scale.
  if (rowA - sectionStartE + rowsA <= S) return;
  int32 shift = rowA - sectionStartE;
  // Near the bottom the section stops at the last work row. With height 100, section 40 and start
  // 0, row 70 shifts by 60 instead of 70.
  if (S + rowA > workHeightE) shift = workHeightE - (sectionStartE + S);
  if (shift <= 0) throw ert_Error("%s:\nsection shift (%i) zero or negative", kWhere, shift);
  moveIntImageSection(shift);
  if (rowsA + rowA - sectionStartE > S) {
    throw ert_Error("%s:\ninsufficient section shift (%i)", kWhere, shift);
  }
}

bool vlf_ScanImages::nextScale() {
  const float x = scaleE * settingsE.scaleStepE;
  if (!(x < effMaxScaleE)) return false;
  // The level follows the scale before resampling: 1.8 * 1.2 = 2.16 passes 2, so a level 0 image
  // is halved and the remaining factor is 1.08.
  scaleE = x;
  while (double(scaleE) > powerOf2(levelNoE + 1)) downscale();
  createWorkImage();
  createIntImages();
  createAdjustedBlindRegionArr();
  return true;
}

// Counts window corners, 0 when the patch does not fit and capped at the largest int32. A work
// image 66 wide and a patch 24 wide count 42 columns.
int32 vlf_ScanImages::positions() const {
  const int64 w = std::max<int64>(0, workWidthE - settingsE.patchWidthE);
  const int64 h = std::max<int64>(0, workHeightE - settingsE.patchHeightE);
  return int32(std::min<int64>(w * h, 0x7FFFFFFF));
}

ets_Float3DVec vlf_ScanImages::pos(int32 xA, int32 yA) const {
  return ets_Float3DVec(float(xA - settingsE.borderWidthE) * scaleE,
                        float(yA - settingsE.borderHeightE) * scaleE, scaleE);
}

// The patch points into the work image and tables, so it must not be used after assign, nextScale
// or a section move.
vlf_Patch vlf_ScanImages::patch(int32 xA, int32 yA) const {
  vlf_Patch p(settingsE.patchWidthE, settingsE.patchHeightE, workWidthE, workHeightE,
              workWidthE + 1);
  p.xE = xA;
  p.yE = yA;
  p.strideE = 1;
  p.pixelsE = workE.arrPtrE + int64(yA) * workWidthE + xA;
  // Pixels are addressed by work row, but sums by row within the section.
  const int64 at = int64(yA - sectionStartE) * (workWidthE + 1) + xA;
  p.sumE = sumE.data() + at;
  p.sqSumE = sqSumE.data() + at;
  return p;
}

void vlf_ScanImages::windowSums(int32 xA, int32 yA, uint32& sumA, uint32& sqSumA) const {
  const int64 iw = workWidthE + 1;
  const int64 a = int64(yA - sectionStartE) * iw + xA;
  const int64 b = a + settingsE.patchWidthE;
  const int64 c = a + int64(settingsE.patchHeightE) * iw;
  const int64 d = c + settingsE.patchWidthE;
  // The tables may have wrapped, yet unsigned differences still give the true sum as long as that
  // sum fits 32 bits. For squares this holds up to at least 256 x 256 pixels.
  sumA = sumE[a] - sumE[b] - sumE[c] + sumE[d];
  sqSumA = sqSumE[a] - sqSumE[b] - sqSumE[c] + sqSumE[d];
}

void vlf_ScanImages::createBlindRegionArr(const ets_IntRect& regionA) {
  blindRectsE.clear();
  for (const ets_IntRect& r : blindListE) {
    const int64 w = int64(std::min(r.vecMaxE.xE, regionA.vecMaxE.xE)) -
                    std::max(r.vecMinE.xE, regionA.vecMinE.xE);
    const int64 h = int64(std::min(r.vecMaxE.yE, regionA.vecMaxE.yE)) -
                    std::max(r.vecMinE.yE, regionA.vecMinE.yE);
    if (w < 1 || h < 1) continue;
    blindRectsE.push_back(ets_IntRect(r.vecMinE.xE - regionA.vecMinE.xE,
                                      r.vecMinE.yE - regionA.vecMinE.yE,
                                      r.vecMaxE.xE - regionA.vecMinE.xE,
                                      r.vecMaxE.yE - regionA.vecMinE.yE));
  }
}

// Widens each rectangle by the patch size on its low sides, since a window starting that far
// before it can still reach it. A rectangle from 100 to 160 at scale 2, with patch 24 and border
// 4, gives corners from 30 up to but not including 84.
void vlf_ScanImages::createAdjustedBlindRegionArr() {
  adjustedBlindRectsE.clear();
  const float inv = scaleE > 0 ? 1.0f / scaleE : 0.0f;
  const auto round = [](float vA) { return int32(std::nearbyint(vA)); };
  const float bw = float(settingsE.borderWidthE), bh = float(settingsE.borderHeightE);
  const float pw = float(settingsE.patchWidthE), ph = float(settingsE.patchHeightE);
  for (const ets_IntRect& r : blindRectsE) {
    adjustedBlindRectsE.push_back(
        ets_IntRect(round(float(r.vecMinE.xE) * inv - pw + bw),
                    round(float(r.vecMinE.yE) * inv - ph + bh),
                    round(float(r.vecMaxE.xE) * inv + bw), round(float(r.vecMaxE.yE) * inv + bh)));
  }
}

// The intervals are replaced only when the row meets a rectangle. After false, blindRowE still
// holds an earlier row's intervals, so blindPosition is meaningful only after true.
bool vlf_ScanImages::createBlindRow(int32 yA) {
  bool any = false;
  for (const ets_IntRect& r : adjustedBlindRectsE) {
    if (r.vecMinE.yE <= yA && yA < r.vecMaxE.yE) {
      if (!any) blindRowE.clear();
      any = true;
      blindRowE.emplace_back(r.vecMinE.xE, r.vecMaxE.xE);
    }
  }
  return any;
}

// Intervals may overlap and are unsorted, so they are tried in turn until one contains xA; the
// upper end is excluded.
bool vlf_ScanImages::blindPosition(int32 xA) const {
  for (const auto& interval : blindRowE) {
    if (interval.first <= xA && xA < interval.second) return true;
  }
  return false;
}
