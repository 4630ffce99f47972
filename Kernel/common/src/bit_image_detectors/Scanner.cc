/*
 * Keeps a working copy of a grey image, derives one packed bit image per scale from it and moves a
 * window over the result. assign, setScale and a change of radii on an assigned image run the same
 * chain: scaleGeometry fixes step and sizes, binarise packs the rows that resampleRow supplies,
 * and resetScan puts the window at the region's start. The order matters, since the later steps
 * read members set earlier in the chain. A move along a row changes just xE, while a new row has
 * to refill bandE, from which patch() reads.
 */
#include "Kernel/common/src/bit_image_detectors/Scanner.h"

#include <cmath>
#include <cstdlib>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/bit_image_detectors/Functions.h"
#include "Kernel/common/src/bit_image_detectors/BitImage.h"
#include "Kernel/common/src/bit_image_detectors/ScanWalk.h"

namespace {

// Named in the messages of scaleGeometry, so errors found during assign or a scale change also
// carry this signature.
const char kCreate[] = "void vbf_Scanner::createBitImage() const";

// A scaled image side beyond this many pixels is refused rather than
// allocated (tiny scales would otherwise ask for gigabytes).
const uint64 kMaxScaledSide = 1 << 15;

}  // namespace

// The target keeps its own working image, bit image, region and window. A copy therefore has to be
// assigned an image before it can scan, and readData can assign new settings back without
// discarding the present bit image.
vbf_Scanner& vbf_Scanner::operator=(const vbf_Scanner& scannerA) {
  if (this == &scannerA) return *this;
  patchWidthE = scannerA.patchWidthE;
  patchHeightE = scannerA.patchHeightE;
  minScaleE = scannerA.minScaleE;
  maxScaleE = scannerA.maxScaleE;
  scaleStepE = scannerA.scaleStepE;
  borderWidthE = scannerA.borderWidthE;
  borderHeightE = scannerA.borderHeightE;
  preFilterE = scannerA.preFilterE;
  minWidthE = scannerA.minWidthE;
  minHeightE = scannerA.minHeightE;
  bitParamE = scannerA.bitParamE;
  return *this;
}

void vbf_Scanner::assign(const eim_ByteImage& imageA,
                         const vbf_BitParam& paramA) const {
  // Both refusals come before any member is written, so after them the scanner still holds its
  // previous image and scale.
  if (!vbf_usableScale(minScaleE)) {
    throw ert_Error("%s:\nmin scale %g is not a finite positive number",
                    "void vbf_Scanner::assign( const eim_ByteImage& imageA, "
                    "const vbf_BitParam& paramA ) const",
                    double(minScaleE));
  }
  // A window is at most one word high; sizes outside make no bit patch.
  if (patchWidthE < 1 || patchWidthE > 0xFFFF || patchHeightE < 1 ||
      patchHeightE > 32) {
    throw ert_Error("%s:\npatch %i x %i is no bit patch",
                    "void vbf_Scanner::assign( const eim_ByteImage& imageA, "
                    "const vbf_BitParam& paramA ) const",
                    patchWidthE, patchHeightE);
  }
  const int32 w = imageA.widthE, h = imageA.heightE;
  workWidthE = w;
  workHeightE = h;
  // The product is formed in 64 bits because width times height may exceed int32.
  workE.assign(imageA.arrPtrE, imageA.arrPtrE + int64(w) * h);
  if (preFilterE) {
    // The filter reads its neighbours from workE, so it writes to a second buffer that is then
    // swapped in.
    std::vector<uint8> filtered(workE.size(), 0);
    vbf_imageFilter5(workE.data(), w, h, w, filtered.data());
    workE.swap(filtered);
  }
  assignedE = true;
  scaleE = minScaleE;
  bitParamE = paramA;
  // Takes the larger of patch size plus one and the minimum size, then passes one less. A patch
  // width of 24 with a minimum of -1 gives 25 and passes 24; a minimum of 30 passes 29.
  const int32 a = patchWidthE + 1 > minWidthE ? patchWidthE + 1 : minWidthE;
  const int32 b = patchHeightE + 1 > minHeightE ? patchHeightE + 1 : minHeightE;
  largestScaleE = vbf_largestScale(w, h, a - 1, b - 1, maxScaleE);
  // The count must restart with the fresh full-size copy, because halveTo continues from it and
  // scaleGeometry divides the scale by 2^halvingsE.
  halvingsE = 0;
  halveTo(scaleE);
  createImages();
  resetScan();
}

