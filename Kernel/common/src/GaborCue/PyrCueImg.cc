/*
 * Holds kernel responses as a pyramid, one square image per kernel at the full width or a width
 * halved several times, and reads normalized jets from it at any position. A transform calls init
 * to size everything, fills imagesE and calls validate, which counts the kernels on each level;
 * cue depends on these counts. cue interpolates between the four neighbouring cells of a level and
 * wraps at the borders. One variant keeps phases too, the other magnitudes with optional sub-pixel
 * positions. Jets are returned in scratchE, which the next call overwrites.
 */
#include "Kernel/common/src/GaborCue/PyrCueImg.h"

#include <cmath>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/GaborCue/HomCueImg.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// Keeps the low 16 bits, so phases wrap around after 65536 steps. For a difference this picks the
// shorter way round: 32000 - (-32000) = 64000 becomes -1536.
int16 wrap16(int32 vA) { return static_cast<int16>(static_cast<uint16>(vA)); }

// Whether the kernel images of a width-W cue image are square, reduce W by
// powers of two, and never grow along the kernels (levels grouped in
// order); countsA receives the number of kernels a level.
template <class Images>
bool levelsFit(const Images& imagesA, int32 widthA, ebs_IntArr& countsA) {
  const int32 n = imagesA.size();
  // An empty set fits, but countsA is then left as it was.
  if (n == 0) return true;
  int32 previous = widthA;
  for (int32 i = 0; i < n; ++i) {
    const int32 w = imagesA[i].width();
    // Starting previous at widthA also refuses images wider than the cue image. The last test
    // accepts ratios that are powers of two: 128 / 32 = 4 gives 4 & 3 = 0, while 96 / 32 = 3 gives
    // 3 & 2 = 2 and fails.
    if (w <= 0 || w != imagesA[i].height() || w > previous || widthA % w != 0 ||
        ((widthA / w) & (widthA / w - 1)) != 0) {
      return false;
    }
    previous = w;
  }
  // The last image is the smallest, so it fixes the number of levels. Widths 128, 128, 64, 32 give
  // the counts 2, 1, 1; widths 128, 32 give 1, 0, 1, with the skipped level kept as a zero.
  countsA.size(ebs_safeLog2(widthA / imagesA[n - 1].width()) + 1, false);
  countsA.init(0);
  for (int32 i = 0; i < n; ++i) ++countsA[ebs_safeLog2(widthA / imagesA[i].width())];
  return true;
}

template <class Img>
void checkLevels(Img& imageA) {
  // levelsFit fills levelCountsE as a side effect. The scratch jet must have one entry per image,
  // because cue writes one value for each.
  if (!levelsFit(imageA.imagesE, imageA.widthE, imageA.levelCountsE) ||
      imageA.imagesE.size() != imageA.scratchE.size()) {
    throw ert_Error("void %s::validate(): %i kernel images do not reduce the "
                    "width %i level by level",
                    imageA.pid().nameE, imageA.imagesE.size(), imageA.widthE);
  }
}

// The images are walked level by level with one running index, so the kernels must arrive grouped
// from fine to coarse.
template <class Img>
void checkSorted(const egc_GaborParam& paramA, const char* classA) {
  // An empty bank has no order to keep (a default image stores and reads).
  if (!paramA.sortedE && paramA.size() > 0) {
    throw ert_Error("void %s::init( int32 widthA, int32 heightA, const "
                    "egc_GaborParam& gaborParamA ): gabor parameters must be "
                    "sorted for this cue image",
                    classA);
  }
}

// Bilinear magnitude of pixel data pA (v wide) between (x0, y0) and
// (x1, y1) with weights oA (x) and mA (y).
template <class Pixel>
float bilinear(const Pixel* pA, int32 vA, int32 x0A, int32 y0A, int32 x1A,
               int32 y1A, float oA, float mA) {
  auto at = [&](int32 xA, int32 yA) {
    // The row offset is widened before the multiplication so that it cannot overflow int32 on a
    // large image.
    return egc_internal::magnitude(pA[static_cast<int64>(yA) * vA + xA]);
  };
  // The x weight blends within a row, then the y weight blends the two rows. With oA = 0.25 and mA
  // = 0 the result is 0.25 of (x1, y0) plus 0.75 of (x0, y0).
  return (at(x1A, y1A) * oA + at(x0A, y1A) * (1.0f - oA)) * mA +
         (at(x1A, y0A) * oA + at(x0A, y0A) * (1.0f - oA)) * (1.0f - mA);
}

