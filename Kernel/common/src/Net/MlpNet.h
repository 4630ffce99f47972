#ifndef KERNEL_COMMON_SRC_NET_MLPNET_H_
#define KERNEL_COMMON_SRC_NET_MLPNET_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/FloatArrArr.h"
#include "Kernel/common/src/Basic/TypedPtr.h"
#include "Kernel/common/src/Net/LearnParam.h"
#include "Kernel/common/src/Net/Net.h"
#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/TmplList.h"

class enn_FastMlpNet;

// Sample iA of a training set: an ebs_FloatArrArr's element or an
// ets_FloatVecArr's vector; other sets and indices past the end throw.
const ebs_FloatArr& enn_floatArr(const ebs_Object& setA, int32 iA);

// A logistic node: output fastFermi(weights . input - threshold). It is a
// net of one output and can be trained alone. The momentum state (previous
// steps) and the last activity belong to this object: copies and assignment
// carry only the weights and the threshold.
//
// Stored form, short version 1.01: "threshold =", then the weights as a
// complete float array. 1.00 carried an activator type before the
// threshold (read and dropped).
class enn_MlpNode : public ebs_Stored<enn_MlpNode, enn_MLP_NODE_ID, enn_Node> {
 public:
  ebs_FloatArr weightArrE;
  float thresholdE = 0.0f;

  enn_MlpNode() {}
  enn_MlpNode(const enn_MlpNode& nodeA) : ert_RefCounter(), ebs_Stored() {
    operator=(nodeA);
  }
  explicit enn_MlpNode(const ebs_Object& objectA) { operator=(objectA); }
  ~enn_MlpNode() override {}

  virtual enn_MlpNode& operator=(const enn_MlpNode& nodeA);
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }

  int32 inNodes() const override { return weightArrE.size(); }
  int32 outNodes() const override { return 1; }
  // A new count gives that many zero weights; the same count changes nothing.
  void inNodes(int32 nA);

  float activity(const ebs_FloatArr& inArrA) const override;
  float activity(const ebs_Object& inObjA) const override;
  // Weights from the 16-bit generator, each in [-1, 1); threshold 0, no
  // momentum state. Returns the seed for the next node.
  int32 randomize(int32 seedA);
  // One step for the input of the last activity and its output error; the
  // second form adds this node's share of the error on each input to bpArrA.
  void adapt(const ebs_FloatArr& inArrA, float errorA,
             const enn_MlpLearnParam& learnParamA);
  void adapt(const ebs_FloatArr& inArrA, float errorA,
             const enn_MlpLearnParam& learnParamA, ebs_FloatArr& bpArrA);

  using enn_Node::learn;
  float learn(const ebs_Object& inObjA, float refActivityA,
              const enn_LearnParam& learnParamA) override;
  const ebs_FloatArr& floatArr(const ebs_Object& setA, int32 iA) const {
    return enn_floatArr(setA, iA);
  }
  using enn_Node::batchLearn;
  float batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA,
                   const ebs_FloatArr& weightArrA,
                   const ebs_Object& learnParamA) override;

  // Draws the weights as bars around a middle line (threshold in red) in a
  // 128 x 128 area, or in the given one; a zero weight scale normalises the
  // weights to unit length.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA, float weightScaleA, float thresholdScaleA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void step(const ebs_FloatArr& inArrA, float errorA,
            const enn_MlpLearnParam& learnParamA, ebs_FloatArr* bpArrA);

  ebs_FloatArr prevStepArrE;
  float prevThresholdStepE = 0.0f;
  mutable float lastActivityE = 0.0f;
};

