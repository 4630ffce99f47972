/*
 * Implements images that hold one Gabor jet per pixel, and the up-sampling that fills them from
 * reduced filter responses. An image keeps its jets in a single array, row after row, and lookups
 * round a position to a pixel and wrap it at the borders before indexing that array. For a
 * transform, init sizes the image, then one up-sampling call per kernel writes that kernel's run
 * of values in each row. In that state the data is still kernel by kernel, so lookups give proper
 * jets only after arrangeAndNormalizeData has reordered the rows. The magnitude-and-phase image
 * also keeps data derived from its bank, which must be refreshed whenever the jet array is
 * replaced.
 */
#include "Kernel/common/src/GaborCue/HomCueImg.h"

#include <cmath>
#include <vector>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// Phases are int16 values that wrap around. Going through uint16 makes the sums wrap too:
// add16(32767, 1) gives -32768. The arguments are int32, so products such as j * dp may be passed
// unreduced; only their low 16 bits count.
uint16 u16(int32 vA) { return static_cast<uint16>(vA); }
int16 add16(int32 aA, int32 bA) { return static_cast<int16>(u16(aA) + u16(bA)); }
// The wrapped difference is the signed shorter way from bA to aA: sub16(-32000, 32000) is 1536,
// not -64000. Phase interpolation depends on this.
int16 sub16(int32 aA, int32 bA) { return static_cast<int16>(u16(aA) - u16(bA)); }

// width x height jets: sizes read from a stream must agree with the array.
template <class Img>
void readImage(Img& imageA, esm_InStream& inA) {
  // The fields must be read in the order in which writeImage writes them.
  ebs_version(inA, imageA.pid(), 100, true);
  int32 w = 0, h = 0;
  esm_readField(inA, "width", w);
  esm_readField(inA, "height", h);
  // Read into a local array, so that the image's members are replaced only once the whole record
  // has been read and its count compared.
  decltype(imageA.arrE) arr;
  if (inA.text()) inA.check("cue arr =");
  arr.read(inA);
  // The product is formed in 64 bits, since two large sizes from a stream could overflow int32 and
  // match the count by accident. Negative sizes are refused separately, because two of them would
  // give a positive product.
  if (w < 0 || h < 0 || static_cast<int64>(w) * h != arr.size()) {
    inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): %i jets for %i x %i",
                   imageA.pid().nameE, arr.size(), w, h);
  }
  imageA.widthE = w;
  imageA.heightE = h;
  imageA.arrE = arr;
}

// The callers pad the two labels to equal length so that the values line up in text form; the
// stored layout of a class therefore depends on the exact spaces in its labels.
template <class Img>
void writeImage(const Img& imageA, esm_OutStream& outA, const char* widthLabelA,
                const char* heightLabelA) {
  ebs_version(outA, imageA.pid(), 100, true);
  esm_writeAligned(outA, widthLabelA, imageA.widthE);
  esm_writeAligned(outA, heightLabelA, imageA.heightE);
  if (outA.text()) outA.write("cue arr = ");
  imageA.arrE.write(outA);
  if (outA.text()) esm_endl(outA);
}

void checkInit(int32 widthA, int32 heightA, const egc_GaborParam& paramA,
               const char* classA) {
  // Bounds the number of coefficients, not just of jets: 8192 x 8192 jets of 40 make 2684354560,
  // above the int32 maximum, and are refused. A width or height of zero passes.
  if (widthA < 0 || heightA < 0 ||
      static_cast<int64>(widthA) * heightA * paramA.size() > 0x7fffffff) {
    throw ert_RangeError("void %s::init( int32 widthA, int32 heightA, const "
                         "egc_GaborParam& gaborParamA ): %i x %i jets of %i",
                         classA, widthA, heightA, paramA.size());
  }
}

}  // namespace

// ---- magnitude-and-phase image

egc_APhHomCueImg& egc_APhHomCueImg::operator=(const egc_APhHomCueImg& imageA) {
  // Self-assignment returns early, which spares copying the jet array onto itself.
  if (&imageA == this) return *this;
  widthE = imageA.widthE;
  heightE = imageA.heightE;
  arrE = imageA.arrE;
  follow();
  return *this;
}

