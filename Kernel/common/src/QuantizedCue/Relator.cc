/*
 * Compares vqc_Cue templates, given as objects or as exported word arrays, and stores and reloads
 * the settings that steer the comparison. Both forms rest on the weighted correlation of
 * vqc_RelatorCore: the object form scales and maps it here, while the array form reaches mapSim()
 * already checked and scaled. Assignment and readData() replace the settings and then call init(),
 * because both similarity forms throw until the weights are prepared.
 */
#include "Kernel/common/src/QuantizedCue/Relator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/Functions.h"

namespace {

const char kRelInitSignature[] = "void vqc_Relator::init()";
const char kRelRawSimSignature[] =
    "float vqc_Relator::rawSim( const vqc_Cue& cue1A, const vqc_Cue& cue2A ) "
    "const";
const char kRelCueSimSignature[] =
    "float vqc_Relator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) "
    "const";

}  // namespace

// Word 4 must agree between two arrays, word 7 holds the inverse norm's bits, and true has word 5
// checked against the quantum exponent.
const vqc_TemplateLayout vqc_Relator::kLayout = {
    vqc_CUE_ID, 4, 7, true,
    "float vqc_Relator::sim( const uint32* arr1A, int32 arr1SizeA, const "
    "uint32* arr2A, int32 arr2SizeA ) const"};

// copySettings() leaves initializedE false, even on self-assignment, so init() rebuilds the
// weights instead of returning at once. If init() throws, the new settings stay but comparisons
// are refused.
vqc_Relator& vqc_Relator::operator=(const vqc_Relator& relatorA) {
  copySettings(relatorA);
  imageStampFactorE = relatorA.imageStampFactorE;
  imageStampThrE = relatorA.imageStampThrE;
  init();
  return *this;
}

void vqc_Relator::init() { vqc_RelatorCore::init(kRelInitSignature, false); }

float vqc_Relator::rawSim(const vqc_Cue& cue1A, const vqc_Cue& cue2A) const {
  if (!initializedE) {
    throw ert_Error("%s:\nrelator was not initialized", kRelRawSimSignature);
  }
  // The weights fix how many words are compared.
  if (cue1A.dataE.size() < wordsE || cue2A.dataE.size() < wordsE) {
    throw ert_Error("%s:\nCues hold fewer than the %i data words the relator "
                    "compares",
                    kRelRawSimSignature, wordsE);
  }
  // The pointer form checks no lengths, so the size test above is what keeps its reads inside both
  // cues.
  return rawSim(cue1A.words(), cue2A.words());
}

bool vqc_Relator::cue1(const ebs_ClassId& classIdA) const {
  return classIdA.is(vqc_CUE_ID);
}

bool vqc_Relator::cue2(const ebs_ClassId& classIdA) const {
  return classIdA.is(vqc_CUE_ID);
}

float vqc_Relator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  if (!initializedE) {
    throw ert_Error("%s:\nrelator was not initialized", kRelCueSimSignature);
  }
  const vqc_Cue& first =
      cueAs<vqc_Cue, vqc_CUE_ID>(cue1A, kRelCueSimSignature, "cue1A");
  const vqc_Cue& second =
      cueAs<vqc_Cue, vqc_CUE_ID>(cue2A, kRelCueSimSignature, "cue2A");
  const float r = rawSim(first, second);
  float s = static_cast<float>(
      static_cast<double>(simDeltaE) +
      static_cast<double>(simFactorE) * (first.invNormE * second.invNormE) * r);
  if (logisticMapE) {
    s = evc_fastFermi(s);
    // Two templates of one image are kept apart only where they are not
    // already near-identical; a stamp of 0 means none.
    if (first.imageStampE == second.imageStampE && first.imageStampE != 0 &&
        imageStampThrE > s) {
      // With the default threshold 0.98 and a factor of 0.5, a mapped 0.95 becomes 0.475, while
      // 0.99 stays as it is.
      s *= imageStampFactorE;
    }
  }
  return s;
}

