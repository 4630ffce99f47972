/*
 * Samples Gabor magnitudes at one cue and stores or loads the cue's parameters. getAbsGaborJet()
 * carries the cue's position and surface frame into the image and hands over to sampleJet(), which
 * loops over levels and orientations; callers with a frame of their own can enter at sampleJet()
 * directly. lnPrecision() supplies the kernel cut-off both for sampling and for effRadius(), so
 * the two agree on a kernel's reach. Text and binary storage take separate paths in writeData()
 * and readData(), and each pair must stay in step.
 */
#include "Kernel/common/src/FeatureVector/CueInfo.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/OutMemStream.h"
#include "Kernel/common/src/Tensor/SmallMat.h"

namespace {

// Arguments beyond those the format uses are ignored, so one helper serves one to three values;
// output over 159 characters is cut.
std::string format(const char* formatA, double aA, double bA = 0, double cA = 0) {
  char buffer[160];
  std::snprintf(buffer, sizeof(buffer), formatA, aA, bA, cA);
  return buffer;
}

// The held object's text form on one line.
std::string oneLine(const ebs_Object& objectA) {
  esm_OutMemStream out(esm_IO_ASCII);
  objectA.write(out);
  std::string text(static_cast<size_t>(out.size()), ' ');
  if (!text.empty()) out.getData(reinterpret_cast<uint8*>(&text[0]), out.size());
  for (char& c : text) {
    // A line break in the held object's text would otherwise split the cue's single line.
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

template <class T>
void readIf(esm_InStream& inA, const char* labelA, T& valueA) {
  // A missing label leaves the value untouched, which is what makes each item optional.
  if (inA.take(labelA)) esm_readValue(inA, valueA);
}

}  // namespace

vfv_CueInfo& vfv_CueInfo::operator=(const vfv_CueInfo& infoA) {
  if (this == &infoA) return *this;
  positionE = infoA.positionE;
  surfaceE = infoA.surfaceE;
  kE = infoA.kE;
  factorE = infoA.factorE;
  sigmaE = infoA.sigmaE;
  radiusE = infoA.radiusE;
  angleE = infoA.angleE;
  axpE = infoA.axpE;
  levelsE = infoA.levelsE;
  spinE = infoA.spinE;
  precisionE = infoA.precisionE;
  scoreE = infoA.scoreE;
  ivMapE = infoA.ivMapE;
  vecMapE = infoA.vecMapE;
  return *this;
}

int32 vfv_CueInfo::vecSize() const {
  // Widened before negating, since the most negative spin has no positive int32. Spin -8 with 5
  // levels gives 40; an empty or oversized product gives 0.
  const int64 n = static_cast<int64>(spinE < 0 ? -int64(spinE) : spinE) * levelsE;
  return n > 0 && n <= 0x7fffffff ? static_cast<int32>(n) : 0;
}

ets_Float3DMat vfv_surfaceRotation(const ets_Float3DVec& surfaceA) {
  ets_Float3DVec nrm = surfaceA;
  const float len = std::sqrt(nrm * nrm);
  if (len > 0.0f) nrm *= 1.0f / len;
  ets_Float3DMat rotation;
  rotation.setIdentity();
  // The cross product of (0, 0, -1) and the normal; its length is the sine of the angle between
  // them.
  const ets_Float3DVec axis(nrm.yE, -nrm.xE, 0.0f);
  const float axisLength = std::sqrt(axis * axis);
  // A vanishing axis (a normal along z) has no direction to turn about.
  if (nrm.zE > -1.0f && axisLength > 0.0f) {
    // The clamp keeps rounding from pushing the cosine past 1, where acos() returns NaN. The axis
    // is rescaled to the angle's length: normal (1, 0, 0) gives (0, -pi/2, 0).
    const float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, -nrm.zE)));
    rotation.setRotation(axis * (a / axisLength));
  }
  return rotation;
}

float vfv_CueInfo::lnPrecision(const char* sigA) const {
  const float p = precisionE == 0.0f ? 100.0f : precisionE;
  // The negated test refuses NaN as well; a precision of exactly 1 passes and gives 0.
  if (!(p >= 1.0f)) throw ert_Error("%s:\nprecision < 1", sigA);
  return std::log(p);
}