// Brings the wave vectors and the scratch jet in line with the bank of arrE. It has to run after
// each replacement of arrE, as init, assignment and readData do; otherwise a lookup between pixels
// would use the wave vectors and jet size of the previous bank.
void egc_APhHomCueImg::follow() {
  kArrE = arrE.gaborParam().kArrE;
  scratchE.gaborParamE = arrE.gaborParam();
  scratchE.size(arrE.gaborParam().size());
}

void egc_APhHomCueImg::init(int32 widthA, int32 heightA,
                            const egc_GaborParam& gaborParamA) {
  // Checked before anything changes, so refused sizes leave the image as it was. For a bank with
  // at least one kernel the check also ensures that widthA * heightA fits an int32.
  checkInit(widthA, heightA, gaborParamA, "egc_APhHomCueImg");
  arrE.init(widthA * heightA, gaborParamA);
  widthE = widthA;
  heightE = heightA;
  follow();
}

// With a width of 64, the position (-1, 3) wraps to (63, 3) and gives 3 * 64 + 63 = 255.
int32 egc_APhHomCueImg::index(int32 xA, int32 yA) const {
  return ebs_wrapAround(yA, heightE) * widthE + ebs_wrapAround(xA, widthE);
}

// The result refers either to the stored jet or to scratchE. A later lookup between pixels
// overwrites scratchE, so a caller who needs two such jets must copy the first; for the same
// reason, threads must not share an image for these lookups.
const evc_Cue& egc_APhHomCueImg::cue(float xA, float yA) const {
  const int32 xi = egc_roundPosition(xA), yi = egc_roundPosition(yA);
  // The offset is taken from the rounded position before wrapping, so it stays small for positions
  // beyond the border as well.
  const float dx = xA - static_cast<float>(xi), dy = yA - static_cast<float>(yi);
  const evc_Cue& stored = arrE.cue(index(xi, yi));
  if (dx == 0.0f && dy == 0.0f) return stored;
  const auto& jet = static_cast<const egc_APhCue&>(stored);
  // Magnitudes are copied as they are and only phases move. The y term is subtracted because image
  // rows count downwards, matching the carrier ky (W - y) that the up-sampling puts in.
  for (int32 j = 0; j < scratchE.size(); ++j) {
    const ets_Float2DVec& k = kArrE[j];
    scratchE.ptrE[j].absE = jet.ptrE[j].absE;
    scratchE.ptrE[j].phaseE.phaseE =
        add16(jet.ptrE[j].phaseE.phaseE, egc_phaseSteps(k.xE * dx - k.yE * dy));
  }
  return scratchE;
}

bool egc_APhHomCueImg::cue(const ebs_ClassId& classIdA) const {
  return classIdA.is(egc_APH_CUE_ID);
}

const ebs_ClassId& egc_APhHomCueImg::cueCollectionPid() const {
  return ebs_classOf<egc_APH_HOM_CUE_ARR_ID>();
}

evc_CueCollection& egc_APhHomCueImg::extractCues(const ege_Cluster2D&,
                                                 evc_CueCollection&) const {
  throw ert_NotImplementedError(
      "evc_CueCollection& egc_APhHomCueImg::extractCues( const ege_Cluster2D& "
      "clusterA, evc_CueCollection& outCueCollectionA ) const: function is "
      "not implemented");
}

esm_OutStream& egc_APhHomCueImg::writeData(esm_OutStream& outA) const {
  writeImage(*this, outA, "width =   ", "height =  ");
  return outA;
}

esm_InStream& egc_APhHomCueImg::readData(esm_InStream& inA) {
  readImage(*this, inA);
  // readImage replaces arrE and with it the bank, so the derived members must be rebuilt. The
  // magnitude image has no such members and needs no counterpart.
  follow();
  return inA;
}

// ---- magnitude image

