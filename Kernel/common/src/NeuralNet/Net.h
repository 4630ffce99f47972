#ifndef KERNEL_COMMON_SRC_NEURALNET_NET_H_
#define KERNEL_COMMON_SRC_NEURALNET_NET_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/Image.h"
#include "Kernel/common/src/Tensor/Map.h"

// A float network, one layer or a stack: it reads the fArea() window of an
// input image at fOff and writes the rArea() window of a result image at
// rOff (the caller keeps both windows inside their images; values outside
// the result window stay). As a vector map it views the input vector as an
// fArea image and returns the rArea result row by row. Stored forms are the
// concrete networks' (this base writes only its class).
class vin_Net : public ets_VectorMap {
 public:
  vin_Net() {}
  vin_Net(const vin_Net&) : ert_RefCounter(), ets_VectorMap() {}
  ~vin_Net() override {}

  const ebs_ClassId& pid() const override { return ebs_classOf<vin_NET_ID>(); }
  // Any network through its typed assignment.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ets_VectorMap::operator==;
  using ets_VectorMap::operator=;
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  // ---- the network's own operations, in slot order
  virtual vin_Net& operator=(const vin_Net&) { return *this; }
  virtual const vin_ImageSize& fArea() const = 0;
  virtual const vin_ImageSize& rArea() const = 0;
  // The first value of the rArea result (a zero image) at (0, 0).
  virtual float activity(const vin_Image& inA) const;
  virtual void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                      const vin_Image& inA, vin_Image& outA) const = 0;
  virtual void fwdMap(const vin_Image& inA, vin_Image& outA) const;
  virtual float minWeight() const = 0;
  virtual float maxWeight() const = 0;
  virtual bool hasNan() const = 0;
  // The 8-bit twin; networks without one throw.
  virtual ebs_ObjectRef convertToInt8() const;
};

// A float layer's stored-class frame: the typed assignment through the
// network base routes to Self's (other classes: "cannot convert"), and
// equality is the network base's class test.
template <class Self, uint32 IdA>
class vin_Layer : public ebs_Stored<Self, IdA, vin_Net> {
 public:
  using ebs_Stored<Self, IdA, vin_Net>::operator=;
  vin_Net& operator=(const vin_Net& netA) override {
    if (const Self* other = this->template as<Self>(netA, IdA)) return this->self() = *other;
    this->cannotConvert(netA);
  }
  bool operator==(const ebs_Object& objectA) const override {
    return vin_Net::operator==(objectA);
  }
};

// The 8-bit twin of class idA, made through the class registry inside the
// returned reference; fillA sets its fields.
template <class TwinT, class FillT>
ebs_ObjectRef vin_makeTwin(uint32 idA, FillT fillA) {
  ebs_ObjectRef result;
  fillA(dynamic_cast<TwinT&>(result.create(ebs_classId(idA))));
  return result;
}

#endif  // KERNEL_COMMON_SRC_NEURALNET_NET_H_