// A layer of nodes sharing one input vector. Prenatal (counts only, no
// nodes) until allocated, randomised or first recalled; built, it has
// out-nodes nodes of in-nodes weights each.
//
// Stored form: version object 1.02, " innodes = ", " outnodes = " on the
// version's line, then "node i: " and each node, or " prenatal".
class enn_MlpLayer
    : public ebs_Stored<enn_MlpLayer, enn_MLP_LAYER_ID, enn_Layer> {
 public:
  enn_MlpLayer() {}
  enn_MlpLayer(const enn_MlpLayer& layerA) : ert_RefCounter(), ebs_Stored() {
    operator=(layerA);
  }
  explicit enn_MlpLayer(const ebs_Object& objectA) { operator=(objectA); }
  ~enn_MlpLayer() override {}

  virtual enn_MlpLayer& operator=(const enn_MlpLayer& layerA);
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }

  int32 inNodes() const override { return inNodesE; }
  int32 outNodes() const override { return outNodesE; }
  // A new count (at least 1) drops all nodes; the same count changes nothing.
  void inNodes(int32 inNodesA);
  void outNodes(int32 outNodesA);
  int32 nodeCount() const { return nodeArrE.size(); }
  bool built() const { return nodeArrE.size() == outNodesE; }

  // Out-nodes nodes of in-nodes weights each.
  void allocate();
  enn_MlpNode& node(int32 iA);
  const enn_MlpNode& node(int32 iA) const { return nodeArrE[iA]; }
  void reset() { nodeArrE.size(0, false); }
  int32 randomize(int32 seedA);
  const ebs_FloatArr& activities() const { return activityArrE; }

  const ebs_FloatArr& recall(const ebs_FloatArr& inArrA) const override;
  // Adapts every node to its error in bpArrA; returns the errors on the
  // inputs, for the layer before.
  const ebs_FloatArr& adapt(const ebs_FloatArr& inArrA,
                            const ebs_FloatArr& bpArrA,
                            const enn_MlpLearnParam& learnParamA);

  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;

  void free() override { reset(); }
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  int32 inNodesE = 0;
  int32 outNodesE = 0;
  // A prenatal layer builds itself on its first recall.
  mutable ert_TmplArr<enn_MlpNode> nodeArrE;
  mutable ebs_FloatArr activityArrE;
  ebs_FloatArr bpArrE;
};

// A feed-forward perceptron: the list of its layers, first layer first,
// each layer's outputs the next one's inputs.
//
// Stored form: the net header, short version 1.01, "innodes =", then
// "layer i: " and each layer (or "prenatal <n> nodes"), then "end_of_list".
class enn_MlpNet : public ebs_Stored<enn_MlpNet, enn_MLP_NET_ID, enn_Net>,
                   public ert_TmplList<enn_MlpLayer> {
 public:
  typedef ert_TmplList<enn_MlpLayer> LayerList;

  enn_MlpNet() {}
  enn_MlpNet(const enn_MlpNet& netA)
      : ert_RefCounter(), ebs_Stored(), LayerList() {
    operator=(netA);
  }
  explicit enn_MlpNet(const enn_FastMlpNet& netA);
  explicit enn_MlpNet(const ebs_Object& objectA) { operator=(objectA); }
  ~enn_MlpNet() override {}

  virtual enn_MlpNet& operator=(const enn_MlpNet& netA);
  enn_MlpNet& operator=(const enn_FastMlpNet& netA);
  // Takes a perceptron or converts a fast net.
  ebs_Object& operator=(const ebs_Object& objectA) override;

  using LayerList::size;
  int32 layerCount() const { return LayerList::size(); }

  int32 inNodes() const override { return inNodesE; }
  int32 outNodes() const override;
  void inNodes(int32 nA);
  int32 outNodes(int32 layerA) const;

  enn_MlpLayer& addLayer();
  enn_MlpLayer& addLayer(int32 outNodesA);
  enn_MlpLayer& addLayer(const enn_MlpLayer& layerA);
  void addNet(const enn_MlpNet& netA);
  void reset();
  int32 randomize(int32 seedA);

  const ebs_FloatArr& recall(const ebs_Object& inObjA) const override;
  const ebs_FloatArr& learn(const ebs_Object& inObjA,
                            const ebs_FloatArr& refArrA,
                            const enn_LearnParam& learnParamA) override;
  float learn(const ebs_Object& inObjA, float refActivityA,
              const enn_LearnParam& learnParamA) override;
  const ebs_FloatArr& adapt(const ebs_FloatArr& inArrA,
                            const ebs_FloatArr& bpArrA,
                            const enn_LearnParam& learnParamA);
  const ebs_FloatArr& adapt(const ebs_FloatArr& inArrA, float bpValueA,
                            const enn_LearnParam& learnParamA);
  const ebs_FloatArr& floatArr(const ebs_Object& setA, int32 iA) const {
    return enn_floatArr(setA, iA);
  }
  using enn_Net::batchLearn;
  float batchLearn(const ebs_Object& inObjA, const ebs_FloatArrArr& refArrArrA,
                   const ebs_FloatArr& weightArrA,
                   const ebs_Object& learnParamA) override;
  float batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA,
                   const ebs_FloatArr& weightArrA,
                   const ebs_Object& learnParamA) override;

  // One band of the area per layer; a net without layers draws nothing.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;

  void free() override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  int32 inNodesE = 0;
  ebs_FloatArr errArrE;
};

typedef ebs_TypedPtr<enn_MlpNode, enn_MLP_NODE_ID, false> enn_MlpNodePtr;
typedef ebs_TypedPtr<enn_MlpLayer, enn_MLP_LAYER_ID, false> enn_MlpLayerPtr;
typedef ebs_TypedPtr<enn_MlpNet, enn_MLP_NET_ID, false> enn_MlpNetPtr;

#endif  // KERNEL_COMMON_SRC_NET_MLPNET_H_
