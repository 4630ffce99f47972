/*
 * Computes, trains, stores and draws a layered neural net that learns by back-propagation. A
 * recall passes the input up through the layers, each layer's activities being the next one's
 * input; adapt() then walks from the last layer to the first, changing weights and thresholds and
 * handing each layer's input errors down. Nodes keep their last activity and layers their activity
 * arrays, so adapt() needs a recall with the same input just before it; learn() does both in that
 * order. batchLearn() repeats learn() in weighted epochs until the error stops falling.
 */
#include "Kernel/common/src/Net/MlpNet.h"

#include <cfloat>
#include <cmath>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Graphics/Graphics.h"
#include "Kernel/common/src/Net/FastMlpNet.h"
#include "Kernel/common/src/Net/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/Tensor/VecArr.h"

namespace {

// Truncation toward zero that stays defined for any value: NaN gives 0,
// values past the int32 range the nearest end. Paint scales may be
// infinite (a layer of zero weights) and must not make the drawing undefined.
int32 truncInt(double vA) {
  // NaN is the one value that differs from itself. It would fail both range tests below and reach
  // the cast, which is undefined for it.
  if (!(vA == vA)) return 0;
  if (vA >= 2147483647.0) return 2147483647;
  // The lower end is written as a difference because 2147483648 does not fit an int32 literal that
  // could then be negated.
  if (vA <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32>(vA);
}

// Returns a reference to the caller's own object, not a copy, so it holds only as long as that
// object does. The signature is passed in so that the error names the public method that was
// called.
const ebs_FloatArr& asFloatArr(const ebs_Object& objectA,
                               const char* signatureA) {
  const ebs_FloatArr* arr =
      objectA.is(ebs_FLOAT_ARR_ID) ? dynamic_cast<const ebs_FloatArr*>(&objectA)
                                   : nullptr;
  if (arr == nullptr) {
    throw ert_Error("%s inObjA '%s' mut be ebs_FloatArr", signatureA,
                    objectA.pid().nameE);
  }
  return *arr;
}

// The learning parameters as back-propagation factors; any other class is
// refused with the parameters' own conversion message.
enn_MlpLearnParam mlpParam(const ebs_Object& learnParamA) {
  // The result is a copy, which lets weightedEpochs() overwrite the learn factor for each sample
  // without touching the caller's parameters.
  enn_MlpLearnParam param;
  param = learnParamA;
  return param;
}

}  // namespace

// Gives sample iA of either kind of sample set as a reference into the set. An index outside 0 to
// size - 1 raises a range error, and a set of any other class an ert_Error.
const ebs_FloatArr& enn_floatArr(const ebs_Object& setA, int32 iA) {
  if (const auto* arrArr = dynamic_cast<const ebs_FloatArrArr*>(&setA)) {
    if (iA < 0 || iA >= arrArr->size()) {
      throw ert_RangeError(
          "const ebs_FloatArr& enn_floatArr( const ebs_Object& setA, int32 iA "
          "): sample %i of %i",
          iA, arrArr->size());
    }
    return arrArr->arrPtrE[iA];
  }
  if (const auto* vecArr = dynamic_cast<const ets_FloatVecArr*>(&setA)) {
    if (iA < 0 || iA >= vecArr->size()) {
      throw ert_RangeError(
          "const ebs_FloatArr& enn_floatArr( const ebs_Object& setA, int32 iA "
          "): sample %i of %i",
          iA, vecArr->size());
    }
    return vecArr->arrPtrE[iA];
  }
  throw ert_Error(
      "const ebs_FloatArr& enn_floatArr( const ebs_Object& setA, int32 iA ): "
      "'%s' is no sample set",
      setA.pid().nameE);
}

// ---------------------------------------------------------------- node

enn_MlpNode& enn_MlpNode::operator=(const enn_MlpNode& nodeA) {
  // The last activity is not taken over: after an assignment activity() has to run before the next
  // adapt(), which would otherwise work with this node's old output.
  if (this == &nodeA) return *this;
  weightArrE = nodeA.weightArrE;
  thresholdE = nodeA.thresholdE;
  return *this;
}

void enn_MlpNode::inNodes(int32 nA) {
  // An unchanged count keeps the weights; a new one sets all of them to zero.
  // enn_MlpLayer::allocate() relies on this when it visits nodes that are already set up.
  if (nA == weightArrE.size()) return;
  weightArrE.size(nA, false);
  weightArrE.init(0.0f);
}

// Weighted sum of the inputs minus the threshold, put through the Fermi function. The input may be
// longer than the weights, and the surplus values are ignored. The result is also kept in
// lastActivityE, from which step() takes the slope, so the call changes state although it is
// const.
float enn_MlpNode::activity(const ebs_FloatArr& inArrA) const {
  const int32 n = weightArrE.size();
  if (inArrA.size() < n) {
    throw ert_Error(
        "float enn_MlpNode::activity( const ebs_FloatArr& inArrA ) const: "
        "inArrA.size() '%i' < number of weights '%i'",
        inArrA.size(), n);
  }
  const float sum = ebs_dotProduct_uSSE(inArrA.arrPtrE, weightArrE.arrPtrE, n);
  lastActivityE = enn_fastFermi(sum - thresholdE);
  return lastActivityE;
}

float enn_MlpNode::activity(const ebs_Object& inObjA) const {
  return activity(asFloatArr(
      inObjA, "float enn_MlpNode::activity( const ebs_Object& inObjA ) const:"));
}

int32 enn_MlpNode::randomize(int32 seedA) {
  // Only the low 16 bits of the seed count. Each weight uses the next random value, and the last
  // one is returned so that the caller can carry on the sequence in the next node.
  uint16 seed = static_cast<uint16>(seedA);
  for (int32 i = 0; i < weightArrE.size(); ++i) {
    seed = enn_random(seed);
    // Maps 0 to 65535 onto -1 up to just below 1: 0 gives -1, 16384 gives -0.5 and 49152 gives
    // 0.5.
    weightArrE.arrPtrE[i] =
        static_cast<float>(static_cast<int32>(seed) - 32768) * (1.0f / 32768.0f);
  }
  thresholdE = 0.0f;
  prevThresholdStepE = 0.0f;
  // An empty array tells step() to begin again from zero previous steps, so no momentum from
  // before carries over to the new weights.
  prevStepArrE.size(0, false);
  return seed;
}

void enn_MlpNode::adapt(const ebs_FloatArr& inArrA, float errorA,
                        const enn_MlpLearnParam& learnParamA) {
  step(inArrA, errorA, learnParamA, nullptr);
}

void enn_MlpNode::adapt(const ebs_FloatArr& inArrA, float errorA,
                        const enn_MlpLearnParam& learnParamA,
                        ebs_FloatArr& bpArrA) {
  step(inArrA, errorA, learnParamA, &bpArrA);
}

// One gradient step for the input last given to activity(). With bpArrA the node also adds its
// share of the error at each input; it adds and does not set, so the caller has to clear the array
// before the first node.
void enn_MlpNode::step(const ebs_FloatArr& inArrA, float errorA,
                       const enn_MlpLearnParam& learnParamA,
                       ebs_FloatArr* bpArrA) {
  const int32 n = weightArrE.size();
  if (inArrA.size() < n || (bpArrA != nullptr && bpArrA->size() < n)) {
    throw ert_Error(
        "void enn_MlpNode::adapt( const ebs_FloatArr& inArrA, float errorA, "
        "const enn_MlpLearnParam& learnParamA ): inArrA.size() '%i' < number "
        "of weights '%i'",
        bpArrA != nullptr && bpArrA->size() < inArrA.size() ? bpArrA->size()
                                                            : inArrA.size(),
        n);
  }
  const float o = lastActivityE;
  const float errO = errorA * o;
  // Error times the slope o * (1 - o) of the Fermi function. With error 0.5 and activity 0.5 this
  // is 0.125, and a learn factor of 0.5 makes e 0.0625. An activity of exactly 0 or 1 gives 0, so
  // only decay and momentum could still move the weights.
  const float g = static_cast<float>((1.0 - static_cast<double>(o)) *
                                     static_cast<double>(errO));
  const float e = g * learnParamA.learnFactorE;
  const float d = learnParamA.decayFactorE;
  const float m = learnParamA.momentumFactorE;
  float* w = weightArrE.arrPtrE;
  const float* x = inArrA.arrPtrE;
  float* bp = bpArrA != nullptr ? bpArrA->arrPtrE : nullptr;
  if (m != 0.0f) {
    // The memory of previous steps is set up at the first step with momentum, so nodes trained
    // without it never allocate the array.
    if (prevStepArrE.size() == 0) {
      prevStepArrE.size(n, false);
      prevStepArrE.init(0.0f);
      prevThresholdStepE = 0.0f;
    }
    float* p = prevStepArrE.arrPtrE;
    for (int32 i = 0; i < n; ++i) {
      // The error share has to be taken before the weight changes: it belongs to the weight that
      // produced the activity.
      if (bp != nullptr) bp[i] = w[i] * g + bp[i];
      // The raw step is what p keeps for next time, without the decay and momentum parts. Momentum
      // therefore looks back one step and does not build up: with m 0.5 and raw steps 1, 1, 1 the
      // weight moves by 1, 1.5, 1.5.
      const float raw = x[i] * e;
      if (d != 0.0f) {
        w[i] = (p[i] * m + (raw - w[i] * d)) + w[i];
      } else {
        w[i] = (p[i] * m + raw) + w[i];
      }
      p[i] = raw;
    }
    if (d != 0.0f) {
      thresholdE = thresholdE - (d * thresholdE + (m * prevThresholdStepE + e));
    } else {
      // The threshold moves against the weights because activity() subtracts it: a positive e has
      // to lower it to raise the output. It acts like a weight on a constant input of -1.
      thresholdE = thresholdE - (m * prevThresholdStepE + e);
    }
    prevThresholdStepE = e;
    return;
  }
  for (int32 i = 0; i < n; ++i) {
    if (bp != nullptr) bp[i] = w[i] * g + bp[i];
    if (d != 0.0f) {
      // With e 0.0625, input 1, weight 0.5 and decay 0.01 the weight becomes 0.5 + 0.0625 - 0.005
      // = 0.5575.
      w[i] = (x[i] * e - w[i] * d) + w[i];
    } else {
      w[i] = x[i] * e + w[i];
    }
  }
  if (d != 0.0f) {
    thresholdE = thresholdE - (e + d * thresholdE);
  } else {
    thresholdE = thresholdE - e;
  }
}

float enn_MlpNode::learn(const ebs_Object& inObjA, float refActivityA,
                         const enn_LearnParam& learnParamA) {
  const ebs_FloatArr& in = asFloatArr(
      inObjA,
      "float enn_MlpNode::learn( const ebs_Object& inObjA float refActivityA, "
      "const enn_LearnParam& learnParamA )");
  // The recall must come first, as adapt() reads the activity it leaves behind. The value returned
  // is the one from before the step.
  const float a = activity(in);
  adapt(in, refActivityA - a, mlpParam(learnParamA));
  return a;
}

namespace {

// Weighted epochs over a sample set until an epoch does not lower the error;
// learnA(i, param) makes the step for sample i and returns its squared error.
template <class LearnSample>
float weightedEpochs(const ebs_FloatArr& weightArrA,
                     const ebs_Object& learnParamA, LearnSample learnA) {
  enn_MlpLearnParam param = mlpParam(learnParamA);
  const int32 n = weightArrA.size();
  // The step for a sample is its weight times the sample count times the learn factor, so equal
  // weights of 1/n give the plain factor: 4 samples, factor 0.01 and weight 0.25 make 0.04 * 0.25
  // = 0.01.
  const float base = static_cast<float>(n) * param.learnFactorE;
  // Starting from the largest float lets any ordinary first epoch count as an improvement, so at
  // least two epochs run.
  float previous = FLT_MAX;
  for (;;) {
    float error = 0.0f;
    for (int32 i = 0; i < n; ++i) {
      const float w = weightArrA.arrPtrE[i];
      param.learnFactorE = w * base;
      // The squared error comes from the output before the sample's own step but after the steps
      // of the samples ahead of it, so an epoch's error is a running figure for a net that changes
      // meanwhile.
      error += w * learnA(i, param);
    }
    // Only a strictly lower error goes on. Errors 0.9, 0.7, 0.8 end after the third epoch and
    // return 0.8, with the weights as that epoch left them; nothing is rolled back. A NaN error
    // also ends the loop, as it compares false. No weights give 0 twice and return 0.
    if (error < previous) {
      previous = error;
      continue;
    }
    return error;
  }
}

void checkSamples(int32 samplesA, int32 refsA, int32 weightsA,
                  const char* classA) {
  // The number of weights decides how many samples are used. Surplus samples or references are
  // allowed and stay unused.
  if (samplesA < weightsA || refsA < weightsA) {
    throw ert_Error(
        "float %s::batchLearn( ... ): %i weights for %i samples and %i "
        "references",
        classA, weightsA, samplesA, refsA);
  }
}

int32 sampleCount(const ebs_Object& setA) {
  if (const auto* arrArr = dynamic_cast<const ebs_FloatArrArr*>(&setA)) {
    return arrArr->size();
  }
  if (const auto* vecArr = dynamic_cast<const ets_FloatVecArr*>(&setA)) {
    return vecArr->size();
  }
  // Any other class counts as empty, so checkSamples() refuses it as soon as there is a weight.
  return 0;
}

// Weighted epochs towards one reference value per sample, through the
// net's own single-value learning step.
float valueEpochs(enn_Net& netA, const ebs_Object& setA,
                  const ebs_FloatArr& refActivityArrA,
                  const ebs_FloatArr& weightArrA,
                  const ebs_Object& learnParamA) {
  // Without weights no sample is touched, so neither the class nor the size of the set matters.
  if (weightArrA.size() > 0) {
    checkSamples(sampleCount(setA), refActivityArrA.size(), weightArrA.size(),
                 netA.pid().nameE);
  }
  return weightedEpochs(
      weightArrA, learnParamA,
      [&](int32 iA, const enn_MlpLearnParam& paramA) {
        const float ref = refActivityArrA.arrPtrE[iA];
        // learn() returns the output from before its step, so the difference measures the net as
        // it met the sample.
        const float out = netA.learn(enn_floatArr(setA, iA), ref, paramA);
        const float diff = out - ref;
        return diff * diff;
      });
}

}  // namespace

float enn_MlpNode::batchLearn(const ebs_Object& inObjA,
                              const ebs_FloatArr& refActivityArrA,
                              const ebs_FloatArr& weightArrA,
                              const ebs_Object& learnParamA) {
  return valueEpochs(*this, inObjA, refActivityArrA, weightArrA, learnParamA);
}

void enn_MlpNode::paint(const egr_Graphics& graphicsA, int32 xA,
                        int32 yA) const {
  paint(graphicsA, xA, yA, 128, 128);
}

void enn_MlpNode::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                        int32 widthA, int32 heightA) const {
  // Scale 0 asks for automatic scaling: the weights are normalized on their own and the threshold
  // is multiplied by 0.1.
  paint(graphicsA, xA, yA, widthA, heightA, 0.0f, 0.0f);
}

