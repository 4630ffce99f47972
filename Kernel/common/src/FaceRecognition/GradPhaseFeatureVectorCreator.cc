/*
 * Turns the Gabor phases around chosen face nodes into one float vector. process first normalises
 * the face into normE, counts the selected nodes to size the vector, then makes one transform per
 * level and samples it at a node and the circle points about it. The helper residuals turns each
 * pair of sampled points into one value per direction and hands back the next write position. The
 * mutable members are work space that process refills on every call, so concurrent calls on one
 * object would overwrite each other's data.
 */
#include "Kernel/common/src/FaceRecognition/GradPhaseFeatureVectorCreator.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kGradPhaseProcess[] =
    "void vfr_GradPhaseFeatureVectorCreator::process( const eim_Image& "
    "imageA, const egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";

// The D phase residuals from point a (jet ja) to point b (jet jb), written
// at outA: the phase change less the plane wave's shift k . (b - a) (y
// taken upwards), as radians. Mirrored nodes read direction D - t (0 stays)
// and negate direction 0.
float* residuals(const ets_Float2DVec& aA, const ebs_AbsPhase* jaA,
                 const ets_Float2DVec& bA, const ebs_AbsPhase* jbA,
                 const ets_Float2DVec* kA, int32 directionsA, bool mirroredA,
                 float* outA) {
  const ets_Float2DVec u(bA.xE - aA.xE, -(bA.yE - aA.yE));
  for (int32 t = 0; t < directionsA; ++t) {
    // With 8 directions a mirrored node reads direction 7 for t = 1 and direction 1 for t = 7.
    // Kernel and phase both use tm, so the predicted shift belongs to the phases it is taken from.
    const int32 tm = !mirroredA || t == 0 ? t : directionsA - t;
    const float dot = kA[tm].xE * u.xE + kA[tm].yE * u.yE;
    // The shift in phase steps, reduced to one turn (the difference is
    // taken modulo 65536 anyway) so that far points cannot overflow; points
    // that are no numbers shift nothing.
    double shift = std::fmod(
        std::nearbyint(static_cast<double>(dot) * 32768.0 / M_PI), 65536.0);
    if (!(std::fabs(shift) < 65536.0)) shift = 0.0;
    const int64 diff = static_cast<int64>(jbA[tm].phaseE.phaseE) -
                       static_cast<int64>(shift) -
                       static_cast<int64>(jaA[tm].phaseE.phaseE);
    // Keeping the low 16 bits as a signed number picks the shortest way round the circle, from -pi
    // up to but not including pi. A difference of 40000 steps becomes -25536, about -2.45 radians.
    const int16 wrapped = static_cast<int16>(static_cast<uint16>(diff & 0xFFFF));
    float value =
        static_cast<float>(static_cast<double>(wrapped) * M_PI / 32768.0);
    if (mirroredA && t == 0) value = -value;
    *outA++ = value;
  }
  // The position after the last value written lets the caller chain centre and triangle terms
  // without working out offsets.
  return outA;
}

}  // namespace

// Only the settings are copied. The work members stay as they are, since process fills them again
// before reading them.
vfr_GradPhaseFeatureVectorCreator& vfr_GradPhaseFeatureVectorCreator::operator=(
    const vfr_GradPhaseFeatureVectorCreator& creatorA) {
  if (this == &creatorA) return *this;
  vfr_JetSampling::operator=(creatorA);
  radiusE = creatorA.radiusE;
  displacementsE = creatorA.displacementsE;
  trianglesE = creatorA.trianglesE;
  vectorMapE = creatorA.vectorMapE;
  return *this;
}

