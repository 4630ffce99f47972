#ifndef KERNEL_COMMON_SRC_NEURALNET_INT8NET_H_
#define KERNEL_COMMON_SRC_NEURALNET_INT8NET_H_

#include "Kernel/common/src/Basic/ObjectStack.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/Int8Image.h"

// An 8-bit network: as the float one (windows fArea at fOff, rArea at rOff,
// never clipped), on fixed-point images; every network writes every value
// of its result window and sets the result's exponent. Scratch objects come
// from the caller's object stack and go back to it on every exit.
class vin_Int8Net : public ebs_Stored<vin_Int8Net, vin_INT8_NET_ID> {
 public:
  vin_Int8Net() {}
  vin_Int8Net(const vin_Int8Net&) : ert_RefCounter(), ebs_Stored() {}
  ~vin_Int8Net() override {}

  // Any 8-bit network through its typed assignment.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vin_INT8_NET_ID);
  }
  using ebs_Object::operator!=;

  // ---- the network's own operations, in slot order
  virtual vin_Int8Net& operator=(const vin_Int8Net&) { return *this; }
  virtual const vin_ImageSize& fArea() const = 0;
  virtual const vin_ImageSize& rArea() const = 0;
  // The base throws; every network overrides it.
  virtual void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                      const vin_Int8Image& inA, vin_Int8Image& outA,
                      ebs_ObjectStack& stackA) const;
  // At (0, 0); outA must already hold the result window.
  virtual void fwdMap(const vin_Int8Image& inA, vin_Int8Image& outA,
                      ebs_ObjectStack& stackA) const;
  // q 2^e of the first result value (a zero rArea image, a fresh stack).
  virtual float activity(const vin_Int8Image& inA) const;
};

// An 8-bit layer's stored-class frame: the typed assignment through the
// network base routes to Self's (other classes: "cannot convert").
template <class Self, uint32 IdA>
class vin_Int8Layer : public ebs_Stored<Self, IdA, vin_Int8Net> {
 public:
  using ebs_Stored<Self, IdA, vin_Int8Net>::operator=;
  vin_Int8Net& operator=(const vin_Int8Net& netA) override {
    if (const Self* other = this->template as<Self>(netA, IdA)) return this->self() = *other;
    this->cannotConvert(netA);
  }
};

// A scratch object of class idA from a caller's object stack, given back
// when the scope ends (on every exit).
template <class T>
class vin_StackScratch {
 public:
  vin_StackScratch(ebs_ObjectStack& stackA, uint32 idA)
      : stackE(stackA), objectE(dynamic_cast<T&>(stackA.push(ebs_classId(idA)))) {}
  ~vin_StackScratch() { stackE.pop(1); }
  vin_StackScratch(const vin_StackScratch&) = delete;
  vin_StackScratch& operator=(const vin_StackScratch&) = delete;
  T& get() { return objectE; }

 private:
  ebs_ObjectStack& stackE;
  T& objectE;
};

// A 32-bit sum of products at exponent ep brought to the exponent ep + sA:
// rounded to a multiple of 2^sA, halves upward; 0 for sA >= 32; a negative
// shift scales by 2^-sA; then saturated to [-128, 127]. The shift is wide:
// it is a difference of stored exponents, which may lie anywhere in int32.
inline signed char vin_requantize(int32 sumA, int64 sA) {
  int64 v;
  if (sA >= 32) {
    v = 0;
  } else if (sA >= 1) {
    v = (int64(sumA) + (int64(1) << (sA - 1))) >> sA;
  } else if (sA >= -32) {
    v = int64(sumA) * (int64(1) << -sA);
  } else {
    v = sumA > 0 ? 127 : sumA < 0 ? -128 : 0;
  }
  return static_cast<signed char>(v >= 127 ? 127 : v <= -128 ? -128 : v);
}

#endif  // KERNEL_COMMON_SRC_NEURALNET_INT8NET_H_