void enn_MlpNode::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                        int32 widthA, int32 heightA, float weightScaleA,
                        float thresholdScaleA) const {
  // Scaling works on a copy, so drawing leaves the weights as they are.
  ets_FloatVec v;
  static_cast<ebs_FloatArr&>(v) = weightArrE;
  if (weightScaleA == 0.0f) {
    v.normalize();
  } else {
    v *= weightScaleA;
  }
  // The colours (white frame, green weights, red threshold) were always set
  // on a private copy of the context, so the given one keeps its colour.
  graphicsA.drawRect(xA, yA, widthA, heightA);
  graphicsA.drawRect(xA + 1, yA + 1, widthA - 2, heightA - 2);
  const int32 n = v.size();
  const float h = static_cast<float>(heightA);
  // One column for each weight and a last one for the threshold. Width 128 and 3 weights give 122
  // / 4 = 30.5 per column and bars of 22, three quarters of it cut to whole pixels.
  const float stepX = static_cast<float>(widthA - 6) / static_cast<float>(n + 1);
  int32 barWidth = truncInt(static_cast<double>(stepX) * 0.75);
  // With more weights than pixels the width would be 0 and the bars would vanish.
  if (barWidth < 1) barWidth = 1;
  const int32 ym = yA + truncInt(h * 0.5f);
  graphicsA.drawLine(xA, ym, xA + widthA, ym);
  // Draws a bar from the middle line, upward for positive values since y grows downward. In an
  // area of height 128 at y 0 the middle is 64: value 0.5 reaches up to 0 and -0.25 down to 96.
  // Anything beyond 0.5 in size is cut off at the frame.
  auto bar = [&](int32 iA, float valueA) {
    const int32 column =
        truncInt(static_cast<float>(iA) * stepX + static_cast<float>(xA + 4));
    // In 64 bits: a huge bar (a weight scaled by an infinite layer scale)
    // reaches past the int32 range before it is clamped to the area.
    const int64 reach = static_cast<int64>(ym) - truncInt(valueA * h);
    const int32 top = static_cast<int32>(
        reach < yA ? yA : (reach > yA + heightA ? yA + heightA : reach));
    for (int32 k = 0; k < barWidth; ++k) {
      graphicsA.drawLine(column + k, top, column + k, ym);
    }
  };
  for (int32 i = 0; i < n; ++i) bar(i, v.arrPtrE[i]);
  const float s = thresholdScaleA != 0.0f ? thresholdScaleA : 0.1f;
  bar(n, s * thresholdE);
}

