#ifndef KERNEL_COMMON_SRC_NET_FASTMLPNET_H_
#define KERNEL_COMMON_SRC_NET_FASTMLPNET_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/TypedPtr.h"
#include "Kernel/common/src/Net/Net.h"

class enn_MlpNet;

// One logistic layer over flat weights: for each output a row of inSizeA
// weights and a threshold; the sum runs strictly in order. Returns outA.
float* enn_processLayer(const float* inA, const float* weightA, float* outA,
                        int32 inSizeA, int32 outSizeA);

// A perceptron with one hidden layer in one flat array, for recall only:
// hidden rows (in-nodes weights, then the threshold), then output rows
// (hidden-nodes weights, then the threshold); out + (out + in + 1) x hidden
// values. Made from, and exported back to, a two-layer enn_MlpNet.
//
// Stored form: the net header, "enn_FastMlpNet version = 1.00", the three
// counts and the weights. Reading also takes a stored enn_MlpNet and
// converts it.
class enn_FastMlpNet
    : public ebs_Stored<enn_FastMlpNet, enn_FAST_MLP_NET_ID, enn_Net> {
 public:
  using ebs_Stored::read;

  enn_FastMlpNet() {}
  enn_FastMlpNet(const enn_FastMlpNet& netA) : ert_RefCounter(), ebs_Stored() {
    operator=(netA);
  }
  explicit enn_FastMlpNet(const enn_MlpNet& netA) { operator=(netA); }
  explicit enn_FastMlpNet(const ebs_Object& objectA) { operator=(objectA); }
  ~enn_FastMlpNet() override {}

  virtual enn_FastMlpNet& operator=(const enn_FastMlpNet& netA);
  // A perceptron of exactly two built layers; anything else throws and this
  // net stays as it was.
  enn_FastMlpNet& operator=(const enn_MlpNet& netA);
  ebs_Object& operator=(const ebs_Object& objectA) override;

  int32 inNodes() const override { return inNodesE; }
  int32 hiddenNodes() const { return hiddenNodesE; }
  int32 outNodes() const override { return outNodesE; }
  const ebs_FloatArr& weights() const { return weightArrE; }

  // Appends the equivalent two layers to netA and returns it.
  enn_MlpNet& exportIt(enn_MlpNet& netA) const;

  // The input must be a float array of at least in-nodes values.
  const ebs_FloatArr& recall(const ebs_Object& inObjA) const override;
  const ebs_FloatArr& learn(const ebs_Object& inObjA,
                            const ebs_FloatArr& refArrA,
                            const enn_LearnParam& learnParamA) override;
  float learn(const ebs_Object& inObjA, float refActivityA,
              const enn_LearnParam& learnParamA) override;

  // Painted as the exported perceptron; an empty net draws nothing.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;

  void free() override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  esm_InStream& read(esm_InStream& inA) override;

 private:
  void sizeActivities();

  int32 inNodesE = 0;
  int32 hiddenNodesE = 0;
  int32 outNodesE = 0;
  ebs_FloatArr weightArrE;
  mutable ebs_FloatArr hiddenArrE;
  mutable ebs_FloatArr outArrE;
};

typedef ebs_TypedPtr<enn_FastMlpNet, enn_FAST_MLP_NET_ID, false>
    enn_FastMlpNetPtr;

#endif  // KERNEL_COMMON_SRC_NET_FASTMLPNET_H_
