/*
 * Runs a perceptron with one hidden layer from a single flat weight array. Weights arrive by
 * assignment from a two-layer enn_MlpNet or from a stream, and both ways check the counts against
 * the weights before changing the members. Recall relies on that: it walks the rows by the counts
 * without further checks, through buffers that sizeActivities keeps at the right length. exportIt
 * goes the other way and also serves painting.
 */
#include "Kernel/common/src/Net/FastMlpNet.h"

#include "Kernel/common/src/Basic/ClassId.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Net/Functions.h"
#include "Kernel/common/src/Net/MlpNet.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

// The weight pointer moves on by inSizeA + 1 per output, as each row ends with its threshold,
// which is subtracted from the sum. Inputs 1 and 2 with the row 0.5, 0.25, 1 give 1 - 1 = 0 and
// thus 0.5. outA must not overlap inA, which is read again for each output.
float* enn_processLayer(const float* inA, const float* weightA, float* outA,
                        int32 inSizeA, int32 outSizeA) {
  const float* w = weightA;
  for (int32 i = 0; i < outSizeA; ++i) {
    float s = 0.0f;
    for (int32 j = 0; j < inSizeA; ++j) s = s + inA[j] * w[j];
    outA[i] = enn_fastFermi(s - w[inSizeA]);
    w += inSizeA + 1;
  }
  return outA;
}

namespace {

// Hidden rows take (in + 1) x hidden values and output rows (hidden + 1) x out; 2 inputs, 3 hidden
// and 1 output need 9 + 4 = 13. In 64 bits the result cannot overflow for any non-negative int32
// counts, so readData can test counts straight from a stream.
int64 weightCount(int64 inA, int64 hiddenA, int64 outA) {
  return outA + (outA + inA + 1) * hiddenA;
}

}  // namespace

// Has to follow each change of the counts, since recall writes into both buffers without a size
// check.
void enn_FastMlpNet::sizeActivities() {
  hiddenArrE.size(hiddenNodesE, false);
  outArrE.size(outNodesE, false);
}

enn_FastMlpNet& enn_FastMlpNet::operator=(const enn_FastMlpNet& netA) {
  if (this == &netA) return *this;
  inNodesE = netA.inNodesE;
  hiddenNodesE = netA.hiddenNodesE;
  outNodesE = netA.outNodesE;
  weightArrE = netA.weightArrE;
  sizeActivities();
  return *this;
}

enn_FastMlpNet& enn_FastMlpNet::operator=(const enn_MlpNet& netA) {
  static const char kSignature[] =
      "enn_FastMlpNet& enn_FastMlpNet::operator=( const enn_MlpNet& mlpNetA )";
  if (netA.layerCount() != 2) {
    throw ert_Error("%s: the net has %i layers, exactly 2 are required",
                    kSignature, netA.layerCount());
  }
  const enn_MlpLayer& hidden = netA[0];
  const enn_MlpLayer& out = netA[1];
  const int32 in = netA.inNodes();
  const int32 nHidden = hidden.outNodes();
  const int32 nOut = netA.outNodes();
  // The flat rows are copied from the nodes: both layers must be built and
  // agree with the counts, or the copy would read past a node's weights.
  bool consistent = hidden.nodeCount() == nHidden && hidden.built() &&
                    out.nodeCount() == nOut && out.built() &&
                    hidden.inNodes() == in && out.inNodes() == nHidden;
  // Each node is asked for its own input count, because the copy below reads that many weights
  // from it. The loops stop at the first mismatch.
  for (int32 h = 0; consistent && h < nHidden; ++h) {
    consistent = hidden.node(h).inNodes() == in;
  }
  for (int32 o = 0; consistent && o < nOut; ++o) {
    consistent = out.node(o).inNodes() == nHidden;
  }
  if (!consistent) {
    throw ert_Error(
        "%s: the layers are not built to the net's counts (in %i, hidden %i, "
        "out %i)",
        kSignature, in, nHidden, nOut);
  }
  // Filled as a local array, so the members change only once the whole copy exists.
  ebs_FloatArr weights;
  weights.size(static_cast<int32>(weightCount(in, nHidden, nOut)), false);
  float* w = weights.arrPtrE;
  for (int32 h = 0; h < nHidden; ++h) {
    const enn_MlpNode& node = hidden.node(h);
    for (int32 j = 0; j < in; ++j) *w++ = node.weightArrE.arrPtrE[j];
    *w++ = node.thresholdE;
  }
  for (int32 o = 0; o < nOut; ++o) {
    const enn_MlpNode& node = out.node(o);
    for (int32 j = 0; j < nHidden; ++j) *w++ = node.weightArrE.arrPtrE[j];
    *w++ = node.thresholdE;
  }
  inNodesE = in;
  hiddenNodesE = nHidden;
  outNodesE = nOut;
  weightArrE = weights;
  sizeActivities();
  return *this;
}