// Stores threshold and weights only. The last activity and the previous steps are working state,
// and readData() clears the latter.
esm_OutStream& enn_MlpNode::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 101, true);
  esm_writeAligned(outA, "threshold =      ", thresholdE);
  esm_writeAligned(outA, "weight arr =     ", weightArrE);
  return outA;
}

esm_InStream& enn_MlpNode::readData(esm_InStream& inA) {
  const int32 version = ebs_version(inA, pid(), 101, true);
  // Forms up to 1.00 carry an activator type ahead of the threshold. It is read only to get past
  // it, and its value is dropped.
  if (version <= 100) {
    if (inA.text()) {
      enn_ActivatorType type;
      inA.check("activator type =");
      inA >> type;
    } else {
      int32 type = 0;
      inA.read(type);
    }
  }
  // Both fields go to locals first, so the node changes only after the whole form has been read.
  float threshold = 0.0f;
  ebs_FloatArr weights;
  esm_readField(inA, "threshold", threshold);
  esm_readField(inA, "weight arr", weights);
  thresholdE = threshold;
  weightArrE = weights;
  prevStepArrE.size(0, false);
  prevThresholdStepE = 0.0f;
  return inA;
}

// ---------------------------------------------------------------- layer

enn_MlpLayer& enn_MlpLayer::operator=(const enn_MlpLayer& layerA) {
  if (this == &layerA) return *this;
  inNodesE = layerA.inNodesE;
  outNodesE = layerA.outNodesE;
  nodeArrE.size(layerA.nodeArrE.size(), false);
  for (int32 i = 0; i < nodeArrE.size(); ++i) {
    nodeArrE[i] = layerA.nodeArrE[i];
  }
  activityArrE = layerA.activityArrE;
  return *this;
}