// The magnitudes of every kernel at integer position (xA, yA) into outA.
template <class Img, class Out>
void magnitudesAt(const Img& imageA, int32 xA, int32 yA, Out setA) {
  // Positions must already lie in [0, w), and w must be a power of two for the masks to wrap. With
  // w = 128 on level 2, h = 4 and v = 32; xA = 126 gives x0 = 31, x1 = 32 & 31 = 0 at the opposite
  // border, and o = 2 / 4 = 0.5. On level 0 both weights are 0, so the pixel itself is returned.
  const int32 w = imageA.widthE;
  int32 i = 0;
  for (int32 level = 0; level < imageA.levelCountsE.size(); ++level) {
    const int32 n = imageA.levelCountsE[level];
    const int32 h = int32(1) << level, v = w >> level;
    const int32 x0 = xA >> level, y0 = yA >> level;
    const int32 x1 = (x0 + 1) & (v - 1), y1 = (y0 + 1) & (v - 1);
    const float o = static_cast<float>(xA & (h - 1)) / static_cast<float>(h);
    const float m = static_cast<float>(yA & (h - 1)) / static_cast<float>(h);
    for (int32 k = 0; k < n; ++k, ++i) {
      // The index i runs on across the levels, and the cell corners are passed along so that a
      // caller can interpolate phases from the same four cells.
      setA(i, bilinear(imageA.imagesE[i].arrPtrE, v, x0, y0, x1, y1, o, m), level, x0,
           y0, x1, y1);
    }
  }
}

}  // namespace

// ---- magnitude-and-phase pyramid image

egc_APhPyrCueImg& egc_APhPyrCueImg::operator=(const egc_APhPyrCueImg& imageA) {
  if (&imageA == this) return *this;
  if (imageA.scratchE.gaborParamE.size() > 0 || imageA.widthE > 0) {
    // init resizes imagesE, so it has to come before the images are copied. Level counts and phase
    // steps are not copied; validate below rebuilds them.
    init(imageA.widthE, imageA.heightE, imageA.scratchE.gaborParamE, imageA.kOffsetsE);
  }
  imagesE = imageA.imagesE;
  validate();
  return *this;
}

void egc_APhPyrCueImg::init(int32 widthA, int32 heightA,
                            const egc_GaborParam& gaborParamA,
                            const ets_Float2DVecArr& kOffsetArrA) {
  // The order check comes before any member is changed, so a refused bank leaves the image as it
  // was.
  checkSorted<egc_APhPyrCueImg>(gaborParamA, "egc_APhPyrCueImg");
  widthE = widthA;
  heightE = heightA;
  scratchE.gaborParamE = gaborParamA;
  scratchE.size(gaborParamA.size());
  // The images get a number but no content here. levelCountsE is still the old one until the
  // images are filled and validate is called.
  imagesE.size(gaborParamA.size(), false);
  kOffsetsE = kOffsetArrA;
  // The mask wraps positions for a width that is a power of two: with 128 it is 127, so 130
  // becomes 2 and -1 becomes 127.
  maskE = widthA - 1;
}

void egc_APhPyrCueImg::validate() {
  if (imagesE.size() == 0) return;
  checkLevels(*this);
  // Extra offsets are tolerated, missing ones are not, since cue looks up a step for each kernel
  // of a coarser level.
  if (kOffsetsE.size() < imagesE.size()) {
    throw ert_Error("void egc_APhPyrCueImg::validate(): %i k offsets for %i kernels",
                    kOffsetsE.size(), imagesE.size());
  }
  xStepsE.resize(kOffsetsE.size());
  yStepsE.resize(kOffsetsE.size());
  for (int32 i = 0; i < kOffsetsE.size(); ++i) {
    // The offsets are turned into integer phase steps per full-size pixel once, so that cue can
    // work in integers.
    xStepsE[i] = egc_phaseSteps(kOffsetsE[i].xE);
    yStepsE[i] = egc_phaseSteps(kOffsetsE[i].yE);
  }
}