float vfr_GradPhaseFeatureVectorCreator::process(
    const eim_Image& imageA, const egp_SpatialGraph& graphA,
    ets_FloatVec& vecA) const {
  // This has to come first: the node positions and the image used below are read from normE.
  vfr_JetSampling::normalize(kGradPhaseProcess, imageA, graphA, normE);

  const egp_SpatialGraph& ref = normE.refE;
  const ebs_BitField filter = vfr_nodeMask(filterBitE);
  const ebs_BitField mirror = vfr_nodeMask(mirrorBitE);
  int32 m = 0;
  for (int32 i = 0; i < ref.numberOfNodes(); ++i) {
    if ((ref.groupBF(i).wordE & filter.wordE) != 0) ++m;
  }
  const int32 kernels = gaborParamE.size();
  const int32 p = displacementsE;
  const int32 terms = trianglesE ? 2 : 1;
  // The product is formed in 64 bits so that a size beyond int32 is seen before it is narrowed.
  // For example 10 nodes, 40 kernels, 8 displacements and 2 terms give 6400 values.
  const int64 total = static_cast<int64>(m) * kernels * p * terms;
  if (p < 0 || total >= 0x7fffffff) {
    throw ert_RangeError("%s:\n%i displacements give no vector size", kGradPhaseProcess,
                         p);
  }
  // The vector is sized and zeroed before the compact check, so that error leaves the caller with
  // zeros rather than old values.
  vecA.size(static_cast<int32>(total), false);
  vecA.init(0.0f);
  if (!gaborParamE.compactE) {
    throw ert_Error(
        "%s:\ngabor parameters must be specified in compact form (levels, "
        "directions, ...)",
        kGradPhaseProcess);
  }

  // With no selected node, no kernel or no displacement there is nothing to sample, but the vector
  // map is still applied. Leaving here also protects the p + 1 below: without a selected node p
  // may be as large as 2^31 - 1 and still give a total of 0.
  if (total == 0) {
    vfr_finishVector(kGradPhaseProcess, false, vectorMapE, vecA);
    return 1.0f;
  }
  const int32 levels = gaborParamE.levelsE;
  const int32 d = gaborParamE.directionsE;
  pointsE.size(p + 1);  // p <= total < 2^31 - 1
  for (int32 l = 0; l < levels; ++l) {
    // A parameter set of a single level, its top frequency scaled down or up by the factor to the
    // power l. A maximum of 1.6 and a factor of 0.5 give 1.6, 0.8 and 0.4 for the first three
    // levels.
    levelParamE.create(1, d,
                       static_cast<double>(gaborParamE.maximumE) *
                           std::pow(static_cast<double>(gaborParamE.factorE), l),
                       1.0, gaborParamE.sigmaE, gaborParamE.precisionE);
    const float kl = levelParamE.maximumE;
    // 2 pi / kl is the wavelength, so the circle grows as the frequency falls. A radius of 1 at kl
    // = 0.5 gives about 12.57 pixels.
    const float r =
        radiusE * static_cast<float>(2.0 * M_PI / static_cast<double>(kl));
    // A level frequency of 0 makes the wavelength infinite, which would put the circle points at
    // positions that are no numbers.
    if (!std::isfinite(r)) {
      throw ert_RangeError("%s:\ncircle radius of level %i is not finite",
                           kGradPhaseProcess, l);
    }
    // The transform is made once per level and serves every selected node in the loop below.
    cueImageE.init(normE.imageE, levelParamE);
    const ets_Float2DVec* k = levelParamE.kArrE.arrPtrE;
    // Counts selected nodes only and starts again at each level, so a node keeps the same q, and
    // thus its own block of the vector, at all levels.
    int32 q = 0;
    for (int32 i = 0; i < ref.numberOfNodes(); ++i) {
      const uint32 group = ref.groupBF(i).wordE;
      if ((group & filter.wordE) == 0) continue;
      // A mirror bit of -1 switches mirroring off, whatever mask it gives.
      const bool mirrored = mirrorBitE != -1 && (group & mirror.wordE) != 0;
      const ets_Float2DVec p0(ref.position(i).xE, ref.position(i).yE);
      pointsE[0] = p0;
      // Slot 0 holds the node, so circle point j sits at angle (j - 1) * 2 pi / p: for p = 4 at 0,
      // 90, 180 and 270 degrees. A mirrored node only flips the x offset, which runs its circle
      // the other way round.
      for (int32 j = 1; j <= p; ++j) {
        const float a = static_cast<float>((j - 1) * 2.0 * M_PI / p);
        const float dx = r * std::cos(a);
        pointsE[j] = ets_Float2DVec(p0.xE + (mirrored ? -dx : dx),
                                    p0.yE + r * std::sin(a));
      }
      // All p + 1 points are sampled in one call. The jets lie one after another with d entries
      // each, so the jet of point j starts at j * d.
      cueImageE.extractCues(pointsE, jetsE);
      const ebs_AbsPhase* jets = jetsE.arrE.arrPtrE;
      // Levels are the outer loop but nodes vary slowest in the vector, so the place is computed
      // anew. With 3 levels, p = 4, d = 8 and 2 terms, node 1 at level 2 starts at (1 * 3 + 2) *
      // 64 = 320.
      float* out = vecA.arrPtrE +
                   static_cast<int64>(q * levels + l) * p * d * terms;
      for (int32 j = 1; j <= p; ++j) {
        out = residuals(p0, jets, pointsE[j], jets + int64(j) * d, k, d,
                        mirrored, out);
        if (trianglesE) {
          // The first point is compared with the last, which closes the circle and gives each
          // point a triangle term.
          const int32 prev = j == 1 ? p : j - 1;
          out = residuals(pointsE[prev], jets + int64(prev) * d, pointsE[j],
                          jets + int64(j) * d, k, d, mirrored, out);
        }
      }
      ++q;
    }
  }
  vfr_finishVector(kGradPhaseProcess, false, vectorMapE, vecA);
  return 1.0f;
}

esm_OutStream& vfr_GradPhaseFeatureVectorCreator::writeData(
    esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  writeSampling(outA, 25);
  esm_writeAligned(outA, "radius =                 ", radiusE);
  esm_writeAligned(outA, "displacements =          ", displacementsE);
  esm_writeAligned(outA, "triangles =              ", trianglesE);
  esm_writeAligned(outA, "vector map =             ", vectorMapE);
  return outA;
}

// Reads into a copy and assigns it at the end, so a read that throws leaves this object unchanged.
// Fields that older data lacks keep the values this object had before.
esm_InStream& vfr_GradPhaseFeatureVectorCreator::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  vfr_GradPhaseFeatureVectorCreator read(*this);
  read.readSampling(inA, true, true, version >= 102);
  esm_readField(inA, "radius", read.radiusE);
  esm_readField(inA, "displacements", read.displacementsE);
  if (version >= 101) esm_readField(inA, "triangles", read.trianglesE);
  esm_readField(inA, "vector map", read.vectorMapE);
  vfr_checkReadRefs(inA,
                    "esm_InStream& vfr_GradPhaseFeatureVectorCreator::read( "
                    "esm_InStream& inA )",
                    read.refGraphE, read.vectorMapE);
  *this = read;
  return inA;
}
