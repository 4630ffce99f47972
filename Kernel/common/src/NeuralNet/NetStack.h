#ifndef KERNEL_COMMON_SRC_NEURALNET_NETSTACK_H_
#define KERNEL_COMMON_SRC_NEURALNET_NETSTACK_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/NeuralNet/Net.h"

// Float layers run in order: only the first sees the caller's input offset
// and only the last writes at the caller's result offset; each intermediate
// has exactly its producer's rArea, which must cover the next layer's
// fArea (a kernel error otherwise). An empty stack does nothing and has
// empty areas. A held object that is no float network fails when used.
//
// Stored form, short version header 1.00: "layer arr = " and the object
// array; the text reader also takes a bare list of layers up to "}".
class vin_NetStack : public ebs_Stored<vin_NetStack, vin_NET_STACK_ID, vin_Net> {
 public:
  ebs_ObjectArr layerArrE;

  vin_NetStack() {}
  vin_NetStack(const vin_NetStack& stackA) : ert_RefCounter(), ebs_Stored() {
    operator=(stackA);
  }
  explicit vin_NetStack(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_NetStack() override {}

  using ebs_Stored::operator=;
  vin_Net& operator=(const vin_Net& netA) override;
  virtual vin_NetStack& operator=(const vin_NetStack& stackA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vin_NET_STACK_ID);
  }
  void free() override { layerArrE.free(); }

  int32 layers() const { return layerArrE.size(); }
  const vin_Net& layer(int32 indexA) const;

  const vin_ImageSize& fArea() const override;
  const vin_ImageSize& rArea() const override;
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& inA,
              vin_Image& outA) const override;
  float minWeight() const override;
  float maxWeight() const override;
  bool hasNan() const override;
  // A vin_Int8NetStack of the layers' 8-bit twins.
  ebs_ObjectRef convertToInt8() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_NETSTACK_H_