void enn_MlpLayer::inNodes(int32 inNodesA) {
  // The comparison comes before the range test, so 0 is accepted while the count still is 0 and
  // refused once it has been set.
  if (inNodesA == inNodesE) return;
  if (inNodesA < 1) {
    throw ert_Error(
        "void enn_MlpLayer::inNodes( int32 inNodesA ): inNodesA = '%i' need to "
        "be larger than zero",
        inNodesA);
  }
  inNodesE = inNodesA;
  reset();
}

void enn_MlpLayer::outNodes(int32 outNodesA) {
  if (outNodesA == outNodesE) return;
  if (outNodesA < 1) {
    throw ert_Error(
        "void enn_MlpLayer::outNodes( int32 outNodesA ): outNodesA = '%i' need "
        "to be larger than zero",
        outNodesA);
  }
  outNodesE = outNodesA;
  reset();
}

// Brings the layer to outNodesE nodes with inNodesE weights each. Nodes that already have that
// many weights keep them, and others start with zero weights.
void enn_MlpLayer::allocate() {
  nodeArrE.size(outNodesE, true);
  for (int32 i = 0; i < outNodesE; ++i) nodeArrE[i].inNodes(inNodesE);
  activityArrE.size(outNodesE, false);
}

enn_MlpNode& enn_MlpLayer::node(int32 iA) {
  // allocate() walks every node: filling a built layer node by node would
  // cost the square of its size. A node that already fits needs none of it.
  if (!(built() && iA >= 0 && iA < nodeArrE.size() &&
        nodeArrE[iA].inNodes() == inNodesE &&
        activityArrE.size() == outNodesE)) {
    allocate();
  }
  // The test comes after allocate(), so the index is held against the full number of nodes even
  // when the layer had none before.
  if (iA < 0 || iA >= nodeArrE.size()) {
    throw ert_RangeError(
        "enn_MlpNode& enn_MlpLayer::node( int32 iA ): iA = %i is not below "
        "%i",
        iA, nodeArrE.size());
  }
  return nodeArrE[iA];
}

int32 enn_MlpLayer::randomize(int32 seedA) {
  if (nodeArrE.size() != outNodesE) allocate();
  int32 seed = seedA;
  // Each node goes on from the seed the one before it returned. Starting all from the same seed
  // would give them equal weights, and they would then learn the same thing.
  for (int32 i = 0; i < nodeArrE.size(); ++i) seed = nodeArrE[i].randomize(seed);
  return seed;
}

// Activities of all nodes for one input, whose length must match exactly. The reference returned
// is to the layer's own array, which the next recall overwrites.
const ebs_FloatArr& enn_MlpLayer::recall(const ebs_FloatArr& inArrA) const {
  if (inArrA.size() != inNodesE) {
    throw ert_Error(
        "const ebs_FloatArr& enn_MlpLayer::recall( const ebs_FloatArr& inArrA "
        ") const:size inArrA '%i' differs from inNodesE '%i'",
        inArrA.size(), inNodesE);
  }
  if (nodeArrE.size() != outNodesE) {
    // A layer without its nodes gets random weights here, on first use and despite const. The seed
    // is fixed, so an untrained layer of a given size gives the same output each time.
    const_cast<enn_MlpLayer*>(this)->randomize(0x1234);
  }
  activityArrE.size(nodeArrE.size(), false);
  for (int32 i = 0; i < nodeArrE.size(); ++i) {
    activityArrE.arrPtrE[i] = nodeArrE[i].activity(inArrA);
  }
  return activityArrE;
}

