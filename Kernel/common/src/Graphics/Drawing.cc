// The drawing operations of egr_Bitmap: pixels, lines, rectangles, ellipses,
// block moves and the two blits.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kernel/common/src/Graphics/Bitmap.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// The clip rectangle cut to the bitmap, so that no drawing leaves it.
struct Clip {
  int64 x0, y0, x1, y1;  // max exclusive
  // The limits can be crossed, not just equal: a clip starting at column 50 on a bitmap 40 wide
  // gives x0 = 50 and x1 = 40.
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  bool row(int64 yA) const { return yA >= y0 && yA < y1; }
  bool column(int64 xA) const { return xA >= x0 && xA < x1; }
};

// A clip of columns -10 to 5 becomes 0 to 5. The limits are 64-bit so that sums with int arguments
// in the drawing code cannot overflow.
Clip clipOf(const egr_Bitmap& bitmapA) {
  return Clip{std::max<int64>(bitmapA.clipX0E, 0),
              std::max<int64>(bitmapA.clipY0E, 0),
              std::min<int64>(bitmapA.clipX1E, bitmapA.widthE),
              std::min<int64>(bitmapA.clipY1E, bitmapA.heightE)};
}

// Nearest, ties to even, held as a signed 16-bit value (a NaN or a value
// beyond int32 gives 0).
int16 round16(float vA) {
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  const float r = std::nearbyint(vA);
  // Written as a negated test because comparisons with a NaN are false, which sends it to the 0
  // result too. The check must precede the cast, which is undefined outside the int32 range.
  if (!(r > -2147483648.0f && r < 2147483648.0f)) return 0;
  // The second cast keeps the low 16 bits, so 40000 becomes -25536.
  return static_cast<int16>(static_cast<int32>(r));
}

const char* const kRect =
    "( int32 xMinA, int32 yMinA, int32 widthA, int32 heightA, uint32 fillA )";

// The shapes draw on 8-, 16- and 32-bit bitmaps only.
bool drawable(const egr_Bitmap& bitmapA, const char* nameA,
              const char* argsA) {
  // An unsupported depth is a warning and a false result, not an exception; the callers then
  // return with the bitmap unchanged.
  const int32 bits = bitmapA.bitsPerPixelE;
  if (bits == 8 || bits == 16 || bits == 32) return true;
  ert_warning("void egr_Bitmap::%s%s: drawing on %i bit bitmaps not supported",
              nameA, argsA, bits);
  return false;
}

// Pixels aA .. bA of a row, cut to the clip columns; rows outside the clip
// draw nothing.
void span(egr_Bitmap& bitmapA, const Clip& clipA, int64 yA, int64 aA, int64 bA,
          uint32 fillA) {
  if (!clipA.row(yA)) return;
  // Both ends are inclusive while x1 is exclusive, hence the - 1. If aA is greater than bA nothing
  // is drawn, which covers empty widths without a test in the callers.
  const int64 from = std::max(aA, clipA.x0), to = std::min(bA, clipA.x1 - 1);
  for (int64 x = from; x <= to; ++x) {
    bitmapA.pixel(static_cast<int>(x), static_cast<int>(yA), fillA);
  }
}