// Replaces the working image in place. The finer pixels are gone afterwards, which is why a
// smaller scale needs a new assign.
void vbf_Scanner::halveTo(float scaleA) const {
  vbf_halveTo(scaleA, workE, workWidthE, workHeightE, halvingsE);
}

// Halving comes first because createImages resamples the halved image, and the scan is reset last
// because the new geometry has replaced the region. A sub-region set earlier does not survive a
// scale change.
bool vbf_Scanner::setScale(float scaleA) const {
  scaleE = scaleA;
  halveTo(scaleE);
  createImages();
  resetScan();
  return true;
}

bool vbf_Scanner::nextScale() const {
  const float t = vbf_nextScale(scaleE, scaleStepE, largestScaleE);
  // A result that is not positive means there is no further scale; setScale is then skipped and
  // the present window stays.
  return t > 0 && setScale(t);
}

bool vbf_Scanner::goToScale(float scaleA) const {
  bool refused = false;
  // Without a move, the flag separates the two cases: already at this scale gives true, a refused
  // scale gives false.
  if (!vbf_scaleMoves(scaleA, scaleE, largestScaleE, refused)) return !refused;
  return setScale(scaleA);
}

void vbf_Scanner::bitParam(const vbf_BitParam& paramA) {
  if (paramA != bitParamE) {
    bitParamE = paramA;
    // Calls createBitImage and not createImages, since radii leave the other images of a derived
    // class as they are. The rebuild also widens the region to the whole bit image; with equal
    // radii a sub-region is kept.
    if (assignedE) createBitImage();
  }
  resetScan();
}

void vbf_Scanner::scaleGeometry(const char* signatureA, bool bitChecksA) const {
  const int32 bigR = bitParamE.outerRadiusE;
  const int32 smallR = bitParamE.innerRadiusE;
  if (borderHeightE >= 32) {
    throw ert_Error("%s:\n borderHeightE >= 32", signatureA);
  }
  // Compared as unsigned, a negative inner radius becomes huge and is reported here. A negative
  // outer radius such as -1 with inner 0 passes this test and is caught by the next one.
  if (bitChecksA && uint32(bigR) <= uint32(smallR)) {
    throw ert_Error("%s:\n outer radius <= inner radius", signatureA);
  }
  if ((bitChecksA && (bigR < 0 || smallR < 0)) || borderHeightE < 0 ||
      borderWidthE < 0) {
    throw ert_Error("%s:\n radii and borders must not be negative", signatureA);
  }
  // Twice a border wider than any scaled side would overflow the bit width
  // (and ask for gigabytes before that).
  if (uint64(borderWidthE) > kMaxScaledSide) {
    throw ert_Error("%s:\n scaled image is too large", signatureA);
  }
  const int32 w = workWidthE, h = workHeightE;
  const float step = scaleE / std::ldexp(1.0f, halvingsE) * 65536.0f;
  // Written as negated comparisons so that NaN is refused too. The upper bound keeps the
  // conversion to uint32 defined, the lower one keeps m from being 0 in the divisions below.
  if (!(step < 4294967296.0f)) {
    throw ert_Error("%s:\n scaled image is too small", signatureA);
  }
  if (!(step >= 1.0f)) {
    throw ert_Error("%s:\n scaled image is too large", signatureA);
  }
  const uint32 m = uint32(step);
  // Counts the steps that fit into the side in 16.16: 100 pixels at step 72089 give 6553600 /
  // 72089 = 90.
  uint64 cw = (uint64(w) << 16) / m;
  uint64 ch = (uint64(h) << 16) / m;
  const uint64 box = bitChecksA ? 2 * uint64(bigR) + 1 : 0;
  if (cw <= box || ch <= box) {
    throw ert_Error("%s:\n scaled image is too small", signatureA);
  }
  // An exact quotient loses one sample: 100 pixels at step 65536 give 100, then 99. The last
  // sample then lies at column 98 and its right neighbour 99 is still inside the image.
  if (cw * m == uint64(w) << 16) --cw;
  if (ch * m == uint64(h) << 16) --ch;
  if (cw > kMaxScaledSide || ch > kMaxScaledSide) {
    throw ert_Error("%s:\n scaled image is too large", signatureA);
  }
  // Members are written once every check has passed, so a throw leaves the former geometry in
  // place. With both limits kept, bitWidthE is at most 32768 + 2 * 32768 = 98304.
  stepE = m;
  scaledWidthE = int32(cw);
  scaledHeightE = int32(ch);
  bitWidthE = scaledWidthE + 2 * borderWidthE;
  bitHeightE = scaledHeightE + 2 * borderHeightE;
  regionE = ets_IntRect(0, 0, bitWidthE, bitHeightE);
}

