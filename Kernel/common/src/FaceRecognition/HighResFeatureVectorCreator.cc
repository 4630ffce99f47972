/*
 * Describes fine skin texture by the spectra of small patches around chosen landmarks. process
 * lays out a work image just large enough for the patches, aligns the face into it through normE,
 * then cuts, transforms and filters one patch per selected node. Ring decides which spectrum bins
 * count, both for patchVecSize, which fixes the vector length beforehand, and for process, which
 * fills it. A radial profile gathered over all patches on the way gives the confidence. The
 * buffers are mutable members, so concurrent calls on one object would mix their data.
 */
#include "Kernel/common/src/FaceRecognition/HighResFeatureVectorCreator.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kHighResProcess[] =
    "void vfr_HighResFeatureVectorCreator::process( const eim_Image& imageA, "
    "const egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
const char kHighResRead[] =
    "esm_InStream& vfr_HighResFeatureVectorCreator::read( esm_InStream& inA )";

// The FFT takes square patches of a power-of-two side from 8 on; the upper
// bound keeps patches (and the work image they widen) of a sane size.
bool goodPatchWidth(int32 widthA) {
  // A power of two shares no bit with the number below it: 32 & 31 is 0, while 48 & 47 is 32.
  return widthA >= 8 && widthA <= 4096 && (widthA & (widthA - 1)) == 0;
}

// The frequency ring in spectrum bins and each bin's radius, as float
// operations in one fixed order so that patchVecSize and process agree.
struct Ring {
  // Half the patch width in bins stands for a frequency of pi. A width of 32 with limits 0.5 and
  // 1.5 gives h = 16 and a ring from about 2.55 to 7.64 bins.
  int32 h;
  float lo, hi;

  Ring(int32 patchWidthA, float fMinA, float fMaxA)
      : h(patchWidthA / 2),
        lo(static_cast<float>(static_cast<double>(fMinA) / M_PI * h)),
        hi(static_cast<float>(static_cast<double>(fMaxA) / M_PI * h)) {}
  // The distance from bin (h, h), the spectrum's centre. Rows 0 to h - 1 never reach it, so their
  // radii run from 1 to h times the square root of 2.
  float radius(int32 iA, int32 jA) const {
    const float dx = static_cast<float>(h - jA);
    const float dy = static_cast<float>(h - iA);
    return std::sqrt(dx * dx + dy * dy);
  }
  // The upper limit is left out, so two rings that meet at a limit share no bin.
  bool inside(float rA) const { return lo <= rA && rA < hi; }
};

// A position rounded to the nearest integer (ties to even) as a 16-bit
// number; positions beyond any image give a patch wholly outside.
int32 pixel16(float vA) {
  const double r = std::nearbyint(static_cast<double>(vA));
  // Written as a negated comparison so that NaN also takes this branch. The bound keeps the patch
  // corner computed from the result far from int32 overflow.
  if (!(std::fabs(r) < 32768.0)) return -32768;
  return static_cast<int32>(r);
}

// The integer side of a work image from a float extent, refused when it is
// no number or beyond any image.
int32 workSide(float extentA, int32 padA) {
  // The negated form also refuses NaN. The fraction is cut off afterwards, so an extent of 80.7
  // with a pad of 32 gives 112.
  if (!(extentA >= 0.0f && extentA < 65536.0f)) {
    throw ert_RangeError("%s:\nreference box extent %g is out of range",
                         kHighResProcess, static_cast<double>(extentA));
  }
  return static_cast<int32>(extentA) + padA;
}

}  // namespace

vfr_HighResFeatureVectorCreator& vfr_HighResFeatureVectorCreator::operator=(
    const vfr_HighResFeatureVectorCreator& creatorA) {
  if (this == &creatorA) return *this;
  refGraphE = creatorA.refGraphE;
  eyeDistanceE = creatorA.eyeDistanceE;
  patchWidthE = creatorA.patchWidthE;
  patchBitE = creatorA.patchBitE;
  warpImageE = creatorA.warpImageE;
  fMinE = creatorA.fMinE;
  fMaxE = creatorA.fMaxE;
  vectorMapE = creatorA.vectorMapE;
  normalizeVectorE = creatorA.normalizeVectorE;
  frqProfileVecE = creatorA.frqProfileVecE;
  confFermiFactorE = creatorA.confFermiFactorE;
  return *this;
}

