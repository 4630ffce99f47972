#ifndef KERNEL_COMMON_SRC_NEURALNET_INT8NETSTACK_H_
#define KERNEL_COMMON_SRC_NEURALNET_INT8NETSTACK_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/NeuralNet/Int8Net.h"

// 8-bit layers run in order on two scratch images A and B from the caller's
// object stack (B, A, B, ...: resized, never copied), given back on every
// exit. Each layer's rArea must cover the next one's fArea. An empty stack
// has no areas ("network is empty").
//
// Stored form, short version header 1.00: a keyed block of "layer arr = "
// and the object array.
class vin_Int8NetStack
    : public ebs_Stored<vin_Int8NetStack, vin_INT8_NET_STACK_ID, vin_Int8Net> {
 public:
  ebs_ObjectArr layerArrE;

  vin_Int8NetStack() {}
  vin_Int8NetStack(const vin_Int8NetStack& stackA) : ert_RefCounter(), ebs_Stored() {
    operator=(stackA);
  }
  explicit vin_Int8NetStack(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_Int8NetStack() override {}

  using ebs_Stored::operator=;
  vin_Int8Net& operator=(const vin_Int8Net& netA) override;
  virtual vin_Int8NetStack& operator=(const vin_Int8NetStack& stackA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vin_INT8_NET_STACK_ID);
  }
  void free() override { layerArrE.free(); }

  int32 layers() const { return layerArrE.size(); }
  const vin_Int8Net& layer(int32 indexA) const;

  const vin_ImageSize& fArea() const override;
  const vin_ImageSize& rArea() const override;
  using vin_Int8Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
              const vin_Int8Image& inA, vin_Int8Image& outA,
              ebs_ObjectStack& stackA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

// Throws when a layer's result area does not cover the next one's input
// area (signatureA names the forward map).
template <class StackT>
void vin_checkChained(const StackT& stackA, const char* signatureA) {
  for (int32 i = 0; i + 1 < stackA.layers(); ++i) {
    const vin_ImageSize& r = stackA.layer(i).rArea();
    const vin_ImageSize& f = stackA.layer(i + 1).fArea();
    if (r.wE < f.wE || r.hE < f.hE) {
      throw ert_Error(
          "%s:\nlayer %i's result area (%i,%i) is smaller than layer %i's "
          "input area (%i,%i)",
          signatureA, i, r.wE, r.hE, i + 1, f.wE, f.hE);
    }
  }
}

// The network held at indexA of arrA, checked to be of class NetT (idA).
template <class NetT>
const NetT& vin_heldNet(const ebs_ObjectArr& arrA, int32 indexA, uint32 idA,
                        const char* ownerA) {
  const ebs_ObjectRef& ref = arrA.arrPtrE[indexA];
  const NetT* net = !ref.empty() && ref.get()->is(idA)
                        ? dynamic_cast<const NetT*>(ref.get())
                        : nullptr;
  if (net == nullptr) {
    throw ert_Error("%s:\nlayer %i is a '%s', not a %s", ownerA, indexA,
                    ref.empty() ? "NULL" : ref.get()->pid().nameE,
                    ebs_classId(idA).nameE);
  }
  return *net;
}

#endif  // KERNEL_COMMON_SRC_NEURALNET_INT8NETSTACK_H_