void vbf_Scanner::resampleRow(int32 iA, uint32* valuesA) const {
  // The vertical blend of two input rows, then the horizontal blend, both
  // in 16.16 fixed point.
  const int32 w = workWidthE, h = workHeightE;
  // Row and column positions are formed in 64 bits, since an index times the step can exceed 32.
  const uint32 m = stepE;
  rowBufferE.resize(size_t(w));
  const uint64 yPos = uint64(iA) * m;
  const int32 q = int32(yPos >> 16);
  const uint32 f = uint32(yPos & 0xFFFF);
  // The neighbour row is clamped at the last row (read with weight 0 from
  // factor 1 on; below it, the last sample would lie past the image).
  const int32 q1 = q + 1 < h ? q + 1 : h - 1;
  const uint8* upper = workE.data() + int64(q) * w;
  const uint8* lower = workE.data() + int64(q1) * w;
  for (int32 c = 0; c < w; ++c) {
    // The blend has 16 fraction bits and dropping 10 leaves 6, so the next product still fits 32
    // bits: 255 * 64 * 65536 is below 2^32. The samples 100 and 200 at f = 32768 give 9600, which
    // is 150 * 64.
    rowBufferE[c] = (uint32(lower[c]) * f + uint32(upper[c]) * (65536 - f)) >> 10;
  }
  for (int32 k = 0; k < scaledWidthE; ++k) {
    const uint64 xPos = uint64(k) * m;
    const int32 c = int32(xPos >> 16);
    const uint32 g = uint32(xPos & 0xFFFF);
    const int32 c1 = c + 1 < w ? c + 1 : w - 1;
    // Shifting by 22 removes the remaining 6 + 16 fraction bits: 9600 * 65536 >> 22 is 150.
    valuesA[k] = ((rowBufferE[c1] * g + rowBufferE[c] * (65536 - g)) >> 22) & 255;
  }
}

// Needs the sizes from scaleGeometry. The words are cleared first, so border columns and rows stay
// 0, and the output pointer starts borderWidthE columns in. A height of 79 takes (79 + 31) / 32 =
// 3 word rows.
void vbf_Scanner::binarise(
    const std::function<void(int32, uint32*)>& rowA) const {
  wordRowsE = (bitHeightE + 31) / 32;
  bitImageE.assign(size_t(wordRowsE) * size_t(bitWidthE), 0);
  bandE.assign(size_t(bitWidthE), 0);
  vbf_ringBinarise(scaledWidthE, scaledHeightE, bitParamE.outerRadiusE,
                   bitParamE.innerRadiusE, borderHeightE,
                   bitImageE.data() + borderWidthE, size_t(bitWidthE), rowA,
                   ringE, valuesE);
}