// One source pixel of fastblit in the target's type.
uint32 convert(uint32 pA, egr_PixelType fromA, egr_PixelType toA) {
  if (fromA == toA) return pA;
  // Declared to return a value so that it can stand in a return statement, though it only throws.
  auto refuse = [&]() -> uint32 {
    throw ert_Error("Cannot convert from %s to %s", egr_string(fromA).cStr(),
                    egr_string(toA).cStr());
  };
  auto rgb = [](uint32 rA, uint32 gA, uint32 bA) {
    return (rA << 16) | (gA << 8) | bA;
  };
  // Keeps the top five bits of each channel: 0xFF8040 has 31, 16 and 8 and becomes 0x7E08. The 565
  // form below keeps six bits of green, 32 here, and gives 0xFC08.
  auto to555 = [](uint32 pA) {
    return (((pA >> 19) & 0x1F) << 10) | (((pA >> 11) & 0x1F) << 5) |
           ((pA >> 3) & 0x1F);
  };
  auto to565 = [](uint32 pA) {
    return (((pA >> 19) & 0x1F) << 11) | (((pA >> 10) & 0x3F) << 5) |
           ((pA >> 3) & 0x1F);
  };
  switch (fromA) {
    case egr_BIT_MASK: {
      // Indexed by the target type, so the entries must stay in the order of the egr_PixelType
      // values.
      static const uint32 kSet[6] = {1, 0xFF, 0x7FFF, 0xFFFF, 0x00FFFFFF,
                                     0xFF000000};
      return pA != 0 ? kSet[toA] : 0;
    }
    case egr_BYTE_GRAY:
      switch (toA) {
        case egr_BIT_MASK: return pA >= 128 ? 1 : 0;
        case egr_SHORT_555_RGB:
          // Grey 200 keeps its top five bits, 25, in each field and becomes 0x6739.
          return ((pA & 0xF8) << 7) | ((pA & 0xF8) << 2) | (pA >> 3);
        case egr_SHORT_565_RGB:
          return ((pA & 0xF8) << 8) | ((pA & 0xFC) << 3) | (pA >> 3);
        case egr_LONG_RGB: return pA * 0x010101u;
        case egr_LONG_ARGB: return 0xFF000000u + pA * 0x010101u;
        default: break;
      }
      break;
    case egr_SHORT_555_RGB: {
      // The short channels are shifted up with zero low bits, so a full five-bit channel of 31
      // becomes 248 and white becomes 0xF8F8F8 rather than 0xFFFFFF.
      const uint32 long555 =
          rgb(((pA >> 10) & 0x1F) << 3, ((pA >> 5) & 0x1F) << 3, (pA & 0x1F) << 3);
      switch (toA) {
        // Blue stays in place while red and green move up one bit. Green gains a zero lowest bit,
        // so 31 becomes 62.
        case egr_SHORT_565_RGB: return (pA & 0x1F) + ((pA & 0xFFE0) << 1);
        case egr_LONG_RGB: return long555;
        case egr_LONG_ARGB: return long555 | 0xFF000000u;
        default: return refuse();
      }
    }
    case egr_SHORT_565_RGB: {
      const uint32 long565 =
          rgb(((pA >> 11) & 0x1F) << 3, ((pA >> 5) & 0x3F) << 2, (pA & 0x1F) << 3);
      switch (toA) {
        // Shifting by 6 and back by 5 drops the lowest green bit, so 63 becomes 31, and moves red
        // down one place.
        case egr_SHORT_555_RGB: return (pA & 0x1F) | (((pA & 0xFFFF) >> 6) << 5);
        case egr_LONG_RGB: return long565;
        case egr_LONG_ARGB: return long565 | 0xFF000000u;
        default: return refuse();
      }
    }
    case egr_LONG_RGB:
    case egr_LONG_ARGB:
      switch (toA) {
        case egr_SHORT_555_RGB: return to555(pA);
        case egr_SHORT_565_RGB: return to565(pA);
        case egr_LONG_ARGB: return pA | 0xFF000000u;
        case egr_LONG_RGB: return pA & 0xFFFFFFu;
        case egr_BIT_MASK:
          // The mask comes from alpha alone: 128 and above sets the bit, whatever the colour. A
          // source without alpha is refused.
          if (fromA == egr_LONG_ARGB) return (pA >> 24) >= 128 ? 1 : 0;
          return refuse();
        default: return refuse();
      }
    default:
      break;
  }
  return refuse();
}

// The unscaled copy of both blits: whole rows of bytes, cut to both
// bitmaps.
void copyRows(egr_Bitmap& dstA, int64 xA, int64 yA, const egr_Bitmap& srcA,
              int64 sxA, int64 syA, int64 wA, int64 hA) {
  // Works in whole bytes per pixel and does no conversion, so both bitmaps must have the same type
  // and it must not be egr_BIT_MASK; the callers check this. The clip rectangle plays no part.
  const int64 bytes = dstA.bitsPerPixelE / 8;
  // Skips the columns that are negative in either bitmap. With xA = -3, sxA = 2 and wA = 10 the
  // copy starts at i = 3, which is target column 0 and source column 5. Rows are cut in the same
  // way.
  int64 i0 = std::max<int64>({0, -xA, -sxA});
  int64 i1 = std::min<int64>({wA, dstA.widthE - xA, srcA.widthE - sxA});
  int64 j0 = std::max<int64>({0, -yA, -syA});
  int64 j1 = std::min<int64>({hA, dstA.heightE - yA, srcA.heightE - syA});
  if (i1 <= i0 || j1 <= j0) return;
  for (int64 j = j0; j < j1; ++j) {
    std::memmove(dstA.row(static_cast<int32>(yA + j)) + (xA + i0) * bytes,
                 srcA.row(static_cast<int32>(syA + j)) + (sxA + i0) * bytes,
                 static_cast<size_t>((i1 - i0) * bytes));
  }
}

}  // namespace