egc_AbsHomCueImg& egc_AbsHomCueImg::operator=(const egc_AbsHomCueImg& imageA) {
  if (&imageA == this) return *this;
  widthE = imageA.widthE;
  heightE = imageA.heightE;
  arrE = imageA.arrE;
  return *this;
}

void egc_AbsHomCueImg::init(int32 widthA, int32 heightA,
                            const egc_GaborParam& gaborParamA) {
  checkInit(widthA, heightA, gaborParamA, "egc_AbsHomCueImg");
  arrE.init(widthA * heightA, gaborParamA);
  widthE = widthA;
  heightE = heightA;
}

// Rounding comes before wrapping: at width 64, x = 63.6 rounds to 64 and then wraps to column 0.
int32 egc_AbsHomCueImg::index(float xA, float yA) const {
  return ebs_wrapAround(egc_roundPosition(yA), heightE) * widthE +
         ebs_wrapAround(egc_roundPosition(xA), widthE);
}

const evc_Cue& egc_AbsHomCueImg::cue(float xA, float yA) const {
  return arrE.cue(index(xA, yA));
}

bool egc_AbsHomCueImg::cue(const ebs_ClassId& classIdA) const {
  return classIdA.is(egc_ABS_CUE_ID);
}

const ebs_ClassId& egc_AbsHomCueImg::cueCollectionPid() const {
  return ebs_classOf<egc_ABS_HOM_CUE_ARR_ID>();
}

evc_CueCollection& egc_extractAbsCues(const evc_CueImage& imageA,
                                      const egc_GaborParam& paramA,
                                      const ege_Cluster2D& clusterA,
                                      evc_CueCollection& outA) {
  // The class is tested before init, so a collection of the wrong class keeps its contents.
  if (!outA.is(egc_ABS_HOM_CUE_ARR_ID)) {
    throw ert_Error(
        "evc_CueCollection& extractCues( const ege_Cluster2D& clusterA, "
        "evc_CueCollection& outCueCollectionA ) const: cannot store cues in "
        "'%s'",
        outA.pid().nameE);
  }
  auto& arr = dynamic_cast<egc_AbsHomCueArr&>(outA);
  arr.init(clusterA.size(), paramA);
  for (int32 i = 0; i < clusterA.size(); ++i) {
    // The cast is unchecked: imageA must be an image whose lookups return egc_AbsCue jets.
    arr.cue(i, static_cast<const egc_AbsCue&>(imageA.cue(clusterA[i].xE, clusterA[i].yE)));
  }
  return outA;
}

evc_CueCollection& egc_AbsHomCueImg::extractCues(const ege_Cluster2D& clusterA,
                                                 evc_CueCollection& outA) const {
  return egc_extractAbsCues(*this, arrE.gaborParam(), clusterA, outA);
}

esm_OutStream& egc_AbsHomCueImg::writeData(esm_OutStream& outA) const {
  writeImage(*this, outA, "width =       ", "height =      ");
  return outA;
}

esm_InStream& egc_AbsHomCueImg::readData(esm_InStream& inA) {
  readImage(*this, inA);
  return inA;
}

// ---- up-sampling

namespace {

const char kAPhUpsample[] =
    "void egc_APhHomTrf::upsampleAlign( int32 kernelA, const eim_FloatImage& "
    "rawImageA, egc_APhHomCueImag& cueImgA )";
const char kAbsUpsample[] =
    "void egc_AbsHomTrf::upsampleAlign( int32 kernelA, const eim_FloatImage& "
    "rawImageA, egc_AbsHomCueImag& cueImgA )";

// Accepts a ratio of 1, 2, 4 and so on, as f & (f - 1) is zero just for powers of two: 64 over 8
// gives 8 & 7 = 0, while 48 over 16 gives 3 & 2 = 2 and is refused. The test for smallA <= 0
// stands first to keep zero out of the division.
void checkUpsample(int32 bigA, int32 smallA, int32 kernelA, int32 kernelsA,
                   const char* signatureA) {
  if (bigA < smallA) {
    throw ert_RangeError("%s : rawImageA larger than cueImgA", signatureA);
  }
  if (kernelA >= kernelsA || kernelA < 0) {
    throw ert_RangeError("%s : kernelA >= cueImageA.cueSize()", signatureA);
  }
  // A reduced grid must divide the image into a power of two.
  if (smallA <= 0 || bigA % smallA != 0 || ((bigA / smallA) & (bigA / smallA - 1)) != 0) {
    throw ert_RangeError("%s : a raw image of %i for a cue image of %i",
                         signatureA, smallA, bigA);
  }
}

// s >= 1 with 2^s >= f - 1: log2 f for the powers of two from 2 on.
int32 shiftOf(int32 fA) {
  // For f = 8 the loop stops at s = 3, since 4 < 7 <= 8; for f = 2 it never runs. f = 1 would also
  // give 1, a wrong shift, so callers deal with equal widths before they get here.
  int32 s = 1;
  while ((int32(1) << s) < fA - 1) ++s;
  return s;
}

}  // namespace

