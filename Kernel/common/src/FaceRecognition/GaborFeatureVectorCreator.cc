/*
 * Turns a face image and its landmark graph into a feature vector of Gabor jet magnitudes, phases
 * or both. process normalises the face, extracts one jet per selected node, mirrors the marked
 * jets in place, and then lays the entries out and finishes the vector. The normalised face, the
 * cue image and the jets live in mutable members that each call overwrites, so one creator must
 * not run two calls at once.
 */
#include "Kernel/common/src/FaceRecognition/GaborFeatureVectorCreator.h"

#include <cmath>
#include <utility>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kGaborProcess[] =
    "void vfr_GaborFeatureVectorCreator::process( const eim_Image& imageA, "
    "const egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";

// The 16-bit phase maps a half turn to 32768: 16384 becomes pi / 2 and -32768 becomes -pi.
float phaseRadians(const ebs_AbsPhase& entryA) {
  return static_cast<float>(static_cast<double>(entryA.phaseE.phaseE) * M_PI /
                            32768.0);
}

}  // namespace

void vfr_mirrorJet(ebs_AbsPhase* jetA, int32 levelsA, int32 directionsA) {
  for (int32 l = 0; l < levelsA; ++l) {
    ebs_AbsPhase* level = jetA + static_cast<int64>(l) * directionsA;
    // Stops at the middle so that no pair is swapped back. With eight directions 1-7, 2-6 and 3-5
    // trade places, while 0 and 4 stay.
    for (int32 j = 1; j < directionsA - j; ++j) {
      std::swap(level[j], level[directionsA - j]);
    }
    if (directionsA > 0) {
      int16& phase = level[0].phaseE.phaseE;
      // Negated in 32 bits because -32768 has no 16-bit opposite; it wraps back to itself, which
      // is right for an angle, as pi and -pi coincide.
      phase = static_cast<int16>(-static_cast<int32>(phase));
    }
  }
}

vfr_GaborFeatureVectorCreator& vfr_GaborFeatureVectorCreator::operator=(
    const vfr_GaborFeatureVectorCreator& creatorA) {
  if (this == &creatorA) return *this;
  vfr_JetSampling::operator=(creatorA);
  cmplVecDataTypeE = creatorA.cmplVecDataTypeE;
  vectorMapE = creatorA.vectorMapE;
  normalizeVectorE = creatorA.normalizeVectorE;
  return *this;
}

float vfr_GaborFeatureVectorCreator::process(const eim_Image& imageA,
                                             const egp_SpatialGraph& graphA,
                                             ets_FloatVec& vecA) const {
  // Must come first: both the image and the reference graph used below are the ones it leaves in
  // normE.
  vfr_JetSampling::normalize(kGaborProcess, imageA, graphA, normE);

  cueImageE.init(normE.imageE, gaborParamE);
  const ebs_BitField filter = vfr_nodeMask(filterBitE);
  cueImageE.extractCues(normE.refE.clusterXY(filter), jetsE);

  const int32 k = jetsE.jetSize();
  if (mirrorBitE != -1) {
    // vfr_mirrorJet walks a jet as levels times directions entries, a layout required here through
    // compact parameters.
    if (!gaborParamE.compactE) {
      throw ert_Error(
          "%s:\nif cue mirroring is enabled, gabor param need to be compact",
          kGaborProcess);
    }
    const ebs_BitField mirror = vfr_nodeMask(mirrorBitE);
    const egp_SpatialGraph& ref = normE.refE;
    // Counts selected nodes only, because jetsE holds no jets for the others. If node 1 of three
    // is filtered out, node 2 owns jet 1; advancing on every node would mirror the wrong jets.
    int32 jet = 0;
    for (int32 i = 0; i < ref.numberOfNodes(); ++i) {
      const uint32 group = ref.groupBF(i).wordE;
      if ((group & filter.wordE) == 0) continue;
      if ((group & mirror.wordE) != 0) {
        vfr_mirrorJet(jetsE.arrE.arrPtrE + static_cast<int64>(jet) * k,
                      gaborParamE.levelsE, gaborParamE.directionsE);
      }
      ++jet;
    }
  }

  // Ten jets of 40 entries give n = 400; the two combined layouts need 800 floats.
  const int32 n = jetsE.size() * k;
  const ebs_AbsPhase* entries = jetsE.arrE.arrPtrE;
  switch (cmplVecDataTypeE) {
    case vfr_ABS_ONLY:
      vecA.size(n, false);
      for (int32 i = 0; i < n; ++i) vecA.arrPtrE[i] = entries[i].absE;
      break;
    case vfr_PHS_ONLY:
      vecA.size(n, false);
      for (int32 i = 0; i < n; ++i) vecA.arrPtrE[i] = phaseRadians(entries[i]);
      break;
    // For two entries the order is abs 0, abs 1, phase 0, phase 1; the interleaved case gives abs
    // 0, phase 0, abs 1, phase 1.
    case vfr_ABS_PHS_CONCAT:
      vecA.size(2 * n, false);
      for (int32 i = 0; i < n; ++i) {
        vecA.arrPtrE[i] = entries[i].absE;
        vecA.arrPtrE[n + i] = phaseRadians(entries[i]);
      }
      break;
    case vfr_ABS_PHS_INTERL:
      vecA.size(2 * n, false);
      for (int32 i = 0; i < n; ++i) {
        vecA.arrPtrE[2 * i] = entries[i].absE;
        vecA.arrPtrE[2 * i + 1] = phaseRadians(entries[i]);
      }
      break;
    default:
      vfr_name(cmplVecDataTypeE);  // throws for a value outside the type
      throw ert_Error("%s:\nunhandled vector data type '%s'", kGaborProcess,
                      vfr_name(cmplVecDataTypeE));
  }
  vfr_finishVector(kGaborProcess, normalizeVectorE, vectorMapE, vecA);
  return 1.0f;
}

esm_OutStream& vfr_GaborFeatureVectorCreator::writeData(
    esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  writeSampling(outA, 24);
  // The label and line end exist in text only; a binary stream holds just the value, and readData
  // checks the label under the same condition.
  if (outA.text()) outA.write(vfr_label("cmpl vec data type", 24).c_str());
  outA << cmplVecDataTypeE;
  if (outA.text()) esm_endl(outA);
  esm_writeAligned(outA, vfr_label("normalize vector", 24).c_str(),
                   normalizeVectorE);
  esm_writeAligned(outA, vfr_label("vector map", 24).c_str(), vectorMapE);
  return outA;
}

esm_InStream& vfr_GaborFeatureVectorCreator::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  vfr_GaborFeatureVectorCreator read(*this);
  // The flags say whether filter bit, mirror bit and background suppression are stored: version
  // 1.02 has the first only. Absent fields keep the values copied from this object.
  read.readSampling(inA, version >= 102, version >= 103, version >= 104);
  if (version >= 101) {
    if (inA.text()) inA.check("cmpl vec data type =");
    vfr_readChecked(inA, read.cmplVecDataTypeE);
  }
  esm_readField(inA, "normalize vector", read.normalizeVectorE);
  esm_readField(inA, "vector map", read.vectorMapE);
  // The references are checked on the copy, before it replaces this object.
  vfr_checkReadRefs(
      inA, "esm_InStream& vfr_GaborFeatureVectorCreator::read( esm_InStream& inA )",
      read.refGraphE, read.vectorMapE);
  *this = read;
  return inA;
}