// Trains every node on the input of the preceding recall() and returns the summed errors at the
// layer's inputs, which serve the layer below as its output errors. The array is the layer's own
// and is overwritten by the next call.
const ebs_FloatArr& enn_MlpLayer::adapt(const ebs_FloatArr& inArrA,
                                        const ebs_FloatArr& bpArrA,
                                        const enn_MlpLearnParam& learnParamA) {
  // An unbuilt layer is refused and not built on demand as in recall(): without a recall its nodes
  // have no activity to learn from.
  if (nodeArrE.size() != outNodesE) {
    throw ert_Error(
        "enn_MlpLayer::adapt( const ebs_FloatArr& inArrA, const ebs_FloatArr& "
        "bpArrA, float learnFactorA, float decayFactorA, float "
        "momentumFactorA ):network has not been initialized yet");
  }
  if (inArrA.size() != inNodesE) {
    throw ert_Error(
        "enn_MlpLayer::adapt( const ebs_FloatArr& inArrA, const ebs_FloatArr& "
        "bpArrA, float learnFactorA, float decayFactorA, float "
        "momentumFactorA ):inArrA.size() '%i' != inNodesE '%i'",
        inArrA.size(), inNodesE);
  }
  if (bpArrA.size() < outNodesE) {
    throw ert_Error(
        "enn_MlpLayer::adapt( const ebs_FloatArr& inArrA, const ebs_FloatArr& "
        "bpArrA, float learnFactorA, float decayFactorA, float "
        "momentumFactorA ):bpArrA.size() '%i' < outNodesE '%i'",
        bpArrA.size(), outNodesE);
  }
  bpArrE.size(inNodesE, false);
  // Each node adds its share, so the sums must start at zero or errors from the previous sample
  // would leak in.
  bpArrE.init(0.0f);
  for (int32 i = 0; i < nodeArrE.size(); ++i) {
    nodeArrE[i].adapt(inArrA, bpArrA.arrPtrE[i], learnParamA, bpArrE);
  }
  return bpArrE;
}

void enn_MlpLayer::paint(const egr_Graphics& graphicsA, int32 xA,
                         int32 yA) const {
  paint(graphicsA, xA, yA, graphicsA.width() - xA, graphicsA.height() - yA);
}

void enn_MlpLayer::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                         int32 widthA, int32 heightA) const {
  // Keeps the division below from dividing by zero.
  if (outNodesE == 0) return;
  // Whole pixels per node; the remainder stays blank at the right. 3 nodes in width 100 take 33
  // each and leave 1.
  const int32 column = widthA / outNodesE;
  float weightScale = 0.5f / 2.0f;
  float thresholdScale = 0.5f / 2.0f;
  // From two nodes on all share one scale, so that their bars can be compared. The largest size
  // fills half the height: a largest weight of 2 gives scale 0.25 and a bar of 0.5.
  if (nodeArrE.size() >= 2) {
    float maxWeight = 0.0f;
    float maxThreshold = 0.0f;
    for (int32 i = 0; i < nodeArrE.size(); ++i) {
      const ebs_FloatArr& w = nodeArrE[i].weightArrE;
      if (w.size() > 0) {
        // The larger of max and -min is the largest absolute value, so a layer with strong
        // negative weights is scaled by those.
        const float extent = w.max() > -w.min() ? w.max() : -w.min();
        if (extent > maxWeight) maxWeight = extent;
      }
      const float t = std::fabs(nodeArrE[i].thresholdE);
      if (t > maxThreshold) maxThreshold = t;
    }
    // With all weights zero the scale is infinite and each product with a zero weight is NaN,
    // which truncInt() turns into a bar of length 0.
    weightScale = 0.5f / maxWeight;
    thresholdScale = 0.5f / maxThreshold;
  }
  for (int32 i = 0; i < nodeArrE.size(); ++i) {
    nodeArrE[i].paint(graphicsA, xA + i * column, yA, column, heightA,
                      weightScale, thresholdScale);
  }
}

esm_OutStream& enn_MlpLayer::writeData(esm_OutStream& outA) const {
  // Only two states can be stored: no nodes yet, or exactly the full number. readData() accepts
  // nothing in between.
  if (nodeArrE.size() != 0 && nodeArrE.size() != outNodesE) {
    throw ert_Error(
        "esm_OutStream& enn_MlpLayer::write( esm_OutStream& outA ) const: "
        "nodeArrE.size() '%i' != outNodesE '%i'",
        nodeArrE.size(), outNodesE);
  }
  ebs_Version(102).write(outA);
  if (!outA.text()) {
    outA.write(inNodesE);
    outA.write(outNodesE);
    // The node count is stored besides outNodesE because 0 marks a layer without nodes; the text
    // form uses the word "prenatal" for that.
    outA.write(nodeArrE.size());
    for (int32 i = 0; i < nodeArrE.size(); ++i) nodeArrE[i].write(outA);
    return outA;
  }
  outA.write(" innodes = ");
  outA.write(inNodesE);
  outA.write(" outnodes = ");
  outA.write(outNodesE);
  if (nodeArrE.size() == 0) {
    outA.write(" prenatal");
    esm_endl(outA);
    return outA;
  }
  esm_endl(outA);
  for (int32 i = 0; i < nodeArrE.size(); ++i) {
    outA.write("node ");
    outA.write(i);
    outA.write(": ");
    nodeArrE[i].write(outA);
    esm_endl(outA);
  }
  return outA;
}