// Works in two passes per output row: the two neighbouring reduced rows are blended into m and p,
// then each reduced cell is stretched over f pixels. The raw image must hold at least as many rows
// as its width, since rows are wrapped at w.
void egc_APhHomTrf::upsampleAndPhaseCorrection(int32 kernelA,
                                               const eim_AbsPhaseImage& rawImageA,
                                               ets_Float2DVec kOffsetA,
                                               egc_APhHomCueImg& cueImgA) const {
  const int32 bigW = cueImgA.widthE, w = rawImageA.width();
  const int32 k = cueImgA.arrE.jetSize();
  checkUpsample(bigW, w, kernelA, k, kAPhUpsample);
  ebs_AbsPhase* data = cueImgA.arrE.arrE.arrPtrE;
  const ebs_AbsPhase* raw = rawImageA.arrPtrE;
  // At most bigW rows are filled, which keeps r0 = y >> s below w: with 64 over 8, the last row 63
  // reads reduced row 7.
  const int32 rows = cueImgA.heightE < bigW ? cueImgA.heightE : bigW;
  if (bigW == w) {
    // A kernel at full resolution has had no frequency shift to undo, so an offset here
    // contradicts the sizes.
    if (kOffsetA.norm2() > 0.0) {
      throw ert_Error(
          "void egc_APhHomTrf::upsampleAnPhaseCorrection(): (file %s, line %i) "
          "no shrinking but kOffsetA != 0",
          "Kernel/common/src/GaborCue/APhHomTrf", 80);
    }
    for (int32 y = 0; y < rows; ++y) {
      ebs_AbsPhase* dst = data + static_cast<int64>(y) * bigW * k + static_cast<int64>(kernelA) * bigW;
      for (int32 x = 0; x < bigW; ++x) dst[x] = raw[static_cast<int64>(y) * w + x];
    }
    return;
  }
  const int32 f = bigW / w;
  const int32 s = shiftOf(f);
  const float kx = kOffsetA.xE, ky = kOffsetA.yE;
  const int16 incX = egc_phaseSteps(kx);
  // The carrier's advance over one whole cell is converted separately, so the rounding error of
  // incX builds up over at most one cell instead of the full row.
  const int16 cellX = egc_phaseSteps(kx * static_cast<float>(f));
  std::vector<float> m(w);
  std::vector<int16> p(w);
  const float invF = 1.0f / static_cast<float>(f);
  for (int32 y = 0; y < rows; ++y) {
    const int32 r0 = y >> s;
    // The last reduced row blends into the first, because the image is a torus.
    const int32 r1 = r0 == w - 1 ? 0 : r0 + 1;
    const int32 frac = y & (f - 1);
    const float t = static_cast<float>(frac) / static_cast<float>(f);
    const int16 rowCarrier = egc_phaseSteps(static_cast<float>(bigW - y) * ky);
    const ebs_AbsPhase* a = raw + static_cast<int64>(r0) * w;
    const ebs_AbsPhase* b = raw + static_cast<int64>(r1) * w;
    for (int32 c = 0; c < w; ++c) {
      if (frac == 0) {
        m[c] = a[c].absE;
        p[c] = a[c].phaseE.phaseE;
      } else {
        m[c] = b[c].absE * t + a[c].absE * (1.0f - t);
        // Follows the shorter arc, even across the wrap. From 32000 to -32000 the difference is
        // 1536; with f = 8 the step is 192, and row 4 of the cell gets 32000 + 768, which wraps to
        // -32768.
        p[c] = add16(a[c].phaseE.phaseE,
                     frac * (sub16(b[c].phaseE.phaseE, a[c].phaseE.phaseE) >> s));
      }
    }
    // Kernel-major position within the row's block: for width 64, 40 kernels, y = 2 and kernel 3,
    // it starts at 2 * 64 * 40 + 3 * 64 = 5312.
    ebs_AbsPhase* dst = data + static_cast<int64>(y) * bigW * k + static_cast<int64>(kernelA) * bigW;
    for (int32 c = 0; c < w; ++c) {
      const int32 c1 = c == w - 1 ? 0 : c + 1;
      const int16 carrier = add16(rowCarrier, c * cellX);
      // Phase change per pixel: the reduced response's own change over the cell divided by f, plus
      // the carrier's.
      const int32 dp = (sub16(p[c1], p[c]) >> s) + incX;
      const float step = (m[c1] - m[c]) * invF;
      float mag = m[c];
      const int16 base = add16(p[c], carrier);
      for (int32 j = 0; j < f; ++j, mag += step) {
        ebs_AbsPhase& out = dst[c * f + j];
        out.absE = mag;
        out.phaseE.phaseE = add16(base, j * dp);
      }
    }
  }
}