void egr_Bitmap::drawPixel(int xA, int yA, uint32 fillA) {
  if (!drawable(*this, "drawPixel", "( int32 xA, int32 yA )")) return;
  const Clip clip = clipOf(*this);
  if (clip.column(xA) && clip.row(yA)) pixel(xA, yA, fillA);
}

void egr_Bitmap::drawLine(int x1A, int y1A, int x2A, int y2A, uint32 fillA) {
  if (!drawable(*this, "drawLine",
                "( int32 x1A, int32 y1A, int32 x2A, int32 y2A, uint32 fillA )")) {
    return;
  }
  const Clip clip = clipOf(*this);
  if (clip.empty()) return;
  // A single point has equal rows and also ends here, so the general case below has a nonzero
  // difference on both axes.
  if (y1A == y2A) {
    span(*this, clip, y1A, std::min(x1A, x2A), std::max(x1A, x2A), fillA);
    return;
  }
  if (x1A == x2A) {
    if (!clip.column(x1A)) return;
    const int64 from = std::max<int64>(std::min(y1A, y2A), clip.y0);
    const int64 to = std::min<int64>(std::max(y1A, y2A), clip.y1 - 1);
    for (int64 y = from; y <= to; ++y) {
      pixel(x1A, static_cast<int>(y), fillA);
    }
    return;
  }
  int64 xa = x1A, ya = y1A, xb = x2A, yb = y2A;
  // With the sum of the differences not negative, the larger one is at least the size of the other
  // and positive. The walk therefore runs upwards, its divisor is not zero and its step lies
  // between -1 and 1. From (0,0) to (-2,5) the sum is 3, so nothing is swapped and y is walked
  // with a step of -0.4.
  if ((xb - xa) + (yb - ya) < 0) {
    std::swap(xa, xb);
    std::swap(ya, yb);
  }
  const int64 dx = xb - xa, dy = yb - ya;
  // One pixel a step along the major axis (from a to b, cut to the clip
  // range [lo, hi)), the minor coordinate from an accumulator that starts
  // at the clip edge when a was cut.
  auto walk = [&](int64 aA, int64 bA, int64 minorA, int64 dMajorA,
                  int64 dMinorA, int64 loA, int64 hiA, auto plotA) {
    const float step = static_cast<float>(dMinorA) / static_cast<float>(dMajorA);
    float minor = static_cast<float>(minorA);
    // Jumps straight to the clip edge instead of stepping there. A start 10 before the edge on a
    // line rising 10 over 20 begins 5 further along the minor axis.
    if (aA < loA) {
      minor = static_cast<float>(minorA) +
              static_cast<float>((loA - aA) * dMinorA) / static_cast<float>(dMajorA);
    }
    // Only the major axis is cut here; the minor coordinate changes with each step, so plotA tests
    // it for each pixel.
    for (int64 m = std::max(aA, loA); m <= std::min(bA, hiA - 1);
         ++m, minor += step) {
      plotA(m, round16(minor));
    }
  };
  if (dx >= dy) {
    walk(xa, xb, ya, dx, dy, clip.x0, clip.x1, [&](int64 xA, int16 yA) {
      if (clip.row(yA)) pixel(static_cast<int>(xA), yA, fillA);
    });
  } else {
    walk(ya, yb, xa, dy, dx, clip.y0, clip.y1, [&](int64 yA, int16 xA) {
      if (clip.column(xA)) pixel(xA, static_cast<int>(yA), fillA);
    });
  }
}

