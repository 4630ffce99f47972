#ifndef KERNEL_COMMON_SRC_NET_NET_H_
#define KERNEL_COMMON_SRC_NET_NET_H_

#include "Kernel/common/src/Basic/FloatArrArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Basic/TypedPtr.h"
#include "Kernel/common/src/Net/ClassRegistry.h"

class egr_Graphics;
class enn_LearnParam;

// A trainable net: recall maps one input vector (an ebs_FloatArr of
// inNodes() values) to outNodes() outputs kept inside the net; learning
// steps and batch training change its weights. The base has no fields; what
// a net does not implement throws, naming the net's own class.
//
// Stored form, short version header 1.01 (derived nets write it before
// their fields); version 1.00 carried a "tag =" string, read and dropped.
class enn_Net : public ebs_Stored<enn_Net, enn_NET_ID> {
 public:
  enn_Net() {}
  enn_Net(const enn_Net& netA) : ert_RefCounter(), ebs_Stored(netA) {}
  ~enn_Net() override {}
  // Copies nothing.
  enn_Net& operator=(const enn_Net&) { return *this; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }

  virtual int32 inNodes() const = 0;
  virtual int32 outNodes() const = 0;
  // Draws the net for inspection from (xA, yA) to the context's corner.
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                     int32 widthA, int32 heightA) const;
  // The outputs for one input vector; valid until the next call.
  virtual const ebs_FloatArr& recall(const ebs_Object& inObjA) const;
  // The first output.
  virtual float activity(const ebs_Object& inObjA) const;
  // One step towards the reference outputs; returns the outputs before it.
  virtual const ebs_FloatArr& learn(const ebs_Object& inObjA,
                                    const ebs_FloatArr& refArrA,
                                    const enn_LearnParam& learnParamA);
  virtual float learn(const ebs_Object& inObjA, float refActivityA,
                      const enn_LearnParam& learnParamA);
  // Training over a sample set with every sample weighted 1/n; returns the
  // weighted forms' final error.
  virtual float batchLearn(const ebs_Object& inObjA,
                           const ebs_FloatArrArr& refArrArrA,
                           const ebs_Object& learnParamA);
  virtual float batchLearn(const ebs_Object& inObjA,
                           const ebs_FloatArr& refActivityArrA,
                           const ebs_Object& learnParamA);
  virtual float batchLearn(const ebs_Object& inObjA,
                           const ebs_FloatArrArr& refArrArrA,
                           const ebs_FloatArr& weightArrA,
                           const ebs_Object& learnParamA);
  virtual float batchLearn(const ebs_Object& inObjA,
                           const ebs_FloatArr& refActivityArrA,
                           const ebs_FloatArr& weightArrA,
                           const ebs_Object& learnParamA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// A single node is a net too. Its stored form is the class header alone
// (its own fields follow in the concrete node).
class enn_Node : public ebs_Stored<enn_Node, enn_NODE_ID, enn_Net> {
 public:
  enn_Node() {}
  enn_Node(const enn_Node& nodeA) : ert_RefCounter(), ebs_Stored(nodeA) {}
  ~enn_Node() override {}
  // Copies nothing.
  enn_Node& operator=(const enn_Node&) { return *this; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }

  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  using enn_Net::activity;
  virtual float activity(const ebs_FloatArr& inArrA) const = 0;

  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

// One layer of a layered net. Stored form: the class header alone.
class enn_Layer : public ebs_Stored<enn_Layer, enn_LAYER_ID> {
 public:
  enn_Layer() {}
  enn_Layer(const enn_Layer& layerA) : ert_RefCounter(), ebs_Stored(layerA) {}
  ~enn_Layer() override {}
  // Copies nothing.
  enn_Layer& operator=(const enn_Layer&) { return *this; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return assignSame(objectA, true);
  }

  virtual int32 inNodes() const = 0;
  virtual int32 outNodes() const = 0;
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                     int32 widthA, int32 heightA) const;
  virtual const ebs_FloatArr& recall(const ebs_FloatArr& inArrA) const = 0;
};

// Shared pointers to a net, node or layer of any class the stream names.
typedef ebs_TypedPtr<enn_Net, enn_NET_ID, true> enn_NetPtr;
typedef ebs_TypedPtr<enn_Node, enn_NODE_ID, true> enn_NodePtr;
typedef ebs_TypedPtr<enn_Layer, enn_LAYER_ID, true> enn_LayerPtr;

// The activation of older stored nodes and layers (read and dropped);
// stored by name.
enum enn_ActivatorType : int32 { enn_S_ACTIVATOR = 1, enn_Z_ACTIVATOR = 2 };

ebs_String enn_string(enn_ActivatorType typeA);
enn_ActivatorType enn_activatorType(ebs_String stringA);
esm_OutStream& operator<<(esm_OutStream& outA, enn_ActivatorType typeA);
esm_InStream& operator>>(esm_InStream& inA, enn_ActivatorType& typeA);

#endif  // KERNEL_COMMON_SRC_NET_NET_H_