const evc_Cue& egc_APhPyrCueImg::cue(int32 xA, int32 yA) const {
  // Level counts are set by validate, so this also stops an image that was initialized but not yet
  // filled.
  if (levelCountsE.size() == 0 || imagesE.size() != scratchE.size()) {
    throw ert_Error("const evc_Cue& egc_APhPyrCueImg::cue( int32 xA, int32 yA ) "
                    "const: no kernel images (transform an image first)");
  }
  const int32 x = xA & maskE, y = yA & maskE;
  float sum = 0.0f;
  ebs_AbsPhase* out = scratchE.ptrE;
  magnitudesAt(*this, x, y,
               [&](int32 i, float magA, int32 levelA, int32 x0, int32 y0, int32 x1,
                   int32 y1) {
                 out[i].absE = magA;
                 sum += magA * magA;
                 const int32 v = widthE >> levelA;
                 const ebs_AbsPhase* p = imagesE[i].arrPtrE;
                 // A full-size image has a value at every integer position, so its phase is taken
                 // directly.
                 if (levelA == 0) {
                   out[i].phaseE = p[static_cast<int64>(y0) * v + x0].phaseE;
                   return;
                 }
                 auto phi = [&](int32 a, int32 b) -> int32 {
                   return p[static_cast<int64>(b) * v + a].phaseE.phaseE;
                 };
                 const int32 h = int32(1) << levelA;
                 const int32 fx = x & (h - 1), fy = y & (h - 1), u = h - fy;
                 const int32 sx = xStepsE[i], sy = yStepsE[i];
                 // Interpolates the phase along the left column, counting u pixels from row y1
                 // back towards y0. The expected change sy * h is taken off before wrapping, so
                 // the wrap resolves just the small remainder; it is spread over the h pixels and
                 // the step is added back. With h = 2, phases 100 at y0 and 40 at y1, sy = 10 and
                 // u = 1: the remainder 40 is halved to 20, giving 40 + (10 + 20) = 70.
                 const int32 f = phi(x0, y1) +
                                 u * (sy + (wrap16(phi(x0, y0) - phi(x0, y1) - sy * h) >> levelA));
                 // The same along the right column.
                 const int32 g = phi(x1, y1) +
                                 u * (sy + (wrap16(phi(x1, y0) - phi(x1, y1) - sy * h) >> levelA));
                 // Blends from the left column f to the right column g in the same way, fx pixels
                 // along, and wraps the sum back into 16 bits.
                 out[i].phaseE.phaseE =
                     wrap16(f + fx * (sx + (wrap16(g - sx * h - f) >> levelA)));
               });
  // Scales the magnitudes to unit length: 3 and 4 give the sum 25 and become 0.6 and 0.8. A jet of
  // zeros stays as it is, which avoids a division by zero.
  if (sum > 0.0f) {
    const float factor = 1.0f / std::sqrt(sum);
    for (int32 i = 0; i < scratchE.size(); ++i) out[i].absE *= factor;
  }
  return scratchE;
}

const evc_Cue& egc_APhPyrCueImg::cue(float xA, float yA) const {
  // Positions are rounded to whole pixels; this image has no sub-pixel mode.
  return cue(egc_roundPosition(xA), egc_roundPosition(yA));
}

bool egc_APhPyrCueImg::cue(const ebs_ClassId& classIdA) const {
  return classIdA.is(egc_APH_CUE_ID);
}

const ebs_ClassId& egc_APhPyrCueImg::cueCollectionPid() const {
  return ebs_classOf<egc_APH_HOM_CUE_ARR_ID>();
}

evc_CueCollection& egc_APhPyrCueImg::extractCues(const ege_Cluster2D&,
                                                 evc_CueCollection&) const {
  // Jets have to be taken one by one through cue for this image class.
  throw ert_NotImplementedError(
      "evc_CueCollection& egc_APhPyrCueImg::extractCues( const ege_Cluster2D& "
      "clusterA, evc_CueCollection& outCueCollectionA ) const: function is "
      "not implemented");
}