void vfv_CueInfo::getAbsGaborJet(const eim_ByteImage& imageA,
                                 const ets_Float3DAlt& altA,
                                 const ets_VectorMap2D& mapA,
                                 const vfv_Gabor& gaborA,
                                 ets_FloatVec& vecA) const {
  const float lp = lnPrecision("void vfv_CueInfo::getAbsGaborJet(....)");
  // The surface rotation applies first, then the model-to-image transform. Only the upper left 2 x
  // 2 block is used below, as depth does not show in the image plane.
  const ets_Float3DMat m = altA.matE * vfv_surfaceRotation(surfaceE);
  // Wave vectors are covectors: they go through the inverse transpose.
  const ets_Float2DMat t =
      ets_Float2DMat(m.m00E, m.m01E, m.m10E, m.m11E).inverted().transposed();
  const ets_Float3DVec p = altA * positionE;
  sampleJet(imageA, t, mapA.map(ets_Float2DVec(p.xE, p.yE)), gaborA, lp, vecA);
}

void vfv_CueInfo::sampleJet(const eim_ByteImage& imageA,
                            const ets_Float2DMat& waveMapA,
                            const ets_Float2DVec& qA, const vfv_Gabor& gaborA,
                            float lnPrecisionA, ets_FloatVec& vecA) const {
  const float dir = spinE > 0 ? 1.0f : -1.0f;
  const int64 n = spinE < 0 ? -int64(spinE) : spinE;
  const int32 levels = levelsE > 0 ? levelsE : 0;
  // Checked in 64 bits before vecA is resized, as its size is an int32.
  if (n * levels > 0x7fffffff) {
    throw ert_RangeError("void vfv_CueInfo::getAbsGaborJet(....):\n%i orientations "
                         "x %i levels are too many",
                         spinE, levelsE);
  }
  vecA.size(static_cast<int32>(n * levels), false);
  vecA.init(0.0f);
  // No orientations: no value, however many levels are named.
  if (n == 0) return;
  // Spin 8 with axp 0 steps by pi/8, or 22.5 degrees; axp 1 halves that to 11.25, and spin -8
  // steps the other way.
  const float dphi = static_cast<float>(std::pow(2.0, -static_cast<double>(axpE)) *
                                        dir * M_PI / static_cast<double>(n > 0 ? n : 1));
  float kl = kE;
  float* out = vecA.arrPtrE;
  for (int32 l = 0; l < levels; ++l) {
    // Every level restarts at the same angle, so entry l * n + o of the jet is orientation o of
    // level l.
    float phi = static_cast<float>(angleE * 0.017453292519943295);
    for (int64 o = 0; o < n; ++o) {
      ets_Float2DVec w = waveMapA * ets_Float2DVec(kl * std::sin(phi), kl * std::cos(phi));
      // Just under pi per pixel, the highest frequency a pixel grid can hold. Clamping each
      // component by itself can turn the wave: (6, 1) becomes (3.141, 1).
      w.xE = w.xE > 3.141f ? 3.141f : (w.xE < -3.141f ? -3.141f : w.xE);
      w.yE = w.yE > 3.141f ? 3.141f : (w.yE < -3.141f ? -3.141f : w.yE);
      const ebs_Complex r = gaborA.response(imageA, qA, w, sigmaE, lnPrecisionA);
      *out++ = static_cast<float>(std::sqrt(double(r.reE) * r.reE + double(r.imE) * r.imE));
      phi += dphi;
    }
    // With k = 0.5 and factor 0.5 the levels use 0.5, 0.25 and 0.125.
    kl *= factorE;
  }
}

float vfv_CueInfo::effRadius() const {
  const float lp = lnPrecision("float vfv_CueInfo::effRadius() const");
  // The wave number of the last level, k factor^(levels - 1), which is the smallest one when the
  // factor is below 1.
  const double kLast =
      kE * std::pow(static_cast<double>(factorE), static_cast<double>(levelsE) - 1.0);
  // Solves exp(-r^2 k^2 / (2 sigma^2)) = 1 / precision for r. Precision 100, sigma 2 and a last k
  // of 0.25 give 3.035 x 2 / 0.25, about 24.3.
  return static_cast<float>(std::sqrt(2.0 * lp) * sigmaE / static_cast<float>(kLast));
}

void vfv_CueInfo::xMirror(float xA) {
  // Reflection about xA: x = 3 with xA = 10 becomes 17.
  positionE.xE = static_cast<float>(2.0 * xA - positionE.xE);
  surfaceE.xE = -surfaceE.xE;
  // The most negative spin has no positive: it wraps onto itself.
  spinE = static_cast<int32>(0u - static_cast<uint32>(spinE));
  angleE = -angleE;
}