esm_InStream& enn_MlpLayer::readData(esm_InStream& inA) {
  static const char kSignature[] =
      "esm_InStream& enn_MlpLayer::read( esm_InStream& inA )";
  // Forms up to 1.02 are accepted, and of these only 1.01 has an activator type after the counts,
  // which is skipped below.
  const int32 version = ebs_Version(inA, ebs_Version(102), pid()).version();
  int32 in = 0;
  int32 out = 0;
  esm_readField(inA, "innodes", in);
  esm_readField(inA, "outnodes", out);
  if (in < 0 || out < 0) {
    inA.parseError("%s: negative node count (innodes %i, outnodes %i)",
                   kSignature, in, out);
  }
  if (version == 101) {
    if (inA.text()) {
      enn_ActivatorType type;
      inA.check("activator type =");
      inA >> type;
    } else {
      int32 type = 0;
      inA.read(type);
    }
  }
  // Nodes are read one by one into a growing array, so a stored count larger
  // than the data costs no memory before the data runs out.
  ert_TmplArr<enn_MlpNode> nodes;
  auto readNode = [&](int32 iA) {
    // Room doubles whenever it is used up: 8, 16, 32 and so on. Above 0x3fffffff doubling would
    // overflow int32, so the largest int32 is taken. The true in both size() calls matters, as the
    // nodes read so far must survive the growth.
    if (nodes.allocatedSize() == iA) {
      nodes.size(iA < 8 ? 8 : (iA > 0x3fffffff ? 0x7fffffff : 2 * iA), true);
    }
    nodes.size(iA + 1, true);
    enn_MlpNode& node = nodes[iA];
    node.read(inA);
    // Each node stores its own weight count. One that disagrees with the layer would make
    // activity() refuse the layer's input or silently ignore part of it.
    if (node.inNodes() != in) {
      inA.parseError("%s: node %i has %i weights, the layer %i inputs",
                     kSignature, iA, node.inNodes(), in);
    }
  };
  bool prenatal = false;
  if (inA.text()) {
    prenatal = inA.take("prenatal");
    if (!prenatal) {
      char label[32];
      for (int32 i = 0; i < out; ++i) {
        std::snprintf(label, sizeof(label), "node %i:", i);
        inA.check(label);
        readNode(i);
      }
    }
  } else {
    int32 count = 0;
    inA.read(count);
    // Either no nodes or all of them: a partial layer would leave recall() to replace the stored
    // weights with random ones.
    if (count != 0 && count != out) {
      inA.parseError("%s: %i nodes stored for outnodes %i", kSignature, count,
                     out);
    }
    prenatal = count == 0;
    for (int32 i = 0; i < count; ++i) readNode(i);
  }
  // A prenatal form keeps the nodes this layer has only while they still
  // fit the stored counts.
  bool keep = prenatal && nodeArrE.size() == out;
  for (int32 i = 0; keep && i < nodeArrE.size(); ++i) {
    keep = nodeArrE[i].inNodes() == in;
  }
  // The layer is changed only from here on, after everything has been read and checked.
  inNodesE = in;
  outNodesE = out;
  if (!keep) {
    // A prenatal form whose counts no longer fit drops the old nodes, and the next recall() builds
    // new ones.
    const int32 count = prenatal ? 0 : out;
    nodeArrE.size(count, false);
    for (int32 i = 0; i < count; ++i) nodeArrE[i] = nodes[i];
  }
  if (nodeArrE.size() >= 1) activityArrE.size(nodeArrE.size(), false);
  return inA;
}

// ---------------------------------------------------------------- net

enn_MlpNet::enn_MlpNet(const enn_FastMlpNet& netA) { netA.exportIt(*this); }

enn_MlpNet& enn_MlpNet::operator=(const enn_MlpNet& netA) {
  if (this == &netA) return *this;
  LayerList::operator=(netA);
  inNodesE = netA.inNodesE;
  return *this;
}

enn_MlpNet& enn_MlpNet::operator=(const enn_FastMlpNet& netA) {
  // Converts into a temporary first, so this net stays as it was if the export throws.
  enn_MlpNet converted;
  netA.exportIt(converted);
  return operator=(converted);
}

// Takes a net of this class or a fast one, which is converted on the way; every other class ends
// in the conversion error.
ebs_Object& enn_MlpNet::operator=(const ebs_Object& objectA) {
  if (const auto* net = as<enn_MlpNet>(objectA, enn_MLP_NET_ID)) {
    return operator=(*net);
  }
  if (const auto* fast = as<enn_FastMlpNet>(objectA, enn_FAST_MLP_NET_ID)) {
    return operator=(*fast);
  }
  cannotConvert(objectA, true);
}

int32 enn_MlpNet::outNodes() const {
  const int32 count = layerCount();
  return count == 0 ? 0 : (*this)[count - 1].outNodes();
}

void enn_MlpNet::inNodes(int32 nA) {
  if (nA == inNodesE) return;
  // The layer goes first: if it refuses the count, inNodesE still holds the old value and the two
  // agree. Without layers the count is just kept, and addLayer() passes it on.
  if (layerCount() > 0) (*this)[0].inNodes(nA);
  inNodesE = nA;
}

int32 enn_MlpNet::outNodes(int32 layerA) const {
  if (layerA < 0 || layerA >= layerCount()) return 0;
  return (*this)[layerA].outNodes();
}

enn_MlpLayer& enn_MlpNet::addLayer() {
  // A new layer takes as many inputs as the layer before it has outputs, or the net's own input
  // count if it is the first. A 0 means not known yet and leaves the layer's count alone.
  const int32 in = layerCount() == 0 ? inNodesE : outNodes(layerCount() - 1);
  enn_MlpLayer& layer = LayerList::add().valueE;
  try {
    if (in != 0) layer.inNodes(in);
  } catch (...) {
    // Takes the new layer off again, so a refused count leaves the net with the layers it had.
    LayerList::remove();
    throw;
  }
  return layer;
}

enn_MlpLayer& enn_MlpNet::addLayer(int32 outNodesA) {
  enn_MlpLayer& layer = addLayer();
  try {
    layer.outNodes(outNodesA);
  } catch (...) {
    LayerList::remove();
    throw;
  }
  return layer;
}

enn_MlpLayer& enn_MlpNet::addLayer(const enn_MlpLayer& layerA) {
  const int32 in = layerCount() == 0 ? inNodesE : outNodes(layerCount() - 1);
  enn_MlpLayer& layer = LayerList::add(layerA).valueE;
  try {
    // A copied layer whose input count already fits keeps its nodes; a differing count resets the
    // layer.
    if (in != 0) layer.inNodes(in);
  } catch (...) {
    LayerList::remove();
    throw;
  }
  return layer;
}

void enn_MlpNet::addNet(const enn_MlpNet& netA) {
  // The layers are copied as they are, without fitting their inputs to the layers already here.
  // Where the counts do not meet, a built net fails in the layer's recall().
  for (int32 i = 0; i < netA.layerCount(); ++i) LayerList::add(netA[i]);
}

void enn_MlpNet::reset() {
  for (int32 i = 0; i < layerCount(); ++i) (*this)[i].reset();
}