namespace {

template <class Img>
void writeHead(const Img& imageA, esm_OutStream& outA) {
  ebs_version(outA, imageA.pid(), 100, true);
  esm_writeAligned(outA, "width =  ", imageA.widthE);
  esm_writeAligned(outA, "height = ", imageA.heightE);
  if (outA.text()) outA.write("gabor param = ");
  // The bank writes itself as a whole object, so its label and line end are added by hand, in text
  // alone.
  imageA.scratchE.gaborParamE.write(outA);
  if (outA.text()) esm_endl(outA);
}

// Version, "width =", "height =", "gabor param =".
void readHead(const ebs_ClassId& cidA, esm_InStream& inA, int32& widthA,
              int32& heightA, egc_GaborParam& paramA) {
  ebs_version(inA, cidA, 100, true);
  esm_readField(inA, "width", widthA);
  esm_readField(inA, "height", heightA);
  if (inA.text()) inA.check("gabor param =");
  paramA.read(inA);
}

template <class Img>
void writeImages(const Img& imageA, esm_OutStream& outA) {
  if (outA.text()) {
    outA.write("float image arr:");
    esm_endl(outA);
  }
  // The number of images is not stored; on reading it follows from the bank.
  for (int32 i = 0; i < imageA.imagesE.size(); ++i) {
    imageA.imagesE[i].write(outA);
    if (outA.text()) esm_endl(outA);
  }
}

template <class Img>
void readImages(Img& imageA, esm_InStream& inA) {
  if (inA.text()) inA.check("float image arr:");
  decltype(imageA.imagesE) images;
  // init must have run with the bank just read, since scratchE's size tells how many images
  // follow.
  images.size(imageA.scratchE.size(), false);
  for (int32 i = 0; i < images.size(); ++i) images[i].read(inA);
  // These counts serve the check alone; validate sets levelCountsE once the images are in place.
  ebs_IntArr counts;
  if (!levelsFit(images, imageA.widthE, counts)) {
    inA.parseError("esm_InStream& %s::read( esm_InStream& inA ): %i kernel "
                   "images do not reduce the width %i level by level",
                   imageA.pid().nameE, images.size(), imageA.widthE);
  }
  imageA.imagesE = images;
}

}  // namespace

esm_OutStream& egc_APhPyrCueImg::writeData(esm_OutStream& outA) const {
  writeHead(*this, outA);
  if (outA.text()) {
    outA.write("k offset arr:");
    esm_endl(outA);
  }
  kOffsetsE.write(outA);
  if (outA.text()) esm_endl(outA);
  writeImages(*this, outA);
  return outA;
}

esm_InStream& egc_APhPyrCueImg::readData(esm_InStream& inA) {
  int32 w = 0, h = 0;
  egc_GaborParam param;
  readHead(pid(), inA, w, h, param);
  if (inA.text()) inA.check("k offset arr:");
  ets_Float2DVecArr offsets;
  offsets.read(inA);
  // Stricter than validate: here the number of offsets must equal the number of kernels. Negative
  // sizes are stopped before init uses them.
  if (w < 0 || h < 0 || offsets.size() != param.size()) {
    inA.parseError("esm_InStream& egc_APhPyrCueImg::read( esm_InStream& inA ): "
                   "%i x %i, %i k offsets for %i kernels",
                   w, h, offsets.size(), param.size());
  }
  init(w, h, param, offsets);
  readImages(*this, inA);
  validate();
  return inA;
}

// ---- magnitude pyramid image

egc_AbsPyrCueImg& egc_AbsPyrCueImg::operator=(const egc_AbsPyrCueImg& imageA) {
  if (&imageA == this) return *this;
  if (imageA.scratchE.gaborParamE.size() > 0 || imageA.widthE > 0) {
    // As with the phase image, init must precede the copying of the images, and validate restores
    // the level counts.
    init(imageA.widthE, imageA.heightE, imageA.scratchE.gaborParamE);
  }
  imagesE = imageA.imagesE;
  // init does not touch this flag, so it is copied separately.
  subPixelE = imageA.subPixelE;
  validate();
  return *this;
}

void egc_AbsPyrCueImg::init(int32 widthA, int32 heightA,
                            const egc_GaborParam& gaborParamA) {
  checkSorted<egc_AbsPyrCueImg>(gaborParamA, "egc_AbsPyrCueImg");
  widthE = widthA;
  heightE = heightA;
  scratchE.gaborParamE = gaborParamA;
  scratchE.size(gaborParamA.size());
  imagesE.size(gaborParamA.size(), false);
  maskE = widthA - 1;
}

void egc_AbsPyrCueImg::validate() {
  // An image without kernels is accepted and keeps its level counts unchanged.
  if (imagesE.size() == 0) return;
  checkLevels(*this);
}

