/*
 * Scores two jet arrays by the mean of their jet-by-jet displacement similarities, where values
 * below a threshold count as 0. Both sim methods hand their fields to thresholdedSim, which checks
 * classes, banks and sizes before it reads a jet. The plain relator passes no weights and the
 * weighted one passes its node weights. The stream methods write and read the same fields in the
 * same order.
 */
#include "Kernel/common/src/GaborCue/DispCueArrThrRelator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/GaborCue/APhHomCueArr.h"
#include "Kernel/common/src/GaborCue/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// Tests the class id first and then casts, so either failure ends in the same error naming the
// slot. The reference returned is to the caller's own cue, not a copy.
const egc_APhHomCueArr& jetArr(const evc_Cue& cueA, const char* classA,
                               const char* slotA) {
  const egc_APhHomCueArr* arr =
      cueA.is(egc_APH_HOM_CUE_ARR_ID)
          ? dynamic_cast<const egc_APhHomCueArr*>(&cueA)
          : nullptr;
  if (arr == nullptr) {
    throw ert_Error(
        "float %s::sim( const evc_Cue& %s, const evc_Cue& cue2A ) const:\n%s "
        "'%s' is incompatible with relator.\nPossibly caused by invalid "
        "combination of modules.",
        classA, slotA, slotA, cueA.pid().nameE);
  }
  return *arr;
}

// The mean thresholded (and weighted) displacement similarity of the two
// arrays' jets; see the class comment.
float thresholdedSim(const evc_Cue& cue1A, const evc_Cue& cue2A,
                     float thresholdA, const ebs_FloatArr* weightArrA,
                     const char* classA) {
  const egc_APhHomCueArr& a = jetArr(cue1A, classA, "cue1A");
  const egc_APhHomCueArr& b = jetArr(cue2A, classA, "cue2A");
  const egc_GaborParam& param = a.gaborParam();
  if (!(param == b.gaborParam())) {
    throw ert_Error(
        "float %s::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) "
        "const:cue1A and cue2A have different gabor parameters",
        classA);
  }
  const int32 n = a.size();
  const int32 jetSize = a.jetSize();
  // The loop reads the second array's jets at the first's indices, and the
  // bank's vectors for every coefficient of a jet.
  if (b.size() < n || b.jetSize() != jetSize ||
      param.kArrE.size() < jetSize || param.kNormArrE.size() < jetSize) {
    throw ert_Error(
        "float %s::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) "
        "const:cue2A has %i jets of %i coefficients, cue1A %i jets of %i",
        classA, b.size(), b.jetSize(), n, jetSize);
  }
  // Comes after the checks, so empty arrays with different banks still throw; here it avoids 0 /
  // 0.
  if (n == 0) return 0.0f;
  const int32 weights = weightArrA != nullptr ? weightArrA->size() : 0;
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    ets_Float2DVec displacement;
    // The offset is computed in 64 bits, as jet index times jet size could pass the int32 range in
    // a large array.
    float s = egc_disp(a.arrE.arrPtrE + static_cast<int64>(i) * jetSize,
                       b.arrE.arrPtrE + static_cast<int64>(i) * jetSize,
                       param.kArrE.arrPtrE, param.kNormArrE.arrPtrE, jetSize,
                       displacement);
    // Weighting precedes the threshold: with threshold 0.5, a similarity of 0.4 and weight 2
    // counts as 0.8.
    if (i < weights) s *= weightArrA->arrPtrE[i];
    // A NaN similarity fails this comparison and adds nothing.
    if (thresholdA <= s) sum += s;
  }
  // Dropped jets stay in the divisor: 0.8 and 0.3 with threshold 0.5 give 0.4, not 0.8.
  return sum / static_cast<float>(n);
}

}  // namespace

float egc_DispCueArrThrRelator::sim(const evc_Cue& cue1A,
                                    const evc_Cue& cue2A) const {
  return thresholdedSim(cue1A, cue2A, thresholdE, nullptr,
                        "egc_DispCueArrThrRelator");
}

esm_OutStream& egc_DispCueArrThrRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeField(outA, "threshold", thresholdE);
  return outA;
}

esm_InStream& egc_DispCueArrThrRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  float threshold = 0.0f;
  esm_readField(inA, "threshold", threshold);
  thresholdE = threshold;
  return inA;
}

float egc_DispCueArrThrWgtRelator::sim(const evc_Cue& cue1A,
                                       const evc_Cue& cue2A) const {
  return thresholdedSim(cue1A, cue2A, thresholdE, &nodeWeightArrE,
                        "egc_DispCueArrThrWgtRelator");
}

esm_OutStream& egc_DispCueArrThrWgtRelator::writeData(
    esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeField(outA, "threshold", thresholdE);
  esm_writeField(outA, "node weight arr", nodeWeightArrE);
  return outA;
}

esm_InStream& egc_DispCueArrThrWgtRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  // Both fields are read into locals first, so a read that throws leaves the relator as it was.
  float threshold = 0.0f;
  ebs_FloatArr weights;
  esm_readField(inA, "threshold", threshold);
  esm_readField(inA, "node weight arr", weights);
  thresholdE = threshold;
  nodeWeightArrE = weights;
  return inA;
}