// The count depends on the settings alone, so it is the same for every patch. It visits the same
// bins through the same Ring as process; a change to one loop must be made in the other too.
int32 vfr_HighResFeatureVectorCreator::patchVecSize() const {
  if (!goodPatchWidth(patchWidthE)) {
    throw ert_RangeError(
        "int32 vfr_HighResFeatureVectorCreator::patchVecSize() const:\npatch "
        "width %i is no power of two from 8 to 4096",
        patchWidthE);
  }
  const Ring ring(patchWidthE, fMinE, fMaxE);
  int32 count = 0;
  for (int32 i = 0; i < ring.h; ++i) {
    for (int32 j = 0; j < patchWidthE; ++j) {
      if (ring.inside(ring.radius(i, j))) ++count;
    }
  }
  return count;
}

float vfr_HighResFeatureVectorCreator::process(const eim_Image& imageA,
                                               const egp_SpatialGraph& graphA,
                                               ets_FloatVec& vecA) const {
  // Has to run before refE is used for the bounding box, and gives the image that the alignment
  // below reads.
  const eim_ByteImage& image =
      normE.start(kHighResProcess, imageA, refGraphE, eyeDistanceE);
  const int32 perPatch = patchVecSize();
  const int32 pw = patchWidthE;
  const Ring ring(pw, fMinE, fMaxE);
  const int32 h = ring.h;
  const ebs_BitField mask = vfr_nodeMask(patchBitE);
  // Only the patch nodes shape the box, so other landmarks do not enlarge the work image.
  const ets_FloatRect box = normE.refE.boundingBoxXY(mask);
  const int32 w = workSide(box.vecMaxE.xE - box.vecMinE.xE, pw);
  // One patch width added to the box leaves half a patch on either side when the box is centred,
  // which is what a patch around an outermost node needs.
  if (warpImageE) {
    const int32 hgt = workSide(box.vecMaxE.yE - box.vecMinE.yE, pw);
    normE.center(static_cast<float>(w / 2), static_cast<float>(hgt / 2));
    normE.alignElastic(image, graphA, w, hgt);
  } else {
    // The box corner moves to 1.5 h in x and y. For a width of 32 that is 24, and the side w + h
    // is the x extent plus 48, so 24 pixels remain on the far side in x as well.
    const float s = static_cast<float>(pw + h) * 0.5f;
    normE.refE.move(ets_Float3DVec(s - box.vecMinE.xE, s - box.vecMinE.yE, 0.0f),
                    ebs_BitField(0xFFFFFFFFu));
    normE.alignAffine(image, graphA, w + h, w + h, true);
  }

  const egp_SpatialGraph& ref = normE.refE;
  int32 m = 0;
  for (int32 i = 0; i < ref.numberOfNodes(); ++i) {
    if ((ref.groupBF(i).wordE & mask.wordE) != 0) ++m;
  }
  // Multiplied in 64 bits so that too many values are refused before the size is narrowed to
  // int32.
  const int64 total = static_cast<int64>(perPatch) * m;
  if (total > 0x7fffffff) {
    throw ert_RangeError("%s:\n%i patches of %i values are too many", kHighResProcess,
                         m, perPatch);
  }
  vecA.size(static_cast<int32>(total), false);
  // An empty profile switches off the gathering below and leaves the confidence at 1.
  const int32 n = frqProfileVecE.size();
  if (n > 0) {
    profileSumE.size(n, false);
    profileSumE.init(0.0f);
    profileCountE.size(n, false);
    profileCountE.init(0);
  }

  int32 pos = 0;
  for (int32 i = 0; i < ref.numberOfNodes(); ++i) {
    if ((ref.groupBF(i).wordE & mask.wordE) == 0) continue;
    const int32 x = pixel16(ref.position(i).xE);
    const int32 y = pixel16(ref.position(i).yE);
    // The corner lies h to the left of and above the rounded node, so the node falls on patch
    // pixel (h, h).
    vfr_cutPatch(normE.imageE, x - h, y - h, 2 * h, patchE);
    // The rim is toned down before the transform because an FFT treats the patch as repeating;
    // steps between opposite edges would otherwise show up as false frequencies.
    vfr_radialToneDown(patchE);
    vfr_normalize(patchE);
    fftE.transformFwd(patchE, spectrumE);
    partE.size(0, false);
    const float* bins = spectrumE.arrPtrE;
    // The magnitudes of a real patch's spectrum are symmetric about the centre, so the lower half
    // would only repeat these values.
    for (int32 row = 0; row < h; ++row) {
      for (int32 col = 0; col < pw; ++col) {
        const float r = ring.radius(row, col);
        // Computed for bins outside the ring too, since the profile takes in every bin visited.
        const float v = bins[row * spectrumE.widthE + col] * r;
        if (ring.inside(r)) partE.add(v);
        if (n > 0) {
          // Scales the radius so that h falls on n, rounds it, and puts all beyond the end into
          // the last bin. With n = 8 and h = 16 a radius of 5 gives 2.5 and so bin 2, while the
          // corner's 22.6 gives 11 and is held at 7.
          int32 b = static_cast<int32>(std::nearbyint(
              r * static_cast<float>(n) / static_cast<float>(h)));
          if (b > n - 1) b = n - 1;
          profileSumE[b] += v;
          profileCountE[b] += 1;
        }
      }
    }
    // Each patch is scaled by itself, so a patch of strong contrast does not outweigh the others.
    partE.normalize();
    // Tested before the copy, so that a patch with more values than planned cannot write past the
    // vector's end.
    if (pos + partE.size() > vecA.size()) {
      throw ert_Error("%s:\nvector size error", kHighResProcess);
    }
    for (int32 k = 0; k < partE.size(); ++k) vecA.arrPtrE[pos + k] = partE[k];
    pos += partE.size();
  }
  if (pos != vecA.size()) throw ert_Error("%s:\nvector size error", kHighResProcess);

  float confidence = 1.0f;
  if (n > 0) {
    ets_FloatVec q;
    q.size(n, false);
    // The mean keeps bins that many radii fall into from dominating. Some bins may get nothing:
    // with n = h the smallest radius, 1, already goes to bin 1, so bin 0 stays 0.
    for (int32 b = 0; b < n; ++b) {
      q[b] = profileCountE[b] > 0
                 ? profileSumE[b] / static_cast<float>(profileCountE[b])
                 : 0.0f;
    }
    q.normalize();
    const float profileNorm = frqProfileVecE.norm();
    // A profile without length gives no direction to compare with.
    const float c = profileNorm > 0.0f ? (q * frqProfileVecE) / profileNorm : 0.0f;
    // With a factor of 1, a cosine of 1 gives about 0.73 and a cosine of 0 gives 0.5. A larger
    // factor makes the step between poor and good matches steeper.
    confidence = static_cast<float>(
        1.0 / (1.0 + static_cast<double>(std::exp(-c * confFermiFactorE))));
  }
  vfr_finishVector(kHighResProcess, normalizeVectorE, vectorMapE, vecA);
  return confidence;
}