void vbf_Scanner::createBitImage() const {
  scaleGeometry(kCreate, true);
  binarise([this](int32 iA, uint32* valuesA) { resampleRow(iA, valuesA); });
}

// Coordinates outside the bit image read as a clear bit. In an image 99 wide, pixel (5, 40) is bit
// 8 of word 99 + 5.
bool vbf_Scanner::bit(int32 xA, int32 yA) const {
  if (xA < 0 || yA < 0 || xA >= bitWidthE || yA >= bitHeightE) return false;
  return (bitImageE[size_t(yA / 32) * size_t(bitWidthE) + xA] >> (yA % 32)) & 1;
}

void vbf_Scanner::fillBand(int32 yA, int32 x0A, int32 x1A) const {
  vbf_fillBand(bitImageE.data(), wordRowsE, bitWidthE, yA, x0A, x1A, bandE.data());
}

// patch() reads bandE without any check, so the band must be refilled whenever the region or the
// bit image changes. Columns outside the region are not filled.
void vbf_Scanner::resetScan() const {
  xE = regionE.vecMinE.xE;
  yE = regionE.vecMinE.yE;
  fillBand(yE, regionE.vecMinE.xE, regionE.vecMaxE.xE);
}

void vbf_Scanner::scanRegion(const ets_IntRect& rectA) {
  regionE = vbf_clipRegion(rectA, bitWidthE, bitHeightE);
  resetScan();
}

void vbf_Scanner::scanRegion(int32 indexA, int32 widthA, int32 heightA) {
  regionE = vbf_regionAround(indexA, widthA, heightA, patchWidthE,
                             patchHeightE, bitWidthE, bitHeightE);
  resetScan();
}

int32 vbf_Scanner::positions() const {
  return vbf_positions(regionE, patchWidthE, patchHeightE);
}

bool vbf_Scanner::next(uint32 stepA) const {
  // The result 1 is a step within the row, where the band stays valid. The result 2 is a step to a
  // new row, and any other value ends the scan.
  const int32 moved =
      vbf_next(regionE, patchWidthE, patchHeightE, stepA, xE, yE);
  if (moved != 2) return moved == 1;
  // Built afresh from the packed rows: the same words as shifting the band
  // by the step, and exact for steps that do not divide 32 too.
  fillBand(yE, regionE.vecMinE.xE, regionE.vecMaxE.xE);
  return true;
}

bool vbf_Scanner::wholeRegion() const {
  return vbf_wholeRegion(regionE, bitWidthE, bitHeightE);
}

bool vbf_Scanner::goTo(int32 xA, int32 yA) const {
  // Under a sub-region the band holds current words for that region's columns alone, so a free
  // jump could land on stale ones.
  if (!wholeRegion()) {
    throw ert_Error(
        "void %s::goTo( int32 xA, int32 yA ) const:\nThis function may not be "
        "used when a (sub-) scan region was specified",
        pid().nameE);
  }
  if (xA < 0 || int64(xA) > int64(bitWidthE) - patchWidthE) return false;
  // The band already holds this row, so a move within it costs no refill.
  if (yA == yE) {
    xE = xA;
    return true;
  }
  if (yA < 0 || int64(yA) >= int64(bitHeightE) - patchHeightE) return false;
  xE = xA;
  yE = yA;
  fillBand(yE, 0, bitWidthE);
  return true;
}

bool vbf_Scanner::goTo(int32 indexA) const {
  // Avoids a division by zero before the first image. A negative index yields a negative column or
  // row, which the two-argument form refuses.
  if (bitWidthE <= 0) return false;
  return goTo(indexA % bitWidthE, indexA / bitWidthE);
}