void egr_Bitmap::drawRect(int xA, int yA, int widthA, int heightA,
                          uint32 fillA) {
  if (!drawable(*this, "drawRect", kRect)) return;
  const Clip clip = clipOf(*this);
  // Both are the last column and row inside the rectangle. A width or height of zero or less puts
  // them before the start, and the test below then returns.
  const int64 right = int64(xA) + widthA - 1, bottom = int64(yA) + heightA - 1;
  const int64 xs = std::max<int64>(xA, clip.x0), xe = std::min(right, clip.x1 - 1);
  const int64 ys = std::max<int64>(yA, clip.y0), ye = std::min(bottom, clip.y1 - 1);
  if (xs > xe || ys > ye) return;
  int64 first = ys, last = ye;
  // An edge is drawn only if clipping did not move it: a rectangle cut at the top has ys greater
  // than yA and gets no top line along the clip border.
  if (yA == ys) {
    span(*this, clip, ys, xs, xe, fillA);
    ++first;
  }
  // For a height of 1, first is already past ye, so the single row is not drawn a second time.
  if (bottom == ye && ye >= first) {
    span(*this, clip, ye, xs, xe, fillA);
    --last;
  }
  // The remaining rows need only their side pixels, each again only if that side survived the
  // clipping.
  for (int64 y = first; y <= last; ++y) {
    if (xA == xs) pixel(xA, static_cast<int>(y), fillA);
    if (right == xe) pixel(static_cast<int>(right), static_cast<int>(y), fillA);
  }
}

void egr_Bitmap::fillRect(int xA, int yA, int widthA, int heightA,
                          uint32 fillA) {
  if (!drawable(*this, "fillRect", kRect)) return;
  const Clip clip = clipOf(*this);
  // The bottom is exclusive here, while span takes an inclusive last column. Sizes of zero or less
  // draw nothing.
  const int64 ye = std::min<int64>(int64(yA) + heightA, clip.y1);
  for (int64 y = std::max<int64>(yA, clip.y0); y < ye; ++y) {
    span(*this, clip, y, xA, int64(xA) + widthA - 1, fillA);
  }
}

namespace {

// Both ellipse forms: the outline's spans on each row pair, or the spans
// between them.
void oval(egr_Bitmap& bitmapA, int xA, int yA, int widthA, int heightA,
          uint32 fillA, bool fillInsideA) {
  if (widthA <= 0 || heightA <= 0) return;
  const Clip clip = clipOf(bitmapA);
  const float ry = static_cast<float>(heightA * 0.5);
  const float rx = static_cast<float>(widthA * 0.5);
  const int64 xr = int64(xA) + widthA - 1, yb = int64(yA) + heightA - 1;
  // Gives the inset of the curve from either side of the rectangle, taken at the lower edge of row
  // iA. For an 8 by 8 oval row 0 has t = -0.75 and a root of about 0.66, so the inset is 4 * 0.34,
  // rounded to 1; rows 2 and 3 give 0.
  auto off = [&](int32 iA) {
    const float t = (static_cast<float>(iA + 1) - ry) / ry;
    const float t2 = t * t;
    const float root = static_cast<float>(std::sqrt(static_cast<double>(1.0f - t2)));
    return round16(rx * (1.0f - root));
  };
  // Starting at half the width makes the two spans of the first row meet in the middle and close
  // the top.
  int32 prev = round16(rx);
  int32 i = 0;
  for (; static_cast<float>(i) < ry; ++i) {
    const int32 o = off(i);
    // The outline on a row runs from just inside this row's inset to the previous one, so
    // neighbouring rows join up. Where the inset does not change, the limit prev still leaves one
    // pixel. For 8 by 8, row 0 has m = 2 and prev = 4, so its spans cover columns 2 to 4 and 3 to
    // 5.
    const int32 m = std::min(prev, o + 1);
    // The upper row and its mirror share one inset; at an odd height the two are the same row in
    // the middle.
    for (int64 y : {int64(yA) + i, yb - i}) {
      if (fillInsideA) {
        span(bitmapA, clip, y, xA + m, xr - m, fillA);
      } else {
        span(bitmapA, clip, y, int64(xA) + m, int64(xA) + prev, fillA);
        span(bitmapA, clip, y, xr - prev, xr - m, fillA);
      }
    }
    prev = o;
  }
  // Holds for even heights only: at height 8 the loop ends with i = 4 and ry = 4, and this is the
  // lower of the two middle rows. At height 7, ry is 3.5 and the loop has already reached the
  // middle.
  if (static_cast<float>(i) == ry) {
    const int64 y = int64(yA) + i;
    if (fillInsideA) {
      span(bitmapA, clip, y, int64(xA) + prev, xr - prev, fillA);
    } else {
      const int32 o = off(i);
      span(bitmapA, clip, y, int64(xA) + prev, int64(xA) + o, fillA);
      span(bitmapA, clip, y, xr - o, xr - prev, fillA);
    }
  }
}

}  // namespace

