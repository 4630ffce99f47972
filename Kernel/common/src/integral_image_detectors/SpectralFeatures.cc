/*
 * Turns a grey window into numbers, looks each one up in a table of its own and returns the sum of
 * the entries found. The Fourier feature copies the window together, transforms it and bins the
 * magnitudes; the template feature correlates stored byte blocks with the window in place. In
 * both, init() sets the sizes that determine the array layout, so it comes before set() or add(),
 * and activity() relies on arrays that fit those sizes. Reading fills a local object, checks that
 * fit and only then assigns.
 */
#include "Kernel/common/src/integral_image_detectors/SpectralFeatures.h"

#include <cmath>

#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/integral_image_detectors/Functions.h"

// ---- Fourier magnitudes

vpf_FourierFeature& vpf_FourierFeature::operator=(
    const vpf_FourierFeature& featureA) {
  if (this == &featureA) return *this;
  facArrE = featureA.facArrE;
  thrArrE = featureA.thrArrE;
  actArrE = featureA.actArrE;
  patchWidthE = featureA.patchWidthE;
  patchHeightE = featureA.patchHeightE;
  tblSizeE = featureA.tblSizeE;
  return *this;
}

// The mean and inverse deviation are ignored: the score comes from the raw bytes of the window.
float vpf_FourierFeature::activity(const uint8* patchA, int32 imageWidthA,
                                   float, float) const {
  // The transform wants contiguous rows: the window is gathered first.
  const int32 w = patchWidthE, h = patchHeightE;
  // windowE, like the work and magnitude images below, is scratch memory that this const method
  // overwrites, so one object can score only one window at a time.
  windowE.resize(size_t(w) * size_t(h));
  for (int32 y = 0; y < h; ++y) {
    const uint8* row = patchA + int64(y) * imageWidthA;
    for (int32 x = 0; x < w; ++x) windowE[size_t(y * w + x)] = row[x];
  }
  vpf_createForierPatch(windowE.data(), w, h, fftE, workE, magnitudeE);
  // The smaller count bounds the loop, so neither the magnitudes nor the coefficient arrays are
  // read past their end.
  const int32 m = magnitudeE.size() < size() ? magnitudeE.size() : size();
  float sum = 0.0f;
  for (int32 i = 0; i < m; ++i) {
    // With 4 bins, magnitude 10, scale 0.5 and offset 1 give v = 4, clamped to bin 3; for
    // coefficient 2 that is entry 2 * 4 + 3 = 11 of actArrE.
    const float v = magnitudeE.pixels()[i] * facArrE[i] - thrArrE[i];
    sum += actArrE[i * tblSizeE + vpf_bin(v, tblSizeE)];
  }
  return sum;
}

void vpf_FourierFeature::init(int32 widthA, int32 heightA, int32 tblSizeA) {
  patchWidthE = widthA;
  patchHeightE = heightA;
  tblSizeE = tblSizeA;
  // size() is computed from the patch fields, so they are assigned first. A 16 x 16 window has 16
  // * 8 = 128 magnitudes and, with 4 bins, 512 table entries.
  const int32 m = size();
  facArrE.size(m, false);
  thrArrE.size(m, false);
  actArrE.size(m * tblSizeA, false);
  for (int32 i = 0; i < m; ++i) facArrE[i] = thrArrE[i] = 0.0f;
  for (int32 i = 0; i < actArrE.size(); ++i) actArrE[i] = 0.0f;
}

void vpf_FourierFeature::set(int32 indexA, float thrA, float facA,
                             const ebs_FloatArr& tableA) {
  // All checks come before the first write, so a refused call changes nothing. A table longer than
  // tblSizeE is accepted and its surplus ignored, unlike in vpf_GlpFeature::add, which wants the
  // exact length.
  if (indexA < 0 || indexA >= size() || tableA.size() < tblSizeE) {
    throw ert_RangeError(
        "void vpf_FourierFeature::set( int32 indexA, float thrA, float facA, "
        "const ebs_FloatArr& tableA ):\nindexA = %i of %i magnitudes, a table "
        "of %i values for %i bins",
        indexA, size(), tableA.size(), tblSizeE);
  }
  thrArrE[indexA] = thrA;
  facArrE[indexA] = facA;
  for (int32 b = 0; b < tblSizeE; ++b) {
    actArrE[indexA * tblSizeE + b] = tableA[b];
  }
}

esm_OutStream& vpf_FourierFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "fac arr =      ", facArrE);
  esm_writeAligned(outA, "thr arr =      ", thrArrE);
  esm_writeAligned(outA, "act arr =      ", actArrE);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  esm_writeAligned(outA, "tbl size =     ", tblSizeE);
  return outA;
}