bool vbf_Scanner::goTo(const ets_Float3DVec& ulsA) const {
  // The scale goes first because the rounding and the limits below depend on it. If the position
  // is then refused, the new scale stays in force.
  if (ulsA.zE != scaleE && !goToScale(ulsA.zE)) return false;
  return goTo(vbf_round16(ulsA.xE / ulsA.zE) + borderWidthE,
              vbf_round16(ulsA.yE / ulsA.zE) + borderHeightE);
}

int32 vbf_Scanner::scanIndex() const {
  return vbf_scanIndex(regionE, xE, yE);
}

// Rounds to the nearest scaled pixel and adds the border, as goTo does, but moves nothing.
int32 vbf_Scanner::scanIndex(const ets_Float2DVec& pointA) const {
  const int32 px = vbf_round16(pointA.xE / scaleE) + borderWidthE;
  const int32 py = vbf_round16(pointA.yE / scaleE) + borderHeightE;
  return vbf_scanIndex(regionE, px, py);
}

ets_Float3DVec vbf_Scanner::pos(int32 indexA) const {
  return vbf_pos(regionE, indexA, borderWidthE, borderHeightE, scaleE);
}

void vbf_Scanner::getPatch(eim_ByteImage& patchA) const {
  vbf_bandPatch(bandE, xE, patchWidthE, patchHeightE, patchA);
}

// The indices must come from the present scale's whole bit image, whose width is passed as the row
// length.
int32 vbf_Scanner::removeOverlaps(float maxOverlapA, ebs_IntArr& indexArrA,
                                  ebs_FloatArr& actArrA) const {
  return vbf_removeOverlaps(maxOverlapA, bitWidthE, patchWidthE, patchHeightE,
                            indexArrA, actArrA);
}

esm_OutStream& vbf_Scanner::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  writeSettings(outA);
  return outA;
}

// Must keep the order in which readSettings asks for the fields. The radii are not written.
void vbf_Scanner::writeSettings(esm_OutStream& outA) const {
  esm_writeAligned(outA, "patch width =   ", patchWidthE);
  esm_writeAligned(outA, "patch height =  ", patchHeightE);
  esm_writeAligned(outA, "min scale =     ", minScaleE);
  esm_writeAligned(outA, "max scale =     ", maxScaleE);
  esm_writeAligned(outA, "scale step =    ", scaleStepE);
  esm_writeAligned(outA, "border width =  ", borderWidthE);
  esm_writeAligned(outA, "border height = ", borderHeightE);
  esm_writeAligned(outA, "pre filter = ", preFilterE);
  esm_writeAligned(outA, "min width =  ", minWidthE);
  esm_writeAligned(outA, "min height = ", minHeightE);
}

esm_InStream& vbf_Scanner::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Reads into a copy, so an exception in the middle leaves this scanner's settings untouched. As
  // the copy starts from the present settings, fields absent from an older form keep their values.
  vbf_Scanner read(*this);
  read.readSettings(inA, version);
  *this = read;
  return inA;
}

// Fields are taken in stream order; each version test admits those added at that version.
void vbf_Scanner::readSettings(esm_InStream& inA, int32 versionA) {
  esm_readField(inA, "patch width", patchWidthE);
  esm_readField(inA, "patch height", patchHeightE);
  esm_readField(inA, "min scale", minScaleE);
  esm_readField(inA, "max scale", maxScaleE);
  esm_readField(inA, "scale step", scaleStepE);
  if (versionA >= 101) {
    esm_readField(inA, "border width", borderWidthE);
    esm_readField(inA, "border height", borderHeightE);
  }
  if (versionA >= 102) esm_readField(inA, "pre filter", preFilterE);
  if (versionA >= 103) {
    esm_readField(inA, "min width", minWidthE);
    esm_readField(inA, "min height", minHeightE);
  }
}
