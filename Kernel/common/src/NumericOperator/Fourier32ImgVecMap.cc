/*
 * Turns a 32 x 32 byte image into weighted spectrum magnitudes with integer transforms. Both map
 * and fastMap check the image, build the window if it is absent, load the faded pixels into
 * bufferE and transform the rows before and after a transpose. map then reads its results through
 * the tables that buildSelection derives from ring, while fastMap walks the half spectrum itself.
 * Tables and buffer are mutable members written by these const methods, so one object must not
 * serve two calls at the same time.
 */
#include "Kernel/common/src/NumericOperator/Fourier32ImgVecMap.h"

#include <cmath>
#include <utility>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kMap[] =
    "void vop_Fourier32ImgVecMap::map( const eim_Image& imageA, ets_FloatVec& "
    "vecA ) const";
const char kFastMap[] =
    "void vop_Fourier32ImgVecMap::fastMap( const eim_ByteImage& imageA, "
    "ets_FloatVec& vecA ) const";

// 32768 sin(2 pi k / 32); entry k + 8 is the cosine.
const int32 kTwiddle[24] = {0,      6393,   12540,  18205,  23170,  27246,
                            30274,  32138,  32768,  32138,  30274,  27246,
                            23170,  18205,  12540,  6393,   0,      -6393,
                            -12540, -18205, -23170, -27246, -30274, -32138};

void checkImage(const eim_Image& imageA, const char* signatureA) {
  if (imageA.pid().idE != eim_BYTE_IMAGE_ID) {
    throw ert_Error("%s:\nimageA (%s) must be eim_ByteImage", signatureA,
                    imageA.pid().nameE);
  }
  if (imageA.width() != 32 || imageA.height() != 32) {
    throw ert_Error("%s:\nsize of imageA must be 32x32", signatureA);
  }
}

// One radix-2 butterfly of fft32: the top and the bottom value of a pair,
// the bottom rotated by the twiddle; ExchangedA swaps the two results. The
// sums are formed in 64 bits (identical wherever 32 bits would hold them).
template <bool ExchangedA>
inline void butterfly(int16* aA, int16* bA, int32 kA) {
  // kA runs from 0 to 15, so the cosine index ends at 23, the last entry.
  const int64 co = kTwiddle[kA + 8], si = kTwiddle[kA];
  const int64 pr = co * bA[0] + si * bA[1];
  const int64 pi = co * bA[1] - si * bA[0];
  // Each result is half the sum or difference; 32768 is half the divisor. For a = 3, b = 1, kA = 0
  // the top is 163840 / 65536 = 2 and the bottom 98304 / 65536 = 1.
  const int64 re = int64(aA[0]) * 32768 + 32768, im = int64(aA[1]) * 32768 + 32768;
  const int16 plusRe = int16((re + pr) / 65536), plusIm = int16((im + pi) / 65536);
  const int16 minusRe = int16((re - pr) / 65536), minusIm = int16((im - pi) / 65536);
  aA[0] = ExchangedA ? minusRe : plusRe;
  aA[1] = ExchangedA ? minusIm : plusIm;
  bA[0] = ExchangedA ? plusRe : minusRe;
  bA[1] = ExchangedA ? plusIm : minusIm;
}

void transpose(std::vector<int16>& bufferA) {
  for (int32 a = 0; a < 32; ++a) {
    for (int32 b = a + 1; b < 32; ++b) {
      std::swap(bufferA[size_t(64 * a + 2 * b)], bufferA[size_t(64 * b + 2 * a)]);
      std::swap(bufferA[size_t(64 * a + 2 * b + 1)], bufferA[size_t(64 * b + 2 * a + 1)]);
    }
  }
}

float unitScale(const ets_FloatVec& vA) {
  float s = 0;
  for (int32 i = 0; i < vA.size(); ++i) s += vA[i] * vA[i];
  // An all-zero vector gets factor 1, which avoids a division by zero.
  return s > 0 ? 1.0f / std::sqrt(s) : 1.0f;
}

}  // namespace

vop_Fourier32ImgVecMap& vop_Fourier32ImgVecMap::operator=(
    const vop_Fourier32ImgVecMap& mapA) {
  if (this == &mapA) return *this;
  fMinE = mapA.fMinE;
  fMaxE = mapA.fMaxE;
  normalizeE = mapA.normalizeE;
  // The window does not depend on the settings and stays. Writing fMinE or fMaxE directly leaves
  // builtE set, and self-assignment returns above, so once map has run, a new ring needs an
  // assignment from another object or readData.
  builtE = false;
  return *this;
}