esm_InStream& vpf_FourierFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vpf_FourierFeature read;
  esm_readField(inA, "fac arr", read.facArrE);
  esm_readField(inA, "thr arr", read.thrArrE);
  esm_readField(inA, "act arr", read.actArrE);
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "tbl size", read.tblSizeE);
  // Computed in 64 bits because the sizes are still unchecked here. The limit of 4096 then keeps
  // the count at or below 4096 * 2048, so size() cannot overflow. A feature without magnitudes may
  // have a tbl size of 0, which lets a default-constructed one be read back.
  const int64 m = int64(read.patchWidthE) * (read.patchHeightE >> 1);
  vpf_checkRead(
      inA, "vpf_FourierFeature",
      read.patchWidthE >= 0 && read.patchHeightE >= 0 &&
          read.patchWidthE <= 4096 && read.patchHeightE <= 4096 &&
          (m == 0 || read.tblSizeE >= 1) && read.facArrE.size() == m &&
          read.thrArrE.size() == m && read.actArrE.size() == m * read.tblSizeE,
      "tbl size must be at least 1 and the arrays fit the magnitudes");
  *this = read;
  return inA;
}

// ---- Template correlations

vpf_GlpFeature& vpf_GlpFeature::operator=(const vpf_GlpFeature& featureA) {
  if (this == &featureA) return *this;
  ptcArrE = featureA.ptcArrE;
  idxArrE = featureA.idxArrE;
  facArrE = featureA.facArrE;
  thrArrE = featureA.thrArrE;
  actArrE = featureA.actArrE;
  widthE = featureA.widthE;
  heightE = featureA.heightE;
  patchWidthE = featureA.patchWidthE;
  patchHeightE = featureA.patchHeightE;
  tblSizeE = featureA.tblSizeE;
  return *this;
}

float vpf_GlpFeature::activity(const uint8* patchA, int32 imageWidthA, float,
                               float) const {
  // The sums below are unsigned 32-bit. The products n * svv, n * swv and sw * sv are sure to fit
  // while n is at most 257, as n * n * 255 * 255 is then still below 2^32.
  const uint32 n = uint32(widthE * heightE);
  float sum = 0.0f;
  for (int32 t = 0; t < idxArrE.size(); ++t) {
    const int32 offset = idxArrE[t];
    // The offset counts in window rows, not image rows, so it is split and the row scaled by the
    // image step: offset 13 in a window 8 wide is row 1, column 5, which at step 23 is byte 28.
    const uint8* block = patchA + int64(offset / patchWidthE) * imageWidthA +
                         offset % patchWidthE;
    // Templates lie back to back, n bytes each, and w runs through one without a row step.
    const uint8* w = ptcArrE.arrPtrE + int64(t) * n;
    uint32 sv = 0, svv = 0, sw = 0, sww = 0, swv = 0;
    for (int32 y = 0; y < heightE; ++y) {
      const uint8* row = block + int64(y) * imageWidthA;
      for (int32 x = 0; x < widthE; ++x, ++w) {
        const uint32 v = row[x], u = *w;
        sv += v;
        svv += v * v;
        sw += u;
        sww += u * u;
        swv += u * v;
      }
    }
    // a and b are n * n times the variances of the block and the template, so u below is their
    // correlation coefficient, from -1 to 1 apart from rounding.
    const float a = float(n * svv - sv * sv);
    const float b = float(n * sww - sw * sw);
    const float d = std::sqrt(b * a);
    // The two products are converted before subtracting, because their difference is negative for
    // an inverted block and would wrap as unsigned. A constant block or template makes d zero; u
    // is then 0 and the bin depends on the offset alone.
    const float u = d > 0.0f ? (float(n * swv) - float(sw * sv)) / d : 0.0f;
    sum +=
        actArrE[t * tblSizeE + vpf_bin(u * facArrE[t] - thrArrE[t], tblSizeE)];
  }
  return sum;
}

void vpf_GlpFeature::init(int32 patchWidthA, int32 patchHeightA, int32 widthA,
                          int32 heightA, int32 tblSizeA) {
  // Templates already added are addressed through widthE, heightE and tblSizeE, so changing these
  // afterwards would misplace their bytes and table entries.
  patchWidthE = patchWidthA;
  patchHeightE = patchHeightA;
  widthE = widthA;
  heightE = heightA;
  tblSizeE = tblSizeA;
}

bool vpf_GlpFeature::blockInside(int32 offsetA) const {
  // The width test also guards the division and remainder below against zero.
  if (patchWidthE < 1 || offsetA < 0 || widthE < 0 || heightE < 0) {
    return false;
  }
  // Columns and rows are tested apart, since a block crossing the right edge can still have an
  // offset within the window: in a 6 x 6 window a 2 x 2 block at offset 5 has x = 5, and 5 + 2 >
  // 6.
  const int32 x = offsetA % patchWidthE, y = offsetA / patchWidthE;
  return x + widthE <= patchWidthE && y + heightE <= patchHeightE;
}