const evc_Cue& egc_AbsPyrCueImg::cue(int32 xA, int32 yA) const {
  if (levelCountsE.size() == 0 || imagesE.size() != scratchE.size()) {
    throw ert_Error("const evc_Cue& egc_AbsPyrCueImg::cue( int32 xA, int32 yA ) "
                    "const: no kernel images (transform an image first)");
  }
  float* out = scratchE.ptrE;
  // Masking brings the position into the range that magnitudesAt needs; the level and corner
  // arguments are not needed without phases.
  magnitudesAt(*this, xA & maskE, yA & maskE,
               [&](int32 i, float magA, int32, int32, int32, int32, int32) {
                 out[i] = magA;
               });
  scratchE.normalize();
  return scratchE;
}

const evc_Cue& egc_AbsPyrCueImg::cue(float xA, float yA) const {
  if (!subPixelE) return cue(egc_roundPosition(xA), egc_roundPosition(yA));
  if (levelCountsE.size() == 0 || imagesE.size() != scratchE.size()) {
    throw ert_Error("const evc_Cue& egc_AbsPyrCueImg::cue( float xA, float yA ) "
                    "const: no kernel images (transform an image first)");
  }
  // Positions are held in units of 1/256 pixel. int64 is used because the width times 256 can
  // exceed int32.
  const int64 span = static_cast<int64>(widthE) * 256;
  auto fixed = [&](float vA) -> int64 {
    const double r = std::nearbyint(static_cast<double>(vA) * 256.0);
    // Infinite or undefined positions are read as 0, since converting them to an integer would be
    // undefined.
    if (!std::isfinite(r)) return 0;
    // fmod brings a huge value into range before the cast, and the mask then folds negatives. With
    // width 128 the span is 32768; -0.5 becomes -128 and then 32640, which is 127.5. The mask
    // needs a width that is a power of two.
    return static_cast<int64>(std::fmod(r, static_cast<double>(span))) & (span - 1);
  };
  const int64 x = fixed(xA), y = fixed(yA);
  float* out = scratchE.ptrE;
  int32 i = 0;
  for (int32 level = 0; level < levelCountsE.size(); ++level) {
    const int32 n = levelCountsE[level];
    // A cell of this level spans 256 << level units. For 5.5, x = 1408; on level 1 the cell is
    // 512, so x0 = 2 and o = 384 / 512 = 0.75, matching 5.5 / 2 = 2.75.
    const int64 cell = int64(256) << level;
    const int32 v = widthE >> level;
    const int32 x0 = static_cast<int32>(x >> (level + 8)), y0 = static_cast<int32>(y >> (level + 8));
    const int32 x1 = (x0 + 1) & (v - 1), y1 = (y0 + 1) & (v - 1);
    const float o = static_cast<float>(x & (cell - 1)) / static_cast<float>(cell);
    const float m = static_cast<float>(y & (cell - 1)) / static_cast<float>(cell);
    for (int32 k = 0; k < n; ++k, ++i) {
      out[i] = bilinear(imagesE[i].arrPtrE, v, x0, y0, x1, y1, o, m);
    }
  }
  // Normalizing has to wait until the kernels of all levels are in, as it works on the whole jet.
  scratchE.normalize();
  return scratchE;
}

bool egc_AbsPyrCueImg::cue(const ebs_ClassId& classIdA) const {
  return classIdA.is(egc_ABS_CUE_ID);
}

const ebs_ClassId& egc_AbsPyrCueImg::cueCollectionPid() const {
  return ebs_classOf<egc_ABS_HOM_CUE_ARR_ID>();
}

evc_CueCollection& egc_AbsPyrCueImg::extractCues(const ege_Cluster2D& clusterA,
                                                 evc_CueCollection& outA) const {
  return egc_extractAbsCues(*this, scratchE.gaborParamE, clusterA, outA);
}

esm_OutStream& egc_AbsPyrCueImg::writeData(esm_OutStream& outA) const {
  writeHead(*this, outA);
  // The flag sits between head and images, so readData must fetch it before it calls readImages.
  esm_writeAligned(outA, "sub pixel precision = ", subPixelE);
  writeImages(*this, outA);
  return outA;
}

esm_InStream& egc_AbsPyrCueImg::readData(esm_InStream& inA) {
  int32 w = 0, h = 0;
  egc_GaborParam param;
  readHead(pid(), inA, w, h, param);
  bool subPixel = false;
  esm_readField(inA, "sub pixel precision", subPixel);
  if (w < 0 || h < 0) {
    inA.parseError("esm_InStream& egc_AbsPyrCueImg::read( esm_InStream& inA ): "
                   "%i x %i", w, h);
  }
  // init sizes the scratch jet that readImages counts by, and validate must follow once the images
  // are stored.
  init(w, h, param);
  subPixelE = subPixel;
  readImages(*this, inA);
  validate();
  return inA;
}