int32 enn_MlpNet::randomize(int32 seedA) {
  if (layerCount() == 0) {
    throw ert_Error(
        "int32 enn_MlpNet::randomize( int32 rValA ): network has no layers");
  }
  if (outNodes() == 0) {
    throw ert_Error(
        "int32 enn_MlpNet::randomize( int32 rValA ): network has no output "
        "nodes specified");
  }
  if (inNodes() == 0) {
    throw ert_Error(
        "int32 enn_MlpNet::randomize( int32 rValA ): network has no input "
        "nodes specified");
  }
  int32 seed = seedA;
  // The seed runs on through all layers, so one start value fixes every weight of the net.
  for (int32 i = 0; i < layerCount(); ++i) seed = (*this)[i].randomize(seed);
  return seed;
}

const ebs_FloatArr& enn_MlpNet::recall(const ebs_Object& inObjA) const {
  if (layerCount() == 0) {
    throw ert_Error(
        "const ebs_FloatArr& enn_MlpNet::recall( const ebs_Object& inObjA ) "
        "const: network has no layers");
  }
  if (outNodes() == 0) {
    throw ert_Error(
        "const ebs_FloatArr& enn_MlpNet::recall( const ebs_Object& inObjA ) "
        "const: network no output nodes specified (probalby untrained)");
  }
  const ebs_FloatArr& in = asFloatArr(
      inObjA,
      "const ebs_FloatArr& enn_MlpNet::recall( const ebs_Object& inObjA ) "
      "const:");
  // A net that does not know its input size takes it from the first input it sees, and hands it to
  // its first layer, despite const.
  if (inNodesE == 0) const_cast<enn_MlpNet*>(this)->inNodes(in.size());
  const ebs_FloatArr* a = &in;
  // a points to the input at first and then to each layer's own activity array in turn. The result
  // belongs to the last layer and holds until the next recall.
  for (int32 i = 0; i < layerCount(); ++i) a = &(*this)[i].recall(*a);
  return *a;
}

namespace {

const char kLearnArrSignature[] =
    "enn_MlpNet::learn( const ebs_Object& inObjA const ebs_FloatArr& refArrA, "
    "const enn_LearnParam& learnParamA )";
const char kLearnValueSignature[] =
    "enn_MlpNet::learn( const ebs_Object& inObjA float refActivityA, const "
    "enn_LearnParam& learnParamA )";

}  // namespace

const ebs_FloatArr& enn_MlpNet::learn(const ebs_Object& inObjA,
                                      const ebs_FloatArr& refArrA,
                                      const enn_LearnParam& learnParamA) {
  const ebs_FloatArr& in = asFloatArr(inObjA, kLearnArrSignature);
  if (layerCount() == 0) {
    throw ert_Error("%s: network has no layers", kLearnArrSignature);
  }
  // An output count left open is taken from the reference, so a net can be trained without having
  // been told it. This has to happen before recall(), which refuses a net without output nodes.
  if (outNodes() == 0) (*this)[layerCount() - 1].outNodes(refArrA.size());
  const ebs_FloatArr& out = recall(in);
  if (out.size() != refArrA.size()) {
    throw ert_Error(
        "%srefArrA.size() = '%i' differs from number of output nodes %i",
        kLearnArrSignature, refArrA.size(), out.size());
  }
  errArrE.size(out.size(), false);
  for (int32 j = 0; j < out.size(); ++j) {
    // Reference minus output, so a positive error asks for a higher activity: reference 1 and
    // output 0.75 give 0.25.
    errArrE.arrPtrE[j] = refArrA.arrPtrE[j] - out.arrPtrE[j];
  }
  adapt(in, errArrE, learnParamA);
  // out still holds the output from before the step, because adapt() does not write the activity
  // arrays.
  return out;
}

float enn_MlpNet::learn(const ebs_Object& inObjA, float refActivityA,
                        const enn_LearnParam& learnParamA) {
  if (outNodes() != 1) {
    throw ert_Error("%s: number of output nodes '%i' is not 1",
                    kLearnValueSignature, outNodes());
  }
  const ebs_FloatArr& in = asFloatArr(inObjA, kLearnValueSignature);
  const float a = activity(in);
  adapt(in, refActivityA - a, learnParamA);
  return a;
}

// Passes the output errors down through all layers and trains each on the way. The layers' inputs
// are the activities of the last recall, so inArrA must be the input of that recall. Returns the
// errors at the net's input, with which a net feeding this one could be trained in turn.
const ebs_FloatArr& enn_MlpNet::adapt(const ebs_FloatArr& inArrA,
                                      const ebs_FloatArr& bpArrA,
                                      const enn_LearnParam& learnParamA) {
  static const char kSignature[] =
      "enn_MlpNet::adapt( const ebs_FloatArr& inArrA, const ebs_FloatArr& "
      "bpArrA, const enn_LearnParam& learnParamA )";
  if (bpArrA.size() != outNodes()) {
    throw ert_Error(
        "%s: bpArrA.size() = '%i' differs from the number of output nodes "
        "'%i'",
        kSignature, bpArrA.size(), outNodes());
  }
  const auto* param = dynamic_cast<const enn_MlpLearnParam*>(&learnParamA);
  if (param == nullptr || !learnParamA.is(enn_MLP_LEARN_PARAM_ID)) {
    throw ert_Error("%s: learnParamA '%s' is of wrong type", kSignature,
                    learnParamA.pid().nameE);
  }
  if (layerCount() == 0) {
    throw ert_Error("%s: network has no layers", kSignature);
  }
  const ebs_FloatArr* e = &bpArrA;
  for (int32 i = layerCount() - 1; i >= 1; --i) {
    // Each layer returns its own bpArrE, so the errors being read stay unchanged while the next
    // lower layer fills its array.
    e = &(*this)[i].adapt((*this)[i - 1].activities(), *e, *param);
  }
  return (*this)[0].adapt(inArrA, *e, *param);
}