esm_OutStream& vfr_HighResFeatureVectorCreator::writeData(
    esm_OutStream& outA) const {
  // The fields carry no version mark of their own, so their order here has to match readData.
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "ref graph =    ", refGraphE);
  esm_writeAligned(outA, "eye distance = ", eyeDistanceE);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch bit =    ", patchBitE);
  esm_writeAligned(outA, "warp image =   ", warpImageE);
  esm_writeAligned(outA, "f min =        ", fMinE);
  esm_writeAligned(outA, "f max =        ", fMaxE);
  esm_writeAligned(outA, "normalize vector = ", normalizeVectorE);
  esm_writeAligned(outA, "vector map =       ", vectorMapE);
  esm_writeAligned(outA, "frq profile vec =   ", frqProfileVecE);
  esm_writeAligned(outA, "conf fermi factor = ", confFermiFactorE);
  return outA;
}

esm_InStream& vfr_HighResFeatureVectorCreator::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Filled apart from this object and assigned last, so a read that throws changes nothing. For
  // data before 1.02 the copy keeps this object's warp image, and before 1.01 its profile and
  // factor too.
  vfr_HighResFeatureVectorCreator read(*this);
  esm_readField(inA, "ref graph", read.refGraphE);
  esm_readField(inA, "eye distance", read.eyeDistanceE);
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch bit", read.patchBitE);
  if (version >= 102) esm_readField(inA, "warp image", read.warpImageE);
  esm_readField(inA, "f min", read.fMinE);
  esm_readField(inA, "f max", read.fMaxE);
  esm_readField(inA, "normalize vector", read.normalizeVectorE);
  esm_readField(inA, "vector map", read.vectorMapE);
  if (version >= 101) {
    esm_readField(inA, "frq profile vec", read.frqProfileVecE);
    esm_readField(inA, "conf fermi factor", read.confFermiFactorE);
  }
  // Checked while reading, so that a bad width is reported with the stream and not first by
  // patchVecSize during process.
  if (!goodPatchWidth(read.patchWidthE)) {
    inA.parseError("%s: patch width %i is no power of two from 8 to 4096",
                   kHighResRead, read.patchWidthE);
  }
  vfr_checkReadRefs(inA, kHighResRead, read.refGraphE, read.vectorMapE);
  *this = read;
  return inA;
}