vfv_CueInfo vfv_CueInfo::xMirrored() const {
  // Works on a copy, so this cue stays unchanged; mirroring is about x = 0 of the model frame.
  vfv_CueInfo mirrored(*this);
  mirrored.xMirror(0.0f);
  return mirrored;
}

esm_OutStream& vfv_CueInfo::writeData(esm_OutStream& outA) const {
  if (!outA.text()) {
    ebs_version(outA, pid(), kVersion, true);
    positionE.write(outA);
    surfaceE.write(outA);
    // Binary form keeps the full float values, while the text form below rounds them: a k of
    // 0.12345 is written as 0.123.
    outA.write(kE).write(factorE).write(sigmaE);
    outA.write(radiusE).write(angleE).write(axpE);
    outA.write(levelsE).write(spinE).write(precisionE).write(scoreE);
    ivMapE.write(outA);
    vecMapE.write(outA);
    return outA;
  }
  // Version 103 becomes "1.03"; the extra zero is needed when the minor part has one digit.
  std::string line = std::to_string(kVersion / 100) + "." + (kVersion % 100 < 10 ? "0" : "") +
         std::to_string(kVersion % 100);
  line += format(" score=%5.3f", scoreE);
  line += format(" pos=(%+6.2f,%+6.2f,%+6.2f)", positionE.xE, positionE.yE, positionE.zE);
  line += format(" surface=(%+5.3f,%+5.3f,%+5.3f)", surfaceE.xE, surfaceE.yE, surfaceE.zE);
  line += format(" k=%5.3f", kE);
  line += format(" factor=%5.3f", factorE);
  // A zero sigma or radius is left out, so reading the line back leaves the reader's own value in
  // place.
  if (sigmaE != 0.0f) line += format(" sigma=%5.3f", sigmaE);
  if (radiusE != 0.0f) line += format(" radius=%5.3f", radiusE);
  line += format(" ang=%5.1f", angleE);
  line += format(" axp=%5.3f", axpE);
  line += format(" prec=%5.1f", precisionE);
  line += " levels=" + std::to_string(levelsE);
  line += " spin=" + std::to_string(spinE);
  if (!ivMapE.empty()) line += " ivmap= " + oneLine(*ivMapE.get());
  if (!vecMapE.empty()) line += " map= " + oneLine(*vecMapE.get());
  outA.write(line.c_str());
  return outA;
}

esm_InStream& vfv_CueInfo::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Starting from a copy gives absent items this object's present values, and nothing changes here
  // if reading throws.
  vfv_CueInfo read(*this);
  if (!inA.text()) {
    read.positionE.read(inA);
    read.surfaceE.read(inA);
    inA.read(read.kE).read(read.factorE).read(read.sigmaE);
    // Binary data has no labels, so a field missing from an older version must be skipped exactly,
    // or every later one would be misread.
    if (version >= 102) inA.read(read.radiusE).read(read.angleE).read(read.axpE);
    inA.read(read.levelsE).read(read.spinE).read(read.precisionE).read(read.scoreE);
    // Follows the order of writeData(), not the order in which the versions gained the fields: a
    // 1.02 record goes straight on to the vector map.
    if (version >= 103) read.ivMapE.read(inA);
    if (version >= 102) read.vecMapE.read(inA);
  } else if (version == 100) {
    // The 1.00 labels differ from the later ones in spelling and spacing, hence a branch of their
    // own.
    readIf(inA, "position =", read.positionE);
    readIf(inA, "surface =", read.surfaceE);
    readIf(inA, "k abs =", read.kE);
    readIf(inA, "factor =", read.factorE);
    readIf(inA, "sigma =", read.sigmaE);
    readIf(inA, "levels =", read.levelsE);
    readIf(inA, "spin =", read.spinE);
    readIf(inA, "precision =", read.precisionE);
    readIf(inA, "score =", read.scoreE);
  } else {
    readIf(inA, "score=", read.scoreE);
    readIf(inA, "pos=", read.positionE);
    readIf(inA, "surface=", read.surfaceE);
    readIf(inA, "k=", read.kE);
    readIf(inA, "factor=", read.factorE);
    readIf(inA, "sigma=", read.sigmaE);
    readIf(inA, "radius=", read.radiusE);
    readIf(inA, "ang=", read.angleE);
    readIf(inA, "axp=", read.axpE);
    readIf(inA, "prec=", read.precisionE);
    readIf(inA, "levels=", read.levelsE);
    readIf(inA, "spin=", read.spinE);
    readIf(inA, "ivmap=", read.ivMapE);
    readIf(inA, "map=", read.vecMapE);
  }
  *this = read;
  return inA;
}