// The net's own class is tried first, then the layered one. cannotConvert has to end by throwing,
// as no return follows it.
ebs_Object& enn_FastMlpNet::operator=(const ebs_Object& objectA) {
  if (const auto* fast = as<enn_FastMlpNet>(objectA, enn_FAST_MLP_NET_ID)) {
    return operator=(*fast);
  }
  if (const auto* net = as<enn_MlpNet>(objectA, enn_MLP_NET_ID)) {
    return operator=(*net);
  }
  cannotConvert(objectA, true);
}

enn_MlpNet& enn_FastMlpNet::exportIt(enn_MlpNet& netA) const {
  netA.inNodes(inNodesE);
  // Both fill calls advance this one pointer, so the hidden layer must be filled before the output
  // layer.
  const float* w = weightArrE.arrPtrE;
  auto fill = [&](int32 inA, int32 outA) {
    enn_MlpLayer& layer = netA.addLayer();
    // Appended after layers netA may already have: the rows fit only with
    // this net's own input count.
    layer.inNodes(inA);
    layer.outNodes(outA);
    for (int32 j = 0; j < outA; ++j) {
      enn_MlpNode& node = layer.node(j);
      for (int32 k = 0; k < inA; ++k) node.weightArrE.arrPtrE[k] = *w++;
      node.thresholdE = *w++;
    }
  };
  fill(inNodesE, hiddenNodesE);
  fill(hiddenNodesE, outNodesE);
  return netA;
}

// The result refers to outArrE, which the next recall on this net overwrites; callers who need it
// longer must copy it. As the buffers are mutable members, simultaneous recalls on one net would
// disturb each other despite the const. Input values beyond the in-nodes are ignored.
const ebs_FloatArr& enn_FastMlpNet::recall(const ebs_Object& inObjA) const {
  const ebs_FloatArr* in =
      inObjA.is(ebs_FLOAT_ARR_ID) ? dynamic_cast<const ebs_FloatArr*>(&inObjA)
                                  : nullptr;
  if (in == nullptr || in->size() < inNodesE) {
    throw ert_Error(
        "const ebs_FloatArr& enn_FastMlpNet::recall( const ebs_Object& inObjA "
        ") const: inObjA '%s' must be an ebs_FloatArr of at least %i values",
        inObjA.pid().nameE, inNodesE);
  }
  enn_processLayer(in->arrPtrE, weightArrE.arrPtrE, hiddenArrE.arrPtrE,
                   inNodesE, hiddenNodesE);
  // The output rows start behind the hidden ones: with 2 inputs and 3 hidden nodes at offset 9.
  enn_processLayer(hiddenArrE.arrPtrE,
                   weightArrE.arrPtrE + hiddenNodesE * (inNodesE + 1),
                   outArrE.arrPtrE, hiddenNodesE, outNodesE);
  return outArrE;
}

const ebs_FloatArr& enn_FastMlpNet::learn(const ebs_Object&,
                                          const ebs_FloatArr&,
                                          const enn_LearnParam&) {
  throw ert_Error(
      "enn_FastMlpNet::learn( const ebs_Object& inObjA const ebs_FloatArr& "
      "refArrA, const enn_LearnParam& learnParamA )this network cannot be "
      "trained");
}