// ---- transforms

void egc_APhPyrTrf::transform(const eim_Image& imageA, evc_CueImage& cueImageA) const {
  // This check has to come before the static cast, which verifies nothing itself.
  checkTransform(imageA, cueImageA);
  auto& out = static_cast<egc_APhPyrCueImg&>(cueImageA);
  // The offsets are copied out of the kernels when buildFor returns true; otherwise those kept
  // from an earlier call are used again.
  if (buildFor(imageA.width())) {
    kOffsetsE.size(frqE.kernelsE.size(), false);
    for (int32 k = 0; k < frqE.kernelsE.size(); ++k) kOffsetsE[k] = frqE.kernelsE[k].kOffsetE;
  }
  out.init(imageA.width(), imageA.height(), gaborParamE, kOffsetsE);
  // The frequency image is computed once and shared by all kernels of the loop below.
  frqE.createFrqImage(imageA, frqImageE);
  for (int32 k = 0; k < frqE.kernelsE.size(); ++k) {
    frqE.rawTransform(k, frqImageE, out.imagesE[k]);
    phaseCorrection(out.imagesE[k], kOffsetsE[k], out.widthE);
  }
  out.validate();
}

void egc_APhPyrTrf::phaseCorrection(eim_AbsPhaseImage& imageA,
                                    const ets_Float2DVec& kOffsetA,
                                    int32 widthA) const {
  // Adds to each pixel a phase that grows linearly with its position, in place. Calling it twice
  // on the same image would add the phase twice.
  const int32 w = imageA.width();
  if (w == 0) {
    throw ert_RangeError(
        "egc_APhPyrTrf::phaseCorrection( eim_AbsPhaseImage&, const "
        "ets_Float2DVec&, int32 ): width of subsampled image is zero");
  }
  if (kOffsetA.xE == 0.0f && kOffsetA.yE == 0.0f) return;
  // The offset is per full-size pixel, while one pixel here covers f of them: widths 128 and 32
  // give f = 4. A zero width has been refused above, before this division.
  const float f = static_cast<float>(widthA / w);
  const int32 stepX = egc_phaseSteps(kOffsetA.xE * f);
  const int32 rows = imageA.height() < w ? imageA.height() : w;
  for (int32 r = 0; r < rows; ++r) {
    // Rows are counted from the bottom, so row 0 gets the full w. This matches cue, which adds its
    // y step when moving towards smaller y. The start is computed anew for each row, so rounding
    // errors do not add up over the rows.
    const int32 rowStart = egc_phaseSteps(static_cast<float>(w - r) * kOffsetA.yE * f);
    ebs_AbsPhase* row = imageA.arrPtrE + static_cast<int64>(r) * w;
    for (int32 c = 0; c < w; ++c) {
      row[c].phaseE.phaseE = wrap16(row[c].phaseE.phaseE + rowStart + c * stepX);
    }
  }
}

void egc_AbsPyrTrf::transform(const eim_Image& imageA, evc_CueImage& cueImageA) const {
  checkTransform(imageA, cueImageA);
  auto& out = static_cast<egc_AbsPyrCueImg&>(cueImageA);
  // init sizes imagesE before the loop writes into it. The flag is passed on so that cue on the
  // image follows the setting of this transform.
  out.init(imageA.width(), imageA.height(), gaborParamE);
  out.subPixelE = subPixelE;
  // The return value is not needed, as magnitudes have no offsets to refresh.
  buildFor(imageA.width());
  frqE.createFrqImage(imageA, frqImageE);
  for (int32 k = 0; k < frqE.kernelsE.size(); ++k) {
    frqE.rawTransform(k, frqImageE, out.imagesE[k]);
  }
  out.validate();
}

esm_OutStream& egc_AbsPyrTrf::writeData(esm_OutStream& outA) const {
  // The shared parameters come first and the flag last; readData relies on this order.
  writeParam(outA);
  esm_writeAligned(outA, "sub pixel precision = ", subPixelE);
  return outA;
}

esm_InStream& egc_AbsPyrTrf::readData(esm_InStream& inA) {
  readParam(inA);
  esm_readField(inA, "sub pixel precision", subPixelE);
  return inA;
}