void egr_Bitmap::drawOval(int xA, int yA, int widthA, int heightA,
                          uint32 fillA) {
  if (!drawable(*this, "drawOval", kRect)) return;
  oval(*this, xA, yA, widthA, heightA, fillA, false);
}

void egr_Bitmap::fillOval(int xA, int yA, int widthA, int heightA,
                          uint32 fillA) {
  if (!drawable(*this, "fillOval", kRect)) return;
  oval(*this, xA, yA, widthA, heightA, fillA, true);
}

void egr_Bitmap::move(int xA, int yA, int widthA, int heightA, int dxA,
                      int dyA) {
  // Rows are moved as bytes, so pixels narrower than a byte are refused.
  if (bitsPerPixelE % 8 != 0 || bitsPerPixelE == 0) {
    ert_warning(
        "void egr_Bitmap::move( int32 xMinA, int32 yMinA, int32 widthA, int32 "
        "heightA, int32 deltaXA, int32 deltaYA ): moving on %i bit bitmaps not "
        "supported",
        bitsPerPixelE);
    return;
  }
  const Clip clip = clipOf(*this);
  // The block cut to the clip rectangle, then so that it lands inside it.
  const int64 x0 = std::max({int64(xA), clip.x0, clip.x0 - dxA});
  // The shift limits the source on both sides. With a clip of 0 to 100, a block of 0 to 50 and dxA
  // = -10, only columns 10 to 50 move, landing on 0 to 40.
  const int64 x1 = std::min({int64(xA) + widthA, clip.x1, clip.x1 - dxA});
  const int64 y0 = std::max({int64(yA), clip.y0, clip.y0 - dyA});
  const int64 y1 = std::min({int64(yA) + heightA, clip.y1, clip.y1 - dyA});
  if (x1 <= x0 || y1 <= y0 || (dxA == 0 && dyA == 0)) return;
  const int64 bytes = bitsPerPixelE / 8, length = (x1 - x0) * bytes;
  auto moveRow = [&](int64 yA) {
    std::memmove(row(static_cast<int32>(yA + dyA)) + (x0 + dxA) * bytes,
                 row(static_cast<int32>(yA)) + x0 * bytes,
                 static_cast<size_t>(length));
  };
  // When moving down, the last row goes first, since a row's target may be a source row still to
  // be copied; moving up needs the opposite order. Overlap within one row is handled by memmove.
  // The area left behind keeps its old pixels.
  if (dyA > 0) {
    for (int64 y = y1 - 1; y >= y0; --y) moveRow(y);
  } else {
    for (int64 y = y0; y < y1; ++y) moveRow(y);
  }
}

void egr_Bitmap::fastblit(int xA, int yA, int widthA, int heightA,
                          const egr_Bitmap& sourceA, int sxA, int syA, int swA,
                          int shA) {
  // Scaling would otherwise read pixels that this call has already overwritten.
  if (&sourceA == this) {
    const egr_Bitmap copy(*this);
    fastblit(xA, yA, widthA, heightA, copy, sxA, syA, swA, shA);
    return;
  }
  // Equal sizes and types need no scaling. Bit masks are left out because copyRows counts in whole
  // bytes.
  if (swA == widthA && shA == heightA && sourceA.pixelTypeE == pixelTypeE &&
      pixelTypeE != egr_BIT_MASK) {
    copyRows(*this, xA, yA, sourceA, sxA, syA, widthA, heightA);
    return;
  }
  // The sizes are cut at the right and bottom before the ratio is formed, so the scale is that of
  // the cut rectangles. Negative starts are not cut here; the loops skip those pixels while the
  // source position still advances.
  const int64 sw = std::min<int64>(swA, int64(sourceA.widthE) - sxA);
  const int64 sh = std::min<int64>(shA, int64(sourceA.heightE) - syA);
  const int64 w = std::min<int64>(widthA, int64(widthE) - xA);
  const int64 h = std::min<int64>(heightA, int64(heightE) - yA);
  if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
  const double dx = double(sw) / double(w), dy = double(sh) / double(h);
  double ry = 0.0;
  for (int64 j = 0; j < h; ++j, ry += dy) {
    // The limit catches rounding errors that add up in ry and could carry it to sh.
    const int64 r = std::min<int64>(static_cast<int64>(ry), sh - 1);
    const int64 ty = yA + j, sy = syA + r;
    if (ty < 0 || sy < 0 || sy >= sourceA.heightE) continue;
    for (int64 i = 0; i < w; ++i) {
      // The bias makes the rounding act almost like rounding down. Scaling 4 columns to 8 gives dx
      // = 0.5, and columns 0 to 3 read source columns 0, 0, 1 and 1.
      const float u = static_cast<float>(i) * static_cast<float>(dx) - 0.49999f;
      const int64 k = std::min<int64>(
          std::max<int64>(static_cast<int64>(std::nearbyint(u)), 0), sw - 1);
      const int64 tx = xA + i, sx = sxA + k;
      if (tx < 0 || sx < 0 || sx >= sourceA.widthE) continue;
      // An unsupported pair of types throws from convert on the first pixel, before anything has
      // been written.
      pixel(static_cast<int>(tx), static_cast<int>(ty),
            convert(sourceA.pixel(static_cast<int>(sx), static_cast<int>(sy)),
                    sourceA.pixelTypeE, pixelTypeE));
    }
  }
}