float enn_FastMlpNet::learn(const ebs_Object&, float, const enn_LearnParam&) {
  throw ert_Error(
      "enn_FastMlpNet::learn( const ebs_Object& inObjA float refActivityA, "
      "const enn_LearnParam& learnParamA ): this network cannot be trained");
}

void enn_FastMlpNet::paint(const egr_Graphics& graphicsA, int32 xA,
                           int32 yA) const {
  if (inNodesE < 1 || hiddenNodesE < 1 || outNodesE < 1) return;
  enn_MlpNet net;
  exportIt(net).paint(graphicsA, xA, yA);
}

void enn_FastMlpNet::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                           int32 widthA, int32 heightA) const {
  if (inNodesE < 1 || hiddenNodesE < 1 || outNodesE < 1) return;
  enn_MlpNet net;
  exportIt(net).paint(graphicsA, xA, yA, widthA, heightA);
}

// Counts and weights are cleared together: zero counts call for zero weights, so a freed net still
// passes the check in readData.
void enn_FastMlpNet::free() {
  inNodesE = 0;
  hiddenNodesE = 0;
  outNodesE = 0;
  weightArrE.size(0, false);
  hiddenArrE.size(0, false);
  outArrE.size(0, false);
}

esm_OutStream& enn_FastMlpNet::writeData(esm_OutStream& outA) const {
  enn_Net::writeData(outA);
  esm_writeAligned(outA, "enn_FastMlpNet version = ", ebs_Version(100));
  esm_writeAligned(outA, "in nodes =     ", inNodesE);
  esm_writeAligned(outA, "hidden nodes = ", hiddenNodesE);
  esm_writeAligned(outA, "out nodes =    ", outNodesE);
  esm_writeAligned(outA, "weight arr =   ", weightArrE);
  return outA;
}

esm_InStream& enn_FastMlpNet::readData(esm_InStream& inA) {
  enn_Net::readData(inA);
  if (inA.text()) inA.check("enn_FastMlpNet version =");
  ebs_Version(inA, ebs_Version(100), pid());
  // Locals hold the values until the check is done. Negative counts need their own test, because
  // they can still match in size: in -1, hidden 5 and out 0 come to 0 weights.
  int32 in = 0, hidden = 0, out = 0;
  ebs_FloatArr weights;
  esm_readField(inA, "in nodes", in);
  esm_readField(inA, "hidden nodes", hidden);
  esm_readField(inA, "out nodes", out);
  esm_readField(inA, "weight arr", weights);
  // Recall walks the rows by the counts: they must describe the weights.
  if (in < 0 || hidden < 0 || out < 0 ||
      weightCount(in, hidden, out) != weights.size()) {
    inA.parseError(
        "esm_InStream& enn_FastMlpNet::read( esm_InStream& inA ): %i weights "
        "do not fit in nodes %i, hidden nodes %i, out nodes %i",
        weights.size(), in, hidden, out);
  }
  inNodesE = in;
  hiddenNodesE = hidden;
  outNodesE = out;
  weightArrE = weights;
  sizeActivities();
  return inA;
}

esm_InStream& enn_FastMlpNet::read(esm_InStream& inA) {
  ebs_ClassId stored;
  // Peeking leaves the class id in the stream, as the reader chosen next expects to read it
  // itself.
  stored.peek(inA);
  if (stored.is(enn_FAST_MLP_NET_ID)) return ebs_Stored::read(inA);
  if (stored.is(enn_MLP_NET_ID)) {
    enn_MlpNet net;
    net.read(inA);
    operator=(net);
    return inA;
  }
  throw ert_Error(
      "esm_InStream& enn_FastMlpNet::read( esm_InStream& inA ): cannot read "
      "object '%s'",
      stored.nameE != nullptr ? stored.nameE : "");
}