void vop_Fourier32ImgVecMap::fft32(int16* dataA) {
  // Exchanges each index with its five-bit reversal, such as 3 = 00011 with 24 = 11000; the eight
  // palindromes stay. The in-place stages below rely on this order.
  static const int32 kSwaps[12][2] = {{1, 16}, {2, 8},   {3, 24},  {5, 20},
                                      {6, 12}, {7, 28},  {9, 18},  {11, 26},
                                      {13, 22}, {15, 30}, {19, 25}, {23, 29}};
  for (const auto& s : kSwaps) {
    std::swap(dataA[2 * s[0]], dataA[2 * s[1]]);
    std::swap(dataA[2 * s[0] + 1], dataA[2 * s[1] + 1]);
  }
  // Two radix-2 stages in one, free of multiplications because the twiddles are 1 and -i. Dividing
  // by 4 here and by 2 in the three later stages gives the total of 32.
  for (int32 g = 0; g < 32; g += 4) {
    int16* x = dataA + 2 * g;
    const int32 s01r = x[0] + x[2], s01i = x[1] + x[3];
    const int32 d01r = x[0] - x[2], d01i = x[1] - x[3];
    const int32 s23r = x[4] + x[6], s23i = x[5] + x[7];
    const int32 d23r = x[4] - x[6], d23i = x[5] - x[7];
    // X1 = d01 - i d23, X3 = d01 + i d23.
    const int32 out[8] = {s01r + s23r, s01i + s23i, d01r + d23i, d01i - d23r,
                          s01r - s23r, s01i - s23i, d01r - d23i, d01i + d23r};
    for (int32 k = 0; k < 8; ++k) x[k] = int16((out[k] + 2) / 4);
  }
  for (int32 h : {4, 8}) {
    for (int32 block = 0; block < 32; block += 2 * h) {
      for (int32 j = 0; j < h; ++j) {
        // Step j turns by j / (2h) of a circle, in 32nds j * 16 / h: 4j for h = 4, 2j for h = 8.
        butterfly<false>(dataA + 2 * (block + j), dataA + 2 * (block + j + h), j * 16 / h);
      }
    }
  }
  // The exchange stores frequency j - 16 at j and frequency j at j + 16, which centres the
  // spectrum without another move.
  for (int32 j = 0; j < 16; ++j) butterfly<true>(dataA + 2 * j, dataA + 2 * (j + 16), j);
}

void vop_Fourier32ImgVecMap::buildWindow() const {
  if (!windowE.empty()) return;
  windowE.resize(32 * 32);
  for (int32 y = 0; y < 32; ++y) {
    for (int32 x = 0; x < 32; ++x) {
      const float rho = std::sqrt(float((16 - x) * (16 - x) + (16 - y) * (16 - y)));
      const float g = float(1.0L / (1.0L + std::exp((long double)((rho - 12) * 0.5f))));
      // 16384 stands for 1.0; at distance 12 from pixel (16, 16) the entry is 8192.
      windowE[size_t(32 * y + x)] = int16(std::lround(16384.0f * g));
    }
  }
}

void vop_Fourier32ImgVecMap::ring(int32& lowA, int32& highA) const {
  const double pi = 3.141592653589793;
  // Frequency f lies at radius rho = 16 f / pi, hence E = 16 rho^2 = (64 f / pi)^2. An upper bound
  // of 3.1415927f rounds to 4096, which leaves out rho = 16.
  const double lo = fMinE / pi * 64, hi = fMaxE / pi * 64;
  // Bounds beyond every E (at most 16 * 512) select everything or nothing.
  auto squared = [](double vA) {
    const double s = vA * vA;
    return s < 1e9 ? int32(std::lround(s)) : 1000000000;
  };
  lowA = squared(lo);
  highA = squared(hi);
}

void vop_Fourier32ImgVecMap::buildSelection() const {
  int32 low = 0, high = 0;
  ring(low, high);
  positionE.clear();
  weightE.clear();
  // These starting values form an empty row range, so map skips its second pass when nothing is
  // selected.
  firstRowE = 32;
  lastRowE = 0;
  for (int32 r = 0; r < 16; ++r) {
    for (int32 c = 0; c < 32; ++c) {
      const int32 e = 16 * ((c - 16) * (c - 16) + (r - 16) * (r - 16));
      if (!(low <= e && e < high)) continue;
      // The input is real, so opposite frequencies have equal magnitude. For c = 20, r = 10 the
      // frequency (4, -6) is read as (-4, 6) at x = 12, y = 22. Thus x never exceeds 16, and the
      // second pass covers at most 17 rows.
      const int32 x = c < 16 ? c : 32 - c;
      const int32 y = c < 16 ? r : (32 - r) % 32;
      weightE.push_back(e);
      positionE.push_back(int16(64 * x + 2 * y));
      firstRowE = x < firstRowE ? x : firstRowE;
      lastRowE = x > lastRowE ? x : lastRowE;
    }
  }
  bufferE.assign(32 * 64, 0);
  builtE = true;
}