// The magnitude counterpart of upsampleAndPhaseCorrection, with the same row limit, wrap and
// target layout but no carrier to restore.
void egc_AbsHomTrf::upsample(int32 kernelA, const eim_FloatImage& rawImageA,
                             egc_AbsHomCueImg& cueImgA) const {
  const int32 bigW = cueImgA.widthE, w = rawImageA.width();
  const int32 k = cueImgA.arrE.jetSize();
  checkUpsample(bigW, w, kernelA, k, kAbsUpsample);
  float* data = cueImgA.arrE.arrE.arrPtrE;
  const float* raw = rawImageA.arrPtrE;
  const int32 rows = cueImgA.heightE < bigW ? cueImgA.heightE : bigW;
  if (bigW == w) {
    for (int32 y = 0; y < rows; ++y) {
      float* dst = data + static_cast<int64>(y) * bigW * k + static_cast<int64>(kernelA) * bigW;
      for (int32 x = 0; x < bigW; ++x) dst[x] = raw[static_cast<int64>(y) * w + x];
    }
    return;
  }
  const int32 f = bigW / w;
  const int32 s = shiftOf(f);
  std::vector<float> m(w);
  const float invF = 1.0f / static_cast<float>(f);
  for (int32 y = 0; y < rows; ++y) {
    const int32 r0 = y >> s;
    const int32 r1 = r0 == w - 1 ? 0 : r0 + 1;
    const int32 frac = y & (f - 1);
    const float t = static_cast<float>(frac) / static_cast<float>(f);
    const float* a = raw + static_cast<int64>(r0) * w;
    const float* b = raw + static_cast<int64>(r1) * w;
    for (int32 c = 0; c < w; ++c) m[c] = frac == 0 ? a[c] : b[c] * t + a[c] * (1.0f - t);
    float* dst = data + static_cast<int64>(y) * bigW * k + static_cast<int64>(kernelA) * bigW;
    for (int32 c = 0; c < w; ++c) {
      const int32 c1 = c == w - 1 ? 0 : c + 1;
      // Linear within the cell: from 4 to 8 with f = 4 the pixels get 4, 5, 6 and 7, and the next
      // cell starts at 8.
      const float step = (m[c1] - m[c]) * invF;
      float mag = m[c];
      for (int32 j = 0; j < f; ++j, mag += step) dst[c * f + j] = mag;
    }
  }
}