void egr_Bitmap::blit(int xA, int yA, int widthA, int heightA,
                      const egr_Bitmap& sourceA, int sxA, int syA, int swA,
                      int shA) {
  if (&sourceA == this) {
    const egr_Bitmap copy(*this);
    blit(xA, yA, widthA, heightA, copy, sxA, syA, swA, shA);
    return;
  }
  // The direct copy is taken only for a target at the origin; elsewhere even an equal size goes
  // through the interpolation below.
  if (swA == widthA && shA == heightA && sourceA.pixelTypeE == pixelTypeE &&
      pixelTypeE != egr_BIT_MASK && xA == 0 && yA == 0) {
    copyRows(*this, 0, 0, sourceA, sxA, syA, widthA, heightA);
    return;
  }
  const int64 sw = std::min<int64>(swA, int64(sourceA.widthE) - sxA);
  const int64 sh = std::min<int64>(shA, int64(sourceA.heightE) - syA);
  const int64 w = std::min<int64>(widthA, int64(widthE) - xA);
  const int64 h = std::min<int64>(heightA, int64(heightE) - yA);
  if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
  const egr_Bitmap* src = &sourceA;
  egr_Bitmap converted;
  // The source is converted as a whole beforehand, so the blending works on fields of the target's
  // layout and at() reads one type only.
  if (sourceA.pixelTypeE != pixelTypeE) {
    converted.import(sourceA, pixelTypeE, alignExpE,
                     sourceA.pixelTypeE == egr_LONG_ARGB &&
                         pixelTypeE == egr_BIT_MASK);
    src = &converted;
  }
  // Source pixel (k, r) of the rectangle, held inside it and the bitmap.
  auto at = [&](int64 kA, int64 rA) {
    // Held inside the rectangle first, so the k + 1 and r + 1 neighbours of the last pixels repeat
    // the edge; the limits on the bitmap then cover a rectangle that starts at a negative
    // position.
    const int64 k = std::min(std::max<int64>(kA, 0), sw - 1) + sxA;
    const int64 r = std::min(std::max<int64>(rA, 0), sh - 1) + syA;
    return src->pixel(
        static_cast<int>(std::min<int64>(std::max<int64>(k, 0), src->widthE - 1)),
        static_cast<int>(std::min<int64>(std::max<int64>(r, 0), src->heightE - 1)));
  };
  auto put = [&](int64 iA, int64 jA, uint32 valueA) {
    const int64 tx = xA + iA, ty = yA + jA;
    // Only the low side needs a test, because w and h were already cut to the right and bottom of
    // the target.
    if (tx >= 0 && ty >= 0) pixel(static_cast<int>(tx), static_cast<int>(ty), valueA);
  };

  if (pixelTypeE == egr_BYTE_GRAY) {
    // Corner-aligned: the last row and column reach the rectangle's last
    // source row and column.
    const float fx = w > 1 ? float(sw - 1) / float(w - 1) : 0.0f;
    const float fy = h > 1 ? float(sh - 1) / float(h - 1) : 0.0f;
    // Scaling 3 columns to 5 gives fx = 0.5, so column 1 lies halfway between source columns 0 and
    // 1: greys 10 and 20 give 15. A single target column or row uses a ratio of 0, which avoids a
    // division by zero.
    for (int64 j = 0; j < h; ++j) {
      const float v = static_cast<float>(j) * fy;
      const int64 r = static_cast<int64>(v);
      const float vy = v - static_cast<float>(r);
      for (int64 i = 0; i < w; ++i) {
        const float u = static_cast<float>(i) * fx;
        const int64 k = static_cast<int64>(u);
        const float vx = u - static_cast<float>(k);
        float value;
        // The last row and column read the last source pixels by index, so rounding in u or v
        // cannot move them off the edge.
        if (j < h - 1) {
          if (i < w - 1) {
            const float top = at(k, r) * (1.0f - vx) + at(k + 1, r) * vx;
            const float bottom = at(k, r + 1) * (1.0f - vx) + at(k + 1, r + 1) * vx;
            value = top * (1.0f - vy) + bottom * vy;
          } else {
            value = at(sw - 1, r) * (1.0f - vy) + at(sw - 1, r + 1) * vy;
          }
        } else {
          value = i < w - 1 ? at(k, r) * (1.0f - vx) + at(k + 1, r) * vx
                            : static_cast<float>(at(sw - 1, sh - 1));
        }
        // The cast drops the fraction, so 15.7 is stored as 15.
        put(i, j, static_cast<uint32>(value));
      }
    }
    return;
  }

  // Fields of the interpolated types: shift and width of each.
  struct Field {
    int32 shift, bits;
  };
  Field fields[4];
  int32 count = 0;
  bool roundFields = true;
  switch (pixelTypeE) {
    case egr_SHORT_565_RGB:
      fields[0] = {11, 5}, fields[1] = {5, 6}, fields[2] = {0, 5}, count = 3;
      break;
    case egr_SHORT_555_RGB:
      fields[0] = {10, 5}, fields[1] = {5, 5}, fields[2] = {0, 5}, count = 3;
      break;
    case egr_LONG_RGB:
      fields[0] = {16, 8}, fields[1] = {8, 8}, fields[2] = {0, 8}, count = 3;
      // The 32-bit types cut fractions off, while the 16-bit ones round: 11.5 becomes 11 here and
      // 12 there.
      roundFields = false;
      break;
    case egr_LONG_ARGB:
      fields[0] = {24, 8}, fields[1] = {16, 8}, fields[2] = {8, 8};
      fields[3] = {0, 8}, count = 4;
      roundFields = false;
      break;
    default:
      break;
  }
  // Divides by the target size, not by one less as the grey case does. Scaling 3 columns to 4
  // steps by 0.5 and ends at 1.5, short of source column 2.
  const float fx = float(sw - 1) / float(w), fy = float(sh - 1) / float(h);
  float v = 0.0f;
  for (int64 j = 0; j < h; ++j, v += fy) {
    const int64 r = static_cast<int64>(v);
    const float vy = v - static_cast<float>(r);
    float u = 0.0f;
    for (int64 i = 0; i < w; ++i, u += fx) {
      // The bias again makes this nearly a rounding down: u = 0.5 gives column 0 with a weight of
      // 0.5, and u = 1 gives column 1 with a weight of 0.
      const int64 k = static_cast<int64>(std::nearbyint(u - 0.49999f));
      const float vx = u - static_cast<float>(k);
      // Bits are not blended; the mask takes the one pixel at (k, r).
      if (pixelTypeE == egr_BIT_MASK) {
        put(i, j, at(k, r));
        continue;
      }
      const uint32 a = at(k, r), b = at(k + 1, r), c = at(k, r + 1),
                   d = at(k + 1, r + 1);
      uint32 result = 0;
      // Each field is blended by itself, so that no carry runs into its neighbour: first along the
      // two rows, then between them, with finish applied after each stage. In egr_LONG_RGB, reds
      // of 100 and 201 at a weight of 0.5 give 150.5, kept as 150.
      for (int32 f = 0; f < count; ++f) {
        const uint32 mask = (1u << fields[f].bits) - 1;
        auto part = [&](uint32 pA) {
          return static_cast<float>((pA >> fields[f].shift) & mask);
        };
        auto finish = [&](float xA) {
          return roundFields ? std::nearbyint(xA) : std::trunc(xA);
        };
        const float upper = finish(part(b) * vx + part(a) * (1.0f - vx));
        const float lower = finish(part(d) * vx + part(c) * (1.0f - vx));
        const uint32 value =
            static_cast<uint32>(finish(lower * vy + upper * (1.0f - vy))) & mask;
        result |= value << fields[f].shift;
      }
      put(i, j, result);
    }
  }
}