// Runs after linearSim() has accepted the arrays, so word 8, the image stamp, lies inside their
// 11-word headers. Without the logistic map the linear value passes through unclamped and the
// stamps are ignored.
float vqc_Relator::mapSim(float sA, const uint32* arr1A,
                          const uint32* arr2A) const {
  if (!logisticMapE) return sA;
  float s = evc_fastFermi(sA);
  if (arr1A[8] == arr2A[8] && arr1A[8] != 0) s *= imageStampFactorE;
  // A stamp factor above 1 can push the value out of range: 0.9 times 1.5 gives 1.35, returned as
  // 1.
  return s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
}

uint32 vqc_Relator::imageStamp(const evc_Cue& cueA) const {
  if (!cueA.is(vqc_CUE_ID)) {
    throw ert_Error(
        "uint32 vqc_Relator::imageStamp( const evc_Cue& cueA ) const:\ninput "
        "cue is not vqc_Cue");
  }
  return dynamic_cast<const vqc_Cue&>(cueA).imageStampE;
}

uint32 vqc_Relator::imageStamp(const uint32* arr1A, int32 arr1SizeA) const {
  if (arr1A == nullptr || arr1SizeA < vqc_Cue::kHeaderWords ||
      arr1A[1] != vqc_CUE_ID) {
    throw ert_Error(
        "uint32 vqc_Relator::imageStamp( const uint32* arr1A, int32 arr1SizeA "
        ") const:\ninput cue is not vqc_Cue");
  }
  return arr1A[8];
}

// The fields go out in the order readData() takes them in, so the two must change together. The
// prepared weights are not written, as init() derives them again from the data.
esm_OutStream& vqc_Relator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 102, true);
  esm_writeAligned(outA, "data =           ", dataE);
  esm_writeAligned(outA, "trm thr arr =    ", trmThrArrE);
  esm_writeAligned(outA, "unbias exp =     ", unbiasExpE);
  esm_writeAligned(outA, "group fraction = ", groupFractionE);
  esm_writeAligned(outA, "apply internal delta = ", applyInternalDeltaE);
  esm_writeAligned(outA, "sim factor =     ", simFactorE);
  esm_writeAligned(outA, "sim delta =      ", simDeltaE);
  esm_writeAligned(outA, "logistic map =   ", logisticMapE);
  esm_writeAligned(outA, "image stamp factor = ", imageStampFactorE);
  esm_writeAligned(outA, "image stamp thr = ", imageStampThrE);
  esm_writeAligned(outA, "cue format id =  ", cueFormatIdE);
  return outA;
}

esm_InStream& vqc_Relator::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), 102, true);
  // Read whole into a copy: a stream that breaks off changes nothing.
  vqc_Relator read;
  esm_readField(inA, "data", read.dataE);
  esm_readField(inA, "trm thr arr", read.trmThrArrE);
  esm_readField(inA, "unbias exp", read.unbiasExpE);
  esm_readField(inA, "group fraction", read.groupFractionE);
  if (version >= 102) {
    esm_readField(inA, "apply internal delta", read.applyInternalDeltaE);
  }
  esm_readField(inA, "sim factor", read.simFactorE);
  esm_readField(inA, "sim delta", read.simDeltaE);
  esm_readField(inA, "logistic map", read.logisticMapE);
  // Before 1.01 the defaults stand, and a factor of 1 leaves similarities unchanged whatever the
  // stamps.
  if (version >= 101) {
    esm_readField(inA, "image stamp factor", read.imageStampFactorE);
    esm_readField(inA, "image stamp thr", read.imageStampThrE);
  }
  esm_readField(inA, "cue format id", read.cueFormatIdE);
  copySettings(read);
  imageStampFactorE = read.imageStampFactorE;
  imageStampThrE = read.imageStampThrE;
  init();
  return inA;
}
