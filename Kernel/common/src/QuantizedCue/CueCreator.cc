/*
 * Makes a face template from an image and its landmarks. process() checks its parts, computes the
 * feature vector, quantises it into a local plain template and then finishes that as a plain or an
 * advanced one, depending on the class of the target. The target is assigned in the last step, so
 * an exception on the way leaves it unchanged. The relator reference is optional and its required
 * class depends on the branch taken, which is why it is checked there and not at the start.
 */
#include "Kernel/common/src/QuantizedCue/CueCreator.h"

#include <cmath>
#include <cstring>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ClassRegistry.h"
#include "Kernel/common/src/QuantizedCue/AdvancedCue.h"
#include "Kernel/common/src/QuantizedCue/AdvancedRelator.h"
#include "Kernel/common/src/QuantizedCue/Cue.h"
#include "Kernel/common/src/QuantizedCue/Held.h"
#include "Kernel/common/src/QuantizedCue/Quantizer.h"
#include "Kernel/common/src/QuantizedCue/Relator.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char kProcess[] =
    "float vqc_CueCreator::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, float scoreA, evc_Cue& cueA ) const";

// 1 / sqrt(r) in single precision for a usable self-similarity, else 1.
float inverseNorm(float rA) {
  // Zero, negative, tiny and NaN similarities all fail the comparison and give 1, so the root and
  // the division never see them. A similarity of 4 gives 0.5.
  return rA > 1e-20f ? 1.0f / std::sqrt(rA) : 1.0f;
}

}  // namespace

// Plain templates are the default, which readData() relies on for streams without a cue pid.
vqc_CueCreator::vqc_CueCreator() : cuePidE(ebs_classOf<vqc_CUE_ID>()) {}

vqc_CueCreator& vqc_CueCreator::operator=(const vqc_CueCreator& creatorA) {
  if (this == &creatorA) return *this;
  fvcE = creatorA.fvcE;
  qtzE = creatorA.qtzE;
  relE = creatorA.relE;
  cueFormatIdE = creatorA.cueFormatIdE;
  cuePidE = creatorA.cuePidE;
  return *this;
}

const ebs_ClassId& vqc_CueCreator::preferredImagePid() const {
  return ebs_classOf<eim_BYTE_IMAGE_ID>();
}

float vqc_CueCreator::process(const eim_Image& imageA,
                              const egp_SpatialGraph& graphA, float scoreA,
                              evc_Cue& cueA) const {
  // The result is null both for an empty reference and for an object of another class, so one test
  // covers both cases.
  const auto* fvc = vqc_held<vcv_FeatureVectorCreator>(fvcE, vcv_FEATURE_VECTOR_CREATOR_ID);
  if (fvc == nullptr) throw ert_Error("%s:\nmissing or incorrect fvcE", kProcess);
  const auto* qtz = vqc_held<vqc_Quantizer>(qtzE, vqc_QUANTIZER_ID);
  if (qtz == nullptr) throw ert_Error("%s:\nmissing or incorrect qtzE", kProcess);
  // Compares class ids for equality, so a target of a derived class is refused as well.
  if (cueA.pid().idE != cuePidE.idE) {
    throw ert_Error("%s:\ncueA (%s) must be %s", kProcess, cueA.pid().nameE,
                    cuePidE.nameE);
  }
  const bool plain = cueA.is(vqc_CUE_ID);
  // Reached when the configured cue pid itself names a class that neither branch below can fill.
  if (!plain && !cueA.is(vqc_ADVANCED_CUE_ID)) {
    throw ert_Error("%s:\nUnhandled cue type '%s'", kProcess, cueA.pid().nameE);
  }
  ets_FloatVec v;
  fvc->process(imageA, graphA, v);
  vqc_Cue q;
  qtz->map(v, q);
  // Set after map() has filled q, so the creator's format id is the one that counts.
  q.formatIdE = cueFormatIdE;
  if (plain) {
    // The stamp is computed from byte pixels, so other image classes skip it.
    if (imageA.is(eim_BYTE_IMAGE_ID)) {
      q.imageStampE =
          vfr_imageStamp(static_cast<const eim_ByteImage&>(imageA), 32000);
    }
    if (!relE.empty()) {
      const auto* rel = vqc_held<vqc_Relator>(relE, vqc_RELATOR_ID);
      if (rel == nullptr) {
        throw ert_Error("%s:\nrelE must be NULL or vqc_Relator", kProcess);
      }
      // Similarity of the template with itself, before any scaling. Multiplied by the inverse norm
      // once for each side it becomes 1: a raw value of 4 gives 0.5, and 4 * 0.5 * 0.5 = 1.
      q.invNormE = inverseNorm(rel->rawSim(q, q));
    } else {
      q.invNormE = 1.0f;
    }
    cueA = q;
    return scoreA;
  }
  vqc_AdvancedCue a;
  // Converts the plain template, format id included. The score is added separately because a plain
  // template has no field for it.
  a = q;
  a.score(scoreA);
  float invNorm = 1.0f;
  if (!relE.empty()) {
    const auto* rel = vqc_held<vqc_AdvancedRelator>(relE, vqc_ADVANCED_RELATOR_ID);
    if (rel == nullptr) {
      throw ert_Error("%s:\nrelE must be NULL or vqc_AdvancedRelator", kProcess);
    }
    invNorm = inverseNorm(rel->rawSim(a, a));
  }
  // Word 8 takes the inverse norm as raw float bits. It is written after rawSim(), which supplies
  // the value, and before finalize(), so that the finished template includes it.
  std::memcpy(&a.words()[8], &invNorm, sizeof(uint32));
  a.finalize();
  a.checkConsistency();
  // Last step on purpose: checkConsistency() has passed by now, and cueA has not been touched
  // before.
  cueA = a;
  return scoreA;
}

esm_OutStream& vqc_CueCreator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "fvc =           ", fvcE);
  esm_writeAligned(outA, "qtz =           ", qtzE);
  esm_writeAligned(outA, "rel =           ", relE);
  esm_writeAligned(outA, "cue format id = ", cueFormatIdE);
  esm_writeAligned(outA, "cue pid =       ", cuePidE);
  return outA;
}

esm_InStream& vqc_CueCreator::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), kVersion, true);
  // Reading into a fresh creator gives older streams the constructor's cue pid instead of the one
  // this object had, and a failed read leaves this object unchanged.
  vqc_CueCreator read;
  esm_readField(inA, "fvc", read.fvcE);
  esm_readField(inA, "qtz", read.qtzE);
  esm_readField(inA, "rel", read.relE);
  esm_readField(inA, "cue format id", read.cueFormatIdE);
  if (version >= 101) esm_readField(inA, "cue pid", read.cuePidE);
  *this = read;
  return inA;
}