void vop_Fourier32ImgVecMap::load(const eim_ByteImage& imageA) const {
  const uint8* p = imageA.arrPtrE;
  int32 sum = 0;
  for (int32 i = 0; i < 1024; ++i) sum += p[i];
  const int32 m = sum * 256 / 1024;
  bufferE.resize(32 * 64);
  for (int32 i = 0; i < 1024; ++i) {
    const int32 w = windowE[size_t(i)];
    // Blends pixel and mean in 1/256 grey levels. Pixel 100, mean 100 and w = 8192 give 12800 +
    // 12800 = 25600, stored as -7168. The shift by 32768 fits the value into 16 bits and alters
    // just the zero frequency, which is not selected because r stops at 15.
    const int32 v = ((p[i] * w + 32) >> 6) + (((16384 - w) * m + 8192) >> 14);
    bufferE[size_t(2 * i)] = int16(v - 32768);
    bufferE[size_t(2 * i + 1)] = 0;
  }
}

void vop_Fourier32ImgVecMap::map(const eim_Image& imageA, ets_FloatVec& vecA) const {
  checkImage(imageA, kMap);
  buildWindow();
  if (!builtE) buildSelection();
  load(static_cast<const eim_ByteImage&>(imageA));
  for (int32 row = 0; row < 32; ++row) fft32(bufferE.data() + 64 * row);
  transpose(bufferE);
  // After the transpose a row holds one column frequency, and positionE points at no row outside
  // this range.
  for (int32 row = firstRowE; row <= lastRowE; ++row) fft32(bufferE.data() + 64 * row);
  const int32 n = int32(weightE.size());
  vecA.size(n, false);
  for (int32 k = 0; k < n; ++k) {
    // The sum of two squared 16-bit values can reach 2^31, too much for int32.
    const int64 re = bufferE[size_t(positionE[size_t(k)])];
    const int64 im = bufferE[size_t(positionE[size_t(k)] + 1)];
    vecA[k] = std::sqrt(float(re * re + im * im) * float(weightE[size_t(k)]));
  }
  if (normalizeE) {
    const float f = unitScale(vecA);
    for (int32 k = 0; k < n; ++k) vecA[k] *= f;
  }
}

void vop_Fourier32ImgVecMap::fastMap(const eim_ByteImage& imageA,
                                     ets_FloatVec& vecA) const {
  // Any other image would be read outside its pixels.
  checkImage(imageA, kFastMap);
  buildWindow();
  load(imageA);
  // The second transpose restores the orientation, so frequency (c - 16, r - 16) stands at 64 r +
  // 2 c.
  for (int32 pass = 0; pass < 2; ++pass) {
    for (int32 row = 0; row < 32; ++row) fft32(bufferE.data() + 64 * row);
    transpose(bufferE);
  }
  int32 low = 0, high = 0;
  ring(low, high);
  fastE.size(0, false);
  int32 count = 0;
  for (int32 r = 0; r < 16; ++r) {
    for (int32 c = 0; c < 32; ++c) {
      const int32 e = 16 * ((c - 16) * (c - 16) + (r - 16) * (r - 16));
      count += low <= e && e < high;
    }
  }
  fastE.size(count, false);
  int32 next = 0;
  for (int32 r = 0; r < 16; ++r) {
    for (int32 c = 0; c < 32; ++c) {
      const int32 e = 16 * ((c - 16) * (c - 16) + (r - 16) * (r - 16));
      if (!(low <= e && e < high)) continue;
      const int64 re = bufferE[size_t(64 * r + 2 * c)];
      const int64 im = bufferE[size_t(64 * r + 2 * c + 1)];
      fastE[next++] = std::sqrt(float(e) * float(re * re + im * im));
    }
  }
  // Applied whatever normalizeE says.
  const float f = unitScale(fastE);
  for (int32 k = 0; k < count; ++k) fastE[k] *= f;
  vecA = fastE;
}

esm_OutStream& vop_Fourier32ImgVecMap::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_writeField(outA, "f min", fMinE);
  esm_writeField(outA, "f max", fMaxE);
  return esm_writeField(outA, "normalize", normalizeE);
}

esm_InStream& vop_Fourier32ImgVecMap::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Reading into a copy keeps this object's settings intact if a field read throws.
  vop_Fourier32ImgVecMap read(*this);
  esm_readField(inA, "f min", read.fMinE);
  esm_readField(inA, "f max", read.fMaxE);
  // Binary data must hold the flag; text without it keeps the object's present value.
  if (!inA.text()) {
    inA.read(read.normalizeE);
  } else if (inA.take("normalize =")) {
    inA.read(read.normalizeE);
  }
  *this = read;
  builtE = false;
  return inA;
}