void vpf_GlpFeature::add(int32 offsetA, const ebs_FloatArr& tmplA, float facA,
                         float thrA, const ebs_FloatArr& tableA) {
  const int32 n = widthE * heightE;
  // Offsets are stored as int16, hence the limit of 32767. Everything is checked before the first
  // append, which keeps the arrays in step.
  if (tmplA.size() != n || tableA.size() != tblSizeE || offsetA > 32767 ||
      !blockInside(offsetA)) {
    throw ert_Error(
        "void vpf_GlpFeature::add( int32 offsetA, const ebs_FloatArr& tmplA, "
        "float facA, float thrA, const ebs_FloatArr& tableA ):\na template "
        "of %i values at offset %i, a table of %i values: the feature wants "
        "%i x %i values inside its %i x %i window and %i table values",
        tmplA.size(), offsetA, tableA.size(), widthE, heightE, patchWidthE,
        patchHeightE, tblSizeE);
  }
  double squares = 0.0;
  for (int32 i = 0; i < n; ++i) squares += double(tmplA[i]) * tmplA[i];
  const float norm = float(std::sqrt(squares));
  // An all-zero template keeps scale 1 to avoid dividing by zero.
  const float scale = norm != 0.0f ? 1.0f / norm : 1.0f;
  float lo = 0.0f, hi = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    const float v = tmplA[i] * scale;
    // The first value seeds both bounds; starting from 0 would stretch the range of a template
    // whose values are all positive or all negative.
    if (i == 0 || v < lo) lo = v;
    if (i == 0 || v > hi) hi = v;
  }
  // Spread over the whole byte range; a constant template has no spread.
  const float q = hi > lo ? 255.0f / (hi - lo) : 0.0f;
  idxArrE.add(int16(offsetA));
  for (int32 i = 0; i < n; ++i) {
    // The template 3, 0, 0, 4 has norm 5 and scales to 0.6, 0, 0, 0.8; q is 318.75 and the bytes
    // become 191, 0, 0, 255. Shifting and stretching leave a correlation coefficient unchanged, so
    // only the rounding to bytes affects the score.
    const int32 byte = vpf_bin((tmplA[i] * scale - lo) * q, 256);
    ptcArrE.add(uint8(byte));
  }
  facArrE.add(norm * facA);
  thrArrE.add(thrA);
  for (int32 b = 0; b < tblSizeE; ++b) actArrE.add(tableA[b]);
}

esm_OutStream& vpf_GlpFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "ptc arr =      ", ptcArrE);
  esm_writeAligned(outA, "idx arr =      ", idxArrE);
  esm_writeAligned(outA, "fac arr =      ", facArrE);
  esm_writeAligned(outA, "thr arr =      ", thrArrE);
  esm_writeAligned(outA, "act arr =      ", actArrE);
  esm_writeAligned(outA, "width =        ", widthE);
  esm_writeAligned(outA, "height =       ", heightE);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  esm_writeAligned(outA, "tbl size =     ", tblSizeE);
  return outA;
}

esm_InStream& vpf_GlpFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vpf_GlpFeature read;
  esm_readField(inA, "ptc arr", read.ptcArrE);
  esm_readField(inA, "idx arr", read.idxArrE);
  esm_readField(inA, "fac arr", read.facArrE);
  esm_readField(inA, "thr arr", read.thrArrE);
  esm_readField(inA, "act arr", read.actArrE);
  esm_readField(inA, "width", read.widthE);
  esm_readField(inA, "height", read.heightE);
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "tbl size", read.tblSizeE);
  // 64 bits keep the products with the sizes below from overflowing.
  const int64 k = read.idxArrE.size();
  bool ok = read.widthE >= 0 && read.heightE >= 0 && read.widthE <= 4096 &&
            read.heightE <= 4096 && read.patchHeightE >= 0 &&
            (k == 0 || read.tblSizeE >= 1) &&
            read.ptcArrE.size() == k * read.widthE * read.heightE &&
            read.facArrE.size() == k && read.thrArrE.size() == k &&
            read.actArrE.size() == k * read.tblSizeE;
  // Runs only once the sizes and array lengths have passed. blockInside also refuses a patch width
  // below 1, by which activity() divides; without templates that division is not reached.
  for (int32 t = 0; ok && t < k; ++t) ok = read.blockInside(read.idxArrE[t]);
  vpf_checkRead(inA, "vpf_GlpFeature", ok,
                "tbl size must be at least 1, the arrays fit the templates and "
                "every template block lie inside the window");
  *this = read;
  return inA;
}