const ebs_FloatArr& enn_MlpNet::adapt(const ebs_FloatArr& inArrA,
                                      float bpValueA,
                                      const enn_LearnParam& learnParamA) {
  if (outNodes() != 1) {
    throw ert_Error(
        "enn_MlpNet::adapt( const ebs_FloatArr& inArrA, float bpValueA, const "
        "enn_LearnParam& learnParamA ): number of output nodes '%i' is not 1",
        outNodes());
  }
  // The one-element array may be local: the reference returned is to the first layer's error
  // array, not to this one.
  ebs_FloatArr bp;
  bp.size(1, false);
  bp.arrPtrE[0] = bpValueA;
  return adapt(inArrA, bp, learnParamA);
}

float enn_MlpNet::batchLearn(const ebs_Object& inObjA,
                             const ebs_FloatArrArr& refArrArrA,
                             const ebs_FloatArr& weightArrA,
                             const ebs_Object& learnParamA) {
  if (weightArrA.size() > 0) {
    checkSamples(sampleCount(inObjA), refArrArrA.size(), weightArrA.size(),
                 "enn_MlpNet");
  }
  return weightedEpochs(
      weightArrA, learnParamA,
      [&](int32 iA, const enn_MlpLearnParam& paramA) {
        const ebs_FloatArr& ref = refArrArrA.arrPtrE[iA];
        // learn() throws unless output and reference have the same length, so the loop below stays
        // inside both arrays.
        const ebs_FloatArr& out = learn(floatArr(inObjA, iA), ref, paramA);
        float sum = 0.0f;
        for (int32 j = 0; j < ref.size(); ++j) {
          const float diff = ref.arrPtrE[j] - out.arrPtrE[j];
          // The error of a sample is the plain sum over the outputs, not a mean: differences 0.5
          // and 0.25 give 0.3125.
          sum += diff * diff;
        }
        return sum;
      });
}

float enn_MlpNet::batchLearn(const ebs_Object& inObjA,
                             const ebs_FloatArr& refActivityArrA,
                             const ebs_FloatArr& weightArrA,
                             const ebs_Object& learnParamA) {
  return valueEpochs(*this, inObjA, refActivityArrA, weightArrA, learnParamA);
}

void enn_MlpNet::paint(const egr_Graphics& graphicsA, int32 xA,
                       int32 yA) const {
  paint(graphicsA, xA, yA, graphicsA.width() - xA, graphicsA.height() - yA);
}

void enn_MlpNet::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                       int32 widthA, int32 heightA) const {
  if (layerCount() == 0) return;
  // Layers are stacked from the input at the top to the output at the bottom, each in a band of
  // equal whole height.
  const int32 band = heightA / layerCount();
  for (int32 i = 0; i < layerCount(); ++i) {
    (*this)[i].paint(graphicsA, xA, yA + i * band, widthA, band);
  }
}

void enn_MlpNet::free() {
  LayerList::free();
  inNodesE = 0;
}

esm_OutStream& enn_MlpNet::writeData(esm_OutStream& outA) const {
  // The base class's part comes first, then this class's version; readData() depends on the same
  // order.
  enn_Net::writeData(outA);
  ebs_version(outA, pid(), 101, true);
  if (!outA.text()) {
    outA.write(inNodesE);
    outA.write(layerCount());
    for (int32 i = 0; i < layerCount(); ++i) (*this)[i].write(outA);
    return outA;
  }
  outA.write("innodes = ");
  outA.write(inNodesE);
  esm_endl(outA);
  for (int32 i = 0; i < layerCount(); ++i) {
    const enn_MlpLayer& layer = (*this)[i];
    outA.write("layer ");
    outA.write(i);
    outA.write(": ");
    // In text a layer without nodes is stored as its output count alone. Its input count is worked
    // out again on reading, from the layer before it or the net's innodes.
    if (layer.nodeCount() > 0) {
      layer.write(outA);
    } else {
      outA.write("prenatal ");
      outA.write(layer.outNodes());
      outA.write(" nodes ");
    }
    esm_endl(outA);
  }
  // The text form holds no layer count, so this mark is what ends the list on reading.
  outA.write("end_of_list");
  esm_endl(outA);
  return outA;
}

esm_InStream& enn_MlpNet::readData(esm_InStream& inA) {
  // Read whole into a fresh net: a stream that fails half-way leaves this
  // net as it was.
  enn_MlpNet net;
  net.enn_Net::readData(inA);
  ebs_version(inA, pid(), 101, true);
  int32 in = 0;
  esm_readField(inA, "innodes", in);
  if (in < 0) {
    inA.parseError(
        "esm_InStream& enn_MlpNet::read( esm_InStream& inA ): negative innodes "
        "%i",
        in);
  }
  net.inNodesE = in;
  if (inA.text()) {
    char label[32];
    // The loop stops at the mark without consuming it, or at the end of the stream; the check()
    // after the loop then demands the mark, so a cut-off text does not pass as a shorter net.
    for (int32 i = 0; inA.open() && !inA.match("end_of_list"); ++i) {
      std::snprintf(label, sizeof(label), "layer %i:", i);
      inA.check(label);
      if (inA.take("prenatal")) {
        int32 count = 0;
        inA.read(count);
        inA.check("nodes");
        enn_MlpLayer& layer = net.LayerList::add().valueE;
        if (count != 0) layer.outNodes(count);
        // The layers before this one are already in the net, so the last one's output count gives
        // this layer its inputs.
        const int32 layerIn = i == 0 ? in : net.outNodes(i - 1);
        if (layerIn != 0) layer.inNodes(layerIn);
      } else {
        net.LayerList::add().valueE.read(inA);
      }
    }
    inA.check("end_of_list");
  } else {
    int32 count = 0;
    inA.read(count);
    if (count < 0) {
      inA.parseError(
          "esm_InStream& enn_MlpNet::read( esm_InStream& inA ): negative layer "
          "count %i",
          count);
    }
    for (int32 i = 0; i < count; ++i) net.LayerList::add().valueE.read(inA);
  }
  *this = net;
  return inA;
}
